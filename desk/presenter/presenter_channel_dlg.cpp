/*
 * Runs a presenter window that is either docked to the main window's left edge or floating.
 * Placement is read from the registry at initialisation and written back once at destruction; in
 * between, dock_ decides whether DockToParent moves the window, and a drag begun on its body sets
 * it floating through moving_ and moveEvent. A click on the show-mode button only disables it and
 * sends a request; the next UpdateShowModeButton reads the presenter's list and decides picture
 * and availability. OnProgress can be re-entered, because its wait box runs a nested event loop.
 */
#include "desk/presenter/presenter_channel_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/api/requests/behaviour_requests.h"
#include "desk/dialogs/wait_dialog.h"
#include "desk/presenter/presenter_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"
#include "platform/os/messages.h"

namespace lumadesk {

namespace {

// The window's values under its registry path.
constexpr const char* kValueDock = "UIPresChnDock";
constexpr const char* kValueSize = "UIPresChnSize";
constexpr const char* kValuePosX = "UIPresChnPosX";
constexpr const char* kValuePosY = "UIPresChnPosY";
constexpr int kMinWidth = 660;
constexpr int kMinHeight = 420;
// Entries of the show-mode list: show mode can start, can stop.
constexpr uint32_t kShowModeStartEntry = 4;
constexpr uint32_t kShowModeStopEntry = 5;

}  // namespace

// The dock argument is reduced to 0 or 1, so 7 becomes 0. The class declares dpi_ before minWidth_
// and minHeight_, so it is ready when they are scaled; keep that member order.
CLWPresenterChannelDlg_Super::CLWPresenterChannelDlg_Super(LWPresenterControl* presenter,
                                                           LWCalibrationAdjustControl* adjust,
                                                           int templateId, const QIcon& icon,
                                                           int dock, lwos::HWND owner,
                                                           QWidget* parent)
    : CToolTipDialog(templateId, parent),
      presenter_(presenter),
      adjust_(adjust),
      icon_(icon),
      minWidth_(dpi_.ScaleX(kMinWidth)),
      minHeight_(dpi_.ScaleY(kMinHeight)),
      dock_(dock == 1 ? 1 : 0),
      owner_(owner) {
  // A top-level window of its own, owned by the main window.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  showModeLabel_ = new QLabel(QStringLiteral("Show Mode:"), this);
  showModeLabel_->setObjectName(ControlName(kPresenterShowModeLabel));
  showModeButton_ = new CLWButton(QString(), this);
  showModeButton_->setObjectName(ControlName(kPresenterShowModeButton));
  dockButton_ = new CLWButton(LoadString(226), this);
  dockButton_->setObjectName(ControlName(kPresenterDockButton));
  row->addWidget(showModeLabel_);
  row->addWidget(showModeButton_);
  row->addStretch(1);
  row->addWidget(dockButton_);
  layout->addLayout(row);
  layout->addStretch(1);
  connect(dockButton_, &QPushButton::clicked, this, [this] { OnDockButton(); });
  connect(showModeButton_, &QPushButton::clicked, this, [this] { OnShowModeButton(); });
}

CLWPresenterChannelDlg_Super::~CLWPresenterChannelDlg_Super() {
  SavePlacement();
}

bool CLWPresenterChannelDlg_Super::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  setWindowIcon(icon_);
  // UpdateShowModeButton swaps the picture only when showMode_ changes, so the state 0 and bitmap
  // 55347 must be set as a pair.
  showMode_ = 0;
  showModeButton_->SetBitmaps(55347, 0);
  showModeButton_->setEnabled(false);
  dockButton_->SetBitmaps(55399, 0);
  // The registry path has to be set by now, otherwise no stored values are read.
  RestorePlacement();
  return true;
}

