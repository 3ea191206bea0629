/*
 * Adapts a render context to the output device interface and hands out such devices through a
 * replaceable maker. Parameters are taken first, then the context is created for a window or
 * around a lent device, and after that frames are cleared, ended and presented. The methods turn
 * the context's differing result codes into the interface's own, mostly 1 for success and -1 for
 * failure.
 */
#include "core/output/display/dx_output_device.h"

#include <atomic>

#include "core/output/render/dx_render_context.h"

namespace lw {
namespace {

// The output's render context as its device. GL is never lost and tells no raster status, so the
// refresh measurement presents its frames and keeps no value.
class RenderContextDevice : public IDxOutputDevice {
 public:
  void UseParam(const SLWDxDisplayParam& param) override {
    // Once the context is created, new parameters are ignored without an error.
    if (context_.bCreated == 0) context_.param = param;
  }
  SLWDxRenderContext* RenderContext() override { return &context_; }
  void OverlayWords(int32_t* bOverlayFont, int32_t* bStatistics) const override {
    *bOverlayFont = context_.pFont != nullptr ? 1 : 0;
    *bStatistics = context_.param.bShowStatistics != 0 ? 1 : 0;
  }
  int CreateForWindow(lwos::HWND window, int32_t, int32_t width, int32_t height,
                      int* error) override {
    if (window == nullptr) return Refuse(error, kErrNoWindow);
    // Create takes no size, so the size has to be in the parameters beforehand.
    context_.param.SetOutputSize(width, height);
    int err = 0;
    if (context_.Create(window, nullptr, 0, nullptr, &err) != 1) {
      return Refuse(error, err != 0 ? err : kErrDxDeviceNotUsable);
    }
    return 1;
  }
  int CreateFromExternal(void* device, int32_t deviceKind, lwos::HWND* window,
                         int* error) override {
    if (device == nullptr) return Refuse(error, kErrDxDeviceNotUsable);
    int err = 0;
    // The cast is unchecked: the caller's pointer must really be an SLWGlDevice.
    if (context_.Create(nullptr, nullptr, deviceKind, static_cast<SLWGlDevice*>(device), &err) !=
        1) {
      return Refuse(error, err != 0 ? err : kErrDxDeviceNotUsable);
    }
    if (window != nullptr) *window = context_.pDevice->window();
    return 1;
  }
  uint32_t DeviceHandle() const override {
    // The request record has 32-bit device words: the lent device is named by the low half of
    // its address.
    return context_.bCreated != 0 && context_.bOwnDevice == 0
               ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context_.pDevice))
               : 0;
  }
  int ResetDevice(int32_t width, int32_t height) override {
    if (context_.bCreated == 0) return -1;
    context_.param.SetOutputSize(width, height);
    // The context reports success as 0, the interface as 1.
    return context_.ResetDevice() == 0 ? 1 : -1;
  }
  void Release() override { context_.Release(); }
  bool Exists() const override { return context_.bCreated != 0; }
  int32_t NonPow2Textures() const override { return context_.bNonPow2Textures; }
  void CapabilityWords(int32_t words[5]) const override { CopyCapabilityWords(words, &context_); }
  // Gives 1 while the device is usable and 0 otherwise. The lw:: is needed because this method's
  // name hides the free function.
  int CheckDeviceLost() override { return lw::CheckDeviceLost(&context_) == 0 ? 1 : 0; }
  int ClearAndBeginScene(uint32_t argb) override {
    context_.param.bgColorPacked = argb;
    return lw::ClearAndBeginScene(&context_) == 1 ? 1 : -1;
  }
  int EndScene() override { return context_.bCreated != 0 ? 1 : -1; }
  int Present() override {
    return context_.pDevice != nullptr && context_.pDevice->Present() ? 1 : -1;
  }
  int RasterStatus(int32_t* inVerticalBlank) override {
    if (inVerticalBlank != nullptr) *inVerticalBlank = 0;
    return context_.bCreated != 0 ? 1 : -1;
  }

 private:
  static int Refuse(int* error, int value) {
    if (error != nullptr) *error = value;
    return -1;
  }
  SLWDxRenderContext context_;
};

std::unique_ptr<IDxOutputDevice> MakeRenderContextDevice() {
  return std::make_unique<RenderContextDevice>();
}

std::atomic<DxOutputDeviceMaker> gMaker{&MakeRenderContextDevice};

}  // namespace

DxOutputDeviceMaker SetDxOutputDeviceMaker(DxOutputDeviceMaker maker) {
  // Null puts the default maker back, so the stored pointer can be called unchecked. The previous
  // maker is returned, which lets a caller restore it later.
  return gMaker.exchange(maker != nullptr ? maker : &MakeRenderContextDevice);
}

std::unique_ptr<IDxOutputDevice> MakeDxOutputDevice() {
  try {
    // Whatever the maker throws, such as a failed allocation, becomes a null device, so callers
    // must test the result.
    return gMaker.load()();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace lw
