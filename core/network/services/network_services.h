#pragma once
// The core's network services, as far as the start and stop of the core need them: their lock,
// the hidden window of kind 7 ("LWAREARCWATCHDOG") that the window thread creates with the
// services as creation parameter, and the host name with its IPv4 addresses. The servers join
// later; until then nothing is started and every server address is empty.
//
// Results follow the core's convention: 1 done, -2 failure (reason in the optional error word),
// or the lock's own result when the lock is not obtained.
#include <cstdint>
#include <string>

#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/mirror_records.h"
#include "core/network/link/nci_receiver.h"
#include "core/network/transport/serial_info_port.h"
#include "core/network/transport/tcp_acceptor.h"
#include "core/network/transport/udp_rc_receiver.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"
#include "platform/os/types.h"

namespace lw {

struct SLWUMA_GUICtrlData;
struct SLWNciParam;

// Posted by an NCI receiver that ended (wParam 1, lParam the receiver), and sent by the
// connection intake (wParam 1, lParam 0) so that receivers whose end is still queued go first.
inline constexpr uint32_t WM_LW_RELEASE_HANDLER = lwos::WM_USER + 33;

// The seven words the hidden window forwards to every controller, and the replay lists hold.
struct SLWMessageRecord {
  int32_t zero = 0;
  int32_t message = 0;
  int32_t wParam = 0;
  int32_t lParam = 0;
  int32_t zero2 = 0;
  int32_t memberCount = 0;  // interaction begin only
  int32_t failedCount = 0;  // interaction begin only
};
static_assert(sizeof(SLWMessageRecord) == 28);

class SLWHttpCoreAccess;
// The member of a presenter's GUI relay interaction that carries playlist requests, the flag of
// a state update that says the playlist's flags changed, the flags and the longest path.
inline constexpr int32_t kPlaylistRequestMember = 3;
inline constexpr uint32_t kPlaylistFlagsChanged = 0x2;
inline constexpr uint32_t kPlaylistAutoPlay = 0x2;
inline constexpr uint32_t kPlaylistMute = 0x4;
inline constexpr size_t kPlaylistPathSize = 10240;
// The servers whose port and address the exports report.
enum class ELWServerKind { kNci, kUdp, kHttp };

inline constexpr uint32_t kHostNameSize = 1024;
inline constexpr uint32_t kHostAddressSize = 72;

struct SLWHostAddress {
  char text[kHostAddressSize];  // dotted IPv4 text
};

// The last request of the HTTP pages that replaces the calibration set: 1 taken, its kind (1 a
// set loaded, 2 everything deleted) and the local time it arrived.
struct SLWLastRemoteRequest {
  int32_t state = 0;
  int32_t kind = 0;
  lwos::SYSTEMTIME arrival{};
};

struct SLWNetworkServices {
  SLWRWLock lock;
  int32_t initialised = 0;  // 1 when the lock was created
  // The hidden network window, set by its procedure while it exists.
  lwos::HWND hiddenWindow = nullptr;
  char hostName[kHostNameSize] = {};
  SLWArray<SLWHostAddress> knownAddresses;
  // The address each server was started on; empty while it does not run.
  char nciAddress[kHostAddressSize] = {};
  char udpAddress[kHostAddressSize] = {};
  char httpAddress[kHostAddressSize] = {};
  SLWLastRemoteRequest lastRequest;
  // The servers, created stopped; their destructors stop them.
  SLWOSS_NTH_UDP_RC_Recv udpReceiver;
  SLWOSS_NTH_TCP_Acceptor httpAcceptor;
  SLWOSS_NTH_TCP_Acceptor nciAcceptor;

  // Creates the lock and installs the procedure of window-class kind 7.
  SLWNetworkServices();
  ~SLWNetworkServices();
  SLWNetworkServices(const SLWNetworkServices&) = delete;
  SLWNetworkServices& operator=(const SLWNetworkServices&) = delete;

  // Under the exclusive lock, drops what earlier runs left (handlers and pending lists; the
  // known addresses stay until collected again). -2 when not initialised, else the lock's
  // result or 1.
  int Reset(uint32_t timeout);

