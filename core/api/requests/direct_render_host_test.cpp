// Direct rendering as a host drives the started core: an X server of the test's own divided into
// two monitors, the core started with LWInit, the direct renderer started by a behaviour request,
// a render target with correction on the second monitor rendering into the host's device on a
// window over that monitor, and the host's content drawn through the monitor's calibration onto
// the screen. Removing the target stops the display output and the correction agent.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <sched.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_start_test_support.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/requests/direct_render_test_support.h"
#include "core/api/requests/direct_renderer.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/render/device_texture.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;  // only reached when something is broken
constexpr int32_t kMonitorW = 320;
constexpr int32_t kMonitorH = 240;

uint32_t ScreenPixelOnce(Display* d, int x, int y, uint32_t expected) {
  return lwos::display::test::ScreenPixelOnce(d, x, y, expected, kWaitMs);
}

class DirectRenderHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    if (const char* d = std::getenv("DISPLAY"); d != nullptr) previousDisplay_ = d;
    setenv("DISPLAY", server_.name().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(DivideScreen());
    ASSERT_NO_FATAL_FAILURE(
        lw::testing_support::PrepareStaticCoreStart("lw-direct-render", &base_, &data_));
    int error = 0;
    ASSERT_EQ(RegisterCorrectionAgent(&error), 1) << error;
    runtime_ = lw::GlobalCoreRuntime;
    data_.hFrontendWnd = frontend_.Handle();
    ASSERT_EQ(LWInit(&data_), 0);
    started_ = true;
  }
  void TearDown() override {
    // The outputs go with the core, before the devices lent to them.
    if (started_) {
      EXPECT_EQ(LWTerminate(kInfinite), 0);
    }
    if (host_ != nullptr && host_->device != nullptr && texture_ != nullptr) {
      host_->device->Take();
      texture_->Release();
      host_->device->Give();
    }
    host_.reset();
    stranger_.reset();
    if (x_ != nullptr) XCloseDisplay(x_);
    if (previousDisplay_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previousDisplay_.c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }

  // Two monitors side by side.
  void DivideScreen() {
    x_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(x_, nullptr);
    ASSERT_TRUE(lwos::display::test::SetTwoTestMonitors(x_, kMonitorW, kMonitorH));
  }

  // The right monitor's calibration, the direct renderer, the host's white content on its device
  // over the right monitor (another device over the left one) and a target with correction for
  // the right monitor (into *config). Call with ASSERT_NO_FATAL_FAILURE.
  void ConfigureRight(SLWUMA_GUIDirectRenderConfig* config) {
    const lw::SLWDeviceInfo right = RightDisplay();
    ASSERT_EQ(right.rDimW, kMonitorW) << "the right monitor is a display of the core";
    lw::SLWCalibData calibration;
    ASSERT_NO_FATAL_FAILURE(
        direct_render_testing::MakeCameraCalibration(right, kMonitorW, kMonitorH, &calibration));
    ASSERT_NO_FATAL_FAILURE(Store(&calibration));
    renderer_ = StartDirectRenderer();
    ASSERT_GE(renderer_, 0);
    host_ = std::make_unique<direct_render_testing::HostDevice>("LWHOSTRIGHT", kMonitorW, 0,
                                                                kMonitorW, kMonitorH);
    stranger_ =
        std::make_unique<direct_render_testing::HostDevice>("LWHOSTLEFT", 0, 0, kMonitorW, 100);
    ASSERT_NE(host_->device, nullptr);
    ASSERT_NE(stranger_->device, nullptr);
    lw::SLWGlDevice* device = host_->device.get();
    device->Take();
    texture_ = lw::SLWDeviceTexture::Create(kMonitorW, kMonitorH, lw::kD3DFmtA8R8G8B8,
                                            lw::kPoolDefault, 0);
    const std::vector<uint32_t> white(kMonitorW * kMonitorH, 0xFFFFFFFFu);
    const bool written = texture_ != nullptr && texture_->WriteRows(white.data(), kMonitorW * 4);
    device->Give();
    ASSERT_TRUE(written);
    *config = SLWUMA_GUIDirectRenderConfig{};
    config->tKind = kDirectRenderConfigure;
    config->iTargetWord = host_->Handle();
    config->idScheduler = renderer_;
    config->iDisplayDevice = right.iWord0;
    config->bCorrection = 1;
    config->tCalibMode = kCalibModeOwn;
    ASSERT_EQ(LWDirectRenderConfig(config, kWaitMs), 1) << config->error;
    ASSERT_GE(config->idDisplayAgent, 0);
    EXPECT_GE(config->idRelayDataSet, 0);
    EXPECT_EQ(CorrectionAgents(renderer_), 1);
  }

  // The record of the display at the right monitor's place in "MANAGE_RESOURCE".
  lw::SLWDeviceInfo RightDisplay() {
    CLWDataSet* resources = nullptr;
    runtime_->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources, kWaitMs,
                                         nullptr);
    SLWDeviceInfoArray displays;
    if (resources != nullptr) {
      SLWDataSetHold hold(resources, false, runtime_->frontend.WriterIdentity(), kWaitMs);
      resources->ReadLocked(runtime_->frontend.WriterIdentity(), kChannelDisplayResources,
                            &displays);
    }
    for (const lw::SLWDeviceInfo& d : displays) {
      if (d.rDimX == kMonitorW && d.bPresent != 0) return d;
    }
    return lw::SLWDeviceInfo();
  }
  void Store(lw::SLWCalibData* record) {
    CLWDataSet* abs = nullptr;
    ASSERT_EQ(
        runtime_->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &abs, kWaitMs, nullptr),
        1);
    SLWDataSetHold hold(abs, true, runtime_->frontend.WriterIdentity(), kWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_GE(abs->WriteLocked(runtime_->frontend.WriterIdentity(), kChannelCalibEntry, record), 0);
    hold.SetNotifyOnRelease(true);
  }
  // The id of the direct renderer the start request made, -1 when none.
  int32_t StartDirectRenderer() {
    SLWUMA_BehaviourRequest request;
    request.category = 1;
    request.code = 2;
    request.origin = 0;
    int err = 0;
    if (LWBehaviourRequest(request, &err, 1, kWaitMs) != 1) return -1;
    CLWAgent* renderer =
        runtime_->agentRegistry.FindByType(kDirectRendererAgentType, kWaitMs, nullptr);
    return renderer != nullptr ? renderer->entityId : -1;
  }
  // The direct renderer's correction agents.
  int32_t CorrectionAgents(int32_t renderer) {
    auto* scheduler = static_cast<CLWSA_DirectRenderer*>(
        runtime_->agentRegistry.FindById(renderer, kWaitMs, nullptr));
    if (scheduler == nullptr || scheduler->processAgents.lock.Lock(false, kWaitMs) != 1) return -1;
    const int32_t count = scheduler->processAgents.agents.count;
    scheduler->processAgents.lock.Unlock();
    return count;
  }
  // Whether an agent of that type or id is still registered, once the core has had time to stop
  // what it stops: looked for until it is gone or kWaitMs passed.
  template <typename Find>
  bool Gone(Find find) {
    const uint64_t deadline = lwos::GetTickCount64() + kWaitMs;
    while (find() && lwos::GetTickCount64() < deadline) sched_yield();
    return !find();
  }

  lwos::display::test::OwnXServer server_{"640x240x24"};
  std::string previousDisplay_;
  Display* x_ = nullptr;
  registry_testing::MessageLog frontend_;
  std::string base_;
  SLWAppFrontendData data_;
  lw::SLWCoreRuntime* runtime_ = nullptr;
  bool started_ = false;
  std::unique_ptr<direct_render_testing::HostDevice> host_;
  std::unique_ptr<direct_render_testing::HostDevice> stranger_;
  lw::SLWDeviceTexture* texture_ = nullptr;
  int32_t renderer_ = -1;
};

