#pragma once
// Queries and resets on the calibration-set content of the network and 3D-model sessions and on
// the measurement results of the 3D-model calibration: completeness of the displays, lookups by
// id, kind and core name, the 3D positions of measured markers, and the compound record's reset.
#include <cstdint>

#include "core/imaging/records/calib_set_content.h"
#include "core/imaging/records/measure_list.h"
#include "core/runtime/records/validity_checks.h"

namespace lw {

// Every display the pointers name has a valid pose (SLWPoseRecord::IsValid) and a core name;
// null pointers are skipped. 1, or 0 at the first display that fails and for a null array.
int AllSetsComplete(const SLWArray<SLWCalibSetDisplay*>* displays);

// The position in the flat display index of the first display with that display id (resID) and
// core name (exact): 1. Index -1 and 0 for a negative id, a null name or content, or no match.
int FindCalibSetIndex(int32_t* index, const SLWCalibSetContent* content, int32_t id,
                      const char* name);

// The list position of the first compound with that id, kind and exact core name: 1. Index -1
// and 0 otherwise (also for a null list or name).
int FindSetEntry(int32_t* index, const SLWList<SLWCalibSetCompound>* list, int32_t id,
                 int32_t value, const char* name);

// The list position of the first measurement record of that device index (its id) and kind: 1.
// Index -1 and 0 otherwise (also for a null store).
int Find3DModelEntry(int32_t* index, int32_t deviceIndex, int32_t kind,
                     const SLW3DMeasureList* store);

// The topology of a measurement grid whose points are marker observations: each point's fPos
// holds the id of a marker of the reference list.
inline constexpr int32_t kGridTopoMarkers = 6;

// For a record whose grid holds marker observations: every point whose id (fPos) is the index
// of one of the count markers takes that marker's 3D position (the first marker of that index
// wins). The number of points filled; 0 for another topology or a missing argument.
int CopyPointsById(SLW3DMeasureRecord* record, const SLWMarkerPoint* markers, int32_t count);

// The fixed part of a compound record of the set (everything before its size word) zeroed, its
// id -1 and kind 5 (none); the size word and the display list are left alone. Nothing for null.
void ResetCompoundHolder(SLWCalibSetCompound* compound);

// Frees every display record attached to the compound and empties its list. A compound that a
// content holds must first leave it (SLWCalibSetContent::RemoveCompound): the content's flat
// index would otherwise name freed displays. Nothing for null.
void FreeAttachedList(SLWCalibSetCompound* compound);

}  // namespace lw
