// The writers of edit operations: each appends one operation element to the context's edit
// document (docEdit), which a caller then sends to a presenter as control data.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>

#include "core/presentation/playlist_document.h"
#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

using lwos::xml::Node;
using LWRunTimeEnvironement::kPlaylistEdit;
using LWRunTimeEnvironement::PlaylistNumber;

using Value = std::variant<int32_t, std::u16string_view>;
using Attributes = std::initializer_list<std::pair<const char*, Value>>;

// The mode test shared by the inserts, deletes, parameter changes and whole-playlist operations.
// It needs an open context with bPlaylist 0. EditMoveItem and EditRefreshItem do not ask here:
// they test bOpen alone and so write in either mode.
bool EditMode(const SLWPlaylistContext& context) {
  return context.bOpen != 0 && context.bPlaylist == 0;
}

// Gives a null node both when there is no edit document and when the document has no
// orvane/playlist path. The writers turn that null node into -1, apart from the 0 of a refused
// call.
Node EditList(const SLWPlaylistContext& context) {
  return context.docEdit ? context.docEdit->SelectSingleNode("orvane/playlist") : Node();
}

// Attributes are set in the order of the list, which is the order they have in the document's
// text. A text value is only a view, so the caller's string must live until this returns.
Node AppendOperation(Node list, Attributes attributes) {
  Node element = list.AppendElement("item");
  for (const auto& [name, value] : attributes) {
    if (const auto* number = std::get_if<int32_t>(&value)) {
      element.SetAttribute(name, *number);
    } else {
      element.SetAttribute(name, std::get<std::u16string_view>(value));
    }
  }
  return element;
}

// Appends one operation (the checks passed): 1, or -1 without a playlist element.
int WriteOperation(SLWPlaylistContext* context, Attributes attributes, Node* element = nullptr) {
  Node list = EditList(*context);
  if (!list) return -1;
  const Node written = AppendOperation(list, attributes);
  if (element != nullptr) *element = written;
  // The kind is set only once an element is in the document, so a result of -1 leaves state.tKind
  // as it was.
  context->state.tKind = kPlaylistEdit;
  return 1;
}

// Goto, pause and stop differ only in tCategory (0, 1, 2). A negative position leaves iBefore out
// altogether, while 0 is a real position and is written: a pause at 0 gives tCategory 1 with
// iBefore 0.
int InsertControl(SLWPlaylistContext* context, int32_t category, int32_t position) {
  if (!EditMode(*context)) return 0;
  if (position >= 0) {
    return WriteOperation(
        context,
        {{"tOperation", 0}, {"tClass", 2}, {"tCategory", category}, {"iBefore", position}});
  }
  return WriteOperation(context, {{"tOperation", 0}, {"tClass", 2}, {"tCategory", category}});
}

// One operation per entry of the playlist with an id of 0 or more.
int WriteForEveryEntry(SLWPlaylistContext* context, int32_t operation) {
  if (!EditMode(*context) || !context->docPlaylist) return 0;
  // The edit document is looked at first: without its playlist element even an empty playlist
  // gives -1.
  Node list = EditList(*context);
  if (!list) return -1;
  const lwos::xml::NodeList entries =
      context->docPlaylist->SelectNodes("orvane/playlist/items/item");
  // An empty playlist gives 0 and leaves the kind alone, since there is nothing for a presenter to
  // do.
  if (entries.empty()) return 0;
  for (const Node& entry : entries) {
    // An entry whose id is absent or negative is passed over without ending the loop, because the
    // operation could not name it.
    const auto id = PlaylistNumber<int32_t>(entry, "id");
    if (id && *id >= 0) AppendOperation(list, {{"tOperation", operation}, {"id", *id}});
  }
  context->state.tKind = kPlaylistEdit;
  return 1;
}

// The node found is thrown away; only the result counts, and anything other than 1 means the entry
// is absent.
bool HasEntry(const SLWPlaylistContext& context, int32_t id) {
  Node entry;
  return context.GetItemNodeById(&entry, id) == 1;
}

}  // namespace

int SLWPlaylistContext::EditInsertGoto(int32_t position) {
  return InsertControl(this, 0, position);
}

