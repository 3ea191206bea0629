#pragma once
// Capture devices behind V4L2: every capture node udev lists, opened through a table of system
// calls (v4l2_calls.h). A device offers the formats its driver enumerates (pixel formats the
// layer knows, sizes of 1..16384, positive frame intervals; everything else is skipped), streams
// from memory-mapped buffers on a capture thread of its own and hands over only frames that fit
// their buffer. A device that answers ENODEV stops, tells the device listeners once that it went
// and answers kCaptureDeviceLost from then on.
#include <memory>
#include <string>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/capture/v4l2_calls.h"

namespace lwos::capture {

inline constexpr char kV4l2Backend[] = "v4l2";
inline constexpr uint32_t kV4l2MaxDimension = 16384;

// One node as the back-end lists it.
struct V4l2Node {
  CaptureDeviceInfo info;  // info.node is what is opened
};

// The formats of an open node, in the driver's order.
std::vector<CaptureFormat> ListV4l2Formats(const V4l2Calls& calls, int fd);

// Opens the node (non-blocking, read and write) and checks that it can capture and stream;
// null otherwise.
std::unique_ptr<CaptureDevice> OpenV4l2Device(const V4l2Calls& calls,
                                              const CaptureDeviceInfo& info);

class V4l2Backend : public CaptureBackend {
 public:
  // With the nodes udev lists when nodes is empty.
  explicit V4l2Backend(const V4l2Calls& calls = SystemV4l2Calls(),
                       std::vector<CaptureDeviceInfo> nodes = {});
  std::string Name() const override { return kV4l2Backend; }
  std::vector<CaptureDeviceInfo> Devices() const override;
  std::unique_ptr<CaptureDevice> Open(const std::u16string& path) override;

 private:
  V4l2Calls calls_;
  std::vector<CaptureDeviceInfo> fixed_;
};

}  // namespace lwos::capture
