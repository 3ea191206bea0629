// The export and conversion interactions against a running core on the virtual rig: the
// "Export Warping  Blending" and conversion commands open the core's interactions, which the
// main window answers with its dialogs instead of an abort; the dialog shows what the core hands
// over, and "&Cancel" answers abort, which closes the core's interaction (the core tells only
// its own side of an end the front end answered).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>
#include <vector>

#include "core/export/writers/warp_blend_reader_test_support.h"
#include "desk/dialogs/export/convert_dialog.h"
#include "desk/dialogs/export/export_dialogs.h"
#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::NewFolder;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 20000;

// True in the fresh process on the rig, where the test goes on; the caller's process only runs
// it there.
bool OnTheRig(const char* filter) {
  if (testing_support::InFreshProcess()) return true;
  testing_support::RunInFreshProcess(filter, {"LW_RIG=default"});
  return false;
}

// The main window shown over the rig's core until it takes commands, closed as the core closes
// it.
struct RigWindow {
  MainWindowRun run;
  CLumacoreClientDlg window{run.app};
  RigWindow() { testing_support::ShowUntilReady(window); }
  ~RigWindow() { testing_support::CloseFrontend(window); }
};

bool Has(const std::vector<std::pair<int32_t, int32_t>>& list, int32_t type) {
  for (const auto& entry : list) {
    if (entry.second == type) return true;
  }
  return false;
}

TEST(MainWindowExports, TheExportAndConversionAreAnsweredByTheirDialogs) {
  if (!OnTheRig("MainWindowExports.TheExportAndConversion*")) return;
  ASSERT_TRUE(testing_support::LoadTestCore());
  RigWindow rig;
  CLumacoreClientDlg& window = rig.window;
  const struct {
    int command;
    int32_t type;
    const char* screenshot;
  } cases[] = {{kCommandExportWarpBlend, 5, "main_window_export_dialog"},
               {kCommandConversionTasks, 6, "main_window_convert_dialog"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    QString caption;
    int32_t id = -1;
    bool exportDialog = false, convertDialog = false;
    OnNextModal([&](QWidget* modal) {
      caption = modal->windowTitle();
      if (auto* dialog = qobject_cast<CLWCommerceDialog*>(modal)) id = dialog->InteractionId();
      exportDialog = qobject_cast<CLWCalibExportDialog*>(modal) != nullptr;
      convertDialog = qobject_cast<CLWCalibConvertDialog*>(modal) != nullptr;
      // The first fill has come once the format or task list holds its entries.
      auto* formats = modal->findChild<QComboBox*>(ControlName(57127));
      WaitUntil([&] { return formats != nullptr && formats->count() > 0; }, kWaitMs);
      SaveScreenshot(modal, c.screenshot);
      QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(57001)), Qt::LeftButton);
    });
    EXPECT_EQ(window.OnCommand(c.command), 1);
    const CLumacoreClientDlg::HeldWindowSlot slot =
        c.type == 5 ? CLumacoreClientDlg::kHeldExport : CLumacoreClientDlg::kHeldConvert;
    ASSERT_TRUE(WaitUntil([&] { return id >= 0 && window.HeldWindow(slot) == nullptr; }, kWaitMs))
        << "no dialog served the interaction: " << caption.toStdString();
    int32_t notify = 0;
    const int read = Core().GetInteractNotify(notify, id, nullptr, kInfinite);
    EXPECT_TRUE(read != 1 || notify != 1) << "the interaction is still open";
    EXPECT_EQ(exportDialog, c.type == 5);
    EXPECT_EQ(convertDialog, c.type == 6);
    EXPECT_EQ(caption, c.type == 5 ? QStringLiteral("Export Calibration")
                                   : QStringLiteral("Convert Calibration"));
    EXPECT_FALSE(Has(window.Aborted(), c.type)) << "the stop-gap abort is gone";
  }
}

// Picks path in the next file chooser once it is the modal window, as a person types it there.
void ChooseInNextFileDialog(const QString& path) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, path] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr || !chooser->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    // Typed into the chooser's name field, once its folder has loaded, and taken with Enter.
    auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
  });
  timer->start();
}

