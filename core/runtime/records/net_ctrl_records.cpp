#include "core/runtime/records/net_ctrl_records.h"

#include <cstring>
#include <new>

namespace lw {

bool SLWRemoteCoreInfo::CopyFrom(const SLWRemoteCoreInfo& source) {
  bConnected = source.bConnected;
  std::memcpy(name, source.name, sizeof(name));
  return outputs.Assign(source.outputs) == 1 && inputs.Assign(source.inputs) == 1;
}

int SLWRemoteCoreList::Assign(const SLWRemoteCoreList* source) {
  if (source == nullptr) {
    Clear();
    return 1;
  }
  if (source == this) return 1;
  bChanged = source->bChanged;
  try {
    return cores.Assign(source->cores) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;  // the list emptied itself
  }
}

void SLWRemoteCoreList::Clear() {
  cores.Clear();
  bChanged = 0;
}

namespace {

struct SLWRemoteCoreListEntry {
  int32_t one;
  char name[kRemoteCoreNameLength];
  int32_t outputs;
  int32_t inputs;
  int32_t reserved;  // 0
};
static_assert(sizeof(SLWRemoteCoreListEntry) == 88);

}  // namespace

int FillRemoteCoreListControlData(SLWUMA_GUICtrlData* block, const SLWRemoteCoreList* list) {
  if (block == nullptr || list == nullptr || block->type != kGUICtrlTypeRemoteCoreList ||
      block->initBuffer == nullptr || block->initSize < sizeof(int32_t)) {
    return 0;
  }
  int32_t count = list->bChanged != 0 ? list->cores.count : 0;
  if (count < 1) {
    std::memset(block->initBuffer, 0, sizeof(int32_t));
    DestroyGUICtrlWorkBuffer(block);
    return 1;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(SLWRemoteCoreListEntry);
  if (bytes > UINT32_MAX ||
      CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(bytes), nullptr) != 1) {
    return -1;
  }
  int32_t written = 0;
  for (const SLWRemoteCoreInfo* core = list->cores.head; core != nullptr && written < count;
       core = core->next, ++written) {
    SLWRemoteCoreListEntry entry{};
    entry.one = 1;
    std::memcpy(entry.name, core->name, sizeof(entry.name));
    entry.outputs = core->outputs.count;
    entry.inputs = core->inputs.count;
    std::memcpy(block->workBuffer + written * sizeof(entry), &entry, sizeof(entry));
  }
  std::memcpy(block->initBuffer, &written, sizeof(written));
  return 1;
}

void SLWRemoteEntry::Reset(SLWRemoteEntry* entry) {
  if (entry != nullptr) *entry = SLWRemoteEntry{};
}

}  // namespace lw
