// Shared lock and unlock of the core's reader/writer lock from 1, 4 and 8 threads at once, next
// to std::shared_mutex doing the same; and the uncontended exclusive lock and unlock. The locks
// wait, as in the running system, for the process's close event, and the data-set variant also
// for its owner's halt event.
#include <benchmark/benchmark.h>

#include <shared_mutex>

#include "bench/bench_ratio.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/base/rw_lock.h"
#include "platform/os/sync.h"

namespace {

lw::SLWRWLock* MakeLock(bool withHaltEvent) {
  lw::CreateGlobalCloseEvent();
  lwos::HANDLE halt =
      withHaltEvent ? lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false) : nullptr;
  // Its own cache lines: the word is written by every lock and unlock.
  struct alignas(64) PaddedLock {
    lw::SLWRWLock lock;
  };
  auto* made = &(new PaddedLock)->lock;
  made->Init(halt);
  return made;
}

lw::SLWRWLock& PlainLock() {
  static lw::SLWRWLock* lock = MakeLock(false);
  return *lock;
}

lw::SLWRWLock& DataSetLock() {
  static lw::SLWRWLock* lock = MakeLock(true);
  return *lock;
}

void SharedLoop(benchmark::State& state, lw::SLWRWLock& lock) {
  for (auto _ : state) {
    if (lock.Lock(false, lw::kInfiniteTimeout) != lw::kStatusDone) {
      state.SkipWithError("Lock failed");
      break;
    }
    lock.Unlock();
  }
}

void RWLockSharedOurs(benchmark::State& state) {
  SharedLoop(state, PlainLock());
}
void RWLockSharedHaltOurs(benchmark::State& state) {
  SharedLoop(state, DataSetLock());
}

void RWLockSharedRef(benchmark::State& state) {
  static std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock_shared();
    mutex.unlock_shared();
  }
}

void RWLockExclusiveOurs(benchmark::State& state) {
  lw::SLWRWLock& lock = PlainLock();
  for (auto _ : state) {
    if (lock.Lock(true, lw::kInfiniteTimeout) != lw::kStatusDone) {
      state.SkipWithError("Lock failed");
      break;
    }
    lock.Unlock();
  }
}

void RWLockExclusiveRef(benchmark::State& state) {
  static std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock();
    mutex.unlock();
  }
}

BENCHMARK(RWLockSharedOurs)
    ->Name("RWLockShared/ours")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(RWLockSharedRef)
    ->Name("RWLockShared/ref")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(RWLockSharedHaltOurs)
    ->Name("RWLockSharedWithHaltEvent/ours")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(RWLockSharedRef)
    ->Name("RWLockSharedWithHaltEvent/ref")
    ->Threads(1)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(RWLockExclusiveOurs)->Name("RWLockExclusiveUncontended/ours")->UseRealTime();
BENCHMARK(RWLockExclusiveRef)->Name("RWLockExclusiveUncontended/ref")->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN()
