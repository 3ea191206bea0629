#pragma once
// Two small dialogs that collect the parameters of a request the main window then sends:
// "Delete settings" (CLW_MDLG_DeleteRTData: which kinds of stored settings the core deletes) and
// "camera to manual calibration conversion" (CLW_MDLG_ConvertToManual: the grid size of the
// manual calibration the first camera-calibrated display compound becomes).
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace lumadesk {

class CLW_MDLG_DeleteRTData : public QDialog {
  Q_OBJECT
 public:
  explicit CLW_MDLG_DeleteRTData(QWidget* parent);
  // The kinds to delete; bit 0x4 is always set and has no box.
  uint32_t bits = 0x8F;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool initialised_ = false;
};

class CLW_MDLG_ConvertToManual : public QDialog {
  Q_OBJECT
 public:
  explicit CLW_MDLG_ConvertToManual(QWidget* parent);
  int horizontal = 15;
  int vertical = 15;

  // The request's parameter word: each size made odd, horizontal in the high 16 bits.
  static uint32_t RequestWord(int horizontal, int vertical);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply(QLineEdit* edit);
  QLineEdit* horizontalEdit_ = nullptr;
  QLineEdit* verticalEdit_ = nullptr;
  bool initialised_ = false;
};

}  // namespace lumadesk
