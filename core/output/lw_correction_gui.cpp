// The correction agent's interactions with the front end through the GUI relay: the question,
// the adjustment and the closing question, their answers, and the members the front end changes
// while the adjustment is open (warp grid, colours, edge blend, render flags).
#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/api/core_runtime.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/color_adjust_ctrl_data.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/edge_blend_ctrl_data.h"
#include "core/output/agent_link_helpers.h"
#include "core/output/display_data_sets.h"
#include "core/output/lw_correction_agent.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

// The answer NEXT leads from the question to the adjustment and from there, if the option asks for
// it, to the closing question. BACK leads from closing to the adjustment.
constexpr int32_t kStepQuestion = 1;
constexpr int32_t kStepAdjust = 2;
constexpr int32_t kStepClosing = 3;
// These codes tell the front end's blocks apart by type. They are not positions in the request:
// kCtrlEntries can occur twice, for the display entries and for the masks.
constexpr int32_t kCtrlWarpGrid = 7;
constexpr int32_t kCtrlImage = 5;
constexpr int32_t kCtrlRenderParams = 9;
constexpr int32_t kCtrlEdgeBlend = 17;
constexpr int32_t kCtrlEntries = 18;
constexpr int32_t kCtrlRenderFlags = 6;
constexpr int32_t kCtrlQuestion = 1;

// The mask is stored even when notify is false; callers here pass 0 in that case.
SLWGuiDataEntry Member(int32_t ctrl, CLWDataSet* source, LWDataSetChannel channel, bool notify,
                       uint32_t mask) {
  SLWGuiDataEntry entry;
  entry.tCtrl = ctrl;
  entry.pSource = source;
  entry.bLinked = notify ? 1 : 0;
  entry.iChannel = channel;
  entry.fLinkMask = mask;
  entry.tLinkKind = kLinkPlain;
  return entry;
}

}  // namespace

// Returns 1 without doing anything when the GUI is not wanted, its link is missing or an
// interaction is already open, so repeated steps do not open a second one.
int CLWPA_LWCorrection::OnStep(int* error) {
  if (state.vOptions[kOptUseGui] == 0 || pGuiLink == nullptr || bInteractionOpen != 0) return 1;
  return OpenInteraction(state.vOptions[kOptAskFirst] != 0 ? kStepQuestion : kStepAdjust, error);
}

