// The display output agent made by the factory against the runtime's registries, a real
// limited-resources data set with two displays and a stand-in render device: its data sets and
// links, the display claim, the failed start, the power settings and, on the X server, the
// full-screen window and the frame it presents.
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/dx_render_context.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_output_test_support.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "platform/display/power_settings.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/window_input.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::DxDisplayAgentTest;
using output_testing::gFailDevice;
using output_testing::gLiveDevices;
using output_testing::gPresents;
using output_testing::kWait;
using output_testing::ScreenPixel;

TEST_F(DxDisplayAgentTest, MadeByTheFactoryWithItsDataSetsLinksAndWindow) {
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewPopupNoClaim, 0, 1);
  p.view.iWords[0] = 10;  // rWndX .. rWndH
  p.view.iWords[1] = 20;
  p.view.iWords[2] = 100;
  p.view.iWords[3] = 50;
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, true, &id, &error), 1) << error;
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(std::string(output->name), "DX_Projektor_" + std::to_string(id));
  for (const std::string& suffix :
       {std::string(), std::string("_UCI"), std::string("_CNTTMSYNC")}) {
    CLWDataSet* found = nullptr;
    EXPECT_EQ(
        runtime.dataSetRegistry.FindByName((output->name + suffix).c_str(), &found, kWait, &error),
        1)
        << suffix;
  }
  EXPECT_NE(output->pResourceLink, nullptr);
  EXPECT_NE(output->pCompoundLink, nullptr);
  EXPECT_NE(output->pBoardLink, nullptr);
  EXPECT_NE(output->idUci, -1);
  // Not claiming: the window is the view's rectangle moved by the display's origin.
  ASSERT_NE(output->window.hWnd, nullptr);
  lwos::RECT rect{};
  ASSERT_TRUE(lwos::GetWindowRect(output->window.hWnd, &rect));
  EXPECT_EQ(rect.left, 210);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right - rect.left, 100);
  EXPECT_EQ(rect.bottom - rect.top, 50);
  EXPECT_EQ(Holder(1), -1) << "an output without fWindow 0x01 claims nothing";
  EXPECT_EQ(gLiveDevices, 1);
  // The output's own data set carries its view (the record's rectangle as requested) and
  // capability record.
  SLWDisplayViewRecord record;
  CLWDataSet* own = output->pOwnLink->pDataSet;
  ASSERT_EQ(own->Lock(false, owner.get(), kWait), 1);
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelDisplayView, &record), 1);
  SLWDisplayStateRecord state;
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelDisplayState, &state), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, false);
  EXPECT_EQ(record.initial.iDisplay, 1);
  EXPECT_EQ(record.initial.iWords[0], 210)
      << "published while the output starts: the working rectangle";
  const auto* words = reinterpret_cast<const int32_t*>(&state);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[5], 10);
}

TEST_F(DxDisplayAgentTest, ParametersOfAnotherTypeAndTheDeviceModes) {
  {
    CLWIA_DxDisplay agent;
    CLWIAP_ImgDisplay other;
    EXPECT_EQ(agent.OnCreate(&other), -1);
    EXPECT_EQ(other.error, 3);
    EXPECT_EQ(agent.links.ownDataSets.count, 0);
    EXPECT_EQ(agent.hFrameEvent, nullptr) << "refused before anything is made";
  }
  // fWindow 0x04 without a device: own window; with one: external, without UCI or time sets.
  CLWIAP_DxDisplay own;
  Request(&own, lw::kViewExternal | lw::kViewPopupNoClaim, 0, 0);
  own.view.iWords[2] = own.view.iWords[3] = 32;
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&own, &resources, true, &id, &error), 1) << error;
  EXPECT_EQ(Output(id)->bOwnWindow, 1);
  EXPECT_NE(Output(id)->idUci, -1);

  lwos::WNDCLASS cls{};
  cls.lpfnWndProc = &lwos::DefWindowProc;
  cls.lpszClassName = "LWTESTHOST";
  cls.hInstance = lwos::GetModuleHandle(nullptr);
  lwos::RegisterClass(&cls);
  lwos::HWND host = lwos::CreateWindowEx(0, "LWTESTHOST", "host", 0, 0, 0, 10, 10, nullptr, nullptr,
                                         cls.hInstance, nullptr);
  ASSERT_NE(host, nullptr);
  CLWIAP_DxDisplay external;
  Request(&external, lw::kViewExternal, 0, 0);
  external.pExternalDevice = host;
  external.iDeviceMode = 0;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&external, &resources, true, &id, &error), 1) << error;
  CLWIA_DxDisplay* lent = Output(id);
  EXPECT_EQ(lent->bOwnWindow, 0);
  EXPECT_EQ(lent->idUci, -1);
  EXPECT_EQ(lent->pUciLink, nullptr);
  EXPECT_EQ(lent->window.hWnd, host) << "attached to the lent device's window";
  EXPECT_EQ(lent->window.bOwned, 0);
  CLWDataSet* found = nullptr;
  EXPECT_NE(runtime.dataSetRegistry.FindByName((std::string(lent->name) + "_UCI").c_str(), &found,
                                               kWait, &error),
            1);
  EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
  EXPECT_TRUE(lwos::IsWindow(host)) << "an attached window is not destroyed";
  lwos::DestroyWindow(host);
  lwos::UnregisterClass("LWTESTHOST", cls.hInstance);
}

