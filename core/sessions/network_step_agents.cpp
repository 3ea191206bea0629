#include "core/sessions/network_step_agents.h"

#include <utility>

#include "core/sessions/network_calib_session.h"

namespace LWRunTimeEnvironement {
namespace {

int Failed(int error, int* out) {
  *out = error;
  return -1;
}

}  // namespace

int StartNetStepAgent(bool interactive, const SLWStepAgentErrors& errors,
                      const SLWStepAgentStart& start, int* out) {
  if (!interactive) {
    *out = 1;
    return 1;
  }
  if (!start.stopAll || start.stopAll() != 1) return Failed(errors.stop, out);
  CLWAgent* agent = nullptr;
  int ignored = 0;
  if (!start.create || start.create(&agent, &ignored) != 1 || agent == nullptr) {
    return Failed(errors.create, out);
  }
  if (!start.link || start.link(agent) != 1) return Failed(errors.link, out);
  if (!start.startAll || start.startAll() != 1) return Failed(errors.start, out);
  *out = 0;
  return 0;
}

// --- the session's stages ------------------------------------------------------------------------

namespace {

constexpr const char* kCalibChoiceName = "PA_MULTICALIBSEL_NC";
constexpr const char* kExternParamName = "PA_EXTERNDISPPARAMSEL_NC";
constexpr int32_t kRoleExternParams = 5;

// The session's own points of a start: its process agents, and the link that brings the
// agent's message 48 to the session.
SLWStepAgentStart SessionStart(CLWSA_NetCalib* session,
                               std::function<int(CLWAgent**, int*)> create) {
  SLWStepAgentStart start;
  start.stopAll = [session] { return session->processAgents.StopAll(session->timeout); };
  start.create = std::move(create);
  start.link = [session](CLWAgent* agent) {
    const SLWAgentLinkEntry entry{session, agent, session, 2, AM_TICK, 0, 1};
    return session->processAgents.startMessages.PushBack(entry) == 1 ? 1 : 0;
  };
  start.startAll = [session] { return session->processAgents.StartAll(session->timeout); };
  return start;
}

}  // namespace

int CLWSA_NetCalib::StartChoiceAgent(const char* name, int32_t role, int* error) {
  const bool interactive = (netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0;
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  int out = 0;
  const int started = StartNetStepAgent(
      interactive, kChoiceAgentErrors,
      SessionStart(this,
                   [&](CLWAgent** agent, int* e) {
                     WriteGuiMode(kNetGuiChoosing);
                     return CreateRemoteCoreSelAgent(name, resources, OwnDataSetId(),
                                                     GuiDataSetId(), role, netState.startMode,
                                                     agent, e);
                   }),
      &out);
  if (error != nullptr) *error = out;
  return started;
}

int CLWSA_NetCalib::StartMultiCalibSel(int32_t role, int* error) {
  return StartChoiceAgent(kCalibChoiceName, role, error);
}

int CLWSA_NetCalib::StartExternDispParamSel(int* error) {
  return StartChoiceAgent(kExternParamName, kRoleExternParams, error);
}

}  // namespace LWRunTimeEnvironement
