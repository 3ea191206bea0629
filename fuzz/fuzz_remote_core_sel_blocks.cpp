// A front end's blocks of the network calibration's interactive stages: the first byte chooses
// the block (0 a display selection, control type 33; otherwise a request for one core, type 28),
// the next four the size of its init buffer, the rest the init and then the work buffer. The
// messages made from them must stay within what the block held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/steps/devices/remote_core_sel_step.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool selection = data[0] == 0;
  uint32_t initSize = 0;
  std::memcpy(&initSize, data + 1, 4);
  data += 5;
  size -= 5;
  if (initSize > size) initSize = static_cast<uint32_t>(size);
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, selection ? 33 : 28, data, initSize) != 1) return 0;
  if (size > initSize) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - initSize), data + initSize);
  }
  using namespace LWRunTimeEnvironement;
  if (selection) {
    size_t entries = 0;
    for (const auto& message : BuildDisplaySelectionMessages(block)) {
      if (message.core.empty() || message.core.size() >= 72 || message.payload.size() < 116 ||
          (message.payload.size() - 16) % 100 != 0) {
        std::abort();
      }
      entries += (message.payload.size() - 16) / 100;
    }
    if (entries * 100 > block.workSize) std::abort();
  } else {
    SLWRemoteCoreMessage message;
    int32_t code = 0;
    if (BuildCoreRequest(block, &message, &code) &&
        (message.core.empty() || message.core.size() >= 72 ||
         (code == 10 ? message.payload.size() != 272 : !message.payload.empty()))) {
      std::abort();
    }
  }
  block.Free();
  return 0;
}
