#pragma once
// The results of a 3D-model measurement: one record per measured device, each with its warp
// grid, in the order they were measured.
#include <cstdint>

#include "core/imaging/records/transfer_records.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/node_links.h"

namespace lw {

// A measurement record copies its header and its grid; the list links stay.
struct MeasureRecordLinks : MemberNodeLinks<SLW3DMeasureRecord> {
  static bool CopyNode(SLW3DMeasureRecord& destination, const SLW3DMeasureRecord& source);
};

struct SLW3DMeasureList {
  int32_t word = 0;
  SLWList<SLW3DMeasureRecord, MeasureRecordLinks> records;

  SLW3DMeasureList() = default;
  SLW3DMeasureList(const SLW3DMeasureList&) = delete;
  SLW3DMeasureList& operator=(const SLW3DMeasureList&) = delete;

  // Frees every record; the word 0.
  void Clear();
  // A deep copy of source's word and records; a null source clears. 1; 0 when a record cannot
  // be copied (the list is then empty).
  static int Assign(SLW3DMeasureList* list, const SLW3DMeasureList* source);
};

// The measurement records of dst made a copy of src's (existing records reused, surplus freed);
// a null src empties dst. 1; 0 when a record cannot be copied.
inline int Assign3DMeasureRecordList(SLW3DMeasureList* dst, const SLW3DMeasureList* src) {
  return SLW3DMeasureList::Assign(dst, src);
}

// The record of that id and kind in the list (its name replaced by name when one is given), or
// a new one appended with them (created set). Null for a negative id, a kind outside 0..4, no
// list or exhausted memory. A name is cut to 71 characters.
SLW3DMeasureRecord* Find3DMeasureRecord(int32_t id, SLW3DMeasureList* list, int* created,
                                        int32_t kind, const char* name);

}  // namespace lw
