#pragma once
// The container instances that several classes share: the list of play-list items (the
// playlist, its reader, the file loader and the media lists of the active agents), arrays of
// 72-character names, of file-search results, of five-value entries and of text bytes. The
// lists of agents and data sets (core/agents), of agent link entries (core/agents) and of
// scheduler task entries (SLWTaskArray, core/agents) are declared with their records.
#include <cstddef>
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/element_policies.h"
#include "core/runtime/list.h"

namespace LWRunTimeEnvironement {

// Base of the play-list items (media file, image sequence, go-to, pause, stop). Only what the
// lists need lives here: the links inside the item and the virtual destructor that every list
// disposes of an item through.
class CLWOSS_PlayListItem_Super {
 public:
  CLWOSS_PlayListItem_Super() = default;
  CLWOSS_PlayListItem_Super(const CLWOSS_PlayListItem_Super&) = delete;
  CLWOSS_PlayListItem_Super& operator=(const CLWOSS_PlayListItem_Super&) = delete;
  virtual ~CLWOSS_PlayListItem_Super() = default;

  CLWOSS_PlayListItem_Super* next = nullptr;
  CLWOSS_PlayListItem_Super* previous = nullptr;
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
