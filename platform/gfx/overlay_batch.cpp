/*
 * Collects coloured triangles in memory and draws them with one call per run of equal texture and
 * mode. Begin makes the GL objects on first use, sets the drawing state and opens the batch.
 * Sprite and LineStrip select texture and mode through Use, which flushes on a change, and then
 * append vertices through Quad; End flushes the rest. Flush relies on the program, vertex array
 * and array buffer that Begin bound, so GL code run in between must leave these bound.
 */
#include "platform/gfx/overlay_batch.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstddef>

#include "platform/gfx/gl_program.h"

namespace lwos::gfx {
namespace {

// Maps pixels to clip space: in an 800 x 600 viewport, x 200 becomes 200 / 800 * 2 - 1 = -0.5 and
// y 150 becomes 1 - 150 / 600 * 2 = 0.5. With uFlipY set, that y turns into -0.5.
constexpr const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in vec4 aColour;
uniform vec2 uViewport;
uniform int uFlipY;
out vec2 vTex;
out vec4 vColour;
void main() {
  vec2 p = vec2(aPos.x / uViewport.x * 2.0 - 1.0, 1.0 - aPos.y / uViewport.y * 2.0);
  if (uFlipY != 0) p.y = -p.y;
  gl_Position = vec4(p, 0.0, 1.0);
  vTex = aTex;
  vColour = aColour;
}
)";

// The uMode numbers are the values of the Mode enum and must change together with it. Coverage
// mode scales alpha alone, so the edges of a glyph keep the full colour.
constexpr const char* kFragmentSource = R"(#version 330 core
uniform sampler2D uTex;
uniform int uMode;
in vec2 vTex;
in vec4 vColour;
out vec4 oColour;
void main() {
  if (uMode == 1) {
    oColour = texture(uTex, vTex) * vColour;
  } else if (uMode == 2) {
    oColour = vec4(vColour.rgb, vColour.a * texture(uTex, vTex).r);
  } else {
    oColour = vColour;
  }
}
)";

// ARGB word to the bytes R, G, B, A in memory order.
uint32_t ToRgbaBytes(uint32_t argb) {
  // 0x80FF4020 becomes the word 0x802040FF, which a little-endian machine stores as FF 40 20 80.
  const uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r | g << 8 | b << 16 | a << 24;
}

}  // namespace

OverlayBatch::~OverlayBatch() = default;

bool OverlayBatch::Begin(bool flipY) {
  if (program_ == 0) {
    program_ = LinkGlProgram(kVertexSource, kFragmentSource);
    // A failed link leaves program_ at 0, so the next Begin tries again.
    if (program_ == 0) return false;
    viewportAt_ = glGetUniformLocation(program_, "uViewport");
    flipAt_ = glGetUniformLocation(program_, "uFlipY");
    modeAt_ = glGetUniformLocation(program_, "uMode");
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uTex"), 0);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vertexArray_);
    // glVertexAttribPointer records the array buffer bound at the time of the call, so the buffer
    // must be bound before the attributes are described.
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Normalised: a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          at(offsetof(Vertex, colour)));
    // A sampler object overrides the texture's own filter and wrap settings. OverlayText's atlas
    // sets none of its own and depends on this.
    glGenSamplers(1, &sampler_);
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Read at each Begin, so the caller must set the viewport first. A zero size is replaced by 1 to
  // keep the shader from dividing by zero.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glUseProgram(program_);
  glUniform2f(viewportAt_, static_cast<float>(viewport[2] > 0 ? viewport[2] : 1),
              static_cast<float>(viewport[3] > 0 ? viewport[3] : 1));
  glUniform1i(flipAt_, flipY ? 1 : 0);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, sampler_);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  vertices_.clear();
  texture_ = 0;
  mode_ = kColour;
  begun_ = true;
  return true;
}