// Collects the members the front end may edit, writes the request to the GUI link and wakes the
// relay with AM_TICK. The step and the open flag are set only once the relay has taken the
// message, so an earlier failure leaves no interaction marked open.
int CLWPA_LWCorrection::OpenInteraction(int32_t step, int* error) {
  CLWDataSet* own = pOwnLink->pDataSet;
  SLWGuiDataRequest request;
  request.iIndex = parent != nullptr ? parent->entityId : -1;
  lwos::HWND window = nullptr;
  int frontendError = 0;
  if (core != nullptr) FrontendOf(core).GetFrontendWindow(&window, &frontendError, timeout);
  request.hwndFrontend = window;
  bool added = true;
  // A failed allocation is turned into added = false. Later calls then add nothing, and the one
  // check after the branches reports it.
  const auto add = [&](const SLWGuiDataEntry& entry) {
    try {
      added = added && request.vEntries.PushBack(entry) == 1;
    } catch (const std::bad_alloc&) {
      added = false;
    }
  };
  if (step != kStepAdjust) {
    request.tInteraction = step == kStepQuestion ? 9 : 11;
    add(Member(kCtrlQuestion, own, kChannelCommandCode, false, 0));
    // The command pair goes into the agent's own data set before the relay is told, so the member
    // added above already refers to the right question. Its release does not notify.
    const SLWCommandPair question{step == kStepQuestion ? 6 : 7, 1};
    if (LockLinkForWrite(pOwnLink) != 1) return Fail(error, kErrCorrNotLockable);
    pOwnLink->Write(kChannelCommandCode, &question);
    pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
  } else {
    request.tInteraction = TestImageMode() ? 20 : 1;
    // The order of the add calls fixes the member numbers ApplyMemberChanges uses: 0 grid, 1
    // image, 2 render parameters, 3 edge blend, 4 display entries, 5 render flags or masks. A
    // member inserted in between would shift the change bits after it.
    add(Member(kCtrlWarpGrid, own, kChannelWarpGrid, true, 8));
    const bool notifyContent = state.vOptions[kOptNotifyContent] != 0;
    if (pContentSet != nullptr) {
      add(Member(kCtrlImage, pContentSet, kChannelImageDescriptor, notifyContent,
                 notifyContent ? 8 : 0));
    } else {
      add(Member(kCtrlImage, own, kChannelImageDescriptor, false, 0));
    }
    add(Member(kCtrlRenderParams, own, kChannelRenderParam, true, 10));
    add(Member(kCtrlEdgeBlend, own, kChannelEdgeBlend, true, 10));
    add(Member(kCtrlEntries, own, kChannelCorrectionEntriesAddress, true, 10));
    // Member 5 depends on the links: render flags from the agent's own set without a control link,
    // render flags from the control set in test image mode, otherwise the mask entries of the big
    // data set.
    if (pControlLink == nullptr) {
      add(Member(kCtrlRenderFlags, own, kChannelRenderParam, true, 10));
    } else if (TestImageMode()) {
      add(Member(kCtrlRenderFlags, pControlLink->pDataSet, kChannelRenderParam, true, 10));
    } else {
      add(Member(kCtrlEntries, pBigDataLink->pDataSet, kChannelBigDataEntriesAddress, true, 8));
    }
  }
  if (!added) return Fail(error, kErrCorrRecordMissing);
  int written = 0;
  if (LockLinkForWrite(pGuiLink) == 1) {
    written = pGuiLink->Write(kChannelGuiRequest, &request);
    pGuiLink->DiscardNotify();
    pGuiLink->Unlock();
  }
  // The request has to be in the link before this message, since the message itself carries no
  // data.
  CLWAgent* relay = pGuiLink->pDataSetOwner;
  if (written != 1 || relay == nullptr ||
      CLWAgent::PostMessage(relay, AM_TICK, 0, nullptr, timeout) != 1) {
    return Fail(error, kErrCorrAborted);
  }
  SetStep(step);
  bInteractionOpen = 1;
  // In test image mode the output's layer follows the step: the adjustment loads the test pattern
  // into it, the closing question sets its source to 0. The first question leaves the layer alone.
  if (TestImageMode() && HasSelection() && pOutputLink != nullptr && step != kStepQuestion &&
      LockLinkForWrite(pOutputLink) == 1) {
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
      pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
      return Fail(error, kErrCorrNoContentLayer);
    }
    const float subRect[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(layer->subRect, subRect, sizeof(subRect));
    layer->fChanged = kContentImageChanged;
    layer->bDelivered = 0;
    if (step == kStepAdjust) {
      // A pattern that cannot be loaded ends the call with the notification discarded, so the
      // output is not told of a half-prepared layer.
      if (LoadTestPattern(&layer->image, true) != 1) {
        pOutputLink->DiscardNotify();
        pOutputLink->Unlock();
        return Fail(error, kErrCorrNoTestImage);
      }
      layer->tSource = kContentSourcePlanes;
      layer->bAspectFromCalib = renderParam.iModeValue != 0 ? 1 : 0;
    } else {
      layer->tSource = 0;
    }
    pOutputLink->Unlock();
  }
  return 1;
}

void CLWPA_LWCorrection::CloseInteraction() {
  if (bInteractionOpen == 0 || pGuiLink == nullptr) return;
  // The flag and the step are reset before the relay is asked, so they are cleared even when the
  // link cannot be locked.
  bInteractionOpen = 0;
  ResetStep();
  CLWAgent* relay = pGuiLink->pDataSetOwner;
  int32_t notify = 6;
  if (relay != nullptr && LockLinkForRead(pGuiLink) == 1) {
    pGuiLink->Read(kChannelGuiNotify, &notify);
    pGuiLink->Unlock();
  }
  // Message 50 goes out only while the relay still reports the interaction as open; one the front
  // end has answered needs no closing.
  if (notify == LW_NOTIFY_OPEN) CLWAgent::PostMessage(relay, 50, 0, nullptr, timeout);
}

// Sets the fourth progress value to the smaller of the first value and the limit: with a first
// value of 120 and a limit of 100 it becomes 100, with 80 and 95 it becomes 80. Returns 0 when the
// control link is missing or cannot be locked, which callers here ignore.
int CLWPA_LWCorrection::LimitProgress(int32_t limit) {
  if (pControlLink == nullptr || LockLinkForWrite(pControlLink) != 1) return 0;
  int32_t progress[4] = {0, 0, 0, 0};
  if (pControlLink->Read(kChannelProgress, progress) == 1) {
    progress[3] = std::min(progress[0], limit);
    pControlLink->Write(kChannelProgress, progress);
  }
  pControlLink->Unlock();
  return 1;
}

