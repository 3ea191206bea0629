// The step frame in real windows against a single calibration of the virtual rig: a step on the
// core's device selection shows the session's progress and its caption, asks before Cancel
// aborts the session, answers Next on its own interaction, and toggles mouse snapping with
// Shift and the left button; a step whose interaction is gone is never shown. The numeric trio
// applies its value from each of its controls and shows the old one again when it is refused.
#include "desk/wizards/frame/calib_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::AnswerNextBox;
using testing_support::CoreFrontEnd;
using testing_support::WaitUntil;

constexpr int kWaitMs = 120000;

// A binding of any open interaction that reads none of its members.
struct AnyInteraction : LWAgentControl {
  AnyInteraction() : LWAgentControl({}) {}
  int FetchAll() override { return 1; }
};

// A step as the wizard's steps are made: its binding bound in the constructor.
class TestStep : public CCalibDialog {
 public:
  TestStep(LWProgressControl* session, const SLWInteractMsg& msg)
      : CCalibDialog(session, 55120, nullptr) {
    setWindowTitle(QStringLiteral("test step"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    AddStepButtons(
        layout, [this] { StepNext(step_); }, [this] { StepBack(step_); });
    resize(400, 300);
    if (tInitResult != 3) {
      tInitResult = step_.Bind(msg.id) == 1 && step_.FetchAll() == 1 ? 1 : 3;
    }
  }
  AnyInteraction step_;
};

int32_t Notify(int32_t id) {
  int32_t notify = 0;
  if (Core().GetInteractNotify(notify, id, nullptr, kInfinite) != 1) return -1;
  return notify;
}

void PressEscape(QWidget* step) {
  QTest::keyClick(step, Qt::Key_Escape);
}

TEST(StepFrame, AStepOnTheRigsCalibrationAnswersAsTheFrameSays) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("StepFrame.AStepOnTheRigs*", {"LW_RIG=default"});
    return;
  }
  CoreFrontEnd front;
  ASSERT_TRUE(front.Started());
  ASSERT_TRUE(front.RequestCalibration());
  SLWInteractMsg sessionMsg, device;
  ASSERT_TRUE(front.WaitForBegin(8, &sessionMsg, kWaitMs));
  ASSERT_TRUE(front.session.IsBound());
  ASSERT_TRUE(front.WaitForBegin(12, &device, kWaitMs));

  // The arrangement the first step left in the session's own block shows in the caption.
  SLWUMA_GUICtrlDataT& setup = front.session.Member(5);
  ASSERT_TRUE(setup.IsOfType(16, false));
  ASSERT_GE(setup.initSize, 38u * 4);
  const int32_t horizontal = 2;
  std::memcpy(setup.initBuffer + 37 * 4, &horizontal, 4);

