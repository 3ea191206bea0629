#pragma once
// The media information of playlist entries: the media-information library (libmediainfo,
// loaded by name at run time, so that playlists work without it) and the metadata of a file
// written into its entry's element: duration, size, stream counts, format and language lists,
// bit rate, dates, and one child element per video, audio and image stream.
#include <string>

#include "core/runtime/playlist/playlist_context.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// 1 when the library is loaded (loading it and binding its functions the first time) and the
// load count grew; -1 when it cannot be loaded or lacks one of its functions (nothing stays
// loaded, so the next call tries again). The library stays loaded until the process ends.
int LoadMediaInfoLibrary();
// The library's text for a parameter of a stream; without a handle or library the fallback
// text "Unable to load MediaInfo.dll".
std::u16string QueryMediaInfoText(void* handle, const char16_t* parameter, int32_t streamKind,
                                  size_t streamNumber);
// Deletes a handle of the library (nothing without one or without the library).
void DeleteMediaInfoHandle(void* handle);
// Writes the metadata of the file at path into the entry element: 1 written; 0 nothing written
// (no path or element, no library, or the library cannot open the file); -1 stopped part way (a
// stream without its size). The context's handle is made at its first use.
int WriteMediaInformation(SLWPlaylistContext* context, const char16_t* path, lwos::xml::Node entry);

}  // namespace lw
