#include "core/agents/data_sets/custom_resource_list.h"

#include "core/agents/create_params.h"

namespace LWRunTimeEnvironement {

int SLWCustomResourceList::CopyFrom(const SLWCustomResourceList& source) {
  if (&source == this) return 1;
  if (!CopyOrFail([&] { return vEntries.Assign(source.vEntries) == 1; })) return 0;
  bChanged = source.bChanged;
  return 1;
}

void SLWCustomResourceList::Release() {
  vEntries.Reserve(0, false);
  bChanged = 0;
}

}  // namespace LWRunTimeEnvironement
