/*
 * Runs a wizard step from construction to its result: binding to the core, the first showing, the
 * answers to Next, Back and Cancel, and the close. CWizardDialog holds what wizards share and
 * CCalibDialog adds the single-client title, mouse snapping and camera picture. tInitResult
 * carries the state: 0 for a bound session, 3 for a failed binding, 1 once set up and 2 after
 * done(). An answer goes to the step's interaction first, and a refused one falls back to Cancel,
 * which asks before it aborts the session. The main window is reached through one process-wide
 * host pointer, which may be null. The free functions and CNumericTrio keep sliders and number
 * fields in line with values held elsewhere.
 */
#include "desk/wizards/frame/calib_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "desk/adjust/control_helpers.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Not owned: whoever sets it must reset it to null before the host is destroyed. It is tested for
// null before each use here.
CWizardHost* g_host = nullptr;

// The single-client wizard's kind in the messages to the main window.
constexpr uint32_t kSingleClientKind = 1;
constexpr int kSnapIntervalMs = 200;
// A word index into the init buffer of the session's member 5, so the block needs at least (37 +
// 1) * 4 = 152 bytes to hold it.
constexpr int kArrangementWord = 37;

// right() and bottom() of a QRect are its last pixels, so the result lies inside r. The rectangle
// must not be empty, because std::clamp needs its lower bound not to exceed the upper.
QPoint Clamped(QPoint p, const QRect& r) {
  return {std::clamp(p.x(), r.left(), r.right()), std::clamp(p.y(), r.top(), r.bottom())};
}

}  // namespace

// A missing buffer or a word beyond its end reads as 0, which a caller can't tell from a stored 0.
// With initSize 8, word 1 ends at byte 8 and is read, while word 2 would end at 12 and gives 0.
// The 64-bit sum keeps a huge index from wrapping past the test.
int32_t InitBufferWord(const SLWUMA_GUICtrlData& block, uint32_t word) {
  int32_t value = 0;
  if (block.initBuffer != nullptr && (uint64_t{word} + 1) * 4 <= block.initSize) {
    std::memcpy(&value, block.initBuffer + word * 4, 4);
  }
  return value;
}

// Same bounds as InitBufferWord. The buffer is never grown: a word that doesn't fit returns false
// and leaves the block as it was.
bool SetInitWord(SLWUMA_GUICtrlData& block, uint32_t word, int32_t value) {
  if (block.initBuffer == nullptr || (uint64_t{word} + 1) * 4 > block.initSize) return false;
  std::memcpy(block.initBuffer + word * 4, &value, 4);
  return true;
}

QRect PictureArea(const QWidget* step, double fraction, int dx, int dy) {
  const int bottom = static_cast<int>(fraction * step->height());
  return QRect(QPoint(dx, dy), QPoint(step->width() - dx - 1, bottom - dy - 1));
}

void SetWizardHost(CWizardHost* host) {
  g_host = host;
}

CWizardHost* WizardHost() {
  return g_host;
}

// An unknown value gives an empty string, on which CCalibDialog::OnInitDialog leaves the title
// alone.
QString ArrangementText(int32_t arrangement) {
  switch (arrangement) {
    case 0:
      return QObject::tr("Autodetect strip arrangement");
    case 1:
      return QObject::tr("Grid/Arbitrary arrangement");
    case 2:
      return QObject::tr("Horizontal strip");
    case 3:
      return QObject::tr("Vertical strip");
    default:
      return {};
  }
}

// --- CWizardDialog
// ---------------------------------------------------------------------------------------------

CWizardDialog::CWizardDialog(LWAgentControl* session, int templateId, QWidget* parent,
                             uint32_t kind, int32_t placement, int backResult)
    : CToolTipDialog(templateId, parent),
      wizardKind_(kind),
      session_(session),
      placement_(placement),
      backResult_(backResult) {
  setObjectName(ControlName(templateId));
  if (parent != nullptr) setWindowIcon(parent->windowIcon());
  // 3 is final for BindStep, which then doesn't try the step's own binding.
  tInitResult = session != nullptr && session->IsBound() ? 0 : 3;
  ComputeHideWhileBusy();
}

CWizardDialog::~CWizardDialog() = default;

