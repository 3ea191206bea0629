// The image window made by the agent factory on the test's X server, with "MANAGE_RESOURCE"
// holding one display and a camera's image data set written by the test: the frame fitted into
// the window with its white frame on the background, read back from the screen; a frame drawn
// once however often it is announced; the statistics; another source starting them afresh;
// the claim and its release; the close commands.
#include "core/output/display/img_display_agent.h"

#include <gtest/gtest.h>
// After GoogleTest: the X headers define names it uses.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/display/dx_output_window.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

using output_testing::ScreenPixel;
using output_testing::ScreenPixelOnce;

constexpr uint32_t kWait = 5000;
constexpr int32_t kDisplay = 0;
// The display's work area and the window's place on it.
constexpr int32_t kDisplayX = 40, kDisplayY = 30;
constexpr int32_t kWindowX = 10, kWindowY = 10, kWindowW = 400, kWindowH = 300;
// The camera's frame: 200 x 100, so the window shows it 400 x 200, 50 rows below the top.
constexpr int32_t kFrameW = 200, kFrameH = 100;
constexpr uint32_t kFrameColour = 0xDC783C;  // red 220, green 120, blue 60

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

class ImgDisplayAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XOpenDisplay(nullptr);
    if (x == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
    lwos::gfx::InstallX11Windows();
    int error = -1;
    ASSERT_EQ(RegisterImgDisplayAgent(&error), 1) << error;
    owner = std::make_unique<testing_support::TestAgent>(kRoleScheduler, kRootSchedulerType);
    CLWAgentCreateParam ownerParam;
    ASSERT_TRUE(testing_support::PrepareParam(&ownerParam, &runtime, "OWNER", kWait));
    ASSERT_EQ(owner->Create(&ownerParam), 1);
    AddDataSet(&resources, kDataSetNameLimitedResources);
    AddDataSet(&camera, "IA_DSH_CAM_1");
    AddDataSet(&otherCamera, "IA_DSH_CAM_2");
    SLWDisplayResourceList list;
    auto* display = new SLWOutputWindowDef();
    std::memcpy(display->uidStr, u"DISPLAY0", 16);
    display->bPresent = 1;
    display->rDimX = kDisplayX;
    display->rDimY = kDisplayY;
    display->rDimW = 800;
    display->rDimH = 600;
    list.PushBack(display);
    ASSERT_EQ(resources.Lock(true, owner.get(), kWait), 1);
    ASSERT_EQ(resources.WriteLocked(owner.get(), kChannelDisplayResources, &list), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), &resources, nullptr, false);
    scheduler = std::make_unique<loop_testing::TestScheduler>(23);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_MULTICALIB", kWait));
    ASSERT_EQ(scheduler->Create(&param), 1) << param.error;
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler.get(), 0, kWait, &error), 1) << error;
  }
  void TearDown() override {
    if (x == nullptr) return;
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
    if (scheduler) {
      EXPECT_EQ(runtime.agentRegistry.Remove(scheduler.get(), kWait, &error), 1);
    }
    scheduler.reset();
    for (const char* name : {"IA_DSH_CAM_2", "IA_DSH_CAM_1", kDataSetNameLimitedResources}) {
      CLWDataSet* removed = nullptr;
      runtime.dataSetRegistry.RemoveByName(name, &removed, kWait, &error);
    }
    UnregisterAgentClass("CLWIA_ImgDisplay");
    XCloseDisplay(x);
  }
  void AddDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, owner.get()), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kWait, &error), 1) << error;
  }

  // An image window made by the factory (share asks to take one that claims the display
  // already). Null when the factory refused (*refusal then says why).
  CLWIA_ImgDisplay* StartWindow(uint32_t flags, bool share = false, int* refusal = nullptr) {
    CLWIAP_ImgDisplay p;
    p.view.fFlags = flags;
    p.view.iDisplay = kDisplay;
    p.view.iWords[0] = kWindowX;
    p.view.iWords[1] = kWindowY;
    p.view.iWords[2] = kWindowW;
    p.view.iWords[3] = kWindowH;
    p.bReuseExisting = share ? 1 : 0;
    int32_t id = -2;
    int error = -1;
    const int made = scheduler->CreateImgDisplayAgent(&p, &resources, &id, &error);
    if (refusal != nullptr) {
      *refusal = made == 1 ? 0 : error;
    } else {
      EXPECT_EQ(made, 1) << error;
    }
    if (made != 1) return nullptr;
    return static_cast<CLWIA_ImgDisplay*>(runtime.deviceAgentRegistry.FindById(id, kWait, &error));
  }
  // The window shows what the camera data set announces.
  void Subscribe(CLWIA_ImgDisplay* window, CLWDataSet* source) {
    CLWAgentCreateParam request;
    request.vSubscribeSets.PushBack(source);
    request.vNotifyParams.PushBack(SLWNotifyParam{8, 0, 0, 0});
    ASSERT_EQ(loop_testing::Send(window, AM_SUBSCRIBE, &request), 1);
  }
  // Writes a frame of one colour into the camera's current plane as its owner and announces it;
  // with restamp false the plane keeps its fill tick (the same frame announced again).
  void Publish(CLWDS_DSHCamera* source, uint32_t colour, uint32_t interval, bool restamp = true) {
    ASSERT_EQ(source->Lock(true, owner.get(), kWait), 1);
    lw::SLWImage* image = nullptr;
    ASSERT_EQ(source->ReadLocked(owner.get(), kChannelImageAddress, &image), 1);
    if (image->desc.Width != kFrameW) {
      lw::SLWImageDesc desc;
      ASSERT_EQ(
          lw::SLWImageDesc::Set(&desc, "camera", kFrameW, kFrameH, lw::LW_PF_BGR24, 1, 0, 0, 0), 1);
      desc.TmPerBm = 400000;  // 25 frames a second
      ASSERT_EQ(source->WriteLocked(owner.get(), kChannelImageDescriptor, &desc), 1);
      const int32_t first = 0;
      ASSERT_EQ(source->WriteLocked(owner.get(), kChannelImagePlaneIndex, &first), 1);
    }
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
    ASSERT_NE(plane, nullptr);
    for (uint32_t i = 0; i + 2 < plane->size; i += 3) {
      plane->data[i] = colour & 0xFF;
      plane->data[i + 1] = (colour >> 8) & 0xFF;
      plane->data[i + 2] = (colour >> 16) & 0xFF;
    }
    plane->state = 1;
    if (restamp) {
      // A tick of its own each time, whatever the clock says.
      ++tick;
      plane->fillTick = tick;
      plane->fillInterval = interval;
    }
    CLWDataSet::UnlockAndNotify(owner.get(), source, nullptr, true);
  }
  // The window's agent has handled every message posted to it before.
  static void Settle(CLWIA_ImgDisplay* window) { ASSERT_EQ(loop_testing::Send(window, 33), 1); }
  // The screen pixel at a client position of the window.
  uint32_t ClientPixel(int32_t cx, int32_t cy) {
    return ScreenPixel(x, kDisplayX + kWindowX + cx, kDisplayY + kWindowY + cy);
  }

  Display* x = nullptr;
  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<testing_support::TestAgent> owner;
  CLWDS_LimitedResources resources;
  CLWDS_DSHCamera camera;
  CLWDS_DSHCamera otherCamera;
  std::unique_ptr<loop_testing::TestScheduler> scheduler;
  uint32_t tick = 1000;
};

