// The multi-projector calibration measured against the virtual rig's ground truth, on each rig
// file here: the core linked into the test with the rig active (the same rig instance the core
// calibrates, so its truth is at hand), the calibration asked for and the front end played as a
// host does it. Then each display's stored record is compared with the rig as the single
// calibration's record is, the overlap's registration and flat white through the stored
// compound are measured, the compound is exported silently as a warp/blend file and as an MPCDI
// package, and both are read back with readers of the formats alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/exports/ctrl_data_exports.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/export/task/export_scheduler.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/option_records.h"
#include "platform/rig/rig_file.h"
#include "platform/rig/virtual_rig.h"
#include "tests/core_library_test_support.h"
#include "tests/export_rig/export_requester.h"
#include "tests/multi_calibration/multi_calibration_request.h"
#include "tests/multi_calibration/multi_rig_measures.h"
#include "tests/single_calibration/camera_lens.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;
constexpr uint32_t kExportWait = 120'000;
constexpr uint32_t kCalibrationMs = 40 * 60 * 1000;
constexpr int32_t kFormatMpcdi = 7;

struct RigCase {
  const char* name;
  const char* file;
  double rmsLimit, maxLimit;  // per display, content pixels
  // The worst step of flat white between neighbouring content pixels. Where four displays meet
  // the ramps of both overlaps add up: that rig's figure is printed and only held to a blend that
  // works at all (without one the step is near 90%). The cylinder's noisy camera places its
  // ramps: its step came out at 2.005% once.
  double whiteStepLimit;
  bool overlapping = true;  // false: the displays' images do not meet
  // A full export folder and a store and an export killed part way, checked after the rest.
  bool faultChecks = false;
  bool flat = true;  // a plane screen: straight content must land straight
  // The share of the content area an export's maps must cover (maps left in the camera's space
  // cover the lit part of the camera's frame, a quarter of it on these rigs). Displays whose
  // images do not meet have the camera's whole view as their content area, which they cover in
  // part only: nothing is asked of them.
  double contentCovered = 0.95;
  // The camera's lens calibrated first as a user does (chessboard photographs) and chosen in the
  // concordance dialog: the calibration works in the undistorted camera's space.
  bool calibrateLens = false;
};

// An exported map read back against the stored one through the content area, content pixels:
// the warp/blend file holds the map the outputs compose for every display pixel (within float
// rounding); of the MPCDI package's coarse samples one by the content's edge on the cylinder
// comes within 0.41, the others within 0.001.
constexpr double kExportedWarpLimit = 0.01;
constexpr double kExportedSampleLimit = 0.6;
// Straight content on a flat wall, content pixels off a straight grid.
constexpr double kStraightRmsLimit = 0.3;
constexpr double kStraightMaxLimit = 1.0;

// The sections of a whole calibration set, as the set is saved.
constexpr uint32_t kKilledStoreSections = 0x8F;

// While it lives, writes of this process past bytes fail as on a full file system (EFBIG; the
// signal such a write raises is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = std::min<rlim_t>(bytes, old_.rlim_max);
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &old_);
    if (oldSignal_ != SIG_ERR) std::signal(SIGXFSZ, oldSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = SIG_ERR;
  bool set_ = false;
};

// The paths in folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// This program once more as the child test DISABLED_KilledStoreChild, its standard output read
// line by line; killed (and its own folder removed) at the latest when this object goes.
class StoreChild {
 public:
  StoreChild(const std::string& rigFile, const std::string& set, const std::string& folder) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("LW_KILLED_STORE=" + rigFile + "|" + set + "|" + folder);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=DISABLED_KilledStoreChild.*",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    in_ = out[0];
  }
  ~StoreChild() {
    Kill();
    if (in_ >= 0) close(in_);
  }
  StoreChild(const StoreChild&) = delete;
  StoreChild& operator=(const StoreChild&) = delete;

  bool started() const { return pid_ > 0 && in_ >= 0; }

  // Reads lines until one begins with word: the number after it, or -1 when the child's output
  // ends or nothing comes within limitMs.
  double WaitFor(const std::string& word, uint32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        const std::string text = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (text.rfind("base ", 0) == 0) base_ = text.substr(5);
        if (text.rfind(word + " ", 0) == 0) return std::atof(text.c_str() + word.size() + 1);
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd p{in_, POLLIN, 0};
      if (in_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return -1;
      char bytes[4096];
      const ssize_t got = read(in_, bytes, sizeof bytes);
      if (got <= 0) return -1;
      pending_.append(bytes, static_cast<size_t>(got));
    }
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    std::error_code ignored;
    if (base_.rfind("/tmp/lw-calibration-accuracy-", 0) == 0)
      std::filesystem::remove_all(base_, ignored);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  std::string pending_;
  std::string base_;
};

