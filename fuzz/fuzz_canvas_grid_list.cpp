// The grid list of the virtual canvas as the core hands it over (hostile): a 20-byte init (valid
// flag, three words, the display count), then one record per grid, a 260-byte header and as many
// 48-byte nodes as it announces. Every record the walk finds lies wholly inside the work buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/runtime/base/gui_ctrl_data.h"
#include "desk/canvas/canvas_grid_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using lumadesk::CanvasGridListInit;
  const size_t initSize = std::min(size, sizeof(CanvasGridListInit));
  lw::SLWUMA_GUICtrlData list;
  if (lw::CreateGUICtrlInitBuffer(&list, lumadesk::kGUICtrlTypeGridList, data,
                                  static_cast<uint32_t>(initSize)) != 1) {
    return 0;
  }
  if (size > initSize && lw::CreateGUICtrlWorkBuffer(&list, static_cast<uint32_t>(size - initSize),
                                                     data + initSize) != 1) {
    list.Free();
    return 0;
  }
  CanvasGridListInit init;
  std::memcpy(&init, list.initBuffer, sizeof init);
  const int32_t last = std::min(init.qDisplays, 4096);
  const uint8_t* begin = list.workBuffer;
  const uint8_t* end = begin + list.workSize;
  for (int32_t k = -1; k <= last + 1; ++k) {
    lumadesk::WarpEditInit* header = nullptr;
    lumadesk::CanvasNode* nodes = nullptr;
    if (!lumadesk::FindGridListRecord(k, &list, &header, &nodes)) continue;
    const auto* h = reinterpret_cast<const uint8_t*>(header);
    const auto* n = reinterpret_cast<const uint8_t*>(nodes);
    if (h < begin || h + sizeof *header > end || n != h + sizeof *header) __builtin_trap();
    if (static_cast<uint64_t>(end - n) < uint64_t{header->recordCount} * sizeof *nodes)
      __builtin_trap();
  }
  list.Free();
  return 0;
}
