/*
 * Root schedulers are made through one swappable atomic function pointer, which starts at the
 * default allocator.
 */
#include "core/api/root_scheduler_seam.h"

#include <atomic>
#include <new>

#include "core/api/idle_scheduler.h"

namespace LWRunTimeEnvironement {
namespace {

CLWSchedulerAgent* AllocateIdleScheduler() {
  // The nothrow form turns exhausted memory into null instead of std::bad_alloc.
  return new (std::nothrow) CLWSA_IdleScheduler();
}

std::atomic<RootSchedulerAllocator> rootAllocator{&AllocateIdleScheduler};

}  // namespace

void SetRootSchedulerAllocator(RootSchedulerAllocator allocator) {
  // Null never gets stored, so AllocateRootScheduler can call the loaded pointer unchecked.
  rootAllocator.store(allocator != nullptr ? allocator : &AllocateIdleScheduler,
                      std::memory_order_release);
}

CLWSchedulerAgent* AllocateRootScheduler() {
  return rootAllocator.load(std::memory_order_acquire)();
}

}  // namespace LWRunTimeEnvironement
