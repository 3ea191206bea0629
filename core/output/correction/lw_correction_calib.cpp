// The correction agent's copy of its calibration: chosen from "MANAGE_ABSRESOURCE" by the compound
// index of the render parameters (and the compound that holds it, for compound levels 3 and 4),
// copied into the agent and its data sets, followed through list changes, and written back.
#include <cstring>
#include <new>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/correction/lw_correction_grid_picture.h"
#include "core/output/display/agent_link_helpers.h"
#include "core/output/display/display_data_sets.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

using output_links::Fail;

// Bits of fExtCalib as this code tests them. A record with 0x2 or 0x800 set is a compound, so
// kExtCompound is 0x802. 0x1 marks a record that belongs to a compound without being one itself.
constexpr uint32_t kExtDisplayCompound = 0x2;
constexpr uint32_t kExtSuperCompound = 0x800;
constexpr uint32_t kExtMember = 0x1;
constexpr uint32_t kExtCompound = kExtDisplayCompound | kExtSuperCompound;

bool IsCompound(const lw::SLWMethDesc& method) {
  return (method.fExtCalib & kExtCompound) != 0;
}

// The compound id of a summary for the compound level.
int32_t CompoundIdFor(const lw::SLWCalibCompound& summary, int32_t level) {
  // The 0x800 test comes first because such a record has an id at level 4 only. With fExtCalib
  // 0x802 at level 3 the result is -1, although the 0x2 bit alone would have given compoundID.
  // Below it, a record with neither 0x2 nor 0x1 belongs to no compound, and a level other than 3
  // or 4 gives -1 as well.
  const uint32_t ext = summary.MethDesc.fExtCalib;
  if ((ext & kExtSuperCompound) != 0) return level == 4 ? summary.superCompoundID : -1;
  if ((ext & (kExtDisplayCompound | kExtMember)) == 0) return -1;
  if (level == 3) return summary.compoundID;
  if (level == 4) return summary.superCompoundID;
  return -1;
}

// Returns the record itself and not a copy: WriteBack changes the stored calibration through this
// pointer. Null means that the read for this index failed, so callers test the result before using
// it.
lw::SLWCalibData* RecordAt(CLWInterOb* resources, int32_t index) {
  SLWCalibEntryAccess access;
  access.index = index;
  if (resources->Read(kChannelCalibEntryAddress, &access) != 1) return nullptr;
  return access.pRecord;
}

// The reference image of the adjustment and the plane to show of it.
struct Reference {
  const lw::SLWImage* image = nullptr;
  int32_t plane = 0;
  bool descriptorOnly = false;
};

// The choice follows the colour correction first and the geometry second. For colours 0 and 1 it
// is the record's own picture, plane 1, or plane 0 when the calibration comes from a compound. For
// colour 3 with geometry 5 it is the compound's picture, but only while the compound's output is
// in use. With descriptorOnly the black image stays chosen, so that its size is announced and no
// pixels are copied.
Reference ChooseReference(const lw::SLWCalibData& record, const lw::SLWCalibData* compound,
                          bool fromCompound, bool compoundOutput, int32_t corrColor,
                          int32_t corrGeom, const lw::SLWImage* black) {
  Reference r;
  r.image = black;
  if (corrColor < 0) return r;
  if (corrColor <= 1) {
    r.image = &record.PrjBmp;
    r.plane = fromCompound ? 0 : 1;
  } else if (corrColor == 2) {
    // Without bit 0x01 the black image set at the top stays the reference.
    if ((record.MethDesc.fExtCorrColor & 0x01) != 0) r.image = &record.PrjBmp;
  } else if (corrColor == 3) {
    if (corrGeom == 3) {
      r.image = &record.PrjBmp;
    } else if (corrGeom == 5 && compoundOutput && compound != nullptr) {
      r.image = &compound->PrjBmp;
    } else {
      r.descriptorOnly = true;
    }
  } else {
    r.descriptorOnly = true;
  }
  return r;
}

}  // namespace

void CLWPA_LWCorrection::DropCompoundOutput() {
  if (pCompoundLink != nullptr) {
    // The output falls back to the plain display before the compound's link goes away, so
    // pOutputLink does not keep pointing at a removed link.
    if (pOutputLink == pCompoundLink) pOutputLink = pDisplayLink;
    CLWInterOb* link = pCompoundLink;
    pCompoundLink = nullptr;
    int error = 0;
    links.RemoveLink(&link, timeout, &error);
  }
  idCompoundSet = -1;
  bCompoundOutput = 0;
  CompoundInUseOf(renderParam) = 0;
}

