#pragma once
// What the displays show, as the presenting agents describe it: per content source (the agent
// that presents) a control-data block of type 64 with its 512-byte content records, which the
// front end is told about and fetches. Also the block built from a warp/blend set's entries.
#include <cstddef>
#include <cstdint>
#include <list>

#include "core/api/lw_api.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/display/display_content_info.h"
#include "platform/os/types.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlDisplayContentInfo = 64;
inline constexpr uint32_t kDisplayContentInitSize = 104;
inline constexpr uint32_t kDisplayContentRecordSize = 512;
// wParam of WM_LW_PROGRESS for a changed content source: (source id << 16) + this.
inline constexpr int32_t kProgressDisplayContentChanged = 6;

// Whom a content change is told: mode 1 posts WM_LW_PROGRESS to the window.
struct SLWContentNotifyTarget {
  int32_t enabled = 0;
  int32_t mode = 4;
  char name[72] = {};
  int32_t index = -1;
};
static_assert(sizeof(SLWContentNotifyTarget) == 84);

struct SLWDisplayContentNode {
  int32_t sourceId = -1;
  SLWContentNotifyTarget target;
  lwos::HWND window = nullptr;  // null: the front-end window
  char text[260] = {};
  SLWUMA_GUICtrlData content;  // type 64

  SLWDisplayContentNode() = default;
  ~SLWDisplayContentNode() { FreeGUICtrlData(&content); }
  SLWDisplayContentNode(const SLWDisplayContentNode&) = delete;
  SLWDisplayContentNode& operator=(const SLWDisplayContentNode&) = delete;
};

// In the order the sources were set, one node per source id.
using SLWDisplayContentList = std::list<SLWDisplayContentNode>;

// The least of a warp/blend set that the content block is built from: its named entries.
struct SLW_WarpBlendSet {
  SLWArray<SLWDisplayContentSource> entries;
};

// Turns the block into type 64 (104-byte init buffer, kept when it has that size) holding one
// record per entry of the set whose name equals name over the entry name's length, ignoring
// case, with the summary computed; source id -1. 1; 0 when memory runs out (block emptied).
int ContentInfoFromWarpBlendSet(SLWUMA_GUICtrlData* block, const SLW_WarpBlendSet& set,
                                const char16_t* name);

}  // namespace lw

LW_API_CPP int LWGetDisplayContentInfo(lw::SLWUMA_GUICtrlData& block, int32_t sourceId, int* err,
                                       uint32_t timeout);
LW_API_CPP int LWGetDisplayContentInfo(lw::SLWUMA_GUICtrlData& block,
                                       const lw::SLW_WarpBlendSet& set, const char16_t* name);
