#pragma once
// The process-description data set "MANAGE_INTERN_PROCDESC" (CLWDS_InternProcDesc): the
// presentation start parameters the root scheduler exchanges with the agents it starts. Each
// description is an SLWResourceParam node identified by its agent number (uidPipe, -1 none).
// Descriptions posted for an agent wait in one list until that agent takes its own; the
// registered list is the owner's.
//
// Channel calls run inside a hold of the data set's lock (writes: the exclusive hold). The
// address handed out by channel 153 is valid only while the caller keeps its hold.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/runtime/records/resource_param.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelPostedProcDesc = 149;
inline constexpr LWDataSetChannel kChannelPostProcDescs = 150;
inline constexpr LWDataSetChannel kChannelRegisteredProcDesc = 151;
inline constexpr LWDataSetChannel kChannelRegisteredProcDescs = 152;
inline constexpr LWDataSetChannel kChannelRegisteredProcDescsAddress = 153;

class CLWDS_InternProcDesc : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWResourceParamList posted;
  lw::SLWResourceParamList registered;

  CLWDS_InternProcDesc();

  // Both free the two lists and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

  // Copies source over the node of list with the same agent number, or appends a copy. 1, -1
  // when memory runs out (the list unchanged).
  static int AddOrUpdate(lw::SLWResourceParamList* list, const lw::SLWResourceParam& source);
  // Removes from both lists every description of agent number; 1 when one was removed, else 0.
  int DropAgent(int32_t agentNumber);
};

}  // namespace LWRunTimeEnvironement
