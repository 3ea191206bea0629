#pragma once
// The core's container templates: SLWArray (a dynamic array), SLWQueue (a first-in-first-out
// array with head and tail indices that never wraps) and SLWList (an intrusive doubly linked list
// that owns its nodes).
//
// Elements are plain records moved with byte copies; the containers run no per-element
// assignment or destructor (except the ConstructedElements variant) and throw nothing
// themselves. Storage comes from ordinary array allocation: std::bad_alloc passes through
// unchanged and leaves the previous contents intact. Results: 1 done; 0 (a null pointer, false)
// for an index out of range, an element-size mismatch or a size that does not fit the 32-bit
// fields. The containers take no lock: each owner guards its containers with its own.
//
// What happens to new storage is an element policy (the second template parameter):
//   DefaultElements         value-initialised: zero for plain records, or the record's own
//                           default member initialisers / default constructor;
//   ElementsInitializedBy   a record's reset function runs over every new element;
//   ZeroFilledValues        32-bit values and pointers: no initialiser, slots that received no
//                           kept element are set to 0 after a growth;
//   UninitializedElements   new slots keep whatever the allocation returned (text buffers,
//                           plain words and bytes);
//   ConstructedElements     elements with a constructor and destructor: array construction and
//                           array deletion, moved by their own move assignment unless trivially
//                           copyable; grows by 500000;
//   WithGrowStep<P, n>      policy P with another growth step.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

namespace lw {

namespace container_detail {

template <typename T>
inline void CopyBytes(T* destination, const T* source, uint32_t n) {
  if (n != 0) {
    std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source),
                static_cast<size_t>(n) * sizeof(T));
  }
}

template <typename T>
inline void SwapBytes(T& a, T& b) {
  alignas(T) unsigned char scratch[sizeof(T)];
  std::memcpy(scratch, static_cast<const void*>(&a), sizeof(T));
  std::memcpy(static_cast<void*>(&a), static_cast<const void*>(&b), sizeof(T));
  std::memcpy(static_cast<void*>(&b), scratch, sizeof(T));
}

// Largest element count a container may hold: the count is a signed 32-bit word and the capacity
// in bytes an unsigned one.
template <typename T>
inline constexpr uint64_t kMaxElements = std::min<uint64_t>(std::numeric_limits<int32_t>::max(),
                                                            std::numeric_limits<uint32_t>::max() /
                                                                sizeof(T));

// Base of the policies whose elements are byte-copied.
template <typename T>
struct ByteCopiedElements {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with byte copies");
  static constexpr uint32_t kGrowStep = 5;
  static void Free(T* storage) { delete[] storage; }
  // Runs over the slots [from, to) of new storage that received no kept element.
  static void FillFresh(T*, uint32_t, uint32_t) {}
  static void Copy(T* destination, const T* source, uint32_t n) {
    CopyBytes(destination, source, n);
  }
  static void Move(T* destination, T* source, uint32_t n) { CopyBytes(destination, source, n); }
  static void Exchange(T& a, T& b) { SwapBytes(a, b); }
};

}  // namespace container_detail

// New storage is value-initialised: all zero for plain records, the record's default member
// initialisers (or default constructor) otherwise.
template <typename T>
struct DefaultElements : container_detail::ByteCopiedElements<T> {
  static T* Allocate(uint32_t n) { return new T[n](); }
};

// Every new element is put into its default state by Initialiser (callable with T&, for example
// &SLWFoo::SetDefaults).
template <typename T, auto Initialiser>
struct ElementsInitializedBy : container_detail::ByteCopiedElements<T> {
  static_assert(std::is_invocable_v<decltype(Initialiser), T&>);
  static T* Allocate(uint32_t n) {
    T* storage = new T[n];
    for (uint32_t i = 0; i < n; ++i) std::invoke(Initialiser, storage[i]);
    return storage;
  }
};

// Arrays of 32-bit values, floats and pointers: no initialiser; after a growth every slot from
// the kept count up to the new capacity is 0.
template <typename T>
struct ZeroFilledValues : container_detail::ByteCopiedElements<T> {
  static_assert(std::is_scalar_v<T>, "zero-filled arrays hold numbers or pointers");
  static T* Allocate(uint32_t n) { return new T[n]; }
  static void FillFresh(T* storage, uint32_t from, uint32_t to) {
    if (to > from) std::memset(static_cast<void*>(storage + from), 0, (to - from) * sizeof(T));
  }
};

// New slots keep whatever the allocation returned.
template <typename T>
struct UninitializedElements : container_detail::ByteCopiedElements<T> {
  static T* Allocate(uint32_t n) { return new T[n]; }
};

