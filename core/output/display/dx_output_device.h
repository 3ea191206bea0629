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
inline constexpr int kErrDxUnexpectedState = 7;
inline constexpr int kErrDxForeignDevice = 8;
inline constexpr int kErrDxNoContentTexture = 5;
inline constexpr int kErrDxCompoundLink = 18;
inline constexpr int kErrDxTimeSyncLock = 19;
inline constexpr int kErrDxPresentFailed = 78;
inline constexpr int kErrDxBeginFailed = 88;
inline constexpr int kErrDxEndFailed = 89;
inline constexpr int kErrDxPendingUpdate = 90;
inline constexpr int kErrDxResetGaveUp = 104;

// Cooperative levels of a render device: usable, lost, lost and ready to be reset.
inline constexpr int32_t kDeviceUsable = 0;
inline constexpr int32_t kDeviceLostCode = static_cast<int32_t>(0x88760868u);
inline constexpr int32_t kDeviceNotResetCode = static_cast<int32_t>(0x88760869u);

class SLWDxRenderContext;

// The output's calls put their error number into the caller's word (when given) and return.
inline int FailWith(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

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
  // The cooperative level: kDeviceUsable, kDeviceLostCode, kDeviceNotResetCode or another code.
  // A GL device is never lost: it is usable while it exists.
  virtual int32_t CooperativeLevel() {
    return CheckDeviceLost() == 1 ? kDeviceUsable : kDeviceLostCode;
  }
  // Resets the device for a back buffer of width x height. 1, or -1.
  virtual int ResetDevice(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return Exists() ? 1 : -1;
  }
  // The handle a direct-render request names the device by (0 for a device of the output's own).
  virtual uint32_t DeviceHandle() const { return 0; }
  // Clears the back buffer to the packed ARGB colour and begins a scene. 1, or -1.
  virtual int ClearAndBeginScene(uint32_t argb) = 0;
  virtual int EndScene() = 0;
  virtual int Present() = 0;
  // The raster status: *inVerticalBlank set. 1, or -1 when it cannot be read.
  virtual int RasterStatus(int32_t* inVerticalBlank) = 0;
  // The raster status with the scan line being drawn in *scanLine (-1 where the device cannot
  // tell). 1, or -1 when it cannot be read.
  virtual int RasterPosition(int32_t* inVerticalBlank, int32_t* scanLine) {
    *scanLine = -1;
    return RasterStatus(inVerticalBlank);
  }
};

using DxOutputDeviceMaker = std::unique_ptr<IDxOutputDevice> (*)();
// Installs the maker of the outputs' devices; null puts back the default. Returns the one before.
DxOutputDeviceMaker SetDxOutputDeviceMaker(DxOutputDeviceMaker maker);
// A new device from the installed maker; null when it cannot be made.
std::unique_ptr<IDxOutputDevice> MakeDxOutputDevice();

}  // namespace lw
