#pragma once
// The precalibration parameter step (CCalibStep11, interaction type 26): the displays that take
// part, each with its mask (cleared, loaded from a bitmap, or drawn) and its identification on
// the projection. All traffic goes through member 0, a per-display change block of type 18: the
// identification flags are sent in it with change flags 2, a mask operation is sent as a
// one-entry copy of the selected display whose data is a mask request.
#include "desk/shell/agent_control.h"
#include "desk/wizards/frame/calib_dialog.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace lumadesk {

class CCalibStep11 : public CCalibDialog {
  Q_OBJECT
 public:
  CCalibStep11(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override { return stepCtrl.GetInteractionId(); }

  // The list from member 0, keeping the selection; unchanged while an entry carries changes.
  void RefreshList();
  // The identification flags from the check box and the selection, sent when one changed.
  void UpdateIdentification();
  void UpdateButtons();
  void ClearMask();
  void LoadMaskFromFile();

  // The line of an entry: " core | display | ( w x h )", or without a core name " display |
  // ( w x h )".
  static QString EntryLine(const uint8_t* entry);

  LWCalibrationPreCalibCompoundParam stepCtrl;

 protected:
  bool OnInitDialog() override;

 private:
  bool ValidBlock() const;
  uint32_t EntryCount() const;
  uint8_t* Entry(uint32_t index) const;
  // The selected entry when the selection matches the block's entries; else null.
  uint8_t* SelectedEntry() const;
  int SendMaskRequest(uint32_t bits, const QByteArray& bitmap);

  QListWidget* lstDisplays = nullptr;
  QPushButton* btnFromFile = nullptr;
  QPushButton* btnClearMask = nullptr;
  QPushButton* btnEditMask = nullptr;
  QCheckBox* chkIdentify = nullptr;
};

}  // namespace lumadesk
