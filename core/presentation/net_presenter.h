#pragma once
// The network presenter "SA_NETPRESENTER" (CLWSA_NetPresenter): lets a remote master present on
// this core. It offers this PC's displays and calibration compounds as a display list, links
// the ones the master asks for and keeps the content the master streams for each of them. The
// network receiver hands it every presentation message as the synchronous message 37 and waits
// until it is applied, so a master can never send faster than this core applies; link requests
// are served one per message 75 and changes pushed as message 77.
#include <cstdint>
#include <deque>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/agents/dx_display_param.h"
#include "core/agents/scheduler_agent.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/dx_content.h"
#include "core/presentation/net_presentation.h"
#include "core/runtime/display/display_content_info.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWDS_GUIData;
class CLWInterOb;

// The interaction type of the display list.
inline constexpr int32_t kNetPresenterInteraction = 32;

inline constexpr int32_t kNetPresenterMsgContentInfo = 39;
inline constexpr int32_t kNetPresenterMsgPeerGone = 59;
inline constexpr int32_t kNetPresenterMsgPeerReady = 60;
inline constexpr int32_t kNetPresenterMsgPeerConfirmed = 61;
inline constexpr int32_t kNetPresenterMsgRebuildList = 62;
inline constexpr int32_t kNetPresenterMsgServeLinks = 75;
inline constexpr int32_t kNetPresenterMsgPush = 77;
inline constexpr int32_t kNetPresenterMsgDevicesChanged = 83;
inline constexpr int32_t kNetPresenterMsgCompoundsChanged = 36;  // also 84
inline constexpr int kErrNetNoDevice = 7;
inline constexpr int kErrNetNoOutput = 29;
inline constexpr int kErrNetOutputMissing = 21;
inline constexpr int kErrNetLinkRefused = 49;
inline constexpr int kErrNetNoCanvas = 48;
inline constexpr int kErrNetListNotBuilt = 74;
// The own canvas.
inline constexpr int32_t kNetCanvasWidth = 800;
inline constexpr int32_t kNetCanvasHeight = 600;

class CLWSA_NetPresenter : public CLWSchedulerAgent, public INetOutputAccess {
 public:
  // Tries of a link whose output agent has not appeared in the registry yet.
  static constexpr int32_t kMaxOutputTries = 5;

  // Link requests waiting for message 75. Every message is applied before the receiver sends
  // the next one, but links are served later: the queue is bounded, and a message that would
  // take it past the bound is refused whole.
  static constexpr size_t kMaxQueuedLinks = 1024;

  // How long a push that comes again after meeting a busy output waits for that output's data
  // set: the wait ends as the holder lets go, and a holder that keeps it makes the push come
  // again at most about 1000 / kBusyPushWaitMs times a second, not as fast as the queue turns.
  static constexpr uint32_t kBusyPushWaitMs = 20;

