#pragma once
// The network presenter "SA_NETPRESENTER" (CLWSA_NetPresenter): lets a remote master present on
// this core. It offers this PC's displays and calibration compounds as a display list, links
// the ones the master asks for and keeps the content the master streams for each of them. The
// network receiver hands it every presentation message as the synchronous message 37 and waits
// until it is applied, so a master can never send faster than this core applies; link requests
// are served one per message 75 and changes pushed as message 77.
#include <cstdint>
#include <deque>
#include <new>
#include <vector>

#include "core/agents/scheduler_agent.h"
#include "core/presentation/net_presentation.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWInterOb;

inline constexpr int32_t kNetPresenterMsgServeLinks = 75;
inline constexpr int32_t kNetPresenterMsgPush = 77;
inline constexpr int32_t kNetPresenterMsgDevicesChanged = 83;
inline constexpr int32_t kNetPresenterMsgCompoundsChanged = 36;  // also 84
inline constexpr int kErrNetNoDevice = 7;
inline constexpr int kErrNetNoOutput = 29;
inline constexpr int kErrNetListNotBuilt = 74;

class CLWSA_NetPresenter : public CLWSchedulerAgent {
 public:
  // Link requests waiting for message 75. Every message is applied before the receiver sends
  // the next one, but links are served later: the queue is bounded, and a message that would
  // take it past the bound is refused whole.
  static constexpr size_t kMaxQueuedLinks = 1024;

  CLWInterOb* linkResource = nullptr;     // MANAGE_RESOURCE
  CLWInterOb* linkAbsResource = nullptr;  // MANAGE_ABSRESOURCE
  CLWDataSet* dsManageIntern = nullptr;
  CLWDataSet* dsNetworkConfig = nullptr;
  int32_t tOutputMode = 2;
  int32_t iMonitorRule = 0;
  int32_t bPushPending = 0;
  uint64_t starts = 0;
  char coreName[72] = {};
  DeviceInfoArray vDisplays;
  CalibCompoundArray vCompounds;
  std::vector<SLWDisplayDesc> displayList;
  std::deque<SLWNetLinkRequest> linkQueue;
  NetPresentationContent content;

  CLWSA_NetPresenter();
  ~CLWSA_NetPresenter() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_NetPresenter; }

  // The parameter must be a CLWSAP_NetPresenter (3); links MANAGE_RESOURCE and
  // MANAGE_ABSRESOURCE (23) and finds MANAGE_INTERN (18).
  int OnCreate(CLWParam* param) override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int RegisterGuiControls(int* error) override { (void)error; return 1; }
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // The first step: the device and compound lists read, the slots and the list set up. 1 or -1.
  int StartPresenter(int* error);
  // A checked presentation message: link requests queued, content records applied. 1, or -1
  // with error 43 when the message is refused.
  int ApplyMessage(const SLWNetPresentationView& view, int* error);
  // Serves the request at the head of the link queue. 1, or -1 when it failed.
  int ServeLinkQueue(int* error);
  // Rebuilds the display list from the device and compound copies; true when it changed.
  bool RebuildDisplayList();

 private:
  int LinkStep(SLWNetDisplayClient* client, int* error);
  void RemoveClient(int32_t number, int32_t kind);
  void ResetMembers();
};

// Gives the agent factory the network presenter's class. 1, also when it is there already.
int RegisterNetPresenterClass();

}  // namespace LWRunTimeEnvironement
