#pragma once
// The orthographic projection that shows a sub-rectangle of the content on an output with edges
// on whole target pixels.
#include <cstdint>

namespace lw {

struct SLWDxRenderContext;

// Snaps the requested rectangle (left, top, right, bottom in content units 0..1; null: the whole
// content) outwards to the pixel grid of a width x height target, lengthens the shorter extent to
// the longer one, and writes it to rectOut; with matrix given, the left-handed orthographic
// projection of that rectangle inside the context's view rectangle (its left and top edges,
// near and far). 1; 0 with nothing written when rectOut is missing or a size is not positive;
// 0 for a degenerate rectangle, which writes (0, 0, 1, 1) and the context's own projection.
int ContentRectProjection(const SLWDxRenderContext* context, const float* requested, float* matrix,
                          float* rectOut, int32_t width, int32_t height);

}  // namespace lw
