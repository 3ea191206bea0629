#pragma once
// The binders of the secondary passes: the bicubic camera pass (kind 26), the smoothing of the
// anti-aliasing pass (kind 25), the canvas warp (kind 13), the camera-matrix pass (kind 27), the
// augmentation overlay (kind 31) and the lens model on the vertices (kind 9). Each makes its
// program current and binds (1), or returns 0 without binding anything when the set lacks the
// program or the job does not suit it.
#include <cstdint>

#include "core/output/render/render_job.h"
#include "core/output/render/shader_set.h"

namespace lw {

// The content filter of kinds 25, 26 and 27 by pass parameter 1 (1 point, 2 linear).
int32_t JobFilter(const SLWRenderJob* job);

// Kind 26 (tSubMode 3 only): content, projector-to-camera map (texture 5 with flag bit 1, else
// 1), camera-to-canvas map (texture 6 with flag bit 0, else 2), gamma, filter weights.
int BindBicubicCam(SLWShaderSet* set, SLWRenderJob* job, int32_t flags);
int BindSmoothBorderPass(SLWShaderSet* set, SLWRenderJob* job);
int BindCanvasWarp(SLWShaderSet* set, SLWRenderJob* job);
// Kind 27 (tSubMode 4 only): content 0, gamma 1, filter 2, screen map 3, screen-to-canvas map 4,
// blend 6, the job's camera matrix or the identity.
int BindCamMatrix(SLWShaderSet* set, SLWRenderJob* job);
int BindAugmentOverlay(SLWShaderSet* set, SLWRenderJob* job);
// Kind 9's vertex stage (LensDistortionVS, whose slot holds it with CoordPassThrough): the set's
// projection, the lens terms of parameter blocks 1 to 3 and $vAdjust from block 0.
int BindLensDistortionVS(SLWShaderSet* set, SLWRenderJob* job);

}  // namespace lw
