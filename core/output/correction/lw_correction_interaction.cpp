/*
 * Runs the dialogue between a correction agent and the front end, with the GUI relay in between.
 * Opening writes a request into the relay's data set, posts a tick to the relay, and then sets the
 * agent's step and open flag. When the GUI link reports a change, the relay's notify word decides:
 * still open means changed members to read, anything else ends the interaction, and the step it
 * was in selects what follows. The functions keep no state of their own; it lives in the agent's
 * step and in the flag behind the bundle's open pointer.
 */
#include "core/output/correction/lw_correction_interaction.h"

#include <algorithm>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/registry_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/display/agent_link_helpers.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

constexpr int32_t kInteractionQuestion = 9;
constexpr int32_t kInteractionClosing = 11;
constexpr int32_t kQuestionCode = 6;
constexpr int32_t kClosingCode = 7;
constexpr int32_t kCloseRequest = 50;

// The request of the interaction, written to the relay's data set without notification.
bool WriteRequest(const SLWCorrectionGui& g, const SLWGuiDataRequest& request) {
  if (g.agent->LockLinkForWrite(g.gui) != 1) return false;
  const bool written = g.gui->Write(kChannelGuiRequest, &request) == 1;
  // The relay learns of the request from the tick that OpenCorrectionInteraction posts, so this
  // write itself stays silent.
  g.gui->DiscardNotify();
  g.gui->Unlock();
  return written;
}

// The changed members (status word, one bit each) read into blocks; the link released.
uint32_t ReadChangedMembers(CLWInterOb* gui, CorrectionMemberBlocks& blocks) {
  uint32_t changed = 0;
  gui->Read(kChannelStatus.number, &changed);
  // Member 1 (the reference image) is the front end's to show: it changes nothing here.
  changed &= ~0x02u;
  for (int32_t member = 0; member < kCorrMemberCount; ++member) {
    if ((changed & (1u << member)) == 0) continue;
    // A member that cannot be read is freed and loses its bit, so a bit left in the result stands
    // for a block that was read in full.
    SLWGuiMemberAccess access{member, &blocks[member], 0};
    if (gui->Read(kChannelGuiMember, &access) != 1) {
      blocks[member].Free();
      changed &= ~(1u << member);
    }
  }
  gui->Unlock();
  // Status bits above the six members are cut off. A status of 0x47 loses 0x02 and becomes 0x45,
  // and the mask 0x3F leaves 0x05: members 0 and 2.
  return changed & ((1u << kCorrMemberCount) - 1);
}

}  // namespace

SLWGuiDataEntry CorrectionMember(int32_t ctrl, CLWDataSet* source, LWDataSetChannel channel,
                                 bool notify, uint32_t mask) {
  return SLWGuiDataEntry::From(ctrl, source, channel, notify, mask);
}

// The order of the pushes fixes the member numbers, and with them the bits and block indexes that
// ReadChangedMembers returns.
std::vector<SLWGuiDataEntry> AdjustmentMembers(CLWDataSet* own, CLWDataSet* content,
                                               bool notifyContent) {
  std::vector<SLWGuiDataEntry> members;
  members.push_back(CorrectionMember(kCorrCtrlWarpGrid, own, kChannelWarpGrid, true, 8));
  if (content != nullptr) {
    // Without notification the write mask is 0 as well, so the image is offered but its changes
    // are not announced.
    members.push_back(CorrectionMember(kCorrCtrlImage, content, kChannelImageDescriptor,
                                       notifyContent, notifyContent ? 8 : 0));
  } else {
    members.push_back(CorrectionMember(kCorrCtrlImage, own, kChannelImageDescriptor, false, 0));
  }
  members.push_back(CorrectionMember(kCorrCtrlRenderParams, own, kChannelRenderParam, true, 10));
  members.push_back(CorrectionMember(kCorrCtrlEdgeBlend, own, kChannelEdgeBlend, true, 10));
  members.push_back(
      CorrectionMember(kCorrCtrlEntries, own, kChannelCorrectionEntriesAddress, true, 10));
  return members;
}

