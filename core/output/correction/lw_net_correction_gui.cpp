// The network correction agent's interactions with the front end: the same question, adjustment
// and closing question as its twin's, whose changed members go to the remote displays as
// network-correction messages and mark the display correction's change word.
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_interaction.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/output/display/agent_link_helpers.h"

namespace LWRunTimeEnvironement {
namespace {

// Takes each edit made in the front end to the remote displays. OnStep opens a question or the
// adjustment, InteractionChanged collects the answer, and ApplyMemberChanges gives each changed
// block to the method for its index and type. Those methods decode into the agent's correction or
// render parameters, write a data set, set a bit in correction.iWord0 for most changes and send a
// message. A member method returns 1 to go on, also when its block is not usable, and anything
// else ends the round with -1.
constexpr int32_t kAdjustTestImage = 35;
constexpr int32_t kAdjustPlain = 1;

// The memory form of the entry (what its change bits name) appended to bytes. False when it
// cannot be made.
bool AppendEntry(const lw::SLWMaskLayer& entry, std::vector<uint8_t>* bytes, uint32_t* size) {
  const uint64_t n = lw::CorrectionEntryMemorySize(&entry);
  // The sum of all entries must fit a signed 32-bit length. With 0x7FFFFF00 bytes already held,
  // 0xFF are left, so an entry of 0x100 bytes is refused.
  if (n == 0 || n > 0x7FFFFFFFu - bytes->size()) return false;
  const size_t at = bytes->size();
  try {
    bytes->resize(at + static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The cursor is taken after the resize because growing the vector may move its storage.
  uint8_t* cursor = bytes->data() + at;
  // On failure the enlarged vector is not cut back, so a caller must drop the whole payload, as
  // both callers here do.
  if (lw::CorrectionEntryToMemory(&cursor, bytes->data() + bytes->size(), &entry) != 1) {
    return false;
  }
  *size = static_cast<uint32_t>(n);
  return true;
}

// Whether the per-display entry belongs to the remote display: the same core, and one of the
// remote display's display entries has the entry's id.
bool EntryOf(lw::SLWRemoteCoreDisplays& remote, const lw::SLWMaskLayer& entry) {
  if (std::strncmp(remote.coreName, entry.coreName, sizeof(remote.coreName)) != 0) return false;
  for (int32_t i = 0; i < remote.displays.count; ++i) {
    if (remote.displays.data[i].resID == entry.displayId) return true;
  }
  return false;
}

}  // namespace

SLWCorrectionGui CLWPA_LWNetCorrection::Gui() {
  // The address of bInteractionOpen is passed, so the shared functions work on the same flag that
  // OnStep tests.
  return SLWCorrectionGui{this, pOwnLink, pGuiLink, pControlLink, &bInteractionOpen};
}

int CLWPA_LWNetCorrection::OnStep(int* error) {
  // Having no front end, or an interaction still open, is not an error: the step simply has
  // nothing to do.
  if (vOptions[kNetOptUseGui] == 0 || pGuiLink == nullptr || bInteractionOpen != 0) return 1;
  return OpenInteraction(vOptions[kNetOptAskFirst] != 0 ? kCorrStepQuestion : kCorrStepAdjust,
                         error);
}

int CLWPA_LWNetCorrection::OpenInteraction(int32_t step, int* error) {
  CLWDataSet* own = pOwnLink->pDataSet;
  // Stays empty for the question steps; only the adjustment carries members.
  std::vector<SLWGuiDataEntry> members;
  if (step == kCorrStepAdjust) {
    members = AdjustmentMembers(own, pContentSet, vOptions[kNetOptNotifyContent] != 0);
    // The render switches live in the own data set here, also with a control data set.
    if (pControlLink == nullptr || TestImageMode()) {
      // Either variant is appended last and must land at index 5, where ApplyMemberChanges tells
      // them apart by block type. Another member added before it would shift that index.
      members.push_back(CorrectionMember(kCorrCtrlRenderFlags, own, kChannelRenderParam, true,
                                         pControlLink == nullptr ? 10 : 8));
    } else {
      members.push_back(CorrectionMember(kCorrCtrlEntries, pBigDataLink->pDataSet,
                                         kChannelBigDataEntriesAddress, true, 8));
    }
  }
  return OpenCorrectionInteraction(Gui(), step, TestImageMode() ? kAdjustTestImage : kAdjustPlain,
                                   members, error);
}

int CLWPA_LWNetCorrection::InteractionChanged(int* error) {
  uint32_t changed = 0;
  int32_t next = 0;
  // Zeroed first, because every block is freed below whether or not it was filled.
  CorrectionMemberBlocks blocks = {};
  const bool askClosing = TestImageMode() && vOptions[kNetOptAskLast] != 0;
  const int answered =
      CorrectionInteractionChanged(Gui(), askClosing, &changed, blocks, &next, error);
  int applied = 1;
  // Depends on the change mask and not on the answer, so edits that arrive together with an answer
  // that ends the interaction are still applied.
  if (changed != 0) applied = ApplyMemberChanges(changed, blocks, error);
  // Freed before the error return, so a failed member does not leave the blocks behind.
  for (lw::SLWUMA_GUICtrlData& block : blocks) block.Free();
  if (applied != 1) return -1;
  // The next step opens only after the changes are applied, so its members are built from the
  // updated data sets.
  if (answered == 1 && next != 0) return OpenInteraction(next, error);
  return answered;
}

// --- the members -------------------------------------------------------------------------------

int CLWPA_LWNetCorrection::WriteOwn(LWDataSetChannel channel, const void* record, bool notify) {
  if (LockLinkForWrite(pOwnLink) != 1) return 0;
  const int written = pOwnLink->Write(channel, record);
  // A quiet write and a failed write both drop the notification, and do so before the lock is
  // given up.
  if (!notify || written != 1) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  return written == 1 ? 1 : 0;
}

int CLWPA_LWNetCorrection::GridMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  lw::SLWCorrectionRenderParam& p = Params();
  lw::SLWWarpGrid& grid = correction.grid;
  // In this case the block is not decoded: the grid in force is written back with a notification,
  // and nothing goes to the remote displays.
  if (CorrGeomOf(p) == 5 && (ExtCalibOf(p) & 0x100) != 0) {
    WriteOwn(kChannelWarpGrid, &grid, true);
    return 1;
  }
  int32_t mode = 0, unchanged = 0;
  if (lw::CtrlDataToWarpGrid(&mode, &grid, &unchanged, &block) != 1) return 1;
  // These three are set after decoding, which fills the same grid record, and before the write
  // that publishes it.
  grid.bAsGUIDefault = 0;
  grid.bVolatileState = 1;
  grid.bPrjAlignedWS = (FlagsInForce(p) & 0x02) != 0 ? 1 : 0;
  // An unchanged grid is still written and sent; only the notification is left out.
  WriteOwn(kChannelWarpGrid, &grid, unchanged == 0);
  const int32_t show = p.tMode;
  // With tMode 4, a decoded mode of 2 asks for the full render and a mode of 1 does not; with
  // tMode 2 no mode does.
  const bool full = (show == 3 || show == 4 || show == 5) && mode != 0 && mode != 1;
  correction.iWord0 |= kNetChangedGrid;
  return SendGrid(full, error);
}

int CLWPA_LWNetCorrection::ColourMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  lw::SLWCorrectionRenderParam& p = Params();
  if (lw::ApplyColorAdjustCtrlData(&block, &p) != 1) {
    // The colours the front end last asked for through the control data set stand.
    p.colorFactors = requestedParam.colorFactors;
    WriteOwn(kChannelRenderParam, &p, true);
    return 1;
  }
  correction.iWord0 |= kNetChangedColour;
  // Written without a notification; the remote displays get the new factors from SendFlags, which
  // copies them out of the same parameters.
  WriteOwn(kChannelRenderParam, &p, false);
  return SendFlags(error);
}

int CLWPA_LWNetCorrection::BlendMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  lw::SLWEdgeBlend& blend = correction.compound.EdgeBlend;
  // Starts at 1, so a conversion that does not report a change counts as none.
  int32_t unchanged = 1;
  // The size test comes first, so a block under 12 bytes never reaches the conversion.
  if (block.workSize < 12 || lw::CtrlDataToEdgeBlend(&blend, &block, &unchanged) != 1 ||
      unchanged != 0) {
    return 1;
  }
  WriteOwn(kChannelEdgeBlend, &blend, true);
  correction.iWord0 |= kNetChangedBlend;
  return SendEdgeBlend(error);
}

