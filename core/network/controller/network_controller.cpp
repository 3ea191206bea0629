/*
 * Links this core to other cores over NCI and keeps, for each link, its users, its feature data
 * set and its entry in the published list of remote cores. Requests go out through Exchange, which
 * leaves the answer in the shared reply buffer, so an answer has to be read before the next
 * exchange. Notifications come in the other way: the acceptor started in OnActivate calls
 * NiiReceiveCallback, which writes them as events into the feature data set named after the
 * sender. HandleMessage drives the rest, from the start step, which must come before Connect
 * because it fills clientParam, to the closing of links that ended.
 */
#include "core/network/controller/network_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/server_params.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;
using lw::NciWordAt;

constexpr int32_t kLinkWrite = 2;
constexpr int32_t kMessageStepBack = 24;
constexpr int32_t kMessageClientUnlinked = 50;
constexpr int32_t kMessageClientEnded = 62;
constexpr int32_t kMessagePeerRefused = 59;
constexpr int32_t kMessagePeerLinked = 60;
constexpr int32_t kMessagePeerLost = 61;
// A child that ends with this code makes HandleMessage run the start step again, provided the
// controller has started; other codes that reach that test end in a failure.
constexpr int32_t kExitUserWentBack = 86;
constexpr int32_t kErrClientLinksRefused = 49;
constexpr uint32_t kTopBit = 0x80000000u;

// The request control data's init buffer: {command, name, result, argument, list count}.

// The name of a remote core's feature data set; false when it does not fit.
bool FeatureName(const char* core, char (&name)[kEntityNameSize]) {
  // The name may fill its field without a terminator, so its length is capped here and the copy
  // below goes by that length.
  const size_t length = strnlen(core, lw::kRemoteCoreNameLength);
  const size_t suffix = std::strlen(kRemoteCoreFeatureSuffix);
  // Equality is refused too, because the terminator needs one more byte. The name is then left
  // empty, so a caller that ignores the result looks up an empty name and not a cut one.
  if (length + suffix >= sizeof name) {
    name[0] = '\0';
    return false;
  }
  std::memcpy(name, core, length);
  std::memcpy(name + length, kRemoteCoreFeatureSuffix, suffix + 1);
  return true;
}

}  // namespace

// --- the wire readers --------------------------------------------------------------------------

bool ReadNciAnswerList(const uint8_t* answer, uint32_t size, uint32_t recordSize, uint32_t* count) {
  *count = 0;
  // A bare head is how a core with nothing to list answers, so an answer too short for the count
  // word is an empty list and not an error.
  if (answer == nullptr || size < lw::kNciHeaderSize + 4) return true;
  const auto announced = static_cast<uint32_t>(NciWordAt(answer + lw::kNciHeaderSize));
  // Computed in 64 bits because the announced count comes from the peer: 0x10000000 records of 16
  // bytes would wrap to 0 in 32 bits and pass the size test. Bytes beyond the announced records
  // are tolerated.
  const uint64_t needed = uint64_t{lw::kNciHeaderSize} + 4 + uint64_t{announced} * recordSize;
  if (announced > 0 && (recordSize == 0 || needed > size)) return false;
  *count = announced;
  return true;
}

// The same two parameters are packed differently for each message code, so the code has to be read
// first. An unknown code gives false with nothing but the code set in the event; the callers here
// do not test the result and pass such an event on.
bool RemoteCoreEventFromRecord(const lw::SLWMessageRecord& record, SLWRemoteCoreEvent* event) {
  *event = SLWRemoteCoreEvent{};
  event->code = record.message;
  const auto w = static_cast<uint32_t>(record.wParam);
  const auto l = static_cast<uint32_t>(record.lParam);
  switch (record.message) {
    case kFeatureInteractionBegin:
      event->type = record.wParam;
      // Two 16-bit numbers share lParam: 0x00030005 gives agent number 3 and number 5.
      event->agentNumber = static_cast<int32_t>(l >> 16);
      event->number = static_cast<int32_t>(l & 0xFFFFu);
      event->count = record.memberCount;
      event->pendingCount = record.failedCount;
      return true;
    case kFeatureMemberChanged:
      // Here wParam is the packed one: 0x00020007 gives type 2 and member 7.
      event->type = static_cast<int32_t>(w >> 16);
      event->member = static_cast<int32_t>(w & 0xFFFFu);
      event->number = record.lParam;
      return true;
    case kFeatureInteractionEnd:
      event->type = record.wParam;
      event->number = record.lParam;
      return true;
    case kFeatureAgentStarted:
      event->type = static_cast<int32_t>(w & 0xFFFFu);
      event->agentNumber = record.lParam;
      // Anything above the low 16 bits of wParam counts as the flag: 0x00010004 is type 4 with the
      // flag set, 0x00000004 is type 4 without it.
      event->flag = w >= 0x10000u ? 1 : 0;
      return true;
    case kFeatureAgentEnded:
    case kFeatureAgentState1:
    case kFeatureAgentState2:
    case kFeatureAgentState3:
    case kFeatureAgentReport:
      // wParam holds a type only when the top bit of lParam is set; otherwise the type is given as
      // -1, for unknown. The agent number is taken over with that bit still in it.
      event->type = (l & kTopBit) != 0 ? record.wParam : -1;
      event->agentNumber = record.lParam;
      return true;
    case kFeatureRequest:
    case kFeatureRequestWithPayload:
      event->values[0] = record.wParam;
      event->values[1] = record.lParam;
      return true;
    default:
      return false;
  }
}

