#pragma once
// CLWDS_GUIService, the data set of the GUI-service scheduler, registered under that agent's
// name: this PC's display list, the display splits, the custom resources and the state of the
// display service. Every channel copies whole records in and out (a write without source empties
// the channel), except 28, which hands out the address of the data set's own resource list for
// in-place changes while the caller keeps its hold.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/records/display_enumeration.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelDisplayModeList = 24;
inline constexpr SLWTypedChannel<lw::DisplaySplitArray> kChannelDisplaySplits{26};
inline constexpr SLWTypedChannel<SLWCustomResourceList> kChannelCustomResources{27};
inline constexpr LWDataSetChannel kChannelCustomResourcesAddress = 28;
inline constexpr LWDataSetChannel kChannelDisplayServiceState = 29;

class CLWDS_GUIService : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWDisplayModeList displays;
  lw::SLWDisplayStateInfo state;
  lw::DisplaySplitArray vSplits;  // room for 5
  SLWCustomResourceList resources;

  CLWDS_GUIService();

  // Both free the display entries (header reset), the splits and the custom resources, reset
  // the service state and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  void Clear();
};

}  // namespace LWRunTimeEnvironement
