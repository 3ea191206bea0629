#pragma once
// A remote core as a session or an export task that works across cores sees it: its header
// (with the remote core's name, the path and time stamp of the calibration it belongs to), the
// tasks and codes it offers, its calibration compounds, its display list (a control-data block
// of type 34 whose work buffer holds its 420-byte display entries) and the displays the user
// selected from it. The sessions, the export and the network controller fill it. It takes no
// lock: its holder guards it.
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/session_records.h"
#include "platform/os/clock.h"

namespace lw {

inline constexpr int32_t kRemoteCoreHeaderSize = 752;
// Kind word of a display entry: a display of the remote core, the entry of a running
// calibration (whose time stamp is the calibration's start).
inline constexpr int32_t kRemoteEntryDisplay = 0;
inline constexpr int32_t kRemoteEntryCalibration = 4;
// The most codes a remote core offers (0..38).
inline constexpr int32_t kMostRemoteCode = 38;

struct SLWRemoteCoreHeader {
  int32_t bValid;  // the node is in use; the display operations need it set
  int32_t index;   // -1 none
  int32_t bConnected;
  int32_t bWantsCompounds;  // cleared once the core's compounds arrived
  int32_t interactionType;  // 44 none
  int32_t indices[4];       // -1 none
  uint8_t flags[17];
  uint8_t pad[3];
  int32_t idFeatureDataSet;    // entity id of the core's "_RCFEAT" data set, 0 none
  char szName[72];             // the remote core's name
  char szPath[260];            // the calibration set this core's part belongs to
  lwos::SYSTEMTIME timeStamp;  // of that calibration
  uint8_t further[kRemoteCoreHeaderSize - 408];
};
static_assert(sizeof(SLWRemoteCoreHeader) == kRemoteCoreHeaderSize);
static_assert(offsetof(SLWRemoteCoreHeader, szName) == 60);
static_assert(offsetof(SLWRemoteCoreHeader, timeStamp) == 392);

// The time stamp of a display entry of kind 4 (the calibration's start), in the entry's 16
// bytes after the split words.
lwos::SYSTEMTIME RemoteEntryTimeStamp(const SLWRemoteDisplayEntry& entry);
void SetRemoteEntryTimeStamp(SLWRemoteDisplayEntry* entry, const lwos::SYSTEMTIME& stamp);

using SLWRemoteDisplayArray =
    SLWArray<SLWRemoteDisplayEntry,
             ElementsInitializedBy<SLWRemoteDisplayEntry, &SLWRemoteDisplayEntry::Reset>>;

// The calibration sets of a core's compounds for its chosen displays: one export calibration per
// display compound whose displays are all among ids, holding a copy of the compound, in the
// compounds' order (calibs emptied first). No ids or no compounds: error 1, 1; a record that
// cannot be had: error 43, 0 (calibs empty); else error 0, 1.
int BuildCalibsOfDisplays(SLWList<SLWExportCalib>* calibs, const SLWCalibCompound* compounds,
                          int32_t count, const SLWDisplayIdArray* ids, int32_t* error);
// The first of those calibrations whose compound lists the display among its displays, with the
// compound's display ids in ids; null and ids emptied when none does.
const SLWExportCalib* FindCalibOfDisplay(const SLWList<SLWExportCalib>& calibs,
                                         SLWDisplayIdArray* ids, int32_t displayId);

struct SLWRemoteCore {
  SLWRemoteCoreHeader header;
  int32_t headerSize = kRemoteCoreHeaderSize;
  SLWTaskArray tasks;
  SLWArray<int32_t, ZeroFilledValues<int32_t>> codes;  // 0..38: what the remote core offers
  SLWUMA_GUICtrlData displayList;
  SLWRemoteDisplayArray selected;        // the displays the user selected
  SLWArray<SLWCalibCompound> compounds;  // the remote core's calibration compounds
  int32_t selectedCount = 0;             // selected entries of the display list
  SLWList<SLWExportCalib> calibs;        // the compounds of the selection, prepared for export
  SLWRemoteCore* next = nullptr;
  SLWRemoteCore* previous = nullptr;

  // Every array with room for 5, the header reset.
  SLWRemoteCore();
  ~SLWRemoteCore() { Release(); }
  SLWRemoteCore(const SLWRemoteCore&) = delete;
  SLWRemoteCore& operator=(const SLWRemoteCore&) = delete;

  // Header cleared, then index -1, interaction type 44 and the four indices -1.
  void ResetHeader();
  // Frees the arrays and the display list's buffers.
  void Release();
  // 1 when the header's valid word is set and the display list is a type-34 block with both of
  // its buffers; else 0.
  int HasDisplayList() const;
  // The entries of the display list: min(the init buffer's count, what the work buffer holds);
  // 0 without a usable list.
  int32_t DisplayCount() const;
  const SLWRemoteDisplayEntry* Display(int32_t i) const;

  // The task entry whose second word is id (id >= 0): 1 and *entry, else 0 and null.
  int FindTaskById(SLWTaskEntry** entry, int32_t id);
  // The task entry whose first word is the agent id: 1 and *entry, else 0 and null.
  int FindTaskByAgent(SLWTaskEntry** entry, int32_t agentId);
  // Its index: 1 and *index, else 0 and -1.
  int IndexOfTaskByAgent(int32_t* index, int32_t agentId) const;
  // The index of a code (0..38) in the codes array: 1 and *index, else 0 and -1.
  int IndexOfCode(int32_t* index, int32_t code) const;

  // The first entry of kind 4 with an index >= 0 whose time stamp converts to exactly stamp
  // (the calibration's start): 1 and *entry (a pointer into the list), else 0 and null.
  int FindDisplayByStamp(const SLWRemoteDisplayEntry** entry, const lwos::FILETIME& stamp) const;
  // Copies the entry with that index and kind word: 1. None: the entry is reset, cleared with
  // index -1, words at 12 and 80 -1, word at 24 2 and word at 76 39, and the result is 0.
  int FindDisplay(int32_t index, SLWRemoteDisplayEntry* entry, int32_t kind) const;
  // Empties out and appends every selected entry of kind 0 with an index >= 0. 1; 0 without a
  // usable list or when an append fails (out emptied).
  int CollectSelectedDisplays(SLWRemoteDisplayArray* out) const;
  // The same selection, out sized first; 1 with out empty when the list is not of type 34.
  int CopySelectedDisplays(SLWRemoteDisplayArray* out) const;
  // Takes a new type-34 list: every entry of the selection is refreshed from the new list by
  // index and kind word, or dropped when the new list no longer holds it. 1; an unusable block
  // (another type, no init buffer, a count the work buffer does not hold) clears the list and
  // the selection: 0.
  int UpdateDisplayList(const SLWUMA_GUICtrlData* block);
  // The number of selected entries of the current list (selected word set, kind 0, index >= 0).
  int32_t CountSelectedDisplays() const;

  // Rebuilds the export calibrations: one per display compound of the core whose displays are
  // all selected, holding a copy of the compound. No selection or no compounds: error 1, 1; the
  // selection or a record that cannot be had: error 43, 0; else error 0, 1.
  int BuildRemoteCalibs(int32_t* error);
  // The first export calibration whose compound lists the display among its displays: 1, the
  // record and the compound's display ids; else 0, null and ids emptied.
  int FindCalibByDisplay(SLWExportCalib** record, SLWDisplayIdArray* ids, int32_t displayId);
};

}  // namespace lw
