#pragma once
// Makes the calling thread's allocations fail, to drive the paths where memory runs out. While a
// ScopedAllocationFailure lives, every operator new of this thread throws std::bad_alloc (the
// nothrow forms return null); other threads allocate as usual. Keep the scope to the call under
// test: test assertions allocate too.
namespace lw::testing_support {

class ScopedAllocationFailure {
 public:
  ScopedAllocationFailure();
  ~ScopedAllocationFailure();
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

 private:
  bool previous_;
};

}  // namespace lw::testing_support
