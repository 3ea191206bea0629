#pragma once
// Internal to the platform layer: the process-wide table behind event and thread handles.
//
// A HANDLE is a token, generation << 32 | slot index, never a pointer: a handle that was closed,
// never made, or is a window handle (whose values stay below 2^32) finds no object, so it gives
// the invalid-handle result instead of reading freed memory. Every handle is a slot of its own
// holding one reference to its object; a duplicated handle is a second slot.
//
// The table grows in chunks that are never freed, so a look-up needs no lock: the chunk, the
// slot's generation, the object. A slot's generation is odd while it holds an object and even
// while it is free; every close and every reuse moves it on, so an old handle never matches a
// slot that was reused. Closing a handle while another thread still passes it to a call is the
// caller's race, as on Windows; a wait that is in progress holds references of its own.
#include <atomic>
#include <cstdint>

#include "platform/os/types.h"

namespace lwos {
struct KernelObject;

namespace detail {

inline constexpr uint32_t kHandleChunkBits = 10;
inline constexpr uint32_t kHandleChunkSize = 1u << kHandleChunkBits;
inline constexpr uint32_t kHandleChunkCount = 4096;  // 4 M handles at most

struct HandleSlot {
  std::atomic<uint32_t> generation{0};  // odd: in use; even: free
  std::atomic<KernelObject*> object{nullptr};
};

extern constinit std::atomic<HandleSlot*> handleChunks[kHandleChunkCount];

inline uint32_t HandleIndex(HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
inline uint32_t HandleGeneration(HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) >> 32);
}

// The slot a handle names (live or not), or null when it names none; the slots are never freed.
inline HandleSlot* SlotOfHandle(HANDLE handle) {
  const uint32_t generation = HandleGeneration(handle);
  const uint32_t index = HandleIndex(handle);
  if (!(generation & 1) || (index >> kHandleChunkBits) >= kHandleChunkCount) return nullptr;
  HandleSlot* chunk = handleChunks[index >> kHandleChunkBits].load(std::memory_order_acquire);
  if (!chunk) return nullptr;
  return &chunk[index & (kHandleChunkSize - 1)];
}

// The object of a live handle, or null; sets no error. Lock-free: a few dependent loads.
inline KernelObject* LookUpHandle(HANDLE handle) {
  const uint32_t generation = HandleGeneration(handle);
  HandleSlot* found = SlotOfHandle(handle);
  if (!found) return nullptr;
  HandleSlot& slot = *found;
  if (slot.generation.load(std::memory_order_acquire) != generation) return nullptr;
  KernelObject* object = slot.object.load(std::memory_order_acquire);
  // Checked again: a close and a reuse of the slot between the two loads would otherwise hand
  // out the new object for the old handle.
  if (slot.generation.load(std::memory_order_acquire) != generation) return nullptr;
  return object;
}

// A new handle that takes over one reference of object; null (ERROR_NOT_ENOUGH_MEMORY) when the
// table is full, the reference then stays with the caller.
HANDLE AddHandle(KernelObject* object);

// Frees the handle's slot and hands back the reference it held; null when the handle is not
// live (a second close included: only one of two racing closes gets the object).
KernelObject* RemoveHandle(HANDLE handle);

// Handles in use (for leak checks and tests).
uint32_t LiveHandleCount();

}  // namespace detail
}  // namespace lwos
