#pragma once
// What the array templates (SLWArray, SLWQueue) do with their elements: an element policy, their
// second template parameter, says how new storage is made and how elements move.
//
// Elements are plain records moved with byte copies; the containers run no per-element
// assignment or destructor (except the ConstructedElements variant) and throw nothing
// themselves. Storage comes from ordinary array allocation: std::bad_alloc passes through
// unchanged and leaves the previous contents intact.
//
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
//   WithGrowStep<P, n>      policy P with another growth step;
//   GeometricGrowth<P>      policy P growing by half the count (at least its step): for queues
//                           that outside callers can fill with many entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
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

// Policy P whose AddNew, PushBack and Extend grow to at least one and a half times the count, so
// that n appends copy the elements a bounded number of times each instead of n / step times.
template <typename P>
struct GeometricGrowth : P {
  static constexpr bool kGeometric = true;
};

}  // namespace lw
