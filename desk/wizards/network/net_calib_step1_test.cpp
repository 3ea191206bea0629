// The core selection step in a real window, bound to an interaction number the core does not
// have (every send is refused, so what the step would send stays in its block): addresses typed
// and added with Enter or Add, kept sorted in the block with the first group left in the edit,
// a name already listed in other case not added twice, Delete that rewrites and finally frees
// the list, and Next on an empty list that asks before aborting.
#include "desk/wizards/network/net_calib_step1.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

struct Page {
  LWNetInteractControl session;
  std::unique_ptr<CNetCalibStep1> step;
  Page() {
    session.interactionId = 4001;
    step = std::make_unique<CNetCalibStep1>(&session, SLWInteractMsg{4000, 0, 29}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = 4000;
  }
  ~Page() {
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  SLWUMA_GUICtrlDataT& Block() { return step->stepCtrl.Member(0); }
  template <typename W>
  W* Find(int id) {
    return step->findChild<W*>(ControlName(id));
  }
  uint64_t Count() {
    uint64_t n = 0;
    std::memcpy(&n, Block().initBuffer + kCoreCountOffset, sizeof n);
    return n;
  }
  // The block's entries as the core reads them.
  QStringList Entries() {
    QStringList out;
    for (uint64_t i = 0; i < Count(); ++i) {
      const uint8_t* entry = Block().workBuffer + i * kCoreEntrySize;
      out << QString::fromLocal8Bit(reinterpret_cast<const char*>(entry + kCoreAddressOffset));
      for (uint32_t b = kCoreAddressOffset + kCoreAddressBytes; b < kCoreEntrySize; ++b) {
        if (entry[b] != 0) {
          ADD_FAILURE() << "entry " << i << " byte " << b << " not zero";
          break;
        }
      }
    }
    return out;
  }
  QStringList Listed() {
    QStringList out;
    auto* list = Find<QListWidget>(57231);
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
};

TEST(CoreSelectionStep, AddedAddressesReachTheBlockSortedAndDeleteRewritesIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page;
  ASSERT_TRUE(page.Block().IsOfType(30, false));
  ASSERT_GE(page.Block().initSize, kCoreCountOffset + 8);
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  auto* edit = page.Find<QLineEdit>(57228);
  auto* add = page.Find<QPushButton>(57229);
  auto* del = page.Find<QPushButton>(57230);
  auto* next = page.Find<QPushButton>(kIdNext);
  auto* list = page.Find<QListWidget>(57231);
  ASSERT_TRUE(edit && add && del && next && list);
  EXPECT_FALSE(page.Find<QPushButton>(kIdBack)->isVisible()) << "the first step has no Back";
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(page.step->focusWidget(), edit) << "the address is typed at once";

  QTest::keyClicks(edit, QStringLiteral("10"));
  EXPECT_FALSE(add->isEnabled()) << "two characters are not an address";
  QTest::keyClicks(edit, QStringLiteral(".0.0.2"));
  EXPECT_TRUE(add->isEnabled());
  QTest::keyClick(edit, Qt::Key_Return);
  // The edit keeps the first group and its dot, the caret after it.
  EXPECT_EQ(edit->text(), QStringLiteral("10."));
  EXPECT_EQ(edit->cursorPosition(), 3);
  QTest::keyClicks(edit, QStringLiteral("0.0.1"));
  QTest::mouseClick(add, Qt::LeftButton);
  edit->setText(QStringLiteral("Render-B"));
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_EQ(edit->text(), QString()) << "a name without a dot leaves nothing";
  EXPECT_EQ(page.Listed(), (QStringList{"10.0.0.1", "10.0.0.2", "Render-B"}));
  EXPECT_EQ(page.Entries(), (QStringList{"10.0.0.1", "10.0.0.2", "Render-B"}))
      << "the core gets the list's order, not the typed one";
  EXPECT_TRUE(next->isEnabled());
  EXPECT_FALSE(add->isEnabled());

  // A name listed already, in other case: not added, nothing sent.
  edit->setText(QStringLiteral("render-b"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(page.Count(), 3u);
  EXPECT_EQ(page.Listed().size(), 3);
  testing_support::SaveScreenshot(page.step.get(), "wizard_network_core_selection");

  // Delete needs a selection; the Delete key in the list does the same.
  EXPECT_FALSE(del->isEnabled());
  list->setCurrentRow(1);
  EXPECT_TRUE(del->isEnabled());
  QTest::mouseClick(del, Qt::LeftButton);
  EXPECT_EQ(page.Entries(), (QStringList{"10.0.0.1", "Render-B"}));
  EXPECT_EQ(page.Block().workSize, 2 * kCoreEntrySize);
  list->setFocus();
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Delete);
  list->setCurrentRow(0);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(page.Count(), 0u);
  EXPECT_EQ(page.Block().workBuffer, nullptr) << "an empty list frees the entries";
  EXPECT_FALSE(next->isEnabled());
}

TEST(CoreSelectionStep, ShowsTheBlocksEntriesAndNextOnNoneAsksToAbort) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page;
  // The core's block: two entries, a count that claims three (only the held ones are shown).
  ASSERT_EQ(page.Block().ResizeWorkItems(2, kCoreEntrySize, true), 1);
  std::memcpy(page.Block().workBuffer + kCoreAddressOffset, "pc-2", 5);
  std::memcpy(page.Block().workBuffer + kCoreEntrySize + kCoreAddressOffset, "pc-1", 5);
  const uint64_t three = 3;
  std::memcpy(page.Block().initBuffer + kCoreCountOffset, &three, 8);
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  EXPECT_EQ(page.Listed(), (QStringList{"pc-1", "pc-2"}));
  EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());

  // Without entries Next asks whether to abort; No keeps the step.
  const uint64_t none = 0;
  std::memcpy(page.Block().initBuffer + kCoreCountOffset, &none, 8);
  QString question;
  testing_support::AnswerNextBox(lwos::IDNO, &question);
  page.step->OnNext();
  EXPECT_EQ(question, QStringLiteral("Do you want to abort current calibration progress?"));
  EXPECT_TRUE(page.step->isVisible());
  // A data message of another type is not this step's.
  EXPECT_EQ(page.step->OnInteractDataChanged(SLWInteractMsg{4000, 0, 30}), 0);
}

}  // namespace
}  // namespace lumadesk