class MultiCalibrationOnTheRig : public RigCalibrationTest,
                                 public ::testing::WithParamInterface<RigCase> {
 protected:
  void SetUp() override {
    lwos::rig::RigModel model;
    std::string why;
    ASSERT_TRUE(lwos::rig::LoadRigFile(GetParam().file, &model, &why)) << why;
    StartOn(model);
  }
  void TearDown() override {
    if (requester_ != nullptr) {
      int error = 0;
      lw::GlobalCoreRuntime->agentRegistry.Remove(requester_.get(), kWait, &error);
      requester_.reset();
    }
    RigCalibrationTest::TearDown();
  }

  // The MPCDI export once more into folder, now without room for the package: the file-size
  // limit of this process stands for the full disk (writes past it fail as on a full file
  // system, with no mount and no privilege needed). The silent export that fails asks the front
  // end instead (its export dialog); the front end aborts it and the requester hears of the
  // failure. The package written before is still there, whole, with nothing beside it.
  void ExpectAFullFolderToKeepThePackage(int32_t compoundId, const std::string& folder) {
    constexpr uintptr_t kInteractionExport = 5;
    const std::string package = FindPackage(folder);
    const std::vector<uint8_t> before = testing_support::FileContents(package);
    ASSERT_GT(before.size(), 4096u);
    const size_t answers = testing_support::ExportAnswers(*requester_).size();
    lwos::MSG dialog{};
    bool asked = false;
    {
      const FileSizeLimit full(before.size() / 2);
      ASSERT_TRUE(full.set());
      ASSERT_EQ(testing_support::RequestExport(
                    *requester_, testing_support::kExportTargetDisplayCompound, compoundId,
                    folder + "compound", kUserExportFlags, kFormatMpcdi, kExportWait),
                1);
      asked = lw::testing_support::WaitForMessage(
          host_.hwnd,
          [](const lwos::MSG& m) {
            return m.message == lw::WM_LW_INTERACTION_BEGIN && m.wParam == kInteractionExport;
          },
          &dialog, kExportWait);
    }
    ASSERT_TRUE(asked) << "the failed export did not ask the front end";
    int error = 0;
    EXPECT_EQ(LWSetInteractNotify(static_cast<int32_t>(dialog.lParam & 0xFFFF), LW_NOTIFY_ABORT,
                                  &error, kWait),
              1)
        << error;
    const int answer = ExportAnswerAfter(requester_.get(), answers, kExportWait);
    std::printf("an export into a full folder opens the export dialog; aborted, it answers %d\n",
                answer);
    EXPECT_NE(answer, 1) << "the export says it wrote the package";
    EXPECT_NE(answer, -3) << "the export did not answer";
    EXPECT_EQ(testing_support::FileContents(package), before) << "the old package changed";
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{package}) << "a partial file stayed";
  }

  // A core in a child process (this program, the child test below) loads the stored set and
  // saves it over a set file and exports the compound over a package, round after round; it is
  // killed at a random moment of a save, then of an export. Each time the file it was writing
  // is whole: the old one or a new one, and no temporary stays once a core has cleaned the
  // folder.
  void ExpectKilledWritesToLeaveWholeFiles(const StoredCompound& stored, const char* rigFile,
                                           const std::string& exported) {
    const std::string folder = base_ + "/killed/";
    std::filesystem::create_directories(folder);
    const std::string source = base_ + "/source.lws";
    ASSERT_EQ(SaveCalibrationSet(source, kWait), 1);
    const std::string set = folder + "set.lws";
    std::filesystem::copy_file(source, set);
    std::filesystem::copy_file(FindPackage(exported), folder + "compound.mpcdi");
    const std::vector<uint8_t> original = testing_support::FileContents(set);
    std::mt19937 random(std::random_device{}());
    for (const char* what : {"saving", "exporting"}) {
      SCOPED_TRACE(what);
      StoreChild child(rigFile, source, folder);
      ASSERT_TRUE(child.started());
      // One whole round first: its time places the kill inside the next one, which has just
      // begun when the child says so.
      ASSERT_GE(child.WaitFor(what, kCalibrationMs), 0.0) << "the child stopped";
      const double ms = child.WaitFor(what, kCalibrationMs);
      ASSERT_GT(ms, 0.0) << "the child stopped";
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, static_cast<int64_t>(ms * 1000))(random)));
      child.Kill();
      std::printf("killed %s (a round takes %.0f ms)\n", what, ms);
      const std::vector<uint8_t> now = testing_support::FileContents(set);
      const std::vector<uint8_t> reference = testing_support::FileContents(folder + "ref.lws");
      EXPECT_TRUE(now == original || now == reference) << "the set file is not whole";
      const std::string package = folder + "compound.mpcdi";
      const MpcdiCheck check = CheckMpcdi(package);
      EXPECT_TRUE(check.fault.empty()) << check.fault;
      EXPECT_EQ(check.regions, stored.displays.size());
      const MpcdiValues values = CompareMpcdi(package, stored, rig_->model().camera.intrinsics);
      EXPECT_TRUE(values.fault.empty()) << values.fault;
    }
    lw::RemoveStaleTemporaries(folder.c_str());
    EXPECT_EQ(FolderEntries(folder),
              (std::vector<std::string>{folder + "compound.mpcdi", folder + "ref.lws", set}));
  }

  std::unique_ptr<testing_support::TestAgent> requester_;
};

