/*
 * Makes a texture-backed framebuffer in the calling thread's current OpenGL context, binds it for
 * rendering and copies its pixels back to memory. Create records the context it ran in, and the
 * destructor compares against that record before it deletes anything. Bind changes the caller's
 * framebuffer and viewport for good, while Create and ReadPixels put back the bindings they touch.
 * Drawing and reading need the creating context current, since framebuffer names belong to one
 * context.
 */
#include "platform/gfx/offscreen_target.h"

#include <epoxy/gl.h>

namespace lwos::gfx {
namespace {

void SetError(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
}

// eglGetCurrentContext answers for the client API bound on the thread, so OpenGL is bound first;
// that binding stays in place afterwards.
EGLContext CurrentGlContext() {
  eglBindAPI(EGL_OPENGL_API);
  return eglGetCurrentContext();
}

}  // namespace

std::unique_ptr<OffscreenTarget> OffscreenTarget::Create(int32_t width, int32_t height,
                                                         std::string* error) {
  EGLContext owner = CurrentGlContext();
  if (owner == EGL_NO_CONTEXT) {
    SetError(error, "no OpenGL context is current on this thread");
    return nullptr;
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
    SetError(error, "target size outside 1 .. GL_MAX_TEXTURE_SIZE");
    return nullptr;
  }
  // Drains errors left by earlier calls, so that the glGetError below speaks only for the calls
  // made here.
  while (glGetError() != GL_NO_ERROR) {
  }

  // Draw and read framebuffers are separate bindings and GL_FRAMEBUFFER sets both, so both are
  // saved.
  GLint oldTexture = 0;
  GLint oldDrawFramebuffer = 0;
  GLint oldReadFramebuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &oldTexture);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDrawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldReadFramebuffer);

  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Level 0 is the only one allocated; the cap keeps the texture complete even under a mipmapping
  // filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  // Taken before the old bindings return, because the status query looks at the framebuffer bound
  // at this moment.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  const GLenum glError = glGetError();

  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(oldTexture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(oldDrawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldReadFramebuffer));

  if (status != GL_FRAMEBUFFER_COMPLETE || glError != GL_NO_ERROR) {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    SetError(error, glError != GL_NO_ERROR ? "creating the texture failed (GL error)"
                                           : "the framebuffer object is incomplete");
    return nullptr;
  }
  return std::unique_ptr<OffscreenTarget>(
      new OffscreenTarget(owner, texture, framebuffer, width, height));
}

OffscreenTarget::~OffscreenTarget() {
  // In another context the same numbers may name somebody else's objects, so nothing is deleted
  // there.
  if (CurrentGlContext() != owner_) return;
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &texture_);
}

void OffscreenTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
}

bool OffscreenTarget::ReadPixels(uint8_t* rgba, size_t size) const {
  // A 64 x 32 target needs 64 * 32 * 4 = 8192 bytes.
  if (rgba == nullptr || size < byteSize()) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint oldReadFramebuffer = 0;
  GLint oldPackBuffer = 0;
  GLint oldAlignment = 4;
  GLint oldRowLength = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldReadFramebuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &oldPackBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &oldRowLength);

  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  // With a pack buffer bound, glReadPixels would take rgba as an offset into that buffer instead
  // of an address.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Row length 0 means width_ pixels per row, so rows follow each other without gaps and fill
  // byteSize() bytes.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const bool ok = glGetError() == GL_NO_ERROR;

  glPixelStorei(GL_PACK_ROW_LENGTH, oldRowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, oldAlignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(oldPackBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(oldReadFramebuffer));
  return ok;
}

}  // namespace lwos::gfx
