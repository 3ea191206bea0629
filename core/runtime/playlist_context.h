#pragma once
// A presenter's playlist: its state, the playlist document, a second document for editing and
// loading, the media-information handle and the entries changed by the last edit. Every
// presenter keeps one in its files data set; short-lived ones only build edit documents. Only
// the context's life cycle is here: construction, opening with new documents and closing.
#include <cstdint>
#include <memory>

#include "core/runtime/array.h"
#include "platform/xml/xml_dom.h"

namespace lw {

struct SLWPlaylistState {
  int32_t tKind = 0;  // the kind of the last applied change
  uint32_t fChanged = 0;
  int32_t SelectID = -1;
  uint32_t fExtAttrib = 0;
  int32_t bInfiniteTmPerImgDefault = 1;
  int32_t iReserved0 = 0;
  int64_t tmPerImgDefault = 10000000;  // 100-ns units
  int32_t globalAudioLevel = 10000;    // 0..10000
  int32_t iReserved1 = 0;
};

// One entry changed by an edit.
struct SLWPlaylistChange {
  int32_t id;
  int32_t tOperation;  // 0 inserted, 1 removed, 2 moved, 3 parameters changed, 4 refreshed
  int32_t iParam1;
  int32_t iParam2;
  int64_t iReserved;
};

struct SLWPlaylistContext {
  SLWPlaylistState state;
  SLWArray<SLWPlaylistChange> changedItems;
  std::unique_ptr<lwos::xml::Document> docPlaylist;
  std::unique_ptr<lwos::xml::Document> docEdit;
  void* hMediaInfo = nullptr;  // null without the media-information library
  int32_t bPlaylist = 0;       // 1: holds a playlist; 0: only builds edit documents
  int32_t bOpen = 0;
  int32_t bCoInit = 0;
  int32_t iLastItemId = -1;

  SLWPlaylistContext();
  ~SLWPlaylistContext();
  SLWPlaylistContext(const SLWPlaylistContext&) = delete;
  SLWPlaylistContext& operator=(const SLWPlaylistContext&) = delete;

  // State defaults, both documents released, flags 0, last id -1; the changed entries stay.
  void Reset();
  // Empties the changed entries, releases the edit and then the playlist document, and resets.
  void Close();
  // Creates both documents and, for a playlist context, a new empty playlist document. 1 open,
  // 0 already open, -1 failure (the context is closed again).
  int Open(int32_t playlist);
  int32_t IsOpen() const { return bOpen; }
  // A new, empty document in the playlist document (playlist context) or the edit document:
  // the declaration, then orvane > playlist > settings (version, build) and, for a playlist,
  // an empty items element. 1; 0 when not open; -1 when a DOM step failed (the document is
  // then empty).
  int WriteDocument();
};

}  // namespace lw
