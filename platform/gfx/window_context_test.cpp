// GL contexts on native windows: the window's client pixels come from the GL back buffer, top row
// first; the read works whatever context the thread has current and puts it back; a context
// current on another thread leaves the read to the X server; a window destroyed first leaves the
// context lost.
#include "platform/gfx/window_context.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>

#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace lwos::gfx {
namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

uint32_t Bgr(uint8_t r, uint8_t g, uint8_t b) {
  return b | (g << 8) | (static_cast<uint32_t>(r) << 16);
}

void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  glScissor(x, y, w, h);
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

// In GL coordinates (bottom row 0): the lower half one colour, the upper half another, a marked
// pixel in the bottom-left and in the top-right corner.
void DrawPattern() {
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_SCISSOR_TEST);
  ClearRect(0, 0, kWidth, kHeight, 10, 20, 30);
  ClearRect(0, kHeight / 2, kWidth, kHeight / 2, 200, 40, 60);
  ClearRect(0, 0, 1, 1, 1, 2, 3);
  ClearRect(kWidth - 1, kHeight - 1, 1, 1, 250, 251, 252);
  glDisable(GL_SCISSOR_TEST);
}

// The pattern as the client area shows it, top row first.
uint32_t PatternAt(int32_t row, int32_t column) {
  if (row == 0 && column == kWidth - 1) return Bgr(250, 251, 252);
  if (row == kHeight - 1 && column == 0) return Bgr(1, 2, 3);
  return row < kHeight / 2 ? Bgr(200, 40, 60) : Bgr(10, 20, 30);
}