// The child of the test above: with LW_KILLED_STORE set to "rig file|set|folder" it starts a core
// on the rig, loads the set, saves it once as ref.lws in the folder, then saves it over set.lws
// and exports its compound over compound.mpcdi there until it is killed, telling on stdout as
// each write begins ("saving" or "exporting") and how long the round before took.
class DISABLED_KilledStoreChild : public RigCalibrationTest {};

TEST_F(DISABLED_KilledStoreChild, WritesUntilKilled) {
  const char* setting = std::getenv("LW_KILLED_STORE");
  ASSERT_NE(setting, nullptr);
  const std::string text = setting;
  const size_t a = text.find('|'), b = text.find('|', a + 1);
  ASSERT_NE(b, std::string::npos);
  lwos::rig::RigModel model;
  std::string why;
  ASSERT_TRUE(lwos::rig::LoadRigFile(text.substr(0, a), &model, &why)) << why;
  StartOn(model);
  std::printf("base %s\n", base_.c_str());
  const std::string folder = text.substr(b + 1);
  lw::SLWUMA_GUICtrlData changes;
  const int loaded =
      lw::testing_support::RequestFile(&LWBehaviourRequest, 10, text.substr(a + 1, b - a - 1),
                                       kKilledStoreSections, &changes, kWait);
  LWDestroy(changes);
  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(SaveCalibrationSet(folder + "ref.lws", kWait), 1);
  const StoredCompound stored = TakeStoredCompound(*rig_, kWait);
  ASSERT_TRUE(stored.found) << stored.fault;
  ASSERT_EQ(RegisterExportClasses(), 1);
  auto requester =
      testing_support::StartExportRequester(lw::GlobalCoreRuntime, "TEST_KILLED_EXPORTS", kWait);
  ASSERT_NE(requester, nullptr);
  double saving = 0, exporting = 0;
  for (;;) {
    std::printf("saving %.1f\n", saving);
    std::fflush(stdout);
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(SaveCalibrationSet(folder + "set.lws", kWait), 1);
    saving =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::printf("exporting %.1f\n", exporting);
    std::fflush(stdout);
    begin = std::chrono::steady_clock::now();
    ASSERT_EQ(ExportCompound(requester.get(), stored.compoundId, folder + "compound", kFormatMpcdi,
                             kExportWait),
              1);
    exporting =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  }
}

