/*
 * Checks that a pacer wakes on the shared frame boundaries, skips missed frames, falls back to
 * tick counts and ends its wait on the stop event. With FakeFrameTime a wait moves the clock by
 * the time asked for, so the recorded waits and the final counter show which boundary was chosen.
 * The tests at the end use the platform clock, a real message queue and a second thread, with
 * frames so long that a normal timeout cannot be mistaken for an early end.
 */
#include "core/runtime/frame/frame_pacer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/runtime/frame/fake_frame_time_test_support.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// 25 frames per second on a 10 MHz counter: 400000 counts (40 ms) per frame.
constexpr int64_t kFrame = 400'000;
constexpr int64_t kReference = 1'000'000;

SLWFrameClockParam Params(int64_t frequency = 10'000'000, double fps = 25.0) {
  SLWFrameClockParam param;
  param.Reset();
  param.counterFrequency = frequency;
  param.counterFrequencyDouble = static_cast<double>(frequency);
  param.referenceCounter = kReference;
  param.referenceTickCount = 5'000;
  param.fps = fps;
  return param;
}

class SLWFramePacerTest : public ::testing::Test {
 protected:
  // Declared before the pacer and so destroyed after it, because a started pacer keeps a pointer
  // to its time source.
  FakeFrameTime time;
  SLWFramePacer pacer;
};

TEST_F(SLWFramePacerTest, StartsOnTheFirstBoundaryFromNowInCounterMode) {
  // One count past boundary 3: 1,200,001 / 400,000 is just above 3, and rounding up gives frame 4.
  time.counter = kReference + 3 * kFrame + 1;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  EXPECT_EQ(pacer.running, 1);
  EXPECT_EQ(pacer.tickMode, 0);
  EXPECT_NE(pacer.stopEvent, nullptr);
  EXPECT_EQ(pacer.timeBaseFrequency, 1e7);
  EXPECT_EQ(pacer.countsPerFrame, 400'000.0);
  EXPECT_EQ(pacer.lateTolerance, 600'001);
  EXPECT_EQ(pacer.reference, kReference);
  EXPECT_EQ(pacer.frameNumber, 4.0);
  EXPECT_EQ(pacer.due, kReference + 4 * kFrame);
  EXPECT_EQ(pacer.param.fps, 25.0);
}

TEST_F(SLWFramePacerTest, WaitsReturnOnEveryBoundary) {
  time.counter = kReference + 10 * kFrame;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  for (int i = 1; i <= 3; ++i) {
    // WaitNextFrame steps the frame number before computing the due time, so the first wait is for
    // frame 11, not for frame 10 where Start stood.
    ASSERT_EQ(pacer.WaitNextFrame(), 1);
    EXPECT_EQ(time.counter, kReference + (10 + i) * kFrame);
  }
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{40, 40, 40}));
}

TEST_F(SLWFramePacerTest, ALateLoopResumesAtTheFirstBoundaryAfterNow) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  ASSERT_EQ(pacer.WaitNextFrame(), 1);      // frame 1
  time.counter += 3 * kFrame + kFrame / 5;  // the loop comes back 3.2 frames late
  time.waits.clear();
  // The clock is now 4.2 frames after the reference. Frame 2 is 880,000 counts overdue, so the
  // number is recomputed as ceil(4.2) = 5, which lies 320,000 counts or 32 ms ahead.
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_EQ(pacer.frameNumber, 5.0);
  EXPECT_EQ(time.counter, kReference + 5 * kFrame);
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{32}));  // one wait, for the rest of frame 4
}

TEST_F(SLWFramePacerTest, ADueTimeBeyondOneAndAHalfFramesIsRecomputed) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  pacer.reference = time.counter + 5 * kFrame + kFrame / 2;  // the reference moved ahead
  // Frame 1 would now be due in 6.5 frames, above the tolerance of 600,001 counts. The clock
  // stands 5.5 frames before the new reference, and ceil(-5.5) = -5 is due in half a frame, 20 ms.
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_EQ(pacer.frameNumber, -5.0);
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{20}));
  EXPECT_EQ(time.counter, pacer.due);
}

TEST_F(SLWFramePacerTest, ADueTimeOfNowReturnsAtOnce) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  time.counter = kReference + kFrame;  // exactly on the next boundary
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_TRUE(time.waits.empty());
}