void ExpectPattern(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  int wrong = 0;
  for (int32_t row = 0; row < kHeight; ++row) {
    for (int32_t column = 0; column < kWidth; ++column) {
      const uint32_t got = pixels[static_cast<size_t>(row * kWidth + column)];
      if (got != PatternAt(row, column) && wrong++ < 5) {
        ADD_FAILURE() << "pixel row " << row << " column " << column << ": " << std::hex << got
                      << " instead of " << PatternAt(row, column);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

void ExpectAllOf(const std::vector<uint32_t>& pixels, uint32_t colour) {
  size_t wrong = 0;
  for (uint32_t p : pixels) wrong += p != colour;
  EXPECT_EQ(wrong, 0u) << "pixels not " << std::hex << colour;
}

class WindowContextTest : public ::testing::Test {
 protected:
  static constexpr const char* kClass = "LwWindowContextTest";

  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "no DISPLAY (scripts/test starts Xvfb)";
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    // Tests run side by side on one X server, and a window that another test's window covers
    // shows no picture there: the test that reads the X server's picture has a place of its own.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const bool readsX = test.find("XServer") != std::string::npos;
    window_ = CreateX11Window(WS_EX_NOACTIVATE, kClass, "gl window", WS_POPUP | WS_VISIBLE,
                              readsX ? 1400 : 1200, readsX ? 800 : 600, kWidth, kHeight, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    std::string error;
    context_ = WindowContext::Create(window_, &error);
    ASSERT_NE(context_, nullptr) << error;
    XSync(GetX11Display(window_), False);
  }
  void TearDown() override {
    context_.reset();
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    UnregisterClass(kClass, nullptr);
  }

  // Draws the pattern, shows it, and then draws one colour over the back buffer without showing
  // it: the back buffer and the X server then hold different pictures.
  void ShowPatternThenDrawOver(uint8_t r, uint8_t g, uint8_t b) {
    ASSERT_TRUE(context_->MakeCurrent());
    DrawPattern();
    ASSERT_TRUE(context_->SwapBuffers());
    glFinish();
    XSync(GetX11Display(window_), False);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
  }

  HWND window_ = nullptr;
  std::unique_ptr<WindowContext> context_;
};

TEST_F(WindowContextTest, ClientPixelsComeFromTheBackBufferTopRowFirst) {
  ASSERT_TRUE(context_->MakeCurrent());
  DrawPattern();
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  // While the frame is drawn: the frame so far.
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  ExpectPattern(pixels, width, height);

  // Between frames, where the back buffer survives the swap: the frame last shown.
  ASSERT_TRUE(context_->SwapBuffers());
  if (context_->preservesBackBuffer()) {
    ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
    ExpectPattern(pixels, width, height);
  }

  // Not what the X server shows: the frame in the back buffer.
  ShowPatternThenDrawOver(7, 8, 9);
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  ExpectAllOf(pixels, Bgr(7, 8, 9));

  // The read leaves the GL read state of the drawing code alone.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  GLint bound = 0;
  GLint alignment = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  EXPECT_EQ(static_cast<GLuint>(bound), framebuffer);
  EXPECT_EQ(alignment, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(WindowContextTest, ReadPutsBackWhateverContextWasCurrent) {
  ShowPatternThenDrawOver(7, 8, 9);
  ASSERT_TRUE(context_->Release());
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  ExpectAllOf(pixels, Bgr(7, 8, 9));
  EXPECT_FALSE(context_->IsCurrent()) << "no context was current before the read";
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

  std::string error;
  std::unique_ptr<HeadlessContext> headless = HeadlessContext::Create(nullptr, &error);
  ASSERT_NE(headless, nullptr) << error;
  ASSERT_TRUE(headless->MakeCurrent());
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  ExpectAllOf(pixels, Bgr(7, 8, 9));
  EXPECT_TRUE(headless->IsCurrent()) << "the render context is current again";
  headless->Release();
}

TEST_F(WindowContextTest, ContextCurrentOnAnotherThreadLeavesTheReadToTheXServer) {
  ShowPatternThenDrawOver(7, 8, 9);
  ASSERT_TRUE(context_->Release());
  HANDLE current = CreateEvent(true, false);
  HANDLE done = CreateEvent(true, false);
  std::thread other([&] {
    EXPECT_TRUE(context_->MakeCurrent());
    SetEvent(current);
    WaitForSingleObject(done, 10'000);
    context_->Release();
  });
  ASSERT_EQ(WaitForSingleObject(current, 10'000), WAIT_OBJECT_0);
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  const bool read = ReadWindowClientPixels(window_, &pixels, &width, &height);
  SetEvent(done);
  other.join();
  CloseHandle(current);
  CloseHandle(done);
  ASSERT_TRUE(read);
  // Mesa's software rasteriser puts each shown frame into the X window: the pattern.
  ExpectPattern(pixels, width, height);
}

TEST_F(WindowContextTest, WindowDestroyedFirstLeavesTheContextLost) {
  ASSERT_TRUE(context_->MakeCurrent());
  std::string error;
  EXPECT_EQ(WindowContext::Create(window_, &error), nullptr) << "one context per window";
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(DestroyWindow(window_));
  EXPECT_TRUE(context_->lost());
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "released with the window";
  EXPECT_FALSE(context_->MakeCurrent());
  EXPECT_FALSE(context_->SwapBuffers());
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  EXPECT_FALSE(context_->ReadBackBuffer(&pixels, &width, &height));
  context_.reset();

  // The thread's next window gets a new connection and a new context on it.
  window_ = CreateX11Window(0, kClass, "gl window", WS_POPUP | WS_VISIBLE, 1200, 600, kWidth,
                            kHeight, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  context_ = WindowContext::Create(window_, &error);
  ASSERT_NE(context_, nullptr) << error;
  ASSERT_TRUE(context_->MakeCurrent());
  DrawPattern();
  ASSERT_TRUE(ReadWindowClientPixels(window_, &pixels, &width, &height));
  ExpectPattern(pixels, width, height);

  EXPECT_EQ(WindowContext::Create(nullptr, &error), nullptr);
  EXPECT_EQ(error, "not a native X11 window");
}

}  // namespace
}  // namespace lwos::gfx
