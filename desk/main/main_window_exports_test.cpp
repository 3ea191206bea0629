// The export and conversion interactions against a running core on the virtual rig: the
// "Export Warping  Blending" and conversion commands open the core's interactions, which the
// main window answers with its dialogs instead of an abort; the dialog shows what the core hands
// over, and "&Cancel" answers abort, which closes the core's interaction (the core tells only
// its own side of an end the front end answered).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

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

bool Has(const std::vector<std::pair<int32_t, int32_t>>& list, int32_t type) {
  for (const auto& entry : list) {
    if (entry.second == type) return true;
  }
  return false;
}

TEST(MainWindowExports, TheExportAndConversionAreAnsweredByTheirDialogs) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowExports.TheExportAndConversion*",
                                       {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  testing_support::ShowUntilReady(window);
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
  testing_support::CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
