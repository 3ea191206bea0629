/*
 * Answers lookups on calibration sets and measurement results, and resets or empties compound
 * records. The Find functions share one pattern: a linear walk that stops at the first match, a
 * position written through index when that pointer is given, and 1 or 0 as the result. The
 * position is a plain count from the start, so it holds only until the list or array changes.
 */
#include "core/imaging/records/calib_set_queries.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

int AllSetsComplete(const SLWArray<SLWCalibSetDisplay*>* displays) {
  if (displays == nullptr) return 0;
  for (int32_t i = 0; i < displays->count; ++i) {
    const SLWCalibSetDisplay* display = displays->data[i];
    if (display == nullptr) continue;
    // The memcpy below reads sizeof(pose) bytes, so the field must be exactly as large as the
    // record it is checked as.
    static_assert(sizeof(display->pose) == sizeof(SLWPoseRecord));
    SLWPoseRecord pose;
    std::memcpy(&pose, display->pose, sizeof(pose));
    if (SLWPoseRecord::IsValid(&pose) == 0 || display->name[0] == 0) return 0;
  }
  return 1;
}

int FindCalibSetIndex(int32_t* index, const SLWCalibSetContent* content, int32_t id,
                      const char* name) {
  int32_t found = -1;
  // Ids below 0 are turned away before the search, so a display that itself carries -1 is not
  // matched.
  if (content != nullptr && name != nullptr && id >= 0) {
    for (int32_t i = 0; i < content->displays.count; ++i) {
      const SLWCalibSetDisplay* display = content->displays.data[i];
      if (display != nullptr && display->displayId == id && FixedTextEquals(display->name, name)) {
        found = i;
        break;
      }
    }
  }
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

int FindSetEntry(int32_t* index, const SLWList<SLWCalibSetCompound>* list, int32_t id,
                 int32_t value, const char* name) {
  int32_t found = -1;
  if (list != nullptr && name != nullptr) {
    int32_t i = 0;
    for (const SLWCalibSetCompound* c = list->head; c != nullptr; c = c->next, ++i) {
      if (c->id == id && c->kind == value && FixedTextEquals(c->name, name)) {
        found = i;
        break;
      }
    }
  }
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

int Find3DModelEntry(int32_t* index, int32_t deviceIndex, int32_t kind,
                     const SLW3DMeasureList* store) {
  int32_t found = -1;
  if (store != nullptr) {
    int32_t i = 0;
    for (const SLW3DMeasureRecord* r = store->records.head; r != nullptr; r = r->next, ++i) {
      if (r->id == deviceIndex && r->kind == kind) {
        found = i;
        break;
      }
    }
  }
  if (index != nullptr) *index = found;
  return found >= 0 ? 1 : 0;
}

int CopyPointsById(SLW3DMeasureRecord* record, const SLWMarkerPoint* markers, int32_t count) {
  if (record == nullptr || markers == nullptr || count <= 0) return 0;
  SLWWarpGrid& grid = record->grid;
  if (grid.tPtTopo != kGridTopoMarkers || grid.points.data == nullptr) return 0;
  int copied = 0;
  for (int32_t p = 0; p < grid.points.count; ++p) {
    SLWGridEntry& point = grid.points.data[p];
    for (int32_t m = 0; m < count; ++m) {
      // Example: points with ids 10, 11 and 10 and one marker of index 10 give 2; the point with
      // id 11 keeps its Position.
      if (markers[m].index == point.fPos) {
        point.Position = {markers[m].x, markers[m].y, markers[m].z};
        ++copied;
        break;
      }
    }
  }
  return copied;
}

void ResetCompoundHolder(SLWCalibSetCompound* compound) {
  if (compound == nullptr) return;
  static_assert(std::is_trivially_copyable_v<SLWCalibCompound>);
  // The fields are cleared one by one, not with one memset over the struct, because the display
  // list in the same struct must keep its links.
  compound->created = {};
  std::memset(static_cast<void*>(&compound->compound), 0, sizeof(compound->compound));
  std::memset(compound->name, 0, sizeof(compound->name));
  compound->id = -1;
  compound->kind = 5;
}

void FreeAttachedList(SLWCalibSetCompound* compound) {
  if (compound == nullptr) return;
  compound->displays.Clear();
}

}  // namespace lw
