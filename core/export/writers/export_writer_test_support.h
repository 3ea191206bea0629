#pragma once
// The export calibration the exchange-format writers' tests export: displays with a linear warp
// map (content x from xFrom to xTo across the display, y from yFrom to yTo down it), some
// invalid points, and a blend map that falls off to the right.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "core/export/writers/export_files.h"
#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_records.h"

namespace lw::testing {

struct LinearMap {
  float xFrom = 0.0f, xTo = 1.0f, yFrom = 0.0f, yTo = 1.0f;
  float X(float column, int32_t width) const {
    return xFrom + (xTo - xFrom) * (column + 0.5f) / width;
  }
  float Y(float row, int32_t height) const { return yFrom + (yTo - yFrom) * (row + 0.5f) / height; }
};

inline float BlendValue(int c, int r, int k, int width) {
  return std::fmod(1.0f - 0.7f * c / width + 0.01f * r + 0.05f * k, 1.0f);
}

class ExportWriterTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    InitExportOpDef(&task);
    std::snprintf(task.szFolder, sizeof task.szFolder, "%s/", folder_.c_str());
    std::snprintf(task.szFileName, sizeof task.szFileName, "wall");
  }
  void TearDown() override {
    ReleaseExportFileEntries(&files);
    TempFolderTest::TearDown();
  }

  // A display numbered number (no monitor handle: the number is its enumeration index; its
  // resource id is another number, which no name may show) at desktop position (left, top);
  // invalid(c, r) marks the invalid warp points.
  SLWExportDisplay* AddDisplay(int32_t number, int32_t width, int32_t height, const LinearMap& map,
                               bool blend, int32_t left = 0, int32_t top = 0,
                               int32_t format = LW_PF_FLOAT_RGB,
                               const std::function<bool(int, int)>& invalid = {}) {
    auto* display = new SLWExportDisplay();
    EXPECT_EQ(AddExportDisplay(display, &calib), 1);
    SLWDeviceInfo& info = display->compound.PrjInfo;
    info.iWord0 = 0;
    info.iSysEnum = number;
    info.resID = 100 + number;
    info.rDimX = left;
    info.rDimY = top;
    info.rDimW = width;
    info.rDimH = height;
    const std::u16string name = u"Projector " + std::u16string(1, char16_t(u'0' + number % 10));
    std::copy(name.begin(), name.end(), info.descStr);
    SLWImage* image = &display->images[1];
    SLWImageDesc desc;
    EXPECT_EQ(SLWImageDesc::Set(&desc, "map", width, height, format, 2, 0, 0, 0), 1);
    EXPECT_EQ(SLWImage::Create(image, &desc, 1), 1);
    const int channels = image->desc.ChnPerPx;
    SLWImageBuffer* warp = SLWImage::GetPlane(image, 0);
    SLWImageBuffer* blendPlane = SLWImage::GetPlane(image, 1);
    for (int r = 0; r < height; ++r) {
      auto* w = reinterpret_cast<float*>(warp->rows[r]);
      auto* b = reinterpret_cast<float*>(blendPlane->rows[r]);
      for (int c = 0; c < width; ++c) {
        w[c * channels] = map.X(static_cast<float>(c), width);
        w[c * channels + 1] = map.Y(static_cast<float>(r), height);
        w[c * channels + 2] = invalid && invalid(c, r) ? 0.0f : 1.0f;
        if (channels == 4) w[c * channels + 3] = 0.0f;
        for (int k = 0; k < channels; ++k) b[c * channels + k] = BlendValue(c, r, k, width);
      }
    }
    warp->state = 1;
    warp->userWord = 1;
    blendPlane->state = blend ? 1 : 0;
    blendPlane->userWord = 3;
    return display;
  }

  void MakeDisplayCompound(int32_t number) {
    calib.compound.MethDesc.fExtCalib = kExtCalibDisplayCompound;
    calib.compound.compoundID = number;
  }

  SLWExportCalib calib;
  SLWExportOpDef task;
  SLWExportFileEntries files;
  SLWExportWriteCounts counts;
};

}  // namespace lw::testing
