#pragma once
// The tests' one bounded wait: until a condition holds, at most a generous bound, which only a
// broken run reaches. Between checks it pauses in the way the waiter can be woken: on the
// condition variable the workers notify, by pumping the caller's event loop, or (where the work
// signals nothing) for a short slice.
#include <algorithm>
#include <chrono>
#include <concepts>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace lwos::testing_support {

// How long a wait that nothing wakes sleeps between checks.
inline constexpr std::chrono::milliseconds kWaitSlice{5};

// Waits until done() holds; false when it still does not after bound (checked once more then, for
// what the last pause brought). pause(left) runs between checks with the time left and returns
// when something may have changed.
template <typename Done, typename Pause>
requires std::invocable<Pause&, std::chrono::steady_clock::duration>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration bound, Pause&& pause) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return done();
    pause(end - now);
  }
  return true;
}

// Waits until done() holds, checking every slice; false after bound.
template <typename Done>
bool WaitUntil(Done&& done, std::chrono::steady_clock::duration bound,
               std::chrono::steady_clock::duration slice = kWaitSlice) {
  return WaitUntil(std::forward<Done>(done), bound,
                   [slice](std::chrono::steady_clock::duration left) {
                     std::this_thread::sleep_for(std::min(left, slice));
                   });
}

// Waits until done(), checked with lock held, holds; woken by changed, and every slice when the
// workers may notify without taking the lock. false after bound.
template <typename Done>
bool WaitUntil(
    std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Done&& done,
    std::chrono::steady_clock::duration bound,
    std::chrono::steady_clock::duration slice = std::chrono::steady_clock::duration::max()) {
  return WaitUntil(std::forward<Done>(done), bound, [&](std::chrono::steady_clock::duration left) {
    changed.wait_for(lock, std::min(left, slice));
  });
}

}  // namespace lwos::testing_support