void OverlayBatch::Flush() {
  if (vertices_.empty()) return;
  glUniform1i(modeAt_, mode_);
  // Bound only at draw time, so code that binds another texture while quads are waiting, as
  // OverlayText::Place does, does not disturb them.
  glBindTexture(GL_TEXTURE_2D, mode_ == kColour ? 0 : texture_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
               vertices_.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
  vertices_.clear();
}

void OverlayBatch::Use(uint32_t texture, Mode mode) {
  if (mode == mode_ && (mode == kColour || texture == texture_)) return;
  // Must come before the assignments: the waiting vertices belong to the old mode and texture.
  Flush();
  mode_ = mode;
  texture_ = texture;
}

void OverlayBatch::Quad(const float corners[4][2], const float tex[4][2], uint32_t argb) {
  const uint32_t colour = ToRgbaBytes(argb);
  // Two triangles: 0 1 2 and 2 1 3 of the corners top left, top right, bottom left, bottom right.
  for (int i : {0, 1, 2, 2, 1, 3}) {
    vertices_.push_back({corners[i][0], corners[i][1], tex[i][0], tex[i][1], colour});
  }
}

void OverlayBatch::Sprite(uint32_t texture, float x, float y, float width, float height, float u0,
                          float v0, float u1, float v1, uint32_t argb, bool alphaOnly) {
  // Written as !(width > 0) so that NaN is refused too.
  if (!begun_ || texture == 0 || !(width > 0.0f) || !(height > 0.0f)) return;
  Use(texture, alphaOnly ? kCoverage : kTexture);
  const float corners[4][2] = {{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}};
  const float tex[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  Quad(corners, tex, argb);
}

void OverlayBatch::LineStrip(const float* points, int32_t count, float width, uint32_t argb) {
  if (!begun_ || points == nullptr || count < 2) return;
  Use(0, kColour);
  // Width 5 gives 2.5; widths up to 1, NaN and infinity give 0.5.
  const float half = (std::isfinite(width) && width > 1.0f ? width : 1.0f) * 0.5f;
  const float tex[4][2] = {};
  for (int32_t i = 0; i + 1 < count; ++i) {
    // Pixel centres lie half a pixel inside a pixel's edges.
    const float x0 = points[2 * i] + 0.5f, y0 = points[2 * i + 1] + 0.5f;
    const float x1 = points[2 * i + 2] + 0.5f, y1 = points[2 * i + 3] + 0.5f;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Repeated points give length 0 and would divide by zero; only that segment is left out.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    // Across by half the width, and lengthened by it at both ends so that joints close.
    const float ax = -dy / length * half, ay = dx / length * half;
    const float ex = dx / length * half, ey = dy / length * half;
    // From (10, 20) to (14, 20) with width 2, half is 1, and the quad covers x 9.5 to 15.5 and y
    // 19.5 to 21.5.
    const float corners[4][2] = {{x0 - ex + ax, y0 - ey + ay},
                                 {x1 + ex + ax, y1 + ey + ay},
                                 {x0 - ex - ax, y0 - ey - ay},
                                 {x1 + ex - ax, y1 + ey - ay}};
    Quad(corners, tex, argb);
  }
}

void OverlayBatch::End() {
  if (!begun_) return;
  Flush();
  begun_ = false;
  // A sampler left on unit 0 would go on overriding the settings of textures drawn there later.
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glUseProgram(0);
}

void OverlayBatch::Release() {
  if (program_ != 0) glDeleteProgram(program_);
  if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
  if (vertexArray_ != 0) glDeleteVertexArrays(1, &vertexArray_);
  if (sampler_ != 0) glDeleteSamplers(1, &sampler_);
  // Zeroed names make a second Release do nothing and let the next Begin build everything again.
  // Vertices still waiting are dropped undrawn.
  program_ = buffer_ = vertexArray_ = sampler_ = 0;
  vertices_.clear();
  begun_ = false;
}

}  // namespace lwos::gfx
