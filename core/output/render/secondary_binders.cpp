/*
 * Prepares the shader programs of the secondary passes for a draw by binding a job's textures with
 * their sampler states and setting the uniform vectors and matrices. A binder first calls
 * BeginBinder and returns 0 when that refuses. It then goes through the texture slots of its pass,
 * leaves out absent ones, and returns 1. The order matters because glUniform calls act on the
 * current program. A uniform that is skipped keeps the value of an earlier draw.
 */
#include "core/output/render/secondary_binders.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "core/output/render/binder_support.h"
#include "core/output/render/correction_binders.h"

namespace lw {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The parameter word holds the bits of a float, so they are copied: a cast would convert the
// number, and reading through a float pointer could break the aliasing rules.
float PassParam(const SLWRenderJob* job, int32_t i) {
  float value = 0.0f;
  std::memcpy(&value, &job->passParams[i], sizeof value);
  return value;
}

// Four parameter words read as floats.
void Floats(const void* words, float* out) {
  std::memcpy(out, words, 4 * sizeof(float));
}

// The texel count of a render texture: its size in texels.
void TexelCount(const SLWRenderTexture* rt, float* sx, float* sy) {
  *sx = rt->scaleU != 0.0f ? rt->contentWidth / rt->scaleU : 0.0f;
  *sy = rt->scaleV != 0.0f ? rt->contentHeight / rt->scaleV : 0.0f;
}

// The name of the extent vector is a parameter because the programs differ in it: $dimCnt in the
// bicubic pass, $vDimCnt in the canvas warp.
void BindContentPlacement(SLWShaderSet* set, SLWShaderSlot slot, const SLWRenderTexture* content,
                          const char* dimName) {
  float dim[4] = {}, position[4] = {};
  ComputeContentPlacement(content, dim, position);
  SetVector(set, slot, "$vRelTexPos", position);
  SetVector(set, slot, dimName, dim);
}

// Sets steps of half a texel, one texel and two texels, then the size itself. A 100 x 50 texture
// gives (0.005, 0.01, 0.01, 0.02) and (0.02, 0.04, 100, 50).
void BindFilterSteps(SLWShaderSet* set, SLWShaderSlot slot, const SLWRenderTexture* content) {
  float sx = 0.0f, sy = 0.0f;
  TexelCount(content, &sx, &sy);
  // TexelCount gives 0 for a zero scale. Leaving here avoids dividing by it.
  if (sx <= 0.0f || sy <= 0.0f) return;
  SetVector(set, slot, "$vFltPos0", 1 / (2 * sx), 1 / (2 * sy), 1 / sx, 1 / sy);
  SetVector(set, slot, "$vFltPos1", 2 / sx, 2 / sy, sx, sy);
}

void BindAdjust(SLWShaderSet* set, SLWShaderSlot slot, const SLWRenderJob* job) {
  const SLWColorFactors& cf = job->colorFactors;
  SetVector(set, slot, "$vAdjust", cf.red, cf.green, cf.blue, cf.contrast);
}

}  // namespace

int32_t JobFilter(const SLWRenderJob* job) {
  // The mode is stored as a float and truncated towards zero, so 2.9 counts as 2.
  const int32_t m = static_cast<int32_t>(PassParam(job, 1));
  if (m == 1 || m == 2) return 2;  // anisotropic filtering is linear here
  // Mode 3 is the one that depends on the pass: linear for kind 25, point for the others. Unlisted
  // modes fall through to point.
  if (m == 3) return job->tKind == 25 ? 2 : 1;
  return 1;
}

int BindBicubicCam(SLWShaderSet* set, SLWRenderJob* job, int32_t flags) {
  constexpr SLWShaderSlot slot = kShaderBicubicCam;
  // The null test has to precede the read of tSubMode, and BeginBinder comes last so that a job of
  // another sub-mode leaves the current program alone.
  if (job == nullptr || job->tSubMode != 3 || !BeginBinder(set, slot, job)) return 0;
  const SLWRenderTexture* content = job->Texture(0);
  if (content != nullptr) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texCnt"), set, content,
                       content->desc.borderColor, JobFilter(job), kAddressBorder);
    BindContentPlacement(set, slot, content, "$dimCnt");
  }
  // The flag picks one slot and there is no way back to the other: if slot 5 is asked for and
  // empty, $texP2C is not bound even when slot 1 is filled.
  if (const SLWRenderTexture* p2c = job->Texture((flags & 2) != 0 ? 5 : 1)) {
    BindOwn(set, slot, "$texP2C", p2c, kAddressClamp);
    SetVector(set, slot, "$dimPrj", p2c->scaleU, p2c->scaleV, 1.0f, 0.0f);
  }
  if (const SLWRenderTexture* c2vc = job->Texture((flags & 1) != 0 ? 6 : 2)) {
    BindOwn(set, slot, "$texC2VC", c2vc, kAddressClamp);
    SetVector(set, slot, "$dimVC", c2vc->scaleU, c2vc->scaleV, 0.0f, 0.0f);
  }
  if (HasTexture(job->Texture(3))) BindOwn(set, slot, "$texGamma", job->Texture(3), kAddressClamp);
  if (HasTexture(job->Texture(4))) BindOwn(set, slot, "$texFilter", job->Texture(4), kAddressClamp);
  if (content != nullptr) {
    // Marks mode 3 only. Mode 0 samples by point as well, but sends 0 here.
    const bool pointThree = static_cast<int32_t>(PassParam(job, 1)) == 3;
    SetVector(set, slot, "$vExtAdj", PassParam(job, 0), pointThree ? 1.0f : 0.0f, 0.0f, 0.0f);
    BindFilterSteps(set, slot, content);
  }
  BindAdjust(set, slot, job);
  // The job's four finalScale values serve as the default colour in this pass, while the canvas
  // warp uses the first as an adjustment and the overlay takes them as a rectangle.
  SetVector(set, slot, "$vDefColor", job->finalScale);
  return 1;
}

