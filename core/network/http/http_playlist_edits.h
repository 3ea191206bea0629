#pragma once
// The play-control page's edits of a presenter's playlist: each takes the presenter's playlist
// data set exclusively, writes its operations into the playlist's edit document through the
// presentation library's table (playlist_edit_calls.h), applies them, gives the data set back
// and then republishes the whole playlist into member 3 of the presenter's GUI relay, as a front
// end's playlist, waiting until the presenter has taken it (its file loader then follows).
//
// Results: 1 done; 0 nothing done (a bad argument, no such item, nothing changed); -1 a lock,
// the edit itself or the republishing failed; -2 no playlist edits are installed.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lw {

class SLWHttpCoreAccess;

// The data sets of one presenter, by id: its playlist ("..._FILES") and its GUI relay.
struct SLWPresenterPlaylistSets {
  int32_t playlistId = -1;
  int32_t relayId = -1;
};

// Moves the item at index by text: "up", "down", "top", "end" (any case) or a 1-based place.
int MovePlaylistItem(SLWHttpCoreAccess* core, const char* text, size_t length,
                     const SLWPresenterPlaylistSets& sets, int32_t index, uint32_t timeout);
// Removes (remove) or refreshes the item numbered by text (1-based) or every item ("all").
int RemoveOrRefreshPlaylistItems(SLWHttpCoreAccess* core, const char* text, size_t length,
                                 const SLWPresenterPlaylistSets& sets, bool remove,
                                 uint32_t timeout);
// Sets (disable) or clears the disabled bit of the item numbered by text (1-based).
int ChangePlaylistItemAttributes(SLWHttpCoreAccess* core, const char* text, size_t length,
                                 const SLWPresenterPlaylistSets& sets, bool disable,
                                 uint32_t timeout);
// Sets the time per image (text: seconds above 0) of the image sequence at index.
int SetPlaylistItemTimePerImage(SLWHttpCoreAccess* core, const char* text, size_t length,
                                const SLWPresenterPlaylistSets& sets, int32_t index,
                                uint32_t timeout);
// The item numbered number (1-based) by order: "up", "down", "first", "last", "delete",
// "enable", "disable" (exactly). 0 also when no item has that number.
int SortPlaylistItem(SLWHttpCoreAccess* core, const std::string& order, int32_t number,
                     const SLWPresenterPlaylistSets& sets, uint32_t timeout);
// Whether SortPlaylistItem knows order.
bool IsPlaylistSortOrder(const std::string& order);
// Whether name is a regular file this process may read.
bool IsReadablePlaylistFile(const std::string& name);
// Whether name is absolute: a leading '/' or '\', or a ':'.
bool IsAbsolutePlaylistName(const std::string& name);
// name in the data exchange folder unless it is absolute; empty when the folder cannot be read.
std::string InExchangeFolder(SLWHttpCoreAccess* core, const std::string& name, uint32_t timeout);

// Inserts the item the text names ("pause", "stop", "jump" in any case, else a media file, a
// relative name in the data exchange folder) before the 1-based position (the end when below
// 1). 0: the name is empty or names no readable file.
int AddPlaylistItem(SLWHttpCoreAccess* core, const char* text, size_t length, int32_t position,
                    const SLWPresenterPlaylistSets& sets, uint32_t timeout);

}  // namespace lw
