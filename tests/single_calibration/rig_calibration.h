#pragma once
// A single calibration on the virtual rig with the core linked into the program: the rig made
// and activated, the core's classes registered as loading the library does it, the core started
// for a front-end window, the stored record taken from the calibration store, and the record
// measured against the rig's truth.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/exports/default_param_exports.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/api/startup/frontend_exports.h"
#include "core/export/task/export_scheduler.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/process/library_startup.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/output_measures.h"

namespace LWRunTimeEnvironement {

// The harder rig: the default rig's projectors on a cylinder section, the calibrated one at 40%
// of its peak, seen by a camera with barrel distortion (k1 -0.2) and noise.
inline lwos::rig::RigModel HarderRig() {
  return lwos::rig::MakeHarder(lwos::rig::DefaultRig(), 0);
}

// The classes a core needs to calibrate on the rig, as loading the library registers them: the
// outputs and their corrections, the rig's camera, the steps, the sessions and the exports. False
// (with why) when one could not be registered.
inline bool RegisterRigCalibrationClasses(std::string* why) {
  int error = -1;
  lw::RegisterContentCacheStore();
  if (lw::RegisterOutputDataSetClasses() != 1 || RegisterDxDisplayAgent(&error) != 1 ||
      RegisterCorrectionAgent(&error) != 1 || RegisterDSHCameraAgent(&error) != 1 ||
      RegisterStepClasses() != 1 || RegisterSessionClasses() != 1 || RegisterExportClasses() != 1) {
    *why = "a class could not be registered (" + std::to_string(error) + ")";
    return false;
  }
  return true;
}

// The camera's latency a started core assumes for the rig's camera, as the rig tests set it: 1
// or the export's answer.
inline int SetRigCameraLatency(uint32_t wait = 20'000) {
  int err = 0;
  return LWSetExtDSHInputDevInitParam_LatencyFactor(lw::testing_support::kCameraLatencyFactor, &err,
                                                    wait);
}

// The rig made and activated and the core's classes registered; null (with why) when the rig
// or a registration fails.
inline std::shared_ptr<lwos::rig::VirtualRig> StartRigCore(
    std::string* why, const lwos::rig::RigModel& model = lwos::rig::DefaultRig()) {
  std::shared_ptr<lwos::rig::VirtualRig> rig = lwos::rig::VirtualRig::Create(model, why);
  if (rig == nullptr) return nullptr;
  lwos::rig::ActivateRig(rig);
  // Mesa's worker threads live as long as the process once a context was made: make one first.
  { auto warm = lwos::gfx::HeadlessContext::Create(nullptr, why); }
  lwos::gfx::InstallX11Windows();
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  lw::InitLibraryState();
  if (!RegisterRigCalibrationClasses(why)) {
    lwos::rig::DeactivateRig();
    return nullptr;
  }
  return rig;
}

// LWInit for the front end's window with a data folder of its own: LWInit's result.
inline int InitCore(lwos::HWND frontend, const std::string& dataFolder) {
  SLWAppFrontendData start = lw::testing_support::FrontendStart(frontend, dataFolder);
  const int started = LWInit(&start);
  if (started == 0 && SetRigCameraLatency() != 1) return -1;
  return started;
}

// The whole calibration set (records, presentation list, custom resources, display splits)
// saved to path through a behaviour request (category 11, code 15): the request's result.
inline int SaveCalibrationSet(const std::string& path, uint32_t wait = 20'000) {
  constexpr uint32_t kSections = 0x8F;
  SLWUMA_BehaviourRequest request;
  request.category = 11;
  request.code = 15;
  request.fFlags = kSections;
  std::snprintf(request.path, sizeof request.path, "%s", path.c_str());
  int err = 0;
  return LWBehaviourRequest(request, &err, 1, wait);
}

// What the rig calibration programs share; each says what went wrong.

// The rig of a program writing into folder: the folder's data folder made and the rig (rigName,
// as the program names it) started for the core; null when there is no folder or the rig does
// not start.
inline std::shared_ptr<lwos::rig::VirtualRig> StartProgramRig(const std::string& folder,
                                                              const lwos::rig::RigModel& model,
                                                              const std::string& rigName) {
  if (folder.empty()) {
    std::fprintf(stderr, "no output folder\n");
    return nullptr;
  }
  std::filesystem::create_directories(folder + "/data/");
  std::string why;
  std::shared_ptr<lwos::rig::VirtualRig> rig = StartRigCore(&why, model);
  if (rig == nullptr)
    std::fprintf(stderr, "%s could not start: %s\n", rigName.c_str(), why.c_str());
  return rig;
}

// The core started for the program's front-end window with the data folder in folder.
inline bool StartProgramCore(lwos::HWND window, const std::string& folder) {
  if (window != nullptr && InitCore(window, folder + "/data/") == 0) return true;
  std::fprintf(stderr, "the core did not start\n");
  return false;
}

// Whether the calibration ended well; when not, how it ended.
inline bool RunEndedWell(const lw::testing_support::CalibrationRun& run) {
  if (run.endedWell) return true;
  std::printf("the calibration %s after %.0f s\n", run.ended ? "failed" : "did not end",
              run.seconds);
  return false;
}

// The calibration set saved into folder, and where.
inline bool WriteCalibrationSet(const std::string& folder, uint32_t wait) {
  const std::string set = folder + "/rig-calibration.lws";
  if (SaveCalibrationSet(set, wait) == 1) {
    std::printf("calibration set: %s\n", set.c_str());
    return true;
  }
  std::printf("the calibration set could not be written to %s\n", set.c_str());
  return false;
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

// The projector the calibration measures: the front end's window (no window on the screen)
// lies on none of the rig's displays, so the session's device list offers the first display.
inline constexpr size_t kCalibratedProjector = 0;

// The measures of the output while the preview shows it. The front end gives the dot image as
// its test pattern before the calibration; while the preview's adjustment interaction is open
// (the corrected output on the display), the measure waits for the output to present the dots,
// measures them, then gives flat white as the test pattern, has the preview show it again and
// measures that. The record's content rectangle and map validity are taken first, the store's
// hold released again before the output is waited for.
class PreviewMeasure {
 public:
  PreviewMeasure(std::shared_ptr<lwos::rig::VirtualRig> rig, size_t projector,
                 const std::string& folder)
      : rig_(std::move(rig)),
        projector_(projector),
        dotsFile_(folder + "/dots.png"),
        whiteFile_(folder + "/white.png") {
    const lwos::rig::Intrinsics& camera = rig_->model().camera.intrinsics;
    const int32_t height = static_cast<int32_t>(
        std::lround(static_cast<double>(kContentPixels) * camera.height / camera.width));
    pattern_ = MakeDotPattern(kContentPixels, height);
    written_ =
        cv::imwrite(dotsFile_, pattern_.image) &&
        cv::imwrite(whiteFile_, cv::Mat(pattern_.image.size(), CV_8UC3, cv::Scalar::all(255)));
  }

  // Before the calibration starts: the dot image is the front end's test pattern. 1 or the
  // export's answer.
  int GiveDots() { return written_ ? SetTestPattern(dotsFile_) : -1; }

  // The front end's hook: measures once, when the preview's adjustment interaction begins.
  void OnInteraction(uintptr_t type) {
    if (type != lw::testing_support::kInteractionPreviewAdjustment || measured) return;
    measured = true;
    std::optional<ContentRectangle> rect;
    cv::Mat validity;
    {
      StoredRecord stored;
      if (!stored.Take()) {
        failure = "no record to measure the output by";
        return;
      }
      // The preview shows the content with the calibration's render features.
      const bool border = (stored.record->MethDesc.fDefRenderFeature & kContentBorder) != 0;
      rect.emplace(*stored.record, rig_->model().camera.intrinsics,
                   border ? kContentBorderShare : 0);
      validity = MapValidity(ProjectorMap(*stored.record));
    }
    if (!rect->valid() || validity.empty()) {
      failure = "the record has no content rectangle or map";
      return;
    }
    const std::vector<ExpectedDot> dots = ExpectDots(pattern_, *rect, *rig_, projector_);
    cv::Mat frame = Show(dotsFile_, [&](const cv::Mat& f) { return ShowsDots(f, dots); });
    if (frame.empty()) {
      failure = "the output never presented the dot image";
      return;
    }
    landing = MeasureDotLandings(frame, dots, *rect, *rig_, projector_);
    if (whileDotsShow) whileDotsShow();
    frame =
        Show(whiteFile_, [&](const cv::Mat& f) { return !ShowsDots(f, dots) && MostlyWhite(f); });
    if (frame.empty()) {
      failure = "the output never presented flat white";
      return;
    }
    white = MeasureFlatWhite(frame, validity, *rect, *rig_, projector_);
  }

  void Print(const char* rigName) const {
    if (!failure.empty()) {
      std::printf("%s rig, output: %s\n", rigName, failure.c_str());
      return;
    }
    std::printf(
        "%s rig, through the output: %zu of %zu dots, %.3f content px RMS (%.3f max), mean "
        "offset (%.3f, %.3f) content px\n",
        rigName, landing.samples, landing.expected, landing.rms, landing.max, landing.meanOffset.x,
        landing.meanOffset.y);
    std::printf(
        "%s rig, flat white: inside %zu points at %.4f of the uncorrected white (largest "
        "deviation %.4f), outside %zu points at most %.4f of white above black\n",
        rigName, white.inside, white.meanInside, white.maxDeviationInside, white.outside,
        white.maxOutside);
  }

  // Called while the output shows the dot image, once it was measured.
  std::function<void()> whileDotsShow;
  bool measured = false;
  std::string failure;
  OutputLandingError landing;
  FlatWhiteError white;

 private:
  static constexpr std::chrono::milliseconds kShowLimit{60'000};

  static int SetTestPattern(const std::string& path) {
    const std::u16string wide(path.begin(), path.end());
    int err = 0;
    return LWSetUserDefinedTestPatternFileName(wide.c_str(), &err, 20'000);
  }

  static bool MostlyWhite(const cv::Mat& frame) {
    cv::Mat green;
    cv::extractChannel(frame, green, 1);
    return cv::countNonZero(green >= 250) * 4 >= static_cast<int>(green.total());
  }

  // Gives the test pattern, has the preview show its selection again (message 72 to the
  // session's step agents: only the preview runs now) and waits for the output to present it.
  template <typename Shows>
  cv::Mat Show(const std::string& file, Shows&& shows) {
    if (SetTestPattern(file) != 1) return cv::Mat();
    lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
    CLWAgent* session = runtime != nullptr ? runtime->agentRegistry.FindByType(
                                                 CLWSA_SingleCalib::kAgentType, 20'000, nullptr)
                                           : nullptr;
    auto* scheduler = dynamic_cast<CLWSA_SingleCalib*>(session);
    if (scheduler == nullptr ||
        scheduler->processAgents.SendToActive(kRenderNow, nullptr, 20'000) != 1) {
      return cv::Mat();
    }
    return rig_->WaitForPresented(projector_, shows, kShowLimit);
  }

  static constexpr int32_t kRenderNow = 72;
  std::shared_ptr<lwos::rig::VirtualRig> rig_;
  size_t projector_;
  std::string dotsFile_, whiteFile_;
  DotPattern pattern_;
  bool written_ = false;
};

// The camera space a calibration worked in: the rig camera's pixels as they come, or, once the
// user chose the camera's calibrated lens, the pixels as the camera agent undistorts them (the
// same camera matrix, the lens's distortion taken out). Both count from the first pixel's
// centre.
struct CalibrationCameraSpace {
  bool undistorted = false;
  cv::Matx33d K = cv::Matx33d::eye();
  cv::Vec<double, 5> distortion;  // k1, k2, p1, p2, k3

  static CalibrationCameraSpace Undistorted(const lw::SLWIntrinsicParameter& lens) {
    CalibrationCameraSpace space;
    space.undistorted = true;
    space.K = cv::Matx33d(lens.vFocalLength[0], 0, lens.vPrincipalPoint[0], 0, lens.vFocalLength[1],
                          lens.vPrincipalPoint[1], 0, 0, 1);
    space.distortion = {lens.vRadialDistorsion[0], lens.vRadialDistorsion[1],
                        lens.vTangentialDistorsion[0], lens.vTangentialDistorsion[1],
                        lens.vRadialDistorsion[2]};
    return space;
  }
  // A pixel of the rig's camera in this space.
  cv::Point2d FromRigCamera(cv::Point2d seen) const {
    if (!undistorted) return seen;
    std::vector<cv::Point2d> in{seen}, out;
    cv::undistortPoints(
        in, out, K, distortion, cv::noArray(), K,
        cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-9));
    return out[0];
  }
  // A pixel of this space where the rig's camera sees it.
  cv::Point2d ToRigCamera(cv::Point2d at) const {
    if (!undistorted) return at;
    const double x = (at.x - K(0, 2)) / K(0, 0), y = (at.y - K(1, 2)) / K(1, 1);
    const double r2 = x * x + y * y;
    const double k1 = distortion[0], k2 = distortion[1], p1 = distortion[2], p2 = distortion[3],
                 k3 = distortion[4];
    const double radial = 1 + r2 * (k1 + r2 * (k2 + r2 * k3));
    const double xd = x * radial + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
    const double yd = y * radial + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
    return {xd * K(0, 0) + K(0, 2), yd * K(1, 1) + K(1, 2)};
  }
};

// Where the rig's camera truly sees the projector's pixel at (in the calibration's camera space
// when one is given); false where the pixel lands on no surface or the camera sees it nowhere.
inline bool SeenByCamera(const lwos::rig::VirtualRig& rig, size_t projector, cv::Point2d at,
                         cv::Point2d* seen, const CalibrationCameraSpace* space = nullptr) {
  cv::Vec3d surface;
  if (!rig.geometry().ProjectorPixelToSurface(projector, at, &surface) ||
      !rig.geometry().SurfaceToCamera(surface, seen)) {
    return false;
  }
  if (space != nullptr) *seen = space->FromRigCamera(*seen);
  return true;
}

// Each valid pixel (x, y) on every step-th row and column of a projector-to-camera map, visited
// with its map entry and where the rig's camera truly sees it (in the calibration's camera
// space when one is given); pixels it does not see are passed over.
template <typename Visit>
void ForEachLanding(const cv::Mat& map, const lwos::rig::VirtualRig& rig, size_t projector,
                    int32_t step, Visit&& visit, const CalibrationCameraSpace* space = nullptr) {
  for (int32_t y = 0; y < map.rows; y += step) {
    const auto* row = map.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < map.cols; x += step) {
      const cv::Vec3f& p = row[x];
      cv::Point2d seen;
      if (!(p[2] > 0.5f) || !SeenByCamera(rig, projector, cv::Point2d(x, y), &seen, space)) {
        continue;
      }
      visit(p, seen);
    }
  }
}

struct GeometricError {
  double rmsCamera = 0, maxCamera = 0;    // camera pixels
  double rmsContent = 0, maxContent = 0;  // content pixels
  cv::Point2d meanOffset;
  size_t samples = 0;
};

// The record's projector-to-camera map (normalised camera position and validity per projector
// pixel, as the output draws it) against the rig, on every eighth projector pixel.
inline GeometricError MeasureProjectorMap(const lw::SLWCalibData& record,
                                          const lwos::rig::VirtualRig& rig, size_t projector,
                                          const CalibrationCameraSpace* space = nullptr) {
  GeometricError e;
  const cv::Mat map = ProjectorMap(record);
  if (map.empty()) return e;
  const auto& camera = rig.model().camera.intrinsics;
  const double cameraW = camera.width, cameraH = camera.height;
  const double contentScale = ContentRectangle(record, camera).scale();
  double sum = 0;
  cv::Point2d offsets;
  ForEachLanding(
      map, rig, projector, 8,
      [&](const cv::Vec3f& p, cv::Point2d seen) {
        // The map's positions and the rig's both count from the camera's first pixel's centre.
        const cv::Point2d measured(p[0] * cameraW, p[1] * cameraH);
        const cv::Point2d d = measured - seen;
        const double distance = std::hypot(d.x, d.y);
        sum += distance * distance;
        offsets += d;
        e.maxCamera = std::max(e.maxCamera, distance);
        ++e.samples;
      },
      space);
  if (e.samples == 0) return e;
  e.rmsCamera = std::sqrt(sum / e.samples);
  e.meanOffset = offsets / static_cast<double>(e.samples);
  e.rmsContent = e.rmsCamera * contentScale;
  e.maxContent = e.maxCamera * contentScale;
  return e;
}

struct PhotometricError {
  double rmsBlack = 0, maxBlack = 0;    // full scale (0..1)
  double rmsBright = 0, maxBright = 0;  // bright less black, full scale
  size_t samples = 0;
};

// The record's colour planes (planes 1 and 2 of its projector image: the camera's black and its
// bright level less black at each projector pixel) against the rig's noise-free camera codes at
// the camera position of each projector pixel's screen point, with the other projectors black
// and this one black or at grey level bright, on every eighth projector pixel away from the
// projector's and the camera's edges (where camera pixels mix lit and unlit wall).
inline PhotometricError MeasureColourPlanes(const lw::SLWCalibData& record,
                                            const lwos::rig::VirtualRig& rig, size_t projector,
                                            uint8_t bright) {
  PhotometricError e;
  const lw::SLWImageBuffer* black = lw::SLWImage::GetPlane(&record.PrjBmp, 1);
  const lw::SLWImageBuffer* lit = lw::SLWImage::GetPlane(&record.PrjBmp, 2);
  const cv::Mat valid = MapValidity(ProjectorMap(record));
  if (valid.empty() || black == nullptr || lit == nullptr) return e;
  const auto& camera = rig.model().camera.intrinsics;
  std::vector<cv::Vec3b> dark(rig.projectorCount(), cv::Vec3b(0, 0, 0)), shown = dark;
  shown[projector] = cv::Vec3b(bright, bright, bright);
  const lwos::rig::CameraSettings settings = rig.Settings();
  // Bilinear between the camera pixels around a position, as the colour step samples.
  const auto truth = [&](const std::vector<cv::Vec3b>& flat, cv::Point2d at) {
    const int x0 = static_cast<int>(std::floor(at.x)), y0 = static_cast<int>(std::floor(at.y));
    const double fx = at.x - x0, fy = at.y - y0;
    const auto code = [&](int x, int y) {
      return rig.renderer().PredictCode(flat, settings, {x, y});
    };
    return ((1 - fy) * ((1 - fx) * code(x0, y0) + fx * code(x0 + 1, y0)) +
            fy * ((1 - fx) * code(x0, y0 + 1) + fx * code(x0 + 1, y0 + 1))) /
           255.0;
  };
  constexpr int32_t kEdge = 32;
  double sumBlack = 0, sumBright = 0;
  const lw::SLWImageDesc& desc = record.PrjBmp.desc;
  for (int32_t y = kEdge; y < desc.Height - kEdge; y += 8) {
    const size_t row = size_t(y) * desc.BytPerLn;
    const auto* m = valid.ptr<uint8_t>(y);
    const auto* b = reinterpret_cast<const float*>(black->data + row);
    const auto* l = reinterpret_cast<const float*>(lit->data + row);
    for (int32_t x = kEdge; x < desc.Width - kEdge; x += 8) {
      if (m[x] == 0) continue;
      cv::Point2d seen;
      if (!SeenByCamera(rig, projector, cv::Point2d(x, y), &seen) || seen.x < 2 || seen.y < 2 ||
          seen.x > camera.width - 3 || seen.y > camera.height - 3) {
        continue;
      }
      const cv::Vec3d k = truth(dark, seen), w = truth(shown, seen);
      for (int c = 0; c < 3; ++c) {
        const double eb = b[3 * x + c] - k[c], el = l[3 * x + c] - (w[c] - k[c]);
        sumBlack += eb * eb;
        sumBright += el * el;
        e.maxBlack = std::max(e.maxBlack, std::fabs(eb));
        e.maxBright = std::max(e.maxBright, std::fabs(el));
        ++e.samples;
      }
    }
  }
  if (e.samples == 0) return e;
  e.rmsBlack = std::sqrt(sumBlack / e.samples);
  e.rmsBright = std::sqrt(sumBright / e.samples);
  return e;
}

}  // namespace LWRunTimeEnvironement
