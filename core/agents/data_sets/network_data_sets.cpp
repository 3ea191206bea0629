/*
 * Serves the channel reads and writes of two data sets: one passes request and reply nodes between
 * agents by pointer, the other copies a control block and a remote-core list in and out. A request
 * starts in QueueNetCtrlRequest or QueueNetRequest, which fill the node, take the hold and write
 * it. PutRequest links it and wakes the owner, TakeRequest hands it over, and the answer returns
 * through PutReply and TakeReply. A take or drop that empties a queue also clears its status bit.
 * The channel methods take no hold themselves, so queue and status changes rely on the caller's.
 */
#include "core/agents/data_sets/network_data_sets.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/status_word.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SLWNetCtrlRequest;
using lw::SLWNetCtrlRequestList;

// Whether the node's requester is agent: the same address and, once the node knows it, the
// same life (a new agent at a freed requester's address is another requester).
bool IsFor(const SLWNetCtrlRequest& node, const CLWAgent* agent, uint64_t life) {
  // A node with life 0 matches on the address alone. With life 7 it matches a reader at that
  // address only if the reader's life is 7 too.
  return node.pRequester == agent && (node.requesterLife == 0 || node.requesterLife == life);
}

// First node of the queue whose requester is agent, after `after` (from the head when null).
SLWNetCtrlRequest* FindFor(const SLWNetCtrlRequestList& queue, const CLWAgent* agent,
                           uint64_t life, const SLWNetCtrlRequest* after = nullptr) {
  // The node passed as after must still be linked, since the search goes on from its next pointer.
  SLWNetCtrlRequest* node = after != nullptr ? after->next : queue.head;
  for (; node != nullptr; node = node->next) {
    if (IsFor(*node, agent, life)) return node;
  }
  return nullptr;
}

// Removes and frees every node of the queue whose requester is agent; whether one went.
bool RemoveAllFor(SLWNetCtrlRequestList* queue, const CLWAgent* agent) {
  bool removed = false;
  for (SLWNetCtrlRequest* node = queue->head; node != nullptr;) {
    // The successor is read first because Remove frees the node.
    SLWNetCtrlRequest* next = node->next;
    // Only the address is compared here, not the life number as in IsFor, so nodes of an earlier
    // agent at this address go too.
    if (node->pRequester == agent) {
      queue->Remove(node);
      removed = true;
    }
    node = next;
  }
  return removed;
}

}  // namespace

// The timeout is ignored, as nothing here waits. Requests still queued are freed without an
// answer.
int CLWDS_NetworkConfig::OnHalt(uint32_t) {
  requests.Clear();
  replies.Clear();
  fStatus = 0;
  return 1;
}

int CLWDS_NetworkConfig::OnRelease() {
  return OnHalt(0);
}

// The post's error goes no further: callers have already changed the queue, and their result does
// not depend on the wake-up.
void CLWDS_NetworkConfig::Wake(CLWAgent* agent) const {
  if (agent == nullptr) return;
  int error = 0;
  CLWAgent::PostMessage(agent, AM_NETQUEUE, 0, &error, timeout);
}

// PutReply takes the node back out of the queue when this gives false, so only kErrAgentNotFound
// may do that.
bool CLWDS_NetworkConfig::WakeRequester(const SLWNetCtrlRequest& node) const {
  int error = 0;
  CLWAgent::PostToLiving(node.pRequester, node.requesterLife, AM_NETQUEUE, 0, &error, timeout);
  return error != lw::kErrAgentNotFound;
}

// Gives -1 for a null destination or a channel that cannot be read (kChannelDropAgent is
// write-only), 0 when a queue hands out nothing, and 1 when something was delivered.
int CLWDS_NetworkConfig::ReadChannel(LWDataSetChannel channel, void* destination,
                                     CLWAgent* reader) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelNetRequest:
      return TakeRequest(static_cast<SLWNetCtrlRequest**>(destination), reader);
    case kChannelNetReply:
      return TakeReply(static_cast<SLWNetCtrlRequest**>(destination), reader);
    default:
      return -1;
  }
}

int CLWDS_NetworkConfig::WriteChannel(LWDataSetChannel channel, const void* source,
                                      CLWAgent* writer) {
  // The node channels clear the caller's pointer, so their source is written through.
  auto* node = static_cast<SLWNetCtrlRequest**>(const_cast<void*>(source));
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent:
      // Here source is the agent's address itself, not the address of a pointer as on the node
      // channels.
      return DropAgent(static_cast<const CLWAgent*>(source), writer);
    case kChannelNetRequest:
      return PutRequest(node, writer);
    case kChannelNetReply:
      return PutReply(node, writer);
    default:
      return -1;
  }
}