int CLWPresenterChannelDlg_Super::RestorePlacement() {
  const QRect frame = frameGeometry();
  QSize size = this->size();
  QPoint centre = Middle(frame);
  if (!registryPath_.isEmpty()) {
    uint32_t value = 0;
    if (ReadRegistryDword(registryPath_, kValueDock, &value) == 1) dock_ = value == 1 ? 1 : 0;
    if (resizable_ && ReadRegistryDword(registryPath_, kValueSize, &value) == 1) {
      size = QSize(static_cast<int>(value & 0xFFFF), static_cast<int>(value >> 16));
    }
    if (ReadRegistryDword(registryPath_, kValuePosX, &value) == 1) {
      // A centre on a monitor left of the primary one is negative: -200 is stored as 4294967096,
      // and the signed cast gives -200 back.
      centre.setX(static_cast<int32_t>(value));
    }
    if (ReadRegistryDword(registryPath_, kValuePosY, &value) == 1) {
      centre.setY(static_cast<int32_t>(value));
    }
  }
  if (resizable_) {
    // Each axis is raised on its own: with a minimum of 660 by 420, a stored 500 by 900 becomes
    // 660 by 900.
    size = size.expandedTo(QSize(minWidth_, minHeight_));
    setMinimumSize(minWidth_, minHeight_);
  } else {
    minWidth_ = size.width();
    minHeight_ = size.height();
  }
  // The size must be settled before docking, which derives the left edge from the frame's width.
  resize(size);
  if (placement_.AttachToPoint(centre) == 1) {
    programmaticMove_ = true;
    placement_.PlaceWindow(this, true, CMonitorPlacement::ZOrder::kKeep, nullptr, nullptr);
    programmaticMove_ = false;
  }
  DockToParent(nullptr);
  UpdateDockMenu();
  update();
  return 1;
}

int CLWPresenterChannelDlg_Super::UpdateDockMenu() {
  dockButton_->setEnabled(dock_ != 1);
  return 1;
}

// With the main window at x 700, top 100 and this frame 660 wide, the window goes to (40, 100).
// The edge is tested as x plus width because QRect::right() is one less than that. An already
// aligned window is not moved.
int CLWPresenterChannelDlg_Super::DockToParent(const QRect* mainWindow) {
  if (dock_ == 0) return 1;
  if (dock_ != 1) return 0;
  QRect main;
  if (mainWindow != nullptr) {
    main = *mainWindow;
  } else if (parentWidget() != nullptr) {
    main = parentWidget()->window()->frameGeometry();
  } else {
    return 0;
  }
  const QRect frame = frameGeometry();
  if (frame.top() != main.top() || frame.x() + frame.width() != main.x()) {
    MoveProgrammatically(QPoint(main.x() - frame.width(), main.top()));
  }
  return 1;
}

void CLWPresenterChannelDlg_Super::MoveProgrammatically(const QPoint& topLeft) {
  programmaticMove_ = true;
  move(topLeft);
  programmaticMove_ = false;
}

int CLWPresenterChannelDlg_Super::UpdateShowModeButton(int flag) {
  const SLWUMA_GUICtrlData* list =
      presenter_ != nullptr ? presenter_->members[kPresenterShowModeList].get() : nullptr;
  // The null test on presenter_ must stay ahead of the list access, since list is null exactly
  // when presenter_ is. Entry 5 is read below, so at least six entries are needed.
  const bool usable = flag != 0 && presenter_ != nullptr && presenter_->IsBound() &&
                      ListEntryCount(*list) > kShowModeStopEntry;
  const int32_t fourth = usable ? ListEntryWord(*list, kShowModeStartEntry, kListEntryValue) : 0;
  const int32_t fifth = usable ? ListEntryWord(*list, kShowModeStopEntry, kListEntryValue) : 0;
  if (!usable || (fourth == 0 && fifth == 0)) {
    showModeButton_->setEnabled(false);
    return 0;
  }
  // Being able to start wins: entries 4 and 5 as 0 and 1 give 1 (the button stops), while 1 and 1
  // give 0 (it starts).
  const int on = fourth == 0 && fifth != 0 ? 1 : 0;
  if (on != showMode_) {
    // Turning to the stop state needs a bound adjust control. On refusal showMode_ keeps its old
    // value, so the next refresh tests again.
    if (on == 1 && (adjust_ == nullptr || !adjust_->IsBound())) {
      showModeButton_->setEnabled(false);
      return 0;
    }
    showModeButton_->SetBitmaps(on == 1 ? 55348 : 55347, 0);
    showMode_ = on;
    showModeButton_->update();
  }
  showModeButton_->setEnabled(true);
  return 1;
}

void CLWPresenterChannelDlg_Super::OnShowModeButton() {
  if (presenter_ == nullptr || !presenter_->IsBound()) return;
  // Enabled again by the next refresh of the show-mode list.
  showModeButton_->setEnabled(false);
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  // The category matches the list entry that allowed the action: 5 to stop, 4 to start. showMode_
  // is not flipped here; it follows the list.
  request.category = showMode_ == 1 ? 5 : 4;
  request.code = 14;
  request.target = presenter_->dataSlot;
  int err = 0;
  if (IsCoreLoaded()) Core().BehaviourRequest(request, &err, 0, kInfinite);
}

