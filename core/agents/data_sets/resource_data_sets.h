#pragma once
// The limited-resources data set "MANAGE_RESOURCE" (CLWDS_LimitedResources): the exclusive
// resources of this PC, display outputs and capture devices. A resource's number is the index of
// its device path in a name table that only grows, so a device that goes away and comes back
// keeps its number; a held resource stays until its holder lets it go.
//
// Channel calls run inside a hold of the data set's lock (acquire, release, the writes of
// operations 4, 6, 7 and the merges: the exclusive hold); the channel code takes no lock.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/resource_access.h"
#include "core/runtime/base/list.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelResourceDefault = 5;
inline constexpr LWDataSetChannel kChannelDisplayResources = 16;

inline constexpr int32_t kResourceDefaultWord = 4;

struct SLWResourceName {
  char16_t text[kResourcePathLength] = {};
};

using SLWDisplayResourceList = lw::SLWList<SLWOutputWindowDef>;
using SLWCaptureResourceList = lw::SLWList<SLWCaptureResource>;
using SLWDeviceInfoArray = lw::SLWArray<lw::SLWDeviceInfo>;

// Read: the capture devices' descriptions; write: the capture devices found, merged in.
inline constexpr SLWTypedChannel<SLWDeviceInfoArray, SLWCaptureResourceList>
    kChannelCaptureResources{17};

class CLWDS_LimitedResources : public CLWDataSet {
 public:
  lw::SLWArray<SLWResourceName> vNames;
  int32_t iDefault = kResourceDefaultWord;
  SLWDisplayResourceList displays;
  SLWCaptureResourceList captures;

  CLWDS_LimitedResources();

  // Frees both lists and the name table; the default word back to 4.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

  // The merges of channels 16 and 17: the source's unmatched nodes move into the data set.
  // 1, or -1 when the name table cannot grow (what was merged so far stays).
  int MergeDisplays(SLWDisplayResourceList* source);
  int MergeCaptures(SLWCaptureResourceList* source);
  // Operations of channels 18 and 19 (see resource_access.h).
  int DisplayOperation(SLWResourceAccess* access);
  int CaptureOperation(SLWResourceAccess* access);
  // Releases everything agent holds; 1 when something was released, else 0.
  int ReleaseAllOf(const CLWAgent* agent);

 private:
  // The resource number of a device path, appending it when new; -1 when memory runs out.
  int32_t NumberOfPath(const char16_t* path);
};

}  // namespace LWRunTimeEnvironement
