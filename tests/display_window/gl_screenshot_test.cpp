// A screenshot of an output window that GL renders into: the bitmap file holds the GL back buffer
// (not what the X server shows), each row where a bitmap reader puts it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging/images/window_screenshot.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/display/display_window.h"
#include "platform/gfx/window_context.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "tests/display_window/screenshot_file_test_support.h"

namespace lw {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c) {
  glScissor(x, y, w, h);
  glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// In GL coordinates (bottom row 0): a band in the top quarter, a block on the left of the
// bottom quarter, and one marked pixel in the bottom-left corner.
void DrawPattern() {
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_SCISSOR_TEST);
  ClearRect(0, 0, kWidth, kHeight, {10, 20, 30});
  ClearRect(0, kHeight * 3 / 4, kWidth, kHeight / 4, {200, 40, 60});
  ClearRect(0, 0, kWidth / 4, kHeight / 4, {50, 150, 250});
  ClearRect(0, 0, 1, 1, {1, 2, 3});
  glDisable(GL_SCISSOR_TEST);
}

// The pattern as the window shows it, top row first.
Rgb PatternAt(int32_t row, int32_t column) {
  if (row == kHeight - 1 && column == 0) return {1, 2, 3};
  if (row < kHeight / 4) return {200, 40, 60};
  if (row >= kHeight * 3 / 4 && column < kWidth / 4) return {50, 150, 250};
  return {10, 20, 30};
}

lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                        lwos::LPARAM lParam) {
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

TEST(GlWindowScreenshot, BitmapHoldsTheBackBufferRowsInPlace) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    GTEST_SKIP() << "no DISPLAY: display-window tests need an X server (scripts/xvfb.sh)";
  }
  lwos::WNDCLASS c{};
  c.lpfnWndProc = &Procedure;
  c.lpszClassName = WindowClassName(kWindowClassDxDisplay);
  ASSERT_NE(lwos::RegisterClass(&c), 0);
  SLWDisplayWindow window;
  // Away from the windows of the other tests, which may run at the same time.
  const int32_t block[7] = {0x01, 0x2, 0, 1700, 100, kWidth, kHeight};
  ASSERT_EQ(CreateDxOutputWindow(lwos::GetModuleHandle(nullptr), &window, block, nullptr), 1);
  std::string error;
  std::unique_ptr<lwos::gfx::WindowContext> gl =
      lwos::gfx::WindowContext::Create(window.hWnd, &error);
  ASSERT_NE(gl, nullptr) << error;
  ASSERT_TRUE(gl->MakeCurrent());
  // The X server shows a grey frame; the back buffer holds the next one.
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(gl->SwapBuffers());
  DrawPattern();
  glFinish();

  testing::ScreenshotFile file;
  ASSERT_EQ(testing::SaveAndReadScreenshot(&window, &file), 1);
  EXPECT_TRUE(gl->IsCurrent()) << "the drawing code's context stays current";
  ASSERT_NO_FATAL_FAILURE(file.CheckHeader(kWidth, kHeight));
  int wrong = 0;
  for (int32_t row = 0; row < kHeight; ++row) {
    for (int32_t column = 0; column < kWidth; ++column) {
      const uint8_t* p = file.Pixel(row, column);
      const Rgb got{p[2], p[1], p[0]};
      if (!(got == PatternAt(row, column)) && wrong++ < 5) {
        ADD_FAILURE() << "window row " << row << " column " << column << ": " << int(got.r) << ","
                      << int(got.g) << "," << int(got.b);
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  gl.reset();
  window.Close();
  lwos::UnregisterClass(WindowClassName(kWindowClassDxDisplay), nullptr);
}

}  // namespace
}  // namespace lw
