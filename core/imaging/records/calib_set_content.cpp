#include "core/imaging/records/calib_set_content.h"

#include <cstring>
#include <new>

namespace lw {

bool SLWCalibSetCompound::CopyFrom(const SLWCalibSetCompound& source) {
  if (&source == this) return true;
  id = source.id;
  kind = source.kind;
  tmCreated = source.tmCreated;
  compound = source.compound;
  std::memcpy(name, source.name, sizeof(name));
  dataSize = source.dataSize;
  if (!displays.Assign(source.displays)) return false;
  for (SLWCalibSetDisplay* d = displays.head; d != nullptr; d = d->next) d->pCompound = this;
  return true;
}

void SLWCalibSetContent::Clear() {
  displays.Reserve(0, false);
  compounds.Clear();
  std::memset(path, 0, sizeof(path));
}

int SLWCalibSetContent::Assign(SLWCalibSetContent* content, const SLWCalibSetContent* source) {
  if (content == nullptr) return 0;
  if (source == content) return 1;
  if (source == nullptr) {
    content->Clear();
    return 1;
  }
  try {
    content->displays.count = 0;
    if (source->displays.count > 0 &&
        content->displays.Reserve(static_cast<uint32_t>(source->displays.count), false) != 1) {
      content->Clear();
      return 0;
    }
    if (!content->compounds.Assign(source->compounds)) {
      content->Clear();
      return 0;
    }
    for (SLWCalibSetCompound* c = content->compounds.head; c != nullptr; c = c->next) {
      for (SLWCalibSetDisplay* d = c->displays.head; d != nullptr; d = d->next) {
        if (content->displays.PushBack(d) != 1) {
          content->Clear();
          return 0;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    content->Clear();
    return 0;
  }
  std::memcpy(content->path, source->path, sizeof(content->path));
  return 1;
}

}  // namespace lw
