#pragma once
// A host's GL device to lend to a display output, as a host program makes it: a shown window of
// its own and the device on it, given away once made (see SLWGlDevice::Take).
#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lwos::gfx::testing {

// The window at (x, y) of width x height and its device; null window and device when either
// could not be made.
struct HostDevice {
  HostDevice(const char* className, int32_t x, int32_t y, int32_t width, int32_t height) {
    windowClass.lpfnWndProc = &lwos::DefWindowProc;
    windowClass.lpszClassName = className;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    lwos::RegisterClass(&windowClass);
    window = lwos::gfx::CreateX11Window(0, className, "host", lwos::WS_POPUP | lwos::WS_VISIBLE, x,
                                        y, width, height, windowClass.hInstance, nullptr);
    if (window == nullptr) return;
    std::string why;
    device = lw::SLWGlDevice::CreateForWindow(window, &why);
    if (device == nullptr) return;
    // Mapped once this thread's X connection has sent its requests.
    lwos::MSG message{};
    while (lwos::PeekMessage(&message, nullptr, 0, 0, lwos::PM_REMOVE)) {
    }
    XSync(lwos::gfx::GetX11Display(window), False);
    device->Take();  // current here since its creation: given to whoever takes it
    device->Give();
  }
  ~HostDevice() {
    device.reset();
    if (window != nullptr) lwos::DestroyWindow(window);
    lwos::UnregisterClass(windowClass.lpszClassName, windowClass.hInstance);
  }
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;
  int32_t Handle() const { return static_cast<int32_t>(device->Handle()); }

  lwos::WNDCLASS windowClass{};
  lwos::HWND window = nullptr;
  std::unique_ptr<lw::SLWGlDevice> device;
};

}  // namespace lwos::gfx::testing
