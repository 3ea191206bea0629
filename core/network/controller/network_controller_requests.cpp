// The requests local agents queue in "NETWORK_CONFIG": each command, its checks of the payload and
// what of the remote core's answer replaces it.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/process_kinds.h"
#include "core/agents/subscription_link.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;
using lw::NciWordAt;
using lw::PutNciWord;

constexpr int32_t kLinkWrite = 2;
// A behaviour request on the wire. ForwardRequest refuses a shorter payload and sends no byte
// beyond this size.
constexpr uint32_t kRequestWireSize = 404;
constexpr uint32_t kTargetOffset = 8;
constexpr uint32_t kFileBlockSize = 272;
constexpr uint32_t kItemSelectorSize = 48;
constexpr uint32_t kControlHeadSize = 128;
constexpr uint32_t kShowRecordSize = 28;
constexpr uint32_t kDeviceFileHeadSize = 296;
constexpr uint32_t kPostHeadSize = 24;

// The list kinds matter twice: IsReadableItem accepts them, and Dispatch answers 1 instead of 0
// when the remote core's list for such a kind is empty.
bool IsListItem(int32_t kind) {
  return kind == 15 || kind == 18 || kind == 19;
}

// A zero or negative count reads as 0, so the unsigned comparisons of the callers never see a huge
// size made from a negative one.
uint32_t PayloadSize(const lw::SLWNetCtrlRequest& request) {
  return request.payload.count > 0 ? static_cast<uint32_t>(request.payload.count) : 0;
}

// Cuts the payload to size bytes (never grows it).
void CutPayload(lw::SLWNetCtrlRequest* request, uint32_t size) {
  if (PayloadSize(*request) > size) request->payload.count = static_cast<int32_t>(size);
}

