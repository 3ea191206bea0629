#pragma once
// The network controller "SA_NetworkController" (CLWSA_NetworkController): the one agent through
// which this core reaches other cores. Local agents queue requests in "NETWORK_CONFIG" (channel
// 166) and take the answers from channel 167; the controller keeps one NCI client link per remote
// core, shared by every agent that asked for it, and publishes the connected cores in its own
// data set. Its NII acceptor takes the notifications the remote cores' receivers send back and
// writes them into the remote core's feature data set ("<name>_RCFEAT"). The front end's network
// configuration interaction (type 3) goes through its relay "NETCTRLSTD_GUISRV": the request
// control data of channel 80 and the remote-core list of channel 163, the GUI commands written
// into the first member carried out on the agent's thread.
//
// Requests run on the agent's thread, one exchange at a time (the reply buffer is the agent's);
// the NII callback runs on the acceptor's worker and only writes into the feature data sets,
// under their exclusive locks.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/scheduler_agent.h"
#include "core/network/link/nci_client.h"
#include "core/network/services/network_services.h"
#include "core/network/transport/tcp_acceptor.h"

namespace LWRunTimeEnvironement {

inline constexpr const char* kNetworkControllerName = "SA_NetworkController";
inline constexpr int32_t kNetworkControllerAgentType = 18;

// Commands of a request through "NETWORK_CONFIG".
enum ELWNetCtrlCommand : int32_t {
  kNetCtrlConnect = 0,
  kNetCtrlDisconnect = 1,
  kNetCtrlForwardRequest = 2,
  kNetCtrlForwardRequest2 = 3,
  kNetCtrlFollowKind = 4,
  kNetCtrlUnfollowKind = 5,
  kNetCtrlForwardRequest3 = 6,
  kNetCtrlLoadCalibSet = 9,
  kNetCtrlLoadExchangeFile = 10,
  kNetCtrlListCompounds = 12,
  kNetCtrlReadCalibItem = 13,
  kNetCtrlChangeCompounds = 14,
  kNetCtrlListExchangeFiles = 15,
  kNetCtrlReadInteraction = 18,
  kNetCtrlWriteInteraction = 19,
  kNetCtrlAgentMessage = 20,
  kNetCtrlProcessDescriptions = 21,
  kNetCtrlShowFrontend = 22,
  kNetCtrlDeviceFiles = 23,
  kNetCtrlPostAgentMessage = 24,
};

// Errors of the controller's requests.
inline constexpr int kNetCtrlErrBadParam = 3;
inline constexpr int kNetCtrlErrShortAnswer = 4;
inline constexpr int kNetCtrlErrTooShort = 5;
inline constexpr int kNetCtrlErrNoFeature = 7;
inline constexpr int kNetCtrlErrMissing = 13;
inline constexpr int kNetCtrlErrNotLockable = 18;
inline constexpr int kNetCtrlErrNoLink = 21;
inline constexpr int kNetCtrlErrNoDataSet = 23;
inline constexpr int kNetCtrlErrNotCreated = 30;
inline constexpr int kNetCtrlErrNoRecord = 37;
inline constexpr int kNetCtrlErrMemory = 43;
inline constexpr int kNetCtrlErrNameNotSet = 48;
inline constexpr int kNetCtrlErrNotAdded = 49;
inline constexpr int kNetCtrlErrLinkedAgentThrew = 55;
inline constexpr int kNetCtrlErrNotWritten = 74;
inline constexpr int kNetCtrlErrReceive = 75;
inline constexpr int kNetCtrlErrAlreadyUser = 77;
inline constexpr int kNetCtrlErrUnknownCommand = 79;
inline constexpr int kNetCtrlErrNone = 81;

// The init buffer of the request control data (control type 28) the front end writes a GUI
// command into and reads its result from.
struct SLWNetCtrlGuiRequest {
  int32_t command = 25;  // 25: none
  char name[lw::kRemoteCoreNameLength] = {};
  int32_t result = 0;
  int32_t argument = 39;  // 39: none
  int32_t listCount = 0;
};
static_assert(sizeof(SLWNetCtrlGuiRequest) == 88);
inline constexpr const char* kNetCtrlRelayName = "NETCTRLSTD_GUISRV";
inline constexpr int kNetCtrlErrRelayClosed = 84;

// Sizes of the answers' records.
inline constexpr uint32_t kNciDeviceRecordSize = 1448;
inline constexpr uint32_t kNciMessageRecordSize = 28;
inline constexpr uint32_t kNciCompoundRecordSize = 103632;
inline constexpr uint32_t kNciFindDataSize = 320;
// A notification on the back channel: the header and one message record, or more than the record
// and its length word.
inline constexpr uint32_t kNiiRecordMessageSize = 120;
inline constexpr uint32_t kNiiPayloadMessageSize = 124;

// The unit of every interaction exchange with a remote core.
struct SLWNetMirrorHeader {
  int32_t interactionType = 44;
  int32_t remoteInteraction = -1;
  int32_t furtherId = -1;
  int32_t localDataSet = -1;
  int32_t remoteOwner = 0;
  int32_t memberCount = 0;
  int32_t memberIndex = 0;
  int32_t memberType = 0;
  int32_t linkNumber = 0;
  char remoteCore[72] = {};
};
static_assert(sizeof(SLWNetMirrorHeader) == 108);

// How fast a mirror's large members (control type 5) may travel: the bytes counted towards the
// current second, the time (100 ns units) before which none travels, and the large members left
// for a later pass.
struct SLWNetPacing {
  uint64_t bytes = 0;
  int64_t notBefore = 0;
  uint32_t deferredBits = 0;
};
inline constexpr int64_t kPacingSecond = 10000000;

// Whether a large member may travel at now (100 ns units) at rate bytes a second: never at rate
// 0, not before the pacing time; once one or more whole seconds passed since it, the count
// starts again and the time moves on by those seconds.
bool MayFetchPaced(SLWNetPacing* pacing, uint32_t rate, int64_t now);
// Counts a large member's bytes: every full rate bytes move the pacing time on by one second
// (the count keeps the remainder).
void CountPaced(SLWNetPacing* pacing, uint32_t rate, uint64_t bytes);

// A remote interaction shown here: its header and the local interaction data set that mirrors
// it (the controller owns it).
struct SLWNetMirror {
  SLWNetMirrorHeader header;
  CLWDS_GUIData* dataSet = nullptr;
  std::vector<int32_t> memberTypes;
  SLWNetPacing pacing;
};

// One link to a remote core: the client link, the local agents that share it, its number, the
// remote core's feature data set and the mirrored interactions.
// A local agent that shares a link, with its life number (CLWAgent::LifeNumberOf) as it connected:
// an agent that ended without disconnecting, or another at its address, is no user any more.
struct SLWNetLinkUser {
  CLWAgent* agent = nullptr;
  uint64_t life = 0;
  bool operator==(const CLWAgent* other) const { return agent == other; }
};

struct SLWNetControllerLink {
  lw::SLWOSS_NTH_TCP_NCIC link;
  char name[lw::kRemoteCoreNameLength] = {};
  std::vector<SLWNetLinkUser> users;
  int32_t number = 0;
  CLWDS_RemoteCoreFeature* feature = nullptr;
  std::vector<SLWNetMirror> mirrors;
};

class CLWSA_NetworkController : public CLWSchedulerAgent {
 public:
  CLWInterOb* pOwnLink = nullptr;     // the own data set (CLWDS_NetworkController)
  CLWInterOb* pConfigLink = nullptr;  // NETWORK_CONFIG
  int32_t fCreateFlags = 0;
  lw::SLWUMA_GUICtrlData controlData;  // control type 28, published on channel 80
  lw::SLWRemoteCoreList remoteCores;   // published on channel 163
  lw::SLWNetHandlerParam clientParam = lw::SLWNetHandlerParam::TcpConnectorDefaults();
  lw::SLWArray<uint8_t> reply;
  std::vector<std::unique_ptr<SLWNetControllerLink>> vLinks;
  int32_t linkCounter = 0;
  std::unique_ptr<lw::SLWOSS_NTH_TCP_Acceptor> nii;
  char nciHost[lw::kRemoteCoreNameLength] = {};
  lwos::HWND frontendWindow = nullptr;
  int32_t uidCore = -1;
  int32_t startCount = 0;
  CLWAgent* pEndedClient = nullptr;  // a client scheduler whose end message 62 completes
  // The front end's network configuration interaction: the relay "NETCTRLSTD_GUISRV", the link
  // to its data set, and whether the relay was handed its members.
  CLWAgent* relay = nullptr;
  CLWInterOb* pRelayLink = nullptr;
  int32_t bRelayEngaged = 0;

