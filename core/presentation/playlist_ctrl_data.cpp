// The playlist as control data of type 60: the block a front end receives (the document's text
// or the changed state fields) and the block it sends (a document, an edit document, a file to
// load or save, or state fields), applied to the presenter's context.
#include <cstring>
#include <memory>
#include <string>

#include "core/api/frontend_messages.h"
#include "core/presentation/playlist_document.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

using namespace LWRunTimeEnvironement;  // the playlist change kinds

// Both directions check the block with IsPlaylistBlock, then work on the state in initBuffer and
// the UTF-16 text in workBuffer. ApplyCtrlData picks a branch by the block's tKind, changes the
// context and leaves the kind and the changed bits in state. ToCtrlData reads those two fields to
// choose between sending single fields and sending a whole document. The caller learns the outcome
// from the return value, and the window named in the block from a posted message with one of the
// codes below.
constexpr lwos::WPARAM kResultOfBlock = 0xFFFF0000;

// Codes of the result message.
constexpr int32_t kCodeApplied = 0;
constexpr int32_t kCodeUnchanged = 1;
constexpr int32_t kCodeNoText = 5;
constexpr int32_t kCodeNotOpen = 48;
constexpr int32_t kCodeBadText = 75;
constexpr int32_t kCodeSaveFailed = 108;
constexpr int32_t kCodeLoadFailed = 109;

// InitOf casts without looking, so this test has to pass first. A larger initSize is accepted;
// with a smaller one the struct would reach past the end of the buffer.
bool IsPlaylistBlock(const SLWUMA_GUICtrlData* block) {
  return block != nullptr && block->initBuffer != nullptr && block->type == kGUICtrlTypePlaylist &&
         block->initSize >= sizeof(SLWPlaylistCtrlInit);
}

SLWPlaylistCtrlInit* InitOf(SLWUMA_GUICtrlData* block) {
  return reinterpret_cast<SLWPlaylistCtrlInit*>(block->initBuffer);
}

// Zeroing also clears qTextLength, so no old length outlives the freed text.
void EmptyAnswer(SLWUMA_GUICtrlData* block) {
  DestroyGUICtrlWorkBuffer(block);
  std::memset(block->initBuffer, 0, sizeof(SLWPlaylistCtrlInit));
  InitOf(block)->state.SelectID = -1;
  InitOf(block)->state.globalAudioLevel = 10000;
}

// The block's text: its characters up to the terminator, never beyond the work buffer.
std::u16string TextOf(const SLWUMA_GUICtrlData* block, int32_t length) {
  // The sender supplies the length, so the buffer size caps it: a qTextLength of 4 with a workSize
  // of 6 reads 3 characters. A negative length would become huge in the cast; HasText rules that
  // out beforehand.
  const size_t available = block->workSize / sizeof(char16_t);
  size_t n = std::min<size_t>(static_cast<size_t>(length), available);
  std::u16string text(n, u'\0');
  std::memcpy(text.data(), block->workBuffer, n * sizeof(char16_t));
  const size_t end = text.find(u'\0');
  if (end != std::u16string::npos) text.resize(end);
  return text;
}

bool HasText(const SLWUMA_GUICtrlData* block, int32_t least) {
  return InitOf(const_cast<SLWUMA_GUICtrlData*>(block))->qTextLength >= least &&
         block->workBuffer != nullptr && block->workSize >= sizeof(char16_t);
}

}  // namespace

// Returns 0 for a block that is not a playlist block, -1 when the text cannot be placed and 1
// otherwise, the empty answer included. It is const, so the changed bits stay set after they are
// sent.
int SLWPlaylistContext::ToCtrlData(SLWUMA_GUICtrlData* block) const {
  if (!IsPlaylistBlock(block)) return 0;
  SLWPlaylistCtrlInit* init = InitOf(block);
  if (bOpen == 0) {
    EmptyAnswer(block);
    return 1;
  }
  if (state.tKind == kPlaylistStateUpdate) {
    const uint32_t flags = state.fChanged & 0xF;
    if (flags == 0) {
      EmptyAnswer(block);
      return 1;
    }
    // Unflagged fields, qTextLength and the work buffer keep what the caller had in them, so a
    // receiver must go by fChanged.
    if ((flags & 0x1) != 0) init->state.SelectID = state.SelectID;
    if ((flags & 0x2) != 0) init->state.fExtAttrib = state.fExtAttrib;
    if ((flags & 0x4) != 0) {
      init->state.tmPerImgDefault = state.tmPerImgDefault;
      init->state.bInfiniteTmPerImgDefault = state.bInfiniteTmPerImgDefault;
    }
    if ((flags & 0x8) != 0) init->state.globalAudioLevel = state.globalAudioLevel;
    init->state.fChanged = flags;
    init->state.tKind = kPlaylistStateUpdate;
    init->hWndNotify = 0;
    return 1;
  }
  const lwos::xml::Document* document = bPlaylist == 1 ? docPlaylist.get() : docEdit.get();
  const std::u16string text = document != nullptr ? document->ToUtf16() : std::u16string();
  if (text.empty()) {
    EmptyAnswer(block);
    return 1;
  }
  const uint64_t bytes = (text.size() + 1) * sizeof(char16_t);
  // The size is passed on as 32 bits and would be cut off above this limit. The same bound keeps
  // qTextLength within int32_t: at most 2147483647 characters with the terminator.
  if (bytes > UINT32_MAX) {
    EmptyAnswer(block);
    return -1;
  }
  if (block->workBuffer != nullptr && block->workSize < bytes) DestroyGUICtrlWorkBuffer(block);
  if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1) {
    EmptyAnswer(block);
    return -1;
  }
  std::memcpy(block->workBuffer, text.c_str(), static_cast<size_t>(bytes));
  init->state.fChanged = state.fChanged;
  init->state.SelectID = state.SelectID;
  init->state.fExtAttrib = state.fExtAttrib;
  init->state.tmPerImgDefault = state.tmPerImgDefault;
  init->state.bInfiniteTmPerImgDefault = state.bInfiniteTmPerImgDefault;
  init->state.globalAudioLevel = state.globalAudioLevel;
  init->qTextLength = static_cast<int32_t>(text.size() + 1);
  init->state.tKind = bPlaylist == 1 ? kPlaylistText : state.tKind;
  init->hWndNotify = 0;
  return 1;
}

