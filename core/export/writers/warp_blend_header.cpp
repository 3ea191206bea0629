/*
 * Fills the coverage bytes of a warp block header from the record's values, firstColumn to its
 * end, or with zeros.
 */
#include "core/export/writers/warp_blend_header.h"

#include <cstring>

namespace lw {

void ViewBlockToWarpHeader(SLWWarpBlockHeader* header, const SLWMapCoverage* coverage) {
  if (header == nullptr) return;
  if (coverage == nullptr || coverage->bValid == 0) {
    std::memset(header->coverage, 0, sizeof header->coverage);
    return;
  }
  // The copy runs to the record's end, so a field added there must stop the build.
  static_assert(sizeof header->coverage ==
                sizeof *coverage - offsetof(SLWMapCoverage, firstColumn));
  std::memcpy(header->coverage,
              reinterpret_cast<const uint8_t*>(coverage) + offsetof(SLWMapCoverage, firstColumn),
              sizeof header->coverage);
}

}  // namespace lw
