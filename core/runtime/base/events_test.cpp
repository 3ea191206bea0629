#include "core/runtime/base/events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "core/runtime/base/global_close_event.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lw {
namespace {

// Every wait a test thread makes ends by itself within this time, so a broken primitive shows as
// a failed expectation rather than a hung test.
constexpr uint32_t kGenerousMs = 20000;

// Fires the close event or an owner's halt event, and resets both whatever the test's outcome.
class ReleaseEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(GlobalCloseEvent, nullptr) << "the close event is created when the library loads";
    halt_ = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
    ASSERT_NE(halt_, nullptr);
  }
  void TearDown() override {
    lwos::ResetEvent(GlobalCloseEvent);
    lwos::CloseHandle(halt_);
  }
  lwos::HANDLE halt_ = nullptr;
};

// --- SLWEvent ------------------------------------------------------------------------------------

TEST(SLWEventTest, UninitialisedEventAnswersWithoutTouchingAnything) {
  SLWEvent event;
  EXPECT_EQ(event.state, 0);
  EXPECT_EQ(event.event, nullptr);
  EXPECT_EQ(event.autoReset, 1);
  EXPECT_EQ(event.Wait(0), -2);
  EXPECT_EQ(event.Set(), -2);
  EXPECT_EQ(event.Reset(), 0);
  EXPECT_EQ(event.Close(), 1);
  EXPECT_EQ(event.state, 0);
}

TEST(SLWEventTest, AutoResetEventIsTakenByAWaitAndFreedBySet) {
  SLWEvent event;
  ASSERT_EQ(event.Init(/*manualReset=*/false), 1);
  EXPECT_EQ(event.autoReset, 1);
  EXPECT_EQ(event.state, 1);
  EXPECT_EQ(event.Init(false), 0) << "a second Init changes nothing";
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.state, 2);
  EXPECT_EQ(event.Wait(0), 0) << "taken: a second wait times out";
  EXPECT_EQ(event.Set(), 1);
  EXPECT_EQ(event.state, 1);
  EXPECT_EQ(event.Reset(), 1);
  EXPECT_EQ(event.Wait(0), 0);
  EXPECT_EQ(event.Close(), 1);
  EXPECT_EQ(event.state, 0);
  EXPECT_EQ(event.event, nullptr);
  EXPECT_EQ(event.autoReset, 1);
}

TEST(SLWEventTest, ManualResetEventStaysFreeAndSignalled) {
  SLWEvent event;
  ASSERT_EQ(event.Init(/*manualReset=*/true), 1);
  EXPECT_EQ(event.autoReset, 0);
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.state, 1);
  EXPECT_EQ(event.Reset(), 1);
  EXPECT_EQ(event.Wait(0), 0);
  EXPECT_EQ(event.Set(), 1);
  EXPECT_EQ(event.Wait(0), 1);
  EXPECT_EQ(event.Close(), 1);
  EXPECT_EQ(event.Init(true), 1) << "a closed event can be initialised again";
}

TEST(SLWEventTest, AutoResetEventExcludesOtherThreads) {
  SLWEvent lock;
  ASSERT_EQ(lock.Init(false), 1);
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  int counter = 0;  // guarded by the event alone
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::future<int>> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < kRounds; ++i) {
        if (lock.Wait(kGenerousMs) != 1) return -1;
        if (inside.fetch_add(1) != 0) overlap = true;
        ++counter;
        inside.fetch_sub(1);
        lock.Set();
      }
      return 1;
    }));
  }
  for (auto& worker : workers) EXPECT_EQ(worker.get(), 1);
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, kThreads * kRounds);
}

// --- SLWWaitEvent --------------------------------------------------------------------------------

TEST(SLWWaitEventTest, UninitialisedWaitEventAnswersWithoutTouchingAnything) {
  SLWWaitEvent wait;
  EXPECT_EQ(wait.state, 0);
  EXPECT_EQ(wait.handleCount, 0);
  EXPECT_EQ(wait.ownIndex, -1);
  EXPECT_EQ(wait.messageIndex, -1);
  EXPECT_EQ(wait.Wait(0), -2);
  EXPECT_EQ(wait.Set(), -2);
  EXPECT_FALSE(wait.IsValid());
  EXPECT_FALSE(wait.IsTaken());
  EXPECT_EQ(wait.Close(), 1);
}