// Returns 1 when a calibration was loaded, 0 when the agent fell back to the identity, and -1 when
// the own data set could not be written. CalibListChanged calls this while it still holds the
// resource data set, because the record pointers obtained here are used down to the conversion of
// the reference image.
int CLWPA_LWCorrection::LoadCalibration() {
  // Each load starts from the plain display. A compound link that is still wanted is put back as
  // the output further down, once the calibration has been taken over.
  pOutputLink = pDisplayLink;
  selectedResId = -1;
  bCompoundOutput = 0;
  const int32_t index = renderParam.iCalibSet;
  lw::SLWCalibData* record =
      index >= 0 && index < compounds.count ? RecordAt(pResourceLink, index) : nullptr;
  if (record == nullptr) {
    DropCompoundOutput();
    return ResetToIdentity();
  }
  const lw::SLWCalibCompound& summary = compounds.data[index];
  const int32_t level = state.tCalibSetKind;
  const int32_t compoundId = CompoundIdFor(summary, level);
  const bool selfCompound = IsCompound(record->MethDesc);
  int32_t compoundIndex = -1;
  // A selected compound is its own compound. A member has to look for the entry that carries its
  // compound id at this level, and compoundIndex stays -1 when the list holds none.
  if (compoundId >= 0) {
    if (selfCompound) {
      compoundIndex = index;
    } else {
      lw::FindCalibSet(&compoundIndex, &compounds, compoundId, level);
    }
  }
  const int32_t outputId = compoundIndex >= 0 ? compounds.data[compoundIndex].uidCompoundDS : -1;
  if (outputId >= 0) {
    // A link to another compound's output is dropped first. If the id is the same, the running
    // link is kept, so reloading the same compound does not connect again.
    if (pCompoundLink != nullptr && idCompoundSet != outputId) DropCompoundOutput();
    if (pCompoundLink == nullptr) {
      int linkError = 0;
      // Stays 0 when either the link or its start fails. Both cases then end in
      // DropCompoundOutput, which also removes a link that was made but could not be started.
      int32_t started = 0;
      if (output_links::LinkById(this, outputId, 0, &pCompoundLink, &linkError) == 1) {
        int startError = 0;
        started = pCompoundLink->Start(&startError) == 1 ? 1 : 0;
        // The new link follows the agent's own state: it is activated here only if the agent is
        // active already.
        if (started == 1 && LoadActivity() == kActivityActive) pCompoundLink->Activate();
      }
      if (started == 1) {
        idCompoundSet = outputId;
      } else {
        DropCompoundOutput();
      }
    }
  } else {
    DropCompoundOutput();
  }
  lw::SLWCalibData* compound = nullptr;
  if (!selfCompound) {
    if (compoundIndex >= 0) compound = RecordAt(pResourceLink, compoundIndex);
    // This id finds the member again after the list has changed, when its index may be a different
    // one. For a compound selectedResId stays at -1, and FindSelection then goes by the compound
    // id.
    selectedResId = record->PrjInfo.resID >= 0 ? record->PrjInfo.resID : -1;
  }
  // The compound's calibration wins over the member's own. For a member at index 4 whose compound
  // is at index 0, grid, colours, edge blend and masks come from record 0. Without a compound
  // record they come from record 4.
  lw::SLWCalibData* source = selfCompound ? record : (compound != nullptr ? compound : record);
  const bool fromCompound = source != record || selfCompound;
  lw::SLWWarpGrid::Assign(&grid, &source->VCDef);
  renderParam.colorFactors = source->colorAdjustment;
  CorrColorOf(renderParam) = source->MethDesc.tCorrColor;
  CorrGeomOf(renderParam) = source->MethDesc.tCorrGeom;
  ExtCalibOf(renderParam) = static_cast<int32_t>(source->MethDesc.fExtCalib);
  edgeBlend = source->EdgeBlend;
  CompoundInUseOf(renderParam) = fromCompound && IsCompound(source->MethDesc) ? 1 : 0;
  // Both lists are emptied before they are filled, so no entries of the previous calibration
  // remain. displayEntries is filled from a compound only and stays empty for a single display.
  lw::FreeMaskLayerList(&displayEntries);
  if (IsCompound(source->MethDesc)) lw::CorrectionsFromCalibData(source, &displayEntries);
  lw::FreeMaskLayerList(&maskEntries);
  // A calibration whose masks cannot be taken over is not used in part: the compound output and
  // the selection id are given up, and the identity replaces what was assigned above.
  if (lw::CorrectionFromCalibData(&maskEntries, source) < 0) {
    DropCompoundOutput();
    selectedResId = -1;
    return ResetToIdentity();
  }
  grid.bAsGUIDefault = 1;
  grid.bVolatileState = 0;
  grid.bPrjAlignedWS = (FlagsInForce(renderParam) & 0x02) != 0 ? 1 : 0;
  // This has to come before ChooseReference, which takes the compound's picture only if
  // bCompoundOutput is set.
  if (pCompoundLink != nullptr) {
    pOutputLink = pCompoundLink;
    bCompoundOutput = 1;
  }
  if (LockLinkForWrite(pOwnLink) != 1) return -1;
  const Reference ref =
      ChooseReference(*record, compound, fromCompound, bCompoundOutput != 0,
                      CorrColorOf(renderParam), CorrGeomOf(renderParam), &blackFrame);
  lw::SLWImageDesc desc;
  const lw::SLWImageDesc& shown = ref.image->desc;
  // The own image takes the size of the reference but is in BGR24, whatever format the reference
  // has. A reference without a positive size leaves the descriptor at its initial state.
  if (shown.Width > 0 && shown.Height > 0) {
    lw::SLWImageDesc::Set(&desc, nullptr, shown.Width, shown.Height, lw::LW_PF_BGR24, 1, 0, 0, 0);
  }
  pOwnLink->Write(kChannelImageDescriptor, &desc);
  lw::SLWImageBuffer* target = nullptr;
  const lw::SLWImageBuffer* plane =
      ref.descriptorOnly ? nullptr : lw::SLWImage::GetPlane(ref.image, ref.plane);
  // The plane is checked against its descriptor before the conversion reads it, because
  // ConvertImage takes the layout of the source bytes from that descriptor. The target is fetched
  // after the new descriptor was written, and desc tells the conversion what to produce in it.
  if (plane != nullptr && pOwnLink->Read(kChannelImagePlane, &target) == 1 && target != nullptr &&
      lw::PlaneMatchesDesc(shown, plane)) {
    lw::ConvertImage(&desc, target, plane->data, &shown);
  }
  pOwnLink->Write(kChannelWarpGrid, &grid);
  pOwnLink->Write(kChannelRenderParam, &renderParam);
  pOwnLink->Write(kChannelEdgeBlend, &edgeBlend);
  pOwnLink->Write(kChannelCorrectionEntries, &displayEntries);
  pOwnLink->Unlock();
  // The masks live in a data set of their own, which is locked only after the own one is released.
  // A failed write there withdraws the notification but does not change the result.
  if (LockLinkForWrite(pBigDataLink) == 1) {
    if (pBigDataLink->Write(kChannelBigDataEntries, &maskEntries) != 1) {
      pBigDataLink->DiscardNotify();
    }
    pBigDataLink->Unlock();
  }
  return 1;
}

