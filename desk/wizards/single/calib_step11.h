#pragma once
// The precalibration parameter step of the single-client wizard (CCalibStep11, interaction type
// 26): the displays, their masks and identification (CPrecalibDisplays), with the mouse snapping
// hint.
#include <memory>

#include "desk/shell/agent_control.h"
#include "desk/wizards/frame/calib_dialog.h"
#include "desk/wizards/frame/precalib_displays.h"

namespace lumadesk {

class CCalibStep11 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep11(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  CPrecalibDisplays& Displays() { return *displays_; }

  LWCalibrationPreCalibCompoundParam stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  CPrecalibDisplays* displays_ = nullptr;
};

}  // namespace lumadesk
