#pragma once
// The presenter's playlist document: the members of the playlist context that load, save and
// edit it (declared with the context, core/runtime/playlist_context.h, whose records hold it by
// value, and defined here), with the file helpers they use. Include this header to call them,
// so that the build links their library.
#include "core/presentation/playlist_files.h"
#include "core/runtime/playlist/playlist_context.h"

namespace lw {

// Installs the playlist edits above into the network services' table, so that the play-control
// page can edit a presenter's playlist (called when the presenter's class is registered): 1.
int RegisterPlaylistEditCalls();

}  // namespace lw
