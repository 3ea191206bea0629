// The correction agent's interactions with the front end through the GUI relay: the question,
// the adjustment and the closing question, their answers, and the members the front end changes
// while the adjustment is open (warp grid, colours, edge blend, render flags).
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_interaction.h"
#include "core/output/correction/lw_correction_shared.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/display_data_sets.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

}  // namespace

// The open flag goes in as a pointer, so the shared interaction functions set and clear
// bInteractionOpen directly. The bundle is built anew at each call and so carries the links as
// they are at that moment.
SLWCorrectionGui CLWPA_LWCorrection::Gui() {
  return SLWCorrectionGui{this, pOwnLink, pGuiLink, pControlLink, &bInteractionOpen};
}

// Returns 1 with nothing done when the GUI is not wanted, there is no GUI link, or an interaction
// is already open. That last test keeps a repeated step from sending the relay a second request.
int CLWPA_LWCorrection::OnStep(int* error) {
  if (state.vOptions[kOptUseGui] == 0 || pGuiLink == nullptr || bInteractionOpen != 0) return 1;
  return OpenInteraction(state.vOptions[kOptAskFirst] != 0 ? kCorrStepQuestion : kCorrStepAdjust,
                         error);
}

// The relay is asked first. In test image mode with a selection, the output's layer is then set up
// for the adjustment or the closing question. For both questions the member list stays empty,
// since OpenCorrectionInteraction builds their one member itself.
int CLWPA_LWCorrection::OpenInteraction(int32_t step, int* error) {
  CLWDataSet* own = pOwnLink->pDataSet;
  std::vector<SLWGuiDataEntry> members;
  if (step == kCorrStepAdjust) {
    // A member's position in this list is its bit in the changed mask: AdjustmentMembers gives 0
    // to 4, and the one pushed below becomes member 5, bit 0x20. Inserting a member in between
    // would shift the bits that ApplyMemberChanges tests.
    members = AdjustmentMembers(own, pContentSet, state.vOptions[kOptNotifyContent] != 0);
    // Member 5 has two forms, render flags or entries, and ApplyMemberChanges tells them apart by
    // the block's type. In test image mode the render flags come from the control link's data set,
    // and without a control link from the own one.
    if (pControlLink == nullptr) {
      members.push_back(CorrectionMember(kCorrCtrlRenderFlags, own, kChannelRenderParam, true, 10));
    } else if (TestImageMode()) {
      members.push_back(CorrectionMember(kCorrCtrlRenderFlags, pControlLink->pDataSet,
                                         kChannelRenderParam, true, 10));
    } else {
      members.push_back(CorrectionMember(kCorrCtrlEntries, pBigDataLink->pDataSet,
                                         kChannelBigDataEntriesAddress, true, 8));
    }
  }
  if (OpenCorrectionInteraction(Gui(), step, TestImageMode() ? 20 : 1, members, error) != 1) {
    return -1;
  }
  if (TestImageMode() && HasSelection() && pOutputLink != nullptr && step != kCorrStepQuestion &&
      LockLinkForWrite(pOutputLink) == 1) {
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
      // The discard comes before the unlock, so that releasing the link does not announce a layer
      // that was not changed.
      pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
      return Fail(error, kErrCorrNoContentLayer);
    }
    const float subRect[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(layer->subRect, subRect, sizeof(subRect));
    layer->fChanged = kContentImageChanged;
    layer->bDelivered = 0;
    // The adjustment loads the test pattern into the layer's own image and shows it as planes. The
    // closing question resets the source to 0 instead, and needs no pattern.
    if (step == kCorrStepAdjust) {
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
  CloseCorrectionInteraction(Gui());
}

// Changed members and a following step do not come together: the changed bits are set while the
// adjustment is still open, and next is set by an answer that closes it. An answer of 0, finished,
// goes to the caller unchanged.
int CLWPA_LWCorrection::InteractionChanged(int* error) {
  uint32_t changed = 0;
  int32_t next = 0;
  CorrectionMemberBlocks blocks = {};
  const bool askClosing = TestImageMode() && state.vOptions[kOptAskLast] != 0;
  // This call releases the GUI link on each of its paths, so the writes to the own, output and big
  // data links below run without it being held.
  const int answered =
      CorrectionInteractionChanged(Gui(), askClosing, &changed, blocks, &next, error);
  if (changed != 0) ApplyMemberChanges(changed, blocks, error);
  // Each block is freed whether or not its bit was set or its change was taken, so
  // ApplyMemberChanges must not keep pointers into them.
  for (lw::SLWUMA_GUICtrlData& block : blocks) block.Free();
  if (answered == 1 && next != 0) return OpenInteraction(next, error);
  return answered;
}

// Each bit is handled on its own, and a block that is empty, of another type or not convertible is
// passed over without failing the others. The result is 1 in each case. Bit 0x02 is missing here
// because ReadChangedMembers has already cleared it.
int CLWPA_LWCorrection::ApplyMemberChanges(uint32_t changed, CorrectionMemberBlocks& blocks,
                                           int* error) {
  if ((changed & 0x01) != 0 && blocks[0].type != 0) {
    // With geometry 5 and the 0x100 bit, the block is not converted: grid stays as it is and is
    // applied again.
    if (CorrGeomOf(renderParam) == 5 && (ExtCalibOf(renderParam) & 0x100) != 0) {
      ApplyGrid(false, false, 1, false, false);
    } else {
      int32_t mode = 0, unchanged = 0;
      if (lw::CtrlDataToWarpGrid(&mode, &grid, &unchanged, &blocks[0]) == 1) {
        const int32_t show = renderParam.tMode;
        // The last argument needs both a show value of 3, 4 or 5 and a grid mode other than 0 and
        // 1. For example, tMode 4 with mode 2 gives true, while tMode 4 with mode 1 gives false.
        ApplyGrid(bHandlesOn != 0, unchanged != 0, 1, true,
                  (show == 3 || show == 4 || show == 5) && mode != 0 && mode != 1);
      }
    }
  }
  if ((changed & 0x04) != 0 && blocks[2].type != 0) {
    // The conversion starts from the values in force, and the colour factors alone are taken back.
    // Whatever else it alters in requestedParam does not reach renderParam here.
    requestedParam = renderParam;
    if (lw::ApplyColorAdjustCtrlData(&blocks[2], &requestedParam) == 1) {
      renderParam.colorFactors = requestedParam.colorFactors;
      WriteContentParams();
    }
  }
  if ((changed & 0x08) != 0 && blocks[3].type == kCorrCtrlEdgeBlend && blocks[3].workSize >= 12) {
    // Starts as unchanged, so the edge blend is written out just when the conversion reports a
    // real change.
    int32_t unchanged = 1;
    if (lw::CtrlDataToEdgeBlend(&edgeBlend, &blocks[3], &unchanged) == 1 && unchanged == 0) {
      WriteEdgeBlend();
    }
  }
  // The conversion stands before the compound test, so displayEntries takes the edit even when the
  // output is not compound. Just the merge into the data sets depends on a compound output and
  // pending bits.
  if ((changed & 0x10) != 0 && blocks[4].type == kCorrCtrlEntries &&
      lw::CtrlDataToCorrections(&displayEntries, nullptr, &blocks[4], 0) == 1 &&
      bCompoundOutput != 0 && lw::CorrectionPendingUnion(&displayEntries) != 0) {
    MergeDisplayEntries();
  }
  if ((changed & 0x20) != 0 && blocks[5].type == kCorrCtrlEntries &&
      lw::CtrlDataToCorrections(&maskEntries, nullptr, &blocks[5], 0) == 1) {
    MaskChanged();
  }
  if ((changed & 0x20) != 0 && blocks[5].type == kCorrCtrlRenderFlags) {
    requestedParam = renderParam;
    if (lw::ApplyColorAdjustCtrlData(&blocks[5], &requestedParam) == 1) {
      // The feature flags come from the calibration and the show in force, replacing what the
      // conversion left there. They must be set before ControlChanged runs.
      requestedParam.fFeatures = GuiRenderFlags(requestedParam, calibFlags, renderParam.tMode);
      if (ControlChanged(true, error) == 1 && pControlLink != nullptr &&
          LockLinkForWrite(pControlLink) == 1) {
        // The values in force, not the requested ones, go back to the control data set, so that it
        // shows what was really taken.
        pControlLink->Write(kChannelRenderParam, &renderParam);
        pControlLink->Unlock();
      }
    }
  }
  return 1;
}

// The two links are locked one after the other, never together. The pending bits are committed
// last because both merges need them; committing earlier would leave the second list without the
// change.
void CLWPA_LWCorrection::MergeDisplayEntries() {
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    MergeEntriesInto(pOutputLink, kChannelCorrectionEntriesAddress, &displayEntries);
    pOutputLink->Unlock();
  }
  if (LockLinkForWrite(pOwnLink) == 1) {
    MergeEntriesInto(pOwnLink, kChannelCorrectionEntriesAddress, &displayEntries);
    pOwnLink->Unlock();
  }
  lw::CommitCorrectionFlags(&displayEntries);
}

void CLWPA_LWCorrection::MaskChanged() {
  lw::SLWMaskLayer* entry = lw::FirstPendingCorrection(&maskEntries);
  if (entry == nullptr) return;
  // Kept in a copy because the bits decide several later steps, down to what the layer is told.
  const uint32_t pending = entry->changeBits;
  if (LockLinkForWrite(pBigDataLink) == 1) {
    MergeEntriesInto(pBigDataLink, kChannelBigDataEntriesAddress, &maskEntries);
    pBigDataLink->Unlock();
  }
  // A mask with definition points is drawn as the mask picture while it is edited. The mask's
  // own change bit says it was edited (the image bit only names a new picture).
  bool switched = false;
  const bool editable = (entry->mask._fKindOf & 0x01) != 0;
  if ((pending & lw::kLayerChangedMask) != 0 && editable) {
    // The old show is saved just on entering the mask picture. With tMode 3, the first point saves
    // 3 and sets 6; further points find 6 and leave savedShow alone; removing the last point
    // brings back 3.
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
    // After ShowSelection has put its requests into the layer, the layer is read through the
    // address channel, because reading it for edit would start from no requests. Without a new
    // picture the edit channel is right, as old requests must not remain.
    if (((pending & lw::kLayerChangedMask) != 0 || switched) &&
        pOutputLink->Read(shown ? kChannelCalibStateAAddress : kChannelCalibStateAEdit, &layer) ==
            1 &&
        layer != nullptr) {
      // A layer that cannot take its mask tells the output nothing.
      notify = (pending & lw::kLayerChangedMask) != 0
                   ? lw::SLWMask::Assign(&layer->mask, &entry->mask) == 1
                   : lw::SLWMask::Init(&layer->mask, entry->width, entry->height, 1, 1) == 1;
      if (notify) {
        // The bit is added rather than assigned, so that requests ShowSelection made in the same
        // write survive.
        layer->fChanged |= kContentGeometryChanged;
        layer->fGeometry = kGeometryMask;
      }
    }
    // The output is still told when the mask failed but a new picture was shown; otherwise it
    // would miss that picture.
    if (!notify && !shown) pOutputLink->DiscardNotify();
    pOutputLink->Unlock();
  }
  lw::CommitCorrectionFlags(&maskEntries);
  // Posted after the output link is released, so the render does not run inside this write.
  if (render) PostSelf(kCorrMsgRenderNow, nullptr);
}

void CLWPA_LWCorrection::WriteContentParams() {
  if (pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      layer->colorFactors = renderParam.colorFactors;
      // A show of 1 adds bit 0x100 to the flags in force: flags of 0x05 give 0x105.
      layer->fContent = FlagsInForce(renderParam) | (renderParam.tMode == 1 ? 0x100u : 0u);
      layer->fChanged = kContentParamsChanged;
    } else {
      pOutputLink->DiscardNotify();
    }
    pOutputLink->Unlock();
  }
  // The own data set is written even when the output could not be, so its readers, the
  // adjustment's members among them, see the current values.
  if (LockLinkForWrite(pOwnLink) == 1) {
    pOwnLink->Write(kChannelRenderParam, &renderParam);
    pOwnLink->Unlock();
  }
}

// The output gets the record for a compound output, or for geometry 5 while registered with the
// cache. In other cases just the own data set changes.
void CLWPA_LWCorrection::WriteEdgeBlend() {
  const bool toOutput =
      bCompoundOutput != 0 || (bCacheRegistered != 0 && CorrGeomOf(renderParam) == 5);
  if (toOutput && pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      layer->fChanged = kContentGeometryChanged;
      layer->fGeometry = kGeometryRecord;
      // The order of these four floats is the layout that goes with kGeometryRecord, so whoever
      // reads the record must use the same order.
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
