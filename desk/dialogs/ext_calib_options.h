#pragma once
// "extended calibration options" (CLWMFC_MDLG_ExtCalibOptions, template 1408): the calibration
// method parameters of a single-client calibration's settings interaction, two lists and thirteen
// check boxes over the binding's set-up block (member 3, control type 16). Every change goes
// into the block and to the core at once; "&Close" only closes. While it is open, the step that
// opened it forwards each re-read of its binding (Refresh), so that it shows the core's values.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "desk/shell/dialog_bases.h"

class QCheckBox;
class QComboBox;

namespace lumadesk {

struct LWAgentControl;

class CLWMFC_MDLG_ExtCalibOptions : public CToolTipDialog {
  Q_OBJECT
 public:
  // binding: the step's interaction binding (member 1 the display list, member 3 the set-up
  // block), owned by the caller; restriction: not 0 withholds "calc display pose".
  CLWMFC_MDLG_ExtCalibOptions(LWAgentControl* binding, int32_t restriction, QWidget* parent);

  // Shows the block's values after a re-read of member m for interaction type t (the step calls
  // it with 12; the dialog's own first fill is 44 with -1). An unbound binding or a set-up block
  // that is not of type 16 ends the dialog with 3.
  void Refresh(int32_t type, int32_t member);

  // The text of an appended scan size: the size cut to one decimal ("%2.1f"), a remainder of
  // 0.999 of the last digit or more rounding up.
  static QString ScanSizeText(float size);

  // The check boxes' ids and the bits of the extended calibration flags they show (1726 shows
  // the slave camera map word instead, bit 0 here).
  struct FlagBox {
    int id;
    const char* text;
    int32_t bit;
  };
  static const FlagBox kFlagBoxes[13];

 protected:
  bool OnInitDialog() override;

 private:
  bool SetupUsable() const;
  int32_t* Field(size_t offset) const;
  float* FloatField(size_t offset) const;
  int SelectedDisplays() const;
  void OnFlagBox(int index);
  void OnScanSize(int at);
  void OnAspectRatio(int at);
  // Sends the set-up block; a refusal puts the 4 bytes of old back into the field at offset and
  // the controls.
  void SendOrRestore(size_t offset, const void* old);

  LWAgentControl* binding_;
  int32_t restriction_;
  QCheckBox* boxes_[13] = {};
  QComboBox* scanSize_ = nullptr;
  QComboBox* aspect_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace lumadesk