TEST_F(DxDisplayAgentTest, ASecondClaimFailsWith49AndKeepsTheFirst) {
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 1);
  int32_t first = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, true, &first, &error), 1) << error;
  EXPECT_EQ(Holder(1), first);
  lwos::RECT rect{};
  ASSERT_TRUE(lwos::GetWindowRect(Output(first)->window.hWnd, &rect));
  EXPECT_EQ(rect.left, 200) << "a claiming output covers its whole display";
  EXPECT_EQ(rect.right - rect.left, 160);
  EXPECT_EQ(rect.bottom - rect.top, 120);

  // Shared: the same agent serves the second caller, nothing is made.
  int32_t shared = -2;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, true, &shared, &error), 0);
  EXPECT_EQ(shared, first);

  // Not shared: a second agent is made and its activation is refused.
  p.bReuseExisting = 0;
  int32_t second = -2;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &second, &error), -1);
  EXPECT_EQ(Holder(1), first) << "the first claim stays";
  EXPECT_EQ(gLiveDevices, 1) << "the refused agent made no device";
}

// The stand-in's raster is in the blank every fourth read: the measurement keeps 30 samples and
// their intervals give the phase tracker its period.
TEST_F(DxDisplayAgentTest, TheRefreshMeasurementGivesThePhaseTrackerItsPeriod) {
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewClaimDisplay, lw::kShowVisible | lw::kShowMeasureRefresh, 1);
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->nRefreshSamples, 30);
  EXPECT_EQ(output->vsyncPhase.bAvailable, 1);
  EXPECT_GT(output->vsyncPhase.period, 0.0);
  EXPECT_DOUBLE_EQ(output->vsyncPhase.tolerance, 0.001);
  EXPECT_EQ(output->vsyncPhase.bEnabled, 0) << "no reference before the first frame";
}

TEST_F(DxDisplayAgentTest, AFailedStartLeavesNoWindowDeviceTimerOrChangedSettings) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XSetScreenSaver(d, 321, 7, DefaultBlanking, DefaultExposures);
  XSync(d, False);
  gFailDevice = true;
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewClaimDisplay, lw::kShowVisible, 0);
  p.dxParam.bContinuousRendering = 1;
  int32_t id = -2;
  int error = -1;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), -1);
  EXPECT_EQ(gLiveDevices, 0);
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 321) << "a failed activation changes no setting";
  // The agent stays, inactive, holding its claim until it is halted (or activated again).
  CLWIA_DxDisplay* output = Output(Holder(0));
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->window.hWnd, nullptr);
  EXPECT_EQ(output->bTimerRunning, 0);
  EXPECT_EQ(output->bSettingsSaved, 0);

  // Activated again, it opens, turns the screen saver off and gives it back on deactivation.
  gFailDevice = false;
  ASSERT_EQ(ActivateWait(output, AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(output->bTimerRunning, 1);
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 0);
  const lwos::HWND window = output->window.hWnd;
  EXPECT_EQ(ActivateWait(output, AM_DEACTIVATE_WAIT), 1);
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 321);
  EXPECT_FALSE(lwos::IsWindow(window));
  EXPECT_EQ(Holder(0), -1) << "the claim was let go";
  XCloseDisplay(d);
}

