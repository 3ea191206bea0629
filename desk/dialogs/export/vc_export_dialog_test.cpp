// The virtual canvas's export options in a real window: the format list that gates the input,
// the numbers read as a person types them, the file name that cannot stay empty, and Enter that
// applies a number in its edit but ends the dialog from the format list.
#include "desk/dialogs/export/vc_export_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::SaveScreenshot;
using testing_support::TypeOver;

struct ShownVC {
  CLWVCExportDialog dialog{nullptr};
  explicit ShownVC(bool preset) {
    if (preset) {
      dialog.format = 0;
      dialog.rows = 11;
      dialog.columns = 11;
      dialog.width = 1920;
      dialog.height = 1200;
      dialog.exportFolder = QStringLiteral("/data/");
      dialog.fileName = QStringLiteral("VC_Export.txt");
    }
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  template <typename W = QWidget>
  W* At(int id) {
    return dialog.findChild<W*>(ControlName(id));
  }
};

TEST(VCExportDialog, WithoutPresetsOnlyTheFormatListIsUsableUntilAFormatIsChosen) {
  ShownVC shown(false);
  auto* formats = shown.At<QComboBox>(57127);
  EXPECT_EQ(formats->count(), 1);
  EXPECT_EQ(formats->currentIndex(), -1);
  const int inputs[] = {57162, 57159, 57155, 57154, 57164, 57004, 57169};
  for (int id : inputs) EXPECT_FALSE(shown.At(id)->isEnabled()) << id;
  EXPECT_TRUE(formats->isEnabled());
  EXPECT_FALSE(shown.At(57005)->isEnabled());
  formats->setCurrentIndex(0);
  emit formats->activated(0);
  EXPECT_EQ(shown.dialog.format, 0);
  for (int id : inputs) EXPECT_TRUE(shown.At(id)->isEnabled()) << id;
  EXPECT_FALSE(shown.At(57005)->isEnabled()) << "\"Set\" waits for a typed name";
}

TEST(VCExportDialog, NumbersAndTheFileNameAreTakenAsTyped) {
  ShownVC shown(true);
  auto* width = shown.At<QLineEdit>(57162);
  EXPECT_EQ(width->text(), QStringLiteral("1920"));
  const struct {
    const char* typed;
    int32_t value;
  } cases[] = {{"-5", 0}, {"abc", 0}, {"1280", 1280}, {"  640px", 640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeOver(width, QString::fromUtf8(c.typed));
    EXPECT_EQ(shown.dialog.width, c.value);
    EXPECT_EQ(width->text(), QString::number(c.value));
    EXPECT_TRUE(shown.dialog.isVisible()) << "Enter in a number edit does not end the dialog";
  }
  auto* name = shown.At<QLineEdit>(57169);
  name->setFocus();
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Delete);
  EXPECT_TRUE(shown.At(57005)->isEnabled()) << "a changed name enables \"Set\"";
  QTest::keyClick(name, Qt::Key_Tab);  // leaving the name applies it
  EXPECT_EQ(name->text(), QStringLiteral("VC_Export.txt"));
  EXPECT_EQ(shown.dialog.fileName, QStringLiteral("VC_Export.txt"));
  EXPECT_FALSE(shown.At(57005)->isEnabled());
  SaveScreenshot(&shown.dialog, "vc_export_dialog");
  // Enter in the format list is the default button's: "export" ends the dialog with OK.
  shown.At<QComboBox>(57127)->setFocus();
  QTest::keyClick(shown.At<QComboBox>(57127), Qt::Key_Return);
  EXPECT_EQ(shown.dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(shown.dialog.isVisible());
}

}  // namespace
}  // namespace lumadesk
