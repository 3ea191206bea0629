#pragma once
// The calibration inspection step (CCalibStep9, interaction type 20 without a grid worth
// editing): the camera picture of the partial result and a line of text. Unless the session
// waits for the user here, the step counts down and goes on by itself; any click or key stops
// the countdown. A check box changes, for the rest of the session, whether it stops here, and
// the next inspection waits about as long as the user looked at this one.
#include "desk/wizards/frame/calib_dialog.h"
#include "desk/wizards/frame/timer_countdown.h"

class QCheckBox;
class QLabel;

namespace lumadesk {

class CCalibStep9 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep9(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  ~CCalibStep9() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  void OnSessionStateChanged(int show) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  static constexpr uintptr_t kCountdownTimer = 111;

  LWCalibrationCalibrationAdjustControl stepCtrl;
  CTimerCountdown countdown;
  QRect rcImage;

 protected:
  bool OnInitDialog() override;
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void StopOnInput(QObject* watched, QEvent* event);
  void OnNext();
  void OnBack();
  void OnProceedClicked();
  // The session-state block (member 2 of the session, type 37) with an init buffer, or null.
  SLWUMA_GUICtrlDataT* SessionState();
  QPushButton* btnNext = nullptr;
  QCheckBox* chkProceed = nullptr;
  QLabel* txtInfo = nullptr;
  QObject* inputWatcher_ = nullptr;
};

}  // namespace lumadesk
