// A process-interface task's network-calibration member (control type 49): the first four bytes
// give the size of its header (the init buffer), the rest the header and then the display list.
// The cores it names must be whole names that fit a descriptor, each once; a member that names a
// stored calibration by its time names none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/sessions/network/network_calib_prepare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t initSize = 0;
  std::memcpy(&initSize, data, 4);
  data += 4;
  size -= 4;
  if (initSize > size) initSize = static_cast<uint32_t>(size);
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, 49, data, initSize) != 1) return 0;
  if (size > initSize) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - initSize), data + initSize);
  }
  const auto cores = LWRunTimeEnvironement::TaskMemberCores(block, "MASTER");
  if (cores.size() * 360 > block.workSize) std::abort();
  // A member that names a stored calibration by its time names no core of its own; a header too
  // short for the time names none.
  const lwos::FILETIME stamp = LWRunTimeEnvironement::TaskMemberTimeStamp(block);
  const bool stamped = stamp.dwLowDateTime != 0 || stamp.dwHighDateTime != 0;
  if ((stamped && !cores.empty()) || (stamped && block.initSize < 272)) std::abort();
  for (size_t i = 0; i < cores.size(); ++i) {
    if (cores[i].empty() || cores[i].size() >= 72 || cores[i] == "MASTER" ||
        std::find(cores.begin() + static_cast<std::ptrdiff_t>(i) + 1, cores.end(), cores[i]) !=
            cores.end()) {
      std::abort();
    }
  }
  block.Free();
  return 0;
}
