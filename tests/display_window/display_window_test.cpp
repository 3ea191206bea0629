// The display-window helpers on real native windows under the test display: the output window's
// style cases as the window manager sees them, the mouse capture of held buttons as an X pointer
// grab, hover and leave reports, and the client area written to a bitmap file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "core/imaging/images/window_screenshot.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/display/display_window.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"
#include "tests/display_window/screenshot_file_test_support.h"

namespace lw {
namespace {

// An upper bound for awaited messages. A run in which they arrive never waits this long.
constexpr uint32_t kGenerousMs = 10'000;

struct Seen {
  uint32_t message;
  lwos::WPARAM wParam;
  lwos::LPARAM lParam;
};
// Points at the running fixture's list, since the window procedure is a plain function. It is null
// outside a test, and the procedure then records nothing.
std::vector<Seen>* gSeen = nullptr;

lwos::LRESULT RecordingProcedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
  if (gSeen) gSeen->push_back(Seen{message, wParam, lParam});
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

// The fixture holds a second X connection beside the library's own. Pointer grabs, warps and
// property reads therefore come from another client, the way a window manager or another program
// would make them.
class DisplayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
      GTEST_SKIP() << "no DISPLAY: display-window tests need an X server (scripts/xvfb.sh)";
    }
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "cannot open DISPLAY " << name;
    gSeen = &seen_;
    lwos::WNDCLASS c{};
    c.lpfnWndProc = &RecordingProcedure;
    // Registers the class name that the library's output window uses, so that the window made by
    // CreateDxOutputWindow reports its messages to the recording procedure.
    c.lpszClassName = WindowClassName(kWindowClassDxDisplay);
    ASSERT_NE(lwos::RegisterClass(&c), 0);
  }
  // The window goes first, while its class and the recording list still exist. The list pointer is
  // cleared before the fixture that owns the list is destroyed. After a skipped SetUp there is no
  // connection to close.
  void TearDown() override {
    window_.Close();
    lwos::UnregisterClass(WindowClassName(kWindowClassDxDisplay), nullptr);
    gSeen = nullptr;
    if (x_) XCloseDisplay(x_);
  }

  // Creates the output window; visible windows are waited for until they are on the screen.
  void Create(int32_t flags, int32_t flags2, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The order is fixed: two flag words, a zero, then position and size.
    const int32_t block[7] = {flags, flags2, 0, x, y, w, h};
    ASSERT_EQ(CreateDxOutputWindow(lwos::GetModuleHandle(nullptr), &window_, block, nullptr), 1);
    xWindow_ = lwos::gfx::GetX11Window(window_.hWnd);
    ASSERT_NE(xWindow_, 0u);
    // Bit 0x2 of the second word makes the window visible. A hidden one gets no paint message, and
    // waiting for it would use up the whole time-out.
    if (flags2 & 0x2) {
      ASSERT_TRUE(PumpUntil(lwos::WM_PAINT)) << "the window was never shown";
    }
  }

  // Pumps the thread's messages until the window procedure was given the message.
  bool PumpUntil(uint32_t message, Seen* out = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    for (;;) {
      PumpWindowMessages();
      // The search resumes behind the last match: if a paint was found at index 6, the next call
      // starts at 7. Messages passed over on the way are not found later. A call that times out
      // leaves the position unchanged.
      for (size_t i = from_; i < seen_.size(); ++i) {
        if (seen_[i].message != message) continue;
        if (out) *out = seen_[i];
        from_ = i + 1;
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Leaves before a spent or negative remainder is cast to unsigned, where it would become a
      // very long wait.
      if (left.count() <= 0) return false;
      lwos::MsgWaitForMultipleObjects(0, nullptr, false, static_cast<uint32_t>(left.count()),
                                      lwos::QS_ALLINPUT);
    }
  }

  // The pointer, moved from the test's own connection and waited for.
  void WarpPointer(::Window to, int x, int y) {
    // With no source window the pointer moves from wherever it is, and x and y count from the
    // origin of the target window. The sync returns once the server has handled the move.
    XWarpPointer(x_, None, to, 0, 0, 0, 0, x, y);
    XSync(x_, False);
  }

  bool HasNetState(const char* state) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom wanted = XInternAtom(x_, state, False);
    bool found = false;
    if (XGetWindowProperty(x_, xWindow_, XInternAtom(x_, "_NET_WM_STATE", False), 0, 32, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data) {
      // Xlib hands back 32-bit property items as an array of longs, the size of an Atom, so the
      // buffer can be read as atoms. A missing property has no items and gives false.
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
      XFree(data);
    }
    return found;
  }

  bool TakesInputFocus() {
    XWMHints* hints = XGetWMHints(x_, xWindow_);
    // A window without hints, or with hints that leave the input field unset, has not refused the
    // focus and counts as taking it.
    if (!hints) return true;
    const bool input = !(hints->flags & InputHint) || hints->input;
    XFree(hints);
    return input;
  }

  Display* x_ = nullptr;
  std::vector<Seen> seen_;
  size_t from_ = 0;
  SLWDisplayWindow window_;
  ::Window xWindow_ = 0;
};

