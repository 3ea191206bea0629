// The file loader's item list kept in step with the presenter's playlist context: item
// elements into item records, and the three kinds of synchronisation.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/playlist/playlist_items.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr const char* kItemQuery = "orvane/playlist/items/item";

// A path attribute of at most 259 characters into out (260 units).
bool PathAttribute(const lwos::xml::Node& element, const char* name, char16_t* out) {
  const std::optional<std::u16string> text = element.Attribute16(name);
  if (!text || text->empty() || text->size() > 259) return false;
  std::memset(out, 0, 260 * sizeof(char16_t));
  std::memcpy(out, text->data(), text->size() * sizeof(char16_t));
  return true;
}

void NameAttribute(const lwos::xml::Node& element, char* name) {
  const std::optional<std::string> text = element.Attribute("name");
  if (!text || text->empty()) return;
  std::memset(name, 0, 72);
  size_t n = std::min<size_t>(text->size(), 71);
  // Never cut a UTF-8 sequence in two.
  while (n > 0 && n < text->size() && (static_cast<unsigned char>((*text)[n]) & 0xC0) == 0x80) --n;
  std::memcpy(name, text->data(), n);
}

std::unique_ptr<CLWOSS_PlayListItem_Super> MediaFromNode(const lwos::xml::Node& element, int32_t id,
                                                         int32_t category, int32_t format,
                                                         int* result) {
  auto item = std::unique_ptr<CLWOSS_PlayListItem_MediaFile>(new (std::nothrow)
                                                                 CLWOSS_PlayListItem_MediaFile());
  if (!item) {
    *result = -1;
    return nullptr;
  }
  char16_t path[260];
  if (!PathAttribute(element, "filename", path)) return nullptr;
  if (item->Init(id, LW_PLI_MEDIAFILE, category, format, path) != 1) return nullptr;
  if (category == 1) {
    const auto ms = PlaylistNumber<int64_t>(element, "customDuration");
    if (ms && *ms >= 0) item->customDuration = *ms * 10000;
  } else if (category == 2) {
    if (const auto stream = PlaylistNumber<int32_t>(element, "iCurrAudioStream")) {
      item->playParams.iCurrAudioStream = *stream;
    }
    if (const auto level = PlaylistNumber<int32_t>(element, "currAudioLevel")) {
      item->playParams.currAudioLevel = std::clamp(*level / 10000.0, 0.0, 1.0);
    }
    const auto engine = PlaylistNumber<int32_t>(element, "tPreferedVideoEngine");
    if (engine && *engine >= 1 && *engine <= 3) item->tPreferedVideoEngine = *engine;
  }
  return item;
}

std::unique_ptr<CLWOSS_PlayListItem_Super> SequenceFromNode(const lwos::xml::Node& element,
                                                            int32_t id, int32_t category,
                                                            int32_t format, int* result) {
  auto item = std::unique_ptr<CLWOSS_PlayListItem_ImgSequence>(
      new (std::nothrow) CLWOSS_PlayListItem_ImgSequence());
  if (!item) {
    *result = -1;
    return nullptr;
  }
  SLWSequenceDesc block{};
  if (!PathAttribute(element, "searchMask", block.searchMask)) return nullptr;
  const auto time = PlaylistNumber<int64_t>(element, "tmPerImg");
  block.tmPerImg = time && *time > 0 ? *time : 1;
  const auto order = PlaylistNumber<int32_t>(element, "sortOrder");
  block.sortOrder = order && *order >= 0 && *order <= 2 ? *order : 0;
  if (item->Init(id, LW_PLI_IMGSEQUENCE, category, format, &block) != 1) return nullptr;
  return item;
}

template <typename T>
std::unique_ptr<CLWOSS_PlayListItem_Super> MakeControl(int32_t id, int32_t category, int32_t format,
                                                       int* result) {
  auto item = std::unique_ptr<T>(new (std::nothrow) T());
  if (!item) {
    *result = -1;
    return nullptr;
  }
  if (item->Init(id, LW_PLI_CONTROL, category, format) != 1) return nullptr;
  return item;
}

