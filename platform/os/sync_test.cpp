/*
 * Exercises events, single and multiple waits, handle lifetime and the last-error word, using real
 * threads where a wait has to block. Checks of the current state use a zero time-out, while waits
 * that are expected to succeed across threads use a long one, so a lost wake-up shows as a failed
 * result instead of a hang. AwaitWaiter and IsSet read the state word behind a handle, which lets
 * a test order its steps against another thread without sleeping. Threads are joined before their
 * results are read and, unless closing during a wait is the point, before their handles are
 * closed.
 */
#include "platform/os/sync.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/os/internal/kernel_object.h"
#include "platform/os/threads.h"

namespace lwos {
namespace {

constexpr uint32_t kLong = 10'000;  // generous: only a broken wait ever runs into it

// Spins (yielding) until another thread is registered in a wait on the event.
void AwaitWaiter(HANDLE event) {
  // The handle must be live, since the looked-up object is used without a null check. The loop has
  // no time-out of its own: it ends only once some thread has registered as a waiter.
  const KernelObject* o = detail::ObjectFromHandle(event);
  while (!(o->state.load() & KernelObject::kHasWaiters)) std::this_thread::yield();
}

// Tests the signalled bit directly, so an auto-reset event is not taken by the look. The handle
// must be live here too.
bool IsSet(HANDLE event) {
  return detail::ObjectFromHandle(event)->state.load() & KernelObject::kSignaled;
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  HANDLE e = CreateEvent(true, false);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // Passes again because the first wait took nothing; an auto-reset event would time out here.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(e));
}

TEST(Events, AutoResetIsTakenByOneWait) {
  HANDLE e = CreateEvent(false, true);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  SetEvent(e);  // setting twice still lets only one wait through
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Events, IsEventSignaledReadsTheStateWithoutTakingIt) {
  HANDLE manual = CreateEvent(true, false);
  HANDLE automatic = CreateEvent(false, true);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_FALSE(IsEventSignaled(manual));
  SetEvent(manual);
  EXPECT_TRUE(IsEventSignaled(manual));
  EXPECT_TRUE(IsEventSignaled(manual));
  ResetEvent(manual);
  EXPECT_FALSE(IsEventSignaled(manual));

  EXPECT_TRUE(IsEventSignaled(automatic));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0) << "the query did not take it";
  EXPECT_FALSE(IsEventSignaled(automatic));

  // Clearing the word first shows that the next call itself sets ERROR_INVALID_HANDLE, not an
  // earlier one.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(IsEventSignaled(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Events, AWatchFollowsTheEventUntilItsHandleIsClosed) {
  HANDLE event = CreateEvent(true, false);
  ASSERT_NE(event, nullptr);
  const EventWatch watch = WatchEvent(event);
  ASSERT_TRUE(watch.IsBound());
  EXPECT_FALSE(watch.Signaled());
  SetEvent(event);
  EXPECT_TRUE(watch.Signaled());
  ResetEvent(event);
  EXPECT_FALSE(watch.Signaled());
  // Left signalled on purpose: once the handle is closed, a false reading can then come only from
  // the generation check, not from a cleared bit.
  SetEvent(event);
  // A second handle keeps the event alive; the watched one is gone, and a new event that reuses
  // its slot is not seen through the old watch.
  HANDLE copy = DuplicateHandle(event);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_FALSE(watch.Signaled());
  // Created signalled, so a watch that ignored the generation would read true if this event landed
  // in the old slot.
  HANDLE reused = CreateEvent(true, true);
  EXPECT_FALSE(watch.Signaled());
  // A new watch through the copy still reads true: closing the first handle ended that handle, not
  // the event or its state.
  EXPECT_TRUE(WatchEvent(copy).Signaled());

  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WatchEvent(nullptr).IsBound());
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A default watch has no generation pointer and returns false before it touches the state
  // pointer.
  EXPECT_FALSE(EventWatch().Signaled());
  CloseHandle(copy);
  CloseHandle(reused);
}

TEST(Events, EachSetOfAnAutoResetEventReleasesExactlyOneOfManyWaiters) {
  HANDLE gate = CreateEvent(false, false);
  HANDLE passed = CreateEvent(false, false);
  HANDLE stop = CreateEvent(true, false);
  std::atomic<int> through{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // With stop at index 0, it wins over a signalled gate, and its result of WAIT_OBJECT_0 ends
      // the loop; gate gives WAIT_OBJECT_0 + 1.
      HANDLE both[2] = {stop, gate};
      while (WaitForMultipleObjects(2, both, false, kLong) == WAIT_OBJECT_0 + 1) {
        // Counted before passed is set, so the main thread finds the new total as soon as its wait
        // returns.
        through.fetch_add(1);
        SetEvent(passed);
      }
    });
  }
  for (int k = 1; k <= 200; ++k) {
    // One set per round, and the next only after passed came back, so two sets never merge into
    // one. A set that released two waiters would push the count past k.
    SetEvent(gate);
    ASSERT_EQ(WaitForSingleObject(passed, kLong), WAIT_OBJECT_0);
    EXPECT_EQ(through.load(), k);
  }
  // One set ends all four threads because stop is manual reset; an auto-reset event would release
  // only one of them.
  SetEvent(stop);
  for (auto& t : threads) t.join();
  EXPECT_EQ(through.load(), 200);
  CloseHandle(gate);
  CloseHandle(passed);
  CloseHandle(stop);
}