  TestStep step(&front.session, device);
  ASSERT_EQ(step.InitResult(), 1);
  bool answered = false;
  int result = -1;
  QTimer::singleShot(0, &step, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&step));
    EXPECT_TRUE(step.IsRunning());
    EXPECT_EQ(step.windowTitle(), QStringLiteral("test step  [Horizontal strip]"))
        << "a local session adds no host";
    auto* bar = step.findChild<QProgressBar*>(ControlName(kIdProgress));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_GT(bar->maximum(), 0) << "the session's number of steps";
    testing_support::SaveScreenshot(&step, "wizard_step_frame");

    // Escape asks; No keeps the step and sends nothing.
    QString question;
    AnswerNextBox(lwos::IDNO, &question);
    PressEscape(&step);
    EXPECT_EQ(question, QStringLiteral("Do you want to abort current calibration progress?"));
    EXPECT_TRUE(step.isVisible());
    EXPECT_EQ(Notify(device.id), kNotifyOpen);
    EXPECT_EQ(Notify(front.session.GetInteractionId()), kNotifyOpen);

    // Shift and the left button toggle snapping; with Ctrl as well they do not.
    QPushButton* next = step.findChild<QPushButton*>(ControlName(kIdNext));
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(step.MouseSnap());
    QTest::mouseClick(&step, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    EXPECT_TRUE(step.MouseSnap());
    QTest::mouseClick(&step, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier,
                      QPoint(20, 20));
    EXPECT_TRUE(step.MouseSnap());
    QTest::mouseClick(&step, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 20));
    EXPECT_FALSE(step.MouseSnap());

    // Next answers the step's own interaction and ends the step.
    QTest::mouseClick(next, Qt::LeftButton);
    answered = true;
  });
  result = step.exec();
  EXPECT_TRUE(answered);
  EXPECT_EQ(result, kResultNext);
  EXPECT_EQ(step.InitResult(), 2);
  EXPECT_NE(Notify(device.id), kNotifyOpen) << "the device selection was answered";

  // A step whose interaction the core does not have is never shown.
  SLWInteractMsg gone = device;
  gone.id = 4000;
  TestStep never(&front.session, gone);
  EXPECT_EQ(never.InitResult(), 3);

  // Cancel with Yes aborts the whole session (a step on the session's own interaction, which
  // stays open while the core goes on).
  const SLWInteractMsg later = sessionMsg;
  TestStep second(&front.session, later);
  ASSERT_EQ(second.InitResult(), 1);
  const int32_t sessionId = front.session.GetInteractionId();
  QTimer::singleShot(0, &second, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    AnswerNextBox(lwos::IDYES, nullptr);
    PressEscape(&second);
  });
  EXPECT_EQ(second.exec(), kResultCancel);
  EXPECT_NE(Notify(sessionId), kNotifyOpen) << "the session was answered with abort";
}

TEST(StepFrame, WithoutTheSessionsProgressTheBarIsDisabledAndFull) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  LWProgressControl unbound;
  TestStep step(&unbound, SLWInteractMsg{});
  EXPECT_EQ(step.InitResult(), 3) << "no session";
  step.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&step));
  step.UpdateProgress();
  auto* bar = step.findChild<QProgressBar*>(ControlName(kIdProgress));
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(step.windowTitle(), QStringLiteral("test step"));
  // Without a session Cancel ends the step at once, without a question.
  QTest::keyClick(&step, Qt::Key_Escape);
  EXPECT_FALSE(step.isVisible());
  EXPECT_EQ(step.result(), kResultCancel);
}

TEST(StepFrame, TheNumericTrioAppliesFromEachControlAndShowsARefusalsOldValue) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* slider = new QSlider(Qt::Horizontal);
  auto* edit = new QLineEdit;
  auto* upDown = new QSpinBox;
  for (QWidget* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(edit),
                     static_cast<QWidget*>(upDown)}) {
    layout->addWidget(w);
  }
  int stored = 5;
  bool refuse = false;
  std::vector<int> applied;
  CNumericTrio trio(
      slider, edit, upDown, 0, 20,
      [&](int v) {
        applied.push_back(v);
        if (refuse) return false;
        stored = v;
        return true;
      },
      [&] { return stored; });
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_EQ(edit->text(), QStringLiteral("5"));
  EXPECT_EQ(slider->value(), 5);

  // Typed and confirmed with Enter; the others follow.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("12"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(stored, 12);
  EXPECT_EQ(slider->value(), 12);
  EXPECT_EQ(upDown->value(), 12);
  // Up in the edit steps by one.
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(stored, 13);
  EXPECT_EQ(edit->text(), QStringLiteral("13"));
  // The slider moved by keys.
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(stored, 12);
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
  // Out of range typed: clamped.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("99"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(stored, 20);
  // Refused: every control shows the old value again.
  refuse = true;
  upDown->setFocus();
  QTest::keyClick(upDown, Qt::Key_Down);
  EXPECT_EQ(applied.back(), 19);
  EXPECT_EQ(stored, 20);
  EXPECT_EQ(upDown->value(), 20);
  EXPECT_EQ(slider->value(), 20);
  EXPECT_EQ(edit->text(), QStringLiteral("20"));
  testing_support::SaveScreenshot(&page, "wizard_numeric_trio");
}

}  // namespace
}  // namespace lumadesk
