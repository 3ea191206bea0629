/*
 * Exercises the reader/writer lock through its status codes, its public fields and real contention
 * between threads. Simple cases run on one thread and use a time-out of 0 to ask whether a hold
 * would be granted. Contended cases start lockers with std::async, wait for a probe to show that a
 * writer has closed the gate, and then release holds in a chosen order. Two stress tests count
 * readers and writers inside the lock to detect an overlap. The parameterised tests at the end
 * repeat the same scenarios with the close event and with the halt event as the releaser.
 */
#include "core/runtime/base/rw_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/runtime/base/global_close_event.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

// Long enough that a slow machine does not fail a test, yet finite, so a lost wake-up shows as a
// time-out result instead of a hang.
constexpr uint32_t kGenerousMs = 20000;
constexpr bool kShared = false;
constexpr bool kExclusive = true;

// The expectation does not stop the test: if the mutex cannot be had in time, the failure is
// recorded and 0 is returned, because GetHolderCount clears the count before it waits.
int HolderCount(SLWRWLock& lock) {
  int32_t count = -1;
  EXPECT_EQ(lock.GetHolderCount(kGenerousMs, &count), 1);
  return count;
}

// Waits until another thread is inside Lock holding the entry gate (a writer draining the present
// holders): then a reader that does not wait cannot pass. A probe that does pass is undone at once.
bool WaitUntilGateIsHeldByAnother(SLWRWLock& lock) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // With a time-out of 0 the probe still marks itself as a gate sleeper before it gives up. That
    // mark stays in the word, so a writer's later Unlock takes the slow path through the mutex.
    int probe = lock.Lock(kShared, 0);
    // A 0 means that the gate is closed, which is also true while a writer holds the lock. Callers
    // therefore keep a shared hold outstanding, so that the writer can be no further than the
    // drain.
    if (probe == 0) return true;
    if (probe == 1) lock.Unlock();
    std::this_thread::yield();
  }
  return false;
}

// Gives each test a fresh lock without an extra handle; the lock's destructor closes it, even when
// a test ends with holds outstanding.
class SLWRWLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(lock_.Init(nullptr), 1); }
  SLWRWLock lock_;
};

TEST(SLWRWLockMisuseTest, UninitialisedLockAnswersWithResultCodes) {
  SLWRWLock lock;
  EXPECT_EQ(lock.Lock(kShared, 0), -2);
  EXPECT_EQ(lock.Lock(kExclusive, 0), -2);
  EXPECT_EQ(lock.Unlock(), -2);
  // AddShares reports a lock that is not held as 0, unlike the other calls here, which answer -2.
  EXPECT_EQ(lock.AddShares(1), 0);
  EXPECT_EQ(lock.WaitNoHolders(0), -2);
  int32_t count = -1;
  EXPECT_EQ(lock.GetHolderCount(0, &count), 1) << "no mutex: the count is answered at once";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(lock.Close(), 1);
  EXPECT_EQ(lock.state, 0);
}

TEST(SLWRWLockMisuseTest, SecondInitChangesNothingAndCloseClearsEverything) {
  SLWRWLock lock;
  ASSERT_EQ(lock.Init(nullptr), 1);
  // The hold makes a repeated Init visible: had it rebuilt the lock, the state would be 1 and the
  // count 0.
  ASSERT_EQ(lock.Lock(kShared, 0), 1);
  lwos::HANDLE mutex = lock.mutex;
  EXPECT_EQ(lock.Init(nullptr), 0);
  EXPECT_EQ(lock.mutex, mutex);
  EXPECT_EQ(lock.state, 2);
  EXPECT_EQ(HolderCount(lock), 1);

  // Close does not wait for holders. It zeroes the state word with the hold still counted, which
  // is why the Unlock below finds nothing to release.
  EXPECT_EQ(lock.Close(), 1);
  EXPECT_EQ(lock.state, 0);
  EXPECT_EQ(lock.mutex, nullptr);
  EXPECT_EQ(lock.entryGate, nullptr);
  EXPECT_EQ(lock.noHolders, nullptr);
  EXPECT_EQ(lock.holderCount, 0);
  EXPECT_EQ(lock.handleCount, 0);
  EXPECT_EQ(lock.ownIndex, -1);
  EXPECT_EQ(lock.Unlock(), -2);
  EXPECT_EQ(lock.Init(nullptr), 1) << "a closed lock can be initialised again";
  EXPECT_EQ(lock.state, 1);
}

