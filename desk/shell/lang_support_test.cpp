/*
 * Runs the language choice against real folders filled with copies of one German translation file
 * under chosen names. Most cases build a CLangSupport directly and compare the selected language,
 * the menu and its check marks; the last goes through the process-wide functions. Since the copies
 * all report German, a copy under another name shows that the reported identifier counts and not
 * the file name.
 */
#include "desk/shell/lang_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

// An arbitrary base for the menu commands; the expected numbers below are offsets from it.
constexpr int kFirst = 33444;

// A folder with the program's language files: the test's German one under the names given.
QString Pattern(std::initializer_list<const char*> names) {
  const QString folder = QString::fromStdString(testing_support::NewFolder("languages"));
  for (const char* name : names) {
    EXPECT_TRUE(QFile::copy(QStringLiteral(LW_DESK_TEST_LANGUAGE_FILE),
                            folder + QStringLiteral("/lumadesk%1.qm").arg(QLatin1String(name))));
  }
  return folder + QStringLiteral("/lumadesk%1.qm");
}

// Flattens the menu for comparison, with "-" for a separator. The marks are appended to checked,
// so the caller passes an empty list; a separator contributes false.
QStringList Items(QMenu* menu, QList<bool>* checked) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    out.push_back(a->isSeparator() ? QStringLiteral("-") : a->text());
    checked->push_back(a->isChecked());
  }
  return out;
}

TEST(LanguageSupport, WithoutLanguageFilesTheProgramStaysEnglish) {
  // Covers a language with no file, the automatic choice, English itself and a language that is
  // neither available nor preferred.
  for (const int32_t asked : {1031, 2048, 1033, 1036}) {
    CLangSupport support(Pattern({}), asked, {QStringLiteral("de_DE")});
    EXPECT_EQ(support.GetLanguage(), 1033) << asked;
    QList<bool> checked;
    EXPECT_EQ(Items(support.BuildLanguageMenu(kFirst), &checked),
              QStringList({QStringLiteral("English (US)"), QStringLiteral("-"),
                           QStringLiteral("Automatic")}));
  }
}

TEST(LanguageSupport, TheChoiceFollowsTheRequestThenTheInterfaceLanguages) {
  const QString pattern = Pattern({"DEU"});
  {
    // Each block destroys its object at the end, which removes the translator before the next case
    // starts.
    CLangSupport support(pattern, 1031, {QStringLiteral("en_US")});
    EXPECT_EQ(support.AvailableLanguages(), QList<int32_t>({1031}));
    EXPECT_EQ(support.GetLanguage(), 1031);
    QList<bool> checked;
    EXPECT_EQ(Items(support.BuildLanguageMenu(kFirst), &checked),
              QStringList({QStringLiteral("English (US)"), QStringLiteral("Deutsch (Test)"),
                           QStringLiteral("-"), QStringLiteral("Automatic")}));
    // The marks are in menu order: English, German, separator, Automatic.
    EXPECT_EQ(checked, QList<bool>({false, true, false, false}));
    // The chosen language translates the program's strings.
    EXPECT_EQ(LoadString(127), QStringLiteral("Fehler"));
  }
  {
    // French asked for, German interface, a German file: German, and no item checked.
    CLangSupport support(pattern, 1036, {QStringLiteral("de_DE")});
    // 1036 is not among the available languages, so the preference list decides and its first
    // entry, 1031, loads.
    EXPECT_EQ(support.GetLanguage(), 1031);
    QList<bool> checked;
    Items(support.BuildLanguageMenu(kFirst), &checked);
    EXPECT_EQ(checked, QList<bool>({false, false, false, false}));
  }
  {
    // Austrian German finds the German file through its primary language.
    CLangSupport support(pattern, 2048, {QStringLiteral("de_AT")});
    EXPECT_EQ(support.PreferredLanguages(), QList<int32_t>({3079, 1031, 2048}));
    EXPECT_EQ(support.GetLanguage(), 1031);
    EXPECT_EQ(support.LanguageForCommand(kFirst, kFirst + 1), 1033);
    EXPECT_EQ(support.LanguageForCommand(kFirst, kFirst), 2048);
    EXPECT_EQ(support.LanguageForCommand(kFirst, kFirst + 2), 1031);
    // One file makes kFirst + 2 the last valid command; the one after it falls back to Automatic.
    EXPECT_EQ(support.LanguageForCommand(kFirst, kFirst + 3), 2048);
  }
  {
    CLangSupport support(pattern, 1033, {QStringLiteral("de_DE")});
    EXPECT_EQ(support.GetLanguage(), 1033) << "English asked for loads nothing";
  }
}

TEST(LanguageSupport, AFileThatIsNoTranslationIsSkipped) {
  const QString pattern = Pattern({"FRA"});
  QFile bad(pattern.arg(QStringLiteral("ITA")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a translation");
  bad.close();
  // The German file under a French name reports German: found, but not loaded as French.
  CLangSupport support(pattern, 1036, {QStringLiteral("fr_FR")});
  // The text file named ITA fails to load in the scan, and the copy named FRA is listed under the
  // language it reports.
  EXPECT_EQ(support.AvailableLanguages(), QList<int32_t>({1031}));
  // The preferences are 1036, 1036 and 2048; none equals the available 1031, so English remains.
  EXPECT_EQ(support.GetLanguage(), 1033);
}

TEST(LanguageSupport, OneObjectPerProcessAndTipsCutToTheirBuffer) {
  ASSERT_EQ(InitLanguageSupport(Pattern({"DEU"}), 1031), 1);
  // The second call must leave the first object in place, which the next line confirms.
  EXPECT_EQ(InitLanguageSupport(QString(), 1033), 0);
  EXPECT_EQ(LanguageSupport()->GetLanguage(), 1031);
  // The German tip of control 1000 is longer than the dialog's buffer.
  CToolTipDialog dialog(102, nullptr);
  // The tip is read while the German object still exists, because ExitLanguageSupport removes its
  // translator.
  const QString tip = dialog.TipText(1000);
  EXPECT_EQ(tip.size(), 4095);
  EXPECT_TRUE(tip.startsWith(QStringLiteral("Startet oder stoppt")));
  EXPECT_EQ(ExitLanguageSupport(), 1);
  EXPECT_EQ(ExitLanguageSupport(), 0);
  // 256 characters plus "%1" make 258, over the limit of 256. The object is already gone here, so
  // the 0 comes from the failed construction and not from an existing object.
  EXPECT_EQ(InitLanguageSupport(QString(256, QLatin1Char('x')) + QStringLiteral("%1"), 1031), 0)
      << "a pattern too long";
}

}  // namespace
}  // namespace lumadesk