TEST_F(DisplayWindowTest, OutputWindowStyleTopmostAndActivation) {
  struct Case {
    int32_t flags;
    int32_t flags2;
    uint32_t style;  // without WS_VISIBLE
    bool visible;
    bool topmost;
    bool takesFocus;
  };
  // In the first word 0x01 and 0x10 ask for a popup, 0x08 for the frame and 0x02 for topmost. In
  // the second, 0x2 shows the window and 0x1 lets it take the focus. The third row, 0x0A with 0x2,
  // is thus framed, visible and topmost but never activated.
  const Case cases[] = {
      {0x01 | 0x02, 0x2 | 0x1, lwos::WS_POPUP, true, true, true},
      {0x10, 0x0, lwos::WS_POPUP, false, false, false},
      {0x08 | 0x02, 0x2, 0x00C50000u, true, true, false},
      {0x00, 0x1, 0x00CF0000u, false, false, true},
      // The popup flags win over the frame flag.
      {0x10 | 0x08, 0x0, lwos::WS_POPUP, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags << ", second word " << c.flags2);
    Create(c.flags, c.flags2, 40, 30, 320, 200);
    const auto style = static_cast<uint32_t>(lwos::GetWindowLongPtr(window_.hWnd, lwos::GWL_STYLE));
    const auto exStyle =
        static_cast<uint32_t>(lwos::GetWindowLongPtr(window_.hWnd, lwos::GWL_EXSTYLE));
    EXPECT_EQ(style & ~lwos::WS_VISIBLE, c.style);
    EXPECT_EQ((style & lwos::WS_VISIBLE) != 0, c.visible);
    EXPECT_EQ((exStyle & lwos::WS_EX_TOPMOST) != 0, c.topmost);
    EXPECT_EQ((exStyle & lwos::WS_EX_NOACTIVATE) == 0, c.takesFocus);
    // What the window manager is told.
    EXPECT_EQ(HasNetState("_NET_WM_STATE_ABOVE"), c.topmost);
    EXPECT_EQ(TakesInputFocus(), c.takesFocus);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(x_, xWindow_, &attributes), 0);
    EXPECT_EQ(attributes.map_state != IsUnmapped, c.visible);
    char* title = nullptr;
    ASSERT_NE(XFetchName(x_, xWindow_, &title), 0);
    EXPECT_STREQ(title, "Lumacore output");
    XFree(title);
    // The record.
    EXPECT_EQ(window_.bOwned, 1);
    EXPECT_EQ(window_.bFlag, c.flags & 1);
    EXPECT_EQ(window_.fTrackAllowed, kTrackHover | kTrackLeave);
    EXPECT_EQ(window_.wClient, 320);
    EXPECT_EQ(window_.hClient, 200);
    EXPECT_FLOAT_EQ(window_.fAspect, 1.6f);
    // The window stands at 40,30, yet these are 320 and 200 and not 360 and 230: the position is
    // not added in.
    EXPECT_EQ(window_.rcWindow[2], 320);
    EXPECT_EQ(window_.rcWindow[3], 200);
    EXPECT_EQ(window_.hOwner, reinterpret_cast<uintptr_t>(lwos::GetModuleHandle(nullptr)));
    // Kept aside because Close sets the record's handle to null, and the test still has to ask
    // whether the window exists.
    lwos::HWND made = window_.hWnd;
    window_.Close();
    EXPECT_FALSE(lwos::IsWindow(made)) << "an owned window is destroyed by Close";
    EXPECT_EQ(window_.hWnd, nullptr);
    // Close puts the flag back to 1, also in the cases that created the window with it at 0.
    EXPECT_EQ(window_.bFlag, 1);
  }
}