// Entered with pGuiLink locked, and every path releases it, the open case inside
// ApplyMemberChanges. Returns 1 to carry on and 0 when the interactions are finished; errors go
// through Fail.
int CLWPA_LWCorrection::InteractionChanged(int* error) {
  if (bInteractionOpen == 0) {
    pGuiLink->Unlock();
    return 1;
  }
  int32_t notify = 6;
  pGuiLink->Read(kChannelGuiNotify, &notify);
  if (notify == LW_NOTIFY_OPEN) return ApplyMemberChanges(error);
  pGuiLink->Unlock();
  // The step is read before it is cleared, because the meaning of NEXT and BACK depends on the
  // step being left. The open flag is cleared here so that OpenInteraction starts from a closed
  // state.
  const int32_t step = LoadStep();
  bInteractionOpen = 0;
  previousStep = 0;
  StoreStep(0);
  if (lw::AgentRegistryAccess* registry = lw::GetAgentRegistryAccess(); registry != nullptr) {
    registry->ReportStep(0, entityId);
  }
  if (notify == LW_NOTIFY_NEXT) {
    if (step == kStepQuestion) return OpenInteraction(kStepAdjust, error);
    if (step == kStepAdjust) {
      LimitProgress(100);
      // The closing question is asked only in test image mode with its option set; otherwise
      // accepting the adjustment finishes.
      if (TestImageMode() && state.vOptions[kOptAskLast] != 0) {
        return OpenInteraction(kStepClosing, error);
      }
      return 0;
    }
    if (step == kStepClosing) return 0;
    return Fail(error, kErrCorrNextAtStep);
  }
  if (notify == LW_NOTIFY_BACK) {
    // BACK makes sense from the closing question alone; at another step it is an error.
    if (step != kStepClosing) return Fail(error, kErrCorrBack);
    LimitProgress(95);
    return OpenInteraction(kStepAdjust, error);
  }
  return Fail(error, kErrCorrAborted);
}

// Works in two phases. The changed blocks are first copied out under the GUI link's lock, then the
// link is released and the copies are applied, so the relay's link is not held while other links
// are locked and written.
int CLWPA_LWCorrection::ApplyMemberChanges(int* error) {
  (void)error;
  uint32_t changed = 0;
  pGuiLink->Read(kChannelStatus.number, &changed);
  lw::SLWUMA_GUICtrlData blocks[6] = {};
  // Bit n of changed stands for member n, so 0x14 reads members 2 and 4. Member 1, the image, is
  // not taken back from the front end.
  for (int32_t member : {0, 2, 3, 4, 5}) {
    if ((changed & (1u << member)) == 0) continue;
    SLWGuiMemberAccess access{member, &blocks[member], 0};
    if (pGuiLink->Read(kChannelGuiMember, &access) != 1) blocks[member].Free();
  }
  pGuiLink->Unlock();
  if ((changed & 0x01) != 0 && blocks[0].type != 0) {
    // In this case the block's grid is not read into grid; ApplyGrid runs on the state already
    // held.
    if (CorrGeomOf(renderParam) == 5 && (ExtCalibOf(renderParam) & 0x100) != 0) {
      ApplyGrid(false, false, 1, false, false);
    } else {
      int32_t mode = 0, unchanged = 0;
      if (lw::CtrlDataToWarpGrid(&mode, &grid, &unchanged, &blocks[0]) == 1) {
        const int32_t show = renderParam.tMode;
        // The last argument is true for show modes 3 to 5 with a grid mode other than 0 and 1:
        // show 4 with mode 2 gives true, show 4 with mode 1 gives false.
        ApplyGrid(bHandlesOn != 0, unchanged != 0, 1, true,
                  (show == 3 || show == 4 || show == 5) && mode != 0 && mode != 1);
      }
    }
  }
  if ((changed & 0x04) != 0 && blocks[2].type != 0) {
    // The block is applied to a copy and only the colour factors are taken over, so other
    // parameters it may change do not reach renderParam.
    requestedParam = renderParam;
    if (lw::ApplyColorAdjustCtrlData(&blocks[2], &requestedParam) == 1) {
      renderParam.colorFactors = requestedParam.colorFactors;
      WriteContentParams();
    }
  }
  // Type and size are checked before decoding, and an edge blend reported as unchanged causes no
  // write.
  if ((changed & 0x08) != 0 && blocks[3].type == kCtrlEdgeBlend && blocks[3].workSize >= 12) {
    int32_t unchanged = 1;
    if (lw::CtrlDataToEdgeBlend(&edgeBlend, &blocks[3], &unchanged) == 1 && unchanged == 0) {
      WriteEdgeBlend();
    }
  }
  // The decoding comes before the output test, so displayEntries is updated even without a
  // compound output; just the merge is left out.
  if ((changed & 0x10) != 0 && blocks[4].type == kCtrlEntries &&
      lw::CtrlDataToCorrections(&displayEntries, nullptr, &blocks[4], 0) == 1 &&
      bCompoundOutput != 0 && lw::CorrectionPendingUnion(&displayEntries) != 0) {
    MergeDisplayEntries();
  }
  // Member 5 has two possible contents, so the block's type decides between the mask entries here
  // and the render flags below.
  if ((changed & 0x20) != 0 && blocks[5].type == kCtrlEntries &&
      lw::CtrlDataToCorrections(&maskEntries, nullptr, &blocks[5], 0) == 1) {
    MaskChanged();
  }
  if ((changed & 0x20) != 0 && blocks[5].type == kCtrlRenderFlags) {
    requestedParam = renderParam;
    if (lw::ApplyColorAdjustCtrlData(&blocks[5], &requestedParam) == 1) {
      uint32_t flags = calibFlags;
      // Bit 0x08 survives only if 0x02 is not set in fFeaturesAvail, bit 0x01 is set and the mode
      // is not 1. Flags of 0x09 stay 0x09 in mode 0 but become 0x01 in mode 1.
      if ((requestedParam.fFeaturesAvail & 0x02) != 0 || (flags & 0x01) == 0 ||
          renderParam.tMode == 1) {
        flags &= ~0x08u;
      }
      requestedParam.fFeatures = flags;
      // The control set receives renderParam only after ControlChanged has accepted the request by
      // returning 1.
      if (ControlChanged(true, error) == 1 && pControlLink != nullptr &&
          LockLinkForWrite(pControlLink) == 1) {
        pControlLink->Write(kChannelRenderParam, &renderParam);
        pControlLink->Unlock();
      }
    }
  }
  // Frees all six blocks, including those not read, which are still zero from their
  // initialisation.
  for (lw::SLWUMA_GUICtrlData& block : blocks) block.Free();
  return 1;
}

