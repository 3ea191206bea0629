#pragma once
// The request records other agents hand to a display output with their synchronous messages:
// the direct-render request (message 35), whose 32-bit layout the callers of the export keep,
// and the 512-byte display content information record (message 40).
#include <cstddef>
#include <cstdint>

#include "core/imaging/images/map_render_request.h"

namespace LWRunTimeEnvironement {

// Agent messages of the display output beyond those of its window.
inline constexpr int32_t kAgentMsgClientRect = 27;
inline constexpr int32_t kAgentMsgUciId = 28;
inline constexpr int32_t kAgentMsgTimeSyncId = 29;
inline constexpr int32_t kAgentMsgImageJob = lw::kAgentMsgMapRender;
inline constexpr int32_t kAgentMsgDirectRender = 35;
inline constexpr int32_t kAgentMsgContentInfo = 40;
inline constexpr int32_t kAgentMsgEndRequest = 50;
inline constexpr int32_t kAgentMsgPublishContentTime = 67;
inline constexpr int32_t kAgentMsgReloadFrameClock = 86;
inline constexpr int32_t kAgentMsgCheckDevice = 87;

// The direct-render request. Pointers are 32-bit handles of the caller's objects, resolved
// through the output's device (the lent device's texture names and the device's handle); the
// content placement the output writes reaches over the copy flag and the error word, which is
// why the flag is read before and the error written after it.
struct SLWUMA_GUIDirectRenderRequest {
  int32_t agentId;
  uint32_t contentTexture;  // the caller's texture (its GL name); 0 none
  int32_t reserved;
  uint32_t device;       // the caller's device handle, compared with the output's
  int32_t placement[9];  // four 8-byte values and one word (offsets 16 to 52)
};
static_assert(offsetof(SLWUMA_GUIDirectRenderRequest, contentTexture) == 4);
static_assert(offsetof(SLWUMA_GUIDirectRenderRequest, device) == 12);
static_assert(offsetof(SLWUMA_GUIDirectRenderRequest, placement) == 16);
static_assert(sizeof(SLWUMA_GUIDirectRenderRequest) == 52);
inline constexpr size_t kDirectRenderCopyFlagOffset = 32;
inline constexpr size_t kDirectRenderErrorOffset = 36;

inline int32_t DirectRenderWord(const SLWUMA_GUIDirectRenderRequest& request, size_t offset) {
  return reinterpret_cast<const int32_t*>(&request)[offset / 4];
}
inline void SetDirectRenderWord(SLWUMA_GUIDirectRenderRequest* request, size_t offset,
                                int32_t value) {
  reinterpret_cast<int32_t*>(request)[offset / 4] = value;
}

// The display content information record of message 40 (512 bytes).
struct SLWDisplayContentInfo {
  void* monitor;
  char16_t name[128];
  int32_t rect[4];  // left, top, right, bottom
  int64_t values[3];
  int32_t bCoverageValid;
  float contentAspect;
  // The coverage of the correction's point map: first and last column and row of its valid
  // points, the two mean steps, their count and their box in normalised map coordinates.
  float coverage[11];
  uint8_t rest[512 - 8 - 256 - 16 - 24 - 8 - 44];
};
static_assert(sizeof(SLWDisplayContentInfo) == 512);

}  // namespace LWRunTimeEnvironement