// Returns 0 when the identity is in place and -1 when the own data set could not be locked or
// written. LoadCalibration passes this on, so its callers can tell a fallback (0) from a loaded
// calibration (1).
int CLWPA_LWCorrection::ResetToIdentity() {
  if (LockLinkForWrite(pOwnLink) != 1) return -1;
  float ratio = 1.0f;
  bool imageCopied = false;
  // A content set that is started and can be locked has to deliver its picture, otherwise the
  // reset fails with -1. Only when there is no such set, or its lock is not obtained within the
  // timeout, does the 256 by 256 descriptor below take its place.
  if (pContentSet != nullptr && pContentSet->IsStarted() &&
      pContentSet->Lock(false, this, timeout) == 1) {
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* source = nullptr;
    lw::SLWImageBuffer* target = nullptr;
    const bool read = pContentSet->ReadLocked(this, kChannelImageDescriptor, &desc) == 1 &&
                      pContentSet->ReadLocked(this, kChannelImagePlane, &source) == 1;
    // A plane that does not hold what its descriptor says is not copied: the own image would
    // describe bytes it does not have.
    if (read && lw::PlaneMatchesDesc(desc, source) &&
        pOwnLink->Write(kChannelImageDescriptor, &desc) == 1 &&
        pOwnLink->Read(kChannelImagePlane, &target) == 1 && target != nullptr &&
        source != nullptr && lw::SLWImageBuffer::CopyFrom(target, source) == 1) {
      imageCopied = true;
      // The ratio shapes the regular grid below: a picture of 1920 by 1080 gives about 1.78.
      // Without a copied picture it stays 1.0, which fits the square 256 by 256 descriptor. The
      // height test keeps a zero out of the division.
      ratio = desc.Height >= 1 ? static_cast<float>(desc.Width) / desc.Height : 1.0f;
    }
    CLWDataSet::UnlockAndNotify(this, pContentSet, nullptr, false);
    if (!imageCopied) {
      pOwnLink->DiscardNotify();
      pOwnLink->Unlock();
      return -1;
    }
  }
  if (!imageCopied) {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, 256, 256, lw::LW_PF_BGR24, 1, 0, 0, 0);
    pOwnLink->Write(kChannelImageDescriptor, &desc);
  }
  lw::SLWWarpGrid::InitRegular(&grid, ratio, lw::kGridTopoRegular,
                               static_cast<uint32_t>(tGridInterpolate), 2, 2);
  grid.bVolatileState = 0;
  grid.bAsGUIDefault = 1;
  renderParam.ResetColorFactors();
  edgeBlend.SetDefaults();
  lw::FreeMaskLayerList(&displayEntries);
  lw::FreeMaskLayerList(&maskEntries);
  // The chain stops at the first write that fails. The notification is then discarded, so that
  // readers are not told of a set that is only partly new.
  const bool written = pOwnLink->Write(kChannelWarpGrid, &grid) == 1 &&
                       pOwnLink->Write(kChannelRenderParam, &renderParam) == 1 &&
                       pOwnLink->Write(kChannelEdgeBlend, &edgeBlend) == 1 &&
                       pOwnLink->Write(kChannelCorrectionEntries, &displayEntries) == 1;
  if (!written) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  if (!written) return -1;
  if (LockLinkForWrite(pBigDataLink) == 1) {
    pBigDataLink->Write(kChannelBigDataEntries, nullptr);
    pBigDataLink->Unlock();
  }
  return 0;
}

