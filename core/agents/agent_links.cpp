/*
 * Keeps an agent's links to data sets, the data sets it owns and the other agents whose data sets
 * it is linked to. Connect fills these lists; the removal methods take entries out again and halt
 * and delete links on the way. Init has to come first, because the public operations refuse to
 * work while bInitialised is 0, and Clear brings that state back. Own data sets are started and
 * halted through a process-wide registry when one is installed, and directly otherwise. Links are
 * unlinked before they are deleted, and deleted before the data sets they point to.
 */
#include "core/agents/agent_links.h"

#include "core/runtime/base/error_numbers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/runtime_services.h"

namespace lw {

namespace {
// Null means that no registry is installed; the methods below then start and halt data sets
// themselves.
std::atomic<DataSetRegistryAccess*> g_dataSetRegistry{nullptr};
}  // namespace

// Returns the previous registry, so a caller can put it back later. The pointer is not owned here:
// the object must outlive any method that has already loaded it.
DataSetRegistryAccess* SetDataSetRegistryAccess(DataSetRegistryAccess* access) {
  return g_dataSetRegistry.exchange(access);
}

DataSetRegistryAccess* GetDataSetRegistryAccess() {
  return g_dataSetRegistry.load();
}

}  // namespace lw

namespace LWRunTimeEnvironement {

namespace {

using lw::Fail;

bool IsLive(const CLWEntity* entity) {
  return entity != nullptr && entity->IsCreatedOrStarted();
}

// The name must not be null. strnlen stops at kEntityNameSize, so a name without a terminator in
// that range yields exactly kEntityNameSize and is refused, as is an empty one.
bool NameFits(const char* name) {
  const size_t length = strnlen(name, kEntityNameSize);
  return length > 0 && length < static_cast<size_t>(kEntityNameSize);
}

// Halts a link when started and deletes it; false when the halt failed.
bool HaltAndDelete(CLWInterOb* link, uint32_t timeout) {
  bool halted = true;
  // A link in any other state needs no halt and counts as halted. The delete follows even after a
  // failed halt, so the caller must have unlinked the link and must not touch it again.
  if (link->LoadLifeState() == kLifeStarted) halted = link->Halt(timeout) == 1;
  delete link;
  return halted;
}

// The data-set owner recorded in a link, also after its data set dropped it.
const CLWAgent* OwnerOf(CLWInterOb* link) {
  return link->LockedDataSetOwner();
}

}  // namespace

SLWAgentLinks::~SLWAgentLinks() {
  Clear();
}

// A null owner is refused and leaves the object as it was.
int SLWAgentLinks::Init(CLWAgent* owner) {
  if (owner == nullptr) return 0;
  pOwner = owner;
  bInitialised = 1;
  return 1;
}

bool SLWAgentLinks::IsOwnerAgentLinked(const CLWAgent* agent) const {
  for (CLWAgent* known : ownerAgents) {
    if (known == agent) return true;
  }
  return false;
}

// Compacts the array in place and keeps the order: removing A from [A, B, A] moves B to slot 0,
// nulls slots 1 and 2 and sets the count to 1. An agent that is not listed changes nothing.
void SLWAgentLinks::RemoveOwnerAgent(const CLWAgent* agent) {
  int32_t kept = 0;
  for (int32_t i = 0; i < ownerAgents.count; ++i) {
    if (ownerAgents.data[i] != agent) ownerAgents.data[kept++] = ownerAgents.data[i];
  }
  for (int32_t i = kept; i < ownerAgents.count; ++i) ownerAgents.data[i] = nullptr;
  ownerAgents.count = kept;
}

// Returns 1 on success, 0 before Init and -1 on any other failure, with the reason in error. Link
// names are unique per agent because a link carries the name of its data set, so a second data set
// of the same name is refused.
int SLWAgentLinks::Connect(int* error, CLWDataSet* dataSet, const SLWNotifyParam* notify,
                           int32_t kind) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  if (dataSet == nullptr) return Fail(error, lw::kErrBadArgument, -1);
  if (links.FindByName(dataSet->name) != nullptr) return Fail(error, lw::kErrAlreadyRegistered, -1);

