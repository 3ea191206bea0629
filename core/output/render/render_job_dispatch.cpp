#include "core/output/render/render_job_dispatch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/output/render/correction_binders.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/secondary_binders.h"
#include "core/output/render/shader_programs.h"
#include "platform/gfx/gl_program.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Row vectors (v * M) as the records hold their matrices: uploaded as they are, M * v in GLSL is
// the same product. The records' coordinates put pixel centres on whole numbers, GL puts them
// half a pixel further: positions move half a pixel right and down once. The move stops short by
// kTie of a pixel so that edges on pixel centres keep the records' top-left rule, and the
// fragment program takes that short distance back out of the texture coordinates (exact for the
// affine coordinates of flat quads). Drawing into a texture flips y so that its first row is the
// top.
constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec4 aTex;
layout(location = 2) in vec4 aColour;
uniform mat4 uProj;
uniform mat4 uWorld;
uniform int uPretransformed;
uniform vec2 uViewport;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
out vec2 vTex;
out vec4 vColour;
void main() {
  vec4 p;
  if (uPretransformed != 0) {
    p = vec4(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0, aPos.z, 1.0);
  } else {
    p = uProj * (uWorld * vec4(aPos.xyz, 1.0));
  }
  p.xy += vec2(1.0 / uViewport.x, -1.0 / uViewport.y) * (1.0 - 2.0 * kTie) * p.w;
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = p;
  vTex = aTex.xy;
  vColour = aColour;
}
)";

constexpr const char* kFragmentSource = R"(#version 330 core
uniform sampler2D uTex;
uniform int uColorOp;
uniform int uFlipY;
const float kTie = 1.0 / 16.0;
in vec2 vTex;
in vec4 vColour;
out vec4 oColour;
void main() {
  // Down the records' rows is up the window, or up the texture when drawing into one.
  vec2 tex = vTex - kTie * (dFdx(vTex) + (uFlipY != 0 ? dFdy(vTex) : -dFdy(vTex)));
  if (uColorOp == 1) {
    oColour = texture(uTex, tex);
  } else if (uColorOp == 2) {
    oColour = texture(uTex, tex) * vColour;
  } else {
    oColour = vColour;
  }
}
)";

enum Uniform { kProj, kWorld, kPretransformed, kViewport, kFlipY, kTex, kColorOp, kUniforms };
static_assert(kUniforms <= static_cast<int>(sizeof(SLWShaderSet::fixedUniforms) / sizeof(int32_t)));
constexpr const char* kUniformNames[kUniforms] = {
    "uProj", "uWorld", "uPretransformed", "uViewport", "uFlipY", "uTex", "uColorOp"};

struct FixedProgram {
  uint32_t name = 0;
  GLint at[kUniforms] = {};
};

// The stand-in program's uniforms that differ from the values it holds.
void SetFixedValues(SLWShaderSet* set, const SLWShaderSet::FixedValues& now) {
  SLWShaderSet::FixedValues& was = set->fixedValues;
  const GLint* at = set->fixedUniforms;
  const bool all = !set->fixedValuesKnown;
  if (all || now.viewport[0] != was.viewport[0] || now.viewport[1] != was.viewport[1]) {
    glUniform2f(at[kViewport], now.viewport[0], now.viewport[1]);
  }
  if (all || !std::equal(now.projection, now.projection + 16, was.projection)) {
    glUniformMatrix4fv(at[kProj], 1, GL_FALSE, now.projection);
  }
  if (all || now.flipY != was.flipY) glUniform1i(at[kFlipY], now.flipY);
  if (all || now.colorOp != was.colorOp) glUniform1i(at[kColorOp], now.colorOp);
  if (all || now.pretransformed != was.pretransformed) {
    glUniform1i(at[kPretransformed], now.pretransformed);
  }
  if (all || (now.worldIdentity != 0 && was.worldIdentity == 0)) {
    glUniformMatrix4fv(at[kWorld], 1, GL_FALSE, kIdentity);
  }
  if (all) glUniform1i(at[kTex], 0);
  was = now;
  set->fixedValuesKnown = true;
}