void CLWPresenterChannelDlg_Super::OnDockButton() {
  if (dock_ == 1) return;
  // The state is set first because DockToParent leaves a floating window where it is. Clearing
  // moving_ keeps a drag flag left from an earlier press from undoing the docking.
  dock_ = 1;
  moving_ = false;
  DockToParent(nullptr);
  UpdateDockMenu();
}

void CLWPresenterChannelDlg_Super::mousePressEvent(QMouseEvent* event) {
  // A drag on the window's body moves it as a drag on its caption would.
  if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
    // Set before the system move starts, so that the first move event already finds it.
    moving_ = true;
    windowHandle()->startSystemMove();
  }
  CToolTipDialog::mousePressEvent(event);
}

void CLWPresenterChannelDlg_Super::moveEvent(QMoveEvent* event) {
  CToolTipDialog::moveEvent(event);
  // Only the user's drag sets the window floating; the window's own moves and the window
  // manager's placement of a new window do not.
  if (moving_ && !programmaticMove_) {
    // The first move event of a drag does the undocking and clears moving_; later events of the
    // same drag change nothing.
    if (dock_ == 1) {
      dock_ = 0;
      UpdateDockMenu();
    }
    moving_ = false;
  }
}

void CLWPresenterChannelDlg_Super::closeEvent(QCloseEvent* event) {
  // The main window closes presenter windows (through the registry); the user's Close only asks.
  event->ignore();
  if (owner_ != nullptr) {
    // Posting lets this handler return before the owner acts on the request. The cast to QWidget*
    // comes first so that the number sent is the address of that base.
    lwos::PostMessage(owner_, kPresenterCloseMessage, kSysCommandClose,
                      reinterpret_cast<lwos::LPARAM>(static_cast<QWidget*>(this)));
  }
}

// The low word of wParam is 1 for progress and 0 for the end. The first report opens the box and
// blocks in exec(); later ones arrive through that nested loop and only move the bar.
void CLWPresenterChannelDlg_Super::OnProgress(uint32_t wParam, int64_t lParam) {
  if ((wParam & 0xFFFF) == 1) {
    if (wait_ != nullptr) {
      static_cast<CLW_MDLG_Wait*>(wait_)->SetProgressPos(static_cast<int>(lParam & 0xFFFF));
      return;
    }
    QPointer<CLW_MDLG_Wait> wait = new CLW_MDLG_Wait(this);
    wait->SetProgressFromCtrlData(nullptr);
    // Stored before exec(), or a report arriving inside the loop would open a second box.
    wait_ = wait;
    QPointer<CLWPresenterChannelDlg_Super> self(this);
    wait->exec();
    // The window may have gone while the box ran (its destruction ended and took the box).
    delete wait.data();
    if (self != nullptr) wait_ = nullptr;
    return;
  }
  // This only ends the loop; the outer call, still waiting in exec(), deletes the box and clears
  // wait_.
  if ((wParam & 0xFFFF) == 0 && wait_ != nullptr) wait_->done(QDialog::Rejected);
}

void CLWPresenterChannelDlg_Super::SavePlacement() {
  // Makes repeated calls harmless, so the destructor can call this whatever ran before.
  if (saved_) return;
  saved_ = true;
  if (wait_ != nullptr) {
    wait_->done(0);
    wait_ = nullptr;
  }
  if (registryPath_.isEmpty() || placement_.CaptureCentre(this, true) != 1) return;
  WriteRegistryDword(registryPath_, kValueDock, static_cast<uint32_t>(dock_));
  WriteRegistryDword(registryPath_, kValuePosX, static_cast<uint32_t>(placement_.Centre().x()));
  WriteRegistryDword(registryPath_, kValuePosY, static_cast<uint32_t>(placement_.Centre().y()));
  if (resizable_) {
    const QRect frame = frameGeometry();
    // Width fills the low 16 bits and height the high ones: 800 by 600 is 600 * 65536 + 800 =
    // 39322400.
    WriteRegistryDword(registryPath_, kValueSize,
                       static_cast<uint32_t>(frame.width() & 0xFFFF) |
                           static_cast<uint32_t>(frame.height() & 0xFFFF) << 16);
  }
}

}  // namespace lumadesk