TEST_F(ImgDisplayAgentTest, ShowsTheFrameFittedAndFramedOnItsBackgroundAndCountsItOnce) {
  CLWIA_ImgDisplay* window = StartWindow(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::string(window->name).rfind("IA_IMG_DISP_", 0), 0u) << window->name;
  EXPECT_EQ(std::vector<int32_t>(window->rcWindow, window->rcWindow + 4),
            (std::vector<int32_t>{kDisplayX + kWindowX, kDisplayY + kWindowY, kWindowW, kWindowH}))
      << "the view's rectangle on the display";
  Subscribe(window, &camera);
  Publish(&camera, kFrameColour, 40);
  Settle(window);
  EXPECT_EQ(window->frameCount, 1);
  // The frame fills the width: 400 x 200 from client row 50.
  const int32_t cx = kDisplayX + kWindowX, cy = kDisplayY + kWindowY;
  ASSERT_TRUE(Near(ScreenPixelOnce(x, cx + 200, cy + 150, kFrameColour), kFrameColour, 2));
  struct Probe {
    int32_t x, y;
    uint32_t colour;
    const char* what;
  };
  const Probe probes[] = {
      {200, 51, kFrameColour, "inside the top edge"},
      {1, 150, kFrameColour, "inside the left edge"},
      {398, 248, kFrameColour, "inside the bottom right corner"},
      {200, 50, 0xFFFFFF, "the frame's top"},
      {200, 249, 0xFFFFFF, "the frame's bottom"},
      {0, 150, 0xFFFFFF, "the frame's left"},
      {399, 150, 0xFFFFFF, "the frame's right"},
      {200, 48, kImgWindowBackground, "above the frame"},
      {200, 251, kImgWindowBackground, "below the frame"},
      {5, 295, kImgWindowBackground, "the bottom left corner"},
  };
  for (const Probe& p : probes) {
    EXPECT_TRUE(Near(ClientPixel(p.x, p.y), p.colour, 2))
        << p.what << ": " << std::hex << ClientPixel(p.x, p.y);
  }
  // The statistics line at (10, 2), in its colour.
  EXPECT_EQ(std::u16string(window->statistics).substr(0, 23), u"1: | 200 x 100 x 24 | 3");
  XImage* band = XGetImage(x, DefaultRootWindow(x), cx, cy, kWindowW, 20, AllPlanes, ZPixmap);
  ASSERT_NE(band, nullptr);
  int text = 0;
  for (int yy = 0; yy < 20; ++yy) {
    for (int xx = 0; xx < kWindowW; ++xx) {
      text +=
          Near(static_cast<uint32_t>(XGetPixel(band, xx, yy)) & 0xFFFFFF, kImgWindowTextColour, 40);
    }
  }
  XDestroyImage(band);
  EXPECT_GT(text, 20) << "pixels of the statistics text";

  // The same frame announced again is not drawn again.
  Publish(&camera, 0x00FF00, 40, false);
  Settle(window);
  EXPECT_EQ(window->frameCount, 1);
  EXPECT_TRUE(Near(ClientPixel(200, 150), kFrameColour, 2));
  // A new one is.
  Publish(&camera, 0x0000FF, 20);
  Settle(window);
  EXPECT_EQ(window->frameCount, 2);
  EXPECT_DOUBLE_EQ(window->meanInterval, 30.0);
  EXPECT_TRUE(Near(ScreenPixelOnce(x, cx + 200, cy + 150, 0x0000FF), 0x0000FF, 2));

  // Another source starts the statistics afresh.
  Subscribe(window, &otherCamera);
  Publish(&otherCamera, kFrameColour, 100);
  Settle(window);
  EXPECT_EQ(window->frameCount, 1);
  EXPECT_DOUBLE_EQ(window->meanInterval, 100.0);
}

