/*
 * Runs the core's network servers, keeps the list of linked controllers and mirrors the running
 * processes and interactions for them. Notices enter through NetworkWatchdogWindowProc, which
 * hands them to HandleWindowMessage; that updates the mirror and queues the notice to the listed
 * receivers. Answers to a peer's requests go out through ReportRemoteRequest and SendToRemoteCore
 * instead. Threads share this state under one lock, taken with true to change it and with false to
 * read it. CollectHostAddresses must run before a server whose settings name no host starts, and
 * the NCI server must have started before a controller can be added.
 */
#include "core/network/services/network_services.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/process_agent_list.h"
#include "core/agents/process_kinds.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/network/link/nci_intake.h"
#include "core/network/transport/network_part_end.h"
#include "core/runtime/base/deadline.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/heap_release.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Copies text into a buffer of size characters; false (buffer emptied) when it does not fit.
bool CopyBounded(char* buffer, uint32_t size, const char* text) {
  if (buffer == nullptr || size == 0) return false;
  // The scan stops at size characters, so a text without a terminator is not read past that. With
  // size 4, "abc" has length 3 and is copied with its terminator; "abcd" gives length 4 and is
  // refused.
  const size_t length = strnlen(text, size);
  if (length >= size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, text, length + 1);
  return true;
}

}  // namespace

// initialised becomes 1 only when the lock could be set up, and the methods that need the lock
// refuse to work without it. The empty device report is stored without locking, as no other thread
// can know the object yet.
SLWNetworkServices::SLWNetworkServices() {
  SetWindowClassProcedure(kWindowClassNetworkWatchdog, &NetworkWatchdogWindowProc);
  if (lock.Init(nullptr) == kStatusDone) initialised = 1;
  StoreDeviceReport(std::string());
}

// The controllers are stopped first because their threads may still use this object and its lock;
// the lock is therefore closed last.
SLWNetworkServices::~SLWNetworkServices() {
  StopControllers(15000);
  knownAddresses.Reserve(0, false);
  lock.Close();
}

int SLWNetworkServices::Reset(uint32_t timeout) {
  // The servers stop with the core; the mirrors start empty at each start.
  return ResetMirror(timeout);
}

namespace {

// This host's name and its IPv4 addresses in dotted form, in the order the lookup gives them
// (each once); false when the name cannot be had or resolves to no IPv4 address.
bool LookUpHost(char (&name)[kHostNameSize], SLWArray<SLWHostAddress>* found) {
  // The array is zeroed and gethostname is given one byte less than it holds, so the last byte
  // stays zero even if a long name is cut off without a terminator.
  std::memset(name, 0, sizeof name);
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return false;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the lookup would give the same address several times, once for each
  // type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return false;
  bool resolved = false;
  for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
    // Set before the conversion to text, so true can come back with an empty list;
    // CollectHostAddresses therefore checks the count as well.
    resolved = true;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    SLWHostAddress text{};
    if (inet_ntop(AF_INET, &address->sin_addr, text.text, sizeof text.text) == nullptr) continue;
    bool seen = false;
    for (int32_t i = 0; i < found->count; ++i) {
      seen = seen || std::strcmp(found->data[i].text, text.text) == 0;
    }
    // When the array cannot grow, the addresses found so far are kept. The loop is left rather
    // than the function, so that the lookup's list is still freed below.
    if (!seen && found->PushBack(text) != 1) break;
  }
  freeaddrinfo(list);
  return resolved;
}

}  // namespace

// Replaces the stored host name and addresses. The lookup runs before the lock is taken, since
// name resolution can take long and would hold up the other users of the lock.
int SLWNetworkServices::CollectHostAddresses() {
  if (initialised != 1) return kStatusFailed;
  char name[kHostNameSize];
  SLWArray<SLWHostAddress> found;
  const bool ok = LookUpHost(name, &found) && found.count > 0;
  const int locked = lock.Lock(true, kInfiniteTimeout);
  if (locked != kStatusDone) return locked;
  // Name and addresses change within one lock, so a reader does not meet the new name with the old
  // list. After a failed lookup the old values are dropped too rather than kept as if current.
  knownAddresses.Reserve(0, false);
  std::memset(hostName, 0, sizeof hostName);
  if (ok) {
    std::memcpy(hostName, name, sizeof hostName);
    for (int32_t i = 0; i < found.count; ++i) knownAddresses.PushBack(found.data[i]);
  }
  lock.Unlock();
  return ok ? kStatusDone : kStatusFailed;
}

// The buffer is emptied before any other check, so a caller finds a terminated text on each
// failure after that. A name that does not fit is a failure and is not cut; a lock that is not had
// returns the lock's own status.
int SLWNetworkServices::GetHostName(char* buffer, uint32_t size, uint32_t timeout) {
  if (buffer == nullptr || size == 0) return kStatusFailed;
  buffer[0] = '\0';
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  const bool ok = hostName[0] != '\0' && CopyBounded(buffer, size, hostName);
  lock.Unlock();
  return ok ? kStatusDone : kStatusFailed;
}

// 0 stands for an empty list as well as for a lock that was not had in time.
int32_t SLWNetworkServices::KnownAddressCount(uint32_t timeout) {
  if (initialised != 1 || lock.Lock(false, timeout) != kStatusDone) return 0;
  const int32_t count = knownAddresses.count;
  lock.Unlock();
  return count;
}

// The count from KnownAddressCount was read under an earlier lock, and the list may have been
// replaced since; the index is therefore checked again here under this one.
int SLWNetworkServices::GetKnownAddress(int32_t index, char* buffer, uint32_t size,
                                        uint32_t timeout) {
  if (buffer == nullptr || size == 0) return kStatusFailed;
  buffer[0] = '\0';
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  const bool ok = index >= 0 && index < knownAddresses.count &&
                  CopyBounded(buffer, size, knownAddresses.data[index].text);
  lock.Unlock();
  return ok ? kStatusDone : kStatusFailed;
}

// The three fields are written under one lock, so that GetLastRequest copies a kind and an arrival
// time that belong to the same request. Only the latest request is kept.
int SLWNetworkServices::RecordLastRequest(int32_t kind, const lwos::SYSTEMTIME& arrival,
                                          uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  lastRequest.state = 1;
  lastRequest.kind = kind;
  lastRequest.arrival = arrival;
  lock.Unlock();
  return kStatusDone;
}

