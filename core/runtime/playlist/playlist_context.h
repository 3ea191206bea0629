#pragma once
// A presenter's playlist: its state, the playlist document, a second document for editing and
// loading, the media-information handle and the entries changed by the last edit. Every
// presenter keeps one in its files data set; short-lived ones only build edit documents. Only
// the context's life cycle is here: construction, opening with new documents and closing. The
// members that load, save and edit the playlist are the presenter's (core/presentation, library
// lw_presentation): only code that links it calls them.
#include <cstdint>
#include <memory>

#include "core/runtime/base/array.h"
#include "platform/os/types.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// What a playlist block carries, and so the kind of the last change applied (tKind).
enum ELWPlaylistChange : int32_t {
  LW_PLAYLIST_TEXT = 0,  // a whole playlist document
  LW_PLAYLIST_LOAD = 1,
  LW_PLAYLIST_EDIT = 2,   // an edit document
  LW_PLAYLIST_STATE = 3,  // state fields only
  LW_PLAYLIST_SAVE = 4,
  LW_PLAYLIST_NONE = 5,
};

// The operation of an edit and of the entry it changed (tOperation).
enum ELWPlaylistOperation : int32_t {
  LW_PLOP_INSERT = 0,
  LW_PLOP_DELETE = 1,
  LW_PLOP_MOVE = 2,
  LW_PLOP_PARAMCHANGE = 3,
  LW_PLOP_REFRESH = 4,
};

struct SLWPlaylistState {
  int32_t tKind = LW_PLAYLIST_TEXT;  // the ELWPlaylistChange of the last applied change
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
  int32_t tOperation;  // ELWPlaylistOperation: inserted, removed, moved, parameters, refreshed
  int32_t iParam1;
  int32_t iParam2;
  int64_t iReserved;
};

// The init buffer of control data type 60 (48 bytes, the front ends' layout): what the block
// carries (state.tKind), the state, the characters of the work buffer's UTF-16 text with its
// terminator (0: no text) and the window that hears how applying the block went (a window
// handle fits 32 bits; 0 none).
struct SLWPlaylistCtrlInit {
  SLWPlaylistState state;
  int32_t qTextLength = 0;
  uint32_t hWndNotify = 0;
};
static_assert(sizeof(SLWPlaylistCtrlInit) == 48);

inline constexpr int32_t kGUICtrlTypePlaylist = 60;

struct SLWUMA_GUICtrlData;

struct SLWPlaylistContext {
  SLWPlaylistState state;
  SLWArray<SLWPlaylistChange> changedItems;
  std::unique_ptr<lwos::xml::Document> docPlaylist;
  std::unique_ptr<lwos::xml::Document> docEdit;
  void* hMediaInfo = nullptr;  // null without the media-information library
  // Deletes hMediaInfo; set by whoever made the handle (the media information of
  // core/presentation), which the runtime cannot call itself.
  void (*releaseMediaInfo)(void* handle) = nullptr;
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

  // --- loading, saving and edit documents (core/presentation/playlist_document.cpp) ----------
  // Replaces the playlist with a playlist file (name resolved against folder): the entries get
  // new ids, the selection follows its entry, the state takes the file's common values. 1
  // loaded; -1 the file is refused (missing, not a regular file, too large), not a playlist
  // document or its entries could not be numbered (the playlist is then unchanged); 0 not open.
  int LoadFile(const char16_t* fileName, const char16_t* folder);
  // Writes the playlist with its state (the common element, made when missing) whole or not at
  // all. 1 saved; -1 no playlist element or the file could not be written (an existing file
  // stays as it was); 0 not open.
  int SaveFile(const char16_t* folder, const char16_t* fileName);
  // Applies the operations of the edit document in docEdit to the playlist document, records
  // each change in changedItems and posts the progress to notify (null: none). 1 done (*changes
  // the number of changes, 0 when every operation was passed over); 0 the playlist has no items
  // element; -1 a DOM step failed (the operations before it stay applied).
  int ApplyEditDocument(int32_t* changes, const char16_t* folder, lwos::HWND notify);

  // --- control data of type 60 (core/presentation/playlist_ctrl_data.cpp) -------------------
  // Fills the block from the context: the changed state fields after a state update, else the
  // whole document text (docPlaylist for a playlist, docEdit otherwise). 1; 0 for a null block
  // or one that is not of type 60; -1 when the text's buffer cannot be allocated (the block is
  // then empty).
  int ToCtrlData(SLWUMA_GUICtrlData* block) const;
  // Applies a front end's block (folder: where relative file names lie, or null) and posts the
  // outcome to the block's window. 1 applied, 0 nothing applied, -1 a text that does not parse
  // or an edit that failed; for a load or save the result of LoadFile or SaveFile. *unchanged
  // 1 when the playlist stayed as it was.
  int ApplyCtrlData(SLWUMA_GUICtrlData* block, int32_t* unchanged, const char16_t* folder);

  // --- entry queries of the playlist document (0 when not open) -----------------------------
  int GetItemNodeAt(lwos::xml::Node* out, int32_t index) const;
  int GetItemNodeById(lwos::xml::Node* out, int32_t id) const;
  int32_t CountItems() const;
  int IndexOfItemId(int32_t* out, int32_t id) const;
  int ItemIdAt(int32_t* out, int32_t index) const;

  // --- edit-operation writers (core/presentation/playlist_edit_writers.cpp) -----------------
  // Each appends one operation element to docEdit's playlist element and sets tKind to 2: 1
  // written, 0 refused (nothing written), -1 docEdit has no playlist element.
  int EditInsertGoto(int32_t position);
  int EditInsertPause(int32_t position);
  int EditInsertStop(int32_t position);
  int EditInsertFile(const char* path, int32_t extAttrib, int32_t position);
  int EditAppendFile(const char16_t* path);
  int EditDeleteItem(int32_t id);
  int EditDeleteAll();
  int EditMoveItem(int32_t id, int32_t tMove, int32_t dltPos);
  int EditRefreshItem(int32_t id);
  int EditRefreshAll();
  // On 1 *element is the new operation, to which the caller adds the attributes fParamChange
  // names; otherwise it is emptied.
  int EditChangeParams(lwos::xml::Node* element, int32_t id, int32_t paramChange);

  // The next entry id from the running counter (0 again after the largest int32).
  int32_t TakeItemId();
};

}  // namespace lw
