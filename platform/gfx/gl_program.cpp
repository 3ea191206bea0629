/*
 * Builds the two stages in turn with a helper that yields 0 for a null, empty or uncompilable
 * source, then links them on the context current on the calling thread.
 */
#include "platform/gfx/gl_program.h"

#include <epoxy/gl.h>

namespace lwos::gfx {
namespace {

GLuint Compile(GLenum kind, const char* source) {
  if (source == nullptr || *source == '\0') return 0;
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

uint32_t LinkGlProgram(const char* vertexSource, const char* fragmentSource) {
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource);
  const GLuint fs = vs != 0 ? Compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
  GLuint program = 0;
  if (vs != 0 && fs != 0) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    // Detached whatever the link's result: glDeleteShader only flags a shader that is still
    // attached, so both would otherwise live on as long as the program does.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    if (ok == 0) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs != 0) glDeleteShader(vs);
  if (fs != 0) glDeleteShader(fs);
  return program;
}

}  // namespace lwos::gfx
