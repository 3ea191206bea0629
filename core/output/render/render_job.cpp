/*
 * Holds the rules of a render job: what each kind needs before it can be drawn, which texture slot
 * plays which role, and how a job is drawn into a texture. The slot lookups go by kind, tMode and
 * tSubMode and give null when the job holds too few textures. Drawing into a texture is a bracket
 * of checks, BeginRenderToTexture, DrawRenderJob and EndRenderToTexture. RenderJobIntoTexture puts
 * a temporary job around it that borrows the caller's texture, and that loan must be taken back
 * before the temporary job is destroyed.
 */
#include "core/output/render/render_job.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/shader_set.h"

namespace lw {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool HasQuad(const SLWRenderJob* job) {
  return job->vertexBuffer.glName != 0 && job->vbDesc.qVertices != 0;
}

// Accepts the three sources DrawJobGeometry can draw from; there the parts win over the job's own
// buffer, and the buffer over the mesh.
bool HasGeometry(const SLWRenderJob* job) {
  return HasQuad(job) || job->items.count > 0 ||
         (job->modelMesh != nullptr && job->modelMesh->HasGeometry());
}

bool SlotHasTexture(SLWRenderJob* job, int32_t i) {
  const SLWRenderTexture* rt = job->Texture(i);
  return rt != nullptr && rt->texture != nullptr;
}

// Slot `slot` when the job holds at least `minimum` textures.
SLWRenderTexture* Slot(SLWRenderJob* job, int32_t slot, int32_t minimum) {
  // The minimum may be far above slot + 1: slot 0 with a minimum of 14 is null for a job of 13
  // textures, so an incomplete set is refused as a whole.
  return job != nullptr && job->TextureCount() >= minimum ? job->Texture(slot) : nullptr;
}

// Layout 3 is the reduced set; every other layout word holds the full set. The correction
// builders keep the calibration's geometry kind there (0, 1, 2 or 5), 1 also mirroring the maps.
bool FullSet(const SLWRenderJob* job) {
  return job->tMode != 3;
}

}  // namespace

void SLWGeometryPart::Clear() {
  vertexBuffer.Release();
  indexBuffer.Release();
  cullMode = bTransform = 0;
  std::copy(kIdentity, kIdentity + 16, transform);
  vbDesc = {};
  indexBytes = 0;
  std::fill(reserved, reserved + 5, 0);
}

void SLWRenderJob::Init(SLWRenderJob* job) {
  if (job == nullptr) return;
  job->linePoints.count = job->lineStrips.count = job->spriteItems.count = job->items.count = 0;
  job->textures.clear();
  // Assigns only the settings base, which also forgets the buffer names; Clear therefore releases
  // the buffers before it calls Init.
  static_cast<SLWRenderJobSettings&>(*job) = SLWRenderJobSettings{};
}

void SLWRenderJob::Clear(SLWRenderJob* job) {
  if (job == nullptr) return;
  job->vertexBuffer.Release();
  job->indexBuffer.Release();
  for (SLWRenderTexture& rt : job->textures) rt.Clear();
  // Has to run before Init, which sets the count this loop depends on to 0.
  for (int32_t i = 0; i < job->items.count; ++i) job->items.data[i].Clear();
  Init(job);
}

// Only the two buffers stay with dst. vbDesc comes from src, so it fits dst's buffer only when
// both share a layout, and modelMesh becomes a pointer to the same mesh.
int SLWRenderJob::CopySettings(SLWRenderJob* dst, const SLWRenderJob* src) {
  if (dst == nullptr || src == nullptr) return 0;
  const SLWVertexBuffer vb = dst->vertexBuffer, ib = dst->indexBuffer;
  static_cast<SLWRenderJobSettings&>(*dst) = static_cast<const SLWRenderJobSettings&>(*src);
  dst->vertexBuffer = vb;
  dst->indexBuffer = ib;
  return 1;
}

void SLWRenderJob::SetColorFactors(const SLWColorFactors* src, SLWRenderJob* job) {
  if (job == nullptr) return;
  job->colorFactors = src != nullptr ? *src : SLWColorFactors::Defaults();
}

