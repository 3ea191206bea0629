/*
 * Creates and destroys the GL objects of a drawing pass: a linked program, its two uniform
 * locations and a dynamic buffer holding one quad. Create makes them on the given device and
 * undoes a partial result through Release, which returns the object to its constructed state, so
 * Create can run again.
 */
#include "core/output/format_converter.h"

#include <epoxy/gl.h>

#include "core/output/gl_device.h"
#include "core/output/shader_programs.h"

namespace lw {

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

// Returns 0 and changes nothing for a null device or a converter already created, and -1 when the
// device cannot be made current or a GL step fails.
int SLWFormatConverter::Create(SLWGlDevice* onDevice) {
  if (onDevice == nullptr || bCreated != 0) return 0;
  if (!onDevice->MakeCurrent()) return -1;
  shader = LinkShaderProgram(ScreenQuadVertexStage(), Unpack24Source());
  table = shader;
  if (shader != 0) {
    hTexIn = glGetUniformLocation(shader, "texIn");
    hCorrX = glGetUniformLocation(shader, "fCorrX");
  }
  quadDesc.Set(4, 4, 5, 2);
  if (shader != 0) {
    glGenBuffers(1, &quad.glName);
    // The caller's array buffer binding is saved here and put back after the upload.
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ARRAY_BUFFER, quad.glName);
    // Placeholder positions: the pass that converts writes the real ones.
    const float vertices[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                  {-0.5f, -0.5f, 0, 1, 1, 0},
                                  {-0.5f, -0.5f, 0, 1, 0, 1},
                                  {-0.5f, -0.5f, 0, 1, 1, 1}};
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
  }
  if (shader == 0 || quad.glName == 0 || glGetError() != GL_NO_ERROR) {
    Release();
    return -1;
  }
  device = onDevice;
  bCreated = 1;
  return 1;
}

// The GL context must be current here. shader and table name one program, so it is deleted once.
void SLWFormatConverter::Release() {
  quad.Release();
  if (shader != 0) glDeleteProgram(shader);
  *this = SLWFormatConverter();
}

}  // namespace lw
