#pragma once
// "export current VC options" (CLWVCExportDialog, template 55141): the options of exporting the
// current virtual canvas to a text file — the format, the output size in pixels, the grid's rows
// and columns, the target folder and the file name. It does not talk to the core: the opener
// presets the values and, after "export", builds the request from them.
#include <QString>
#include <cstdint>

#include "desk/shell/dialog_bases.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace lumadesk {

class CLWVCExportDialog : public CToolTipDialog {
  Q_OBJECT
 public:
  explicit CLWVCExportDialog(QWidget* parent);

  // The file name an empty edit becomes.
  static constexpr const char* kDefaultFileName = "VC_Export.txt";

  int32_t format = 1;  // 0 "sx-W2 export format", 1 undefined
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t width = 0;
  int32_t height = 0;
  QString exportFolder;
  QString fileName;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Enable();
  void OnNumber(int index);
  void OnFileName();
  void OnSelectFolder();
  int32_t* Number(int index);

  QComboBox* format_ = nullptr;
  QLineEdit* numbers_[4] = {};  // width, height, rows, columns
  QLineEdit* folder_ = nullptr;
  QPushButton* select_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* set_ = nullptr;
};

}  // namespace lumadesk
