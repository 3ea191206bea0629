/*
 * Shows queued buffers in a window through GL: a copy blits the buffer's texture into the window's
 * framebuffer, and a present runs the hook and swaps. The context is made current by the first
 * copy or present, and so on the thread that calls it. Leave has to run on that same thread to let
 * the context go.
 */
#include "core/output/render/gl_present_device.h"

#include <epoxy/gl.h>

#include <atomic>
#include <string>

#include "core/output/render/gl_device.h"
#include "platform/gfx/window_context.h"

namespace lw {
namespace {

// Atomic because it can be set on one thread while a present thread reads it.
std::atomic<GlPresentHook> gPresentHook{nullptr};

class GlPresentDevice : public SLWPresentDevice {
 public:
  explicit GlPresentDevice(std::unique_ptr<lwos::gfx::WindowPresenter> presenter)
      : presenter_(std::move(presenter)) {}
  ~GlPresentDevice() override { presenter_.reset(); }

  bool CopyToBackBuffer(SLWRenderTexture* buffer, const lwos::RECT& rect) override {
    if (buffer == nullptr || buffer->texture == nullptr || !Current()) return false;
    // Made on first use, since it needs a current context and framebuffer objects are not shared
    // between contexts.
    if (framebuffer_ == 0) glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           buffer->texture->glName(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The buffers hold their first row on top (drawn into as textures); the window's first GL
    // row is its bottom.
    const GLint w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The destination's y runs downwards to flip the picture and keep it at the top: a 500-row
    // buffer in a 600-row window goes from y 600 to y 100.
    glBlitFramebuffer(0, 0, w, h, 0, presenter_->height(), w, presenter_->height() - h,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
  }
  bool ReadRasterStatus(int32_t*, int32_t*) override { return false; }
  bool Present() override {
    if (!Current()) return false;
    if (const GlPresentHook hook = gPresentHook.load())
      hook(presenter_->width(), presenter_->height());
    return presenter_->SwapBuffers();
  }
  void Leave() override {
    if (!current_) return;
    // Deleted before the release, while its context is still current.
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    presenter_->Release();
    current_ = false;
  }

 private:
  bool Current() {
    // A failure is not remembered, so the next call tries again.
    if (!current_) current_ = presenter_->MakeCurrent();
    return current_;
  }
  std::unique_ptr<lwos::gfx::WindowPresenter> presenter_;
  bool current_ = false;
  GLuint framebuffer_ = 0;
};

}  // namespace

void SetGlPresentHook(GlPresentHook hook) {
  gPresentHook.store(hook);
}

std::shared_ptr<SLWPresentDevice> MakeGlPresentDevice(SLWGlDevice* device) {
  if (device == nullptr) return nullptr;
  std::string why;
  std::unique_ptr<lwos::gfx::WindowPresenter> presenter = device->CreatePresenter(&why);
  if (presenter == nullptr) return nullptr;
  return std::make_shared<GlPresentDevice>(std::move(presenter));
}

}  // namespace lw