namespace {

// The changed entries of list merged into the entry list at address channel of link (held for
// writing); the release does not notify when nothing was merged.
void MergeInto(CLWInterOb* link, LWDataSetChannel channel, const lw::SLWMaskLayerList* list) {
  lw::SLWMaskLayerList* target = nullptr;
  // Read yields the address of the data set's own list, so the merge changes it in place and no
  // Write follows.
  if (link->Read(channel, &target) != 1 || target == nullptr ||
      lw::MergeCorrectionList(target, list) != 1) {
    link->DiscardNotify();
  }
}

}  // namespace

// Both the output's list and the agent's own take the entries by their pending bits, so the flags
// are committed after the second merge. Committing earlier would leave the later list without the
// changes.
void CLWPA_LWCorrection::MergeDisplayEntries() {
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    MergeInto(pOutputLink, kChannelCorrectionEntriesAddress, &displayEntries);
    pOutputLink->Unlock();
  }
  if (LockLinkForWrite(pOwnLink) == 1) {
    MergeInto(pOwnLink, kChannelCorrectionEntriesAddress, &displayEntries);
    pOwnLink->Unlock();
  }
  lw::CommitCorrectionFlags(&displayEntries);
}

// The big data set gets the whole mask list, while the output and its layer are updated from the
// first pending entry alone.
void CLWPA_LWCorrection::MaskChanged() {
  lw::SLWMaskLayer* entry = lw::FirstPendingCorrection(&maskEntries);
  if (entry == nullptr) return;
  const uint32_t pending = entry->changeBits;
  if (LockLinkForWrite(pBigDataLink) == 1) {
    MergeInto(pBigDataLink, kChannelBigDataEntriesAddress, &maskEntries);
    pBigDataLink->Unlock();
  }
  // A mask with definition points is drawn as the mask picture while it is edited. The mask's
  // own change bit says it was edited (the image bit only names a new picture).
  bool switched = false;
  const bool editable = (entry->mask._fKindOf & 0x01) != 0;
  if ((pending & lw::kLayerChangedMask) != 0 && editable) {
    // With mode 3 showing, the first definition point saves 3 and switches to 6; removing the last
    // point brings 3 back. The test for 6 keeps further edits from overwriting savedShow with 6
    // itself.
    if (entry->mask.qMaskDef() > 0 && renderParam.tMode != 6) {
      savedShow = renderParam.tMode;
      renderParam.tMode = 6;
      switched = true;
    } else if (entry->mask.qMaskDef() == 0 && renderParam.tMode == 6) {
      renderParam.tMode = savedShow;
      switched = true;
    }
  }
  // Content from a source comes back through a render of its own.
  const bool render = switched && renderParam.tMode == 0 && pSourceLink != nullptr;
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    // The output's list takes the entry by its pending bits: they are committed only after.
    lw::SLWMaskLayerList* outputEntries = nullptr;
    bool notify = pOutputLink->Read(kChannelCorrectionEntriesAddress, &outputEntries) == 1 &&
                  outputEntries != nullptr && lw::MergeCorrectionEntry(outputEntries, entry) == 1;
    // A switch shows its picture in the same write as the mask: every later edit of the layer
    // starts from no requests and would drop the mask before the output took it.
    const bool shown = switched && ShowSelection(true, nullptr) == 1;
    SLWDxContent* layer = nullptr;
    // After ShowSelection the layer is fetched through the address channel, because fetching it
    // for editing would clear the requests just made for the picture.
    if (((pending & lw::kLayerChangedMask) != 0 || switched) &&
        pOutputLink->Read(shown ? kChannelCalibStateAAddress : kChannelCalibStateAEdit, &layer) ==
            1 &&
        layer != nullptr) {
      // A layer that cannot take its mask tells the output nothing.
      notify = (pending & lw::kLayerChangedMask) != 0
                   ? lw::SLWMask::Assign(&layer->mask, &entry->mask) == 1
                   : lw::SLWMask::Init(&layer->mask, entry->width, entry->height, 1, 1) == 1;
      if (notify) {
        // Added with or, so that the requests ShowSelection put on the layer remain.
        layer->fChanged |= kContentGeometryChanged;
        layer->fGeometry = kGeometryMask;
      }
    }
    // A picture that was switched still has to reach the output when the mask could not be merged
    // or assigned, so the notification is dropped only if both are missing.
    if (!notify && !shown) pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
  }
  lw::CommitCorrectionFlags(&maskEntries);
  // Posted after the links are released and the flags committed, so the render starts from the
  // finished state.
  if (render) PostSelf(kCorrMsgRenderNow, nullptr);
}

