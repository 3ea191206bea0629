/*
 * Prepares the GL state a correction or map program needs before a job is drawn. Each program's
 * binder makes it current through BeginBinder, then finds constants by name, setting vectors and
 * binding the job's textures with sampler objects. A constant the program lacks is passed over, so
 * one family routine can serve several programs. Sampler objects are shared through a small cache
 * in the shader set. A program's binder gives 0 with nothing bound when set, job or program is
 * missing; after a 1 the textures stay on their units until UnbindSamplers runs for the same slot.
 */
#include "core/output/render/correction_binders.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "core/output/render/binder_support.h"
#include "core/output/render/shader_programs.h"
#include "core/runtime/base/d3d_matrix.h"

namespace lw {
namespace {

constexpr double kDegree = 0.017453292519943295;

// A mode that is neither mirror nor border, an unknown value included, clamps to the edge.
GLint AddressOf(int32_t mode) {
  switch (mode) {
    case kAddressMirror:
      return GL_MIRRORED_REPEAT;
    case kAddressBorder:
      return GL_CLAMP_TO_BORDER;
    default:
      return GL_CLAMP_TO_EDGE;
  }
}

// The set's sampler object for these states, made on first use (0 when none can be made).
GLuint SamplerFor(SLWShaderSet* set, int32_t filter, int32_t address, uint32_t border) {
  // The border colour is part of the key even for modes that never read it, so two textures that
  // differ only there take two entries.
  for (int32_t i = 0; i < set->samplerCount; ++i) {
    const SLWSamplerState& s = set->samplers[i];
    if (s.filter == filter && s.address == address && s.borderColor == border) return s.name;
  }
  // New entries go at the end, so index 0 is the one made longest ago. It is deleted and the rest
  // move down; a hit does not move an entry, so a sampler in frequent use can be dropped too.
  if (set->samplerCount == kSamplerStates) {
    glDeleteSamplers(1, &set->samplers[0].name);
    std::memmove(&set->samplers[0], &set->samplers[1],
                 sizeof(SLWSamplerState) * (kSamplerStates - 1));
    --set->samplerCount;
  }
  GLuint name = 0;
  glGenSamplers(1, &name);
  if (name == 0) return 0;
  // Filter 1 reads the nearest texel, any other value blends linearly. Neither uses mipmaps, so a
  // texture needs only its base level.
  const GLint f = filter == 1 ? GL_NEAREST : GL_LINEAR;
  glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, f);
  glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, f);
  glSamplerParameteri(name, GL_TEXTURE_WRAP_S, AddressOf(address));
  glSamplerParameteri(name, GL_TEXTURE_WRAP_T, AddressOf(address));
  // The border is packed with alpha in the top byte, then red, green, blue, while GL wants red
  // first: 0xFF804020 becomes about (0.50, 0.25, 0.13, 1.0).
  const float rgba[4] = {static_cast<float>((border >> 16) & 0xFF) / 255.0f,
                         static_cast<float>((border >> 8) & 0xFF) / 255.0f,
                         static_cast<float>(border & 0xFF) / 255.0f,
                         static_cast<float>((border >> 24) & 0xFF) / 255.0f};
  glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, rgba);
  set->samplers[set->samplerCount++] = {name, filter, address, border};
  return name;
}

// The constants every correction binder sets: content texture and placement, vAdjust,
// vDefColor, vExtAdjust2.
void BindContent(SLWShaderSet* set, SLWShaderSlot slot, SLWRenderJob* job) {
  // The content takes the set's border colour, not its own, and the border mode: a read beyond its
  // edge gives that colour instead of a smeared edge texel.
  const SLWRenderTexture* content = job->Texture(0);
  if (content != nullptr) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texCnt"), set, content,
                       set->borderColor, content->desc.filter, kAddressBorder);
    float dim[4] = {}, position[4] = {};
    ComputeContentPlacement(content, dim, position);
    SetVector(set, slot, "$dimCnt", dim);
    SetVector(set, slot, "$vRelTexPos", position);
  }
  const SLWColorFactors& cf = job->colorFactors;
  SetVector(set, slot, "$vAdjust", cf.red, cf.green, cf.blue, cf.contrast);
  SetVector(set, slot, "$vDefColor", set->defaultColor);
  // The second value is already the product of both factors: 0.5 and 0.4 are sent as (0.5, 0.2).
  SetVector(set, slot, "$vExtAdjust2", cf.blDarkMaintain, cf.blDarkMaintain * cf.blBrightMaintain,
            0.0f, 0.0f);
}