TEST_F(SLWRWLockTest, WaitListsHoldTheCloseEventBeforeTheirOwnEvent) {
  EXPECT_EQ(lock_.handleCount, 2);
  EXPECT_EQ(lock_.ownIndex, 1);
  EXPECT_EQ(lock_.entryWaitList[1], lock_.entryGate);
  EXPECT_EQ(lock_.drainWaitList[1], lock_.noHolders);
  // Both lists carry the same handle for the close event under a single reference, which Close
  // gives back through the entry list alone.
  EXPECT_EQ(lock_.entryWaitList[0], lock_.drainWaitList[0]);
}

TEST_F(SLWRWLockTest, UnlockAndAddSharesOnAFreeLockChangeNothing) {
  EXPECT_EQ(lock_.Unlock(), -2);
  EXPECT_EQ(lock_.AddShares(2), 0);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(HolderCount(lock_), 0);
  EXPECT_EQ(lock_.pendingShares, 0);
  EXPECT_EQ(lock_.WaitNoHolders(0), 1);
}

TEST_F(SLWRWLockTest, ReadersShareAndLeaveTheGateOpen) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  EXPECT_EQ(lock_.state, 2);
  EXPECT_EQ(lock_.exclusive, 0);
  // This failed wait leaves the drain-sleeper mark set. The first Unlock below goes from 2 holds
  // to 1 on the fast path; the second would leave none, so it goes through the mutex and clears
  // the mark.
  EXPECT_EQ(lock_.WaitNoHolders(0), 0) << "a hold exists";
  auto other = std::async(std::launch::async, [&] { return lock_.Lock(kShared, 0); });
  EXPECT_EQ(other.get(), 1) << "a second reader passes at once";
  EXPECT_EQ(HolderCount(lock_), 2);
  // Holds are counted and not tied to a thread, so this thread can release the one that the other
  // thread took.
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 2);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(lock_.WaitNoHolders(0), 1);
}

TEST_F(SLWRWLockTest, WriterExcludesReadersAndReopensTheGateOnUnlock) {
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  EXPECT_EQ(lock_.exclusive, 1);
  EXPECT_EQ(lock_.state, 2);
  EXPECT_EQ(lock_.Lock(kShared, 0), 0);
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 0);
  // The reader may reach the gate before or after the Unlock below. Either it is woken or it finds
  // the gate open, and both ways it gets its hold.
  auto reader = std::async(std::launch::async, [&] { return lock_.Lock(kShared, kGenerousMs); });
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(lock_.exclusive, 0);
  EXPECT_EQ(HolderCount(lock_), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_F(SLWRWLockTest, WaitingWriterIsNotOvertakenByANewReader) {
  // Two holds make the writer drain in two steps: the first Unlock leaves one holder and must not
  // let it in.
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  std::atomic<int> order{0};
  int writerTurn = -1;
  int readerTurn = -1;
  int holdersSeenByWriter = -1;
  auto writer = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kExclusive, kGenerousMs);
    if (status != 1) return status;
    // The turn is drawn while the exclusive hold stands, so a reader can draw its own only after
    // the writer has unlocked.
    writerTurn = order++;
    holdersSeenByWriter = HolderCount(lock_);
    return lock_.Unlock();
  });
  // The reader must start after the gate has closed; started earlier, it could rightly share the
  // lock and take turn 0.
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_)) << "the writer never reached the drain";
  auto reader = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kShared, kGenerousMs);
    if (status != 1) return status;
    readerTurn = order++;
    return lock_.Unlock();
  });
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(writerTurn, 0) << "the writer had its hold before the reader that came later";
  EXPECT_EQ(readerTurn, 1);
  EXPECT_EQ(holdersSeenByWriter, 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_F(SLWRWLockTest, WriterTimeOutLeavesTheHoldersAndLetsAWaitingReaderIn) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  // The writer passes the open gate and closes it, finds one holder in the drain, times out and
  // reopens the gate, all within this call.
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 0);
  EXPECT_EQ(HolderCount(lock_), 1);
  EXPECT_EQ(lock_.exclusive, 0);

  // Leaves the probe below time to see the closed gate, and still ends soon enough for the reader
  // to get in well before its own time-out.
  constexpr uint32_t kWriterMs = 1000;
  auto writer = std::async(std::launch::async, [&] { return lock_.Lock(kExclusive, kWriterMs); });
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_));
  auto reader = std::async(std::launch::async, [&] { return lock_.Lock(kShared, kGenerousMs); });
  EXPECT_EQ(writer.get(), 0);
  EXPECT_EQ(reader.get(), 1) << "the writer reopened the gate when it gave up";
  EXPECT_EQ(HolderCount(lock_), 2);
  EXPECT_EQ(lock_.state, 2);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.WaitNoHolders(0), 1);
}

