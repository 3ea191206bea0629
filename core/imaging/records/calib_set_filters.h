#pragma once
// Filters that pick the records of one kind or one id out of an array of compound records, the
// member lookups of a compound, and the renumbering of compound ids before a set is written.
//
// Kinds by the calibration flags: 0x2 display compound, 0x800 super compound, neither a single
// display; 0x1 marks a single display that belongs to a compound; 0x1000 withdraws a record from
// the kind filters (type 5 still takes it). Ids: a single display's resID, a display compound's
// compoundID, a super compound's superCompoundID.
#include <cstdint>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/base/array.h"

namespace lw {

// Filter type that takes every record.
inline constexpr int32_t kCalibFilterAll = 5;

using SLWCalibCompoundPtrArray = SLWArray<SLWCalibCompound*>;
using SLWIdMap = SLWArray<ValueIdPair>;

// Collects into output (emptied, with room for the input count + 5) the records of type 0, 3 or
// 4 whose id is 0 or more (id < 0: all of them; id >= 0: the first whose id equals it), or with
// type 5 every record. Each record taken gets its input position in its listIndex. 1 when at
// least one record was collected; 0 otherwise, for null arguments or when the room cannot be had.
int FilterCalibCompounds(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input,
                         int32_t type, int32_t id);
// As FilterCalibCompounds for types 0 and 5. Types 3 and 4 take the member displays: every
// single display with 0x1 whose compoundID (type 3) or superCompoundID (type 4) is 0 or more
// (id < 0) or equals id (every one, not only the first).
int FilterCompoundMembers(SLWCalibCompoundPtrArray* output, SLWCalibCompoundArray* input,
                          int32_t type, int32_t id);
// Into ids (emptied, room for 32 + 5): the resID of each used entry's source device that is 0 or
// more. 1 when one was collected; 0 for a record that is not a display compound, none collected
// or when the room cannot be had.
int CollectCompoundDisplayIds(SLWDisplayIdArray* ids, const SLWCalibCompound* compound);
// Replaces compoundID, superCompoundID and, in a super compound, the tileID of each used entry of
// kind 2 by the new ids the map pairs with them (a new old id gets |old + offset| and is added).
// Negative ids stay. 1; 0 when an id cannot be mapped (the record is then unchanged; pairs added
// before the failure stay in the map).
int RemapCompoundIds(SLWIdMap* map, int32_t offset, SLWCalibCompound* compound);

}  // namespace lw
