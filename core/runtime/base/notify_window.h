#pragma once
// The hidden window through which an agent hears of device-interface arrivals and removals
// (the camera agent and the OS-information agent): a window of one of the core's classes,
// optionally registered for the video-capture device class.
#include <cstdint>

#include "platform/os/device_notify.h"
#include "platform/os/types.h"

namespace lw {

// The video-capture device-interface class, {65E8773D-8F56-11D0-A3B9-00A0C9223196}: the class
// the layer's udev monitor reports cameras (video4linux devices) with.
inline constexpr lwos::GUID kVideoCaptureInterfaceClass = lwos::kCaptureDeviceInterfaceClass;

struct SLWNotifyWindow {
  lwos::HWND hWnd = nullptr;
  lwos::GUID classId{};
  lwos::HDEVNOTIFY hNotify = nullptr;
};

// 0 when the record has a window already or no instance is given; -1 when the window (of the
// class kind classIndex, core/runtime/base/window_classes.h) cannot be made or the registration is
// refused (the record then stays empty); 1 done. registerFlag 1 registers the window for the
// arrival and removal of video-capture devices.
int CreateNotifyWindow(SLWNotifyWindow* record, lwos::HINSTANCE instance, int32_t classIndex,
                       void* param, int32_t registerFlag);
// Cancels the registration, destroys the window and clears the record.
void DestroyNotifyWindow(SLWNotifyWindow* record);
// 1 when the record holds a registration for exactly this class id, else 0.
int IsNotifyWindowForClass(const SLWNotifyWindow* record, const lwos::GUID* classId);

}  // namespace lw
