// The delete-settings and convert-to-manual dialogs in real windows, driven by clicks and keys.
#include "desk/dialogs/settings_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::SaveScreenshot;

TEST(DeleteSettingsDialog, BoxesSetAndClearTheirBits) {
  struct Case {
    std::vector<int> clicked;
    int button;
    uint32_t bits;
  } cases[] = {{{}, 1, 0x8F},
               {{1353, 1354, 1355, 1356}, 1, 0x04},
               {{1354}, 1, 0x8D},
               {{1354, 1354}, 2, 0x8F}};
  bool first = true;
  for (const Case& c : cases) {
    CLW_MDLG_DeleteRTData dialog(nullptr);
    OnNextModal([&](QWidget*) {
      for (int id : {1353, 1354, 1355, 1356}) {
        EXPECT_TRUE(FindControl<QCheckBox>(&dialog, id)->isChecked()) << id;
      }
      if (first) SaveScreenshot(&dialog, "delete_settings");
      first = false;
      for (int id : c.clicked)
        QTest::mouseClick(FindControl<QCheckBox>(&dialog, id), Qt::LeftButton);
      QTest::mouseClick(FindControl<QPushButton>(&dialog, c.button), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), c.button == 1 ? QDialog::Accepted : QDialog::Rejected);
    // Cancel changes nothing the dialog reports either: the opener reads the bits only on OK.
    if (c.button == 1) {
      EXPECT_EQ(dialog.bits, c.bits);
    }
  }
}

TEST(ConvertToManualDialog, GridSizesAreRaisedToThreeAndSteppedByTwo) {
  CLW_MDLG_ConvertToManual dialog(nullptr);
  OnNextModal([&](QWidget*) {
    auto* h = FindControl<QLineEdit>(&dialog, 1082);
    auto* v = FindControl<QLineEdit>(&dialog, 1083);
    EXPECT_EQ(h->text(), QStringLiteral("15"));
    EXPECT_EQ(v->text(), QStringLiteral("15"));
    SaveScreenshot(&dialog, "convert_to_manual");
    // Typing 1 and leaving the edit shows 3.
    h->setFocus();
    h->selectAll();
    QTest::keyClicks(h, QStringLiteral("1"));
    v->setFocus();
    EXPECT_EQ(h->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.horizontal, 3);
    // Down on 3 gives 1, raised back to 3; Up adds two; Enter applies and keeps the dialog.
    h->setFocus();
    QTest::keyClick(h, Qt::Key_Down);
    EXPECT_EQ(h->text(), QStringLiteral("3"));
    QTest::keyClick(h, Qt::Key_Up);
    EXPECT_EQ(h->text(), QStringLiteral("5"));
    v->selectAll();
    QTest::keyClicks(v, QStringLiteral("16"));
    QTest::keyClick(v, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.vertical, 16);
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
  });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.horizontal, 5);
  // Even sizes become odd in the request: 16 is sent as 17, 5 stays 5.
  EXPECT_EQ(CLW_MDLG_ConvertToManual::RequestWord(dialog.horizontal, dialog.vertical),
            (5u << 16) | 17u);
  EXPECT_EQ(CLW_MDLG_ConvertToManual::RequestWord(15, 16), (15u << 16) | 17u);
}

}  // namespace
}  // namespace lumadesk
