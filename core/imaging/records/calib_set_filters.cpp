/*
 * Picks records out of a calibration compound array by kind and id, lists the displays of a
 * display compound, and renumbers the ids of a record. The filters hand out pointers into the
 * input array, so that array must neither move nor go away while the output is in use. They share
 * one shape: check the arguments, empty the output, then append matches in input order and return
 * 1 only if there was at least one.
 */
#include "core/imaging/records/calib_set_filters.h"

#include <new>

#include "core/imaging/records/calib_records.h"

namespace lw {

namespace {

// Empties output and gives it room for count + 5 pointers.
bool PrepareOutput(SLWCalibCompoundPtrArray* output, int32_t count) {
  try {
    // The callers have already refused a negative count, which the cast would turn into a huge
    // size.
    return output->Reserve(static_cast<uint32_t>(count) + 5, false) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Records its input position in the record and appends it; the room was made before.
bool Take(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input, int32_t i) {
  SLWCalibCompound* record = &input->data[i];
  // This writes to the input record, which is why the filters take the input as non-const.
  record->listIndex = i;
  return output->PushBack(record) == 1;
}

bool IsMemberDisplay(const SLWCalibCompound& c) {
  return IsCompoundOfKind(&c, kCalibKindSingle) &&
         (c.MethDesc.fExtCalib & kExtCalibCompoundMember) != 0;
}

// The kind filters (types 0, 3, 4) and type 5.
int CollectOfKind(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input, int32_t type,
                  int32_t id) {
  for (int32_t i = 0; i < input->count; ++i) {
    const SLWCalibCompound& c = input->data[i];
    // This type takes every record and ignores the id.
    if (type == kCalibFilterAll) {
      if (!Take(output, input, i)) return 0;
      continue;
    }
    if (!IsCompoundOfKind(&c, type)) continue;
    const int32_t key = CompoundKeyOfKind(&c, type);
    // A record without an id of this kind is left out even when any id will do; a negative id
    // argument means any.
    if (key < 0 || (id >= 0 && key != id)) continue;
    if (!Take(output, input, i)) return 0;
    // A given id yields one record at most: if two records carry id 7, only the first is taken.
    if (id >= 0) break;
  }
  return output->count > 0 ? 1 : 0;
}

bool ValidFilterType(int32_t type) {
  return type == kCalibKindSingle || type == kCalibKindDisplayCompound ||
         type == kCalibKindSuperCompound || type == kCalibFilterAll;
}

}  // namespace

int FilterCalibCompounds(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input,
                         int32_t type, int32_t id) {
  if (output == nullptr || input == nullptr || input->count < 0) return 0;
  if (!PrepareOutput(output, input->count)) return 0;
  // This check follows the emptying, so an unknown type returns 0 with an empty output and not
  // with old pointers.
  if (!ValidFilterType(type) || input->data == nullptr) return 0;
  return CollectOfKind(output, input, type, id);
}

int FilterCompoundMembers(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input,
                          int32_t type, int32_t id) {
  if (output == nullptr || input == nullptr || input->count < 0) return 0;
  if (!PrepareOutput(output, input->count)) return 0;
  if (!ValidFilterType(type) || input->data == nullptr) return 0;
  if (type == kCalibKindSingle || type == kCalibFilterAll) {
    return CollectOfKind(output, input, type, id);
  }
  for (int32_t i = 0; i < input->count; ++i) {
    const SLWCalibCompound& c = input->data[i];
    if (!IsMemberDisplay(c)) continue;
    // A member display carries the ids of the compounds it belongs to, and the type decides which
    // one is compared.
    const int32_t owner = type == kCalibKindDisplayCompound ? c.compoundID : c.superCompoundID;
    if (owner < 0 || (id >= 0 && owner != id)) continue;
    // There is no stop at the first match here, since one compound has many member displays.
    if (!Take(output, input, i)) return 0;
  }
  return output->count > 0 ? 1 : 0;
}

int CollectCompoundDisplayIds(SLWDisplayIdArray* ids, const SLWCalibCompound* compound) {
  if (ids == nullptr || compound == nullptr ||
      (compound->MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0) {
    return 0;
  }
  try {
    if (ids->Reserve(kCompoundMaxDisplays + 5, false) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (const SLWScatterCalibInfo& entry : compound->ScatterCalibInfo) {
    // The first unsuitable entry ends the list, while a negative index is only passed over.
    if (entry.bSuitable == 0) break;
    if (entry.srcPrjInfo.resID >= 0 && ids->PushBack(entry.srcPrjInfo.resID) != 1) return 0;
  }
  return ids->count > 0 ? 1 : 0;
}

// A super compound's entries refer to the compoundID of other records, so all records of a set
// should go through the same map and offset to keep matching.
int RemapCompoundIds(SLWIdMap* map, int32_t offset, SLWCalibCompound* compound) {
  if (map == nullptr || compound == nullptr) return 0;
  // New ids are worked out first and stored only when every one could be had, so that a
  // failure leaves a record whose member references still agree with each other.
  auto remap = [&](int32_t old, int32_t* fresh) {
    // Negative means no id and is kept as it is, without asking the map.
    if (old < 0) {
      *fresh = old;
      return true;
    }
    try {
      *fresh = map->MapIdWithOffset(old, offset);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return *fresh >= 0;
  };
  int32_t compoundId = 0;
  int32_t superId = 0;
  if (!remap(compound->compoundID, &compoundId) || !remap(compound->superCompoundID, &superId)) {
    return 0;
  }
  int32_t tiles[kCompoundMaxDisplays];
  int32_t used = 0;
  const bool super = (compound->MethDesc.fExtCalib & kExtCalibSuperCompound) != 0;
  if (super) {
    for (const SLWScatterCalibInfo& entry : compound->ScatterCalibInfo) {
      if (entry.bSuitable == 0) break;
      const bool member = entry.tScatterCorr == 2 && entry.tileID >= 0;
      if (member && !remap(entry.tileID, &tiles[used])) return 0;
      // Entries that name no compound keep their tileID, so the store loop below can write the
      // whole used range.
      if (!member) tiles[used] = entry.tileID;
      ++used;
    }
  }
  compound->compoundID = compoundId;
  compound->superCompoundID = superId;
  // For a record that is not a super compound used is 0, and its entries stay untouched.
  for (int32_t i = 0; i < used; ++i) compound->ScatterCalibInfo[i].tileID = tiles[i];
  return 1;
}

}  // namespace lw