// Texture slots of the job here: 0 content, 1 warp, 2 blend, 3 gamma, 4 and 5 the CC pair, 6 mask.
// BindCamFamily numbers its slots differently, so a job filled for one family does not fit the
// other.
int BindWarpFamily(SLWShaderSet* set, SLWRenderJob* job, SLWShaderSlot slot, bool cc) {
  if (!BeginBinder(set, slot, job)) return 0;
  BindContent(set, slot, job);
  if (cc) {
    if (HasTexture(job->Texture(4))) BindOwn(set, slot, "$texCC0", job->Texture(4), kAddressClamp);
    if (HasTexture(job->Texture(5))) BindOwn(set, slot, "$texCC1", job->Texture(5), kAddressClamp);
  }
  if (const SLWRenderTexture* warp = job->Texture(1)) {
    BindOwn(set, slot, "$texWarp", warp, kAddressClamp);
    SetVector(set, slot, "$dimPrj", warp->scaleU, warp->scaleV, 0.0f, 0.0f);
  }
  // Not tested with HasTexture: a gamma slot that exists without a GL texture binds texture 0 and
  // so clears the unit, whereas the tested slots leave their unit as it was.
  BindOwn(set, slot, "$texGamma", job->Texture(3), kAddressClamp);
  if (HasTexture(job->Texture(2))) BindOwn(set, slot, "$texBlend", job->Texture(2), kAddressClamp);
  const SLWRenderTexture* mask = job->Texture(6);
  if (HasTexture(mask) && HandleOf(set, slot, "$texMsk") >= 0) {
    BindOwn(set, slot, "$texMsk", mask, kAddressClamp);
    SetVector(set, slot, "$dimMsk", mask->scaleU, mask->scaleV, job->maskParam, 0.0f);
  }
  const float* fs = job->finalScale;
  SetVector(set, slot, "$vFinalScale", fs);
  // The root of the mean colour scale times the black level: scales of 1 and a level of 0.04 give
  // 0.2. The product must not be negative, or the program receives NaN.
  const float s = std::sqrt((fs[0] + fs[1] + fs[2]) / 3.0f * job->colorFactors.blacklevel);
  SetVector(set, slot, "$vExtAdjust", job->extAdjust0, s, 1.0f, 1.0f);
  return 1;
}

