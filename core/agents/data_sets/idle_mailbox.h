#pragma once
// CLWDS_ManageIdleSubs ("IDLE_ACTIVESUBS"): the root scheduler's mailbox. The mailbox worker
// appends what arrives in the front-end and resource data sets to four queues (behaviour
// requests, hand-over requests, content selections, change codes); the root scheduler, as owner,
// drains them all on one wake-up, each owner read emptying its queue and clearing its bit. Reads
// by other agents copy and leave the queues as they were.
//
// Channel calls run inside a hold of the data set's lock; the owner's draining reads assume it
// holds the mailbox exclusively.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_selection.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"

namespace LWRunTimeEnvironement {

// Status bits: which queues hold entries.
inline constexpr int32_t kMailboxBehaviourRequests = 0x1;
inline constexpr int32_t kMailboxHandOverRequests = 0x2;
inline constexpr int32_t kMailboxContentSelections = 0x4;
inline constexpr int32_t kMailboxChangeCodes = 0x400;

// The arrays a reader passes to channels 137, 116 and 123, and the list it passes to 134.
using ChangeCodeArray = lw::SLWArray<int32_t>;
using BehaviourRequestArray = lw::SLWArray<SLWUMA_BehaviourRequest>;
using HandOverRequestArray = lw::SLWArray<SLWHandOverRequest>;
using ContentSelectionList = lw::SLWList<SLWContentSelection>;

// The mailbox's own queues grow geometrically: callers that send without pause can queue tens
// of thousands of entries before the root scheduler drains them.
template <typename T>
using MailboxQueue = lw::SLWArray<T, lw::GeometricGrowth<lw::DefaultElements<T>>>;

class CLWDS_ManageIdleSubs : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  MailboxQueue<int32_t> vChangeCodes;               // room for 5 at start
  MailboxQueue<SLWUMA_BehaviourRequest> vRequests;  // room for 5
  MailboxQueue<SLWHandOverRequest> vHandOvers;      // room for 5
  ContentSelectionList selections;                  // owns its records

  CLWDS_ManageIdleSubs();

  // Empties all four queues and clears the status word.
  int OnHalt(uint32_t timeout) override;
  // Frees the storage of the three arrays and the selection list, clears the status word.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int DropAgent(const CLWAgent* agent);
};

}  // namespace LWRunTimeEnvironement
