#pragma once
// Connects the agent base, the link bookkeeping and the peer bookkeeping to the registries of
// one runtime object. LWInit installs one for the process's runtime object; a test installs one
// for its own. The previous installation comes back when the object goes.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/agent_links.h"
#include "core/agents/peer_list.h"

namespace lw {

struct SLWCoreRuntime;

class RuntimeRegistryAccess final : public AgentRegistryAccess,
                                    public DataSetRegistryAccess,
                                    public PeerRegistryAccess {
 public:
  explicit RuntimeRegistryAccess(SLWCoreRuntime* runtime);
  ~RuntimeRegistryAccess() override;
  RuntimeRegistryAccess(const RuntimeRegistryAccess&) = delete;
  RuntimeRegistryAccess& operator=(const RuntimeRegistryAccess&) = delete;

  // AgentRegistryAccess: the reports pass the registry an infinite lock time-out.
  LWRunTimeEnvironement::CLWAgent* FindByName(const char* name) override;
  int ReportLifeState(int32_t value, int32_t id) override;
  int ReportActivity(int32_t value, int32_t id) override;
  int ReportStep(int32_t step, int32_t id) override;

  // DataSetRegistryAccess: a removed data set stays with its owner, which deletes it.
  int Add(LWRunTimeEnvironement::CLWDataSet* dataSet, uint32_t timeout, int* error) override;
  int RemoveByName(const char* name, uint32_t timeout) override;
  int RemoveById(int32_t entityId, uint32_t timeout) override;

  // PeerRegistryAccess.
  int AddAndStartDeviceAgent(LWRunTimeEnvironement::CLWAgent* agent, uint32_t timeout,
                             int* error) override;
  LWRunTimeEnvironement::CLWAgent* FindDeviceAgentById(int32_t id, uint32_t timeout) override;
  LWRunTimeEnvironement::CLWAgent* FindAgentById(int32_t id, uint32_t timeout) override;

 private:
  SLWCoreRuntime* runtime_;
  AgentRegistryAccess* previousAgents_;
  DataSetRegistryAccess* previousDataSets_;
  PeerRegistryAccess* previousPeers_;
};

}  // namespace lw
