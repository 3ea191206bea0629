// What the core tells the main window besides its interactions (processes started and ended,
// requests done), and the window states the core and the wizards ask for.
#include <QCursor>
#include <QWindow>

#include "desk/shell/core_library.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/main_window.h"

namespace lumadesk {
namespace {

// Process kinds of the core's reports: the display set-up, a core process, the display
// configuration's service, a presenter, the calibration's service, the GUI service.
constexpr int32_t kKindDisplaySetup = 1;
constexpr int32_t kKindDisplayConfig = 2;
constexpr int32_t kKindCoreProcess = 3;
constexpr int32_t kKindIdle = 10;
constexpr int32_t kKindPresenter = 14;
constexpr int32_t kKindOptions = 17;
constexpr int32_t kShow = 5;
constexpr int32_t kHide = 0;
constexpr int kCommandShowMode = 1000;
constexpr int32_t kProgressSaveSettings = 7;

}  // namespace

int CLumacoreClientDlg::OnAgentStarted(int32_t kind, int32_t state, int32_t agent) {
  switch (kind) {
    case kKindDisplaySetup:
    case kKindCoreProcess:
      if (state != 1) {
        pendingDisplaySetup_ = 0;
      } else if (kind == kKindCoreProcess && !processInterface_) {
        EndSplashInTime();
      }
      return 1;
    case kKindDisplayConfig:
      if (state == 0 || agent == -1) pendingDisplaySetup_ = 0;
      return 1;
    case kKindPresenter: {
      if (state == 0 || agent == -1) return 1;
      const uint32_t switches = app_.m_startArgs.fSwitches;
      if ((switches & LWCommandLine::kShowMode) != 0 &&
          (switches & LWCommandLine::kNoShowMode) == 0) {
        OnCommand(kCommandShowMode);
      }
      if ((switches & LWCommandLine::kRecalibrate) != 0) OnCommand(kCommandRecalibrate);
      return 1;
    }
    case kKindOptions:
    case kKindIdle:
      return 1;
    default:
      return 0;
  }
}

int CLumacoreClientDlg::OnAgentEnded(int32_t kind, int32_t /*state*/, int32_t /*agent*/) {
  switch (kind) {
    case kKindDisplaySetup:
      pendingDisplaySetup_ = 0;
      return 1;
    case kKindPresenter:
    case kKindOptions:
    case kKindIdle:
      return 1;
    default:
      return 0;
  }
}

int CLumacoreClientDlg::OnRequestDone() {
  if (!coreStarted_) return 0;
  return Core().GetCalibrationInfo(*calibrationInfo_, nullptr, kInfinite) == 1 ? 1 : 0;
}

int CLumacoreClientDlg::OnProgressMessage(int32_t kind, int32_t /*id*/, lwos::LPARAM value) {
  switch (kind) {
    case kProgressSaveSettings:
      // The core asks for the calibration set to be saved.
      if (value != 0) OnCommand(kCommandSaveSettings);
      return 1;
    default:
      // The display-content assignment and the file player's presenter states belong to the
      // program's other windows.
      return 0;
  }
}

void CLumacoreClientDlg::SetWindowState(int32_t kind, int32_t mainShow, int32_t dialogShow) {
  if ((kind == kWindowSingleClient && !singleSession_.IsBound()) ||
      (kind == kWindowNetwork && !networkSession_.IsBound()) ||
      (kind == kWindow3D && !modelSession_.IsBound())) {
    return;
  }
  // A host that owns the program decides where its window is; the wizards still follow.
  if (hostOwned_) return;
  if (mainShow != visibleState_) {
    if (mainShow == kShow) {
      if (isMinimized()) {
        showNormal();
      } else if (!isVisible()) {
        show();
      }
    } else {
      // The window runs modally: a dialog's own hide would end its run, so only the widget
      // goes from the screen.
      QWidget::setVisible(false);
    }
    visibleState_ = mainShow == kShow ? kShow : kHide;
  }
  if (mainShow == kShow && dialogShow == kShow) {
    if (processInterface_) SetWindowTopmost(this, true);
    raise();
    activateWindow();
  }
}

void CLumacoreClientDlg::ToggleFrontend() {
  // The wizards' step dialogs belong to the program's other windows: the main window alone.
  if (isVisible()) {
    SetWindowState(kWindowMain, kHide, kHide);
  } else {
    SetWindowState(kWindowMain, kShow, kShow);
  }
}

void CLumacoreClientDlg::ShowFrontend(bool show) {
  if (!show) {
    if (isVisible()) SetWindowState(kWindowMain, kHide, kHide);
    return;
  }
  SetWindowState(kWindowMain, kShow, kShow);
  QCursor::setPos(mapToGlobal(rect().center()));
}

}  // namespace lumadesk