TEST_F(DxDisplayAgentTest, TwoOutputsGiveTheSettingsBackWhenTheLastOneStops) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XSetScreenSaver(d, 456, 7, DefaultBlanking, DefaultExposures);
  XSync(d, False);
  CLWIA_DxDisplay* outputs[2] = {};
  for (int32_t display : {0, 1}) {
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewClaimDisplay, 0, display);
    int32_t id = -2;
    int error = -1;
    ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    outputs[display] = Output(id);
  }
  int timeout = -1, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 0);
  ASSERT_EQ(ActivateWait(outputs[0], AM_DEACTIVATE_WAIT), 1);
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 0) << "the other output still runs";
  ASSERT_EQ(ActivateWait(outputs[1], AM_DEACTIVATE_WAIT), 1);
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 456) << "back as it was before the first output started";
  ASSERT_EQ(ActivateWait(outputs[1], AM_DEACTIVATE_WAIT), 1);
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 456) << "restored once per save";
  XCloseDisplay(d);
}

TEST_F(DxDisplayAgentTest, PlacementAfterAnUnchangedFrameCalculationDoesNothing) {
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewFramed, lw::kShowVisible, 0);
  p.view.iWords[2] = 120;
  p.view.iWords[3] = 90;
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  ASSERT_EQ(output->parent, scheduler.get());
  if (scheduler->LoadActivity() != kActivityActive) {
    ASSERT_EQ(ActivateWait(scheduler.get(), AM_ACTIVATE_WAIT), 1) << "the parent hears messages";
  }
  const lwos::HWND window = output->window.hWnd;
  // The frame calculation asks for a placement with parameter 1: the client area is as it was,
  // so the parent hears nothing; a display change asks without parameter and is placed.
  EXPECT_EQ(lwos::SendMessage(window, lw::kWmNcCalcSize, 1, 0), lw::kWvrRedraw);
  EXPECT_EQ(lwos::SendMessage(window, lwos::WM_DISPLAYCHANGE, 0, 0), 0);
  ASSERT_TRUE(scheduler->log.WaitForCode(kAgentMsgOutputPlaced, kWait));
  // Everything the output posted before its deactivation answered is in the parent's queue
  // ahead of this marker.
  ASSERT_EQ(ActivateWait(output, AM_DEACTIVATE_WAIT), 1);
  constexpr int32_t kMarker = 9001;
  ASSERT_EQ(CLWAgent::PostMessage(scheduler.get(), kMarker, 0, &error, kWait), 1) << error;
  ASSERT_TRUE(scheduler->log.WaitForCode(kMarker, kWait));
  EXPECT_EQ(scheduler->log.Count(kAgentMsgOutputPlaced), 1u);
}

TEST_F(DxDisplayAgentTest, DegenerateRectanglesAndUnknownDisplays) {
  // A window of no size: either no output or a whole one, never half of one.
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{-5, 40}, std::pair{40, 0}}) {
    CLWIAP_DxDisplay p;
    Request(&p, lw::kViewPopupNoClaim, 0, 0);
    p.view.iWords[2] = w;
    p.view.iWords[3] = h;
    int32_t id = -2;
    int error = -1;
    const int made = scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error);
    if (made == 1) {
      ASSERT_NE(Output(id), nullptr);
      EXPECT_NE(Output(id)->window.hWnd, nullptr) << w << "x" << h;
    } else {
      EXPECT_EQ(made, -1);
    }
  }
  const int live = gLiveDevices;
  // A display that "MANAGE_RESOURCE" does not know: the definition is unreadable.
  CLWIAP_DxDisplay unknown;
  Request(&unknown, lw::kViewClaimDisplay, 0, 7);
  int32_t id = -2;
  int error = -1;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&unknown, &resources, false, &id, &error), -1);
  EXPECT_EQ(gLiveDevices, live) << "nothing made for it";
  EXPECT_EQ(Holder(7), -1);
}

