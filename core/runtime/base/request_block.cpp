/*
 * Zeroes a request block, then writes its non-zero defaults, so the memset has to come first.
 */
#include "core/runtime/base/request_block.h"

#include <cstring>

namespace lw {

void SLWAgentRequest::Reset(SLWAgentRequest* request) {
  if (request == nullptr) return;
  std::memset(request->body, 0, sizeof(request->body));
  request->body[kIndexWord] = 0xFFFFFFFFu;
  request->size = kBodyBytes;
  request->result[0] = 0;
  request->result[1] = 0;
}

}  // namespace lw