TEST_F(SLWFramePacerTest, AnotherMachinesCounterFrequencyMeansTickCountMode) {
  struct Case {
    const char* what;
    int64_t paramFrequency;
    bool machineCounter;
  };
  for (const Case& c :
       {Case{"other frequency", 3'579'545, true}, Case{"no counter", 10'000'000, false}}) {
    SCOPED_TRACE(c.what);
    FakeFrameTime clock;
    clock.hasCounter = c.machineCounter;
    clock.tickBase = 5'000;  // the reference tick count of the parameters
    clock.Advance(1'000);
    SLWFramePacer ticks;
    // The ticks read 6,000 against a reference of 5,000, so 1,000 ms / 40 ms puts Start at frame
    // 25. The wait is then for frame 26, due at 5,000 + 26 x 40 = 6,040.
    ASSERT_EQ(ticks.Start(Params(c.paramFrequency), clock), 1);
    EXPECT_EQ(ticks.tickMode, 1);
    EXPECT_EQ(ticks.timeBaseFrequency, 1000.0);
    EXPECT_EQ(ticks.countsPerFrame, 40.0);
    EXPECT_EQ(ticks.reference, 5'000);
    EXPECT_EQ(ticks.now, 6'000);
    EXPECT_EQ(ticks.frameNumber, 25.0);
    ASSERT_EQ(ticks.WaitNextFrame(), 1);
    EXPECT_EQ(clock.waits, (std::vector<uint32_t>{40}));
    EXPECT_EQ(clock.TickCount(), 6'040u);
  }
}

TEST_F(SLWFramePacerTest, TickCountModeSurvivesTheWrapOfTheTickCount) {
  time.hasCounter = false;
  time.tickBase = 0xFFFFFFFFu - 100;  // wraps 101 ms from now
  SLWFrameClockParam param = Params();
  param.referenceTickCount = time.tickBase;
  ASSERT_EQ(pacer.Start(param, time), 1);
  // The third wait crosses the wrap and ends at tick 19. The unsigned difference from the
  // reference tick is still 120, so the pacer's time keeps rising and frame 3 is met.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(pacer.WaitNextFrame(), 1) << i;
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{40, 40, 40, 40, 40}));
  EXPECT_EQ(pacer.frameNumber, 5.0);
}

TEST_F(SLWFramePacerTest, InvalidParametersLeaveThePacerReset) {
  struct Case {
    int64_t frequency;
    double fps;
  };
  for (const Case& c : {Case{0, 25.0}, Case{10'000'000, 0.0}, Case{10'000'000, 1500.0}}) {
    // Each bad case meets a running pacer, since Start must stop the old run even when it then
    // refuses the new parameters.
    ASSERT_EQ(pacer.Start(Params(), time), 1);
    EXPECT_EQ(pacer.Start(Params(c.frequency, c.fps), time), 0) << c.frequency << " " << c.fps;
    EXPECT_EQ(pacer.running, 0);
    EXPECT_EQ(pacer.stopEvent, nullptr);
    EXPECT_EQ(pacer.param.fps, 29.97);
    EXPECT_EQ(pacer.WaitNextFrame(), 0);
  }
}

TEST_F(SLWFramePacerTest, RestartFromItsOwnParameters) {
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  // Start has to copy the argument before it stops the pacer; the reset would otherwise clear the
  // frequency and make the parameters invalid.
  EXPECT_EQ(pacer.Start(pacer.param, time), 1);
  EXPECT_EQ(pacer.param.fps, 25.0);
}

TEST_F(SLWFramePacerTest, MessagesAreDispatchedAndTheWaitGoesOnForTheRest) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  time.pendingMessages = 1;
  time.messageAfterMs = 10;
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_EQ(time.pumps, 1);
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{40, 30}));
  EXPECT_EQ(time.counter, kReference + kFrame);
}

TEST_F(SLWFramePacerTest, AfterAQuitMessageOnlyTheStopEventIsWaitedFor) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  time.pendingMessages = 1;  // the quit stays queued
  time.messageAfterMs = 10;
  time.quitOnPump = true;
  // The message stays pending, so a second wait that still woke for messages would end after 10 ms
  // again and the list would read 40, 30, 20, 10.
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_EQ(time.pumps, 1);
  EXPECT_EQ(time.waits, (std::vector<uint32_t>{40, 30}));
  EXPECT_EQ(time.counter, kReference + kFrame);
}

TEST_F(SLWFramePacerTest, TheStopEventOrAFailedWaitEndsTheWait) {
  time.counter = kReference;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  time.stopOnWait = 0;
  EXPECT_EQ(pacer.WaitNextFrame(), 0);
  EXPECT_EQ(pacer.running, 1);  // the owner stops the pacer

  // The old event is manual reset and stays signalled, so waits can only run again after Start has
  // replaced it.
  ASSERT_EQ(pacer.Start(Params(), time), 1);  // a fresh stop event
  time.stopOnWait = -1;
  time.failWaits = true;
  EXPECT_EQ(pacer.WaitNextFrame(), 0);

  pacer.Stop();
  EXPECT_EQ(pacer.stopEvent, nullptr);
  EXPECT_EQ(pacer.running, 0);
  EXPECT_EQ(pacer.WaitNextFrame(), 0);
}

