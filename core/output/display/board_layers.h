#pragma once
// Which colour layers of an output a content-board change touches: the layers are board slots
// by id; a slot that is new or whose change counter moved is drawn with its image, a slot that
// left the board is drawn once without one.
#include <cstdint>
#include <functional>

#include "core/output/display/content_board_data_set.h"
#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {

// draw(layer, image) for each layer (index into layerIds) whose slot in current is new against
// previous or has another change counter, then draw(layer, nullptr) for each layer whose slot
// previous held and current no longer does. *changed tells whether anything was drawn. 1, or -1
// at the first draw that does not give 1 (nothing is drawn after it).
int FollowBoardLayers(const ContentImageSlotArray& current, const ContentImageSlotArray& previous,
                      const lw::SLWArray<int32_t>& layerIds,
                      const std::function<int(int32_t layer, const lw::SLWImage* image)>& draw,
                      bool* changed);

}  // namespace LWRunTimeEnvironement