void CWizardDialog::ComputeHideWhileBusy() {
  bHideWhileBusy = session_ != nullptr && SessionHideRequest(*session_) != 0 ? 1 : 0;
}

bool CWizardDialog::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // The dialog filters its own events too, so that keys and clicks that reach the dialog itself
  // pass through eventFilter.
  installEventFilter(this);
  tInitResult = 1;
  if (session_ != nullptr && session_->IsBound()) UpdateProgress();
  // The kind travels in the high word, so kind 1 is sent as 65536; the second value is 5 for show
  // and 0 for hide.
  if (g_host != nullptr) {
    // The main window hides itself while a step is open.
    g_host->PostShowState(wizardKind_ << 16, bShowOnOpen != 0 ? 5 : 0);
    g_host->PlaceWizardDialog(this, placement_, 1);
  }
  return true;
}

void CWizardDialog::OnSessionStateChanged(int /*changed*/) {}

int CWizardDialog::OnSessionData(const SLWInteractMsg& msg, int32_t sessionType, int lastMember) {
  // The fetch stands last so that it runs just for a message that names this session, the expected
  // type and a member in range. Any failed test returns 0, and nothing on the page changes.
  if (!msg.IsValid() || session_ == nullptr || msg.id != session_->GetInteractionId() ||
      msg.type != sessionType || msg.member < 0 || msg.member > lastMember ||
      session_->FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == 0) UpdateProgress();
  // Member 2 decides whether the wizard hides during a measurement, so the flag is worked out
  // again before the derived page hears of the change.
  if (msg.member == 2) {
    ComputeHideWhileBusy();
    OnSessionStateChanged(1);
  }
  return 1;
}

void CWizardDialog::UpdateProgress() {
  ShowSessionProgress(ctrlProgress, session_, &bFirstProgress);
}

// Without a bound session or at least four bytes of work data the bar is greyed and drawn full.
// firstProgress belongs to the caller and is cleared once the range has been taken.
void ShowSessionProgress(QProgressBar* bar, LWAgentControl* session, int32_t* firstProgress) {
  if (bar == nullptr) return;
  const SLWUMA_GUICtrlData* progress =
      session != nullptr && session->IsBound() ? &session->Member(0) : nullptr;
  if (progress != nullptr && progress->HasData(true) && progress->workSize >= 4) {
    bar->setEnabled(true);
    // The low 16 bits of init word 0 are the maximum: 0x000300C8 gives a range of 0 to 200.
    if (*firstProgress != 0) {
      // The range is taken once per dialog.
      bar->setRange(0, InitBufferWord(*progress, 0) & 0xFFFF);
      *firstProgress = 0;
    }
    int32_t current = 0;
    std::memcpy(&current, progress->workBuffer, 4);
    // QProgressBar ignores a value outside its range, so an overshoot is clamped to keep the bar
    // moving: 205 of 200 shows as 200.
    bar->setValue(std::clamp(current, bar->minimum(), bar->maximum()));
  } else {
    bar->setEnabled(false);
    bar->setRange(0, 100);
    bar->setValue(100);
  }
}

// No is the default button, so a stray Enter doesn't abort, and any result but Yes counts as No.
bool AskAbortCalibration(QWidget* parent) {
  return ShowMessageBox(parent, QObject::tr("Do you want to abort current calibration progress?"),
                        QObject::tr("Confirmation"),
                        lwos::MB_YESNO | lwos::MB_DEFBUTTON2 | lwos::MB_ICONQUESTION) ==
         lwos::IDYES;
}

void CentreCursorOnWindow(QWidget* window) {
  const QRect frame = window->frameGeometry();
  QCursor::setPos(frame.left() + (frame.width() >> 1), frame.top() + (frame.height() >> 1));
}

// Without a bound session there is nothing to abort and so no question. The qualified call goes
// past the overridden done(): the host gets no call, AfterDone doesn't run and tInitResult keeps
// its value.
void CWizardDialog::Cancel() {
  if (session_ == nullptr || !session_->IsBound()) {
    QDialog::done(kResultCancel);
    return;
  }
  if (AskAbortCalibration(this)) AbortSession();
}

