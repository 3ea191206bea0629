#pragma once
// The request block that travels as the payload of a synchronous agent message: the poster fills
// the body, the receiver answers in the two result words.
#include <cstdint>
#include <new>

namespace lw {

struct SLWAgentRequest {
  static constexpr int32_t kBodyBytes = 504;
  static constexpr int32_t kIndexWord = 14;  // the fifteenth 32-bit word of the body

  // Word 0 is the request code, word kIndexWord an index (-1 when none); the other words belong
  // to the request code.
  uint32_t body[kBodyBytes / 4];
  int32_t size;  // the body size, 504
  int32_t result[2];

  SLWAgentRequest() { Reset(this); }

  // Body zero, index -1, size 504, results 0. A null request is ignored.
  static void Reset(SLWAgentRequest* request);

  int32_t Code() const { return static_cast<int32_t>(body[0]); }
  int32_t Index() const { return static_cast<int32_t>(body[kIndexWord]); }
};
static_assert(sizeof(SLWAgentRequest) == 516);

// Prepares a request block before its message is sent: body zero, index -1, size 504, results
// 0. The caller then fills its request into the body.
inline void InitRequestBlock(SLWAgentRequest* request) {
  SLWAgentRequest::Reset(request);
}

// A request record placed at the start of the block's body (the receiver reads it there); the
// caller declares the block aligned for the record.
template <typename Request>
Request* PlaceRequest(SLWAgentRequest* block) {
  static_assert(sizeof(Request) <= sizeof(block->body));
  return new (block->body) Request();
}

}  // namespace lw