// Turns the point by the tilt angle in the x-z plane, then builds the matrix from the remaining
// depth t, the sideways offset and the height difference. With angle 0, distance 0, height 2 and
// the point (1, 0.5, -4), u is 1, v is -4, w is 1.5 and t is 4, giving the rows (4, 0, 1, 0), (0,
// 4, 1.5, 0), zeros and (0, 0, 1, 4).
int SLWRenderJob::SetTiltMatrix(SLWRenderJob* job, float x, float y, float z) {
  if (job == nullptr) return 0;
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  const double phi = job->tiltAngle * kRadiansPerDegree;
  const double e = job->tiltDistance;
  const double u = std::cos(phi) * x - std::sin(phi) * z;
  const double v = std::sin(phi) * x + std::cos(phi) * z;
  const double w = job->tiltHeight - y;
  const float t = static_cast<float>(e - v);
  // With a distance the plane's axes swap.
  const float across = static_cast<float>(e == 0.0 ? u : w);
  const float along = static_cast<float>(e == 0.0 ? w : u);
  const float matrix[16] = {t, 0, across, 0, 0, t, along, 0, 0, 0, 0, 0, 0, 0, 1, t};
  std::copy(std::begin(matrix), std::end(matrix), job->tiltMatrix);
  job->bTiltMatrixSet = 1;
  return 1;
}

// A result of 1 means the job has what its kind needs, not that something will appear:
// DrawRenderJob still returns 0 for kinds 18 to 21 and 30.
int SLWRenderJob::IsDrawable(const SLWRenderJob* job) {
  if (job == nullptr) return 0;
  // Texture() is not const; nothing is written through this pointer.
  auto* j = const_cast<SLWRenderJob*>(job);
  const int32_t n = job->TextureCount();
  const bool quad = HasQuad(job);
  switch (job->tKind) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
      return HasGeometry(job) ? 1 : 0;
    case 2:
    case 3:
    case 12:
    case 14:
      return n >= 1 && SlotHasTexture(j, 0) && HasGeometry(job) ? 1 : 0;
    case 4:
    case 16:
    case 20:
    case 22:
      // Only the number of slots counts here; an empty render texture in slot 0 passes.
      return quad && n >= 1 ? 1 : 0;
    case 5:
    case 27:
      return quad && n > 6 ? 1 : 0;
    case 13:
      return quad && n >= 1 && SlotHasTexture(j, 0) ? 1 : 0;
    case 15:
    case 28:
      return job->spriteItems.count > 0 && n > 1 ? 1 : 0;
    case 18:
      return quad ? 1 : 0;
    case 19: {
      // The red factor serves as a level that sets the texture count: below 0.5 none, below 1.5
      // one, from there on two. A red of 1 with one texture is drawable, a red of 2 is not.
      const float level = job->colorFactors.red;
      return quad && (level < 0.5f || (level < 1.5f && n >= 1) || n > 1) ? 1 : 0;
    }
    case 26:
      return quad && n > 7 ? 1 : 0;
    case 29:
      return job->spriteItems.count > 0 ? 1 : 0;
    default:
      // Reached by kinds 17, 21, 23, 24, 25, 30 and 31, which need a quad and two textures; kind
      // 0, as Init leaves it, is refused.
      return job->tKind >= 1 && job->tKind <= 31 && quad && n > 1 ? 1 : 0;
  }
}

int SLWRenderJob::IsPlainKind(const SLWRenderJob* job) {
  if (job == nullptr) return 1;
  switch (job->tKind) {
    case 4:
    case 5:
    case 12:
    case 13:
    case 16:
    case 26:
    case 27:
      return 0;
    default:
      return 1;
  }
}

SLWRenderTexture* SLWRenderJob::Texture(int32_t i) {
  // The textures sit in a deque, so this pointer stays valid while AddTexture appends more, until
  // the job is cleared.
  return i >= 0 && i < TextureCount() ? &textures[static_cast<size_t>(i)] : nullptr;
}