int SLWNetworkServices::GetLastRequest(SLWLastRemoteRequest* request, uint32_t timeout) {
  if (request == nullptr || initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  *request = lastRequest;
  lock.Unlock();
  return kStatusDone;
}

// No size is passed: the buffer must hold kHostAddressSize characters. A host name in the NCI
// settings goes before the first collected address, and with neither the call fails and the buffer
// is empty.
int SLWNetworkServices::GetOwnHostAddress(char* buffer, uint32_t timeout) {
  if (buffer == nullptr) return kStatusFailed;
  buffer[0] = '\0';
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  bool ok = false;
  if (GlobalNciParam.hostName[0] != '\0') {
    ok = CopyBounded(buffer, kHostAddressSize, GlobalNciParam.hostName);
  } else if (knownAddresses.count > 0) {
    ok = CopyBounded(buffer, kHostAddressSize, knownAddresses.data[0].text);
  }
  lock.Unlock();
  if (!ok) buffer[0] = '\0';
  return ok ? kStatusDone : kStatusFailed;
}

namespace {

constexpr int kErrNoHostAddresses = 7;
constexpr int32_t kKnownIPListType = 62;
// The fixed block GetKnownIPList fills: the host name at offset 0 and the number of addresses, as
// a 32-bit integer, at offset kHostNameSize.
constexpr uint32_t kKnownIPListInitSize = kHostNameSize + sizeof(int32_t);

// The port from the settings, which GetServerPort reports while the server is not running. The 0
// at the end answers a value outside the three kinds.
int32_t ConfiguredPort(ELWServerKind kind) {
  switch (kind) {
    case ELWServerKind::kNci:
      return GlobalNciParam.port;
    case ELWServerKind::kUdp:
      return GlobalRemoteControlParam.port;
    case ELWServerKind::kHttp:
      return GlobalRcHttpParam.port;
  }
  return 0;
}

}  // namespace

// Starts the UDP receiver from a record of defaults into which only the fields named below are
// carried over. Returns 1 when it runs and its address is stored, otherwise 0.
int SLWNetworkServices::StartRemoteControlReceiver(const SLWNetHandlerParam* param, void* owner) {
  // A zero port is refused because binding to it would let the system pick one the peers do not
  // know. Zero time-outs are refused as well.
  if (initialised != 1 || param == nullptr || param->uidCore < 0 || param->port == 0 ||
      param->tmWaitForNTH == 0 || param->tmWaitForCore == 0) {
    return 0;
  }
  SLWNetHandlerParam record = SLWNetHandlerParam::UdpReceiveDefaults();
  record.uidCore = param->uidCore;
  record.port = param->port;
  record.tmWaitForNTH = param->tmWaitForNTH;
  // The wait on the socket takes the thread's time-out too; a tmWaitIO set in param has no effect
  // here.
  record.tmWaitIO = param->tmWaitForNTH;
  record.tmWaitForCore = param->tmWaitForCore;
  record.qRecvBuffer = param->qRecvBuffer;
  record.pOwner = owner;
  // A configured host must fit as a whole. Without one the first collected address is used, so the
  // start fails if no address has been collected.
  if (param->hostName[0] != '\0') {
    if (!CopyBounded(record.hostName, sizeof record.hostName, param->hostName)) return 0;
  } else if (GetFirstKnownAddress(record.hostName, param->tmWaitForNTH) != kStatusDone) {
    return 0;
  }
  int err = 0;
  if (udpReceiver.Start(&record, &err) != 1) return 0;
  // The address is stored only after the start succeeded. If that fails, the receiver is stopped
  // again, so that a start reported as failed does not leave a server running without a stored
  // address.
  if (SetHostAddress(ELWServerKind::kUdp, record.hostName, nullptr, record.tmWaitForNTH) != 1) {
    udpReceiver.Stop(record.tmWaitForNTH, &err);
    return 0;
  }
  return 1;
}

// Common end of the UDP and NCI servers. The handler is stopped without the lock, which
// SetHostAddress takes for itself afterwards.
int SLWNetworkServices::StopServer(SLWOSS_NTH_Base* handler, ELWServerKind kind, int* err,
                                   uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  int stopErr = 0;
  const int stopped = handler->Stop(timeout, &stopErr);
  // The address is cleared whatever Stop returned, so GetServerAddress gives an empty text even
  // when the stop itself is then reported as failed.
  SetHostAddress(kind, nullptr, nullptr, timeout);
  // A server that was not running counts as stopped.
  if (stopped == 1 || (stopped == 0 && stopErr == kNetErrNoThread)) {
    return Fail(err, kErrNone, 1);
  }
  return Fail(err, stopErr, 0);
}

int SLWNetworkServices::StopRemoteControlReceiver(int* err, uint32_t timeout) {
  return StopServer(&udpReceiver, ELWServerKind::kUdp, err, timeout);
}

int SLWNetworkServices::StopNciServer(int* err, uint32_t timeout) {
  return StopServer(&nciAcceptor, ELWServerKind::kNci, err, timeout);
}

// Starts the listener for controllers in the same steps as StartRemoteControlReceiver: check, fill
// a record, start, store the address, and stop again if storing fails.
int SLWNetworkServices::StartNciServer(const SLWNciParam* nci, void* owner) {
  if (initialised != 1 || nci == nullptr || nci->uidCore < 0 || nci->port == 0 ||
      nci->tmWaitIntern == 0 || nci->tmWaitNetwork == 0 || nci->tmWaitForCore == 0 ||
      nci->tmCyclicWait == 0) {
    return 0;
  }
  SLWNetHandlerParam record = SLWNetHandlerParam::TcpAcceptorDefaults();
  record.uidCore = nci->uidCore;
  record.pOwner = owner;
  record.port = nci->port;
  record.qRecvBuffer = static_cast<int32_t>(nci->qRecvBuffer);
  record.tmWaitForNTH = nci->tmWaitIntern;
  record.tmWaitIO = nci->tmWaitNetwork;
  record.tmWaitForCore = nci->tmWaitForCore;
  record.tmWaitCoreReply = nci->tmCyclicWait;
  // The cast drops the function's type, so the compiler does not check that NciConnectionIntake
  // still has the signature the acceptor calls it with. A change to one has to be made to the
  // other.
  record.pConnCallback = reinterpret_cast<void*>(&NciConnectionIntake);
  if (nci->hostName[0] != '\0') {
    if (!CopyBounded(record.hostName, sizeof record.hostName, nci->hostName)) return 0;
  } else if (GetFirstKnownAddress(record.hostName, record.tmWaitForNTH) != kStatusDone) {
    return 0;
  }
  int err = 0;
  if (nciAcceptor.Start(&record, &err) != 1) return 0;
  // IsNciAvailable and AddControllerReceiver go by this stored address: until it is set the first
  // answers 0 and the second refuses a controller.
  if (SetHostAddress(ELWServerKind::kNci, record.hostName, nullptr, record.tmWaitForNTH) != 1) {
    nciAcceptor.Stop(record.tmWaitForNTH, &err);
    return 0;
  }
  return 1;
}

// Tells the controller that sent a request how it went, and keeps that controller's task list in
// step. Returns 1 when there was nothing to report or the report was queued, and 0 when the lock
// was not had, the controller is not linked, a task could not be added or removed, or a record was
// not queued. The lock is held throughout, since the receiver and its list must not go away
// meanwhile.
int SLWNetworkServices::ReportRemoteRequest(
    const LWRunTimeEnvironement::SLWUMA_BehaviourRequest& request, const int32_t* agents,
    int32_t agentCount, int32_t allCategories, int32_t result, uint32_t timeout) {
  constexpr int32_t kOriginNetworkPeer = 2;
  constexpr int32_t kRequestDoneWithPayload = static_cast<int32_t>(lwos::WM_USER + 17);
  if (initialised != 1 || request.origin != kOriginNetworkPeer || request.originName[0] == '\0') {
    return 1;
  }
  const int32_t category = request.category;
  // These categories are reported in any case, the others only when allCategories is not 0.
  // Category 5 with allCategories 0, for example, returns 1 here without taking the lock.
  const bool always =
      category == 2 || category == 3 || category == 9 || category == 11 || category == 20;
  if (!always && allCategories == 0) return 1;
  if (lock.Lock(true, timeout) != kStatusDone) return 0;
  // A local copy with a forced terminator, as originName may fill its array to the last byte.
  char name[sizeof request.originName];
  std::memcpy(name, request.originName, sizeof name);
  name[sizeof name - 1] = '\0';
  SLWOSS_NTH_TCP_NCIR* receiver = FindController(name);
  // A sender that is no longer linked leaves this 0, and none of the blocks below runs.
  int reported = receiver != nullptr ? 1 : 0;
  // An export starts its task agent as a create starts its scheduler, and the requester waits
  // for either's start report alike.
  const bool starts = category == 2 || category == 20;
  const bool refused = starts && result != 1;
  if (receiver != nullptr && starts && !refused) {
    // One task entry and one WM_LW_AGENT_STARTED record for each started agent. The loop stops at
    // the first agent that cannot be recorded or sent, and later ones then get neither.
    for (int32_t i = 0; reported == 1 && result == 1 && i < agentCount; ++i) {
      SLWTaskEntry* entry = nullptr;
      // An entry that already has this agent number is used again, so that a number is not listed
      // twice and FindControllerOfAgent does not meet a stale entry.
      for (int32_t j = 0; j < receiver->tasks.count && entry == nullptr; ++j) {
        if (receiver->tasks.data[j].agentNumber == agents[i]) entry = &receiver->tasks.data[j];
      }
      if (entry == nullptr) entry = receiver->tasks.AddNew();
      if (entry == nullptr) {
        reported = 0;
        break;
      }
      entry->Reset();
      entry->agentNumber = agents[i];
      entry->requestKind = request.code;
      entry->state = 3;  // running
      entry->word0 = kOriginNetworkPeer;
      entry->secondId = request.params[0];
      std::memcpy(entry->name, name, sizeof entry->name);
      SLWMessageRecord record;
      record.message = static_cast<int32_t>(WM_LW_AGENT_STARTED);
      record.wParam = LWRunTimeEnvironement::AgentMessageWord(request.code & 0xFFFF);
      record.lParam = agents[i];
      reported = SendToRemoteCore(receiver, record, &request);
    }
  }
  // The agents of a category 3 request leave the task list, so FindControllerOfAgent no longer
  // links them to this controller. No record is sent from this branch.
  if (receiver != nullptr && category == 3) {
    for (int32_t i = 0; i < agentCount; ++i) {
      // Goes from the end to the start, because a removal moves the entries behind it and a
      // forward loop would pass over one of them.
      for (int32_t j = receiver->tasks.count - 1; j >= 0; --j) {
        if (receiver->tasks.data[j].agentNumber == agents[i] && receiver->tasks.RemoveAt(j) != 1) {
          reported = 0;
        }
      }
    }
  } else if (receiver != nullptr && reported == 1 && request.pCompletion == nullptr &&
             (refused || (category != 2 && request.params[1] != 0))) {
    // A refused start is reported whatever the request asked for: its requester waits for a
    // start that will never come.
    SLWMessageRecord record;
    // Which record ends a request: category 2 with result 1 gets none, as its start records are
    // the answer. Category 20 with result 1 gets its start records and, if params[1] is not 0,
    // this one too. Category 2 or 20 with another result is refused and gets this one in any case.
    // The receiver must be found and pCompletion must be null for each of them.
    record.message = category == 9 || category == 11 || category == 20
                         ? kRequestDoneWithPayload
                         : static_cast<int32_t>(WM_LW_REQUEST_DONE);
    record.wParam = result;
    // The attached request carries the answer a requester on this core would get.
    LWRunTimeEnvironement::SLWUMA_BehaviourRequest answered = request;
    // A refusal overwrites whatever result the request carried; otherwise a result already set in
    // it is kept and only a 0 is filled in.
    if (refused) {
      answered.result = kErrStartFailed;
    } else if (answered.result == 0) {
      // The result word is not kept with an attached request: a failed save or load would read
      // as unanswered.
      answered.result = result;
    }
    reported = SendToRemoteCore(receiver, record, &answered);
  }
  lock.Unlock();
  return reported;
}

// --- the controller connections -------------------------------------------------------------

SLWOSS_NTH_TCP_NCIR* SLWNetworkServices::FindController(const char* name) const {
  // The caller holds the lock and uses the returned receiver only while holding it, because
  // ReleaseHandlers can unlink and free a receiver once the lock is free. Names are compared
  // exactly, upper and lower case apart.
  if (name == nullptr) return nullptr;
  for (SLWOSS_NTH_TCP_NCIR* node = controllers.head; node != nullptr; node = node->next) {
    if (std::strncmp(node->peerName, name, sizeof node->peerName) == 0) return node;
  }
  return nullptr;
}

// Goes by the task lists ReportRemoteRequest fills, so it finds agents started at a controller's
// request. It gives null for agents started otherwise. The caller holds the lock.
SLWOSS_NTH_TCP_NCIR* SLWNetworkServices::FindControllerOfAgent(int32_t agent) const {
  for (SLWOSS_NTH_TCP_NCIR* node = controllers.head; node != nullptr; node = node->next) {
    for (int32_t i = 0; i < node->tasks.count; ++i) {
      if (node->tasks.data[i].agentNumber == agent) return node;
    }
  }
  return nullptr;
}

// Unlinks and ends the controller receivers. Returns -1 when a thread did not end in time,
// otherwise 1.
int SLWNetworkServices::StopControllers(uint32_t timeout) {
  if (initialised != 1) return 1;
  // Unlisted under the lock, stopped without it: a receiver's thread may be waiting for the
  // lock in one of its handlers.
  SLWList<SLWOSS_NTH_TCP_NCIR> ended;
  if (lock.Lock(true, timeout) == kStatusDone) {
    while (SLWOSS_NTH_TCP_NCIR* node = controllers.head) {
      controllers.Unlink(node);
      ended.PushBack(node);
    }
    lock.Unlock();
  }
  // Every receiver is told first, so that all of them end together and the stops share the
  // time-out rather than each taking its own.
  for (SLWOSS_NTH_TCP_NCIR* node = ended.head; node != nullptr; node = node->next) {
    node->RequestStop();
  }
  // With a time-out of 15000 and a first receiver that takes 4000 to end, the second is given
  // about 11000.
  const SLWDeadline deadline(timeout);
  int all = 1;
  for (SLWOSS_NTH_TCP_NCIR* node = ended.head; node != nullptr;) {
    // Read first, because the node may be taken out of the list below.
    SLWOSS_NTH_TCP_NCIR* next = node->next;
    int err = 0;
    // Only kNetErrWait means that the thread is still running. After any other failure the
    // receiver stays in the list and is freed with the rest.
    if (node->Stop(deadline.Remaining(), &err) != 1 && err == kNetErrWait) {
      // A thread that did not end still runs on the receiver: it is let go rather than freed
      // under it.
      ended.Unlink(node);
      all = -1;
    }
    node = next;
  }
  ended.Clear();
  return all;
}

// Starts a receiver for a controller's accepted connection and links it. The checks run under a
// shared lock, the start without the lock, and the linking under an exclusive one, so a slow start
// does not hold up the other users. The refusals before the start leave *connection untouched, and
// it stays with the caller.
int SLWNetworkServices::AddControllerReceiver(int* connection, const char* controller,
                                              const SLWNetHandlerParam& intake, int* err,
                                              uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (connection == nullptr || *connection < 0 || controller == nullptr || controller[0] == '\0') {
    return Fail(err, kErrBadRequest, kStatusFailed);
  }
  if (GlobalNciParam.uidCore < 0) return Fail(err, kErrBadArgument, kStatusFailed);
  int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  const bool listed = FindController(controller) != nullptr;
  // Copied while the lock is held, since StopServer may clear the address as soon as it is free.
  char host[kHostAddressSize];
  std::memcpy(host, nciAddress, sizeof host);
  lock.Unlock();
  if (listed) return Fail(err, kErrAlreadyRegistered, kStatusFailed);
  if (host[0] == '\0') return Fail(err, kErrNoHostAddresses, kStatusFailed);
  auto* receiver = new (std::nothrow) SLWOSS_NTH_TCP_NCIR();
  if (receiver == nullptr) return Fail(err, kErrWindowOrThreadCreateFailed, kStatusFailed);
  // The receiver's identity and ports come from the global NCI settings, its owner, buffer size
  // and time-outs from the record of the acceptor that took the connection.
  SLWNetHandlerParam record = SLWNetHandlerParam::NciReceiverDefaults();
  record.uidCore = GlobalNciParam.uidCore;
  record.pOwner = intake.pOwner;
  record.port = GlobalNciParam.port;
  std::memcpy(record.hostName, host, sizeof record.hostName);
  CopyBounded(record.peerHost, sizeof record.peerHost, controller);
  record.tmWaitForNTH = intake.tmWaitForNTH;
  record.tmWaitIO = intake.tmWaitIO;
  record.tmWaitForCore = intake.tmWaitForCore;
  record.tmWaitCoreReply = intake.tmWaitCoreReply;
  record.qRecvBuffer = intake.qRecvBuffer;
  record.pSocket = connection;
  record.backChannelPort = GlobalNciParam.NIIport;
  int startErr = 0;
  if (receiver->Start(&record, &startErr) != 1) {
    // The receiver is not in the list yet, so nothing else would free it.
    delete receiver;
    return Fail(err, startErr, kStatusFailed);
  }
  locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) {
    // The connection goes with the receiver; the intake must not close it a second time.
    receiver->Stop(record.tmWaitForNTH, nullptr);
    delete receiver;
    *connection = kNoSocket;
    return Fail(err, kErrLockTimeout, locked);
  }
  // From here the list owns the receiver: forwarded notices reach it, and StopControllers or
  // ReleaseHandlers ends it.
  controllers.PushBack(receiver);
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

// Ends the receivers named by WM_LW_RELEASE_HANDLER messages: the one in lParam or, when that is
// 0, those named by the messages still queued for the window. They are unlinked under the lock and
// stopped after it.
void SLWNetworkServices::ReleaseHandlers(lwos::HWND window, lwos::LPARAM lParam) {
  SLWList<SLWOSS_NTH_TCP_NCIR> ended;
  auto take = [&](lwos::LPARAM named) {
    auto* receiver = reinterpret_cast<SLWOSS_NTH_TCP_NCIR*>(named);
    // The value from the message is used only if it is found in the list. A second message for a
    // receiver that has already gone therefore does nothing instead of freeing it twice.
    if (receiver != nullptr && controllers.FindAndUnlink(receiver)) ended.PushBack(receiver);
  };
  if (lock.Lock(true, kInfiniteTimeout) != kStatusDone) return;
  if (lParam != 0) {
    take(lParam);
  } else {
    lwos::MSG queued;
    while (lwos::PeekMessage(&queued, window, WM_LW_RELEASE_HANDLER, WM_LW_RELEASE_HANDLER,
                             lwos::PM_REMOVE)) {
      // Each queued message is taken off the queue, but one whose wParam is not 1 is dropped
      // without effect.
      if (queued.wParam == 1) take(queued.lParam);
    }
  }
  lock.Unlock();
  for (SLWOSS_NTH_TCP_NCIR* node = ended.head; node != nullptr;) {
    SLWOSS_NTH_TCP_NCIR* next = node->next;
    // As in StopControllers: a receiver whose thread still runs is not freed under it.
    int err = 0;
    // Each receiver gets its own 15 seconds here, whereas StopControllers shares one time-out
    // among them.
    if (node->Stop(15000, &err) != 1 && err == kNetErrWait) ended.Unlink(node);
    node = next;
  }
  ended.Clear();
}

// Turns the mirrored interactions into the WM_LW_INTERACTION_BEGIN records that
// HandleWindowMessage would have forwarded for them, one for each. The list is complete or, after
// a failure, empty.
int SLWNetworkServices::GetInteractionReplay(SLWArray<SLWMessageRecord>* records, int* err,
                                             uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (records == nullptr) return Fail(err, kErrArrayGrowFailed, kStatusFailed);
  records->count = 0;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  bool ok = interactionMirror.count <= 0 ||
            records->Reserve(static_cast<uint32_t>(interactionMirror.count), false) == 1;
  for (SLWRemoteFeatureNode* node = interactionMirror.head; ok && node != nullptr;
       node = node->next) {
    SLWMessageRecord record;
    record.message = static_cast<int32_t>(WM_LW_INTERACTION_BEGIN);
    record.wParam = node->interactionType;
    // Agent 3 and interaction 7 give (3 << 16) | 7 = 196615, which BeginInteraction takes apart
    // again as high word 3 and low word 7. The mask keeps a larger interaction number out of the
    // agent's half.
    record.lParam = static_cast<int32_t>((static_cast<uint32_t>(node->agentNumber) << 16) |
                                         (static_cast<uint32_t>(node->interactionNumber) & 0xFFFF));
    record.memberCount = node->members.count;
    record.failedCount = node->qPending;
    ok = records->PushBack(record) == 1;
  }
  lock.Unlock();
  if (!ok) records->count = 0;
  return ok ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrArrayGrowFailed, kStatusFailed);
}

