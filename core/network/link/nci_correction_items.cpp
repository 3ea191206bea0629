/*
 * Applies correction data from a selector to stored calibration records: one transfer record to a
 * super compound, or three colour factors to a display node. For each form there is a test of the
 * selector, a reader that refuses data of the wrong size or content, and a writer that runs its
 * reader before it touches the record. Writers return either kNciItemWritten or an error number.
 */
#include "core/network/link/nci_correction_items.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/network/link/nci_calib_items.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/time_stamp.h"

namespace lw {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;

namespace {

constexpr uint32_t kValuesSize = 16;


// The entries of the list that name another core are let go: the display ids of one core mean
// nothing on another.
void KeepOwnEntries(SLWMaskLayerList* list, const char* ownName) {
  SLWCorrectionEntry* entry = list->head;
  while (entry != nullptr) {
    // Taken before the entry may be deleted, since its own next pointer is gone after that.
    SLWCorrectionEntry* next = entry->next;
    // The compare is bounded by the field, so a core name that fills it without a terminator is
    // not read past its end.
    const bool own = entry->coreName[0] == 0 ||
                     (ownName != nullptr &&
                      std::strncmp(entry->coreName, ownName, sizeof entry->coreName) == 0);
    if (!own) {
      list->Unlink(entry);
      SLWCorrectionEntry::Clear(entry);
      delete entry;
    }
    entry = next;
  }
}

}  // namespace

bool IsNciCorrectionResult(const SLWNciSelector& in) {
  int32_t kind = 0;
  if (in.words[0] != kCalibKindSuperCompound || in.words[4] != kNciItemTransferMask ||
      in.data == nullptr || in.dataSize < sizeof kind) {
    return false;
  }
  std::memcpy(&kind, in.data, sizeof kind);
  return kind == kTransferKindCorrectionResult;
}

bool ReadNciCorrectionResult(const SLWNciSelector& in, SLWTransferCalib* out) {
  // The parse must end exactly at the last byte, so trailing data are refused as well as short
  // data. Part bits outside 0x17 are refused too: 0x05 (grid and colour) passes if the grid has
  // points, 0x08 does not.
  const uint8_t* cursor = in.data;
  const uint8_t* end = in.data + in.dataSize;
  const bool read = in.data != nullptr && in.dataSize > 0 &&
                    SLWTransferCalib::ReadFromMemory(&cursor, out, end) == 1 && cursor == end &&
                    out->iReserved[0] == kTransferKindCorrectionResult &&
                    (out->iReserved[1] & ~kCorrectionParts) == 0 &&
                    ((out->iReserved[1] & kCorrectionPartGrid) == 0 || out->grid.points.count > 0);
  // A parse can fail after filling some of the record, so the caller gets it cleared and not half
  // read.
  if (!read) SLWTransferCalib::Clear(out);
  return read;
}

int32_t WriteNciCorrectionResult(CLWDataSet* dataSet, CLWAgent* identity, const char* ownName,
                                 const SLWNciSelector& in) {
  SLWTransferCalibPtr given = MakeTransferCalib();
  if (given == nullptr || !ReadNciCorrectionResult(in, given.get())) return kErrDataSetWriteFailed;
  SLWCalibData* super = FindCompoundRecord(dataSet, identity, kCalibKindSuperCompound, in.words[3]);
  if (super == nullptr) return kErrNotFound;
  const int32_t parts = given->iReserved[1];
  // What can fail is done first: a grid or mask that does not fit in memory leaves the rest.
  if ((parts & kCorrectionPartGrid) != 0 &&
      SLWWarpGrid::CopyFrom(&super->VCDef, &given->grid) != 1) {
    return kErrDataSetWriteFailed;
  }
  // The mask has no part bit: its own content decides, and a record without one leaves the
  // compound's mask as it is.
  if (HasMappingData(&given->mask) != 0 && SLWMask::CopyFrom(&super->PrjMask, &given->mask) != 1) {
    return kErrDataSetWriteFailed;
  }
  if ((parts & kCorrectionPartColour) != 0) super->colorAdjustment = given->colorFactors;
  if ((parts & kCorrectionPartRenderWords) != 0) {
    super->MethDesc.fDefRenderFeature = given->compound.MethDesc.fDefRenderFeature;
    super->MethDesc.bKeepCntRatio = given->compound.MethDesc.bKeepCntRatio;
  }
  if ((parts & kCorrectionPartDisplays) != 0) {
    KeepOwnEntries(&given->corrections, ownName);
    // The entries' colours go to the nodes of the member compounds, their masks to the
    // displays' own records; without entries of this core nothing is written.
    WriteBackCorrections(super, &given->corrections);
  }
  // Reached only when the steps above succeeded; the early returns leave the old stamp.
  super->timeStamp = GetTimeStamp100ns();
  return kNciItemWritten;
}

bool IsNciDisplayValues(const SLWNciSelector& in) {
  return in.words[4] == kNciItemSecondBlend && in.words[10] == 1 &&
         in.words[11] == static_cast<int32_t>(kValuesSize);
}

bool ReadNciDisplayValues(const SLWNciSelector& in, SLWNciDisplayValues* out) {
  *out = SLWNciDisplayValues{};
  // Words 10 and 11 are only what the sender announces; dataSize is what arrived, and the two
  // copies below need all 16 bytes (12 of factors, 4 of the word).
  if (!IsNciDisplayValues(in) || in.data == nullptr || in.dataSize != kValuesSize) return false;
  std::memcpy(out->factors, in.data, sizeof out->factors);
  std::memcpy(&out->normalised, in.data + sizeof out->factors, sizeof out->normalised);
  return true;
}

int32_t WriteNciDisplayValues(SLWCalibDisplayNode* node, const SLWNciSelector& in) {
  SLWNciDisplayValues values;
  if (node == nullptr || !ReadNciDisplayValues(in, &values)) return kErrDataSetWriteFailed;
  // Copies 12 bytes, so just the first three values of primColor change.
  std::memcpy(node->primColor, values.factors, sizeof values.factors);
  return kNciItemWritten;
}

}  // namespace lw
