/*
 * Shows a modal message with a progress bar while its owner works. The owner picks the bar's mode
 * with SetProgressFromCtrlData and sets the public fields before exec; the first show copies them
 * into the widgets, so a messageText changed later is not seen. SetProgressPos then moves a
 * determinate bar. The first paint posts the owner's step, and the box stays until the owner calls
 * done.
 */
#include "desk/dialogs/wait_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "desk/shell/ctrl_data.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"
#include "platform/os/messages.h"

namespace lumadesk {
CLW_MDLG_Wait::CLW_MDLG_Wait(QWidget* parent, lwos::HWND target)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      messageText(LoadString(135)),
      target_(target) {
  setObjectName(ControlName(104));
  setWindowTitle(LoadString(126));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  text_ = new QLabel(LoadString(135));
  text_->setObjectName(ControlName(501));
  text_->setWordWrap(true);
  top->addWidget(text_, 1);
  layout->addLayout(top);
  bar_ = new QProgressBar;
  bar_->setObjectName(ControlName(1000));
  bar_->setTextVisible(false);
  bar_->hide();
  layout->addWidget(bar_);
  abort_ = new QPushButton(QStringLiteral("&Abort"));
  abort_->setObjectName(ControlName(1001));
  abort_->setDefault(true);
  layout->addWidget(abort_, 0, Qt::AlignRight);
  setMinimumWidth(DialogUnitsToPixels(this, 233, 82).width());
}

void CLW_MDLG_Wait::SetProgressFromCtrlData(const SLWUMA_GUICtrlData* block) {
  progressSet_ = 1;
  // Without a full 4-byte work word there is no position to read, so the box falls back to the
  // marquee instead of failing.
  if (block != nullptr && block->IsOfType(3, true) && block->workSize >= 4) {
    indeterminate_ = 0;
    position_ = BufferInt(block->workBuffer, 0);
    minimum_ = 0;
    maximum_ = BufferInt(block->initBuffer, 0);
    step_ = BufferInt(block->initBuffer, 8);
  } else {
    indeterminate_ = 1;
    position_ = minimum_ = maximum_ = step_ = 0;
  }
}

int CLW_MDLG_Wait::SetProgressPos(int position) {
  if (progressSet_ == 0) return 0;
  if (indeterminate_ != 0) return 1;
  // With a range of 0 to 100, 150 becomes 100 and -3 becomes 0. The clamped value is what gets
  // compared, so a second 150 moves nothing.
  const int clamped = std::min(std::max(position, minimum_), maximum_);
  if (clamped != position_) {
    position_ = clamped;
    // Before the first show only position_ is kept; OnInitDialog hands it to the bar, and that
    // does not count in barUpdates_.
    if (initialised_) {
      bar_->setValue(position_);
      ++barUpdates_;
    }
  }
  return 1;
}

void CLW_MDLG_Wait::OnInitDialog() {
  if (progressSet_ != 0) {
    if (indeterminate_ != 0) {
      // A range of 0 .. 0 is Qt's running marquee.
      bar_->setRange(0, 0);
    } else {
      // The bar takes 16-bit bounds, as the box always did.
      bar_->setRange(minimum_ & 0xFFFF, maximum_ & 0xFFFF);
      bar_->setValue(position_);
    }
    bar_->show();
  }
  // Shortened to end under the bar: the Abort button is never shown, the box offers no abort.
  abort_->hide();
  text_->setText(messageText);
  adjustSize();
}

void CLW_MDLG_Wait::showEvent(QShowEvent* event) {
  // Later shows skip the set-up, so they do not put the text or the bar back.
  if (!initialised_) {
    OnInitDialog();
    initialised_ = true;
  }
  QDialog::showEvent(event);
}

void CLW_MDLG_Wait::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (firstPaintStep != 0) {
    const int step = firstPaintStep;
    // Cleared before the post, so a repaint cannot post the step a second time. Without a target
    // the step is dropped.
    firstPaintStep = 0;
    if (target_ != nullptr) {
      lwos::PostMessage(target_, WM_LW_WAIT_STEP, static_cast<lwos::WPARAM>(requestWord),
                        static_cast<lwos::LPARAM>(step));
    }
  }
}

void CLW_MDLG_Wait::reject() {
  // Esc and the window manager's close leave the box open: only its owner ends it (done()).
}

}  // namespace lumadesk