// Writes a start record for each mirrored process, followed by a state record when its state is no
// longer the 1 that ProcessStarted sets. The order matters: the state record names a process that
// the record before it has announced.
int SLWNetworkServices::GetProcessReplay(SLWArray<SLWMessageRecord>* records, int* err,
                                         uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  if (records == nullptr) return Fail(err, kErrArrayGrowFailed, kStatusFailed);
  records->count = 0;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  uint32_t needed = 0;
  for (SLWRemoteTaskNode* node = processMirror.head; node != nullptr; node = node->next) {
    // Three processes in states 1, 2 and 3 need 1 + 2 + 2 = 5 records. The lock is held from here
    // until the list is filled, so the number still fits then.
    needed += node->State() != 1 ? 2 : 1;
  }
  bool ok = needed == 0 || records->Reserve(needed, false) == 1;
  for (SLWRemoteTaskNode* node = processMirror.head; ok && node != nullptr; node = node->next) {
    SLWMessageRecord started;
    started.message = static_cast<int32_t>(WM_LW_AGENT_STARTED);
    started.wParam = LWRunTimeEnvironement::AgentMessageWord(node->AgentType());
    started.lParam = node->RemoteNumber();
    ok = records->PushBack(started) == 1;
    if (ok && node->State() != 1) {
      SLWMessageRecord state;
      state.message = static_cast<int32_t>(
          node->State() == 2   ? LWRunTimeEnvironement::WM_LW_PROCESSES_DEACTIVATED
          : node->State() == 3 ? LWRunTimeEnvironement::WM_LW_PROCESSES_STARTED
                               : LWRunTimeEnvironement::WM_LW_PROCESSES_STOPPED);
      state.wParam = 1;
      state.lParam = node->RemoteNumber();
      ok = records->PushBack(state) == 1;
    }
  }
  lock.Unlock();
  if (!ok) records->count = 0;
  return ok ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrArrayGrowFailed, kStatusFailed);
}