  CLWSA_NetworkController();
  ~CLWSA_NetworkController() override;
  static CLWAgent* Make();

  // Both forget the data-set links and the relay, free the control data and the reply buffer and
  // reset the link counter, uidCore and the host address.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // The parameter must be a CLWSAP_NetworkController (3). Creates the own data set and
  // NETWORK_CONFIG and links both (30, or the link error).
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  // Stops the NII acceptor, closes every link with a goodbye, clears the host address.
  int OnDeactivate(int* error) override;
  // Reads uidCore (negative: -1), this core's NCI host address (empty: -1) and the front-end
  // window, and starts the NII acceptor on the NIIport option.
  int OnActivate(int* error) override;
  // The ended relay is let go (-1); a client scheduler is recorded for message 62.
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  // With flag bit 0 of the creation: the relay "NETCTRLSTD_GUISRV" and a link to its data set.
  int RegisterGuiControls(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  // Both refuse (49, -1); the link request also clears the caller's word while started.
  int OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error) override;
  int OnClientLinked(int32_t peerIndex, int32_t reserved) override;
  // Queues message 50 to itself while started (unless it is queued last already); 1.
  int OnClientUnlinked(int32_t peerIndex, int32_t reserved) override;

  // The start step: the client record from the options and the request control data
  // republished. 1, -1 when the own data set cannot be locked.
  int StartStep();
  // Hands the relay its two members (the request control data of channel 80, the remote-core
  // list of channel 163) once; 1, -1 when the relay's interaction is open or unreadable.
  int EngageRelay();
  // Lets the relay go: told to close when its interaction is open, unlinked.
  void ReleaseRelay();
  // Message 53 on the relay's link (held by the caller): a command the front end wrote into the
  // request control data is carried out and its result published on channel 80. 1; 0 when the
  // user closed the interaction with next (an orderly end); -1 with 84 otherwise.
  int ServeGuiRequest(CLWInterOb* link, int* error);
  // Carries out one GUI command on the request control data; its error.
  int RunGuiCommand(int32_t command, const char* name, int32_t argument);
  // GUI command 15: the remote core's calibration set files into the work buffer.
  int ListCalibSetFiles(SLWNetControllerLink* link);
  // GUI commands 7 (resume) and 8 (toggle) on the remote processes of a kind: each process's
  // state change goes to the remote core as a behaviour request (category 5 to state 1, 4 to
  // state 3); resume keeps the state it left in the process's mode word of the feature data set.
  // The error: 0, 13 (no such kind), 43, 75 (the processes not read), 49 (a memory not kept) or
  // the remote core's.
  int ResumeOrToggle(SLWNetControllerLink* link, int32_t kind, bool toggle);
  // Serves one queued request of NETWORK_CONFIG (message 89); always 1.
  int ServeQueue();
  // Carries out one request; its error goes into the request.
  void Dispatch(lw::SLWNetCtrlRequest* request);