// The stand-in program of the set, made on first use; its uniform locations.
bool UseFixedProgram(SLWShaderSet* set, FixedProgram* out) {
  if (set->fixedProgram == 0) {
    const GLuint program = lwos::gfx::LinkGlProgram(kVertexSource, kFragmentSource);
    if (program != 0) {
      set->fixedProgram = program;
      for (int i = 0; i < kUniforms; ++i) {
        set->fixedUniforms[i] = glGetUniformLocation(program, kUniformNames[i]);
      }
    }
    if (set->fixedProgram == 0) return false;
  }
  out->name = set->fixedProgram;
  std::copy(set->fixedUniforms, set->fixedUniforms + kUniforms, out->at);
  glUseProgram(out->name);
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  SLWShaderSet::FixedValues now{};
  now.viewport[0] = static_cast<float>(std::max(vp[2], 1));
  now.viewport[1] = static_cast<float>(std::max(vp[3], 1));
  std::copy_n(set->device != nullptr ? set->device->projection : kIdentity, 16, now.projection);
  now.flipY = set->targetState == kTargetDrawing ? 1 : 0;
  now.colorOp = set->stageColorOp;
  now.pretransformed = 0;
  now.worldIdentity = 1;
  SetFixedValues(set, now);
  return true;
}

GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case 1:
      return GL_POINTS;
    case 2:
      return GL_LINES;
    case 3:
      return GL_LINE_STRIP;
    case 4:
      return GL_TRIANGLES;
    case 6:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLE_STRIP;
  }
}

GLsizei VerticesOf(uint32_t type, uint32_t primitives) {
  switch (type) {
    case 1:
      return static_cast<GLsizei>(primitives);
    case 2:
      return static_cast<GLsizei>(primitives * 2);
    case 3:
      return static_cast<GLsizei>(primitives + 1);
    case 4:
      return static_cast<GLsizei>(primitives * 3);
    default:
      return static_cast<GLsizei>(primitives + 2);
  }
}

// After a draw. The stand-in program is the fixed-function state of the records ("no program"),
// and every draw through it binds its own stage-0 texture, vertex array and buffer: those stay
// bound, so that the next draw sets only what changed. Programs of the set's slots are never
// left current (DrawBoundProgram takes them off with their samplers).
void Unset(SLWShaderSet* set) {
  set->stageColorOp = 0;
}

void DrawBuffer(SLWShaderSet* set, const SLWVertexBuffer& vb, const SLWVertexBuffer* ib,
                const SLWVertexBufferDesc& desc, int32_t indexBytes = 2) {
  glBindBuffer(GL_ARRAY_BUFFER, vb.glName);
  SLWShaderSet::SetVertexLayout(set, desc.fvf, desc.vertexSize);
  const GLenum mode = PrimitiveMode(desc.value1);
  const GLsizei n = VerticesOf(desc.value1, desc.value2);
  if (ib != nullptr && ib->glName != 0) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->glName);
    glDrawElements(mode, n, indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  } else {
    glDrawArrays(mode, 0, n);
  }
}

// The job draw: the job's vertex buffer (its index buffer is not used here).
void JobDraw(SLWShaderSet* set, SLWRenderJob* job) {
  if (job->vertexBuffer.glName != 0) DrawBuffer(set, job->vertexBuffer, nullptr, job->vbDesc);
}

// Stage 0 with the render texture for a plain draw (1 select, 2 modulate); false without one.
bool BindStage(SLWShaderSet* set, const SLWRenderTexture* rt, int32_t colorOp) {
  if (rt == nullptr || rt->texture == nullptr || rt->texture->glName() == 0) return false;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, rt->texture->glName());
  // The texture keeps its sampling states between draws: set only when they change.
  const uint64_t key = 1ull << 63 | static_cast<uint64_t>(rt->desc.borderColor) << 8 |
                       static_cast<uint8_t>(rt->desc.filter);
  if (rt->texture->samplingKey == key) {
    set->stageColorOp = colorOp == 2 ? 2 : 1;
    return true;
  }
  SetDefaultSamplerStates(set, rt->desc.borderColor, colorOp == 2 ? 1 : 0, rt->desc.filter);
  rt->texture->samplingKey = key;
  return true;
}

