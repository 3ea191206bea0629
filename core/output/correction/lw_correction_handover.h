#pragma once
// How a correction agent hands a source's frame to its output's content layer without copying
// the pixels: the layer's image and the frame exchange their first planes (the source receives
// the layer's previous buffer), or the layer references the frame's plane until the output has
// read it.
#include "core/imaging/images/image.h"
#include "core/imaging/records/dx_content.h"

namespace LWRunTimeEnvironement {

// The frame (a valid descriptor whose first plane holds its bytes) into layer: by reference
// (tSource 2, the descriptor copied into scratch) or by exchange (tSource 1, the layer's image
// remade only when its geometry or format differs). 1; 0 when the layer's image cannot be made
// (nothing exchanged).
int HandFrameToLayer(lw::SLWImage* frame, bool byReference, SLWDxContent* layer,
                     lw::SLWImageDesc* scratch);

// The layer image made for desc (one plane) unless it has that geometry and a plane already.
bool FitImageToDesc(lw::SLWImage* image, const lw::SLWImageDesc& desc);

}  // namespace LWRunTimeEnvironement
