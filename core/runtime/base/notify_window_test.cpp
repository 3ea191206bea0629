// The hidden notification window: what it is registered for reaches its procedure as
// WM_DEVICECHANGE, other classes do not, and destroying it ends both window and registration.
#include "core/runtime/base/notify_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/base/window_classes.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Holds copies of the message's fields, so a test can look at them after the procedure has
// returned.
struct Change {
  lwos::WPARAM event;
  lwos::GUID classId;
  std::u16string name;
};
// The window procedure is a plain function with no access to the fixture, so it reaches the
// running test's vector through this pointer. While it is null, device changes go to DefWindowProc
// like other messages.
std::vector<Change>* gChanges = nullptr;

lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                        lwos::LPARAM lParam) {
  if (message == lwos::WM_DEVICECHANGE && gChanges) {
    const auto* record = reinterpret_cast<const lwos::DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
    gChanges->push_back(Change{wParam, record->dbcc_classguid, record->dbcc_name});
    return 1;
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

class NotifyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gChanges = &changes_;
    // The class has to be registered before a test creates its window, because CreateWindowEx
    // finds the class by name.
    lwos::WNDCLASS c{};
    c.lpfnWndProc = &Procedure;
    c.lpszClassName = WindowClassName(kWindowClassCameraNotify);
    ASSERT_NE(lwos::RegisterClass(&c), 0);
  }
  void TearDown() override {
    // The window goes before its class, since a class with open windows cannot be unregistered.
    // The pointer is cleared last, so messages sent during destruction still find the vector.
    DestroyNotifyWindow(&record_);
    lwos::UnregisterClass(WindowClassName(kWindowClassCameraNotify), nullptr);
    gChanges = nullptr;
  }
  lwos::HINSTANCE instance_ = lwos::GetModuleHandle(nullptr);
  std::vector<Change> changes_;
  // Being a fixture member, the record is cleaned up by TearDown even when a failed ASSERT ends
  // the test early.
  SLWNotifyWindow record_;
};

// Shares the first three fields with the video-capture class and differs only in the last eight
// bytes, so a comparison that stops early would wrongly match.
constexpr lwos::GUID kOtherClass = {0x65E8773D, 0x8F56, 0x11D0, {0, 0, 0, 0, 0, 0, 0, 1}};

TEST_F(NotifyWindowTest, RegisteredWindowHearsVideoCaptureChangesOnly) {
  ASSERT_EQ(CreateNotifyWindow(&record_, instance_, kWindowClassCameraNotify, nullptr, 1), 1);
  ASSERT_NE(record_.hWnd, nullptr);
  EXPECT_EQ(lwos::GetWindowLongPtr(record_.hWnd, lwos::GWL_STYLE), lwos::WS_DISABLED);
  EXPECT_EQ(IsNotifyWindowForClass(&record_, &kVideoCaptureInterfaceClass), 1);
  EXPECT_EQ(IsNotifyWindowForClass(&record_, &kOtherClass), 0);
  EXPECT_EQ(CreateNotifyWindow(&record_, instance_, kWindowClassCameraNotify, nullptr, 1), 0)
      << "the record has a window already";

  EXPECT_EQ(lwos::DeliverDeviceInterfaceChange(kVideoCaptureInterfaceClass, lwos::DBT_DEVICEARRIVAL,
                                               u"/dev/video4"),
            1u);
  EXPECT_EQ(lwos::DeliverDeviceInterfaceChange(kOtherClass, lwos::DBT_DEVICEARRIVAL, u"x"), 0u);
  // Two changes were delivered but one was recorded: the other class never reached the procedure.
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].event, lwos::DBT_DEVICEARRIVAL);
  EXPECT_EQ(changes_[0].name, u"/dev/video4");

  // Keep the handle, as DestroyNotifyWindow clears the record.
  lwos::HWND window = record_.hWnd;
  DestroyNotifyWindow(&record_);
  EXPECT_FALSE(lwos::IsWindow(window));
  EXPECT_EQ(record_.hNotify, nullptr);
  EXPECT_EQ(IsNotifyWindowForClass(&record_, &kVideoCaptureInterfaceClass), 0);
  EXPECT_EQ(lwos::DeliverDeviceInterfaceChange(kVideoCaptureInterfaceClass,
                                               lwos::DBT_DEVICEREMOVECOMPLETE, u"/dev/video4"),
            0u);
  DestroyNotifyWindow(&record_);  // again: nothing left to do
}

TEST_F(NotifyWindowTest, UnregisteredAndRefusedWindows) {
  ASSERT_EQ(CreateNotifyWindow(&record_, instance_, kWindowClassCameraNotify, nullptr, 0), 1);
  EXPECT_EQ(record_.hNotify, nullptr);
  const lwos::GUID zero{};
  EXPECT_EQ(IsNotifyWindowForClass(&record_, &zero), 0) << "no registration, no class";
  EXPECT_EQ(lwos::DeliverDeviceInterfaceChange(kVideoCaptureInterfaceClass, lwos::DBT_DEVICEARRIVAL,
                                               u"/dev/video0"),
            0u);
  DestroyNotifyWindow(&record_);

  SLWNotifyWindow other;
  // A missing instance gives 0 before any window is attempted, unlike the -1 of the refusals
  // below.
  EXPECT_EQ(CreateNotifyWindow(&other, nullptr, kWindowClassCameraNotify, nullptr, 1), 0);
  // A class kind that is not registered, or none of the core's kinds.
  for (int32_t kind : {kWindowClassOsInfo, kWindowClassUndefined, -1, 1000}) {
    // One record serves all four kinds because each refusal leaves it empty; a leftover window
    // would turn the next result into 0.
    EXPECT_EQ(CreateNotifyWindow(&other, instance_, kind, nullptr, 1), -1) << kind;
    EXPECT_EQ(other.hWnd, nullptr);
    EXPECT_EQ(other.hNotify, nullptr);
  }
  EXPECT_EQ(CreateNotifyWindow(nullptr, instance_, kWindowClassCameraNotify, nullptr, 1), 0);
  EXPECT_EQ(IsNotifyWindowForClass(nullptr, &zero), 0);
}

}  // namespace
}  // namespace lw