TEST_F(ImgDisplayAgentTest, AResizedWindowShowsTheLastFrameAgainWithoutCountingIt) {
  CLWIA_ImgDisplay* window = StartWindow(0);
  ASSERT_NE(window, nullptr);
  Subscribe(window, &camera);
  Publish(&camera, kFrameColour, 40);
  Settle(window);
  const int32_t cx = kDisplayX + kWindowX, cy = kDisplayY + kWindowY;
  ASSERT_TRUE(Near(ScreenPixelOnce(x, cx + 100, cy + 100, kFrameColour), kFrameColour, 2));
  // Half as wide: the frame is 200 x 100 from client row 100, its top edge where the picture
  // showed the frame before.
  XResizeWindow(x, lwos::gfx::GetX11Window(window->hWindow), 200, kWindowH);
  XSync(x, False);
  EXPECT_TRUE(Near(ScreenPixelOnce(x, cx + 100, cy + 100, 0xFFFFFF), 0xFFFFFF, 2));
  EXPECT_TRUE(Near(ScreenPixel(x, cx + 100, cy + 150), kFrameColour, 2));
  EXPECT_TRUE(Near(ScreenPixel(x, cx + 100, cy + 90), kImgWindowBackground, 2));
  Settle(window);
  EXPECT_EQ(window->rcClient[2], 200);
  EXPECT_EQ(window->frameCount, 1) << "a redraw is no frame";
}

