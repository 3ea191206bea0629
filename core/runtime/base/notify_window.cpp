/*
 * Creates a disabled window, optionally registers it for video-capture device changes, and keeps
 * both handles in one record. The record moves from empty to filled and back: creation refuses a
 * filled record, and destruction returns it to empty, also when registration fails halfway.
 */
#include "core/runtime/base/notify_window.h"

#include <cstring>

#include "core/runtime/base/window_classes.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {

int CreateNotifyWindow(SLWNotifyWindow* record, lwos::HINSTANCE instance, int32_t classIndex,
                       void* param, int32_t registerFlag) {
  if (!record || record->hWnd || !instance) return 0;
  // Only the core's own classes: "UNDEFINED" outside them is never registered.
  if (!IsWindowClassKind(classIndex)) return -1;
  lwos::HWND window = lwos::CreateWindowEx(0, WindowClassName(classIndex), "", lwos::WS_DISABLED, 0,
                                           0, 0, 0, nullptr, nullptr, instance, param);
  if (!window) return -1;
  record->hWnd = window;
  // With other values hNotify stays null and the call still succeeds.
  if (registerFlag == 1) {
    lwos::DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = lwos::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kVideoCaptureInterfaceClass;
    record->classId = kVideoCaptureInterfaceClass;
    record->hNotify =
        lwos::RegisterDeviceNotification(window, &filter, lwos::DEVICE_NOTIFY_WINDOW_HANDLE);
    if (!record->hNotify) {
      // A window that would never hear of devices is no notification window.
      DestroyNotifyWindow(record);
      return -1;
    }
  }
  return 1;
}

void DestroyNotifyWindow(SLWNotifyWindow* record) {
  if (!record) return;
  // The registration names the window as its receiver, so it is cancelled while the window still
  // exists.
  if (record->hNotify) lwos::UnregisterDeviceNotification(record->hNotify);
  // IsWindow skips a handle whose window is already gone.
  if (record->hWnd && lwos::IsWindow(record->hWnd)) lwos::DestroyWindow(record->hWnd);
  *record = SLWNotifyWindow{};
}

int IsNotifyWindowForClass(const SLWNotifyWindow* record, const lwos::GUID* classId) {
  // Without a registration classId is only its zero default, which would otherwise match a zero
  // id.
  if (!record || !classId || !record->hNotify) return 0;
  return std::memcmp(&record->classId, classId, sizeof(lwos::GUID)) == 0 ? 1 : 0;
}

}  // namespace lw