// Draws rt on stage 0 with the stand-in program: geometry draw or job draw.
int DrawTextured(SLWShaderSet* set, SLWRenderJob* job, const SLWRenderTexture* rt, int32_t colorOp,
                 bool geometry) {
  FixedProgram program;
  if (!BindStage(set, rt, colorOp) || !UseFixedProgram(set, &program)) return 0;
  if (geometry) {
    DrawJobGeometry(set, job, program.name, -1);
  } else {
    JobDraw(set, job);
  }
  return 1;
}

// The fallback: the job's content texture as a plain texture; 1 also when there is none. Unlike
// the plain kinds it leaves no program and no texture on stage 0: the kind it stands in for
// draws with its own program and leaves nothing bound either.
int Fallback(SLWShaderSet* set, SLWRenderJob* job) {
  SLWRenderTexture* rt = SLWRenderJob::ContentTexture(job);
  if (rt == nullptr || rt->texture == nullptr) return 1;
  DrawTextured(set, job, rt, 1, false);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  return 1;
}

}  // namespace

void SetUpVertexStage(SLWShaderSet* set, SLWShaderSlot slot) {
  const int32_t* at = set->stageUniforms[slot];
  if (at[0] >= 0) {
    if (set->HasProgram(kShaderTransformVS)) {
      glUniformMatrix4fv(at[0], 1, GL_TRUE, set->projection);
    } else {
      glUniformMatrix4fv(at[0], 1, GL_FALSE,
                         set->device != nullptr ? set->device->projection : kIdentity);
    }
  }
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  if (at[1] >= 0) {
    glUniform2f(at[1], static_cast<float>(std::max(vp[2], 1)),
                static_cast<float>(std::max(vp[3], 1)));
  }
  if (at[2] >= 0) glUniform1i(at[2], set->targetState == kTargetDrawing ? 1 : 0);
}

