#pragma once
// SLWQueue: the core's first-in-first-out array with head and tail indices; it never wraps, and
// moves its live part back to the start of the storage instead. Element handling as in
// core/runtime/base/element_policies.h.
//
// Results: 1 done; 0 (a null pointer) when there is no such entry or a size does not fit the
// 32-bit fields. The queue takes no lock: each owner guards its queues with its own.
#include <algorithm>
#include <cstdint>

#include "core/runtime/base/element_policies.h"

namespace lw {

template <typename T, typename Elements = DefaultElements<T>>
struct SLWQueue {
  int32_t elementSize = static_cast<int32_t>(sizeof(T));
  T* data = nullptr;
  uint32_t capacity = 0;
  uint32_t capacityBytes = 0;
  int32_t head = 0;
  int32_t tail = 0;

  static constexpr uint32_t kGrowStep = 10;
  // Once the head index passes this, the live part moves back to the start of the storage.
  static constexpr int32_t kCompactAfterHead = 39;

  SLWQueue() = default;
  SLWQueue(const SLWQueue&) = delete;
  SLWQueue& operator=(const SLWQueue&) = delete;
  ~SLWQueue() { Reserve(0); }

  // Address of a new slot at the tail (reserving tail + 10, which also compacts, when the tail
  // has reached the capacity); null when the queue cannot grow.
  T* Push() {
    if (tail < 0) return nullptr;
    if (static_cast<uint32_t>(tail) >= capacity &&
        !GrowTo(uint64_t{static_cast<uint32_t>(tail)} + kGrowStep)) {
      return nullptr;
    }
    return &data[tail++];
  }

  // n = 0 frees the storage and clears all fields but the element size. Otherwise new storage of
  // n default entries holding the live entries (at most n) from index 0. 1, 0 (nothing changed)
  // when n or the element size does not fit.
  int Reserve(uint32_t n) {
    if (n == 0) {
      Elements::Free(data);
      data = nullptr;
      capacity = 0;
      capacityBytes = 0;
      head = 0;
      tail = 0;
      return 1;
    }
    if (elementSize != static_cast<int32_t>(sizeof(T)) || n > container_detail::kMaxElements<T>) {
      return 0;
    }
    T* fresh = Elements::Allocate(n);
    const uint32_t live = std::min(LiveCount(), n);
    Elements::Move(fresh, data + (live != 0 ? head : 0), live);
    Elements::FillFresh(fresh, live, n);
    Elements::Free(data);
    data = fresh;
    capacity = n;
    capacityBytes = n * static_cast<uint32_t>(sizeof(T));
    head = 0;
    tail = static_cast<int32_t>(live);
    return 1;
  }

  // Drops the n oldest entries. An emptied queue restarts at index 0; a head index above 39
  // moves the live entries to the start of fresh storage of the same capacity. 1; 0 for a
  // negative n.
  int PopFront(int32_t n = 1) {
    if (n < 0) return 0;
    if (n == 0) return 1;
    if (int64_t{head} + n >= tail) {
      head = 0;
      tail = 0;
      return 1;
    }
    head += n;
    if (head > kCompactAfterHead) Compact(-1);
    return 1;
  }

  // Removes entry i counted from the head. 1; 0 when there is no such entry.
  int RemoveAt(int32_t i) {
    if (i < 0 || int64_t{head} + i >= tail) return 0;
    if (i == 0) return PopFront(1);
    if (head + i == tail - 1) {
      if (--tail == head) {
        head = 0;
        tail = 0;
      }
      return 1;
    }
    Compact(i);
    return 1;
  }

  // Adds n slots at the tail, reserving tail + n + 10 when short; 1 or 0.
  int Extend(int32_t n) {
    if (n < 0 || tail < 0) return 0;
    const uint64_t wanted = uint64_t{static_cast<uint32_t>(tail)} + static_cast<uint32_t>(n);
    if (wanted > container_detail::kMaxElements<T>) return 0;
    if (wanted > capacity) {
      const int32_t live = tail - head;
      if (!GrowTo(wanted + kGrowStep)) return 0;
      // The reserve moved the live part to index 0; the new slots follow it.
      tail = live + n;
      return 1;
    }
    tail = static_cast<int32_t>(wanted);
    return 1;
  }

  int32_t Count() const { return tail - head; }
  bool IsEmpty() const { return tail <= head; }
  // Entry i counted from the head, null when there is none.
  T* At(int32_t i) { return i >= 0 && int64_t{head} + i < tail ? data + head + i : nullptr; }
  const T* At(int32_t i) const {
    return i >= 0 && int64_t{head} + i < tail ? data + head + i : nullptr;
  }
  T* Front() { return At(0); }

 private:
  uint32_t LiveCount() const {
    if (data == nullptr || head < 0 || tail <= head) return 0;
    return std::min(static_cast<uint32_t>(tail), capacity) - static_cast<uint32_t>(head);
  }
  bool GrowTo(uint64_t n) {
    return n <= container_detail::kMaxElements<T> && Reserve(static_cast<uint32_t>(n)) == 1;
  }
  // Rebuilds the storage (same capacity) with the live entries from index 0, leaving out the
  // entry skip (counted from the head; -1 keeps all).
  void Compact(int32_t skip) {
    T* fresh = Elements::Allocate(capacity);
    const uint32_t live = LiveCount();
    uint32_t moved = 0;
    if (skip < 0) {
      Elements::Move(fresh, data + head, live);
      moved = live;
    } else {
      const uint32_t before = static_cast<uint32_t>(skip);
      Elements::Move(fresh, data + head, before);
      Elements::Move(fresh + before, data + head + before + 1, live - before - 1);
      moved = live - 1;
    }
    Elements::FillFresh(fresh, moved, capacity);
    Elements::Free(data);
    data = fresh;
    head = 0;
    tail = static_cast<int32_t>(moved);
  }
};

}  // namespace lw