int SLWPlaylistContext::ApplyCtrlData(SLWUMA_GUICtrlData* block, int32_t* unchanged,
                                      const char16_t* folder) {
  int32_t scratch = 0;
  if (unchanged == nullptr) unchanged = &scratch;
  *unchanged = 0;
  if (!IsPlaylistBlock(block)) return 0;
  SLWPlaylistCtrlInit* init = InitOf(block);
  const auto notify = reinterpret_cast<lwos::HWND>(static_cast<uintptr_t>(init->hWndNotify));
  int result = 0;
  int32_t code = kCodeApplied;
  if (bOpen == 0) {
    code = kCodeNotOpen;
  } else {
    // Cleared before any branch runs, because LoadFile adds its bits with |= and would otherwise
    // report those of an earlier block too.
    state.fChanged = 0;
    const int32_t kind = init->state.tKind;
    if (kind == kPlaylistStateUpdate) {
      *unchanged = 1;
      const SLWPlaylistState& from = init->state;
      uint32_t flags = from.fChanged & 0xF;
      // The selection is not compared, so flag 0x1 counts as a change even when the same id
      // arrives again.
      if ((flags & 0x1) != 0) state.SelectID = from.SelectID;
      if ((flags & 0x2) != 0) {
        // Just the bits in 0x6 are kept, so only they are compared: with the state at 0, an
        // incoming 1 masks to 0 and flag 0x2 is dropped.
        if ((from.fExtAttrib & 0x6) != state.fExtAttrib) {
          state.fExtAttrib = from.fExtAttrib & 0x6;
        } else {
          flags &= ~0x2u;
        }
      }
      if ((flags & 0x4) != 0) {
        const int64_t time = from.tmPerImgDefault < 0 ? 0 : from.tmPerImgDefault;
        const int32_t infinite = from.bInfiniteTmPerImgDefault != 0 ? 1 : 0;
        if (time != state.tmPerImgDefault || infinite != state.bInfiniteTmPerImgDefault) {
          state.tmPerImgDefault = time;
          state.bInfiniteTmPerImgDefault = infinite;
        } else {
          flags &= ~0x4u;
        }
      }
      if ((flags & 0x8) != 0) {
        if (from.globalAudioLevel != state.globalAudioLevel) {
          state.globalAudioLevel = from.globalAudioLevel;
        } else {
          flags &= ~0x8u;
        }
      }
      if (flags != 0) {
        *unchanged = 0;
        state.fChanged = flags;
        state.tKind = kPlaylistStateUpdate;
        result = 1;
      } else {
        code = kCodeUnchanged;
      }
    } else if (kind == kPlaylistText) {
      if (!HasText(block, 1)) {
        code = kCodeNoText;
      } else if (auto parsed = std::make_unique<lwos::xml::Document>();
                 parsed->LoadXml(TextOf(block, init->qTextLength))) {
        // Parsed aside, so that a text that does not parse leaves the playlist as it was.
        docPlaylist = std::move(parsed);
        state.tKind = kPlaylistText;
        result = 1;
      } else {
        result = -1;
        code = kCodeBadText;
      }
    } else if (bPlaylist == 0) {
      state.tKind = kind;
      result = 1;
    } else if (kind == kPlaylistEdit) {
      // ApplyEditDocument runs only after the text has parsed into docEdit, and it reports its
      // changes through the counter. An edit that applies but changes nothing ends with result 0
      // and code 1.
      int32_t changes = 0;
      if (!HasText(block, 2)) {
        code = kCodeNoText;
      } else if (!docEdit->LoadXml(TextOf(block, init->qTextLength)) ||
                 ApplyEditDocument(&changes, folder, notify) < 0) {
        result = -1;
        code = kCodeBadText;
      } else if (changes > 0) {
        state.tKind = kPlaylistEdit;
        result = 1;
      } else {
        *unchanged = 1;
        code = kCodeUnchanged;
      }
    } else if (kind == kPlaylistLoad) {
      if (!HasText(block, 1)) {
        code = kCodeNoText;
      } else {
        result = LoadFile(TextOf(block, init->qTextLength).c_str(), folder);
        if (result == 1) {
          init->state.tKind = kPlaylistText;
          state.tKind = kPlaylistText;
        } else {
          *unchanged = 1;
          code = kCodeLoadFailed;
        }
      }
    } else if (kind == kPlaylistSave) {
      if (!HasText(block, 1)) {
        code = kCodeNoText;
      } else {
        // SaveFile takes the folder first, LoadFile the file name first; both are char16_t
        // pointers, so swapped arguments would still compile.
        result = SaveFile(folder, TextOf(block, init->qTextLength).c_str());
        *unchanged = 1;
        if (result != 1) code = kCodeSaveFailed;
      }
    } else {
      state.tKind = kind;
      result = 1;
    }
  }
  // Posted last, when the context already holds the new state and any progress messages of an edit
  // are out. A block refused by IsPlaylistBlock gets no message, as its window handle cannot be
  // read.
  if (notify != nullptr) {
    lwos::PostMessage(notify, WM_LW_PROGRESS, kResultOfBlock, static_cast<lwos::LPARAM>(code));
  }
  return result;
}

}  // namespace lw