// Accepts two shapes: exactly head and record, or head, record, length word and payload. On
// success the payload pointer points into the message itself, so the message must outlive its use;
// it stays null for the short shape and on failure.
int ParseNiiNotification(const uint8_t* message, uint32_t size, SLWRemoteCoreEvent* event,
                         const uint8_t** payload, uint32_t* payloadSize) {
  *payload = nullptr;
  *payloadSize = 0;
  if (message == nullptr) return kNetCtrlErrMissing;
  // Sizes between the two shapes are refused, as such a message has bytes behind its record but no
  // whole length word.
  if (size != kNiiRecordMessageSize && size < kNiiPayloadMessageSize) return kNetCtrlErrMissing;
  lw::SLWMessageRecord record;
  std::memcpy(&record, message + lw::kNciHeaderSize, sizeof record);
  RemoteCoreEventFromRecord(record, event);
  if (size == kNiiRecordMessageSize) return 0;
  const auto length = static_cast<uint32_t>(NciWordAt(message + kNiiRecordMessageSize));
  // The announced length must match the rest of the message exactly, neither more nor less. The
  // subtraction cannot wrap, since smaller sizes have already been turned away.
  if (length != size - kNiiPayloadMessageSize) return kNetCtrlErrMissing;
  *payload = message + kNiiPayloadMessageSize;
  *payloadSize = length;
  return 0;
}

// The caller must hold the feature data set locked for writing as writer. The message is parsed
// before the data set is looked at, so a malformed one is reported as such and nothing of it is
// written.
int WriteNiiNotification(CLWDataSet* feature, CLWAgent* writer, const uint8_t* message,
                         uint32_t size) {
  SLWRemoteCoreEvent event;
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
  const int parsed = ParseNiiNotification(message, size, &event, &payload, &length);
  if (parsed != 0) return parsed;
  if (feature == nullptr) return kNetCtrlErrMissing;
  if (size == kNiiRecordMessageSize) {
    return feature->WriteLocked(writer, kChannelFeatureEvent, &event) == 1 ? 0
                                                                           : kNetCtrlErrNotWritten;
  }
  // The channel takes a single address, so head and payload go in as one block, the payload
  // directly behind the head, and payloadSize in the head tells how long it is.
  std::vector<uint8_t> block;
  try {
    block.resize(sizeof(SLWRemoteCoreEventPayload) + length);
  } catch (const std::bad_alloc&) {
    return kNetCtrlErrNotWritten;
  }
  SLWRemoteCoreEventPayload head;
  head.event = event;
  head.payloadSize = length;
  std::memcpy(block.data(), &head, sizeof head);
  if (length != 0) std::memcpy(block.data() + sizeof head, payload, length);
  return feature->WriteLocked(writer, kChannelFeatureEventWithPayload, block.data()) == 1
             ? 0
             : kNetCtrlErrNotWritten;
}

namespace {

// A start the linked core refused (its report of a create or export as done with the refusal) is
// answered to the agent here that asked for it, as a failed forward: that agent waits for the
// start's report otherwise.
void AnswerRefusedStart(CLWSA_NetworkController* controller, const char* core,
                        const uint8_t* message, uint32_t size, uint32_t timeout) {
  SLWRemoteCoreEvent event;
  const uint8_t* payload = nullptr;
  uint32_t length = 0;
  // The length is tested before the payload is read as a wire request, so a payload too short to
  // hold one is dropped here. A report whose first value is 1 is left alone as well.
  if (ParseNiiNotification(message, size, &event, &payload, &length) != 0 ||
      (event.code != kFeatureRequest && event.code != kFeatureRequestWithPayload) ||
      length < kWireRequestSize || event.values[0] == 1) {
    return;
  }
  const SLWUMA_BehaviourRequest request = BehaviourRequestFromWire(payload);
  if ((request.category != 2 && request.category != 20) || request.result != lw::kErrStartFailed ||
      request.idRequester < 0) {
    return;
  }
  int err = 0;
  // The requester may have ended while the remote core worked on the start; then nobody waits and
  // nothing is queued.
  CLWAgent* requester = controller->core->agentRegistry.FindById(request.idRequester, timeout, &err);
  if (requester == nullptr) return;
  auto* answer = new (std::nothrow) lw::SLWNetCtrlRequest();
  if (answer == nullptr) return;
  answer->command = kNetCtrlForwardRequest;
  answer->bWantsResult = 1;
  answer->error = lw::kErrStartFailed;
  answer->pRequester = requester;
  // Ties the answer to this life of the agent. A life number of 0 means the agent is no longer
  // there to be answered, and the queue is then not even locked.
  answer->requesterLife = CLWAgent::LifeNumberOf(requester);
  std::snprintf(answer->remoteCore, sizeof answer->remoteCore, "%s", core);
  CLWDataSet* config = nullptr;
  if (answer->requesterLife != 0 &&
      controller->core->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, controller, true,
                                                   &config, timeout, &err) == 1) {
    // The queue takes the node over and clears the pointer; it refuses an ended requester's.
    const bool written = config->WriteLocked(controller, kChannelNetReply, &answer) == 1;
    CLWDataSet::UnlockAndNotify(controller, config, nullptr, written);
  }
  // The pointer is null once the queue has taken the answer, so this frees it only when it was not
  // queued.
  delete answer;
}

}  // namespace

