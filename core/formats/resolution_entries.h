#pragma once
// Lists of per-resolution entries (intrinsics, poses, camera-space conversions) hold one entry
// for each width and height.
#include <new>

#include "core/runtime/base/array.h"

namespace lw {

// Overwrites the entry of the same width and height or appends; false when the append fails.
template <typename T>
bool StoreResolutionEntry(SLWArray<T>* array, const T& entry) {
  for (T& existing : *array) {
    if (existing.width == entry.width && existing.height == entry.height) {
      existing = entry;
      return true;
    }
  }
  try {
    return array->PushBack(entry) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace lw
