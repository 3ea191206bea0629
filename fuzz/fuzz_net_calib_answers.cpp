// What the network calibration reads of other cores' answers: a core's file listing as its
// calibration sets for the front end, and a received compound's display boundaries (the first
// eight bytes the item count and size a data header gives).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/sessions/network/network_calib_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  if (size > UINT32_MAX) return 0;
  lw::SLWUMA_GUICtrlData member;
  if (MakeCoreSetFileList("core", data, static_cast<uint32_t>(size), &member) == 1) {
    int32_t kept = 0;
    std::memcpy(&kept, member.initBuffer + 84, 4);
    if (kept < 0 || member.workSize != static_cast<uint32_t>(kept) * sizeof(lwos::FindDataA)) {
      std::abort();
    }
    const auto* records = reinterpret_cast<const lwos::FindDataA*>(member.workBuffer);
    for (int32_t i = 0; i < kept; ++i) {
      if (!IsCalibSetFileName(records[i].cFileName)) std::abort();
    }
  }
  member.Free();
  if (size < 8) return 0;
  int32_t count = 0, itemSize = 0;
  std::memcpy(&count, data, 4);
  std::memcpy(&itemSize, data + 4, 4);
  std::vector<SLWNetDisplayBounds> bounds;
  if (ReadDisplayBounds(data + 8, static_cast<uint32_t>(size - 8), count, itemSize, &bounds) == 1) {
    if (bounds.size() != static_cast<size_t>(count)) std::abort();
    for (const SLWNetDisplayBounds& b : bounds) {
      if (b.iDisplay < 0 || !(b.left <= b.right) || !(b.top <= b.bottom)) std::abort();
    }
  } else if (!bounds.empty()) {
    std::abort();
  }
  return 0;
}