TEST_F(SLWFramePacerTest, PacersFromTheSameParametersMeetTheSameBoundaries) {
  time.counter = kReference + 7 * kFrame + 10'000;
  SLWFramePacer other;
  ASSERT_EQ(pacer.Start(Params(), time), 1);
  time.counter += kFrame / 4;
  ASSERT_EQ(other.Start(Params(), time), 1);
  // This pacer started at frame 8 and steps to 9, but 9 is 690,000 counts away, beyond the
  // tolerance, so it falls back to frame 8 after 29 ms. The other one then steps from 8 to 9,
  // exactly 400,000 counts later.
  ASSERT_EQ(pacer.WaitNextFrame(), 1);
  EXPECT_EQ((time.counter - kReference) % kFrame, 0);
  ASSERT_EQ(other.WaitNextFrame(), 1);
  EXPECT_EQ((time.counter - kReference) % kFrame, 0);
  EXPECT_EQ(other.due, time.counter);
}

// --- on the real clock and message queue
// ----------------------------------------------------------

// Parameters whose frames last 100 s, so that a wait can only end early through the stop event.
SLWFrameClockParam SlowParamsOfThisMachine() {
  SLWFrameClockParam param;
  param.Reset();
  EXPECT_TRUE(lwos::QueryPerformanceFrequency(&param.counterFrequency));
  EXPECT_TRUE(lwos::QueryPerformanceCounter(&param.referenceCounter));
  // counterFrequencyDouble stays 0 here, because neither IsValid nor Start reads it.
  param.referenceTickCount = lwos::GetTickCount();
  param.fps = 0.01;
  return param;
}

constexpr uint32_t kStopMessage = lwos::WM_USER + 7;
struct PacerWindowState {
  lwos::HANDLE stopEvent = nullptr;
  int received = 0;
};
// A window procedure gets no pointer to the test's locals, so the event and the count are shared
// through this global.
PacerWindowState pacerWindowState;

lwos::LRESULT PacerWindowProcedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                   lwos::LPARAM lParam) {
  if (message == kStopMessage) {
    ++pacerWindowState.received;
    // This runs on the waiting thread, inside PumpMessages. The pacer then waits again, finds the
    // event signalled and returns 0.
    lwos::SetEvent(pacerWindowState.stopEvent);
    return 0;
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

TEST(SLWFramePacerRealTimeTest, DispatchesWindowMessagesWhileWaiting) {
  lwos::WNDCLASS windowClass{};
  windowClass.lpfnWndProc = PacerWindowProcedure;
  windowClass.lpszClassName = "LwFramePacerTestWindow";
  ASSERT_NE(lwos::RegisterClass(&windowClass), 0);
  lwos::HWND window = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                           lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  SLWFramePacer pacer;
  ASSERT_EQ(pacer.Start(SlowParamsOfThisMachine()), 1);
  EXPECT_EQ(pacer.tickMode, 0);
  // Set after Start, which creates the event, and before the message that makes the window
  // procedure use it.
  pacerWindowState = {pacer.stopEvent, 0};
  ASSERT_TRUE(lwos::PostMessage(window, kStopMessage, 0, 0));
  // The window procedure runs inside the wait and signals the stop event, which ends it.
  EXPECT_EQ(pacer.WaitNextFrame(), 0) << "the wait was not ended by the dispatched message";
  EXPECT_EQ(pacerWindowState.received, 1);

  pacer.Stop();
  // The window goes first, since a class cannot be unregistered while a window of it exists.
  EXPECT_TRUE(lwos::DestroyWindow(window));
  EXPECT_TRUE(lwos::UnregisterClass(windowClass.lpszClassName, nullptr));
}

TEST(SLWFramePacerRealTimeTest, TheOwnerEndsAPendingWaitWithTheStopEvent) {
  SLWFramePacer pacer;
  ASSERT_EQ(pacer.Start(SlowParamsOfThisMachine()), 1);
  // The handle is copied so that the thread never touches the pacer. The event stays signalled
  // once set, so the result is the same whether the thread runs before or during the wait.
  lwos::HANDLE stop = pacer.stopEvent;
  std::thread owner([stop] { lwos::SetEvent(stop); });
  EXPECT_EQ(pacer.WaitNextFrame(), 0);
  // Joined while the pacer still exists, because its destructor closes the handle the thread uses.
  owner.join();
}

}  // namespace
}  // namespace lw
