#pragma once
// An output that renders into a host's lent device shares one GL context with the host, and a GL
// context is current on one thread at a time: while a scope lives, the output's thread has taken
// the lent device (SLWGlDevice::Take, waiting while the host has it); when it ends, the device
// is given back. A device made inside the scope (at activation) is given back at its end too.
// Outputs that own their device are left alone.
//
// A host may destroy its device (or the window it draws into) before the output stops, when it
// crashes or closes its window first. What the output then lets go of is released on a context
// of the scope's own, in which the lent device's object names mean nothing: GL calls need a
// current context, and the objects themselves went with the host's.
#include <memory>

namespace lw {
class SLWGlDevice;
}
namespace lwos::gfx {
class HeadlessContext;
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
  // The output's device when it is lent and still lives, else null.
  static lw::SLWGlDevice* LentDevice(CLWIA_DxDisplay* output);
  // Whether the output's device is lent and its host has destroyed it.
  static bool LentDeviceGone(CLWIA_DxDisplay* output);
  // The scope's own context made current on this thread.
  void StandIn();
  CLWIA_DxDisplay* output_;
  lw::SLWGlDevice* taken_ = nullptr;
  std::unique_ptr<lwos::gfx::HeadlessContext> standIn_;
};

}  // namespace LWRunTimeEnvironement