int CLWDS_NetworkConfig::TakeRequest(SLWNetCtrlRequest** destination, CLWAgent* reader) {
  // The destination must hold null, because storing over a node the reader still owns would lose
  // it.
  if (reader == nullptr || reader != pOwner || *destination != nullptr) return 0;
  SLWNetCtrlRequest* node = requests.head;
  if (node == nullptr) return 0;
  // Unlink detaches without freeing, unlike Remove, so the node can pass to the reader. Its links
  // are cleared so that the reader cannot follow them back into the queue.
  requests.Unlink(node);
  node->next = nullptr;
  node->previous = nullptr;
  *destination = node;
  // PutRequest posts only when the queue was empty, so each take that leaves nodes behind posts
  // again. With three requests queued by other agents, the first put posts once, the takes leaving
  // two and one post again, and the last take clears the bit.
  if (requests.IsEmpty()) {
    fStatus &= ~kNetRequestsWaiting;
  } else {
    Wake(pOwner);
  }
  return 1;
}

int CLWDS_NetworkConfig::PutRequest(SLWNetCtrlRequest** source, CLWAgent* writer) {
  if (source == nullptr || *source == nullptr || writer == nullptr) return 0;
  // The requester is alive now (it or its child writes); its answer must find the same agent.
  if ((*source)->requesterLife == 0) {
    (*source)->requesterLife = CLWAgent::LifeNumberOf((*source)->pRequester);
  }
  // Sampled before PushBack, after which the queue is never empty.
  const bool wasEmpty = requests.IsEmpty();
  requests.PushBack(*source);
  *source = nullptr;
  if (writer != pOwner && wasEmpty) {
    fStatus |= kNetRequestsWaiting;
    Wake(pOwner);
  }
  return 1;
}

int CLWDS_NetworkConfig::TakeReply(SLWNetCtrlRequest** destination, CLWAgent* reader) {
  if (reader == nullptr || *destination != nullptr) return 0;
  // The reader's own life number keeps it from taking a reply meant for an earlier agent at the
  // same address.
  const uint64_t life = CLWAgent::LifeNumberOf(reader);
  SLWNetCtrlRequest* node = FindFor(replies, reader, life);
  if (node == nullptr) return 0;
  // Looked up before Unlink, because the search starts from this node's next pointer.
  const bool moreForReader = FindFor(replies, reader, life, node) != nullptr;
  replies.Unlink(node);
  node->next = nullptr;
  node->previous = nullptr;
  *destination = node;
  // The bit covers the replies of all agents, so it stays while anyone's reply is queued. Only
  // this reader is woken again; others have their own wake-up.
  if (replies.IsEmpty()) {
    fStatus &= ~kNetRepliesWaiting;
  } else if (moreForReader) {
    Wake(reader);
  }
  return 1;
}

int CLWDS_NetworkConfig::PutReply(SLWNetCtrlRequest** source, CLWAgent* writer) {
  if (writer == nullptr || writer != pOwner || source == nullptr || *source == nullptr ||
      (*source)->pRequester == nullptr) {
    return 0;
  }
  SLWNetCtrlRequest* node = *source;
  // A reply written without its request having been queued here names a requester alive now.
  if (node->requesterLife == 0) node->requesterLife = CLWAgent::LifeNumberOf(node->pRequester);
  // A requester that ended while its request was served is never posted to (its address may be
  // freed or another agent's): the answer stays the writer's, which frees it.
  if (node->requesterLife == 0 ||
      CLWAgent::LifeNumberOf(node->pRequester) != node->requesterLife) {
    return 0;
  }
  // Asked before PushBack, or the search would find the new node itself. An earlier reply for the
  // same agent means its wake-up was already posted, and TakeReply posts again for the rest.
  const bool firstForAgent = FindFor(replies, node->pRequester, node->requesterLife) == nullptr;
  replies.PushBack(node);
  if (firstForAgent && !WakeRequester(*node)) {
    // It ended in the meantime.
    replies.Unlink(node);
    node->next = nullptr;
    node->previous = nullptr;
    // The caller's pointer has not been cleared yet and the status word is unchanged, so the
    // writer still owns the node.
    return 0;
  }
  *source = nullptr;
  fStatus |= kNetRepliesWaiting;
  return 1;
}

// The agent's address is only compared, never followed, so the agent may already have ended. Gives
// 1 even when no node matched; a bit is cleared only when this call removed the queue's last node.
int CLWDS_NetworkConfig::DropAgent(const CLWAgent* agent, CLWAgent* writer) {
  if (writer == nullptr || writer != pOwner) return 0;
  if (RemoveAllFor(&requests, agent) && requests.IsEmpty()) fStatus &= ~kNetRequestsWaiting;
  if (RemoveAllFor(&replies, agent) && replies.IsEmpty()) fStatus &= ~kNetRepliesWaiting;
  return 1;
}

// The control block can still hold buffers here if neither OnHalt nor OnRelease ran, or if it was
// written after them.
CLWDS_NetworkController::~CLWDS_NetworkController() {
  lw::FreeGUICtrlData(&controlData);
}