TEST_F(ImgDisplayAgentTest, ClaimsItsDisplayWholeAndGivesItBack) {
  CLWIA_ImgDisplay* window = StartWindow(kImgWindowClaimDisplay);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::vector<int32_t>(window->rcClient, window->rcClient + 4),
            (std::vector<int32_t>{0, 0, 800, 600}))
      << "the whole display";
  auto holder = [&] {
    EXPECT_EQ(resources.Lock(false, owner.get(), kWait), 1);
    const int32_t held = resources.displays.head->trailFlag.bInUse != 0
                             ? resources.displays.head->trailFlag.entityId
                             : -1;
    CLWDataSet::UnlockAndNotify(owner.get(), &resources, nullptr, false);
    return held;
  };
  EXPECT_EQ(holder(), window->entityId);
  // Another view of the claimed display is refused: asking to share it, by the factory (which
  // asks the claim without taking a holder, 49); else its claim fails the activation (52).
  for (const bool share : {true, false}) {
    int refusal = 0;
    EXPECT_EQ(StartWindow(kImgWindowClaimDisplay, share, &refusal), nullptr) << share;
    EXPECT_EQ(refusal, share ? 49 : 52) << share;
  }
  EXPECT_EQ(holder(), window->entityId);
  // The background over the whole display.
  EXPECT_TRUE(Near(ScreenPixelOnce(x, kDisplayX + 700, kDisplayY + 500, kImgWindowBackground),
                   kImgWindowBackground, 2));
  ASSERT_EQ(loop_testing::Send(window, AM_DEACTIVATE_WAIT), 1);
  EXPECT_EQ(holder(), -1);
  EXPECT_EQ(window->hWindow, nullptr);
}

TEST_F(ImgDisplayAgentTest, TheSystemMenuCannotCloseItButTheCloseMessageDoes) {
  CLWIA_ImgDisplay* window = StartWindow(0);
  ASSERT_NE(window, nullptr);
  lwos::HWND hwnd = window->hWindow;
  const unsigned long xwindow = lwos::gfx::GetX11Window(hwnd);
  ASSERT_NE(xwindow, 0u);
  // The answer to SC_CLOSE touches nothing; asked here, it leaves the window as it is.
  EXPECT_EQ(ImgDisplayWindowProc(hwnd, lw::kWmSysCommand, lw::kScClose, 0), 0);
  EXPECT_EQ(ImgDisplayWindowProc(hwnd, lw::kWmSysCommand, lw::kScScreenSave, 0), 0);
  EXPECT_TRUE(lwos::IsWindow(hwnd));
  // WM_CLOSE on the window's own thread destroys it: its X window goes.
  XSelectInput(x, xwindow, StructureNotifyMask);
  XSync(x, False);
  ASSERT_TRUE(lwos::PostMessage(hwnd, lwos::WM_CLOSE, 0, 0));
  XEvent event;
  XWindowEvent(x, xwindow, StructureNotifyMask, &event);
  while (event.type != DestroyNotify) XWindowEvent(x, xwindow, StructureNotifyMask, &event);
  EXPECT_FALSE(lwos::IsWindow(hwnd));
  // A frame for the closed window is not drawn, and does no harm.
  Subscribe(window, &camera);
  Publish(&camera, kFrameColour, 40);
  Settle(window);
}

TEST(ImgDisplayStatistics, RunningMeanForNinetyFramesThenWeightOneNinetieth) {
  CLWIA_ImgDisplay window;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "camera", 640, 480, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  desc.TmPerBm = 333333;
  window.CountFrame(desc, 40);
  EXPECT_EQ(std::u16string(window.statistics),
            u"1: | 640 x 480 x 8 | 1 ch | 25.00/ 30 fps |  40.00ms 40ms");
  window.ClearStatistics();
  desc.TmPerBm = 0;
  for (int i = 0; i < 90; ++i) window.CountFrame(desc, i % 2 == 0 ? 5 : 15);
  EXPECT_DOUBLE_EQ(window.meanInterval, 10.0) << "the running mean of 90 frames";
  window.CountFrame(desc, 100);
  EXPECT_DOUBLE_EQ(window.meanInterval, 11.0) << "(10 x 89 + 100) / 90";
  EXPECT_EQ(std::u16string(window.statistics),
            u"91: | 640 x 480 x 8 | 1 ch | 90.91/ 0 fps |  11.00ms 100ms");
  window.ClearStatistics();
  EXPECT_EQ(window.frameCount, 0);
  EXPECT_EQ(window.statistics[0], 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