  CLWInterOb* linkResource = nullptr;     // MANAGE_RESOURCE
  CLWInterOb* linkAbsResource = nullptr;  // MANAGE_ABSRESOURCE
  CLWDataSet* dsManageIntern = nullptr;
  CLWDataSet* dsNetworkConfig = nullptr;
  int32_t tOutputMode = 2;
  int32_t iMonitorRule = 0;
  int32_t bPushPending = 0;
  // The lock wait of the next push (kBusyPushWaitMs after a push met a busy output, else 0),
  // and how many pushes met a busy output.
  uint32_t pushLockWait = 0;
  uint64_t busyPushes = 0;
  // The interaction: its data set's id is its number.
  CLWDS_GUIData* dsInteraction = nullptr;
  int32_t iInteraction = -1;
  int32_t bInteractionOpen = 0;
  uint64_t starts = 0;
  char coreName[72] = {};
  DeviceInfoArray vDisplays;
  CalibCompoundArray vCompounds;
  std::vector<SLWDisplayDesc> displayList;
  std::deque<SLWNetLinkRequest> linkQueue;
  // Per display of this PC: how often its link was served again because its output ended under
  // it (at most kMaxOutputTries each, so that an output that cannot live is let go).
  std::map<int32_t, int32_t> relinkedDisplays;
  NetPresentationContent content;
  // What every output agent it makes is given.
  lw::SLWDxDisplayParam dxParam;
  SLWInitialView viewTemplate;
  uint32_t frontendMonitor = 0;
  // Shown in display mode 3 and for content kind 7: black until the master draws.
  lw::SLWImage canvas;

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
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error) override;
  int OnClientLinked(int32_t peerIndex, int32_t reserved) override;
  int OnClientUnlinked(int32_t peerIndex, int32_t reserved) override;
  int WriteViewMode(SLWNetDisplayClient* client, int32_t mode) override;
  int ReadOutputMask(SLWNetDisplayClient* client, const uint8_t* payload,
                     uint32_t length) override;
  std::string DataExchangeFolder() override;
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

  // What each active output of this PC shows, one 512-byte entry per output appended to target.
  // 1 when an entry was collected, 0 for none (also before the start or without target), -1
  // when an output did not answer.
  int CollectContentInfo(lw::SLWDisplayContentEntryArray* target);
  // The first content of a client that has just become active, then (for a display of this PC)
  // the view mode the master named before it was. 1; 0 for a client that is not active; -1 when
  // its data set cannot be locked or has no content record.
  int FirstPush(SLWNetDisplayClient* client);
  // Pushes the marks of every client into its output; queues message 77 again while an output
  // is busy, and that push waits a little for the output (kBusyPushWaitMs). 1.
  int PushDirtyClients();
  // The picture the client shows, into its output's content record. 1, 0 when it could not be
  // made (the record then shows none).
  int BuildClientPicture(const SLWNetContentSlot& slot, const SLWNetDisplayClient& client,
                         SLWDxContent* record);

 private:
  int LinkStep(SLWNetDisplayClient* client, int* error);
  // A display of this PC: its output agent made or shared. 1 active, 0 waiting (announced, or
  // the agent not in the registry yet), -1 failed.
  int LinkOwnDisplay(SLWNetDisplayClient* client, int* error);
  // The output agent set up for the client: view, Direct3D parameters. True when it passed
  // (the client is then active).
  bool CheckOutput(SLWNetDisplayClient* client);
  // The view mode the master named for a display before its output was this presenter's, into
  // that output's view record; kept for the next output when this one cannot take it.
  void WriteAwaitedViewMode(SLWNetDisplayClient* client);
  int PushFirstContent(SLWNetDisplayClient* client);
  int AnnounceOutput(int32_t agentId, int* error);
  // The data set a client's content goes into, locked exclusively (0 tries once). Null when it
  // cannot be had; *busy tells a lock that timed out from a missing data set.
  CLWDataSet* LockClientOutput(const SLWNetDisplayClient& client, uint32_t lockTimeout,
                               bool* busy);
  // *pending when marks are left, *busy when the output's data set was held past the wait.
  int PushClient(SLWNetDisplayClient* client, bool* pending, bool* busy);
  SLWNetDisplayClient* ClientOfAgent(int32_t agentId);
  // Lets go of the client's output agent (the peer list) and its content slot.
  void ReleaseOutput(SLWNetDisplayClient* client);
  void RemoveClient(int32_t number, int32_t kind);
  void RemoveClientOfAgent(int32_t agentId);
  // A display whose output ended under it, or whose hand-over did not come through: its link
  // queued again (with the view mode it had) when the master still wants it. True when queued.
  struct SLWNetLinkedDisplay {
    int32_t number;
    int32_t kind;
    int32_t state;
    int32_t viewMode;
  };
  bool LinkAgain(const SLWNetLinkedDisplay& client);
  // The client removed (its output let go unless the output is gone from the peer list
  // already, peerKept false) and its link queued again as LinkAgain decides.
  void LinkAgainWithoutOutput(SLWNetDisplayClient* client, bool peerKept);
  int OnPeerMessage(int32_t code, int32_t agentId);
  void QueuePush();
  lwos::HWND ServicesWindow() const;
  int CreateInteractionDataSet(CLWParam* param);
  // Members 0 and 1 installed, the host record written, the interaction announced. 1 or -1.
  int OpenInteraction();
  void CloseInteraction();
  // The display list into member 1, announced when the interaction is open. 1 or -1.
  int PublishDisplayList();
  int SetUpOutputDefaults();
  void ResetMembers();
};

// The checkerboard picture: 512 x 512 grey, 32-pixel squares of level x 255 and black, the
// top-left one lit. 1, 0 when it cannot be allocated.
int RenderCheckerboard(lw::SLWImage* image, float level);

// The number picture: 512 x 512, 24 bits, the number in light grey centred on black. 1, 0 when
// it cannot be made.
int RenderNumberPicture(lw::SLWImage* image, int32_t number);

// Gives the agent factory the network presenter's class. 1, also when it is there already.
int RegisterNetPresenterClass();

}  // namespace LWRunTimeEnvironement