TEST_F(SLWRWLockTest, AddSharesHandsAWrittenLockToItsReaders) {
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  // Counts below 1 are refused before the mutex is taken, so nothing becomes pending and the later
  // hand-over is exactly 2.
  EXPECT_EQ(lock_.AddShares(0), 0);
  EXPECT_EQ(lock_.AddShares(-1), 0);
  EXPECT_EQ(lock_.AddShares(2), 1);
  // The writer's one hold ends and the two pending shares take its place: 1 - 1 + 2 = 2 holds,
  // created in the same exchange that reopens the gate.
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 2);
  EXPECT_EQ(HolderCount(lock_), 2);
  EXPECT_EQ(lock_.pendingShares, 0);
  EXPECT_EQ(lock_.exclusive, 0);
  EXPECT_EQ(lock_.WaitNoHolders(0), 0);

  // The gate is open again: another reader may join while the notified ones read.
  EXPECT_EQ(lock_.Lock(kShared, 0), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  // A writer drains until both notified readers have released.
  auto writer = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kExclusive, kGenerousMs);
    return status == 1 ? lock_.Unlock() : status;
  });
  std::vector<std::future<int>> readers;
  for (int i = 0; i < 2; ++i) {
    // Each task stands for a notified reader, which releases a hold it never took through Lock.
    // The writer cannot be granted the lock before both are gone, so neither Unlock can hit the
    // writer's hold.
    readers.push_back(std::async(std::launch::async, [&] { return lock_.Unlock(); }));
  }
  for (auto& reader : readers) EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(lock_.WaitNoHolders(0), 1);
}

TEST_F(SLWRWLockTest, AddSharesOnASharedHoldKeepsTheLockHeld) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  EXPECT_EQ(lock_.AddShares(3), 1);
  // Pending shares work without a writer too: the reader's own hold goes and three remain, 1 - 1 +
  // 3.
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(HolderCount(lock_), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
  // A fourth release is refused instead of driving the count below zero.
  EXPECT_EQ(lock_.Unlock(), -2);
}

