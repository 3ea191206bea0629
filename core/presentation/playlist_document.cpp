// Loading and saving a presenter's playlist file, and the questions about its entries.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/presentation/playlist_document.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/utf_text.h"
#include "platform/xml/dom_error.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::PlaylistNumber;

// A playlist file is refused before it is read when it is larger than this: ten thousand
// entries with their media information take a few megabytes.
constexpr uint64_t kMaxPlaylistFileBytes = 64ull << 20;

// Matches only elements named item. GetItemNodeAt and GetItemNodeById instead walk every child
// element of items, so positions from the two approaches agree only while items holds nothing but
// item elements with a numeric id.
constexpr const char* kItemQuery = "orvane/playlist/items/item";

// The state a playlist file carries in its common element.
SLWPlaylistState ReadCommon(const lwos::xml::Document& document) {
  SLWPlaylistState state;
  const lwos::xml::Node common = document.SelectSingleNode("orvane/playlist/common");
  // Without a common element the time is 0 and marked infinite; the other fields keep the defaults
  // of SLWPlaylistState.
  if (!common) {
    state.tmPerImgDefault = 0;
    state.bInfiniteTmPerImgDefault = 1;
    return state;
  }
  state.SelectID = PlaylistNumber<int32_t>(common, "SelectID").value_or(-1);
  state.fExtAttrib =
      static_cast<uint32_t>(PlaylistNumber<int64_t>(common, "fExtAttrib").value_or(0)) & 0x6;
  state.tmPerImgDefault = PlaylistNumber<int64_t>(common, "tmPerImgDefault").value_or(10000000);
  const auto infinite = PlaylistNumber<int64_t>(common, "bInfiniteTmPerImgDefault");
  // A missing mark is derived from the time: 0 or less means infinite, a positive time does not.
  // An explicit value wins, and any nonzero number is stored as 1.
  state.bInfiniteTmPerImgDefault =
      infinite ? (*infinite != 0 ? 1 : 0) : (state.tmPerImgDefault <= 0 ? 1 : 0);
  // Out-of-range levels are pulled to the nearest limit: 12000 becomes 10000, and -3 becomes 0.
  state.globalAudioLevel =
      std::clamp(PlaylistNumber<int32_t>(common, "globalAudioLevel").value_or(10000), 0, 10000);
  return state;
}

}  // namespace

// Starts again at 0 after the largest int32_t, which avoids signed overflow and keeps ids out of
// the negative range that GetItemNodeById rejects.
int32_t SLWPlaylistContext::TakeItemId() {
  iLastItemId = iLastItemId == std::numeric_limits<int32_t>::max() ? 0 : iLastItemId + 1;
  return iLastItemId;
}

// Reads and renumbers the file inside docEdit and swaps it in only when nothing can fail any more.
// Up to then docPlaylist and state are untouched, so a failed load keeps the current playlist,
// though ids already taken are not given back. Returns 0 when the context is not open, -1 on
// failure and 1 on success.
int SLWPlaylistContext::LoadFile(const char16_t* fileName, const char16_t* folder) {
  if (bOpen == 0 || !docPlaylist || !docEdit) return 0;
  std::u16string path;
  if (fileName == nullptr || !ResolvePlaylistPath(fileName, folder, &path)) return -1;
  std::string bytes;
  if (!ReadWholeFile(lwos::Utf16ToUtf8(path).c_str(), kMaxPlaylistFileBytes, &bytes) ||
      !docEdit->LoadBytes(bytes)) {
    docEdit->LoadXml(std::string_view());
    return -1;
  }
  // A well-formed document that is no playlist would leave a playlist that can be neither
  // edited nor saved.
  if (!docEdit->SelectSingleNode("orvane/playlist")) {
    docEdit->LoadXml(std::string_view());
    return -1;
  }
  const SLWPlaylistState file = ReadCommon(*docEdit);
  int32_t selected = state.SelectID;
  uint32_t changed = 0;
  try {
    for (lwos::xml::Node& entry : docEdit->SelectNodes(kItemQuery)) {
      const int32_t id = TakeItemId();
      // The old id must be read before SetAttribute overwrites it, as it is the only link to the
      // file's SelectID. With SelectID 5, the entry that had id 5 and now gets 0 makes 0 the
      // selection. The test for >= 0 keeps a SelectID of -1, meaning no selection, from matching
      // an entry.
      const auto old = PlaylistNumber<int32_t>(entry, "id");
      if (old && *old >= 0 && *old == file.SelectID) {
        selected = id;
        changed |= 0x1;
      }
      entry.SetAttribute("id", id);
    }
  } catch (const lwos::xml::DomError&) {
    docEdit->LoadXml(std::string_view());
    return -1;
  }
  state.SelectID = selected;
  if (state.fExtAttrib != file.fExtAttrib) {
    state.fExtAttrib = file.fExtAttrib;
    changed |= 0x2;
  }
  if (state.tmPerImgDefault != file.tmPerImgDefault) {
    state.tmPerImgDefault = file.tmPerImgDefault;
    changed |= 0x4;
  }
  // Shares flag 0x4 with the time, because ToCtrlData sends the two fields together.
  if (state.bInfiniteTmPerImgDefault != file.bInfiniteTmPerImgDefault) {
    state.bInfiniteTmPerImgDefault = file.bInfiniteTmPerImgDefault;
    changed |= 0x4;
  }
  if (state.globalAudioLevel != file.globalAudioLevel) {
    state.globalAudioLevel = file.globalAudioLevel;
    changed |= 0x8;
  }
  state.fChanged |= changed;
  // Only the pointers change places, so the loaded document is not copied and the old playlist
  // ends up in docEdit, where the next line replaces it.
  std::swap(docPlaylist, docEdit);
  docEdit->LoadXml(std::string_view());
  return 1;
}