// Slots here: 0 content, 3 gamma, 5 and 6 the CC pair, 8 blend, 9 mask. The P2C map comes from
// mapSlot (1 or 4), the canvas map from 7 when bCanvasMap is set and from 2 otherwise.
int BindCamFamily(SLWShaderSet* set, SLWRenderJob* job, SLWShaderSlot slot, int32_t bCanvasMap,
                  int32_t mapSlot) {
  if (!BeginBinder(set, slot, job)) return 0;
  BindContent(set, slot, job);
  // Mirroring applies only to the plain program in mode 1, and there to the P2C map, blend and
  // mask alike, so that the three agree beyond their edges; gamma stays clamped.
  const int32_t m = slot == kShaderCamBlendMask && job->tMode == 1 ? kAddressMirror : kAddressClamp;
  if (slot != kShaderCamBlendMask) {
    BindOwn(set, slot, "$texCC0", job->Texture(5), kAddressClamp);
    BindOwn(set, slot, "$texCC1", job->Texture(6), kAddressClamp);
  }
  // Only the canvas map of slot 7 has a region. Its corner travels in the last two values of
  // $dimPrj and its size in those of $vExtAdjust: (0.2, 0.2, 0.8, 0.8) gives corner 0.2, 0.2 and
  // size 0.6, 0.6. Without a region, corner 0 and size 1 stand for the whole area.
  const SLWRenderTexture* region = bCanvasMap != 0 ? job->Texture(7) : nullptr;
  if (const SLWRenderTexture* map = job->Texture(mapSlot)) {
    BindOwn(set, slot, "$texP2C", map, m);
    SetVector(set, slot, "$dimPrj", map->scaleU, map->scaleV,
              region != nullptr ? region->subRect[0] : 0.0f,
              region != nullptr ? region->subRect[1] : 0.0f);
  }
  // Border colour 0 with the border mode makes a lookup beyond the canvas map read 0, 0, 0, 0
  // instead of repeating its edge position.
  if (const SLWRenderTexture* canvas = job->Texture(bCanvasMap != 0 ? 7 : 2)) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texC2VC"), set, canvas, 0,
                       canvas->desc.filter, kAddressBorder);
    SetVector(set, slot, "$dimVC", canvas->scaleU, canvas->scaleV, canvas->halfTexelU,
              canvas->halfTexelV);
  }
  if (HasTexture(job->Texture(3))) BindOwn(set, slot, "$texGamma", job->Texture(3), kAddressClamp);
  if (HasTexture(job->Texture(8))) BindOwn(set, slot, "$texBlend", job->Texture(8), m);
  const SLWRenderTexture* mask = job->Texture(9);
  if (HasTexture(mask)) {
    BindOwn(set, slot, "$texMsk", mask, m);
    // The last value is 1 for a mask of up to 8 qBits and 0 for a deeper one.
    SetVector(set, slot, "$dimMsk", mask->scaleU, mask->scaleV, job->maskParam,
              mask->desc.qBits <= 8 ? 1.0f : 0.0f);
  }
  const SLWColorFactors& cf = job->colorFactors;
  const float* fs = job->finalScale;
  // The primaries scale the three colours and leave the fourth value alone. The root below uses
  // the scaled colours, so the primaries lower it too: scales of 1 with primaries 1, 0.5 and 0
  // have mean 0.5, and a black level of 0.5 then gives 0.5.
  const float scaled[4] = {fs[0] * cf.primRed, fs[1] * cf.primGreen, fs[2] * cf.primBlue, fs[3]};
  SetVector(set, slot, "$vFinalScale", scaled);
  const float s = std::sqrt((scaled[0] + scaled[1] + scaled[2]) / 3.0f * cf.blacklevel);
  SetVector(set, slot, "$vExtAdjust", job->extAdjust0, s,
            region != nullptr ? region->subRect[2] - region->subRect[0] : 1.0f,
            region != nullptr ? region->subRect[3] - region->subRect[1] : 1.0f);
  return 1;
}

}  // namespace

// A job's slot can exist before it holds a device texture, and that texture can lack a GL name;
// all three must be there.
bool HasTexture(const SLWRenderTexture* rt) {
  return rt != nullptr && rt->texture != nullptr && rt->texture->glName() != 0;
}

// The handle of the named constant of the slot's program (-1 when it has none).
int32_t HandleOf(const SLWShaderSet* set, SLWShaderSlot slot, const char* name) {
  // The position of a name in the program's constant table is also the index of its handle, so the
  // table and the set's handles must keep the same order. Names are compared whole, with the
  // leading $.
  const SLWShaderProgramInfo& info = ShaderProgramInfo(slot);
  for (int32_t i = 0; i < ShaderConstantCount(slot); ++i) {
    if (std::strcmp(info.constants[i], name) == 0) return set->Handle(slot, i);
  }
  return -1;
}

void SetVector(const SLWShaderSet* set, SLWShaderSlot slot, const char* name, const float* v) {
  const int32_t at = HandleOf(set, slot, name);
  // glUniform writes to the current program, not to the slot's, so BeginBinder for this slot has
  // to come first.
  if (at >= 0) glUniform4fv(at, 1, v);
}

void SetVector(const SLWShaderSet* set, SLWShaderSlot slot, const char* name, float x, float y,
               float z, float w) {
  const float v[4] = {x, y, z, w};
  SetVector(set, slot, name, v);
}