// Kinds 5 and 25 are settled before the layout is looked at. The dispatcher's fallback draws this
// texture and counts a null as done.
SLWRenderTexture* SLWRenderJob::ContentTexture(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  if (job->tKind == 5) return Slot(job, 0, 7);
  if (job->tKind == 25) return Slot(job, 0, 2);
  if (FullSet(job)) return Slot(job, 0, 14);
  if (job->tMode == 3) {
    switch (job->tSubMode) {
      case 0:
        return Slot(job, 0, 1);
      case 3:
        return Slot(job, 0, 8);
      case 4:
        return Slot(job, 0, 7);
      case 5:
        return Slot(job, 0, 14);
    }
  }
  return nullptr;
}

SLWRenderTexture* SLWRenderJob::MapTexture(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  if (FullSet(job)) return Slot(job, 4, 14);
  if (job->tMode == 3 && job->tSubMode == 3) return Slot(job, 5, 6);
  if (job->tMode == 3 && job->tSubMode == 4) return Slot(job, 3, 4);
  return nullptr;
}

SLWRenderTexture* SLWRenderJob::SecondMapTexture(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  if (FullSet(job)) return Slot(job, 7, 14);
  if (job->tMode == 3) {
    switch (job->tSubMode) {
      case 0:
        return Slot(job, 2, 3);
      case 3:
        return Slot(job, 6, 7);
      case 4:
        return Slot(job, 4, 5);
      case 5:
        return Slot(job, 7, 8);
    }
  }
  return nullptr;
}

SLWRenderTexture* SLWRenderJob::AuxTextureA(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  if (FullSet(job)) return Slot(job, 10, 14);
  // Not the full set, so tMode is 3 here and the sub-mode decides alone. AuxTextureB asks for the
  // same 7 textures, so in this layout both exist or neither does.
  return job->tSubMode == 4 ? Slot(job, 5, 7) : nullptr;
}

SLWRenderTexture* SLWRenderJob::AuxTextureB(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  if (FullSet(job)) return Slot(job, 8, 14);
  return job->tSubMode == 4 ? Slot(job, 6, 7) : nullptr;
}

SLWRenderTexture* SLWRenderJob::LastTexture(SLWRenderJob* job) {
  return job != nullptr && FullSet(job) ? Slot(job, 13, 14) : nullptr;
}

SLWRenderTexture* SLWRenderJob::MaskTexture(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  // Slot 9 holds the mask of kind 4 in both layouts, and 10 textures are enough even for the full
  // set.
  if (job->tKind == 4 && (FullSet(job) || job->tMode == 3)) return Slot(job, 9, 10);
  if (job->tKind == 5) return Slot(job, 6, 7);
  if (job->tKind == 13) return Slot(job, 3, 4);
  return nullptr;
}

SLWRenderTexture* SLWRenderJob::GammaTexture(SLWRenderJob* job) {
  if (job == nullptr) return nullptr;
  // Kind 4 has a gamma slot only in the full set; the other kinds ignore the layout.
  if ((job->tKind == 4 && FullSet(job)) || job->tKind == 5 || job->tKind == 26) {
    return Slot(job, 3, 4);
  }
  if (job->tKind == 12 || job->tKind == 13 || job->tKind == 27) return Slot(job, 1, 2);
  return nullptr;
}

// A channel above 1 caps the other two at 2 minus its level. For (1.5, 1, 0.5) red stays at 1,
// green becomes 0.5 and blue 0.25; cut down to bytes these are 255, 127 and 63, so the word is
// 0xFFFF7F3F.
uint32_t LevelsToColor(const float* levels) {
  if (levels == nullptr) return 0xFF000000u;
  uint32_t packed = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    float limit = 1.0f;
    for (int o = 0; o < 3; ++o) {
      if (o != c && levels[o] > 1.0f) limit = std::min(limit, 2.0f - levels[o]);
    }
    const float v = levels[c];
    // Above 1, the part beyond 1 moves the channel from its cap back towards full strength: with
    // two channels at 1.5, each gives 0.5 * 0.5 + 0.5 = 0.75.
    const float out = v > 1.0f ? (v - 1.0f) * (1.0f - limit) + limit : v * limit;
    const auto byte = static_cast<uint32_t>(std::clamp(out, 0.0f, 1.0f) * 255.0f);
    packed |= byte << (16 - 8 * c);
  }
  return packed;
}

