#pragma once
// The camera steps that show the live camera picture above their sliders: brightness
// (CCalibStep4, interaction type 17), noise filter (CCalibStep5, type 18) and scan pattern size
// (CCalibStep7, type 19). Each slider's value goes to the core as its whole block, so that the
// next camera picture shows the effect.
#include <QRect>

#include "desk/wizards/frame/calib_dialog.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace lumadesk {

// What the three share: the picture area reserved above the controls and painted from one
// member, and the mouse-snapping hint.
class CCameraPictureStep : public CCalibDialog {
  Q_OBJECT
 public:
  CCameraPictureStep(LWProgressControl* session, int templateId, QWidget* parent, double fraction,
                     int dx, int dy);
  QRect rcImage;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // The binding and member of the picture.
  virtual LWAgentControl& PictureControl() = 0;
  virtual int PictureMember() const = 0;
  // The layout under the picture area, and a slider with its value text in a row of it.
  QBoxLayout* Controls() { return controls_; }
  QSlider* AddSlider(QBoxLayout* row, int id, int valueId, const QString& label, QLabel** value);
  void InvalidatePicture() { update(rcImage); }
  // The progress bar and the Back, Cancel and Next buttons, answering step's interaction.
  void AddButtons(LWAgentControl& step);
  // Step 3 of a refresh: the step shows again when the core sent its data while it was hidden.
  void ShowAgain(int reshow);
  // Disables every input of a step that cannot take any (Cancel too when unattended).
  void DisableInputs();
  QPushButton* btnNext = nullptr;

 private:
  double fraction_;
  int dx_, dy_;
  QWidget* pictureSpace_ = nullptr;
  QBoxLayout* controls_ = nullptr;
  QLabel* snapHint_ = nullptr;
};

class CCalibStep4 : public CCameraPictureStep {
  Q_OBJECT
 public:
  CCalibStep4(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh();
  void OnAutomatic();

  LWCalibrationBrightnessControl stepCtrl;
  int32_t nValue = 0;
  uint8_t bTracking = 0;

 protected:
  bool OnInitDialog() override;
  LWAgentControl& PictureControl() override { return stepCtrl; }
  int PictureMember() const override { return 1; }

 private:
  void Send(bool release);
  QPushButton* btnAuto = nullptr;
  QSlider* sldBrightness = nullptr;
  QLabel* valueText_ = nullptr;
};

class CCalibStep5 : public CCameraPictureStep {
  Q_OBJECT
 public:
  CCalibStep5(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh(int reshow);

  LWCalibrationThresholdControl stepCtrl;
  uint8_t bTrackThreshold = 0;
  uint8_t bTrackThickness = 0;
  int32_t nThreshold = 0;
  int32_t nThickness = 0;

 protected:
  bool OnInitDialog() override;
  LWAgentControl& PictureControl() override { return stepCtrl; }
  int PictureMember() const override { return 0; }

 private:
  void OnThresholdReleased();
  void OnThicknessReleased();
  void ShowNumbers();
  QSlider* sldThreshold = nullptr;
  QSlider* sldThickness = nullptr;
  QLabel* thresholdText_ = nullptr;
  QLabel* thicknessText_ = nullptr;
};

class CCalibStep7 : public CCameraPictureStep {
  Q_OBJECT
 public:
  // The parts of the pattern block that may change (allowed) and that a send changed.
  static constexpr int32_t kSize = 1, kCrop = 2, kSecond = 4;

  CCalibStep7(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh(int reshow);
  void OnApply();

  LWCalibrationBubbleInspectControl stepCtrl;
  int32_t rcCrop[4] = {0, 0, 0, 0};
  float fSize = 0;
  int32_t nSecond = 0;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  LWAgentControl& PictureControl() override { return stepCtrl; }
  int PictureMember() const override { return 1; }

 private:
  bool Editable(int32_t part);
  int32_t* Words();
  void OnSizeReleased();
  void OnSecondReleased();
  void OnCropKillFocus(int index);
  void ShowNumbers();
  void Hide();
  QSlider* sldSize = nullptr;
  QSlider* sldSecond = nullptr;
  QLabel* sizeText_ = nullptr;
  QLabel* secondText_ = nullptr;
  QLineEdit* edCrop[4] = {};
  QPushButton* btnApply = nullptr;
};

}  // namespace lumadesk
