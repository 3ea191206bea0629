// Direct rendering end to end, as a host program drives the core: an X server of the test's own
// divided into two monitors, the core library loaded with dlopen and started with LWInit, the
// second monitor calibrated by importing a display map (it mirrors the content left to right and
// leaves a band on the left without content), the direct renderer started by a behaviour request,
// and a render target with correction on that monitor into the host's GL device on a window over
// it. The host's texture (red left half, blue right half) is drawn through the calibration onto
// the screen, through the imported map as it is imported and through the same map made a
// camera-map calibration in a saved set; another device of the host is refused; removing the
// target stops the display output and the correction agent with its relay. A display without
// calibration gets a generated one, through which the content shows as it is.

// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <epoxy/gl.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/direct_render_request.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/direct_renderer.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/display/monitor_from_window.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/gfx/lent_device_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"

namespace {

namespace fs = std::filesystem;
using lwos::gfx::testing::HostDevice;
using LWRunTimeEnvironement::SLWAppFrontendData;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;
using LWRunTimeEnvironement::SLWUMA_GUIDirectRenderConfig;
using LWRunTimeEnvironement::SLWUMA_GUIDirectRenderRequest;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;  // only reached when something is broken
constexpr int32_t kMonitorW = 320;
constexpr int32_t kMonitorH = 240;
// The map's band without content on the monitor's left, shown black.
constexpr int32_t kBand = 40;
// The sections of a whole set: records, presentation list, custom resources, display splits.
constexpr uint32_t kSections = 0x8F;
// The process kind of the direct renderer in the start reports.
constexpr uint32_t kDirectRenderKind = 17;
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0;

// A map file of the monitor's size: the content's coordinate (0..1) of each pixel, the x map
// mirrored left to right, the band's pixels without content.
void WriteMap(const std::string& path, bool x) {
  std::string text = std::to_string(kMonitorW) + "\r\n" + std::to_string(kMonitorH) + "\r\n";
  char value[24];
  for (int32_t row = 0; row < kMonitorH; ++row) {
    for (int32_t column = 0; column < kMonitorW; ++column) {
      if (column < kBand) {
        text += "-1 ";
        continue;
      }
      const double at = x ? 1.0 - (column + 0.5) / kMonitorW : (row + 0.5) / kMonitorH;
      std::snprintf(value, sizeof value, "%.6f ", at);
      text += value;
    }
    text += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << text;
}

// How the right monitor is calibrated: not at all, by the imported map as it is imported (the
// bicubic correction), or by the map turned into a camera-map calibration in a saved set.
enum class Calibration { kNone, kImportedMap, kCameraMap };

uint32_t ScreenPixelOnce(Display* d, int x, int y, uint32_t expected) {
  return lwos::display::test::ScreenPixelOnce(d, x, y, expected, kWaitMs);
}

class LoadedCoreDirectRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_.name().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(DivideScreen());
    ASSERT_NE(core_.handle, nullptr) << dlerror();
    init_ = core_.Get<int (*)(SLWAppFrontendData*)>("LWInit");
    terminate_ = core_.Get<int (*)(uint32_t)>("LWTerminate");
    request_ = core_.Get<lw::testing_support::RequestExport>("LWBehaviourRequest");
    destroy_ = core_.Get<void (*)(lw::SLWUMA_GUICtrlData&)>("LWDestroy");
    config_ = core_.Get<int (*)(SLWUMA_GUIDirectRenderConfig*, uint32_t)>("LWDirectRenderConfig");
    render_ = core_.Get<int (*)(SLWUMA_GUIDirectRenderRequest*, uint32_t)>("LWDirectRenderRequest");
    notify_ = core_.Get<int (*)(int32_t&, int32_t, int*, uint32_t)>("LWGetInteractNotify");
    ASSERT_TRUE(init_ && terminate_ && request_ && destroy_ && config_ && render_ && notify_);
    ASSERT_NE(frontend_.hwnd, nullptr);
    char pattern[] = "/tmp/lw-direct-render-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    const std::string data = base_ + "/data/";
    fs::create_directories(data);
    SLWAppFrontendData start = lw::testing_support::FrontendStart(frontend_.hwnd, data);
    ASSERT_EQ(init_(&start), 0);
    started_ = true;
  }
  void TearDown() override {
    // The outputs go with the core, before the devices lent to them.
    if (started_) {
      EXPECT_EQ(terminate_(kInfinite), 0);
    }
    if (host_ != nullptr && host_->device != nullptr && texture_ != 0) {
      host_->device->Take();
      glDeleteTextures(1, &texture_);
      host_->device->Give();
    }
    host_.reset();
    stranger_.reset();
    if (x_ != nullptr) XCloseDisplay(x_);
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  // Two monitors side by side.
  void DivideScreen() {
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    ASSERT_TRUE(lwos::display::test::SetTwoTestMonitors(x_, kMonitorW, kMonitorH));
  }

  // Imports the right monitor's map calibration (display number 1 of the list) as a front end
  // does: a display-file list by path (category 12). The entries' change states into states.
  int ImportRightMap(std::vector<int32_t>* states) {
    const std::string x = base_ + "/right-x.txt", y = base_ + "/right-y.txt";
    WriteMap(x, true);
    WriteMap(y, false);
    // Display 1, linear texture mapping, black where the map has no content.
    const std::string list = "[1]\n[1, 2, 0, 0, 0]\n[" + x + "]\n[" + y + "]\n[0]\n";
    const std::string listPath = base_ + "/displays.txt";
    std::ofstream(listPath, std::ios::binary) << list;
    lw::SLWUMA_GUICtrlData changes;
    SLWUMA_BehaviourRequest request;
    request.category = 12;
    request.code = 15;
    request.fFlags = 1;
    request.origin = 0;
    request.pData = &changes;
    std::snprintf(request.path, sizeof request.path, "%s", listPath.c_str());
    int err = 0;
    const int result = request_(request, &err, 1, kWaitMs);
    for (size_t i = 0; i < changes.workSize / sizeof(lw::SLWCalibSetChangeInfo); ++i) {
      lw::SLWCalibSetChangeInfo info;
      std::memcpy(&info, changes.workBuffer + i * sizeof info, sizeof info);
      states->push_back(info.state);
    }
    destroy_(changes);
    return result;
  }

  // The imported map calibration as a camera-map calibration (the map is the projector-to-camera
  // map, the regular grid its canvas): the set saved by path (category 11), its method changed in
  // the file, and loaded back (category 10). Call with ASSERT_NO_FATAL_FAILURE.
  void MakeCameraMapCalibration() {
    const std::string path = base_ + "/right.lws";
    lw::SLWUMA_GUICtrlData changes;
    ASSERT_EQ(lw::testing_support::RequestFile(request_, 11, path, kSections, &changes, kWaitMs),
              1);
    destroy_(changes);
    std::string bytes = lw::testing_support::FileBytes(path);
    // The text is UTF-16 without byte-order mark; the values keep their length, so the binary
    // blocks behind the text keep their offsets.
    const auto wide = [](const std::string& text) {
      std::string out;
      for (char c : text) out.append({c, '\0'});
      return out;
    };
    for (const char* field : {" tCorrColor=\"", " tCorrGeom=\""}) {
      const std::string from = wide(std::string(field) + "3\""),
                        to = wide(std::string(field) + "0\"");
      const size_t at = bytes.find(from);
      ASSERT_NE(at, std::string::npos) << field;
      bytes.replace(at, from.size(), to);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(lw::testing_support::RequestFile(request_, 10, path, kSections, &changes, kWaitMs),
              1);
    destroy_(changes);
  }

  // Starts the direct renderer (category 1 code 2, its start reported to the front end): its
  // id, -1 when none was started.
  int32_t StartDirectRenderer() {
    SLWUMA_BehaviourRequest request;
    request.category = 1;
    request.code = 2;
    request.origin = 0;
    request.params[1] = 1;  // report the started schedulers
    int err = 0;
    if (request_(request, &err, 1, kWaitMs) != 1) return -1;
    lwos::MSG started{};
    const bool heard = lw::testing_support::WaitForMessage(
        frontend_.hwnd,
        [](const lwos::MSG& m) {
          return m.message == lw::WM_LW_AGENT_STARTED && (m.wParam & 0xFFFF) == kDirectRenderKind &&
                 m.lParam >= 0;
        },
        &started, kWaitMs);
    return heard ? static_cast<int32_t>(started.lParam) : -1;
  }

  // The right monitor's calibration, the direct renderer, the host's content on its device over
  // the right monitor (another device over the left one) and a target with correction for the
  // right monitor (into *config). Call with ASSERT_NO_FATAL_FAILURE.
  void ConfigureRight(SLWUMA_GUIDirectRenderConfig* config,
                      Calibration calibration = Calibration::kImportedMap) {
    if (calibration != Calibration::kNone) {
      std::vector<int32_t> states;
      ASSERT_EQ(ImportRightMap(&states), 1);
      ASSERT_EQ(states, (std::vector<int32_t>{0})) << "the map is stored";
    }
    if (calibration == Calibration::kCameraMap) {
      ASSERT_NO_FATAL_FAILURE(MakeCameraMapCalibration());
    }
    renderer_ = StartDirectRenderer();
    ASSERT_GE(renderer_, 0);
    host_ = std::make_unique<HostDevice>("LWHOSTRIGHT", kMonitorW, 0, kMonitorW, kMonitorH);
    stranger_ = std::make_unique<HostDevice>("LWHOSTLEFT", 0, 0, kMonitorW, 100);
    ASSERT_NE(host_->device, nullptr);
    ASSERT_NE(stranger_->device, nullptr);
    ASSERT_NO_FATAL_FAILURE(MakeContent());
    // The display of the core is named by the number of the monitor the host's window lies on.
    const uint32_t monitor =
        lwos::display::MonitorFromWindow(host_->window, lwos::display::MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, 0u);
    *config = SLWUMA_GUIDirectRenderConfig{};
    config->tKind = LWRunTimeEnvironement::kDirectRenderConfigure;
    config->iTargetWord = host_->Handle();
    config->idScheduler = renderer_;
    config->iDisplayDevice = static_cast<int32_t>(monitor);
    config->bCorrection = 1;
    config->tCalibMode = LWRunTimeEnvironement::kCalibModeOwn;
    ASSERT_EQ(config_(config, kWaitMs), 1) << config->error;
    ASSERT_GE(config->idDisplayAgent, 0);
    ASSERT_GE(config->idRelayDataSet, 0);
  }

  // The host's content: a texture of its device, red on the left half, blue on the right.
  void MakeContent() {
    std::vector<uint32_t> pixels(static_cast<size_t>(kMonitorW) * kMonitorH);
    for (int32_t y = 0; y < kMonitorH; ++y) {
      for (int32_t x = 0; x < kMonitorW; ++x) {
        pixels[static_cast<size_t>(y) * kMonitorW + x] =
            0xFF000000u | (x < kMonitorW / 2 ? kRed : kBlue);
      }
    }
    lw::SLWGlDevice* device = host_->device.get();
    device->Take();
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kMonitorW, kMonitorH, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const GLenum error = glGetError();
    device->Give();
    ASSERT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  }

  // Renders one frame of the content into the device named by handle: the export's answer,
  // the request's error word into *error.
  int Render(int32_t agent, uint32_t handle, int32_t* error) {
    SLWUMA_GUIDirectRenderRequest request{};
    request.agentId = agent;
    request.contentTexture = texture_;
    request.device = handle;
    const int result = render_(&request, kWaitMs);
    *error = LWRunTimeEnvironement::DirectRenderWord(
        request, LWRunTimeEnvironement::kDirectRenderErrorOffset);
    return result;
  }

  // One frame of the content rendered by the output into the host's device and shown by the
  // host. Call with ASSERT_NO_FATAL_FAILURE.
  void ShowFrame(int32_t agent) {
    lw::SLWGlDevice* device = host_->device.get();
    int32_t error = -1;
    ASSERT_EQ(Render(agent, device->Handle(), &error), 1);
    ASSERT_EQ(error, 0);
    device->Take();
    const bool shown = device->Present();
    device->Give();
    ASSERT_TRUE(shown);
  }

  // Whether the relay's interaction data set still answers, once the core has had time to stop
  // what it stops: asked until it does not or kWaitMs passed.
  bool RelayGone(int32_t relaySet) {
    const uint64_t deadline = lwos::GetTickCount64() + kWaitMs;
    const auto answers = [&] {
      int32_t value = 0;
      int err = 0;
      return notify_(value, relaySet, &err, kWaitMs) == 1;
    };
    while (answers() && lwos::GetTickCount64() < deadline) sched_yield();
    return !answers();
  }

  lwos::display::test::OwnXServer server_{"640x240x24"};
  Display* x_ = nullptr;
  lw::testing_support::CoreLibrary core_;
  lw::testing_support::HostWindow frontend_{"LWDirectRenderFrontend"};
  int (*init_)(SLWAppFrontendData*) = nullptr;
  int (*terminate_)(uint32_t) = nullptr;
  lw::testing_support::RequestExport request_ = nullptr;
  void (*destroy_)(lw::SLWUMA_GUICtrlData&) = nullptr;
  int (*config_)(SLWUMA_GUIDirectRenderConfig*, uint32_t) = nullptr;
  int (*render_)(SLWUMA_GUIDirectRenderRequest*, uint32_t) = nullptr;
  int (*notify_)(int32_t&, int32_t, int*, uint32_t) = nullptr;
  std::string base_;
  bool started_ = false;
  std::unique_ptr<HostDevice> host_;
  std::unique_ptr<HostDevice> stranger_;
  GLuint texture_ = 0;
  int32_t renderer_ = -1;
};

// The content as the right monitor's map shows it: mirrored, the content's right half (blue) on
// the monitor's left, its left half (red) on the right; the band without content black.
void ExpectMirrored(Display* x) {
  const int y = kMonitorH / 2;
  EXPECT_EQ(ScreenPixelOnce(x, kMonitorW + kBand + 20, y, kBlue), kBlue);
  EXPECT_EQ(ScreenPixelOnce(x, 2 * kMonitorW - 20, y, kRed), kRed);
  EXPECT_EQ(ScreenPixelOnce(x, kMonitorW + kBand / 2, y, kBlack), kBlack);
}

TEST_F(LoadedCoreDirectRender, TheHostsContentReachesTheSecondMonitorThroughItsImportedMap) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config));
  ASSERT_NO_FATAL_FAILURE(ShowFrame(config.idDisplayAgent));
  lw::SLWGlDevice* device = host_->device.get();
  int32_t error = -1;
  ExpectMirrored(x_);

  EXPECT_EQ(Render(config.idDisplayAgent, stranger_->device->Handle(), &error), -1);
  EXPECT_EQ(error, 8) << "another device";

  config.tKind = LWRunTimeEnvironement::kDirectRenderRemove;
  EXPECT_EQ(config_(&config, kWaitMs), 1) << config.error;
  const uint64_t deadline = lwos::GetTickCount64() + kWaitMs;
  int answer = 1;
  do {
    answer = Render(config.idDisplayAgent, device->Handle(), &error);
  } while (answer != -1 && lwos::GetTickCount64() < deadline && (sched_yield(), true));
  EXPECT_EQ(answer, -1) << "the display output stopped";
  EXPECT_TRUE(RelayGone(config.idRelayDataSet)) << "the correction agent and its relay stopped";
}

