#pragma once
// The presenter's playlist document: the members of the playlist context that load, save and
// edit it (declared with the context, core/runtime/playlist_context.h, whose records hold it by
// value, and defined here), with the file helpers they use. Include this header to call them,
// so that the build links their library.
#include "core/presentation/playlist_files.h"
#include "core/runtime/playlist_context.h"
