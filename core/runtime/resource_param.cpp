#include "core/runtime/resource_param.h"

#include <cstring>
#include <new>

namespace lw {

void InitResourceParamEntry(ResourceParam* entry) {
  *entry = ResourceParam();
}

SLWResourceParam::SLWResourceParam() {
  entries.Init();
  ClearResourceRecord(this);
}

void ClearResourceRecord(SLWResourceParam* node) {
  std::memset(&node->fixed, 0, sizeof(node->fixed));
  node->fixed.uidPipe = -1;
  node->fixed.iRunWord1 = 0;
  node->fixed.iRunWord2 = 4;
  node->fixed.iRunIndex = -1;
}

void FreeResourceRecord(SLWResourceParam* node) {
  node->entries.Reserve(0, false);
  ClearResourceRecord(node);
}

int SLWResourceParam::Assign(const SLWResourceParam* source, SLWResourceParam* target) {
  if (source == target) return 1;
  if (source == nullptr) {
    FreeResourceRecord(target);
    return 1;
  }
  try {
    if (target->entries.Assign(source->entries) != 1) return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  target->fixed = source->fixed;
  target->dataSize = source->dataSize;
  return 1;
}

}  // namespace lw