// Elements with a constructor and a destructor: storage is built by array construction and
// destroyed by array deletion. Kept elements move by byte copy when T allows it, otherwise by
// T's own move assignment (so a destructor never frees what a kept element still uses).
template <typename T>
struct ConstructedElements {
  static constexpr uint32_t kGrowStep = 500000;
  static T* Allocate(uint32_t n) { return new T[n]; }
  static void Free(T* storage) { delete[] storage; }
  static void FillFresh(T*, uint32_t, uint32_t) {}
  static void Copy(T* destination, const T* source, uint32_t n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      container_detail::CopyBytes(destination, source, n);
    } else {
      std::copy_n(source, n, destination);
    }
  }
  static void Move(T* destination, T* source, uint32_t n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
      container_detail::CopyBytes(destination, source, n);
    } else {
      std::move(source, source + n, destination);
    }
  }
  static void Exchange(T& a, T& b) {
    using std::swap;
    swap(a, b);
  }
};

// Policy P with another growth step for AddNew, PushBack, Extend and Resize.
template <typename P, uint32_t Step>
struct WithGrowStep : P {
  static_assert(Step > 0);
  static constexpr uint32_t kGrowStep = Step;
};

// True when a fixed text field (possibly filled to the last unit without terminator) equals the
// zero-terminated text, compared unit by unit.
template <typename CharT, size_t Size>
bool FixedTextEquals(const CharT (&field)[Size], const CharT* text) {
  const size_t length = std::char_traits<CharT>::length(text);
  if (length > Size) return false;
  for (size_t k = 0; k < length; ++k) {
    if (field[k] != text[k]) return false;
  }
  return length == Size || field[length] == 0;
}

// How a list node (or an entity reached through a pointer array) exposes its link fields and its
// 72-character name: members `next`, `previous` (pointers to the node type or one of its bases)
// and `name`. A node type with other field names supplies its own policy with these functions.
template <typename N>
struct MemberNodeLinks {
  static N* GetNext(const N& node) { return static_cast<N*>(node.next); }
  static N* GetPrevious(const N& node) { return static_cast<N*>(node.previous); }
  static void SetNext(N& node, N* next) { node.next = next; }
  static void SetPrevious(N& node, N* previous) { node.previous = previous; }
  static const auto& Name(const N& node) { return node.name; }
  // Deletes a node: entity nodes through their virtual destructor, record nodes after their
  // destructor freed the inner storage.
  static void Destroy(N* node) { delete node; }
  static N* Create() { return new N(); }
  // Copies source's record (and inner storage) into destination, keeping destination's link
  // fields. A node type with inner storage provides `bool CopyFrom(const N&)`.
  static bool CopyNode(N& destination, const N& source) {
    if constexpr (requires {
                    { destination.CopyFrom(source) } -> std::convertible_to<bool>;
                  }) {
      return destination.CopyFrom(source);
    } else {
      auto next = destination.next;
      auto previous = destination.previous;
      destination = source;
      destination.next = next;
      destination.previous = previous;
      return true;
    }
  }
};

// Element of the arrays that map ids to values (SLWArray::MapIdWithOffset).
struct ValueIdPair {
  int32_t value;
  int32_t id;
};
static_assert(sizeof(ValueIdPair) == 8);

// ---------------------------------------------------------------------------------------------
// SLWArray
// ---------------------------------------------------------------------------------------------

template <typename T, typename Elements = DefaultElements<T>>
struct SLWArray {
  int32_t elementSize = static_cast<int32_t>(sizeof(T));
  T* data = nullptr;
  uint32_t capacity = 0;
  uint32_t capacityBytes = 0;
  int32_t count = 0;

  static constexpr uint32_t kGrowStep = Elements::kGrowStep;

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
    if (static_cast<uint32_t>(count) >= capacity && !GrowTo(uint64_t{Count32()} + kGrowStep)) {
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
    if (wanted > capacity && !GrowTo(wanted + kGrowStep)) return 0;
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
  bool GrowTo(uint64_t n) {
    return n <= container_detail::kMaxElements<T> && Reserve(static_cast<uint32_t>(n), true) == 1;
  }
};

// ---------------------------------------------------------------------------------------------
// SLWQueue
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// SLWList
// ---------------------------------------------------------------------------------------------

// Intrusive doubly linked list that owns its nodes. Links (MemberNodeLinks by default) reaches
// the node's link fields and name; a node is in at most one list through a given pair of links.
template <typename N, typename Links = MemberNodeLinks<N>>
struct SLWList {
  N* head = nullptr;
  N* tail = nullptr;
  N* cursor = nullptr;  // for iterating callers; set to the head by Assign, otherwise left alone
  int32_t count = 0;

  SLWList() = default;
  SLWList(const SLWList&) = delete;
  SLWList& operator=(const SLWList&) = delete;
  ~SLWList() { Clear(); }

  // Links node after the tail; false for a null node.
  bool PushBack(N* node) {
    if (node == nullptr) return false;
    Links::SetNext(*node, nullptr);
    Links::SetPrevious(*node, tail);
    if (tail != nullptr) {
      Links::SetNext(*tail, node);
    } else {
      head = node;
    }
    tail = node;
    ++count;
    return true;
  }

