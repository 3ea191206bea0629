// The present thread of a window device under an X server of the test's own: frames of distinct
// colours rendered into the queue's buffers and committed appear in the window in order.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// After gtest: Xlib's macros would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/shader_set.h"
#include "platform/display/x_server_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr const char* kClass = "LwPresentWindowTest";

class PresentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The picture is read back from the X server, where any window another test maps over this
    // one (an output window covers a whole monitor) would show instead: the server is the test's
    // own. The window layer connects to DISPLAY.
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    if (const char* shared = std::getenv("DISPLAY")) sharedDisplay = shared;
    ::setenv("DISPLAY", server.name().c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = &lwos::DefWindowProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(lwos::RegisterClass(&wc), 0);
    window = lwos::gfx::CreateX11Window(lwos::WS_EX_NOACTIVATE, kClass, "present",
                                        lwos::WS_POPUP | lwos::WS_VISIBLE, 1500, 700, kWidth,
                                        kHeight, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    XSync(lwos::gfx::GetX11Display(window), False);
  }
  void TearDown() override {
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
    if (window != nullptr && lwos::IsWindow(window)) lwos::DestroyWindow(window);
    lwos::UnregisterClass(kClass, nullptr);
    // The tests after this one in the same program connect to the shared server again.
    if (sharedDisplay.empty()) {
      ::unsetenv("DISPLAY");
    } else {
      ::setenv("DISPLAY", sharedDisplay.c_str(), 1);
    }
  }
  std::string sharedDisplay;
  // The window's centre pixel as the X server shows it (ARGB without alpha).
  uint32_t Shown() {
    Display* x = lwos::gfx::GetX11Display(window);
    XSync(x, False);
    XImage* image =
        XGetImage(x, lwos::gfx::GetX11Window(window), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, kWidth / 2, kHeight / 4)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  lwos::display::test::OwnXServer server{"1920x1080x24"};
  lwos::HWND window = nullptr;
  SLWDxRenderContext context;
  SLWShaderSet set;
};

TEST_F(PresentWindowTest, CommittedFramesAppearInTheWindowInOrder) {
  context.param.qPresentThreadBuffer = 3;
  context.param.tmOutAccessDefault = 1000;
  int err = -1;
  ASSERT_EQ(context.Create(window, nullptr, 0, nullptr, &err), 1) << err;
  ASSERT_EQ(context.bPresentThread, 1);
  EXPECT_EQ(context.presentQueue.s->ringSize, 3);
  set.device = context.pDevice;
  for (uint32_t colour : {0xFFC02010u, 0xFF10C020u, 0xFF2010C0u, 0xFF808080u, 0xFF40A0E0u}) {
    if (colour == 0xFF40A0E0u) {  // a reset restarts the thread
      ASSERT_EQ(context.ResetDevice(), 0);
      ASSERT_EQ(context.bPresentThread, 1);
    }
    SLWRenderTexture* buffer = nullptr;
    ASSERT_EQ(SLWPresentQueue::CurrentWriteBuffer(&context.presentQueue, &buffer, nullptr, &err),
              1);
    ASSERT_EQ(SLWShaderSet::BeginRenderToTexture(0, &set, buffer, 1, nullptr, nullptr, colour), 1);
    ASSERT_EQ(SLWShaderSet::EndRenderToTexture(&set, nullptr, 0, 0), 1);
    ASSERT_EQ(SLWPresentQueue::Commit(&context.presentQueue, &err), 1);
    ASSERT_EQ(lwos::WaitForSingleObject(context.presentQueue.s->presented, 10000),
              lwos::WAIT_OBJECT_0);
    EXPECT_EQ(Shown(), colour & 0xFFFFFF) << std::hex << colour;
  }
  context.Release();
  EXPECT_EQ(context.bPresentThread, 0);
}

}  // namespace
}  // namespace lw