int BindSmoothBorderPass(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderSmoothBorderPass;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* content = job->Texture(0)) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texCnt"), set, content,
                       content->desc.borderColor, JobFilter(job), kAddressClamp);
    float sx = 0.0f, sy = 0.0f;
    TexelCount(content, &sx, &sy);
    SetVector(set, slot, "$dimCnt", content->scaleU, content->scaleV, sx, sy);
    // The kernel size goes in together with its square, for example 5 and 25.
    const float n = PassParam(job, 3);
    SetVector(set, slot, "$vExtAdj", 0.0f, 0.0f, n, n * n);
    // The parameter is a switch stored as a float: above 0.5 the steps are halved.
    const float f = PassParam(job, 2) > 0.5f ? 2.0f : 1.0f;
    // The first offset grows from two to three steps once the size passes 6. For 100 texels and
    // size 7 the step is 0.01 and the offset 0.03, or 0.005 and 0.015 with the switch on.
    const float g = n > 6.0f ? 3.0f : 2.0f;
    if (sx > 0.0f && sy > 0.0f) {
      SetVector(set, slot, "$vFltPos0", 1 / (sx * f), 1 / (sy * f), g / (sx * f), g / (sy * f));
    }
  }
  SetVector(set, slot, "$vDefColor", 0.0f, 0.0f, 0.0f, 0.0f);
  return 1;
}

int BindCanvasWarp(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCanvasWarp;
  if (!BeginBinder(set, slot, job)) return 0;
  if (const SLWRenderTexture* content = job->Texture(0)) {
    // The border colour comes from the set and the filter from the texture's description, where
    // the camera passes use the texture's border colour and JobFilter.
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texCnt"), set, content,
                       set->borderColor, content->desc.filter, kAddressBorder);
    BindContentPlacement(set, slot, content, "$vDimCnt");
  }
  if (const SLWRenderTexture* canvas = job->Texture(2)) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texVC"), set, canvas, 0u,
                       canvas->desc.filter, kAddressBorder);
    SetVector(set, slot, "$vDimVC", canvas->scaleU, canvas->scaleV, canvas->halfTexelU,
              canvas->halfTexelV);
    const float* r = canvas->subRect;
    // Sent as corner and size, not as two corners: (0.1, 0.2, 0.6, 0.9) becomes (0.1, 0.2, 0.5,
    // 0.7).
    SetVector(set, slot, "$vRelVCPos", r[0], r[1], r[2] - r[0], r[3] - r[1]);
  }
  const SLWRenderTexture* mask = job->Texture(3);
  if (mask != nullptr) {
    BindOwn(set, slot, "$texMsk", mask, kAddressClamp);
    SetVector(set, slot, "$vDimMsk", mask->scaleU, mask->scaleV, 0.0f, 0.0f);
  }
  if (HasTexture(job->Texture(1))) BindOwn(set, slot, "$texGamma", job->Texture(1), kAddressClamp);
  BindAdjust(set, slot, job);
  // A mask of more than 8 bits turns the second component of $vExtAdjust to 0. An 8-bit mask, or
  // none, gives 1.
  const bool wideMask = mask != nullptr && mask->desc.qBits > 8;
  SetVector(set, slot, "$vExtAdjust", job->finalScale[0], wideMask ? 0.0f : 1.0f, 0.0f, 0.0f);
  SetVector(set, slot, "$vDefCol", set->defaultColor);
  const SLWColorFactors& cf = job->colorFactors;
  SetVector(set, slot, "$vFinalScale", cf.primRed, cf.primGreen, cf.primBlue, 1.0f);
  return 1;
}