// Takes one notification and leaves a reply header in the context on each path past the null test,
// so the sending core learns the status of a message that was refused too. The close flag is set
// before anything can fail.
int NiiReceiveCallback(int* closeFlag, lw::SLWNetConnContext* context) {
  if (closeFlag != nullptr) *closeFlag = 1;
  if (context == nullptr) return 0;
  auto* controller = static_cast<CLWSA_NetworkController*>(context->owner);
  const char* own = context->hostText != nullptr ? context->hostText : "";
  lw::SLWArray<uint8_t>& message = context->scratch;
  int err = 0;
  lw::SLWNciHeader header;
  if (lw::ReceiveNciMessage(&message, context->ioTimeout, context->socket, 1, context->buffer,
                            context->bufferSize, &err, context->ioTimeout) != 1 ||
      !lw::ReadNciHeader(message, &header)) {
    message.Reserve(0, false);
    // Without a readable head there is no code or request id to give back, so the reply carries a
    // fixed code and id 0.
    lw::BuildNciReplyHeader(&context->reply, own, lw::kNciListOutputDevices, 0, kNetCtrlErrReceive);
    return 1;
  }
  const auto size = static_cast<uint32_t>(message.count);
  int status = 0;
  // On this side a notification travels under the code that ends a link on an outgoing one; other
  // codes are refused.
  if (header.code != lw::kNciEndOfLink) {
    status = kNetCtrlErrUnknownCommand;
  } else if (size != kNiiRecordMessageSize && size < kNiiPayloadMessageSize) {
    status = kNetCtrlErrMissing;
  } else if (controller == nullptr || controller->core == nullptr) {
    status = kNetCtrlErrNoDataSet;
  } else {
    // The sender's name chooses the data set, so it is terminated before it is used as a string. A
    // core without a link here has no feature data set, and its notification is refused.
    header.sender[sizeof header.sender - 1] = '\0';
    char name[kEntityNameSize];
    FeatureName(header.sender, name);
    CLWDataSet* feature = nullptr;
    int lockError = 0;
    const int locked = controller->core->dataSetRegistry.LockByName(
        name, controller, true, &feature, context->lockTimeout, &lockError);
    if (locked == 1 && feature != nullptr) {
      status = WriteNiiNotification(feature, controller, message.data, size);
      CLWDataSet::UnlockAndNotify(controller, feature, nullptr, status == 0);
      // Done only after the feature data set is unlocked, because answering locks the network
      // config data set; that way the two locks are not held at once.
      if (status == 0) {
        AnswerRefusedStart(controller, header.sender, message.data, size, context->lockTimeout);
      }
    } else {
      // A failed lock that left no error number means that no data set has this name; with a
      // number, it exists but could not be had in time or at all.
      status = lockError == 0 ? kNetCtrlErrNoDataSet : kNetCtrlErrNotLockable;
    }
  }
  message.Reserve(0, false);
  lw::BuildNciReplyHeader(&context->reply, own, header.code, header.requestId, status);
  return 1;
}

// --- life --------------------------------------------------------------------------------------

CLWSA_NetworkController::CLWSA_NetworkController() {
  type = kNetworkControllerAgentType;
  ownParamType = CLWSAP_NetworkController::kType;
  reply.Init();
}

// An acceptor still running has this object as its owner and would call back into it, so it is
// stopped before the members go.
CLWSA_NetworkController::~CLWSA_NetworkController() {
  if (nii != nullptr) {
    int err = 0;
    nii->Stop(lw::GlobalNciParam.tmWaitIntern, &err);
  }
  lw::FreeGUICtrlData(&controlData);
  remoteCores.Clear();
}

CLWAgent* CLWSA_NetworkController::Make() {
  return new (std::nothrow) CLWSA_NetworkController;
}

int CLWSA_NetworkController::OnHalt(uint32_t) {
  return OnRelease();
}

int CLWSA_NetworkController::OnRelease() {
  pOwnLink = pConfigLink = nullptr;
  pRelayLink = nullptr;
  relay = nullptr;
  bRelayEngaged = 0;
  lw::FreeGUICtrlData(&controlData);
  reply.Reserve(0, false);
  linkCounter = 0;
  uidCore = -1;
  nciHost[0] = '\0';
  return 1;
}

