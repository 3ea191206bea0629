#pragma once
// The presenter's playlist edits, as the play-control page calls them. The members that write
// and apply edit documents are defined by the presentation library, which sits above the network
// services; it fills this table when its classes are registered, and until then the page's edits
// answer as for a missing presenter.
#include <cstdint>

#include "core/runtime/playlist/playlist_context.h"

namespace lw {

struct SLWUMA_GUICtrlData;

struct SLWPlaylistEditCalls {
  // The edit-operation writers of SLWPlaylistContext, on a context in edit mode.
  int (*insertGoto)(SLWPlaylistContext* context, int32_t position);
  int (*insertPause)(SLWPlaylistContext* context, int32_t position);
  int (*insertStop)(SLWPlaylistContext* context, int32_t position);
  int (*insertFile)(SLWPlaylistContext* context, const char* path, int32_t extAttrib,
                    int32_t position);
  int (*deleteItem)(SLWPlaylistContext* context, int32_t id);
  int (*deleteAll)(SLWPlaylistContext* context);
  int (*moveItem)(SLWPlaylistContext* context, int32_t id, int32_t tMove, int32_t dltPos);
  int (*refreshItem)(SLWPlaylistContext* context, int32_t id);
  int (*refreshAll)(SLWPlaylistContext* context);
  int (*changeParams)(SLWPlaylistContext* context, lwos::xml::Node* element, int32_t id,
                      int32_t paramChange);
  // The entry queries and the application of the edit document to the playlist document.
  int32_t (*countItems)(const SLWPlaylistContext* context);
  int (*itemNodeAt)(const SLWPlaylistContext* context, lwos::xml::Node* out, int32_t index);
  int (*applyEditDocument)(SLWPlaylistContext* context, int32_t* changes, const char16_t* folder);
  // The playlist as control data of type 60 (SLWPlaylistContext::ToCtrlData).
  int (*toCtrlData)(const SLWPlaylistContext* context, SLWUMA_GUICtrlData* block);
};

// The moves of SLWPlaylistContext::EditMoveItem.
inline constexpr int32_t kPlaylistMoveRelative = -2;
inline constexpr int32_t kPlaylistMoveToEnd = -1;
inline constexpr int32_t kPlaylistMoveToFront = 0;
// The parameter-change bits of SLWPlaylistContext::EditChangeParams the page writes.
inline constexpr int32_t kPlaylistParamTmPerImg = 0x2;
inline constexpr int32_t kPlaylistParamExtAttrib = 0x10;

// Installs the table (kept by address: it must live as long as the process); null removes it.
void SetPlaylistEditCalls(const SLWPlaylistEditCalls* calls);
// The installed table, null when none is.
const SLWPlaylistEditCalls* PlaylistEditCalls();

}  // namespace lw
