#pragma once
// A remote core as a session that works across cores sees it: its header, the tasks and codes
// it offers, and its display list, a control-data block of type 34 whose work buffer holds its
// 420-byte display entries. The sessions and the network controller fill it; this part of the
// record is what the shared code reads. It takes no lock: its holder guards it.
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/runtime/array.h"
#include "core/runtime/element_policies.h"
#include "core/runtime/gui_ctrl_data.h"
#include "core/runtime/session_records.h"

namespace lw {

inline constexpr int32_t kRemoteCoreHeaderSize = 752;

struct SLWRemoteCoreHeader {
  int32_t bValid;  // the display operations need it set
  int32_t index;   // -1 none
  int32_t stateWords[2];
  int32_t interactionType;  // 44 none
  int32_t indices[4];       // -1 none
  uint8_t flags[17];
  uint8_t further[kRemoteCoreHeaderSize - 36 - 17];
};
static_assert(sizeof(SLWRemoteCoreHeader) == kRemoteCoreHeaderSize);

struct SLWRemoteCore {
  SLWRemoteCoreHeader header;
  int32_t headerSize = kRemoteCoreHeaderSize;
  SLWTaskArray tasks;
  SLWArray<int32_t, ZeroFilledValues<int32_t>> codes;  // 0..38: what the remote core offers
  SLWUMA_GUICtrlData displayList;

  // Every array with room for 5, the header reset.
  SLWRemoteCore();
  ~SLWRemoteCore() { Release(); }
  SLWRemoteCore(const SLWRemoteCore&) = delete;
  SLWRemoteCore& operator=(const SLWRemoteCore&) = delete;

  // Header cleared, then index -1, interaction type 44 and the four indices -1.
  void ResetHeader();
  // Frees the arrays and the display list's buffers.
  void Release();
  // 1 when the header's valid word is set and the display list is a type-34 block with both of
  // its buffers; else 0.
  int HasDisplayList() const;
};

}  // namespace lw
