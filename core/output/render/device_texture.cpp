/*
 * Keeps images in Direct3D formats either as rows in system memory or as OpenGL textures, behind
 * one reference-counted type. The format table links a Direct3D format to its storage and transfer
 * formats, and the factories, the uploads and the read-back work from the entry found there. The
 * pool chosen at creation decides the path: system memory is copied row by row, anything else goes
 * through OpenGL and needs the right context current. The OpenGL paths put the caller's bindings
 * and pixel-store settings back when done. The recorded owning context decides whether destruction
 * also deletes the OpenGL name.
 */
#include "core/output/render/device_texture.h"

#include <epoxy/gl.h>

#include <cstring>

namespace lw {
namespace {

// Rows keep Direct3D's memory order: ARGB words are blue, green, red, alpha bytes; R8G8B8 is
// blue, green, red; packed YUV keeps two bytes per pixel for the converting upload.
constexpr SLWGlFormat kGlFormats[] = {
    {kD3DFmtR8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 0},
    {kD3DFmtA8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0},
    {kD3DFmtX8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0},
    {kD3DFmtA8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0},
    {kD3DFmtX8B8G8R8, GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0},
    {kD3DFmtR5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0},
    {kD3DFmtX1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0},
    {kD3DFmtL8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1},
    {kD3DFmtR16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0},
    {kD3DFmtA16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0},
    {kD3DFmtR32F, GL_R32F, GL_RED, GL_FLOAT, 4, 0},
    {kD3DFmtA32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0},
    {kD3DFmtUYVY, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0},
    {kD3DFmtYUY2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0},
    {kD3DFmtD16, GL_DEPTH_COMPONENT16, 0, 0, 2, 0},
    {kD3DFmtD24X8, GL_DEPTH_COMPONENT24, 0, 0, 4, 0},
    {kD3DFmtD32, GL_DEPTH_COMPONENT32, 0, 0, 4, 0},
    {kD3DFmtD32FLockable, GL_DEPTH_COMPONENT32F, 0, 0, 4, 0},
};

// Unpack and pack rows tightly, whatever the caller's state.
class RowAlignment {
 public:
  // Saves the alignment and the row length, then sets alignment 1 and the given length, counted in
  // texels. With OpenGL's default alignment of 4, a row of five 3-byte texels would be taken as 16
  // bytes instead of 15.
  RowAlignment(GLenum pname, GLint rowLength) : pname_(pname) {
    glGetIntegerv(pname_, &alignment_);
    glPixelStorei(pname_, 1);
    const GLenum lengthName =
        pname == GL_UNPACK_ALIGNMENT ? GL_UNPACK_ROW_LENGTH : GL_PACK_ROW_LENGTH;
    glGetIntegerv(lengthName, &length_);
    glPixelStorei(lengthName, rowLength);
  }
  ~RowAlignment() {
    glPixelStorei(pname_, alignment_);
    glPixelStorei(pname_ == GL_UNPACK_ALIGNMENT ? GL_UNPACK_ROW_LENGTH : GL_PACK_ROW_LENGTH,
                  length_);
  }