  // Connecting and closing (the requester becomes or stops being a user). 1, or -1 with error.
  int Connect(const char* name, CLWAgent* requester, int* error);
  int Disconnect(const char* name, CLWAgent* requester, int* error);
  // Closes a link: optionally the goodbye, the stop, the feature data set's end and destruction,
  // the link's removal from the list and from channel 163.
  void CloseLink(SLWNetControllerLink* link, bool goodbye, uint32_t stopTimeout);
  // Takes off every link the users that ended (or whose address another agent has now) without
  // disconnecting, and closes the links that no one uses any more.
  void DropEndedUsers();
  SLWNetControllerLink* FindLink(const char* name) const;
  SLWNetControllerLink* FindLinkOf(const void* clientLink) const;
  // One exchange on the link into the reply buffer: 1 with the answer's head at hand, else -1
  // with 4 (short answer), the link's error or the remote core's status.
  int Exchange(SLWNetControllerLink* link, int32_t code, const void* payload, uint32_t size,
               int* error);

  // Message 55: what the remote core's feature data set collected for this controller: begun
  // interactions are mirrored, ended ones end their mirror, changed members are fetched.
  int ProcessNotices(int32_t featureId, int* error);
  // Mirrors one remote interaction as a local interaction data set and tells the front end.
  int Mirror(SLWNetControllerLink* link, int32_t interaction, int* error);
  // Ends a mirror: the front end told when it was open, the feature data set told, destroyed.
  void EndMirror(SLWNetControllerLink* link, int32_t interaction);
  // Fetches the changed members of a mirror into its data set, with the large members deferred
  // before (members of control type 5 only at the rate "bigDataRate" allows, never at 0; the
  // ones that must wait are deferred to a later notice of the link).
  int FetchMembers(SLWNetControllerLink* link, int32_t interaction, uint32_t memberBits,
                   int* error);
  // Message 54: the answers given to a mirror sent back to its remote core.
  int RelayAnswers(int32_t localId, int* error);