namespace {

// The render flags a calibration asks for when no control data set names them.
uint32_t DefaultFlags(const lw::SLWCalibCompound& summary, bool compoundOutput) {
  // The flags depend on colour, then geometry, then the output. The values 0xB7 and 0xF7 differ in
  // bit 0x40 alone, which is set for a compound output. Colour 3 with geometry 5 on a single
  // display therefore gives 0xB7, geometry 4 gives 0x83 on either output, and a colour outside 0
  // to 3 gives no flags.
  const int32_t color = summary.MethDesc.tCorrColor;
  const int32_t geom = summary.MethDesc.tCorrGeom;
  if (color == 0 || color == 1) {
    if (summary.CamInfo.resID == 0x7FFFFFFF && !compoundOutput) return 0x81;
    return compoundOutput ? 0xF7 : 0xB7;
  }
  if (color == 2) return 0x81;
  if (color == 3) {
    if (geom == 3 || geom == 4) return 0x83;
    if (geom == 5) return compoundOutput ? 0xF7 : 0xB7;
    return 0xA9;
  }
  return 0;
}

}  // namespace

// Finds the current selection in the list as it is now, either by compound id or by the remembered
// resID. The caller reads the new list first and passes an id that it took from the old one.
int32_t CLWPA_LWCorrection::FindSelection(bool compoundSelected, int32_t compoundId) const {
  int32_t found = -1;
  if (bCompoundOutput != 0 && compoundSelected) {
    lw::FindCalibSet(&found, &compounds, compoundId, state.tCalibSetKind);
    return found;
  }
  // The test of selectedResId keeps the search from running without a remembered display: with -1
  // it would otherwise match entries whose own resID is -1. Compounds are skipped, since the id
  // was remembered for a single display.
  for (int32_t i = 0; i < compounds.count && selectedResId >= 0; ++i) {
    if (compounds.data[i].PrjInfo.resID == selectedResId &&
        !IsCompound(compounds.data[i].MethDesc)) {
      return i;
    }
  }
  return -1;
}

