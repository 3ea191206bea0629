// A front end's type-23 block applied to a presentation pipe: the first 364 bytes are the init
// block, the rest the work buffer of items.
#include <cstring>
#include <memory>

#include "core/runtime/records/present_start_ctrl_data.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWResourceParam node;
  for (int32_t i = 0; i < 3; ++i) {
    lw::ResourceParam entry;
    entry.bUsed = 1;
    entry.tResource = i == 2 ? 1 : 0;
    entry.tDevice = 2;
    entry.tDevClass = 1;
    entry.uid = i;
    entry.iOrderEnum = i;
    lw::SetAvailableParams(&entry);
    node.entries.PushBack(entry);
  }
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypePresentStart, data,
                                  static_cast<uint32_t>(size)) != 1) {
    return 0;
  }
  const size_t initSize = sizeof(lw::SLWUMA_PresentStartInit);
  if (size > initSize) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - initSize), data + initSize);
  }
  int32_t changed = 0;
  lw::CtrlDataToPresentStart(&node, &block, &changed);
  lw::PresentStartToCtrlData(&node, &block);
  block.Free();
  return 0;
}