// Makes the payload the given bytes (after keep bytes of what it held). 1, or 0 without memory.
int SetPayload(lw::SLWNetCtrlRequest* request, uint32_t keep, const uint8_t* bytes, uint32_t size) {
  // A payload shorter than keep gives what it has, and the new bytes follow directly behind that.
  keep = std::min(keep, PayloadSize(*request));
  // Summed in 64 bits, so that a large size cannot wrap below the limit. A 48-byte selector and a
  // 2904-byte record make 2952. A total above the limit also returns 0, with the payload as it
  // was.
  const uint64_t total = uint64_t{keep} + size;
  if (total > lw::kNciMostMessageSize) return 0;
  try {
    if (total > request->payload.capacity &&
        request->payload.Reserve(static_cast<uint32_t>(total), true) != 1) {
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // bytes must lie outside the payload, since Reserve may have moved it. The callers here pass the
  // controller's reply.
  if (size != 0) std::memcpy(request->payload.data + keep, bytes, size);
  request->payload.count = static_cast<int32_t>(total);
  return 1;
}

// The items a calibration read may ask for: images (0-4, 6), entries (8), mapping records (9,
// 10), display boxes (11) and lists (15, 18, 19).
bool IsReadableItem(int32_t kind) {
  // Negative kinds, 5, 7, 12 to 14, 16, 17 and those above 19 are refused before anything is sent.
  return (kind >= 0 && kind <= 4) || kind == 6 || (kind >= 8 && kind <= 11) || IsListItem(kind);
}

}  // namespace

// Takes at most one request off the queue, carries it out and hands the same node back as its
// answer. It returns 1 on each path: a failure shows in the request's error, not in the result.
int CLWSA_NetworkController::ServeQueue() {
  if (pConfigLink == nullptr || pConfigLink->Lock(kLinkWrite, timeout) != 1) return 1;
  pConfigLink->DiscardNotify();
  uint32_t status = 0;
  lw::SLWNetCtrlRequest* request = nullptr;
  if (pConfigLink->Read(kChannelStatus, &status) == 1 && (status & kNetRequestsWaiting) != 0) {
    pConfigLink->Read(kChannelNetRequest, &request);
  }
  // Released before Dispatch, which may wait for a remote core. Held that long, the lock would
  // keep local agents from queueing requests or fetching answers.
  pConfigLink->Unlock();
  if (request == nullptr) return 1;
  // Users that ended without disconnecting would hold their links for ever.
  DropEndedUsers();
  // A requester that ended after queueing is not served: its connect would make a user of an
  // agent that is gone. Its disconnect still is: it was the requester's last word, and without
  // it the link would stay for a user that no longer exists.
  if (request->pRequester == nullptr || request->command == kNetCtrlDisconnect ||
      CLWAgent::LifeNumberOf(request->pRequester) == request->requesterLife) {
    Dispatch(request);
  }
  if (request->bWantsResult != 0 && request->pRequester != nullptr &&
      pConfigLink->Lock(kLinkWrite, timeout) == 1) {
    // The queue takes the node over and clears the pointer; it refuses an answer for a requester
    // that ended meanwhile, which is freed here.
    if (pConfigLink->Write(kChannelNetReply, &request) != 1) pConfigLink->DiscardNotify();
    pConfigLink->Unlock();
  }
  // Frees a node nobody wanted back or that could not be handed over. After a successful write the
  // pointer is null and this does nothing.
  delete request;
  return 1;
}

// Replaces the payload with size bytes of the reply starting at offset from. Call it only after a
// successful Exchange, because it reads the reply that call left in the controller.
int CLWSA_NetworkController::ReplaceWithAnswer(lw::SLWNetCtrlRequest* request, uint32_t from,
                                               uint32_t size, int* error) {
  // Emptied first, so a refused range or missing memory leaves no stale request bytes that could
  // be taken for an answer.
  request->payload.count = 0;
  // An answer without its list (a bare head) is an empty one.
  if (size == 0) return Fail(error, 0, 1);
  // The range must lie inside what was received, and the 64-bit sum keeps a large size from
  // wrapping past this check. The test for size 0 has to come earlier: an empty compound list in a
  // bare 92-byte head starts at 96, behind the reply's end.
  if (uint64_t{from} + size > static_cast<uint64_t>(reply.count)) {
    return Fail(error, kNetCtrlErrBadParam, -1);
  }
  if (SetPayload(request, 0, reply.data + from, size) != 1) {
    return Fail(error, kNetCtrlErrMemory, -1);
  }
  return Fail(error, 0, 1);
}

int CLWSA_NetworkController::ForwardRequest(SLWNetControllerLink* link,
                                            lw::SLWNetCtrlRequest* request, int* error) {
  const uint32_t size = PayloadSize(*request);
  if (size == 0) return Fail(error, kNetCtrlErrMissing, -1);
  if (size < kRequestWireSize) return Fail(error, kNetCtrlErrTooShort, -1);
  uint8_t wire[kRequestWireSize];
  // The number is changed in a copy, so the requester gets its payload back with the local target
  // it wrote.
  std::memcpy(wire, request->payload.data, sizeof wire);
  if (link->feature != nullptr) {
    // The target names an agent of the remote core by its local number.
    SLWDataSetHold hold(link->feature, false, this, timeout);
    if (hold.IsHeld()) {
      SLWFeatureQuery query;
      query.agentType = NciWordAt(wire + kTargetOffset);
      // The lookup takes the local number in agentType and gives the remote one in operation. If
      // the lock or the lookup fails, the target goes out as it was sent. The hold ends with this
      // block, before Exchange waits on the network.
      if (link->feature->ReadLocked(this, kChannelFeatureRemoteNumber, &query) == 1) {
        PutNciWord(wire + kTargetOffset, query.operation);
      }
    }
  }
  return Exchange(link, lw::kNciBehaviourRequest, wire, sizeof wire, error);
}

// Finds the record this controller keeps in the link's feature data set, or null. The caller must
// hold the data set and may use the pointer only during that hold. The query keeps its operation
// and buffer size, so the caller can write a record with it after setting pBuffer.
SLWFeatureWatcher* CLWSA_NetworkController::FindOwnWatcher(SLWNetControllerLink* link,
                                                           SLWFeatureQuery* query) {
  SLWFeatureWatcher* own = nullptr;
  query->operation = kFeatureQueryWatcher;
  query->bufferSize = sizeof own;
  query->pBuffer = &own;
  const int read = link->feature->ReadLocked(this, kChannelFeatureQuery, query);
  // The buffer was the address of a local variable, which must not outlive this call.
  query->pBuffer = nullptr;
  return read == 1 ? own : nullptr;
}

// Adds a process kind to this controller's watcher record or takes it out. With follow and mirror
// set, it also mirrors the interactions already open in running processes of that kind. When
// unfollowing, mirror has no effect.
int CLWSA_NetworkController::Follow(SLWNetControllerLink* link, int32_t kind, bool follow,
                                    bool mirror, int* error) {
  if (link->feature == nullptr) return Fail(error, kNetCtrlErrNoFeature, -1);
  if (follow && mirror) {
    std::vector<int32_t> open;
    if (FollowRunning(link, kind, &open, error) != 1) return -1;
    // FollowRunning has let go of the data set by now, so Mirror runs without that lock. The first
    // failure ends the loop, with the earlier mirrors and the followed kind left in place.
    for (int32_t interaction : open) {
      int err = 0;
      if (Mirror(link, interaction, &err) != 1) return Fail(error, err, -1);
    }
    return Fail(error, 0, 1);
  }
  SLWDataSetHold hold(link->feature, true, this, timeout);
  if (!hold.IsHeld()) return Fail(error, kNetCtrlErrNotLockable, -1);
  SLWFeatureQuery query;
  SLWFeatureWatcher* own = FindOwnWatcher(link, &query);
  if (own == nullptr) {
    // Unfollowing without a record counts as done, so a repeated unfollow is no error.
    if (!follow) return Fail(error, 0, 1);
    SLWFeatureWatcher* created = new (std::nothrow) SLWFeatureWatcher();
    if (created == nullptr) return Fail(error, kNetCtrlErrNoRecord, -1);
    created->pAgent = this;
    created->fFlags = kWatchAgentTypes;
    if (created->types.PushBack(kind) != 1) {
      delete created;
      return Fail(error, kNetCtrlErrMemory, -1);
    }
    query.pBuffer = &created;
    // Once written, the record belongs to the data set. Until then it is this method's to free.
    if (link->feature->WriteLocked(this, kChannelFeatureQuery, &query) != 1) {
      delete created;
      return Fail(error, kNetCtrlErrNotAdded, -1);
    }
    return Fail(error, 0, 1);
  }
  // The record is the data set's; it is changed in place while held.
  int32_t kept = 0;
  bool known = false;
  for (int32_t i = 0; i < own->types.count; ++i) {
    known = known || own->types.data[i] == kind;
    // Compacts in place. Unfollowing 5 in {5, 9} skips the first entry and moves 9 to the front,
    // which leaves a count of 1. Following keeps all entries and only learns whether the kind is
    // there, so it is not added twice.
    if (follow || own->types.data[i] != kind) own->types.data[kept++] = own->types.data[i];
  }
  own->types.count = kept;
  if (follow && !known && own->types.PushBack(kind) != 1) return Fail(error, kNetCtrlErrMemory, -1);
  // When the last kind goes, a null record is written in place of the empty one. own must not be
  // used after that write.
  if (!follow && own->types.count == 0) {
    SLWFeatureWatcher* none = nullptr;
    query.pBuffer = &none;
    if (link->feature->WriteLocked(this, kChannelFeatureQuery, &query) != 1) {
      return Fail(error, kNetCtrlErrNotAdded, -1);
    }
  }
  return Fail(error, 0, 1);
}

// Follows the kind, then records its running processes in the watcher and collects the numbers of
// their open interactions for Follow to mirror.
int CLWSA_NetworkController::FollowRunning(SLWNetControllerLink* link, int32_t kind,
                                           std::vector<int32_t>* open, int* error) {
  // Following comes before listing, so a process that starts between the two steps is not missed.
  // This call takes and ends its own hold, which is why the data set is locked again below.
  if (Follow(link, kind, true, false, error) != 1) return -1;
  constexpr uint32_t kMostProcesses = 64;
  int32_t agents[kMostProcesses] = {};
  SLWDataSetHold hold(link->feature, true, this, timeout);
  if (!hold.IsHeld()) return Fail(error, kNetCtrlErrNotLockable, -1);
  SLWFeatureQuery query;
  query.operation = kFeatureQueryAgentsOfType;
  query.agentType = kind;
  query.bufferSize = sizeof agents;
  query.pBuffer = agents;
  // With nothing of the kind running this is an error, yet the kind stays followed: later starts
  // are still reported, and the caller has to unfollow it to stop that.
  if (link->feature->ReadLocked(this, kChannelFeatureQuery, &query) != 1 || query.qResults <= 0) {
    return Fail(error, kNetCtrlErrNone, -1);
  }
  // qResults may exceed the room in the buffer, so agents beyond the first 64 are left out.
  const auto count = std::min<uint32_t>(static_cast<uint32_t>(query.qResults), kMostProcesses);
  SLWFeatureQuery watcher;
  // Looked up again, because a record found under the earlier hold may be gone.
  SLWFeatureWatcher* own = FindOwnWatcher(link, &watcher);
  if (own == nullptr) return Fail(error, kNetCtrlErrNotAdded, -1);
  try {
    for (uint32_t i = 0; i < count; ++i) {
      bool known = false;
      for (SLWFeatureAgentEvent* n = own->agentEvents.head; n != nullptr; n = n->next) {
        known = known || n->agentNumber == agents[i];
      }
      // The process may already be in the list, for instance through its start notice, and must
      // not appear twice.
      if (!known) {
        auto* node = new SLWFeatureAgentEvent();
        node->agentNumber = agents[i];
        node->agentType = kind;
        node->interactions.Init();
        own->agentEvents.PushBack(node);
      }
      int32_t interactions[kMostProcesses] = {};
      SLWFeatureQuery each;
      each.operation = kFeatureQueryInteractions;
      each.agentNumber = agents[i];
      each.bufferSize = sizeof interactions;
      each.pBuffer = interactions;
      // A process whose interactions cannot be read is passed over, and the others are still
      // collected.
      if (link->feature->ReadLocked(this, kChannelFeatureQuery, &each) != 1) continue;
      const auto found = std::min<uint32_t>(static_cast<uint32_t>(each.qResults), kMostProcesses);
      for (uint32_t k = 0; k < found; ++k) open->push_back(interactions[k]);
    }
  } catch (const std::bad_alloc&) {
    return Fail(error, kNetCtrlErrMemory, -1);
  }
  return Fail(error, 0, 1);
}

// Carries out one request and leaves the outcome in its error field. The checks run in a fixed
// order: command number, core name, link, payload. A request with several faults therefore reports
// the first of these.
void CLWSA_NetworkController::Dispatch(lw::SLWNetCtrlRequest* request) {
  int err = 0;
  // The name was filled in by another agent; ending it here bounds each later string read.
  request->remoteCore[sizeof request->remoteCore - 1] = '\0';
  const char* coreName = request->remoteCore;
  const uint32_t size = PayloadSize(*request);
  // This pointer goes stale once SetPayload or ReplaceWithAnswer makes the payload grow. The
  // branches below write through it only where neither has run.
  uint8_t* payload = request->payload.data;
  auto done = [&](int e) { request->error = e; };
  switch (request->command) {
    case kNetCtrlConnect:
      Connect(coreName, request->pRequester, &err);
      return done(err);
    case kNetCtrlDisconnect:
      Disconnect(coreName, request->pRequester, &err);
      return done(err);
    // Accepted without any effect, even with an empty core name, because they return before the
    // name and link checks.
    case 7:
    case 8:
    case 11:
    case 16:
    case 17:
      return done(0);
    default:
      break;
  }
  if (request->command < 0 || request->command > kNetCtrlPostAgentMessage) {
    return done(kNetCtrlErrUnknownCommand);
  }
  if (coreName[0] == '\0') return done(kNetCtrlErrMissing);
  SLWNetControllerLink* link = FindLink(coreName);
  if (link == nullptr) return done(kNetCtrlErrNoLink);
  // The commands with a payload of a least length (13 without any).
  auto needs = [&](uint32_t least) {
    if (size == 0) {
      err = kNetCtrlErrMissing;
      return false;
    }
    if (size < least) {
      err = kNetCtrlErrTooShort;
      return false;
    }
    return true;
  };
  // Bytes behind the reply's head. It has a meaning only after Exchange returned 1.
  const auto answerSize = [&] { return static_cast<uint32_t>(reply.count) - lw::kNciHeaderSize; };
  switch (request->command) {
    case kNetCtrlForwardRequest:
    case kNetCtrlForwardRequest2:
    case kNetCtrlForwardRequest3:
      ForwardRequest(link, request, &err);
      return done(err);
    case kNetCtrlFollowKind:
    case kNetCtrlUnfollowKind: {
      if (!needs(8)) return done(err);
      const int32_t kind = NciWordAt(payload);
      if (kind < 0 || kind > LWRunTimeEnvironement::kLastProcessKind)
        return done(kNetCtrlErrMissing);
      // The first payload word is the kind, the second asks for mirroring.
      Follow(link, kind, request->command == kNetCtrlFollowKind, NciWordAt(payload + 4) != 0, &err);
      return done(err);
    }
    case kNetCtrlLoadCalibSet:
    case kNetCtrlLoadExchangeFile:
      if (!needs(kFileBlockSize)) return done(err);
      if (payload[0] == '\0') return done(kNetCtrlErrMissing);
      Exchange(link,
               request->command == kNetCtrlLoadCalibSet ? lw::kNciLoadCalibSet
                                                        : lw::kNciLoadExchangeFile,
               payload, kFileBlockSize, &err);
      return done(err);
    case kNetCtrlListCompounds: {
      if (Exchange(link, lw::kNciListCompounds, nullptr, 0, &err) != 1) return done(err);
      uint32_t count = 0;
      // The count comes from the remote core and is checked against the bytes received before it
      // is multiplied. The requester gets the records without the count word, unlike the exchange
      // file list, which keeps it in front.
      if (!ReadNciAnswerList(reply.data, static_cast<uint32_t>(reply.count), kNciCompoundRecordSize,
                             &count)) {
        return done(kNetCtrlErrBadParam);
      }
      ReplaceWithAnswer(request, lw::kNciHeaderSize + 4, count * kNciCompoundRecordSize, &err);
      return done(err);
    }
    case kNetCtrlReadCalibItem: {
      if (!needs(kItemSelectorSize)) return done(err);
      const int32_t kind = NciWordAt(payload + 16);
      if (!IsReadableItem(kind)) return done(kNetCtrlErrMissing);
      if (Exchange(link, lw::kNciReadCalibItem, payload, kItemSelectorSize, &err) != 1) {
        return done(err);
      }
      // The selector stays in front of the item, as the requester reads it back.
      if (SetPayload(request, kItemSelectorSize, reply.data + lw::kNciHeaderSize, answerSize()) !=
          1) {
        return done(kNetCtrlErrMemory);
      }
      // The reply, not the payload, is tested, since the payload now begins with the selector.
      // Error 1 means an empty list: either no count word came or it is 0, and the selector is
      // still returned.
      if (IsListItem(kind) &&
          (answerSize() < 4 || NciWordAt(reply.data + lw::kNciHeaderSize) == 0)) {
        return done(1);
      }
      return done(0);
    }
    case kNetCtrlChangeCompounds:
      if (!needs(kItemSelectorSize)) return done(err);
      if (Exchange(link, lw::kNciChangeCompounds, payload, size, &err) != 1) return done(err);
      // Only an answer of at least 48 bytes overwrites the selector. With a shorter one the
      // payload goes back as it was sent.
      if (reply.count > static_cast<int32_t>(lw::kNciHeaderSize + kItemSelectorSize - 1)) {
        std::memcpy(request->payload.data, reply.data + lw::kNciHeaderSize, kItemSelectorSize);
      }
      return done(0);
    case kNetCtrlListExchangeFiles:
      if (Exchange(link, lw::kNciListExchangeFiles, nullptr, 0, &err) != 1) return done(err);
      ReplaceWithAnswer(request, lw::kNciHeaderSize, answerSize(), &err);
      return done(err);
    case kNetCtrlReadInteraction:
      if (!needs(sizeof(SLWNetMirrorHeader))) return done(err);
      if (Exchange(link, lw::kNciReadInteractionData, payload, sizeof(SLWNetMirrorHeader), &err) !=
          1) {
        return done(err);
      }
      // Tested before SetPayload, so a short answer leaves the requester's payload unchanged.
      if (answerSize() < 20) return done(kNetCtrlErrShortAnswer);
      if (SetPayload(request, sizeof(SLWNetMirrorHeader), reply.data + lw::kNciHeaderSize,
                     answerSize()) != 1) {
        return done(kNetCtrlErrMemory);
      }
      return done(0);
    case kNetCtrlWriteInteraction: {
      if (!needs(kControlHeadSize)) return done(err);
      const auto initSize = static_cast<uint32_t>(NciWordAt(payload + 112));
      const auto workSize = static_cast<uint32_t>(NciWordAt(payload + 120));
      // The two sizes tell how many bytes follow the 128-byte head: 88 and 0 need a payload of
      // 216. A negative size word turns into a huge unsigned one and fails the 64-bit sum, which
      // also means the 32-bit sum sent below cannot wrap.
      if (NciWordAt(payload + 4) < 0 || NciWordAt(payload + 24) < 0 ||
          uint64_t{kControlHeadSize} + initSize + workSize > size) {
        return done(kNetCtrlErrMissing);
      }
      Exchange(link, lw::kNciWriteInteractionData, payload, kControlHeadSize + initSize + workSize,
               &err);
      return done(err);
    }
    case kNetCtrlAgentMessage:
      if (!needs(16)) return done(err);
      Exchange(link, lw::kNciAgentMessage, payload, size, &err);
      return done(err);
    case kNetCtrlProcessDescriptions: {
      if (!needs(12)) return done(err);
      if (Exchange(link, lw::kNciProcessDescriptions, payload, size, &err) != 1) return done(err);
      // The answer needs its 92-byte head and a block of 12 bytes, whose last word, at 100, is the
      // length of the data behind it.
      if (reply.count < 104) return done(kNetCtrlErrShortAnswer);
      const auto length = static_cast<uint32_t>(NciWordAt(reply.data + 100));
      if (length > answerSize()) return done(kNetCtrlErrBadParam);
      // Returns the block and its data. Without data that is 12 bytes. ReplaceWithAnswer still
      // refuses a length that fits the answer only when the block is not counted.
      ReplaceWithAnswer(request, lw::kNciHeaderSize, length + 12, &err);
      return done(err);
    }
    case kNetCtrlShowFrontend:
      if (!needs(kShowRecordSize)) return done(err);
      CutPayload(request, kShowRecordSize);
      Exchange(link, lw::kNciShowFrontend, payload, kShowRecordSize, &err);
      return done(err);
    case kNetCtrlDeviceFiles:
      if (!needs(kDeviceFileHeadSize)) return done(err);
      if (Exchange(link, lw::kNciDeviceFiles, payload, size, &err) != 1) return done(err);
      if (answerSize() > 0) {
        ReplaceWithAnswer(request, lw::kNciHeaderSize, answerSize(), &err);
        return done(err);
      }
      // A bare answer brings no files, so the last two words of the 296-byte head are cleared and
      // the requester does not read its own values back as a result.
      PutNciWord(payload + 288, 0);
      PutNciWord(payload + 292, 0);
      return done(0);
    case kNetCtrlPostAgentMessage: {
      if (!needs(kPostHeadSize)) return done(err);
      const int result = Exchange(link, lw::kNciPostAgentMessage, payload, size, &err);
      // The result is tested first, since a failed exchange leaves no reply to measure.
      if (result == 1 && answerSize() > 0) {
        ReplaceWithAnswer(request, lw::kNciHeaderSize, answerSize(), &err);
        return done(err);
      }
      // Without an answer body, or after a failure, the requester gets its 24-byte head back with
      // the last word cleared and the error in the word at 12, as well as in the request itself.
      CutPayload(request, kPostHeadSize);
      PutNciWord(payload + 20, 0);
      PutNciWord(payload + 12, err);
      return done(err);
    }
    default:
      return done(kNetCtrlErrUnknownCommand);
  }
}

}  // namespace LWRunTimeEnvironement