// Readers told of their shares before the writer's Unlock give them back at once; the hand-over
// then leaves only the shares still out, and none at all frees the lock.
TEST_F(SLWRWLockTest, SharesGivenBackBeforeTheHandOverAreLeftOut) {
  // givenBackEarly must not exceed shares, because the number of holds left is found below by
  // plain subtraction.
  struct Case {
    const char* what;
    int32_t shares;
    int32_t givenBackEarly;
  };
  const Case cases[] = {
      {"one of two back early", 2, 1},
      {"all back early", 3, 3},
      {"none back early", 2, 0},
  };
  for (const Case& c : cases) {
    // Also proves that the previous case left the lock free; a leftover hold would make this call
    // answer 0.
    ASSERT_EQ(lock_.Lock(kExclusive, 0), 1) << c.what;
    // The shares come back even before AddShares announces them. While the exclusive flag is set,
    // UnlockShare counts them in the early bits of the word and leaves the holder count alone,
    // hence the count of 1 below.
    for (int32_t i = 0; i < c.givenBackEarly; ++i) EXPECT_EQ(lock_.UnlockShare(), 1) << c.what;
    EXPECT_EQ(lock_.exclusive, 1) << c.what << ": the writer still holds the lock";
    EXPECT_EQ(HolderCount(lock_), 1) << c.what;
    EXPECT_EQ(lock_.Lock(kShared, 0), 0) << c.what << ": the gate stays closed";
    EXPECT_EQ(lock_.AddShares(c.shares), 1) << c.what;
    // For two shares with one back early, the hand-over leaves 1 - 1 + (2 - 1) = 1 hold. With
    // three of three back it leaves none and the lock is free.
    EXPECT_EQ(lock_.Unlock(), 1) << c.what;
    const int32_t left = c.shares - c.givenBackEarly;
    EXPECT_EQ(HolderCount(lock_), left) << c.what;
    EXPECT_EQ(lock_.exclusive, 0) << c.what;
    EXPECT_EQ(lock_.WaitNoHolders(0), left == 0 ? 1 : 0) << c.what;
    // The exclusive flag is clear now, so UnlockShare acts as a plain Unlock on a real hold.
    for (int32_t i = 0; i < left; ++i) EXPECT_EQ(lock_.UnlockShare(), 1) << c.what;
    EXPECT_EQ(lock_.state, 1) << c.what;
    EXPECT_EQ(lock_.UnlockShare(), -2) << c.what << ": nothing left to give back";
  }
  // A waiting writer gets the lock with the hand-over when every share came back early.
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  auto writer = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kExclusive, kGenerousMs);
    return status == 1 ? lock_.Unlock() : status;
  });
  // One share back and one announced cancel out, so the Unlock below leaves no holder that the
  // waiting writer would have to drain.
  EXPECT_EQ(lock_.UnlockShare(), 1);
  EXPECT_EQ(lock_.AddShares(1), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(lock_.state, 1);
  // On a shared hold it is a plain Unlock.
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  EXPECT_EQ(lock_.UnlockShare(), 1);
  EXPECT_EQ(lock_.state, 1);
}

// A writer that waited at the gate for most of its time-out still has the whole time-out for
// draining the readers it finds there.
TEST_F(SLWRWLockTest, AWriterThatWaitedAtTheGateDrainsWithItsFullTimeOut) {
  using Clock = std::chrono::steady_clock;
  constexpr uint32_t kWriterMs = 3000;
  constexpr auto kWriterTime = std::chrono::milliseconds(kWriterMs);
  auto passTime = [](Clock::time_point until) {
    while (Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // Another writer holds the lock; it will hand it over to one notified reader.
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  // A plain variable is enough: it is written before the atomic flag is set and read here only
  // after the flag was seen.
  Clock::time_point writerStart{};
  std::atomic<bool> started{false};
  auto writer = std::async(std::launch::async, [&] {
    writerStart = Clock::now();
    started = true;
    const int status = lock_.Lock(kExclusive, kWriterMs);
    return status == 1 ? lock_.Unlock() : status;
  });
  const auto deadline = Clock::now() + std::chrono::milliseconds(kGenerousMs);
  while (!started && Clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(started);
  // Three quarters of the writer's time-out pass at the gate.
  passTime(writerStart + kWriterTime * 3 / 4);
  // A future that is not ready means the writer is still waiting at the gate; its result is
  // fetched for the message only when this check fails.
  ASSERT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the writer gave up at the gate early: " << writer.get();
  // Turns the hold into one share, so that the writer passes the gate but then meets a holder it
  // must drain.
  EXPECT_EQ(lock_.AddShares(1), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  // In the usual run this is about 2250 ms after the writer's start. A time-out carried over from
  // the gate would end at 3000 ms, a fresh one near 5250 ms, and the check below falls at about
  // 3750 ms, between the two.
  const auto handedOver = Clock::now();
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_)) << "the writer never reached the drain";
  // Past the writer's time-out counted from its start, well within a new one counted from the
  // gate: the drain still waits for the reader.
  passTime(std::max(writerStart + kWriterTime * 5 / 4, handedOver + kWriterTime / 2));
  EXPECT_EQ(writer.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the drain gave up with what was left of the time-out";
  EXPECT_EQ(lock_.Unlock(), 1) << "the reader releases its share";
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_F(SLWRWLockTest, HolderCountTimesOutWhileTheMutexIsTaken) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  // Waiting on the auto-reset event takes the mutex, as the lock itself does. It has to be given
  // back before the test ends, or Close would wait out its own time limit for it.
  ASSERT_EQ(lwos::WaitForSingleObject(lock_.mutex, 0), lwos::WAIT_OBJECT_0);
  int32_t count = -1;
  EXPECT_EQ(lock_.GetHolderCount(0, &count), 0);
  // The time-out still overwrites the caller's value with 0, although one hold exists, so the
  // count means something only together with a result of 1.
  EXPECT_EQ(count, 0);
  lwos::SetEvent(lock_.mutex);
  EXPECT_EQ(lock_.GetHolderCount(0, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(lock_.GetHolderCount(0, nullptr), -2);
}

TEST_F(SLWRWLockTest, ReadersAndWritersNeverOverlap) {
  constexpr int kReaders = 4;
  constexpr int kWriters = 2;
  constexpr int kRounds = 1000;
  // Each side raises its own counter before it reads the other's. With the default sequentially
  // consistent order, at least one of two overlapping threads must then see the other.
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<bool> overlap{false};
  // Deliberately not atomic: two writers inside together could lose an increment, and the total
  // would miss 2 * 1000 = 2000.
  int written = 0;  // guarded by the exclusive hold
  std::vector<std::future<int>> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < kRounds; ++i) {
        // The negative values returned here are the test's own: -1 for a failed Lock, -2 for a
        // failed Unlock.
        if (lock_.Lock(kExclusive, kGenerousMs) != 1) return -1;
        if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) overlap = true;
        ++written;
        writersInside.fetch_sub(1);
        if (lock_.Unlock() != 1) return -2;
      }
      return 1;
    }));
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < kRounds; ++i) {
        if (lock_.Lock(kShared, kGenerousMs) != 1) return -1;
        readersInside.fetch_add(1);
        if (writersInside.load() != 0) overlap = true;
        readersInside.fetch_sub(1);
        if (lock_.Unlock() != 1) return -2;
      }
      return 1;
    }));
  }
  for (auto& thread : threads) EXPECT_EQ(thread.get(), 1);
  EXPECT_FALSE(overlap);
  EXPECT_EQ(written, kWriters * kRounds);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(HolderCount(lock_), 0);
}

