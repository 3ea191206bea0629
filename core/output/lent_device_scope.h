#pragma once
// An output that renders into a host's lent device shares one GL context with the host, and a GL
// context is current on one thread at a time: while a scope lives, the output's thread has taken
// the lent device (SLWGlDevice::Take, waiting while the host has it); when it ends, the device
// is given back. A device made inside the scope (at activation) is given back at its end too.
// Outputs that own their device are left alone.
namespace lw {
class SLWGlDevice;
}

namespace LWRunTimeEnvironement {

class CLWIA_DxDisplay;

class SLWLentDeviceScope {
 public:
  explicit SLWLentDeviceScope(CLWIA_DxDisplay* output);
  ~SLWLentDeviceScope();
  SLWLentDeviceScope(const SLWLentDeviceScope&) = delete;
  SLWLentDeviceScope& operator=(const SLWLentDeviceScope&) = delete;

 private:
  // The output's device when it is lent, else null.
  static lw::SLWGlDevice* LentDevice(CLWIA_DxDisplay* output);
  CLWIA_DxDisplay* output_;
  lw::SLWGlDevice* taken_ = nullptr;
};

}  // namespace LWRunTimeEnvironement