TEST(Events, AutoResetEventWorksAsAMutex) {
  // Signalled means unlocked: a successful wait takes the event and thereby the lock, and SetEvent
  // gives it back. Two threads inside at once could lose increments and leave the counter below
  // 12000.
  HANDLE mutex = CreateEvent(false, true);
  int counter = 0;  // guarded by the event alone: ThreadSanitizer checks the hand-over
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        ASSERT_EQ(WaitForSingleObject(mutex, kLong), WAIT_OBJECT_0);
        ++counter;
        SetEvent(mutex);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 6 * 2000);
  CloseHandle(mutex);
}

TEST(Waits, LowestSignalledIndexWinsAndOnlyItIsTaken) {
  HANDLE close = CreateEvent(false, false);
  HANDLE own = CreateEvent(false, false);
  // The higher index is signalled first, so the result below shows that position in the list
  // decides, not the order of the sets.
  SetEvent(own);
  SetEvent(close);
  HANDLE both[2] = {close, own};
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0);
  // The later auto-reset event was not taken.
  EXPECT_EQ(WaitForSingleObject(close, 0), WAIT_TIMEOUT);
  // Only index 1 is still signalled, hence WAIT_OBJECT_0 + 1. This wait takes it, so the next one
  // finds nothing and times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_TIMEOUT);
  CloseHandle(close);
  CloseHandle(own);
}

TEST(Waits, BlockedWaitWakesForLaterHandle) {
  HANDLE a = CreateEvent(false, false);
  HANDLE b = CreateEvent(false, false);
  uint32_t result = 0;
  std::thread t([&] {
    HANDLE both[2] = {a, b};
    result = WaitForMultipleObjects(2, both, false, kLong);
  });
  // Setting b only after the thread has registered on it makes this a test of waking a waiter, not
  // of the check made on entry.
  AwaitWaiter(b);
  SetEvent(b);
  t.join();
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  // The woken wait consumed the auto-reset event, so nothing is left.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Waits, WaitAllTakesNothingUntilAllAreSignalled) {
  HANDLE a = CreateEvent(false, false);
  HANDLE b = CreateEvent(false, false);
  HANDLE both[2] = {a, b};
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);  // still there: not taken by the wait
  // The single wait above took a, so it has to be set again for the wait-all to succeed.
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Waits, WaitAllAcrossThreads) {
  constexpr int kCount = 5;
  HANDLE events[kCount];
  for (auto& e : events) e = CreateEvent(true, false);
  uint32_t result = 0;
  std::thread t([&] { result = WaitForMultipleObjects(kCount, events, true, kLong); });
  for (auto& e : events) {
    // The thread must still be registered on each event in turn, so the earlier sets may not end
    // the wait; only the fifth completes it.
    AwaitWaiter(e);
    SetEvent(e);
  }
  t.join();
  // A completed wait-all reports plain WAIT_OBJECT_0, with no index of the last event added.
  EXPECT_EQ(result, WAIT_OBJECT_0);
  for (auto& e : events) CloseHandle(e);
}

TEST(Waits, WaitAllIsAtomicAgainstCompetingSingleWaits) {
  // Two auto-reset events fought over by a wait-all and two single waits: every round each
  // event is taken exactly once, so the counts always add up.
  HANDLE a = CreateEvent(false, false);
  HANDLE b = CreateEvent(false, false);
  HANDLE stop = CreateEvent(true, false);
  std::atomic<int> takenA{0}, takenB{0}, takenAll{0};
  // Counts the takes of one event until stop is set. The count rises after the event was taken, so
  // the totals are exact only once the threads are joined.
  auto single = [&](HANDLE e, std::atomic<int>& n) {
    HANDLE list[2] = {stop, e};
    while (WaitForMultipleObjects(2, list, false, kLong) == WAIT_OBJECT_0 + 1) n.fetch_add(1);
  };
  std::thread ta(single, a, std::ref(takenA));
  std::thread tb(single, b, std::ref(takenB));
  std::thread tall([&] {
    HANDLE list[2] = {a, b};
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
      // The 1 ms time-out brings the loop back to its check of stop; a wait that times out has
      // taken neither event and counts nothing.
      if (WaitForMultipleObjects(2, list, true, 1) == WAIT_OBJECT_0) takenAll.fetch_add(1);
    }
  });
  constexpr int kRounds = 2000;
  for (int i = 0; i < kRounds; ++i) {
    // Setting an auto-reset event that is still signalled adds nothing, so a round begun before
    // both were taken would lose a take and break the sums.
    SetEvent(a);
    SetEvent(b);
    // Wait until both have been taken before the next round.
    while (IsSet(a) || IsSet(b)) {
      std::this_thread::yield();
    }
  }
  SetEvent(stop);
  ta.join();
  tb.join();
  tall.join();
  // A wait-all takes one of each event, so it counts towards both sums: with 500 wait-alls, each
  // single waiter must have 1500 takes to reach 2000.
  EXPECT_EQ(takenA.load() + takenAll.load(), kRounds);
  EXPECT_EQ(takenB.load() + takenAll.load(), kRounds);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(stop);
}