int SetVertexColours(SLWVertexBuffer* vb, uint32_t colour, const SLWVertexBufferDesc* vbDesc) {
  if (vb == nullptr || vb->glName == 0 || vbDesc == nullptr) return 0;
  if (vbDesc->vertexSize != 28 && vbDesc->vertexSize != 16) return 0;
  GLint previous = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
  glBindBuffer(GL_ARRAY_BUFFER, vb->glName);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
  bool ok = size > 0;
  if (ok) {
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
    // The colour follows three position floats, so it starts at byte 12 and repeats per vertex:
    // 12, 40, 68 for a stride of 28. The bound skips a cut-off last vertex.
    for (size_t at = 12; at + 4 <= bytes.size(); at += vbDesc->vertexSize) {
      std::memcpy(bytes.data() + at, &colour, 4);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
    // Counts on no GL error being pending on entry, since an earlier one would be reported here.
    ok = glGetError() == GL_NO_ERROR;
  }
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
  return ok ? 1 : 0;
}

int BeginRenderJobTarget(SLWRenderJob* job, uint32_t clearColor, SLWShaderSet* set, int32_t bClear,
                         const float* matrix, int32_t depthFormat, const SLWViewport* viewport) {
  if (job == nullptr || job->tKind != 2 || job->TextureCount() < 1) return 0;
  return SLWShaderSet::BeginRenderToTexture(depthFormat, set, job->Texture(0), bClear, matrix,
                                            viewport, clearColor);
}

int RenderJobIntoTarget(SLWRenderJob* target, SLWShaderSet* set, SLWRenderJob* job,
                        const float* projection) {
  if (target == nullptr || set == nullptr || job == nullptr) return 0;
  // States 1 to 4 mean the set is busy; state 5, left by a finished pass, allows the next.
  if (set->targetState >= 1 && set->targetState <= 4) return 0;
  // Checked before the target is begun, because beginning clears it: a refused job leaves the old
  // picture.
  if (SLWRenderJob::IsDrawable(job) != 1 || target->tKind != 2) return 0;
  SLWRenderTexture* rt = target->Texture(0);
  if (rt == nullptr || rt->texture == nullptr || rt->texture->glName() == 0) return 0;
  const int begun = BeginRenderJobTarget(target, 0xFF000000u, set, 1, projection, 0);
  if (begun != 1) return begun == 0 ? 0 : -1;
  const int drawn = DrawRenderJob(set, job);
  // Runs whatever the draw returned, so the set is not left drawing; after a result of 0 the
  // target has still been cleared to black.
  SLWShaderSet::EndRenderToTexture(set, nullptr, 1, 1);
  return drawn;
}

// Copies the bytes, pointers included, without taking ownership. into must be empty beforehand, as
// whatever it held is overwritten unreleased.
void LendTexture(SLWRenderTexture* into, const SLWRenderTexture* from) {
  std::memcpy(static_cast<void*>(into), static_cast<const void*>(from), sizeof(*into));
}

void ForgetLentTexture(SLWRenderTexture* rt) {
  // The borrowed pointers are dropped first, so that Clear finds nothing of the lender's to
  // release.
  rt->texture = nullptr;
  rt->surface = nullptr;
  rt->Clear();
}

int RenderJobIntoTexture(SLWRenderTexture* targetTexture, SLWShaderSet* set, SLWRenderJob* job,
                         const float* projection) {
  if (targetTexture == nullptr) return 0;
  SLWRenderJob target;
  target.tKind = 2;
  LendTexture(target.AddTexture(), targetTexture);
  const int drawn = RenderJobIntoTarget(&target, set, job, projection);
  // Must come before target goes out of scope, as its destructor clears every texture it holds.
  // Changes the pass made to the lent record itself do not reach targetTexture.
  ForgetLentTexture(target.Texture(0));
  return drawn;
}

}  // namespace lw