int CLWSA_NetworkController::OnCreate(CLWParam* param) {
  auto* own = AcceptParam<CLWSAP_NetworkController>(param);
  if (own == nullptr) return -1;
  // Takes the data set over: it is deleted on each failure up to the connect, and belongs to links
  // after that. A null one, from a failed allocation, is refused first.
  auto make = [&](CLWDataSet* dataSet, const char* setName, CLWInterOb** link) {
    if (dataSet == nullptr) return RefuseParam(*param, kNetCtrlErrNotCreated);
    CLWDataSetCreateParam dataParam;
    if (InitDataSetParam(setName, &dataParam, this) != 1) {
      delete dataSet;
      return RefuseParam(*param, kNetCtrlErrMissing);
    }
    int error = 0;
    if (dataSet->Create(&dataParam) != 1) {
      delete dataSet;
      return RefuseParam(*param, kNetCtrlErrNotCreated);
    }
    // Nothing else may connect between this call and the reading of the tail below, which is taken
    // to be the link just made.
    if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
      delete dataSet;
      return RefuseParam(*param, error);
    }
    *link = links.links.tail;
    return 1;
  };
  if (make(new (std::nothrow) CLWDS_NetworkController(), name, &pOwnLink) != 1) return -1;
  if (make(new (std::nothrow) CLWDS_NetworkConfig(), kDataSetNameNetworkConfig, &pConfigLink) !=
      1) {
    // Creation leaves both data sets or neither, so the first one goes again when the second
    // fails.
    links.DestroyDataSet(pOwnLink->pDataSet->entityId, timeout, nullptr);
    pOwnLink = nullptr;
    return -1;
  }
  fCreateFlags = own->fFlags;
  return 1;
}

int CLWSA_NetworkController::OnStart(int*) {
  // Runs in cycles: the first one is the start step.
  cycle.flags |= 1u;
  return 1;
}

// Gathers the addresses and starts the acceptor for notifications. The clients' side is not
// prepared here but in StartStep, so a controller that is activated can be notified before it can
// connect.
int CLWSA_NetworkController::OnActivate(int* error) {
  uidCore = lw::GlobalNciParam.uidCore;
  if (uidCore < 0 || core == nullptr) return Fail(error, kNetCtrlErrTooShort, -1);
  int err = 0;
  // The acceptor below and the outgoing links of StartStep both use this address, so activation
  // fails without it.
  if (core->networkServices.GetServerAddress(lw::ELWServerKind::kNci, nciHost, sizeof nciHost, &err,
                                             lw::GlobalNciParam.tmWaitIntern) != 1 ||
      nciHost[0] == '\0') {
    return Fail(error, kNetCtrlErrNoFeature, -1);
  }
  // The result is not tested: a core without a frontend window activates all the same.
  core->frontend.GetFrontendWindow(&frontendWindow, &err, timeout);
  int32_t niiPort = 0;
  if (core->networkServices.GetNiiPort(&niiPort, &err, lw::GlobalNciParam.tmWaitIntern) != 1 ||
      niiPort <= 0) {
    return Fail(error, kNetCtrlErrNoFeature, -1);
  }
  nii.reset(new (std::nothrow) lw::SLWOSS_NTH_TCP_Acceptor());
  if (nii == nullptr) return Fail(error, kNetCtrlErrMemory, -1);
  lw::SLWNetHandlerParam record = lw::SLWNetHandlerParam::TcpAcceptorDefaults();
  std::memcpy(record.hostName, nciHost, sizeof record.hostName);
  record.uidCore = uidCore;
  record.port = static_cast<uint16_t>(niiPort);
  record.tmWaitForNTH = lw::GlobalNciParam.tmWaitIntern;
  record.tmWaitIO = lw::GlobalNciParam.tmWaitNetwork;
  record.tmWaitForCore = lw::GlobalNciParam.tmWaitForCore;
  record.tmWaitCoreReply = lw::GlobalNciParam.tmCyclicWait;
  record.qRecvBuffer = static_cast<int32_t>(lw::GlobalNciParam.qRecvBuffer);
  // NiiReceiveCallback gets this pointer back untyped and casts it to the controller, so it has to
  // be the address of this very object and not of one of its bases.
  record.pOwner = this;
  record.pConnCallback = reinterpret_cast<void*>(&NiiReceiveCallback);
  if (nii->Start(&record, &err) != 1) {
    nii.reset();
    return Fail(error, err, -1);
  }
  return 1;
}

// The acceptor is stopped before the links are closed, so no notification is being written into a
// feature data set that CloseLink destroys. The loop over the links ends because CloseLink takes
// each one out of vLinks.
int CLWSA_NetworkController::OnDeactivate(int*) {
  ReleaseRelay();
  if (nii != nullptr) {
    int err = 0;
    nii->Stop(lw::GlobalNciParam.tmWaitIntern, &err);
    nii.reset();
  }
  while (!vLinks.empty()) CloseLink(vLinks.back().get(), true, lw::GlobalNciParam.tmWaitIntern);
  nciHost[0] = '\0';
  return 1;
}

// Only notes an ended client of a type from 11 to 27; its uses of the links are taken back later,
// when HandleMessage gets kMessageClientEnded. The relay is dealt with at once.
int CLWSA_NetworkController::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent != nullptr && agent == relay) {
    ReleaseRelay();
    return -1;
  }
  if (agent != nullptr && agent->type >= 11 && agent->type <= 27) pEndedClient = agent;
  return 1;
}

