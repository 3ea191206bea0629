#pragma once
// The Clearfit settings step (CCalibStep2, interaction type 13): the ambient light of the room
// and its colour, each a choice the core takes at once. The core's answer refreshes the page.
#include "desk/wizards/frame/calib_dialog.h"

class QComboBox;
class QPushButton;

namespace lumadesk {

class CCalibStep2 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep2(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }
  // The page from the step's block.
  void Refresh();

  LWCalibrationClearfitControl stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  // A box's choice into its word of the block (0 light, 1 colour), sent at once.
  void OnSelection(int word, QComboBox* box);
  int32_t* Word(int word);
  QComboBox* cboAmbientLight = nullptr;
  QComboBox* cboAmbientColor = nullptr;
  QPushButton* btnNext = nullptr;
};

}  // namespace lumadesk
