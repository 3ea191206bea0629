// The network correction agent's messages to the remote displays and their hand-over to the
// network controller, and the content frames that travel in them.
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

// Turns the agent's state and frames into messages and queues them for the network controller.
// TargetState and EntryState address a state record, BuildMessage lays records and payload out in
// the remote display's own buffer, and Deliver queues that buffer. SendToAll sends one state to
// each addressable remote display, while SendStates sends a prepared list to one. RenderNow
// fetches a frame, keeps it in the agent's frame member with bPending set, and passes it on
// through SendPending, which needs one of two send slots to be free.
constexpr int32_t kRequestDeliver = 20;
constexpr int32_t kRoleWord = 2;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kStateBytes = sizeof(lw::SLWNetCorrectionState);
constexpr uint32_t kSourceTryMs = 1;
constexpr int32_t kLevelEntryType = 4;

// A display entry the open and close messages address: an id, no flag, enabled (linked to the
// remote core's network presenter) and in the state that takes content there (4, active). The
// entry's kind word says what it is on that core (a display, or the super compound itself).
bool ValidEntry(const lw::SLWDisplayDesc& entry) {
  return entry.resID >= 0 && entry.iDeviceWord0 == 0 && entry.bSelected != 0 &&
         entry.iFurther == kLevelEntryType;
}

}  // namespace

lw::SLWNetCorrectionState CLWPA_LWNetCorrection::TargetState(lw::SLWRemoteCoreDisplays& remote,
                                                             int32_t kind, int32_t subKind) {
  lw::SLWNetCorrectionState state;
  // Addresses the remote display by its own two targets, where EntryState gives 0 for the second
  // target and a single entry's id for the first.
  state.SetTarget(remote.coreName, RemoteDisplayIndex(remote), RemoteCoreIndex(remote),
                  RemoteSecondTarget(remote), RemoteFirstTarget(remote));
  state.tCommand = kind;
  state.iCommandParam = subKind;
  return state;
}

lw::SLWNetCorrectionState CLWPA_LWNetCorrection::EntryState(lw::SLWRemoteCoreDisplays& remote,
                                                            int32_t kind, int32_t entryId) {
  lw::SLWNetCorrectionState state;
  state.SetTarget(remote.coreName, RemoteDisplayIndex(remote), RemoteCoreIndex(remote), 0, entryId);
  state.tCommand = kind;
  return state;
}

bool CLWPA_LWNetCorrection::Addressable(lw::SLWRemoteCoreDisplays& remote) {
  // An index of 0 is valid and a negative one is not. The send loops skip a remote display that
  // fails this test without an error, so sending to none at all still returns 1.
  return RemoteCoreIndex(remote) >= 0 && RemoteDisplayIndex(remote) >= 0 &&
         remote.coreName[0] != 0 && remote.displays.count > 0;
}

