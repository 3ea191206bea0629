#include "core/agents/allocation_failure_test_support.h"

#include <cstdlib>
#include <new>

// The test program's own operator new and delete: plain malloc and free, failing on request for
// the thread that asked.
namespace {

thread_local bool tFailAllocations = false;

void* Allocate(std::size_t size) {
  if (tFailAllocations) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  void* p = Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace lw::testing_support {

ScopedAllocationFailure::ScopedAllocationFailure() : previous_(tFailAllocations) {
  tFailAllocations = true;
}

ScopedAllocationFailure::~ScopedAllocationFailure() {
  tFailAllocations = previous_;
}

}  // namespace lw::testing_support
