#include "core/agents/allocation_failure_test_support.h"

#include <dlfcn.h>

#include <atomic>
#include <new>

#include "platform/os/threads.h"

// The test program's operator new: the one it replaces (the C++ library's, or the sanitizer's,
// which then still sees every allocation and its release), failing on request for the thread
// that asked. The matching deletes stay those of the replaced allocator.
namespace {

thread_local bool tFailAllocations = false;
// Allocations that still succeed once tFailAllocations is set.
thread_local uint64_t tAllowedAllocations = 0;
thread_local uint64_t tAllocationCount = 0;

// The platform thread id whose allocations fail (0 none).
std::atomic<uint32_t> gFailingThread{0};

bool ShouldFail() {
  ++tAllocationCount;
  const uint32_t failing = gFailingThread.load(std::memory_order_acquire);
  if (failing != 0 && failing == lwos::GetCurrentThreadId()) return true;
  if (!tFailAllocations) return false;
  if (tAllowedAllocations == 0) return true;
  --tAllowedAllocations;
  return false;
}

using Throwing = void* (*)(std::size_t);
using NoThrow = void* (*)(std::size_t, const std::nothrow_t&) noexcept;

template <typename F>
F Next(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

void* AllocateOrThrow(Throwing next, std::size_t size) {
  if (ShouldFail() || next == nullptr) throw std::bad_alloc();
  return next(size);
}

void* AllocateOrNull(NoThrow next, std::size_t size) noexcept {
  if (ShouldFail() || next == nullptr) return nullptr;
  return next(size, std::nothrow);
}

}  // namespace

void* operator new(std::size_t size) {
  static const Throwing next = Next<Throwing>("_Znwm");
  return AllocateOrThrow(next, size);
}
void* operator new[](std::size_t size) {
  static const Throwing next = Next<Throwing>("_Znam");
  return AllocateOrThrow(next, size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  static const NoThrow next = Next<NoThrow>("_ZnwmRKSt9nothrow_t");
  return AllocateOrNull(next, size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  static const NoThrow next = Next<NoThrow>("_ZnamRKSt9nothrow_t");
  return AllocateOrNull(next, size);
}

namespace lw::testing_support {

uint64_t ThreadAllocationCount() {
  return tAllocationCount;
}

ScopedAllocationFailure::ScopedAllocationFailure() : ScopedAllocationFailure(0) {}

ScopedAllocationFailure::ScopedAllocationFailure(uint64_t allowed)
    : previous_(tFailAllocations), previousAllowed_(tAllowedAllocations) {
  tFailAllocations = true;
  tAllowedAllocations = allowed;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
  tFailAllocations = previous_;
  tAllowedAllocations = previousAllowed_;
}

ScopedThreadAllocationFailure::ScopedThreadAllocationFailure(uint32_t threadId) {
  gFailingThread.store(threadId, std::memory_order_release);
}

ScopedThreadAllocationFailure::~ScopedThreadAllocationFailure() {
  gFailingThread.store(0, std::memory_order_release);
}

}  // namespace lw::testing_support
