#pragma once
// The dialogs that answer the core's export interaction (type 5): "Export Calibration"
// (CLWCalibExportDialog, template 55107) with the format, the option boxes, the grid size, the
// target folder and the file name, and its reduced form for the extern 3D model profile
// (CLWCalibExportExtern3DModelDialog, template 55108), which forces the generic separated format
// with one file per split display sent to the master and lists only the super compounds. Both
// edit the binding's task block and list and send every change to the core at once; the core
// runs the export and ends the interaction.
#include <cstdint>

#include "desk/dialogs/export/export_task.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumadesk {

struct LWCalibCommerceExport;

class CLWCalibExportDialog : public CLWCommerceDialog {
  Q_OBJECT
 public:
  // binding: bound to the interaction and fetched by the opener, owned by it.
  CLWCalibExportDialog(LWCalibCommerceExport* binding, QWidget* parent);

  struct OptionBox {
    int id;
    const char* text;
    uint32_t bit;
  };
  static const OptionBox kOptionBoxes[9];

 protected:
  void DeferredStart() override;
  void RefreshControls() override;
  void DisableAll() override;

 private:
  void OnFormat(int at);
  void OnOptionBox(int index);
  void OnGrid(bool columns);
  void OnEditDefinitions();

  QComboBox* format_ = nullptr;
  QCheckBox* boxes_[9] = {};
  QLineEdit* gridX_ = nullptr;
  QLineEdit* gridY_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* select_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* export_ = nullptr;
};

class CLWCalibExportExtern3DModelDialog : public CLWCommerceDialog {
  Q_OBJECT
 public:
  CLWCalibExportExtern3DModelDialog(LWCalibCommerceExport* binding, QWidget* parent);

  // The option bits this dialog forces and their values, and its format.
  static constexpr uint32_t kForcedMask = 0x103E, kForcedBits = 0x1020;
  static constexpr int32_t kForcedFormat = 1;

 protected:
  void DeferredStart() override;
  void RefreshControls() override;
  void DisableAll() override;
  bool Listed(const lw::SLWCalibSetChangeInfo& entry) const override;

 private:
  QPushButton* select_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace lumadesk