std::unique_ptr<CLWOSS_PlayListItem_Super> ControlFromNode(int32_t id, int32_t category,
                                                           int32_t format, int* result) {
  switch (category) {
    case 0:
      return MakeControl<CLWOSS_PlayListItem_Goto>(id, category, format, result);
    case 1:
      return MakeControl<CLWOSS_PlayListItem_Pause>(id, category, format, result);
    case 2:
      return MakeControl<CLWOSS_PlayListItem_Stop>(id, category, format, result);
    default:
      return nullptr;
  }
}

// One parameter change of the element applied to item; the number of values applied.
int32_t ApplyParamChange(CLWOSS_PlayListItem_Super* item, const lwos::xml::Node& element,
                         int32_t bits) {
  int32_t applied = 0;
  auto* media = dynamic_cast<CLWOSS_PlayListItem_MediaFile*>(item);
  auto* sequence = dynamic_cast<CLWOSS_PlayListItem_ImgSequence*>(item);
  if ((bits & 0x001) != 0 && media != nullptr) {
    if (const auto ms = PlaylistNumber<int64_t>(element, "customDuration")) {
      media->customDuration = *ms * 10000;
      ++applied;
    }
  }
  if (sequence != nullptr) {
    if ((bits & 0x002) != 0) {
      if (const auto time = PlaylistNumber<int64_t>(element, "tmPerImg")) {
        sequence->sequence.tmPerImg = *time > 0 ? *time : 1;
        ++applied;
      }
    }
    if ((bits & 0x004) != 0 &&
        PathAttribute(element, "searchMask", sequence->sequence.searchMask)) {
      ++applied;
    }
    if ((bits & 0x008) != 0) {
      if (const auto order = PlaylistNumber<int32_t>(element, "sortOrder")) {
        sequence->sequence.sortOrder = *order == 1 || *order == 2 ? *order : 0;
        ++applied;
      }
    }
  }
  if ((bits & 0x010) != 0) {
    if (const auto attrib = PlaylistNumber<int64_t>(element, "fExtAttrib")) {
      const uint32_t value = static_cast<uint32_t>(*attrib) & kItemAttribMask;
      if (((value ^ item->fExtAttrib) & kItemMuted) != 0) item->fParamUpdate |= 1;
      item->fExtAttrib = value;
      ++applied;
    }
  }
  if ((bits & 0x020) != 0 && element.Attribute("name").has_value()) {
    NameAttribute(element, item->name);
    ++applied;
  }
  if ((bits & 0x040) != 0) {
    const auto stream = PlaylistNumber<int32_t>(element, "iCurrAudioStream");
    if (stream && *stream >= 0) {
      item->playParams.iCurrAudioStream = *stream;
      item->fParamUpdate |= 1;
      ++applied;
    }
  }
  if ((bits & 0x080) != 0) {
    const auto level = PlaylistNumber<int32_t>(element, "currAudioLevel");
    if (level && *level >= 0 && *level <= 10000) {
      item->playParams.currAudioLevel = *level / 10000.0;
      item->fParamUpdate |= 1;
      ++applied;
    }
  }
  if ((bits & 0x100) != 0) {
    const auto engine = PlaylistNumber<int32_t>(element, "tPreferedVideoEngine");
    if (engine && *engine >= 1 && *engine <= 3) {
      item->tPreferedVideoEngine = *engine;
      item->fParamUpdate |= 2;
      ++applied;
    }
  }
  return applied;
}

