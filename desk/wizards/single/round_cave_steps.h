#pragma once
// The two pages of the round-cave calibration: the measured geometry of the set-up
// (CRCCalibStep0, interaction type 15), sent as one record at Next, and the fine adjustment of
// the projected result with fifteen sliders (CRCCalibStep1, interaction type 16), each change
// sent at once.
#include <array>

#include "desk/wizards/frame/calib_dialog.h"

class QCheckBox;
class QLineEdit;
class QSlider;

namespace lumadesk {

class CRCCalibStep0 : public CCalibDialog {
  Q_OBJECT
 public:
  CRCCalibStep0(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  // The page from the block.
  void Refresh();
  // The fields into the record and the record to the core, then Next.
  void OnNext();

  // The geometry record's size and the page's limits in the init block.
  static constexpr uint32_t kRecordSize = 56;
  static constexpr int kFields = 14;
  LWCalibrationRoundCaveMeasureControl stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  // The fourteen controls in the record's order of the ids 57052, 57059, ... (edits, the two
  // check boxes).
  std::array<QWidget*, kFields> controls_{};
  QPushButton* btnNext = nullptr;
};

class CRCCalibStep1 : public CCalibDialog {
  Q_OBJECT
 public:
  CRCCalibStep1(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  void Refresh();

  static constexpr int kValues = 15;
  LWCalibrationRoundCaveAdjustControl stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  bool HasRecord();
  void OnSliderMoved(int index, int position);
  void OnEditChanged(int index);
  std::array<QSlider*, kValues> sliders_{};
  std::array<QLineEdit*, kValues> edits_{};
  QPushButton* btnNext = nullptr;
  bool bSyncSliders = true;
  bool bSyncEdits = true;
};

}  // namespace lumadesk
