// The wait box in a real window: the determinate bar clamps and passes a position on only when it
// changed, the marquee ignores positions, the first paint posts its step once to the owner's
// window, Esc leaves the box open and only the owner's end closes it.
#include "desk/dialogs/wait_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "desk/shell/ctrl_data.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/frontend_window.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

// A type-3 block with the box's usual {maximum, 0, step, 0} and the position in work word 0.
struct ProgressBlock {
  int32_t init[4] = {100, 0, 10, 0};
  int32_t work[1] = {0};
  SLWUMA_GUICtrlData block{};
  explicit ProgressBlock(int position) {
    work[0] = position;
    block.type = 3;
    block.initSize = sizeof init;
    block.initBuffer = reinterpret_cast<uint8_t*>(init);
    block.workSize = sizeof work;
    block.workBuffer = reinterpret_cast<uint8_t*>(work);
  }
};

// Runs the box modally; act runs inside its loop once it is shown, and must end it.
int RunBox(CLW_MDLG_Wait& box, const std::function<void()>& act) {
  OnNextModal([&](QWidget*) { act(); });
  return box.exec();
}

TEST(WaitDialog, DeterminateBarClampsAndPassesOnlyChanges) {
  ProgressBlock progress(20);
  CLW_MDLG_Wait box(nullptr);
  EXPECT_EQ(box.SetProgressPos(5), 0) << "no mode chosen yet";
  box.SetProgressFromCtrlData(&progress.block);
  box.messageText = QStringLiteral("Loading the set ...");
  const int result = RunBox(box, [&] {
    auto* bar = FindControl<QProgressBar>(&box, 1000);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 20);
    struct Case {
      int given, position, updates;
    } cases[] = {{150, 100, 1}, {-3, 0, 2}, {40, 40, 3}, {40, 40, 3}, {100, 100, 4}};
    for (const Case& c : cases) {
      EXPECT_EQ(box.SetProgressPos(c.given), 1) << c.given;
      EXPECT_EQ(box.Position(), c.position) << c.given;
      EXPECT_EQ(bar->value(), c.position) << c.given;
      EXPECT_EQ(box.BarUpdates(), c.updates) << c.given;
    }
    auto* abort = FindControl<QPushButton>(&box, 1001);
    EXPECT_FALSE(abort->isVisible()) << "the box offers no abort";
    EXPECT_LT(box.height(), bar->geometry().bottom() + 40) << "the box ends under the bar";
    SaveScreenshot(&box, "wait_dialog_determinate");
    // Esc does not close the box; the owner's end does.
    QTest::keyClick(&box, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(box.isVisible());
    box.done(7);
  });
  EXPECT_EQ(result, 7);
}

TEST(WaitDialog, MarqueeIgnoresPositionsAndFirstPaintPostsOnce) {
  std::vector<std::pair<lwos::WPARAM, lwos::LPARAM>> posts;
  FrontendWindow owner([&](uint32_t message, lwos::WPARAM w, lwos::LPARAM l) {
    if (message == WM_LW_WAIT_STEP) posts.emplace_back(w, l);
  });
  ASSERT_NE(owner.Handle(), nullptr);
  struct Case {
    int step;
    size_t posts;
  } cases[] = {{0, 0}, {5, 1}};
  for (const Case& c : cases) {
    posts.clear();
    // An invalid block (type 3 without its work buffer) gives the marquee too.
    ProgressBlock progress(0);
    progress.block.workSize = 0;
    progress.block.workBuffer = nullptr;
    CLW_MDLG_Wait box(nullptr, owner.Handle());
    box.SetProgressFromCtrlData(c.step == 0 ? nullptr : &progress.block);
    box.requestWord = 3;
    box.firstPaintStep = c.step;
    RunBox(box, [&] {
      EXPECT_TRUE(box.Indeterminate());
      EXPECT_EQ(box.SetProgressPos(50), 1);
      EXPECT_EQ(box.Position(), 0);
      auto* bar = FindControl<QProgressBar>(&box, 1000);
      EXPECT_EQ(bar->maximum(), 0) << "a running marquee";
      // Repaints post nothing further; the posts are in before the box ends.
      for (int i = 0; i < 3; ++i) box.repaint();
      WaitUntil([&] { return posts.size() >= c.posts; }, kWaitMs);
      QApplication::processEvents();
      if (c.step != 0) SaveScreenshot(&box, "wait_dialog_marquee");
      box.done(2);
    });
    ASSERT_EQ(posts.size(), c.posts) << c.step;
    if (c.posts == 1) {
      EXPECT_EQ(posts[0].first, 3u);
      EXPECT_EQ(posts[0].second, 5);
    }
  }
}

}  // namespace
}  // namespace lumadesk
