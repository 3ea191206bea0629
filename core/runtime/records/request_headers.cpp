/*
 * Zeroes the whole header first, then sets the fields whose default is not zero.
 */
#include "core/runtime/records/request_headers.h"

#include <cstring>

namespace lw {

void SLWRemoteMsgHeader::Reset() {
  std::memset(this, 0, sizeof(*this));
  iIndex[0] = iIndex[1] = iIndex[2] = -1;
  requestCode = kRemoteMsgDefaultCode;
}

}  // namespace lw
