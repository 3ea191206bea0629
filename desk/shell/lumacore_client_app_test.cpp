/*
 * Starts the application object inside the test process with InitInstance, ends it with
 * ExitInstance, and checks what the start leaves behind: exit code, settings, files and message
 * boxes. StartRun gives a run its own folders and a main window that closes itself. A message box
 * holds up the start, so a test hands its answer to OnNextModal before it calls Start. Three tests
 * need the core loaded first; the last needs a process where it is not.
 */
#include "desk/shell/lumacore_client_app.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/profile_file.h"

namespace lumadesk {
namespace {

using testing_support::NewFolder;
using testing_support::OnNextModal;

// A main window that closes as soon as it is shown; counts how often it was made.
std::function<std::unique_ptr<QDialog>(CLumacoreClientApp&)> ClosingWindow(int* made) {
  // The lambda keeps the bare pointer, so the counter must live as long as the app that may call
  // it.
  return [made](CLumacoreClientApp&) {
    ++*made;
    auto window = std::make_unique<QDialog>();
    // The timer fires only when an event loop runs, so the window closes after it is opened, not
    // while it is being made.
    QTimer::singleShot(0, window.get(), &QDialog::accept);
    return window;
  };
}

// The app's window factory points at this object's windows member, so a StartRun must stay where
// it was made, neither copied nor moved.
struct StartRun {
  CLumacoreClientApp app;
  int windows = 0;
  std::string data;
  std::string program;
  StartRun() {
    program = NewFolder("program") + "/";
    data = NewFolder("data") + "/OrvaneLumadesk";
    app.programFolder = QString::fromStdString(program);
    app.dataFolder = QString::fromStdString(data);
    app.makeMainWindow = ClosingWindow(&windows);
  }
  // The program name is inserted before the addresses are taken, because an insertion can move the
  // strings; args then lives until InitInstance has returned. The result is false after a
  // completed run too, so tests tell runs apart by window count and exit code.
  bool Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "lumadesk");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return app.InitInstance(static_cast<int>(argv.size()), argv.data());
  }
};

TEST(DeskStartup, WithoutAStartConfigurationTheDefaultsApplyAndNoFileIsMade) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  StartRun run;
  EXPECT_FALSE(run.Start({"/Q", "/unknown:switch", "plain", "/M"}));
  EXPECT_EQ(run.app.ExitCode(), 0);
  EXPECT_EQ(run.windows, 1) << "unknown switches do not keep the main window from running";
  // The equality also shows that /Q, the unknown switch and the plain word set no bit.
  EXPECT_EQ(run.app.m_startArgs.fSwitches, LWCommandLine::kMinimise);
  EXPECT_TRUE(run.app.dataFolderUsable);
  EXPECT_TRUE(std::filesystem::is_directory(run.data));
  EXPECT_FALSE(run.app.m_startupSettings.HasFile());
  EXPECT_EQ(run.app.m_startupSettings.compressLevel, 6);
  EXPECT_FALSE(std::filesystem::exists(run.data + "/OrvaneLumadesk.ini"));
  EXPECT_EQ(run.app.languageRequested, 1033) << "the configuration's default language";
  EXPECT_EQ(run.app.ExitInstance(), 0);
}

TEST(DeskStartup, AConfigurationOnlyInDeployIsCopiedCompletedAndUsed) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  StartRun run;
  std::filesystem::create_directories(run.program + "Deploy");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // start reads it.
  std::ofstream(run.program + "Deploy/OrvaneLumadesk.ini")
      << "[startup]\nbAllowMultiInst=1\n[xmlfile]\ncompressLevel=abc\n[installation]\nlanguage="
         "1031\n";
  EXPECT_FALSE(run.Start({"/lang:1036"}));
  EXPECT_EQ(run.windows, 1);
  const std::string copy = run.data + "/OrvaneLumadesk.ini";
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(run.app.m_startupSettings.bAllowMultiInst, 1);
  // The text abc is no number: the level becomes 1, not the 6 that holds without a file.
  EXPECT_EQ(run.app.m_startupSettings.compressLevel, 1);
  EXPECT_EQ(run.app.languageRequested, 1036) << "the command line comes first";
  ProfileFile file;
  ASSERT_TRUE(file.Load(copy));
  // The file in Deploy has no calibration section, so this entry was added to the copy during the
  // start.
  EXPECT_EQ(*file.Get(u"calibration", u"manualMarginPx"), u"13107400");
  EXPECT_EQ(*file.Get(u"xmlfile", u"compressLevel"), u"abc") << "a value read stays as it was";
  EXPECT_EQ(*file.Get(u"startup", u"bAllowMultiInst"), u"1");
  run.app.ExitInstance();
}

TEST(DeskStartup, ASecondCopyAsksBeforeItStarts) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  StartRun first;
  EXPECT_FALSE(first.Start());
  ASSERT_EQ(first.windows, 1);
  StartRun second;
  QString asked;
  // Set before Start, which does not return until the box is answered.
  OnNextModal([&asked](QWidget* box) {
    asked = static_cast<QMessageBox*>(box)->text();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Information"));
    auto* no = box->findChild<QAbstractButton*>(ControlName(7));
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(static_cast<QMessageBox*>(box)->defaultButton() == no) << "No is the default";
    no->click();
  });
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(asked.startsWith(QStringLiteral("The projector calibration software is already")));
  EXPECT_EQ(second.windows, 0) << "No ends the start";
  // The first app had not been through ExitInstance when the second started, which is why the
  // question came. Both end here, before the third start.
  second.app.ExitInstance();
  first.app.ExitInstance();
  // Once the first copy has gone, nothing is asked.
  StartRun third;
  EXPECT_FALSE(third.Start());
  EXPECT_EQ(third.windows, 1);
  third.app.ExitInstance();
}

// Runs in a fresh process of its own: a process that has loaded the core keeps it.
TEST(DeskStartup, ACoreThatFailsToLoadEndsWithAMessageAndAFailure) {
  // The outer process only runs this test again by name and returns; the checks below belong to
  // the inner one.
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("DeskStartup.ACoreThatFailsToLoad*", {});
    return;
  }
  ASSERT_FALSE(IsCoreLoaded());
  StartRun run;
  // Something in the core's place that is no library.
  std::ofstream(run.program + kCoreLibraryName) << "not a library";
  QString shown, caption;
  OnNextModal([&](QWidget* box) {
    shown = static_cast<QMessageBox*>(box)->text();
    caption = box->windowTitle();
    // Taken before the click, which closes the box.
    testing_support::SaveScreenshot(box, "core_load_failure");
    box->findChild<QAbstractButton*>(ControlName(1))->click();
  });
  EXPECT_FALSE(run.Start());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load the core library.")))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(run.program))) << "names the library";
  EXPECT_EQ(caption, QStringLiteral("Error"));
  EXPECT_EQ(run.windows, 0);
  // Start gives false after a good run as well; the nonzero code marks the failure, and
  // ExitInstance has to pass it on.
  EXPECT_NE(run.app.ExitCode(), 0);
  EXPECT_NE(run.app.ExitInstance(), 0);
  EXPECT_FALSE(IsCoreLoaded());
}

}  // namespace
}  // namespace lumadesk
