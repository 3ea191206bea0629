/*
 * Runs the inspection page from binding its interaction to telling the core Next or Back. The
 * constructor builds the controls and fetches the step's data; OnInitDialog then reads the
 * session-state block and either asks for a decision or starts the countdown. From there, timer
 * ticks, input seen by an application-wide watcher and the buttons all meet in OnNext or OnBack,
 * which close the page only once the core accepts the answer. The session object carries the wait
 * time and the stop-or-proceed choice from one inspection to the next.
 */
#include "desk/wizards/single/calib_step9.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/wizards/single/step_picture.h"

namespace lumadesk {
namespace {

constexpr int kStepInteraction = 20;
constexpr int kPictureMember = 1;
constexpr int kSessionStateMember = 2;
constexpr int kSessionStateType = 37;
// The words of the session-state block: changed, what the user may choose, the choice.
constexpr size_t kChangedWord = 3;
constexpr size_t kChoiceAllowedWord = 4;
constexpr size_t kChoiceWord = 5;
constexpr int32_t kChoiceAllowed = 0x1;
constexpr int32_t kStopRequested = 0x2;
// When set, and the choice is allowed, the page asks instead of counting down. The check box shows
// the inverse of this bit.
constexpr int32_t kWaitAtInspection = 0x4;
constexpr uint32_t kDefaultWaitMs = 8000;

// A word past the end of the block reads as 0, so a short block looks like one with no flags set.
int32_t Word(const SLWUMA_GUICtrlData& block, size_t word) {
  return (word + 1) * 4 <= block.initSize ? BufferInt(block.initBuffer, word * 4) : 0;
}

}  // namespace

// Waiting for the base class to clean up would be too late for the watcher: its callback uses the
// countdown, a member that is destroyed as soon as this body ends.
CCalibStep9::~CCalibStep9() {
  // The watcher sees the application's events, also those the ending window's children cause.
  delete inputWatcher_;
  QuietChildren(this);
}

CCalibStep9::CCalibStep9(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 55136, parent) {
  setWindowTitle(tr("Inspect Calibration"));
  resize(900, 670);
  auto* layout = new QVBoxLayout(this);
  // The picture takes the upper part of the dialog (painted by the step itself).
  layout->addStretch(1);
  auto* hint =
      new QLabel(tr("Press and hold SHIFT key while clicking left mouse button to toggle "
                    "mouse snapping."));
  hint->setObjectName(ControlName(1134));
  hint->setWordWrap(true);
  hint->hide();
  txtInfo = new QLabel;
  txtInfo->setObjectName(ControlName(57218));
  txtInfo->setAlignment(Qt::AlignCenter);
  txtInfo->setWordWrap(true);
  auto* row = new QHBoxLayout;
  row->addWidget(hint);
  row->addWidget(txtInfo, 1);
  layout->addLayout(row);
  chkProceed = new QCheckBox(tr("proceed without interaction"));
  chkProceed->setObjectName(ControlName(57114));
  chkProceed->hide();
  chkProceed->setEnabled(false);
  layout->addWidget(chkProceed, 0, Qt::AlignHCenter);
  AddStepButtons(
      layout, [this] { OnNext(); }, [this] { OnBack(); });
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));
  connect(chkProceed, &QCheckBox::clicked, this, [this] { OnProceedClicked(); });
  // A result of 3 means initialisation failed. One already set by the base class is kept, and a
  // failed bind or fetch gives the same result.
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
    bMouseSnap = bHideWhileBusy;
  }
}

SLWUMA_GUICtrlDataT* CCalibStep9::SessionState() {
  if (pSessionCtrl == nullptr || !pSessionCtrl->IsBound()) return nullptr;
  SLWUMA_GUICtrlDataT& block = pSessionCtrl->Member(kSessionStateMember);
  // The choice is word 5, so the block must hold at least 24 bytes; callers may then read and
  // write words 3 to 5 without a further size check.
  if (!block.IsOfType(kSessionStateType, false) || block.initSize < (kChoiceWord + 1) * 4) {
    return nullptr;
  }
  return &block;
}

