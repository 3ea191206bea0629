// The display-window record, the decoding of window messages into input events and the input
// queue's merge, drop and capture rules, without a display: a null window handle takes no
// capture, so the counts alone show the rules.
#include "core/runtime/display/display_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/os/messages.h"
#include "platform/os/win_values.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

using lwos::LPARAM;
using lwos::MakeLParam;
using lwos::WPARAM;

SLWInputEvent Move(int32_t x, int32_t y, int32_t modifiers = 0) {
  SLWInputEvent e{};
  e.position = static_cast<int32_t>(MakeLParam(x, y));
  e.action = kInputMouseMove;
  e.modifiers = modifiers;
  return e;
}

SLWInputEvent Button(int32_t action, int32_t x, int32_t y) {
  SLWInputEvent e = Move(x, y);
  e.action = action;
  return e;
}

SLWInputEvent Key(int32_t code, int32_t repeat) {
  SLWInputEvent e{};
  e.keyCode = code;
  e.repeatCount = repeat;
  return e;
}

std::vector<SLWInputEvent> Queued(SLWInputQueue& q) {
  std::vector<SLWInputEvent> all;
  for (int32_t i = 0; i < q.events.Count(); ++i) all.push_back(*q.events.At(i));
  return all;
}

TEST(DecodeInputMessage, MapsEachMessageToItsActionWhenEnabled) {
  // Shift (4) and Ctrl (8) come from the mouse message's wParam.
  const WPARAM keys = lwos::MK_SHIFT | lwos::MK_CONTROL;
  const LPARAM at = MakeLParam(-5, 300);
  struct Case {
    uint32_t message;
    uint32_t enable;
    WPARAM wParam;
    int result;
    int32_t action;
  };
  const Case cases[] = {
      {lwos::WM_LBUTTONDOWN, kDecodeButtons, keys, 1, kInputLeftDown},
      {lwos::WM_LBUTTONUP, kDecodeButtons, keys, 1, kInputLeftUp},
      {lwos::WM_RBUTTONDOWN, kDecodeButtons, keys, 1, kInputRightDown},
      {lwos::WM_RBUTTONUP, kDecodeButtons, keys, 1, kInputRightUp},
      {lwos::WM_MBUTTONDOWN, kDecodeButtons, keys, 1, kInputMiddleDown},
      {lwos::WM_MBUTTONUP, kDecodeButtons, keys, 1, kInputMiddleUp},
      // The wheel distance is the signed high word of wParam.
      {lwos::WM_MOUSEWHEEL, kDecodeButtons, static_cast<WPARAM>(MakeLParam(keys, 120)), 1,
       kInputWheelForward},
      {lwos::WM_MOUSEWHEEL, kDecodeButtons, static_cast<WPARAM>(MakeLParam(keys, -120)), 1,
       kInputWheelBackward},
      {lwos::WM_MOUSEMOVE, kDecodeMoves, keys, 1, kInputMouseMove},
      // Disabled kinds are no input events.
      {lwos::WM_LBUTTONDOWN, kDecodeMoves | kDecodeKeys, keys, 0, 0},
      {lwos::WM_MOUSEWHEEL, kDecodeMoves, keys, 0, 0},
      {lwos::WM_MOUSEMOVE, kDecodeButtons | kDecodeKeys, keys, 0, 0},
  };
  for (const Case& c : cases) {
    SLWInputEvent e{};
    e.keyCode = 99;  // cleared first, whatever the message
    EXPECT_EQ(DecodeInputMessage(c.message, &e, c.enable, c.wParam, at), c.result) << c.message;
    EXPECT_EQ(e.action, c.action) << c.message;
    EXPECT_EQ(e.keyCode, 0);
    if (c.result == 1) {
      EXPECT_EQ(e.position, static_cast<int32_t>(at)) << c.message;
      EXPECT_EQ(e.modifiers, kInputShift | kInputCtrl) << c.message;
    }
  }
}