// Expects the resource data set to be locked already and unlocks it on each way out. Returns 1
// when nothing had to be loaded, -1 when the selection is gone or the output could not be updated,
// and otherwise the result of LoadCalibration.
int CLWPA_LWCorrection::CalibListChanged(int* error) {
  (void)error;
  bool remembered = false;
  uint64_t stamp = 0;
  int32_t compoundId = -1;
  bool compoundSelected = false;
  const int32_t level = state.tCalibSetKind;
  // Stamp, compound id and kind are taken before the next read replaces the list, because
  // iCalibSet is an index into the old list. If an entry is inserted in front, a display at index
  // 2 moves to 3 and can only be found by its id.
  if (HasSelection() && renderParam.iCalibSet >= 0 && renderParam.iCalibSet < compounds.count) {
    const lw::SLWCalibCompound& summary = compounds.data[renderParam.iCalibSet];
    stamp = summary.timeStamp;
    compoundId = CompoundIdFor(summary, level);
    compoundSelected = IsCompound(summary.MethDesc);
    remembered = true;
  }
  pResourceLink->Read(kChannelCalibCompounds, &compounds);
  if (!remembered) {
    pResourceLink->Unlock();
    resultWord = 0;
    return 1;
  }
  const int32_t found = FindSelection(compoundSelected, compoundId);
  if (found < 0) {
    pResourceLink->Unlock();
    DropCompoundOutput();
    selectedResId = -1;
    // With a control data set the index is cleared as well. Without one it keeps its old value.
    if (pControlLink != nullptr) renderParam.iCalibSet = -1;
    return -1;
  }
  // With a compound output the compound itself is the selection from now on.
  int32_t compoundIndex = -1;
  if (bCompoundOutput != 0 && compoundId >= 0) {
    lw::FindCalibSet(&compoundIndex, &compounds, compoundId, level);
  }
  renderParam.iCalibSet = compoundIndex >= 0 ? compoundIndex : found;
  // An equal time stamp means that the entry has at most moved, so the corrected index is enough
  // and the calibration is not loaded again.
  if (compounds.data[found].timeStamp == stamp) {
    pResourceLink->Unlock();
    return 1;
  }
  // Without a control data set nothing else supplies the flags, so they follow the new
  // calibration, and calibFlags keeps the same value.
  if (pControlLink == nullptr) {
    const lw::SLWCalibCompound& summary = compounds.data[found];
    CorrColorOf(renderParam) = summary.MethDesc.tCorrColor;
    CorrGeomOf(renderParam) = summary.MethDesc.tCorrGeom;
    ExtCalibOf(renderParam) = static_cast<int32_t>(summary.MethDesc.fExtCalib);
    renderParam.fFeatures = DefaultFlags(summary, bCompoundOutput != 0);
    calibFlags = renderParam.fFeatures;
    renderParam.iModeValue = summary.MethDesc.bKeepCntRatio;
  }
  const int loaded = LoadCalibration();
  pResourceLink->Unlock();
  if (bInteractionOpen != 0 && pGuiLink != nullptr && pGuiLink->pDataSetOwner != nullptr) {
    CLWAgent::PostMessage(pGuiLink->pDataSetOwner, 71, 0, nullptr, timeout);
  }
  const int32_t show = renderParam.tMode;
  // The rest is needed only where the output shows something drawn from the grid: the handles, or
  // the grid picture of modes 3 and 4. Other modes leave the output untouched here.
  if (pOutputLink != nullptr && (bHandlesOn != 0 || show == 3 || show == 4)) {
    if (LockLinkForWrite(pOutputLink) != 1) return -1;
    ClearCompoundStatus(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) != 1 || layer == nullptr) {
      pOutputLink->DiscardNotify();
      pOutputLink->Unlock();
      return -1;
    }
    layer->fChanged = 0;
    // The handles belong to the old grid and are built anew. If loading, building or writing fails
    // they are switched off, and the layer gets the plain flags and colour factors instead.
    if (bHandlesOn != 0 && (loaded < 0 || !BuildHandles() || WriteGridLayer() != 1)) {
      SwitchHandlesOff(pOutputLink);
      layer->fChanged = kContentParamsChanged;
      layer->fContent = FlagsInForce(renderParam);
      layer->colorFactors = renderParam.colorFactors;
    }
    if (show == 3 || show == 4) {
      // The bit is added rather than assigned, so a parameter change noted just above is kept.
      layer->fChanged |= kContentImageChanged;
      layer->tSource = kContentSourcePlanes;
      lw::DrawGridPicture(grid, OutputWidth(), OutputHeight(), show == 4, &layer->image);
    }
    pOutputLink->Unlock();
  }
  return loaded;
}

