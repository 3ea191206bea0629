#pragma once
// What the direct renderer's tests lend and show: a camera-map calibration of a display that
// puts the whole content on it, and a host device on a window of the test's own.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/gfx/lent_device_test_support.h"

namespace LWRunTimeEnvironement::direct_render_testing {

// The display's calibration (width x height): a camera map that looks at the middle of the
// camera (0.1 to 0.9 on both axes) and a four-point grid, in output units (the origin in the
// middle, y up), that puts the whole content there. Call with ASSERT_NO_FATAL_FAILURE.
inline void MakeCameraCalibration(const lw::SLWDeviceInfo& display, int32_t width, int32_t height,
                                  lw::SLWCalibData* record) {
  lw::CopyFixedField(record->name, display.uidStr);
  record->timeStamp = 131000000000000000ull;
  record->PrjInfo = display;
  record->ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
  record->MethDesc.tCorrColor = 0;
  record->MethDesc.tCorrGeom = 0;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0),
            1);
  ASSERT_EQ(lw::SLWImage::Create(&record->PrjBmp, &desc, 1), 1);
  auto* map = reinterpret_cast<float*>(lw::SLWImage::GetFirstPlane(&record->PrjBmp)->data);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      float* texel = map + (static_cast<size_t>(y) * width + x) * 4;
      texel[0] = 0.1f + 0.8f * (x + 0.5f) / width;
      texel[1] = 0.1f + 0.8f * (y + 0.5f) / height;
      texel[2] = 1.0f;
      texel[3] = 0.0f;
    }
  }
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "camera", 8, 8, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&record->CamBmp, &desc, 1), 1);
  const float corners[4][4] = {
      {0.1f, 0.1f, 0, 0}, {0.9f, 0.1f, 1, 0}, {0.9f, 0.9f, 1, 1}, {0.1f, 0.9f, 0, 1}};
  record->VCDef.qPtCols = 4;
  record->VCDef.qPtRows = 1;
  for (const auto& c : corners) {
    lw::SLWGridEntry entry;
    lw::InitGridEntry(&entry);
    entry.Position = {c[0] - 0.5f, 0.5f - c[1], 0.0f};
    entry.Texture = {c[2], c[3], 1.0f};
    ASSERT_EQ(record->VCDef.points.PushBack(entry), 1);
  }
  ASSERT_EQ(lw::SLWCalibData::IsComplete(record), 1);
}

// A host's device on a shown window of its own at (x, y), given away.
using HostDevice = lwos::gfx::testing::HostDevice;

}  // namespace LWRunTimeEnvironement::direct_render_testing
