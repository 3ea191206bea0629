// The snapshot list of an undo history.
#include "desk/dialogs/snapshot_select_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumadesk {

CSnapsotSelectDlg::CSnapsotSelectDlg(std::function<void(int64_t)> restore,
                                     const QStringList& labels, int64_t cursor, QWidget* parent)
    : QDialog(parent), restore_(std::move(restore)) {
  setWindowTitle(QStringLiteral("Select snapshot"));
  setModal(true);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("101"));
  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  filling_ = true;
  list_->addItems(labels);
  start_ = cursor >= 0 && cursor < labels.size() ? cursor : labels.size() - 1;
  if (start_ >= 0) list_->setCurrentRow(static_cast<int>(start_));
  filling_ = false;
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0 && restore_) restore_(row);
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

void CSnapsotSelectDlg::Cancel() {
  if (start_ >= 0 && restore_) restore_(start_);
  reject();
}

}  // namespace lumadesk