// Refuses each client link, whether the start step has run or not; the step only decides if
// keepValue is cleared.
int CLWSA_NetworkController::OnClientLinkRequest(int32_t* keepValue, int32_t, int* error) {
  if (keepValue != nullptr && LoadStep() > 0) *keepValue = 0;
  return Fail(error, kErrClientLinksRefused, -1);
}

int CLWSA_NetworkController::OnClientLinked(int32_t, int32_t) {
  return -1;
}

int CLWSA_NetworkController::OnClientUnlinked(int32_t, int32_t) {
  // The step back is posted and not done here, so it happens in HandleMessage like the other
  // changes of step. Before the start step there is nothing to step back from.
  if (LoadStep() > 0) {
    int error = 0;
    PostMessage(this, kMessageClientUnlinked, 0, &error, 0);
  }
  return 1;
}

// Runs in the first cycle and again when a child ends with kExitUserWentBack, so it must be
// repeatable: it refills clientParam from the current parameters and replaces the control data.
int CLWSA_NetworkController::StartStep() {
  reply.count = 0;
  ++startCount;
  clientParam = lw::SLWNetHandlerParam::TcpConnectorDefaults();
  clientParam.uidCore = uidCore;
  std::memcpy(clientParam.hostName, nciHost, sizeof clientParam.hostName);
  // Connect sets only the peer host in this record, so the remote cores are reached at this one
  // port number.
  clientParam.port = lw::GlobalNciParam.port;
  clientParam.pOwner = this;
  clientParam.pOwnerAgent = this;
  clientParam.tmWaitForNTH = lw::GlobalNciParam.tmWaitIntern;
  clientParam.tmWaitIO = lw::GlobalNciParam.tmWaitNetwork;
  clientParam.tmWaitForCore = lw::GlobalNciParam.tmWaitForCore;
  clientParam.tmWaitCoreReply = lw::GlobalNciParam.tmCyclicWait;
  clientParam.qRecvBuffer = static_cast<int32_t>(lw::GlobalNciParam.qRecvBuffer);

  // A repeated start still has the buffer of the last one, which is freed before a new one is
  // created.
  lw::FreeGUICtrlData(&controlData);
  SLWNetCtrlGuiRequest init;
  if (lw::CreateGUICtrlInitBuffer(&controlData, 28, &init, sizeof init) != 1) return -1;
  if (pOwnLink == nullptr || pOwnLink->Lock(kLinkWrite, timeout) != 1) return -1;
  // A failed write must not wake the followers of the data set, so the notice that unlocking would
  // send is dropped.
  if (pOwnLink->Write(kChannelNetControlData, &controlData) != 1) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  if (pRelayLink == nullptr || bRelayEngaged != 0) return 1;
  return EngageRelay();
}

// Step 0 means the start step is still to be done, step 1 that the controller is ready, and higher
// steps fall back to 1. A new cycle does only the start step, and once that is done it does
// nothing.
int CLWSA_NetworkController::HandleMessage(int* error, int32_t*, int32_t newCycle, int32_t code,
                                           intptr_t parameter) {
  if (newCycle != 0) {
    if (LoadStep() != 0) return 1;
    if (StartStep() != 1) return -1;
    SetStep(1);
    return 1;
  }
  switch (code) {
    case kMessageStepBack:
    case kMessageClientUnlinked:
      if (LoadStep() > 1) SetStep(1);
      return 1;
    // Past step 1 a child's end just brings the controller back to step 1, whatever its exit code.
    // At step 0 or 1 the exit code decides, as it does for a failed process.
    case kReportProcessEnded:
      if (LoadStep() > 1) {
        SetStep(1);
        return 1;
      }
      [[fallthrough]];
    case kReportProcessFailed: {
      auto* child = reinterpret_cast<CLWAgent*>(parameter);
      const int32_t end = child != nullptr ? child->exitCode : 0;
      if (LoadStep() > 0 && end == kExitUserWentBack) {
        // Set back before the start step is repeated, so that a failure in it leaves the
        // controller as not started.
        SetStep(0);
        if (StartStep() != 1) return -1;
        SetStep(1);
        return 1;
      }
      return Fail(error, end, -1);
    }
    case kReportProcessException:
      return Fail(error, kNetCtrlErrLinkedAgentThrew, -1);
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // Only a link that comes locked, and is no trigger, needs work here. The relay's goes to
      // ServeGuiRequest; any other is unlocked unread, since it would stay locked otherwise.
      if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
      if (link == pRelayLink) return ServeGuiRequest(link, error);
      link->Unlock();
      return 1;
    }
    case kMessagePeerRefused:
    case kMessagePeerLinked:
    case kMessagePeerLost:
      bWaiting = 0;
      return 1;
    case kMessageClientEnded:
      if (pEndedClient != nullptr) {
        CLWAgent* ended = pEndedClient;
        pEndedClient = nullptr;
        std::vector<std::string> names;
        // The names are copied first because Disconnect may close a link and erase it from vLinks,
        // which would break a loop over vLinks itself. Links the agent does not use just give an
        // error that is ignored.
        for (const auto& link : vLinks) names.emplace_back(link->name);
        for (const std::string& linkName : names) {
          int ignored = 0;
          Disconnect(linkName.c_str(), ended, &ignored);
        }
        if (pConfigLink != nullptr && pConfigLink->Lock(kLinkWrite, timeout) == 1) {
          pConfigLink->Write(kChannelDropAgent, ended);
          pConfigLink->DiscardNotify();
          pConfigLink->Unlock();
        }
      }
      return 1;
    case lw::kNciLinkEndedMessage: {
      // The parameter is only compared with the addresses of the links held, not followed, so a
      // message about a link closed in the meantime finds nothing and does no harm.
      SLWNetControllerLink* link = FindLinkOf(reinterpret_cast<const void*>(parameter));
      // A link that runs again under the same address is not the one that ended.
      if (link != nullptr && lw::IsHandlerRunning(&link->link, timeout) != 1) {
        // No goodbye is sent, because the handler that would carry it no longer runs.
        CloseLink(link, false, lw::GlobalNciParam.tmWaitIntern);
      }
      return 1;
    }
    case AM_NETQUEUE:
      return ServeQueue();
    case AM_FEATURE_EVENT: {
      int ignored = 0;
      ProcessNotices(static_cast<int32_t>(parameter), &ignored);
      return 1;
    }
    case AM_GUIDATA_CHANGED: {
      int ignored = 0;
      RelayAnswers(static_cast<int32_t>(parameter), &ignored);
      return 1;
    }
    default:
      return 1;
  }
}