int BindCamMatrix(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCamMatrix;
  if (job == nullptr || job->tSubMode != 4 || !BeginBinder(set, slot, job)) return 0;
  const SLWRenderTexture* content = job->Texture(0);
  if (content != nullptr) {
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, "$texCnt"), set, content,
                       content->desc.borderColor, JobFilter(job), kAddressClamp);
    float sx = 0.0f, sy = 0.0f;
    TexelCount(content, &sx, &sy);
    SetVector(set, slot, "$dimCnt", content->scaleU, content->scaleV, sx, sy);
  }
  // The screen map and the blend share $dimPrj: the blend's is the one left.
  for (const auto& [index, name] : {std::pair{3, "$texP2S"}, std::pair{6, "$texBlend"}}) {
    // The order of the list decides the result. Without a blend texture the screen map's extent
    // stays in $dimPrj.
    if (const SLWRenderTexture* rt = job->Texture(index)) {
      BindOwn(set, slot, name, rt, kAddressClamp);
      SetVector(set, slot, "$dimPrj", rt->scaleU, rt->scaleV, 1.0f, 0.0f);
    }
  }
  if (const SLWRenderTexture* canvas = job->Texture(4)) {
    BindOwn(set, slot, "$texS2VC", canvas, kAddressClamp);
    SetVector(set, slot, "$dimVC", canvas->scaleU, canvas->scaleV, 0.0f, 0.0f);
  }
  if (HasTexture(job->Texture(1))) BindOwn(set, slot, "$texGamma", job->Texture(1), kAddressClamp);
  if (HasTexture(job->Texture(2))) BindOwn(set, slot, "$texFilter", job->Texture(2), kAddressClamp);
  float extAdj[4];
  Floats(job->param1, extAdj);
  SetVector(set, slot, "$vExtAdj", extAdj);
  const int32_t matrix = HandleOf(set, slot, "$mVCam");
  // The records' matrices multiply row vectors: uploaded as they are, M * v in GLSL is that.
  if (matrix >= 0) {
    // The identity is uploaded explicitly, because a uniform keeps its value between draws and an
    // earlier job's matrix would otherwise still apply.
    glUniformMatrix4fv(matrix, 1, GL_FALSE, job->bCamMatrix != 0 ? job->camMatrix : kIdentity);
  }
  if (content != nullptr) BindFilterSteps(set, slot, content);
  BindAdjust(set, slot, job);
  SetVector(set, slot, "$vDefColor", job->finalScale);
  return 1;
}

int BindAugmentOverlay(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderAugmentOverlay;
  if (!BeginBinder(set, slot, job)) return 0;
  // J: the drawn area (left, top, right, bottom) the two rectangles are placed against.
  const float* j = job->finalScale;
  const float jw = j[2] - j[0], jh = j[3] - j[1];
  const struct {
    int32_t index;
    const char* texture;
    const char* dim;
    const char* transform;
  } layers[2] = {{0, "$texCnt", "$dimCnt", "$vCntTrans"}, {1, "$texAug", "$dimAug", "$vAugTrans"}};
  for (const auto& layer : layers) {
    const SLWRenderTexture* rt = job->Texture(layer.index);
    if (rt == nullptr) continue;
    BindTextureSampler(set->programs[slot], HandleOf(set, slot, layer.texture), set, rt,
                       set->borderColor, rt->desc.filter, kAddressBorder);
    SetVector(set, slot, layer.dim, rt->scaleU, rt->scaleV, 0.0f, 0.0f);
    const float* r = rt->subRect;
    const float w = r[2] - r[0], h = r[3] - r[1];
    // An empty rectangle would divide by zero, so its transform is not set.
    if (w != 0.0f && h != 0.0f) {
      // Scale and offset that carry a 0 to 1 position across J into the rectangle. J (0.2, 0.1,
      // 0.8, 0.5) with the rectangle (0, 0, 0.5, 0.25) gives scales 1.2 and 1.6 and offsets 0.4
      // and 0.4.
      SetVector(set, slot, layer.transform, jw / w, jh / h, (j[0] - r[0]) / w, (j[1] - r[1]) / h);
    }
  }
  SetVector(set, slot, "$vDefColor", set->defaultColor);
  return 1;
}

int BindLensDistortionVS(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderLensDistortionVS;
  if (!BeginBinder(set, slot, job)) return 0;
  const GLuint program = set->programs[slot];
  // The projection as every vertex stage takes it: the set's with vertex programs, else the
  // device's.
  const int32_t matProj = HandleOf(set, slot, "$matProj");
  if (matProj >= 0 && set->HasProgram(kShaderTransformVS)) {
    // The transpose flag belongs to the source: the set's matrix is transposed on upload, the
    // device's goes in as stored.
    glUniformMatrix4fv(matProj, 1, GL_TRUE, set->projection);
  } else if (matProj >= 0 && set->device != nullptr) {
    glUniformMatrix4fv(matProj, 1, GL_FALSE, set->device->projection);
  }
  float radial[4], tangential[4];
  // Copies 16 bytes starting at extAdjust0, so it relies on the members that follow it in the job
  // staying next to it.
  std::memcpy(radial, &job->extAdjust0, sizeof radial);
  Floats(job->param3, tangential);
  SetVector(set, slot, "$vFocal", reinterpret_cast<const float*>(job->param1));
  SetVector(set, slot, "$vRadial", radial);
  SetVector(set, slot, "$vTangential", tangential);
  // Looked up by its plain name in the linked program on each call, without the $ of the handles.
  // A location of -1 means the program does not use it.
  const GLint adjust = glGetUniformLocation(program, "vAdjust");
  if (adjust >= 0) glUniform4fv(adjust, 1, job->finalScale);
  return 1;
}

}  // namespace lw