TEST_F(DxDisplayAgentTest, TheGlOutputCoversItsDisplayWithTheBackgroundColour) {
  lw::SetDxOutputDeviceMaker(nullptr);  // the render context on the output window
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const uint32_t outside = ScreenPixel(d, 199, 60);
  CLWIAP_DxDisplay p;
  Request(&p, lw::kViewClaimDisplay, lw::kShowVisible | lw::kShowMeasureRefresh, 1);
  p.dxParam.bgColorPacked = 0xFF336699u;
  p.dxParam.bOverlayFonts = 1;
  p.dxParam.bShowStatistics = 1;
  int32_t id = -2;
  int error = -1;
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
  CLWIA_DxDisplay* output = Output(id);
  ASSERT_NE(output, nullptr);
  // The render context stands behind the device, made from the output's parameters at its
  // window's size; the menu's overlay words come from it.
  lw::SLWDxRenderContext* context = output->device->RenderContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->bCreated, 1);
  EXPECT_EQ(context->param.outputWidth, 160);
  EXPECT_EQ(context->param.outputHeight, 120);
  EXPECT_EQ(output->param.outputWidth, 160);
  EXPECT_FLOAT_EQ(output->param.viewParams.fWords[21], 160.0f / 120.0f);
  ASSERT_NE(context->pFontLarge, nullptr);
  EXPECT_EQ(context->pFontLarge->desc.lfHeight, 40);
  EXPECT_EQ(output->windowState.bOverlayFont, 1);
  EXPECT_EQ(output->windowState.bStatistics, 1);
  XSync(d, False);
  // The refresh measurement presented the background: the display's whole rectangle shows it,
  // and nothing beside it.
  for (const auto& [x, y] : {std::pair{200, 0}, std::pair{359, 0}, std::pair{200, 119},
                             std::pair{359, 119}, std::pair{280, 60}}) {
    EXPECT_EQ(ScreenPixel(d, x, y), 0x336699u) << x << "," << y;
  }
  EXPECT_EQ(ScreenPixel(d, 199, 60), outside);
  EXPECT_EQ(ScreenPixel(d, 360, 60), ScreenPixel(d, 361, 60));
  EXPECT_NE(ScreenPixel(d, 280, 120), 0x336699u);

  // The snapshot (message 97) is handled before the deactivation that follows it answers.
  char folder[] = "/tmp/lw_output_snapshotXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  ASSERT_EQ(runtime.frontend.SetDataFolder(folder, &error, kWait), 1) << error;
  ASSERT_EQ(CLWAgent::PostMessage(output, kAgentMsgSnapshot, 0, &error, kWait), 1) << error;

  ASSERT_EQ(ActivateWait(output, AM_DEACTIVATE_WAIT), 1);
  const std::string file = std::string(folder) + "/CurrDisplayOutput_ID1.bmp";
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bmp((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  ASSERT_GE(bmp.size(), 54u) << file;
  auto word = [&bmp](size_t at) {
    return static_cast<int32_t>(bmp[at] | (bmp[at + 1] << 8) | (bmp[at + 2] << 16) |
                                (static_cast<uint32_t>(bmp[at + 3]) << 24));
  };
  EXPECT_EQ(word(18), 160);
  EXPECT_EQ(std::abs(word(22)), 120);
  const size_t first = static_cast<size_t>(word(10));
  ASSERT_GE(bmp.size(), first + 160u * 120u * 4u);
  for (size_t pixel : {size_t{0}, size_t{160 * 120 - 1}}) {
    const size_t at = first + pixel * 4;
    EXPECT_EQ(bmp[at], 0x99);  // blue, green, red
    EXPECT_EQ(bmp[at + 1], 0x66);
    EXPECT_EQ(bmp[at + 2], 0x33);
  }
  std::remove(file.c_str());
  rmdir(folder);

  XSync(d, False);
  EXPECT_EQ(output->window.hWnd, nullptr);
  EXPECT_NE(ScreenPixel(d, 280, 60), 0x336699u) << "the window went with the deactivation";
  EXPECT_EQ(Holder(1), -1);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
