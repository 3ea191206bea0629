/*
 * Supplies the device a display output draws through: a replaceable maker function and its
 * default, a device around one GL window context. That context pointer is the device's whole
 * state, null until CreateForWindow succeeds and again after Release, and the frame calls report
 * failure while it is null. The maker is shared by the whole process, so replacing it affects
 * devices made later, not existing ones.
 */
#include "core/output/dx_output_device.h"

#include <epoxy/gl.h>

#include <atomic>

#include "platform/gfx/window_context.h"

namespace lw {
namespace {

// The default device: a GL context on the output window. It clears and presents; the raster
// status is not known to it, so the refresh measurement keeps no value.
class GlWindowDevice : public IDxOutputDevice {
 public:
  int CreateForWindow(lwos::HWND window, int32_t, int32_t, int32_t, int* error) override {
    context_ = lwos::gfx::WindowContext::Create(window);
    if (!context_ || !context_->MakeCurrent()) {
      // A context that can't be made current is dropped, so Exists stays false after a failure.
      context_.reset();
      if (error != nullptr) *error = kErrDxDeviceNotUsable;
      return -1;
    }
    return 1;
  }
  int CreateFromExternal(void*, int32_t, lwos::HWND*, int* error) override {
    if (error != nullptr) *error = kErrDxDeviceNotUsable;
    return -1;
  }
  void Release() override { context_.reset(); }
  bool Exists() const override { return context_ != nullptr; }
  int32_t NonPow2Textures() const override { return 1; }
  void CapabilityWords(int32_t words[5]) const override {
    for (int i = 0; i < 5; ++i) words[i] = 0;
  }
  // A missing context gives 0, just like a lost one.
  int CheckDeviceLost() override { return context_ && !context_->lost() ? 1 : 0; }
  int ClearAndBeginScene(uint32_t argb) override {
    // GL calls act on the calling thread's current context, so this must precede the clear.
    if (!context_ || !context_->MakeCurrent()) return -1;
    glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f,
                 static_cast<float>((argb >> 24) & 0xFF) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return 1;
  }
  int EndScene() override { return context_ ? 1 : -1; }
  int Present() override { return context_ && context_->SwapBuffers() ? 1 : -1; }
  int RasterStatus(int32_t* inVerticalBlank) override {
    if (inVerticalBlank != nullptr) *inVerticalBlank = 0;
    return context_ ? 1 : -1;
  }

 private:
  std::unique_ptr<lwos::gfx::WindowContext> context_;
};

std::unique_ptr<IDxOutputDevice> MakeGlWindowDevice() {
  return std::make_unique<GlWindowDevice>();
}

std::atomic<DxOutputDeviceMaker> gMaker{&MakeGlWindowDevice};

}  // namespace

DxOutputDeviceMaker SetDxOutputDeviceMaker(DxOutputDeviceMaker maker) {
  // Returns the previous maker, which lets a caller restore it later.
  return gMaker.exchange(maker != nullptr ? maker : &MakeGlWindowDevice);
}

std::unique_ptr<IDxOutputDevice> MakeDxOutputDevice() {
  try {
    // An exception from the maker becomes a null device, which callers must check for.
    return gMaker.load()();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace lw
