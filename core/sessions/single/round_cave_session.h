#pragma once
// The round-cave calibration: one projector on a cylindrical screen calibrated from the geometry
// the user enters instead of camera measurements. The session lets the user choose the display,
// gets its output, has the screen measured and its geometry entered (the measurement step),
// stores the geometry as the display's calibration compound, lets the user fine-tune the
// projector adjustment (the adjustment step, which stores every change) and ends with a final
// message. The geometry lives in the round-cave record, which the session keeps in the file
// "roundcave.lwx" between runs.
//
// Workflow steps 0..7: 0 initialise, 1 device selection, 2 display output, 3 measurement,
// 4 store, 5 adjustment, 6 final message, 7 end. The device lists and the display output are the
// single calibration's.
#include <cstdint>

#include "core/runtime/records/round_cave_record.h"
#include "core/sessions/single/single_calib_session.h"

namespace LWRunTimeEnvironement {

class CLWSA_RoundCaveCalib : public CLWSA_SingleCalib {
 public:
  static constexpr int32_t kAgentType = 25;
  static constexpr int32_t kLastWorkflowStep = 7;

  lw::SLWRoundCaveRecord record;
  // Where the round-cave file is read and written: its bare name, in the current folder.
  const char* fileName;

  CLWSA_RoundCaveCalib();
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

 protected:
  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  int32_t BackStep(int32_t workflowStep) const override;
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  int OnDeviceGranted(int* error) override;

 private:
  int SelectDisplay(int* error);
  int StartRoundCaveStep(bool measure, int* error);
  int StoreCompound(int* error);
  int RunFrom(int32_t workflowStep, int* error);
  int Show(int32_t messageCode);
  int32_t displayFailures = 0;
  // Set once the record went to the steps (channel 91): from then on the steps' changes count.
  int32_t bRecordShared = 0;
};

// Registers CLWSA_RoundCaveCalib with the agent factory. 1 when it is registered.
int RegisterRoundCaveCalibClass();

}  // namespace LWRunTimeEnvironement
