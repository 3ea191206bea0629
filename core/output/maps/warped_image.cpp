#include "core/output/maps/warped_image.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>

#include "core/output/maps/dense_maps.h"
#include "core/output/render/correction_binders.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/fill_band.h"
#include "core/output/render/render_job.h"
#include "core/output/render/render_job_dispatch.h"
#include "core/output/render/render_texture_upload.h"
#include "core/output/render/shader_set.h"

namespace lw {

namespace {

constexpr int32_t kMaxUploadFormat = 17;
constexpr int32_t kCanvasLookupKind = 17;
constexpr int32_t kCoordPassThroughKind = 6;

// When active, the content's alpha read as 1 while the object lives (the copy program passes it
// on).
class OpaqueAlpha {
 public:
  OpaqueAlpha(const SLWRenderTexture* content, bool active)
      : name_(active ? content->texture->glName() : 0u) {
    if (name_ != 0) Set(GL_ONE);
  }
  ~OpaqueAlpha() {
    if (name_ != 0) Set(GL_ALPHA);
  }
  OpaqueAlpha(const OpaqueAlpha&) = delete;
  OpaqueAlpha& operator=(const OpaqueAlpha&) = delete;

 private:
  void Set(GLint swizzle) const {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  }
  GLuint name_;
};

// An adjustment of 1 in every colour leaves the colours as they are.
bool LeavesColours(const float* adjust) {
  return adjust[0] == 1.0f && adjust[1] == 1.0f && adjust[2] == 1.0f;
}

// The canvas map of a plain coordinate pass at the image's size would hold, per pixel, the
// mesh's texture coordinates there: the content is then read at them in one pass over the mesh
// (the same coordinates, the same samples), with 0, 0, 0, 0 outside it. Without an adjustment
// the copy program writes the same values with less work per pixel. 1 drawn, 0 not.
int DrawMeshLookup(SLWShaderSet* set, SLWRenderJob* model, const SLWRenderTexture* content,
                   SLWRenderTexture* target, const float* projection, const float* adjust) {
  const bool copy = LeavesColours(adjust);
  const SLWShaderSlot slot = copy ? kShaderMeshCopy : kShaderMeshLookup;
  if (set->CompileProgram(slot) != 1 ||
      SLWShaderSet::BeginRenderToTexture(0, set, target, 1, projection, nullptr, 0u) != 1) {
    return 0;
  }
  const uint32_t program = set->programs[slot];
  glUseProgram(program);
  BindTextureSampler(program, set->Handle(slot, 0), set, content, content->desc.borderColor,
                     content->desc.filter, kAddressClamp);
  if (set->Handle(slot, 1) >= 0) {
    glUniform4f(set->Handle(slot, 1), content->scaleU, content->scaleV, content->halfTexelU,
                content->halfTexelV);
  }
  if (!copy && set->Handle(slot, 2) >= 0) glUniform4fv(set->Handle(slot, 2), 1, adjust);
  SetUpVertexStage(set, slot);
  int drawn = 0;
  {
    const OpaqueAlpha opaque(content, copy);
    drawn = DrawJobGeometry(set, model, program, set->stageUniforms[slot][0]);
  }
  UnbindSamplers(set, slot);
  glUseProgram(0);
  SLWShaderSet::EndRenderToTexture(set, nullptr, 1, 1);
  return drawn;
}

// A model job the mesh lookup stands for: the plain coordinate pass over its own vertices,
// nothing blacked out, no parts or model of its own.
bool IsPlainCoordinatePass(const SLWRenderJob* model) {
  return model->tKind == kCoordPassThroughKind && model->finalScale[0] <= 0.5f &&
         model->items.count == 0 && model->modelMesh == nullptr && model->indexBuffer.glName == 0 &&
         model->vertexBuffer.glName != 0;
}

}  // namespace

bool ReadIntoPlane(SLWDxRenderContext* context, const SLWRenderTexture* rt, const SLWImage* image,
                   SLWImageBuffer* plane) {
  // A target of the image's format and size is read straight into the plane.
  const SLWDeviceTexture* texture = rt != nullptr ? rt->texture : nullptr;
  if (texture != nullptr && rt->tImage == image->desc.tImage &&
      texture->width() == image->desc.Width && texture->height() == image->desc.Height &&
      texture->pitch() == image->desc.BytPerLn &&
      static_cast<int64_t>(image->desc.BytPerLn) * image->desc.Height <= plane->size &&
      context != nullptr && context->pDevice != nullptr && context->pDevice->MakeCurrent()) {
    return texture->ReadRows(plane->data, image->desc.BytPerLn);
  }
  SLWImage copy;
  if (ReadRenderTexture(&copy, context, rt) != 1) return false;
  const SLWImageBuffer* rows = SLWImage::GetFirstPlane(&copy);
  if (rows == nullptr || copy.desc.Width != image->desc.Width ||
      copy.desc.Height != image->desc.Height) {
    return false;
  }
  return FillBand(copy.desc.BytPerLn, image->desc.Height, plane->data, image->desc.tImage,
                  image->desc.BytPerLn, rows->data, copy.desc.tImage, image->desc.Width,
                  nullptr) == 1;
}

int AddRenderTarget(SLWDxRenderContext* context, SLWRenderJob* job, SLWTextureDesc desc,
                    int32_t width, int32_t height) {
  desc.pool = kPoolDefault;
  desc.usage = kUsageRenderTarget;
  return CreateRenderTexture(context, &desc, width, height, 0, job->AddTexture());
}

int WarpImageThroughModel(SLWDxRenderContext* context, SLWShaderSet* set, SLWRenderJob* model,
                          int32_t workW, int32_t workH, const SLWImage* image,
                          SLWImageBuffer* plane, const float* adjust) {
  const SLWTextureDesc* floatDesc = FloatMapTextureDesc(context);
  if (context == nullptr || set == nullptr || model == nullptr || image == nullptr ||
      plane == nullptr || adjust == nullptr || floatDesc == nullptr || image->desc.tImage < 0 ||
      image->desc.tImage > kMaxUploadFormat) {
    return 0;
  }
  const int32_t w = image->desc.Width, h = image->desc.Height;
  SLWTextureDesc inputDesc;
  inputDesc.Reset();
  if (SLWTextureDesc::Describe(0, &inputDesc, image->desc.tImage, context->vendorClass, 0, nullptr,
                               image->desc.tImage) != 1) {
    return 0;
  }
  // The input and the target are the context's kept textures, made anew only when the size or
  // the format changes; the jobs below borrow them.
  SLWKeptJobTextures& kept = context->keptJobTextures;
  SLWTextureDesc targetDesc = inputDesc;
  targetDesc.pool = kPoolDefault;
  targetDesc.usage = kUsageRenderTarget;
  if (UploadImageToRenderTexture(&kept.input, &image->desc, plane->data, context, &inputDesc, 0.0f,
                                 0, nullptr, 0.0f, 0) != 1 ||
      CreateRenderTexture(context, &targetDesc, w, h, 0, &kept.target) != 1) {
    return 0;
  }
  if (workW == w && workH == h && IsPlainCoordinatePass(model)) {
    return DrawMeshLookup(set, model, &kept.input, &kept.target, context->projection, adjust) ==
                       1 &&
                   ReadIntoPlane(context, &kept.target, image, plane)
               ? 1
               : 0;
  }
  SLWRenderJob pass, target, canvas;
  target.tKind = 2;
  canvas.tKind = 2;
  pass.tKind = kCanvasLookupKind;
  if (AddRenderTarget(context, &canvas, *floatDesc, workW, workH) != 1 ||
      RenderJobIntoTarget(&canvas, set, model, context->projection) != 1) {
    return 0;
  }
  // The canvas map is lent to the pass; its target job keeps it.
  LendTexture(pass.AddTexture(), &kept.input);
  LendTexture(pass.AddTexture(), canvas.Texture(0));
  LendTexture(target.AddTexture(), &kept.target);
  std::copy(adjust, adjust + 4, &pass.colorFactors.red);
  pass.colorFactors.blacklevel = 0.0f;  // pixels outside the canvas: 0, 0, 0, 0
  const SLWQuadTexCoords quad{0, 0, static_cast<float>(w), static_cast<float>(h), 1.0f, 1.0f};
  bool ok = BuildQuadVertexBuffer(&pass.vertexBuffer, &pass.vbDesc, &quad) == 1;
  if (ok) std::memcpy(pass.quadParams, &quad, sizeof(pass.quadParams));
  ok = ok && RenderJobIntoTarget(&target, set, &pass, context->projection) == 1 &&
       ReadIntoPlane(context, &kept.target, image, plane);
  ForgetLentTexture(pass.Texture(0));
  ForgetLentTexture(pass.Texture(1));
  ForgetLentTexture(target.Texture(0));
  return ok ? 1 : 0;
}

}  // namespace lw
