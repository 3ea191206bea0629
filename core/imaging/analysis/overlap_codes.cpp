/*
 * Translates how two displays lie to each other into a ramp code, either from the stored relation
 * matrix or by comparing the mean positions of their entries. Both lookups start from the
 * all-sides code and write it even when they return 0, so a caller that ignores the return value
 * still gets a defined code.
 */
#include "core/imaging/analysis/overlap_codes.h"

#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/blend_ramps.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {

int GetOverlapRampCode(const SLWOverlapOrder* order, int32_t other, int32_t self, int32_t* code) {
  int32_t result = kRampAllSides;
  int done = 0;
  if (order != nullptr && order->relations.desc.tImage == LW_PF_GREY8 && other >= 0 && self >= 0 &&
      other < order->relations.desc.Width && self < order->relations.desc.Height) {
    const SLWImageBuffer* plane = AnalysisPlane(&order->relations, 0);
    if (plane != nullptr) {
      done = 1;
      // The row is this display and the column the other one; swapping the two indices reads the
      // mirrored relation, right for left and below for above.
      switch (plane->rows[self][other]) {
        case kOverlapAllSides:
          result = kRampAllSides;
          break;
        case kOverlapOtherRight:
          result = kRampFromRight;
          break;
        case kOverlapOtherLeft:
          result = kRampFromLeft;
          break;
        case kOverlapOtherBelow:
          result = kRampFromBelow;
          break;
        case kOverlapOtherAbove:
          result = kRampFromAbove;
          break;
        default:
          // Takes back the success set above, so a cell without a usable relation reports 0.
          done = 0;
          break;
      }
    }
  }
  if (code != nullptr) *code = result;
  return done;
}

int GetOverlapRampCodeByPosition(const SLWOverlapOrder* order, int32_t self, int32_t* code,
                                 int32_t other, int kind) {
  int32_t result = kRampAllSides;
  int done = 0;
  const SLWOverlapStats* own = SLWOverlapOrder::FindEntry(order, self);
  const SLWOverlapStats* them = SLWOverlapOrder::FindEntry(order, other);
  if (own != nullptr && them != nullptr) {
    switch (kind) {
      case kRampKindDistance:
        done = 1;
        break;
      case kRampKindHorizontal:
        // The comparison is strict: means of 30 against 10 give the right, while equal means fall
        // to the left, as equal rows below fall to above.
        result = them->meanColumn > own->meanColumn ? kRampFromRight : kRampFromLeft;
        done = 1;
        break;
      case kRampKindVertical:
        result = them->meanRow > own->meanRow ? kRampFromBelow : kRampFromAbove;
        done = 1;
        break;
      default:
        break;
    }
  }
  if (code != nullptr) *code = result;
  return done;
}

}  // namespace lw
