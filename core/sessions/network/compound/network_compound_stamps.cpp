/*
 * Finds a super compound on the cores by its creation time, compared with the calibration entries
 * in each core's display list. The free functions work on the core nodes and answer through a
 * return value and err; the CLWSA_NetCalib members supply the session state and ask for new lists
 * where old ones would mislead. In the steps that wait on the cores, 0 means not done yet, so they
 * can be called again. bStampListsAsked keeps such a repeat from asking again, and releasing the
 * previous super compound clears it.
 */
#include "core/sessions/network/compound/network_compound_stamps.h"

#include <cstring>

#include "core/imaging/records/remote_core.h"
#include "core/network/controller/network_controller.h"
#include "core/sessions/network/network_calib_displays.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// ticks is written only on success, so callers must look at the result before using it.
bool Converts(const lwos::SYSTEMTIME& time, uint64_t* ticks) {
  lwos::FILETIME converted{};
  if (!lwos::SystemTimeToFileTime(&time, &converted)) return false;
  *ticks = lwos::FileTimeToUint64(converted);
  return true;
}

// The entry as the core's latest display list has it (by index and kind), else the copy.
const lw::SLWRemoteDisplayEntry& Latest(const SLWNetCalibCoreNode& core,
                                        const lw::SLWRemoteDisplayEntry& copy) {
  // The copies in a core's selected list keep the state they had when they were stored, so
  // selection checks must go through the current list.
  for (const lw::SLWRemoteDisplayEntry& entry : core.displayList) {
    if (entry.resID == copy.resID && entry.tKind == copy.tKind) return entry;
  }
  return copy;
}

// The display-selection lists that set the entries' selection to `select`.
std::vector<SLWSelectionMessage> SelectionMessages(
    const std::vector<lw::SLWRemoteDisplayEntry>& entries, bool select) {
  // Each entry gets the same choice. The result may be several messages, so callers send them in a
  // loop.
  SLWDisplayChoice choice;
  choice.chosen.assign(entries.size(), select ? 1 : 0);
  return GroupSelectionChanges(BuildSelectionChanges(entries, choice));
}

}  // namespace

// Returns a pointer into core.displayList, valid only until that list changes, or null if the time
// cannot be converted or no entry carries it.
const lw::SLWRemoteDisplayEntry* FindStampedEntry(const SLWNetCalibCoreNode& core,
                                                  const lwos::SYSTEMTIME& created) {
  uint64_t wanted = 0;
  if (!Converts(created, &wanted)) return nullptr;
  for (const lw::SLWRemoteDisplayEntry& entry : core.displayList) {
    if (entry.tKind != lw::kRemoteEntryCalibration || entry.resID < 0) continue;
    uint64_t stamp = 0;
    // An entry whose time does not convert is passed over; otherwise its initial 0 could be taken
    // for a real stamp. The ticks must be exactly equal.
    if (Converts(lw::RemoteEntryTimeStamp(entry), &stamp) && stamp == wanted) return &entry;
  }
  return nullptr;
}

int MatchStampedCompounds(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lwos::SYSTEMTIME& created, int* err) {
  uint64_t ticks = 0;
  if (!Converts(created, &ticks)) {
    *err = 5;
    return -1;
  }
  int checked = 0;
  for (const SLWNetCalibCoreNode& core : cores) {
    // Cores that are disconnected or have not answered do not hold up the match, but they do not
    // count for it either. With one core disconnected, one unanswered and one carrying the stamp,
    // checked is 1 and the match succeeds; without the third it ends with 81.
    if (core.bConnected == 0 || core.bListAnswered == 0) continue;
    if (FindStampedEntry(core, created) == nullptr) {
      *err = 9;
      return 0;
    }
    ++checked;
  }
  if (checked == 0) {
    *err = 81;
    return -1;
  }
  *err = 0;
  return 1;
}

int ReleasePreviousSuperCompound(const std::vector<SLWNetCalibCoreNode>& cores,
                                 const lwos::SYSTEMTIME* previous, const SLWNetBlockSender& send,
                                 int* err) {
  if (previous == nullptr) {
    *err = 1;
    return -1;
  }
  int sent = 0;
  int refused = 0;
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0) continue;
    const lw::SLWRemoteDisplayEntry* entry = FindStampedEntry(core, *previous);
    if (entry == nullptr) continue;
    const SLWRemoteEntry header = ReleaseSuperCompoundEntry(entry->resID);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    // The entry travels as its raw bytes. A missing send function counts as a refusal, and a
    // refusal does not stop the loop, so the remaining cores still get their request.
    if (send && send(core.name.c_str(), std::vector<uint8_t>(bytes, bytes + sizeof header)) == 1) {
      ++sent;
    } else {
      ++refused;
    }
  }
  // Success needs at least one accepted request and no refusal. Two accepted and one refused is a
  // failure, and so is finding the stamp on no core.
  if (sent > 0 && refused == 0) return 1;
  *err = 74;
  return -1;
}

