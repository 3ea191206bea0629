// The extended calibration options in a real window over a binding filled by hand and bound to an
// interaction number the running core does not have (every send is refused): which boxes each
// calibration mode, flag word, display selection and restriction leave usable; the lists' choice
// of the stored scan size and aspect ratio (one of their own for a size no item has, none for a
// ratio no item has); a click the core refuses shown as it was; and a binding that cannot be
// shown ending the dialog with 3.
#include "desk/dialogs/ext_calib_options.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <memory>

#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

constexpr int kWaitMs = 30000;

// The step's binding with its display list and set-up block, bound to a number the core does
// not know.
struct Binding {
  LWCalibrationDeviceControl control;
  Binding(int32_t mode, int32_t flags, int selected, float scanSize = 1.2f, float ratio = 0.0f) {
    control.interactionId = 4100;
    SLWUMA_GUICtrlDataT& setup = control.Member(3);
    EXPECT_GE(setup.initSize, 156u);
    SetWord(0, mode);
    SetWord(24, flags);
    std::memcpy(setup.initBuffer + 44, &ratio, 4);
    std::memcpy(setup.initBuffer + 116, &scanSize, 4);
    SLWUMA_GUICtrlDataT& list = control.Member(1);
    EXPECT_GE(list.initSize, 8u);
    const int32_t count = 3;
    std::memcpy(list.initBuffer + 4, &count, 4);
    EXPECT_EQ(list.ResizeWorkItems(count, SLWUMA_GUICtrlData::kListItemSize, true), 1);
    for (int i = 0; i < selected; ++i) std::memcpy(list.GetListItem(i), "\1\0\0\0", 4);
  }
  ~Binding() { control.interactionId = -1; }
  void SetWord(size_t offset, int32_t value) {
    std::memcpy(control.Member(3).initBuffer + offset, &value, 4);
  }
  int32_t Word(size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, control.Member(3).initBuffer + offset, 4);
    return v;
  }
};

// The dialog shown over the binding, after its first fill.
struct Shown {
  std::unique_ptr<CLWMFC_MDLG_ExtCalibOptions> dialog;
  explicit Shown(Binding& binding, int32_t restriction = 0) {
    dialog = std::make_unique<CLWMFC_MDLG_ExtCalibOptions>(&binding.control, restriction, nullptr);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The first fill is posted to the dialog itself once it is shown.
    QCoreApplication::processEvents();
  }
  QCheckBox* Box(int id) { return dialog->findChild<QCheckBox*>(ControlName(id)); }
  QComboBox* List(int id) { return dialog->findChild<QComboBox*>(ControlName(id)); }
  // The ids of the boxes that can be clicked.
  std::vector<int> Usable() {
    std::vector<int> ids;
    for (const auto& box : CLWMFC_MDLG_ExtCalibOptions::kFlagBoxes) {
      if (Box(box.id)->isEnabled()) ids.push_back(box.id);
    }
    return ids;
  }
};

TEST(ExtCalibOptions, EachModeAndFlagWordLeavesItsBoxesUsable) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  // A: 0x1; flat screen (C with mode 2): 0x4; curved screen (D with mode 2): 0x8000.
  const struct {
    const char* name;
    int32_t mode, flags;
    int selected;
    int32_t restriction;
    bool lists;
    std::vector<int> usable;
  } cases[] = {
      {"mode 5: the mask only", 5, 0x1 | 0x4 | 0x40000, 3, 0, false, {1420}},
      {"mode 4: nothing", 4, 0x1 | 0x4, 3, 0, false, {}},
      {"mode 6: nothing", 6, 0x1 | 0x4, 3, 0, false, {}},
      {"flat screen, A, three displays",
       2,
       0x1 | 0x4,
       3,
       0,
       true,
       {1410, 1411, 1412, 1413, 1415, 1416, 1417, 1419, 1420, 1421, 1726}},
      {"flat screen without A",
       2,
       0x4,
       3,
       0,
       true,
       {1410, 1411, 1412, 1415, 1416, 1419, 1420, 1726}},
      {"flat screen, A, one display",
       2,
       0x1 | 0x4,
       1,
       0,
       true,
       {1410, 1411, 1412, 1415, 1416, 1419, 1420, 1421, 1726}},
      {"curved screen, A, two displays",
       2,
       0x1 | 0x8000,
       2,
       0,
       true,
       {1410, 1412, 1416, 1417, 1419, 1420, 1421, 1726}},
      {"mode 2 without a screen kind",
       2,
       0x1,
       2,
       0,
       true,
       {1412, 1414, 1416, 1418, 1419, 1420, 1421, 1726}},
      {"mode 1 with the restriction", 1, 0, 3, 1, true, {1419, 1420, 1726}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Binding binding(c.mode, c.flags, c.selected);
    Shown shown(binding, c.restriction);
    EXPECT_EQ(shown.Usable(), c.usable);
    EXPECT_EQ(shown.List(57067)->isEnabled(), c.lists);
    EXPECT_EQ(shown.List(57046)->isEnabled(), c.lists);
    if (c.lists) {
      // Every box shows its bit.
      for (const auto& box : CLWMFC_MDLG_ExtCalibOptions::kFlagBoxes) {
        if (box.bit != 0) {
          EXPECT_EQ(shown.Box(box.id)->isChecked(), (c.flags & box.bit) != 0) << box.id;
        }
      }
    }
    if (c.mode == 5) {
      EXPECT_TRUE(shown.Box(1420)->isChecked());
      testing_support::SaveScreenshot(shown.dialog.get(), "ext_calib_options_mode5");
    }
  }
}

