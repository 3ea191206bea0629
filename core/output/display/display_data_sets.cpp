/*
 * Serves the numbered channels of the two display data sets: each call picks a field by channel
 * number and copies it in or out, or hands out its address. In CLWDS_DxDisplay the calls also keep
 * the change bits in fStatus, through which the owner learns what other agents wrote, and three
 * parallel lists of the agents that wait on frames. Results are 1 for done, 0 for a request
 * refused or with nothing to remove, and -1 for an unknown channel or a failed copy. The caller
 * must already hold the data set's lock.
 */
#include "core/output/display/display_data_sets.h"

#include <array>
#include <cstring>
#include <new>

#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {
namespace {

// Copies exactly sizeof(T) bytes, so the caller's buffer has to be at least as large as the record
// behind the channel; no size is passed that could be checked.
template <typename T>
int CopyOut(const T& value, void* destination) {
  std::memcpy(destination, &value, sizeof(T));
  return 1;
}

// Copies source into value, or resets value to empty when there is no source.
template <typename T>
void CopyInOr(T* value, const void* source, const T& empty) {
  if (source != nullptr) {
    std::memcpy(static_cast<void*>(value), source, sizeof(T));
  } else {
    *value = empty;
  }
}

// Holds the channels handled by ReadChannel and WriteChannel taken together: 19 can be read, and
// registration, dropping an agent and the correction entries can only be written. A new case in
// either switch needs an entry here and a larger array size.
constexpr std::array<LWDataSetChannel, 22> kDxDisplayChannels = {kChannelDisplayView,
                                                                 kChannelRenderClaim,
                                                                 kChannelRenderState,
                                                                 kChannelDisplayState,
                                                                 kChannelCalibStateA,
                                                                 kChannelCalibStateB,
                                                                 kChannelCalibStateC,
                                                                 kChannelCalibStateBEdit,
                                                                 kChannelCalibStateBAddress,
                                                                 kChannelCalibStateCEdit,
                                                                 kChannelCalibStateCAddress,
                                                                 kChannelCalibStateAEdit,
                                                                 kChannelCalibStateAAddress,
                                                                 kChannelDxDisplayParam,
                                                                 kChannelStatus,
                                                                 kChannelDropAgent,
                                                                 kChannelRegistration,
                                                                 kChannelRenderTargetsAddress,
                                                                 kChannelFrameEventsAddress,
                                                                 kChannelFrameEventsCopy,
                                                                 kChannelCorrectionEntries,
                                                                 kChannelCorrectionEntriesAddress};

constexpr std::array<LWDataSetChannel, 3> kCntTimeSyncChannels = {kChannelStatus, kChannelDropAgent,
                                                                  kChannelContentTime};

}  // namespace

std::span<const LWDataSetChannel> DxDisplayChannels() {
  return kDxDisplayChannels;
}
std::span<const LWDataSetChannel> CntTimeSyncChannels() {
  return kCntTimeSyncChannels;
}

CLWDS_DxDisplay::CLWDS_DxDisplay() {
  type = kDataSetTypeDxDisplay;
  // Each registration list starts with room for five entries.
  vRenderTargets.Reserve(5, false);
  vEvents.Reserve(5, false);
  vAgents.Reserve(5, false);
}

void CLWDS_DxDisplay::ResetChannels() {
  // Stored directly and not through MarkWritten, so a reset drops changes the owner has not yet
  // looked at and reports none of its own.
  fStatus.store(0);
  dxParam.Reset();
  vRenderTargets.Reserve(0, false);
  vEvents.Reserve(0, false);
  vAgents.Reserve(0, false);
  renderState = lw::SLWDxRenderState{};
  viewRecord.Reset();
  renderClaim = SLWRenderClaim{};
  stateRecord = SLWDisplayStateRecord{};
  lw::FreeMaskLayerList(&corrections);
  calibA.Reset();
  calibC.Reset();
  calibB.Reset();
  bPresenting.store(0);
  qPicturesTaken.store(0);
  presentedPicture.store(0);
}

