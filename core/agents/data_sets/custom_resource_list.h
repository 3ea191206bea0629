#pragma once
// The custom resource list of the display settings: the names and capture-device settings that
// the front end gave resources, with a changed word. The GUI service's data set keeps one; the
// root scheduler and the sessions copy it in and out.
#include <cstdint>

#include "core/agents/data_sets/resource_records.h"
#include "core/runtime/array.h"

namespace LWRunTimeEnvironement {

using CustomResourceArray = lw::SLWArray<SLWCustomResource>;

struct SLWCustomResourceList {
  int32_t bChanged = 0;
  int32_t iWord = 4;
  CustomResourceArray vEntries;  // room for 5

  SLWCustomResourceList() { vEntries.Init(); }
  // The changed word and the entries of source. 1; 0 when the entries cannot be copied
  // (another element size, memory exhausted), and then the list is unchanged.
  int CopyFrom(const SLWCustomResourceList& source);
  // Entries freed, changed word 0.
  void Release();
};

}  // namespace LWRunTimeEnvironement
