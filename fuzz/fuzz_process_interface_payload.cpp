// A process-interface host's task buffer (hostile): every member looked up by type and index,
// handed out as a control-data block and answered into.
#include "core/api/exports/process_interface.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWProcessInterface pi;
  pi.bConnected = 1;  // bound without a host: no worker, no mapping
  pi.currentTask = lw::kIpcTaskCalibrateOnePc;
  pi.payload.assign(data, data + size);
  lw::SLWIpcMember member;
  for (int32_t type = 49; type <= 55; ++type) {
    if (pi.FindMember(type, -1, &member) == 1 &&
        uint64_t{member.offset} + member.size > pi.payload.size()) {
      __builtin_trap();
    }
  }
  int32_t width = 0, height = 0;
  pi.GetTaskResolution(&width, &height, 0);
  for (int32_t index = 0; index < 8; ++index) {
    lw::SLWUMA_GUICtrlData block;
    int32_t task = 0;
    if (pi.GetTaskMember(index, &block, &task, nullptr, 0) == 1) {
      if (pi.WriteAnswerMember(block, task, nullptr, 0) != 1) __builtin_trap();
    }
    block.Free();
  }
  pi.bConnected = 0;
  return 0;
}
