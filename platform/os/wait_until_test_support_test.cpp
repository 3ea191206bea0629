#include "platform/os/wait_until_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lwos::testing_support {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kBound{20'000};  // only reached when something is broken

// A worker's change ends each form of the wait long before its bound.
TEST(WaitUntil, AWorkersChangeEndsTheWaitBeforeTheBound) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  std::atomic<bool> flag{false};
  std::thread worker([&] {
    {
      std::lock_guard<std::mutex> hold(mutex);
      done = true;
    }
    changed.notify_all();
    flag = true;
  });
  const auto start = steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(WaitUntil(
        changed, lock, [&] { return done; }, kBound));
  }
  EXPECT_TRUE(WaitUntil([&] { return flag.load(); }, kBound));
  int pumped = 0;
  EXPECT_TRUE(WaitUntil([&] { return pumped >= 3; }, kBound, [&](auto) { ++pumped; }));
  worker.join();
  EXPECT_LT(steady_clock::now() - start, kBound / 2);
}

// A condition that never holds is reported false once the bound has passed, and the pauses never
// run past it.
TEST(WaitUntil, FalseAfterTheBoundWhenNothingHolds) {
  const milliseconds bound{30};
  std::mutex mutex;
  std::condition_variable changed;
  std::unique_lock<std::mutex> lock(mutex);
  for (int form = 0; form < 2; ++form) {
    const auto start = steady_clock::now();
    const bool held = form == 0 ? WaitUntil([] { return false; }, bound)
                                : WaitUntil(
                                      changed, lock, [] { return false; }, bound);
    EXPECT_FALSE(held) << form;
    EXPECT_GE(steady_clock::now() - start, bound) << form;
  }
}

// What the last pause before the bound brought still counts.
TEST(WaitUntil, TheLastPauseBeforeTheBoundCounts) {
  bool done = false;
  EXPECT_TRUE(WaitUntil([&] { return done; }, milliseconds(1),
                        [&](steady_clock::duration left) {
                          std::this_thread::sleep_for(left + milliseconds(1));
                          done = true;
                        }));
}

}  // namespace
}  // namespace lwos::testing_support
