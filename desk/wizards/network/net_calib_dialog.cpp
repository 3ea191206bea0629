#include "desk/wizards/network/net_calib_dialog.h"

#include <QKeyEvent>
#include <QPushButton>

#include "desk/adjust/control_helpers.h"
#include "desk/shell/core_library.h"

namespace lumadesk {

CNetCalibDialog::CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent)
    : CToolTipDialog(templateId, parent), pSessionCtrl(session) {
  setObjectName(ControlName(templateId));
  if (parent != nullptr) setWindowIcon(parent->windowIcon());
  tInitResult = session != nullptr && session->IsBound() ? 0 : 3;
  ComputeHideWhileBusy();
}

CNetCalibDialog::~CNetCalibDialog() = default;

void CNetCalibDialog::ComputeHideWhileBusy() {
  bHideWhileBusy = pSessionCtrl != nullptr && SessionHideRequest(*pSessionCtrl) != 0 ? 1 : 0;
}

bool CNetCalibDialog::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  installEventFilter(this);
  tInitResult = 1;
  // The caption stays the template's: no host, no arrangement.
  if (pSessionCtrl != nullptr && pSessionCtrl->IsBound()) UpdateProgress();
  if (CWizardHost* host = WizardHost()) {
    host->PostShowState(kNetworkWizardKind << 16, bShowOnOpen != 0 ? 5 : 0);
    host->PlaceWizardDialog(this, PlacementKind(), 1);
  }
  return true;
}

int CNetCalibDialog::OnInteractUpdate(const SLWInteractMsg& /*msg*/) {
  return 1;
}

void CNetCalibDialog::OnSessionStateChanged(int /*changed*/) {}

int CNetCalibDialog::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid() || pSessionCtrl == nullptr || msg.id != pSessionCtrl->GetInteractionId() ||
      msg.type != kNetworkSessionType || msg.member < 0 || msg.member > 4 ||
      pSessionCtrl->FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == 0) UpdateProgress();
  if (msg.member == 2) {
    ComputeHideWhileBusy();
    OnSessionStateChanged(1);
  }
  return 1;
}

void CNetCalibDialog::UpdateProgress() {
  ShowSessionProgress(ctrlProgress, pSessionCtrl, &bFirstProgress);
}

void CNetCalibDialog::Cancel() {
  if (pSessionCtrl == nullptr || !pSessionCtrl->IsBound()) {
    done(kResultCancel);
    return;
  }
  if (AskAbortCalibration(this)) AbortSession();
}

void CNetCalibDialog::AbortSession() {
  // The abort goes to the session, not to the step.
  if (pSessionCtrl != nullptr && pSessionCtrl->IsBound()) {
    Core().SetInteractNotify(pSessionCtrl->GetInteractionId(), kNotifyAbort, nullptr, kInfinite);
  }
  done(kResultCancel);
}

void CNetCalibDialog::StepNext(LWAgentControl& step) {
  if (step.IsBound() &&
      Core().SetInteractNotify(step.GetInteractionId(), kNotifyNext, nullptr, kInfinite) == 1) {
    done(kResultNext);
  } else {
    Cancel();
  }
}

void CNetCalibDialog::StepBack(LWAgentControl& step) {
  // Back, once the core took it, ends the step like Next.
  if (step.IsBound() &&
      Core().SetInteractNotify(step.GetInteractionId(), kNotifyBack, nullptr, kInfinite) == 1) {
    done(kResultNext);
  } else {
    Cancel();
  }
}

void CNetCalibDialog::done(int result) {
  const bool wasShown = tInitResult == 1;
  if (wasShown && WizardHost() != nullptr) {
    // Its position is remembered; unlike the single-client steps it asks for no window state.
    WizardHost()->PlaceWizardDialog(this, PlacementKind(), 0);
  }
  running_ = false;
  QDialog::done(result);
  tInitResult = 2;
}

void CNetCalibDialog::reject() {
  // Escape and the window's close are Cancel.
  Cancel();
}

void CNetCalibDialog::setVisible(bool visible) {
  if (visible && bFirstShow != 0) {
    bFirstShow = 0;
    running_ = true;
    // A dialog that opens hidden waits for the main window to show it.
    if (bShowOnOpen == 0) {
      // Set up all the same: its messages decide when the main window shows it.
      InitialiseOnce();
      return;
    }
  }
  CToolTipDialog::setVisible(visible);
}

void CNetCalibDialog::AddStepButtons(QBoxLayout* layout, const std::function<void()>& next,
                                     const std::function<void()>& back) {
  const StepButtons buttons = AddStepButtonRow(layout);
  ctrlProgress = buttons.progress;
  connect(buttons.cancel, &QPushButton::clicked, this, [this] { Cancel(); });
  if (back) {
    connect(buttons.back, &QPushButton::clicked, this, back);
  } else {
    connect(buttons.back, &QPushButton::clicked, this, [this] { AbortSession(); });
  }
  if (next) connect(buttons.next, &QPushButton::clicked, this, next);
}

bool CNetCalibDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool ours =
      watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)));
  // F2 centres the cursor; there is no mouse snapping in this wizard.
  if (ours && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
    CentreCursorOnWindow(this);
    return true;
  }
  return CToolTipDialog::eventFilter(watched, event);
}

}  // namespace lumadesk
