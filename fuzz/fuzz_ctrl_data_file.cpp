// A control-data file as the load export reads it: whatever it holds, a block the reader accepts
// is valid, holds exactly the bytes it announces, and copies and frees cleanly.
#include <cstdint>
#include <string>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/gui_ctrl_data_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = lw::fuzz::InputFilePath(data, size);
  lw::SLWUMA_GUICtrlData block;
  if (lw::LoadGUICtrlData(&block, path.c_str()) == 1) {
    if (!lw::IsValidGUICtrlData(block)) std::abort();
    if (uint64_t{12} + block.initSize + block.workSize > size) std::abort();
    lw::SLWUMA_GUICtrlData copy;
    if (lw::CopyGUICtrlData(&copy, &block) == 1) copy.Free();
  }
  block.Free();
  return 0;
}