// Sends the colours and flags to the output's layer and records renderParam in the agent's own
// set. The second write does not depend on the first, so it takes place without an output too.
void CLWPA_LWCorrection::WriteContentParams() {
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      layer->colorFactors = renderParam.colorFactors;
      // Mode 1 is passed to the layer as the extra bit 0x100 on top of the flags in force.
      layer->fContent = FlagsInForce(renderParam) | (renderParam.tMode == 1 ? 0x100u : 0u);
      layer->fChanged = kContentParamsChanged;
    } else {
      pOutputLink->DiscardNotify();
    }
    pOutputLink->Unlock();
  }
  if (LockLinkForWrite(pOwnLink) == 1) {
    pOwnLink->Write(kChannelRenderParam, &renderParam);
    pOwnLink->Unlock();
  }
}

// The output's layer takes the edge blend only for a compound output, or for geometry 5 while
// registered with the cache. The agent's own set is written in either case.
void CLWPA_LWCorrection::WriteEdgeBlend() {
  const bool toOutput =
      bCompoundOutput != 0 || (bCacheRegistered != 0 && CorrGeomOf(renderParam) == 5);
  if (toOutput && pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      layer->fChanged = kContentGeometryChanged;
      layer->fGeometry = kGeometryRecord;
      // The four values have fixed places in the geometry record: availability as a float,
      // plateau, gradient and gamma. fGeometry marks the array as holding this record.
      layer->geometry[0] = static_cast<float>(edgeBlend.bAvailable);
      layer->geometry[1] = edgeBlend.plateau;
      layer->geometry[2] = edgeBlend.gradient;
      layer->geometry[3] = edgeBlend.gamma;
    } else {
      pOutputLink->DiscardNotify();
    }
    pOutputLink->Unlock();
  }
  if (LockLinkForWrite(pOwnLink) == 1) {
    pOwnLink->Write(kChannelEdgeBlend, &edgeBlend);
    pOwnLink->Unlock();
  }
}

}  // namespace LWRunTimeEnvironement
