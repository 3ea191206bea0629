/*
 * Resets and deep-copies the calibration records and their parts: masks, display nodes, correction
 * entries, camera parameters, content-space conversions and step records. Larger records are built
 * from the smaller ones, so SLWCalibData clears and copies through the functions of its parts, and
 * images go through CopyImageWhole. Functions that return a result give 1 for success and 0 for
 * refused arguments or a failed copy; the two that build images from sizes give -1 when that
 * fails. Copying a record onto itself returns 1 without touching it. A copy that fails midway may
 * leave the destination partly changed, except for step records, which are cleared. IsComplete
 * decides from the method description which parts a record needs.
 */
#include "core/imaging/records/calib_records.h"

#include <cstring>
#include <new>

#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/base/time_stamp.h"

namespace lw {

namespace {

// Deep copy of an image (descriptor, time stamp, planes); false when a plane could not be
// copied (a failed plane copy leaves a null entry behind).
bool CopyImageWhole(SLWImage* destination, const SLWImage* source) {
  // CopyImage takes the source first, the reverse of this helper's own parameter order. It has to
  // succeed before the loop, which indexes the destination's planes with the source's count.
  if (CopyImage(source, destination) != 1) return false;
  for (int32_t i = 0; i < source->planes.count; ++i) {
    // A slot that is empty in the source may be empty in the copy as well; only a difference
    // between the two counts as a failure.
    if ((source->planes.data[i] != nullptr) != (destination->planes.data[i] != nullptr)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SLWMask

void SLWMask::Clear(SLWMask* mask) {
  if (mask == nullptr) return;
  SLWImage::Reset(&mask->MaskBmp);
  mask->MaskDef.Reserve(0, false);
  mask->state = 0;
  mask->changeBits = 0;
  mask->_ViewW = 0;
  mask->_ViewH = 0;
  mask->_fKindOf = 0;
}

// Clears the mask, then stores the view size and, on request, makes a white bitmap of the view's
// proportions. Gives 0 for a null mask and -1 when the bitmap cannot be made, in which case the
// mask stays cleared. A width or height of 0 or less simply means no bitmap and still gives 1.
int SLWMask::Init(SLWMask* mask, int32_t w, int32_t h, int setKind, int withBitmap) {
  if (mask == nullptr) return 0;
  Clear(mask);
  if (withBitmap && w > 0 && h > 0) {
    // The bitmap is 128 lines high and keeps the view's aspect ratio: 1920 x 1080 gives 1.7778 *
    // 128 = 227.56, cut to 227 pixels.
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    const double width = static_cast<double>(ratio) * 128.0;
    // A view so wide that the bitmap would not fit 32-bit byte counts cannot get one.
    if (width >= 16777212.0) return -1;
    const int32_t bitmapW = static_cast<int32_t>(width);
    // A very narrow view can round down to nothing: 1 x 200 gives 0.64, so 0 pixels. The mask then
    // has no bitmap, but Init goes on and succeeds.
    if (bitmapW > 0) {
      SLWImageDesc desc;
      if (!SLWImageDesc::Set(&desc, nullptr, bitmapW, 128, 2, 1, 0, 0, 0) ||
          SLWImage::Create(&mask->MaskBmp, &desc, 0) != 1) {
        Clear(mask);
        return -1;
      }
      SLWImageBuffer* plane = SLWImage::GetFirstPlane(&mask->MaskBmp);
      // Filling the bytes does not mark the plane as filled; the state has to be set separately.
      std::memset(plane->data, 255, plane->size);
      plane->state = 1;
    }
  }
  // Negative sizes are stored as 0.
  mask->_ViewW = w > 0 ? w : 0;
  mask->_ViewH = h > 0 ? h : 0;
  if (setKind) mask->_fKindOf |= 1;
  return 1;
}

// A null source is refused here, while Assign takes it as a request to clear. The plain fields are
// copied before the bitmap and the definition, so a result of 0 can leave new flags and view size
// beside old or partial contents.
int SLWMask::CopyFrom(SLWMask* destination, const SLWMask* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->state = source->state;
  destination->changeBits = source->changeBits;
  destination->_ViewW = source->_ViewW;
  destination->_ViewH = source->_ViewH;
  destination->_fKindOf = source->_fKindOf;
  destination->reserved[0] = source->reserved[0];
  destination->reserved[1] = source->reserved[1];
  if (!CopyImageWhole(&destination->MaskBmp, &source->MaskBmp)) return 0;
  // Growing the definition array may throw; callers see that as an ordinary failed copy.
  try {
    return destination->MaskDef.Assign(source->MaskDef) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int SLWMask::Assign(SLWMask* destination, const SLWMask* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  return CopyFrom(destination, source);
}

// Needs a first plane and a positive width and height. The plane's state is not looked at, so an
// allocated plane that is not yet filled counts too.
int SLWMask::HasBitmap(const SLWMask* mask) {
  if (mask == nullptr || mask->MaskBmp.planes.count < 1) return 0;
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&mask->MaskBmp);
  return plane != nullptr && mask->MaskBmp.desc.Width > 0 && mask->MaskBmp.desc.Height > 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// SLWCalibDisplayNode

void ResetDisplayNodeHeader(SLWCalibDisplayNodeHeader* header) {
  if (header == nullptr) return;
  header->timeStamp = 0;
  header->tScatterCorr = 0;
  for (int i = 0; i < 4; ++i) {
    header->measuredPrimColor[i] = 1.0f;
    header->primColor[i] = 1.0f;
    header->topLevelPrimColor[i] = 1.0f;
  }
  header->dstPrjInfo.Reset();
  header->srcPrjInfo.Reset();
  // Zero would be a valid tile: IsComplete treats only negative tile ids as unassigned.
  header->tileID = -1;
}

void ResetDisplayNodeHead(SLWCalibDisplayNodeHeader* header) {
  ResetDisplayNodeHeader(header);
}

void SLWCalibDisplayNode::Clear(SLWCalibDisplayNode* node) {
  if (node == nullptr) return;
  node->scatterCalib.Release();
  SLWImage::Reset(&node->calibBMP);
  SLWImage::Reset(&node->secondBMP);
  ResetDisplayNodeHeader(node);
}

// The header is written last, once the points and both images have been copied, so after a failure
// the destination still has its old time stamp, devices and tile id.
int SLWCalibDisplayNode::CopyFrom(SLWCalibDisplayNode* destination,
                                  const SLWCalibDisplayNode* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  if (destination->scatterCalib.CopyFrom(source->scatterCalib) != 1 ||
      !CopyImageWhole(&destination->calibBMP, &source->calibBMP) ||
      !CopyImageWhole(&destination->secondBMP, &source->secondBMP)) {
    return 0;
  }
  static_cast<SLWCalibDisplayNodeHeader&>(*destination) = *source;
  return 1;
}

namespace {

// A display counts as usable with a resource id of 0 or more, a non-empty identifier and a
// positive size in both directions.
bool UsableDisplay(const SLWDeviceInfo* info) {
  return info != nullptr && info->resID >= 0 && info->uidStr[0] != 0 && info->rDimW > 0 &&
         info->rDimH > 0;
}

}  // namespace

// Turns a node into a planar calibration between two displays, with one constant image and two
// fixed points. Unusable displays give 0 and leave the node as it was; after that check the old
// contents are gone, and a failed allocation gives -1 with the node cleared.
int SLWCalibDisplayNode::InitPlanar(const SLWDeviceInfo* display, const SLWDeviceInfo* source,
                                    SLWCalibDisplayNode* node, int swap) {
  if (node == nullptr || !UsableDisplay(display) || !UsableDisplay(source)) return 0;
  Clear(node);
  SLWImageDesc desc;
  // The image takes the size of the display, not of the source.
  if (!SLWImageDesc::Set(&desc, nullptr, display->rDimW, display->rDimH, 6, 1, 0, 0, 0) ||
      SLWImage::Create(&node->calibBMP, &desc, 0) != 1) {
    Clear(node);
    return -1;
  }
  SLWScatterPointArray& positions = node->scatterCalib.points;
  try {
    // Running out of memory can show up as a false result or as an exception; both end with a
    // cleared node and -1, so no half-built node remains.
    if (!positions.Resize(2)) {
      Clear(node);
      return -1;
    }
  } catch (const std::bad_alloc&) {
    Clear(node);
    return -1;
  }
  const SLWScatterPoint first{0, {0, 1000, 0}, {1000, -1000, 0}};
  const SLWScatterPoint second{4, {0, 1000, 0}, {0, -1000, 1000}};
  // Swapping exchanges the places of the two points in the array; the points themselves stay the
  // same.
  positions.data[0] = swap ? second : first;
  positions.data[1] = swap ? first : second;
  SLWImage::FillPlaneValue(&node->calibBMP, 0, 128.0f / 255.0f);
  node->tScatterCorr = 0;
  // Time stamp and device identities are written after the last step that can fail. Clear has
  // reset them earlier, so they cannot be set before it.
  node->timeStamp = GetTimeStamp100ns();
  node->dstPrjInfo = *display;
  node->srcPrjInfo = *source;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// SLWCorrectionEntry

void ClearCorrectionHeader(SLWMaskLayerHeader* header) {
  if (header == nullptr) return;
  std::memset(static_cast<void*>(header), 0, sizeof(*header));
  // The lookups by id refuse negative ids, so a cleared entry cannot be found by them; with 0 from
  // the memset it could be.
  header->displayId = -1;
  for (int i = 0; i < 4; ++i) {
    header->color[i] = 1.0f;
    header->baseColor[i] = 1.0f;
  }
}

// Frees mask and image and puts the header back to its defaults, so the entry also loses its id,
// flags and colours.
void SLWCorrectionEntry::Reset(SLWCorrectionEntry* layer) {
  if (layer == nullptr) return;
  SLWMask::Clear(&layer->mask);
  SLWImage::Reset(&layer->image);
  ClearCorrectionHeader(layer);
}

// Frees the mask and the image but keeps the header, so id, kind, flags and colours survive. Use
// Reset for an entry that is to start afresh.
void SLWCorrectionEntry::Clear(SLWCorrectionEntry* layer) {
  if (layer == nullptr) return;
  SLWImage::Reset(&layer->image);
  SLWMask::Clear(&layer->mask);
}

// The header goes first, so when the mask or image copy fails the destination already carries the
// source's id and flags.
int SLWCorrectionEntry::CopyFrom(SLWCorrectionEntry* destination,
                                 const SLWCorrectionEntry* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  static_cast<SLWMaskLayerHeader&>(*destination) = *source;
  if (!SLWMask::CopyFrom(&destination->mask, &source->mask)) return 0;
  return CopyImageWhole(&destination->image, &source->image) ? 1 : 0;
}

int SLWCorrectionEntry::Assign(SLWCorrectionEntry* destination, const SLWCorrectionEntry* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Reset(destination);
    return 1;
  }
  return CopyFrom(destination, source);
}

void FreeMaskLayerList(SLWMaskLayerList* list) {
  if (list != nullptr) list->Clear();
}

// A null source empties the destination and counts as success, whereas CopyMaskLayerList refuses
// it. Both take the source first, unlike the member copies.
int AssignMaskLayerList(const SLWMaskLayerList* source, SLWMaskLayerList* destination) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    destination->Clear();
    return 1;
  }
  return CopyMaskLayerList(source, destination);
}

int CopyMaskLayerList(const SLWMaskLayerList* source, SLWMaskLayerList* destination) {
  if (source == nullptr || destination == nullptr) return 0;
  try {
    return destination->Assign(*source) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// SLWAdditionalCalibParam, SLWContentSpace3DConvert

void SLWAdditionalCalibParam::ClearBlock(SLWAdditionalCalibParam* param) {
  if (param == nullptr) return;
  param->CamDevice.Reset();
  ClearCustomResourceBlock(param);
}

// Zeroes the pattern alone and leaves the camera device as it is; ClearBlock resets both, and
// Clear also drops the mask image.
void ClearCustomResourceBlock(SLWAdditionalCalibParam* param) {
  if (param == nullptr) return;
  std::memset(static_cast<void*>(&param->pattern), 0, sizeof(param->pattern));
}

void SLWAdditionalCalibParam::Clear(SLWAdditionalCalibParam* param) {
  if (param == nullptr) return;
  ClearBlock(param);
  SLWImage::Reset(&param->CamMask);
}

// The assignment through the base type copies the plain block; the mask image needs its own deep
// copy.
int SLWAdditionalCalibParam::Assign(SLWAdditionalCalibParam* destination,
                                    const SLWAdditionalCalibParam* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  static_cast<SLWAdditionalCalibBlock&>(*destination) = *source;
  return CopyImageWhole(&destination->CamMask, &source->CamMask) ? 1 : 0;
}

void SLWContentSpace3DConvert::Clear(SLWContentSpace3DConvert* convert) {
  if (convert == nullptr) return;
  SLWWarpGrid::Clear(&convert->TransVC);
  SLWImage::Reset(&convert->CamBm);
  convert->cntSpaceW = 0;
  convert->cntSpaceH = 0;
}

// Null pointers are refused on either side. The sizes are taken over before the grid and the
// image, so they may already be new when the result is 0.
int SLWContentSpace3DConvert::Assign(SLWContentSpace3DConvert* destination,
                                     const SLWContentSpace3DConvert* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  destination->cntSpaceW = source->cntSpaceW;
  destination->cntSpaceH = source->cntSpaceH;
  if (SLWWarpGrid::Assign(&destination->TransVC, &source->TransVC) != 1) return 0;
  return CopyImageWhole(&destination->CamBm, &source->CamBm) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// SLWCalibData

void ClearCalibDataHeader(SLWCalibDataHeader* header) {
  if (header == nullptr) return;
  // The zeroing has to come first: the devices, the parameter blocks and the ids below have
  // defaults other than zero, which it would wipe out.
  std::memset(static_cast<void*>(header), 0, sizeof(*header));
  header->index = -1;
  header->PrjInfo.Reset();
  header->CamInfo.Reset();
  header->colorAdjustment.SetDefaults();
  header->MethDesc.SetDefaults();
  header->EdgeBlend.SetDefaults();
  header->PartCntInfo.SetDefaults();
  header->uidCompoundDS = -1;
  header->compoundID = -1;
  header->superCompoundID = -1;
}

// Takes over devices, method, edge blend, part content and ids from the compound. The creation
// time is kept, while the time stamp is taken afresh. The colour adjustment is not written, so the
// header keeps the one it had. Neither argument may be null.
void CopyCalibHeaderFromCompound(SLWCalibDataHeader* header, const SLWCalibCompound& compound) {
  header->timeStamp = GetTimeStamp100ns();
  header->index = -1;
  header->tmCreated = compound.tmCreated;
  header->PrjInfo = compound.PrjInfo;
  header->CamInfo = compound.CamInfo;
  header->MethDesc = compound.MethDesc;
  header->EdgeBlend = compound.EdgeBlend;
  header->PartCntInfo = compound.PartCntInfo;
  header->uidCompoundDS = compound.uidCompoundDS;
  header->compoundID = compound.compoundID;
  header->superCompoundID = compound.superCompoundID;
}

// Each part releases its own contents, and the header goes back to its defaults last. Afterwards
// the ids are -1 rather than 0.
void SLWCalibData::Clear(SLWCalibData* record) {
  if (record == nullptr) return;
  SLWWarpGrid::Clear(&record->VCDef);
  SLWMask::Clear(&record->PrjMask);
  SLWMask::Clear(&record->PrjCalibMask);
  record->LoD0Plane = SLWHomography{};
  SLWAdditionalCalibParam::Clear(&record->AdditionalCalibParam);
  SLWImage::Reset(&record->PrjBmp);
  SLWImage::Reset(&record->CamBmp);
  SLWImage::Reset(&record->Map3DBmp);
  SLWContentSpace3DConvert::Clear(&record->cntSpace3DConvert);
  record->ScatterCalib.Clear();
  ClearCalibDataHeader(record);
}

// Copies the grid, masks, plane, camera parameters, images and content-space conversion, but
// neither the header nor the display nodes. A caller that wants a full copy uses Assign, which
// adds those two.
int SLWCalibData::AssignParts(SLWCalibData* destination, const SLWCalibData* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  if (SLWWarpGrid::Assign(&destination->VCDef, &source->VCDef) != 1 ||
      !SLWMask::CopyFrom(&destination->PrjMask, &source->PrjMask) ||
      !SLWMask::CopyFrom(&destination->PrjCalibMask, &source->PrjCalibMask)) {
    return 0;
  }
  destination->LoD0Plane = source->LoD0Plane;
  if (!SLWAdditionalCalibParam::Assign(&destination->AdditionalCalibParam,
                                       &source->AdditionalCalibParam) ||
      !CopyImageWhole(&destination->PrjBmp, &source->PrjBmp) ||
      !CopyImageWhole(&destination->CamBmp, &source->CamBmp) ||
      !CopyImageWhole(&destination->Map3DBmp, &source->Map3DBmp) ||
      !SLWContentSpace3DConvert::Assign(&destination->cntSpace3DConvert,
                                        &source->cntSpace3DConvert)) {
    return 0;
  }
  return 1;
}

// A null source clears the destination. The header is copied last, so after a failed copy the old
// ids still stand over parts that may already be replaced.
int SLWCalibData::Assign(SLWCalibData* destination, const SLWCalibData* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    Clear(destination);
    return 1;
  }
  if (destination == source) return 1;
  if (!AssignParts(destination, source)) return 0;
  try {
    if (!destination->ScatterCalib.Assign(source->ScatterCalib)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  static_cast<SLWCalibDataHeader&>(*destination) = *source;
  return 1;
}

namespace {

// The parts needed depend on the correction kind, and a record without a display id or identifier
// is never complete. Wherever points are required there must be at least four: a count of 3 fails,
// 4 passes.
int SingleDisplayComplete(const SLWCalibData* record, int32_t points) {
  if (record->PrjInfo.resID < 0 || record->PrjInfo.uidStr[0] == 0) return 0;
  const SLWMethDesc& method = record->MethDesc;
  switch (method.tCorrColor) {
    case 0:
    case 1:
      return SLWImage::IsValid(&record->PrjBmp) && SLWImage::IsValid(&record->CamBmp) && points > 3
                 ? 1
                 : 0;
    // This kind needs no images or grid points, but the flag bit and at least one display node.
    case 2:
      return (method.fExtCorrColor & 1) != 0 && record->ScatterCalib.count > 0 ? 1 : 0;
    case 3:
      // The geometry kind decides further: 3 needs both images and no points, 4 only CamBmp, 5
      // PrjBmp and the points, and other values the points alone.
      switch (method.tCorrGeom) {
        case 3:
          return SLWImage::IsValid(&record->PrjBmp) && SLWImage::IsValid(&record->CamBmp) ? 1 : 0;
        case 4:
          return SLWImage::IsValid(&record->CamBmp) ? 1 : 0;
        case 5:
          return SLWImage::IsValid(&record->PrjBmp) && points > 3 ? 1 : 0;
        default:
          return points > 3 ? 1 : 0;
      }
    default:
      return 0;
  }
}

}  // namespace

// Compound kinds are judged by their display nodes first. A display compound is tested before a
// super compound, so with both bits set the super compound branch is skipped.
int SLWCalibData::IsComplete(const SLWCalibData* record) {
  if (record == nullptr) return 0;
  const uint32_t kind = record->MethDesc.fExtCalib;
  const int32_t points = record->VCDef.points.count;
  if ((kind & kExtCalibDisplayCompound) != 0) {
    if ((kind & kExtCalibCompleteCompound) != 0) return 1;
    // An empty list would pass the loop below without a single check, so it is refused here.
    if (record->ScatterCalib.head == nullptr) return 0;
    for (const SLWCalibDisplayNode* n = record->ScatterCalib.head; n != nullptr; n = n->next) {
      if (n->srcPrjInfo.resID < 0) return 0;
    }
    // With three points or fewer the compound is not refused yet: it goes on to the single-display
    // test, which some kinds pass without points.
    if (points > 3) return 1;
  } else if ((kind & kExtCalibSuperCompound) != 0) {
    // Unlike a display compound, an empty list passes here, and four grid points are then enough.
    for (const SLWCalibDisplayNode* n = record->ScatterCalib.head; n != nullptr; n = n->next) {
      if (n->tileID < 0) return 0;
    }
    if (points > 3) return 1;
  }
  return SingleDisplayComplete(record, points);
}

// ---------------------------------------------------------------------------------------------
// SLWCalibStepRecord

void ResetCalibStepParams(SLWCalibStepParams* params) {
  if (params == nullptr) return;
  std::memset(static_cast<void*>(params), 0, sizeof(*params));
  // Sets the three lowest request bits. As in the other resets, values that are not zero are
  // written after the memset.
  params->fRequest = 7;
  for (float& f : params->fFactors) f = 1.0f;
  params->colorFactors.SetDefaults();
  params->partCnt.SetDefaults();
  params->edgeBlend.SetDefaults();
}

void SLWCalibStepRecord::Clear(SLWCalibStepRecord* record) {
  if (record == nullptr) return;
  SLWImage::Reset(&record->image);
  SLWWarpGrid::Clear(&record->grid);
  SLWMask::Clear(&record->mask);
  ResetCalibStepParams(&record->param);
}

// Unlike the other copies here, a failure clears the destination, so no mixture of two records is
// left. The parameters follow once image, grid and mask have been copied.
int SLWCalibStepRecord::AssignFrom(SLWCalibStepRecord* destination,
                                   const SLWCalibStepRecord* source) {
  if (destination == nullptr || source == nullptr) return 0;
  if (destination == source) return 1;
  if (!CopyImageWhole(&destination->image, &source->image) ||
      SLWWarpGrid::Assign(&destination->grid, &source->grid) != 1 ||
      !SLWMask::CopyFrom(&destination->mask, &source->mask)) {
    Clear(destination);
    return 0;
  }
  destination->param = source->param;
  return 1;
}

// A null source calls the lighter reset below, not Clear, so the destination's image and mask
// contents are not released.
int SLWCalibStepRecord::Assign(SLWCalibStepRecord* destination, const SLWCalibStepRecord* source) {
  if (destination == nullptr) return 0;
  if (source == nullptr) {
    ResetCalibMethodRecord(destination);
    return 1;
  }
  return AssignFrom(destination, source);
}

// Prepares a record for another use without giving up its image or mask: the grid is initialised
// again, the content type and the mask's change bits go to 0, and the parameters return to their
// defaults. Clear is the one that resets image and mask themselves.
void ResetCalibMethodRecord(SLWCalibStepRecord* record) {
  if (record == nullptr) return;
  InitWarpGrid(&record->grid);
  record->image.desc.tContent = 0;
  record->mask.changeBits = 0;
  ResetCalibStepParams(&record->param);
}

}  // namespace lw
