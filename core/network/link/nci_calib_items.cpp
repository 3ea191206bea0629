#include "core/network/link/nci_calib_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/imaging/records/transfer_records.h"
#include "core/network/link/nci_correction_items.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"

namespace lw {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;

int32_t ItemPlaneIndex(const SLWCalibData& record, int32_t kind, const SLWImage** image) {
  const int32_t colour = record.MethDesc.tCorrColor;
  *image = &record.PrjBmp;
  if (kind == kNciItemProjectorMap && colour >= 0 && colour <= 1) return 0;
  if (kind == kNciItemBlendData) {
    *image = &record.CamBmp;
    return colour >= 0 && colour <= 1 && SLWImage::PlaneCount(&record.CamBmp) >= 4 ? 3 : -1;
  }
  if (kind == kNciItem3DPositions) {
    const int32_t planes = SLWImage::PlaneCount(&record.PrjBmp);
    return colour >= 0 && colour <= 1 ? (planes >= 5 ? 4 : -1) : colour == 3 ? 1 : -1;
  }
  if (kind == kNciItemDisplayMask) {
    // A mask in content coordinates (kind bit 0) belongs to the compound, not to the display.
    if (HasMappingData(&record.PrjMask) == 0 || (record.PrjMask._fKindOf & 1) != 0) return -1;
    *image = &record.PrjMask.MaskBmp;
    return 0;
  }
  return -1;
}

namespace {

// The stored record at index i, under the caller's hold; null past the last.
SLWCalibData* RecordAt(CLWDataSet* dataSet, CLWAgent* identity, int32_t i) {
  LWRunTimeEnvironement::SLWCalibEntryAccess access;
  access.index = i;
  if (dataSet->ReadLocked(identity, LWRunTimeEnvironement::kChannelCalibEntryAddress, &access) !=
      1) {
    return nullptr;
  }
  return access.pRecord;
}

}  // namespace

SLWCalibData* FindCompoundRecord(CLWDataSet* dataSet, CLWAgent* identity, int32_t kind,
                                 int32_t number) {
  const bool super = kind == kCalibKindSuperCompound;
  const uint32_t flag = super ? kExtCalibSuperCompound : kExtCalibDisplayCompound;
  for (int32_t i = 0;; ++i) {
    SLWCalibData* record = RecordAt(dataSet, identity, i);
    if (record == nullptr) return nullptr;
    const uint32_t bits = record->MethDesc.fExtCalib;
    if ((bits & flag) != 0 && (bits & kExtCalibNotListed) == 0 &&
        (super ? record->superCompoundID : record->compoundID) == number) {
      return record;
    }
  }
}

SLWCalibData* FindDisplayRecord(CLWDataSet* dataSet, CLWAgent* identity, int32_t displayId) {
  for (int32_t i = 0; displayId >= 0; ++i) {
    SLWCalibData* record = RecordAt(dataSet, identity, i);
    if (record == nullptr) return nullptr;
    if ((record->MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0 &&
        record->PrjInfo.resID == displayId) {
      return record;
    }
  }
  return nullptr;
}

lwos::SYSTEMTIME DisplayCompoundCreated(CLWDataSet* dataSet, CLWAgent* identity,
                                        const SLWCalibData& display) {
  const SLWCalibData* compound =
      display.compoundID >= 0
          ? FindCompoundRecord(dataSet, identity, kCalibKindDisplayCompound, display.compoundID)
          : nullptr;
  return compound != nullptr ? compound->tmCreated : display.tmCreated;
}

std::vector<uint8_t> MakeNciDisplayPose(const SLWCalibData& display,
                                        const lwos::SYSTEMTIME& created, const char* coreName,
                                        const SLWPoseRecord& pose,
                                        const SLWIntrinsicParameter& lens) {
  SLWDisplayPoseRecord record;
  record.device = display.PrjInfo;
  record.pose = pose;
  std::vector<uint8_t> bytes(kDisplayPoseSize);
  std::memcpy(bytes.data(), static_cast<const void*>(&record), bytes.size());
  // The file's view of the record's head: the creation time, then the core's name.
  std::memcpy(bytes.data() + kPoseFileCreatedAt, &created, sizeof created);
  char name[72] = {};
  std::snprintf(name, sizeof name, "%s", coreName != nullptr ? coreName : "");
  std::memcpy(bytes.data() + kPoseFileCoreNameAt, name, sizeof name);
  std::memcpy(bytes.data() + kPoseFileIntrinsicsAt, &lens, sizeof lens);
  return bytes;
}

int32_t NodeBlendPlane(const SLWCalibData& compound, const SLWImage& image) {
  const bool second = (compound.MethDesc.fExtCalib & kExtCalibSuperCompound) != 0 &&
                      SLWImage::PlaneCount(&image) >= 4 &&
                      (compound.MethDesc.fDefRenderFeature & kRenderFeatureSecondBlend) != 0;
  return second ? 2 : 0;
}

namespace {

bool SameLayout(const SLWImageDesc& a, const SLWImageDesc& b) {
  return a.Width == b.Width && a.Height == b.Height && a.tImage == b.tImage &&
         a.BytPerLn == b.BytPerLn && a.BytPerBm == b.BytPerBm;
}

// Copies count planes of the head's layout into the image from plane first on (filled). An image
// of another layout is laid out anew as the head says, its other planes then empty; the image
// keeps at least the planes it had and holds at least `least`. False when memory runs out.
bool PutPlanes(SLWImage* image, const SLWImageDesc& head, int32_t first, int32_t count,
               const uint8_t* const* bytes, int32_t least) {
  const int32_t planes = std::max({SLWImage::PlaneCount(image), first + count, least});
  if (!SameLayout(image->desc, head)) {
    SLWImageDesc made = head;
    made.tDesired = planes;
    if (SLWImage::Create(image, &made, 1) != 1) return false;
  }
  if (SLWImage::SetPlaneCount(image, planes) != 1) return false;
  const uint32_t size = static_cast<uint32_t>(head.BytPerBm);
  for (int32_t i = 0; i < count; ++i) {
    SLWImageBuffer* plane = SLWImage::GetPlane(image, first + i);
    if (plane == nullptr || plane->data == nullptr || plane->size < size) return false;
    std::memcpy(plane->data, bytes[i], size);
    plane->state = 1;
  }
  return true;
}

// Items 0, 2 and 6 of a single display: the plane the item is read from takes the plane behind
// the 128-byte head. A plane of the image's layout is copied in; a map of another layout replaces
// the map image (its other planes then start empty); 3D positions and the blend data (the
// coverage plane of the camera image) must have their image's layout. The record is stamped now.
int32_t WriteImageItem(SLWCalibData* record, int32_t item, const SLWNciSelector& in) {
  SLWImageDesc head;
  const uint8_t* given = nullptr;
  if (!ReadNciImageItem(in.data, in.dataSize, &head, &given)) return kErrDataSetWriteFailed;
  const SLWImage* found = nullptr;
  const int32_t index = ItemPlaneIndex(*record, item, &found);
  if (index < 0 || (found != &record->PrjBmp && found != &record->CamBmp)) {
    return kErrNotSupported;
  }
  SLWImage* image = found == &record->PrjBmp ? &record->PrjBmp : &record->CamBmp;
  if (index != 0 &&
      (!SameLayout(image->desc, head) || SLWImage::GetPlane(image, index) == nullptr)) {
    return kErrDataSetWriteFailed;
  }
  if (!PutPlanes(image, head, index, 1, &given, 1)) return kErrDataSetWriteFailed;
  record->timeStamp = GetTimeStamp100ns();
  return kNciItemWritten;
}

// Item 7 of a single display: its displacement image, one plane of three floats a pixel, which
// the record keeps as its third image (a pose run leaves it there too). An image of another
// layout is replaced. The record is stamped now.
int32_t WriteDisplacementItem(SLWCalibData* record, const SLWNciSelector& in) {
  SLWImageDesc head;
  const uint8_t* given = nullptr;
  if (!ReadNciDisplacementItem(in.data, in.dataSize, &head, &given)) {
    return kErrDataSetWriteFailed;
  }
  if (!PutPlanes(&record->Map3DBmp, head, 0, 1, &given, 1)) return kErrDataSetWriteFailed;
  record->timeStamp = GetTimeStamp100ns();
  return kNciItemWritten;
}

// Items 9 and 10 of a single display: a mapping record in its memory form, exactly the data,
// replaces the projector mask (9) or the calibration mask (10).
int32_t WriteMappingItem(SLWCalibData* record, int32_t item, const SLWNciSelector& in) {
  SLWMask given;
  const uint8_t* cursor = in.data;
  const uint8_t* end = in.data + in.dataSize;
  if (in.dataSize == 0 || SLWMask::ReadFromMemory(&given, &cursor, end) != 1 || cursor != end) {
    return kErrDataSetWriteFailed;
  }
  SLWMask* mask = item == kNciItemMask ? &record->PrjMask : &record->PrjCalibMask;
  if (SLWMask::CopyFrom(mask, &given) != 1) return kErrDataSetWriteFailed;
  record->timeStamp = GetTimeStamp100ns();
  return kNciItemWritten;
}

// Item 16 of any calibration: one transfer record, exactly the data; its mask replaces the
// calibration's projector mask. A record without mask data (a set update whose mask did not
// change) leaves the mask the core has.
int32_t WriteTransferMask(SLWCalibData* record, const SLWNciSelector& in) {
  auto given = std::make_unique<SLWTransferCalib>();
  const uint8_t* cursor = in.data;
  const uint8_t* end = in.data + in.dataSize;
  if (in.dataSize == 0 || SLWTransferCalib::ReadFromMemory(&cursor, given.get(), end) != 1 ||
      cursor != end) {
    return kErrDataSetWriteFailed;
  }
  if (HasMappingData(&given->mask) == 0) return kNciItemWritten;
  if (SLWMask::CopyFrom(&record->PrjMask, &given->mask) != 1) return kErrDataSetWriteFailed;
  record->timeStamp = GetTimeStamp100ns();
  return kNciItemWritten;
}

// The node of the display whose id the selector's second word names; null when none.
SLWCalibDisplayNode* SelectedNode(SLWCalibData* compound, const SLWNciSelector& in) {
  const int32_t displayId = in.words[1];
  if (displayId < 0) return nullptr;
  SLWCalibDisplayNode* node = compound->ScatterCalib.head;
  while (node != nullptr && node->srcPrjInfo.resID != displayId) node = node->next;
  return node;
}

// The node and its display's record stamped now.
void StampNode(CLWDataSet* dataSet, CLWAgent* identity, SLWCalibDisplayNode* node) {
  const uint64_t now = GetTimeStamp100ns();
  node->timeStamp = now;
  SLWCalibData* display = FindDisplayRecord(dataSet, identity, node->srcPrjInfo.resID);
  if (display != nullptr) display->timeStamp = now;
}

// Item 4 as a merged blend: the node's blend weights take its planes (from the plane the node's
// blend set starts at), the node's colour factors (the first three of its applied colour) the
// display's factors; the normalised word has no place in the node.
int32_t WriteMergedBlend(CLWDataSet* dataSet, CLWAgent* identity, SLWCalibData* compound,
                         SLWCalibDisplayNode* node, const SLWNciSelector& in) {
  SLWNciMergedBlend blend;
  if (!ReadNciMergedBlend(in, &blend)) return kErrDataSetWriteFailed;
  std::vector<const uint8_t*> planes(static_cast<size_t>(blend.planeCount));
  for (int32_t i = 0; i < blend.planeCount; ++i) {
    planes[static_cast<size_t>(i)] =
        blend.planes + static_cast<size_t>(i) * static_cast<uint32_t>(blend.head.BytPerBm);
  }
  const int32_t first = NodeBlendPlane(*compound, node->calibBMP);
  if (!PutPlanes(&node->calibBMP, blend.head, first, blend.planeCount, planes.data(), 1)) {
    return kErrDataSetWriteFailed;
  }
  std::copy(std::begin(blend.factors), std::end(blend.factors), node->primColor);
  StampNode(dataSet, identity, node);
  return kNciItemWritten;
}

// Items 1 and 3 to 5 of a display or super compound's node (the display id in the selector's
// second word): 1 its image's planes 0 and, with the plane flag 2, 1 (a display compound's node
// keeps them apart, in its second image, as the blend image a blend across cores sends it:
// the merged blends of the displays before it replace the node's weights before the blend image
// is read back); 3 its map planes 0 and, with the flag 2, 1; 4 its blend weights (the set its
// reader sends) and, behind them, its four measured colour factors, or a merged blend; 5 its
// second blend set, plane 2 and, with the flag 2, plane 3. The map and blend items stamp the
// node and its display's record now.
int32_t WriteNodeItem(CLWDataSet* dataSet, CLWAgent* identity, SLWCalibData* compound,
                      const SLWNciSelector& in) {
  const int32_t item = in.words[4];
  SLWCalibDisplayNode* node = SelectedNode(compound, in);
  if (node == nullptr) return kErrNotFound;
  if (item == kNciItemBlendMap && IsNciMergedBlend(in)) {
    return WriteMergedBlend(dataSet, identity, compound, node, in);
  }
  // A display's colour values share item 5 with the second blend set.
  if (IsNciDisplayValues(in)) {
    const int32_t written = WriteNciDisplayValues(node, in);
    if (written == kNciItemWritten) StampNode(dataSet, identity, node);
    return written;
  }
  const int32_t count = item != kNciItemBlendMap && in.words[10] == 2 ? 2 : 1;
  constexpr uint32_t kFactors = sizeof node->measuredPrimColor;
  SLWNciNodePlanes given;
  const bool read = item == kNciItemBlendMap
                        ? ReadNciNodePlanes(in.data, in.dataSize, 1, kFactors, &given) ||
                              ReadNciNodePlanes(in.data, in.dataSize, 1, 0, &given)
                        : ReadNciNodePlanes(in.data, in.dataSize, count, 0, &given);
  if (!read) return kErrDataSetWriteFailed;
  const bool kept =
      item == kNciItemNodeImage && (compound->MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0;
  SLWImage* image = kept ? &node->secondBMP : &node->calibBMP;
  int32_t first = 0;
  int32_t least = 1;
  if (item == kNciItemBlendMap) first = NodeBlendPlane(*compound, node->calibBMP);
  if (item == kNciItemSecondBlend) first = 2, least = 4;
  if (!PutPlanes(image, given.head, first, count, given.planes, least)) {
    return kErrDataSetWriteFailed;
  }
  if (given.tail != nullptr) std::memcpy(node->measuredPrimColor, given.tail, kFactors);
  if (item != kNciItemNodeImage) StampNode(dataSet, identity, node);
  return kNciItemWritten;
}

// The most transfer records one manual-displays item carries: a compound has at most 32
// displays, and a sender may put a grid record in front of them.
constexpr int32_t kMostManualRecords = 2 * kCompoundMaxDisplays;

// Item 15 of a display compound: plane-flag-word many transfer records, exactly the data. Each
// that names a display (a record without display, such as a common grid, is passed over) gives
// that display of the compound, when it carries them, its warp grid and its map image, and its
// time stamps (a record without any stamps the display now). Every record is read and its display
// found before any is changed. The grids are what the current set file keeps of a manual
// adjustment: the set is to be written again.
int32_t WriteManualDisplays(CLWDataSet* dataSet, CLWAgent* identity, const SLWCalibData& compound,
                            const SLWNciSelector& in) {
  const int32_t count = in.words[10];
  if (count < 1 || count > kMostManualRecords) return kErrDataSetWriteFailed;
  std::vector<std::unique_ptr<SLWTransferCalib>> records;
  std::vector<SLWCalibData*> displays;
  const uint8_t* cursor = in.data;
  const uint8_t* end = in.data + in.dataSize;
  for (int32_t i = 0; i < count; ++i) {
    auto record = std::make_unique<SLWTransferCalib>();
    if (SLWTransferCalib::ReadFromMemory(&cursor, record.get(), end) != 1) {
      return kErrDataSetWriteFailed;
    }
    const int32_t displayId = record->compound.PrjInfo.resID;
    if (displayId < 0) continue;
    SLWCalibData* display = FindDisplayRecord(dataSet, identity, displayId);
    if (display == nullptr || display->compoundID != compound.compoundID) return kErrNotFound;
    records.push_back(std::move(record));
    displays.push_back(display);
  }
  if (cursor != end) return kErrDataSetWriteFailed;
  for (size_t i = 0; i < records.size(); ++i) {
    SLWTransferCalib& record = *records[i];
    SLWCalibData* display = displays[i];
    // A display adjusted on its grid image comes without a warp grid: it keeps its own.
    if ((record.grid.points.count > 0 &&
         SLWWarpGrid::CopyFrom(&display->VCDef, &record.grid) != 1) ||
        (SLWImage::PlaneCount(&record.image1) > 0 && !display->CamBmp.CopyFrom(record.image1))) {
      return kErrDataSetWriteFailed;
    }
    // A record without stamps (a display laid out by hand that was never stored) changes the
    // display now.
    if (record.compound.timeStamp != 0) {
      display->timeStamp = record.compound.timeStamp;
      display->tmCreated = record.compound.tmCreated;
    } else {
      display->timeStamp = GetTimeStamp100ns();
    }
  }
  return kNciItemWrittenSetStale;
}

bool IsNodeItem(int32_t item) {
  return item == kNciItemNodeImage || item == kNciItemNodeMaps || item == kNciItemBlendMap ||
         item == kNciItemSecondBlend;
}

}  // namespace

int32_t WriteNciCalibItem(CLWDataSet* dataSet, CLWAgent* identity, const SLWNciSelector& in) {
  const int32_t kind = in.words[0];
  const int32_t item = in.words[4];
  const bool compoundKind = kind == kCalibKindDisplayCompound || kind == kCalibKindSuperCompound;
  const bool compoundItem =
      IsNodeItem(item) || (item == kNciItemManualDisplays && kind == kCalibKindDisplayCompound);
  const bool displayItem = item == kNciItemBlendData || item == kNciItemProjectorMap ||
                           item == kNciItem3DPositions || item == kNciItemDisplacement ||
                           item == kNciItemMask || item == kNciItemCalibMask;
  if (item != kNciItemTransferMask && (compoundKind ? !compoundItem : !displayItem)) {
    return kErrNotSupported;
  }
  SLWCalibData* record =
      compoundKind ? FindCompoundRecord(dataSet, identity, kind,
                                        kind == kCalibKindSuperCompound ? in.words[3] : in.words[2])
                   : FindDisplayRecord(dataSet, identity, in.words[1]);
  if (record == nullptr) return kErrNotFound;
  switch (item) {
    case kNciItemBlendData:
    case kNciItemProjectorMap:
    case kNciItem3DPositions:
      return WriteImageItem(record, item, in);
    case kNciItemDisplacement:
      return WriteDisplacementItem(record, in);
    case kNciItemMask:
    case kNciItemCalibMask:
      return WriteMappingItem(record, item, in);
    case kNciItemTransferMask:
      return WriteTransferMask(record, in);
    case kNciItemManualDisplays:
      return WriteManualDisplays(dataSet, identity, *record, in);
    default:
      return WriteNodeItem(dataSet, identity, record, in);
  }
}

bool IsNciMergedBlend(const SLWNciSelector& in) {
  return in.words[4] == kNciItemBlendMap && in.words[11] != 0;
}

bool ReadNciMergedBlend(const SLWNciSelector& in, SLWNciMergedBlend* out) {
  *out = SLWNciMergedBlend{};
  constexpr uint32_t kValues = 16;
  const int32_t count = in.words[10];
  const int32_t planeBytes = in.words[11];
  if (count < 1 || planeBytes <= 0 || in.data == nullptr ||
      in.dataSize < kValues + sizeof(SLWImageDesc)) {
    return false;
  }
  SLWImageDesc head;
  std::memcpy(static_cast<void*>(&head), in.data + kValues, sizeof head);
  const uint64_t room = in.dataSize - kValues - sizeof head;
  const bool onePlane = IsValidImageDesc(&head) == 1 && head.BytPerLn > 0 &&
                        static_cast<int64_t>(head.BytPerLn) * head.Height == head.BytPerBm;
  if (!onePlane || head.BytPerBm != planeBytes ||
      static_cast<uint64_t>(count) * static_cast<uint32_t>(planeBytes) > room) {
    return false;
  }
  std::memcpy(out->factors, in.data, sizeof out->factors);
  std::memcpy(&out->normalised, in.data + 12, sizeof out->normalised);
  out->head = head;
  out->planeCount = count;
  out->planes = in.data + kValues + sizeof head;
  return true;
}

void ForgetKeptBlendImages(SLWCalibData* compound) {
  for (SLWCalibDisplayNode* node = compound->ScatterCalib.head; node != nullptr;
       node = node->next) {
    SLWImage::Reset(&node->secondBMP);
  }
}

}  // namespace lw