  // The host name and its IPv4 addresses into the known-address list (exclusive lock, infinite
  // wait). 1; -2 and an empty list when the name or its addresses cannot be had.
  int CollectHostAddresses();
  // Copies the host name (at most size characters with terminator). 1; -2 when not
  // initialised, nothing known or it does not fit (buffer emptied).
  int GetHostName(char* buffer, uint32_t size, uint32_t timeout);
  // Number of known addresses, 0 when none or not initialised.
  int32_t KnownAddressCount(uint32_t timeout);
  // Copies the index-th known address; -2 for an index outside the list.
  int GetKnownAddress(int32_t index, char* buffer, uint32_t size, uint32_t timeout);
  // The core's own host address under the shared lock: the NCI server's configured address
  // when one is set, else the first known address (buffer: kHostAddressSize characters). 1;
  // the buffer emptied and -2 when there is none or the services are not initialised, the
  // lock's result when it is not obtained.
  int GetOwnHostAddress(char* buffer, uint32_t timeout);
  // The last request under the exclusive lock (state 1); 1, -2 when not initialised, else the
  // lock's result. GetLastRequest copies it out under the shared lock.
  int RecordLastRequest(int32_t kind, const lwos::SYSTEMTIME& arrival, uint32_t timeout);
  int GetLastRequest(SLWLastRemoteRequest* request, uint32_t timeout);

  // --- the servers ---
  // Starts the UDP remote-control receiver with a kind-2 record built from the RemoteControl
  // record: its id word (the core's id), port and host (empty: the first known address), the
  // lock time-out also as I/O time-out, wait 1, and owner. 1 started and its host recorded; 0
  // when not initialised, the record is missing, its id word is negative, its port, lock
  // time-out or wait 1 is 0, no host can be had, or the receiver does not start (a port taken).
  int StartRemoteControlReceiver(const SLWNetHandlerParam* param, void* owner);
  // Starts the HTTP control server the same way with a kind-4 record (the lock time-out also
  // as I/O time-out, wait 1 and both flags from the record, the connection handler of the
  // control server, owner), after publishing the document folder its files are served from.
  // Defined with the server (http_server_start.cpp).
  int StartHttpServer(const SLWNetHandlerParam* param, void* owner, const char* htdocsFolder);
  int StopHttpServer(int* err, uint32_t timeout);
  // The pending marks of the HTTP pages' edits (http_page_edits.cpp), under the exclusive lock:
  // a process's requested state 1..3 and the members of an interaction, each pending until its
  // confirming message or 10 seconds after time (local FILETIME). 1 marked; -2 when not
  // initialised or not mirrored (or a state outside 1..3); the lock's result.
  int SetProcessPending(int32_t agent, int32_t state, uint64_t time, bool force, uint32_t timeout);
  int SetMembersPending(int32_t interaction, uint32_t mask, uint64_t time, int32_t error,
                        uint32_t timeout);
  // The playlist requests of the play-control page (http_playlist_requests.cpp), written into
  // member 3 (control data type 60) of the interaction with that id (a presenter's GUI relay)
  // under the data-set registry's shared lock and the interaction's exclusive lock, never the
  // services lock; the changed member is marked and the interaction released with notification.
  // RequestPlaylistFile: the URL-encoded name, unquoted, put into the data exchange folder when
  // it names no folder, ".xml" appended when missing, as a load (the file must be readable) or
  // a save (the name must not name a folder: a remote client saves into the exchange folder
  // only); the name into path. 1 written; 0 bad arguments or no usable name; -1 the interaction
  // cannot be written (not found, owner-only, nobody listening, member 3 not a playlist block).
  int RequestPlaylistFile(SLWHttpCoreAccess* core, int32_t interaction, const char* text,
                          size_t length, bool load, char (&path)[kPlaylistPathSize],
                          uint32_t timeout);
  // Sets (a value above 0) or clears (anything else, also none) the mask's flag bits of the
  // playlist as a state update. 1 changed; 0 already so or a bad id; -1 as above.
  int SetPlaylistFlag(SLWHttpCoreAccess* core, int32_t interaction, const char* value,
                      size_t length, uint32_t mask, uint32_t timeout);
  // A copy of a mirrored interaction under the shared lock: 1, or -2 with err 21 (not found), 75
  // (not copied), 12; the lock's result with 70.
  int GetInteractionMirror(uint32_t timeout, LWRunTimeEnvironement::SLWRemoteFeatureNode* out,
                           int32_t interaction, int* err);
  // Stops the receiver with the time-out and clears its recorded host. 1; 0 with err 12 when
  // not initialised, 0 with the receiver's error when it cannot be stopped.
  int StopRemoteControlReceiver(int* err, uint32_t timeout);
  // Starts the NCI acceptor (the connection intake on the NCI port) with a kind-4 record built
  // from the NCI record: id word, owner, port, receive buffer, host (empty: the first known
  // address), the lock time-out (tmWaitIntern), I/O time-out (tmWaitNetwork), wait 1
  // (tmWaitForCore) and wait 2 (tmCyclicWait). 1 started and its host recorded; 0 when not
  // initialised, the record is missing, its id word is negative, its port or a time-out is 0, no
  // host can be had, or the acceptor does not start (a port taken).
  int StartNciServer(const SLWNciParam* record, void* owner);
  // The same for the NCI acceptor.
  int StopNciServer(int* err, uint32_t timeout);

