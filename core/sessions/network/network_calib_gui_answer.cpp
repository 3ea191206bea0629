// The front end's answers on the network session's standard interaction: the user's changes of
// the run's options (the state record) and the user's decision (back, finish): back starts the
// run again where the step says (the choice of the cores, the display choice, or after an end
// state where its report says), finish ends the session.
#include "core/sessions/network/network_calib_session.h"

#include <cstring>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/progress_log_data_set.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The standard interaction of the network session (interaction type 28): progress, state pair,
// the network-calibration state, the progress log and the user's decision.
constexpr int32_t kNetStandardInteraction = 28;
constexpr int32_t kCtrlProgress = 3;
constexpr int32_t kCtrlPair = 1;
constexpr int32_t kCtrlNetState = 37;
constexpr int32_t kCtrlProgressLog = 36;
constexpr int32_t kCtrlDecision = 22;
constexpr LWDataSetChannel kChannelNoSource = 197;
constexpr int32_t kStateMember = 2;
constexpr int32_t kDecisionMember = 4;
constexpr uint32_t kRunOptionBits = 0x1F;

uint32_t MemberBit(int32_t member) { return 1u << member; }

// A member of the open interaction, read through the held link (the read takes its change bit).
bool ReadMember(CLWInterOb* link, int32_t index, lw::SLWUMA_GUICtrlData* member) {
  SLWGuiMemberAccess access{index, member, 0};
  return link->Read(kChannelGuiMember, &access) == 1;
}

// The decision's word: the first word of its block (0 none).
int32_t DecisionOf(const lw::SLWUMA_GUICtrlData& member) {
  int32_t word = 0;
  if (member.initBuffer != nullptr && member.initSize >= sizeof word) {
    std::memcpy(&word, member.initBuffer, sizeof word);
  }
  return word;
}

}  // namespace

int32_t CLWSA_NetCalib::StandardMembers(std::vector<SLWGuiDataEntry>* members) {
  *members = {MakeGuiMember(kCtrlProgress, pOwnDs, kChannelProgress, true),
              MakeGuiMember(kCtrlPair, pOwnDs, kChannelCommandKind, true),
              MakeGuiMember(kCtrlNetState, pOwnDs, kChannelSessionStart, true),
              MakeGuiMember(kCtrlProgressLog, dsProgressLog, kChannelProgressLog, true),
              MakeGuiMember(kCtrlDecision, pOwnDs, kChannelNoSource, false)};
  return kNetStandardInteraction;
}

bool CLWSA_NetCalib::TakeStateAnswer(const lw::SLWUMA_GUICtrlData& member) {
  lw::SLWSessionStart options{netState.agentId, netState.kind, netState.startMode, netState.word,
                              netState.fRunFlags & static_cast<int32_t>(kRunOptionBits),
                              netState.displayChanged};
  int32_t accepted = 0;
  if (lw::CtrlDataToSessionStart(&member, &accepted, &options) != 1) return false;
  netState.fRunFlags = (netState.fRunFlags & ~static_cast<int32_t>(kRunOptionBits)) |
                       (options.fOptions & static_cast<int32_t>(kRunOptionBits));
  // The user changed the options: a front end follows the run.
  netState.fRunFlags |= kRunFrontend;
  return true;
}

int CLWSA_NetCalib::OnGuiAnswer(CLWInterOb* link, int* error) {
  if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
  if (bGuiRequestPending == 0) {
    link->Unlock();
    return 1;
  }
  int32_t notify = kNotifyUnread;
  link->Read(kChannelGuiNotify, &notify);
  if (notify != LW_NOTIFY_OPEN) {
    // The front end closed the session's dialog: the session ends normally.
    bGuiRequestPending = 0;
    link->Unlock();
    return 0;
  }
  uint32_t status = 0;
  link->Read(kChannelStatus, &status);
  bool publish = false;
  int32_t decision = 0;
  lw::SLWUMA_GUICtrlData member;
  if ((status & MemberBit(kStateMember)) != 0 && ReadMember(link, kStateMember, &member)) {
    publish = TakeStateAnswer(member);
  }
  member.Free();
  if ((status & MemberBit(kDecisionMember)) != 0 && ReadMember(link, kDecisionMember, &member)) {
    decision = DecisionOf(member);
  }
  member.Free();
  link->Unlock();
  // Going back makes a run the front end follows without its dialogs interactive.
  if (decision == LW_NOTIFY_BACK && (netState.fRunFlags & kRunFrontend) != 0 &&
      (netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) {
    netState.fRunFlags |= kRunInteractive;
    publish = true;
  }
  if (publish && WriteNetState() != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (endState >= 0) return AnswerEndReport(decision, error);
  if (decision == LW_NOTIFY_NEXT) return 0;
  if (decision != LW_NOTIFY_BACK) return 1;
  return RunAfterBack(error);
}

int CLWSA_NetCalib::RunAfterBack(int* error) {
  const int32_t next = NetStepAfterBack(LoadStep());
  if (next < 0) return -1;
  endState = -1;
  if (error != nullptr) *error = 0;
  return RunFrom(next, error);
}

}  // namespace LWRunTimeEnvironement
