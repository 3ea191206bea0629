#pragma once
// The about box (template 100): which builds of the desktop program, the core and their file
// and network formats are running, the GUI profile in use, and the outside libraries the core
// found.
#include <cstdint>

#include "desk/shell/dialog_bases.h"

class QLabel;

namespace lumadesk {

class CAboutDlg : public CToolTipDialog {
  Q_OBJECT
 public:
  // profile: the start configuration's [common] GUIProfile (0..2; anything else reads as the
  // standard profile).
  CAboutDlg(int32_t profile, QWidget* parent);

  // The value column, one line per label: program version, core build and platform tag,
  // network version, calibration-set file version, GUI profile.
  static QString ValueText(int32_t profile);
  // The outside libraries: the fixed ones, then each optional one the core can use.
  static QString ReferencesText();

 protected:
  bool OnInitDialog() override;

 private:
  int32_t profile_;
  QLabel* values_ = nullptr;
  QLabel* references_ = nullptr;
};

}  // namespace lumadesk
