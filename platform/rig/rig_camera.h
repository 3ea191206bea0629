#pragma once
// The rig's camera as a capture device: one device with a Windows-shaped path of its own, one
// format (BGR3 at the camera's size and frame rate), exposure and gain controls that change the
// next frames (others are kept and clamped, and change nothing), and streaming on a capture
// thread of its own at the camera's frame rate. When the rig goes (RemoveRigCamera), every
// open device answers kCaptureDeviceLost and delivers nothing more.
#include <memory>
#include <string>

#include "platform/capture/capture_device.h"
#include "platform/rig/virtual_rig.h"

namespace lwos::rig {

inline constexpr char kRigCameraBackend[] = "rig";

// The capture back-end of one rig; register it with lwos::capture::RegisterCaptureBackend.
class RigCameraBackend : public capture::CaptureBackend {
 public:
  explicit RigCameraBackend(std::shared_ptr<VirtualRig> rig);
  ~RigCameraBackend() override;

  std::string Name() const override { return kRigCameraBackend; }
  std::vector<capture::CaptureDeviceInfo> Devices() const override;
  std::unique_ptr<capture::CaptureDevice> Open(const std::u16string& path) override;

  // The camera goes: open devices stop and answer kCaptureDeviceLost from then on.
  void RemoveCamera();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The device path of the rig's camera.
std::u16string RigCameraPath();

}  // namespace lwos::rig
