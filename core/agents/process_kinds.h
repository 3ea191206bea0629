#pragma once
// The process kinds: the number of a core process in the low word of the wParam of
// WM_LW_AGENT_STARTED and WM_LW_AGENT_ENDED, equal to the category-2 code that starts it. The
// root scheduler and the dispatcher post them; the network services mirror them, the process
// interface and the front ends read them.
#include <cstdint>

namespace LWRunTimeEnvironement {

// wParam of WM_LW_AGENT_ENDED and WM_LW_AGENT_STARTED: this bit with the process kind.
inline constexpr uint32_t kAgentMessageSuccess = 0x10000;

enum ELWProcessKind : int32_t {
  kProcessKindSingleCalib = 5,
  kProcessKindMultiCalib = 6,
  kProcessKindRoundCaveCalib = 7,
  kProcessKindScatterCalib = 8,
  kProcessKindNetCalib = 9,
  kProcessKind3DModelCalib = 10,
  kProcessKind3DModelTreating = 12,
  kProcessKindScriptHost = 13,
  kProcessKindPresenter = 14,
  kProcessKindDirectRender = 17,
  kProcessKindNetworkController = 21,
  kProcessKindNetPresenter = 22,
  kProcessKindGuiService = 23,
  kProcessKindNone = 39,  // no window message
};
// The highest kind a process can have; kProcessKindNone lies above it.
inline constexpr int32_t kLastProcessKind = kProcessKindNone - 1;

// The calibration sessions and the 3D-model treatment: the kinds of the processes that work on
// a calibration.
inline constexpr bool IsSessionProcessKind(int32_t kind) {
  switch (kind) {
    case kProcessKindSingleCalib:
    case kProcessKindMultiCalib:
    case kProcessKindRoundCaveCalib:
    case kProcessKindScatterCalib:
    case kProcessKindNetCalib:
    case kProcessKind3DModelCalib:
    case kProcessKind3DModelTreating:
      return true;
    default:
      return false;
  }
}

// The wParam of a successful WM_LW_AGENT_STARTED or _ENDED of a process of this kind.
inline constexpr uint32_t AgentMessageWord(int32_t kind) {
  return kAgentMessageSuccess | static_cast<uint32_t>(kind);
}

}  // namespace LWRunTimeEnvironement
