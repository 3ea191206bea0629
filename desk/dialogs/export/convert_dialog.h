#pragma once
// "Convert Calibration" (CLWCalibConvertDialog, template 55106): the dialog that answers the
// core's conversion interaction (type 6). The user picks the calibrations, one of fourteen
// conversion tasks, the content space, method or filter the task needs and its numbers, and
// "&Perform" starts the conversion in the core. Every change goes into the binding's task block
// and to the core at once; the core ends the interaction.
#include <cstdint>

#include "desk/dialogs/export/export_task.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace lumadesk {

struct LWCalibCommerceConvert;

class CLWCalibConvertDialog : public CLWCommerceDialog {
  Q_OBJECT
 public:
  CLWCalibConvertDialog(LWCalibCommerceConvert* binding, QWidget* parent);
  ~CLWCalibConvertDialog() override;

  // The parameter edits' ids, in the order of their fields (vParam0 X..W, vParam1_X, eye point
  // X..Z).
  static const int kEditIds[8];

  // Besides the shared members, a re-read of the content spaces (member 3) refills their list.
  int OnInteractDataChanged(int32_t id, int32_t member) override;

 protected:
  void DeferredStart() override;
  void RefreshControls() override;
  void DisableAll() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool SpacesListed() const;
  float* Field(int edit) const;
  void FillChoices();
  void OnTask(int at);
  void OnChoice(int at);
  void OnEdit(int edit);

  QComboBox* tasks_ = nullptr;
  QComboBox* choices_ = nullptr;
  QLineEdit* edits_[8] = {};
  QLabel* labels_[8] = {};  // 1282..1286, 1287..1289
  QPushButton* perform_ = nullptr;
};

}  // namespace lumadesk