TEST_P(MultiCalibrationOnTheRig, CalibratesExportsAndMatchesTheRigsTruth) {
  const RigCase& rigCase = GetParam();
  const size_t projectors = rig_->projectorCount();
  lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  std::vector<int32_t> ids;
  for (size_t p = 0; p < projectors; ++p) ids.push_back(static_cast<int32_t>(p));
  CalibratedLens lens;
  std::string chosen = "no lens chosen";
  if (rigCase.calibrateLens) {
    lens = CalibrateCameraLens(rig_->model().camera, base_ + "/lens", kWait);
    ASSERT_FALSE(lens.name.empty()) << lens.fault;
    PrintLens(lens);
    bool asked = false;
    player.beforeNext = [&](uintptr_t type, int32_t id) {
      if (type != lw::testing_support::kInteractionConcordance || asked) return;
      asked = true;
      chosen = ChooseLensInConcordance(id, lens.name, kWait);
    };
  }
  lw::testing_support::AskForMultiCalibration(&player, ids, ContentRatio(rig_->model()));
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  ASSERT_TRUE(run.endedWell) << "the session failed";
  std::printf("%s: the calibration took %.0f s (%.0f s a display)\n", rigCase.name, run.seconds,
              run.seconds / projectors);
  CalibrationCameraSpace space;
  if (rigCase.calibrateLens) {
    ASSERT_EQ(chosen, "") << "the lens chosen in the concordance dialog";
    space = CalibrationCameraSpace::Undistorted(lens.lens);
  }

  const StoredCompound stored = TakeStoredCompound(*rig_, kWait, &space);
  ASSERT_TRUE(stored.found) << stored.fault;
  EXPECT_EQ(stored.compounds, 1);
  ASSERT_EQ(stored.displays.size(), projectors);
  for (const StoredCompound::Display& d : stored.displays) EXPECT_TRUE(d.member) << d.id;
  const MultiRigFigures& figures = stored.figures;
  PrintFigures(rigCase.name, figures);
  ASSERT_EQ(figures.displays.size(), projectors);
  EXPECT_EQ(figures.flat, rigCase.flat);
  for (const DisplayFigures& d : figures.displays) {
    EXPECT_GT(d.geometry.samples, 10000u) << "the map covers projector " << d.projector;
    EXPECT_LT(d.geometry.rmsContent, rigCase.rmsLimit) << d.projector;
    EXPECT_LT(d.geometry.maxContent, rigCase.maxLimit) << d.projector;
    if (!rigCase.flat) continue;
    // Straight content lands straight on a flat wall.
    EXPECT_GT(d.straightness.samples, 500u) << d.projector;
    EXPECT_LT(d.straightness.rms, kStraightRmsLimit) << d.projector;
    EXPECT_LT(d.straightness.max, kStraightMaxLimit) << d.projector;
  }
  if (rigCase.overlapping) {
    EXPECT_GT(figures.overlapCells, 100u) << "the displays overlap";
    EXPECT_LT(figures.overlapRms, 0.5);
    EXPECT_GT(figures.white.samples, 10000u);
    EXPECT_LT(figures.white.worstStep, rigCase.whiteStepLimit);
  } else {
    EXPECT_EQ(figures.overlapCells, 0u) << "no camera cell shows two displays";
    // Nothing to blend: each display lights its part of the content alone, at full weight.
    for (const SoleWeight& w : SoleWeights(stored, rig_->model().camera.intrinsics)) {
      std::printf("%s, display %d alone: weight %.4f..%.4f over %zu pixels inside the content\n",
                  rigCase.name, w.id, w.min, w.max, w.pixels);
      EXPECT_GT(w.pixels, 100000u) << w.id;
      EXPECT_GT(w.min, 0.99) << w.id;
    }
  }

  std::filesystem::create_directories(LW_MULTI_ARTIFACT_DIR);
  const std::string pictures = std::string(LW_MULTI_ARTIFACT_DIR "/") + rigCase.name;
  const std::string picture = pictures + "_flat_white.png";
  EXPECT_TRUE(WriteCameraView(rig_.get(), stored.white, picture));
  const std::string checker = pictures + "_checkerboard.png";
  EXPECT_TRUE(WriteCameraView(rig_.get(), stored.checker, checker));
  std::printf("%s: the camera's view of flat white %s, of a checkerboard %s\n", rigCase.name,
              picture.c_str(), checker.c_str());

  // The exports, read back from the files alone.
  ASSERT_EQ(RegisterExportClasses(), 1);
  requester_ =
      testing_support::StartExportRequester(lw::GlobalCoreRuntime, "TEST_MULTI_EXPORTS", kWait);
  ASSERT_NE(requester_, nullptr);
  const std::string lbx = base_ + "/compound.lbx";
  ASSERT_EQ(ExportCompound(requester_.get(), stored.compoundId, lbx,
                           testing_support::kExportFormatLbx, kExportWait),
            1);
  const LbxCheck lbxCheck = CheckLbx(lbx, stored, rig_->model().camera.intrinsics);
  ASSERT_TRUE(lbxCheck.fault.empty()) << lbxCheck.fault;
  std::printf("%s, warp/blend file: its maps cover %.1f%% of the content area\n", rigCase.name,
              100 * lbxCheck.covered);
  EXPECT_GE(lbxCheck.covered, rigCase.contentCovered)
      << "the exported maps are not the content area's";
  for (size_t b = 0; b < lbxCheck.warpOff.size(); ++b) {
    std::printf(
        "%s, warp/blend file, display %d: warp within %.4f content px (mean offset %.4f, %.4f), "
        "%zu points of another validity than the record's, blend within %.2f/255\n",
        rigCase.name, stored.displays[b].id, lbxCheck.warpOff[b], lbxCheck.meanOffset[b].x,
        lbxCheck.meanOffset[b].y, lbxCheck.validityDiffers[b], lbxCheck.blendOff[b] * 255);
    EXPECT_LT(lbxCheck.warpOff[b], kExportedWarpLimit) << b;
    EXPECT_EQ(lbxCheck.validityDiffers[b], 0u) << b;
    EXPECT_LE(lbxCheck.blendOff[b], 1.0 / 255 + 1e-4) << b;
  }
  const std::string folder = base_ + "/mpcdi/";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(ExportCompound(requester_.get(), stored.compoundId, folder + "compound", kFormatMpcdi,
                           kExportWait),
            1);
  const std::string package = FindPackage(folder);
  ASSERT_FALSE(package.empty()) << "no MPCDI package written";
  const MpcdiCheck mpcdi = CheckMpcdi(package);
  std::printf("%s, MPCDI package: %zu regions, %zu warp files, %zu alpha maps\n", rigCase.name,
              mpcdi.regions, mpcdi.warps, mpcdi.alphas);
  EXPECT_TRUE(mpcdi.fault.empty()) << mpcdi.fault;
  EXPECT_EQ(mpcdi.regions, projectors);
  EXPECT_EQ(mpcdi.warps, projectors);
  EXPECT_EQ(mpcdi.alphas, projectors);
  const MpcdiValues values = CompareMpcdi(package, stored, rig_->model().camera.intrinsics);
  ASSERT_TRUE(values.fault.empty()) << values.fault;
  std::printf("%s, MPCDI package: its maps cover %.1f%% of the content area\n", rigCase.name,
              100 * values.covered);
  EXPECT_GE(values.covered, rigCase.contentCovered)
      << "the exported maps are not the content area's";
  for (const MpcdiValues::Region& r : values.regions) {
    std::printf(
        "%s, MPCDI region %s: %zu warp samples (%zu empty, %zu of another validity than the "
        "record's), warp within %.4f content px (mean offset %.4f, %.4f), alpha within "
        "%.2f/255, %zu alpha pixels lit outside the display's map\n",
        rigCase.name, r.id.c_str(), r.valid, r.invalid, r.validityDiffers, r.warpOff,
        r.meanOffset.x, r.meanOffset.y, r.alphaOff * 255, r.alphaLeaks);
    EXPECT_GT(r.valid, 0u) << r.id;
    EXPECT_EQ(r.validityDiffers, 0u) << r.id;
    EXPECT_LT(r.warpOff, kExportedSampleLimit) << r.id;
    EXPECT_LE(r.alphaOff, 1.0 / 255 + 1e-4) << r.id;
    EXPECT_EQ(r.alphaLeaks, 0u) << r.id;
  }
  if (!rigCase.faultChecks) return;
  ExpectAFullFolderToKeepThePackage(stored.compoundId, folder);
  ExpectKilledWritesToLeaveWholeFiles(stored, rigCase.file, folder);
}

