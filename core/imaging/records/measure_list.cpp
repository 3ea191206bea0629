#include "core/imaging/records/measure_list.h"

#include <new>

namespace lw {

bool MeasureRecordLinks::CopyNode(SLW3DMeasureRecord& destination,
                                  const SLW3DMeasureRecord& source) {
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
  list->word = source->word;
  return 1;
}

}  // namespace lw
