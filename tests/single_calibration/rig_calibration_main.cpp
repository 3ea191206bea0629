// lumacore_rig_calibration: a whole single calibration on a virtual rig, for a machine without
// projector or camera (scripts/run starts it until the desktop program exists). The rig is the
// one LW_RIG names: "default" (also when unset) the built-in rig, otherwise a rig file. It says
// which rig it runs, plays the front end as a host does, prints each step as it comes, the
// record's accuracy against the rig's truth and the corrected output's (a dot image and flat
// white shown by the preview), and where it wrote the calibration set and a picture of what the
// rig's camera saw of the corrected output during the preview.
//   [LW_RIG=default|<rig file>] lumacore_rig_calibration [output folder]
//   (output folder by default: a new folder under /tmp)
#include <stdlib.h>

#include <cstdio>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "core/api/requests/behaviour_requests.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_model.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"

namespace {

constexpr uint32_t kCalibrationMs = 20 * 60 * 1000;
constexpr uint32_t kWaitMs = 20'000;

std::string OutputFolder(int argc, char** argv) {
  if (argc > 1) return argv[1];
  char pattern[] = "/tmp/lumacore-rig-calibration-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace LWRunTimeEnvironement;
  // Each line as it comes, also into a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* setting = std::getenv("LW_RIG");
  const std::string rigSetting = setting != nullptr && *setting != '\0' ? setting : "default";
  const bool defaultRig = rigSetting == "default";
  const std::string rigName = defaultRig ? "the default rig" : "the rig file " + rigSetting;
  lwos::rig::RigModel model;
  std::string why;
  if (!lwos::rig::RigModelOfSetting(rigSetting, &model, &why)) {
    std::fprintf(stderr, "LW_RIG: %s: %s\n", rigName.c_str(), why.c_str());
    return 1;
  }
  const std::string folder = OutputFolder(argc, argv);
  const std::shared_ptr<lwos::rig::VirtualRig> rig = StartProgramRig(folder, model, rigName);
  if (rig == nullptr) return 1;
  const lwos::rig::ProjectorModel& calibrated = rig->model().projectors[kCalibratedProjector];
  const std::string named = calibrated.name.empty() ? "" : calibrated.name + ", ";
  std::printf("calibrating the first projector (%s%d x %d) of %s\n", named.c_str(),
              calibrated.intrinsics.width, calibrated.intrinsics.height, rigName.c_str());
  lw::testing_support::HostWindow window("LWRigCalibrationFrontend");
  if (!StartProgramCore(window.hwnd, folder)) return 1;
  lw::testing_support::FrontEndPlayer player(window.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  // The dot image is the test pattern the preview shows; while the preview's adjustment is
  // open, the corrected output is measured on the rig and the camera's picture taken while it
  // shows the dots (once the camera's frames of latency are through).
  PreviewMeasure preview(rig, kCalibratedProjector, folder);
  if (preview.GiveDots() != 1) std::fprintf(stderr, "the dot image is not the test pattern\n");
  const std::string picture = folder + "/camera-view.png";
  bool pictured = false;
  preview.whileDotsShow = [&] {
    cv::Mat frame;
    for (uint32_t i = 0; i <= rig->model().camera.latencyFrames; ++i) rig->TakeFrame(&frame);
    pictured = !frame.empty() && cv::imwrite(picture, frame);
  };
  player.onInteraction = [&](uintptr_t type) { preview.OnInteraction(type); };
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  int status = 0;
  if (!RunEndedWell(run)) {
    status = 1;
  } else {
    {
      StoredRecord stored;
      if (stored.Take()) {
        const GeometricError e = MeasureProjectorMap(*stored.record, *rig, kCalibratedProjector);
        std::printf("calibrated in %.0f s\n", run.seconds);
        std::printf(
            "geometry against the rig: %.3f content px RMS, %.3f maximum (%.3f and %.3f "
            "camera px, %zu samples)\n",
            e.rmsContent, e.maxContent, e.rmsCamera, e.maxCamera, e.samples);
        preview.Print(defaultRig ? "default" : rigSetting.c_str());
      } else {
        std::printf("no calibration was stored\n");
        status = 1;
      }
    }
    if (!WriteCalibrationSet(folder, kWaitMs)) status = 1;
    if (pictured) std::printf("camera view of the corrected output: %s\n", picture.c_str());
  }
  LWTerminate(0xFFFFFFFFu);
  lwos::rig::DeactivateRig();
  return status;
}
