#pragma once
// The render-job dispatcher: draws one render job on the output's device by its kind (plain
// textured geometry, content through a correction program, a map from a mapping program, the
// overlay of lines, sprites and texts). Called between the beginning and end of a scene (or
// inside a drawing into a texture); it begins and ends nothing itself. Draws without a program
// go through one GL program that stands in for the fixed-function stage (texture select or
// modulate) and applies the rasteriser's half-pixel rule of the records once; drawing into a
// texture flips y so that row 0 stays the top row.
#include <cstdint>

#include "core/output/render/render_job.h"
#include "core/output/render/shader_set.h"

namespace lw {

// 1 drawn (or nothing to draw), 0 not drawn: no device, a job not drawable by its kind, a kind
// outside 1..31, a missing program where the kind has no fallback. No program of the set's slots
// and no texture unit a program used is left set; the stand-in of the fixed-function draws may
// stay current with its stage-0 texture, vertex array and buffer (the next draw sets only what
// changed). Kinds 18..21 and 30 change nothing.
int DrawRenderJob(SLWShaderSet* set, SLWRenderJob* job);
// The job's geometry: its parts, else its vertex buffer, else its model mesh. A program
// projection location (>= 0) takes the part transforms; -1 the world transform of the stand-in
// program. 1 drawn, 0 without geometry.
int DrawJobGeometry(SLWShaderSet* set, SLWRenderJob* job, uint32_t program, int32_t matProj);
// Vertex program set-up of a program drawn (its slot's program current): the set's projection
// (in its transposed form) when it holds TransformVS, else the device's, with the viewport and
// the flip of a texture target.
void SetUpVertexStage(SLWShaderSet* set, SLWShaderSlot slot);
// Stage 0 for a plain texture: clamped in u and v, the filter (1 point, 2 linear) for
// minification and magnification, no mipmaps, the border colour; with bModulate the texture is
// modulated by the vertex colour. 0 without a device, else 1.
int SetDefaultSamplerStates(SLWShaderSet* set, uint32_t borderColor, int32_t bModulate,
                            int32_t filter);

// Binds texture (null: none; a system-memory texture binds none) to the texture unit that the
// sampler uniform handle of program names: the program's uniforms are its constant table. 1;
// 0 without a device or program, for a negative handle or a handle the program lacks.
int SetTextureByConstant(uint32_t program, int32_t handle, SLWGlDevice* device,
                         const SLWDeviceTexture* texture);

}  // namespace lw