TEST(DecodeInputMessage, KeysFocusAndOtherMessages) {
  SLWInputEvent e{};
  // Repeat count: the low 8 bits of the platform's count.
  EXPECT_EQ(DecodeInputMessage(lwos::WM_KEYDOWN, &e, kDecodeKeys, 'G', 0x0022'0103), 1);
  EXPECT_EQ(e.keyCode, 'G');
  EXPECT_EQ(e.repeatCount, 3);
  EXPECT_EQ(e.action, 0);
  EXPECT_EQ(DecodeInputMessage(lwos::WM_KEYDOWN, &e, kDecodeKeys, lwos::VK_CONTROL, 1), 0)
      << "Ctrl alone is no key press";
  EXPECT_EQ(DecodeInputMessage(lwos::WM_KEYDOWN, &e, kDecodeButtons, 'G', 1), 0);
  // Focus changes need no enable bit.
  EXPECT_EQ(DecodeInputMessage(lwos::WM_SETFOCUS, &e, 0, 0, 0), 1);
  EXPECT_EQ(e.focus, kInputFocusGained);
  EXPECT_EQ(DecodeInputMessage(lwos::WM_KILLFOCUS, &e, 0, 0, 0), 1);
  EXPECT_EQ(e.focus, kInputFocusLost);
  // Any other message, with any parameters, is no input event and leaves a cleared event.
  for (uint32_t message : {lwos::WM_PAINT, lwos::WM_KEYUP, lwos::WM_CHAR, lwos::WM_TIMER,
                           lwos::WM_MOUSEHOVER, 0xFFFFFFFFu}) {
    EXPECT_EQ(DecodeInputMessage(message, &e, 0xFFFFFFFFu, ~WPARAM{0}, -1), 0) << message;
    EXPECT_EQ(e.focus, 0);
    EXPECT_EQ(e.position, 0);
  }
  EXPECT_EQ(DecodeInputMessage(lwos::WM_SETFOCUS, nullptr, 0, 0, 0), 0);
}

TEST(QueueInputEvent, MovesMergeUpToTheDistanceLimitAndQueueBeyondIt) {
  struct Case {
    int32_t dx;
    int32_t dy;
    int32_t modifiers;
    int queued;  // entries after the second move
  };
  const Case cases[] = {
      {100, 0, 0, 1},            // 10000: merged into the first
      {100, 100, 0, 1},          // 20000: still merged
      {150, 0, 0, 2},            // 22500: queued
      {101, 100, 0, 2},          // 20201: queued
      {100, 0, kInputShift, 2},  // other modifiers never merge
  };
  for (const Case& c : cases) {
    SLWInputQueue q;
    SLWInputEvent first = Move(10, 20);
    SLWInputEvent second = Move(10 + c.dx, 20 + c.dy, c.modifiers);
    EXPECT_EQ(QueueInputEvent(&first, &q, nullptr, 0), 1);
    EXPECT_EQ(QueueInputEvent(&second, &q, nullptr, 0), 1);
    std::vector<SLWInputEvent> all = Queued(q);
    ASSERT_EQ(static_cast<int>(all.size()), c.queued) << c.dx << "," << c.dy;
    // Either way the newest entry ends at the new position.
    EXPECT_EQ(all.back().position, second.position);
  }
}

TEST(QueueInputEvent, DropsRepeatsAndEmptyEvents) {
  SLWInputQueue q;
  SLWInputEvent none{};
  EXPECT_EQ(QueueInputEvent(&none, &q, nullptr, 0), 0) << "no action, focus or repeat count";
  SLWInputEvent a = Move(5, 5);
  EXPECT_EQ(QueueInputEvent(&a, &q, nullptr, 0), 1);
  EXPECT_EQ(QueueInputEvent(&a, &q, nullptr, 0), 0) << "the same event on the same spot";
  // A move to the last accepted position after another kind of event is dropped too.
  SLWInputEvent focus{};
  focus.focus = kInputFocusGained;
  EXPECT_EQ(QueueInputEvent(&focus, &q, nullptr, 0), 1);
  SLWInputEvent back = Move(5, 5, kInputCtrl);
  EXPECT_EQ(QueueInputEvent(&back, &q, nullptr, 0), 0);
  EXPECT_EQ(q.events.Count(), 2);
  EXPECT_EQ(QueueInputEvent(nullptr, &q, nullptr, 0), 0);
  EXPECT_EQ(QueueInputEvent(&a, nullptr, nullptr, 0), 0);
}

TEST(QueueInputEvent, AnEmptyQueueComparesWithTheLastAcceptedEvent) {
  SLWInputQueue q;
  SLWInputEvent a = Move(5, 5);
  ASSERT_EQ(QueueInputEvent(&a, &q, nullptr, 0), 1);
  q.events.PopFront(1);  // the agent took it
  EXPECT_EQ(QueueInputEvent(&a, &q, nullptr, 0), 0) << "the same as last";
  SLWInputEvent near = Move(6, 5);
  EXPECT_EQ(QueueInputEvent(&near, &q, nullptr, 0), 1) << "nothing to merge into: queued";
  EXPECT_EQ(q.events.Count(), 1);
  EXPECT_EQ(q.ptLast, near.position);
}

TEST(QueueInputEvent, RepeatedKeyPressesAddTheirCounts) {
  SLWInputQueue q;
  SLWInputEvent g = Key('G', 1);
  SLWInputEvent g3 = Key('G', 3);
  SLWInputEvent h = Key('H', 1);
  EXPECT_EQ(QueueInputEvent(&g, &q, nullptr, 0), 1);
  EXPECT_EQ(QueueInputEvent(&g3, &q, nullptr, 0), 1);
  EXPECT_EQ(QueueInputEvent(&h, &q, nullptr, 0), 1);
  std::vector<SLWInputEvent> all = Queued(q);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].repeatCount, 4);
  EXPECT_EQ(all[1].keyCode, 'H');
}