// Render texture k of the job with its own border colour and filter.
void BindOwn(SLWShaderSet* set, SLWShaderSlot slot, const char* name, const SLWRenderTexture* rt,
             int32_t address) {
  // An empty slot leaves the unit's texture and sampler untouched.
  if (rt == nullptr) return;
  BindTextureSampler(set->programs[slot], HandleOf(set, slot, name), set, rt, rt->desc.borderColor,
                     rt->desc.filter, address);
}

bool BeginBinder(SLWShaderSet* set, SLWShaderSlot slot, SLWRenderJob* job) {
  if (set == nullptr || job == nullptr || !set->HasProgram(slot)) return false;
  glUseProgram(set->programs[slot]);
  return true;
}

int BindSampler(uint32_t program, int32_t handle, SLWShaderSet* set, uint32_t borderColor,
                int32_t filter, int32_t addressMode) {
  // A handle of -1, as HandleOf gives for an unknown name, ends here, which lets callers pass its
  // result on unchecked.
  if (handle < 0 || set == nullptr || program == 0) return 0;
  // The unit is read back from the program's own sampler constant, so the binders need not know
  // how units were handed out.
  GLint unit = -1;
  glGetUniformiv(program, handle, &unit);
  if (unit < 0) return 0;
  glBindSampler(static_cast<GLuint>(unit), SamplerFor(set, filter, addressMode, borderColor));
  return 1;
}

int BindTextureSampler(uint32_t program, int32_t handle, SLWShaderSet* set,
                       const SLWRenderTexture* rt, uint32_t borderColor, int32_t filter,
                       int32_t addressMode) {
  if (BindSampler(program, handle, set, borderColor, filter, addressMode) != 1) return 0;
  GLint unit = 0;
  glGetUniformiv(program, handle, &unit);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  // With no usable texture, 0 is bound, so the draw cannot sample what an earlier job left on this
  // unit.
  glBindTexture(GL_TEXTURE_2D, HasTexture(rt) ? rt->texture->glName() : 0);
  // Unit 0 is made active again because code that calls glBindTexture without choosing a unit acts
  // on the active one.
  glActiveTexture(GL_TEXTURE0);
  return 1;
}

void UnbindSamplers(SLWShaderSet* set, SLWShaderSlot slot) {
  if (set == nullptr) return;
  const SLWShaderProgramInfo& info = ShaderProgramInfo(slot);
  // Units are counted, not asked from the program: each $tex constant takes the next one, from 0.
  // For $texCnt, $dimCnt, $texGamma this frees units 0 and 1. It holds only while units are
  // assigned in table order, with constants the program has dropped counted as well.
  GLuint unit = 0;
  for (int32_t i = 0; i < ShaderConstantCount(slot); ++i) {
    if (std::strncmp(info.constants[i], "$tex", 4) != 0) continue;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(unit, 0);
    ++unit;
  }
  glActiveTexture(GL_TEXTURE0);
}

int BindWarpBlendMask(SLWShaderSet* set, SLWRenderJob* job) {
  return BindWarpFamily(set, job, kShaderWarpBlendMask, false);
}

int BindWarpBlendMaskCC(SLWShaderSet* set, SLWRenderJob* job) {
  return BindWarpFamily(set, job, kShaderWarpBlendMaskCC, true);
}

// bAltMap takes the P2C map from slot 4 instead of slot 1; the program stays the same.
int BindCamBlendMask(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap, int32_t bAltMap) {
  return BindCamFamily(set, job, kShaderCamBlendMask, bCanvasMap, bAltMap != 0 ? 4 : 1);
}

int BindCamBlendMaskCC(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap) {
  return BindCamFamily(set, job, kShaderCamBlendMaskCC, bCanvasMap, 1);
}

// Unlike the plain map choice above, the alternative map in slot 4 comes with a program of its own
// here.
int BindCamBlendMaskCCAlt(SLWShaderSet* set, SLWRenderJob* job, int32_t bCanvasMap) {
  return BindCamFamily(set, job, kShaderCamBlendMaskCCAlt, bCanvasMap, 4);
}

