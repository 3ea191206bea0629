#pragma once
// Ramp codes (blend_ramps.h) of a display's overlap with another display, from the relation
// matrix or the positions of an overlap order (core/imaging/images/overlap_order.h).
#include <cstdint>

#include "core/imaging/images/overlap_order.h"

namespace lw {

// The relation of the other display seen from this one (matrix row = this, column = other):
// 1 gives 255, 2 (other to the right) 252, 3 (left) 251, 4 (below) 254, 5 (above) 253; 1. No
// relation, an index outside the matrix or a matrix that is not 8-bit grey: 255 and 0.
int GetOverlapRampCode(const SLWOverlapOrder* order, int32_t other, int32_t self, int32_t* code);

// Code by the entries' mean positions for a ramp kind: kind 1 gives 255; kind 2 gives 252 when
// the other's mean column is greater than this display's, else 251; kind 3 254 when its mean row
// is greater, else 253; 1. A display without entry or another kind: 255 and 0.
int GetOverlapRampCodeByPosition(const SLWOverlapOrder* order, int32_t self, int32_t* code,
                                 int32_t other, int kind);

}  // namespace lw