int CLWDS_NetworkController::Clear() {
  remoteCores.Clear();
  lw::FreeGUICtrlData(&controlData);
  fStatus = 0;
  return 1;
}

int CLWDS_NetworkController::OnHalt(uint32_t) {
  return Clear();
}

int CLWDS_NetworkController::OnRelease() {
  return Clear();
}

int CLWDS_NetworkController::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelNetControlData:
      // A copy that fails gives -1, the same code as an unserved channel; this data set never
      // gives 0 on a read.
      return lw::CopyGUICtrlData(static_cast<lw::SLWUMA_GUICtrlData*>(destination), &controlData) ==
                     1
                 ? 1
                 : -1;
    case kChannelRemoteCoreList:
      return static_cast<lw::SLWRemoteCoreList*>(destination)->Assign(&remoteCores) == 1 ? 1 : -1;
    // Hands out the live list, not a copy. A later write, halt or release changes it under the
    // reader, so the pointer should be followed only inside the hold.
    case kChannelRemoteCoreListAddress:
      *static_cast<lw::SLWRemoteCoreList**>(destination) = &remoteCores;
      return 1;
    default:
      return -1;
  }
}

int CLWDS_NetworkController::WriteChannel(LWDataSetChannel channel, const void* source,
                                          CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelNetControlData:
      // A null source is a valid write that empties the block.
      if (source == nullptr) {
        lw::FreeGUICtrlData(&controlData);
        return 1;
      }
      return lw::CopyGUICtrlData(&controlData,
                                 static_cast<const lw::SLWUMA_GUICtrlData*>(source)) == 1
                 ? 1
                 : -1;
    case kChannelRemoteCoreList:
      return remoteCores.Assign(static_cast<const lw::SLWRemoteCoreList*>(source)) == 1 ? 1 : -1;
    // A null source and a null list pointer behind it both reach Assign as null, which empties the
    // list.
    case kChannelRemoteCoreListAddress: {
      const lw::SLWRemoteCoreList* list =
          source != nullptr ? *static_cast<const lw::SLWRemoteCoreList* const*>(source) : nullptr;
      return remoteCores.Assign(list) == 1 ? 1 : -1;
    }
    default:
      return -1;
  }
}

bool QueueNetRequest(CLWAgent* agent, CLWInterOb* link, lw::SLWNetCtrlRequest* request,
                     const void* bytes, size_t size) {
  if (request == nullptr) return false;
  bool filled = false;
  // Resize takes an int32_t, so a size of 2147483648 skips it, leaves filled false and ends with
  // the node freed.
  if (size <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    try {
      filled = request->payload.Resize(static_cast<int32_t>(size)) == 1;
    } catch (const std::bad_alloc&) {
      filled = false;
    }
  }
  // With size 0 the copy is skipped, so bytes may be null then.
  if (filled && size > 0) std::memcpy(request->payload.data, bytes, size);
  // The payload is copied before the lock is taken, which keeps the hold short.
  if (filled && agent != nullptr && link != nullptr && agent->LockLinkForWrite(link) == 1) {
    // A written request belongs to the data set (the pointer is cleared).
    const bool written = link->Write(kChannelNetRequest, &request) == 1;
    // A refused write changed nothing, so the notification is dropped before the link is unlocked.
    if (!written) link->DiscardNotify();
    link->Unlock();
    if (written) return true;
  }
  // Only a successful write clears the pointer and returns above, so request is still set on this
  // path.
  request->Release();
  delete request;
  return false;
}

int QueueNetCtrlRequest(CLWDataSet* config, CLWAgent* requester, int32_t command,
                        int32_t wantsResult, const char* coreName, const void* payload,
                        uint32_t size, uint32_t timeout) {
  if (config == nullptr || requester == nullptr || coreName == nullptr ||
      (size != 0 && payload == nullptr)) {
    return 0;
  }
  auto* request = new (std::nothrow) SLWNetCtrlRequest;
  if (request == nullptr) return 0;
  request->command = command;
  request->bWantsResult = wantsResult != 0 ? 1 : 0;
  request->pRequester = requester;
  // A name longer than the field is cut to fit and stays terminated.
  std::snprintf(request->remoteCore, sizeof request->remoteCore, "%s", coreName);
  if (size != 0) {
    if (request->payload.Reserve(size, false) != 1) {
      delete request;
      return 0;
    }
    std::memcpy(request->payload.data, payload, size);
    // Reserve only provides the room; the count is set by hand once the bytes are in place.
    request->payload.count = static_cast<int32_t>(size);
  }
  SLWDataSetHold hold(config, true, requester, timeout);
  // The queue takes the node over and clears the pointer; a refused write leaves it here.
  const int written =
      hold.IsHeld() ? config->WriteLocked(requester, kChannelNetRequest, &request) : 0;
  // Notifies only when the node was queued.
  hold.Unlock(written == 1);
  // After a successful write the pointer is null and this does nothing; after a refusal or a
  // missed hold it frees the node.
  delete request;
  return written == 1 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