int BindPureGammaCurve(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderPureGammaCurve;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* pure = job->Texture(0)) {
    BindOwn(set, slot, "$texPure", pure, kAddressClamp);
    SetVector(set, slot, "$dimPure", pure->scaleU, pure->scaleV, 0.0f, 0.0f);
  }
  const float* fs = job->finalScale;
  // The second value is stored as a logarithm, so the exponent sent is positive whatever the job
  // holds: 0 gives 1, and 0.693 gives about 2.
  SetVector(set, slot, "$vAdjust", fs[0], std::exp(fs[1]), fs[2], 0.0f);
  return 1;
}

int BindCoordPassThrough(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCoordPassThrough;
  if (!BeginBinder(set, slot, job)) return 0;
  SetVector(set, slot, "$vAdjust", job->finalScale);
  return 1;
}

// Only the base map's scales are sent; the delta map has none of its own.
int BindBaseDeltaMap(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderBaseDeltaMap;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* base = job->Texture(0)) {
    BindOwn(set, slot, "$texBase", base, kAddressClamp);
    SetVector(set, slot, "$dimPrj", base->scaleU, base->scaleV, 0.0f, 0.0f);
  }
  BindOwn(set, slot, "$texDelta", job->Texture(1), kAddressClamp);
  SetVector(set, slot, "$vAdjust", job->finalScale[0], job->finalScale[1], 0.0f, 0.0f);
  return 1;
}

int BindCanvasLookup(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCanvasLookup;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* content = job->Texture(0)) {
    BindOwn(set, slot, "$texCnt", content, kAddressClamp);
    SetVector(set, slot, "$dimCnt", content->scaleU, content->scaleV, content->halfTexelU,
              content->halfTexelV);
  }
  if (const SLWRenderTexture* canvas = job->Texture(1)) {
    BindOwn(set, slot, "$texVC", canvas, kAddressClamp);
    SetVector(set, slot, "$dimVC", canvas->scaleU, canvas->scaleV, canvas->halfTexelU,
              canvas->halfTexelV);
  }
  const SLWColorFactors& cf = job->colorFactors;
  SetVector(set, slot, "$vAdjust", cf.red, cf.green, cf.blue, cf.contrast);
  // The black level serves as a switch here, not as a level: above 0.5 invalid pixels get a
  // marking colour, otherwise they become 0, 0, 0, 0, which WarpImageThroughModel asks for by
  // setting it to 0.
  if (cf.blacklevel > 0.5f) {
    SetVector(set, slot, "$vDefCol", 0.45f, 0.75f, 0.5f, 0.0f);
  } else {
    SetVector(set, slot, "$vDefCol", 0.0f, 0.0f, 0.0f, 0.0f);
  }
  return 1;
}

int BindCamToCanvasMap(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCamToCanvasMap;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* p2c = job->Texture(0)) {
    BindOwn(set, slot, "$texP2C", p2c, kAddressClamp);
    SetVector(set, slot, "$dimPrj", p2c->scaleU, p2c->scaleV, 0.0f, 0.0f);
  }
  if (const SLWRenderTexture* canvas = job->Texture(1)) {
    // Outside the canvas map a position reads as invalid.
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texC2VC"), set, canvas, 0u,
                       canvas->desc.filter, kAddressBorder);
    SetVector(set, slot, "$dimVC", canvas->scaleU, canvas->scaleV, canvas->halfTexelU,
              canvas->halfTexelV);
    const float* r = canvas->subRect;
    // The region goes out as corner and size, not as two corners: (0.2, 0.2, 0.8, 0.8) is sent as
    // (0.2, 0.2, 0.6, 0.6).
    SetVector(set, slot, "$vExtVC", r[0], r[1], r[2] - r[0], r[3] - r[1]);
  }
  return 1;
}

int BindTranslateMap(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderTranslateMap;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* map = job->Texture(0)) {
    BindOwn(set, slot, "$texTrans", map, kAddressClamp);
    SetVector(set, slot, "$dimTrans", map->scaleU, map->scaleV, 0.0f, 0.0f);
  }
  SetVector(set, slot, "$vAdjust", job->finalScale);
  return 1;
}

