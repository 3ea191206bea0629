#pragma once
// The super compound on the cores, as their display lists tell it: a core lists a calibration it
// holds as an entry of kind 4 stamped with the calibration's creation time. The master waits
// until every core lists the new super compound, has the cores set the previous one aside and
// waits until none lists it any more, and selects the new one's entry on each core for the
// correction preview and deselects it again afterwards.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_remote_commands.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// The entry of the core's display list stamped with that creation time (a calibration entry of
// kind 4 with an index of 0 or more); null when none or when the time does not convert.
const lw::SLWRemoteDisplayEntry* FindStampedEntry(const SLWNetCalibCoreNode& core,
                                                  const lwos::SYSTEMTIME& created);

// Whether every connected core whose display list was answered lists the new super compound.
// 1 yes (err 0); 0 not yet (err 9); -1 with err 5 (the time does not convert) or 81 (no core was
// checked).
int MatchStampedCompounds(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lwos::SYSTEMTIME& created, int* err);

// Each core whose display list lists the previous super compound (created at *previous) is sent
// the header that has it mark that super compound set aside (request 14, no payload). 1 sent to
// at least one core and refused by none; -1 with err 1 without a previous super compound, or
// err 74 when nothing was sent or a core refused.
int ReleasePreviousSuperCompound(const std::vector<SLWNetCalibCoreNode>& cores,
                                 const lwos::SYSTEMTIME* previous, const SLWNetBlockSender& send,
                                 int* err);

// 1 when no core lists the previous super compound any more (err 0), or without one (err 1);
// 0 while one still does (err 0).
int WaitPreviousStampGone(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lwos::SYSTEMTIME* previous, int* err);

struct SLWStampSelectionRequest {
  bool interactive = false;
  bool firstCore = false;  // the step before was the match of the stamps
  lwos::SYSTEMTIME created{};
  // Hands a display-selection list (request 20) to the core of that name: 1 handed over.
  std::function<int(const char* core, const std::vector<uint8_t>& payload)> send;
};

// The correction preview shows the new super compound: the next connected core from *index on
// (*index becomes its position) takes the entry stamped with it among its selected displays
// (every core's selection set aside first at the first core) and, unless the entry is selected
// already, is asked to select it (a display-selection list of that one entry). 0 asked (err 0);
// 1 with err 1 outside an interactive run, an entry selected already or err 21 no core left;
// -1 with err 21 (no display list), 5 (no stamped entry), 74 (not handed over).
int SendStampSelection(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                       const SLWStampSelectionRequest& request, int* err);

// The preview given up: each core's selection is again the displays chosen for the run, as
// SendStampSelection found them at its first core.
void RestoreChosenDisplays(std::vector<SLWNetCalibCoreNode>* cores);

// Over every connected core with selected displays: whether each selected entry is selected on
// its core (1) / none is (1), else 0. An entry's selection word is the one the core's latest
// display list gives it (by index and kind; the copy's own when the list no longer has it).
int AllSelectedConfirmed(const std::vector<SLWNetCalibCoreNode>& cores);
int NoSelectedConfirmed(const std::vector<SLWNetCalibCoreNode>& cores);

// Each connected core whose display list was answered is asked to deselect its selected entries
// that are selected (display-selection lists, request 20, not waited for). 1; -1 with err 74
// when a list is not handed over.
int SendDisplaySelections(const std::vector<SLWNetCalibCoreNode>& cores,
                          const std::function<int(const char*, const std::vector<uint8_t>&)>& send,
                          int* err);

}  // namespace LWRunTimeEnvironement
