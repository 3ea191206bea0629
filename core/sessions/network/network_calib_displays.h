#pragma once
// The display choice of a network calibration: the display entries the cores reported (their
// type-34 display lists) merged into the list the front end is offered, a process-interface
// task's display list matched against them, and the selection changes each core is told.
// Nothing here locks or sends: the session does.
#include <cstdint>
#include <string>
#include <vector>

#include "core/imaging/records/calib_records.h"
#include "core/network/link/device_answer.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/session_records.h"

namespace LWRunTimeEnvironement {

// One element of a task's display list (360 bytes, as the task's member carries it).
struct SLWTaskDisplayElement {
  int32_t hDisplay;  // the display's handle: the entries' monitor word
  int32_t reserved4;
  int32_t splitRow, splitCol, splitRows, splitCols;
  int32_t reserved24[2];
  char szCore[72];
  char16_t szName[128];
};
static_assert(sizeof(SLWTaskDisplayElement) == 360);

// One selection change (100 bytes, sent with request 20 under a 16-byte header).
struct SLWDisplaySelChange {
  int32_t iDisplay;
  int32_t iMonitor;
  int32_t tKind;
  int32_t agentType;
  int32_t agentId;
  char szCore[72];
  int32_t bChange = 1;
  int32_t bSelect;
};
static_assert(sizeof(SLWDisplaySelChange) == 100);

// A display choice over the merged entries: per entry whether it was chosen and the title its
// copy carries (empty: the entry's own).
struct SLWDisplayChoice {
  std::vector<uint8_t> chosen;
  std::vector<std::u16string> titles;
  bool namesChanged = false;
};

// Errors of the choice: an element matching no display, an element naming no core of the run.
inline constexpr int kErrChoiceNoDisplay = 5;
inline constexpr int kErrChoiceUnknownCore = 7;
// The cores offered displays but hold none of them selected after the choice: the run would
// calibrate nothing.
inline constexpr int kErrNoDisplayTakesPart = 19;

// A core's display list as request 18 answers it: the 108-byte query, the head {type, init
// size, 0, work size, 0}, the init and the work buffer. 1 with block a type-34 copy; 0 for an
// answer too short for what its head says or of another type (block left empty); -1 when
// memory runs out.
int ReadDisplayListAnswer(const uint8_t* answer, uint32_t size, lw::SLWUMA_GUICtrlData* block);

// The display list of a process-interface task's member (its work buffer, whole elements only).
std::vector<SLWTaskDisplayElement> TaskMemberDisplays(const lw::SLWUMA_GUICtrlData& member);

// An entry the front end may choose: a display of its core (kind 0) with an index.
bool IsUsableDisplayEntry(const lw::SLWRemoteDisplayEntry& entry);

// The usable entries of the cores' display lists (type-34 blocks), in core and list order.
std::vector<lw::SLWRemoteDisplayEntry> CollectUsableDisplays(
    const std::vector<const lw::SLWUMA_GUICtrlData*>& lists);

// Makes block the type-34 block the front end is offered: init {task start ? 1 : 0, count},
// the entries as its work buffer. 1; 0 when memory runs out (block freed).
int MakeDisplayListBlock(const std::vector<lw::SLWRemoteDisplayEntry>& entries, bool taskStart,
                         lw::SLWUMA_GUICtrlData* block);

// Matches a task's display list against entries of the run's cores: 0, or kErrChoiceNoDisplay
// / kErrChoiceUnknownCore. An element naming one part of a split display takes exactly that
// part; any other takes its display (every part of a split one) once, titled with the element's
// name when that differs from the entry's own.
int ChooseTaskDisplays(const std::vector<SLWTaskDisplayElement>& elements,
                       const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                       const std::vector<std::string>& cores, SLWDisplayChoice* choice);

// The changes in entry order: a chosen entry not yet selected is selected, a selected entry not
// chosen is deselected.
std::vector<SLWDisplaySelChange> BuildSelectionChanges(
    const std::vector<lw::SLWRemoteDisplayEntry>& entries, const SLWDisplayChoice& choice);

// One request-20 payload per run of changes with the same agent id and core, in order: header
// {agent type, agent id, count, 0} and the changes.
struct SLWSelectionMessage {
  std::string core;
  std::vector<uint8_t> payload;
};
std::vector<SLWSelectionMessage> GroupSelectionChanges(
    const std::vector<SLWDisplaySelChange>& changes);

// The messages (request 20 payloads) that have a core's presenter let go of the displays it
// holds selected since the choice, so that the core's calibration finds them free: each of them
// unlinked there. Empty when it holds none.
std::vector<SLWSelectionMessage> SelectionReleases(
    const std::vector<lw::SLWRemoteDisplayEntry>& selected);

// The request-19 payload that renames a core's titled displays: the core's 108-byte title query
// (value at +4, entry id at +8, member 2 at +24), a type-14 control-data head with the count as
// its init buffer, then one 1068-byte entry per title {1, 1, 1, 1, display index, ..., wide
// title at +808, 1 at +1064}. Empty without titles or with a query of another size.
std::vector<uint8_t> BuildDisplayTitleMessage(const std::vector<uint8_t>& query, int32_t value,
                                              int32_t entryId,
                                              const std::vector<int32_t>& displays,
                                              const std::vector<std::u16string>& titles);

// The network-correction states the session tells the cores' presenters (their record:
// CorrectionStateRecord): the run prepares (0), the correction (1) or the displays (2) are
// chosen.
inline constexpr int32_t kCorrectionPreparing = 0;
inline constexpr int32_t kCorrectionChoosingCorrection = 1;
inline constexpr int32_t kCorrectionChoosingDisplays = 2;

// The previous super compound a run continues keeps, per core, a display node for that core's
// part: kind 3, the core's super-compound entry id as its tileID, the core's name (each byte
// widened) as its source device's uidStr, and the index of the core's display-list entry that
// carries the compound's stamp as its source device's resID (-1 until matched).
inline constexpr int32_t kPreviousPartNodeKind = 3;
// 1 appended; 0 for an empty name or one longer than a core's 71 characters; -1 no memory.
int AppendPreviousPartNode(lw::SLWCalibData* record, const std::string& core, int32_t compoundId);
// The core a part node stands for (empty for a node of another kind).
std::string PreviousPartCore(const lw::SLWCalibDisplayNode& node);
// The first part node of that core with that compound id; null when there is none.
lw::SLWCalibDisplayNode* FindPreviousPartNode(lw::SLWCalibData* record, const std::string& core,
                                              int32_t compoundId);

}  // namespace LWRunTimeEnvironement