  // The agent registry whose status records the window forwards with message 1070 (set by the
  // core's start; none: those messages are not forwarded).
  LWRunTimeEnvironement::SLWAgentRegistry* agentRegistry = nullptr;

  // --- the controller connections (one NCI receiver per connected controller) ---
  SLWList<SLWOSS_NTH_TCP_NCIR> controllers;
  // Creates, starts and lists a receiver for the connection of an accepted hello: 1 with err 0
  // (the receiver owns the socket then); -2 with err 12 (not initialised), 13 (no connection or
  // name), 5 (no usable core id), 77 (a receiver for that controller is listed), 7 (no NCI host
  // address), 37 (no memory) or the receiver's start error; the lock result with err 17.
  int AddControllerReceiver(int* connection, const char* controller,
                            const SLWNetHandlerParam& intake, int* err, uint32_t timeout);
  // The receiver of the named controller, without the lock (the caller holds it).
  SLWOSS_NTH_TCP_NCIR* FindController(const char* name) const;
  // The controller connection whose started agents hold agent, without the lock.
  SLWOSS_NTH_TCP_NCIR* FindControllerOfAgent(int32_t agent) const;
  // Stops every controller connection within the time-out (all are told at once, then each is
  // waited for with what is left of it) and empties the list. 1; -1 when a connection's thread
  // did not end in time.
  int StopControllers(uint32_t timeout);
  // The replay lists a newly connected controller asks for (shared lock, output emptied first):
  // one record per mirrored interaction, or per process (plus one for its state when not 1).
  // 1; -2 with err 12 or 43; the lock result with err 17.
  int GetInteractionReplay(SLWArray<SLWMessageRecord>* records, int* err, uint32_t timeout);
  int GetProcessReplay(SLWArray<SLWMessageRecord>* records, int* err, uint32_t timeout);
  // Posts the record's WM_LW_SHOW_FRONTEND to the front-end window for the named controller and
  // remembers, when it hides the front end, to show it again when that controller goes. 1; 0
  // with err 12, 13 (no record or name, another message), 21 (no such controller), 7 (no
  // front-end window), 74 (not posted) or 17 (lock).
  // Tells the controller that sent a behaviour request (origin 2, its name as origin name) what
  // became of it: processes started (categories 2 and 20 with result 1: each agent listed as
  // started by that controller, and the start sent with the request), processes stopped (category
  // 3: taken off the list), the results of categories 9, 11 and 20 (and, with allCategories, of
  // the others) when the request asked for them. A start that was refused (categories 2 and 20,
  // result not 1) is always reported as done, with the refusal (49) as the attached request's
  // result: its requester waits for a start report otherwise. 1 reported or nothing to report; 0
  // when a send failed, the list could not grow, or no receiver of that controller is listed.
  int ReportRemoteRequest(const LWRunTimeEnvironement::SLWUMA_BehaviourRequest& request,
                          const int32_t* agents, int32_t agentCount, int32_t allCategories,
                          int32_t result, uint32_t timeout);
  // frontendWindow: the front-end window as the caller read it.
  int ShowFrontendForController(const SLWMessageRecord* record, const char* controller,
                                lwos::HWND frontendWindow, int* err, uint32_t timeout);
  // Records the host a server was started on under the exclusive lock; null or empty text
  // clears it. 1; 0 with 12 (not initialised), 17 (lock) or 74 (does not fit; the address is
  // then empty).
  int SetHostAddress(ELWServerKind kind, const char* text, int* err, uint32_t timeout);
  // Copies the first known address (kHostAddressSize characters) under the shared lock. 1; -2
  // and an empty text when there is none or the services are not initialised; the lock's
  // result when it is not obtained.
  int GetFirstKnownAddress(char* buffer, uint32_t timeout);