int SLWPlaylistContext::EditInsertPause(int32_t position) {
  return InsertControl(this, 1, position);
}

int SLWPlaylistContext::EditInsertStop(int32_t position) {
  return InsertControl(this, 2, position);
}

int SLWPlaylistContext::EditInsertFile(const char* path, int32_t extAttrib, int32_t position) {
  if (bOpen == 0 || path == nullptr || path[0] == 0 || !EditMode(*this)) return 0;
  // This string has to be a local of the whole function: both calls below receive a view into it.
  const std::u16string wide = lwos::Utf8ToUtf16(path);
  if (position >= 0) {
    return WriteOperation(this, {{"tOperation", 0},
                                 {"tClass", 0},
                                 {"filename", std::u16string_view(wide)},
                                 {"fExtAttrib", extAttrib},
                                 {"iBefore", position}});
  }
  return WriteOperation(this, {{"tOperation", 0},
                               {"tClass", 0},
                               {"filename", std::u16string_view(wide)},
                               {"fExtAttrib", extAttrib}});
}

// Takes UTF-16 already, so nothing is converted, and it never writes iBefore. The attribute value
// 0x3A appears in the document as decimal 58.
int SLWPlaylistContext::EditAppendFile(const char16_t* path) {
  if (bOpen == 0 || path == nullptr || path[0] == 0 || !EditMode(*this)) return 0;
  // 0x3A: start, select (0x08), no display time and loop.
  return WriteOperation(this, {{"tOperation", 0},
                               {"tClass", 0},
                               {"filename", std::u16string_view(path)},
                               {"fExtAttrib", 0x3A}});
}

int SLWPlaylistContext::EditDeleteItem(int32_t id) {
  // A negative id is refused before the playlist is searched for it. Unlike a move or a refresh, a
  // delete needs the entry to exist in this context's playlist.
  if (bOpen == 0 || id < 0 || !HasEntry(*this, id) || !EditMode(*this)) return 0;
  return WriteOperation(this, {{"tOperation", 1}, {"id", id}});
}

int SLWPlaylistContext::EditDeleteAll() {
  return WriteForEveryEntry(this, 1);
}

int SLWPlaylistContext::EditMoveItem(int32_t id, int32_t tMove, int32_t dltPos) {
  // dltPos matters only for tMove -2, where 0 would move nothing and is refused. For other kinds
  // it is ignored: id 2, tMove -1, dltPos 5 writes no dltPos. The id is not looked up, so an id
  // this playlist lacks is written too.
  if (bOpen == 0 || id < 0 || tMove < -2 || (tMove == -2 && dltPos == 0)) return 0;
  if (tMove == -2) {
    return WriteOperation(this,
                          {{"tOperation", 2}, {"id", id}, {"tMove", tMove}, {"dltPos", dltPos}});
  }
  return WriteOperation(this, {{"tOperation", 2}, {"id", id}, {"tMove", tMove}});
}

int SLWPlaylistContext::EditRefreshItem(int32_t id) {
  if (bOpen == 0 || id < 0) return 0;
  return WriteOperation(this, {{"tOperation", 4}, {"id", id}});
}

int SLWPlaylistContext::EditRefreshAll() {
  return WriteForEveryEntry(this, 4);
}

int SLWPlaylistContext::EditChangeParams(lwos::xml::Node* element, int32_t id,
                                         int32_t paramChange) {
  // Cleared before the checks, so a refused call leaves the caller with a null node rather than
  // one from an earlier call. On success the caller adds the new values to the element as
  // attributes.
  if (element != nullptr) *element = Node();
  // Only the low twelve bits count. A mask of 0x1002 passes and is written as 2, while 0x1000 has
  // none of them and is refused.
  if (bOpen == 0 || id < 0 || (paramChange & 0xFFF) == 0 || !HasEntry(*this, id) ||
      !EditMode(*this)) {
    return 0;
  }
  return WriteOperation(
      this, {{"tOperation", 3}, {"id", id}, {"fParamChange", paramChange & 0xFFF}}, element);
}

}  // namespace lw