int SyncState(SLWPlaylistItemList* list, int32_t* changed, const lw::SLWPlaylistState& from) {
  const uint32_t flags = from.fChanged & 0xF;
  if (flags == 0) return 0;
  list->state.tKind = kPlaylistStateUpdate;
  lw::SLWPlaylistState& to = list->state;
  if ((flags & 1) != 0) {
    if (list->FindById(from.SelectID) == nullptr) return 0;
    to.fChanged = 1;
    to.SelectID = from.SelectID;
    list->bSelectChanged = 1;
    *changed = 1;
  }
  if ((flags & 2) != 0 && to.fExtAttrib != from.fExtAttrib) {
    to.fExtAttrib = from.fExtAttrib;
    to.fChanged |= 2;
    ++*changed;
  }
  if ((flags & 4) != 0 && (to.tmPerImgDefault != from.tmPerImgDefault ||
                           to.bInfiniteTmPerImgDefault != from.bInfiniteTmPerImgDefault)) {
    to.tmPerImgDefault = from.tmPerImgDefault;
    to.bInfiniteTmPerImgDefault = from.bInfiniteTmPerImgDefault;
    to.fChanged |= 4;
    ++*changed;
  }
  if ((flags & 8) != 0 && to.globalAudioLevel != from.globalAudioLevel) {
    to.globalAudioLevel = from.globalAudioLevel;
    to.fChanged |= 8;
    ++*changed;
  }
  return 1;
}

void CopyStateFields(lw::SLWPlaylistState* to, const lw::SLWPlaylistState& from) {
  to->SelectID = from.SelectID;
  to->fExtAttrib = from.fExtAttrib;
  to->tmPerImgDefault = from.tmPerImgDefault;
  to->bInfiniteTmPerImgDefault = from.bInfiniteTmPerImgDefault;
  to->globalAudioLevel = from.globalAudioLevel;
}

int Rebuild(SLWPlaylistItemList* list, int32_t* changed, const lw::SLWPlaylistContext* context,
            int32_t full) {
  list->Reset();
  if (context->docPlaylist) {
    for (const lwos::xml::Node& element : context->docPlaylist->SelectNodes(kItemQuery)) {
      int32_t id = -1;
      const int added = SLWPlaylistItemList::AddItemFromNode(element, list, &id, -1);
      if (added < 0) return -1;
      if (added == 1) ++*changed;
    }
  }
  if (*changed > 0) {
    CopyStateFields(&list->state, context->state);
    list->state.fChanged = 15;
  }
  list->state.tKind = full == 1 ? kPlaylistText : context->state.tKind;
  return *changed != 0 ? 1 : 0;
}

// The record to link the moved item before (null: the end); false when the move is skipped. A
// relative walk that runs out exactly on its last step ends at the end of the list (forward) or
// at its front (backward), as the playlist document moves its entry; one with steps left over
// is skipped.
bool MoveReference(const SLWPlaylistItemList& list, CLWOSS_PlayListItem_Super* item, int32_t tMove,
                   int32_t dltPos, CLWOSS_PlayListItem_Super** reference) {
  if (tMove == -1) {
    *reference = nullptr;
    return true;
  }
  if (tMove == 0) {
    *reference = list.items.head == item ? item->next : list.items.head;
    return true;
  }
  if (tMove != -2 || dltPos == 0) return false;
  CLWOSS_PlayListItem_Super* at = item;
  const int64_t steps = dltPos > 0 ? dltPos : -static_cast<int64_t>(dltPos);
  for (int64_t step = 1; step <= steps; ++step) {
    at = dltPos > 0 ? at->next : at->previous;
    if (at == nullptr) {
      if (step != steps) return false;
      *reference = dltPos > 0 ? nullptr : list.items.head;
      return true;
    }
  }
  *reference = dltPos > 0 ? at->next : at;
  return true;
}

void FollowSelection(SLWPlaylistItemList* list, int32_t* changed, int32_t selected) {
  list->state.SelectID = selected >= 0 && list->FindById(selected) != nullptr ? selected : -1;
  list->state.fChanged |= 1;
  ++*changed;
}