TEST_F(ReleaseEventTest, WaitListPutsTheExtraHandleAndTheCloseEventBeforeTheOwnEvent) {
  SLWWaitEvent plain;
  ASSERT_EQ(plain.Init(nullptr), 1);
  EXPECT_EQ(plain.handleCount, 2);
  EXPECT_EQ(plain.ownIndex, 1);
  EXPECT_EQ(plain.messageIndex, 2);
  EXPECT_EQ(plain.waitList[1], plain.event);

  SLWWaitEvent owned;
  ASSERT_EQ(owned.Init(halt_), 1);
  EXPECT_EQ(owned.handleCount, 3);
  EXPECT_EQ(owned.ownIndex, 2);
  EXPECT_EQ(owned.messageIndex, 3);
  EXPECT_EQ(owned.waitList[2], owned.event);

  lwos::HANDLE before = owned.event;
  EXPECT_EQ(owned.Init(nullptr), 0);
  EXPECT_EQ(owned.event, before);
  EXPECT_EQ(owned.handleCount, 3);

  EXPECT_EQ(owned.Close(), 1);
  EXPECT_EQ(owned.state, 0);
  EXPECT_EQ(owned.event, nullptr);
  EXPECT_EQ(owned.handleCount, 0);
  EXPECT_EQ(owned.ownIndex, -1);
  EXPECT_EQ(owned.messageIndex, -1);
  for (lwos::HANDLE handle : owned.waitList) EXPECT_EQ(handle, nullptr);
}

TEST(SLWWaitEventTest, WaitTakesAndSetFrees) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(nullptr), 1);
  EXPECT_TRUE(wait.IsValid());
  EXPECT_FALSE(wait.IsTaken());
  EXPECT_EQ(wait.Wait(0), 1);
  EXPECT_TRUE(wait.IsTaken());
  EXPECT_EQ(wait.Wait(0), 0) << "taken: the wait times out";
  EXPECT_TRUE(wait.IsTaken());
  EXPECT_EQ(wait.Set(), 1);
  EXPECT_FALSE(wait.IsTaken());
  EXPECT_TRUE(wait.IsValid());
  EXPECT_EQ(wait.Wait(0), 1);
}

TEST(SLWWaitEventTest, SetFromAnotherThreadReleasesAWaiter) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(nullptr), 1);
  ASSERT_EQ(wait.Wait(0), 1);
  auto waiter = std::async(std::launch::async, [&] { return wait.Wait(kGenerousMs); });
  EXPECT_EQ(wait.Set(), 1);
  EXPECT_EQ(waiter.get(), 1);
  EXPECT_TRUE(wait.IsTaken());
}

// Which event releases the waits: the process-wide close event or the owner's halt event.
enum class Releaser { kCloseEvent, kHaltEvent };

class WaitEventReleaseTest : public ReleaseEventTest,
                             public ::testing::WithParamInterface<Releaser> {
 protected:
  void Fire() { lwos::SetEvent(GetParam() == Releaser::kCloseEvent ? GlobalCloseEvent : halt_); }
};

TEST_P(WaitEventReleaseTest, ReleasesBlockedAndLaterWaitsWithMinusOne) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(halt_), 1);
  ASSERT_EQ(wait.Wait(0), 1);
  std::vector<std::future<int>> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(std::async(std::launch::async, [&] { return wait.Wait(kGenerousMs); }));
  }
  Fire();
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), -1);
  EXPECT_EQ(wait.Wait(kGenerousMs), -1) << "a later wait returns at once";
  EXPECT_TRUE(wait.IsTaken()) << "the hold of the first taker stays";
}

TEST_P(WaitEventReleaseTest, WinsOverTheOwnEventSignalledAtTheSameTime) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(halt_), 1);
  Fire();
  EXPECT_EQ(wait.Wait(0), -1);
  EXPECT_FALSE(wait.IsTaken());
  lwos::ResetEvent(GlobalCloseEvent);
  lwos::ResetEvent(halt_);
  EXPECT_EQ(wait.Wait(0), 1) << "the own event was not claimed by the released wait";
}

INSTANTIATE_TEST_SUITE_P(Releasers, WaitEventReleaseTest,
                         ::testing::Values(Releaser::kCloseEvent, Releaser::kHaltEvent),
                         [](const ::testing::TestParamInfo<Releaser>& info) {
                           return info.param == Releaser::kCloseEvent ? "CloseEvent" : "HaltEvent";
                         });

TEST_F(ReleaseEventTest, WaitEventOutlivesItsOwnersHaltEventHandle) {
  SLWWaitEvent wait;
  lwos::HANDLE halt = lwos::CreateEvent(true, false);
  ASSERT_EQ(wait.Init(halt), 1);
  ASSERT_EQ(wait.Wait(0), 1);
  lwos::CloseHandle(halt);
  EXPECT_EQ(wait.Wait(0), 0) << "the wait list keeps its own reference";
  EXPECT_EQ(wait.Close(), 1);
}

// --- SLWCompletion -------------------------------------------------------------------------------