void CWizardDialog::AbortSession() {
  // The abort goes to the session, not to the step.
  if (session_ != nullptr && session_->IsBound()) {
    // The answer's result is not checked; the page closes with kResultCancel either way.
    Core().SetInteractNotify(session_->GetInteractionId(), kNotifyAbort, nullptr, kInfinite);
  }
  done(kResultCancel);
}

// The page closes with kResultNext only once the core has accepted the answer. An unbound step or
// a refusal goes to Cancel, where No leaves the page open.
void CWizardDialog::StepNext(LWAgentControl& step) {
  if (step.IsBound() &&
      Core().SetInteractNotify(step.GetInteractionId(), kNotifyNext, nullptr, kInfinite) == 1) {
    done(kResultNext);
  } else {
    Cancel();
  }
}

void CWizardDialog::StepBack(LWAgentControl& step) {
  if (step.IsBound() &&
      Core().SetInteractNotify(step.GetInteractionId(), kNotifyBack, nullptr, kInfinite) == 1) {
    // The result was chosen at construction, as wizards number their Back differently;
    // CCalibDialog passes kResultBack.
    done(backResult_);
  } else {
    Cancel();
  }
}

void CWizardDialog::done(int result) {
  // Read before the state becomes 2 below, so a second done() finds wasShown false and doesn't
  // tell the host again. BindStep sets 1 as well, so a bound step counts here even before its
  // first showing.
  const bool wasShown = tInitResult == 1;
  if (wasShown && g_host != nullptr) g_host->PlaceWizardDialog(this, placement_, 0);
  running_ = false;
  QDialog::done(result);
  AfterDone(wasShown);
  tInitResult = 2;
}

// QDialog's own reject() would close at once. Through Cancel the user is asked first, and No keeps
// the page open.
void CWizardDialog::reject() {
  // Escape and the window's close are Cancel.
  Cancel();
}

void CWizardDialog::setVisible(bool visible) {
  // Only the first showing is special. The flag is cleared before anything else, so a later call,
  // such as one that shows a page opened hidden, goes straight to the base class.
  if (visible && bFirstShow != 0) {
    bFirstShow = 0;
    running_ = true;
    // A step that opens hidden waits for the main window to show it, set up all the same: its
    // messages decide when the main window shows it.
    if (bShowOnOpen == 0) {
      InitialiseOnce();
      return;
    }
  }
  CToolTipDialog::setVisible(visible);
}

void CWizardDialog::AddStepButtons(QBoxLayout* layout, const std::function<void()>& next,
                                   const std::function<void()>& back) {
  // UpdateProgress does nothing without ctrlProgress, so a page that wants its progress shown must
  // add this row before OnInitDialog runs.
  const StepButtons buttons = AddStepButtonRow(layout);
  ctrlProgress = buttons.progress;
  connect(buttons.cancel, &QPushButton::clicked, this, [this] { Cancel(); });
  if (back) {
    connect(buttons.back, &QPushButton::clicked, this, back);
  } else {
    // The frame's own command 4: abort without asking.
    connect(buttons.back, &QPushButton::clicked, this, [this] { AbortSession(); });
  }
  // Without a callback Next stays unconnected, and the page has to connect it itself.
  if (next) connect(buttons.next, &QPushButton::clicked, this, next);
}

// The widgets are created without a parent and get one from the layout, so the layout has to end
// up on a widget that will own them.
StepButtons AddStepButtonRow(QBoxLayout* layout) {
  StepButtons b;
  b.progress = new QProgressBar;
  b.progress->setObjectName(ControlName(kIdProgress));
  b.progress->setTextVisible(false);
  layout->addWidget(b.progress);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  b.back = new QPushButton(QObject::tr("&Back"));
  b.back->setObjectName(ControlName(kIdBack));
  b.back->setAutoDefault(false);
  b.cancel = new QPushButton(QObject::tr("&Cancel"));
  b.cancel->setObjectName(ControlName(kIdCancel));
  b.cancel->setAutoDefault(false);
  b.next = new QPushButton(QObject::tr("&Next"));
  b.next->setObjectName(ControlName(kIdNext));
  // Next is the default and the other two have autoDefault off, so Enter means Next even while
  // Back or Cancel has the focus.
  b.next->setDefault(true);
  for (QPushButton* button : {b.back, b.cancel, b.next}) row->addWidget(button);
  layout->addLayout(row);
  return b;
}

