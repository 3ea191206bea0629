// The calibration inspection in a real window: the countdown's texts second by second and its
// end running Next, a click (even on Back) stopping it first, a session that waits for the user
// showing no countdown, the check box by the session's state and a refused change of it put
// back, and an unattended session's page that still counts down.
#include "desk/wizards/single/calib_step9.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;
const QString kAskText =
    QStringLiteral("Click next if result is ok or go back to repeat the scanning.");

QString CountdownText(int seconds) {
  return QStringLiteral(
             "Evaluate the result of the partial calibration.\nThe calibration will continued "
             "automatically in %1 seconds.")
      .arg(seconds);
}

// A step bound to interaction numbers the core does not have: every answer is refused (and
// then asks whether to abort), every change of the session's state too.
struct Page {
  LWProgressControl session;
  std::unique_ptr<CCalibStep9> step;
  std::vector<QString> texts;  // every text the line showed, in order
  QTimer watch;
  Page(int32_t allowed, int32_t choice, uint32_t waitMs, bool unattended = false) {
    session.interactionId = 4001;
    session.words[LWProgressControl::kInspectWaitMs] = static_cast<int32_t>(waitMs);
    session.words[LWProgressControl::kUnattended] = unattended ? 1 : 0;
    SLWUMA_GUICtrlDataT& state = session.Member(2);
    EXPECT_GE(state.initSize, 24u);
    PutBufferInt(state.initBuffer, 16, allowed);
    PutBufferInt(state.initBuffer, 20, choice);
    step = std::make_unique<CCalibStep9>(&session, SLWInteractMsg{4000, 0, 20}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = 4000;
    QObject::connect(&watch, &QTimer::timeout, [this] {
      const QString t = Info()->text();
      if (texts.empty() || texts.back() != t) texts.push_back(t);
    });
  }
  ~Page() {
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  void Show() {
    watch.start(5);
    step->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(step.get()));
  }
  QLabel* Info() { return step->findChild<QLabel*>(ControlName(57218)); }
  QCheckBox* Box() { return step->findChild<QCheckBox*>(ControlName(57114)); }
  QPushButton* Button(int id) { return step->findChild<QPushButton*>(ControlName(id)); }
  int32_t Choice() { return BufferInt(session.Member(2).initBuffer, 20); }
};

TEST(InspectionStep, CountsDownSecondBySecondAndGoesOnByItself) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page(0, 0, 3000);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  EXPECT_TRUE(page.step->countdown.IsRunning());
  testing_support::SaveScreenshot(page.step.get(), "wizard_inspection_countdown");
  // The end runs Next; refused here, it asks whether to abort: No keeps the step.
  QString asked;
  testing_support::AnswerNextBox(lwos::IDNO, &asked);
  ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, kWaitMs));
  EXPECT_EQ(asked, QStringLiteral("Do you want to abort current calibration progress?"));
  const std::vector<QString> expected = {CountdownText(3), CountdownText(2), CountdownText(1)};
  EXPECT_EQ(page.texts, expected);
  EXPECT_FALSE(page.step->countdown.IsRunning());
  EXPECT_EQ(page.session.words[LWProgressControl::kInspectWaitMs], 3000) << "Next was refused";
  // The check box without the session's leave to choose: shown, unchecked, disabled.
  EXPECT_TRUE(page.Box()->isVisible());
  EXPECT_FALSE(page.Box()->isChecked());
  EXPECT_FALSE(page.Box()->isEnabled());
}

TEST(InspectionStep, AClickEvenOnBackStopsTheCountdownBeforeTheButtonActs) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page(0, 0, 8000);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  ASSERT_TRUE(page.step->countdown.IsRunning());
  bool stoppedFirst = false;
  QString asked;
  testing_support::OnNextModal([&](QWidget* box) {
    // Back was refused and asks; by then the countdown had stopped.
    stoppedFirst = !page.step->countdown.IsRunning() && page.Info()->text() == kAskText;
    if (auto* no = box->findChild<QPushButton*>(ControlName(lwos::IDNO))) no->click();
    asked = QStringLiteral("asked");
  });
  QTest::mouseClick(page.Button(kIdBack), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, kWaitMs));
  EXPECT_TRUE(stoppedFirst);
  EXPECT_GT(page.step->countdown.GetRemaining(), 0u) << "what was left is kept";
  // A key in the picture's area of another page stops its countdown too.
  Page keyed(0, 0, 8000);
  ASSERT_NO_FATAL_FAILURE(keyed.Show());
  QTest::keyClick(keyed.step.get(), Qt::Key_A);
  EXPECT_FALSE(keyed.step->countdown.IsRunning());
  EXPECT_EQ(keyed.Info()->text(), kAskText);
}

// The session waits for the user here: no countdown, the question at once, the box unchecked.
// The user's change of the choice is refused by the core: word and box as they were.
TEST(InspectionStep, ASessionThatWaitsShowsNoCountdownAndARefusedChoiceIsPutBack) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  {
    Page page(0x1, 0x4, 8000);
    ASSERT_NO_FATAL_FAILURE(page.Show());
    EXPECT_FALSE(page.step->countdown.IsConfigured());
    EXPECT_EQ(page.Info()->text(), kAskText);
    EXPECT_TRUE(page.Box()->isVisible());
    EXPECT_TRUE(page.Box()->isEnabled());
    EXPECT_FALSE(page.Box()->isChecked());
    testing_support::SaveScreenshot(page.step.get(), "wizard_inspection_waiting");
    QTest::mouseClick(page.Box(), Qt::LeftButton);
    EXPECT_EQ(page.Choice(), 0x4) << "refused: the old choice";
    EXPECT_FALSE(page.Box()->isChecked());
  }
  Page page(0x1, 0, 8000);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  EXPECT_TRUE(page.step->countdown.IsRunning());
  EXPECT_TRUE(page.Box()->isChecked());
  QTest::mouseClick(page.Box(), Qt::LeftButton);
  EXPECT_FALSE(page.step->countdown.IsRunning()) << "the click stopped it";
  EXPECT_EQ(page.Choice(), 0);
  EXPECT_TRUE(page.Box()->isChecked());
}

TEST(InspectionStep, AnUnattendedSessionsPageStillCountsDown) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page(0, 0, 2000, true);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  for (int id : {kIdNext, kIdBack, kIdCancel}) EXPECT_FALSE(page.Button(id)->isEnabled()) << id;
  EXPECT_TRUE(page.step->countdown.IsRunning());
  QString asked;
  testing_support::AnswerNextBox(lwos::IDNO, &asked);
  ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); }, kWaitMs)) << "its end ran Next";
}

}  // namespace
}  // namespace lumadesk