TEST(Waits, TimesOut) {
  HANDLE e = CreateEvent(true, false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 50), WAIT_TIMEOUT);
  // The bound is one millisecond under the time-out, which leaves room for rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(49));
  // An any-wait accepts the same handle twice; a wait-all refuses it, as RejectsBadArguments
  // shows.
  HANDLE list[2] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, list, false, 20), WAIT_TIMEOUT);
  CloseHandle(e);
}

TEST(Waits, RejectsBadArguments) {
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE e = CreateEvent(false, false);
  HANDLE twice[2] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, true, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, false, 0), WAIT_FAILED);
  // One entry over the limit. The handles are valid and repeats are allowed in an any-wait, so the
  // count alone makes this fail.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, e);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<uint32_t>(many.size()), many.data(), false, 0),
            WAIT_FAILED);
  EXPECT_FALSE(SetEvent(nullptr));
  CloseHandle(e);
}

TEST(Handles, ClosingTheLastHandleWhileAnotherThreadWaitsIsSafe) {
  HANDLE e = CreateEvent(true, false);
  uint32_t result = 0;
  std::thread t([&] { result = WaitForSingleObject(e, 100); });
  // Closing before the thread has registered could leave it waiting on a stale handle, which
  // returns WAIT_FAILED instead of timing out.
  AwaitWaiter(e);
  EXPECT_TRUE(CloseHandle(e));  // the waiter's reference keeps the object
  t.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);  // closing does not signal
}

// Threads that wait for an event and a descriptor (their waiter polls its eventfd) until their
// time-out end one after the other while another thread keeps pulsing the event (each set
// notifies the waiting thread, the reset makes it wait on). A notification that found a thread
// polling must not write after that thread's end closed its eventfd: the number is free then, and
// the next descriptor opened (here a socket) takes it.
TEST(Waits, ANotificationRacingTheEndOfAPollingThreadReachesNoOtherDescriptor) {
  HANDLE e = CreateEvent(true, false);
  int quiet[2];
  ASSERT_EQ(pipe(quiet), 0);  // nobody writes to it
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    while (!stop.load()) {
      SetEvent(e);
      ResetEvent(e);
    }
  });
  size_t stray = 0;
  for (int round = 0; round < 300; ++round) {
    // Nobody writes to the pipe, so the wait ends by the event or after 1 ms, and the thread's end
    // follows at once while the setter may still be notifying it.
    std::thread waiter([&] { WaitForObjectsAndFds(1, &e, 1, &quiet[0], 1, false); });
    waiter.join();
    int pair[2];
    // Opened straight after the join, because a new descriptor gets the lowest free number and so
    // can take the one just released. Bytes written to pair[0] come out at pair[1]; non-blocking
    // mode makes the read return at once when there are none.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    char bytes[16];
    const ssize_t n = read(pair[1], bytes, sizeof bytes);
    if (n > 0) stray += static_cast<size_t>(n);
    close(pair[0]);
    close(pair[1]);
  }
  // The setter uses e until it sees the flag, so it is joined before the handle is closed.
  stop = true;
  setter.join();
  EXPECT_EQ(stray, 0u) << "bytes of a notification in a socket opened after the thread ended";
  close(quiet[0]);
  close(quiet[1]);
  CloseHandle(e);
}

TEST(Handles, DuplicateIsASecondReference) {
  HANDLE e = CreateEvent(false, false);
  HANDLE d = DuplicateHandle(e);
  ASSERT_NE(d, nullptr);
  // The event must survive this: the set and the wait below reach it through the second handle
  // alone.
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_TRUE(SetEvent(d));
  EXPECT_EQ(WaitForSingleObject(d, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(d));
}

TEST(LastError, IsPerThread) {
  SetLastError(1234);
  // Starts at a value that is not ERROR_SUCCESS, so the check proves the thread read its own fresh
  // word and not the 1234 set here.
  uint32_t other = 99;
  std::thread t([&] {
    other = GetLastError();
    SetLastError(5);
  });
  t.join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Events, PingPongBetweenTwoThreads) {
  // Both events are auto reset, so each set lets exactly one wait through and the threads
  // alternate strictly. A single lost wake-up in the 20000 rounds would run into the long
  // time-out.
  HANDLE ping = CreateEvent(false, false);
  HANDLE pong = CreateEvent(false, false);
  constexpr int kRounds = 20000;
  std::thread t([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(WaitForSingleObject(ping, kLong), WAIT_OBJECT_0);
      SetEvent(pong);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    SetEvent(ping);
    ASSERT_EQ(WaitForSingleObject(pong, kLong), WAIT_OBJECT_0);
  }
  t.join();
  CloseHandle(ping);
  CloseHandle(pong);
}

}  // namespace
}  // namespace lwos