  // --- the queries behind the network exports (shared lock; 12 not initialised, 17 lock) ---
  // The port of the record the running server was started with, else the configured port of
  // its option group; 0 on failure.
  int GetServerPort(ELWServerKind kind, int32_t* port, int* err, uint32_t timeout);
  // Option NIIport of group NCI; 0 on failure.
  int GetNiiPort(int32_t* port, int* err, uint32_t timeout);
  // The running NCI server's receive buffer size, else option qRecvBuffer.
  int GetNciReceiveBufferSize(uint32_t* size, int* err, uint32_t timeout);
  // The address the server was started on: 13 null buffer or size 0, 75 does not fit (buffer
  // emptied).
  int GetServerAddress(ELWServerKind kind, char* buffer, uint32_t size, int* err, uint32_t timeout);
  // 1 when the NCI server's address is not empty; else 0 with 79, 12 or 17.
  int IsNciAvailable(int* err, uint32_t timeout);
  // The known addresses into a block of control type 62: its init buffer (1,028 bytes) the host
  // name (1,024 characters) and the address count, its work buffer the addresses, 72 characters
  // each. 1, or 0 with 12 (not initialised), 5 (no block), 13 (another type or no init buffer),
  // 7 (no host name or addresses known), 43 (no memory).
  int GetKnownIPList(SLWUMA_GUICtrlData* block, int* err);

  // The hidden window, read under the lock; null when there is none or the services are not
  // initialised.
  static lwos::HWND GetWindow(SLWNetworkServices* services, uint32_t timeout);
  // Stored by the window's procedure at creation and cleared at destruction.
  void SetWindow(lwos::HWND window);

  // --- the mirror of the core's processes and interactions (hidden window thread) ---
  using SLWRemoteTaskNode = LWRunTimeEnvironement::SLWRemoteTaskNode;
  using SLWRemoteFeatureNode = LWRunTimeEnvironement::SLWRemoteFeatureNode;
  using SLWRemoteMember = LWRunTimeEnvironement::SLWRemoteMember;
  // One node per running process: agent id (RemoteNumber), kind (AgentType), state 1..3
  // (State), pending state and flag, name-known word 2 (StartWord) with the name of the
  // controller connection that started it, and the start time (or a pending deadline).
  SLWList<SLWRemoteTaskNode> processMirror;
  // One node per open interaction: owner (agentNumber), id, type, error word, count of
  // unreadable (later pending) members, open time and the members' control types.
  SLWList<SLWRemoteFeatureNode> interactionMirror;
  // Empties both mirrors under the exclusive lock. -2 when not initialised, else the lock's
  // result or 1.
  int ResetMirror(uint32_t timeout);
  // Reads the members of an open interaction, given the interaction id (the entity id of its GUI
  // data set): one entry per member with its control type; a member that cannot be read is
  // entered as {0, 1, -1, -1} and counted in failed. 0, or 18 (no such data set or no
  // subscribers) or 75 (its notify word is not "open"). Called under the services' exclusive
  // lock: it may take the data set's lock shared, never the services' lock.
  using InteractionReader = int (*)(void* context, int32_t interaction,
                                    SLWArray<SLWRemoteMember>* members, int32_t* failed);
  // Installs (null: removes) the reader under the exclusive lock (infinite wait). Without one,
  // no interaction is found (18).
  void SetInteractionReader(InteractionReader reader, void* context);
  // The hidden window's handler of messages 1029..1071 (WM_USER + 5 .. + 47); 0 or the error
  // number: 12 not initialised, 13 a message outside the range or a malformed one, 37 no
  // memory, 70 lock, 75 no local time, or the interaction reader's error. Every message it
  // accepts travels on to the connected controllers (1035 not to the one that started the
  // process; 1070 with wParam 100 only, carrying the agent's status record); 1057 releases ended
  // receivers and travels nowhere.
  int HandleWindowMessage(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                          lwos::LPARAM lParam);
  // Lookups for the handler and the HTTP pages, without the lock (the caller holds it).
  SLWRemoteFeatureNode* FindInteraction(int32_t id) const;
  SLWRemoteTaskNode* FindProcessByAgent(int32_t agent) const;
  SLWRemoteTaskNode* FindProcessByKind(int32_t kind) const;