namespace {

// The message (header, states, payload) into the remote display's buffer. False when the buffer
// could not be enlarged.
bool BuildMessage(lw::SLWRemoteCoreDisplays& remote,
                  const std::vector<lw::SLWNetCorrectionState>& states, const void* payload,
                  uint32_t size) {
  // Added up in 64 bits so the sum cannot wrap before the check; Resize takes a signed 32-bit
  // count. Two states with 500 payload bytes need 16 + 2 * kStateBytes + 500.
  const uint64_t total = kHeaderBytes + static_cast<uint64_t>(kStateBytes) * states.size() + size;
  if (total > 0x7FFFFFFFu) return false;
  try {
    // The buffer belongs to the remote display and is reused, so each message overwrites the one
    // built there before.
    if (remote.bytes.Resize(static_cast<int32_t>(total)) != 1) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Four 32-bit words, which must stay equal to kHeaderBytes; the last one tells how many states
  // follow.
  const int32_t header[4] = {RemoteCoreIndex(remote), RemoteDisplayIndex(remote), 0,
                             static_cast<int32_t>(states.size())};
  uint8_t* out = remote.bytes.data;
  std::memcpy(out, header, sizeof(header));
  out += sizeof(header);
  for (const lw::SLWNetCorrectionState& state : states) {
    // The record is copied as it lies in memory, so its layout is the message format: a field
    // added or moved changes what the other side reads.
    std::memcpy(out, &state, kStateBytes);
    out += kStateBytes;
  }
  // The size test also lets callers pass a null payload with size 0.
  if (size > 0) std::memcpy(out, payload, size);
  return true;
}

}  // namespace

namespace {

// The remote display's message handed to the network controller (command 20, flag 1, the
// parent as requester, the agent's id and role, the slot) under the network data set's exclusive
// hold. 1; -1 with error 74 when the request cannot be made or is refused.
int Deliver(CLWAgent* agent, CLWInterOb* network, lw::SLWRemoteCoreDisplays& remote, int32_t slot,
            int* error) {
  auto* request = new (std::nothrow) lw::SLWNetCtrlRequest();
  if (request == nullptr) return Fail(error, kErrNetRefused);
  request->command = kRequestDeliver;
  request->bWantsResult = 1;
  request->pRequester = agent->parent;
  request->words[0] = agent->entityId;
  request->words[1] = kRoleWord;
  // This is -1 for a message that occupies no send slot.
  request->words[2] = slot;
  // The length comes from the destination, so coreName must be at least as large as remoteCore.
  std::memcpy(request->remoteCore, remote.coreName, sizeof(request->remoteCore));
  const size_t size = remote.bytes.count > 0 ? static_cast<size_t>(remote.bytes.count) : 0;
  if (QueueNetRequest(agent, network, request, remote.bytes.data, size)) return 1;
  return Fail(error, kErrNetRefused);
}

}  // namespace

int CLWPA_LWNetCorrection::SendToAll(int32_t kind, int32_t subKind, const void* payload,
                                     uint32_t size, int32_t slot, int* error) {
  const lw::SLWCorrectionRenderParam& p = Params();
  for (lw::SLWRemoteCoreDisplays* r = correction.remoteCores.head; r != nullptr; r = r->next) {
    if (!Addressable(*r)) continue;
    lw::SLWNetCorrectionState state = TargetState(*r, kind, subKind);
    // A kNetRenderNothing message skips all three branches when it has no payload, and leaves with
    // only its address, kind and sub-kind.
    if (kind == kNetKindRender && subKind != kNetRenderNothing) {
      // Only switches that are both set and available are sent: 0x0B set with 0x03 available gives
      // 0x03. The flags message below sends the available set unmasked.
      state.iValue4 = static_cast<int32_t>(p.fFeatures & p.fFeaturesAvail);
      state.iValue5 = p.iModeValue;
      state.colorFactors = p.colorFactors;
      if (subKind == kNetRenderState) {
        state.iWord416 = taskWidth;
        state.iWord420 = taskHeight;
      } else {
        // Of the render messages, the plain state carries the task's size, and the others carry
        // tMode and the payload length instead.
        state.iWord412 = p.tMode;
        state.iWord424 = static_cast<int32_t>(size);
      }
    } else if (kind == kNetKindFlags) {
      state.iValue4 = static_cast<int32_t>(p.fFeaturesAvail);
      state.iValue5 = p.iModeValue;
      state.iWord412 = p.tMode;
      state.colorFactors = p.colorFactors;
      state.iWord416 = taskWidth;
      state.iWord420 = taskHeight;
    } else if (size > 0) {
      state.iWord424 = static_cast<int32_t>(size);
    }
    if (!BuildMessage(*r, {state}, payload, size)) return Fail(error, kErrNetNoBuffer);
    if (Deliver(this, pNetworkLink, *r, slot, error) != 1) return -1;
    // Counts one for each message queued, so a frame sent to three remote displays leaves the slot
    // at 3. SendPending takes a slot again only at 0.
    if (slot >= 0 && slot < 2) ++sendSlots[slot];
  }
  return 1;
}

bool CLWPA_LWNetCorrection::LevelStates(lw::SLWRemoteCoreDisplays& remote, bool open, int32_t level,
                                        std::vector<lw::SLWNetCorrectionState>* states) {
  try {
    for (int32_t i = 0; i < remote.displays.count; ++i) {
      const lw::SLWDisplayDesc& entry = remote.displays.data[i];
      if (!ValidEntry(entry)) continue;
      // Closing puts a render state without a sub-kind ahead of each level state. Three valid
      // entries give six states when closing and three when opening.
      if (!open) states->push_back(EntryState(remote, kNetKindRender, entry.resID));
      lw::SLWNetCorrectionState state = EntryState(remote, kNetKindLevel, entry.resID);
      state.iValue3 = level;
      states->push_back(state);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int CLWPA_LWNetCorrection::SendLevels(bool open, int32_t level, int* error) {
  for (lw::SLWRemoteCoreDisplays* r = correction.remoteCores.head; r != nullptr; r = r->next) {
    if (!Addressable(*r)) continue;
    std::vector<lw::SLWNetCorrectionState> states;
    if (!LevelStates(*r, open, level, &states)) return Fail(error, kErrNetNoBuffer);
    // Without a valid entry there is nothing to address, so no message is built.
    if (states.empty()) continue;
    if (SendStates(*r, states, nullptr, 0, error) != 1) return -1;
  }
  return 1;
}

int CLWPA_LWNetCorrection::SendStates(lw::SLWRemoteCoreDisplays& remote,
                                      const std::vector<lw::SLWNetCorrectionState>& states,
                                      const void* payload, uint32_t size, int* error) {
  if (!BuildMessage(remote, states, payload, size)) return Fail(error, kErrNetNoBuffer);
  // Slot -1 keeps these messages out of the frame counters, so they go out even while both slots
  // are busy.
  return Deliver(this, pNetworkLink, remote, -1, error);
}

int CLWPA_LWNetCorrection::SendGrid(bool fullRender, int* error) {
  const uint64_t size = lw::WarpGridTransferSize(&correction.grid);
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrNetNoBuffer);
  }
  uint8_t* cursor = bytes.data();
  // The zero test must come before the conversion, because an empty vector may have no storage to
  // point the cursor at.
  if (size == 0 ||
      lw::WarpGridToMemory(&cursor, bytes.data() + bytes.size(), &correction.grid) != 1) {
    return Fail(error, kErrNetNoBuffer);
  }
  return SendToAll(kNetKindGrid, fullRender ? kNetGridFullRender : 0, bytes.data(),
                   static_cast<uint32_t>(bytes.size()), -1, error);
}

int CLWPA_LWNetCorrection::SendEdgeBlend(int* error) {
  const lw::SLWEdgeBlend& blend = correction.compound.EdgeBlend;
  // A blend that is not available is no failure; callers go on as if it had been sent.
  if (blend.bAvailable == 0) return 1;
  return SendToAll(kNetKindEdgeBlend, 0, &blend, sizeof(blend), -1, error);
}

int CLWPA_LWNetCorrection::SendRenderState(int* error) {
  return SendToAll(kNetKindRender, kNetRenderState, nullptr, 0, -1, error);
}

int CLWPA_LWNetCorrection::SendFlags(int* error) {
  return SendToAll(kNetKindFlags, 0, nullptr, 0, -1, error);
}

// --- frames --------------------------------------------------------------------------------------

int CLWPA_LWNetCorrection::TakeFrame(bool announce, int* error) {
  // The caller must already hold the lock on pSourceLink; this method releases it at its end, on
  // success and failure alike.
  if (announce && hwndFrontend != nullptr && parent != nullptr) {
    lwos::PostMessage(hwndFrontend, lw::WM_LW_PRESENTER_SOURCE,
                      static_cast<lwos::WPARAM>(ParentId()),
                      static_cast<lwos::LPARAM>(pSourceLink->GetDataSetId()));
  }
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = nullptr;
  // The plane is read only when the descriptor was.
  const bool read = pSourceLink->Read(kChannelImageDescriptor, &desc) == 1 &&
                    pSourceLink->Read(kChannelImagePlane, &plane) == 1;
  int result = 1;
  // An unreadable or mismatched source still returns 1 and leaves bPending as it was, so a caller
  // must look at bPending to learn whether there is a frame.
  if (read && lw::IsValidImageDesc(desc) == 1 && lw::PlaneMatchesDesc(desc, plane)) {
    lw::SLWImageDesc one = desc;
    // The kept frame needs a single plane, whatever the source asks for, so both the comparison
    // and the creation use this adjusted copy.
    one.tDesired = 1;
    const bool fits = lw::SLWImage::GetFirstPlane(&frame) != nullptr &&
                      lw::SLWImageDesc::Equals(&frame.desc, &one);
    // The image is created anew only when the kept one has no plane or a different descriptor;
    // otherwise its memory is reused.
    if (!fits && lw::SLWImage::Create(&frame, &one, 0) != 1) {
      result = Fail(error, kErrNetNoImage);
    } else if (lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetFirstPlane(&frame), plane) != 1) {
      result = Fail(error, kErrNetFrameNotCopied);
    } else {
      // Set only after the copy succeeded, so a half-filled frame is never marked for sending.
      bPending = 1;
    }
  }
  pSourceLink->Unlock();
  return result;
}

int CLWPA_LWNetCorrection::SendPending(bool fromNotification, int* error) {
  if (!fromNotification && bCacheRegistered == 0 && pSourceLink != nullptr &&
      pSourceLink->IsNotified()) {
    bPending = 0;  // the notification brings the newer frame
    return 1;
  }
  if (bPending == 0) return 1;
  int32_t slot = -1;
  // Takes the first slot whose count is 0: counts of 3 and 0 give slot 1, and counts of 3 and 1
  // give none.
  for (int32_t i = 0; i < 2 && slot < 0; ++i) {
    if (sendSlots[i] == 0) slot = i;
  }
  // bPending stays set here, which is what lets a later call send the frame.
  if (slot < 0) return 1;  // both slots busy: message 90 sends it
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&frame);
  // With no picture to send, the remote displays are told to render nothing, and no slot is used.
  if (plane == nullptr || plane->data == nullptr) {
    bPending = 0;
    return SendToAll(kNetKindRender, kNetRenderNothing, nullptr, 0, -1, error);
  }
  const uint64_t bytes = sizeof(lw::SLWImageDesc) + static_cast<uint64_t>(frame.desc.BytPerBm);
  if (bytes > 0x7FFFFFFFu) return Fail(error, kErrNetNoBuffer);
  std::vector<uint8_t> payload;
  try {
    payload.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrNetNoBuffer);
  }
  // The descriptor goes first and the pixels directly after it. The pixel length is the
  // descriptor's own BytPerBm, so the two must come from the same frame.
  std::memcpy(payload.data(), &frame.desc, sizeof(lw::SLWImageDesc));
  std::memcpy(payload.data() + sizeof(lw::SLWImageDesc), plane->data,
              static_cast<size_t>(frame.desc.BytPerBm));
  // Cleared before the hand-over, so a send that fails is not tried again with this frame.
  bPending = 0;
  return SendToAll(kNetKindRender, kNetRenderFrame, payload.data(),
                   static_cast<uint32_t>(payload.size()), slot, error);
}

