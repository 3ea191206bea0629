#pragma once
// The view parameter block (23 32-bit words) that the presentation schedulers, the view code and
// every display output carry: word 0 a flag (0 = the plane rectangle is valid), the other words
// floats whose meaning belongs to the renderer.
#include <cstdint>

namespace lw {

struct SLWDxRenderState {
  int32_t iPlaneFlag;  // word 0
  float fWords[22];    // words 1..22: fWords[k - 1] is word k
};
static_assert(sizeof(SLWDxRenderState) == 92);

}  // namespace lw