// The records a run left in the store: per display record its projector and its map's error
// against the rig in camera pixels, and how many compounds.
struct StoredRecords {
  bool read = false;
  int32_t compounds = 0;
  std::vector<std::pair<size_t, GeometricError>> displays;
};

StoredRecords ReadStoredRecords(const lwos::rig::VirtualRig& rig) {
  StoredRecords s;
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  CLWDataSet* store = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWait, nullptr);
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWait, nullptr);
  SLWDataSetHold hold;
  if (store == nullptr || idle == nullptr || hold.Lock(store, false, idle, kWait) != 1) return s;
  s.read = true;
  for (const lw::SLWCalibData* r = static_cast<CLWDS_AbstractResources*>(store)->calibs.head;
       r != nullptr; r = r->next) {
    if ((r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) {
      ++s.compounds;
    } else {
      const auto projector = static_cast<size_t>(r->PrjInfo.resID);
      s.displays.emplace_back(projector, MeasureProjectorMap(*r, rig, projector));
    }
  }
  return s;
}

// A camera that sees only the first of the two projectors: the first display is measured and its
// record kept; the second display's step fails and the session shows that step's message (the
// front end's part ends there: the core goes with the test), with no compound stored and no save
// offered.
class MultiCalibrationWithAnUnseenProjector : public RigCalibrationTest {
 protected:
  void SetUp() override {
    lwos::rig::RigModel model;
    std::string why;
    ASSERT_TRUE(
        lwos::rig::LoadRigFile(LW_MULTI_RIG_DIR "/one_projector_unseen_rig.xml", &model, &why))
        << why;
    StartOn(model);
  }
};