 private:
  GLenum pname_;
  GLint alignment_ = 4;
  GLint length_ = 0;
};

// The internal format a texture is made with. ARGB words are made unsized, so that a driver may
// keep them in the upload's own byte order (blue, green, red, alpha): uploads and read-backs are
// then copies, where a sized GL_RGBA8 texture is turned round byte by byte on the way in and out
// (the software renderer does so, at the cost of the draw itself for a display-sized image).
GLint StorageFormat(const SLWGlFormat& format) {
  // Two entries store GL_RGBA8, but only the one with GL_BGRA transfer order goes unsized;
  // kD3DFmtA8B8G8R8 already matches the sized layout and stays GL_RGBA8.
  const bool bgra8 = format.internalFormat == GL_RGBA8 && format.format == GL_BGRA &&
                     format.type == GL_UNSIGNED_BYTE;
  return static_cast<GLint>(bgra8 ? GL_RGBA : format.internalFormat);
}

}  // namespace

// The result points into the static table, so it stays valid for good and two formats can be
// compared by address, as WriteRegion does. Null means an unknown format.
const SLWGlFormat* FindGlFormat(int32_t d3dFormat) {
  for (const SLWGlFormat& f : kGlFormats) {
    if (f.d3dFormat == d3dFormat) return &f;
  }
  return nullptr;
}

SLWDeviceTexture* SLWDeviceTexture::Create(int32_t width, int32_t height, int32_t d3dFormat,
                                           int32_t pool, uint32_t usage) {
  const SLWGlFormat* format = FindGlFormat(d3dFormat);
  if (format == nullptr || width <= 0 || height <= 0) return nullptr;
  auto* texture = new SLWDeviceTexture(format, width, height, pool, usage);
  if (pool == kPoolSystemMemory) {
    // System-memory textures start zeroed and need no OpenGL context.
    texture->memory_.assign(static_cast<size_t>(texture->pitch()) * static_cast<size_t>(height), 0);
    return texture;
  }
  const EGLContext current = eglGetCurrentContext();
  if (current == EGL_NO_CONTEXT) {
    delete texture;
    return nullptr;
  }
  // Errors left by earlier calls are drained first, so that the check at the end reports only this
  // texture's failures, such as running out of memory.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGenTextures(1, &texture->glName_);
  glBindTexture(GL_TEXTURE_2D, texture->glName_);
  // Depth entries have no transfer format, yet glTexImage2D demands a valid pair even when it is
  // given no data.
  const GLenum uploadFormat = format->format != 0 ? format->format : GL_DEPTH_COMPONENT;
  const GLenum uploadType = format->type != 0 ? format->type : GL_FLOAT;
  glTexImage2D(GL_TEXTURE_2D, 0, StorageFormat(*format), width, height, 0, uploadFormat, uploadType,
               nullptr);
  // Only level 0 exists. With OpenGL's default level range and mipmapped minification the texture
  // would count as incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Grey images live in the red channel alone; the swizzle repeats it, so a stored 0.5 is sampled
  // as (0.5, 0.5, 0.5, 1).
  if (format->bGrey != 0) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  // Set before the error check, because the destructor deletes the OpenGL name only when an owner
  // is recorded.
  texture->owner_ = current;
  if (glGetError() != GL_NO_ERROR) {
    texture->Release();
    return nullptr;
  }
  return texture;
}

// Uses the caller's memory in place: nothing is allocated or cleared here, so the block must
// outlive the texture and hold height rows of pitch() bytes.
SLWDeviceTexture* SLWDeviceTexture::WrapMemory(void* memory, int32_t width, int32_t height,
                                               int32_t d3dFormat) {
  const SLWGlFormat* format = FindGlFormat(d3dFormat);
  if (format == nullptr || memory == nullptr || width <= 0 || height <= 0) return nullptr;
  auto* texture = new SLWDeviceTexture(format, width, height, kPoolSystemMemory, 0);
  texture->external_ = static_cast<uint8_t*>(memory);
  return texture;
}

// Takes over an existing OpenGL texture. The current context is recorded as owner, so the
// destructor deletes the name; Borrow is the variant that leaves it alone. Size and format are
// taken on the caller's word.
SLWDeviceTexture* SLWDeviceTexture::Wrap(uint32_t glName, int32_t width, int32_t height,
                                         int32_t d3dFormat, uint32_t usage) {
  const SLWGlFormat* format = FindGlFormat(d3dFormat);
  if (format == nullptr || glName == 0 || width <= 0 || height <= 0) return nullptr;
  auto* texture = new SLWDeviceTexture(format, width, height, kPoolDefault, usage);
  texture->glName_ = glName;
  texture->owner_ = eglGetCurrentContext();
  return texture;
}

SLWDeviceTexture* SLWDeviceTexture::Borrow(uint32_t glName) {
  if (glName == 0 || eglGetCurrentContext() == EGL_NO_CONTEXT || glIsTexture(glName) != GL_TRUE) {
    return nullptr;
  }
  GLint previous = 0, width = 0, height = 0, internal = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, glName);
  // Binding a name that was first used with another target fails with GL_INVALID_OPERATION, which
  // is how textures that are not 2D are turned away.
  const bool is2d = glGetError() == GL_NO_ERROR;
  if (is2d) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  const SLWGlFormat* format = nullptr;
  // The first match in table order wins, as several entries share an internal format: GL_RGBA8
  // gives kD3DFmtA8R8G8B8 and GL_RGB8 gives kD3DFmtR8G8B8. StorageFormat is compared too, because
  // a texture made unsized may report GL_RGBA.
  for (const SLWGlFormat& f : kGlFormats) {
    if (format == nullptr &&
        (f.internalFormat == static_cast<uint32_t>(internal) || StorageFormat(f) == internal)) {
      format = &f;
    }
  }
  if (!is2d || format == nullptr || width <= 0 || height <= 0) return nullptr;
  // No owning context: the destructor leaves the GL texture to its owner.
  auto* texture = new SLWDeviceTexture(format, width, height, kPoolDefault, 0);
  texture->glName_ = glName;
  return texture;
}

