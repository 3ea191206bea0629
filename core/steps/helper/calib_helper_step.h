#pragma once
// CLWPA_CalibHelper, the pre-calibration parameters step. Mode 1 shows the message the session
// put into its channel 1 and waits for the user's answer. Mode 2 lets the user set the
// per-display corrections (colour factors, blend value, mapping, mask) before a calibration:
// every change goes at once into the display's own data set so that it shows, and at the end
// the preview-only parts (the mask copied from the mapping, the blend value) are taken back.
// Answers come as notifications of the GUI link.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// Where a display entry of the step's parameter keeps the display's correction id and the
// entity id of the display's data set.
inline constexpr int kDisplayEntryId = 0;
inline constexpr int kDisplayEntryDataSet = 1;

class CLWPA_CalibHelper : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 41;
  static constexpr int32_t kModeMessage = 1;
  static constexpr int32_t kModeCorrections = 2;
  // Interaction types of the two modes.
  static constexpr int32_t kInteractionCorrections = 26;

  int32_t tMode = 0;
  StepDeviceArray vDisplays;
  lw::SLWUMA_GUICtrlData lastMember;
  lw::SLWMethDesc methDesc;

  CLWPA_CalibHelper();
  ~CLWPA_CalibHelper() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  // Takes the preview parts back (mode 2) under the session data set's exclusive lock.
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;

 private:
  int OpenHelperInteraction(int* error);
  int PreparePreviewMasks(int* error);
  // Pushes the pending changes of the session's correction entries into the displays' data
  // sets and folds them into the entries' state.
  void PushPending(lw::SLWMaskLayerList* list);
  CLWDataSet* DisplayDataSetOf(int32_t displayId);
  lw::SLWMaskLayerList* SessionCorrections(CLWDataSet* session);
};

// Gives the agent factory the steps' constructors. 1, also when they are already there.
int RegisterStepClasses();

}  // namespace LWRunTimeEnvironement
