#pragma once
// How a correction agent hands a frame to its output's content layer: its own frames (the pending
// frame) without copying the pixels, the layer's image and the frame exchanging their first
// planes, or by reference until the output has read it; a source's frame, which the agent only
// holds for reading beside the source's other readers, is copied (or referenced), so that the
// source keeps its picture (a still picture is never written again).
#include "core/imaging/images/image.h"
#include "core/imaging/records/dx_content.h"

namespace LWRunTimeEnvironement {

enum class FrameHandOver {
  kReference,  // tSource 2, the descriptor copied into scratch
  kExchange,   // tSource 1, the layer's image and the frame exchange their first planes
  kCopy,       // tSource 1, the frame's bytes copied into the layer's image
};

// The frame (a valid descriptor whose first plane holds its bytes) into layer, the layer's image
// remade only when its geometry or format differs. 1; 0 when the layer's image cannot be made
// (nothing handed over).
int HandFrameToLayer(lw::SLWImage* frame, FrameHandOver how, SLWDxContent* layer,
                     lw::SLWImageDesc* scratch);

// The layer image made for desc (one plane) unless it has that geometry and a plane already.
bool FitImageToDesc(lw::SLWImage* image, const lw::SLWImageDesc& desc);

}  // namespace LWRunTimeEnvironement