int CLWPA_LWNetCorrection::RenderNow(int* error) {
  // Stays 1 unless a frame is ready to send, which sets it to 0.
  resultWord = 1;
  if (pSourceLink != nullptr && bCacheRegistered != 0) {
    if (LockLinkForRead(pSourceLink) == 1) {
      lw::SLWCaptureFormatParam request;
      int64_t now = 0;
      stopwatch.Read(&now);
      PrepareCacheRender(this, &cacheSources, &descScratch, now, &request);
      // Points the request at the agent's own frame, which is then checked for a plane and sent.
      request.pImage = &frame;
      if (pSourceLink->Read(kChannelContentCacheEntry, &request) == 1 &&
          lw::SLWImage::GetFirstPlane(&frame) != nullptr) {
        bPending = 1;
        resultWord = 0;
      }
      // Released before SendPending runs, so the source is not held while the message is built and
      // queued.
      pSourceLink->Unlock();
    }
    if (resultWord == 0) return SendPending(true, error);
  } else if (pSourceLink != nullptr && !pSourceLink->IsLocked() &&
             pSourceLink->Lock(1, kSourceTryMs) == 1) {
    const int taken = TakeFrame(false, error);
    if (taken < 0) return -1;
    // This also holds for an earlier frame that found no free slot, so it is sent now even if
    // TakeFrame brought nothing new.
    if (bPending != 0) {
      resultWord = 0;
      return SendPending(true, error);
    }
  }
  // Reached when no frame was available: the remote displays still get the current switches,
  // colour factors and task size.
  return SendRenderState(error);
}

}  // namespace LWRunTimeEnvironement