int CLWDS_DxDisplay::OnHalt(uint32_t) {
  ResetChannels();
  return 1;
}

int CLWDS_DxDisplay::OnRelease() {
  ResetChannels();
  return 1;
}

// The owner's own writes set no bit, otherwise it would take them for changes made by others.
void CLWDS_DxDisplay::MarkWritten(const CLWAgent* writer, uint32_t bit) {
  if (writer != pOwner) fStatus.fetch_or(bit);
}

void CLWDS_DxDisplay::MarkRead(const CLWAgent* reader, uint32_t bit) {
  // Only this channel's bit goes: with 0xC00 set, the owner's read of the view (0x800) leaves
  // 0x400, so the parameter change is still reported. Reads by other agents leave the word alone,
  // since the change is still news to the owner.
  if (reader == pOwner) fStatus.fetch_and(~bit);
}

int CLWDS_DxDisplay::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) {
  if (destination == nullptr) return -1;
  const bool owner = reader == pOwner;
  // Handing out a state to edit in place: another agent starts it from no requests, so that
  // only its own requests reach the display agent.
  const auto editState = [&](SLWDisplayCalibState* state, uint32_t bit) {
    MarkEdit(reader, bit);
    if (!owner) state->ClearRequests();
    *static_cast<void**>(destination) = state;
    return 1;
  };
  const auto address = [&](void* value) {
    *static_cast<void**>(destination) = value;
    return 1;
  };
  switch (channel) {
    case kChannelDisplayView:
      MarkRead(reader, kDxViewChanged);
      return CopyOut(viewRecord, destination);
    case kChannelRenderClaim:
      MarkRead(reader, kDxRenderClaimChanged);
      return CopyOut(renderClaim, destination);
    case kChannelRenderState:
      MarkRead(reader, kDxRenderStateChanged);
      return CopyOut(renderState, destination);
    // No change bit goes with this record, because WriteChannel accepts it from the owner alone.
    case kChannelDisplayState:
      return CopyOut(stateRecord, destination);
    case kChannelCalibStateA:
      return ReadState(&calibA, destination, reader, kDxCalibStateAChanged);
    case kChannelCalibStateB:
      return ReadState(&calibB, destination, reader, kDxCalibStateBChanged);
    case kChannelCalibStateC:
      return ReadState(&calibC, destination, reader, kDxCalibStateCChanged);
    case kChannelCalibStateBEdit:
      return editState(&calibB, kDxCalibStateBChanged);
    case kChannelCalibStateCEdit:
      return editState(&calibC, kDxCalibStateCChanged);
    case kChannelCalibStateAEdit:
      return editState(&calibA, kDxCalibStateAChanged);
    // The plain address channels touch neither bits nor requests, so a change made through such a
    // pointer is not announced to the owner. The edit channels above are the ones that announce
    // it.
    case kChannelCalibStateBAddress:
      return address(&calibB);
    case kChannelCalibStateCAddress:
      return address(&calibC);
    case kChannelCalibStateAAddress:
      return address(&calibA);
    case kChannelDxDisplayParam:
      MarkRead(reader, kDxParamChanged);
      return CopyOut(dxParam, destination);
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    // Unlike the other address channels this one counts as an edit: another agent that fetches the
    // list sets the bit even if it then changes nothing.
    case kChannelCorrectionEntriesAddress:
      MarkEdit(reader, kDxCorrectionsChanged);
      return address(&corrections);
    case kChannelRenderTargetsAddress:
      return address(&vRenderTargets);
    case kChannelFrameEventsAddress:
      return address(&vEvents);
    case kChannelFrameEventsCopy: {
      // The destination must be a constructed array, since Assign works on it as an object; raw
      // memory will not do. Running out of memory becomes -1 and does not leave the call as an
      // exception.
      auto* copy = static_cast<DisplayWordArray*>(destination);
      try {
        return copy->Assign(vEvents) == 1 ? 1 : -1;
      } catch (const std::bad_alloc&) {
        return -1;
      }
    }
    default:
      return -1;
  }
}

