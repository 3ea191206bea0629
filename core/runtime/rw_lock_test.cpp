#include "core/runtime/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/runtime/global_close_event.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

constexpr uint32_t kGenerousMs = 20000;
constexpr bool kShared = false;
constexpr bool kExclusive = true;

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
    int probe = lock.Lock(kShared, 0);
    if (probe == 0) return true;
    if (probe == 1) lock.Unlock();
    std::this_thread::yield();
  }
  return false;
}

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
  ASSERT_EQ(lock.Lock(kShared, 0), 1);
  lwos::HANDLE mutex = lock.mutex;
  EXPECT_EQ(lock.Init(nullptr), 0);
  EXPECT_EQ(lock.mutex, mutex);
  EXPECT_EQ(lock.state, 2);
  EXPECT_EQ(HolderCount(lock), 1);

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
  EXPECT_EQ(lock_.WaitNoHolders(0), 0) << "a hold exists";
  auto other = std::async(std::launch::async, [&] { return lock_.Lock(kShared, 0); });
  EXPECT_EQ(other.get(), 1) << "a second reader passes at once";
  EXPECT_EQ(HolderCount(lock_), 2);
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
  auto reader = std::async(std::launch::async, [&] { return lock_.Lock(kShared, kGenerousMs); });
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(reader.get(), 1);
  EXPECT_EQ(lock_.exclusive, 0);
  EXPECT_EQ(HolderCount(lock_), 1);
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_F(SLWRWLockTest, WaitingWriterIsNotOvertakenByANewReader) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  std::atomic<int> order{0};
  int writerTurn = -1;
  int readerTurn = -1;
  int holdersSeenByWriter = -1;
  auto writer = std::async(std::launch::async, [&] {
    int status = lock_.Lock(kExclusive, kGenerousMs);
    if (status != 1) return status;
    writerTurn = order++;
    holdersSeenByWriter = HolderCount(lock_);
    return lock_.Unlock();
  });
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
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 0);
  EXPECT_EQ(HolderCount(lock_), 1);
  EXPECT_EQ(lock_.exclusive, 0);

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
  EXPECT_EQ(lock_.AddShares(0), 0);
  EXPECT_EQ(lock_.AddShares(-1), 0);
  EXPECT_EQ(lock_.AddShares(2), 1);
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
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(HolderCount(lock_), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
  EXPECT_EQ(lock_.Unlock(), -2);
}

TEST_F(SLWRWLockTest, HolderCountTimesOutWhileTheMutexIsTaken) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  ASSERT_EQ(lwos::WaitForSingleObject(lock_.mutex, 0), lwos::WAIT_OBJECT_0);
  int32_t count = -1;
  EXPECT_EQ(lock_.GetHolderCount(0, &count), 0);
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
  std::atomic<int> readersInside{0};
  std::atomic<int> writersInside{0};
  std::atomic<bool> overlap{false};
  int written = 0;  // guarded by the exclusive hold
  std::vector<std::future<int>> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.push_back(std::async(std::launch::async, [&] {
      for (int i = 0; i < kRounds; ++i) {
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

// --- release by the close event or the owner's halt event --------------------------------------

enum class Releaser { kCloseEvent, kHaltEvent };

class SLWRWLockReleaseTest : public ::testing::TestWithParam<Releaser> {
 protected:
  void SetUp() override {
    ASSERT_NE(GlobalCloseEvent, nullptr);
    halt_ = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
    ASSERT_NE(halt_, nullptr);
    ASSERT_EQ(lock_.Init(halt_), 1);
  }
  void TearDown() override {
    lwos::ResetEvent(GlobalCloseEvent);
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
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), -1);
  EXPECT_EQ(lock_.Lock(kShared, kGenerousMs), -1) << "a later lock returns at once";
  EXPECT_EQ(HolderCount(lock_), 1) << "the granted hold stays";
  EXPECT_EQ(lock_.Unlock(), 1);
  EXPECT_EQ(lock_.state, 1);
}

TEST_P(SLWRWLockReleaseTest, ReleasesAWriterDrainingTheHoldersAndReopensTheGate) {
  ASSERT_EQ(lock_.Lock(kShared, 0), 1);
  auto writer = std::async(std::launch::async, [&] { return lock_.Lock(kExclusive, kGenerousMs); });
  ASSERT_TRUE(WaitUntilGateIsHeldByAnother(lock_));
  Fire();
  EXPECT_EQ(writer.get(), -1);
  EXPECT_EQ(lock_.WaitNoHolders(0), -1);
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
  EXPECT_EQ(lock_.state, 1);
  Quiet();
  EXPECT_EQ(lock_.Lock(kExclusive, 0), 1) << "the gate was not claimed by the released locks";
  EXPECT_EQ(lock_.Unlock(), 1);
}

INSTANTIATE_TEST_SUITE_P(Releasers, SLWRWLockReleaseTest,
                         ::testing::Values(Releaser::kCloseEvent, Releaser::kHaltEvent),
                         [](const ::testing::TestParamInfo<Releaser>& info) {
                           return info.param == Releaser::kCloseEvent ? "CloseEvent" : "HaltEvent";
                         });

}  // namespace
}  // namespace lw