bool CCalibStep9::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  const QRect client = rect();
  // QRect's corner points are inclusive: for a 900 by 670 client the bottom is 669, 0.775 of it
  // truncates to 518, and after the one-pixel inset the picture spans (1,1) to (898,517).
  rcImage = QRect(QPoint(0, 0), QPoint(client.right(), static_cast<int>(0.775 * client.bottom())))
                .adjusted(1, 1, -1, -1);
  update(rcImage);
  // Only the buttons are disabled here; the countdown below still starts, so an unattended page
  // moves on through OnNext.
  if (Unattended()) {
    for (int id : {kIdNext, kIdBack, kIdCancel}) {
      if (auto* b = findChild<QPushButton*>(ControlName(id))) b->setEnabled(false);
    }
  }
  if (auto* hint = findChild<QLabel*>(ControlName(1134))) hint->setVisible(bMouseSnap == 1);
  OnSessionStateChanged(1);
  if (inputWatcher_ == nullptr) {
    inputWatcher_ = new CInputWatcher(this, [this](QObject* o, QEvent* e) { StopOnInput(o, e); });
    // The filter sits on the application because a click on a child control is delivered to that
    // child, not to the dialog.
    qApp->installEventFilter(inputWatcher_);
  }
  const SLWUMA_GUICtrlDataT* state = SessionState();
  // Both bits are needed: allowed 1 with choice 4 asks the user, while allowed 0 with choice 4
  // still counts down.
  if (state != nullptr && (Word(*state, kChoiceAllowedWord) & kChoiceAllowed) != 0 &&
      (Word(*state, kChoiceWord) & kWaitAtInspection) != 0) {
    txtInfo->setText(tr("Click next if result is ok or go back to repeat the scanning."));
  } else {
    const uint32_t waitMs =
        pSessionCtrl != nullptr
            ? static_cast<uint32_t>(pSessionCtrl->words[LWProgressControl::kInspectWaitMs])
            : kDefaultWaitMs;
    txtInfo->setText(tr("Evaluate the result of the partial calibration.\nThe calibration will "
                        "continued automatically in %1 seconds.")
                         .arg(waitMs / 1000));
    countdown.Setup(this, kCountdownTimer, waitMs, 1000);
    countdown.Start();
  }
  return true;
}

void CCalibStep9::StopOnInput(QObject* watched, QEvent* event) {
  // A click or key anywhere in the dialog, even on Back itself, stops the countdown before the
  // control acts.
  const QEvent::Type type = event->type();
  // isAncestorOf is false for the dialog itself, hence the separate comparison, and also for
  // widgets in other windows, so input in a message box is ignored. The widget test must come
  // before the cast, since an application filter also sees objects that are not widgets.
  if (countdown.IsRunning() && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) &&
      (watched == this ||
       (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched))))) {
    countdown.Stop();
    txtInfo->setText(tr("Click next if result is ok or go back to repeat the scanning."));
  }
}

void CCalibStep9::timerEvent(QTimerEvent* event) {
  if (countdown.IsOwnTimer(static_cast<uintptr_t>(event->timerId()))) {
    // Tick reports the end of the countdown. A 3000 ms wait shows 3, 2 and 1, then runs Next.
    if (countdown.Tick(true)) {
      OnNext();
    } else {
      txtInfo->setText(tr("Evaluate the result of the partial calibration.\nThe calibration will "
                          "continued automatically in %1 seconds.")
                           .arg(countdown.GetRemainingWhileRunning() / 1000));
    }
    return;
  }
  CCalibDialog::timerEvent(event);
}

void CCalibStep9::OnNext() {
  if (stepCtrl.IsBound() &&
      Core().SetInteractNotify(stepCtrl.GetInteractionId(), kNotifyNext, nullptr, kInfinite) == 1) {
    // Whole seconds left, so a countdown that ran out or was in its last second gives 0 and keeps
    // the old wait. With 8000 ms set and 5300 left, the next wait becomes (8 - 5 + 1) * 1000 =
    // 4000 ms.
    const uint32_t left = countdown.GetRemaining() / 1000;
    if (left != 0 && pSessionCtrl != nullptr) {
      int32_t& wait = pSessionCtrl->words[LWProgressControl::kInspectWaitMs];
      wait = static_cast<int32_t>((static_cast<uint32_t>(wait) / 1000 - left + 1) * 1000);
    }
    countdown.Stop();
    done(kResultNext);
    return;
  }
  countdown.Stop();
  // A refused Next keeps the session's wait time and goes to Cancel, which asks whether to abort;
  // answering No leaves the page open with its countdown stopped.
  Cancel();
}

