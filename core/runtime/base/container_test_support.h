#pragma once
// Fixtures shared by the tests of the container templates: an element policy whose allocation
// can be made to fail as exhausted memory would, and a named list node with inner storage.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"

namespace lw::testing {

// Allocation that can be made to fail, as exhausted memory would.
struct AllocationSwitch {
  static inline bool fail = false;
};
template <typename T>
struct FailingElements : DefaultElements<T> {
  static T* Allocate(uint32_t n) {
    if (AllocationSwitch::fail) throw std::bad_alloc();
    return DefaultElements<T>::Allocate(n);
  }
};
struct AllocationFailure {
  AllocationFailure() { AllocationSwitch::fail = true; }
  ~AllocationFailure() { AllocationSwitch::fail = false; }
};

// A node with a 72-character name, its own link fields and an inner array; counts its deletions
// and can refuse to be copied.
struct NamedNode {
  char name[72];
  NamedNode* next = nullptr;
  NamedNode* previous = nullptr;
  int32_t value = 0;
  SLWArray<int32_t> inner;
  bool refuseCopy = false;
  static inline int deleted = 0;

  explicit NamedNode(int32_t v = 0, const char* text = "") : value(v) {
    // A 72-character text fills the field without terminator, as stored names may.
    std::memset(name, 0, sizeof name);
    std::memcpy(name, text, std::min(std::strlen(text), sizeof name));
  }
  ~NamedNode() { ++deleted; }
  bool CopyFrom(const NamedNode& other) {
    if (other.refuseCopy) return false;
    std::memcpy(name, other.name, sizeof name);
    value = other.value;
    return inner.Assign(other.inner) == 1;
  }
};

}  // namespace lw::testing