int CLWPA_LWNetCorrection::EntriesMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  lw::SLWMaskLayerList& entries = correction.corrections;
  if (lw::CtrlDataToCorrections(&entries, nullptr, &block, 0) != 1) return 1;
  if (LockLinkForWrite(pOwnLink) == 1) {
    MergeEntriesInto(pOwnLink, kChannelCorrectionEntriesAddress, &entries);
    pOwnLink->Unlock();
  }
  // SendEntries selects entries by their changeBits, so it must run before CommitCorrectionFlags
  // handles those bits. The commit and the change mark follow even when sending failed; the result
  // is returned last.
  const int sent = SendEntries(error);
  lw::CommitCorrectionFlags(&entries);
  correction.iWord0 |= kNetChangedEntries;
  return sent;
}

int CLWPA_LWNetCorrection::MaskMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  lw::SLWMaskLayerList& masks = correction.secondCorrections;
  if (lw::CtrlDataToCorrections(&masks, nullptr, &block, 0) != 1) return 1;
  // Only the first pending entry is handled in each call.
  lw::SLWMaskLayer* entry = lw::FirstPendingCorrection(&masks);
  if (entry == nullptr) return 1;
  if (LockLinkForWrite(pBigDataLink) == 1) {
    MergeEntriesInto(pBigDataLink, kChannelBigDataEntriesAddress, &masks);
    pBigDataLink->Unlock();
  }
  const int sent = SendMaskEntry(*entry, error);
  // Tested before the commit, which works on the same bits. A change outside kLayerChangedMask is
  // sent but does not mark the mask as changed.
  if ((entry->changeBits & lw::kLayerChangedMask) != 0) correction.iWord0 |= kNetChangedMask;
  lw::CommitCorrectionEntryFlags(entry);
  return sent;
}

