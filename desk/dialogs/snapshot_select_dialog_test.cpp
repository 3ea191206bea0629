// The snapshot list in a real window: moving through it restores at once, Cancel goes back to
// where it began, an empty list restores nothing.
#include "desk/dialogs/snapshot_select_dialog.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;

TEST(SnapshotSelectDialog, MovesRestoreAndCancelReturnsToTheStart) {
  struct Case {
    QStringList labels;
    int64_t cursor;
    std::vector<int64_t> restored;  // after moving to row 0 and cancelling
  };
  const Case cases[] = {
      {{"a (initial)", "b", "c (latest)"}, -1, {0, 2}},
      {{"a (initial)", "b (current)", "c (latest)"}, 1, {0, 1}},
      {{}, -1, {}},
  };
  for (const Case& k : cases) {
    std::vector<int64_t> restored;
    CSnapsotSelectDlg box([&](int64_t i) { restored.push_back(i); }, k.labels, k.cursor, nullptr);
    OnNextModal([&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>(QStringLiteral("101"));
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->currentRow(), k.labels.isEmpty() ? -1 : (k.cursor < 0 ? 2 : k.cursor));
      if (!k.labels.isEmpty()) list->setCurrentRow(0);
      QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    EXPECT_EQ(restored, k.restored) << k.labels.size();
  }
}

// Esc is Cancel: the box goes back to the snapshot it was opened at. OK keeps the last one shown,
// and the list, which has the focus at once, is walked with the arrow keys.
TEST(SnapshotSelectDialog, EscRestoresTheStartAndOkKeepsTheLastShown) {
  const QStringList labels = {"a (initial)", "b", "c", "d (latest)"};
  for (const bool escape : {true, false}) {
    std::vector<int64_t> restored;
    CSnapsotSelectDlg box([&](int64_t i) { restored.push_back(i); }, labels, -1, nullptr);
    OnNextModal([&](QWidget* w) {
      auto* list = w->findChild<QListWidget*>(QStringLiteral("101"));
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(testing_support::WaitUntil([&] { return list->hasFocus(); }, 10000));
      EXPECT_EQ(list->currentRow(), 3);
      QTest::keyClick(list, Qt::Key_Up);
      QTest::keyClick(list, Qt::Key_Up);
      QTest::keyClick(list, Qt::Key_Down);
      EXPECT_EQ(list->geometry().topLeft(), QPoint(5, 5));
      EXPECT_EQ(w->palette().color(QPalette::Window), QColor(48, 44, 44));
      if (escape) {
        QTest::keyClick(w, Qt::Key_Escape);
      } else {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
      }
    });
    EXPECT_EQ(box.exec(), escape ? QDialog::Rejected : QDialog::Accepted);
    const std::vector<int64_t> walked = {2, 1, 2};
    std::vector<int64_t> expected = walked;
    if (escape) expected.push_back(3);
    EXPECT_EQ(restored, expected) << escape;
  }
}

}  // namespace
}  // namespace lumadesk