namespace {

// A program kind after its binder: bound, it is drawn by the job draw (or the geometry draw) and
// its samplers are emptied again; not bound, the kind's fallback or not drawn.
int DrawBoundProgram(SLWShaderSet* set, SLWRenderJob* job, SLWShaderSlot slot, int bound,
                     bool hasFallback, bool geometry = false) {
  if (bound != 1) return hasFallback ? Fallback(set, job) : 0;
  SetUpVertexStage(set, slot);
  if (geometry) {
    DrawJobGeometry(set, job, set->programs[slot], set->stageUniforms[slot][0]);
  } else {
    JobDraw(set, job);
  }
  UnbindSamplers(set, slot);
  glUseProgram(0);
  return 1;
}

// Kind 11: the geometry's positions as colours, through CoordTexVS (whose slot holds it linked
// with CoordToColor's pixel stage) with the set's projection; not drawn without both programs.
int DrawCoordTexKind(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderCoordTexVS;
  if (!set->HasProgram(slot) || !set->HasProgram(kShaderCoordToColor)) return 0;
  glUseProgram(set->programs[slot]);
  SetUpVertexStage(set, slot);
  if (set->HasProgram(kShaderTransformVS) && SLWShaderSet::SetCoordTexProjection(set) != 1) {
    glUseProgram(0);
    return 0;
  }
  DrawJobGeometry(set, job, set->programs[slot], set->stageUniforms[slot][0]);
  glUseProgram(0);
  return 1;
}

// Kind 12's binder: content through the gamma texture of slot 1.
int BindGammaContent(SLWShaderSet* set, SLWRenderJob* job) {
  constexpr SLWShaderSlot slot = kShaderGammaContent;
  if (!set->HasProgram(slot)) return 0;
  const GLuint program = set->programs[slot];
  glUseProgram(program);
  const SLWColorFactors& cf = job->colorFactors;
  const auto vector = [&](int32_t i, float x, float y, float z, float w) {
    if (set->Handle(slot, i) >= 0) glUniform4f(set->Handle(slot, i), x, y, z, w);
  };
  vector(3, cf.red, cf.green, cf.blue, cf.contrast);
  if (set->Handle(slot, 5) >= 0) glUniform4fv(set->Handle(slot, 5), 1, set->defaultColor);
  vector(6, cf.primRed, cf.primGreen, cf.primBlue, 1.0f);
  if (const SLWRenderTexture* content = job->Texture(0)) {
    BindTextureSampler(program, set->Handle(slot, 0), set, content, set->borderColor,
                       content->desc.filter, kAddressBorder);
    float dim[4] = {}, position[4] = {};
    ComputeContentPlacement(content, dim, position);
    // The program samples at each pixel's own centre, which needs no half texel: scaled content
    // would be moved by half of one of its texels.
    position[2] -= content->halfTexelU;
    position[3] -= content->halfTexelV;
    vector(2, dim[0], dim[1], dim[2], dim[3]);
    vector(4, position[0], position[1], position[2], position[3]);
  }
  if (const SLWRenderTexture* gamma = job->Texture(1)) {
    BindTextureSampler(program, set->Handle(slot, 1), set, gamma, gamma->desc.borderColor,
                       gamma->desc.filter, kAddressClamp);
  }
  return 1;
}

// Kind 4 by its flags: bit 2 the colour-correction programs (bit 1 the alternative one), bits 0
// and 1 the canvas and alternative maps of the binder.
int DrawCameraKind(SLWShaderSet* set, SLWRenderJob* job) {
  const int32_t canvas = job->flags & 1, alt = (job->flags >> 1) & 1;
  if ((job->flags & 4) == 0) {
    return DrawBoundProgram(set, job, kShaderCamBlendMask, BindCamBlendMask(set, job, canvas, alt),
                            true);
  }
  if (alt != 0) {
    return DrawBoundProgram(set, job, kShaderCamBlendMaskCCAlt,
                            BindCamBlendMaskCCAlt(set, job, canvas), true);
  }
  return DrawBoundProgram(set, job, kShaderCamBlendMaskCC, BindCamBlendMaskCC(set, job, canvas),
                          true);
}

int DrawWarpKind(SLWShaderSet* set, SLWRenderJob* job) {
  if ((job->flags & 4) != 0) {
    return DrawBoundProgram(set, job, kShaderWarpBlendMaskCC, BindWarpBlendMaskCC(set, job), true);
  }
  return DrawBoundProgram(set, job, kShaderWarpBlendMask, BindWarpBlendMask(set, job), true);
}

// A program kind whose binder belongs to the mapping passes: the fallback where the kind has
// one, else not drawn.
int ProgramKind(SLWShaderSet* set, SLWRenderJob* job, bool hasFallback) {
  return hasFallback ? Fallback(set, job) : 0;
}

void UploadStream(SLWShaderSet* set, const void* data, size_t bytes) {
  if (set->streamBuffer == 0) glGenBuffers(1, &set->streamBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, set->streamBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
}

// Lines, sprites and texts of kinds 15, 28 and 29, in pixels of the target: the lines as quads of
// the job's width, the sprites' pictures at white with alpha 192 and, for kinds 28 and 29, their
// texts (28 in the font on one line, 29 in the large font centred and broken at words, its
// pictures moved by the job's centre).
int DrawOverlay(SLWShaderSet* set, SLWRenderJob* job) {
  const bool flip = set->targetState == kTargetDrawing;
  if (set->line != nullptr && job->linePoints.count > 0 && job->lineStrips.count > 0 &&
      set->line->batch.Begin(flip)) {
    int32_t first = 0;
    for (int32_t s = 0; s < job->lineStrips.count; ++s) {
      const SLWLineStrip& strip = job->lineStrips.data[s];
      if (strip.pointCount <= 0 || first + strip.pointCount > job->linePoints.count) break;
      set->line->batch.LineStrip(&job->linePoints.data[first].x, strip.pointCount, job->lineWidth,
                                 strip.colorSelector != 0 ? job->lineColorAlt : job->lineColor);
      first += strip.pointCount;
    }
    set->line->batch.End();
  }
  if (set->sprite != nullptr && job->spriteItems.count > 0 && set->sprite->batch.Begin(flip)) {
    lwos::gfx::OverlayBatch& batch = set->sprite->batch;
    const bool caption = job->tKind == 29;
    SLWOverlayFont* font = caption && set->fontLarge != nullptr ? set->fontLarge : set->font;
    if (job->tKind == 15) font = nullptr;
    const uint32_t format =
        caption ? lwos::gfx::kTextCenter | lwos::gfx::kTextWordBreak : lwos::gfx::kTextSingleLine;
    for (int32_t i = 0; i < job->spriteItems.count; ++i) {
      const SLWSpriteItem& item = job->spriteItems.data[i];
      const SLWRenderTexture* rt = job->Texture(item.textureIndex);
      if (rt != nullptr && rt->texture != nullptr && rt->texture->glName() != 0) {
        float x = item.position[0], y = item.position[1];
        if (caption) {
          x -= static_cast<float>(job->param1[0]);
          y -= static_cast<float>(job->param1[1]);
        }
        batch.Sprite(rt->texture->glName(), x, y, static_cast<float>(rt->texture->width()),
                     static_cast<float>(rt->texture->height()), 0, 0, 1, 1, 0xC0FFFFFFu);
      }
      if (font == nullptr || item.bHasText == 0) continue;
      const std::u16string_view text(
          item.text, static_cast<size_t>(std::find(item.text, item.text + 71, u'\0') - item.text));
      const int32_t rect[4] = {item.textRect.left, item.textRect.top, item.textRect.right,
                               item.textRect.bottom};
      font->text.Draw(&batch, lwos::Utf16ToUtf8(text).c_str(), rect, format, item.textColor);
    }
    batch.End();
  }
  set->fixedValuesKnown = false;  // the batches used programs of their own
  return 1;
}

}  // namespace

int SetDefaultSamplerStates(SLWShaderSet* set, uint32_t borderColor, int32_t bModulate,
                            int32_t filter) {
  if (set == nullptr || set->device == nullptr) return 0;
  const GLint f = filter == 1 ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  const float border[4] = {static_cast<float>((borderColor >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((borderColor >> 8) & 0xFF) / 255.0f,
                           static_cast<float>(borderColor & 0xFF) / 255.0f,
                           static_cast<float>((borderColor >> 24) & 0xFF) / 255.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  set->stageColorOp = bModulate != 0 ? 2 : 1;
  return 1;
}

int DrawJobGeometry(SLWShaderSet* set, SLWRenderJob* job, uint32_t program, int32_t matProj) {
  if (set == nullptr || job == nullptr) return 0;
  const GLint world = program == 0                   ? -1
                      : program == set->fixedProgram ? set->fixedUniforms[kWorld]
                                                     : glGetUniformLocation(program, "uWorld");
  const bool toProgram = matProj >= 0;
  // The projection the vertex stage was given: the set's (stored transposed) with vertex
  // programs, else the device's.
  float programProjection[16];
  const float* proj = set->device != nullptr ? set->device->projection : kIdentity;
  if (toProgram && set->HasProgram(kShaderTransformVS)) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) programProjection[r * 4 + c] = set->projection[c * 4 + r];
    }
    proj = programProjection;
  }
  const auto setTransform = [&](const float* m) {
    if (toProgram) {
      float product[16];  // m x projection, in the records' row convention
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
          float sum = 0;
          for (int k = 0; k < 4; ++k) sum += m[r * 4 + k] * proj[k * 4 + c];
          product[r * 4 + c] = sum;
        }
      }
      glUniformMatrix4fv(matProj, 1, GL_FALSE, product);
    } else if (world >= 0) {
      glUniformMatrix4fv(world, 1, GL_FALSE, m);
    }
  };
  const auto restoreTransform = [&]() { setTransform(kIdentity); };
  // Cull modes name the winding seen on the target (rows downwards); drawing into a texture
  // flips y, which turns GL's winding over.
  const bool flipped = set->targetState == kTargetDrawing;
  const auto setCull = [flipped](int32_t cull) {
    if (cull == 2 || cull == 3) {
      glEnable(GL_CULL_FACE);
      glFrontFace((cull == 2) != flipped ? GL_CCW : GL_CW);
    } else {
      glDisable(GL_CULL_FACE);
    }
  };
  const int32_t deviceCull = set->device != nullptr ? set->device->cullMode : 1;
  if (job->items.count > 0) {
    for (int32_t i = 0; i < job->items.count; ++i) {
      SLWGeometryPart& part = job->items.data[i];
      if (part.bTransform != 0) setTransform(part.transform);
      const bool cull = part.cullMode != 0 && job->bPartCull != 0;
      if (cull) setCull(part.cullMode);
      if (part.vertexBuffer.glName != 0) {
        DrawBuffer(set, part.vertexBuffer, &part.indexBuffer, part.vbDesc, part.indexBytes);
      }
      if (cull) setCull(deviceCull);
      if (part.bTransform != 0) restoreTransform();
    }
    return 1;
  }
  if (job->vertexBuffer.glName != 0) {
    DrawBuffer(set, job->vertexBuffer, &job->indexBuffer, job->vbDesc);
    return 1;
  }
  SLWModelMesh* mesh = job->modelMesh;
  if (mesh == nullptr || !mesh->HasGeometry()) return 0;
  UploadStream(set, mesh->vertices.data,
               static_cast<size_t>(mesh->vertices.count) * sizeof(SLWModelVertex));
  if (mesh->indices.count > 0) {
    if (set->streamIndexBuffer == 0) glGenBuffers(1, &set->streamIndexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set->streamIndexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh->indices.count) * sizeof(int32_t), mesh->indices.data,
                 GL_STREAM_DRAW);
  }
  for (int32_t i = 0; i < mesh->parts.count; ++i) {
    const SLWModelMeshPart& part = mesh->parts.data[i];
    if (part.bUse == 0) continue;
    setTransform(part.matrix);
    const uint32_t stride = part.vertexBuffer.vertexSize != 0 ? part.vertexBuffer.vertexSize : 24;
    SLWShaderSet::SetVertexLayout(
        set, part.vertexBuffer.fvf != 0 ? part.vertexBuffer.fvf : 0x10102u, stride);
    const GLenum mode = PrimitiveMode(part.vertexBuffer.value1 != 0 ? part.vertexBuffer.value1 : 4);
    if (part.indexCount > 0 && mesh->indices.count >= part.firstIndex + part.indexCount) {
      glDrawElementsBaseVertex(
          mode, part.indexCount, GL_UNSIGNED_INT,
          reinterpret_cast<const void*>(static_cast<size_t>(part.firstIndex) * sizeof(int32_t)), 0);
    } else if (part.vertexCount > 0 &&
               mesh->vertices.count >= part.firstVertex + part.vertexCount) {
      glDrawArrays(mode, part.firstVertex, part.vertexCount);
    }
  }
  restoreTransform();
  return 1;
}

