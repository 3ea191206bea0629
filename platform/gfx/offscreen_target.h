#pragma once
// A colour texture with a framebuffer object around it: what a headless context renders into,
// and what the output will later hand on as a texture (virtual displays, the virtual camera).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <epoxy/egl.h>

namespace lwos::gfx {

class OffscreenTarget {
 public:
  // Creates an RGBA8 texture of width x height (nearest filtering, clamped) and a framebuffer
  // object with it as colour attachment 0, in the calling thread's current context. Null when no
  // context is current, a size is not positive or above the context's limit, or the framebuffer
  // is incomplete; error then says why.
  static std::unique_ptr<OffscreenTarget> Create(int32_t width, int32_t height,
                                                 std::string* error = nullptr);

  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;
  // Deletes the GL objects when the creating context is current; otherwise they go with that
  // context (framebuffer objects are not shared between contexts).
  ~OffscreenTarget();

  // Binds the framebuffer for drawing and reading and sets the viewport to the whole texture.
  void Bind() const;

  // Reads the whole texture as RGBA bytes, 4 per pixel, rows from the bottom up as GL stores them.
  // size must be at least width * height * 4. Leaves the read-framebuffer binding and the pack
  // state as they were. False on a short buffer or a GL error.
  bool ReadPixels(uint8_t* rgba, size_t size) const;

  uint32_t texture() const { return texture_; }
  uint32_t framebuffer() const { return framebuffer_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  size_t byteSize() const { return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4; }

 private:
  OffscreenTarget(EGLContext owner, uint32_t texture, uint32_t framebuffer, int32_t width,
                  int32_t height)
      : owner_(owner),
        texture_(texture),
        framebuffer_(framebuffer),
        width_(width),
        height_(height) {}

  EGLContext owner_;
  uint32_t texture_;
  uint32_t framebuffer_;
  int32_t width_;
  int32_t height_;
};

}  // namespace lwos::gfx