// Writes the current state into the common element before the document is turned into bytes. That
// changes docPlaylist in memory, and the change stays even if writing the file fails afterwards.
int SLWPlaylistContext::SaveFile(const char16_t* folder, const char16_t* fileName) {
  if (bOpen == 0 || !docPlaylist) return 0;
  std::u16string path;
  if (fileName == nullptr || !ResolvePlaylistPath(fileName, folder, &path)) return -1;
  lwos::xml::Node playlist = docPlaylist->SelectSingleNode("orvane/playlist");
  if (!playlist) return -1;
  lwos::xml::Node common = playlist.SelectSingleNode("common");
  if (!common) common = playlist.AppendElement("common");
  common.SetAttribute("SelectID", state.SelectID);
  common.SetAttribute("fExtAttrib", static_cast<int32_t>(state.fExtAttrib));
  common.SetAttribute("tmPerImgDefault", state.tmPerImgDefault);
  common.SetAttribute("bInfiniteTmPerImgDefault", state.bInfiniteTmPerImgDefault);
  common.SetAttribute("globalAudioLevel", state.globalAudioLevel);
  // The declaration names UTF-16, so the file is written so, whole or not at all.
  const std::string bytes = docPlaylist->ToBytes(lwos::xml::Encoding::kUtf16Le);
  AtomicFile file(lwos::Utf16ToUtf8(path).c_str());
  // The order matters: Commit is reached only after every byte has been written, so a short write
  // returns -1 without committing.
  if (file.stream() == nullptr ||
      std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size() || !file.Commit()) {
    return -1;
  }
  return 1;
}

int SLWPlaylistContext::GetItemNodeAt(lwos::xml::Node* out, int32_t index) const {
  *out = lwos::xml::Node();
  if (bOpen == 0 || !docPlaylist || index < 0) return 0;
  const lwos::xml::Node items = docPlaylist->SelectSingleNode("orvane/playlist/items");
  if (!items) return 0;
  lwos::xml::Node child = items.SelectSingleNode("*");
  // Stops early when the children run out, which leaves an empty node in out and gives 0. Index 2
  // takes two steps from the first child.
  for (int32_t i = 0; child && i < index; ++i) child = child.NextElement();
  *out = child;
  return child ? 1 : 0;
}

int SLWPlaylistContext::GetItemNodeById(lwos::xml::Node* out, int32_t id) const {
  *out = lwos::xml::Node();
  if (bOpen == 0 || !docPlaylist || id < 0) return 0;
  const lwos::xml::Node items = docPlaylist->SelectSingleNode("orvane/playlist/items");
  if (!items) return 0;
  for (lwos::xml::Node child = items.SelectSingleNode("*"); child; child = child.NextElement()) {
    // An entry without a numeric id yields an empty optional, which equals no id and is passed
    // over.
    if (PlaylistNumber<int32_t>(child, "id") == id) {
      *out = child;
      return 1;
    }
  }
  return 0;
}

int32_t SLWPlaylistContext::CountItems() const {
  if (bOpen == 0 || !docPlaylist) return 0;
  return static_cast<int32_t>(docPlaylist->SelectNodes(kItemQuery).size());
}

// Entries without a numeric id are not counted. With ids 4, none and 9, id 9 has index 1, while
// CountItems gives 3.
int SLWPlaylistContext::IndexOfItemId(int32_t* out, int32_t id) const {
  *out = -1;
  if (bOpen == 0 || !docPlaylist) return 0;
  int32_t index = 0;
  for (const lwos::xml::Node& entry : docPlaylist->SelectNodes(kItemQuery)) {
    const auto value = PlaylistNumber<int32_t>(entry, "id");
    if (!value) continue;
    if (*value == id) {
      *out = index;
      return 1;
    }
    ++index;
  }
  return 0;
}

// The inverse of IndexOfItemId, skipping the same entries: in that example index 1 gives id 9, and
// index 2 gives 0 with out at -1.
int SLWPlaylistContext::ItemIdAt(int32_t* out, int32_t index) const {
  *out = -1;
  if (bOpen == 0 || !docPlaylist || index < 0) return 0;
  int32_t at = 0;
  for (const lwos::xml::Node& entry : docPlaylist->SelectNodes(kItemQuery)) {
    const auto value = PlaylistNumber<int32_t>(entry, "id");
    if (!value) continue;
    if (at++ == index) {
      *out = *value;
      return 1;
    }
  }
  return 0;
}

}  // namespace lw
