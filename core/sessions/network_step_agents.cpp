/*
 * Runs the start of a stage's agent as four steps in a fixed order: stop the process agents,
 * create the agent, link it, start them all. StartNetStepAgent knows only the four functions and
 * the stage's error numbers; SessionStart binds them to a session, and each stage adds its own
 * create function. The choice stages share StartChoiceAgent and differ in name and role. The
 * manual adjustment stops the agents itself, because it has to check the session's state between
 * the stop and the creation.
 */
#include "core/sessions/network_step_agents.h"

#include <utility>

#include "core/agents/data_set_hold.h"
#include "core/agents/process_agent_params.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/network_calib_session.h"
#include "core/sessions/network_calib_transfer.h"
#include "core/sessions/network_remote_commands.h"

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
  // A missing function counts as a failure of its point. The first failure returns at once with
  // that point's number; the steps before it are not undone.
  if (!start.stopAll || start.stopAll() != 1) return Failed(errors.stop, out);
  CLWAgent* agent = nullptr;
  int ignored = 0;
  // The factory's own error goes into ignored, since the stage reports its own number for this
  // point. A result of 1 without an agent fails as well.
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
constexpr const char* kManualAdjustName = "PA_MANUALMPADJUST_NC";

// The session's own points of a start: its process agents, and the link that brings the
// agent's message 48 to the session.
SLWStepAgentStart SessionStart(CLWSA_NetCalib* session,
                               std::function<int(CLWAgent**, int*)> create) {
  SLWStepAgentStart start;
  start.stopAll = [session] { return session->processAgents.StopAll(session->timeout); };
  // The create functions passed in refer to locals of the calling method, so the finished start
  // must not be kept beyond that call.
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
  // -1 is passed on when the session has no resource store.
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  int out = 0;
  const int started = StartNetStepAgent(
      interactive, kChoiceAgentErrors,
      SessionStart(this,
                   [&](CLWAgent** agent, int* e) {
                     // Written inside create, so the mode changes only once the process agents
                     // have stopped, and not at all without interaction.
                     WriteGuiMode(kNetGuiChoosing);
                     return CreateRemoteCoreSelAgent(name, resources, OwnDataSetId(),
                                                     GuiDataSetId(), role, netState.startMode,
                                                     agent, e);
                   }),
      &out);
  if (error != nullptr) *error = out;
  return started;
}

int CLWSA_NetCalib::StartManualMPAdjust(int* error) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return -1;
  };
  // A failure here gives the number StartNetStepAgent would give for its stop point.
  if (processAgents.StopAll(timeout) != 1) return fail(kManualAgentErrors.stop);
  {
    // One hold covers both the check of the state and the mode command; the block ends it before
    // the agent is made.
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return fail(kErrNetOwnSetNotHeld);
    lw::SLWManualMPState* state = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelManualMPStateAddress, &state) != 1 || state == nullptr ||
        state->bValid == 0) {
      return fail(5);
    }
    const SLWCommandPair pair{0, kNetStateGuiMode};
    if (pOwnDs->WriteLocked(this, kChannelCommandKind, &pair) != 1) return fail(74);
  }
  CLWPAP_NetManualMPAdjust param;
  param.bContinue = 0;  // the adjustment itself, not its preset
  param.idGuiSet = GuiDataSetId();
  param.idSessionSet = OwnDataSetId();
  param.idRemoteSet = dsNetworkConfig != nullptr ? dsNetworkConfig->entityId : -1;
  SLWStepAgentStart start = SessionStart(this, [&](CLWAgent** agent, int* e) {
    return CreateNetManualMPAdjustAgent(kManualAdjustName, &param, agent, e);
  });
  start.stopAll = [] { return 1; };  // stopped above, before the state was read
  int out = 0;
  // Passing true runs the agent whatever the run flags say, so this stage returns 0 or -1 and
  // never 1.
  const int started = StartNetStepAgent(true, kManualAgentErrors, start, &out);
  if (error != nullptr) *error = out;
  return started;
}

int CLWSA_NetCalib::StartMultiCalibSel(int32_t role, int* error) {
  const int started = StartChoiceAgent(kCalibChoiceName, role, error);
  // Both 1 (no interaction) and -1 (failed) return here, so the cores are told of a choice only
  // when its agent runs.
  if (started != 0) return started;
  // The cores' presenters show what is chosen: the displays or the correction.
  constexpr int32_t kRoleCorrection = 6;
  BroadcastCorrectionState(role == kRoleCorrection ? kCorrectionChoosingCorrection
                                                   : kCorrectionChoosingDisplays);
  return started;
}

int CLWSA_NetCalib::StartExternDispParamSel(int* error) {
  return StartChoiceAgent(kExternParamName, kRoleExternParams, error);
}

}  // namespace LWRunTimeEnvironement
