#pragma once
// A host of the core for a whole calibration on the virtual rig: the core library loaded with
// dlopen while the rig LW_RIG names is active (loaded once and kept for the program's life, as a
// host that draws itself keeps it), LWInit with the front end's window and a data folder of its
// own, the calibrations the core lists, and waited file requests of the whole set.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/exports/calibration_info.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/front_end_player.h"

namespace lw::testing_support {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint32_t kWaitMs = 20'000;
// A whole calibration on the software renderer; only reached when something is broken.
inline constexpr uint32_t kCalibrationMs = 12 * 60 * 1000;
// The sections of a whole set: records, presentation list, custom resources, display splits.
inline constexpr uint32_t kSections = 0x8F;

// rigSetting: what LW_RIG is set to ("default" or a rig file).
class CalibrationHost : public ::testing::Test {
 public:
  explicit CalibrationHost(std::string rigSetting = "default",
                           const char* tempPattern = "/tmp/lw-calibration-XXXXXX")
      : rigSetting_(std::move(rigSetting)), tempPattern_(tempPattern) {}

 protected:
  void SetUp() override {
    setenv("LW_RIG", rigSetting_.c_str(), 1);
    core_ = Library();
    ASSERT_NE(core_->handle, nullptr) << dlerror();
    init_ = core_->Get<int (*)(LWRunTimeEnvironement::SLWAppFrontendData*)>("LWInit");
    terminate_ = core_->Get<int (*)(uint32_t)>("LWTerminate");
    request_ =
        core_->Get<int (*)(LWRunTimeEnvironement::SLWUMA_BehaviourRequest&, int*, int, uint32_t)>(
            "LWBehaviourRequest");
    notify_ = core_->Get<int (*)(int32_t, int32_t, int*, uint32_t)>("LWSetInteractNotify");
    info_ = core_->Get<int (*)(lw::SLWUMA_GUICtrlData&, int*, uint32_t)>("LWGetCalibrationInfo");
    destroy_ = core_->Get<void (*)(lw::SLWUMA_GUICtrlData&)>("LWDestroy");
    ASSERT_TRUE(init_ && terminate_ && request_ && notify_ && info_ && destroy_);
    ASSERT_NE(host_.hwnd, nullptr);
    std::vector<char> pattern(tempPattern_.begin(), tempPattern_.end());
    pattern.push_back('\0');
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern.data();
    ASSERT_NO_FATAL_FAILURE(StartCore());
  }
  void TearDown() override {
    StopCore();
    std::error_code ignored;
    if (getenv("LW_TEST_KEEP") == nullptr) std::filesystem::remove_all(base_, ignored);
    unsetenv("LW_RIG");
  }

  void StartCore() {
    const std::string data = base_ + "/data/";
    std::filesystem::create_directories(data);
    if (const char* level = getenv("LW_TEST_LOG_LEVEL")) {
      std::ofstream(data + "Lumacore.ini")
          << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><DebugOptions>"
             "<ErrorHandling LogFileLevel=\""
          << level << "\"/></DebugOptions></Lumacore></Orvane>\n";
    }
    LWRunTimeEnvironement::SLWAppFrontendData start = FrontendStart(host_.hwnd, data);
    ASSERT_EQ(init_(&start), 0);
    started_ = true;
    const auto latency =
        core_->Get<int (*)(float, int*, uint32_t)>("LWSetExtDSHInputDevInitParam_LatencyFactor");
    int err = 0;
    ASSERT_NE(latency, nullptr);
    ASSERT_EQ(latency(kCameraLatencyFactor, &err, kWaitMs), 1) << err;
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
    const int result = RequestFile(request_, category, path, kSections, &changes, kWaitMs);
    destroy_(changes);
    return result;
  }

  // Saves the whole set, loads it into a fresh core and saves it again: the fresh core lists
  // the calibrations listed before, and the two files hold the same maps.
  void ExpectTheSetSurvivesAFreshCore(const std::vector<lw::SLWCalibSetInfoEntry>& stored) {
    const std::string first = base_ + "/first.lws";
    const std::string second = base_ + "/second.lws";
    ASSERT_EQ(Transfer(11, first), 1);
    StopCore();
    ASSERT_NO_FATAL_FAILURE(StartCore());
    ASSERT_EQ(Transfer(10, first), 1);
    const std::vector<lw::SLWCalibSetInfoEntry> loaded = Calibrations();
    ASSERT_EQ(loaded.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(std::u16string(loaded[i].name), std::u16string(stored[i].name)) << i;
    }
    ASSERT_EQ(Transfer(11, second), 1);
    const std::string a = FileBytes(first);
    const std::string b = FileBytes(second);
    ASSERT_GT(a.size(), 1920u * 1080u * 4) << "the maps are in the file";
    // The maps take the file's last megabytes; its text part before them may word a loaded
    // real differently (the edge-blend values of a loaded set come back as 0.5000001 for 0.5).
    const size_t maps = std::min(a.size(), b.size()) - (1u << 20);
    EXPECT_TRUE(a.compare(a.size() - maps, maps, b, b.size() - maps, maps) == 0)
        << "the loaded set saves the same maps";
  }

  HostWindow host_{"LWCalibrationFrontend"};
  // Loaded once with the rig chosen and kept for the program's life, as a host that draws
  // itself keeps it (see lw_core_host_test).
  static CoreLibrary* Library() {
    static auto* library = new CoreLibrary;
    return library;
  }
  CoreLibrary* core_ = nullptr;
  int (*init_)(LWRunTimeEnvironement::SLWAppFrontendData*) = nullptr;
  int (*terminate_)(uint32_t) = nullptr;
  int (*request_)(LWRunTimeEnvironement::SLWUMA_BehaviourRequest&, int*, int, uint32_t) = nullptr;
  int (*notify_)(int32_t, int32_t, int*, uint32_t) = nullptr;
  int (*info_)(lw::SLWUMA_GUICtrlData&, int*, uint32_t) = nullptr;
  void (*destroy_)(lw::SLWUMA_GUICtrlData&) = nullptr;
  std::string rigSetting_;
  std::string tempPattern_;
  std::string base_;
  bool started_ = false;
};

}  // namespace lw::testing_support
