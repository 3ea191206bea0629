/*
 * Converts calibrations into correction layers and carries changes of the layers back. Layers are
 * built from display lists, compound records, calibration records or their nodes; each is looked
 * up in the list first, so converting again refreshes a layer instead of adding a second one.
 * Changes come in as control blocks or from another list and leave change or state bits on the
 * layer, and WriteBackCorrections follows the state bits to put colours and masks into the
 * records. Warp grids also go out as point arrays and as control blocks.
 */
#include "core/imaging/records/calib_conversions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/records/calib_record_queries.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/runtime/base/fixed_text.h"

namespace lw {

namespace {

// Calibration lists are short; a walk longer than this has met a loop in the links.
constexpr int32_t kMaxListWalk = 1 << 20;

// The functions below test this bit before the display-compound bit, so a record with both counts
// as a super compound.
bool IsSuperCompound(uint32_t kindBits) {
  return (kindBits & kExtCalibSuperCompound) != 0;
}
bool IsDisplayCompound(uint32_t kindBits) {
  return (kindBits & kExtCalibDisplayCompound) != 0;
}
bool IsCompoundKind(uint32_t kindBits) {
  return IsSuperCompound(kindBits) || IsDisplayCompound(kindBits);
}

// Wide text of at most sourceUnits units, cut to fit the 128-unit description.
void SetDescription(SLWCorrectionEntry* entry, const char16_t* text, size_t sourceUnits) {
  CopyWideText(entry->descStr, text, sourceUnits);
}

void SetCoreName(SLWCorrectionEntry* entry, const char* name) {
  // Null keeps the name the entry already has.
  if (name == nullptr) return;
  std::memset(entry->coreName, 0, sizeof(entry->coreName));
  // The array was zeroed and one byte is held back, so a name cut to fit still ends in a zero.
  std::strncpy(entry->coreName, name, sizeof(entry->coreName) - 1);
}

// Clears the mask first and then notes the view size, in which a negative dimension counts as 0:
// -5 x 600 becomes 0 x 600.
void ResetMaskToView(SLWMask* mask, int32_t w, int32_t h) {
  SLWMask::Clear(mask);
  mask->_ViewW = std::max(w, 0);
  mask->_ViewH = std::max(h, 0);
}

void CopyColor(float* destination, const float* source) {
  std::memcpy(destination, source, 4 * sizeof(float));
}

// The entry found, or a fresh one the caller appends (owned by `fresh`); null when none can be
// had.
SLWCorrectionEntry* FindOrMake(SLWCorrectionEntry* found,
                               std::unique_ptr<SLWCorrectionEntry>* fresh) {
  if (found != nullptr) return found;
  try {
    *fresh = std::make_unique<SLWCorrectionEntry>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return fresh->get();
}

// Does nothing when FindOrMake found an entry, which the list already owns. Called last, so a new
// entry joins the list only once it is filled and an early return frees it.
void AppendFresh(SLWMaskLayerList* list, std::unique_ptr<SLWCorrectionEntry>* fresh) {
  if (*fresh != nullptr) list->PushBack(fresh->release());
}

// Searches start at the head because the members of a compound may stand before it in the list as
// well as after it.
const SLWCalibData* FirstOfList(const SLWCalibData* record) {
  const SLWCalibData* first = record;
  for (int32_t steps = 0; first->previous != nullptr && steps < kMaxListWalk; ++steps) {
    first = first->previous;
    if (first == record) break;  // a ring: start where we are
  }
  return first;
}

// The first record of the list from `first` (next links) that satisfies the predicate.
template <typename Predicate>
SLWCalibData* FindInList(const SLWCalibData* first, Predicate predicate) {
  int32_t steps = 0;
  for (const SLWCalibData* r = first; r != nullptr && steps < kMaxListWalk; r = r->next, ++steps) {
    // The const is dropped because the write-back changes the record it finds.
    if (predicate(*r)) return const_cast<SLWCalibData*>(r);
    // A ring that leads back to the start has been seen in full; one that closes elsewhere is
    // ended by the limit of 1048576 steps.
    if (r->next == first) break;
  }
  return nullptr;
}

const SLWCalibData* FindDisplayCompound(const SLWCalibData* first, int32_t compoundID) {
  return FindInList(first, [compoundID](const SLWCalibData& r) {
    return IsDisplayCompound(r.MethDesc.fExtCalib) && r.compoundID == compoundID;
  });
}

// Compounds are passed over whatever their PrjInfo holds, so the mask of a display does not end up
// in a compound record.
SLWCalibData* FindSingleDisplay(const SLWCalibData* first, int32_t resID) {
  return FindInList(first, [resID](const SLWCalibData& r) {
    return !IsCompoundKind(r.MethDesc.fExtCalib) && r.PrjInfo.resID == resID;
  });
}

// Moves a freshly read image into target (the old planes go with the temporary).
void TakeImage(SLWImage* target, SLWImage* fresh) {
  std::swap(target->desc, fresh->desc);
  target->planes.Swap(fresh->planes);
  std::swap(target->currentPlane, fresh->currentPlane);
}

// A bitmap (information header, palette for one channel, rows) of exactly `bytes` bytes at data
// into image; the image stays as it was unless the whole bitmap was read.
int ReadBitmapInto(SLWImage* image, const uint8_t* data, uint64_t bytes) {
  SLWImage fresh;
  const uint8_t* cursor = data;
  uint64_t remaining = bytes;
  const int read = ReadDibFromMemory(&cursor, &fresh, &remaining);
  if (read != 1) return read;
  TakeImage(image, &fresh);
  return 1;
}

// The 392-byte entry of a type-18 block.
struct CorrectionChange {
  int32_t displayId;
  char coreName[72];
  uint8_t between[264];
  uint32_t changeBits;
  float color[4];
  uint8_t between2[20];
  int32_t value;
  int32_t blobOffset;
  int32_t blobSize;
};
// The two filler arrays keep the named fields in place: 4 + 72 + 264 = 340 for changeBits, and 344
// + 16 + 20 = 380 for value.
static_assert(sizeof(CorrectionChange) == kCorrectionChangeBytes);
static_assert(offsetof(CorrectionChange, changeBits) == 340);
static_assert(offsetof(CorrectionChange, color) == 344);
static_assert(offsetof(CorrectionChange, value) == 380);
static_assert(offsetof(CorrectionChange, blobOffset) == 384);

// The caller must have checked that the init part reaches offset + 4 bytes. The word is copied
// out, so the buffer needs no particular alignment.
int32_t InitWord(const SLWUMA_GUICtrlData& block, uint32_t offset) {
  int32_t word = 0;
  std::memcpy(&word, block.initBuffer + offset, sizeof(word));
  return word;
}

}  // namespace

SLWCorrectionEntry* FindCorrectionRecordByKind(const SLWMaskLayerList* list, int32_t id,
                                               int32_t kind) {
  return FindCorrectionById(list, id, kind);
}

int CorrectionsFromDisplayList(const SLWDisplayDescArray* displays, const char* coreName,
                               SLWMaskLayerList* list) {
  if (displays == nullptr || list == nullptr || displays->data == nullptr) return 0;
  int made = 0;
  for (const SLWDisplayDesc& display : *displays) {
    // Entries without a display number or with a kind other than 0 get no layer.
    if (display.resID < 0 || display.tKind != 0) continue;
    std::unique_ptr<SLWCorrectionEntry> fresh;
    SLWCorrectionEntry* entry =
        FindOrMake(FindCorrectionRecord(list, display.resID, coreName), &fresh);
    // Layers made for earlier displays stay in the list; nothing is freed here, unlike in the
    // compound conversions below.
    if (entry == nullptr) return -1;
    entry->displayId = display.resID;
    SetDescription(entry, display.descStr, 128);
    SetCoreName(entry, coreName);
    entry->width = display.width;
    entry->height = display.height;
    // This also happens to a layer that was already in the list, so a mask it held is dropped.
    ResetMaskToView(&entry->mask, display.width, display.height);
    AppendFresh(list, &fresh);
    made = 1;
  }
  return made;
}

int CorrectionFromCompoundEntry(const char* coreName, SLWMaskLayerList* list,
                                const SLWScatterCalibInfo* entry, uint32_t kindBits) {
  if (entry == nullptr || list == nullptr) return 0;
  const SLWDeviceInfo& display = entry->srcPrjInfo;
  // A negative resID marks an entry that names no display.
  if (display.resID < 0) return 0;
  std::unique_ptr<SLWCorrectionEntry> fresh;
  SLWCorrectionEntry* layer =
      FindOrMake(FindCorrectionRecord(list, display.resID, coreName), &fresh);
  if (layer == nullptr) return -1;
  layer->displayId = display.resID;
  SetDescription(layer, display.descStr, 128);
  SetCoreName(layer, coreName);
  layer->width = display.rDimW;
  layer->height = display.rDimH;
  // The kind is that of the compound being converted, not of the one holding the entry. The
  // displays of a super compound's members arrive here with the super kind and so give their
  // top-level factors. With neither bit set, baseColor stays as it was.
  if (IsSuperCompound(kindBits)) {
    CopyColor(layer->baseColor, entry->topLevelPrimColor);
  } else if (IsDisplayCompound(kindBits)) {
    CopyColor(layer->baseColor, entry->primColor);
  }
  // The current colour restarts from the base colour, also in a layer found in the list.
  CopyColor(layer->color, layer->baseColor);
  ResetMaskToView(&layer->mask, display.rDimW, display.rDimH);
  AppendFresh(list, &fresh);
  return 1;
}

namespace {

// Each used entry of a display compound, with the given kind bits. 1 any, 0 none, -1.
int EntriesOfDisplayCompound(const SLWCalibCompound& compound, SLWMaskLayerList* list,
                             uint32_t kindBits, const char* coreName) {
  // Used entries stand together at the front, so the first one with bSuitable 0 ends the walk; in
  // a full array the limit of 32 does.
  int made = 0;
  for (int32_t i = 0; i < kCompoundMaxDisplays && compound.ScatterCalibInfo[i].bSuitable != 0;
       ++i) {
    const int result =
        CorrectionFromCompoundEntry(coreName, list, &compound.ScatterCalibInfo[i], kindBits);
    // Layers made so far are left in the list for the caller to free.
    if (result == -1) return -1;
    if (result == 1) made = 1;
  }
  return made;
}

}  // namespace

int CorrectionsFromCompound(const SLWCalibCompound* compound, SLWMaskLayerList* list,
                            const SLWCalibCompoundArray* compounds, const char* coreName) {
  if (compound == nullptr || list == nullptr) return 0;
  const uint32_t kindBits = compound->MethDesc.fExtCalib;
  int made = 0;
  if (IsSuperCompound(kindBits)) {
    // A super compound names its displays only through its members, so without the array to look
    // them up there is nothing to convert.
    if (compounds == nullptr || compounds->data == nullptr) return 0;
    for (int32_t i = 0; i < kCompoundMaxDisplays && compound->ScatterCalibInfo[i].bSuitable != 0;
         ++i) {
      const SLWScatterCalibInfo& entry = compound->ScatterCalibInfo[i];
      // For this kind tileID is the compoundID of the member; the -1 of a prepared entry names
      // none.
      if (entry.tScatterCorr != kScatterCorrMemberCompound || entry.tileID < 0) continue;
      const SLWCalibCompound* member = nullptr;
      for (const SLWCalibCompound& candidate : *compounds) {
        if (IsDisplayCompound(candidate.MethDesc.fExtCalib) &&
            candidate.compoundID == entry.tileID) {
          member = &candidate;
          break;
        }
      }
      // A member that is not in the array is passed over and the others are still converted.
      if (member == nullptr) continue;
      // Passes the kind of the super compound, not of the member, which selects the top-level
      // factors.
      const int result = EntriesOfDisplayCompound(*member, list, kindBits, coreName);
      if (result == -1) {
        // Frees the whole list, including layers that were in it before the call.
        FreeMaskLayerList(list);
        return -1;
      }
      if (result == 1) made = 1;
    }
  } else if (IsDisplayCompound(kindBits)) {
    made = EntriesOfDisplayCompound(*compound, list, kindBits, coreName);
    if (made == -1) {
      FreeMaskLayerList(list);
      return -1;
    }
  }
  return made;
}

int CorrectionFromCalibData(SLWMaskLayerList* list, const SLWCalibData* record) {
  if (list == nullptr || record == nullptr) return 0;
  const uint32_t kindBits = record->MethDesc.fExtCalib;
  int32_t id = record->PrjInfo.resID;
  int32_t kind = 0;
  int32_t w = record->PrjInfo.rDimW;
  int32_t h = record->PrjInfo.rDimH;
  const bool compound = IsCompoundKind(kindBits);
  if (compound) {
    id = IsSuperCompound(kindBits) ? record->superCompoundID : record->compoundID;
    // The kind keeps the numbers apart: display 5 (kind 0), compound 5 (kind 3) and super compound
    // 5 (kind 4) are different layers.
    kind = IsSuperCompound(kindBits) ? 4 : 3;
    w = record->CamBmp.desc.Width;
    h = record->CamBmp.desc.Height;
    // A compound takes the size of its camera image. If either dimension is missing, both are
    // replaced: 1600 x 0 becomes 1920 x 1200.
    if (w < 1 || h < 1) {
      w = 1920;
      h = 1200;
    }
  }
  if (id < 0) return 0;
  std::unique_ptr<SLWCorrectionEntry> fresh;
  SLWCorrectionEntry* entry = FindOrMake(FindCorrectionRecordByKind(list, id, kind), &fresh);
  if (entry == nullptr) return -1;
  entry->displayId = id;
  entry->kind = kind;
  if (compound) {
    SetDescription(entry, record->name, 260);
  } else {
    SetDescription(entry, record->PrjInfo.descStr, 128);
  }
  entry->width = w;
  entry->height = h;
  // If the mask of the record cannot be copied, the layer gets a new one of its own size.
  if (SLWMask::CopyFrom(&entry->mask, &record->PrjMask) != 1) {
    SLWMask::Init(&entry->mask, w, h, 1, 0);
  }
  // The state bit is set only when bit 0 had to be added here; a mask that already has it counts
  // as unchanged.
  if (compound && (entry->mask._fKindOf & 1) == 0) {
    entry->stateBits |= kLayerStateMask;
    entry->mask._fKindOf |= 1;
  }
  AppendFresh(list, &fresh);
  return 1;
}

int CorrectionFromDeviceInfo(SLWMaskLayerList* list, const SLWDeviceInfo* device,
                             const SLWCalibData* record) {
  if (list == nullptr || device == nullptr) return 0;
  const int32_t id = device->resID;
  if (id < 0) return 0;
  std::unique_ptr<SLWCorrectionEntry> fresh;
  SLWCorrectionEntry* entry = FindOrMake(FindCorrectionRecordByKind(list, id, 0), &fresh);
  if (entry == nullptr) return -1;
  const int32_t w = device->rDimW;
  const int32_t h = device->rDimH;
  entry->displayId = id;
  SetDescription(entry, device->descStr, 128);
  entry->width = w;
  entry->height = h;
  // The masks of a record count only for its own display. With another record, or none, the layer
  // gets a cleared mask of the display's size.
  if (record != nullptr && record->PrjInfo.resID == id) {
    // The calibration mask comes first if it holds data, otherwise PrjMask is used.
    const SLWMask* source =
        HasMappingData(&record->PrjCalibMask) ? &record->PrjCalibMask : &record->PrjMask;
    // With bit 0 set the mask is not copied, just cleared to the view size. Without it the data is
    // copied, and a mask is set up anew if there is no data or the copy fails.
    if ((source->_fKindOf & 1) != 0) {
      ResetMaskToView(&entry->mask, w, h);
    } else if (HasMappingData(source) != 1 || SLWMask::CopyFrom(&entry->mask, source) != 1) {
      SLWMask::Init(&entry->mask, w, h, 0, 0);
    }
    // Looks at the mask of the layer and not at the source, so it covers the copied and the newly
    // set up mask alike.
    if (HasMappingData(&entry->mask)) entry->stateBits |= kLayerStateMask;
  } else {
    ResetMaskToView(&entry->mask, w, h);
  }
  AppendFresh(list, &fresh);
  return 1;
}

int CorrectionFromDisplayNode(SLWMaskLayerList* list, const SLWCalibDisplayNode* node,
                              uint32_t kindBits, const SLWCalibData* record) {
  if (list == nullptr || node == nullptr) return 0;
  const SLWDeviceInfo& display = node->srcPrjInfo;
  const int32_t id = display.resID;
  if (id < 0) return 0;
  std::unique_ptr<SLWCorrectionEntry> fresh;
  SLWCorrectionEntry* entry = FindOrMake(FindCorrectionRecord(list, id, nullptr), &fresh);
  if (entry == nullptr) return -1;
  entry->displayId = id;
  SetDescription(entry, display.descStr, 128);
  entry->width = display.rDimW;
  entry->height = display.rDimH;
  // The same choice as in CorrectionFromCompoundEntry; WriteBackNodes later puts the colour back
  // into the field it came from.
  if (IsSuperCompound(kindBits)) {
    CopyColor(entry->baseColor, node->topLevelPrimColor);
  } else if (IsDisplayCompound(kindBits)) {
    CopyColor(entry->baseColor, node->primColor);
  }
  CopyColor(entry->color, entry->baseColor);
  // The copy is the last condition because it already writes into the layer: it runs only if the
  // record is that of this display and bit 0 of its mask is clear. In all other cases the mask is
  // reset.
  const bool ownMask = record != nullptr && record->PrjInfo.resID == id &&
                       (record->PrjMask._fKindOf & 1) == 0 &&
                       SLWMask::CopyFrom(&entry->mask, &record->PrjMask) == 1;
  if (!ownMask) ResetMaskToView(&entry->mask, display.rDimW, display.rDimH);
  AppendFresh(list, &fresh);
  return 1;
}

namespace {

int NodesToCorrections(const SLWCalibData& compound, uint32_t kindBits, const SLWCalibData* first,
                       SLWMaskLayerList* list) {
  int made = 0;
  int32_t steps = 0;
  for (const SLWCalibDisplayNode* node = compound.ScatterCalib.head;
       node != nullptr && steps < kMaxListWalk; node = node->next, ++steps) {
    const int result = CorrectionFromDisplayNode(list, node, kindBits, first);
    // Stops at the first failure and leaves the list to the caller, which frees it.
    if (result == -1) return -1;
    if (result == 1) made = 1;
  }
  return made;
}

}  // namespace

int CorrectionsFromCalibData(const SLWCalibData* record, SLWMaskLayerList* list) {
  if (record == nullptr || list == nullptr) return 0;
  const uint32_t kindBits = record->MethDesc.fExtCalib;
  const SLWCalibData* first = FirstOfList(record);
  int made = 0;
  if (IsSuperCompound(kindBits)) {
    int32_t steps = 0;
    for (const SLWCalibDisplayNode* node = record->ScatterCalib.head;
         node != nullptr && steps < kMaxListWalk; node = node->next, ++steps) {
      // Nodes of another kind, or without a compound number, lead to no member.
      if (node->tScatterCorr != kScatterCorrMemberCompound || node->tileID < 0) continue;
      const SLWCalibData* member = FindDisplayCompound(first, node->tileID);
      // A record with both kind bits could name itself as its member; it is passed over. So is a
      // member that is not in the list.
      if (member == nullptr || member == record) continue;
      const int result = NodesToCorrections(*member, kindBits, first, list);
      if (result == -1) {
        // As in CorrectionsFromCompound, this takes along layers that were there before the call.
        FreeMaskLayerList(list);
        return -1;
      }
      if (result == 1) made = 1;
    }
  } else if (IsDisplayCompound(kindBits)) {
    made = NodesToCorrections(*record, kindBits, first, list);
    if (made == -1) {
      FreeMaskLayerList(list);
      return -1;
    }
  }
  return made;
}

namespace {

// Stores the marked colours and masks of the layers that belong to the nodes of one compound. The
// list is const but its entries are not: a state bit is cleared once its change has been stored.
void WriteBackNodes(SLWCalibData* compound, bool topLevel, const SLWCalibData* first,
                    const SLWMaskLayerList* list) {
  int32_t steps = 0;
  for (SLWCalibDisplayNode* node = compound->ScatterCalib.head;
       node != nullptr && steps < kMaxListWalk; node = node->next, ++steps) {
    const int32_t id = node->srcPrjInfo.resID;
    if (id < 0) continue;
    // Uses the same null core name as the search in CorrectionFromDisplayNode.
    SLWCorrectionEntry* entry = FindCorrectionRecord(list, id, nullptr);
    if (entry == nullptr) continue;
    if ((entry->stateBits & kLayerStateColor) != 0) {
      // Edits made under a super compound go into the top-level factors, so the display compound's
      // own primColor keeps its value.
      CopyColor(topLevel ? node->topLevelPrimColor : node->primColor, entry->color);
      entry->stateBits &= ~kLayerStateColor;
    }
    if ((entry->stateBits & kLayerStateMask) != 0) {
      // A mask belongs to the single-display record, not to the node. If there is no such record
      // or the copy fails, the state bit stays set and a later call can try again.
      SLWCalibData* single = FindSingleDisplay(first, id);
      if (single != nullptr && SLWMask::CopyFrom(&single->PrjMask, &entry->mask) == 1) {
        entry->stateBits &= ~kLayerStateMask;
      }
    }
  }
}

}  // namespace

int WriteBackCorrections(SLWCalibData* record, const SLWMaskLayerList* list) {
  if (record == nullptr || list == nullptr || list->head == nullptr ||
      record->ScatterCalib.head == nullptr) {
    return 0;
  }
  const uint32_t kindBits = record->MethDesc.fExtCalib;
  if (!IsCompoundKind(kindBits)) return 0;
  const SLWCalibData* first = FirstOfList(record);
  if (IsSuperCompound(kindBits)) {
    int32_t steps = 0;
    for (const SLWCalibDisplayNode* node = record->ScatterCalib.head;
         node != nullptr && steps < kMaxListWalk; node = node->next, ++steps) {
      if (node->tScatterCorr != kScatterCorrMemberCompound || node->tileID < 0) continue;
      SLWCalibData* member = const_cast<SLWCalibData*>(FindDisplayCompound(first, node->tileID));
      // Passes over a missing member and a record that names itself, as CorrectionsFromCalibData
      // does.
      if (member == nullptr || member == record) continue;
      WriteBackNodes(member, true, first, list);
    }
  } else {
    WriteBackNodes(record, false, first, list);
  }
  // Says that the list was gone through, even if no layer had anything to store.
  return 1;
}

int MergeCorrectionChanges(SLWMaskLayerList* source, SLWMaskLayerList* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return 0;
  int merged = 0;
  for (SLWCorrectionEntry* s = source->head; s != nullptr; s = s->next) {
    if (s->changeBits == 0) continue;
    // Layers missing in the destination are not created, and their change bits stay set in the
    // source.
    SLWCorrectionEntry* d = FindCorrectionRecord(destination, s->displayId, s->coreName);
    if (d == nullptr) continue;
    if ((s->changeBits & kLayerChangedColor) != 0) {
      CopyColor(d->color, s->color);
      // The change becomes a state bit, which is what WriteBackCorrections looks at.
      d->stateBits |= kLayerStateColor;
      s->changeBits &= ~kLayerChangedColor;
      merged = 1;
    }
    if ((s->changeBits & kLayerChangedValue) != 0) {
      d->value = s->value;
      s->changeBits &= ~kLayerChangedValue;
      merged = 1;
    }
    // If the copy fails, the bit stays in the source and the mask is tried again at the next
    // merge.
    if ((s->changeBits & kLayerChangedMask) != 0 && SLWMask::CopyFrom(&d->mask, &s->mask) == 1) {
      d->stateBits |= kLayerStateMask;
      s->changeBits &= ~kLayerChangedMask;
      merged = 1;
    }
    if ((s->changeBits & kLayerChangedImage) != 0) {
      s->changeBits &= ~kLayerChangedImage;
      merged = 1;
    }
  }
  return merged;
}

// Unlike MergeCorrectionChanges this leaves the source untouched, adds a missing layer as a full
// copy and passes the changes on as change bits, not as state bits.
int MergeCorrectionEntry(SLWMaskLayerList* destination, const SLWCorrectionEntry* source) {
  if (destination == nullptr || source == nullptr) return 0;
  SLWCorrectionEntry* d = FindCorrectionRecord(destination, source->displayId, source->coreName);
  // The source may be an entry of this very list, and merging it into itself changes nothing.
  if (d == source) return 0;
  if (d == nullptr) {
    try {
      auto copy = std::make_unique<SLWCorrectionEntry>();
      // The copy stays with its unique_ptr until it is complete, so a refused one is freed and
      // does not reach the list.
      if (SLWCorrectionEntry::CopyFrom(copy.get(), source) != 1) return 0;
      destination->PushBack(copy.release());
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return 1;
  }
  const uint32_t bits = source->changeBits;
  uint32_t applied = 0;
  if ((bits & kLayerChangedColor) != 0) {
    CopyColor(d->color, source->color);
    applied |= kLayerChangedColor;
  }
  if ((bits & kLayerChangedValue) != 0) {
    d->value = source->value;
    // A value other than 0 brings its description along; 0 leaves the old text in place.
    if (source->value != 0) std::memcpy(d->descStr, source->descStr, sizeof(d->descStr));
    applied |= kLayerChangedValue;
  }
  if ((bits & kLayerChangedMask) != 0 && SLWMask::CopyFrom(&d->mask, &source->mask) == 1) {
    applied |= kLayerChangedMask;
  }
  if ((bits & kLayerChangedImage) != 0 && CopyImage(&source->image, &d->image) == 1) {
    applied |= kLayerChangedImage;
  }
  // Passes on only what was really taken over: if the colour was copied but the mask copy failed,
  // only the colour bit is added.
  d->changeBits |= applied;
  return applied != 0 ? 1 : 0;
}

int MergeCorrectionList(SLWMaskLayerList* destination, const SLWMaskLayerList* source) {
  if (destination == nullptr || source == nullptr || destination == source) return 0;
  int merged = 0;
  for (const SLWCorrectionEntry* s = source->head; s != nullptr; s = s->next) {
    // Layers without change bits are left out before the call, since MergeCorrectionEntry would
    // add a missing one even when nothing in it has changed.
    if (s->changeBits != 0 && MergeCorrectionEntry(destination, s) == 1) merged = 1;
  }
  return merged;
}

int MaskFromCtrlData(const SLWUMA_GUICtrlData* block, int32_t* changeBits, SLWMask* mask) {
  if (block == nullptr || mask == nullptr || block->type != kGUICtrlTypeMaskChange ||
      block->initBuffer == nullptr || block->initSize < kMaskCtrlInitBytes) {
    return 0;
  }
  // The init part holds the request bits at byte 0, the kind at 16, the bitmap size at 20 and the
  // definition size at 24. The work part holds the bitmap and, right behind it, the definition.
  const int32_t bits = InitWord(*block, 0);
  const int32_t kindValue = InitWord(*block, 16);
  const uint32_t bitmapBytes = static_cast<uint32_t>(InitWord(*block, 20));
  const uint32_t definitionBytes = static_cast<uint32_t>(InitWord(*block, 24));
  // Without a work buffer the stated size counts as 0, so the size checks refuse data that is not
  // there.
  const uint32_t workSize = block->workBuffer != nullptr ? block->workSize : 0;
  // A bitmap that does not lie inside the work part is refused before anything changes.
  if ((bits & kMaskCtrlData) != 0 && bitmapBytes != 0 && bitmapBytes > workSize) return 0;

  // The bits are to report the changes of this block alone, so older ones are dropped.
  mask->changeBits = 0;
  bool applied = false;
  if ((bits & kMaskCtrlData) != 0) {
    if (bitmapBytes != 0) {
      const int read = ReadBitmapInto(&mask->MaskBmp, block->workBuffer, bitmapBytes);
      if (read != 1) {
        // The bitmap is still the old one here, and the caller gets the cleared bits.
        if (changeBits != nullptr) *changeBits = mask->changeBits;
        return read;
      }
      mask->changeBits |= kMaskChangedData;
      // The old definition goes with the old bitmap; a new one in the same block is read below.
      mask->MaskDef.count = 0;
      applied = true;
    }
    // The subtraction cannot wrap, as bitmapBytes was found to be at most workSize. With 100 bytes
    // of work data and a bitmap of 80, a definition of up to 20 bytes is read; a longer one is
    // skipped without an error.
    if (definitionBytes != 0 && workSize - bitmapBytes >= definitionBytes) {
      // Adds one unit for the end: 10 bytes give 5 + 1 = 6 units, the last one zero. 11 bytes also
      // give 6, with the odd byte in the last unit.
      const int32_t entries = static_cast<int32_t>(definitionBytes / 2 + 1);
      try {
        if (mask->MaskDef.Reserve(static_cast<uint32_t>(entries), false) != 1) return -1;
      } catch (const std::bad_alloc&) {
        return -1;
      }
      std::memset(mask->MaskDef.data, 0, static_cast<size_t>(entries) * 2);
      std::memcpy(mask->MaskDef.data, block->workBuffer + bitmapBytes, definitionBytes);
      mask->MaskDef.count = entries;
      applied = true;
    }
  }
  if ((bits & kMaskCtrlChanged) != 0) {
    mask->changeBits |= kMaskChangedData;
    applied = true;
  }
  if ((bits & kMaskCtrlRecreate) != 0) {
    // The change bits and all bits of _fKindOf but bit 0 are saved around Init and put back
    // afterwards; bit 0 is taken from what Init made.
    const int32_t kept = mask->changeBits;
    const int32_t kind = mask->_fKindOf;
    if (SLWMask::Init(mask, mask->_ViewW, mask->_ViewH, kind & 1, 1) == 1) {
      mask->_fKindOf = (kind & ~1) | (mask->_fKindOf & 1);
      mask->changeBits = kept | kMaskChangedData;
      applied = true;
    } else {
      mask->changeBits = kept;
    }
  }
  // Comes after the rebuild, so a kind sent in the same block wins over the one kept there. Only
  // bit 0 is replaced.
  if ((bits & kMaskCtrlKind) != 0) {
    mask->_fKindOf = (mask->_fKindOf & ~1) | (kindValue & 1);
    mask->changeBits |= kMaskChangedKind;
    applied = true;
  }
  // Raises a state below 1 to 1; a higher one stays.
  if (applied && mask->state < 1) mask->state = 1;
  if (changeBits != nullptr) *changeBits = mask->changeBits;
  // Also returned when the block asked for nothing, so the caller has to look at the change bits.
  return 1;
}

int CtrlDataToCorrections(SLWMaskLayerList* list, int* onlyImage, const SLWUMA_GUICtrlData* block,
                          int copyToImage) {
  // Set before the checks, so the caller has a value on every return; the first colour or mask
  // change turns it to 0.
  if (onlyImage != nullptr) *onlyImage = 1;
  if (list == nullptr || block == nullptr || block->initBuffer == nullptr ||
      block->workBuffer == nullptr) {
    return 0;
  }
  if (block->type != kGUICtrlTypeCorrectionChanges) return -1;
  if (block->initSize < 16) return 0;
  const int32_t count = InitWord(*block, 12);
  const uint64_t fit = block->workSize / kCorrectionChangeBytes;
  // The stated count is capped by what the work part can hold: a count of 5 with 1000 bytes gives
  // 1000 / 392 = 2 entries, and a negative count gives none.
  const uint64_t n = count > 0 ? std::min<uint64_t>(static_cast<uint64_t>(count), fit) : 0;
  int changed = 0;
  for (uint64_t i = 0; i < n; ++i) {
    CorrectionChange change;
    std::memcpy(&change, block->workBuffer + i * kCorrectionChangeBytes, sizeof(change));
    if (change.changeBits == 0) continue;
    // A name without a zero in its 72 bytes would be read beyond its end by the search, so the
    // entry is passed over.
    if (strnlen(change.coreName, sizeof(change.coreName)) == sizeof(change.coreName)) continue;
    SLWCorrectionEntry* entry = FindCorrectionRecord(list, change.displayId, change.coreName);
    if (entry == nullptr) continue;
    // The offset counts from the start of the work part, not from this entry. The sum is formed in
    // 64 bits because two large int32_t values would overflow.
    const bool blobInside =
        change.blobOffset >= 0 && change.blobSize >= 0 &&
        static_cast<uint64_t>(change.blobOffset) + static_cast<uint64_t>(change.blobSize) <=
            block->workSize;
    // A blob outside the work part costs the entry only its mask and image; colour and value are
    // still applied.
    const uint8_t* blob = block->workBuffer + (blobInside ? change.blobOffset : 0);
    const uint32_t blobSize = blobInside ? static_cast<uint32_t>(change.blobSize) : 0;
    bool any = false;
    if ((change.changeBits & kLayerChangedColor) != 0) {
      CopyColor(entry->color, change.color);
      entry->changeBits |= kLayerChangedColor;
      if (onlyImage != nullptr) *onlyImage = 0;
      any = true;
    }
    if ((change.changeBits & kLayerChangedValue) != 0) {
      entry->value = change.value;
      entry->changeBits |= kLayerChangedValue;
      any = true;
    }
    if ((change.changeBits & kLayerChangedMask) != 0 && blobInside &&
        blobSize > kMaskCtrlInitBytes - 1) {
      // The blob is itself laid out as a mask block: the init part first, the work part behind it.
      // This block only borrows the memory of the outer one and must not free it.
      SLWUMA_GUICtrlData maskBlock;
      maskBlock.type = kGUICtrlTypeMaskChange;
      maskBlock.initSize = kMaskCtrlInitBytes;
      maskBlock.initBuffer = const_cast<uint8_t*>(blob);
      maskBlock.workSize = blobSize - kMaskCtrlInitBytes;
      maskBlock.workBuffer =
          maskBlock.workSize != 0 ? const_cast<uint8_t*>(blob) + kMaskCtrlInitBytes : nullptr;
      int32_t maskBits = 0;
      if (MaskFromCtrlData(&maskBlock, &maskBits, &entry->mask) == 1) {
        // With copyToImage the new mask bitmap also becomes the image of the layer and is reported
        // as an image change; if that copy fails, it is reported as a mask change.
        if (copyToImage != 0) {
          if (CopyImage(&entry->mask.MaskBmp, &entry->image) == 1) {
            entry->stateBits |= kLayerStateMask;
            entry->changeBits |= kLayerChangedImage;
          } else {
            entry->changeBits |= kLayerChangedMask;
          }
        } else {
          entry->changeBits |= kLayerChangedMask;
        }
        if (onlyImage != nullptr) *onlyImage = 0;
        any = true;
      }
    }
    if ((change.changeBits & kLayerChangedImage) != 0 && blobInside) {
      // An empty blob asks for the image to be removed. One that cannot be read leaves the image
      // and its change bit as they were.
      if (blobSize != 0) {
        if (ReadBitmapInto(&entry->image, blob, blobSize) == 1) {
          entry->changeBits |= kLayerChangedImage;
          any = true;
        }
      } else {
        if (entry->image.planes.count > 0) SLWImage::Reset(&entry->image);
        entry->changeBits |= kLayerChangedImage;
        any = true;
      }
    }
    if (any) ++changed;
  }
  return changed > 0 ? 1 : 0;
}

int GridToPointArrays(SLWArray<double>* positions, int32_t* count, SLWArray<double>* textures,
                      const SLWWarpGrid* grid) {
  // Every refusal below then leaves the caller with 0 points.
  if (count != nullptr) *count = 0;
  if (positions == nullptr || textures == nullptr || grid == nullptr || grid->points.count <= 0 ||
      grid->points.data == nullptr) {
    return 0;
  }
  const int32_t n = grid->points.count;
  // Keeps 3 * n within int32_t; the largest grid accepted has 715827882 points.
  if (n > (INT32_MAX / 3)) return 0;
  try {
    // Emptied first because the loop below writes from index 0. A failure after this point leaves
    // the arrays without their earlier contents.
    positions->count = 0;
    textures->count = 0;
    if (positions->Extend(3 * n) != 1 || textures->Extend(2 * n) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const SLWGridEntry& point = grid->points.data[i];
    // Point 2, for example, fills positions 6 to 8 and textures 4 and 5.
    positions->data[3 * i] = point.Position.X;
    positions->data[3 * i + 1] = point.Position.Y;
    positions->data[3 * i + 2] = point.Position.Z;
    textures->data[2 * i] = point.Texture.X;
    textures->data[2 * i + 1] = point.Texture.Y;
  }
  if (count != nullptr) *count = n;
  return 1;
}

namespace {

// Appends the grid as a type-7 block (init part, then its records) at *at; false when it cannot
// be converted or does not fit.
bool AppendGridBlock(const SLWWarpGrid* grid, uint8_t* work, uint64_t size, uint64_t* at) {
  SLWUMA_GUICtrlData grid7;
  bool ok = CreateGUICtrlInitBuffer(&grid7, kGUICtrlTypeWarpGrid, nullptr, 0) == 1 &&
            WarpGridToCtrlData(&grid7, grid) == 1;
  if (ok) {
    // The count is widened before the multiplication, so the product cannot wrap in 32 bits.
    const uint64_t records =
        uint64_t{reinterpret_cast<const SLWWarpGridCtrlInit*>(grid7.initBuffer)->recordCount} *
        sizeof(SLWWarpGridCtrlRecord);
    // Checks the room in the target and the data present in the temporary block before anything is
    // copied; the write position moves only if both suffice.
    ok = *at + sizeof(SLWWarpGridCtrlInit) + records <= size &&
         (records == 0 || grid7.workSize >= records);
    if (ok) {
      std::memcpy(work + *at, grid7.initBuffer, sizeof(SLWWarpGridCtrlInit));
      *at += sizeof(SLWWarpGridCtrlInit);
      if (records != 0) std::memcpy(work + *at, grid7.workBuffer, records);
      *at += records;
    }
  }
  // Reached on every path, so the temporary buffers are freed after a failure too.
  FreeGUICtrlData(&grid7);
  return ok;
}

}  // namespace

int ManualMPStateToCtrlData(SLWUMA_GUICtrlData* block, const SLWManualMPState* state) {
  if (block == nullptr || state == nullptr || block->type != kGUICtrlTypeManualMPState ||
      block->initBuffer == nullptr || block->initSize < kManualMPStateInitBytes) {
    return 0;
  }
  // A state without grids is not an error: the caller gets a zeroed init part, whose first word is
  // then 0 and not 1, and no work data.
  if (state->bValid == 0 || state->contentGrids.count <= 0) {
    std::memset(block->initBuffer, 0, block->initSize);
    DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  const int32_t n = state->contentGrids.count;
  // The room is added up beforehand, as the work part is made once and does not grow while it is
  // filled.
  uint64_t points = uint64_t(std::max(state->grid.points.count, 0));
  for (const SLWWarpGrid* g = state->contentGrids.head; g != nullptr; g = g->next) {
    points += uint64_t(std::max(g->points.count, 0));
  }
  // One init part for the main grid and one for each content grid. Two content grids of 9 points
  // and a main grid of 4 need 3 init parts and 22 records.
  const uint64_t size =
      (uint64_t(n) + 1) * sizeof(SLWWarpGridCtrlInit) + points * sizeof(SLWWarpGridCtrlRecord);
  // The size is passed on in 32 bits, so a larger total is refused before the cast could cut it.
  if (size > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(size), nullptr) != 1) {
    DestroyGUICtrlWorkBuffer(block);
    return -1;
  }
  std::memset(block->workBuffer, 0, block->workSize);
  uint64_t at = 0;
  // The main grid comes first and the content grids follow in list order, each block starting
  // where the one before it ended.
  bool ok = AppendGridBlock(&state->grid, block->workBuffer, size, &at);
  int32_t written = 0;
  for (const SLWWarpGrid* g = state->contentGrids.head; ok && g != nullptr && written < n;
       g = g->next, ++written) {
    ok = AppendGridBlock(g, block->workBuffer, size, &at);
  }
  if (!ok) {
    // A partly filled work part is dropped as a whole.
    DestroyGUICtrlWorkBuffer(block);
    return -1;
  }
  // Written last, so the leading 1 and the grid count are set only once all blocks are in the work
  // part. The count n leaves out the main grid.
  const int32_t init[5] = {1, state->bRectMode, state->canvasW, state->canvasH, n};
  std::memset(block->initBuffer, 0, block->initSize);
  std::memcpy(block->initBuffer, init, sizeof(init));
  return 1;
}

}  // namespace lw
