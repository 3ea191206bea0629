#pragma once
// The frame of every step of the single-client wizard (CCalibDialog): the session's progress in a
// bar, the caption with the remote host and the chosen display arrangement, Cancel that asks
// before aborting the whole session, Next and Back that answer the step's own interaction, mouse
// snapping, and the show and placement requests to the main window. A step binds its own
// control to its interaction in its constructor; one whose binding fails (InitResult 3) is never
// shown, and its opener answers the interaction with abort.
//
// The conventions every step shares are here too: a numeric trio (slider, edit and up-down
// applying one value), the send of one field of a member block that puts the old value back when
// the core refuses it, and the disabling of a step's inputs while the session runs unattended.
#include <QPointer>
#include <cstdint>
#include <functional>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"

class QBoxLayout;
class QLineEdit;
class QPainter;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace lumadesk {

// The main window as the wizards see it: it hides or shows itself and the open step (wParam:
// wizard kind << 16 | the main window's show command; lParam the step's show command, 0 hide, 5
// show), and places a wizard dialog where its kind was left (operation 1) or remembers where it
// is (0). The main window installs itself; without one nothing is asked.
class CWizardHost {
 public:
  virtual ~CWizardHost() = default;
  virtual void PostShowState(uint32_t wParam, int32_t lParam) = 0;
  virtual int PlaceWizardDialog(QWidget* dialog, int32_t kind, int32_t operation) = 0;
};
void SetWizardHost(CWizardHost* host);
CWizardHost* WizardHost();

// The answers to an interaction (LWSetInteractNotify).
inline constexpr int32_t kNotifyOpen = 1;
inline constexpr int32_t kNotifyNext = 2;
inline constexpr int32_t kNotifyAbort = 3;
inline constexpr int32_t kNotifyBack = 4;
// The ids of the buttons every step shares, and its progress bar.
inline constexpr int kIdNext = 56010;
inline constexpr int kIdBack = 4;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdProgress = 57069;
// The modal results of a step: Next, Cancel (the session aborted), Back; 0 closed from outside.
inline constexpr int kResultNext = 1;
inline constexpr int kResultCancel = 2;
inline constexpr int kResultBack = 4;

// What the frames of both wizards share as free functions: the progress bar and the Back,
// Cancel and Next buttons in a row (added under layout's content, ids as object names); the
// session's progress (member 0) in the bar, its range taken once while *firstProgress is set,
// the bar disabled and full without a valid progress block; the question before a session is
// aborted (true on Yes); and the cursor put on the centre of a window (F2).
struct StepButtons {
  QProgressBar* progress = nullptr;
  QPushButton* back = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* next = nullptr;
};
StepButtons AddStepButtonRow(QBoxLayout* layout);
void ShowSessionProgress(QProgressBar* bar, LWAgentControl* session, int32_t* firstProgress);
bool AskAbortCalibration(QWidget* parent);
void CentreCursorOnWindow(QWidget* window);

// What the frames of both wizards share (the single-client CCalibDialog and the network
// wizard's frame): the set-up state, the session's progress in the bar, Cancel that asks before
// aborting the whole session, Next and Back on the step's own interaction, F2 that centres the
// cursor, the dialog that opens hidden until the main window shows it, and the show and placement
// requests of the wizard's kind.
class CWizardDialog : public CToolTipDialog {
  Q_OBJECT
 public:
  // kind: the wizard's kind in the show-state requests; placement: the kind whose position the
  // main window keeps for the dialog; backResult: the result of an accepted Back.
  CWizardDialog(LWAgentControl* session, int templateId, QWidget* parent, uint32_t kind,
                int32_t placement, int backResult);
  ~CWizardDialog() override;

  // 1 ready to be shown, 3 its binding failed (never shown), 2 once it has gone.
  int32_t InitResult() const { return tInitResult; }
  // Whether the modal loop runs (the main window then passes data to the step).
  bool IsRunning() const { return running_; }
  bool HideWhileBusy() const { return bHideWhileBusy != 0; }

  // The session's progress into the bar: disabled and full without the session's progress.
  void UpdateProgress();
  // Asks, then aborts the whole session (the dialog ends with Cancel); No keeps the step.
  void Cancel();
  // Aborts the session without asking.
  void AbortSession();
  // Next and Back answer the step's interaction through its binding; a refused answer (or a
  // binding that is not bound) runs Cancel.
  void StepNext(LWAgentControl& step);
  void StepBack(LWAgentControl& step);

  void done(int result) override;
  void reject() override;
  void setVisible(bool visible) override;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The session's data (its interaction type, members 0..lastMember) re-read: the progress and
  // the state followed; 1 when handled.
  int OnSessionData(const SLWInteractMsg& msg, int32_t sessionType, int lastMember);
  // Member 2 of the session changed.
  virtual void OnSessionStateChanged(int changed);
  // After the dialog ended (wasShown: it had been set up).
  virtual void AfterDone(bool /*wasShown*/) {}
  // The progress bar and the Back, Cancel and Next buttons in a row, added under layout's
  // content; Back and Next are connected to the step's handlers (without a Back handler, Back
  // aborts without asking).
  void AddStepButtons(QBoxLayout* layout, const std::function<void()>& next,
                      const std::function<void()>& back);

  QProgressBar* ctrlProgress = nullptr;
  int32_t tInitResult = 0;
  int32_t bFirstProgress = 1;
  int32_t bFirstShow = 1;
  int32_t bShowOnOpen = 1;
  int32_t bHideWhileBusy = 0;
  int32_t bMouseSnap = 0;
  const uint32_t wizardKind_;

