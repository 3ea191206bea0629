#pragma once
// Records what window procedures were given, on whichever thread, for tests of native windows.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/types.h"

namespace lwos::testing {

struct Delivered {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t thread;
};

class Deliveries {
 public:
  void Add(const Delivered& d) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      all_.push_back(d);
    }
    changed_.notify_all();
  }
  // The first delivery of the message at or after index *from (which then moves past it, so
  // that each step finds its own; null: from the start); false after the time-out.
  bool WaitFor(uint32_t message, Delivered* out, size_t* from = nullptr,
               uint32_t timeoutMs = 10'000) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
      for (size_t i = from ? *from : 0; i < all_.size(); ++i) {
        if (all_[i].message != message) continue;
        *out = all_[i];
        if (from) *from = i + 1;
        return true;
      }
      return false;
    });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Delivered> all_;
};

}  // namespace lwos::testing
