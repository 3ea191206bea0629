/*
 * Keeps two lists of descriptions keyed by uidPipe and serves them through ReadChannel and
 * WriteChannel. What is posted merges into one list through AddOrUpdate, and a reader takes out
 * the node that carries its own entityId. The other list grows by single writes, while its owner
 * looks up, takes or replaces its contents. Callers get 1 for done, 0 for nothing found or not the
 * owner, and -1 for bad input or a failed copy.
 */
#include "core/agents/data_sets/intern_proc_desc.h"

#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SLWResourceParam;
using lw::SLWResourceParamList;

SLWResourceParam* FindAgent(const SLWResourceParamList& list, int32_t agentNumber) {
  for (SLWResourceParam* n = list.head; n != nullptr; n = n->next) {
    if (n->fixed.uidPipe == agentNumber) return n;
  }
  return nullptr;
}

// Goes on past the first match: a list written whole through channel 152 is not checked here for
// repeated agent numbers.
int RemoveAgent(SLWResourceParamList* list, int32_t agentNumber) {
  int removed = 0;
  for (SLWResourceParam* n = list->head; n != nullptr;) {
    // The successor is read before Remove unlinks n, since n->next cannot be relied on afterwards.
    SLWResourceParam* following = n->next;
    if (n->fixed.uidPipe == agentNumber) {
      list->Remove(n);
      removed = 1;
    }
    n = following;
  }
  return removed;
}

// A deep copy of source into target; false (target empty) when memory runs out.
bool AssignList(SLWResourceParamList* target, const SLWResourceParamList& source) {
  try {
    return target->Assign(source);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

CLWDS_InternProcDesc::CLWDS_InternProcDesc() {
  type = kDataSetTypeInternProcDesc;
}

int CLWDS_InternProcDesc::OnHalt(uint32_t timeout) {
  posted.Clear();
  registered.Clear();
  fStatus = 0;
  return CLWDataSet::OnHalt(timeout);
}

int CLWDS_InternProcDesc::OnRelease() {
  posted.Clear();
  registered.Clear();
  fStatus = 0;
  return CLWDataSet::OnRelease();
}

// An update keeps the node's place: writing agents 7, 9 and 7 again leaves two nodes, 7 still
// first.
int CLWDS_InternProcDesc::AddOrUpdate(SLWResourceParamList* list, const SLWResourceParam& source) {
  SLWResourceParam* node = FindAgent(*list, source.fixed.uidPipe);
  if (node != nullptr) return SLWResourceParam::Assign(&source, node) == 1 ? 1 : -1;
  SLWResourceParam* fresh = new (std::nothrow) SLWResourceParam();
  if (fresh == nullptr) return -1;
  // The node is filled before it is linked, so a failed copy never shows in the list and is
  // deleted here.
  if (SLWResourceParam::Assign(&source, fresh) != 1) {
    delete fresh;
    return -1;
  }
  list->PushBack(fresh);
  return 1;
}

int CLWDS_InternProcDesc::DropAgent(int32_t agentNumber) {
  const int fromPosted = RemoveAgent(&posted, agentNumber);
  const int fromRegistered = RemoveAgent(&registered, agentNumber);
  // Both removals have already run; a short-circuit over the two calls would skip the registered
  // list after a hit in the posted one.
  return fromPosted | fromRegistered;
}

int CLWDS_InternProcDesc::ReadChannel(LWDataSetChannel channel, void* destination,
                                      CLWAgent* reader) {
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelPostedProcDesc: {
      if (destination == nullptr) return -1;
      if (reader == nullptr) return 0;
      // The key is the reader's own number, so an agent cannot ask for another's description.
      SLWResourceParam* node = FindAgent(posted, reader->entityId);
      if (node == nullptr) return 0;
      // Copy first, remove second: after a failed copy the description is still there for another
      // try.
      if (SLWResourceParam::Assign(node, static_cast<SLWResourceParam*>(destination)) != 1) {
        return -1;
      }
      posted.Remove(node);
      return 1;
    }
    case kChannelRegisteredProcDesc: {
      if (reader != pOwner) return 0;
      if (destination == nullptr) return -1;
      auto* target = static_cast<SLWResourceParam*>(destination);
      // The destination is also the query: its uidPipe is read before Assign overwrites it. A
      // negative number means no agent and must not match a node that has none either.
      const int32_t agentNumber = target->fixed.uidPipe;
      SLWResourceParam* node = agentNumber >= 0 ? FindAgent(registered, agentNumber) : nullptr;
      if (node == nullptr) return 0;
      return SLWResourceParam::Assign(node, target) == 1 ? 1 : -1;
    }
    case kChannelRegisteredProcDescs: {
      if (reader != pOwner) return 0;
      if (destination == nullptr) return -1;
      if (!AssignList(static_cast<SLWResourceParamList*>(destination), registered)) return -1;
      registered.Clear();
      return 1;
    }
    case kChannelRegisteredProcDescsAddress: {
      if (destination == nullptr) return -1;
      SLWResourceParamList* address = &registered;
      std::memcpy(destination, &address, sizeof(address));
      return 1;
    }
    default:
      return -1;
  }
}

int CLWDS_InternProcDesc::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent: {
      if (writer != pOwner) return 0;
      if (source == nullptr) return 0;
      return DropAgent(static_cast<const CLWAgent*>(source)->entityId);
    }
    case kChannelPostProcDescs: {
      if (source == nullptr) {
        posted.Clear();
        return 1;
      }
      const auto& list = *static_cast<const SLWResourceParamList*>(source);
      if (list.IsEmpty()) return 0;
      // A failure midway does not undo earlier merges: if the third node fails, the first two stay
      // posted.
      for (const SLWResourceParam* n = list.head; n != nullptr; n = n->next) {
        if (AddOrUpdate(&posted, *n) != 1) return -1;
      }
      return 1;
    }
    case kChannelRegisteredProcDesc:
      if (source == nullptr) return -1;
      return AddOrUpdate(&registered, *static_cast<const SLWResourceParam*>(source));
    case kChannelRegisteredProcDescs:
      if (writer != pOwner) return 0;
      if (source == nullptr) {
        registered.Clear();
        return 1;
      }
      // Replaces the whole list instead of merging; when memory runs out, registered is left
      // empty.
      return AssignList(&registered, *static_cast<const SLWResourceParamList*>(source)) ? 1 : -1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
