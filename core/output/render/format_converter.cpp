/*
 * Unpacks 24-bit pixels that were uploaded into a 32-bit texture by drawing a quad into the real
 * target with a small shader. Create builds the program and a vertex buffer of fixed size, and
 * Convert runs the pass, calling UpdateQuad to rewrite the vertices when the geometry has changed.
 * The GL context that made the objects must be current for Convert and Release, since neither
 * switches to it. Two scope objects in Convert delete the pass's temporary objects and put back
 * the caller's bindings on each way out.
 */
#include "core/output/render/format_converter.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "core/output/render/gl_device.h"
#include "core/output/render/shader_programs.h"

namespace lw {

// Makes no GL calls, so Release can assign a fresh object to clear the record. The starting format
// can never match in UpdateQuad, which accepts format 0 alone.
SLWFormatConverter::SLWFormatConverter()
    : bCreated(0),
      device(nullptr),
      shader(0),
      table(0),
      hTexIn(0),
      hCorrX(0),
      quad(),
      quadDesc(),
      lastWidth(0.0f),
      lastHeight(0.0f),
      lastU(0.0f),
      lastV(0.0f),
      lastFormat(kFormatConverterNoFormat) {}

int SLWFormatConverter::Create(SLWGlDevice* onDevice) {
  if (onDevice == nullptr || bCreated != 0) return 0;
  // The GL calls below act on whichever context is current, so this comes first.
  if (!onDevice->MakeCurrent()) return -1;
  shader = LinkShaderProgram(ScreenQuadVertexStage(), Unpack24Source());
  table = shader;
  if (shader != 0) {
    // A uniform the linker removed has location -1, which Convert skips.
    hTexIn = glGetUniformLocation(shader, "texIn");
    hCorrX = glGetUniformLocation(shader, "fCorrX");
  }
  quadDesc.Set(4, 4, 5, 2);
  if (shader != 0) {
    glGenBuffers(1, &quad.glName);
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, quad.glName);
    // Placeholder positions: the pass that converts writes the real ones.
    const float vertices[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                  {-0.5f, -0.5f, 0, 1, 1, 0},
                                  {-0.5f, -0.5f, 0, 1, 0, 1},
                                  {-0.5f, -0.5f, 0, 1, 1, 1}};
    // Reserves 4 x 6 floats, 96 bytes. UpdateQuad overwrites them with glBufferSubData, which
    // cannot enlarge a buffer, so the vertex layout has to be the same in both places.
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
  }
  if (shader == 0 || quad.glName == 0 || glGetError() != GL_NO_ERROR) {
    Release();
    return -1;
  }
  // Set last, so a Create that failed leaves neither a device nor the created flag.
  device = onDevice;
  bCreated = 1;
  return 1;
}

void SLWFormatConverter::Release() {
  // The GL names must be given up before the assignment below overwrites them with 0. table holds
  // the same program as shader and is not deleted a second time.
  quad.Release();
  if (shader != 0) glDeleteProgram(shader);
  *this = SLWFormatConverter();
}

namespace {

constexpr int32_t kFormatRgb24 = 0;

// What the pass changes of the caller's GL state, put back when it ends.
struct SavedGlState {
  GLint framebuffer = 0;
  GLint viewport[4] = {};
  GLint program = 0;
  GLint vertexArray = 0;
  GLint arrayBuffer = 0;
  GLint texture = 0;
  GLint sampler = 0;
  GLint activeTexture = GL_TEXTURE0;
  SavedGlState() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    // The caller's active unit is read before switching to unit 0, because the texture and sampler
    // queries below answer for the active unit.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
  }
  ~SavedGlState() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
    // The reverse order of the constructor: unit 0 gets its bindings back first, and the caller's
    // unit becomes active last.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glBindSampler(0, static_cast<GLuint>(sampler));
    glActiveTexture(static_cast<GLenum>(activeTexture));
  }
};

// The pass's own objects, deleted when it ends.
struct PassObjects {
  GLuint framebuffer = 0;
  GLuint vertexArray = 0;
  GLuint sampler = 0;
  ~PassObjects() {
    // A name stays 0 until it is generated, so an early return deletes just what exists by then.
    if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    if (sampler != 0) glDeleteSamplers(1, &sampler);
  }
};

}  // namespace

