#pragma once
// SLWArray: the core's dynamic array of plain records, with the element handling of
// core/runtime/base/element_policies.h.
//
// Results: 1 done; 0 (a null pointer) for an index out of range, an element-size mismatch or a
// size that does not fit the 32-bit fields. The array takes no lock: each owner guards its arrays
// with its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/node_links.h"

namespace lw {

// Element of the arrays that map ids to values (SLWArray::MapIdWithOffset).
struct ValueIdPair {
  int32_t value;
  int32_t id;
};
static_assert(sizeof(ValueIdPair) == 8);

template <typename T, typename Elements = DefaultElements<T>>
struct SLWArray {
  int32_t elementSize = static_cast<int32_t>(sizeof(T));
  T* data = nullptr;
  uint32_t capacity = 0;
  uint32_t capacityBytes = 0;
  int32_t count = 0;

  static constexpr uint32_t kGrowStep = Elements::kGrowStep;
  static constexpr bool kGeometric = [] {
    if constexpr (requires { Elements::kGeometric; }) {
      return Elements::kGeometric;
    } else {
      return false;
    }
  }();

  SLWArray() = default;
  SLWArray(const SLWArray&) = delete;
  SLWArray& operator=(const SLWArray&) = delete;
  ~SLWArray() { Reserve(0, false); }

  // Sets the element size and starts over with room for 5 elements (default state). Storage
  // the array held before is freed. 1, 0 when the room cannot be had.
  int Init() {
    Reserve(0, false);
    elementSize = static_cast<int32_t>(sizeof(T));
    return Reserve(5, false);
  }

  // n = 0 frees the storage and clears the fields. Otherwise new storage of n default elements;
  // with keep the first min(count, n) elements are carried over, without keep the count becomes
  // 0. 1; 0 (nothing changed) when n or the element size does not fit.
  int Reserve(uint32_t n, bool keep) {
    if (n == 0) {
      Elements::Free(data);
      data = nullptr;
      capacity = 0;
      capacityBytes = 0;
      count = 0;
      return 1;
    }
    if (elementSize != static_cast<int32_t>(sizeof(T)) || n > container_detail::kMaxElements<T>) {
      return 0;
    }
    T* fresh = Elements::Allocate(n);
    const uint32_t kept = keep ? std::min(KeptCount(), n) : 0;
    Elements::Move(fresh, data, kept);
    Elements::FillFresh(fresh, kept, n);
    Elements::Free(data);
    data = fresh;
    capacity = n;
    capacityBytes = n * static_cast<uint32_t>(sizeof(T));
    count = static_cast<int32_t>(kept);
    return 1;
  }
  // The form that always keeps.
  int Reserve(uint32_t n) { return Reserve(n, true); }

  // Address of a new element at the end (growing to count + step when full), null when the
  // array cannot grow. The slot holds its default values only if never used since the storage
  // was created.
  T* AddNew() {
    if (count < 0) return nullptr;
    if (static_cast<uint32_t>(count) >= capacity && !GrowTo(GrowthFor(Count32()))) {
      return nullptr;
    }
    return &data[count++];
  }

  // AddNew, then a copy of value into the slot; 1 or 0. value may be an element of this array.
  int PushBack(const T& value) { return PushBackAddress(value) != nullptr ? 1 : 0; }
  // As PushBack, returning the new element's address (null on failure).
  T* PushBackAddress(const T& value) {
    const T* source = &value;
    const bool inside = data != nullptr && source >= data && source < data + capacity;
    const ptrdiff_t offset = inside ? source - data : 0;
    T* slot = AddNew();
    if (slot == nullptr) return nullptr;
    if (inside) source = data + offset;
    if (source != slot) Elements::Copy(slot, source, 1);
    return slot;
  }

  // Adds n elements to the count, growing to count + n + step first when short; 1 or 0.
  int Extend(int32_t n) {
    if (n < 0 || count < 0) return 0;
    const uint64_t wanted = uint64_t{Count32()} + static_cast<uint32_t>(n);
    if (wanted > container_detail::kMaxElements<T>) return 0;
    if (wanted > capacity && !GrowTo(GrowthFor(wanted))) return 0;
    count = static_cast<int32_t>(wanted);
    return 1;
  }

  // New storage of n + step elements keeping the contents, then count n; 1 or 0.
  int Resize(int32_t n) {
    if (n < 0 || !GrowTo(uint64_t{static_cast<uint32_t>(n)} + kGrowStep)) return 0;
    count = n;
    return 1;
  }

  // Removes element i: the last by shortening the count, any other by rebuilding the storage
  // (same capacity) without it. 1; 0 for an index not below the count.
  int RemoveAt(int32_t i) {
    if (i < 0 || i >= count) return 0;
    if (i == count - 1) {
      --count;
      return 1;
    }
    T* fresh = Elements::Allocate(capacity);
    const uint32_t index = static_cast<uint32_t>(i);
    const uint32_t last = Count32() - 1;
    Elements::Move(fresh, data, index);
    Elements::Move(fresh + index, data + index + 1, last - index);
    Elements::FillFresh(fresh, last, capacity);
    Elements::Free(data);
    data = fresh;
    count = static_cast<int32_t>(last);
    return 1;
  }

