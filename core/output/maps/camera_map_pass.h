#pragma once
// The re-render of a camera-map correction job's camera map (slot 4) from its base and delta
// maps (slots 11 and 12) through the base-and-delta pass.
#include "core/output/render/render_job.h"

namespace lw {

struct SLWShaderSet;

inline constexpr int32_t kCameraMapSlot = 4;
inline constexpr int32_t kBaseMapSlot = 11;
inline constexpr int32_t kDeltaMapSlot = 12;

// For a kind-4 job of sub-kind 0 or 1 whose slots 4, 11 and 12 hold textures and whose camera
// map is addressed in 0..1: a kind-24 pass over slots 11 and 12 with the job's vertex buffer and
// quad, at scale 1.0, drawn into slot 4 with projection. 1 drawn; 0 not applicable or failed.
int RerenderCameraMapJob(SLWShaderSet* set, SLWRenderJob* content, const float* projection);

}  // namespace lw