  try {
    // A live data set of this agent joins ownDataSets, which makes this object responsible for
    // deleting it. One of another agent only has its owner noted, once, however many of its data
    // sets are linked.
    if (IsLive(dataSet) && dataSet->pOwner == pOwner) {
      if (FindOwnDataSetByName(dataSet->name) != nullptr) {
        return Fail(error, lw::kErrAlreadyRegistered, -1);
      }
      if (ownDataSets.PushBack(dataSet) != 1) return Fail(error, lw::kErrArrayGrowFailed, -1);
    } else {
      if (!IsLive(dataSet) || dataSet->pOwner == nullptr) {
        return Fail(error, kErrDataSetEmpty, -1);
      }
      if (!IsOwnerAgentLinked(dataSet->pOwner) && ownerAgents.PushBack(dataSet->pOwner) != 1) {
        return Fail(error, lw::kErrArrayGrowFailed, -1);
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(error, lw::kErrArrayGrowFailed, -1);
  }

  if (pOwner->core == nullptr) return Fail(error, lw::kErrBadArgument, -1);
  CLWInterObCreateParam param;
  if (notify != nullptr) param.notify = *notify;
  if (param.notify.reserved > 1) return Fail(error, lw::kErrBadRequest, -1);

  CLWIO_Subscribe* link = new (std::nothrow) CLWIO_Subscribe();
  if (link == nullptr) return Fail(error, kErrLinkAllocationFailed, -1);
  int32_t id = -1;
  // The id starts at -1, so a call that reports success without filling it in is caught too.
  if (NewEntityIdOf(pOwner->core, &id, pOwner->timeout) != 1 || id == -1) {
    delete link;
    return Fail(error, kErrNoEntityId, -1);
  }
  if (!NameFits(dataSet->name) || !param.SetName(dataSet->name)) {
    delete link;
    return Fail(error, lw::kErrBadArgument, -1);
  }
  param.entityId = id;
  param.pAgent = pOwner;
  param.pDataSet = dataSet;
  param.tKind = kind;
  param.core = pOwner->core;
  param.timeout = pOwner->timeout;
  if (link->Create(&param) != 1) {
    delete link;
    return Fail(error, param.error, -1);
  }
  // Only a link whose Create succeeded gets into the list; on the failure paths above it is
  // deleted here and nobody else has seen it.
  links.PushBack(link);
  return Fail(error, 0, 1);
}

int SLWAgentLinks::RemoveLink(CLWInterOb** linkVariable, uint32_t timeout, int* error) {
  if (linkVariable == nullptr || *linkVariable == nullptr) {
    return Fail(error, lw::kErrBadArgument, 0);
  }
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  CLWInterOb* link = *linkVariable;
  *linkVariable = nullptr;
  // The link is out of the list before the loop below runs, so it cannot count itself as another
  // link to the same owner. The owner has to be read before the link is deleted.
  if (links.FindAndUnlink(link)) {
    const CLWAgent* owner = OwnerOf(link);
    bool shared = false;
    for (CLWInterOb* other = links.head; other != nullptr;
         other = static_cast<CLWInterOb*>(other->next)) {
      if (OwnerOf(other) == owner) shared = true;
    }
    // The owner stays listed while another link still leads to one of its data sets. With two
    // links to agent B, removing the first keeps B and removing the second drops it.
    if (!shared && owner != pOwner) RemoveOwnerAgent(owner);
    if (error != nullptr) *error = 0;
  } else if (error != nullptr) {
    *error = lw::kErrAlreadyRegistered;
  }
  link->next = nullptr;
  link->previous = nullptr;
  HaltAndDelete(link, timeout);
  return 1;
}

CLWInterOb* SLWAgentLinks::FindLinkById(int32_t entityId) const {
  if (bInitialised == 0 || entityId < 0) return nullptr;
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (link->entityId == entityId) return link;
  }
  return nullptr;
}

CLWInterOb* SLWAgentLinks::FindLinkOf(const CLWDataSet* dataSet) const {
  if (bInitialised == 0 || dataSet == nullptr) return nullptr;
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (link->IsLinkOf(dataSet)) return link;
  }
  return nullptr;
}

// True when the link is still in the list. Otherwise the caller's variable is cleared, so a
// pointer to a link that was removed meanwhile is not used again.
bool SLWAgentLinks::ForgetIfDropped(CLWInterOb** link) const {
  if (link == nullptr || *link == nullptr) return false;
  if (links.Contains(*link)) return true;
  *link = nullptr;
  return false;
}

CLWDataSet* SLWAgentLinks::FindOwnDataSetById(int32_t entityId) const {
  if (bInitialised == 0) return nullptr;
  for (CLWDataSet* dataSet : ownDataSets) {
    if (dataSet != nullptr && dataSet->entityId == entityId) return dataSet;
  }
  return nullptr;
}

