// A remote core's list of calibration compounds as the export task takes it from the network
// controller's result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/export/task/remote_export_displays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWRemoteCore node;
  const int taken = lw::TakeRemoteCompounds(&node, data, size);
  const bool whole = size % sizeof(lw::SLWCalibCompound) == 0;
  if ((taken == 1) != whole) std::abort();
  if (taken == 1 &&
      static_cast<size_t>(node.compounds.count) != size / sizeof(lw::SLWCalibCompound)) {
    std::abort();
  }
  return 0;
}
