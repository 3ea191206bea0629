// The precalibration parameter step in a real window, on a change block filled by hand and bound
// to an interaction the core does not have (every send is refused): the lines of the displays in
// both forms, the identification flags the selection and the check box set, a refresh that waits
// while an entry carries changes, and the mask buttons that follow the selection.
#include "desk/wizards/single/calib_step11.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <string>

#include "desk/adjust/content_mask_request.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

// One row of test data for Page to write into a work entry. An empty core gives the short line
// without a first part, and hasData decides whether the mask buttons are enabled for the row.
struct Display {
  const char* core;
  const char16_t* name;
  int32_t width, height, hasData;
};

// The constructor of the step must fail to bind first; only then is the id set by hand, so that
// the step counts as bound to the block filled here. The session is declared before the step, so
// it outlives the step that holds a pointer to it.
struct Page {
  LWProgressControl session;
  std::unique_ptr<CCalibStep11> step;
  explicit Page(std::initializer_list<Display> displays) {
    session.interactionId = 4001;
    step = std::make_unique<CCalibStep11>(&session, SLWInteractMsg{4000, 0, 26}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = 4000;
    SLWUMA_GUICtrlDataT& block = step->stepCtrl.Member(0);
    EXPECT_GE(block.initSize, 16u);
    EXPECT_EQ(block.ResizeWorkItems(static_cast<uint32_t>(displays.size()), kAdjustEntrySize, true),
              1);
    // The entry count sits at offset 12 of the init block, which is why at least 16 bytes are
    // required above. It is kept apart from the work buffer's real size, and the second test makes
    // the two disagree.
    PutBufferInt(block.initBuffer, 12, static_cast<int32_t>(displays.size()));
    uint32_t i = 0;
    for (const Display& d : displays) {
      uint8_t* e = Entry(i++);
      // The line above has already advanced i, so the ids start at 1: entry 0 gets 1 and entry 1
      // gets 2.
      PutBufferInt(e, 0, static_cast<int32_t>(i));
      // The field runs from offset 4 to 75. At most 71 characters are copied, so the last of its
      // 72 bytes is never written here.
      std::strncpy(reinterpret_cast<char*>(e + 4), d.core, 71);
      const std::u16string name(d.name);
      // The name is UTF-16 without its terminator: "Left" fills the 8 bytes from 76 to 83. The
      // width at 332 leaves room for 128 units.
      std::memcpy(e + 76, name.data(), name.size() * 2);
      PutBufferInt(e, 332, d.width);
      PutBufferInt(e, 336, d.height);
      PutBufferInt(e, kEntryHasData, d.hasData);
    }
  }
  ~Page() {
    // The made-up ids go back to -1, the unbound value, before the step and then the session are
    // destroyed.
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  uint8_t* Entry(uint32_t i) { return step->stepCtrl.Member(0).GetWorkItem(kAdjustEntrySize, i); }
  // The word at offset 380 is the entry's identification flag.
  int32_t Shown(uint32_t i) { return BufferInt(Entry(i), 380); }
  QListWidget* List() { return step->findChild<QListWidget*>(ControlName(57148)); }
  QCheckBox* Identify() { return step->findChild<QCheckBox*>(ControlName(57115)); }
  QPushButton* Button(int id) { return step->findChild<QPushButton*>(ControlName(id)); }
};

TEST(PrecalibStep, ListsTheDisplaysInBothFormsAndFollowsTheSelection) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page page({{"core-a", u"Left", 1920, 1080, 1}, {"", u"Right", 1280, 800, 0}});
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  EXPECT_TRUE(page.step->windowTitle().startsWith(QStringLiteral("Set precalibration parameter")));
  ASSERT_EQ(page.List()->count(), 2);
  EXPECT_EQ(page.List()->item(0)->text(), QStringLiteral(" core-a | Left | ( 1920 x 1080 )"));
  EXPECT_EQ(page.List()->item(1)->text(), QStringLiteral(" Right | ( 1280 x 800 )"));
  EXPECT_EQ(page.List()->currentRow(), 0);
  EXPECT_TRUE(page.Identify()->isEnabled());
  EXPECT_TRUE(page.Button(57011)->isEnabled()) << "the first display takes masks";
  EXPECT_TRUE(page.Button(57013)->isEnabled());
  page.List()->setCurrentRow(1);
  EXPECT_FALSE(page.Button(57011)->isEnabled()) << "the second does not";
  testing_support::SaveScreenshot(page.step.get(), "wizard_precalibration_step");

  // The identification follows the selection while the box is checked, and goes when it is not.
  QTest::mouseClick(page.Identify(), Qt::LeftButton, {}, QPoint(4, page.Identify()->height() / 2));
  ASSERT_TRUE(page.Identify()->isChecked());
  // Row 1 was selected before the click, so the flag goes to entry 1 and not to the first display.
  EXPECT_EQ(page.Shown(0), 0);
  EXPECT_EQ(page.Shown(1), 1);
  page.List()->setCurrentRow(0);
  EXPECT_EQ(page.Shown(0), 1);
  EXPECT_EQ(page.Shown(1), 0);
  EXPECT_EQ(BufferInt(page.Entry(0), kEntryChangeFlags), 0) << "flags set back after the send";
  QTest::mouseClick(page.Identify(), Qt::LeftButton, {}, QPoint(4, page.Identify()->height() / 2));
  EXPECT_EQ(page.Shown(0), 0);
  EXPECT_EQ(page.Shown(1), 0);
}

TEST(PrecalibStep, ARefreshWaitsWhileAnEntryCarriesChangesAndACountMismatchDisablesTheMasks) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // Both displays have data, so the mask buttons disabled at the end of the test can only come
  // from the changed count.
  Page page({{"core-a", u"Left", 1920, 1080, 1}, {"core-a", u"Right", 1280, 800, 1}});
  page.step->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.step.get()));
  page.List()->setCurrentRow(1);
  // The 7 bytes are "core-b" and its terminator.
  std::memcpy(page.Entry(1) + 4, "core-b", 7);
  // The pending change is on entry 0 while the new text is in entry 1: one changed entry holds
  // back the refresh of the whole list.
  PutBufferInt(page.Entry(0), kEntryChangeFlags, 1);
  page.step->Displays().RefreshList();
  EXPECT_EQ(page.List()->item(1)->text(), QStringLiteral(" core-a | Right | ( 1280 x 800 )"));
  PutBufferInt(page.Entry(0), kEntryChangeFlags, 0);
  page.step->Displays().RefreshList();
  EXPECT_EQ(page.List()->item(1)->text(), QStringLiteral(" core-b | Right | ( 1280 x 800 )"));
  EXPECT_EQ(page.List()->currentRow(), 1) << "the selection kept";
  EXPECT_TRUE(page.Button(57011)->isEnabled());
  // The count now says 1 while the work buffer still has two entries and the list two rows, and
  // UpdateButtons then disables both mask buttons.
  PutBufferInt(page.step->stepCtrl.Member(0).initBuffer, 12, 1);
  page.step->Displays().UpdateButtons();
  EXPECT_FALSE(page.Button(57011)->isEnabled());
  EXPECT_FALSE(page.Button(57013)->isEnabled());
}

}  // namespace
}  // namespace lumadesk