// The bit is set when the address is handed out, because later changes through the pointer do not
// pass through this class and could not be noticed.
void CLWDS_DxDisplay::MarkEdit(const CLWAgent* reader, uint32_t bit) {
  if (reader == pOwner) {
    fStatus.fetch_and(~bit);
  } else {
    fStatus.fetch_or(bit);
  }
}

int CLWDS_DxDisplay::ReadState(SLWDisplayCalibState* state, void* destination, CLWAgent* reader,
                               uint32_t bit) {
  auto* copy = static_cast<SLWDisplayCalibState*>(destination);
  // The copy comes before the bit is cleared, so after a failed copy the owner still sees the
  // change as pending and can read again. The destination must be a live SLWDisplayCalibState, as
  // CopyFrom is called on it.
  if (copy->CopyFrom(state) != 1) return -1;
  if (reader == pOwner) {
    MarkRead(reader, bit);
  } else {
    // Requests are the owner's business: another agent's copy carries none.
    copy->ClearRequests();
  }
  return 1;
}

int CLWDS_DxDisplay::WriteState(SLWDisplayCalibState* state, const void* source, CLWAgent* writer,
                                uint32_t bit) {
  // A failed copy returns before the bit is set, so it is not announced as a change.
  if (state->CopyFrom(static_cast<const SLWDisplayCalibState*>(source)) != 1) return -1;
  MarkWritten(writer, bit);
  return 1;
}

int32_t CLWDS_DxDisplay::FindRegistration(const CLWAgent* agent) const {
  for (int32_t i = 0; i < vAgents.Count(); ++i) {
    if (vAgents[i] == agent) return i;
  }
  return -1;
}

// The index must come from FindRegistration; it is not checked here. Removing entry 0 of {A, B, C}
// moves B and C down and leaves a count of 2, with the remaining agents in their old order. All
// three lists must be shifted by the same index, or an agent would be paired with another's event.
void CLWDS_DxDisplay::RemoveRegistrationAt(int32_t i) {
  // Shifting in place: a removal never needs memory, so the lists cannot fall out of step.
  const auto remove = [i](auto* list) {
    for (int32_t j = i; j + 1 < list->count; ++j) list->data[j] = list->data[j + 1];
    --list->count;
  };
  remove(&vAgents);
  remove(&vEvents);
  remove(&vRenderTargets);
}

int CLWDS_DxDisplay::Register(const void* source, CLWAgent* writer) {
  // A write without data withdraws the writer's own registration, and gives 0 if it has none.
  if (source == nullptr) {
    const int32_t i = FindRegistration(writer);
    if (i < 0) return 0;
    RemoveRegistrationAt(i);
    return 1;
  }
  SLWDisplayRegistration entry;
  std::memcpy(&entry, source, sizeof(entry));
  // An agent can register only itself, and only with both an event and a render target, so the
  // lists gain no half-filled entries here.
  if (entry.pAgent != writer || entry.pAgent == nullptr || entry.hEvent == nullptr ||
      entry.pRenderTarget == nullptr) {
    return 0;
  }
  const int32_t i = FindRegistration(writer);
  // Registering again replaces the event and target in place, so the agent keeps its index and
  // does not appear twice.
  if (i >= 0) {
    vEvents[i] = entry.hEvent;
    vRenderTargets[i] = entry.pRenderTarget;
    return 1;
  }
  // The three appends succeed together or not at all.
  const int32_t before = vAgents.Count();
  try {
    if (vRenderTargets.PushBack(entry.pRenderTarget) == 1 && vEvents.PushBack(entry.hEvent) == 1 &&
        vAgents.PushBack(entry.pAgent) == 1) {
      return 1;
    }
  } catch (const std::bad_alloc&) {
  }
  // Reached when an append failed or threw. With two agents before, targets and events may already
  // count 3 while agents still counts 2; setting all three back to 2 brings them into step again.
  vRenderTargets.count = before;
  vEvents.count = before;
  vAgents.count = before;
  return -1;
}