TEST_F(SLWRWLockTest, AWriterLeavingWakesEveryReaderAsleepAtTheGate) {
  constexpr int kReaders = 6;
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  std::vector<std::future<int>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(
        std::async(std::launch::async, [&] { return lock_.Lock(kShared, kGenerousMs); }));
  }
  // A waiting-room probe: the gate stays closed until the writer leaves.
  EXPECT_EQ(lock_.Lock(kShared, 0), 0);
  // One signal has to free all six readers. The gate event is manual reset, so it stays signalled
  // for those that wake late, and readers not yet asleep find the gate bit clear.
  EXPECT_EQ(lock_.Unlock(), 1);
  // The results are collected before the count is read, since a reader still on its way in would
  // not be included.
  for (auto& reader : readers) EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(HolderCount(lock_), kReaders);
  EXPECT_EQ(lock_.exclusive, 0);
  for (int i = 0; i < kReaders; ++i) EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(lock_.Unlock(), -2);
}

TEST_F(SLWRWLockTest, TheLastReaderWakesEveryDrainWaiter) {
  constexpr int kReaders = 4;
  for (int i = 0; i < kReaders; ++i) ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  // The watcher sleeps on the same no-holders event as the writer. If the writer takes the lock
  // first, the watcher sees a holder again, goes back to sleep and is woken by the writer's
  // Unlock.
  auto watcher = std::async(std::launch::async, [&] { return lock_.WaitNoHolders(kGenerousMs); });
  auto writer = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kExclusive, kGenerousMs);
    return status == 1 ? lock_.Unlock() : status;
  });
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_));
  std::vector<std::future<int>> releases;
  for (int i = 0; i < kReaders; ++i) {
    releases.push_back(std::async(std::launch::async, [&] { return lock_.Unlock(); }));
  }
  for (auto& release : releases) EXPECT_EQ(release.get(), 1);
  EXPECT_EQ(writer.get(), 1);
  EXPECT_EQ(watcher.get(), 1);
  EXPECT_EQ(lock_.state, 1);
}