void CCalibStep9::OnBack() {
  countdown.Stop();
  if (stepCtrl.IsBound() &&
      Core().SetInteractNotify(stepCtrl.GetInteractionId(), kNotifyBack, nullptr, kInfinite) == 1) {
    if (pSessionCtrl != nullptr) {
      // Going back drops a wait adapted by earlier inspections, so the repeated scan gets the full
      // default time.
      pSessionCtrl->words[LWProgressControl::kInspectWaitMs] = kDefaultWaitMs;
    }
    done(kResultBack);
    return;
  }
  Cancel();
}

void CCalibStep9::OnSessionStateChanged(int show) {
  const SLWUMA_GUICtrlDataT* state = SessionState();
  // Without a usable block the box is hidden whatever the caller asked, which also keeps the reads
  // below off a null pointer.
  if (state == nullptr) show = 0;
  if (show != 0) {
    if ((Word(*state, kChoiceAllowedWord) & kChoiceAllowed) != 0) {
      // setChecked does not emit clicked, so updating the box here never sends a choice back to
      // the core.
      chkProceed->setChecked((Word(*state, kChoiceWord) & kWaitAtInspection) == 0);
      chkProceed->setEnabled(true);
    } else {
      chkProceed->setChecked(false);
      chkProceed->setEnabled(false);
    }
    chkProceed->show();
  } else {
    chkProceed->hide();
    chkProceed->setEnabled(false);
  }
}

void CCalibStep9::OnProceedClicked() {
  SLWUMA_GUICtrlDataT* state = SessionState();
  if (state == nullptr) {
    OnSessionStateChanged(0);
    return;
  }
  // The click has already toggled the box, so this is the state the user wants.
  const bool checked = chkProceed->isChecked();
  if ((Word(*state, kChoiceAllowedWord) & kChoiceAllowed) == 0) {
    chkProceed->setEnabled(false);
    chkProceed->setChecked(false);
    return;
  }
  const int32_t old = Word(*state, kChoiceWord);
  int32_t choice = old;
  if (!checked) {
    // Unchecking sets both bits, turning 0 into 6; checking clears only the wait bit, turning 6
    // into 2. A choice already in the wanted state is not sent.
    if ((old & (kStopRequested | kWaitAtInspection)) == (kStopRequested | kWaitAtInspection)) {
      return;
    }
    choice |= kStopRequested | kWaitAtInspection;
  } else {
    if ((old & kWaitAtInspection) == 0) return;
    choice &= ~kWaitAtInspection;
  }
  // The edit goes straight into the session's own block, which is what gets sent; that is why the
  // old word is kept for a refusal.
  PutBufferInt(state->initBuffer, kChoiceWord * 4, choice);
  PutBufferInt(state->initBuffer, kChangedWord * 4, 1);
  if (Core().SetInteractData(pSessionCtrl->GetInteractionId(), kSessionStateMember, *state, nullptr,
                             kInfinite) != 1) {
    // Refused: the session keeps its choice, and the box shows it.
    PutBufferInt(state->initBuffer, kChoiceWord * 4, old);
    chkProceed->setChecked((old & kWaitAtInspection) == 0);
  }
}

int CCalibStep9::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // The member number is range-checked before it is used to fetch. Messages for another
  // interaction return 0, as does a failed fetch.
  if (msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 ||
      msg.member >= stepCtrl.MemberCount() || stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  // Other members are refreshed by the fetch above but need no repaint.
  if (msg.member != kPictureMember) return 1;
  if (!stepCtrl.Member(kPictureMember).HasData(true)) return 0;
  update(rcImage);
  return 1;
}

void CCalibStep9::paintEvent(QPaintEvent* event) {
  CCalibDialog::paintEvent(event);
  QPainter painter(this);
  // Painting uses the block last fetched and does not ask the core, so a new picture appears only
  // after a data message has fetched it and invalidated the area.
  const SLWUMA_GUICtrlDataT& picture = stepCtrl.Member(kPictureMember);
  PaintCameraPicture(painter, picture, rcImage);
}

}  // namespace lumadesk