int CLWDS_DxDisplay::WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) {
  switch (channel) {
    case kChannelDisplayView:
      CopyInOr(&viewRecord, source, SLWDisplayViewRecord{});
      MarkWritten(writer, kDxViewChanged);
      return 1;
    case kChannelRenderClaim:
      CopyInOr(&renderClaim, source, SLWRenderClaim{});
      MarkWritten(writer, kDxRenderClaimChanged);
      return 1;
    case kChannelRenderState:
      // Without data the output returns to the render settings its display parameters carry.
      CopyInOr(&renderState, source, dxParam.viewParams);
      MarkWritten(writer, kDxRenderStateChanged);
      return 1;
    case kChannelDisplayState:
      // The owner is the sole writer of this record; anyone else gets 0 and changes nothing.
      if (writer != pOwner) return 0;
      CopyInOr(&stateRecord, source, SLWDisplayStateRecord{});
      return 1;
    case kChannelCalibStateA:
      return WriteState(&calibA, source, writer, kDxCalibStateAChanged);
    case kChannelCalibStateB:
      return WriteState(&calibB, source, writer, kDxCalibStateBChanged);
    case kChannelCalibStateC:
      return WriteState(&calibC, source, writer, kDxCalibStateCChanged);
    case kChannelCorrectionEntries: {
      int copied = 0;
      try {
        copied =
            lw::AssignMaskLayerList(static_cast<const lw::SLWMaskLayerList*>(source), &corrections);
      } catch (const std::bad_alloc&) {
        copied = 0;
      }
      if (copied != 1) return -1;
      MarkWritten(writer, kDxCorrectionsChanged);
      return 1;
    }
    // New parameters leave renderState as it is. Their viewParams take effect there only when the
    // render state channel is next written without data.
    case kChannelDxDisplayParam:
      if (source != nullptr) {
        std::memcpy(static_cast<void*>(&dxParam), source, sizeof(dxParam));
      } else {
        dxParam.Reset();
      }
      MarkWritten(writer, kDxParamChanged);
      return 1;
    case kChannelStatus:
      StoreStatusWord(&fStatus, source);
      return 1;
    case kChannelDropAgent: {
      if (writer != pOwner) return 0;
      // The source is the agent's own address, not a pointer to a variable holding it.
      const auto* agent = static_cast<const CLWAgent*>(source);
      // The search starts afresh after each removal because the later entries have moved down. A
      // null agent removes nothing, and the result is 1 even if the agent was not registered.
      for (int32_t i = FindRegistration(agent); agent != nullptr && i >= 0;
           i = FindRegistration(agent)) {
        RemoveRegistrationAt(i);
      }
      return 1;
    }
    case kChannelRegistration:
      return Register(source, writer);
    default:
      return -1;
  }
}

int CLWDS_CntTimeSync::OnHalt(uint32_t) {
  fStatus.store(0);
  contentTime[0] = contentTime[1] = 0;
  return 1;
}

int CLWDS_CntTimeSync::OnRelease() {
  // The timeout plays no part in OnHalt, so 0 is as good as any other value.
  return OnHalt(0);
}

int CLWDS_CntTimeSync::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelContentTime:
      // Both words travel together as 8 bytes. With the low word first, a time of 2^32 + 5 is
      // stored as {5, 1}.
      std::memcpy(destination, contentTime, sizeof(contentTime));
      return 1;
    default:
      return -1;
  }
}

int CLWDS_CntTimeSync::WriteChannel(LWDataSetChannel channel, const void* source,
                                    CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent:
      // This data set keeps no list of agents, so the owner's request succeeds with nothing to
      // remove, and others are refused as in CLWDS_DxDisplay.
      return writer == pOwner ? 1 : 0;
    case kChannelContentTime:
      if (source != nullptr) {
        std::memcpy(contentTime, source, sizeof(contentTime));
      } else {
        contentTime[0] = contentTime[1] = 0;
      }
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