int OpenCorrectionInteraction(const SLWCorrectionGui& g, int32_t step, int32_t adjustType,
                              std::span<const SLWGuiDataEntry> members, int* error) {
  CLWAgent* agent = g.agent;
  SLWGuiDataRequest request;
  request.iIndex = agent->ParentId();
  // Stays null when the agent has no core; the request is then sent without a window.
  lwos::HWND window = nullptr;
  int frontendError = 0;
  if (agent->core != nullptr) {
    FrontendOf(agent->core).GetFrontendWindow(&window, &frontendError, agent->timeout);
  }
  request.hwndFrontend = window;
  bool added = true;
  const auto add = [&](const SLWGuiDataEntry& entry) {
    try {
      // After one failure the short circuit skips the remaining additions. A failed allocation is
      // turned into the same false, so it ends as an error code instead of an exception.
      added = added && request.vEntries.PushBack(entry) == 1;
    } catch (const std::bad_alloc&) {
      added = false;
    }
  };
  if (step != kCorrStepAdjust) {
    request.tInteraction = step == kCorrStepQuestion ? kInteractionQuestion : kInteractionClosing;
    add(CorrectionMember(kCorrCtrlQuestion, g.own->pDataSet, kChannelCommandCode, false, 0));
    const SLWCommandPair question{step == kCorrStepQuestion ? kQuestionCode : kClosingCode, 1};
    if (agent->LockLinkForWrite(g.own) != 1) return Fail(error, kErrInteractionNotLockable);
    // The question pair must be in the own data set before the relay is told, since the request
    // names that channel as its member. The discard keeps this write from waking the own data
    // set's subscribers.
    g.own->Write(kChannelCommandCode, &question);
    g.own->DiscardNotify();
    g.own->Unlock();
  } else {
    request.tInteraction = adjustType;
    for (const SLWGuiDataEntry& member : members) add(member);
  }
  if (!added) return Fail(error, kErrInteractionMemberMissing);
  CLWAgent* relay = g.gui->pDataSetOwner;
  if (!WriteRequest(g, request) || relay == nullptr ||
      CLWAgent::PostMessage(relay, AM_TICK, 0, nullptr, agent->timeout) != 1) {
    return Fail(error, kErrInteractionAborted);
  }
  // Set after the request is written and the relay told, so a failure above leaves the interaction
  // closed and the step as it was.
  agent->SetStep(step);
  *g.open = 1;
  return 1;
}

int CorrectionInteractionChanged(const SLWCorrectionGui& g, bool askClosing, uint32_t* changed,
                                 CorrectionMemberBlocks& blocks, int32_t* next, int* error) {
  *changed = 0;
  *next = 0;
  // A late message, after CloseCorrectionInteraction for instance, finds nothing open. The link
  // was locked for this call and still has to be released.
  if (*g.open == 0) {
    g.gui->Unlock();
    return 1;
  }
  int32_t notify = 6;
  g.gui->Read(kChannelGuiNotify, &notify);
  if (notify == LW_NOTIFY_OPEN) {
    *changed = ReadChangedMembers(g.gui, blocks);
    return 1;
  }
  g.gui->Unlock();
  CLWAgent* agent = g.agent;
  // Read before the step is reset below, because the meaning of the answer depends on the step it
  // was given in.
  const int32_t step = agent->LoadStep();
  *g.open = 0;
  agent->previousStep = 0;
  agent->StoreStep(0);
  if (lw::AgentRegistryAccess* registry = lw::GetAgentRegistryAccess(); registry != nullptr) {
    registry->ReportStep(0, agent->entityId);
  }
  if (notify == LW_NOTIFY_NEXT) {
    if (step == kCorrStepQuestion) {
      *next = kCorrStepAdjust;
      return 1;
    }
    if (step == kCorrStepAdjust) {
      // Going on allows up to 100 and going back up to 95. With a first word of 97, next gives 97
      // and back gives 95.
      LimitCorrectionProgress(agent, g.control, 100);
      if (!askClosing) return 0;
      *next = kCorrStepClosing;
      return 1;
    }
    if (step == kCorrStepClosing) return 0;
    return Fail(error, kErrInteractionNextAtStep);
  }
  if (notify == LW_NOTIFY_BACK) {
    if (step != kCorrStepClosing) return Fail(error, kErrInteractionBack);
    LimitCorrectionProgress(agent, g.control, 95);
    *next = kCorrStepAdjust;
    return 1;
  }
  // Any answer other than next or back ends here, whatever the step; the interaction is already
  // closed by then.
  return Fail(error, kErrInteractionAborted);
}

// Reads, changes and writes the four words under one write lock, so no other writer comes in
// between. When they cannot be read nothing is written, yet the result is still 1.
int LimitCorrectionProgress(CLWAgent* agent, CLWInterOb* control, int32_t limit) {
  if (control == nullptr || agent->LockLinkForWrite(control) != 1) return 0;
  int32_t progress[4] = {0, 0, 0, 0};
  if (control->Read(kChannelProgress, progress) == 1) {
    progress[3] = std::min(progress[0], limit);
    control->Write(kChannelProgress, progress);
  }
  control->Unlock();
  return 1;
}

void CloseCorrectionInteraction(const SLWCorrectionGui& g) {
  if (*g.open == 0 || g.gui == nullptr) return;
  *g.open = 0;
  // The step is reset even when there is no relay or it cannot be read; the agent's side is closed
  // in any case.
  g.agent->ResetStep();
  CLWAgent* relay = g.gui->pDataSetOwner;
  int32_t notify = 6;
  if (relay != nullptr && g.agent->LockLinkForRead(g.gui) == 1) {
    g.gui->Read(kChannelGuiNotify, &notify);
    g.gui->Unlock();
  }
  // A relay that has already left the open state needs no request. The close is posted after the
  // link is released.
  if (notify == LW_NOTIFY_OPEN) {
    CLWAgent::PostMessage(relay, kCloseRequest, 0, nullptr, g.agent->timeout);
  }
}

}  // namespace LWRunTimeEnvironement