// The calibrations the rig's core holds exported through the dialog as a person does: one
// entry selected, the file chosen with "Select", "export" clicked twice. Into a folder that exists
// the core writes the warp/blend file, which the format's own reader takes apart, and ends the
// interaction, which closes the dialog; into a folder that does not exist nothing is written and
// the dialog comes back idle with the task, to be cancelled.
TEST(MainWindowExports, AnExportThroughTheDialogWritesItsFileOrNothing) {
  if (!OnTheRig("MainWindowExports.AnExportThroughTheDialog*")) return;
  ASSERT_TRUE(testing_support::LoadTestCore());
  RigWindow rig;
  CLumacoreClientDlg& window = rig.window;
  for (const bool folderExists : {true, false}) {
    SCOPED_TRACE(folderExists ? "an existing folder" : "a missing folder");
    const QString base = QString::fromStdString(NewFolder("dialog-export"));
    const QString folder = folderExists ? base : base + QStringLiteral("/missing");
    bool done = false, closedByCore = false;
    OnNextModal([&](QWidget* modal) {
      auto* list = modal->findChild<QListWidget*>(ControlName(57150));
      auto* formats = modal->findChild<QComboBox*>(ControlName(57127));
      ASSERT_TRUE(WaitUntil([&] { return formats->count() > 0 && list->count() > 0; }, kWaitMs));
      ChooseInNextFileDialog(folder + QStringLiteral("/wall.lbx"));
      QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(57005)), Qt::LeftButton);
      EXPECT_EQ(modal->findChild<QLineEdit*>(ControlName(57136))->text(), QStringLiteral("wall"));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(0)).center());
      auto* exportButton = modal->findChild<QPushButton*>(ControlName(57007));
      ASSERT_TRUE(exportButton->isEnabled());
      QTest::mouseClick(exportButton, Qt::LeftButton);
      EXPECT_FALSE(exportButton->isEnabled()) << "a started export cannot be started again";
      QTest::mouseClick(exportButton, Qt::LeftButton);
      if (folderExists) {
        closedByCore = WaitUntil([&] { return !modal->isVisible(); }, kWaitMs);
      } else {
        // The failed run shows the task back: idle again, the dialog still up.
        EXPECT_TRUE(WaitUntil([&] { return exportButton->isEnabled(); }, kWaitMs));
        EXPECT_TRUE(modal->isVisible());
        SaveScreenshot(modal, "main_window_export_missing_folder");
        QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(57001)), Qt::LeftButton);
      }
      done = true;
    });
    EXPECT_EQ(window.OnCommand(kCommandExportWarpBlend), 1);
    ASSERT_TRUE(WaitUntil([&] { return done; }, 3 * kWaitMs));
    ASSERT_TRUE(WaitUntil(
        [&] { return window.HeldWindow(CLumacoreClientDlg::kHeldExport) == nullptr; }, kWaitMs));
    EXPECT_FALSE(Has(window.Aborted(), 5));
    const QStringList written = QDir(base).entryList(QDir::Files);
    if (!folderExists) {
      EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
      EXPECT_FALSE(QDir(folder).exists());
      continue;
    }
    EXPECT_TRUE(closedByCore) << "the core's end of the interaction closes the dialog";
    ASSERT_EQ(written, QStringList{QStringLiteral("wall.lbx")});
    QFile file(base + QStringLiteral("/wall.lbx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const std::optional<lw::testing::LbxFile> lbx =
        lw::testing::ReadLbx(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(lbx.has_value()) << "not a warp/blend file";
    ASSERT_FALSE(lbx->blocks.empty());
    for (const lw::testing::LbxBlock& block : lbx->blocks) {
      EXPECT_GT(block.width, 0u);
      EXPECT_GT(block.height, 0u);
      EXPECT_EQ(block.points.size(), size_t{block.width} * block.height * 4);
    }
  }
}

// A conversion started from the dialog: "&Perform" is offered once a calibration is selected; the
// core takes the request (the dialog goes busy), and merging the rig's one calibration fails, so
// the core shows the task back and the dialog is idle again, still up, until it is cancelled.
TEST(MainWindowExports, AConversionTheCoreCannotRunComesBackToTheDialog) {
  if (!OnTheRig("MainWindowExports.AConversionTheCore*")) return;
  ASSERT_TRUE(testing_support::LoadTestCore());
  RigWindow rig;
  CLumacoreClientDlg& window = rig.window;
  bool done = false;
  OnNextModal([&](QWidget* modal) {
    auto* list = modal->findChild<QListWidget*>(ControlName(57150));
    auto* tasks = modal->findChild<QComboBox*>(ControlName(57127));
    auto* perform = modal->findChild<QPushButton*>(ControlName(1113));
    ASSERT_TRUE(WaitUntil([&] { return tasks->count() > 0 && list->count() > 0; }, kWaitMs));
    EXPECT_EQ(tasks->currentText(), QStringLiteral("merge calibrations"));
    EXPECT_FALSE(perform->isEnabled()) << "nothing selected yet";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(perform->isEnabled());
    QTest::mouseClick(perform, Qt::LeftButton);
    EXPECT_FALSE(perform->isEnabled()) << "the core took the request";
    EXPECT_FALSE(tasks->isEnabled());
    EXPECT_TRUE(WaitUntil([&] { return perform->isEnabled(); }, kWaitMs))
        << "the failed run was not shown back";
    EXPECT_TRUE(modal->isVisible());
    SaveScreenshot(modal, "main_window_convert_failed_run");
    QTest::mouseClick(modal->findChild<QPushButton*>(ControlName(57001)), Qt::LeftButton);
    done = true;
  });
  EXPECT_EQ(window.OnCommand(kCommandConversionTasks), 1);
  ASSERT_TRUE(WaitUntil([&] { return done; }, 3 * kWaitMs));
  ASSERT_TRUE(WaitUntil(
      [&] { return window.HeldWindow(CLumacoreClientDlg::kHeldConvert) == nullptr; }, kWaitMs));
  EXPECT_FALSE(Has(window.Aborted(), 6));
}

}  // namespace
}  // namespace lumadesk