  // --- the serial information display ---
  SLWSerialLCDPort serialInfoPort;
  // At the core's start, when the options ask for the display: opens its port under the
  // exclusive lock (infinite wait) with the options' setting; a port that does not open clears
  // the options' use flag and the start goes on. The port's result (0 when not asked for).
  int OpenSerialInfoDisplay();
  // At the core's stop, when the display is in use: closes its port, with the lock when it can
  // be had in time and without it otherwise. 1 (0 errors); 0 with 12 when not initialised.
  int CloseSerialInfoDisplay(uint32_t timeout, int* err);

  // --- the device report of the HTTP pages ---
  // Builds the report's text from the device lists: 1, anything else a failure. Installed by
  // the owner of the device lists, which calls BuildDeviceReport after every refresh.
  using DeviceReportSource = int (*)(void* context, std::string* text, uint32_t timeout);
  // The zero-terminated text; the terminator alone while there is no report.
  SLWArray<char> deviceReport;
  // Installs (null: removes) the source under the exclusive lock (infinite wait).
  void SetDeviceReportSource(DeviceReportSource source, void* context);
  // Rebuilds the report under the exclusive lock: 1; -2 when not initialised, without a source
  // or when the source or the text's storage failed (the text is then empty, never partial);
  // the lock's result when it is not obtained.
  int BuildDeviceReport(uint32_t timeout);
  // The report's text under the shared lock. 1; -2 when not initialised; the lock's result.
  int GetDeviceReport(std::string* text, uint32_t timeout);

 private:
  InteractionReader interactionReader_ = nullptr;
  void* interactionContext_ = nullptr;
  int StopServer(SLWOSS_NTH_Base* handler, ELWServerKind kind, int* err, uint32_t timeout);
  int BeginInteraction(lwos::WPARAM wParam, lwos::LPARAM lParam, uint64_t now);
  int ProcessStarted(lwos::WPARAM wParam, lwos::LPARAM lParam, uint64_t now);
  // 1057 on the window thread: the receivers named by the queued release messages (lParam 0)
  // or by lParam, unlisted under the lock, then stopped and destroyed without it.
  void ReleaseHandlers(lwos::HWND window, lwos::LPARAM lParam);
  DeviceReportSource reportSource_ = nullptr;
  void* reportContext_ = nullptr;
  // Sets the text (with its terminator); false (just the terminator, or nothing when even
  // that cannot be had) when the storage cannot be had.
  bool StoreDeviceReport(const std::string& text);
};

// Queues the record (alone, or followed by the int32 payload size and the payload) for the back
// channel of every listed controller connection but skip, in list order, under the services'
// lock that the caller holds; each connection delivers its notices in order on its own thread,
// so the lock is never held while a controller is slow. 1 when every notice was queued; a failed
// one does not stop the others.
int ForwardToNciReceivers(SLWNetworkServices* services, const SLWMessageRecord& record,
                          const void* payload, uint32_t payloadSize, SLWOSS_NTH_TCP_NCIR* skip);

// Queues the record for the receiver's controller, alone or (with a request) as a 436-byte
// block: the record, the int32 404 and the request in its 404 wire bytes, behind the notices
// queued before it. 1 when queued.
int SendToRemoteCore(SLWOSS_NTH_TCP_NCIR* receiver, const SLWMessageRecord& record,
                     const LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request);

// The procedure of the hidden network window (window-class kind 7).
// The interaction reader of a started core (context: the runtime object): the interaction data
// set registered under that id, read under its shared lock with the front end's identity. It must
// have a subscriber and be open; each member's control type comes from the member itself.
int ReadRegisteredInteraction(void* context, int32_t interaction,
                              SLWArray<SLWNetworkServices::SLWRemoteMember>* members,
                              int32_t* failed);

lwos::LRESULT NetworkWatchdogWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                        lwos::LPARAM lParam);

}  // namespace lw
