#pragma once
// The network wizard's confirmation pages. CNetCalibConfirm shows the network session's message
// (its member 1) whenever the session's data changes while no network step is open, and answers
// through the session: its member 4 made a fresh answer block (type 22: the answer, the message
// code and kind answered) and sent. CNetCalibConfirmCalibFinished is the last page of a network
// calibration, opened when the session reports "Congratulation. Remote calibration was
// successful.", with the overview of how the displays cover the content.
#include "desk/wizards/frame/calib_confirm.h"
#include "desk/wizards/network/net_calib_dialog.h"

namespace lumadesk {

class CNetCalibConfirm : public CNetCalibDialog {
  Q_OBJECT
 public:
  CNetCalibConfirm(LWNetInteractControl* session, const SLWInteractMsg& msg, QWidget* parent);
  ~CNetCalibConfirm() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  void UpdateMessage();
  // Next and Back: the answer block sent through the session, or the abort question when that
  // fails.
  void OnNext();
  void OnBack();

  // Stays unbound: the page shows the session's message.
  LWCalibrationConfirmControl confirmCtrl;
  CConfirmMessage message;

 protected:
  CNetCalibConfirm(LWNetInteractControl* session, QWidget* parent, int templateId);
  bool OnInitDialog() override;
  virtual LWAgentControl& OwnControl() { return confirmCtrl; }
  QBoxLayout* content_ = nullptr;
  bool deferMessage_ = false;

 private:
  void Answer(int32_t notify, int result);
  bool initialised_ = false;
};

class CNetCalibConfirmCalibFinished : public CNetCalibConfirm {
  Q_OBJECT
 public:
  CNetCalibConfirmCalibFinished(LWNetInteractControl* session, const SLWInteractMsg& msg,
                                QWidget* parent);
  ~CNetCalibConfirmCalibFinished() override;
  // The core has the display content information (WM_LW_PROGRESS, low word 6): the list is
  // filled from the block.
  void OnContentInfoReady();
  const SLWUMA_GUICtrlDataT& ContentInfo() const { return contentInfo; }

  LWCalibrationConfirmCalibFinishControl finishCtrl;
  SLWUMA_GUICtrlDataT contentInfo{64};
  CContentOverview overview;

 protected:
  bool OnInitDialog() override;
  LWAgentControl& OwnControl() override { return finishCtrl; }

 private:
  void RequestContentInfo();
};

}  // namespace lumadesk