SLWDeviceTexture::~SLWDeviceTexture() {
  // OpenGL names mean something only within their context; in another one the same number could be
  // a different texture, so the delete is skipped there.
  if (glName_ != 0 && owner_ != EGL_NO_CONTEXT && eglGetCurrentContext() == owner_) {
    glDeleteTextures(1, &glName_);
  }
}

uint32_t SLWDeviceTexture::Release() {
  // The count is copied first, since refs_ no longer exists after the delete.
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool SLWDeviceTexture::WriteRows(const void* rows, ptrdiff_t rowPitch) {
  return WriteRegion(rows, rowPitch, width_, height_);
}

// Writes a block at the texture's top-left corner, counted from the first row. The optional format
// describes the source bytes when they are laid out differently from the texture's own; OpenGL
// converts them, whereas the plain copy into system memory cannot and so refuses.
bool SLWDeviceTexture::WriteRegion(const void* rows, ptrdiff_t rowPitch, int32_t width,
                                   int32_t height, const SLWGlFormat* as) {
  const SLWGlFormat* from = as != nullptr ? as : glFormat_;
  if (pool_ == kPoolSystemMemory && from != glFormat_) return false;
  const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * from->bytesPerTexel;
  // A negative pitch fails here as well, so bottom-up rows have to be turned round beforehand.
  if (rows == nullptr || width <= 0 || height <= 0 || width > width_ || height > height_ ||
      rowPitch < rowBytes) {
    return false;
  }
  if (pool_ == kPoolSystemMemory) {
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(bits() + y * pitch(), static_cast<const uint8_t*>(rows) + y * rowPitch,
                  static_cast<size_t>(rowBytes));
    }
    return true;
  }
  // OpenGL counts row length in whole texels. For 3-byte texels a pitch of 306 becomes 102 texels,
  // but 304 cannot be expressed and is refused. Depth formats have no transfer format and cannot
  // be uploaded.
  if (from->format == 0 || rowPitch % from->bytesPerTexel != 0) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  {
    // Lives in its own block, so the caller's unpack settings return right after the upload.
    const RowAlignment unpack(GL_UNPACK_ALIGNMENT,
                              static_cast<GLint>(rowPitch / from->bytesPerTexel));
    glBindTexture(GL_TEXTURE_2D, glName_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, from->format, from->type, rows);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return glGetError() == GL_NO_ERROR;
}

// Copies the whole image out in the texture's own format, first row first, the same order
// WriteRegion takes. A pitch wider than the row leaves the bytes between rows untouched in the
// system-memory case.
bool SLWDeviceTexture::ReadRows(void* rows, ptrdiff_t rowPitch) const {
  if (rows == nullptr || rowPitch < pitch()) return false;
  if (pool_ == kPoolSystemMemory) {
    for (int32_t y = 0; y < height_; ++y) {
      std::memcpy(static_cast<uint8_t*>(rows) + y * rowPitch, bits() + y * pitch(),
                  static_cast<size_t>(pitch()));
    }
    return true;
  }
  if (glFormat_->format == 0 || rowPitch % glFormat_->bytesPerTexel != 0) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  // Through a framebuffer: a core profile reads a colour texture's texels this way on every
  // driver, render target or not.
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  // Only the read binding changes, so the caller's draw framebuffer stays in place.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glName_, 0);
  // A format the driver cannot attach as a colour target leaves the framebuffer incomplete; the
  // read is then skipped and the result is false.
  bool done = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (done) {
    const RowAlignment pack(GL_PACK_ALIGNMENT,
                            static_cast<GLint>(rowPitch / glFormat_->bytesPerTexel));
    glReadPixels(0, 0, width_, height_, glFormat_->format, glFormat_->type, rows);
  }
  // Restoring and deleting happen on failure too, so neither the binding nor the temporary
  // framebuffer is left behind.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  return done && glGetError() == GL_NO_ERROR;
}

}  // namespace lw