// Readers on the lock-free path, writers (some giving up at the drain), hand-overs by AddShares
// to notified readers that never call Lock, told of their shares after the writer's Unlock or
// already before it (they then give the share back with UnlockShare, maybe before the writer has
// handed it over): no writer ever overlaps a reader, and no written value is overwritten before
// every reader it was handed to has read it.
TEST_F(SLWRWLockTest, StressOfReadersWritersAndHandOvers) {
  constexpr int kReaders = 6;
  constexpr int kWriters = 3;
  constexpr int kRounds = 3000;
  std::atomic<int> readersInside{0};
  // Counts writers only while they change the data, not for the whole exclusive hold, so that
  // readers told early may read before the Unlock.
  std::atomic<int> writersInside{0};
  std::atomic<bool> fault{false};
  std::atomic<int64_t> data{0};  // written only under the exclusive hold
  // version << 16 | told before the writer's Unlock << 8 | shares still to be read
  std::atomic<int64_t> handedOut{0};
  std::atomic<int> sharesTaken{0};
  std::atomic<int> sharesGiven{0};
  std::atomic<int> writersRunning{kWriters};

  // Takes at most one share from the published token. For version 5 with two shares told early the
  // token is 0x50102; taking one leaves 0x50101, and a low byte of 0 means that none is left.
  auto readHandedShare = [&] {
    int64_t token = handedOut.load();
    while ((token & 0xFF) != 0) {
      // Only the thread whose exchange succeeds owns the share. A failed exchange reloads the
      // token, so the loop ends when others have taken the last one.
      if (handedOut.compare_exchange_weak(token, token - 1)) {
        readersInside.fetch_add(1);
        // The data must still carry the token's version, because a share not yet given back keeps
        // the next writer out.
        if (writersInside.load() != 0 || data.load() != (token >> 16)) fault = true;
        readersInside.fetch_sub(1);
        sharesTaken.fetch_add(1);
        const bool toldEarly = (token & 0x100) != 0;
        // A share told early may not be a hold yet, and a plain Unlock could then end the writer's
        // own hold. UnlockShare handles both states.
        if ((toldEarly ? lock_.UnlockShare() : lock_.Unlock()) != 1) fault = true;
        return;
      }
    }
  };

  std::vector<std::future<void>> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.push_back(std::async(std::launch::async, [&, w] {
      for (int i = 0; i < kRounds; ++i) {
        // Every third round gives up at once when readers hold: the gate must reopen.
        const uint32_t timeout = i % 3 == 0 ? 0 : kGenerousMs;
        const int status = lock_.Lock(kExclusive, timeout);
        // Giving up with a time-out of 0 is an expected outcome, so the round is skipped without a
        // new version.
        if (status == 0 && timeout == 0) continue;
        if (status != 1) {
          fault = true;
          break;
        }
        if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) fault = true;
        // Readers take a share from the token before they release it, so a writer that has drained
        // the lock must find the low byte at 0.
        if ((handedOut.load() & 0xFF) != 0) fault = true;  // shares not yet read
        const int64_t version = data.load() + 1;
        data.store(version);
        // Has to come before the shares are announced: an early reader would otherwise see a
        // writer inside and report a fault.
        writersInside.fetch_sub(1);
        // Spreads the hand-overs over the writers. Writer 1 in round 5 matches (5 % 4 = 1) and
        // hands over 1 + 5 % 3 = 3 shares, told after the Unlock because 5 % 8 is not below 4.
        const int shares = i % 4 == w % 4 ? 1 + i % 3 : 0;
        const bool tellEarly = i % 8 < 4;
        if (shares > 0 && lock_.AddShares(shares) != 1) fault = true;
        if (shares > 0) sharesGiven.fetch_add(shares);
        // Told now, the readers may give their shares back before the Unlock hands them over.
        if (shares > 0 && tellEarly) handedOut.store(version << 16 | 0x100 | shares);
        if (lock_.Unlock() != 1) fault = true;
        // Otherwise the shares are held from the Unlock on; only now may their readers release.
        if (shares > 0 && !tellEarly) handedOut.store(version << 16 | shares);
      }
      // Reached after a fault as well, so that the reader loops, which run until this counter is
      // 0, still end.
      writersRunning.fetch_sub(1);
    }));
  }
  for (int r = 0; r < kReaders; ++r) {
    threads.push_back(std::async(std::launch::async, [&] {
      while (writersRunning.load() != 0) {
        if (lock_.Lock(kShared, kGenerousMs) != 1) {
          fault = true;
          break;
        }
        readersInside.fetch_add(1);
        if (writersInside.load() != 0) fault = true;
        readersInside.fetch_sub(1);
        if (lock_.Unlock() != 1) fault = true;
      }
    }));
  }
  // The notified readers: they hold their share from the hand-over on and never call Lock, so
  // they must not wait for anything that a waiting writer blocks.
  for (int n = 0; n < 2; ++n) {
    threads.push_back(std::async(std::launch::async, [&] {
      // The counter is read first: once it is 0 the last token has been published, so a low byte
      // of 0 then means that no share is still to come.
      while (writersRunning.load() != 0 || (handedOut.load() & 0xFF) != 0) {
        readHandedShare();
        std::this_thread::yield();
      }
    }));
  }
  for (auto& thread : threads) thread.get();
  EXPECT_FALSE(fault);
  EXPECT_EQ(sharesTaken.load(), sharesGiven.load());
  // Guards against an empty pass in which no hand-over took place.
  EXPECT_GT(sharesGiven.load(), 0);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(HolderCount(lock_), 0);
  EXPECT_EQ(lock_.pendingShares, 0);
  EXPECT_EQ(lock_.WaitNoHolders(0), 1);
  // The final exclusive hold shows that no leftover count or closed gate survived the stress.
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
}