int DrawRenderJob(SLWShaderSet* set, SLWRenderJob* job) {
  if (set == nullptr || set->device == nullptr || job == nullptr) return 0;
  SLWGlDevice::RenderSerial serial;
  if (job->tKind < 1 || job->tKind > 31 || SLWRenderJob::IsDrawable(job) != 1) return 0;
  // The kinds that draw nothing leave the caller's state as it was.
  if ((job->tKind >= 18 && job->tKind <= 21) || job->tKind == 30) return 0;
  int result = 0;
  switch (job->tKind) {
    case 1: {
      FixedProgram program;
      set->stageColorOp = 0;
      if (UseFixedProgram(set, &program)) DrawJobGeometry(set, job, program.name, -1);
      result = 1;
      break;
    }
    case 2:
    case 3:
      DrawTextured(set, job, job->Texture(0), 1, true);
      result = 1;
      break;
    case 14:
      DrawTextured(set, job, job->Texture(0), 2, false);
      result = 1;
      break;
    case 15:
    case 28:
    case 29:
      result = DrawOverlay(set, job);
      break;
    case 16:
      if (job->TextureCount() > 0) DrawTextured(set, job, job->Texture(0), 1, false);
      result = 1;
      break;
    case 4:
      result = DrawCameraKind(set, job);
      break;
    case 5:
      result = DrawWarpKind(set, job);
      break;
    case 7:
      if (set->HasProgram(kShaderFisheyeViews)) {
        result = DrawBoundProgram(set, job, kShaderFisheyeViews, BindFisheyeViews(set, job), false,
                                  true);
      }
      break;
    case 12:  // without its program as kind 13
      result =
          set->HasProgram(kShaderGammaContent)
              ? DrawBoundProgram(set, job, kShaderGammaContent, BindGammaContent(set, job), true)
              : DrawBoundProgram(set, job, kShaderCanvasWarp, BindCanvasWarp(set, job), true);
      break;
    case 22:
      result =
          DrawBoundProgram(set, job, kShaderPureGammaCurve, BindPureGammaCurve(set, job), false);
      break;
    case 6:  // a model's geometry parts, else the job's vertex buffer
      result = DrawBoundProgram(set, job, kShaderCoordPassThrough, BindCoordPassThrough(set, job),
                                false, job->items.count > 0);
      break;
    case 11:
      result = DrawCoordTexKind(set, job);
      break;
    case 24:
      result = DrawBoundProgram(set, job, kShaderBaseDeltaMap, BindBaseDeltaMap(set, job), false);
      break;
    case 17:
      result = DrawBoundProgram(set, job, kShaderCanvasLookup, BindCanvasLookup(set, job), false);
      break;
    case 23:
      result =
          DrawBoundProgram(set, job, kShaderCamToCanvasMap, BindCamToCanvasMap(set, job), false);
      break;
    case 8:
      result = DrawBoundProgram(set, job, kShaderTranslateMap, BindTranslateMap(set, job), false);
      break;
    case 10:
      result = DrawBoundProgram(set, job, kShaderLensDistortionMap, BindLensDistortionMap(set, job),
                                false);
      break;
    case 9:  // the lens model on the vertices; without it as kind 6
      if (!set->HasProgram(kShaderCoordPassThrough)) break;
      result = set->HasProgram(kShaderLensDistortionVS)
                   ? DrawBoundProgram(set, job, kShaderLensDistortionVS,
                                      BindLensDistortionVS(set, job), false)
                   : DrawBoundProgram(set, job, kShaderCoordPassThrough,
                                      BindCoordPassThrough(set, job), false);
      break;
    case 13:
      result = DrawBoundProgram(set, job, kShaderCanvasWarp, BindCanvasWarp(set, job), true);
      break;
    case 25:
      result =
          DrawBoundProgram(set, job, kShaderSmoothBorderPass, BindSmoothBorderPass(set, job), true);
      break;
    case 26:
      result = DrawBoundProgram(set, job, kShaderBicubicCam,
                                BindBicubicCam(set, job, job->flags & 3), true);
      break;
    case 27:
      result = DrawBoundProgram(set, job, kShaderCamMatrix, BindCamMatrix(set, job), true);
      break;
    case 31:
      if (set->HasProgram(kShaderAugmentOverlay)) {
        result =
            DrawBoundProgram(set, job, kShaderAugmentOverlay, BindAugmentOverlay(set, job), false);
      }
      break;
    // Passes without one, and the kinds that draw nothing.
    default:
      result = ProgramKind(set, job, false);
      break;
  }
  Unset(set);
  return result;
}

int SetTextureByConstant(uint32_t program, int32_t handle, SLWGlDevice* device,
                         const SLWDeviceTexture* texture) {
  if (device == nullptr || program == 0 || handle < 0) return 0;
  for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
  }
  GLint unit = -1;
  glGetUniformiv(program, handle, &unit);
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  if (glGetError() != GL_NO_ERROR || unit < 0 || unit >= units) return 0;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->glName() : 0);
  glActiveTexture(GL_TEXTURE0);
  return 1;
}

}  // namespace lw
