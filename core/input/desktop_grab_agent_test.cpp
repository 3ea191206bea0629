// The desktop grabber made by the agent factory for a stand-in presenter, on the test's X server
// with "MANAGE_RESOURCE" holding a display on the right half of the screen: the view rectangle
// moved by the display's origin gives exactly those pixels, message 27 tells the rectangle, and
// the display's removal ends the grabber with exit code 7.
#include "core/input/desktop_grab_agent.h"

#include <gtest/gtest.h>
// After GoogleTest: the X headers define names it uses.
#include <X11/Xlib.h>

#include "core/input/x_window_test_support.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/input/image_source_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using input_testing::kGenerous;

constexpr int32_t kDisplay = 1;
constexpr unsigned long kColour = 0x4080C0;

class DesktopGrabAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    int error = -1;
    ASSERT_EQ(RegisterDesktopGrabAgent(&error), 1) << error;
    presenter = std::make_unique<loop_testing::TestScheduler>(12);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_PRESENTER", kGenerous));
    ASSERT_EQ(presenter->Create(&param), 1) << param.error;
    ASSERT_EQ(runtime.agentRegistry.Add(presenter.get(), 0, kGenerous, &error), 1) << error;
    CLWDataSetCreateParam dsParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kDataSetNameLimitedResources, &dsParam, presenter.get()),
              1);
    ASSERT_EQ(resources.Create(&dsParam), 1);
    ASSERT_EQ(runtime.dataSetRegistry.Add(&resources, kGenerous, &error), 1) << error;
    // Two displays side by side; the second (number 1) starts at x = 1000.
    SLWDisplayResourceList list;
    for (const char16_t* path : {u"DISPLAY0", u"DISPLAY1"}) {
      auto* display = new SLWOutputWindowDef();
      std::memcpy(display->uidStr, path, std::char_traits<char16_t>::length(path) * 2);
      display->bPresent = 1;
      display->rDimX = path[7] == u'1' ? 1000 : 0;
      display->rDimW = path[7] == u'1' ? 920 : 1000;
      display->rDimH = 1080;
      list.PushBack(display);
    }
    WriteDisplays(&list);
  }
  void TearDown() override {
    int error = -1;
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kGenerous, &error), 1);
    watcher.reset();
    EXPECT_EQ(runtime.agentRegistry.Remove(presenter.get(), kGenerous, &error), 1) << error;
    presenter.reset();
    CLWDataSet* removed = nullptr;
    runtime.dataSetRegistry.RemoveByName(kDataSetNameLimitedResources, &removed, kGenerous, &error);
    UnregisterAgentClass("CLWIA_ImgDesktopGrab");
    if (window != 0) XDestroyWindow(x, window);
    XCloseDisplay(x);
  }
  void WriteDisplays(SLWDisplayResourceList* list) {
    ASSERT_EQ(resources.Lock(true, presenter.get(), kGenerous), 1);
    ASSERT_EQ(resources.WriteLocked(presenter.get(), kChannelDisplayResources, list), 1);
    CLWDataSet::UnlockAndNotify(presenter.get(), &resources, nullptr, true);
  }
  void ShowWindow(int left, int top, int w, int h) {
    window = lw::input_testing::ShowColourWindow(x, left, top, w, h, kColour);
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 5, 5);
    XSync(x, False);
  }
  CLWIA_ImgDesktopGrab* StartGrabber() {
    CLWIAP_ImgDesktopGrab p;
    p.view.iDisplay = kDisplay;
    p.view.iWords[0] = 100;
    p.view.iWords[1] = 50;
    p.view.iWords[2] = 640;
    p.view.iWords[3] = 480;
    p.bReuseExisting = 0;
    int32_t id = -2;
    int error = -1;
    EXPECT_EQ(presenter->CreateDesktopGrabAgent(&p, nullptr, &id, &error), 1) << error;
    auto* grabber = static_cast<CLWIA_ImgDesktopGrab*>(
        runtime.deviceAgentRegistry.FindById(id, kGenerous, &error));
    if (grabber == nullptr) return nullptr;
    watcher = std::make_unique<input_testing::ChangeWatcher>(
        &runtime, grabber->ownLink->pDataSet, "PA_FRAMES",
        [this](CLWInterOb* link) {
          lw::SLWImage* image = nullptr;
          if (link->Read(kChannelImageAddress, &image) != 1 || image == nullptr) return;
          const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
          if (plane == nullptr || plane->data == nullptr || plane->state != 1) return;
          size_t wrong = 0;
          for (int32_t i = 0; i < image->desc.Width * image->desc.Height; ++i) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, plane->data + i * 4, 4);
            wrong += (pixel & 0xFFFFFFu) != kColour;
          }
          frames.push_back({image->desc.Width, image->desc.Height, wrong});
        },
        kChangeCodeOwnerWrite | kChangeCodeOtherWrite);
    return grabber;
  }

  struct Seen {
    int32_t width, height;
    size_t wrong;  // pixels of another colour than the window's
  };
  Display* x = nullptr;
  Window window = 0;
  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<loop_testing::TestScheduler> presenter;
  CLWDS_LimitedResources resources;
  std::unique_ptr<input_testing::ChangeWatcher> watcher;
  std::vector<Seen> frames;  // under the watcher's lock
};

TEST_F(DesktopGrabAgentTest, GrabsTheViewOnItsDisplayAndEndsWhenTheDisplayGoes) {
  ShowWindow(1100, 50, 640, 480);
  CLWIA_ImgDesktopGrab* grabber = StartGrabber();
  ASSERT_NE(grabber, nullptr);
  int32_t rect[4] = {-1, -1, -1, -1};
  EXPECT_EQ(loop_testing::Send(grabber, AM_ACTIVATE_WAIT), 1);
  EXPECT_EQ(loop_testing::Send(grabber, kMsgCaptureRect, rect), 1);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{1100, 50, 640, 480}))
      << "the view moved by the display's origin";
  ASSERT_TRUE(watcher->WaitFor([&] { return frames.size() >= 2; }));
  const Seen first = watcher->Locked([&] { return frames.front(); });
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  EXPECT_EQ(first.wrong, 0u) << "exactly the window's pixels";
  // The display leaves the resources: the grabber ends itself.
  SLWDisplayResourceList none;
  WriteDisplays(&none);
  // The subscribers of its data set hear of its end.
  testing_support::TestAgent* subscriber = watcher->agent.get();
  auto ended = [&] {
    for (const testing_support::SeenMessage& m : subscriber->Seen()) {
      if (m.code == AM_OWNER_ENDING && m.parameter == grabber->entityId) return true;
    }
    return false;
  };
  while (!ended() && subscriber->WaitForSeen(subscriber->Seen().size() + 1, kGenerous)) {
  }
  ASSERT_TRUE(ended()) << "the grabber ended itself";
  EXPECT_EQ(grabber->exitCode, kDesktopGrabGone);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