TEST_F(DisplayWindowTest, AttachedWindowIsNotDestroyedByClose) {
  Create(0x01, 0x0, 0, 0, 100, 50);
  lwos::HWND made = window_.hWnd;
  // With ownership and handle cleared, the Close in TearDown no longer reaches this window.
  window_.bOwned = 0;  // hand it over to a second record
  window_.hWnd = nullptr;
  {
    SLWDisplayWindow attached;
    EXPECT_EQ(attached.Attach(made, 0), 0) << "owner value 0";
    // Any owner value but 0 will do here; 77 is merely stored. Unlike a created window, an
    // attached one starts with no tracking allowed.
    ASSERT_EQ(attached.Attach(made, 77), 1);
    EXPECT_EQ(attached.bOwned, 0);
    EXPECT_EQ(attached.hOwner, 77u);
    EXPECT_EQ(attached.wClient, 100);
    EXPECT_EQ(attached.fTrackAllowed, 0);
  }
  // The second record has gone out of scope by now. The window outlives it because the record did
  // not own it, so the test destroys the window itself.
  EXPECT_TRUE(lwos::IsWindow(made));
  lwos::DestroyWindow(made);
}

TEST_F(DisplayWindowTest, HeldButtonsGrabThePointerUntilTheLastRelease) {
  Create(0x01, 0x2, 0, 0, 120, 90);
  // A second client cannot grab the pointer while the window holds it.
  auto otherCanGrab = [&] {
    // The server refuses a grab while another client holds one. A grab that succeeds is given back
    // at once, so that probing does not disturb the next step.
    const int result = XGrabPointer(x_, DefaultRootWindow(x_), False, ButtonPressMask,
                                    GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (result == GrabSuccess) XUngrabPointer(x_, CurrentTime);
    XSync(x_, False);
    return result == GrabSuccess;
  };
  SLWInputEvent down{};
  SLWInputEvent e{};
  // The events are decoded and queued by hand, so no real button has to be pressed. This one is
  // kept for the reset check at the end.
  ASSERT_EQ(DecodeInputMessage(lwos::WM_LBUTTONDOWN, &down, kDecodeButtons, lwos::MK_LBUTTON,
                               lwos::MakeLParam(5, 5)),
            1);
  ASSERT_EQ(QueueInputEvent(&down, &window_.input, window_.hWnd, 1), 1);
  EXPECT_EQ(lwos::GetCapture(), window_.hWnd);
  EXPECT_FALSE(otherCanGrab());
  ASSERT_EQ(DecodeInputMessage(lwos::WM_RBUTTONDOWN, &e, kDecodeButtons, 0, lwos::MakeLParam(6, 5)),
            1);
  ASSERT_EQ(QueueInputEvent(&e, &window_.input, window_.hWnd, 1), 1);
  ASSERT_EQ(DecodeInputMessage(lwos::WM_LBUTTONUP, &e, kDecodeButtons, 0, lwos::MakeLParam(7, 5)),
            1);
  ASSERT_EQ(QueueInputEvent(&e, &window_.input, window_.hWnd, 1), 1);
  // Two buttons went down and one came up, which leaves a count of 1. The capture ends only when
  // it reaches 0.
  EXPECT_EQ(window_.input.qCapture, 1);
  EXPECT_FALSE(otherCanGrab()) << "the right button is still held";
  ASSERT_EQ(DecodeInputMessage(lwos::WM_RBUTTONUP, &e, kDecodeButtons, 0, lwos::MakeLParam(8, 5)),
            1);
  ASSERT_EQ(QueueInputEvent(&e, &window_.input, window_.hWnd, 1), 1);
  EXPECT_EQ(window_.input.qCapture, 0);
  EXPECT_EQ(lwos::GetCapture(), nullptr);
  EXPECT_TRUE(otherCanGrab());

  // A reset releases a capture still held.
  ASSERT_EQ(QueueInputEvent(&down, &window_.input, window_.hWnd, 0), 1);
  EXPECT_FALSE(otherCanGrab());
  // No release event is queued here; the reset alone must give the pointer back.
  window_.input.Reset();
  EXPECT_TRUE(otherCanGrab());
}

TEST_F(DisplayWindowTest, AltFromTheLastEventOfTheWindow) {
  Create(0x01, 0x2, 0, 0, 60, 40);
  XEvent event{};
  event.xbutton.type = ButtonPress;
  event.xbutton.window = xWindow_;
  event.xbutton.root = DefaultRootWindow(x_);
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  // The button flags of a mouse message have no bit for Alt, so the modifier can only come from
  // the state of the X event itself.
  event.xbutton.state = Mod1Mask;
  ASSERT_NE(XSendEvent(x_, xWindow_, False, ButtonPressMask, &event), 0);
  // Sends the request out of this connection's buffer. The pump below reads another connection and
  // would not flush it.
  XFlush(x_);
  Seen pressed{};
  ASSERT_TRUE(PumpUntil(lwos::WM_LBUTTONDOWN, &pressed));
  SLWInputEvent e{};
  ASSERT_EQ(
      DecodeInputMessage(lwos::WM_LBUTTONDOWN, &e, kDecodeButtons, pressed.wParam, pressed.lParam),
      1);
  EXPECT_EQ(e.modifiers, kInputAlt);
}

TEST_F(DisplayWindowTest, HoverAndLeaveAreReportedOnceAsked) {
  Create(0x01, 0x2, 100, 80, 200, 150);
  WarpPointer(xWindow_, 10, 12);
  // At the spot of the last hover nothing is asked.
  ASSERT_TRUE(lwos::GetWindowCursorPos(window_.hWnd, &window_.ptHover));
  // Screen coordinates: the window stands at 100,80 and the pointer 10,12 inside it, giving
  // 110,92.
  EXPECT_EQ(window_.ptHover.x, 110);
  EXPECT_EQ(window_.ptHover.y, 92);
  EXPECT_EQ(StartMouseTracking(&window_, kTrackHover), 0);
  EXPECT_EQ(window_.fTrackActive, 0);

  // A point other than the pointer's, so that the next request is no longer taken for the spot
  // already reported.
  window_.ptHover = lwos::POINT{0, 0};
  ASSERT_EQ(StartMouseTracking(&window_, kTrackHover), 1);
  EXPECT_EQ(window_.fTrackActive, kTrackHover);
  EXPECT_EQ(StartMouseTracking(&window_, kTrackHover), 0) << "already active";
  Seen hover{};
  ASSERT_TRUE(PumpUntil(lwos::WM_MOUSEHOVER, &hover)) << "no hover while the pointer rested";
  EXPECT_EQ(hover.lParam, lwos::MakeLParam(10, 12)) << "client position";

  // The hover flag remains set after its report, so asking for leave adds to it and both are
  // active.
  ASSERT_EQ(StartMouseTracking(&window_, kTrackLeave), 1);
  EXPECT_EQ(window_.fTrackActive, kTrackHover | kTrackLeave);
  // The window covers 100 to 299 across and 80 to 229 down, so 5,5 on the root lies outside it.
  WarpPointer(DefaultRootWindow(x_), 5, 5);
  ASSERT_TRUE(PumpUntil(lwos::WM_MOUSELEAVE)) << "no leave when the pointer left";

  // Stopping also records where the pointer is now, hence the 5 below. It returns 1 only if
  // something asked for was active.
  EXPECT_EQ(StopMouseTracking(&window_, kTrackHover | kTrackLeave), 1);
  EXPECT_EQ(window_.fTrackActive, 0);
  EXPECT_EQ(window_.ptCursor.x, 5);
  EXPECT_EQ(StopMouseTracking(&window_, kTrackLeave), 0) << "nothing active";
}

TEST_F(DisplayWindowTest, ScreenshotWritesTheClientAreaToABitmapFile) {
  Create(0x01, 0x2, 0, 0, 64, 48);
  // Setting the background does not repaint by itself; the clear does, and the sync makes sure it
  // has happened before the screenshot. The file keeps blue first, so 0x204080 is read back as
  // 0x80, 0x40, 0x20.
  XSetWindowBackground(x_, xWindow_, 0x204080);
  XClearWindow(x_, xWindow_);
  XSync(x_, False);

  EXPECT_EQ(SaveWindowScreenshot(&window_, ""), 0);
  EXPECT_EQ(SaveWindowScreenshot(&window_, nullptr), 0);
  testing::ScreenshotFile file;
  ASSERT_EQ(testing::SaveAndReadScreenshot(&window_, &file), 1);
  // A fatal failure inside a helper ends only the helper. The wrapper ends the test too, before
  // pixels are read from a file with a wrong header.
  ASSERT_NO_FATAL_FAILURE(file.CheckHeader(64, 48));
  // Rows run to 47 and columns to 63, so the second pair is the last pixel of the 64 by 48 area.
  for (auto [row, column] : {std::pair{0, 0}, std::pair{47, 63}, std::pair{20, 30}}) {
    const uint8_t* p = file.Pixel(row, column);
    EXPECT_EQ(p[0], 0x80) << "blue of pixel " << row << "," << column;
    EXPECT_EQ(p[1], 0x40) << "green of pixel " << row << "," << column;
    EXPECT_EQ(p[2], 0x20) << "red of pixel " << row << "," << column;
  }

  window_.Close();
  EXPECT_EQ(SaveWindowScreenshot(&window_, "/tmp/lw_screenshot_unused"), 0) << "no window";
}

}  // namespace
}  // namespace lw
