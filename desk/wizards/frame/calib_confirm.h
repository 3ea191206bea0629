#pragma once
// The confirmation pages: the core's message to the user (a code and a kind, looked up in the
// message tables) in one centred text, Next and Back enabled by message, and the request to the
// main window to hide the wizard while a measurement runs and to show it again afterwards.
// CCalibConfirm serves the confirm interaction (type 9) of the single-client wizard, or the
// session itself (type 8) between its steps; CCalibImgConfirm the image confirm interaction
// (type 10) with the camera's picture above the message; CCalibConfirmCalibFinished the last
// page of a calibration (type 11) with the overview of how the displays cover the content.
//
// What the network wizard's pages share with them (the message update, the overview) is here
// too, as CConfirmMessage and CContentOverview.
#include <QRect>
#include <cstdint>
#include <functional>

#include "desk/shell/agent_control.h"
#include "desk/wizards/frame/calib_dialog.h"
#include "desk/wizards/frame/confirm_messages.h"

class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace lumadesk {

// The result of Back on a confirmation page (Next ends with kResultNext).
inline constexpr int kConfirmResultBack = 4;
// The ids of the message text and of the finished page's controls.
inline constexpr int kIdMessageText = 57095;
inline constexpr int kIdOverviewList = 1712;
inline constexpr int kIdContentInfoButton = 1717;
inline constexpr int kIdSnapHint = 1134;

// The message part of a confirmation page: its text and its three buttons, and the last message
// shown (kind, code), which starts at (7, -1) so that the first real message always sends the
// visibility signal.
class CConfirmMessage {
 public:
  struct Context {
    bool hideWhileBusy = false;
    bool visible = false;
    uint32_t wizard = 1;          // the kind in the show-state request: 1 single client, 2 network
    bool network = false;         // the network page ("Finish" on the success message)
    bool partOfNetCalib = false;  // the single-client session runs inside a network calibration
  };
  QLabel* text = nullptr;
  StepButtons buttons;
  int32_t lastKind = 7;
  int32_t lastCode = -1;

  // The page's own message (member 0 of a bound confirm binding) when it has one, else the
  // session's (its member 1); without either Next and Back are disabled.
  void Update(LWAgentControl* own, LWAgentControl* session, const Context& context);

 private:
  void ShowOwn(int32_t kind, int32_t code, const Context& context);
  void ShowSession(int32_t kind, int32_t code);
};

// The layouts of the confirmation pages: the message over a picture, the camera's picture over
// the message, the message over the content overview.
enum class ConfirmLayout { kPlain, kImage, kFinished };
// A page's controls: its caption, the message text, the picture of the plain page, a layout for
// the controls the page adds (returned, above the buttons), the progress bar and the buttons,
// which run cancel, back and next.
QBoxLayout* BuildConfirmPage(QDialog* page, ConfirmLayout layout, CConfirmMessage* message,
                             const std::function<void()>& cancel, const std::function<void()>& back,
                             const std::function<void()>& next);

// The message block's pair: false without an init buffer of two words.
bool ReadMessagePair(const SLWUMA_GUICtrlData& block, int32_t* code, int32_t* kind);
// The message text label (57095) of a page, centred and wrapped.
QLabel* AddMessageText(QBoxLayout* layout);

// The finished pages' overview: "display using overview:", the two-column list (1712), the
// button of the detailed assignment (1717, disabled until the information came) and the hidden
// mouse snapping hint (1134), filled from a display content information block (type 64).
class CContentOverview {
 public:
  QTreeWidget* list = nullptr;
  QPushButton* infoButton = nullptr;
  QLabel* snapHint = nullptr;
  // Adds the controls under layout's content.
  void Build(QBoxLayout* layout);
  // The list refilled from the block (left as it is for a block that is not of type 64 with an
  // init buffer, empty for one without information) and the button enabled when the block holds
  // information.
  void Fill(const SLWUMA_GUICtrlData& info);
};

class CCalibConfirm : public CCalibDialog {
  Q_OBJECT
 public:
  // For the confirm interaction (type 9) the page binds its own control; for the session (type
  // 8) it shows the session's message.
  CCalibConfirm(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  ~CCalibConfirm() override;
  int OnInteractDataChanged(const SLWInteractMsg& msg) override;
  int32_t StepInteractionId() const override;
  // Runs the message update with the page's own control.
  void UpdateMessage();
  // Next and Back: the answer on the own interaction, or the abort question when there is none
  // or the core refuses it.
  void OnNext();
  void OnBack();

  LWCalibrationConfirmControl confirmCtrl;
  CConfirmMessage message;

 protected:
  // The derived pages: the template, the layout and the control they answer through (bound by
  // them); the result 1 when the session is bound, else 3.
  CCalibConfirm(LWProgressControl* session, QWidget* parent, int templateId, ConfirmLayout layout);
  bool OnInitDialog() override;
  // The binding whose member 0 holds the page's message and through which it answers.
  virtual LWAgentControl& OwnControl() { return confirmCtrl; }
  // The page's own interaction type.
  virtual int32_t OwnType() const { return 9; }
  // A member of the own interaction changed (after its re-read).
  virtual void OnOwnMemberChanged(int member);
  // Where the derived pages add their controls, above the buttons.
  QBoxLayout* content_ = nullptr;
  // The first message update waits for the page's deferred start.
  bool deferMessage_ = false;

 private:
  void Answer(int32_t notify, int result);
  bool initialised_ = false;
};

class CCalibImgConfirm : public CCalibConfirm {
  Q_OBJECT
 public:
  CCalibImgConfirm(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent);
  ~CCalibImgConfirm() override;
  const QRect& ImageRect() const { return rcImage; }

  LWCalibrationImgConfirmControl imgCtrl;

 protected:
  bool OnInitDialog() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  LWAgentControl& OwnControl() override { return imgCtrl; }
  int32_t OwnType() const override { return 10; }
  void OnOwnMemberChanged(int member) override;

 private:
  void TakeImageRect();
  QRect rcImage;
};

class CCalibConfirmCalibFinished : public CCalibConfirm {
  Q_OBJECT
 public:
  CCalibConfirmCalibFinished(LWProgressControl* session, const SLWInteractMsg& msg,
                             QWidget* parent);
  ~CCalibConfirmCalibFinished() override;
  const SLWUMA_GUICtrlDataT& ContentInfo() const { return contentInfo; }

  LWCalibrationConfirmCalibFinishControl finishCtrl;
  SLWUMA_GUICtrlDataT contentInfo{64};
  CContentOverview overview;

 protected:
  bool OnInitDialog() override;
  LWAgentControl& OwnControl() override { return finishCtrl; }
  int32_t OwnType() const override { return 11; }

 private:
  // The deferred start: the content information asked for (waiting for the core), then the
  // message and the list.
  void RequestContentInfo();
};

}  // namespace lumadesk
