// The first whole calibration on the virtual rig, as a front end drives it: the core library
// loaded with dlopen while the default rig is active, LWInit with the front end's window, a
// single calibration asked for with a behaviour request (category 2, code 5, a front end taking
// part with interactive steps), and the front end played through the interaction exports: the
// device selection, the pre-calibration message, the concordance and the preview are answered
// next, the measuring steps' interactions are left open until their steps close them, and the
// standard interaction stays open. The session ends normally and the calibration store holds
// one record of the display and camera the selection offered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/exports/calibration_info.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/runtime/gui_ctrl_data.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/front_end_player.h"

namespace {

namespace fs = std::filesystem;
using LWRunTimeEnvironement::SLWAppFrontendData;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;
// A whole calibration on the software renderer; only reached when something is broken.
constexpr uint32_t kCalibrationMs = 12 * 60 * 1000;
// The sections of a whole set: records, presentation list, custom resources, display splits.
constexpr uint32_t kSections = 0x8F;

class SingleCalibrationOnTheRig : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LW_RIG", "default", 1);
    core_ = Library();
    ASSERT_NE(core_->handle, nullptr) << dlerror();
    init_ = core_->Get<int (*)(SLWAppFrontendData*)>("LWInit");
    terminate_ = core_->Get<int (*)(uint32_t)>("LWTerminate");
    request_ =
        core_->Get<int (*)(SLWUMA_BehaviourRequest&, int*, int, uint32_t)>("LWBehaviourRequest");
    notify_ = core_->Get<int (*)(int32_t, int32_t, int*, uint32_t)>("LWSetInteractNotify");
    info_ = core_->Get<int (*)(lw::SLWUMA_GUICtrlData&, int*, uint32_t)>("LWGetCalibrationInfo");
    destroy_ = core_->Get<void (*)(lw::SLWUMA_GUICtrlData&)>("LWDestroy");
    ASSERT_TRUE(init_ && terminate_ && request_ && notify_ && info_ && destroy_);
    ASSERT_NE(host_.hwnd, nullptr);
    char pattern[] = "/tmp/lw-single-calibration-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_NO_FATAL_FAILURE(StartCore());
  }
  void TearDown() override {
    StopCore();
    std::error_code ignored;
    if (getenv("LW_TEST_KEEP") == nullptr) fs::remove_all(base_, ignored);
    unsetenv("LW_RIG");
  }

  void StartCore() {
    const std::string data = base_ + "/data/";
    fs::create_directories(data);
    if (const char* level = getenv("LW_TEST_LOG_LEVEL")) {
      std::ofstream(data + "Lumacore.ini")
          << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><DebugOptions>"
             "<ErrorHandling LogFileLevel=\""
          << level << "\"/></DebugOptions></Lumacore></Orvane>\n";
    }
    SLWAppFrontendData start = lw::testing_support::FrontendStart(host_.hwnd, data);
    ASSERT_EQ(init_(&start), 0);
    started_ = true;
    const auto latency =
        core_->Get<int (*)(float, int*, uint32_t)>("LWSetExtDSHInputDevInitParam_LatencyFactor");
    int err = 0;
    ASSERT_NE(latency, nullptr);
    ASSERT_EQ(latency(lw::testing_support::kCameraLatencyFactor, &err, kWaitMs), 1) << err;
  }
  void StopCore() {
    if (started_) {
      EXPECT_EQ(terminate_(kInfinite), 0);
    }
    started_ = false;
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, host_.hwnd, 0, 0, lwos::PM_REMOVE)) {
    }
  }

  // The calibrations the core holds, as a front end lists them.
  std::vector<lw::SLWCalibSetInfoEntry> Calibrations() {
    lw::SLWUMA_GUICtrlData block;
    int err = 0;
    std::vector<lw::SLWCalibSetInfoEntry> entries;
    if (info_(block, &err, kWaitMs) == 1 && err == 0) {
      entries.resize(block.workSize / sizeof(lw::SLWCalibSetInfoEntry));
      std::memcpy(entries.data(), block.workBuffer, entries.size() * sizeof(entries[0]));
    }
    destroy_(block);
    return entries;
  }

  // A waited file request by path: load (10) or save (11) of the whole set.
  int Transfer(int32_t category, const std::string& path) {
    lw::SLWUMA_GUICtrlData changes;
    const int result =
        lw::testing_support::RequestFile(request_, category, path, kSections, &changes, kWaitMs);
    destroy_(changes);
    return result;
  }

  lw::testing_support::HostWindow host_{"LWSingleCalibrationFrontend"};
  // Loaded once with the rig chosen and kept for the program's life, as a host that draws
  // itself keeps it (see lw_core_host_test).
  static lw::testing_support::CoreLibrary* Library() {
    static auto* library = new lw::testing_support::CoreLibrary;
    return library;
  }
  lw::testing_support::CoreLibrary* core_ = nullptr;
  int (*init_)(SLWAppFrontendData*) = nullptr;
  int (*terminate_)(uint32_t) = nullptr;
  int (*request_)(SLWUMA_BehaviourRequest&, int*, int, uint32_t) = nullptr;
  int (*notify_)(int32_t, int32_t, int*, uint32_t) = nullptr;
  int (*info_)(lw::SLWUMA_GUICtrlData&, int*, uint32_t) = nullptr;
  void (*destroy_)(lw::SLWUMA_GUICtrlData&) = nullptr;
  std::string base_;
  bool started_ = false;
};

