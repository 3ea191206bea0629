// The main window's right-hand view: the virtual canvas or the live image of the current core
// process's input stream, one of them shown at a time.
#include <QBoxLayout>
#include <QPushButton>

#include "desk/main/main_window.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"

namespace lumadesk {
namespace {

constexpr int32_t kImageViewId = 1062;
constexpr int kViewWidth = 400;
constexpr int kViewHeight = 300;

}  // namespace

void CLumacoreClientDlg::BuildViews() {
  // The image control draws on the platform's GL device when one can be made, else with the
  // painter. It stays hidden (and holds no device) until its view is selected.
  imageView_ = new CLWShowImgCtrl(1, this);
  imageView_->setObjectName(ControlName(kImageViewId));
  imageView_->setMinimumSize(dpi_.ScaleX(kViewWidth), dpi_.ScaleY(kViewHeight));
  imageView_->hide();
  auto* row = new QHBoxLayout;
  // The source and target groups take the left part of the window.
  BuildPresenterControls(row);
  row->addStretch(1);
  adjustButton_ = new QPushButton(tr("Ad&just projectors"), this);
  adjustButton_->setObjectName(ControlName(kCommandAdjustProjectors));
  adjustButton_->setEnabled(false);
  connect(adjustButton_, &QPushButton::clicked, this,
          [this] { OnCommand(kCommandAdjustProjectors); });
  row->addWidget(adjustButton_, 0, Qt::AlignTop);
  row->addWidget(imageView_, 2);
  static_cast<QBoxLayout*>(layout())->addLayout(row, 1);
}

QWidget* CLumacoreClientDlg::ViewWidget(int32_t kind) const {
  // The virtual canvas belongs to the adjustment's windows, which are not part of the shell.
  return kind == kViewInputImage ? imageView_ : nullptr;
}

int CLumacoreClientDlg::SelectExtendedView(int32_t kind) {
  if (kind == extendedView_) return 1;
  QWidget* next = ViewWidget(kind);
  if (next == nullptr) return 0;
  const int32_t previous = extendedView_;
  ShowExtendedView(false);
  extendedView_ = kind;
  ShowExtendedView(true);
  if (!next->isVisible() && isVisible()) {
    extendedView_ = previous;
    ShowExtendedView(true);
    return 0;
  }
  return 1;
}

void CLumacoreClientDlg::ShowExtendedView(bool show) {
  QWidget* view = ViewWidget(extendedView_);
  if (view == nullptr) return;
  if (!show) {
    view->hide();
    return;
  }
  view->show();
  if (view == imageView_) imageView_->UpdateContent(viewSource_);
  view->update();
}

void CLumacoreClientDlg::SelectPreferredView() {
  int32_t kind = kViewCanvas;
  if (guiProfile_ != 0 && (settings_->fCommonSet & 0x40) != 0) kind = settings_->tPreferedExtView;
  SelectExtendedView(kind);
}

}  // namespace lumadesk
