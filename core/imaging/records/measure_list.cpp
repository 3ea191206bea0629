/*
 * Copies measurement lists, finds or creates records in them, and checks the marker grid a record
 * holds. List copies go through CopyNode for each record, which in turn relies on the grid's own
 * deep copy. Allocation failures are caught here and become 0 or null, so callers look at return
 * values.
 */
#include "core/imaging/records/measure_list.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/runtime/records/validity_checks.h"

namespace lw {

bool MeasureRecordLinks::CopyNode(SLW3DMeasureRecord& destination,
                                  const SLW3DMeasureRecord& source) {
  // Assigning through the base type copies the header members only; the grid needs its own Assign
  // below, and its failure fails the whole node.
  static_cast<SLW3DMeasureHeader&>(destination) = source;
  destination.headerSize = source.headerSize;
  return SLWWarpGrid::Assign(&destination.grid, &source.grid) == 1;
}

void SLW3DMeasureList::Clear() {
  records.Clear();
  word = 0;
}

int SLW3DMeasureList::Assign(SLW3DMeasureList* list, const SLW3DMeasureList* source) {
  if (list == nullptr) return 0;
  if (source == list) return 1;
  if (source == nullptr) {
    list->Clear();
    return 1;
  }
  try {
    if (!list->records.Assign(source->records)) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Reached only once the records are copied, so a failed copy leaves the word as it was.
  list->word = source->word;
  return 1;
}

namespace {

void SetName(SLW3DMeasureRecord* record, const char* name) {
  // Zeroing the whole field and copying at most one byte less than its size keeps the name
  // terminated, because strncpy adds no terminator when it cuts.
  std::memset(record->name, 0, sizeof(record->name));
  std::strncpy(record->name, name, sizeof(record->name) - 1);
}

}  // namespace

SLW3DMeasureRecord* Find3DMeasureRecord(int32_t id, SLW3DMeasureList* list, int* created,
                                        int32_t kind, const char* name) {
  // Cleared before the arguments are checked, so it reads 0 on each null return.
  if (created != nullptr) *created = 0;
  if (list == nullptr || id < 0 || kind < 0 || kind > 4) return nullptr;
  for (SLW3DMeasureRecord* record = list->records.head; record != nullptr; record = record->next) {
    // Id and kind form the key together: id 3 with kind 1 and id 3 with kind 2 are separate
    // records.
    if (record->id != id || record->kind != kind) continue;
    if (name != nullptr) SetName(record, name);
    return record;
  }
  std::unique_ptr<SLW3DMeasureRecord> fresh;
  try {
    fresh = std::make_unique<SLW3DMeasureRecord>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  fresh->id = id;
  fresh->kind = kind;
  if (name != nullptr) SetName(fresh.get(), name);
  if (created != nullptr) *created = 1;
  SLW3DMeasureRecord* record = fresh.release();
  list->records.PushBack(record);
  return record;
}

// Keeps the record's grid only if it has the marker topology, as many points as there are
// references, and a known reference index in each point's fPos. With references 10 and 20, points
// {20, 10} pass in either order, while {10, 30} stops at 30 and the grid is reset.
int SLW3DMeasureRecord::CheckMarkers(SLW3DMeasureRecord* record, const SLWMarkerPoint* references,
                                     int32_t count) {
  if (record == nullptr) return 0;
  // A grid whose points are marker observations.
  constexpr int32_t kMarkerTopology = 6;
  const SLWWarpGrid& grid = record->grid;
  bool keep = references != nullptr && count > 0 && grid.points.count > 0 &&
              grid.points.data != nullptr && grid.tPtTopo == kMarkerTopology &&
              grid.points.count == count;
  for (int32_t i = 0; keep && i < grid.points.count; ++i) {
    bool named = false;
    for (int32_t r = 0; r < count && !named; ++r) {
      named = references[r].index == grid.points.data[i].fPos;
    }
    keep = named;
  }
  if (keep) return 1;
  InitWarpGrid(&record->grid);
  return 0;
}

}  // namespace lw
