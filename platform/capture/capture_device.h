#pragma once
// Capture devices behind one small interface shaped after V4L2: devices are listed with their
// Windows-shaped path, friendly name and bus ids; each offers formats (FOURCC, size, frame
// interval), streams into a callback on the back-end's own capture thread, and has controls by
// their V4L2 ids with V4L2's ranges (a value outside is clamped and rounded to the step, as the
// kernel does). Back-ends (V4L2 devices, the virtual rig's camera) register here; arrivals and
// removals reach the callbacks added with AddCaptureDeviceListener.
//
// Results are 0 or a negative errno value, as V4L2's ioctls fail: kCaptureDeviceLost (-ENODEV)
// for a device that was removed or closed, kCaptureBadArgument (-EINVAL), kCaptureBusy (-EBUSY)
// for a change while streaming.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lwos::capture {

inline constexpr int32_t kCaptureOk = 0;
inline constexpr int32_t kCaptureDeviceLost = -ENODEV;
inline constexpr int32_t kCaptureBadArgument = -EINVAL;
inline constexpr int32_t kCaptureBusy = -EBUSY;

constexpr uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
// V4L2's pixel formats that the back-ends deliver (the bytes in memory order).
inline constexpr uint32_t kFormatBgr24 = FourCc('B', 'G', 'R', '3');  // blue, green, red
inline constexpr uint32_t kFormatRgb24 = FourCc('R', 'G', 'B', '3');  // red, green, blue
inline constexpr uint32_t kFormatYuyv = FourCc('Y', 'U', 'Y', 'V');
inline constexpr uint32_t kFormatMjpeg = FourCc('M', 'J', 'P', 'G');
inline constexpr uint32_t kFormatGrey = FourCc('G', 'R', 'E', 'Y');
inline constexpr uint32_t kFormatUyvy = FourCc('U', 'Y', 'V', 'Y');
// Blue, green, red and a fourth byte: unused (BGR4, the older name, and XR24) or alpha (AR24).
inline constexpr uint32_t kFormatBgr32 = FourCc('B', 'G', 'R', '4');
inline constexpr uint32_t kFormatXbgr32 = FourCc('X', 'R', '2', '4');
inline constexpr uint32_t kFormatAbgr32 = FourCc('A', 'R', '2', '4');
// 16-bit words of 5 red, 6 green and 5 blue bits (blue in the low bits), little-endian.
inline constexpr uint32_t kFormatRgb565 = FourCc('R', 'G', 'B', 'P');
// 4:2:0 planes: a full-size luma plane, then one plane of interleaved blue and red chroma (NV12)
// or a blue and a red plane of half the row bytes (YU12, and YV12 with red first).
inline constexpr uint32_t kFormatNv12 = FourCc('N', 'V', '1', '2');
inline constexpr uint32_t kFormatYuv420 = FourCc('Y', 'U', '1', '2');
inline constexpr uint32_t kFormatYvu420 = FourCc('Y', 'V', '1', '2');

// V4L2's control ids (linux/v4l2-controls.h values).
inline constexpr uint32_t kCtrlBrightness = 0x00980900;
inline constexpr uint32_t kCtrlContrast = 0x00980901;
inline constexpr uint32_t kCtrlSaturation = 0x00980902;
inline constexpr uint32_t kCtrlHue = 0x00980903;
inline constexpr uint32_t kCtrlAutoWhiteBalance = 0x0098090c;
inline constexpr uint32_t kCtrlGamma = 0x00980910;
inline constexpr uint32_t kCtrlGain = 0x00980913;
inline constexpr uint32_t kCtrlWhiteBalanceTemperature = 0x0098091a;
inline constexpr uint32_t kCtrlSharpness = 0x0098091b;
inline constexpr uint32_t kCtrlBacklightCompensation = 0x0098091c;
inline constexpr uint32_t kCtrlHFlip = 0x00980914;
inline constexpr uint32_t kCtrlVFlip = 0x00980915;
inline constexpr uint32_t kCtrlPowerLineFrequency = 0x00980918;
inline constexpr uint32_t kCtrlHueAuto = 0x00980919;
inline constexpr uint32_t kCtrlGainAuto = 0x00980912;
inline constexpr uint32_t kCtrlZoomContinuous = 0x009a090f;
inline constexpr uint32_t kCtrlExposureAuto = 0x009a0901;
inline constexpr uint32_t kCtrlExposureAbsolute = 0x009a0902;  // 100 microsecond units
inline constexpr uint32_t kCtrlPanAbsolute = 0x009a0908;
inline constexpr uint32_t kCtrlTiltAbsolute = 0x009a0909;
inline constexpr uint32_t kCtrlFocusAbsolute = 0x009a090a;
inline constexpr uint32_t kCtrlFocusAuto = 0x009a090c;
inline constexpr uint32_t kCtrlZoomAbsolute = 0x009a090d;
inline constexpr uint32_t kCtrlIrisAbsolute = 0x009a0911;
// V4L2_EXPOSURE_MANUAL, the value of kCtrlExposureAuto for a manual exposure.
inline constexpr int32_t kExposureManual = 1;