int WaitPreviousStampGone(const std::vector<SLWNetCalibCoreNode>& cores,
                          const lwos::SYSTEMTIME* previous, int* err) {
  // Without a previous super compound there is nothing to wait for: the step is done, and err 1
  // tells this apart from a stamp that has gone.
  if (previous == nullptr) {
    *err = 1;
    return 1;
  }
  *err = 0;
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected != 0 && FindStampedEntry(core, *previous) != nullptr) return 0;
  }
  return 1;
}

// Handles one core per call and leaves *index on that core. 0 means a selection was sent, -1 a
// failure, and 1 that nothing had to be sent: err is then 1 for a non-interactive run or an entry
// already selected, and 21 when no connected core is left.
int SendStampSelection(std::vector<SLWNetCalibCoreNode>* cores, size_t* index,
                       const SLWStampSelectionRequest& request, int* err) {
  if (!request.interactive) {
    *err = 1;
    return 1;
  }
  // Sets the user's selection aside for RestoreChosenDisplays. This must happen once per preview,
  // since a second time would replace it with the preview's own entries.
  if (request.firstCore) {
    for (SLWNetCalibCoreNode& core : *cores) {
      core.chosenBeforePreview = std::move(core.selected);
      // A moved-from vector has no guaranteed content, so it is emptied explicitly before entries
      // are added.
      core.selected.clear();
    }
  }
  size_t at = *index;
  while (at < cores->size() && (*cores)[at].bConnected == 0) ++at;
  *index = at;
  if (at >= cores->size()) {
    *err = 21;
    return 1;
  }
  SLWNetCalibCoreNode& core = (*cores)[at];
  if (core.bListAnswered == 0) {
    *err = 21;
    return -1;
  }
  const lw::SLWRemoteDisplayEntry* entry = FindStampedEntry(core, request.created);
  if (entry == nullptr) {
    *err = 5;
    return -1;
  }
  // Added before the check below, so that an entry already selected is also covered by the later
  // confirmation and deselection, which both walk this list.
  core.selected.push_back(*entry);
  if (entry->bSelected != 0) {
    *err = 1;
    return 1;
  }
  for (const SLWSelectionMessage& message : SelectionMessages({*entry}, true)) {
    if (!request.send || request.send(core.name.c_str(), message.payload) != 1) {
      *err = 74;
      return -1;
    }
  }
  *err = 0;
  return 0;
}

// Counterpart of the firstCore branch in SendStampSelection. Without that step before it, the
// stored lists are empty and the selections are lost.
void RestoreChosenDisplays(std::vector<SLWNetCalibCoreNode>* cores) {
  for (SLWNetCalibCoreNode& core : *cores) {
    core.selected = std::move(core.chosenBeforePreview);
    core.chosenBeforePreview.clear();
  }
}

namespace {

// Whether every selected entry of the cores has the selection `selected`.
int AllSelectedAre(const std::vector<SLWNetCalibCoreNode>& cores, bool selected) {
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0) continue;
    for (const lw::SLWRemoteDisplayEntry& copy : core.selected) {
      if ((Latest(core, copy).bSelected != 0) != selected) return 0;
    }
  }
  return 1;
}

}  // namespace

// Not the opposite of NoSelectedConfirmed: with one of two entries selected both return 0, and
// with no entries at all both return 1.
int AllSelectedConfirmed(const std::vector<SLWNetCalibCoreNode>& cores) {
  return AllSelectedAre(cores, true);
}

int NoSelectedConfirmed(const std::vector<SLWNetCalibCoreNode>& cores) {
  return AllSelectedAre(cores, false);
}

int SendDisplaySelections(const std::vector<SLWNetCalibCoreNode>& cores,
                          const std::function<int(const char*, const std::vector<uint8_t>&)>& send,
                          int* err) {
  for (const SLWNetCalibCoreNode& core : cores) {
    if (core.bConnected == 0 || core.bListAnswered == 0 || core.selected.empty()) continue;
    // Entries already deselected on the core are left out. A failed send ends the function, but
    // cores handled before it have had their messages.
    std::vector<lw::SLWRemoteDisplayEntry> shown;
    for (const lw::SLWRemoteDisplayEntry& copy : core.selected) {
      const lw::SLWRemoteDisplayEntry& entry = Latest(core, copy);
      if (entry.bSelected != 0) shown.push_back(entry);
    }
    for (const SLWSelectionMessage& message : SelectionMessages(shown, false)) {
      if (!send || send(core.name.c_str(), message.payload) != 1) {
        *err = 74;
        return -1;
      }
    }
  }
  *err = 0;
  return 1;
}

