#pragma once
// CLWPA_3DCalibDevSel, the selection step of the two 3D-model sessions. Fixed at creation, it
// lets the user choose the cameras, displays and measurement setup of a 3D-model calibration
// (mode 0), the calibration set a 3D-model treatment works on (mode 1), or the model with its
// treatment options and the view option (mode 2). Every change the user makes goes at once into
// the session's data set, corrected where it is out of range; Next checks that the choice is
// complete and otherwise shows a message, after which the user may go back or accept it.
// The step computes nothing and writes nothing at its end. Answers come as notifications of the
// GUI link.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// The message the parent session gets when the view option changed (mode 2).
inline constexpr int32_t AM_VIEW_OPTION_CHANGED = 94;

class CLWPA_3DCalibDevSel : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 31;
  // Modes and the interactions they open.
  static constexpr int32_t kModeCalib = 0;
  static constexpr int32_t kModeCalibSet = 1;
  static constexpr int32_t kModeModel = 2;
  static constexpr int32_t kInteractionCalib = 23;
  static constexpr int32_t kInteractionCalibSet = 41;
  static constexpr int32_t kInteractionModel = 42;
  // Message codes of the check.
  static constexpr int32_t kMessageNoDisplay = 1;
  static constexpr int32_t kMessageNoCamera = 2;
  static constexpr int32_t kMessageBadExtension = 23;
  static constexpr int32_t kMessageNoFolder = 24;

  int32_t tMode = 0;
  CLWDataSet* pSecondSet = nullptr;
  lw::SLW3DCalibSetup setup{0, 1, 4};  // the measurement setup (mode 0)
  int32_t qMarkers = 0;            // markers defined in the marker file (mode 0)
  int32_t viewOption = 0;          // mode 2
  lw::SLW3DModelTreatParam treatParam;

  CLWPA_3DCalibDevSel();
  ~CLWPA_3DCalibDevSel() override;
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
  int ReadSession(int* error);
  int FillContentSpaces(int* error);
  int Check(int* error);
  int CheckDevices(int* error);
  int32_t CheckCalibSetPath() const;
  int ShowMessage(int32_t code, int* error);
  int ApplyDeviceList(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session, bool cameras);
  int ApplyModel(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session);
};

}  // namespace LWRunTimeEnvironement
