// The snapshot list of an undo history.
#include "desk/dialogs/snapshot_select_dialog.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>

namespace lumadesk {

namespace {

// The box's dark colours; the list is white with black text.
constexpr QRgb kDark = qRgb(48, 44, 44);

}  // namespace

// The row changes made while filling come before currentRowChanged is connected, so opening the
// box restores nothing. A later move restores its row at once, and reject undoes all moves with a
// single restore of start_.
CSnapsotSelectDlg::CSnapsotSelectDlg(std::function<void(int64_t)> restore,
                                     const QStringList& labels, int64_t cursor, QWidget* parent)
    : QDialog(parent), restore_(std::move(restore)) {
  setWindowTitle(QStringLiteral("Select snapshot"));
  setModal(true);
  // A caption without a system menu.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(kDark));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Button, QColor(kDark));
  dark.setColor(QPalette::ButtonText, Qt::white);
  setPalette(dark);
  setAutoFillBackground(true);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("101"));
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette white = list_->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  list_->setPalette(white);
  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName(QStringLiteral("1"));
  ok_->setDefault(true);
  ok_->setFlat(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("2"));
  cancel_->setFlat(true);
  // 200 x 100 dialog units of an 8-point font.
  const QFontMetrics fm(font());
  // A horizontal dialog unit is a quarter of the average character width, a vertical one an eighth
  // of the character height: a 6 by 16 font gives 300 x 200 pixels.
  resize(200 * fm.averageCharWidth() / 4, 100 * fm.height() / 8);
  filling_ = true;
  list_->addItems(labels);
  // A cursor outside the list falls back to the last row: -1 with three labels gives 2. An empty
  // list gives -1, so no row is selected and reject has nothing to restore.
  start_ = cursor >= 0 && cursor < labels.size() ? cursor : labels.size() - 1;
  if (start_ >= 0) list_->setCurrentRow(static_cast<int>(start_));
  filling_ = false;
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0 && restore_) restore_(row);
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CSnapsotSelectDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width(), h = height();
  // QRect takes two inclusive corners, hence the - 1: x runs from 5 to 64, which is 60 pixels, and
  // the height is 23. Cancel then starts at 75.
  ok_->setGeometry(QRect(QPoint(5, h - 33), QPoint(65 - 1, h - 10 - 1)));
  cancel_->setGeometry(ok_->geometry().translated(70, 0));
  list_->setGeometry(QRect(QPoint(5, 5), QPoint(w - 5 - 1, h - 40 - 1)));
}

void CSnapsotSelectDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  list_->setFocus(Qt::OtherFocusReason);
}

// The restore runs before the box closes, and also when the selection never moved.
void CSnapsotSelectDlg::reject() {
  if (start_ >= 0 && restore_) restore_(start_);
  QDialog::reject();
}

}  // namespace lumadesk
