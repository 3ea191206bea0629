/*
 * Runs a dialog over the session's value record, preceded by a message when the record's first
 * word is not zero. OnCreate binds the data sets and starts the cycles; the first cycle opens the
 * message or the settings, and the step number kept with the open dialog tells OnAnswer which of
 * the two was answered. Changes reach the session in ApplyMemberChange while the dialog is open,
 * so next on the settings simply ends the step. Without a GUI it ends at once and writes nothing.
 */
#include "core/steps/devices/clearfit_step.h"

#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/session_data_sets.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kCtrlWord = 1;
constexpr int32_t kCtrlValue8 = 8;
constexpr int32_t kStepMessage = 1;
constexpr int32_t kStepSettings = 2;
constexpr int kErrStepUnexpectedAnswer = 79;

}  // namespace

CLWPA_Clearfit::CLWPA_Clearfit() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
}

CLWAgent* CLWPA_Clearfit::Make() {
  return new (std::nothrow) CLWPA_Clearfit;
}

void CLWPA_Clearfit::ReleaseRun() {
  record = lw::SLWCtrlValue8{};
}

int CLWPA_Clearfit::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_Clearfit*>(param);
  if (p == nullptr) return -1;
  // The target is required; a GUI id of -1 is accepted and leaves the step without a dialog.
  if (p->idTargetSet < 0) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindSession(p->idTargetSet, &p->error) != 1 || BindGui(p->idGuiSet, &p->error) != 1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_Clearfit::OnCycle(int* error) {
  // A step number other than zero means a dialog is waiting for its answer, so the cycle has
  // nothing to do.
  if (LoadStep() != 0) return 1;
  return Begin(error);
}

int CLWPA_Clearfit::Begin(int* error) {
  if (pGuiLink == nullptr || bInteractionOpen != 0) return 0;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, false, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    pSessionSet->ReadLocked(this, kChannelValueRecord, &record);
  }
  if (record.iWord0 == 0) return OpenSettings(error);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1) {
      return StepFailure(error, kErrStepNotifyUnread);
    }
    // The message dialog reads its text code from this channel, so the pair has to be stored
    // before the interaction opens.
    const SLWCommandPair message{kMessageCode, kMessageKind};
    pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
    hold.Unlock(false);
  }
  const SLWGuiDataEntry member = MakeGuiMember(kCtrlWord, pSessionSet, kChannelCommandCode, true);
  return OpenInteraction(kInteractionMessage, &member, 1, kStepMessage, true, error);
}

int CLWPA_Clearfit::OpenSettings(int* error) {
  const SLWGuiDataEntry member =
      MakeGuiMember(kCtrlValue8, pSessionSet, kChannelValueRecord, false);
  return OpenInteraction(kInteractionSettings, &member, 1, kStepSettings, true, error);
}

int CLWPA_Clearfit::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                      CLWDataSet* session) {
  // A block of another type or too short is left alone.
  if (member != 0 || data.type != kCtrlValue8 || data.initBuffer == nullptr ||
      data.workBuffer == nullptr || data.workSize < sizeof(record.value)) {
    return 1;
  }
  std::memcpy(record.value, data.workBuffer, sizeof(record.value));
  // The whole record is written, so its first word keeps the value read in Begin; the block
  // replaces the choices alone.
  session->WriteLocked(this, kChannelValueRecord, &record);
  return 0;  // the data set's subscribers hear of the new choices
}

int CLWPA_Clearfit::OnAnswer(int32_t notify, int* error) {
  const int32_t step = LoadStep();
  // The number is read before the reset clears it, and it must be cleared before OpenSettings
  // starts the next stage.
  ResetStep();
  if (notify == LW_NOTIFY_BACK) return StepFailure(error, kErrStepBack);
  if (step == kStepMessage) return OpenSettings(error);
  if (step == kStepSettings) return 0;
  return StepFailure(error, kErrStepUnexpectedAnswer);
}

}  // namespace LWRunTimeEnvironement
