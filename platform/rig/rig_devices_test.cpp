// The active rig as the process's displays and camera: the displays' snapshot through
// RandrDisplays, the camera through the capture interface (listing, format, streaming on its
// thread, controls clamped, device lost once the rig goes).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/capture/capture_device.h"
#include "platform/display/display_backend.h"
#include "platform/display/display_identity.h"
#include "platform/gfx/gl_device.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"
#include "platform/os/window_backend.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_camera.h"
#include "platform/rig/rig_test_support.h"

namespace lwos::rig {
namespace {

// Each test starts with the built-in rig freshly activated and keeps a reference to it, so that it
// can look at what reached the projectors and the camera settings.
class ActiveRigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = test::MakeRig(DefaultRig());
    ASSERT_NE(rig_, nullptr);
    ActivateRig(rig_);
  }
  // Also runs after a test that has deactivated the rig itself; DeactivateRig then finds none and
  // returns.
  void TearDown() override { DeactivateRig(); }
  std::shared_ptr<VirtualRig> rig_;
};

TEST_F(ActiveRigTest, TheProjectorsAreTheDisplaysWithTheirEdidIdentities) {
  display::RandrDisplays displays;
  ASSERT_TRUE(displays.Open());
  ASSERT_TRUE(displays.AttachToThisThread());
  const display::DisplaySnapshot& s = displays.Snapshot();
  ASSERT_TRUE(s.valid);
  ASSERT_EQ(s.devices.size(), 2u);
  // Two projectors of 1920 pixels side by side.
  EXPECT_EQ(s.screenWidth, 3840);
  for (uint32_t n = 1; n <= 2; ++n) {
    const display::DisplayDevice* d = s.FindDevice(n);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->deviceName, display::DisplayDeviceName(n));
    EXPECT_EQ(d->Width(), 1920);
    // Display numbers start at 1, so display 1 begins at 0 and display 2 at 1920.
    EXPECT_EQ(d->bounds.left, static_cast<int32_t>(n - 1) * 1920);
    EXPECT_EQ(d->currentMode.RefreshHz(), 60u);
    EXPECT_TRUE(d->edidInfo.checksumValid);
    EXPECT_EQ(d->edidInfo.modelName, "Rig proj " + std::to_string(n));
    EXPECT_EQ(d->hardwareId, n == 1 ? "LWR5200" : "LWR5201");
    EXPECT_EQ(d->monitorDeviceId, display::MonitorDeviceId(d->hardwareId, 0));
    EXPECT_EQ(d->edidInfo.widthMm, 1000u);
  }
  EXPECT_EQ(s.Primary()->number, 1u);
  // A projector takes just the mode it already has: the same size and rate are staged, 1280 by 720
  // is a bad mode, and a display number beyond the two is a bad parameter.
  display::DisplayModeRequest same{1920, 1080, 60, 0, false, 0, 0};
  EXPECT_EQ(displays.StageMode(2, same), DISP_CHANGE_SUCCESSFUL);
  display::DisplayModeRequest other{1280, 720, 60, 0, false, 0, 0};
  EXPECT_EQ(displays.StageMode(2, other), DISP_CHANGE_BADMODE);
  EXPECT_EQ(displays.StageMode(3, same), DISP_CHANGE_BADPARAM);
  EXPECT_EQ(displays.CommitStaged(), DISP_CHANGE_SUCCESSFUL);
  const auto backend = display::ActiveDisplayBackend();
  ASSERT_NE(backend, nullptr);
  // Five pixels past the seam belongs to the second display; a point left of the desktop belongs
  // to none, which is answered with 0.
  EXPECT_EQ(backend->DeviceAt(1920 + 5, 5), 2u);
  EXPECT_EQ(backend->DeviceAt(-1, 5), 0u);
  // A presented frame reaches the rig's projector.
  std::vector<uint32_t> argb(1920 * 1080, 0xFF336699u);
  EXPECT_TRUE(backend->Present(2, argb.data(), 1920, 1080));
  // A frame whose size differs from the projector's is refused, and the count of 1 below shows
  // that it was not recorded.
  EXPECT_FALSE(backend->Present(2, argb.data(), 1280, 720));
  // The rig counts projectors from 0 while the back-end counts displays from 1, so display 2 is
  // projector 1 here.
  EXPECT_EQ(rig_->PresentCount(1), 1u);
  // The pixel 0xFF336699 lies in memory with its lowest byte first, which reads as blue 0x99,
  // green 0x66, red 0x33 and alpha 0xFF.
  EXPECT_EQ(rig_->LastPresented(1).at<cv::Vec4b>(7, 7), cv::Vec4b(0x99, 0x66, 0x33, 0xFF));
  displays.Close();
}