struct CaptureDeviceInfo {
  std::u16string path;       // @device:pnp:\\?\usb#vid_XXXX&pid_YYYY#<serial>#{...}\global
  std::string friendlyName;  // what V4L2 calls the card
  std::string busInfo;       // "usb-0000:00:14.0-1", "virtual"
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string serial;
  std::string node;     // the device node ("/dev/video0"); empty for a device without one
  std::string backend;  // the back-end's name
};

// Frame interval as V4L2 gives it: numerator / denominator seconds.
struct CaptureFormat {
  uint32_t fourcc = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t intervalNumerator = 1;
  uint32_t intervalDenominator = 30;
  bool operator==(const CaptureFormat&) const = default;
};

struct ControlInfo {
  uint32_t id = 0;
  std::string name;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t defaultValue = 0;
};

// The value clamped into the control's range and rounded to its step.
int32_t ClampControl(const ControlInfo& control, int64_t value);

struct CaptureFrame {
  const uint8_t* data = nullptr;  // valid only during the callback
  size_t size = 0;
  CaptureFormat format;
  uint32_t stride = 0;
  uint64_t sequence = 0;  // counts the device's frames from 0 at each start
  int64_t timestamp = 0;  // monotonic clock, 100 ns units
};
using FrameCallback = std::function<void(const CaptureFrame&)>;

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  virtual CaptureDeviceInfo Info() const = 0;
  virtual std::vector<CaptureFormat> Formats() const = 0;
  // The format in use; SetFormat takes one of Formats() (kCaptureBusy while streaming).
  virtual CaptureFormat Format() const = 0;
  virtual int32_t SetFormat(const CaptureFormat& format) = 0;
  // Streams into callback on the back-end's capture thread until Stop (which waits for a
  // callback under way). kCaptureBusy when already streaming.
  virtual int32_t Start(FrameCallback callback) = 0;
  virtual int32_t Stop() = 0;
  virtual bool Streaming() const = 0;
  // A copy of the newest frame delivered since the last Start (info's data points into
  // pixels). kCaptureDeviceLost once the device is stopped or removed, and never a frame of an
  // earlier run; kCaptureBadArgument before the first frame.
  virtual int32_t CopyLastFrame(std::vector<uint8_t>* pixels, CaptureFrame* info) const = 0;
  virtual std::vector<ControlInfo> Controls() const = 0;
  virtual int32_t GetControl(uint32_t id, int32_t* value) const = 0;
  // Clamps to the range; kCaptureBadArgument for a control the device does not have.
  virtual int32_t SetControl(uint32_t id, int32_t value) = 0;
  // Called on the capture thread with a negative errno value when streaming fails for another
  // reason than the device's loss (a loss reaches the device listeners). Back-ends without such
  // failures ignore it.
  virtual void SetErrorCallback(std::function<void(int32_t error)> callback) { (void)callback; }
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual std::string Name() const = 0;
  virtual std::vector<CaptureDeviceInfo> Devices() const = 0;
  // Null when the back-end has no device of that path.
  virtual std::unique_ptr<CaptureDevice> Open(const std::u16string& path) = 0;
};

// Registers a back-end (its devices join the list) and tells the listeners of its devices'
// arrival; Unregister tells them of their removal.
void RegisterCaptureBackend(std::shared_ptr<CaptureBackend> backend);
void UnregisterCaptureBackend(const CaptureBackend* backend);

// Every registered back-end's devices, in registration order.
std::vector<CaptureDeviceInfo> EnumerateCaptureDevices();
// Opens the device of that path (compared without regard to case, as Windows paths are);
// null when no back-end has it.
std::unique_ptr<CaptureDevice> OpenCaptureDevice(const std::u16string& path);

using DeviceListener = std::function<void(const CaptureDeviceInfo& device, bool arrived)>;
// Returns an id for RemoveCaptureDeviceListener. Listeners run on the thread that registers
// or removes a back-end, or that calls NotifyCaptureDevice.
int32_t AddCaptureDeviceListener(DeviceListener listener);
void RemoveCaptureDeviceListener(int32_t id);
// A back-end's device arrived or went.
void NotifyCaptureDevice(const CaptureDeviceInfo& device, bool arrived);

}  // namespace lwos::capture