 private:
  void ComputeHideWhileBusy();
  LWAgentControl* session_;
  const int32_t placement_;
  const int backResult_;
  bool running_ = false;
};

class CCalibDialog : public CWizardDialog {
  Q_OBJECT
 public:
  CCalibDialog(LWProgressControl* session, int templateId, QWidget* parent);
  ~CCalibDialog() override;

  // The session the step belongs to.
  LWProgressControl* Session() const { return pSessionCtrl; }
  bool Unattended() const;

  // The core's update of a member without new data (types 8 to 27): 1 in the frame.
  virtual int OnInteractUpdate(const SLWInteractMsg& msg);
  // Whether the step has what it needs to be shown.
  virtual bool IsDataReady() { return true; }
  // The step's own interaction (-1 when the step does not say).
  virtual int32_t StepInteractionId() const { return -1; }
  // New data of the session (type 8) or of the step's interaction; 1 when handled. Steps call
  // the frame's first.
  virtual int OnInteractDataChanged(const SLWInteractMsg& msg);

  void done(int result) override;

  bool MouseSnap() const { return bMouseSnap != 0; }

  // A camera picture (header, palette for 8 bits per pixel, available bytes of pixels) into
  // target, in this dialog's client coordinates: whole and letter-boxed (button-face bars) while
  // the cursor is outside target, else a loupe showing the picture twice enlarged around the
  // cursor. 1 drawn; 0 and nothing drawn without a header, pixels, image size or target, or for
  // pixels shorter than the header says.
  int DrawCameraImage(QPainter* painter, const lwos::BITMAPINFOHEADER* header,
                      const uint8_t* pixels, uint32_t available, const QRect& target);
  // The picture of a step's member into target, or black when the step has no picture there
  // (unbound, or a block without both buffers).
  void PaintCameraMember(QPainter* painter, LWAgentControl& step, int member, const QRect& target);

 protected:
  // The hint on mouse snapping (1134) under layout's content, hidden until the step shows it.
  class QLabel* AddSnapHint(class QBoxLayout* layout);
  // The step's binding to its interaction, and the data it needs: InitResult 1, else 3 (also
  // when the frame already found the session missing).
  void BindStep(LWAgentControl& step, int32_t id);
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void AfterDone(bool wasShown) override;
  // The steps in which the arrangement is chosen do not show it in their caption.
  bool showArrangement_ = true;

  LWProgressControl* pSessionCtrl;

 private:
  void ToggleMouseSnap();
  void ClampCursor();
  QTimer* snapTimer_ = nullptr;
};

// Word n of a block's init buffer; 0 for a word the buffer does not hold.
int32_t InitBufferWord(const SLWUMA_GUICtrlData& block, uint32_t word);
bool SetInitWord(SLWUMA_GUICtrlData& block, uint32_t word, int32_t value);
// The picture area of a step: the client area's upper fraction (its bottom truncated), shrunk
// by dx left and right and dy top and bottom.
QRect PictureArea(const QWidget* step, double fraction, int dx, int dy);

// The sliders of the camera steps. A scroll is every move of the slider (dragged, or stepped by
// the keyboard, the wheel or a click beside the handle); a release ends a drag, and a move that
// is no drag is followed by a release of its own. Positions set by LoadSlider report nothing.
void ConnectStepSlider(QSlider* slider, const std::function<void()>& scroll,
                       const std::function<void()>& release);
// A slider block (type 4: init words minimum, maximum, tick step, -, position; work float 0 the
// value as a fraction of the maximum): the slider's range and tick step, and the position
// round(fraction x maximum), also written into the block's position word. The position, or
// INT32_MIN (slider untouched) when the block has no value.
int32_t LoadSlider(QSlider* slider, SLWUMA_GUICtrlData& block,
                   const std::function<int32_t(double)>& round);
// The block's value (work float 0), null without it.
float* SliderValue(SLWUMA_GUICtrlData& block);
// Moves the slider without reporting it.
void MoveSlider(QSlider* slider, int position);

// The texts of the display arrangements 0..3; empty for another value.
QString ArrangementText(int32_t arrangement);

// Puts value into *field and sends the member; when the core refuses, the old value goes back
// into the field and false is returned (the caller refills its controls from the block).
template <typename T>
bool SendField(LWAgentControl& control, int member, T* field, T value) {
  const T old = *field;
  *field = value;
  if (control.SendMember(member) == 1) return true;
  *field = old;
  return false;
}

// Disables every input of the step while the session runs unattended: its own controls, Next
// and Back, and Cancel.
void DisableWhileUnattended(QWidget* step, bool unattended);

// One numeric parameter edited by a slider, an edit and an up-down control. The slider applies
// while it moves, the edit when it loses the focus, on Enter and on each up-down step (Up, Down
// and the wheel in the edit step it); apply returns false when the value was refused, and the
// three then show the value apply left (Value()).
class CNumericTrio : public QObject {
  Q_OBJECT
 public:
  CNumericTrio(QSlider* slider, QLineEdit* edit, QSpinBox* upDown, int minimum, int maximum,
               std::function<bool(int)> apply, std::function<int()> value);
  // The three show value() again.
  void Refresh();
  void SetEnabled(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply(int wanted);
  QPointer<QSlider> slider_;
  QPointer<QLineEdit> edit_;
  QPointer<QSpinBox> upDown_;
  int minimum_, maximum_;
  std::function<bool(int)> apply_;
  std::function<int()> value_;
  bool refreshing_ = false;
};

}  // namespace lumadesk
