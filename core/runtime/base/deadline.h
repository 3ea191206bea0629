#pragma once
// A time-out shared by several waits in a row: each takes what is left of it, so that the whole
// sequence ends within the time-out given at the start (0xFFFFFFFF: no limit). A wait whose time
// is used up gets 0, which still lets it see what has already ended.
#include <chrono>
#include <cstdint>

#include "core/runtime/base/error_numbers.h"

namespace lw {

class SLWDeadline {
 public:
  explicit SLWDeadline(uint32_t timeout)
      : infinite_(timeout == kInfiniteTimeout),
        end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout)) {}
  // Milliseconds left, rounded up; kInfiniteTimeout for no limit.
  uint32_t Remaining() const {
    if (infinite_) return kInfiniteTimeout;
    const auto left = end_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

}  // namespace lw
