#pragma once
// The binders of the correction passes: the textures, sampler states and constants of the warp
// family (kind 5), the camera family (kind 4), the grey-curve pass (kind 22) and the dome views
// (kind 7), and the sampler set-up they share. Each binder makes the program current, binds and
// returns 1, or returns 0 without binding anything when the set lacks the program.
#include <cstdint>

#include "core/output/render/render_job.h"
#include "core/output/render/shader_set.h"

namespace lw {

inline constexpr int32_t kAddressMirror = 2;
inline constexpr int32_t kAddressClamp = 3;
inline constexpr int32_t kAddressBorder = 4;

// On the texture unit the sampler uniform handle of program names: addressing in u and v
// (2 mirror, 3 clamp, 4 border), the filter (1 point, 2 linear) for minification and
// magnification, no mipmaps, the border colour (ARGB), through one of the set's GL sampler
// objects. 0 for a negative handle (or no set), else 1.
int BindSampler(uint32_t program, int32_t handle, SLWShaderSet* set, uint32_t borderColor,
                int32_t filter, int32_t addressMode);
// BindSampler, then rt's texture on the same unit (none when rt has none). 0 when not bound.
int BindTextureSampler(uint32_t program, int32_t handle, SLWShaderSet* set,
                       const SLWRenderTexture* rt, uint32_t borderColor, int32_t filter,
                       int32_t addressMode);
// Every texture unit a program's samplers use back to no texture and no sampler object.
void UnbindSamplers(SLWShaderSet* set, SLWShaderSlot slot);

int BindWarpBlendMask(SLWShaderSet* set, SLWRenderJob* job);
int BindWarpBlendMaskCC(SLWShaderSet* set, SLWRenderJob* job);
// bCanvasMap: slot 7 is the camera-to-canvas map; bAltMap: slot 4 the projector-to-camera map.
int BindCamBlendMask(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap, int32_t bAltMap);
int BindCamBlendMaskCC(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap);
int BindCamBlendMaskCCAlt(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap);
int BindPureGammaCurve(SLWShaderSet* set, SLWRenderJob* job);
int BindFisheyeViews(SLWShaderSet* set, SLWRenderJob* job);
// Coordinate pass-through (kinds 6 and 9): $vAdjust from the job's first parameter block.
int BindCoordPassThrough(SLWShaderSet* set, SLWRenderJob* job);
// Base and delta map (kind 24): textures 0 and 1, clamped, the base's scales and the first two
// words of the job's first parameter block.
int BindBaseDeltaMap(SLWShaderSet* set, SLWRenderJob* job);
// Canvas lookup (kind 17): the content (texture 0) read where the canvas map (texture 1) points,
// colour adjusted by colour factors 0..3; invalid pixels (0, 0, 0, 0), or marked (0.45, 0.75,
// 0.5, 0) when colour factor 4 is above 0.5.
int BindCanvasLookup(SLWShaderSet* set, SLWRenderJob* job);
// Camera-to-canvas composition (kind 23): the projector-to-camera map (texture 0) through the
// camera-to-canvas map (texture 1, zero outside; its sub-rectangle the camera region it covers).
int BindCamToCanvasMap(SLWShaderSet* set, SLWRenderJob* job);
// Translate map (kind 8): the map of texture 0, $vAdjust from the first parameter block.
int BindTranslateMap(SLWShaderSet* set, SLWRenderJob* job);
// Lens-distortion map (kind 10): focal lengths and centre, radial and tangential terms from the
// second, third and fourth parameter blocks.
int BindLensDistortionMap(SLWShaderSet* set, SLWRenderJob* job);

}  // namespace lw