bool CWizardDialog::eventFilter(QObject* watched, QEvent* event) {
  // isWidgetType() guards the cast, since a filter can also be handed objects that are not
  // widgets.
  const bool ours =
      watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)));
  if (ours && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
    CentreCursorOnWindow(this);
    return true;
  }
  return CToolTipDialog::eventFilter(watched, event);
}

// --- CCalibDialog
// ---------------------------------------------------------------------------------------------

CCalibDialog::CCalibDialog(LWProgressControl* session, int templateId, QWidget* parent)
    : CWizardDialog(session, templateId, parent, kSingleClientKind,
                    static_cast<int32_t>(kSingleClientKind), kResultBack),
      pSessionCtrl(session) {}

CCalibDialog::~CCalibDialog() = default;

bool CCalibDialog::Unattended() const {
  return pSessionCtrl != nullptr && pSessionCtrl->words[LWProgressControl::kUnattended] != 0;
}

// Builds the title in two optional steps, for example "Title - host  [Horizontal strip]". The base
// runs first and sets the state to 1.
bool CCalibDialog::OnInitDialog() {
  CWizardDialog::OnInitDialog();
  if (pSessionCtrl != nullptr && pSessionCtrl->IsBound() && pSessionCtrl->hostAddress[0] != 0) {
    // strnlen stops at kHostAddressChars, so an address that fills its array without a terminator
    // is not read past the end.
    setWindowTitle(windowTitle() + QStringLiteral(" - ") +
                   QString::fromUtf8(pSessionCtrl->hostAddress,
                                     static_cast<qsizetype>(
                                         strnlen(pSessionCtrl->hostAddress, kHostAddressChars))));
  }
  if (showArrangement_ && pSessionCtrl != nullptr && pSessionCtrl->IsBound()) {
    const SLWUMA_GUICtrlData& setup = pSessionCtrl->Member(5);
    if (setup.IsOfType(16, false)) {
      const QString text = ArrangementText(InitBufferWord(setup, kArrangementWord));
      if (!text.isEmpty()) setWindowTitle(windowTitle() + QStringLiteral("  [%1]").arg(text));
    }
  }
  // A derived page asks for snapping from the start by setting the flag beforehand. It is cleared
  // here because ToggleMouseSnap would otherwise take it as already on and switch it off.
  if (bMouseSnap != 0) {
    bMouseSnap = 0;
    ToggleMouseSnap();
  }
  return true;
}

int CCalibDialog::OnInteractUpdate(const SLWInteractMsg& /*msg*/) {
  return 1;
}

// Takes the session's type 8 and its members 0 to 3. Members 1 and 3 are fetched again without
// further action here; a derived page must act on them itself.
int CCalibDialog::OnInteractDataChanged(const SLWInteractMsg& msg) {
  return OnSessionData(msg, 8, 3);
}

QLabel* CCalibDialog::AddSnapHint(QBoxLayout* layout) {
  auto* hint = new QLabel(
      tr("Press and hold SHIFT key while clicking left mouse button to toggle mouse snapping."));
  hint->setObjectName(ControlName(1134));
  hint->setWordWrap(true);
  hint->hide();
  layout->addWidget(hint);
  return hint;
}

// Call this from the constructor of a page with its own interaction. Both the binding and the
// fetch of the members must succeed, or InitResult stays at or becomes 3.
void CCalibDialog::BindStep(LWAgentControl& step, int32_t id) {
  if (tInitResult == 3) return;
  tInitResult = step.Bind(id) == 1 && step.FetchAll() == 1 ? 1 : 3;
}

void CCalibDialog::done(int result) {
  // Snapping ends before the page closes, so the cursor is free while the next step opens.
  if (snapTimer_ != nullptr) snapTimer_->stop();
  bMouseSnap = 0;
  CWizardDialog::done(result);
}

void CCalibDialog::AfterDone(bool wasShown) {
  if (wasShown && bHideWhileBusy != 0 && g_host != nullptr) {
    // The step that is open when the main window handles it (normally the next) is hidden.
    g_host->PostShowState(kSingleClientKind << 16, 0);
  }
}

