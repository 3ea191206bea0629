// Shared lock and unlock of the core's reader/writer lock from 1, 4 and 8 threads at once, next
// to std::shared_mutex doing the same.
#include <benchmark/benchmark.h>

#include <shared_mutex>

#include "bench/bench_ratio.h"
#include "core/runtime/error_numbers.h"
#include "core/runtime/rw_lock.h"

namespace {

lw::SLWRWLock& SharedLock() {
  static lw::SLWRWLock* lock = [] {
    auto* made = new lw::SLWRWLock;
    made->Init(nullptr);
    return made;
  }();
  return *lock;
}

void RWLockSharedOurs(benchmark::State& state) {
  lw::SLWRWLock& lock = SharedLock();
  for (auto _ : state) {
    if (lock.Lock(false, lw::kInfiniteTimeout) != lw::kStatusDone) {
      state.SkipWithError("Lock failed");
      break;
    }
    lock.Unlock();
  }
}

void RWLockSharedRef(benchmark::State& state) {
  static std::shared_mutex mutex;
  for (auto _ : state) {
    mutex.lock_shared();
    mutex.unlock_shared();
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

}  // namespace

LW_BENCHMARK_MAIN()
