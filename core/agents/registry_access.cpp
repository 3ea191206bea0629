/*
 * Forwards the lookups, state reports and registrations made through three access interfaces to
 * the registries of one runtime object. Construction installs the object behind all three
 * interfaces and keeps what each held before; destruction puts those back. The runtime is held by
 * plain pointer, so it must stay alive as long as calls can arrive.
 */
#include "core/agents/registry_access.h"

#include "core/agents/runtime_services.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {

using LWRunTimeEnvironement::CLWAgent;
using LWRunTimeEnvironement::CLWDataSet;

// Members are initialised in the order of their declaration, so runtime_ is set before the first
// setter makes this object reachable.
RuntimeRegistryAccess::RuntimeRegistryAccess(SLWCoreRuntime* runtime)
    : runtime_(runtime),
      previousAgents_(SetAgentRegistryAccess(this)),
      previousDataSets_(SetDataSetRegistryAccess(this)),
      previousPeers_(SetPeerRegistryAccess(this)) {}

// Nested installations must go in reverse order of their making: if A is made before B but goes
// first, B's destructor reinstalls the pointer to the dead A.
RuntimeRegistryAccess::~RuntimeRegistryAccess() {
  SetPeerRegistryAccess(previousPeers_);
  SetDataSetRegistryAccess(previousDataSets_);
  SetAgentRegistryAccess(previousAgents_);
}

CLWAgent* RuntimeRegistryAccess::FindByName(const char* name) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).FindByName(name, kInfiniteTimeout,
                                                                     nullptr);
}

int RuntimeRegistryAccess::ReportLifeState(int32_t value, int32_t id) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).ReportLifeState(value, id,
                                                                          kInfiniteTimeout);
}

int RuntimeRegistryAccess::ReportActivity(int32_t value, int32_t id) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).ReportActivity(value, id,
                                                                         kInfiniteTimeout);
}

int RuntimeRegistryAccess::ReportStep(int32_t step, int32_t id) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).ReportStep(step, id, kInfiniteTimeout);
}

int RuntimeRegistryAccess::Add(CLWDataSet* dataSet, uint32_t timeout, int* error) {
  return LWRunTimeEnvironement::DataSetRegistryOf(runtime_).Add(dataSet, timeout, error);
}

// A data set that is not registered gives 0 rather than a failure: whatever the registry returned,
// kErrDataSetNotFound turns it into 0. Other failures keep the registry's own result.
int RuntimeRegistryAccess::RemoveByName(const char* name, uint32_t timeout) {
  int error = 0;
  const int removed = LWRunTimeEnvironement::DataSetRegistryOf(runtime_).RemoveByName(
      name, nullptr, timeout, &error);
  if (removed == 1) return 1;
  return error == kErrDataSetNotFound ? 0 : removed;
}

int RuntimeRegistryAccess::RemoveById(int32_t entityId, uint32_t timeout) {
  int error = 0;
  const int removed = LWRunTimeEnvironement::DataSetRegistryOf(runtime_).RemoveById(
      entityId, nullptr, timeout, &error);
  if (removed == 1) return 1;
  return error == kErrDataSetNotFound ? 0 : removed;
}

int RuntimeRegistryAccess::AddAndStartDeviceAgent(CLWAgent* agent, uint32_t timeout, int* error) {
  return LWRunTimeEnvironement::DeviceAgentRegistryOf(runtime_).AddAndStart(agent, timeout, error);
}

// Searches the device agents alone; FindAgentById asks the other registry.
CLWAgent* RuntimeRegistryAccess::FindDeviceAgentById(int32_t id, uint32_t timeout) {
  return LWRunTimeEnvironement::DeviceAgentRegistryOf(runtime_).FindById(id, timeout, nullptr);
}

CLWAgent* RuntimeRegistryAccess::FindAgentById(int32_t id, uint32_t timeout) {
  return LWRunTimeEnvironement::AgentRegistryOf(runtime_).FindById(id, timeout, nullptr);
}

}  // namespace lw
