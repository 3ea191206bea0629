// The main window's menu in a real window against a running core: its popups and items by their
// command ids, the view menu of the file-player profile, the language and skin commands, the
// desktop-warp item the core does not offer, and the adapter popup of the screen split.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lang_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/string_table.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::NewFolder;
using testing_support::OnNextModal;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

QStringList Titles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  return titles;
}

QMenu* Popup(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions()) {
    if (a->text() == title) return a->menu();
  }
  return nullptr;
}

TEST(MainWindowMenus, ThePopupsHoldTheirCommandsAndTheViewMenuIsTheFilePlayers) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  {
    MainWindowRun run;
    CLumacoreClientDlg window(run.app);
    ASSERT_NE(window.MenuBar(), nullptr);
    EXPECT_EQ(Titles(window.MenuBar()),
              (QStringList{"&File", "&Calibration", "&Options", "&Extras", "&Help"}));
    QStringList file;
    for (QAction* a : Popup(window.MenuBar(), "&File")->actions()) {
      file << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    }
    EXPECT_EQ(file, (QStringList{"33417", "33651", "33418", "33630", "-", "33633", "33635", "-",
                                 "33426", "-", "2"}));
    ASSERT_NE(window.MenuAction(kCommandAbout), nullptr);
    EXPECT_EQ(window.MenuAction(kCommandAbout)->text(), QStringLiteral("&Info about this program"));
  }
  MainWindowRun player;
  player.WithProfile(2);
  CLumacoreClientDlg window(player.app);
  EXPECT_EQ(Titles(window.MenuBar()),
            (QStringList{"&File", "&Calibration", "&Options", "&Extras", "&View", "&Help"}));
}

// The core offers no desktop warp on this platform: its item goes, with the separator before it;
// the items that need the core process wait for it.
TEST(MainWindowMenus, ItemsFollowTheCoreBeforeTheirPopupShows) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  QMenu* calibration = Popup(window.MenuBar(), "&Calibration");
  window.UpdateMenu(calibration);
  EXPECT_FALSE(window.MenuAction(kCommandStartCalibration)->isEnabled()) << "no core process yet";
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil(
      [&] {
        window.UpdateMenu(calibration);
        return window.MenuAction(kCommandStartCalibration)->isEnabled();
      },
      kWaitMs))
      << "the core process was reported";
  EXPECT_EQ(window.MenuAction(kCommand3DModelTreatment) != nullptr,
            Core().IsExternMeshImportAPIAvailable() != 0)
      << "the 3D-model treatment needs the core's mesh import";
  QMenu* options = Popup(window.MenuBar(), "&Options");
  const int before = static_cast<int>(options->actions().size());
  ASSERT_EQ(Core().IsDWAvailable(0, nullptr, kInfinite), 0);
  window.UpdateMenu(options);
  EXPECT_EQ(window.MenuAction(kCommandDesktopWarp), nullptr);
  EXPECT_EQ(options->actions().size(), before - 2) << "the item and its separator";
  // The screen split lists the core's display adapters.
  QMenu* adapters = window.MenuAction(kCommandScreenSplit)->menu();
  ASSERT_NE(adapters, nullptr);
  EXPECT_EQ(adapters->actions().size(),
            window.ServiceBinding().Member(0).workSize / sizeof(lw::SLWUMA_GUIDisplayModeItem));
  EXPECT_FALSE(adapters->actions().isEmpty());
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// The extern 3D-model profile's window keeps its size once the core runs.
TEST(MainWindowMenus, TheExtern3DModelProfilesWindowCannotBeResized) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithProfile(1);
  CLumacoreClientDlg window(run.app);
  EXPECT_NE(window.minimumSize(), window.maximumSize());
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  EXPECT_TRUE(window.isVisible());
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

TEST(MainWindowMenus, LanguageAndSkinCommandsStoreTheirChoice) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QLatin1String(kLumadeskRegistryKey);
  // A skin chosen before (the per-user values are shared by every test of this process).
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("Skin"), 3), 1);
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  const struct {
    int command;
    uint32_t stored;
  } cases[] = {{kCommandFirstLanguage, 2048},
               {kCommandFirstLanguage + 1, 1033},
               {kCommandFirstLanguage + 15, 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    QString told;
    OnNextModal([&told](QWidget* box) {
      told = static_cast<QMessageBox*>(box)->text();
      static_cast<QMessageBox*>(box)->accept();
    });
    EXPECT_EQ(window.OnCommand(c.command), 1);
    uint32_t language = 0;
    ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("Language"), &language), 1);
    EXPECT_EQ(language, c.stored);
    EXPECT_EQ(told, LoadString(106)) << "the change waits for a restart";
  }
  // Without a "Skins" folder the stored skin was not applied; a skin command without one
  // switches skinning off and stores that.
  EXPECT_EQ(window.Skin(), 0);
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(window.OnCommand(kCommandFirstSkin + 3), 1);
  EXPECT_EQ(window.Skin(), 0);
  uint32_t skin = 99;
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("Skin"), &skin), 1);
  EXPECT_EQ(skin, 0u);
}

// The Language popup chosen from as a person does: a click on "Automatic" stores the choice
// for the next start, and the mark stays on the language this run was asked for.
TEST(MainWindowMenus, ALanguageClickedInThePopupIsStoredAndOneItemStaysChecked) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QLatin1String(kLumadeskRegistryKey);
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("Language"), 1033), 1);
  // No language files: the popup holds the program's own English and "Automatic".
  const QString folder = QString::fromStdString(NewFolder("no-languages"));
  ASSERT_EQ(InitLanguageSupport(folder + QStringLiteral("/lumadesk%1.qm"), 1033), 1);
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMenu* options = Popup(window.MenuBar(), "&Options");
  window.UpdateMenu(options);
  QMenu* languages = window.MenuAction(kCommandLanguage)->menu();
  ASSERT_NE(languages, nullptr);
  QAction* automatic = nullptr;
  for (QAction* a : languages->actions()) {
    if (a->text() == QStringLiteral("Automatic")) automatic = a;
  }
  ASSERT_NE(automatic, nullptr);
  QString told;
  OnNextModal([&told](QWidget* box) {
    told = static_cast<QMessageBox*>(box)->text();
    static_cast<QMessageBox*>(box)->accept();
  });
  languages->popup(window.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(languages));
  QTest::mouseClick(languages, Qt::LeftButton, {}, languages->actionGeometry(automatic).center());
  ASSERT_TRUE(WaitUntil([&] { return !told.isEmpty(); }, kWaitMs)) << "the click did nothing";
  EXPECT_EQ(told, LoadString(106));
  uint32_t language = 0;
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("Language"), &language), 1);
  EXPECT_EQ(language, 2048u);
  QStringList checked;
  for (QAction* a : languages->actions()) {
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_EQ(checked, QStringList{QStringLiteral("English (US)")});
  EXPECT_EQ(ExitLanguageSupport(), 1);
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

}  // namespace
}  // namespace lumadesk