TEST(ExtCalibOptions, TheListsShowTheStoredSizeAndRatio) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    float size, ratio;
    int sizeAt;  // -1: an item of its own, the last
    QString sizeText;
    int sizeData;
    int ratioAt;
  } cases[] = {
      {1.2f, 0.0f, 2, LoadString(55285), 12, 0},
      {1.25f, 1.78f, -1, QStringLiteral("1.2"), 13, 1},
      {10.0f, 1.5f, 9, LoadString(55292), 100, -1},
      {0.8f, 1.3333f, 0, LoadString(55283), 8, 3},
      {2.5f, 0.005f, -1, QStringLiteral("2.5"), 25, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Binding binding(2, 0x1 | 0x4, 2, c.size, c.ratio);
    Shown shown(binding);
    QComboBox* size = shown.List(57067);
    QComboBox* ratio = shown.List(57046);
    ASSERT_EQ(ratio->count(), 5);
    EXPECT_EQ(ratio->itemText(0), LoadString(55205));
    if (c.sizeAt >= 0) {
      EXPECT_EQ(size->count(), 10);
      EXPECT_EQ(size->currentIndex(), c.sizeAt);
    } else {
      EXPECT_EQ(size->count(), 11) << "a size no item has gets one";
      EXPECT_EQ(size->currentIndex(), 10);
    }
    EXPECT_EQ(size->currentText(), c.sizeText);
    EXPECT_EQ(size->currentData().toInt(), c.sizeData);
    EXPECT_EQ(ratio->currentIndex(), c.ratioAt);
  }
  // An appended size is cut to one decimal; within 0.001 of the next it is the next.
  EXPECT_EQ(CLWMFC_MDLG_ExtCalibOptions::ScanSizeText(1.2999f), QStringLiteral("1.3"));
  EXPECT_EQ(CLWMFC_MDLG_ExtCalibOptions::ScanSizeText(1.298f), QStringLiteral("1.2"));
}

TEST(ExtCalibOptions, ARefusedChangeIsShownAsItWas) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Binding binding(2, 0x1 | 0x4, 2, 1.2f, 0.0f);
  Shown shown(binding);
  QCheckBox* lineScan = shown.Box(1410);
  ASSERT_TRUE(lineScan->isEnabled());
  QTest::mouseClick(lineScan, Qt::LeftButton);
  EXPECT_FALSE(lineScan->isChecked()) << "the core refused the bit";
  EXPECT_EQ(binding.Word(24), 0x1 | 0x4);
  QCheckBox* slave = shown.Box(1726);
  QTest::mouseClick(slave, Qt::LeftButton);
  EXPECT_FALSE(slave->isChecked());
  EXPECT_EQ(binding.Word(16), 0);
  // A choice from the list the core refuses: the block and the list keep the stored size.
  QComboBox* size = shown.List(57067);
  size->setFocus();
  QTest::keyClick(size, Qt::Key_Down);
  float stored = 0;
  std::memcpy(&stored, binding.control.Member(3).initBuffer + 116, 4);
  EXPECT_FLOAT_EQ(stored, 1.2f);
  EXPECT_EQ(size->currentIndex(), 2);
  // A disabled box takes no click.
  QCheckBox* lod = shown.Box(1414);
  ASSERT_FALSE(lod->isEnabled());
  QTest::mouseClick(lod, Qt::LeftButton);
  EXPECT_EQ(binding.Word(24), 0x1 | 0x4);
}

TEST(ExtCalibOptions, ABindingThatCannotBeShownEndsTheDialogWith3) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const bool unbound : {true, false}) {
    SCOPED_TRACE(unbound ? "unbound" : "the set-up block of another type");
    Binding binding(2, 0x4, 2);
    if (unbound) {
      binding.control.interactionId = -1;
    } else {
      binding.control.Member(3).type = 15;
    }
    CLWMFC_MDLG_ExtCalibOptions dialog(&binding.control, 0, nullptr);
    // Bounded: a dialog that stays open is closed with a result the test does not expect.
    QTimer::singleShot(kWaitMs, &dialog, [&dialog] { dialog.done(99); });
    EXPECT_EQ(dialog.exec(), 3);
    if (!unbound) binding.control.Member(3).type = 16;
  }
}

}  // namespace
}  // namespace lumadesk
