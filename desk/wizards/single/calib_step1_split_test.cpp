// The first step's "display split" in a real window, on blocks filled by hand: the button is
// there only with the main window's display list, the step's set-up and a session that is not
// part of a network calibration; it opens the display split window on that list, and the step's
// end ends the open window with Cancel. The sends that the core takes are tested on the rig from
// the main window (desk/main).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "core/runtime/display/display_mode_items.h"
#include "desk/adjust/disp_split_adjust.h"
#include "desk/adjust/h_list_box.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/single/calib_step1.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

constexpr int32_t kStep = 4000, kService = 4001, kSession = 4002;  // none of the core's

// A first page whose blocks are filled by hand, bound to interactions the core does not have.
struct Page {
  LWProgressControl session;
  LWCommonServiceControl service;
  std::unique_ptr<CCalibStep1> step;
  Page() {
    session.interactionId = kSession;
    service.interactionId = kService;
    SLWUMA_GUICtrlDataT& list = service.Member(0);
    EXPECT_EQ(list.ResizeWorkItems(1, lw::kDisplayModeItemSize, true), 1);
    PutBufferInt(list.initBuffer, offsetof(lw::SLWDisplayModeItemsInit, qItems), 1);
    auto* display = CLumacoreClientDispSplitAdjust::Entry(list, 0);
    display->bAttached = 1;
    display->cx = 1920;
    display->cy = 1080;
    step = std::make_unique<CCalibStep1>(&session, SLWInteractMsg{kStep, 0, 12}, &service, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = kStep;
  }
  ~Page() {
    step.reset();
    session.interactionId = service.interactionId = -1;
  }
  QPushButton* Split() { return step->findChild<QPushButton*>(ControlName(56002)); }
};

TEST(FirstStepSplit, TheButtonNeedsTheDisplayListTheSetUpAndASessionOfItsOwn) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    const char* what;
    std::function<void(Page&)> spoil;
    bool enabled;
  } cases[] = {
      {"all there", [](Page&) {}, true},
      {"part of a network calibration",
       [](Page& p) { p.session.words[LWProgressControl::kPartOfNetCalib] = 1; }, false},
      {"no display list", [](Page& p) { p.service.Member(0).ResizeWork(0, false); }, false},
      {"the service not bound", [](Page& p) { p.service.interactionId = -1; }, false},
      {"no set-up", [](Page& p) { Core().Destroy(p.step->stepCtrl.Member(3)); }, false},
      {"the step not bound", [](Page& p) { p.step->stepCtrl.interactionId = -1; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    c.spoil(page);
    page.step->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
    EXPECT_EQ(page.Split()->isEnabled(), c.enabled);
  }
  // A message of the service refreshes the button.
  Page page;
  page.service.Member(0).ResizeWork(0, false);
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  EXPECT_FALSE(page.Split()->isEnabled());
  ASSERT_EQ(page.service.Member(0).ResizeWorkItems(1, lw::kDisplayModeItemSize, true), 1);
  EXPECT_EQ(page.step->OnInteractDataChanged(SLWInteractMsg{kService, 0, 2}), 1);
  EXPECT_TRUE(page.Split()->isEnabled());
  EXPECT_EQ(page.step->OnInteractDataChanged(SLWInteractMsg{kService + 1, 0, 2}), 0);
}

TEST(FirstStepSplit, TheButtonOpensTheWindowOnTheListAndTheStepsEndEndsItWithCancel) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page;
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  ASSERT_TRUE(page.Split()->isEnabled());
  bool seen = false;
  int result = -1;
  QStringList lines;
  testing_support::OnNextModal([&](QWidget* modal) {
    auto* split = qobject_cast<CLumacoreClientDispSplitAdjust*>(modal);
    ASSERT_NE(split, nullptr);
    seen = true;
    EXPECT_EQ(page.step->pSplitDlg, split);
    auto* list = split->findChild<CHListBox*>(ControlName(57148));
    ASSERT_TRUE(testing_support::WaitUntil([&] { return list->count() > 0; }, 10000));
    lines << list->item(0)->text();
    // The core's new list reaches the open window through the step.
    CLumacoreClientDispSplitAdjust::Entry(page.service.Member(0), 0)->cx = 1280;
    EXPECT_EQ(page.step->OnInteractDataChanged(SLWInteractMsg{kService, 0, 2}), 1);
    lines << list->item(0)->text();
    page.step->done(0);
    result = split->result();
  });
  QTest::mouseClick(page.Split(), Qt::LeftButton);
  EXPECT_TRUE(seen);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("Display 1  1920x1080"),
                                QStringLiteral("Display 1  1280x1080")}));
  EXPECT_EQ(result, lwos::IDCANCEL);
  EXPECT_EQ(page.step->pSplitDlg, nullptr);
  EXPECT_FALSE(page.step->isVisible());
}

}  // namespace
}  // namespace lumadesk