TEST_F(LoadedCoreDirectRender, TheMapAsACameraMapCalibrationShowsTheContentAlike) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config, Calibration::kCameraMap));
  ASSERT_NO_FATAL_FAILURE(ShowFrame(config.idDisplayAgent));
  ExpectMirrored(x_);
}

TEST_F(LoadedCoreDirectRender, ADisplayWithoutCalibrationShowsTheContentThroughAGeneratedOne) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config, Calibration::kNone));
  ASSERT_NO_FATAL_FAILURE(ShowFrame(config.idDisplayAgent));
  // The generated calibration (drawn by the output's reduced job) puts the content on the whole
  // monitor as it is.
  const int y = kMonitorH / 2;
  EXPECT_EQ(ScreenPixelOnce(x_, kMonitorW + 20, y, kRed), kRed);
  EXPECT_EQ(ScreenPixelOnce(x_, 2 * kMonitorW - 20, y, kBlue), kBlue);
}

// A host that crashes or closes its window before it stops the core: the device it lent (or the
// window that device draws into) is gone when LWTerminate stops the display output.
TEST_F(LoadedCoreDirectRender, TheCoreStopsAfterTheHostDestroyedItsLentDevice) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config));
  ASSERT_NO_FATAL_FAILURE(ShowFrame(config.idDisplayAgent));
  host_->device.reset();  // its texture went with it
  texture_ = 0;
  started_ = false;
  EXPECT_EQ(terminate_(kInfinite), 0);
}

TEST_F(LoadedCoreDirectRender, TheCoreStopsAfterTheHostClosedTheWindowOfItsLentDevice) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config));
  ASSERT_NO_FATAL_FAILURE(ShowFrame(config.idDisplayAgent));
  lwos::DestroyWindow(host_->window);
  host_->window = nullptr;
  texture_ = 0;  // the device cannot be made current any more to delete it
  started_ = false;
  EXPECT_EQ(terminate_(kInfinite), 0);
}

}  // namespace

int main(int argc, char** argv) {
  // LWInit installs the crash handlers; a crash in a test must not restart it.
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  // A runtime folder of this process only: the core's broadcasts reach no other host.
  return lw::testing_support::RunTestsInPrivateRuntime(argc, argv,
                                                       "/tmp/lw-direct-render-host-runtime-XXXXXX");
}