CLWDataSet* SLWAgentLinks::FindOwnDataSetByName(const char* name) const {
  if (bInitialised == 0 || name == nullptr) return nullptr;
  for (CLWDataSet* dataSet : ownDataSets) {
    // The comparison is bounded by kEntityNameSize, so it never reads past a name field that fills
    // its whole array.
    if (dataSet != nullptr && strncmp(dataSet->name, name, kEntityNameSize) == 0) return dataSet;
  }
  return nullptr;
}

int SLWAgentLinks::StartLinks(int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    // Links past kLifeCreated are skipped. The first failure ends the walk, and links started
    // before it stay started.
    if (link->LoadLifeState() != kLifeCreated) continue;
    if (link->Start(nullptr) != 1) return Fail(error, lw::kErrStartFailed, -1);
  }
  return 1;
}

int SLWAgentLinks::ActivateLinks(int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (link->Activate() != 1) {
      // One failure undoes the whole activation: every link is deactivated, including those the
      // loop had not reached. Null is passed so that the activation error is the one reported.
      DeactivateLinks(nullptr);
      return Fail(error, lw::kErrLinkActivationFailed, -1);
    }
  }
  return 1;
}

int SLWAgentLinks::DeactivateLinks(int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  bool failed = false;
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    // Goes on after a failure so that the remaining links are still deactivated; the result is -1
    // if any one failed.
    if (link->Deactivate(nullptr) != 1) failed = true;
  }
  return failed ? Fail(error, lw::kErrLinkActivationFailed, -1) : 1;
}

int SLWAgentLinks::HaltLinks(uint32_t timeout) {
  if (bInitialised == 0) return 0;
  bool failed = false;
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    // Halt is called on every link whatever its state, unlike in HaltAndDelete, and a failure does
    // not spare the links after it.
    if (link->Halt(timeout) != 1) failed = true;
  }
  return failed ? -1 : 1;
}

// With ownSets true, agent is ignored and the links to this agent's own data sets go; otherwise
// those whose recorded data-set owner is agent. False means that some halt failed, though the
// matching links are deleted all the same.
bool SLWAgentLinks::DropLinksOf(const CLWAgent* agent, bool ownSets, uint32_t timeout) {
  bool halted = true;
  CLWInterOb* link = links.head;
  while (link != nullptr) {
    // Read before the link may be deleted, and before its next pointer is cleared.
    CLWInterOb* next = static_cast<CLWInterOb*>(link->next);
    const bool match = ownSets ? (link->pDataSet != nullptr &&
                                  FindOwnDataSetById(link->pDataSet->entityId) == link->pDataSet)
                               : OwnerOf(link) == agent;
    if (match) {
      links.Unlink(link);
      link->next = nullptr;
      link->previous = nullptr;
      if (!HaltAndDelete(link, timeout)) halted = false;
    }
    link = next;
  }
  return halted;
}

// For an agent other than the owner. Returns 1 whatever the halts did; Unsubscribe is the variant
// that reports a failed halt.
int SLWAgentLinks::ForgetAgent(CLWAgent* agent, uint32_t timeout) {
  if (bInitialised == 0) return 0;
  if (agent == nullptr || agent == pOwner) return 0;
  RemoveOwnerAgent(agent);
  DropLinksOf(agent, false, timeout);
  return 1;
}

int SLWAgentLinks::Unsubscribe(CLWAgent* agent, uint32_t timeout) {
  if (bInitialised == 0) return 0;
  if (agent == nullptr) return -1;
  if (agent != pOwner) {
    // An agent that is not listed counts as already unsubscribed, so this succeeds without walking
    // the links.
    if (!IsOwnerAgentLinked(agent)) return 1;
    RemoveOwnerAgent(agent);
  }
  return DropLinksOf(agent, agent == pOwner, timeout) ? 1 : -1;
}

int SLWAgentLinks::ArmTimedLinks(uint32_t tick) {
  if (bInitialised == 0) return 0;
  for (CLWInterOb* link = links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (!link->IsTimed()) continue;
    if (!IsLive(link) || link->pDataSet == nullptr) return -1;
    // Arming works on the data set rather than on the single link. The first failure returns -1
    // and leaves data sets armed earlier as they are.
    if (link->pDataSet->ArmSubscribers(tick) != 1) return -1;
  }
  return 1;
}

