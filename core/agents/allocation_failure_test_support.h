#pragma once
// Makes the calling thread's allocations fail, to drive the paths where memory runs out. While a
// ScopedAllocationFailure lives, every operator new of this thread throws std::bad_alloc (the
// nothrow forms return null); other threads allocate as usual. Keep the scope to the call under
// test: test assertions allocate too.
#include <cstdint>

namespace lw::testing_support {

// How many times this thread has called operator new: the difference around a call tells how
// many allocations it makes, and so where a failure can strike.
uint64_t ThreadAllocationCount();

class ScopedAllocationFailure {
 public:
  ScopedAllocationFailure();
  // Lets the next `allowed` allocations of this thread succeed and fails every one after them.
  explicit ScopedAllocationFailure(uint64_t allowed);
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

 private:
  bool previous_;
  uint64_t previousAllowed_;
};

// Makes another thread's allocations fail, by its platform thread id (an agent's threadId), while
// it lives: for the paths where an agent runs out of memory on its own thread. Only one such scope
// at a time.
class ScopedThreadAllocationFailure {
 public:
  explicit ScopedThreadAllocationFailure(uint32_t threadId);
  ~ScopedThreadAllocationFailure();
  ScopedThreadAllocationFailure(const ScopedThreadAllocationFailure&) = delete;
  ScopedThreadAllocationFailure& operator=(const ScopedThreadAllocationFailure&) = delete;
};

}  // namespace lw::testing_support
