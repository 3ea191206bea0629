#pragma once
// What the agents and data sets need of the runtime object (lw::SLWCoreRuntime of core/api),
// which is built above them: its registries, a new entity id from the front-end object and the
// host program's progress. Every entity holds the runtime object it belongs to; core/api answers
// these from it (core/api/core_runtime.cpp).
#include <cstdint>

#include "core/agents/agent_registry.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/device_agent_registry.h"

namespace lw {
struct SLWCoreRuntime;
struct SLWFrontendObject;
}  // namespace lw

namespace LWRunTimeEnvironement {

SLWAgentRegistry& AgentRegistryOf(lw::SLWCoreRuntime* core);
SLWDataSetRegistry& DataSetRegistryOf(lw::SLWCoreRuntime* core);
SLWDeviceAgentRegistry& DeviceAgentRegistryOf(lw::SLWCoreRuntime* core);
// The front-end object, for the layers above core/api that hold only the runtime object.
lw::SLWFrontendObject& FrontendOf(lw::SLWCoreRuntime* core);
// The front-end object's next entity id (SLWFrontendObject::NewEntityId): 1, or its failure.
int NewEntityIdOf(lw::SLWCoreRuntime* core, int32_t* id, uint32_t timeout);
// The running task's progress in the host program's process interface (SLWProcessInterface's
// SetProgress and StepPercent); -2 without a runtime object.
int SetHostProgress(lw::SLWCoreRuntime* core, uint32_t timeout, int32_t step, int32_t percent);
int AddHostPercent(lw::SLWCoreRuntime* core, int32_t limit, int32_t step, uint32_t timeout);

}  // namespace LWRunTimeEnvironement
