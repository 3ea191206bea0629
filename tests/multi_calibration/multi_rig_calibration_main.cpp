// lumacore_multi_rig_calibration: a whole multi-projector calibration on a virtual rig, for a
// machine without projectors or camera (scripts/run starts it until the desktop program runs
// calibrations). It calibrates every projector of the rig file it is given, playing the front
// end as a host does and printing each step as it comes, with the options a user sets for
// unequal projectors (the compound's output corrections); then it prints each display's accuracy
// against the rig's truth, on a flat screen how straight the content lands, the overlap's
// registration and flat white through the stored compound, and writes the calibration set
// (.lws), the compound exported as a user exports it (into the content area) as a warp/blend file
// (.lbx) and as an MPCDI package (.mpcdi), each read back, and pictures of what the rig's camera
// sees of flat white and of a checkerboard through the corrected outputs. Before it calibrates it
// calibrates the camera's lens as a user does (chessboard photographs taken with the camera,
// handed to the core) and chooses that lens in the calibration's device concordance dialog, so
// that the camera's frames come undistorted and straight content lands straight on a flat wall.
//   lumacore_multi_rig_calibration <rig file> [output folder]
//   (output folder by default: a new folder under /tmp)
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/api/requests/behaviour_requests.h"
#include "core/export/task/export_scheduler.h"
#include "core/runtime/records/option_records.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_file.h"
#include "tests/multi_calibration/multi_calibration_request.h"
#include "tests/multi_calibration/multi_rig_measures.h"
#include "tests/single_calibration/camera_lens.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"