int SLWFormatConverter::UpdateQuad(SLWFormatConverter* c, float width, float height, float u,
                                   float v, int32_t format) {
  if (c == nullptr || format != kFormatRgb24) return 0;
  // Exact float comparison is enough here, as repeated frames pass the same values; a match costs
  // no GL call.
  if (c->lastFormat == format && c->lastWidth == width && c->lastHeight == height &&
      c->lastU == u && c->lastV == v) {
    return 1;
  }
  // Pixel positions of the target (GL's pixel centres lie half a pixel inside its edges) with
  // the first source row at the target's first row.
  const float vertices[4][6] = {{0.0f, height, 0.0f, 1.0f, 0.0f, 0.0f},
                                {width, height, 0.0f, 1.0f, u, 0.0f},
                                {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, v},
                                {width, 0.0f, 0.0f, 1.0f, u, v}};
  // For a 7 x 3 target with u = 7 and v = 1 the strip runs (0,3), (7,3), (0,0), (7,0), with
  // texture corners (0,0), (7,0), (0,1), (7,1).
  GLint previous = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
  glBindBuffer(GL_ARRAY_BUFFER, c->quad.glName);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
  // Checked before the values are remembered, so a failed write is tried again on the next call.
  if (glGetError() != GL_NO_ERROR) return -1;
  c->lastWidth = width;
  c->lastHeight = height;
  c->lastU = u;
  c->lastV = v;
  c->lastFormat = format;
  return 1;
}

int SLWFormatConverter::Convert(SLWFormatConverter* c, SLWRenderTexture* target,
                                const SLWRenderTexture* source) {
  // The negated comparison also turns away a NaN width. The source width is a divisor further
  // down.
  if (c == nullptr || c->bCreated == 0 || target == nullptr || target->texture == nullptr ||
      source == nullptr || source->texture == nullptr || !(source->contentWidth > 0.0f) ||
      target->desc.tImage != kFormatRgb24) {
    return 0;
  }
  // Empties old errors, so that the checks below report this pass alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Must be declared before pass: destructors run in reverse, so the temporary objects go first
  // and the caller's bindings are restored after them.
  const SavedGlState saved;
  PassObjects pass;
  glGenFramebuffers(1, &pass.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         target->texture->glName(), 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return -1;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // A clear ignores the viewport, so texels outside the content rectangle become 0 too.
  glClear(GL_COLOR_BUFFER_BIT);
  const auto w = static_cast<int32_t>(target->contentWidth);
  const auto h = static_cast<int32_t>(target->contentHeight);
  glViewport(0, 0, w, h);
  // u counts target pixels rather than running from 0 to 1, while v is the source's extent in
  // texture coordinates.
  if (UpdateQuad(c, target->contentWidth, target->contentHeight, target->contentWidth,
                 source->scaleV, target->desc.tImage) != 1) {
    return -1;
  }
  glUseProgram(c->shader);
  // Sizes below one pixel truncate to 0; the shader is given at least 1. glUniform acts on the
  // program in use, so glUseProgram has to come before it.
  glUniform2f(glGetUniformLocation(c->shader, "uViewport"), static_cast<float>(std::max(w, 1)),
              static_cast<float>(std::max(h, 1)));
  // A sampler object overrides the texture's own filter settings without changing them. Nearest is
  // required because texels hold packed bytes, and blending two would mix bytes of different
  // pixels.
  glGenSamplers(1, &pass.sampler);
  glSamplerParameteri(pass.sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(pass.sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(pass.sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(pass.sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source->texture->glName());
  glBindSampler(0, pass.sampler);
  if (c->hTexIn >= 0) glUniform1i(c->hTexIn, 0);
  // The width of one packed texel: six content texels in a texture eight wide give 0.75 / 6 =
  // 0.125.
  if (c->hCorrX >= 0) glUniform1f(c->hCorrX, source->scaleU / source->contentWidth);
  glGenVertexArrays(1, &pass.vertexArray);
  // Bound before the attribute calls, which record their layout and the current array buffer in
  // it.
  glBindVertexArray(pass.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, c->quad.glName);
  // Each vertex is 24 bytes: four position floats, then two texture coordinates at offset 16.
  const auto stride = static_cast<GLsizei>(6 * sizeof(float));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(4 * sizeof(float)));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  return glGetError() == GL_NO_ERROR ? 1 : -1;
}

}  // namespace lw
