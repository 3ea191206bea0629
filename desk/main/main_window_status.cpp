// What the core tells the main window besides its interactions (processes started and ended,
// requests done), and the window states the core and the wizards ask for.
#include <QCursor>
#include <QWindow>
#include <cstring>

#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"
#include "desk/shell/lumacore_client_app.h"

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

namespace {

// 5 shows the window above the others and brings it to the front, 0 hides it. A step runs
// modally: a dialog's own hide would end its run, so only the widget goes from the screen.
void ShowOrHideWindow(QWidget* window, int32_t show) {
  if (window == nullptr) return;
  if (show == kShow) {
    CLumacoreClientDlg::SetWindowTopmost(window, true);
    window->QWidget::setVisible(true);
    window->raise();
    window->activateWindow();
  } else {
    window->QWidget::setVisible(false);
  }
}

// A session's step dialogs may be hidden by the user when its information's flags say so and
// its keep-hidden word is set (fifth and seventh words of member 2).
bool StepMayHide(LWAgentControl& session) {
  if (session.MemberCount() < 3) return false;
  const uint8_t* init = session.Member(2).GetInitBuffer();
  if (init == nullptr) return false;
  int32_t words[7] = {};
  std::memcpy(words, init, sizeof words);
  return words[4] == 2 && words[6] != 0;
}

}  // namespace

void CLumacoreClientDlg::SetWindowState(int32_t kind, int32_t mainShow, int32_t dialogShow) {
  if ((kind == kWindowSingleClient && !singleSession_.IsBound()) ||
      (kind == kWindowNetwork && !networkSession_.IsBound()) ||
      (kind == kWindow3D && !modelSession_.IsBound())) {
    return;
  }
  // A host that owns the program decides where its window is; the wizards still follow.
  if (!hostOwned_) {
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
      ShowCompanionWindows(mainShow == kShow ? kShow : kHide);
      const QRect frame = frameGeometry();
      presenters_.ShowAll(mainShow == kShow ? kShow : kHide, &frame);
      visibleState_ = mainShow == kShow ? kShow : kHide;
    }
    if (mainShow == kShow && dialogShow == kShow) {
      if (processInterface_) SetWindowTopmost(this, true);
      raise();
      activateWindow();
    }
  }
  if (QWidget* log = held_[kHeldNetworkLog]; log != nullptr) {
    const bool stepOpen =
        held_[kHeldNetworkStep] != nullptr || held_[kHeldSingleClientStep] != nullptr;
    if (stepOpen && dialogShow == kShow) {
      log->QWidget::setVisible(true);
      log->raise();
    } else if (log->isVisible()) {
      log->QWidget::setVisible(false);
    }
  }
  ShowOrHideWindow(held_[kHeldNetworkStep], kind == kWindowNetwork ? dialogShow : kHide);
  ShowOrHideWindow(held_[kHeldSingleClientStep], kind == kWindowSingleClient ? dialogShow : kHide);
  ShowOrHideWindow(held_[kHeld3DStep], kind == kWindow3D ? dialogShow : kHide);
}

void CLumacoreClientDlg::ShowCompanionWindows(int32_t show) {
  // The presenter windows follow as well once the presenter's windows are part of the program.
  for (HeldWindowSlot slot : {kHeldWait, kHeld3DStep, kHeldExport, kHeldConvert}) {
    ShowOrHideWindow(held_[slot], show);
  }
}

void CLumacoreClientDlg::ToggleFrontend() {
  if (QWidget* step = held_[kHeldSingleClientStep]; step != nullptr) {
    if (!step->isVisible()) {
      SetWindowState(kWindowSingleClient, kShow, kShow);
    } else if (StepMayHide(singleSession_)) {
      SetWindowState(kWindowSingleClient, kHide, kHide);
    }
    return;
  }
  QWidget* step = held_[kHeldNetworkStep];
  if (step == nullptr) {
    SetWindowState(kWindowMain, isVisible() ? kHide : kShow, isVisible() ? kHide : kShow);
  } else if (!step->isVisible()) {
    SetWindowState(kWindowNetwork, kShow, kShow);
  } else if (StepMayHide(networkSession_)) {
    SetWindowState(kWindowNetwork, kHide, kHide);
  }
}

void CLumacoreClientDlg::ShowFrontend(bool show) {
  QWidget* single = held_[kHeldSingleClientStep];
  QWidget* network = held_[kHeldNetworkStep];
  if (!show) {
    QWidget* open = single != nullptr ? single : network != nullptr ? network : this;
    if (!open->isVisible()) return;
    const int32_t kind = open == single    ? kWindowSingleClient
                         : open == network ? kWindowNetwork
                                           : kWindowMain;
    SetWindowState(kind, kHide, kHide);
    return;
  }
  QWidget* front = this;
  if (single != nullptr) {
    if (!single->isVisible()) SetWindowState(kWindowSingleClient, kShow, kShow);
    front = single;
  } else if (network != nullptr) {
    if (!network->isVisible()) SetWindowState(kWindowNetwork, kShow, kShow);
    front = network;
  } else {
    SetWindowState(kWindowMain, kShow, kShow);
  }
  front->raise();
  front->activateWindow();
  QCursor::setPos(front->mapToGlobal(front->rect().center()));
}

}  // namespace lumadesk
