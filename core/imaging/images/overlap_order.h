#pragma once
// SLWOverlapOrder: how the displays of a compound overlap in the camera image, as the blend
// weights and the 3D-model treatment measure it: per-display statistics of the covered pixels,
// the relation matrix of the pairs and the image of how many displays cover each camera pixel.
// The analyses that fill it live in core/imaging/analysis; the record sits with the other
// records that hold images.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"

namespace lw {

// Statistics of one display's covered camera pixels (40 bytes).
struct SLWOverlapStats {
  int32_t index;  // display (or plane) index
  int32_t width;  // size of the coverage image
  int32_t height;
  int32_t count;     // covered pixels
  float meanColumn;  // mean column and row of the covered pixels
  float meanRow;
  int32_t minColumn;  // smallest covered column
  int32_t firstRow;   // first row with a covered pixel
  int32_t maxColumn;  // largest covered column
  int32_t lastRow;    // last row with a covered pixel
};
static_assert(sizeof(SLWOverlapStats) == 40);

// Relation codes of the matrix (row = this display, column = the other one).
inline constexpr uint8_t kOverlapNone = 0;
inline constexpr uint8_t kOverlapAllSides = 1;
inline constexpr uint8_t kOverlapOtherRight = 2;
inline constexpr uint8_t kOverlapOtherLeft = 3;
inline constexpr uint8_t kOverlapOtherBelow = 4;
inline constexpr uint8_t kOverlapOtherAbove = 5;
inline constexpr uint8_t kOverlapUnknown = 6;

// The code the other display's entry gets: right and left swap, below and above swap, none and
// all sides stay; anything else is unknown.
constexpr uint8_t MirrorOverlapCode(uint8_t code) {
  switch (code) {
    case kOverlapNone:
    case kOverlapAllSides:
      return code;
    case kOverlapOtherRight:
      return kOverlapOtherLeft;
    case kOverlapOtherLeft:
      return kOverlapOtherRight;
    case kOverlapOtherBelow:
      return kOverlapOtherAbove;
    case kOverlapOtherAbove:
      return kOverlapOtherBelow;
    default:
      return kOverlapUnknown;
  }
}

struct SLWOverlapOrder {
  int32_t maxOverlap = 0;  // most displays covering one camera pixel
  int32_t word1 = 4;
  SLWArray<SLWOverlapStats> entries;  // displays with coverage, in display order
  SLWImage relations;                 // D x D, 8-bit grey (rows padded to 4 bytes)
  SLWImage counts;                    // coverage size, one 32-bit integer channel
  int32_t trailing[2] = {0, 0};

  // Maximum overlap 0, word 1 = 4, room for 5 entries, both images empty.
  SLWOverlapOrder() { entries.Init(); }
  SLWOverlapOrder(const SLWOverlapOrder&) = delete;
  SLWOverlapOrder& operator=(const SLWOverlapOrder&) = delete;

  // Entry storage freed, both images reset, maximum overlap 0; a null order is ignored.
  static void Reset(SLWOverlapOrder* order);
  // The entry of a display index, null when it has none.
  static const SLWOverlapStats* FindEntry(const SLWOverlapOrder* order, int32_t index);
};

}  // namespace lw
