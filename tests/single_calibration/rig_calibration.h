#pragma once
// A single calibration on the virtual rig with the core linked into the program: the rig made
// and activated, the core's classes registered as loading the library does it, the core started
// for a front-end window, the stored record taken from the calibration store, and the record
// measured against the rig's truth.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/app_frontend_data.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/dx_display_agent.h"
#include "core/output/lw_correction_agent.h"
#include "core/output/output_data_set_classes.h"
#include "core/runtime/library_startup.h"
#include "core/sessions/single_calib_session.h"
#include "core/steps/calib_helper_step.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/core_library_test_support.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kContentPixels = 1920;

// The default rig made and activated and the core's classes registered; null (with why) when
// the rig or a registration fails.
inline std::shared_ptr<lwos::rig::VirtualRig> StartRigCore(std::string* why) {
  std::shared_ptr<lwos::rig::VirtualRig> rig =
      lwos::rig::VirtualRig::Create(lwos::rig::DefaultRig(), why);
  if (rig == nullptr) return nullptr;
  lwos::rig::ActivateRig(rig);
  // Mesa's worker threads live as long as the process once a context was made: make one first.
  { auto warm = lwos::gfx::HeadlessContext::Create(nullptr, why); }
  lwos::gfx::InstallX11Windows();
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  lw::InitLibraryState();
  int error = -1;
  lw::RegisterContentCacheStore();
  if (lw::RegisterOutputDataSetClasses() != 1 || RegisterDxDisplayAgent(&error) != 1 ||
      RegisterCorrectionAgent(&error) != 1 || RegisterDSHCameraAgent(&error) != 1 ||
      RegisterStepClasses() != 1 || RegisterSessionClasses() != 1) {
    *why = "a class could not be registered (" + std::to_string(error) + ")";
    lwos::rig::DeactivateRig();
    return nullptr;
  }
  return rig;
}

// LWInit for the front end's window with a data folder of its own: LWInit's result.
inline int InitCore(lwos::HWND frontend, const std::string& dataFolder) {
  SLWAppFrontendData start = lw::testing_support::FrontendStart(frontend, dataFolder);
  return LWInit(&start);
}

// The only calibration record of the store, held for as long as this object lives.
struct StoredRecord {
  SLWDataSetHold hold;
  const lw::SLWCalibData* record = nullptr;
  const lw::SLWCalibCompound* compound = nullptr;
  lw::SLWArray<lw::SLWCalibCompound> compounds;

  bool Take() {
    constexpr uint32_t kWait = 20'000;
    lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
    if (runtime == nullptr) return false;
    CLWDataSet* store = nullptr;
    runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWait, nullptr);
    CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWait, nullptr);
    if (store == nullptr || idle == nullptr || hold.Lock(store, false, idle, kWait) != 1) {
      return false;
    }
    SLWCalibEntryAccess entry;
    entry.index = 0;
    if (store->ReadLocked(idle, kChannelCalibCompounds, &compounds) != 1 || compounds.count != 1 ||
        store->ReadLocked(idle, kChannelCalibEntryAddress, &entry) != 1) {
      return false;
    }
    record = entry.pRecord;
    compound = &compounds.data[0];
    return record != nullptr;
  }
};

struct GeometricError {
  double rmsCamera = 0, maxCamera = 0;    // camera pixels
  double rmsContent = 0, maxContent = 0;  // content pixels
  cv::Point2d meanOffset;
  size_t samples = 0;
};

// The record's projector-to-camera map (plane 0 of its projector image: normalised camera
// position and validity per projector pixel) against the rig, on every eighth projector pixel.
inline GeometricError MeasureProjectorMap(const lw::SLWCalibData& record,
                                          const lwos::rig::VirtualRig& rig, size_t projector) {
  GeometricError e;
  const lw::SLWImage& map = record.PrjBmp;
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(const_cast<lw::SLWImage*>(&map), 0);
  if (plane == nullptr) return e;
  const auto& camera = rig.model().camera.intrinsics;
  const double cameraW = camera.width, cameraH = camera.height;
  // The content rectangle's width in camera pixels, from the record's grid (normalised,
  // centred camera positions).
  double left = 1e9, right = -1e9;
  for (int32_t i = 0; i < record.VCDef.points.count; ++i) {
    left = std::min<double>(left, record.VCDef.points[i].Position.X);
    right = std::max<double>(right, record.VCDef.points[i].Position.X);
  }
  const double contentScale = right > left ? kContentPixels / ((right - left) * cameraW) : 0.0;
  double sum = 0;
  cv::Point2d offsets;
  for (int32_t y = 0; y < map.desc.Height; y += 8) {
    const auto* row = reinterpret_cast<const float*>(plane->data + size_t(y) * map.desc.BytPerLn);
    for (int32_t x = 0; x < map.desc.Width; x += 8) {
      const float* p = row + 3 * x;
      if (!(p[2] > 0.5f)) continue;
      cv::Vec3d surface;
      cv::Point2d seen;
      if (!rig.geometry().ProjectorPixelToSurface(projector, cv::Point2d(x, y), &surface) ||
          !rig.geometry().SurfaceToCamera(surface, &seen)) {
        continue;
      }
      // The map's positions count from the camera image's corner, the rig's from its first
      // pixel's centre.
      const cv::Point2d measured(p[0] * cameraW - 0.5, p[1] * cameraH - 0.5);
      const cv::Point2d d = measured - seen;
      const double distance = std::hypot(d.x, d.y);
      sum += distance * distance;
      offsets += d;
      e.maxCamera = std::max(e.maxCamera, distance);
      ++e.samples;
    }
  }
  if (e.samples == 0) return e;
  e.rmsCamera = std::sqrt(sum / e.samples);
  e.meanOffset = offsets / static_cast<double>(e.samples);
  e.rmsContent = e.rmsCamera * contentScale;
  e.maxContent = e.maxCamera * contentScale;
  return e;
}

}  // namespace LWRunTimeEnvironement