// A window that lies on the second projector, wherever it is asked.
class SecondProjectorWindow final : public WindowBackend {
 public:
  bool WindowRect(RECT* out) override {
    *out = RECT{1920, 0, 3840, 1080};
    return true;
  }
};

// An output's window on the second projector and the device it draws with, as an output makes
// them on a rig display.
class RigOutput {
 public:
  // Failures are recorded with EXPECT because a constructor cannot use the ASSERT macros, which
  // return from the function; ShowColour therefore copes with a missing device.
  explicit RigOutput(const char* className) {
    window_ = CreateWindowWithBackend(std::make_shared<SecondProjectorWindow>(), 0, className, "",
                                      0, 1920, 0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(window_, nullptr);
    std::string why;
    device_ = lw::SLWGlDevice::CreateForWindow(window_, &why);
    EXPECT_NE(device_, nullptr) << why;
  }
  ~RigOutput() { Close(); }
  RigOutput(const RigOutput&) = delete;
  RigOutput& operator=(const RigOutput&) = delete;

  // False when the device is missing, cannot be made current or fails to present, so a caller can
  // assert on the one result.
  bool ShowColour(float red, float green, float blue) {
    if (device_ == nullptr || !device_->MakeCurrent()) return false;
    glClearColor(red, green, blue, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return device_->Present();
  }
  // The output closes: its device goes, then its window.
  void Close() {
    // The device draws into the window, so it has to be gone before the window is destroyed.
    device_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
    // Cleared so that the destructor's Close after an explicit one finds nothing left to destroy.
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
  std::unique_ptr<lw::SLWGlDevice> device_;
};

// A projector whose output closes shows nothing any output drew (a real one shows what lies
// under the window): the rig's projector goes black, so that a camera frame sees it dark. An
// output that goes while a later one on the same projector shows its picture leaves that
// picture; one that never presented leaves what is there.
TEST_F(ActiveRigTest, AnOutputThatClosesLeavesItsProjectorDark) {
  WNDCLASS windowClass{};
  windowClass.lpfnWndProc = &DefWindowProc;
  windowClass.lpszClassName = "LWRigOutputTest";
  ASSERT_NE(RegisterClass(&windowClass), 0);
  // The rig's pictures are in blue, green, red, alpha order, so blue has its 255 first, whereas
  // ShowColour takes red first.
  const cv::Vec4b black(0, 0, 0, 255), blue(255, 0, 0, 255), green(0, 255, 0, 255);
  // Samples the middle of the second projector's 1920 by 1080 picture, row before column, and
  // reads it anew at each call.
  const auto shown = [&] { return rig_->LastPresented(1).at<cv::Vec4b>(540, 960); };
  {
    RigOutput first(windowClass.lpszClassName);
    ASSERT_TRUE(first.ShowColour(0, 0, 1));
    EXPECT_EQ(shown(), blue);
    // Closing shows up as one more presented frame, the black one, so the count must rise by
    // exactly one.
    const uint64_t presented = rig_->PresentCount(1);
    first.Close();
    EXPECT_EQ(rig_->PresentCount(1), presented + 1);
    EXPECT_EQ(shown(), black);
    std::vector<cv::Mat> planes;
    // Split because countNonZero takes a single channel; the fourth, alpha, is left out since it
    // is 255 even in a black picture.
    cv::split(rig_->LastPresented(1), planes);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cv::countNonZero(planes[c]), 0) << "every pixel black";
  }
  {
    RigOutput earlier(windowClass.lpszClassName);
    RigOutput later(windowClass.lpszClassName);
    // The order matters: the later output presents last, so the projector shows green and no
    // longer belongs to the earlier one when that closes.
    ASSERT_TRUE(earlier.ShowColour(0, 0, 1));
    ASSERT_TRUE(later.ShowColour(0, 1, 0));
    earlier.Close();
    EXPECT_EQ(shown(), green) << "the later output's picture stays";
    RigOutput idle(windowClass.lpszClassName);
    idle.Close();
    EXPECT_EQ(shown(), green) << "an output that presented nothing takes nothing away";
    // The output whose picture is showing closes now, and only this turns the projector dark.
    later.Close();
    EXPECT_EQ(shown(), black);
  }
  // Both windows lay on projector 1, so neither their pictures nor the black frames may have
  // reached projector 0.
  EXPECT_EQ(rig_->PresentCount(0), 0u) << "the other projector is left alone";
  // The outputs' windows were destroyed as their scopes ended, so the class is no longer in use.
  UnregisterClass(windowClass.lpszClassName, nullptr);
}

// Collects what the capture thread delivers; the mutex guards the numbers and the size between
// that thread and the test.
struct Frames {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<uint64_t> sequences;
  size_t size = 0;
  // True once count frames have arrived in total, at once if they already have; false after 60
  // seconds, so a stalled stream fails the test instead of hanging it.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(60),
                            [&] { return sequences.size() >= count; });
  }
  capture::FrameCallback Callback() {
    // Holds just a pointer to this object, so the stream has to end before the object goes.
    return [this](const capture::CaptureFrame& f) {
      std::lock_guard<std::mutex> lock(mutex);
      sequences.push_back(f.sequence);
      size = f.size;
      arrived.notify_all();
    };
  }
};

