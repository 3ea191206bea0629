#pragma once
// What the binders of the output's programs share: finding a program's constant by its name,
// setting vectors and the textures of a job with their own sampler states.
#include <cstdint>

#include "core/output/render/render_job.h"
#include "core/output/render/shader_set.h"

namespace lw {

bool HasTexture(const SLWRenderTexture* rt);
// The handle of the named constant of the slot's program (-1 when it has none).
int32_t HandleOf(const SLWShaderSet* set, SLWShaderSlot slot, const char* name);
void SetVector(const SLWShaderSet* set, SLWShaderSlot slot, const char* name, const float* v);
void SetVector(const SLWShaderSet* set, SLWShaderSlot slot, const char* name, float x, float y,
               float z, float w);
// Render texture rt of the job with its own border colour and filter.
void BindOwn(SLWShaderSet* set, SLWShaderSlot slot, const char* name, const SLWRenderTexture* rt,
             int32_t address);
// Makes the slot's program current; false (nothing bound) without it or without a job.
bool BeginBinder(SLWShaderSet* set, SLWShaderSlot slot, SLWRenderJob* job);

}  // namespace lw