int SLWAgentLinks::RegisterOwnDataSets(int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  if (pOwner->core == nullptr) return Fail(error, lw::kErrBadArgument, -1);
  // Loaded once, so the whole loop uses the same registry even if another is installed meanwhile.
  lw::DataSetRegistryAccess* registry = lw::GetDataSetRegistryAccess();
  for (CLWDataSet* dataSet : ownDataSets) {
    if (dataSet == nullptr || dataSet->LoadLifeState() != kLifeCreated) continue;
    int registryError = 0;
    const int added = registry != nullptr ? registry->Add(dataSet, pOwner->timeout, &registryError)
                                          : dataSet->Start(&registryError);
    if (added != 1) {
      // Only a result of -2 with a nonzero code passes that code on; a result of -1 with code 5,
      // for instance, is reported as kErrStartFailed.
      return Fail(error, added == -2 && registryError != 0 ? registryError : lw::kErrStartFailed,
                  -1);
    }
  }
  return 1;
}

int SLWAgentLinks::UnregisterOwnDataSets(uint32_t timeout) {
  if (bInitialised == 0) return 0;
  lw::DataSetRegistryAccess* registry = lw::GetDataSetRegistryAccess();
  bool failed = false;
  for (CLWDataSet* dataSet : ownDataSets) {
    if (dataSet == nullptr || dataSet->LoadLifeState() != kLifeStarted) continue;
    const int removed = registry != nullptr ? registry->RemoveByName(dataSet->name, timeout) : 0;
    // A result of 1 needs nothing more. On 0, which also stands for no registry, the data set is
    // halted here and that alone is no failure; any other value marks a failure, but the halt is
    // still tried.
    if (removed == 1) continue;
    if (removed != 0) failed = true;
    if (dataSet->Halt(timeout) != 1) failed = true;
  }
  return failed ? -1 : 1;
}

int SLWAgentLinks::DestroyDataSet(int32_t entityId, uint32_t timeout, int* error) {
  if (bInitialised == 0) return Fail(error, lw::kErrNotInitialised, 0);
  if (pOwner->core == nullptr) return Fail(error, lw::kErrBadArgument, -1);
  CLWDataSet* dataSet = FindOwnDataSetById(entityId);
  if (dataSet == nullptr) return Fail(error, lw::kErrDataSetNotFound, -1);
  if (dataSet->LoadLifeState() == kLifeStarted) {
    lw::DataSetRegistryAccess* registry = lw::GetDataSetRegistryAccess();
    const int removed = registry != nullptr ? registry->RemoveById(entityId, timeout) : 0;
    // Gives up before anything is taken apart: the data set stays owned and its links stay in
    // place.
    if (removed != 1 && removed != 0) return Fail(error, kErrDataSetRemovalFailed, -1);
    if (removed == 0) dataSet->Halt(timeout);
  }
  // The owner's own link to the data set goes with it.
  CLWInterOb* link = links.head;
  while (link != nullptr) {
    CLWInterOb* next = static_cast<CLWInterOb*>(link->next);
    if (link->pDataSet == dataSet) {
      links.Unlink(link);
      link->next = nullptr;
      link->previous = nullptr;
      HaltAndDelete(link, timeout);
    }
    link = next;
  }
  int32_t index = -1;
  if (ownDataSets.IndexOf(dataSet, &index) != 1) return Fail(error, kErrDataSetRemovalFailed, -1);
  // Closes the gap and keeps the order: with 4 entries and index 1, entries 2 and 3 move to 1 and
  // 2, slot 3 becomes null and the count 3.
  for (int32_t i = index + 1; i < ownDataSets.count; ++i) {
    ownDataSets.data[i - 1] = ownDataSets.data[i];
  }
  ownDataSets.data[--ownDataSets.count] = nullptr;
  delete dataSet;
  return Fail(error, 0, 1);
}

int SLWAgentLinks::CollectSubscriberAgents(AgentPointerArray* agents) {
  if (bInitialised == 0) return 0;
  for (CLWDataSet* dataSet : ownDataSets) {
    if (dataSet != nullptr) dataSet->CollectSubscriberAgents(agents);
  }
  return 1;
}

void SLWAgentLinks::Clear() {
  // Links first: they leave the subscriber lists of the data sets deleted below.
  while (CLWInterOb* link = links.head) {
    links.Unlink(link);
    link->next = nullptr;
    link->previous = nullptr;
    HaltAndDelete(link, pOwner != nullptr ? pOwner->timeout : lw::kInfiniteTimeout);
  }
  for (CLWDataSet* dataSet : ownDataSets) {
    // A data set that is still started is not deleted here, so own data sets have to be halted
    // before this runs.
    if (dataSet != nullptr && dataSet->LoadLifeState() != kLifeStarted) delete dataSet;
  }
  ownDataSets.Reserve(0, false);
  ownerAgents.Reserve(0, false);
  bInitialised = 0;
  pOwner = nullptr;
}

}  // namespace LWRunTimeEnvironement