TEST_F(MultiCalibrationWithAnUnseenProjector, KeepsTheSeenDisplayAndShowsTheOthersMessage) {
  constexpr uintptr_t kInteractionMessage = 9;
  lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  lw::testing_support::AskForMultiCalibration(&player, {0, 1});
  player.stopAt = [](uintptr_t type) { return type == kInteractionMessage; };
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_FALSE(run.interactions.empty());
  ASSERT_EQ(run.interactions.back(), kInteractionMessage) << "no step message";
  EXPECT_TRUE(run.answerFailures.empty()) << run.answerFailures.front();
  std::printf("the step message after %.0f s, the interactions before it:", run.begins.back());
  for (size_t i = 0; i + 1 < run.interactions.size(); ++i)
    std::printf(" %zu", size_t(run.interactions[i]));
  std::printf("\n");
  const bool offered = std::any_of(run.progress.begin(), run.progress.end(), [](const auto& p) {
    return (p.first & 0xFFFF) == 7 && p.second == 1;
  });
  EXPECT_FALSE(offered) << "a save offered without a compound";

  const StoredRecords stored = ReadStoredRecords(*rig_);
  ASSERT_TRUE(stored.read);
  EXPECT_EQ(stored.compounds, 0);
  ASSERT_EQ(stored.displays.size(), 1u) << "only the seen display's record";
  const auto& [projector, error] = stored.displays.front();
  std::printf(
      "the seen display's record: projector %zu, %zu samples, %.3f camera px RMS (%.3f max)\n",
      projector, error.samples, error.rmsCamera, error.maxCamera);
  EXPECT_EQ(projector, 0u);
  EXPECT_GT(error.samples, 10000u);
  EXPECT_LT(error.rmsCamera, 0.5);
}

// Two runs on the two side-by-side projectors, the second with the reuse option: the second
// continues the first's compound under its number (one compound stays in the store) and measures
// the displays again; each display's map of the second run lies where the first's did, within
// the measure's noise, and both runs hold the rig's truth.
class MultiCalibrationContinued : public RigCalibrationTest {
 protected:
  void SetUp() override {
    lwos::rig::RigModel model;
    std::string why;
    ASSERT_TRUE(lwos::rig::LoadRigFile(LW_MULTI_RIG_DIR "/two_projectors_rig.xml", &model, &why))
        << why;
    StartOn(model);
  }
  void TearDown() override {
    lw::GlobalMultiPrjCalibOptions.bReuseExisting = reuse_;
    RigCalibrationTest::TearDown();
  }

  // One run of both displays to its end; the compound it left.
  StoredCompound Calibrate(const char* name) {
    lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                               {&LWBehaviourRequest, &LWSetInteractNotify});
    lw::testing_support::AskForMultiCalibration(&player, {0, 1}, ContentRatio(rig_->model()));
    const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
    StoredCompound stored;
    if (!run.ended || !run.endedWell) {
      stored.fault = std::string(name) + ": the session did not end well";
      return stored;
    }
    std::printf("%s: the calibration took %.0f s\n", name, run.seconds);
    stored = TakeStoredCompound(*rig_, kWait);
    if (stored.found) PrintFigures(name, stored.figures);
    return stored;
  }

  const int32_t reuse_ = lw::GlobalMultiPrjCalibOptions.bReuseExisting;
};