TEST_F(SingleCalibrationOnTheRig, TheDefaultRigIsCalibratedEndToEnd) {
  lw::testing_support::FrontEndPlayer player(host_.hwnd, {request_, notify_});
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  EXPECT_TRUE(run.endedWell) << "the session failed";
  EXPECT_TRUE(run.answerFailures.empty()) << run.answerFailures.front();
  for (uintptr_t type :
       {lw::testing_support::kInteractionDeviceSelection,
        lw::testing_support::kInteractionConcordance, lw::testing_support::kInteractionMeasuring}) {
    EXPECT_NE(std::find(run.interactions.begin(), run.interactions.end(), type),
              run.interactions.end())
        << type;
  }
  const std::vector<lw::SLWCalibSetInfoEntry> stored = Calibrations();
  ASSERT_EQ(stored.size(), 1u);
  const std::u16string name(stored[0].name);
  // The front end's window lies on none of the rig's displays: the selection offers the first.
  EXPECT_NE(name.find(u"Rig proj 1"), std::u16string::npos)
      << "the display the selection offered: " << std::string(name.begin(), name.end());
  EXPECT_EQ(stored[0].width, 1920);
  EXPECT_EQ(stored[0].height, 1080);

  // Saved, and loaded into a fresh core, the set gives the same record back.
  const std::string first = base_ + "/first.lws";
  const std::string second = base_ + "/second.lws";
  ASSERT_EQ(Transfer(11, first), 1);
  StopCore();
  ASSERT_NO_FATAL_FAILURE(StartCore());
  ASSERT_EQ(Transfer(10, first), 1);
  const std::vector<lw::SLWCalibSetInfoEntry> loaded = Calibrations();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(std::u16string(loaded[0].name), name);
  ASSERT_EQ(Transfer(11, second), 1);
  const std::string a = lw::testing_support::FileBytes(first);
  const std::string b = lw::testing_support::FileBytes(second);
  ASSERT_GT(a.size(), 1920u * 1080u * 4) << "the maps are in the file";
  // The maps take the file's last megabytes; its text part before them may word a loaded
  // real differently (the edge-blend values of a loaded set come back as 0.5000001 for 0.5).
  const size_t maps = std::min(a.size(), b.size()) - (1u << 20);
  EXPECT_TRUE(a.compare(a.size() - maps, maps, b, b.size() - maps, maps) == 0)
      << "the loaded set saves the same maps";
}

}  // namespace