TEST_F(ActiveRigTest, TheCameraStreamsThroughTheCaptureInterfaceUntilItGoes) {
  const std::vector<capture::CaptureDeviceInfo> devices = capture::EnumerateCaptureDevices();
  // Looked up by back-end name, so the test does not depend on what other capture devices the
  // machine lists.
  const auto rig = std::find_if(devices.begin(), devices.end(),
                                [](const auto& d) { return d.backend == kRigCameraBackend; });
  ASSERT_NE(rig, devices.end());
  EXPECT_EQ(rig->path, RigCameraPath());
  std::unique_ptr<capture::CaptureDevice> camera = capture::OpenCaptureDevice(rig->path);
  ASSERT_NE(camera, nullptr);
  const std::vector<capture::CaptureFormat> formats = camera->Formats();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0], (capture::CaptureFormat{capture::kFormatBgr24, 1920, 1080, 1, 30}));
  // A size the camera does not have is refused, not replaced by the nearest one.
  EXPECT_EQ(camera->SetFormat({capture::kFormatBgr24, 640, 480, 1, 30}),
            capture::kCaptureBadArgument);

  // Controls: V4L2's clamping, and exposure and gain reach the rig.
  int32_t value = 0;
  EXPECT_EQ(camera->SetControl(capture::kCtrlExposureAbsolute, 99999), capture::kCaptureOk);
  EXPECT_EQ(camera->GetControl(capture::kCtrlExposureAbsolute, &value), capture::kCaptureOk);
  EXPECT_EQ(value, 10000);
  // The clamped 10000 stands for tenths of a millisecond, which makes 1000.0 ms in the rig.
  EXPECT_DOUBLE_EQ(rig_->Settings().exposureMs, 1000.0);
  EXPECT_EQ(camera->SetControl(capture::kCtrlExposureAbsolute, 100), capture::kCaptureOk);
  EXPECT_EQ(camera->SetControl(capture::kCtrlGain, 5), capture::kCaptureOk);
  // The request of 5 was raised to the lowest gain, 100, which stands for 1.0.
  EXPECT_DOUBLE_EQ(rig_->Settings().gain, 1.0);
  EXPECT_EQ(camera->SetControl(capture::kCtrlWhiteBalanceTemperature, 4005), capture::kCaptureOk);
  EXPECT_EQ(camera->GetControl(capture::kCtrlWhiteBalanceTemperature, &value), capture::kCaptureOk);
  // From the minimum of 2800 in steps of 10, 4005 lies halfway between 4000 and 4010 and goes to
  // the upper one.
  EXPECT_EQ(value, 4010);
  // Zoom is not among the rig's controls, so there is no range to clamp to and the call is
  // refused.
  EXPECT_EQ(camera->SetControl(capture::kCtrlZoomAbsolute, 1), capture::kCaptureBadArgument);

  Frames frames;
  ASSERT_EQ(camera->Start(frames.Callback()), capture::kCaptureOk);
  EXPECT_EQ(camera->Start(frames.Callback()), capture::kCaptureBusy);
  // Comes before the two checks below because the thread itself sets the streaming state, and a
  // frame is kept before its callback runs.
  ASSERT_TRUE(frames.WaitFor(4));
  EXPECT_TRUE(camera->Streaming());
  std::vector<uint8_t> pixels;
  capture::CaptureFrame info;
  ASSERT_EQ(camera->CopyLastFrame(&pixels, &info), capture::kCaptureOk);
  EXPECT_EQ(pixels.size(), 1920u * 1080u * 3u);
  // Stop waits for the capture thread, so no callback can add to the list while it is examined
  // below.
  EXPECT_EQ(camera->Stop(), capture::kCaptureOk);
  EXPECT_FALSE(camera->Streaming());
  EXPECT_EQ(camera->CopyLastFrame(&pixels, &info), capture::kCaptureDeviceLost)
      << "a stopped camera hands out no stale frame";
  {
    std::lock_guard<std::mutex> lock(frames.mutex);
    // Numbers count up from 0 without a gap, since a number is used up only by a frame that was
    // taken for delivery.
    for (size_t i = 0; i < frames.sequences.size(); ++i) EXPECT_EQ(frames.sequences[i], i);
    EXPECT_EQ(frames.size, 1920u * 1080u * 3u);
  }

  // Streaming again, then the rig goes: the stream ends and every call answers device lost.
  ASSERT_EQ(camera->Start(frames.Callback()), capture::kCaptureOk);
  ASSERT_TRUE(frames.WaitFor(frames.sequences.size() + 1));
  DeactivateRig();
  // The device object is still open here; deactivating the rig has stopped its stream from
  // outside.
  EXPECT_FALSE(camera->Streaming());
  EXPECT_EQ(camera->CopyLastFrame(&pixels, &info), capture::kCaptureDeviceLost);
  EXPECT_EQ(camera->SetControl(capture::kCtrlGain, 200), capture::kCaptureDeviceLost);
  EXPECT_EQ(camera->GetControl(capture::kCtrlGain, &value), capture::kCaptureDeviceLost);
  EXPECT_EQ(camera->Start(frames.Callback()), capture::kCaptureDeviceLost);
  // The path is still well formed, but no registered back-end answers to it any more.
  EXPECT_EQ(capture::OpenCaptureDevice(RigCameraPath()), nullptr);
  // The same deactivation also took the rig's displays away.
  EXPECT_EQ(display::ActiveDisplayBackend(), nullptr);
}

}  // namespace
}  // namespace lwos::rig