// A missing selection is reported through error while the result is still 1. Failures after that
// go through Fail, and success sets error to 0.
int CLWPA_LWCorrection::WriteBack(int* error) {
  const int32_t index = renderParam.iCalibSet;
  if (!HasSelection() || index < 0 || index >= compounds.count) {
    if (error != nullptr) *error = kErrCorrBadRequest;
    return 1;
  }
  if (LockLinkForWrite(pResourceLink) != 1) return Fail(error, kErrCorrNotLockable);
  const auto refuse = [&](int number) {
    pResourceLink->DiscardNotify();
    pResourceLink->Unlock();
    return Fail(error, number);
  };
  // With a compound output the agent edits the compound's correction, also when a member display
  // is selected: that is where it goes back, never over the member's own grid.
  const bool memberSelected = !IsCompound(compounds.data[index].MethDesc);
  const bool compoundSelected = !memberSelected || bCompoundOutput != 0;
  // Worked out from the old list, since index is no longer valid once the next line has read the
  // new one.
  const int32_t compoundId = CompoundIdFor(compounds.data[index], state.tCalibSetKind);
  pResourceLink->Read(kChannelCalibCompounds, &compounds);
  const int32_t target = FindSelection(compoundSelected, compoundId);
  if (target < 0) {
    selectedResId = -1;
    if (pControlLink != nullptr) renderParam.iCalibSet = -1;
    return refuse(kErrCorrGone);
  }
  // The selection itself stays the member where a member was selected.
  const int32_t member = memberSelected && compoundSelected ? FindSelection(false, -1) : -1;
  renderParam.iCalibSet = member >= 0 ? member : target;
  lw::SLWCalibData* record = RecordAt(pResourceLink, target);
  if (record == nullptr) return refuse(kErrCorrRecordMissing);
  // Room for the grid's points first: a copy that runs out of memory half-way would leave the
  // record a header that does not match its points.
  lw::SLWGridEntryArray& stored = record->VCDef.points;
  try {
    if (stored.capacity < static_cast<uint32_t>(grid.points.count) &&
        stored.Reserve(static_cast<uint32_t>(grid.points.count), true) != 1) {
      return refuse(kErrCorrRecordMissing);
    }
  } catch (const std::bad_alloc&) {
    return refuse(kErrCorrRecordMissing);
  }
  // Cleared in the agent's own grid before the copy, so the stored points and the agent's points
  // both have fUse at 0.
  for (int32_t i = 0; i < grid.points.count; ++i) grid.points.data[i].fUse = 0;
  const bool gridCopied = lw::SLWWarpGrid::Assign(&record->VCDef, &grid) == 1;
  record->colorAdjustment = renderParam.colorFactors;
  // Without a compound output the record keeps the edge blend and the corrections it has.
  if (bCompoundOutput != 0) {
    record->EdgeBlend = edgeBlend;
    lw::WriteBackCorrections(record, &displayEntries);
  }
  if (pControlLink == nullptr || TestImageMode()) {
    record->MethDesc.fDefRenderFeature = renderParam.fFeaturesAvail;
    record->MethDesc.bKeepCntRatio = renderParam.iModeValue;
    if (TestImageMode()) {
      lwos::FILETIME now{};
      lwos::GetSystemTimeAsFileTime(&now);
      // The two 32-bit halves make one 64-bit stamp: high 1 and low 5 give 4294967301.
      // CalibListChanged compares such stamps to decide whether a calibration has to be loaded
      // again.
      record->timeStamp = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    }
  }
  lw::SLWMaskLayer* first = maskEntries.head;
  // The mask goes back only if it is marked as changed. The mark is cleared after the copy has
  // succeeded, so a failed copy leaves it set for the next attempt.
  if (first != nullptr && (first->stateBits & lw::kLayerStateMask) != 0) {
    if (lw::SLWMask::Assign(&record->PrjMask, &first->mask) != 1) {
      return refuse(kErrCorrRecordMissing);
    }
    first->stateBits &= ~lw::kLayerStateMask;
    record->PrjMask.state = 0;
  }
  if (!gridCopied) return refuse(kErrCorrRecordMissing);
  pResourceLink->Unlock();
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