// How far apart two maps of one display put the same projector pixel, in camera pixels, over
// the pixels both hold.
struct MapDifference {
  size_t samples = 0;
  double rms = 0, max = 0;
};

MapDifference CompareMaps(const cv::Mat& a, const cv::Mat& b, const lwos::rig::Intrinsics& camera) {
  MapDifference d;
  if (a.empty() || a.size() != b.size()) return d;
  double sum = 0;
  for (int32_t r = 0; r < a.rows; r += 4) {
    for (int32_t c = 0; c < a.cols; c += 4) {
      const cv::Vec3f& p = a.at<cv::Vec3f>(r, c);
      const cv::Vec3f& q = b.at<cv::Vec3f>(r, c);
      if (!(p[2] > 0.5f) || !(q[2] > 0.5f)) continue;
      const double dx = (p[0] - q[0]) * camera.width, dy = (p[1] - q[1]) * camera.height;
      const double e2 = dx * dx + dy * dy;
      sum += e2;
      d.max = std::max(d.max, std::sqrt(e2));
      ++d.samples;
    }
  }
  if (d.samples > 0) d.rms = std::sqrt(sum / d.samples);
  return d;
}

TEST_F(MultiCalibrationContinued, ASecondRunContinuesTheStoredCompoundAndGivesTheSameMaps) {
  const StoredCompound first = Calibrate("first run");
  ASSERT_TRUE(first.found) << first.fault;
  ASSERT_EQ(first.displays.size(), 2u);
  lw::GlobalMultiPrjCalibOptions.bReuseExisting = 1;
  const StoredCompound second = Calibrate("continued run");
  ASSERT_TRUE(second.found) << second.fault;
  EXPECT_EQ(second.compounds, 1) << "the continued compound replaces the stored one";
  EXPECT_EQ(second.compoundId, first.compoundId);
  ASSERT_EQ(second.displays.size(), 2u);
  for (const DisplayFigures& d : second.figures.displays) {
    EXPECT_LT(d.geometry.rmsContent, 0.5) << d.projector;
    EXPECT_LT(d.geometry.maxContent, 1.5) << d.projector;
  }
  EXPECT_LT(second.figures.overlapRms, 0.5);
  EXPECT_LT(second.figures.white.worstStep, 0.02);
  const lwos::rig::Intrinsics& camera = rig_->model().camera.intrinsics;
  for (size_t i = 0; i < 2; ++i) {
    ASSERT_EQ(second.displays[i].id, first.displays[i].id);
    const MapDifference diff = CompareMaps(first.displays[i].warp, second.displays[i].warp, camera);
    std::printf(
        "display %d: the two runs' maps %.3f camera px apart RMS (%.3f max) over %zu "
        "pixels\n",
        first.displays[i].id, diff.rms, diff.max, diff.samples);
    EXPECT_GT(diff.samples, 1000u) << first.displays[i].id;
    EXPECT_LT(diff.rms, 0.25) << first.displays[i].id;
  }
}

const RigCase kRigs[] = {
    {"TwoSideBySide", LW_MULTI_RIG_DIR "/two_projectors_rig.xml", 0.5, 1.5, 0.02, true, true},
    {"TwoApart", LW_MULTI_RIG_DIR "/two_projectors_apart_rig.xml", 0.5, 1.5, 0, false, false, true,
     0},
    {"ThreeOnACylinder", LW_MULTI_RIG_DIR "/three_projectors_cylinder_rig.xml", 1.0, 3.0, 0.025,
     true, false, false},
    {"FourTwoByTwo", LW_MULTI_RIG_DIR "/four_projectors_2x2_rig.xml", 0.5, 1.5, 0.05, true},
    // Without the lens taken out, straight content lands 7.3 content px RMS (23 max) off a
    // straight grid on this wall.
    {"TwoThroughAWideLens", LW_MULTI_RIG_DIR "/two_projectors_wide_lens_rig.xml", 0.5, 1.5, 0.02,
     true, false, true, 0.95, true},
};

std::string RigName(const ::testing::TestParamInfo<RigCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rigs, MultiCalibrationOnTheRig, ::testing::ValuesIn(kRigs), RigName);

}  // namespace
}  // namespace LWRunTimeEnvironement