// Posts a linked controller's request to show or hide the frontend window and notes the outcome at
// its receiver. The lock is exclusive because of that note. Returns 1 when posted, otherwise 0
// with the reason in err.
int SLWNetworkServices::ShowFrontendForController(const SLWMessageRecord* record,
                                                  const char* controller, lwos::HWND frontendWindow,
                                                  int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (record == nullptr || controller == nullptr || controller[0] == '\0') {
    return Fail(err, kErrBadRequest, 0);
  }
  if (lock.Lock(true, timeout) != kStatusDone) return Fail(err, kErrLockTimeout, 0);
  SLWOSS_NTH_TCP_NCIR* receiver = FindController(controller);
  int result = kErrNone;
  if (receiver == nullptr) {
    result = kErrNotFound;
  } else if (record->message != static_cast<int32_t>(WM_LW_SHOW_FRONTEND)) {
    result = kErrBadRequest;
  } else if (frontendWindow == nullptr) {
    result = kErrNoHostAddresses;  // no window to post to
  } else if (!lwos::PostMessage(frontendWindow, WM_LW_SHOW_FRONTEND,
                                static_cast<lwos::WPARAM>(record->wParam),
                                static_cast<lwos::LPARAM>(record->lParam))) {
    result = kErrDataSetWriteFailed;
  } else {
    // Set only after the message was posted, so a failed post leaves the former value. An lParam
    // of 0 hides the frontend and sets this to 1.
    receiver->frontendHidden = record->lParam == 0 ? 1 : 0;
  }
  lock.Unlock();
  return Fail(err, result, result == kErrNone ? 1 : 0);
}