bool CCalibDialog::eventFilter(QObject* watched, QEvent* event) {
  const bool ours =
      watched == this || (watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)));
  if (ours && event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Exactly the left button with Shift (not with Ctrl as well).
    if (mouse->button() == Qt::LeftButton && mouse->buttons() == Qt::LeftButton &&
        mouse->modifiers() == Qt::ShiftModifier) {
      // The press is not consumed: it goes on to the base filter and the control under the cursor.
      ToggleMouseSnap();
    }
  }
  return CWizardDialog::eventFilter(watched, event);
}

void CCalibDialog::ToggleMouseSnap() {
  if (bMouseSnap != 0) {
    if (snapTimer_ != nullptr) snapTimer_->stop();
    bMouseSnap = 0;
    return;
  }
  // The timer is created at the first use and reused after that; the dialog owns it.
  if (snapTimer_ == nullptr) {
    snapTimer_ = new QTimer(this);
    snapTimer_->setObjectName(QStringLiteral("110"));
    connect(snapTimer_, &QTimer::timeout, this, [this] { ClampCursor(); });
  }
  snapTimer_->start(kSnapIntervalMs);
  bMouseSnap = 1;
}

// Called by the timer every 200 ms. The cursor may leave the window between two ticks and is then
// put back on the nearest edge: with a frame from 100 to 499, x = 520 becomes 499.
void CCalibDialog::ClampCursor() {
  // Not while a menu is open.
  if (QApplication::activePopupWidget() != nullptr || !isVisible()) return;
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr) return;
  QRect area;
  if (active == this) {
    area = frameGeometry();
  } else if (active->parentWidget() == this) {
    // A dialog opened over the page, such as a question, becomes the area while it is active, so
    // its buttons stay reachable. With another window active the cursor is left alone.
    area = active->frameGeometry();
  } else {
    return;
  }
  const QPoint at = QCursor::pos();
  const QPoint inside = Clamped(at, area);
  if (inside != at) QCursor::setPos(inside);
}