namespace {

bool HoldsSuperCompound(const lw::SLWCalibData& record) {
  return (record.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0;
}

}  // namespace

// Returns 0 while answers are outstanding and 1 when there is nothing to wait for. Cores with an
// empty display query or a request already pending are not asked.
int CLWSA_NetCalib::AskDisplayListsAgain(int* error) {
  iCoreError = 0;
  strFailedCore.clear();
  for (SLWNetCalibCoreNode& node : remoteCores) {
    if (node.bConnected == 0 || node.displayQuery.empty() || node.bPending != 0) continue;
    // The run's selection stays: only what the core lists is read.
    if (SendDisplayQuery(&node) != 1) {
      // With no answer outstanding the step fails at once. Otherwise the error and the core's name
      // are recorded and 0 is returned, as other answers are still due.
      if (qPending == 0) return StepFailure(error, kErrNetNotWritten);
      iCoreError = kErrNetNotWritten;
      strFailedCore = node.name;
      return 0;
    }
    NotePending(&node, kNetCtrlReadInteraction);
  }
  return qPending > 0 ? 0 : 1;
}

int CLWSA_NetCalib::MatchStampedCompounds(int* error) {
  if (qPending > 0) return 0;
  // The lists as the cores answered them before the super compound came are no answer.
  if (bStampListsAsked == 0) {
    // Set before asking, so the next call goes on to compare the lists instead of asking for them
    // again.
    bStampListsAsked = 1;
    const int asked = AskDisplayListsAgain(error);
    if (asked != 1) return asked;
  }
  int err = 0;
  const int matched =
      LWRunTimeEnvironement::MatchStampedCompounds(remoteCores, superCompound.tmCreated, &err);
  if (error != nullptr) *error = err;
  return matched;
}

int CLWSA_NetCalib::ReleasePreviousSuperCompound(int* error) {
  // Lists read before the release may still show the old stamp, so the next step that depends on
  // them has to ask anew.
  bStampListsAsked = 0;
  const lwos::SYSTEMTIME created = extCompound.tmCreated;
  const SLWNetBlockSender send = [this](const char* name, const std::vector<uint8_t>& block) {
    return SendRemoteRequest(kNetCtrlChangeCompounds, name, 0, static_cast<uint32_t>(block.size()),
                             block.data());
  };
  int err = 0;
  // The pointer is null unless the loaded record is a super compound, and the free function then
  // refuses with err 1.
  const int released = LWRunTimeEnvironement::ReleasePreviousSuperCompound(
      remoteCores, HoldsSuperCompound(extCompound) ? &created : nullptr, send, &err);
  if (error != nullptr) *error = err;
  return released;
}

int CLWSA_NetCalib::WaitPreviousStampGone(int* error) {
  if (qPending > 0) return 0;
  // New lists are requested only if there is a previous super compound whose stamp could still be
  // listed.
  if (HoldsSuperCompound(extCompound) && bStampListsAsked == 0) {
    bStampListsAsked = 1;
    const int asked = AskDisplayListsAgain(error);
    if (asked != 1) return asked;
  }
  const lwos::SYSTEMTIME created = extCompound.tmCreated;
  int err = 0;
  const int gone = LWRunTimeEnvironement::WaitPreviousStampGone(
      remoteCores, HoldsSuperCompound(extCompound) ? &created : nullptr, &err);
  if (error != nullptr) *error = err;
  return gone;
}

int CLWSA_NetCalib::RefreshCoreCompounds(int* error) {
  while (qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bConnected == 0) ++qCoreIndex;
  // Past the last connected core the step is finished: it returns 1 and reports kNetOutMissing.
  // For a core that was asked it returns 0 and leaves qCoreIndex on that core.
  if (qCoreIndex >= remoteCores.size()) {
    if (error != nullptr) *error = kNetOutMissing;
    return 1;
  }
  SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  if (SendRemoteRequest(kNetRequestListCompounds, node.name.c_str(), 1, 0, nullptr) != 1) {
    return StepFailure(error, kErrNetNoAnswer);
  }
  AwaitAnswerOf(&node, kNetRequestListCompounds);
  if (error != nullptr) *error = 0;
  return 0;
}

}  // namespace LWRunTimeEnvironement