// Stores the address a server runs on, or clears it when text is null. A text that does not fit
// leaves the address empty and returns 0, which makes the start methods stop their server again.
int SLWNetworkServices::SetHostAddress(ELWServerKind kind, const char* text, int* err,
                                       uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (lock.Lock(true, timeout) != kStatusDone) return Fail(err, kErrLockTimeout, 0);
  // A kind that is neither kNci nor kUdp falls to the HTTP address.
  char* address = kind == ELWServerKind::kNci   ? nciAddress
                  : kind == ELWServerKind::kUdp ? udpAddress
                                                : httpAddress;
  const bool stored =
      text == nullptr ? (address[0] = '\0', true) : CopyBounded(address, kHostAddressSize, text);
  lock.Unlock();
  return stored ? Fail(err, kErrNone, 1) : Fail(err, kErrDataSetWriteFailed, 0);
}

// The buffer must hold kHostAddressSize characters, as no size is passed.
int SLWNetworkServices::GetFirstKnownAddress(char* buffer, uint32_t timeout) {
  return GetKnownAddress(0, buffer, kHostAddressSize, timeout);
}

// Gives the port the server was started with while it runs, and the configured one otherwise. A
// server started on 5000 is still reported with 5000 after the setting has become 6000, until it
// stops. On failure *port is 0; port may be null.
int SLWNetworkServices::GetServerPort(ELWServerKind kind, int32_t* port, int* err,
                                      uint32_t timeout) {
  if (port != nullptr) *port = 0;
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  SLWOSS_NTH_Base* handler =
      kind == ELWServerKind::kNci   ? static_cast<SLWOSS_NTH_Base*>(&nciAcceptor)
      : kind == ELWServerKind::kUdp ? static_cast<SLWOSS_NTH_Base*>(&udpReceiver)
                                    : &httpAcceptor;
  const SLWNetHandlerParam& started = kind == ELWServerKind::kNci   ? nciAcceptor.param
                                      : kind == ELWServerKind::kUdp ? udpReceiver.param
                                                                    : httpAcceptor.param;
  const bool running = IsHandlerRunning(handler, timeout) == 1;
  if (port != nullptr) *port = running ? started.port : ConfiguredPort(kind);
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

// Comes straight from the settings, whether or not a server runs.
int SLWNetworkServices::GetNiiPort(int32_t* port, int* err, uint32_t timeout) {
  if (port != nullptr) *port = 0;
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  if (port != nullptr) *port = GlobalNciParam.NIIport;
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

// Follows the rule of GetServerPort: the size the running acceptor was started with, otherwise the
// configured one.
int SLWNetworkServices::GetNciReceiveBufferSize(uint32_t* size, int* err, uint32_t timeout) {
  if (size != nullptr) *size = 0;
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  if (size != nullptr) {
    *size = IsHandlerRunning(&nciAcceptor, timeout) == 1
                ? static_cast<uint32_t>(nciAcceptor.param.qRecvBuffer)
                : GlobalNciParam.qRecvBuffer;
  }
  lock.Unlock();
  return Fail(err, kErrNone, kStatusDone);
}

// A server that is not running has an empty address, which still counts as success. A caller that
// wants to know whether there is an address must look at the text.
int SLWNetworkServices::GetServerAddress(ELWServerKind kind, char* buffer, uint32_t size, int* err,
                                         uint32_t timeout) {
  if (buffer == nullptr || size == 0) return Fail(err, kErrBadRequest, kStatusFailed);
  buffer[0] = '\0';
  if (initialised != 1) return Fail(err, kErrNotInitialised, kStatusFailed);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, locked);
  const char* address = kind == ELWServerKind::kNci   ? nciAddress
                        : kind == ELWServerKind::kUdp ? udpAddress
                                                      : httpAddress;
  const bool fits = CopyBounded(buffer, size, address);
  lock.Unlock();
  return fits ? Fail(err, kErrNone, kStatusDone) : Fail(err, kErrCopyOrReadFailed, kStatusFailed);
}

// Goes by the stored address, not by the thread: StartNciServer sets it once the acceptor runs,
// StopNciServer clears it. A lock that was not had also returns 0, and only err tells it from a
// missing server.
int SLWNetworkServices::IsNciAvailable(int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return Fail(err, kErrLockTimeout, 0);
  const bool available = nciAddress[0] != '\0';
  lock.Unlock();
  return available ? Fail(err, kErrNone, 1) : Fail(err, kErrNotSupported, 0);
}

// Fills a block of the caller with this host's name and addresses. It does not use or change the
// list CollectHostAddresses keeps, so it takes no lock.
int SLWNetworkServices::GetKnownIPList(SLWUMA_GUICtrlData* block, int* err) {
  if (initialised != 1) return Fail(err, kErrNotInitialised, 0);
  if (block == nullptr) return Fail(err, kErrBadArgument, 0);
  if (block->type != kKnownIPListType || block->initBuffer == nullptr ||
      block->initSize < kKnownIPListInitSize) {
    return Fail(err, kErrBadRequest, 0);
  }
  // Each call looks the host up anew: its addresses may have changed since the core started.
  char name[kHostNameSize];
  SLWArray<SLWHostAddress> found;
  // Cleared before the lookup, so that after a failure the block does not show the name and count
  // of an earlier call.
  std::memset(block->initBuffer, 0, kKnownIPListInitSize);
  if (!LookUpHost(name, &found)) return Fail(err, kErrNoHostAddresses, 0);
  std::memcpy(block->initBuffer, name, kHostNameSize);
  const int32_t count = found.count;
  // Entry i lies at i * kHostAddressSize: three addresses need a work buffer of three times that
  // size. A host that resolved but left no address gets count 0 and no new work buffer, and the
  // call succeeds.
  if (count > 0) {
    if (CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(count) * kHostAddressSize, nullptr) !=
        1) {
      return Fail(err, kErrArrayGrowFailed, 0);
    }
    std::memset(block->workBuffer, 0, block->workSize);
    for (int32_t i = 0; i < count; ++i) {
      std::memcpy(block->workBuffer + i * kHostAddressSize, found.data[i].text, kHostAddressSize);
    }
  }
  // Written last, so the count stays 0 when the work buffer could not be made. It is copied
  // bytewise because the place behind the name need not be aligned for an integer.
  std::memcpy(block->initBuffer + kHostNameSize, &count, sizeof count);
  return Fail(err, kErrNone, 1);
}

// Takes the services as an argument so that a null can be answered with null. Null also comes back
// before the window is created, after it is destroyed and when the lock is not had.
lwos::HWND SLWNetworkServices::GetWindow(SLWNetworkServices* services, uint32_t timeout) {
  if (services == nullptr || services->initialised != 1) return nullptr;
  if (services->lock.Lock(false, timeout) != kStatusDone) return nullptr;
  lwos::HWND window = services->hiddenWindow;
  services->lock.Unlock();
  return window;
}

// Called by NetworkWatchdogWindowProc with the window when it is created and with null when it is
// destroyed.
void SLWNetworkServices::SetWindow(lwos::HWND window) {
  if (initialised != 1 || lock.Lock(true, kInfiniteTimeout) != kStatusDone) return;
  hiddenWindow = window;
  lock.Unlock();
}

// --- the mirror of processes and interactions ---------------------------------------------------

