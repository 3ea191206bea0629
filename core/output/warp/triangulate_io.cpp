/*
 * Frees the malloc'ed lists of a mesher record and clears the record for reuse.
 */
#include "core/output/warp/triangulate_io.h"

#include <cstdlib>
#include <cstring>

namespace lw {

void FreeTriangulateIO(SLWTriangulateIO* record) {
  if (record == nullptr) return;
  // A list missing here would leak, since the memset below drops its pointer. Two fields must not
  // share a block, or it would be freed twice.
  void* lists[] = {record->pointlist,
                   record->pointattributelist,
                   record->pointmarkerlist,
                   record->trianglelist,
                   record->triangleattributelist,
                   record->trianglearealist,
                   record->neighborlist,
                   record->segmentlist,
                   record->segmentmarkerlist,
                   record->holelist,
                   record->regionlist,
                   record->edgelist,
                   record->edgemarkerlist,
                   record->normlist};
  for (void* list : lists) std::free(list);
  // Clears the counts along with the pointers, so a repeated call frees only nulls.
  std::memset(record, 0, sizeof(*record));
}

}  // namespace lw