int BindLensDistortionMap(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderLensDistortionMap;
  if (!BeginBinder(set, slot, job)) return 0;
  float radial[4], tangential[4];
  // Four floats are read from extAdjust0 onwards, running into the fields that follow it, so the
  // order of those fields in SLWRenderJob must not change.
  std::memcpy(radial, &job->extAdjust0, sizeof radial);
  std::memcpy(tangential, job->param3, sizeof tangential);
  // param1 holds the bits of floats under another type; they are reinterpreted, not converted, so
  // the job must be filled by copying bytes.
  SetVector(set, slot, "$vFocal", reinterpret_cast<const float*>(job->param1));
  SetVector(set, slot, "$vRadial", radial);
  SetVector(set, slot, "$vTangential", tangential);
  return 1;
}

int BindFisheyeViews(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderFisheyeViews;
  if (!BeginBinder(set, slot, job)) return 0;
  // finalScale onwards: four views (yaw, pitch, field of view, aspect), then the eye (w, x, y, z).
  float words[20];
  // The views are gathered field by field into one array, view k at words 4k to 4k + 3. The third
  // view is spread over extAdjust0, maskParam and param2Rest, so those fields do not carry their
  // usual meaning in this job.
  std::memcpy(words, job->finalScale, 16);
  std::memcpy(words + 4, job->param1, 16);
  std::memcpy(words + 8, &job->extAdjust0, 4);
  std::memcpy(words + 9, &job->maskParam, 4);
  std::memcpy(words + 10, job->param2Rest, 8);
  std::memcpy(words + 12, job->param3, 16);
  std::memcpy(words + 16, job->param4, 16);
  const float* e = words + 16;
  // The eye is homogeneous with its divisor first: (2, 1, 0, 0) is the point (0.5, 0, 0). A
  // divisor near zero or negative puts the eye at the origin.
  const glm::dvec3 eye =
      e[0] > 1e-7f ? glm::dvec3(e[1] / e[0], e[2] / e[0], e[3] / e[0]) : glm::dvec3(0.0);
  static constexpr const char* kNames[4] = {"$matVP0", "$matVP1", "$matVP2", "$matVP3"};
  for (int k = 0; k < 4; ++k) {
    const float* view = words + 4 * k;
    float out[16] = {};
    // A view with an unusable angle or aspect keeps the all-zero matrix, which is how fewer than
    // four views are given.
    if (view[2] > 0.0f && view[2] < 180.0f && view[3] > 0.0f) {
      const double yaw = view[0] * kDegree, pitch = view[1] * kDegree;
      // This is a point on the unit sphere around the origin, not an offset from the eye: an eye
      // off the centre looks at that point. Yaw 0 and pitch 90 give (0, 0, 1).
      const glm::dvec3 target(std::cos(yaw) * std::cos(pitch), std::sin(yaw) * std::cos(pitch),
                              std::sin(pitch));
      // Up is the direction in which the target moves as pitch grows, so it stays perpendicular to
      // the target. A fixed z axis would run parallel to it at pitch 90; here up is then (-1, 0,
      // 0) for yaw 0.
      const glm::dvec3 up(-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw),
                          std::cos(pitch));
      const d3d::Matrix vp =
          d3d::Multiply(d3d::LookAtRH(eye, target, up),
                        d3d::PerspectiveFovRH(view[2] * kDegree, view[3], 0.0, 2.0));
      d3d::ToFloats(vp, out);  // rows of vp: GL reads them as the columns of its transpose
    }
    // Unused views are uploaded too: a program keeps its constants between draws, and a matrix
    // from an earlier job would otherwise remain in force.
    const int32_t at = HandleOf(set, slot, kNames[k]);
    if (at >= 0) glUniformMatrix4fv(at, 1, GL_FALSE, out);
  }
  SetVector(set, slot, "$vParam", 0.0f, 0.0f, 0.0f, 0.0f);
  return 1;
}

}  // namespace lw
