#pragma once
// The container instances that several classes share: the list of play-list items (the
// playlist, its reader, the file loader and the media lists of the active agents), arrays of
// 72-character names, of file-search results, of five-value entries and of text bytes. The
// lists of agents and data sets (core/agents), of agent link entries (core/agents) and of
// scheduler task entries (SLWTaskArray, core/agents) are declared with their records.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/list.h"
#include "core/runtime/playlist/play_params.h"

namespace LWRunTimeEnvironement {

// Base of the play-list items (media file, image sequence, go-to, pause, stop; the derived
// classes are in core/runtime/playlist/playlist_items.h): the playback fields every item carries, the
// links inside the item and the virtual operations every list disposes of and checks an item
// through. A fresh item is invalid (class 3, id -1).
class CLWOSS_PlayListItem_Super {
 public:
  CLWOSS_PlayListItem_Super() { CLWOSS_PlayListItem_Super::Reset(); }
  CLWOSS_PlayListItem_Super(const CLWOSS_PlayListItem_Super&) = delete;
  CLWOSS_PlayListItem_Super& operator=(const CLWOSS_PlayListItem_Super&) = delete;
  virtual ~CLWOSS_PlayListItem_Super() { CLWOSS_PlayListItem_Super::Reset(); }

  // Every field to its default; the list links stay.
  virtual void Reset();
  // The item's own Reset (derived forms end with the base's).
  virtual void Release() { Reset(); }
  // A bare base item is never valid.
  virtual int IsValid() const { return 0; }

  uint32_t fExtAttrib = 0;   // 0x1 disabled, 0x2 start, 0x4 muted, 0x10 no display time, 0x20 loop
  int32_t fParamUpdate = 0;  // 0x1 audio settings changed, 0x2 player changed
  lw::SLWPlayParams playParams;
  int32_t tPreferedVideoEngine = 4;  // 1 DirectShow, 2 VLC, 3 image sequence, 4 none
  char name[72] = {};
  CLWOSS_PlayListItem_Super* next = nullptr;
  CLWOSS_PlayListItem_Super* previous = nullptr;
  int32_t id = -1;
  int32_t tClass = 3;  // 0 media file, 1 image sequence, 2 control; 3 none
  int32_t tCategory = -1;
  int32_t typ = -1;

  // Stores the identity without checks.
  void SetIdent(int32_t newId, int32_t newClass, int32_t category, int32_t format) {
    id = newId;
    tClass = newClass;
    tCategory = category;
    typ = format;
  }
  // id >= 0 and a class 0..2: what every derived IsValid starts from.
  bool HasValidIdent() const { return id >= 0 && tClass >= 0 && tClass <= 2; }
};

// Disposal flag: free the item after its destructor ran.
inline constexpr uint32_t kDisposeFree = 0x1;

// Runs the item's own destructor (a derived item's ends with the base's) and, with kDisposeFree,
// frees it; without the flag the caller owns the storage. Nothing for null.
void DisposePlayListItem(CLWOSS_PlayListItem_Super* item, uint32_t flags);

}  // namespace LWRunTimeEnvironement

namespace lw {

// Owns its items and deletes them through their virtual destructor. SLWList gives the operations
// the playlist code uses: InsertBefore (a null 'before' appends), InsertAt (an index outside
// 0..count-1 appends), Unlink (without deleting), Remove (unlink and delete), Contains,
// FindAndRemove.
using SLWPlayListItemList = SLWList<LWRunTimeEnvironement::CLWOSS_PlayListItem_Super>;

// A 72-character name (media-control and front-end data sets); new entries are zero.
struct SLWName72 {
  char text[72];
};
static_assert(sizeof(SLWName72) == 72);
using SLWName72Array = SLWArray<SLWName72>;

// One file-search result in the operating system's 320-byte find record (file name at 44), as
// the network receiver, the presenter and the device lists collect and send them.
struct SLWFindFileEntry {
  uint32_t dwFileAttributes;
  uint32_t ftCreationTime[2];
  uint32_t ftLastAccessTime[2];
  uint32_t ftLastWriteTime[2];
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  uint32_t dwReserved0;
  uint32_t dwReserved1;
  char cFileName[260];
  char cAlternateFileName[14];
};
static_assert(sizeof(SLWFindFileEntry) == 320);
static_assert(offsetof(SLWFindFileEntry, cFileName) == 44);
using SLWFindFileArray = SLWArray<SLWFindFileEntry>;

// Five 8-byte values (network services); new entries are zero.
struct SLWFiveValueEntry {
  int64_t values[5];
};
static_assert(sizeof(SLWFiveValueEntry) == 40);
using SLWFiveValueArray = SLWArray<SLWFiveValueEntry>;

// The characters of a growing text (HTTP and device-list code).
using SLWTextByteArray = SLWArray<char>;

}  // namespace lw
