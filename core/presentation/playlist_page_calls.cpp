// The presenter's playlist edits in the network services' table, through which the play-control
// page edits a presenter's playlist from below this library.
#include "core/network/controller/playlist_edit_calls.h"
#include "core/presentation/playlist_document.h"

namespace lw {
namespace {

// The entries are matched to the table's members by position and must keep that order. Several
// share a signature, such as the three control inserts or delete and refresh of one item, so
// swapping two of them would still compile and run the wrong edit.
const SLWPlaylistEditCalls kCalls = {
    [](SLWPlaylistContext* c, int32_t position) { return c->EditInsertGoto(position); },
    [](SLWPlaylistContext* c, int32_t position) { return c->EditInsertPause(position); },
    [](SLWPlaylistContext* c, int32_t position) { return c->EditInsertStop(position); },
    [](SLWPlaylistContext* c, const char* path, int32_t extAttrib, int32_t position) {
      return c->EditInsertFile(path, extAttrib, position);
    },
    [](SLWPlaylistContext* c, int32_t id) { return c->EditDeleteItem(id); },
    [](SLWPlaylistContext* c) { return c->EditDeleteAll(); },
    [](SLWPlaylistContext* c, int32_t id, int32_t tMove, int32_t dltPos) {
      return c->EditMoveItem(id, tMove, dltPos);
    },
    [](SLWPlaylistContext* c, int32_t id) { return c->EditRefreshItem(id); },
    [](SLWPlaylistContext* c) { return c->EditRefreshAll(); },
    [](SLWPlaylistContext* c, lwos::xml::Node* element, int32_t id, int32_t paramChange) {
      return c->EditChangeParams(element, id, paramChange);
    },
    [](const SLWPlaylistContext* c) { return c->CountItems(); },
    [](const SLWPlaylistContext* c, lwos::xml::Node* out, int32_t index) {
      return c->GetItemNodeAt(out, index);
    },
    [](SLWPlaylistContext* c, int32_t* changes, const char16_t* folder) {
      // The table's call has no third argument, so callers from below cannot ask for what it would
      // return; null is passed for it.
      return c->ApplyEditDocument(changes, folder, nullptr);
    },
    [](const SLWPlaylistContext* c, SLWUMA_GUICtrlData* block) { return c->ToCtrlData(block); },
};

}  // namespace

// Only a pointer is handed over, which stays valid because kCalls lives as long as the program.
// Calling this again sets the same table, so repeated registration does no harm.
int RegisterPlaylistEditCalls() {
  SetPlaylistEditCalls(&kCalls);
  return 1;
}

}  // namespace lw
