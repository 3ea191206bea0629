#pragma once
// The window "display split options": each desktop display divided into a grid of equal parts
// (so many across, so many down) before a calibration. It works on the main window's common
// service interaction, whose member 0 is the display list (a type-13 block of the core's display
// entries). The user edits a working copy of that list; "&Apply" and "&Ok" write the changed
// splits into member 0 and send it to the core, "&Cancel" sends nothing. New data of the core
// refills the window while the pending edits stay, marked "Changed" as long as they differ.
#include <QDialog>
#include <cstdint>

#include "core/runtime/records/display_enumeration.h"
#include "desk/shell/agent_control.h"

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lumadesk {

class CHListBox;

class CLumacoreClientDispSplitAdjust : public QDialog {
  Q_OBJECT
 public:
  CLumacoreClientDispSplitAdjust(LWCommonServiceControl* common, QWidget* parent);
  ~CLumacoreClientDispSplitAdjust() override;

  // New data of the core for member 0 (the opener has read it again): 1 when the message is the
  // bound common service interaction's, which refills the window; else 0.
  int OnDisplayConfigChanged(const SLWInteractMsg& msg);

  // "&Apply": the working copy's changed splits into member 0 and sent. 1 done (also with
  // nothing to send), 0 refused by the core (member 0 then holds the core's values again).
  int ApplySplit();

  void reject() override;

  // The display entries of a type-13 block with both buffers (count from init word 3, no more
  // than the work buffer holds); 0 otherwise.
  static uint32_t EntryCount(const SLWUMA_GUICtrlData& list);
  static lw::SLWUMA_GUIDisplayModeItem* Entry(const SLWUMA_GUICtrlData& list, uint32_t index);
  // The line of a listed display: its name (or "Display n"), its size and its parts text.
  static QString EntryLine(const lw::SLWUMA_GUIDisplayModeItem& entry);

  LWCommonServiceControl* pCommonCtrl;
  SLWUMA_GUICtrlDataT workingCopy{13};

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DeferredStart();
  bool DisplayListReady() const;
  void FillDisplayList(bool refreshSelection);
  lw::SLWUMA_GUIDisplayModeItem* FindWorkingEntry(int32_t displayIndex) const;
  lw::SLWUMA_GUIDisplayModeItem* GetListedEntry(int line) const;
  void ShowSelectedSplit();
  void CommitEdit(QLineEdit* edit);
  void SetEditEnabled(QLineEdit* edit, bool enabled);
  QSpinBox* SpinOf(QLineEdit* edit) const;
  void OnOk();

  CHListBox* lstDisplays = nullptr;
  QLineEdit* edtHorizontal = nullptr;
  QSpinBox* spinHorizontal = nullptr;
  QLineEdit* edtVertical = nullptr;
  QSpinBox* spinVertical = nullptr;
  QLineEdit* edtDesktopKind = nullptr;
  QPushButton* btnApply = nullptr;
  bool started_ = false;
  bool filling_ = false;
};

}  // namespace lumadesk