TEST_F(DirectRenderHost, TheHostsContentReachesTheSecondMonitorThroughItsCalibration) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config));
  lw::SLWGlDevice* device = host_->device.get();
  SLWUMA_GUIDirectRenderRequest request{};
  request.agentId = config.idDisplayAgent;
  request.contentTexture = texture_->glName();
  request.device = device->Handle();
  EXPECT_EQ(LWDirectRenderRequest(&request, kWaitMs), 1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 0);
  device->Take();
  EXPECT_TRUE(device->Present());
  device->Give();
  EXPECT_EQ(ScreenPixelOnce(x_, kMonitorW + kMonitorW / 2, kMonitorH / 2, 0xFFFFFF), 0xFFFFFFu)
      << "the content on the right monitor";
  request.device = stranger_->device->Handle();
  EXPECT_EQ(LWDirectRenderRequest(&request, kWaitMs), -1);
  EXPECT_EQ(DirectRenderWord(request, kDirectRenderErrorOffset), 8) << "another device";

  config.tKind = kDirectRenderRemove;
  EXPECT_EQ(LWDirectRenderConfig(&config, kWaitMs), 1) << config.error;
  const int32_t output = config.idDisplayAgent;
  EXPECT_TRUE(Gone([&] {
    return runtime_->deviceAgentRegistry.FindById(output, kWaitMs, nullptr) != nullptr;
  })) << "the display output stopped";
  EXPECT_EQ(CorrectionAgents(renderer_), 0) << "the correction agent stopped";
}

TEST_F(DirectRenderHost, ADisplayOutputThatEndsTakesItsRowAndCorrectionAlong) {
  SLWUMA_GUIDirectRenderConfig config;
  ASSERT_NO_FATAL_FAILURE(ConfigureRight(&config));
  CLWAgent* output =
      runtime_->deviceAgentRegistry.FindById(config.idDisplayAgent, kWaitMs, nullptr);
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgEndRequest, 0, nullptr, kWaitMs), 1);
  const int32_t id = config.idDisplayAgent;
  EXPECT_TRUE(Gone([&] {
    return runtime_->deviceAgentRegistry.FindById(id, kWaitMs, nullptr) != nullptr;
  })) << "the root scheduler stopped it";
  EXPECT_TRUE(Gone([&] { return CorrectionAgents(renderer_) != 0; }));
  config.tKind = kDirectRenderRemove;
  EXPECT_EQ(LWDirectRenderConfig(&config, kWaitMs), 0) << "no row is left";
  EXPECT_EQ(config.error, 22);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
