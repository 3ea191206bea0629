#pragma once
// The playlist as the file loader plays it: one item object per playlist entry (media file,
// image sequence, goto, pause, stop) and the item list that holds them with the playlist state.
// The list follows the presenter's playlist context (core/runtime/playlist/playlist_context.h) through
// SyncFromContext: a state update, a full rebuild from the playlist document, or the replay of
// the changes the last edit left in the context. Items and the list take no lock: they belong
// to the file loader's thread, which syncs them while it holds the context's data set.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/playlist/list_instances.h"
#include "core/runtime/playlist/playlist_context.h"
#include "platform/xml/xml_dom.h"

namespace LWRunTimeEnvironement {

// A number attribute of a playlist element: missing, empty or text that is not wholly a decimal
// number of type T (a leading '+' allowed) gives nothing, so that the caller's default applies.
template <typename T>
std::optional<T> PlaylistNumber(const lwos::xml::Node& element, const char* name) {
  const std::optional<std::string> text = element.Attribute(name);
  if (!text || text->empty()) return std::nullopt;
  const char* first = text->data();
  const char* last = first + text->size();
  if (*first == '+') ++first;
  T value{};
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

inline constexpr uint32_t kItemDisabled = 0x01;
inline constexpr uint32_t kItemStart = 0x02;
inline constexpr uint32_t kItemMuted = 0x04;
inline constexpr uint32_t kItemNoDisplayTime = 0x10;
inline constexpr uint32_t kItemLoop = 0x20;
inline constexpr uint32_t kItemAttribMask = 0x37;

// The class of an item (its tClass); control items' categories: 0 goto, 1 pause, 2 stop.
enum ELWPlaylistItemClass : int32_t {
  LW_PLI_MEDIAFILE = 0,
  LW_PLI_IMGSEQUENCE = 1,
  LW_PLI_CONTROL = 2,
};

// The image-sequence block of an item: files of a mask, one per frame.
struct SLWSequenceDesc {
  char16_t searchMask[260];
  int64_t tmPerImg;   // 100 ns per image; negative: no timing, 0 taken as 1
  int32_t sortOrder;  // 1 ascending by name, 2 descending, else the listing's order
  int32_t reserved;
};

class CLWOSS_PlayListItem_MediaFile : public CLWOSS_PlayListItem_Super {
 public:
  char16_t filename[260] = {};
  int64_t customDuration = 0;  // 100 ns; 0 not set

  CLWOSS_PlayListItem_MediaFile() { Reset(); }
  ~CLWOSS_PlayListItem_MediaFile() override { Reset(); }
  void Reset() override;
  int IsValid() const override { return HasValidIdent() && filename[0] != 0; }
  // Refused (0) for an item already valid, a negative id, a class above 2, a category outside
  // 0..6 or an empty path; 1.
  int Init(int32_t newId, int32_t newClass, int32_t category, int32_t format, const char16_t* path);
};

class CLWOSS_PlayListItem_ImgSequence : public CLWOSS_PlayListItem_Super {
 public:
  SLWSequenceDesc sequence{};

  CLWOSS_PlayListItem_ImgSequence() { Reset(); }
  ~CLWOSS_PlayListItem_ImgSequence() override { Reset(); }
  void Reset() override;
  int IsValid() const override { return HasValidIdent() && sequence.searchMask[0] != 0; }
  // Any category; refused for an empty mask.
  int Init(int32_t newId, int32_t newClass, int32_t category, int32_t format,
           const SLWSequenceDesc* block);
};

// Goto, pause and stop: control items (class 2, category 0, 1, 2).
class CLWOSS_PlayListItem_Control : public CLWOSS_PlayListItem_Super {
 public:
  int IsValid() const override { return HasValidIdent(); }
  // Refused for a category outside 0..2 (and as every Init).
  int Init(int32_t newId, int32_t newClass, int32_t category, int32_t format);
};

class CLWOSS_PlayListItem_Goto : public CLWOSS_PlayListItem_Control {
 public:
  int32_t jumpTarget = -1;

  CLWOSS_PlayListItem_Goto() { Reset(); }
  ~CLWOSS_PlayListItem_Goto() override { Reset(); }
  void Reset() override {
    CLWOSS_PlayListItem_Super::Reset();
    jumpTarget = -1;
  }
  int IsValid() const override { return HasValidIdent() && jumpTarget >= 0; }
  int Init(int32_t newId, int32_t newClass, int32_t category, int32_t format) {
    const int done = CLWOSS_PlayListItem_Control::Init(newId, newClass, category, format);
    if (done == 1) jumpTarget = 0;
    return done;
  }
};

class CLWOSS_PlayListItem_Pause : public CLWOSS_PlayListItem_Control {};
class CLWOSS_PlayListItem_Stop : public CLWOSS_PlayListItem_Control {};

// The path of a media file or the mask of an image sequence; empty for other items.
std::u16string_view ItemPath(const CLWOSS_PlayListItem_Super* item);
// The item's path as multibyte text (out: 260 bytes, emptied first): 0 without out or for an
// invalid item, 1 converted, -1 when the conversion fails or does not fit.
int GetPathA(const CLWOSS_PlayListItem_Super* item, char* out);

struct SLWPlaylistItemList {
  lw::SLWPlaylistState state;
  int32_t bSelectChanged = 0;
  lw::SLWPlayListItemList items;

  SLWPlaylistItemList() { Reset(); }
  ~SLWPlaylistItemList() { items.Clear(); }
  SLWPlaylistItemList(const SLWPlaylistItemList&) = delete;
  SLWPlaylistItemList& operator=(const SLWPlaylistItemList&) = delete;

  // Deletes every item; the state of a fresh playlist (kind 5, nothing selected).
  void Reset();
  void Clear() { Reset(); }
  CLWOSS_PlayListItem_Super* FindById(int32_t id) const;
  // Position from 0 in list order; -1 for a negative id or none.
  int32_t IndexOfId(int32_t id) const;

  // One item element into an item record linked before the record at position (at the end for
  // a negative position or one not below the count). 1 linked (*id its id), 0 the element
  // describes no valid item (*id -1), -1 the record could not be allocated.
  static int AddItemFromNode(const lwos::xml::Node& element, SLWPlaylistItemList* list, int32_t* id,
                             int32_t position);
  // Brings the list up to date with the context: a state update, a full rebuild (full 1 or a
  // context of kind 0) or the replay of an edit's change records. 1 something changed, 0
  // nothing changed or refused, -1 an allocation stopped the rebuild or replay. *changed counts
  // the single changes.
  static int SyncFromContext(SLWPlaylistItemList* list, int32_t* changed,
                             const lw::SLWPlaylistContext* context, int32_t full);
};

inline constexpr int32_t kPlaylistText = 0;
inline constexpr int32_t kPlaylistLoad = 1;
inline constexpr int32_t kPlaylistEdit = 2;
inline constexpr int32_t kPlaylistStateUpdate = 3;
inline constexpr int32_t kPlaylistSave = 4;
inline constexpr int32_t kPlaylistNone = 5;

}  // namespace LWRunTimeEnvironement