TEST(SLWCompletionTest, WithoutEventEveryOperationAnswersMinusOne) {
  SLWCompletion completion;
  EXPECT_EQ(completion.event, nullptr);
  EXPECT_EQ(completion.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(completion.result, 0);
  EXPECT_EQ(completion.Reset(), -1);
  EXPECT_EQ(completion.Wait(), -1);
  EXPECT_EQ(completion.Signal(7), -1);
  EXPECT_EQ(completion.result, -1) << "a signal without event stores -1";
  EXPECT_EQ(completion.EnsureEvent(), 1);
  EXPECT_NE(completion.event, nullptr);
  lwos::HANDLE made = completion.event;
  EXPECT_EQ(completion.EnsureEvent(), 1);
  EXPECT_EQ(completion.event, made) << "an existing event is kept";
}

TEST(SLWCompletionTest, CreateInitAndCloseSetTheFields) {
  int owner = 0;
  int request = 0;
  SLWCompletion completion;
  completion.Create(&owner);
  ASSERT_NE(completion.event, nullptr);
  EXPECT_EQ(completion.tag, &owner);
  EXPECT_EQ(completion.payload, nullptr);
  EXPECT_EQ(completion.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(completion.result, 0);

  completion.payload = &request;
  completion.timeout = 5;
  completion.result = 3;
  completion.Init();
  EXPECT_NE(completion.event, nullptr);
  EXPECT_EQ(completion.tag, nullptr);
  EXPECT_EQ(completion.payload, nullptr);
  EXPECT_EQ(completion.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(completion.result, 0);

  completion.tag = &owner;
  completion.result = 9;
  EXPECT_EQ(completion.Close(), 1);
  EXPECT_EQ(completion.event, nullptr);
  EXPECT_EQ(completion.tag, nullptr);
  EXPECT_EQ(completion.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(completion.result, 0);
}

TEST(SLWCompletionTest, ReceiverSignalReleasesThePosterWithTheResult) {
  SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = 0;
  EXPECT_EQ(completion.Wait(), 0) << "not signalled yet";
  completion.timeout = kGenerousMs;
  auto receiver = std::async(std::launch::async, [&] { return completion.Signal(42); });
  EXPECT_EQ(completion.Wait(), 1);
  EXPECT_EQ(completion.result, 42);
  EXPECT_EQ(receiver.get(), 1);
  EXPECT_EQ(completion.Wait(), 1) << "manual reset: stays signalled";

  EXPECT_EQ(completion.Reset(), 1);
  EXPECT_EQ(completion.result, 0);
  completion.timeout = 0;
  EXPECT_EQ(completion.Wait(), 0) << "a reset completion waits for the next signal";
}

// --- pumping waits ---------------------------------------------------------------------------

constexpr uint32_t kRecordMessage = lwos::WM_USER + 1;  // counted, then `dispatched` is set
constexpr uint32_t kSignalMessage = lwos::WM_USER + 2;  // signals the completion in lParam

// A hidden window on the test thread that counts what it is given.
class PumpingWaitTest : public ::testing::Test {
 protected:
  static constexpr const char* kClassName = "lw.events_test.pump";

  void SetUp() override {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = kClassName;
    ASSERT_NE(lwos::RegisterClass(&windowClass), 0);
    dispatched_ = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
    ASSERT_NE(dispatched_, nullptr);
    window_ = lwos::CreateWindowEx(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                   lwos::GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    lwos::SetWindowLongPtr(window_, lwos::GWLP_USERDATA, reinterpret_cast<lwos::LONG_PTR>(this));
  }
  void TearDown() override {
    lwos::ResetEvent(GlobalCloseEvent);
    if (window_ != nullptr) lwos::DestroyWindow(window_);
    lwos::UnregisterClass(kClassName, lwos::GetModuleHandle(nullptr));
    if (dispatched_ != nullptr) lwos::CloseHandle(dispatched_);
    DispatchPendingMessages();
  }

  static lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
    auto* self =
        reinterpret_cast<PumpingWaitTest*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    if (self != nullptr && message == kRecordMessage) {
      ++self->recorded_;
      lwos::SetEvent(self->dispatched_);
      return 0;
    }
    if (self != nullptr && message == lwos::WM_TIMER) {
      self->timerAt_ = std::chrono::steady_clock::now();
      lwos::KillTimer(window, wParam);
      return 0;
    }
    if (self != nullptr && message == kSignalMessage) {
      ++self->recorded_;
      reinterpret_cast<SLWCompletion*>(lParam)->Signal(static_cast<int32_t>(wParam));
      return 0;
    }
    return lwos::DefWindowProc(window, message, wParam, lParam);
  }

  // Posts a message to the window and a thread message to this thread, waits until the window
  // procedure has run, then calls release.
  template <typename Release>
  std::future<bool> PostThenRelease(Release release) {
    uint32_t thread = lwos::GetCurrentThreadId();
    return std::async(std::launch::async, [this, thread, release] {
      if (!lwos::PostThreadMessage(thread, kRecordMessage, 0, 0)) return false;
      if (!lwos::PostMessage(window_, kRecordMessage, 0, 0)) return false;
      if (lwos::WaitForSingleObject(dispatched_, kGenerousMs) != lwos::WAIT_OBJECT_0) return false;
      release();
      return true;
    });
  }

  lwos::HWND window_ = nullptr;
  lwos::HANDLE dispatched_ = nullptr;
  int recorded_ = 0;  // touched on the test thread only
  // When WM_TIMER was dispatched.
  std::optional<std::chrono::steady_clock::time_point> timerAt_;
};

TEST(PumpingWaitMisuseTest, UninitialisedObjectsAnswerWithoutWaiting) {
  SLWWaitEvent wait;
  EXPECT_EQ(wait.WaitPumping(0), -2);
  SLWCompletion completion;
  EXPECT_EQ(completion.WaitPumping(), -1);
}

TEST_F(PumpingWaitTest, WaitEventDispatchesMessagesAndReturnsOnItsEvent) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(nullptr), 1);
  ASSERT_EQ(wait.Wait(0), 1);
  auto helper = PostThenRelease([&] { wait.Set(); });
  EXPECT_EQ(wait.WaitPumping(kGenerousMs), 1);
  EXPECT_TRUE(helper.get()) << "the window message was not dispatched during the wait";
  EXPECT_TRUE(wait.IsTaken());
  EXPECT_EQ(recorded_, 1);
  EXPECT_FALSE(lwos::HasPendingMessages()) << "the thread message was removed too";
}

TEST_F(PumpingWaitTest, WaitEventPumpingIsReleasedByTheCloseEvent) {
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(nullptr), 1);
  ASSERT_EQ(wait.Wait(0), 1);
  EXPECT_EQ(wait.WaitPumping(0), 0);
  auto helper = PostThenRelease([] { lwos::SetEvent(GlobalCloseEvent); });
  EXPECT_EQ(wait.WaitPumping(kGenerousMs), -1);
  EXPECT_TRUE(helper.get());
  EXPECT_EQ(recorded_, 1);
}

TEST_F(PumpingWaitTest, CompletionSignalledByADispatchedMessageEndsTheWait) {
  SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kGenerousMs;
  ASSERT_TRUE(
      lwos::PostMessage(window_, kSignalMessage, 7, reinterpret_cast<lwos::LPARAM>(&completion)));
  EXPECT_EQ(completion.WaitPumping(), 1);
  EXPECT_EQ(completion.result, 7);
  EXPECT_EQ(recorded_, 1);
}

TEST_F(PumpingWaitTest, CompletionDispatchesMessagesAndReturnsOnItsSignal) {
  SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = 0;
  EXPECT_EQ(completion.WaitPumping(), 0);
  completion.timeout = kGenerousMs;
  auto helper = PostThenRelease([&] { completion.Signal(3); });
  EXPECT_EQ(completion.WaitPumping(), 1);
  EXPECT_TRUE(helper.get());
  EXPECT_EQ(completion.result, 3);
  EXPECT_EQ(recorded_, 1);
}

TEST_F(PumpingWaitTest, AWaitRestartedAfterMessagesStillWaitsItsFullTimeOut) {
  // A timer message arrives part way through each wait; after dispatching it the wait starts
  // again and must still time out no earlier than the full time-out after the message.
  constexpr uint32_t kTimeoutMs = 150;
  constexpr uint32_t kTimerMs = 50;
  SLWWaitEvent wait;
  ASSERT_EQ(wait.Init(nullptr), 1);
  ASSERT_EQ(wait.Wait(0), 1);  // taken: only the time-out can end the waits below
  SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kTimeoutMs;
  struct Case {
    const char* name;
    std::function<int()> wait;
  };
  const Case cases[] = {
      {"SLWWaitEvent::WaitPumping", [&] { return wait.WaitPumping(kTimeoutMs); }},
      {"SLWCompletion::WaitPumping", [&] { return completion.WaitPumping(); }},
      {"WaitForWaitListPumping",
       [&] {
         return WaitForWaitListPumping(wait.waitList, wait.handleCount, wait.ownIndex, kTimeoutMs);
       }},
  };
  for (const Case& c : cases) {
    timerAt_.reset();
    ASSERT_NE(lwos::SetTimer(window_, 1, kTimerMs, nullptr), 0u);
    EXPECT_EQ(c.wait(), 0) << c.name;
    const auto end = std::chrono::steady_clock::now();
    ASSERT_TRUE(timerAt_.has_value()) << c.name << ": the timer message was not dispatched";
    EXPECT_GE(end - *timerAt_, std::chrono::milliseconds(kTimeoutMs))
        << c.name << ": the wait after the message was shorter than its time-out";
  }
}

}  // namespace
}  // namespace lw
