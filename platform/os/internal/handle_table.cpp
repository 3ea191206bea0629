#include "platform/os/internal/handle_table.h"

#include <mutex>
#include <new>
#include <vector>

#include "platform/os/sync.h"

namespace lwos::detail {

constinit std::atomic<HandleSlot*> handleChunks[kHandleChunkCount] = {};

namespace {

// Making and closing handles is rare next to looking them up: one mutex orders it.
struct HandleAllocator {
  std::mutex lock;
  std::vector<uint32_t> freeSlots;  // most recently freed last
  uint32_t used = 0;                // slots ever handed out (the table's extent)
  uint32_t live = 0;
};

HandleAllocator& Allocator() {
  static HandleAllocator* allocator =
      new HandleAllocator;  // never destroyed: threads outlive exit()
  return *allocator;
}

HandleSlot& SlotAt(uint32_t index) {
  return handleChunks[index >> kHandleChunkBits].load(
      std::memory_order_relaxed)[index & (kHandleChunkSize - 1)];
}

HANDLE MakeHandle(uint32_t index, uint32_t generation) {
  return reinterpret_cast<HANDLE>((static_cast<uintptr_t>(generation) << 32) | index);
}

}  // namespace

HANDLE AddHandle(KernelObject* object) {
  HandleAllocator& a = Allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  uint32_t index = 0;
  if (!a.freeSlots.empty()) {
    index = a.freeSlots.back();
    a.freeSlots.pop_back();
  } else {
    if (a.used >= kHandleChunkSize * kHandleChunkCount) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    index = a.used;
    std::atomic<HandleSlot*>& chunk = handleChunks[index >> kHandleChunkBits];
    if (!chunk.load(std::memory_order_relaxed)) {
      auto* slots = new (std::nothrow) HandleSlot[kHandleChunkSize];
      if (!slots) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      chunk.store(slots, std::memory_order_release);
    }
    ++a.used;
  }
  HandleSlot& slot = SlotAt(index);
  slot.object.store(object, std::memory_order_relaxed);
  // Even (free) to odd (in use); the release store publishes the object with it. 0 never occurs
  // in a handle, so the wrap skips it.
  uint32_t generation = slot.generation.load(std::memory_order_relaxed) + 1;
  if (generation == 0) generation = 1;
  slot.generation.store(generation, std::memory_order_release);
  ++a.live;
  return MakeHandle(index, generation);
}

KernelObject* RemoveHandle(HANDLE handle) {
  if (!LookUpHandle(handle)) return nullptr;
  const uint32_t index = HandleIndex(handle);
  HandleSlot& slot = SlotAt(index);
  uint32_t generation = HandleGeneration(handle);
  // Odd to even: of two racing closes only one succeeds.
  if (!slot.generation.compare_exchange_strong(generation, generation + 1,
                                               std::memory_order_acq_rel)) {
    return nullptr;
  }
  KernelObject* object = slot.object.exchange(nullptr, std::memory_order_acq_rel);
  HandleAllocator& a = Allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  a.freeSlots.push_back(index);
  --a.live;
  return object;
}

uint32_t LiveHandleCount() {
  HandleAllocator& a = Allocator();
  std::lock_guard<std::mutex> guard(a.lock);
  return a.live;
}

}  // namespace lwos::detail
