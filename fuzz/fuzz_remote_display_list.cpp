// A remote core's display list as a type-34 block (the first 8 bytes the init buffer, the rest
// the work buffer of 420-byte entries) taken into a remote-core node that holds a selection, and
// the node's lookups over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/imaging/records/remote_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kInit = 8;
  lw::SLWRemoteCore core;
  core.header.bValid = 1;
  for (int32_t i = 0; i < 3; ++i) {
    lw::SLWRemoteDisplayEntry entry;
    entry.resID = i;
    entry.tKind = 0;
    entry.bSelected = 1;
    core.selected.PushBack(entry);
  }
  lw::SLWUMA_GUICtrlData block;
  if (lw::CreateGUICtrlInitBuffer(&block, lw::kGUICtrlTypeRemoteDisplays, data,
                                  static_cast<uint32_t>(size < kInit ? size : kInit)) != 1) {
    return 0;
  }
  if (size > kInit) {
    lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(size - kInit), data + kInit);
  }
  core.UpdateDisplayList(&block);
  if (core.DisplayCount() * sizeof(lw::SLWRemoteDisplayEntry) > core.displayList.workSize) {
    std::abort();
  }
  lw::SLWRemoteDisplayEntry found;
  core.FindDisplay(1, &found, 0);
  const lw::SLWRemoteDisplayEntry* byStamp = nullptr;
  core.FindDisplayByStamp(&byStamp, lwos::FILETIME{0x12345678u, 0x01d00000u});
  lw::SLWRemoteDisplayArray selection;
  selection.Init();
  core.CopySelectedDisplays(&selection);
  if (selection.count != core.CountSelectedDisplays()) std::abort();
  block.Free();
  return 0;
}
