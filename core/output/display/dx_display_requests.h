#pragma once
// The request records other agents hand to a display output with their synchronous messages:
// the direct-render request (message 35, core/agents/direct_render_request.h) and the 512-byte
// display content information record (message 40).
#include <cstddef>
#include <cstdint>

#include "core/agents/direct_render_request.h"
#include "core/imaging/images/map_render_request.h"

namespace LWRunTimeEnvironement {

// Agent messages of the display output beyond those of its window.
inline constexpr int32_t kAgentMsgClientRect = 27;
inline constexpr int32_t kAgentMsgUciId = 28;
inline constexpr int32_t kAgentMsgTimeSyncId = 29;
inline constexpr int32_t kAgentMsgImageJob = lw::kAgentMsgMapRender;
inline constexpr int32_t kAgentMsgContentInfo = 40;
inline constexpr int32_t kAgentMsgEndRequest = 50;
inline constexpr int32_t kAgentMsgPublishContentTime = 67;
inline constexpr int32_t kAgentMsgReloadFrameClock = 86;
inline constexpr int32_t kAgentMsgCheckDevice = 87;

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