  // Makes this array a copy of other's elements and count. 0 when the element sizes differ;
  // grows without keeping when the capacity is short; 1.
  template <typename U, typename E2>
  requires(std::is_same_v<U, T> ||
           (std::is_trivially_copyable_v<U> &&
            std::is_trivially_copyable_v<T>)) int Assign(const SLWArray<U, E2>& other) {
    if (elementSize != other.elementSize || other.count < 0) return 0;
    if (static_cast<const void*>(&other) == static_cast<const void*>(this)) return 1;
    if (other.count > 0 && other.data == nullptr) return 0;
    const uint32_t n = static_cast<uint32_t>(other.count);
    if (n > capacity && !Reserve(n, false)) return 0;
    if constexpr (std::is_same_v<U, T>) {
      Elements::Copy(data, other.data, n);
    } else {
      std::memcpy(static_cast<void*>(data), static_cast<const void*>(other.data),
                  static_cast<size_t>(n) * sizeof(T));
    }
    count = other.count;
    return 1;
  }

  // Exchanges storage, capacity and count with another array of the same type.
  void Swap(SLWArray& other) {
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(capacityBytes, other.capacityBytes);
    std::swap(count, other.count);
  }

  // Exchanges two elements in place; 0 when either index is not below the count.
  int SwapElements(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= count || j >= count) return 0;
    if (i != j) Elements::Exchange(data[i], data[j]);
    return 1;
  }

  // Arrays of 32-bit values or pointers: *index = position of the first element equal to value
  // and 1; -1 and 0 for a zero value or an array without storage; count and 0 when absent.
  int IndexOf(T value, int32_t* index) const requires std::is_scalar_v<T> {
    if (index == nullptr) return 0;
    if (value == T{} || data == nullptr) {
      *index = -1;
      return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
      if (data[i] == value) {
        *index = i;
        return 1;
      }
    }
    *index = count;
    return 0;
  }

  // Arrays of 32-bit values: removes and returns the last element; 0 when empty.
  T Pop() requires std::is_scalar_v<T> {
    if (count <= 0 || data == nullptr) return T{};
    return data[--count];
  }

  // Arrays of entity pointers: *index = position of the first entity whose 72-character name
  // equals text and 1; -1 and 0 when none or an argument is missing.
  template <typename Links = MemberNodeLinks<std::remove_cv_t<std::remove_pointer_t<T>>>>
  int FindByName(const char* text, int32_t* index) const requires std::is_pointer_v<T> {
    if (index == nullptr) return 0;
    *index = -1;
    if (text == nullptr || data == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
      if (data[i] != nullptr && FixedTextEquals(Links::Name(*data[i]), text)) {
        *index = i;
        return 1;
      }
    }
    return 0;
  }

  // Arrays of records with a text at a fixed place (field): *index = position of the first
  // element whose text equals text and 1; -1 and 0 when none or without text.
  template <typename C, typename CharT, size_t Size>
  requires std::is_base_of_v<C, T>
  int FindByName(const CharT* text, CharT (C::*field)[Size], int32_t* index) const {
    if (index == nullptr) return 0;
    *index = -1;
    if (text == nullptr || field == nullptr || data == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i) {
      if (FixedTextEquals(data[i].*field, text)) {
        *index = i;
        return 1;
      }
    }
    return 0;
  }

  // Arrays of (value, id) pairs: the value stored for id; when the id is absent the pair
  // (|id + offset|, id) is appended and its value returned. -1 (nothing added) for a negative
  // id, an offset of 0, a value that does not fit or a failed growth.
  int32_t MapIdWithOffset(int32_t id, int32_t offset) requires std::is_same_v<T, ValueIdPair> {
    if (id < 0 || offset == 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
      if (data[i].id == id) return data[i].value;
    }
    const int64_t sum = int64_t{id} + offset;
    const int64_t value = sum < 0 ? -sum : sum;
    if (value > std::numeric_limits<int32_t>::max()) return -1;
    const ValueIdPair pair{static_cast<int32_t>(value), id};
    return PushBack(pair) ? pair.value : -1;
  }

  // Element i, null when i is not below the count.
  T* At(int32_t i) { return i >= 0 && i < count ? data + i : nullptr; }
  const T* At(int32_t i) const { return i >= 0 && i < count ? data + i : nullptr; }
  T& operator[](int32_t i) { return data[i]; }
  const T& operator[](int32_t i) const { return data[i]; }
  T* begin() { return data; }
  T* end() { return data + KeptCount(); }
  const T* begin() const { return data; }
  const T* end() const { return data + KeptCount(); }
  int32_t Count() const { return count; }
  bool IsEmpty() const { return count <= 0; }

 private:
  uint32_t Count32() const { return static_cast<uint32_t>(count); }
  uint32_t KeptCount() const {
    return data != nullptr && count > 0 ? std::min(Count32(), capacity) : 0;
  }
  // The capacity a growth for wanted elements makes: wanted + step, and with a geometric policy
  // at least one and a half times the count (within the largest count).
  uint64_t GrowthFor(uint64_t wanted) const {
    uint64_t n = wanted + kGrowStep;
    if constexpr (kGeometric) {
      const uint64_t half = uint64_t{Count32()} + Count32() / 2;
      // A copy: std::min takes references, and a reference to the constant would make the
      // shared core export it as a unique symbol, which the loader never unloads.
      const uint64_t most = container_detail::kMaxElements<T>;
      n = std::max(n, std::min(half, most));
    }
    return n;
  }
  bool GrowTo(uint64_t n) {
    return n <= container_detail::kMaxElements<T> && Reserve(static_cast<uint32_t>(n), true) == 1;
  }
};

// Copies source's elements into destination (SLWArray::Assign) after checking that the source
// holds as many elements as it claims. 1; 0 for a null argument, another element size, an
// inconsistent source or exhausted memory (destination then unchanged).
template <typename T, typename E1, typename E2>
int AssignArray(SLWArray<T, E1>* destination, const SLWArray<T, E2>* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (source->elementSize != destination->elementSize || source->count < 0 ||
      static_cast<uint32_t>(source->count) > source->capacity) {
    return 0;
  }
  try {
    return destination->Assign(*source) == 1 ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace lw