// Draws in one of two ways: with the cursor over the target a magnified part fills it, otherwise
// the whole picture is fitted and the rest filled with the button colour. Returns 0, with nothing
// drawn, for missing or unreadable input.
int CCalibDialog::DrawCameraImage(QPainter* painter, const lwos::BITMAPINFOHEADER* header,
                                  const uint8_t* pixels, uint32_t available, const QRect& target) {
  if (painter == nullptr || header == nullptr || header->biSizeImage == 0 || pixels == nullptr ||
      target.isEmpty()) {
    return 0;
  }
  const QImage picture = DibImage(reinterpret_cast<const uint8_t*>(header), pixels, available);
  if (picture.isNull()) return 0;
  const int biWidth = header->biWidth;
  const int biHeight = header->biHeight;
  // biHeight is negative for a bitmap stored from the top down, so the row count comes from the
  // decoded picture.
  const int rows = picture.height();
  const int L = target.left(), T = target.top();
  // R and B lie one past the last pixel, unlike right() and bottom() of a QRect; the sums below
  // rely on it.
  const int R = L + target.width(), B = T + target.height();
  int W = biWidth, H = rows, x = 0, y = 0;
  const QPoint cursor = mapFromGlobal(QCursor::pos());
  const int cx = cursor.x(), cy = cursor.y();
  // The halves become divisors below, so a target less than two pixels wide or high never uses the
  // loupe.
  const bool loupe = cx >= L && cx < R && cy >= T && cy < B && (R - L) / 2 > 0 && (B - T) / 2 > 0;
  QRect destination = target;
  QRect source;
  if (loupe) {
    // Two screen pixels per picture pixel, moving over the picture with the cursor.
    W = (R - L) / 2;
    H = (B - T) / 2;
    // In the first quarter of the target the loupe rests at the left edge. For a target 600 wide
    // at L = 0 and a picture 1200 wide, W is 300: cx = 450 gives 300 * 2 / 3 = 200, times 1200 /
    // 300 = 800. At cx = 500 the result 932 would pass the right edge and becomes 900.
    if (cx - L > W / 2) {
      x = ((cx - L - W / 2) * 2 / 3) * biWidth / W;
      if (x + W > biWidth) x = biWidth - W;
    }
    int top = 0;
    if (biHeight < 0) {
      // Here y counts from the last row and shrinks as the cursor goes down. With biHeight -900
      // and H 300, the target's top gives 900, limited to 600, so top is 0; 300 pixels lower y is
      // 300 and top 300.
      y = ((cy - T) * 2 / 3) * biHeight / H - biHeight;
      if (y < 0) {
        y = 0;
      } else if (y + H > -biHeight) {
        y = -biHeight - H;
      }
      // Counted from the picture's last row, as the rows of a bitmap are.
      top = rows - y - H;
    } else {
      y = ((cy - T - H / 2) * 2 / 3) * biHeight / H;
      // The lower limit comes second so that it wins: a picture of 200 rows with H 300 would start
      // at -100 and is set to 0.
      if (y + H > biHeight) y = biHeight - H;
      if (y < 0) y = 0;
      // The picture's rows from its top, so that the loupe follows the cursor downwards.
      top = y;
    }
    // The destination stays the whole target, twice W by H, which makes the magnification.
    source = QRect(x, top, W, H);
  } else {
    lwos::RECT fitted{L, T, R, B};
    // The core's scaling is an optional entry point, so FitRect stands in when it is null.
    if (Core().ScaleCentered != nullptr) {
      Core().ScaleCentered(fitted, W, H);
      destination =
          QRect(QPoint(fitted.left, fitted.top), QPoint(fitted.right - 1, fitted.bottom - 1));
    } else {
      FitRect(&destination, W, H);
    }
    const QColor face = palette().color(QPalette::Button);
    const int sl = destination.left(), st = destination.top();
    const int sr = sl + destination.width(), sb = st + destination.height();
    // Bands lie either above and below or on both sides. A picture fitted to 400 x 300 in the
    // middle of a 400 x 400 target touches the left edge and gets 50 rows above and below; one
    // that fills the target gets none.
    if (sl == L) {
      if (st != T) {
        painter->fillRect(QRect(L, T, R - L, st - T), face);
        painter->fillRect(QRect(L, sb, R - L, B - sb), face);
      }
    } else {
      painter->fillRect(QRect(L, T, sl - L, B - T), face);
      painter->fillRect(QRect(sr, T, R - sr, B - T), face);
    }
    source = QRect(0, 0, W, H);
  }
  // Without smoothing the camera's pixels keep their exact colours when scaled. The painter is the
  // caller's, so its hint is put back afterwards.
  const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(destination, picture, source);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  return 1;
}

void CCalibDialog::PaintCameraMember(QPainter* painter, LWAgentControl& step, int member,
                                     const QRect& target) {
  // The index is tested before Member() is used, so a step with fewer members gets the black area.
  if (step.IsBound() && member < step.MemberCount() && step.Member(member).HasData(true)) {
    const SLWUMA_GUICtrlData& block = step.Member(member);
    uint32_t available = 0;
    const uint8_t* bits = block.GetImageBits(&available);
    DrawCameraImage(painter, block.GetImageHeader(), bits, available, target);
    return;
  }
  painter->fillRect(target, Qt::black);
}

void ConnectStepSlider(QSlider* slider, const std::function<void()>& scroll,
                       const std::function<void()>& release) {
  // scroll runs on each change. release waits for the end of a drag, but follows at once for a
  // change by key, wheel or setValue. The callbacks live as long as the slider, so what they
  // capture must too.
  QObject::connect(slider, &QSlider::valueChanged, slider, [slider, scroll, release] {
    scroll();
    if (!slider->isSliderDown()) release();
  });
  QObject::connect(slider, &QSlider::sliderReleased, slider, release);
}

// Points into the block's own work buffer, so a write through it changes the block, and the
// pointer must not be kept once that buffer is replaced.
float* SliderValue(SLWUMA_GUICtrlData& block) {
  if (block.workBuffer == nullptr || block.workSize < 4) return nullptr;
  return block.GetWorkFloat(0);
}