int CLWPA_LWNetCorrection::SwitchesMember(lw::SLWUMA_GUICtrlData& block, int* error) {
  // The request starts as a copy of the parameters in force, and Params() itself is left alone
  // until ControlChanged takes the request over.
  requestedParam = Params();
  if (lw::ApplyColorAdjustCtrlData(&block, &requestedParam) != 1) return 1;
  requestedParam.fFeatures = GuiRenderFlags(requestedParam, calibFlags, Params().tMode);
  if (ControlChanged(true, error) != 1) return -1;
  if (pControlLink != nullptr && LockLinkForWrite(pControlLink) == 1) {
    // Writes Params() and not requestedParam, so the control data set shows what is in force after
    // ControlChanged.
    pControlLink->Write(kChannelRenderParam, &Params());
    pControlLink->Unlock();
  }
  return 1;
}

int CLWPA_LWNetCorrection::ApplyMemberChanges(uint32_t changed, CorrectionMemberBlocks& blocks,
                                              int* error) {
  const auto has = [&](int member, int32_t type) {
    // The bit and the type must both match. A mask of 0x24 (bits 2 and 5) runs ColourMember, then
    // MaskMember or SwitchesMember, depending on the type of blocks[5].
    return (changed & (1u << member)) != 0 && blocks[member].type == type;
  };
  // The first failure skips the remaining members, while those already applied stay applied.
  if (has(0, kCorrCtrlWarpGrid) && GridMember(blocks[0], error) != 1) return -1;
  if (has(2, kCorrCtrlRenderParams) && ColourMember(blocks[2], error) != 1) return -1;
  if (has(3, kCorrCtrlEdgeBlend) && BlendMember(blocks[3], error) != 1) return -1;
  if (has(4, kCorrCtrlEntries) && EntriesMember(blocks[4], error) != 1) return -1;
  if (has(5, kCorrCtrlEntries) && MaskMember(blocks[5], error) != 1) return -1;
  if (has(5, kCorrCtrlRenderFlags) && SwitchesMember(blocks[5], error) != 1) return -1;
  return 1;
}

// --- the entries' messages ---------------------------------------------------------------------

int CLWPA_LWNetCorrection::SendEntries(int* error) {
  for (lw::SLWRemoteCoreDisplays* r = correction.remoteCores.head; r != nullptr; r = r->next) {
    if (!Addressable(*r)) continue;
    std::vector<lw::SLWNetCorrectionState> states;
    std::vector<uint8_t> payload;
    try {
      for (const lw::SLWMaskLayer* e = correction.corrections.head; e != nullptr; e = e->next) {
        if (e->changeBits == 0 || !EntryOf(*r, *e)) continue;
        uint32_t size = 0;
        if (!AppendEntry(*e, &payload, &size)) return output_links::Fail(error, kErrNetNoBuffer);
        lw::SLWNetCorrectionState state = EntryState(*r, kNetKindEntries, e->displayId);
        // The state holds only its entry's length, so states and payload must keep the same order.
        // Entries of 300 and 120 bytes make a payload of 420, with the second starting at 300.
        state.iWord424 = static_cast<int32_t>(size);
        states.push_back(state);
      }
    } catch (const std::bad_alloc&) {
      return output_links::Fail(error, kErrNetNoBuffer);
    }
    // A remote display with no changed entry gets no message at all.
    if (states.empty()) continue;
    if (SendStates(*r, states, payload.data(), static_cast<uint32_t>(payload.size()), error) != 1) {
      return -1;
    }
  }
  return 1;
}

int CLWPA_LWNetCorrection::SendMaskEntry(const lw::SLWMaskLayer& entry, int* error) {
  std::vector<uint8_t> payload;
  uint32_t size = 0;
  // The entry is serialized once, and the same bytes go to each remote display whose second target
  // equals the entry's kind.
  if (!AppendEntry(entry, &payload, &size)) return output_links::Fail(error, kErrNetNoBuffer);
  for (lw::SLWRemoteCoreDisplays* r = correction.remoteCores.head; r != nullptr; r = r->next) {
    if (!Addressable(*r) || RemoteSecondTarget(*r) != entry.kind) continue;
    lw::SLWNetCorrectionState state = TargetState(*r, kNetKindMask, 0);
    state.iWord424 = static_cast<int32_t>(size);
    if (SendStates(*r, {state}, payload.data(), size, error) != 1) return -1;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
