#pragma once
// The video capture devices of this machine as udev lists them (subsystem video4linux, the
// capture nodes only), each with the device path in its Windows shape
// (@device:pnp:\\?\<bus>#vid_<vendor>&pid_<product>#<serial>#{capture class}\global), which the
// core parses and stores, and the device node behind it.
#include <string>
#include <vector>

namespace lwos {

struct VideoCaptureDevice {
  std::u16string path;  // the Windows-shaped device path
  std::string devnode;  // "/dev/video0"
  std::string name;     // the product name udev knows, empty when none
};

// In udev's order; empty when udev cannot be used.
std::vector<VideoCaptureDevice> EnumerateVideoCaptureDevices();

}  // namespace lwos