namespace {

constexpr uint32_t kCalibrationMs = 60 * 60 * 1000;
constexpr uint32_t kWaitMs = 20'000;
constexpr uint32_t kExportMs = 120'000;
constexpr int32_t kFormatMpcdi = 7;

std::string OutputFolder(int argc, char** argv) {
  if (argc > 2) return argv[2];
  char pattern[] = "/tmp/lumacore-multi-rig-calibration-XXXXXX";
  return mkdtemp(pattern) != nullptr ? pattern : "";
}

// The options a user sets before calibrating unequal projectors, in the options file the core
// reads as it starts (Lumacore.ini, found in its data folder): the compound's output corrections
// even out each display's own light (its brighter parts brought down to the level of the rest,
// its colour cast shifted out) where the blend only evens out the overlaps. False when the file
// could not be written.
bool WriteUserOptions(const std::string& dataFolder) {
  const std::string path = dataFolder + "/Lumacore.ini";
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written =
      std::fputs(
          "<?xml version=\"1.0\"?>\n<Orvane>\n  <Lumacore>\n    <ProcessOptions>\n"
          "      <MultiPrjCalibration>\n"
          "        <Common bOutputHighlightCompensation=\"1\" bFixOutputChroma=\"1\" />\n"
          "      </MultiPrjCalibration>\n    </ProcessOptions>\n  </Lumacore>\n"
          "</Orvane>\n",
          file) >= 0;
  return std::fclose(file) == 0 && written;
}

// How much of the content area an export's maps cover, read back.
void PrintCoverage(double covered) {
  std::printf("  read back: its maps cover %.1f%% of the content area\n", 100 * covered);
}

// The exports of the stored compound, each read back; false when one failed.
bool WriteExports(const LWRunTimeEnvironement::StoredCompound& stored,
                  const lwos::rig::Intrinsics& camera, const std::string& folder) {
  using namespace LWRunTimeEnvironement;
  if (RegisterExportClasses() != 1) return false;
  auto requester =
      testing_support::StartExportRequester(lw::GlobalCoreRuntime, "MULTI_RIG_EXPORTS", kWaitMs);
  if (requester == nullptr) return false;
  bool written = true;
  const std::string lbx = folder + "/rig-calibration.lbx";
  if (ExportCompound(requester.get(), stored.compoundId, lbx, testing_support::kExportFormatLbx,
                     kExportMs) == 1) {
    const LbxCheck check = CheckLbx(lbx, stored, camera);
    std::printf("warp/blend file: %s\n", lbx.c_str());
    if (!check.fault.empty()) std::printf("  read back: %s\n", check.fault.c_str());
    PrintCoverage(check.covered);
    for (size_t b = 0; b < check.warpOff.size(); ++b) {
      std::printf(
          "  display %d read back: warp within %.3f content px of the stored map (mean offset "
          "%.3f, %.3f), %zu points of another validity, blend within %.2f/255\n",
          stored.displays[b].id, check.warpOff[b], check.meanOffset[b].x, check.meanOffset[b].y,
          check.validityDiffers[b], check.blendOff[b] * 255);
    }
    written = written && check.fault.empty();
  } else {
    std::printf("the warp/blend file could not be written\n");
    written = false;
  }
  const std::string mpcdiFolder = folder + "/mpcdi";
  std::filesystem::create_directories(mpcdiFolder);
  const std::string package =
      ExportCompound(requester.get(), stored.compoundId, mpcdiFolder + "/rig-calibration",
                     kFormatMpcdi, kExportMs) == 1
          ? FindPackage(mpcdiFolder)
          : "";
  if (!package.empty()) {
    const MpcdiCheck check = CheckMpcdi(package);
    std::printf("MPCDI package: %s\n  read back: %zu regions, %zu warp files, %zu alpha maps%s%s\n",
                package.c_str(), check.regions, check.warps, check.alphas,
                check.fault.empty() ? "" : "; ", check.fault.c_str());
    written = written && check.fault.empty();
    const MpcdiValues values = CompareMpcdi(package, stored, camera);
    if (!values.fault.empty()) std::printf("  read back: %s\n", values.fault.c_str());
    PrintCoverage(values.covered);
    for (const MpcdiValues::Region& r : values.regions) {
      std::printf(
          "  region %s read back: warp within %.3f content px of the stored map (mean offset "
          "%.3f, %.3f), %zu samples of another validity, alpha within %.2f/255\n",
          r.id.c_str(), r.warpOff, r.meanOffset.x, r.meanOffset.y, r.validityDiffers,
          r.alphaOff * 255);
    }
    written = written && values.fault.empty();
  } else {
    std::printf("the MPCDI package could not be written\n");
    written = false;
  }
  int error = 0;
  lw::GlobalCoreRuntime->agentRegistry.Remove(requester.get(), kWaitMs, &error);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace LWRunTimeEnvironement;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <rig file> [output folder]\n", argv[0]);
    return 2;
  }
  const std::string rigFile = argv[1];
  lwos::rig::RigModel model;
  std::string why;
  if (!lwos::rig::LoadRigFile(rigFile, &model, &why)) {
    std::fprintf(stderr, "%s: %s\n", rigFile.c_str(), why.c_str());
    return 1;
  }
  const std::string folder = OutputFolder(argc, argv);
  const std::shared_ptr<lwos::rig::VirtualRig> rig =
      StartProgramRig(folder, model, "the rig " + rigFile);
  if (rig == nullptr) return 1;
  std::printf("calibrating the %zu projectors of the rig file %s\n", rig->projectorCount(),
              rigFile.c_str());
  if (!WriteUserOptions(folder + "/data")) {
    std::fprintf(stderr, "the options file could not be written into %s/data\n", folder.c_str());
    return 1;
  }
  lw::testing_support::HostWindow window("LWMultiRigCalibrationFrontend");
  if (!StartProgramCore(window.hwnd, folder)) return 1;
  if (lw::GlobalMultiPrjCalibOptions.bOutputHighlightCompensation == 1) {
    std::printf(
        "the compound evens out each display's own light (options file %s/data/Lumacore.ini)\n",
        folder.c_str());
  } else {
    std::printf("the core did not take the options file %s/data/Lumacore.ini\n", folder.c_str());
  }
  const CalibratedLens lens = CalibrateCameraLens(rig->model().camera, folder + "/lens", kWaitMs);
  if (lens.name.empty()) {
    std::printf("%s: the camera's frames are taken as they come\n", lens.fault.c_str());
  } else {
    PrintLens(lens);
  }
  lw::testing_support::FrontEndPlayer player(window.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  // In the first device concordance dialog the camera's controls offer the lenses known for it.
  bool lensChosen = false, concordanceSeen = false;
  player.beforeNext = [&](uintptr_t type, int32_t id) {
    if (type != lw::testing_support::kInteractionConcordance || concordanceSeen) return;
    concordanceSeen = true;
    if (lens.name.empty()) return;
    const std::string fault = ChooseLensInConcordance(id, lens.name, kWaitMs);
    lensChosen = fault.empty();
    std::printf(lensChosen ? "the concordance dialog: the lens \"%s\" chosen, the camera "
                             "undistorts its frames\n"
                           : "the concordance dialog: %s\n",
                lensChosen ? lens.name.c_str() : fault.c_str());
  };
  std::vector<int32_t> ids;
  for (size_t p = 0; p < rig->projectorCount(); ++p) ids.push_back(static_cast<int32_t>(p));
  lw::testing_support::AskForMultiCalibration(&player, ids, ContentRatio(rig->model()));
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  int status = 0;
  if (!RunEndedWell(run)) {
    status = 1;
  } else {
    std::printf("calibrated in %.0f s (%.0f s a display)\n", run.seconds,
                run.seconds / rig->projectorCount());
    // The figures in the camera space the calibration worked in.
    const CalibrationCameraSpace space =
        lensChosen ? CalibrationCameraSpace::Undistorted(lens.lens) : CalibrationCameraSpace{};
    const StoredCompound stored = TakeStoredCompound(*rig, kWaitMs, &space);
    if (!stored.found) {
      std::printf("%s\n", stored.fault.c_str());
      status = 1;
    } else {
      PrintFigures("rig", stored.figures);
      const std::string picture = folder + "/flat-white-camera-view.png";
      if (WriteCameraView(rig.get(), stored.white, picture)) {
        std::printf("camera view of flat white through the corrected outputs: %s\n",
                    picture.c_str());
      }
      const std::string checker = folder + "/checkerboard-camera-view.png";
      if (WriteCameraView(rig.get(), stored.checker, checker)) {
        std::printf("camera view of a checkerboard through the corrected outputs: %s\n",
                    checker.c_str());
      }
      if (!WriteCalibrationSet(folder, kWaitMs)) status = 1;
      if (!WriteExports(stored, rig->model().camera.intrinsics, folder)) status = 1;
    }
  }
  LWTerminate(0xFFFFFFFFu);
  lwos::rig::DeactivateRig();
  return status;
}