// --- release by the close event or the owner's halt event --------------------------------------

enum class Releaser { kCloseEvent, kHaltEvent };

// Runs each scenario once per releaser, on a lock that watches both events.
class SLWRWLockReleaseTest : public ::testing::TestWithParam<Releaser> {
 protected:
  void SetUp() override {
    ASSERT_NE(GlobalCloseEvent, nullptr);
    // Manual reset keeps the event signalled, so one Fire reaches every waiter and every later
    // Lock until Quiet resets it.
    halt_ = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
    ASSERT_NE(halt_, nullptr);
    ASSERT_EQ(lock_.Init(halt_), 1);
  }
  void TearDown() override {
    // The close event is shared beyond this fixture; left signalled, it would make later tests'
    // locks answer -1.
    lwos::ResetEvent(GlobalCloseEvent);
    // The lock is closed while the halt event is still open, since its wait lists and watches
    // refer to that event.
    lock_.Close();
    lwos::CloseHandle(halt_);
  }
  void Fire() { lwos::SetEvent(GetParam() == Releaser::kCloseEvent ? GlobalCloseEvent : halt_); }
  void Quiet() {
    lwos::ResetEvent(GlobalCloseEvent);
    lwos::ResetEvent(halt_);
  }
  lwos::HANDLE halt_ = nullptr;
  SLWRWLock lock_;
};

TEST_P(SLWRWLockReleaseTest, ReleasesLockersWaitingAtTheGate) {
  EXPECT_EQ(lock_.handleCount, 3);
  ASSERT_EQ(lock_.Lock(kExclusive, 0), 1);
  std::vector<std::future<int>> waiters;
  for (bool exclusive : {kShared, kExclusive, kShared}) {
    waiters.push_back(std::async(std::launch::async,
                                 [this, exclusive] { return lock_.Lock(exclusive, kGenerousMs); }));
  }
  Fire();
  // A waiter already asleep is woken by the event, and one that had not yet entered Lock is
  // refused at its start; both get -1.
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), -1);
  EXPECT_EQ(lock_.Lock(kShared, kGenerousMs), -1) << "a later lock returns at once";
  EXPECT_EQ(HolderCount(lock_), 1) << "the granted hold stays";
  // Unlock does not look at the release events, so an owner can still give its hold back after
  // they fire.
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_P(SLWRWLockReleaseTest, ReleasesAWriterDrainingTheHoldersAndReopensTheGate) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  auto writer = std::async(std::launch::async, [&] { return lock_.Lock(kExclusive, kGenerousMs); });
  // Without this wait the event could fire before the writer enters Lock, and the drain would
  // never be tested.
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_));
  Fire();
  EXPECT_EQ(writer.get(), -1);
  EXPECT_EQ(lock_.WaitNoHolders(0), -1);
  // The events must be quiet before the gate is probed, because Lock would otherwise answer -1
  // whether or not the gate is open.
  Quiet();
  EXPECT_EQ(HolderCount(lock_), 1);
  EXPECT_EQ(lock_.Lock(kShared, 0), 1) << "the released writer reopened the gate";
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
}

