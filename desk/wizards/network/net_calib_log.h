#pragma once
// The progress window of a network calibration (CNetCalibLog, "Calibration progress"): the
// session's steps as a tree (member 3 of the network session, a type-36 step list), the running
// step selected, the reached ones bold. The main window keeps it open for the whole session; the
// network steps open on top of it from inside its modal loop. Closing it asks whether to abort
// the calibration.
#include "desk/wizards/network/net_calib_dialog.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace lumadesk {

inline constexpr int kIdStepTree = 57096;

// The text of a step list entry: its table's string of its step number, the entry's name put in
// for a format entry (text kind 2).
QString StepEntryText(int32_t textKind, int32_t table, uint32_t step, const QString& name);

class CNetCalibLog : public CNetCalibDialog {
  Q_OBJECT
 public:
  CNetCalibLog(LWNetInteractControl* session, QWidget* parent);
  ~CNetCalibLog() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  // The tree rebuilt from the session's step list (empty without a valid list).
  void FillStepTree();
  QTreeWidget* StepTree() const { return ctrlTree; }

 protected:
  bool OnInitDialog() override;

 private:
  QTreeWidget* ctrlTree = nullptr;
  // The item the step list selects; the user cannot move the selection.
  QTreeWidgetItem* selected_ = nullptr;
  bool filling_ = false;
};

}  // namespace lumadesk
