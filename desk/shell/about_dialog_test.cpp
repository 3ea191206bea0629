// The about box in a real window with the core loaded: the versions of the running builds, the
// GUI profile by its start-configuration value, and the outside libraries in their order.
#include "desk/shell/about_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

// Splitting keeps empty parts, so a stray line break at the end of the text would raise the line
// count.
QStringList Lines(const QString& text) {
  return text.split(QLatin1Char('\n'));
}

// Opens one dialog per profile value; 3 and -1 stand for values outside 0 to 2, which must read as
// the standard profile.
TEST(AboutBox, ShowsTheBuildsAndTheProfileByItsValue) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    int32_t profile;
    const char* name;
  } cases[] = {{0, "Standard"},    {1, "extern 3D model"}, {2, "file player"},
               {3, "Standard"},    {-1, "Standard"}};
  for (const auto& c : cases) {
    // Puts the profile value into each failure message of this pass, as the checks are the same
    // for all five.
    SCOPED_TRACE(c.profile);
    CAboutDlg dialog(c.profile, nullptr);
    dialog.show();
    auto* values = FindControl<QLabel>(&dialog, 1073);
    ASSERT_NE(values, nullptr);
    const QStringList lines = Lines(values->text());
    ASSERT_EQ(lines.size(), 5) << values->text().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("1.6.0"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("6227  "))) << lines[1].toStdString();
    // The prefix "6227  " is six characters long, so a longer line proves that some tag follows
    // the two spaces.
    EXPECT_GT(lines[1].size(), 6) << "the core's platform tag follows the build";
    EXPECT_FALSE(lines[2].isEmpty()) << "network version";
    EXPECT_FALSE(lines[3].isEmpty()) << "calibration-set file version";
    EXPECT_EQ(lines[4], QString::fromLatin1(c.name));
    // The caption column must have as many lines as the value column, or captions and values would
    // no longer stand side by side.
    EXPECT_EQ(Lines(FindControl<QLabel>(&dialog, 1072)->text()).size(), 5) << "one label a line";
    if (c.profile == 0) testing_support::SaveScreenshot(&dialog, "about_box");
  }
}

TEST(AboutBox, TheCoresOptionalLibrariesFollowTheFixedOnesInTheirOrder) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  CAboutDlg dialog(0, nullptr);
  dialog.show();
  const QString text = FindControl<QLabel>(&dialog, 1075)->text();
  ASSERT_TRUE(text.startsWith(QStringLiteral("Triangle\r\nOpenCV\r\n"))) << text.toStdString();
  QString expected = QStringLiteral("Triangle\r\nOpenCV\r\n");
  // The expectation asks the same core as the dialog, so the final comparison checks order and
  // line ends whichever libraries are found.
  if (Core().IsExternVLCAPIAvailable() != 0) expected += QStringLiteral("libvlc\r\n");
  if (Core().IsExternMediaInfoAPIAvailable() != 0) expected += QStringLiteral("MediaInfo\r\n");
  if (Core().IsExternMeshImportAPIAvailable() != 0) expected += QStringLiteral("Assimp\r\n");
  EXPECT_EQ(text, expected);
  // This machine's core has every library the packages install.
  EXPECT_TRUE(text.contains(QStringLiteral("libvlc")));
  EXPECT_TRUE(text.contains(QStringLiteral("Assimp")));
}

}  // namespace
}  // namespace lumadesk