// The replay applies deletions and moves before insertions, each insertion at the position it
// had when it was made: an edit that mixes them (or inserts several entries before one another)
// can leave the records in another order than the document's entries. The records are then put
// in the document's order, so that the loader plays the list the presenter shows.
int FollowDocumentOrder(SLWPlaylistItemList* list, const lwos::xml::Document& document) {
  std::vector<int32_t> order;
  for (const lwos::xml::Node& element : document.SelectNodes(kItemQuery)) {
    const auto id = PlaylistNumber<int32_t>(element, "id");
    if (id) order.push_back(*id);
  }
  CLWOSS_PlayListItem_Super* at = list->items.head;
  size_t same = 0;
  while (same < order.size() && at != nullptr && at->id == order[same]) {
    at = at->next;
    ++same;
  }
  if (at == nullptr) return 0;
  std::unordered_map<int32_t, CLWOSS_PlayListItem_Super*> byId;
  for (CLWOSS_PlayListItem_Super* item = at; item != nullptr; item = item->next) {
    byId.emplace(item->id, item);
  }
  int32_t moved = 0;
  for (size_t i = same; i < order.size(); ++i) {
    const auto found = byId.find(order[i]);
    if (found == byId.end()) continue;
    list->items.Unlink(found->second);
    list->items.InsertBefore(found->second, nullptr);
    byId.erase(found);
    ++moved;
  }
  return moved;
}

// The changes are replayed in two passes. The first takes the records that name list records by
// id in the order they were made (deletions, moves and refreshes, so that an entry refreshed
// twice or refreshed and then removed ends as the document's entry did); the second walks the
// document's entries, builds a record for each entry a change names that the list lacks
// (insertions) and applies the parameter changes of the others.
int Replay(SLWPlaylistItemList* list, int32_t* changed, const lw::SLWPlaylistContext* context) {
  const auto& records = context->changedItems;
  bool deleted = false;
  bool onlyDeletesAndMoves = true;
  for (int32_t i = 0; i < records.count; ++i) {
    const lw::SLWPlaylistChange& change = records.data[i];
    if (change.tOperation == lw::LW_PLOP_DELETE) {
      CLWOSS_PlayListItem_Super* item = list->FindById(change.id);
      if (item != nullptr && list->items.Remove(item)) {
        deleted = true;
        ++*changed;
      }
    } else if (change.tOperation == lw::LW_PLOP_MOVE) {
      CLWOSS_PlayListItem_Super* item = list->FindById(change.id);
      CLWOSS_PlayListItem_Super* reference = nullptr;
      if (item == nullptr || change.iParam1 < -2 ||
          !MoveReference(*list, item, change.iParam1, change.iParam2, &reference)) {
        continue;
      }
      if (reference == item) continue;
      list->items.Unlink(item);
      list->items.InsertBefore(item, reference);
      ++*changed;
    } else {
      onlyDeletesAndMoves = false;
      if (change.tOperation != 4) continue;
      CLWOSS_PlayListItem_Super* item = list->FindById(change.iParam1);
      if (item != nullptr && item->HasValidIdent()) {
        item->id = change.id;
        ++*changed;
      }
    }
  }
  const int32_t selected = context->state.SelectID;
  if (deleted &&
      !(selected >= 0 && list->FindById(selected) != nullptr && list->state.SelectID == selected)) {
    FollowSelection(list, changed, selected);
  }
  if (!onlyDeletesAndMoves && context->docPlaylist) {
    std::unordered_multimap<int32_t, const lw::SLWPlaylistChange*> byId;
    for (int32_t i = 0; i < records.count; ++i) byId.emplace(records.data[i].id, &records.data[i]);
    std::unordered_map<int32_t, CLWOSS_PlayListItem_Super*> listed;
    for (CLWOSS_PlayListItem_Super* item = list->items.head; item != nullptr; item = item->next) {
      listed.emplace(item->id, item);
    }
    for (const lwos::xml::Node& element : context->docPlaylist->SelectNodes(kItemQuery)) {
      const auto id = PlaylistNumber<int32_t>(element, "id");
      if (!id) continue;
      const auto [first, last] = byId.equal_range(*id);
      if (first == last) continue;
      const auto item = listed.find(*id);
      if (item == listed.end()) {
        // Placed where the insertion put it; the order is checked below.
        int32_t position = -1;
        for (auto r = first; r != last; ++r) {
          if (r->second->tOperation == lw::LW_PLOP_INSERT) position = r->second->iParam1;
        }
        int32_t added = -1;
        const int result = SLWPlaylistItemList::AddItemFromNode(element, list, &added, position);
        if (result < 0) return -1;
        if (result == 1) ++*changed;
        continue;
      }
      // The multimap gives the records of one id in no set order; a parameter change takes the
      // element's values as they stand, so applying the bits of every change once is enough.
      int32_t bits = 0;
      for (auto r = first; r != last; ++r) {
        if (r->second->tOperation == lw::LW_PLOP_PARAMCHANGE) bits |= r->second->iParam1 & 0xFFF;
      }
      if (bits != 0) *changed += ApplyParamChange(item->second, element, bits);
    }
    if (selected != list->state.SelectID) FollowSelection(list, changed, selected);
  }
  if (context->docPlaylist && records.count > 1) {
    *changed += FollowDocumentOrder(list, *context->docPlaylist);
  }
  list->state.tKind = context->state.tKind;
  return *changed != 0 ? 1 : 0;
}

}  // namespace