// --- links ---------------------------------------------------------------------------------------

SLWNetControllerLink* CLWSA_NetworkController::FindLink(const char* linkName) const {
  if (linkName == nullptr) return nullptr;
  for (const auto& link : vLinks) {
    if (std::strncmp(link->name, linkName, sizeof link->name) == 0) return link.get();
  }
  return nullptr;
}

SLWNetControllerLink* CLWSA_NetworkController::FindLinkOf(const void* clientLink) const {
  for (const auto& link : vLinks) {
    if (&link->link == clientLink) return link.get();
  }
  return nullptr;
}

// Sends one request and succeeds only if a whole head came back with status 0. A nonzero status of
// the remote core is handed to the caller as the error, in the same way as a local failure.
int CLWSA_NetworkController::Exchange(SLWNetControllerLink* link, int32_t code, const void* payload,
                                      uint32_t size, int* error) {
  // Emptied first, so that an earlier answer cannot be taken for this one.
  reply.count = 0;
  int err = 0;
  const int result = lw::NciClientRequest(&link->link, &reply, code, payload, size, &err);
  // The request can count as done although no reply came; callers go on to read the reply, so that
  // is a failure here.
  if (result == 1 && err == lw::kNciErrNoReply) return Fail(error, kNetCtrlErrShortAnswer, -1);
  // A failure that brings no number of its own gets one, so that a caller does not see -1 together
  // with error 0.
  if (result != 1) return Fail(error, err != 0 ? err : kNetCtrlErrReceive, -1);
  if (reply.count < static_cast<int32_t>(lw::kNciHeaderSize)) {
    return Fail(error, kNetCtrlErrShortAnswer, -1);
  }
  const int32_t status = NciWordAt(reply.data + 16);
  if (status != 0) return Fail(error, status, -1);
  return Fail(error, 0, 1);
}

int CLWSA_NetworkController::CreateFeatureDataSet(SLWNetControllerLink* link, int* error) {
  char setName[kEntityNameSize];
  if (!FeatureName(link->name, setName)) return Fail(error, kNetCtrlErrNameNotSet, -1);
  auto* feature = new (std::nothrow) CLWDS_RemoteCoreFeature();
  if (feature == nullptr) return Fail(error, kNetCtrlErrNotCreated, -1);
  CLWDataSetCreateParam dataParam;
  if (InitDataSetParam(setName, &dataParam, this) != 1) {
    delete feature;
    return Fail(error, kNetCtrlErrNameNotSet, -1);
  }
  if (feature->Create(&dataParam) != 1) {
    delete feature;
    return Fail(error, kNetCtrlErrNotCreated, -1);
  }
  int err = 0;
  if (links.Connect(&err, feature, nullptr, kLinkPlain) != 1) {
    delete feature;
    return Fail(error, kNetCtrlErrNotAdded, -1);
  }
  // Set before the names are registered: if that fails, undo in Connect finds the data set through
  // this pointer and destroys it, as links already holds it.
  link->feature = feature;
  if (links.RegisterOwnDataSets(&err) != 1) return Fail(error, kNetCtrlErrNameNotSet, -1);
  return Fail(error, 0, 1);
}

