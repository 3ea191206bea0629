#pragma once
// The wrapping sequence counter that numbers loaded play-list items.
#include <cstdint>

namespace lw {

// Increments *counter and returns the new value; the counter wraps from 2147483647 to 0 and never
// turns negative. A null counter gives 0.
inline int32_t NextSequenceNumber(int32_t* counter) {
  if (counter == nullptr) return 0;
  *counter = *counter >= 0 && *counter < INT32_MAX ? *counter + 1 : 0;
  return *counter;
}

}  // namespace lw
