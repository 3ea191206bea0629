#pragma once
// Readying a content space of kind 1 for use: its mesh built from its model file, or a flat grid
// over its default model rectangle when it names none, and its inverse map created.
#include "core/imaging/model3d/content_space.h"

namespace lw {

// 1 and err 0; 0 with err 9 (size below 1, kind not 1 or 2, no name), 79 (kind 2, prepared
// elsewhere; nothing changed), 48 (the flat grid failed), 40 (the inverse map could not be made)
// or the model import's error. A space without model file and without a default rectangle gets
// (-1000, 1000, 1000, -1000) stored back.
int PrepareContentSpace(SLWContentSpace* space, int* err);

}  // namespace lw