// Blocks the signals so that a position set by the program doesn't run the scroll and release
// callbacks as if the user had moved it.
void MoveSlider(QSlider* slider, int position) {
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

// INT32_MIN means the block has no value or no init buffer, and the slider is left as it was. The
// range must be set before the position, because the slider limits a value to its current range.
int32_t LoadSlider(QSlider* slider, SLWUMA_GUICtrlData& block,
                   const std::function<int32_t(double)>& round) {
  const float* value = SliderValue(block);
  if (value == nullptr || block.initBuffer == nullptr) return INT32_MIN;
  const int32_t minimum = InitBufferWord(block, 0), maximum = InitBufferWord(block, 1);
  const QSignalBlocker quiet(slider);
  slider->setRange(minimum, std::max(minimum, maximum));
  slider->setTickInterval(InitBufferWord(block, 2));
  // The work value is a fraction of the maximum: 0.25 with a maximum of 200 gives 50. That
  // position goes to init word 4 and to the caller before the slider limits it to its range.
  const int32_t position = round(static_cast<double>(*value) * maximum);
  SetInitWord(block, 4, position);
  slider->setValue(position);
  return position;
}

// Reaches the input controls that exist at the time of the call, nested ones included, while
// labels and progress bars keep their look. It never enables anything, and a later
// setEnabled(true) undoes it, so call it last.
void DisableWhileUnattended(QWidget* step, bool unattended) {
  if (!unattended) return;
  for (QWidget* w : step->findChildren<QWidget*>()) {
    if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
        qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QAbstractSlider*>(w) != nullptr ||
        qobject_cast<QAbstractSpinBox*>(w) != nullptr ||
        qobject_cast<QAbstractItemView*>(w) != nullptr) {
      w->setEnabled(false);
    }
  }
}

// --- CNumericTrio
// ---------------------------------------------------------------------------------

CNumericTrio::CNumericTrio(QSlider* slider, QLineEdit* edit, QSpinBox* upDown, int minimum,
                           int maximum, std::function<bool(int)> apply, std::function<int()> value)
    : QObject(edit),
      slider_(slider),
      edit_(edit),
      upDown_(upDown),
      minimum_(minimum),
      maximum_(maximum),
      apply_(std::move(apply)),
      value_(std::move(value)) {
  // The ranges are set before the signals are connected, so a value shifted by a new range doesn't
  // reach Apply.
  slider_->setRange(minimum, maximum);
  upDown_->setRange(minimum, maximum);
  upDown_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // The slider applies while it moves (its end-of-scroll is no change of its own).
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    if (!refreshing_) Apply(v);
  });
  connect(upDown_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!refreshing_) Apply(v);
  });
  connect(edit_, &QLineEdit::editingFinished, this, [this] {
    int v = value_();
    ReadIntEditClamped(&v, edit_, minimum_, maximum_);
    Apply(v);
  });
  edit_->installEventFilter(this);
  // Calls value_() while still in the constructor, so what the callback reads must already be set
  // up.
  Refresh();
}

// apply_ runs only for a value that differs after clamping, and its result is not used. Refresh
// follows in each case, so a refused or clamped entry is replaced by the value that holds: with a
// range of 0 to 100, 150 is applied as 100.
void CNumericTrio::Apply(int wanted) {
  wanted = std::clamp(wanted, minimum_, maximum_);
  if (wanted != value_()) apply_(wanted);
  Refresh();
}

void CNumericTrio::Refresh() {
  // While this is set, the slider and the spin box can change without their signals calling Apply
  // again.
  refreshing_ = true;
  const int v = value_();
  if (slider_ != nullptr) slider_->setValue(v);
  if (upDown_ != nullptr) upDown_->setValue(v);
  if (edit_ != nullptr && !edit_->isModified()) edit_->setText(QString::number(v));
  if (edit_ != nullptr && edit_->isModified()) {
    edit_->setText(QString::number(v));
    edit_->setModified(false);
  }
  refreshing_ = false;
}

void CNumericTrio::SetEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(slider_), static_cast<QWidget*>(edit_),
                     static_cast<QWidget*>(upDown_)}) {
    if (w != nullptr) w->setEnabled(enabled);
  }
}

bool CNumericTrio::eventFilter(QObject* watched, QEvent* event) {
  // A key that was handled goes no further. The text is read with toInt(), which gives 0 for text
  // that is no number, and Apply then clamps that into the range.
  if (watched == edit_ && StepIntEditByKey(
                              event, edit_, edit_->window(),
                              [this] { Apply(edit_->text().trimmed().toInt()); }, 1) == 1) {
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace lumadesk
