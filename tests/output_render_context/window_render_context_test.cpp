// The render context's own device on an output window: the windowed back buffer takes the
// window's client size, a cleared and presented frame reads back in the background colour, and
// releasing the context leaves the window alone; a kind-2 render job of a test image comes back
// exactly from the back buffer and from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/runtime/base/d3d_matrix.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/display/display_window.h"
#include "core/runtime/display/view_plane.h"
#include "platform/display/randr_displays.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

// Last: the X headers define words the others use.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lw {
namespace {

// The test pattern relies on both sizes: with x below 96 and y below 64, x * 2 + 1 and y * 3 + 2
// end at 191, so each fits its colour byte.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 64;

lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                        lwos::LPARAM lParam) {
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

// An output window of kWidth x kHeight on the test's X server, its class registered for the test.
class WindowRenderContext : public ::testing::Test {
 protected:
  // Both the skip and a failed assertion return from here at once, and TearDown still runs after
  // them, so registered_ is set only when the class really was registered. The zero passed to
  // setenv keeps a renderer the environment has already chosen.
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      GTEST_SKIP() << "no DISPLAY: output-window tests need an X server (scripts/xvfb.sh)";
    }
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    lwos::WNDCLASS c{};
    c.lpfnWndProc = &Procedure;
    c.lpszClassName = WindowClassName(kWindowClassDxDisplay);
    ASSERT_NE(lwos::RegisterClass(&c), 0);
    registered_ = true;
  }
  void TearDown() override {
    if (registered_) lwos::UnregisterClass(WindowClassName(kWindowClassDxDisplay), nullptr);
  }
  // The window at (x, y) of the screen.
  bool OpenWindow(int32_t x, int32_t y) {
    // The last four values place the window: its position on the screen, then its size.
    const int32_t block[7] = {0x01, 0x2, 0, x, y, kWidth, kHeight};
    return CreateDxOutputWindow(lwos::GetModuleHandle(nullptr), &window, block, nullptr) == 1;
  }

  SLWDisplayWindow window;

 private:
  bool registered_ = false;
};

