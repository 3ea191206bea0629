/*
 * Adds in 64 bits, so passing the 32-bit maximum is detected before narrowing instead of
 * overflowing.
 */
#include "desk/dialogs/playlist_item_ids.h"

#include <limits>

namespace lumadesk {

int32_t NextItemId(int32_t* counter) {
  const int64_t next = static_cast<int64_t>(*counter) + 1;
  if (next < 0 || next > std::numeric_limits<int32_t>::max()) {
    *counter = 0;
    return 0;
  }
  *counter = static_cast<int32_t>(next);
  return *counter;
}

}  // namespace lumadesk
