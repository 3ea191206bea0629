/*
 * Copies remote-core records and the list holding them, reporting a failed copy through the return
 * value.
 */
#include "core/runtime/net_ctrl_records.h"

#include <cstring>
#include <new>

namespace lw {

bool SLWRemoteCoreInfo::CopyFrom(const SLWRemoteCoreInfo& source) {
  bConnected = source.bConnected;
  std::memcpy(name, source.name, sizeof(name));
  // When the outputs fail the inputs are not tried; the connection flag and name are already the
  // source's by then.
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

}  // namespace lw