int SLWPlaylistItemList::AddItemFromNode(const lwos::xml::Node& element, SLWPlaylistItemList* list,
                                         int32_t* id, int32_t position) {
  if (id != nullptr) *id = -1;
  if (!element || list == nullptr) return 0;
  const auto itemId = PlaylistNumber<int32_t>(element, "id");
  if (!itemId || *itemId < 0) return 0;
  const auto tClass = PlaylistNumber<int32_t>(element, "tClass");
  if (!tClass || *tClass < 0 || *tClass > 2) return 0;
  const int32_t category = PlaylistNumber<int32_t>(element, "tCategory").value_or(-1);
  const int32_t format = PlaylistNumber<int32_t>(element, "typ").value_or(-1);
  const uint32_t attrib =
      static_cast<uint32_t>(PlaylistNumber<int64_t>(element, "fExtAttrib").value_or(0)) &
      kItemAttribMask;
  int result = 0;
  std::unique_ptr<CLWOSS_PlayListItem_Super> item;
  if (*tClass == LW_PLI_MEDIAFILE) {
    item = MediaFromNode(element, *itemId, category, format, &result);
  } else if (*tClass == LW_PLI_IMGSEQUENCE) {
    item = SequenceFromNode(element, *itemId, category, format, &result);
  } else {
    item = ControlFromNode(*itemId, category, format, &result);
  }
  if (!item) return result;
  item->fExtAttrib = attrib;
  CLWOSS_PlayListItem_Super* linked = item.release();
  if (position >= 0) {
    list->items.InsertAt(linked, position);
  } else {
    list->items.PushBack(linked);
  }
  if (id != nullptr) *id = linked->id;
  return 1;
}

int SLWPlaylistItemList::SyncFromContext(SLWPlaylistItemList* list, int32_t* changed,
                                         const lw::SLWPlaylistContext* context, int32_t full) {
  int32_t scratch = 0;
  if (changed == nullptr) changed = &scratch;
  *changed = 0;
  if (list == nullptr || context == nullptr) return 0;
  list->state.fChanged = 0;
  const int32_t kind = context->state.tKind;
  if (full == 1 || kind == kPlaylistText) return Rebuild(list, changed, context, full);
  if (kind == kPlaylistStateUpdate) return SyncState(list, changed, context->state);
  if (kind == kPlaylistEdit) return Replay(list, changed, context);
  list->state.tKind = kind;
  return 0;
}

}  // namespace LWRunTimeEnvironement
