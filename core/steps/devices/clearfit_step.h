#pragma once
// CLWPA_Clearfit, the Clearfit settings step: the front end's dialog of the two Clearfit choices
// (ambient light and ambient colour), every change stored at once in the target data set's
// Clearfit record (channel 84). A record whose first word is set shows a message before the
// dialog. Answers come as notifications of the GUI link.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

class CLWPA_Clearfit : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 43;
  static constexpr int32_t kInteractionSettings = 13;
  static constexpr int32_t kInteractionMessage = 9;
  // The message shown before the dialog: {code, kind}.
  static constexpr int32_t kMessageCode = 3;
  static constexpr int32_t kMessageKind = 1;

  lw::SLWCtrlValue8 record;  // the working copy of the Clearfit record

  CLWPA_Clearfit();
  ~CLWPA_Clearfit() override = default;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  void ReleaseRun() override;

 private:
  int Begin(int* error);
  int OpenSettings(int* error);
};

}  // namespace LWRunTimeEnvironement