  // Links node in front of before (at the tail when before is null); false for a null node or
  // a before whose links do not place it in this list.
  bool InsertBefore(N* node, N* before) {
    if (node == nullptr || node == before) return false;
    if (before == nullptr) return PushBack(node);
    if (!IsLinkedHere(before)) return false;
    N* previous = Links::GetPrevious(*before);
    Links::SetPrevious(*node, previous);
    Links::SetNext(*node, before);
    Links::SetPrevious(*before, node);
    if (previous != nullptr) {
      Links::SetNext(*previous, node);
    } else {
      head = node;
    }
    ++count;
    return true;
  }

  // Inserts node so that it becomes the node at index (appended when index is out of range).
  bool InsertAt(N* node, int32_t index) {
    if (node == nullptr) return false;
    if (index < 0 || index >= count) return PushBack(node);
    return InsertBefore(node, GetAt(index));
  }

  // Unlinks node without deleting it; its own link fields are left as they were. False when its
  // links do not place it in this list.
  bool Unlink(N* node) {
    if (node == nullptr || !IsLinkedHere(node)) return false;
    N* next = Links::GetNext(*node);
    N* previous = Links::GetPrevious(*node);
    if (previous != nullptr) {
      Links::SetNext(*previous, next);
    } else {
      head = next;
    }
    if (next != nullptr) {
      Links::SetPrevious(*next, previous);
    } else {
      tail = previous;
    }
    --count;
    return true;
  }

  // Unlinks node and deletes it; false (node untouched) when it is not linked here.
  bool Remove(N* node) {
    if (!Unlink(node)) return false;
    Links::Destroy(node);
    return true;
  }

  // Walk from the head; when node is in the list, unlink (or remove) it and return true.
  bool FindAndUnlink(N* node) { return Contains(node) && Unlink(node); }
  bool FindAndRemove(N* node) { return Contains(node) && Remove(node); }

  bool Contains(const N* node) const {
    if (node == nullptr) return false;
    for (N* n = head; n != nullptr; n = Links::GetNext(*n)) {
      if (n == node) return true;
    }
    return false;
  }

  // First node whose 72-character name equals text (exact comparison); null when none.
  N* FindByName(const char* text) const {
    if (text == nullptr) return nullptr;
    for (N* n = head; n != nullptr; n = Links::GetNext(*n)) {
      if (FixedTextEquals(Links::Name(*n), text)) return n;
    }
    return nullptr;
  }

  // Node at 0-based index i; null when i is negative or not below the count.
  N* GetAt(int32_t i) const {
    if (i < 0 || i >= count) return nullptr;
    N* n = head;
    for (; n != nullptr && i > 0; --i) n = Links::GetNext(*n);
    return n;
  }

  // Unlinks and returns the tail node without deleting it; null when empty.
  N* PopBack() {
    N* node = tail;
    return node != nullptr && Unlink(node) ? node : nullptr;
  }

  // Deletes every node from the head onwards and clears head, tail, cursor and count.
  void Clear() {
    N* n = head;
    head = nullptr;
    tail = nullptr;
    cursor = nullptr;
    count = 0;
    while (n != nullptr) {
      N* next = Links::GetNext(*n);
      Links::Destroy(n);
      n = next;
    }
  }

  // Makes this list a node-by-node copy of other: existing nodes are reused in order, missing
  // ones allocated, surplus ones deleted; the cursor goes to the head. A node that cannot be
  // copied empties the list and gives false; a failed allocation empties it and passes
  // std::bad_alloc on.
  bool Assign(const SLWList& other) {
    if (&other == this) {
      cursor = head;
      return true;
    }
    N* target = head;
    int32_t copied = 0;
    try {
      for (const N* source = other.head; source != nullptr; source = Links::GetNext(*source)) {
        if (target == nullptr) {
          N* fresh = Links::Create();
          PushBack(fresh);
          target = fresh;
        }
        if (!Links::CopyNode(*target, *source)) {
          Clear();
          return false;
        }
        ++copied;
        target = Links::GetNext(*target);
      }
    } catch (...) {
      Clear();
      throw;
    }
    while (target != nullptr) {
      N* next = Links::GetNext(*target);
      Remove(target);
      target = next;
    }
    count = copied;
    cursor = head;
    return true;
  }

  int32_t Count() const { return count; }
  bool IsEmpty() const { return head == nullptr; }

 private:
  // O(1) check that node's links place it in this list (its neighbours point back at it, or it
  // is the head or tail).
  bool IsLinkedHere(const N* node) const {
    N* previous = Links::GetPrevious(*node);
    N* next = Links::GetNext(*node);
    const bool previousOk = previous != nullptr ? Links::GetNext(*previous) == node : head == node;
    const bool nextOk = next != nullptr ? Links::GetPrevious(*next) == node : tail == node;
    return previousOk && nextOk;
  }
};

}  // namespace lw
