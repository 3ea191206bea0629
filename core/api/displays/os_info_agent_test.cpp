// The OS-information agent's pause before it reads the capture devices again: a pause that the
// process-wide close event ends at once, and nothing at all while the agent is not active.
#include "core/api/displays/os_info_agent.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/runtime/base/global_close_event.h"
#include "platform/capture/listed_capture_device_test_support.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

// Runs the call on the test's own thread, so the time returned includes the whole pause. The
// steady clock keeps a change of the system time out of the result.
int64_t MillisecondsOf(CLWIA_OSInfo* agent, bool arrival) {
  const auto start = std::chrono::steady_clock::now();
  agent->OnInputDeviceChange(arrival);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST(OsInfoInputChange, TheCloseEventCutsThePauseShortAndAnInactiveAgentWaitsForNothing) {
  ASSERT_TRUE(lw::CreateGlobalCloseEvent());
  // The event has to exist before the agent is used, because the pause waits on it. The first
  // bound of 1000 ms lies below the 2,000 ms arrival pause, so a pause taken while inactive would
  // fail here.
  CLWIA_OSInfo agent;
  // Not active: no pause, no refresh.
  EXPECT_LT(MillisecondsOf(&agent, true), 1000);
  // Sets the activity directly, without OnActivate, so no hidden window or display connection is
  // needed.
  agent.SetActivity(kActivityActive);
  // The bound is 20 ms under the nominal 400 to leave room for timer granularity.
  EXPECT_GE(MillisecondsOf(&agent, false), 380) << "a removal pauses about 400 ms";
  ASSERT_TRUE(lwos::SetEvent(lw::GlobalCloseEvent));
  EXPECT_LT(MillisecondsOf(&agent, true), 1500) << "the close event ends the 2,000 ms pause";
  // The event belongs to the whole process: left set, it would cut short the pauses of later tests
  // too.
  ASSERT_TRUE(lwos::ResetEvent(lw::GlobalCloseEvent));
  agent.SetActivity(kActivityInactive);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// One listed device behind a back-end of the test's own, and a software device.
class ListedBackend : public lwos::capture::CaptureBackend {
 public:
  std::string Name() const override { return "listed"; }
  std::vector<lwos::capture::CaptureDeviceInfo> Devices() const override {
    lwos::capture::CaptureDeviceInfo usb;
    usb.path = u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#7#{65e8773d}\\global";
    usb.friendlyName = "UI-1240 test";
    lwos::capture::CaptureDeviceInfo software;
    software.path = u"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\screen";
    return {usb, software};
  }
  std::unique_ptr<lwos::capture::CaptureDevice> Open(const std::u16string& path) override {
    // Counts before the path is checked, so a refused open counts as well and the test can prove
    // that none was tried.
    ++opened;
    if (path != Devices()[0].path) return nullptr;
    auto device = std::make_unique<lwos::capture::testing::ListedCaptureDevice>();
    // YUYV is listed first on purpose: the test expects MJPG in front, which shows that the modes
    // are reordered and not copied as listed.
    device->formats = {{lwos::capture::kFormatYuyv, 640, 480, 1, 30},
                       {lwos::capture::kFormatMjpeg, 1280, 720, 1, 30}};
    device->AddControl(lwos::capture::kCtrlGain, 0, 100, 10, 42);
    return device;
  }
  int opened = 0;
};

TEST(OsInfoInputDevices, ListsPathKindBusFamilyModesAndPropertiesOfEachDevice) {
  auto backend = std::make_shared<ListedBackend>();
  lwos::capture::RegisterCaptureBackend(backend);
  const std::vector<lwos::capture::CaptureDeviceInfo> devices = backend->Devices();
  lw::SLWCameraDeviceDesc usb;
  DescribeCaptureDevice(devices[0], 3, &usb);
  // The index is the position passed in, 3, not the device's place 0 in the back-end's list.
  EXPECT_EQ(usb.index, 3);
  EXPECT_EQ(usb.kind, 1);
  EXPECT_EQ(usb.bus, 2);
  EXPECT_EQ(usb.deviceClass, 3);
  EXPECT_STREQ(usb.name, "UI-1240 test");
  ASSERT_EQ(usb.modes.count, 2);
  EXPECT_EQ(usb.modes.data[0].tImage, 37) << "the 24-bit MJPG mode first";
  EXPECT_EQ(usb.props.filled, 1);
  EXPECT_EQ(usb.props.procAmp[9].value, 42);

  lw::SLWCameraDeviceDesc software;
  // Describing the USB device has opened it, so the count starts again at 0 for the software
  // device.
  backend->opened = 0;
  DescribeCaptureDevice(devices[1], 4, &software);
  EXPECT_EQ(software.kind, 2);
  // This device has no friendly name, so the name is built from its position, 4.
  EXPECT_STREQ(software.name, "camera no: 4");
  EXPECT_EQ(software.modes.count, 0);
  EXPECT_EQ(backend->opened, 0) << "software devices are not opened";
  // Takes the back-end out of the registry, so that later tests in this process do not list its
  // devices.
  lwos::capture::UnregisterCaptureBackend(backend.get());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