namespace {

using LWRunTimeEnvironement::kAgentMessageSuccess;
using LWRunTimeEnvironement::kLastProcessKind;
// Both NetworkWatchdogWindowProc and HandleWindowMessage check against this range. A new notice
// outside it would go to the default window procedure and reach neither the mirror nor the
// controllers.
constexpr uint32_t kFirstServicesMessage = lwos::WM_USER + 5;
constexpr uint32_t kLastServicesMessage = lwos::WM_USER + 47;
constexpr int32_t kLastInteractionType = 43;
constexpr int32_t kLastRequestCategory = 28;
constexpr uint32_t kAgentRegistryMessage = lwos::WM_USER + 46;
constexpr lwos::WPARAM kRegistryStatusChanged = 100;

int32_t LowWord(uintptr_t value) {
  return static_cast<int32_t>(value & 0xFFFF);
}
int32_t HighWord(uintptr_t value) {
  return static_cast<int32_t>((value >> 16) & 0xFFFF);
}
// A message's lParam as the 32-bit word its sender posted; the top bit marks a kind, not an id.
int32_t Word(lwos::LPARAM lParam) {
  return static_cast<int32_t>(static_cast<uint32_t>(lParam));
}
// With the bit clear, lParam is an agent's or interaction's number; with it set, a process is
// meant by the kind in wParam's low word. Interaction and state notices with the bit set are
// refused.
bool TopBit(lwos::LPARAM lParam) {
  return (static_cast<uint32_t>(lParam) & 0x80000000u) != 0;
}
// The notices whose news is read from the source when they arrive (a member, a status record).
bool IsRereadNotice(uint32_t message, lwos::WPARAM wParam) {
  return message == WM_LW_INTERACTION_DATA ||
         (message == kAgentRegistryMessage && wParam == kRegistryStatusChanged);
}

}  // namespace

// Both lists are emptied under one lock, so a replay does not mix old processes with no
// interactions. The controllers are not told.
int SLWNetworkServices::ResetMirror(uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  processMirror.Clear();
  interactionMirror.Clear();
  lock.Unlock();
  return kStatusDone;
}

// Function and context are set together, as BeginInteraction uses them as a pair. The reader is
// called with the exclusive lock held, so it must not wait for anything that needs this lock.
// Without a reader, begin notices fail with kErrDataSetBusy.
void SLWNetworkServices::SetInteractionReader(InteractionReader reader, void* context) {
  if (initialised != 1 || lock.Lock(true, kInfiniteTimeout) != kStatusDone) return;
  interactionReader_ = reader;
  interactionContext_ = context;
  lock.Unlock();
}

// As with the two searches below, the caller holds the lock, and the node may be gone once it is
// released.
SLWNetworkServices::SLWRemoteFeatureNode* SLWNetworkServices::FindInteraction(int32_t id) const {
  for (SLWRemoteFeatureNode* node = interactionMirror.head; node != nullptr; node = node->next) {
    if (node->interactionNumber == id) return node;
  }
  return nullptr;
}

SLWNetworkServices::SLWRemoteTaskNode* SLWNetworkServices::FindProcessByAgent(int32_t agent) const {
  for (SLWRemoteTaskNode* node = processMirror.head; node != nullptr; node = node->next) {
    if (node->entry.agentNumber == agent) return node;
  }
  return nullptr;
}

// Gives the first process of that kind in list order; used for notices that carry no agent number.
SLWNetworkServices::SLWRemoteTaskNode* SLWNetworkServices::FindProcessByKind(int32_t kind) const {
  for (SLWRemoteTaskNode* node = processMirror.head; node != nullptr; node = node->next) {
    if (node->entry.requestKind == kind) return node;
  }
  return nullptr;
}

// Adds an interaction to the mirror or refreshes the one with the same number, reading its members
// through the installed reader. Returns 0 or an error, after which HandleWindowMessage does not
// forward the notice. The caller holds the exclusive lock.
int SLWNetworkServices::BeginInteraction(lwos::WPARAM wParam, lwos::LPARAM lParam, uint64_t now) {
  const auto type = static_cast<int64_t>(wParam);
  // Seen as signed, a wParam with its highest bit set becomes negative and is refused along with
  // the types that are too large.
  if (type < 0 || type > kLastInteractionType) return kErrBadRequest;
  const int32_t id = LowWord(static_cast<uint32_t>(lParam));
  SLWRemoteFeatureNode* node = FindInteraction(id);
  const bool created = node == nullptr;
  if (created) {
    node = new (std::nothrow) SLWRemoteFeatureNode();
    if (node == nullptr) return kErrWindowOrThreadCreateFailed;
    interactionMirror.PushBack(node);
  }
  SLWArray<SLWRemoteMember> members;
  int32_t failed = 0;
  const int read = interactionReader_ == nullptr
                       ? kErrDataSetBusy
                       : interactionReader_(interactionContext_, id, &members, &failed);
  if (read != 0) {
    // A refreshed interaction that can no longer be read is not mirrored either.
    interactionMirror.Remove(node);
    return read;
  }
  // A refreshed node still has the members of its last reading; without this they would stay in
  // front of the new ones.
  node->FreeMembers();
  if (members.count > 0 &&
      node->members.Reserve(static_cast<uint32_t>(members.count), false) != 1) {
    interactionMirror.Remove(node);
    return kErrWindowOrThreadCreateFailed;
  }
  for (int32_t i = 0; i < members.count; ++i) node->members.PushBack(members.data[i]);
  node->agentNumber = HighWord(static_cast<uint32_t>(lParam));
  node->interactionNumber = id;
  node->interactionType = static_cast<int32_t>(type);
  // Of five members with two unreadable, the list has five entries, qPending is 2 and pendingCode
  // is kErrCopyOrReadFailed; with none unreadable both are 0.
  node->pendingCode = failed > 0 ? kErrCopyOrReadFailed : 0;
  node->qPending = failed;
  node->stamp = now;
  return 0;
}

// Enters a started process in the mirror. A repeated start uses the existing node again and resets
// it, so a process is not listed twice. The caller holds the exclusive lock.
int SLWNetworkServices::ProcessStarted(lwos::WPARAM wParam, lwos::LPARAM lParam, uint64_t now) {
  const int32_t kind = LowWord(wParam);
  // The low word of wParam is the kind, but the whole word must also reach kAgentMessageSuccess; a
  // bare kind below that is not taken as a start.
  if (kind > kLastProcessKind || wParam < kAgentMessageSuccess) return kErrBadRequest;
  SLWRemoteTaskNode* node =
      TopBit(lParam) ? FindProcessByKind(kind) : FindProcessByAgent(Word(lParam));
  if (node == nullptr) {
    node = new (std::nothrow) SLWRemoteTaskNode();
    if (node == nullptr) return kErrWindowOrThreadCreateFailed;
    processMirror.PushBack(node);
  }
  node->ResetEntry();
  node->AgentType() = kind;
  node->RemoteNumber() = Word(lParam);
  node->State() = 1;
  node->PendingState() = 0;
  node->startTime = now;
  // The process counts as started by a controller only if ReportRemoteRequest has already put its
  // agent in that controller's task list. The entry then carries the controller's name.
  if (const SLWOSS_NTH_TCP_NCIR* starter = FindControllerOfAgent(Word(lParam));
      starter != nullptr) {
    node->StartWord() = 2;
    std::memcpy(node->entry.name, starter->peerName, sizeof node->entry.name);
    node->entry.name[sizeof node->entry.name - 1] = '\0';
  }
  return 0;
}

// Takes one notice: checks it, updates the mirror, then passes it on to the controllers. Update
// and forwarding happen under one lock, so controllers get the notices in the order in which the
// mirror changed. Returns 0 or an error, and a notice with an error is not forwarded.
int SLWNetworkServices::HandleWindowMessage(lwos::HWND window, uint32_t message,
                                            lwos::WPARAM wParam, lwos::LPARAM lParam) {
  if (initialised != 1) return kErrNotInitialised;
  if (message < kFirstServicesMessage || message > kLastServicesMessage) return kErrBadRequest;
  // Handled before the lock is taken, since ReleaseHandlers takes it itself and must let go of it
  // before it waits for threads.
  if (message == WM_LW_RELEASE_HANDLER) {
    if (wParam == 1) ReleaseHandlers(window, lParam);
    return 0;
  }
  const uint64_t now = LWRunTimeEnvironement::MirrorTimeNow();
  if (now == 0) return kErrCopyOrReadFailed;
  if (lock.Lock(true, kInfiniteTimeout) != kStatusDone) return kErrFrontendLockFailed;
  int result = 0;
  bool partEnded = false;
  switch (message) {
    case WM_LW_INTERACTION_BEGIN:
      result = BeginInteraction(wParam, lParam, now);
      break;
    // News of an interaction that is not mirrored changes nothing here, but it is no error and is
    // still forwarded. The same holds for the end and state notices below.
    case WM_LW_INTERACTION_DATA:
      if (TopBit(lParam)) {
        result = kErrBadRequest;
      } else if (SLWRemoteFeatureNode* node = FindInteraction(Word(lParam)); node != nullptr) {
        if (LWRunTimeEnvironement::ClearPendingMember(node, LowWord(wParam), now) == 0) {
          LWRunTimeEnvironement::ExpirePendingMembers(node, now);
        }
      }
      break;
    case WM_LW_INTERACTION_END:
      if (TopBit(lParam)) {
        result = kErrBadRequest;
      } else {
        interactionMirror.FindAndRemove(FindInteraction(Word(lParam)));
      }
      break;
    case WM_LW_AGENT_STARTED:
      result = ProcessStarted(wParam, lParam, now);
      break;
    case WM_LW_AGENT_ENDED:
      if (!TopBit(lParam)) {
        processMirror.FindAndRemove(FindProcessByAgent(Word(lParam)));
      } else if (LowWord(wParam) > kLastProcessKind) {
        result = kErrBadRequest;
      } else {
        processMirror.FindAndRemove(FindProcessByKind(LowWord(wParam)));
      }
      // Worked out after the removal, so EndsNetworkPart sees the mirror without the ended
      // process.
      partEnded = result == 0 && EndsNetworkPart(processMirror, LowWord(wParam));
      break;
    case LWRunTimeEnvironement::WM_LW_PROCESSES_STOPPED:
    case LWRunTimeEnvironement::WM_LW_PROCESSES_DEACTIVATED:
    case LWRunTimeEnvironement::WM_LW_PROCESSES_STARTED:
      if (TopBit(lParam)) {
        result = kErrBadRequest;
      } else if (SLWRemoteTaskNode* node = FindProcessByAgent(Word(lParam)); node != nullptr) {
        // The state is counted from the stopped message, which gives 1; the other two give their
        // distance from it plus 1, so it depends on the order of these message numbers.
        LWRunTimeEnvironement::TaskStateReported(
            node, now,
            static_cast<int32_t>(message - LWRunTimeEnvironement::WM_LW_PROCESSES_STOPPED) + 1);
      }
      break;
    // Not mirrored: the category is checked to lie between 1 and kLastRequestCategory, and the
    // notice is passed on.
    case WM_LW_REQUEST_DONE:
      if (LowWord(wParam) < 1 || LowWord(wParam) > kLastRequestCategory) result = kErrBadRequest;
      break;
    default:
      break;
  }
  // An agent registry report travels with the agent's status record, read under the registry's
  // shared lock (the services' lock is taken first).
  SLWAgentStatusSummary status;
  bool forward = result == 0 && controllers.count > 0;
  // A member's change and an agent's status change only make the controllers read the member, or
  // take the status, as they are when the notice comes: one still queued behind this one tells
  // them all this one would. Over a slow back channel (a connection and an answer for each
  // notice) a member changed at every frame would otherwise leave its repeats queued for minutes
  // and every later notice, the end of a run too, behind them.
  if (forward && IsRereadNotice(message, wParam) &&
      lwos::HasQueuedMessage(window, message, wParam, lParam)) {
    forward = false;
  }
  if (forward && message == kAgentRegistryMessage) {
    int statusErr = 0;
    // Of the registry's notices only a status change that names an agent is forwarded, and only if
    // its record can be read. Others are dropped here while the result stays 0.
    forward = wParam == kRegistryStatusChanged && !TopBit(lParam) && agentRegistry != nullptr &&
              agentRegistry->GetStatus(Word(lParam), &status, kInfiniteTimeout, &statusErr) == 1;
  }
  if (forward) {
    SLWMessageRecord record;
    record.message = static_cast<int32_t>(message);
    record.wParam = static_cast<int32_t>(wParam);
    record.lParam = Word(lParam);
    SLWOSS_NTH_TCP_NCIR* skip = nullptr;
    // The receiver cannot get these two counts from the message itself. They come from the node
    // BeginInteraction has just filled, in the same form as in GetInteractionReplay.
    if (message == WM_LW_INTERACTION_BEGIN) {
      if (const SLWRemoteFeatureNode* node =
              FindInteraction(LowWord(static_cast<uint32_t>(lParam)));
          node != nullptr) {
        record.memberCount = node->members.count;
        record.failedCount = node->qPending;
      }
    } else if (message == WM_LW_AGENT_STARTED && !TopBit(lParam)) {
      // The controller that asked for this start is left out: ReportRemoteRequest sends it its own
      // start record with the request attached, and it would otherwise hear of the agent twice.
      skip = FindControllerOfAgent(Word(lParam));
    }
    const bool report = message == kAgentRegistryMessage;
    ForwardToNciReceivers(this, record, report ? &status : nullptr,
                          report ? static_cast<uint32_t>(sizeof status) : 0, skip);
  }
  lock.Unlock();
  // After the controllers heard of the end, and without the lock: the release takes a while.
  if (partEnded) lwos::ReleaseFreeHeapPages();
  return result;
}

// Queues one notice to the linked controllers except skip. The caller holds the lock, as the list
// is walked here. Returns 1 when each of them took it, otherwise 0.
int ForwardToNciReceivers(SLWNetworkServices* services, const SLWMessageRecord& record,
                          const void* payload, uint32_t payloadSize, SLWOSS_NTH_TCP_NCIR* skip) {
  if (services == nullptr) return 0;
  uint8_t head[sizeof record + sizeof payloadSize];
  std::memcpy(head, &record, sizeof record);
  std::memcpy(head + sizeof record, &payloadSize, sizeof payloadSize);
  const bool withPayload = payload != nullptr && payloadSize > 0;
  SLWArray<uint8_t> data;
  // With a payload the block is the record, a 32-bit payload size and the payload. Without one it
  // ends after the record, and the size field in head is not sent.
  const uint32_t size = withPayload ? static_cast<uint32_t>(sizeof head) + payloadSize
                                    : static_cast<uint32_t>(sizeof record);
  if (withPayload) {
    if (data.Reserve(size, false) != 1) return 0;
    std::memcpy(data.data, head, sizeof head);
    std::memcpy(data.data + sizeof head, payload, payloadSize);
  }
  // A notice whose news the controller reads when it comes replaces its own repeat that still
  // waits for a slow controller.
  const bool reread = IsRereadNotice(static_cast<uint32_t>(record.message),
                                     static_cast<lwos::WPARAM>(record.wParam));
  int all = 1;
  for (SLWOSS_NTH_TCP_NCIR* node = services->controllers.head; node != nullptr; node = node->next) {
    if (node == skip) continue;
    int err = 0;
    if (NciReceiverQueueBack(node, withPayload ? data.data : head, size, reread, &err) !=
        kStatusDone) {
      // The loop goes on after a failure, so one controller whose queue refuses the notice does
      // not keep it from the others.
      all = 0;
    }
  }
  return all;
}

// Queues a record to one controller, with the request in its wire form if there is one. The layout
// is that of ForwardToNciReceivers, the request being the payload. Unlike there, the record does
// not replace a queued repeat, since each answer belongs to its own request. The caller keeps the
// receiver from being freed by holding the lock.
int SendToRemoteCore(SLWOSS_NTH_TCP_NCIR* receiver, const SLWMessageRecord& record,
                     const LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request) {
  uint8_t block[sizeof record + sizeof(uint32_t) + LWRunTimeEnvironement::kWireRequestSize];
  std::memcpy(block, &record, sizeof record);
  uint32_t size = sizeof record;
  if (request != nullptr) {
    const uint32_t wire = LWRunTimeEnvironement::kWireRequestSize;
    std::memcpy(block + sizeof record, &wire, sizeof wire);
    LWRunTimeEnvironement::BehaviourRequestToWire(*request, block + sizeof record + sizeof wire);
    size = sizeof block;
  }
  int err = 0;
  return NciReceiverQueueBack(receiver, block, size, false, &err) == kStatusDone ? 1 : 0;
}

// A reader in the form SetInteractionReader takes, with the core runtime as context. It reads the
// members' types from the data set registered under the interaction's number. Returns 0 or an
// error. It adds to *members and *failed without clearing them, so the caller passes both empty,
// as BeginInteraction does.
int ReadRegisteredInteraction(void* context, int32_t interaction,
                              SLWArray<SLWNetworkServices::SLWRemoteMember>* members,
                              int32_t* failed) {
  auto* runtime = static_cast<SLWCoreRuntime*>(context);
  if (runtime == nullptr || members == nullptr || failed == nullptr) return kErrDataSetBusy;
  LWRunTimeEnvironement::CLWAgent* identity = runtime->frontend.WriterIdentity();
  LWRunTimeEnvironement::CLWDataSet* dataSet = nullptr;
  int error = 0;
  if (runtime->dataSetRegistry.LockById(interaction, identity, false, &dataSet,
                                        GlobalNciParam.tmWaitIntern, &error) != 1 ||
      dataSet == nullptr) {
    return kErrDataSetBusy;
  }
  // Takes over the lock that LockById gave, as none of the returns below releases it itself.
  LWRunTimeEnvironement::SLWDataSetHold hold;
  hold.Adopt(dataSet, identity);
  // A data set of another type, or one without an active subscriber, is answered like one that
  // could not be locked.
  if (dataSet->type != LWRunTimeEnvironement::kDataSetTypeGUIData ||
      !dataSet->HasActiveSubscriber()) {
    return kErrDataSetBusy;
  }
  int32_t notify = 0;
  int32_t count = 0;
  if (dataSet->ReadLocked(identity, LWRunTimeEnvironement::kChannelGuiNotify, &notify) != 1 ||
      notify != LWRunTimeEnvironement::kGuiNotifyOpen) {
    return kErrCopyOrReadFailed;
  }
  dataSet->ReadLocked(identity, LWRunTimeEnvironement::kChannelGuiMemberCount, &count);
  for (int32_t i = 0; i < count; ++i) {
    SLWUMA_GUICtrlData* member = nullptr;
    LWRunTimeEnvironement::SLWGuiMemberAddress address;
    address.index = i;
    address.ppMember = &member;
    SLWNetworkServices::SLWRemoteMember entry;
    if (dataSet->ReadLocked(identity, LWRunTimeEnvironement::kChannelGuiMemberAddress, &address) ==
            1 &&
        member != nullptr) {
      entry.ctrlType = member->type;
    } else {
      // An unreadable member still gets an entry, so that a member's place in the list stays equal
      // to its index. With three members and the second unreadable, three entries are added and
      // *failed goes up by 1.
      entry = {0, 1, ~uint64_t{0}};
      ++*failed;
    }
    if (members->PushBack(entry) != 1) return kErrWindowOrThreadCreateFailed;
  }
  return 0;
}

// Ties the hidden window to its services object. The pointer passed at creation is kept in the
// window's user data, where later messages find it, so the object must outlive the window. Notices
// in the services' range return the result of HandleWindowMessage; the rest, and notices without
// an object, go to the default procedure.
lwos::LRESULT NetworkWatchdogWindowProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                        lwos::LPARAM lParam) {
  if (message == lwos::WM_CREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    auto* services =
        create != nullptr ? static_cast<SLWNetworkServices*>(create->lpCreateParams) : nullptr;
    lwos::SetWindowLongPtr(window, lwos::GWLP_USERDATA, reinterpret_cast<lwos::LONG_PTR>(services));
    if (services != nullptr) services->SetWindow(window);
  } else if (message >= kFirstServicesMessage && message <= kLastServicesMessage) {
    auto* services =
        reinterpret_cast<SLWNetworkServices*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    if (services != nullptr) return services->HandleWindowMessage(window, message, wParam, lParam);
  } else if (message == lwos::WM_DESTROY) {
    auto* services =
        reinterpret_cast<SLWNetworkServices*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    // After this GetWindow returns null, so no one is handed a window that is going away.
    if (services != nullptr) services->SetWindow(nullptr);
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

// --- the device report ------------------------------------------------------------------------

bool SLWNetworkServices::StoreDeviceReport(const std::string& text) {
  // Counts the terminator: "ok" gives 3. The sum is made in 64 bits, so a very long text fails the
  // check below instead of wrapping to a small size. Except in the constructor, the caller holds
  // the exclusive lock.
  const uint64_t size = uint64_t{text.size()} + 1;
  if (size > UINT32_MAX || deviceReport.Reserve(static_cast<uint32_t>(size), false) != 1) {
    // When the text cannot be stored, an empty report takes its place, so a failure does not leave
    // the former report to be read as the new one.
    if (deviceReport.Reserve(1, false) == 1) {
      deviceReport.data[0] = '\0';
      deviceReport.count = 1;
    }
    return false;
  }
  std::memcpy(deviceReport.data, text.c_str(), size);
  deviceReport.count = static_cast<int32_t>(size);
  return true;
}

// Function and context change together under the lock BuildDeviceReport holds while it calls them.
// With a null source a build stores an empty report and fails.
void SLWNetworkServices::SetDeviceReportSource(DeviceReportSource source, void* context) {
  if (initialised != 1) return;
  if (lock.Lock(true, kInfiniteTimeout) != kStatusDone) return;
  reportSource_ = source;
  reportContext_ = context;
  lock.Unlock();
}

// Has the source write a new report and stores it. The source runs with the exclusive lock held,
// so the other users of the lock wait meanwhile, and it must not wait for this lock itself. It
// gets the full time-out, whatever the lock has already used of it.
int SLWNetworkServices::BuildDeviceReport(uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(true, timeout);
  if (locked != kStatusDone) return locked;
  std::string text;
  bool built = false;
  // Running out of memory in the source is caught here, because the exception would otherwise
  // leave the function with the lock still held.
  try {
    built = reportSource_ != nullptr && reportSource_(reportContext_, &text, timeout) == 1;
  } catch (const std::bad_alloc&) {
    built = false;
  }
  // A source that failed midway may have written part of a text, which must not be stored.
  if (!built) text.clear();
  // The store comes first in the condition, so it also runs after a failed build and replaces the
  // old report with an empty one.
  built = StoreDeviceReport(text) && built;
  lock.Unlock();
  return built ? kStatusDone : kStatusFailed;
}

// Copies the last stored report without building a new one; text must not be null. An empty report
// is also a success.
int SLWNetworkServices::GetDeviceReport(std::string* text, uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  const int locked = lock.Lock(false, timeout);
  if (locked != kStatusDone) return locked;
  // The copy may run out of memory; catching that inside the lambda lets the unlock below run in
  // either case.
  const bool copied = [&] {
    try {
      // Copies up to the first zero byte, so a report with one inside would be given only up to
      // there.
      text->assign(deviceReport.count > 0 ? deviceReport.data : "");
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }();
  lock.Unlock();
  return copied ? kStatusDone : kStatusFailed;
}

}  // namespace lw
