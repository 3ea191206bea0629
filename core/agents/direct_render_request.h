#pragma once
// The direct-render request a host hands to a display output (message 35) through the core's
// export: its 32-bit layout is the one the hosts keep, so that the export (core interface) and the
// output (which answers it) read the same words.
#include <cstddef>
#include <cstdint>

namespace LWRunTimeEnvironement {

inline constexpr int32_t kAgentMsgDirectRender = 35;

// Pointers are 32-bit handles of the caller's objects, resolved through the output's device (the
// lent device's texture names and the device's handle); the content placement the output writes
// reaches over the copy flag and the error word, which is why the flag is read before and the
// error written after it.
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

}  // namespace LWRunTimeEnvironement