TEST_P(SLWRWLockReleaseTest, WinsOverAnOpenGateAndAnEmptyLock) {
  Fire();
  EXPECT_EQ(lock_.Lock(kShared, 0), -1);
  EXPECT_EQ(lock_.Lock(kExclusive, 0), -1);
  EXPECT_EQ(lock_.WaitNoHolders(0), -1);
  // The refusal comes before the state word is touched, so neither a count nor a closed gate is
  // left behind.
  EXPECT_EQ(lock_.state, 1);
  Quiet();
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 1) << "the gate was not claimed by the released locks";
  EXPECT_EQ(lock_.Unlock(), 1);
}

// Lockers of every kind run until the release event fires; each then gets -1, holds taken before
// stay until their owners unlock, and after the reset the lock is free and whole.
TEST_P(SLWRWLockReleaseTest, ReleasesEveryLockerOfABusyLock) {
  constexpr int kThreads = 8;
  std::atomic<int> released{0};
  std::atomic<bool> fault{false};
  std::atomic<int> running{0};
  lwos::HANDLE allRunning = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
  ASSERT_NE(allRunning, nullptr);
  std::vector<std::future<void>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(std::async(std::launch::async, [&, t] {
      // fetch_add returns the value before the addition, so the eighth thread sees 7 + 1 = 8 and
      // signals.
      if (running.fetch_add(1) + 1 == kThreads) lwos::SetEvent(allRunning);
      for (int i = 0;; ++i) {
        // Each thread asks for the exclusive hold every fourth time, shifted by its index: thread
        // 1 does so in rounds 3, 7 and 11.
        const bool exclusive = (t + i) % 4 == 0;
        const int status = lock_.Lock(exclusive, kGenerousMs);
        if (status == -1) break;
        if (status != 1) {
          fault = true;
          // Leaves without counting itself as released, so the total below falls short as well.
          return;
        }
        if (lock_.Unlock() != 1) fault = true;
      }
      released.fetch_add(1);
      // Once fired, every later lock answers -1 at once.
      if (lock_.Lock(false, kGenerousMs) != -1 || lock_.Lock(true, kGenerousMs) != -1) fault = true;
    }));
  }
  ASSERT_EQ(lwos::WaitForSingleObject(allRunning, kGenerousMs), lwos::WAIT_OBJECT_0);
  // This hold is still out when the event fires, so writers may be caught in the drain and must
  // reopen the gate as they leave.
  ASSERT_EQ(lock_.Lock(kShared, kGenerousMs), 1) << "a hold taken before the release";
  Fire();
  for (auto& thread : threads) thread.get();
  // Closed only after the threads have finished, since one of them signals it.
  lwos::CloseHandle(allRunning);
  EXPECT_FALSE(fault);
  EXPECT_EQ(released.load(), kThreads);
  EXPECT_EQ(HolderCount(lock_), 1) << "the granted hold stays";
  EXPECT_EQ(lock_.Unlock(), 1);
  Quiet();
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(lock_.exclusive, 0);
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 1) << "no released writer left the gate closed";
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.Lock(kShared, 0), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
}

INSTANTIATE_TEST_SUITE_P(Releasers, SLWRWLockReleaseTest,
                         ::testing::Values(Releaser::kCloseEvent, Releaser::kHaltEvent),
                         [](const ::testing::TestParamInfo<Releaser>& info) {
                           // Becomes the suffix of the test names, so that a failure shows which
                           // event was the releaser.
                           return info.param == Releaser::kCloseEvent ? "CloseEvent" : "HaltEvent";
                         });

}  // namespace
}  // namespace lw
