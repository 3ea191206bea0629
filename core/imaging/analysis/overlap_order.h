#pragma once
// How the displays of a compound overlap in the camera image: one statistics entry per display
// with coverage, the relation matrix of the display pairs and the image of coverage counts.
// Filled from separate coverage images or from the planes of one coverage image, read by the
// blend weights.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/array.h"

namespace lw {

// Where one display lies in the camera image (40 bytes).
struct SLWOverlapStats {
  int32_t display;  // index of the coverage image or plane
  int32_t width;
  int32_t height;
  int32_t count;  // covered pixels
  float meanColumn;
  float meanRow;
  int32_t minColumn;
  int32_t firstRow;
  int32_t maxColumn;
  int32_t lastRow;
};
static_assert(sizeof(SLWOverlapStats) == 40);

// Relation codes of the matrix: row = this display, column = the other one.
inline constexpr uint8_t kOverlapNone = 0;
inline constexpr uint8_t kOverlapUndirected = 1;
inline constexpr uint8_t kOverlapRight = 2;
inline constexpr uint8_t kOverlapLeft = 3;
inline constexpr uint8_t kOverlapBelow = 4;
inline constexpr uint8_t kOverlapAbove = 5;
inline constexpr uint8_t kOverlapUnknown = 6;

struct SLWOverlapOrder {
  int32_t maxOverlap = 0;  // most displays covering one camera pixel
  int32_t word1 = 4;
  SLWArray<SLWOverlapStats> entries;  // one per display with coverage, in display order
  SLWImage relations;                 // D x D, pixel format 2, lines padded to 4 bytes
  SLWImage counts;                    // camera size, pixel format 46
  int32_t trailing[2] = {0, 0};

  SLWOverlapOrder() { entries.Init(); }
  SLWOverlapOrder(const SLWOverlapOrder&) = delete;
  SLWOverlapOrder& operator=(const SLWOverlapOrder&) = delete;

  // Entry storage freed, both images reset, maximum overlap 0.
  static void Reset(SLWOverlapOrder* order);
};

// The code of the matrix's mirrored entry: right and left swap, below and above swap, none and
// undirected stay, anything else is unknown.
uint8_t MirrorOverlapCode(uint8_t code);

}  // namespace lw
