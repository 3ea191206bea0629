// Device-interface registrations: refused filters, the all-classes flag, and registrations of
// windows that are gone.
#include "platform/os/device_notify.h"

#include <gtest/gtest.h>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos {
namespace {

// Incremented by Counting and reset before the deliveries, so registration and window creation
// leave no trace in the total.
int gHeard = 0;

LRESULT Counting(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DEVICECHANGE) ++gHeard;
  return DefWindowProc(window, message, wParam, lParam);
}

// The two ids differ only in their last byte, 11 against 12, so a comparison that stopped short of
// all 16 bytes would take them for one class.
constexpr GUID kClassA = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr GUID kClassB = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};

DEV_BROADCAST_DEVICEINTERFACE Filter(const GUID& id) {
  DEV_BROADCAST_DEVICEINTERFACE f{};
  f.dbcc_size = sizeof f;
  f.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  f.dbcc_classguid = id;
  return f;
}

TEST(DeviceNotify, RegistrationsByClassAndForAll) {
  WNDCLASS c{};
  c.lpfnWndProc = &Counting;
  c.lpszClassName = "device notify test";
  ASSERT_NE(RegisterClass(&c), 0);
  HWND window =
      CreateWindowEx(0, c.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  DEV_BROADCAST_DEVICEINTERFACE f = Filter(kClassA);
  DEV_BROADCAST_DEVICEINTERFACE shortFilter = f;
  // Four bytes under the 32-byte record, so the size check refuses it.
  shortFilter.dbcc_size = 28;
  DEV_BROADCAST_DEVICEINTERFACE otherType = f;
  otherType.dbcc_devicetype = 2;
  EXPECT_EQ(RegisterDeviceNotification(window, nullptr, 0), nullptr);
  EXPECT_EQ(RegisterDeviceNotification(window, &shortFilter, 0), nullptr);
  EXPECT_EQ(RegisterDeviceNotification(window, &otherType, 0), nullptr);
  EXPECT_EQ(RegisterDeviceNotification(window, &f, 1), nullptr) << "service handles do not exist";
  // The filter and flags pass here, so the refusal comes from the window check that follows them;
  // the last error tells the two apart.
  EXPECT_EQ(RegisterDeviceNotification(nullptr, &f, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  HDEVNOTIFY one = RegisterDeviceNotification(window, &f, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(one, nullptr);
  // Carries kClassA in its filter too, yet hears kClassB, because the flag makes a delivery skip
  // the class comparison.
  HDEVNOTIFY all = RegisterDeviceNotification(window, &f, DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
  ASSERT_NE(all, nullptr);
  gHeard = 0;
  // Both registrations name the same window, and a delivery sends once per registration: two
  // messages for kClassA, then one for kClassB through the flag alone, which makes gHeard 3.
  EXPECT_EQ(DeliverDeviceInterfaceChange(kClassA, DBT_DEVICEARRIVAL, u"a"), 2u);
  EXPECT_EQ(DeliverDeviceInterfaceChange(kClassB, DBT_DEVICEARRIVAL, nullptr), 1u);
  EXPECT_EQ(gHeard, 3);
  EXPECT_TRUE(UnregisterDeviceNotification(all));
  EXPECT_FALSE(UnregisterDeviceNotification(all)) << "already cancelled";
  EXPECT_EQ(DeliverDeviceInterfaceChange(kClassB, DBT_DEVICEARRIVAL, nullptr), 0u);

  // A window that is gone hears nothing, and its registration is dropped.
  ASSERT_TRUE(DestroyWindow(window));
  // This delivery erases the registration when it finds the window gone. It has to come before the
  // unregister below, which looks only for the id and would otherwise still succeed.
  EXPECT_EQ(DeliverDeviceInterfaceChange(kClassA, DBT_DEVICEREMOVECOMPLETE, u"a"), 0u);
  EXPECT_FALSE(UnregisterDeviceNotification(one));
  UnregisterClass(c.lpszClassName, nullptr);
}

}  // namespace
}  // namespace lwos