TEST_F(WindowRenderContext, OwnDeviceOnTheOutputWindow) {
  // The full-screen part below needs an attached monitor under the window's centre, here (1548,
  // 332).
  ASSERT_TRUE(OpenWindow(1500, 300));

  SLWDxRenderContext context;
  InitViewPlaneParams(&context.param.viewParams);
  // The colour as the read-back expects it: 0.5 of 255 is 127.5, stored as 127, so red, green and
  // blue give 0x007FFF.
  context.param.SetBgColor(0.0f, 0.5f, 1.0f, 1.0f);
  // Starts at a value other than 0, so that the check below proves Create wrote it.
  int err = -1;
  ASSERT_EQ(context.Create(window.hWnd, nullptr, 0, nullptr, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(context.presentParams.windowed, 1);
  EXPECT_EQ(context.presentParams.deviceWindow, window.hWnd);
  EXPECT_EQ(context.presentParams.backBufferWidth, static_cast<uint32_t>(kWidth));
  EXPECT_EQ(context.presentParams.backBufferHeight, static_cast<uint32_t>(kHeight));
  EXPECT_EQ(context.pFontLarge->desc.lfHeight, 40);

  ASSERT_EQ(ClearAndBeginScene(&context), 1);
  ASSERT_TRUE(context.pDevice->Present());
  // Present has handed the first frame over; the back buffer is cleared anew so that the read
  // below finds a defined frame.
  ASSERT_EQ(ClearAndBeginScene(&context), 1);
  SLWImage image;
  ASSERT_EQ(ReadBackBufferImage(&context, &image), 1);
  ASSERT_EQ(image.desc.Width, kWidth);
  ASSERT_EQ(image.desc.Height, kHeight);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  ASSERT_NE(plane, nullptr);
  int wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint32_t p = 0;
      // Rows are stepped by the image's own BytPerLn, which need not be 96 * 4; the copy reads the
      // pixel without asking for alignment.
      std::memcpy(&p, plane->data + y * image.desc.BytPerLn + x * 4, 4);
      // The count is raised only for a pixel that differs, and for every such pixel, while just
      // the first three are reported.
      if ((p & 0x00FFFFFFu) != 0x00007FFFu && wrong++ < 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << p;
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  context.Release();
  EXPECT_EQ(context.bCreated, 0);
  EXPECT_TRUE(lwos::IsWindow(window.hWnd)) << "the window is not the context's";

  // Full screen: the back buffer takes the mode of the monitor that holds the window.
  lwos::display::RandrDisplays displays;
  ASSERT_TRUE(displays.Open());
  const lwos::display::DisplayDevice* monitor = nullptr;
  for (const auto& d : displays.Snapshot().devices) {
    const int32_t cx = 1500 + kWidth / 2, cy = 300 + kHeight / 2;
    // Left and top belong to the monitor, right and bottom do not, so a centre on the edge between
    // two neighbours matches one of them.
    if (d.attached && cx >= d.bounds.left && cx < d.bounds.right && cy >= d.bounds.top &&
        cy < d.bounds.bottom) {
      monitor = &d;
    }
  }
  ASSERT_NE(monitor, nullptr);
  // Set before Create, which takes the mode from it. The same context is created a second time
  // here, so Release has to leave it fit for that.
  context.param.bFullScreen = 1;
  ASSERT_EQ(context.Create(window.hWnd, nullptr, 0, nullptr, &err), 1);
  EXPECT_EQ(context.presentParams.windowed, 0);
  EXPECT_EQ(context.param.outputWidth, monitor->Width());
  EXPECT_EQ(context.param.outputHeight, monitor->Height());
  EXPECT_EQ(context.presentParams.backBufferHeight, static_cast<uint32_t>(monitor->Height()));
  // A fifteenth of the height, but at least 40: a monitor 1080 high gives 72, one of 600 or less
  // gives 40.
  EXPECT_EQ(context.pFontLarge->desc.lfHeight, std::max(40, monitor->Height() / 15));
  context.Release();
  window.Close();
}

TEST_F(WindowRenderContext, AKindTwoJobShowsItsImageExactly) {
  ASSERT_TRUE(OpenWindow(40, 30));
  SLWDxRenderContext context;
  InitViewPlaneParams(&context.param.viewParams);
  ASSERT_EQ(context.Create(window.hWnd, nullptr, 0, nullptr, nullptr), 1);

  std::vector<uint32_t> pattern(kWidth * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // Red names the column and green the row, so no two pixels are alike and a shifted, flipped
      // or scaled picture cannot pass. Blue wraps at 256. At x = 10, y = 3: red 21, green 11, blue
      // (10 ^ 3) * 5 = 45, which makes 0xFF150B2D.
      pattern[y * kWidth + x] = 0xFF000000u | static_cast<uint32_t>(x * 2 + 1) << 16 |
                                static_cast<uint32_t>(y * 3 + 2) << 8 |
                                static_cast<uint32_t>((x ^ y) * 5 & 0xFF);
    }
  }
  SLWShaderSet set;
  set.device = context.pDevice;
  set.declPosTex = context.pDeclPosTex;
  // Takes -0.5 to 0.5 in x and y onto the whole target.
  d3d::ToFloats(d3d::OrthoOffCenterLH(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0), set.device->projection);
  SLWRenderJob job;
  job.tKind = 2;
  SLWRenderTexture* rt = job.AddTexture();
  // The texture has the size of the window's client area, one texel for each pixel; the exact
  // comparison depends on that.
  ASSERT_EQ(SLWRenderTexture::Adopt(
                rt, context.vendorClass,
                SLWDeviceTexture::Create(kWidth, kHeight, kD3DFmtA8R8G8B8, kPoolDefault, 0)),
            1);
  ASSERT_TRUE(rt->texture->WriteRows(pattern.data(), kWidth * 4));
  // The coordinates are derived from the render texture, so this follows its adoption.
  const SLWQuadTexCoords coords = QuadTexCoordsOf(*rt);
  ASSERT_EQ(BuildQuadVertexBuffer(&job.vertexBuffer, &job.vbDesc, &coords), 1);

  ASSERT_EQ(ClearAndBeginScene(&context), 1);
  ASSERT_EQ(DrawRenderJob(&set, &job), 1);
  SLWImage image;
  // Read before Present, while the drawn frame is still the back buffer's.
  ASSERT_EQ(ReadBackBufferImage(&context, &image), 1);
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  ASSERT_NE(plane, nullptr);
  // The window's back buffer has no alpha: the colours count.
  int wrongBack = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, plane->data + y * image.desc.BytPerLn + x * 4, 4);
      if ((p & 0xFFFFFFu) != (pattern[y * kWidth + x] & 0xFFFFFFu) && wrongBack++ < 3) {
        ADD_FAILURE() << "back buffer " << x << "," << y << ": " << std::hex << p;
      }
    }
  }
  EXPECT_EQ(wrongBack, 0);
  ASSERT_TRUE(context.pDevice->Present());

  // What the X server shows at the window's rectangle.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XSync(d, False);
  // Read from the root window at the position given to OpenWindow, so it holds what is visible
  // there, including anything that covers the window.
  XImage* shown = XGetImage(d, DefaultRootWindow(d), 40, 30, kWidth, kHeight, AllPlanes, ZPixmap);
  ASSERT_NE(shown, nullptr);
  int wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      // XGetPixel returns an unsigned long; the mask keeps the 24 colour bits, compared as red,
      // green, blue from the top.
      const uint32_t p = static_cast<uint32_t>(XGetPixel(shown, x, y)) & 0xFFFFFFu;
      if (p != (pattern[y * kWidth + x] & 0xFFFFFFu) && wrong++ < 3) {
        ADD_FAILURE() << "screen " << x << "," << y << ": " << std::hex << p;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  XDestroyImage(shown);
  XCloseDisplay(d);

  // The job's texture and the shader set work with the context's device, so they are let go before
  // the context, and the window it draws on closes last.
  SLWRenderJob::Clear(&job);
  SLWShaderSet::ReleaseAll(&set);
  context.Release();
  window.Close();
}

}  // namespace
}  // namespace lw
