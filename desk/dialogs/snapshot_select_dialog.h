#pragma once
// The "Select snapshot" box (CSnapsotSelectDlg): a list of a history's snapshots from which the
// user picks one. Each change of the selection restores that snapshot at once through the
// opener's restore; a double click closes the box like "&OK", which keeps the state reached;
// "&Cancel" restores the snapshot the box was opened at (the newest for -1) and closes.
#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>

class QListWidget;
class QPushButton;

namespace lumadesk {

class CSnapsotSelectDlg : public QDialog {
  Q_OBJECT
 public:
  // restore: the opener's restore of snapshot i; cursor: the entry selected at first (-1 the last).
  CSnapsotSelectDlg(std::function<void(int64_t)> restore, const QStringList& labels, int64_t cursor,
                    QWidget* parent);

  QListWidget* List() const { return list_; }
  // Cancel and Esc alike: back to the snapshot the box was opened at.
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void(int64_t)> restore_;
  QListWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  int64_t start_ = -1;
  bool filling_ = false;
};

}  // namespace lumadesk
