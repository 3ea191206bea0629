// Another core's file listing as the network controller answers a presenter's browse: read, then
// its media picked into a browse block.
#include "core/formats/file_lists.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace LWRunTimeEnvironement;
  if (size > UINT32_MAX) return 0;
  lw::SLWArray<lwos::FindDataA> found;
  if (ReadFoundFiles(data, static_cast<uint32_t>(size), &found) != 1) return 0;
  lw::SLWUMA_GUICtrlData block;
  int32_t listed = 0;
  if (found.count > 0) lw::FilterMediaFiles(&listed, &block, found.data, found.count);
  block.Free();
  return 0;
}
