// The Clearfit settings step in a real window: the block's choices shown (none for a value the
// lists do not hold, and Next waits for both), a choice the core refuses shown as it was, and an
// unattended session's page with every input disabled.
#include "desk/wizards/single/calib_step2.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

// A step whose block holds light and colour, bound to an interaction number the core does not
// have: every send is refused.
struct Page {
  LWProgressControl session;
  std::unique_ptr<CCalibStep2> step;
  Page(int32_t light, int32_t colour, bool unattended) {
    session.interactionId = 4001;
    session.words[LWProgressControl::kUnattended] = unattended ? 1 : 0;
    step = std::make_unique<CCalibStep2>(&session, SLWInteractMsg{4000, 0, 13}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = 4000;
    SLWUMA_GUICtrlDataT& block = step->stepCtrl.Member(0);
    EXPECT_EQ(block.ResizeWork(8, true), 1);
    std::memcpy(block.workBuffer, &light, 4);
    std::memcpy(block.workBuffer + 4, &colour, 4);
  }
  ~Page() {
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  QComboBox* Box(int id) { return step->findChild<QComboBox*>(ControlName(id)); }
  QPushButton* Button(int id) { return step->findChild<QPushButton*>(ControlName(id)); }
  int32_t Word(int i) {
    int32_t v = 0;
    std::memcpy(&v, step->stepCtrl.Member(0).workBuffer + 4 * i, 4);
    return v;
  }
};

TEST(ClearfitStep, ShowsTheBlocksChoicesAndKeepsARefusedOne) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page(-1, 2, false);
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  QComboBox* light = page.Box(57044);
  QComboBox* colour = page.Box(57045);
  ASSERT_NE(light, nullptr);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(light->count(), 3);
  EXPECT_EQ(light->currentIndex(), -1) << "-1 leaves the box empty";
  EXPECT_EQ(colour->currentText(), QStringLiteral("green"));
  EXPECT_FALSE(page.Button(56010)->isEnabled()) << "Next waits for both choices";
  testing_support::SaveScreenshot(page.step.get(), "wizard_clearfit_step");

  // The data of a value the lists hold.
  std::memcpy(page.step->stepCtrl.Member(0).workBuffer, "\1\0\0\0", 4);
  page.step->Refresh();
  EXPECT_EQ(light->currentText(), QStringLiteral("semidark"));
  EXPECT_TRUE(page.Button(56010)->isEnabled());

  // The user picks "bright" from the list; the core refuses it: the block and the box keep
  // "semidark".
  light->setFocus();
  QTest::keyClick(light, Qt::Key_Down);
  EXPECT_EQ(page.Word(0), 1);
  EXPECT_EQ(light->currentText(), QStringLiteral("semidark"));

  // A data message of another type is not this page's.
  EXPECT_EQ(page.step->OnInteractDataChanged(SLWInteractMsg{4000, 0, 12}), 0);
}

TEST(ClearfitStep, AnUnattendedSessionsPageTakesNoInput) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page(0, 0, true);
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  for (int id : {57044, 57045}) EXPECT_FALSE(page.Box(id)->isEnabled()) << id;
  for (int id : {56010, 4, 2}) EXPECT_FALSE(page.Button(id)->isEnabled()) << id;
}

}  // namespace
}  // namespace lumadesk
