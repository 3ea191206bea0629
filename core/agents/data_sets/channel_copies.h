#pragma once
// Channel helpers for the plain-record channels of the data-set classes: copy a record out, copy
// one in (or its default without source), hand out an address. Results as the channels give
// them: 1, or -1 for a missing destination.
#include <cstring>

namespace LWRunTimeEnvironement {

template <typename T>
int CopyOut(const T& value, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(static_cast<void*>(destination), static_cast<const void*>(&value), sizeof(T));
  return 1;
}

// Copies source into value, or defaults without source. 1.
template <typename T>
int CopyIn(T* value, const void* source, const T& defaults) {
  std::memcpy(static_cast<void*>(value),
              source != nullptr ? source : static_cast<const void*>(&defaults), sizeof(T));
  return 1;
}

// The address of a member, valid while the caller holds the data set's lock.
inline int HandOutAddress(const void* address, void* destination) {
  if (destination == nullptr) return -1;
  std::memcpy(destination, &address, sizeof(address));
  return 1;
}

}  // namespace LWRunTimeEnvironement
