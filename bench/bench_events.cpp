// A round trip between two threads: the benchmark thread wakes a partner, which wakes it back.
// Ours uses two wait events the way agents use their wake-up events (the poster sets, the agent
// waits); the reference is the same hand-off with a condition variable and a mutex.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/bench_ratio.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/events.h"

namespace {

void EventPingPongOurs(benchmark::State& state) {
  lw::SLWWaitEvent ping;
  lw::SLWWaitEvent pong;
  if (ping.Init(nullptr) != 1 || pong.Init(nullptr) != 1) {
    state.SkipWithError("Init failed");
    return;
  }
  // Both start taken: a Set is what lets the other side through.
  ping.Wait(0);
  pong.Wait(0);
  std::atomic<bool> stop{false};
  std::thread partner([&] {
    for (;;) {
      if (ping.Wait(lw::kInfiniteTimeout) != lw::kStatusDone) return;
      if (stop.load(std::memory_order_relaxed)) return;
      pong.Set();
    }
  });
  for (auto _ : state) {
    ping.Set();
    if (pong.Wait(lw::kInfiniteTimeout) != lw::kStatusDone) {
      state.SkipWithError("Wait failed");
      break;
    }
  }
  stop = true;
  ping.Set();
  partner.join();
}

void EventPingPongRef(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  int turn = 0;  // 1: the partner's turn, 0: ours
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
      changed.wait(hold, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(mutex);
    turn = 1;
    changed.notify_all();
    changed.wait(hold, [&] { return turn == 0; });
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    stop = true;
  }
  changed.notify_all();
  partner.join();
}

BENCHMARK(EventPingPongOurs)->Name("EventPingPong/ours")->UseRealTime();
BENCHMARK(EventPingPongRef)->Name("EventPingPong/ref")->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN()
