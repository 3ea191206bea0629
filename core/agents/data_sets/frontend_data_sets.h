#pragma once
// The data sets through which requests enter the core and shared agents are asked for:
//   CLWDS_AppFrontend ("APP"): the front-end values given at start-up and the one behaviour
//     request slot that the request export fills;
//   CLWDS_InternManage ("MANAGE_INTERN"): one slot for a scheduler's hand-over request;
//   CLWDS_InterfaceStorage: the status-only data set of the interface-storage scheduler.
// The root scheduler owns the first two; its mailbox worker forwards what arrives here into the
// mailbox (idle_mailbox.h).
//
// Channel calls run inside a hold of the data set's lock (writes: the exclusive hold); the
// channel code takes no lock of its own.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Status bit of "APP": a behaviour request waits in the slot.
inline constexpr int32_t kAppRequestWaiting = 0x400;
// Status bit of "MANAGE_INTERN": the slot holds a hand-over request.
inline constexpr int32_t kInternRequestWaiting = 0x1;

// Argument of the front-end record channels 78 and 79: the record number (an index outside the
// records present is replaced by 0 and written back) and the caller's record.
struct SLWFrontendRecordAccess {
  int32_t index = 0;
  void* pRecord = nullptr;
};

class CLWDS_AppFrontend : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  SLWUMA_BehaviourRequest request;
  lwos::HWND hwndFrontend = nullptr;  // channel 4
  int32_t qDisplays = 0;
  uint8_t displays[kFrontendRecordSlots][kFrontendDisplayRecordSize] = {};  // channel 78
  int32_t qOutputs = 0;
  uint8_t outputs[kFrontendRecordSlots][kFrontendOutputRecordSize] = {};  // channel 79

  CLWDS_AppFrontend() { type = kDataSetTypeAppFrontend; }

  // Needs a CLWDSP_AppFrontend (-1 for another parameter): empties the request slot, takes the
  // window and the records of both kinds (a count of 0 clears all 4 records of its kind).
  int OnCreate(CLWParam* param) override;
  // A request still in the slot is answered as one the stopping core no longer serves.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_InternManage : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  SLWHandOverRequest request;

  CLWDS_InternManage() { type = kDataSetTypeInternManage; }

  // Both empty the slot and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_InterfaceStorage : public CLWDataSet {
 public:
  int32_t fStatus = 0;

  CLWDS_InterfaceStorage() { type = kDataSetTypeInterfaceStorage; }

  // Both clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