 private:
  int CreateFeatureDataSet(SLWNetControllerLink* link, int* error);
  int FillRemoteCore(SLWNetControllerLink* link, lw::SLWRemoteCoreInfo* info, int* error);
  int PublishRemoteCores();
  int ForwardRequest(SLWNetControllerLink* link, lw::SLWNetCtrlRequest* request, int* error);
  int Follow(SLWNetControllerLink* link, int32_t kind, bool follow, bool mirror, int* error);
  // Follows a kind and takes in the remote processes of that kind already running: their open
  // interactions into *open. 81 when none runs.
  int FollowRunning(SLWNetControllerLink* link, int32_t kind, std::vector<int32_t>* open,
                    int* error);
  int ReplaceWithAnswer(lw::SLWNetCtrlRequest* request, uint32_t from, uint32_t size, int* error);
  // The controller's watch record in the link's feature data set (held by the caller), or null;
  // *query is left set up to write the record back (its buffer pointer to be given).
  SLWFeatureWatcher* FindOwnWatcher(SLWNetControllerLink* link, SLWFeatureQuery* query);
};

// The NII acceptor's callback (owner: the controller): one notification from a remote core's
// receiver into that core's feature data set. Answers code 3 with 75 when nothing could be read.
int NiiReceiveCallback(int* closeFlag, lw::SLWNetConnContext* context);

// The feature data set's event for a 28-byte message record of a remote core's window; false for
// a record of no known message.
bool RemoteCoreEventFromRecord(const lw::SLWMessageRecord& record, SLWRemoteCoreEvent* event);

// Reads one notification message (header, record, optional length and payload) of size bytes:
// the event and the payload inside the message. 0, or 13 for a size of neither form or a
// payload length that does not match it.
int ParseNiiNotification(const uint8_t* message, uint32_t size, SLWRemoteCoreEvent* event,
                         const uint8_t** payload, uint32_t* payloadSize);

// Writes one notification message (header, record, optional length and payload) of size bytes
// into the feature data set the caller holds exclusively. 0 written, 13 for a size of neither
// form or a payload length that does not match it, 74 when the data set refused it.
int WriteNiiNotification(CLWDataSet* feature, CLWAgent* writer, const uint8_t* message,
                         uint32_t size);

// A member's answer of code 8 ({control type, init size, -, work size, -} at 92, the bytes from
// 112) into block: 1; 0 when the answer does not hold what it announces; -1 without memory.
int ReadMemberAnswer(const uint8_t* answer, uint32_t size, lw::SLWUMA_GUICtrlData* block);

// Counted list of an answer: the count word at 92 and count records of recordSize bytes from 96.
// false when the answer holds fewer bytes than the count says (a short answer without count is
// an empty list).
bool ReadNciAnswerList(const uint8_t* answer, uint32_t size, uint32_t recordSize, uint32_t* count);

// Registers the class's constructor with the agent factory: 1, or 0 on failure.
int RegisterNetworkControllerClass();

}  // namespace LWRunTimeEnvironement
