#pragma once
// The network controller's two data sets:
//   CLWDS_NetworkConfig ("NETWORK_CONFIG"): the request queue any agent puts requests for the
//     controller into, and the reply queue each requester takes its answers from. Both move
//     nodes, not copies: a writer hands its node over (its pointer is cleared), a reader gets
//     the node and owns it. Both directions wake their receiver with AM_NETQUEUE. A reply goes
//     only to the requester that queued the request while it still exists: a node carries its
//     requester's life number (CLWAgent::LifeNumberOf), and a reply for an agent that ended is
//     refused (the controller frees it).
//   CLWDS_NetworkController (the controller's own name): one control-data block and the
//     controller's list of remote cores.
//
// Channel calls run inside the caller's exclusive hold (the queues' reads and writes change
// them); posting a wake-up takes the receiver's queue lock inside that hold.
#include <cstddef>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/net_ctrl_records.h"

namespace LWRunTimeEnvironement {

// Channels of the two classes; the source or destination of 166 and 167 is the address of a
// node pointer, of 163 the address of a list pointer.
inline constexpr LWDataSetChannel kChannelNetControlData = 80;
inline constexpr LWDataSetChannel kChannelRemoteCoreList = 162;
inline constexpr LWDataSetChannel kChannelRemoteCoreListAddress = 163;
inline constexpr LWDataSetChannel kChannelNetRequest = 166;
inline constexpr LWDataSetChannel kChannelNetReply = 167;

// Status bits of "NETWORK_CONFIG".
inline constexpr int32_t kNetRequestsWaiting = 0x1;
inline constexpr int32_t kNetRepliesWaiting = 0x4;

class CLWDS_NetworkConfig : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWNetCtrlRequestList requests;
  lw::SLWNetCtrlRequestList replies;

  CLWDS_NetworkConfig() { type = kDataSetTypeNetworkConfig; }

  // Both free the two queues and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int TakeRequest(lw::SLWNetCtrlRequest** destination, CLWAgent* reader);
  int PutRequest(lw::SLWNetCtrlRequest** source, CLWAgent* writer);
  int TakeReply(lw::SLWNetCtrlRequest** destination, CLWAgent* reader);
  int PutReply(lw::SLWNetCtrlRequest** source, CLWAgent* writer);
  int DropAgent(const CLWAgent* agent, CLWAgent* writer);
  // Wakes agent with AM_NETQUEUE (parameter 0); a failed post leaves the queues as they are.
  void Wake(CLWAgent* agent) const;
  // Wakes the node's requester through the agents' life table; false when that agent is gone
  // (any other failed post counts as woken: the reply stays queued for it).
  bool WakeRequester(const lw::SLWNetCtrlRequest& node) const;
};

// Hands a request to the network controller: a new node {command, answer flag, requester,
// a copy of size payload bytes, the core's name} written into the request queue of config
// ("NETWORK_CONFIG") under a hold bounded by timeout (a busy moment does not drop it), which is
// released with notification. 1 queued; 0 (nothing queued) for a missing data set, requester or
// name, memory that runs out, a hold not had or a queue that refuses the node.
int QueueNetCtrlRequest(CLWDataSet* config, CLWAgent* requester, int32_t command,
                        int32_t wantsResult, const char* coreName, const void* payload,
                        uint32_t size, uint32_t timeout);

class CLWDS_NetworkController : public CLWDataSet {
 public:
  int32_t fStatus = 0;
  lw::SLWUMA_GUICtrlData controlData;  // empty at start
  lw::SLWRemoteCoreList remoteCores;

  CLWDS_NetworkController() { type = kDataSetTypeNetworkController; }
  ~CLWDS_NetworkController() override;

  // Both free the remote-core list and the control block's buffers and clear the status word.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

 private:
  int Clear();
};

// Fills request's payload with the size bytes at bytes and hands the request to the network
// controller through link (agent's link to "NETWORK_CONFIG") under agent's exclusive hold. True
// when queued: the queue owns the node. False when the payload cannot be allocated, the link is
// missing or not held, or the write is refused: the node is released and deleted.
bool QueueNetRequest(CLWAgent* agent, CLWInterOb* link, lw::SLWNetCtrlRequest* request,
                     const void* bytes, size_t size);

}  // namespace LWRunTimeEnvironement
