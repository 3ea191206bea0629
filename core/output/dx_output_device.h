#pragma once
// What the display output needs of its render device while it starts, measures its refresh and
// stops: the output agent creates the device for its window (or from the device it is lent),
// begins a scene cleared to the background colour, presents, reads the raster status and lets
// the device go. The agent holds the device only through this interface; the maker installed
// with SetDxOutputDeviceMaker decides which device stands behind it (the default is the output's
// render context; tests install their own).
#include <cstdint>
#include <memory>

#include "core/agents/dx_display_param.h"
#include "platform/os/types.h"

namespace lw {

// Error numbers of the display output beyond the shared list.
inline constexpr int kErrDxWrongParamType = 3;
inline constexpr int kErrDxNoModuleHandle = 6;
inline constexpr int kErrDxNotStarted = 10;
inline constexpr int kErrDxDataSetAllocation = 30;
inline constexpr int kErrDxFrameEvent = 37;
inline constexpr int kErrDxDeviceNotUsable = 48;
inline constexpr int kErrDxClaimRefused = 49;
inline constexpr int kErrDxReleaseFailed = 50;
inline constexpr int kErrDxWindowDefUnreadable = 74;

class SLWDxRenderContext;

class IDxOutputDevice {
 public:
  virtual ~IDxOutputDevice() = default;
  // The output's parameters the next creation starts from (sizes, colours, fonts, depth).
  virtual void UseParam(const SLWDxDisplayParam& param) { (void)param; }
  // The render context behind the device; null for a device without one.
  virtual SLWDxRenderContext* RenderContext() { return nullptr; }
  // Whether the device holds an overlay font and shows the statistics overlay.
  virtual void OverlayWords(int32_t* bOverlayFont, int32_t* bStatistics) const {
    *bOverlayFont = 0;
    *bStatistics = 0;
  }
  // A device rendering into the output's own window, of the device kind, for a client area of
  // width x height. 1, or -1 with the error number in *error.
  virtual int CreateForWindow(lwos::HWND window, int32_t deviceKind, int32_t width, int32_t height,
                              int* error) = 0;
  // A device over the caller's device (direct rendering); *window receives the window that
  // device renders to. 1, or -1 with the error number in *error.
  virtual int CreateFromExternal(void* device, int32_t deviceKind, lwos::HWND* window,
                                 int* error) = 0;
  // Lets the device go; afterwards Exists() is false. Harmless when there is none.
  virtual void Release() = 0;
  virtual bool Exists() const = 0;
  // 1 when textures need not have power-of-two sizes.
  virtual int32_t NonPow2Textures() const = 0;
  // Five capability words of the device for the output's capability record.
  virtual void CapabilityWords(int32_t words[5]) const = 0;
  // 1 when the device can be used (the cooperative-level test).
  virtual int CheckDeviceLost() = 0;
  // Clears the back buffer to the packed ARGB colour and begins a scene. 1, or -1.
  virtual int ClearAndBeginScene(uint32_t argb) = 0;
  virtual int EndScene() = 0;
  virtual int Present() = 0;
  // The raster status: *inVerticalBlank set. 1, or -1 when it cannot be read.
  virtual int RasterStatus(int32_t* inVerticalBlank) = 0;
};

using DxOutputDeviceMaker = std::unique_ptr<IDxOutputDevice> (*)();
// Installs the maker of the outputs' devices; null puts back the default. Returns the one before.
DxOutputDeviceMaker SetDxOutputDeviceMaker(DxOutputDeviceMaker maker);
// A new device from the installed maker; null when it cannot be made.
std::unique_ptr<IDxOutputDevice> MakeDxOutputDevice();

}  // namespace lw
