#pragma once
// The calibration-set list: the change list the root scheduler and the load of a calibration set
// fill with one entry per calibration they handled, and that the front end receives as a type-21
// control-data block of ChangeInfo entries. It lives with the compound record it copies.
//
// The list takes no lock: its holder guards it.
#include <cstddef>
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/list.h"

namespace lw {

// One calibration of the list. The four leading words are the caller's: the value word (the
// in-use word of the adder), the set id (the adder's entry kind) and the state flags (bit 0x4:
// marked by the root scheduler; the load sets its own bits).
struct SLWCalibSetListEntry {
  int32_t bFilled;  // 1 once added
  int32_t value;
  int32_t setId;
  int32_t stateFlags;
  SLWCalibCompound compound;  // a full copy
  uint64_t timeFirst;
  uint64_t timeSecond;  // goes to the front end with the entry
  int32_t payloadSize;  // bytes copied with an entry: everything before this word
  SLWCalibSetListEntry* next;
  SLWCalibSetListEntry* previous;

  // Everything zero; the compound's three numbers and both device resource ids -1.
  SLWCalibSetListEntry() { Clear(); }
  void Clear();
  // Copies the payload, keeping this entry's links.
  bool CopyFrom(const SLWCalibSetListEntry& other);
};
static_assert(offsetof(SLWCalibSetListEntry, compound) == 16);
static_assert(offsetof(SLWCalibSetListEntry, timeFirst) == 103648);
static_assert(offsetof(SLWCalibSetListEntry, payloadSize) == 103664);
inline constexpr int32_t kCalibSetListEntryPayload = 103664;

struct SLWCalibSetList {
  int32_t bChanged = 0;  // set by every add, also a failed one
  int32_t failures = 0;  // entries that could not be added
  int32_t word = 0;      // the holder's (the load keeps its error word here)
  int32_t headerSize = 12;
  SLWList<SLWCalibSetListEntry> entries;

  SLWCalibSetList() = default;
  SLWCalibSetList(const SLWCalibSetList&) = delete;
  SLWCalibSetList& operator=(const SLWCalibSetList&) = delete;

  // Copies the three words and the entries; 1, 0 for a null argument or when an entry cannot be
  // had (the destination's entries are then empty).
  static int Assign(SLWCalibSetList* destination, const SLWCalibSetList* source);
};

// Frees every entry; with full also zeroes the three words.
void ClearCalibSetList(SLWCalibSetList* list, bool full = false);

// Appends a copy of compound with the caller's words and times. A copy without a display name
// is named after the compound: its own name, else "Super Compound %i" / "Display Compound %i"
// with its number, else "unknown device". 1; -1 when the entry cannot be allocated (failure
// count raised); 0 for a null compound or list. The changed flag is set whenever a list is given.
int AddCalibSetListEntry(const SLWCalibCompound* compound, SLWCalibSetList* list, int32_t setId,
                         uint64_t timeFirst, uint64_t timeSecond, int32_t stateFlags,
                         int32_t value);

// Sets state bit 0x4 of entry index; 1, 0 for a null list or an index outside 0..count-1.
int MarkCalibSetEntry(SLWCalibSetList* list, int32_t index);

// One entry of a type-21 block as the front end reads it (its layout is part of the interface).
struct SLWCalibSetChangeInfo {
  char16_t name[128];
  char16_t path[260];  // filled by the load, empty from a list
  int32_t setId;
  int32_t state;
  int32_t width;
  int32_t height;
  int32_t tCorrGeom;
  int32_t tCorrColor;
  int32_t tCorrAmb;
  int32_t tTexMapping;
  uint32_t fExtCorrColor;
  uint32_t fExtCalib;
  int32_t compoundID;
  int32_t superCompoundID;
  uint32_t timeStamp[2];  // low, high; 4-byte aligned like the rest of the record
  int32_t resID;
  int32_t deviceWord;
  int32_t kind;  // 3 display compound, 4 super compound, else 0
  lwos::SYSTEMTIME tmCreated;
  int32_t value;
  int32_t reserved0[6];
  int32_t selection[2];  // the front end's, -1 from the core
  int32_t reserved1[5];
};
static_assert(sizeof(SLWCalibSetChangeInfo) == 916);
static_assert(offsetof(SLWCalibSetChangeInfo, path) == 256);
static_assert(offsetof(SLWCalibSetChangeInfo, setId) == 776);
static_assert(offsetof(SLWCalibSetChangeInfo, state) == 780);
static_assert(offsetof(SLWCalibSetChangeInfo, width) == 784);
static_assert(offsetof(SLWCalibSetChangeInfo, height) == 788);
static_assert(offsetof(SLWCalibSetChangeInfo, tCorrGeom) == 792);
static_assert(offsetof(SLWCalibSetChangeInfo, tCorrColor) == 796);
static_assert(offsetof(SLWCalibSetChangeInfo, tCorrAmb) == 800);
static_assert(offsetof(SLWCalibSetChangeInfo, tTexMapping) == 804);
static_assert(offsetof(SLWCalibSetChangeInfo, fExtCorrColor) == 808);
static_assert(offsetof(SLWCalibSetChangeInfo, fExtCalib) == 812);
static_assert(offsetof(SLWCalibSetChangeInfo, compoundID) == 816);
static_assert(offsetof(SLWCalibSetChangeInfo, superCompoundID) == 820);
static_assert(offsetof(SLWCalibSetChangeInfo, timeStamp) == 824);
static_assert(offsetof(SLWCalibSetChangeInfo, resID) == 832);
static_assert(offsetof(SLWCalibSetChangeInfo, deviceWord) == 836);
static_assert(offsetof(SLWCalibSetChangeInfo, kind) == 840);
static_assert(offsetof(SLWCalibSetChangeInfo, tmCreated) == 844);
static_assert(offsetof(SLWCalibSetChangeInfo, value) == 860);
static_assert(offsetof(SLWCalibSetChangeInfo, reserved0) == 864);
static_assert(offsetof(SLWCalibSetChangeInfo, selection) == 888);
static_assert(offsetof(SLWCalibSetChangeInfo, reserved1) == 896);

// Zero; resource id, both selection words and both compound numbers -1.
void ClearCalibSetChangeInfo(SLWCalibSetChangeInfo* info);

// The 16-byte init block of a type-21 block.
struct SLWCalibSetChangeSummary {
  int32_t cleanCount;  // entries whose state has no bits but 0x10, 0x80, 0x100 and 0x800
  int32_t failures;    // the list's second word
  int32_t count;
  int32_t word;  // the list's third word
};
static_assert(sizeof(SLWCalibSetChangeSummary) == 16);

// State bits that leave an entry clean (found by prefix, placeholder added and the like).
inline constexpr int32_t kCalibSetCleanStateBits = 0x10 | 0x80 | 0x100 | 0x800;

// Makes block a type-21 block: the summary in a 16-byte init buffer and one ChangeInfo entry per
// list entry in the work buffer (no work buffer for an empty or never-filled list, whose summary
// stays zero). 1; -1 when memory is exhausted; 0 for a null block.
int CalibSetListToCtrlData(SLWUMA_GUICtrlData* block, const SLWCalibSetList* list);

}  // namespace lw