TEST(QueueInputEvent, HeldButtonsCountTheCapture) {
  SLWInputQueue q;
  const struct {
    int32_t action;
    int32_t capture;
    int32_t held;
  } steps[] = {
      {kInputLeftDown, 1, 1},
      {kInputLeftDown, 1, 1},  // a second press of a held button holds nothing more
      {kInputRightDown, 2, 3},
      {kInputMiddleUp, 2, 3},  // a release of a button not held
      {kInputLeftUp, 1, 2},
      {kInputRightUp, 0, 0},
  };
  int32_t x = 0;
  for (const auto& s : steps) {
    SLWInputEvent e = Button(s.action, x += 3, 0);  // a new spot each time: never dropped
    EXPECT_EQ(QueueInputEvent(&e, &q, nullptr, 0), 1);
    EXPECT_EQ(q.qCapture, s.capture) << s.action;
    EXPECT_EQ(q.fHeld, s.held) << s.action;
  }
  // A press and a release on one spot: two entries, the capture back at 0.
  SLWInputQueue same;
  SLWInputEvent down = Button(kInputLeftDown, 7, 7);
  SLWInputEvent up = Button(kInputLeftUp, 7, 7);
  EXPECT_EQ(QueueInputEvent(&down, &same, nullptr, 0), 1);
  EXPECT_EQ(QueueInputEvent(&up, &same, nullptr, 0), 1);
  EXPECT_EQ(same.events.Count(), 2);
  EXPECT_EQ(same.qCapture, 0);
  same.Reset();
  EXPECT_EQ(same.events.Count(), 0);
  EXPECT_EQ(same.ptLast, 0);
}

TEST(DisplayWindow, ClientGeometryAndOffsets) {
  SLWDisplayWindow w;
  EXPECT_EQ(w.bFlag, 1);
  EXPECT_FLOAT_EQ(w.fAspect, 1.0f);
  w.SetClientRect(lwos::RECT{10, 20, 410, 320});
  EXPECT_EQ(w.xClient, 10);
  EXPECT_EQ(w.wClient, 400);
  EXPECT_EQ(w.hClient, 300);
  EXPECT_FLOAT_EQ(w.fAspect, 400.0f / 300.0f);
  w.SetClientRect(lwos::RECT{10, 20, 5, 20});
  EXPECT_EQ(w.wClient, 0);
  EXPECT_FLOAT_EQ(w.fAspect, 0.0f) << "no height: aspect 0 from a rectangle";
  EXPECT_EQ(w.SetClientSize(1, 2, 64, 0), 1);
  EXPECT_FLOAT_EQ(w.fAspect, 1.0f) << "no height: aspect 1 from a size";

  SLWClientRectSet r{{5, 6, 105, 86}, {1, 2, 101, 82}, {100, 200, 500, 600}};
  int32_t x = 0, y = 0, width = 0, height = 0;
  EXPECT_EQ(OffsetClientRect(&r, &x, &y, &width, &height), 1);
  EXPECT_EQ(x, 104);
  EXPECT_EQ(y, 204);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 400);
  r.a.right = -1000;
  EXPECT_EQ(OffsetClientRect(&r, &x, &y, &width, &height), 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(OffsetClientRect(nullptr, &x, &y, &width, &height), 0);
}

TEST(DisplayWindow, RefusedCreationAndAttachLeaveTheRecordClosed) {
  SLWDisplayWindow w;
  const int32_t block[7] = {0x02, 0x02, 0, 0, 0, 320, 200};
  lwos::HINSTANCE instance = lwos::GetModuleHandle(nullptr);
  EXPECT_EQ(CreateDxOutputWindow(nullptr, &w, block, nullptr), 0);
  EXPECT_EQ(CreateOutputWindow(instance, nullptr, &w, "", block), 0);
  EXPECT_EQ(CreateOutputWindow(instance, nullptr, &w, nullptr, block), 0);
  // Without a native window back-end the platform refuses the window.
  lwos::NativeWindowCreator creator = lwos::SetNativeWindowCreator(nullptr);
  EXPECT_EQ(CreateDxOutputWindow(instance, &w, block, nullptr), -1);
  lwos::SetNativeWindowCreator(creator);
  EXPECT_EQ(w.hWnd, nullptr);
  EXPECT_EQ(w.bOwned, 0);
  EXPECT_EQ(w.rcWindow[2], 0);
  EXPECT_EQ(w.Attach(nullptr, 1), 0);
  EXPECT_EQ(StartMouseTracking(&w, kTrackHover | kTrackLeave), 0) << "no handle";
  EXPECT_EQ(StopMouseTracking(&w, kTrackHover), 0);
}

}  // namespace
}  // namespace lw