// Needs the feature data set to exist, since processes and interactions are written into it as
// events, while devices go into info. After a failure info may be partly filled, and Connect
// throws it away.
int CLWSA_NetworkController::FillRemoteCore(SLWNetControllerLink* link, lw::SLWRemoteCoreInfo* info,
                                            int* error) {
  for (int32_t code : {lw::kNciListOutputDevices, lw::kNciListInputDevices}) {
    if (Exchange(link, code, nullptr, 0, error) != 1) return -1;
    uint32_t count = 0;
    // Once this passes, the count fits the reply, so the copies below stay inside it.
    if (!ReadNciAnswerList(reply.data, static_cast<uint32_t>(reply.count), kNciDeviceRecordSize,
                           &count)) {
      return Fail(error, kNetCtrlErrBadParam, -1);
    }
    lw::SLWDeviceInfoList& list = code == lw::kNciListOutputDevices ? info->outputs : info->inputs;
    try {
      if (count > 0 && list.Reserve(count, false) != 1) return Fail(error, kNetCtrlErrMemory, -1);
    } catch (const std::bad_alloc&) {
      return Fail(error, kNetCtrlErrMemory, -1);
    }
    for (uint32_t i = 0; i < count; ++i) {
      std::memcpy(&list.data[i], reply.data + lw::kNciHeaderSize + 4 + i * kNciDeviceRecordSize,
                  kNciDeviceRecordSize);
    }
    list.count = static_cast<int32_t>(count);
  }
  // The remote core's running processes first, then its open interactions.
  SLWDataSetHold hold;
  for (int32_t code : {lw::kNciListProcesses, lw::kNciListInteractions}) {
    if (Exchange(link, code, nullptr, 0, error) != 1) return -1;
    uint32_t count = 0;
    if (!ReadNciAnswerList(reply.data, static_cast<uint32_t>(reply.count), kNciMessageRecordSize,
                           &count)) {
      return Fail(error, kNetCtrlErrBadParam, -1);
    }
    // Locked at the first of the two lists and held until the return. A notification from the same
    // core needs this lock too, so it cannot slip in between the lists and be overtaken by older
    // state.
    if (!hold.IsHeld() && hold.Lock(link->feature, true, this, timeout) != 1) {
      return Fail(error, kNetCtrlErrNotLockable, -1);
    }
    for (uint32_t i = 0; i < count; ++i) {
      lw::SLWMessageRecord record;
      std::memcpy(&record, reply.data + lw::kNciHeaderSize + 4 + i * kNciMessageRecordSize,
                  sizeof record);
      SLWRemoteCoreEvent event;
      RemoteCoreEventFromRecord(record, &event);
      // The same channel that notifications without payload use, so followers see what was already
      // running as if it had just been reported.
      if (link->feature->WriteLocked(this, kChannelFeatureEvent, &event) != 1) {
        return Fail(error, kNetCtrlErrNotWritten, -1);
      }
    }
  }
  return Fail(error, 0, 1);
}

// To be called after each change of remoteCores. Connect and CloseLink ignore the result: a list
// that could not be published does not undo the link's opening or closing.
int CLWSA_NetworkController::PublishRemoteCores() {
  remoteCores.bChanged = 1;
  if (pOwnLink == nullptr || pOwnLink->Lock(kLinkWrite, timeout) != 1) return -1;
  const lw::SLWRemoteCoreList* list = &remoteCores;
  const int written = pOwnLink->Write(kChannelRemoteCoreListAddress, &list);
  if (written != 1) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  return written == 1 ? 1 : -1;
}

// The first requester opens the link and later ones only join it. Opening goes hello, feature data
// set, lists, and only a link that got through all of them enters vLinks and the published list.
int CLWSA_NetworkController::Connect(const char* coreName, CLWAgent* requester, int* error) {
  if (coreName == nullptr || coreName[0] == '\0' || requester == nullptr) {
    return Fail(error, kNetCtrlErrMissing, -1);
  }
  if (SLWNetControllerLink* link = FindLink(coreName)) {
    // An agent is a user at most once, so a single Disconnect is enough to take it off.
    if (std::find(link->users.begin(), link->users.end(), requester) != link->users.end()) {
      return Fail(error, kNetCtrlErrAlreadyUser, -1);
    }
    try {
      link->users.push_back({requester, CLWAgent::LifeNumberOf(requester)});
    } catch (const std::bad_alloc&) {
      return Fail(error, kNetCtrlErrMemory, -1);
    }
    return Fail(error, 0, 1);
  }
  std::unique_ptr<SLWNetControllerLink> link(new (std::nothrow) SLWNetControllerLink());
  if (link == nullptr) return Fail(error, kNetCtrlErrNoRecord, -1);
  std::snprintf(link->name, sizeof link->name, "%s", coreName);
  try {
    // The user is entered before the link starts, so running out of memory here leaves nothing to
    // take back.
    link->users.push_back({requester, CLWAgent::LifeNumberOf(requester)});
  } catch (const std::bad_alloc&) {
    return Fail(error, kNetCtrlErrMemory, -1);
  }
  std::snprintf(clientParam.peerHost, sizeof clientParam.peerHost, "%s", coreName);
  int err = 0;
  if (link->link.Start(&clientParam, &err) != 1) return Fail(error, err, -1);
  std::unique_ptr<lw::SLWRemoteCoreInfo> info;
  // Takes back a half-opened link: the goodbye goes first, while the connection still stands, and
  // the stop comes last. Errors on the way are dropped, so the caller gets the cause that was
  // passed in.
  auto undo = [&](int e) {
    int ignored = 0;
    Exchange(link.get(), lw::kNciEndOfLink, nullptr, 0, &ignored);
    if (link->feature != nullptr) links.DestroyDataSet(link->feature->entityId, timeout, nullptr);
    link->link.Stop(lw::GlobalNciParam.tmWaitIntern, &ignored);
    return Fail(error, e, -1);
  };
  uint8_t hello[lw::kNciHelloPayloadSize];
  lw::WriteNciHelloPayload(hello);
  if (Exchange(link.get(), lw::kNciHello, hello, sizeof hello, &err) != 1) return undo(err);
  if (CreateFeatureDataSet(link.get(), &err) != 1) return undo(err);
  info.reset(new (std::nothrow) lw::SLWRemoteCoreInfo());
  if (info == nullptr) return undo(kNetCtrlErrNoRecord);
  if (FillRemoteCore(link.get(), info.get(), &err) != 1) return undo(err);
  info->bConnected = 1;
  std::memcpy(info->name, link->name, sizeof info->name);
  link->link.ownerFeatureDataSet = link->feature;
  if (++linkCounter <= 0) linkCounter = 1;
  link->number = linkCounter;
  link->link.ownerLink = link->number;
  // The last step that can fail. The link is complete by now because the move empties the pointer;
  // if the vector cannot grow, the move has not happened and undo still has the link.
  try {
    vLinks.push_back(std::move(link));
  } catch (const std::bad_alloc&) {
    return undo(kNetCtrlErrMemory);
  }
  remoteCores.cores.PushBack(info.release());
  PublishRemoteCores();
  return Fail(error, 0, 1);
}

