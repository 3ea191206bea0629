#pragma once
// The precalibration parameter step of the network wizard (CNetCalibStep8, interaction type 37):
// the displays, their masks and identification (CPrecalibDisplays).
#include "desk/shell/agent_control.h"
#include "desk/wizards/frame/precalib_displays.h"
#include "desk/wizards/network/net_calib_dialog.h"

namespace lumadesk {

class CNetCalibStep8 : public CNetCalibDialog {
  Q_OBJECT
 public:
  CNetCalibStep8(LWNetInteractControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  CPrecalibDisplays& Displays() { return *displays_; }

  LWNetCalibSetPreCalibCompoundParam stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  CPrecalibDisplays* displays_ = nullptr;
};

}  // namespace lumadesk