// An unknown core and an agent that is not among the link's users give the same error.
int CLWSA_NetworkController::Disconnect(const char* coreName, CLWAgent* requester, int* error) {
  if (coreName == nullptr || coreName[0] == '\0') return Fail(error, kNetCtrlErrMissing, -1);
  SLWNetControllerLink* link = FindLink(coreName);
  if (link == nullptr) return Fail(error, kNetCtrlErrNoLink, -1);
  auto found = std::find(link->users.begin(), link->users.end(), requester);
  if (found == link->users.end()) return Fail(error, kNetCtrlErrNoLink, -1);
  link->users.erase(found);
  // The last user's leaving closes the link and destroys it, so the pointer must not be used after
  // this.
  if (link->users.empty()) CloseLink(link, true, lw::GlobalNciParam.tmWaitIntern);
  return Fail(error, 0, 1);
}

void CLWSA_NetworkController::DropEndedUsers() {
  std::vector<std::string> unused;
  for (const auto& link : vLinks) {
    std::erase_if(link->users, [](const SLWNetLinkUser& user) {
      // Comparing life numbers, and not only pointers, also catches a new agent that was created
      // at the address of the ended one.
      return CLWAgent::LifeNumberOf(user.agent) != user.life;
    });
    if (link->users.empty()) unused.emplace_back(link->name);
  }
  // Closing waits for this second pass, since CloseLink erases from the vector the first pass
  // walks over. Each link is looked up again by name.
  for (const std::string& name : unused) {
    if (SLWNetControllerLink* link = FindLink(name.c_str())) {
      CloseLink(link, true, lw::GlobalNciParam.tmWaitIntern);
    }
  }
}

// Frees the link, so the caller's pointer is dead afterwards. The handler is stopped before
// mirrors and data set go, and EndMirror has to take its mirror off the list for that loop to end.
void CLWSA_NetworkController::CloseLink(SLWNetControllerLink* link, bool goodbye,
                                        uint32_t stopTimeout) {
  int ignored = 0;
  if (goodbye) Exchange(link, lw::kNciEndOfLink, nullptr, 0, &ignored);
  link->link.Stop(stopTimeout, &ignored);
  while (!link->mirrors.empty()) EndMirror(link, link->mirrors.back().header.remoteInteraction);
  if (link->feature != nullptr) {
    {
      // The agents that follow the remote core hear that it is gone.
      SLWDataSetHold hold(link->feature, true, this, timeout);
      if (hold.IsHeld()) {
        SLWFeatureQuery query;
        query.operation = kFeatureQueryBroadcast;
        link->feature->WriteLocked(this, kChannelFeatureQuery, &query);
      }
    }
    // The hold ended with the block above, so the data set is not destroyed while it is locked
    // here; the broadcast had to come first, as it goes through this data set.
    links.DestroyDataSet(link->feature->entityId, timeout, nullptr);
    link->feature = nullptr;
  }
  if (lw::SLWRemoteCoreInfo* info = remoteCores.cores.FindByName(link->name)) {
    remoteCores.cores.Remove(info);
    PublishRemoteCores();
  }
  // Compared by address, since vLinks owns the link and erasing its entry is what deletes it.
  auto at = std::find_if(
      vLinks.begin(), vLinks.end(),
      [link](const std::unique_ptr<SLWNetControllerLink>& l) { return l.get() == link; });
  if (at != vLinks.end()) vLinks.erase(at);
}

// --- registration ------------------------------------------------------------------------------

int RegisterNetworkControllerClass() {
  // A class that is already registered counts as success, so this may be called more than once.
  int error = 0;
  if (RegisterAgentConstructor("CLWSA_NetworkController", &CLWSA_NetworkController::Make, nullptr,
                               &error) == 1 ||
      error == lw::kErrAlreadyRegistered) {
    return 1;
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement
