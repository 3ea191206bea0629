// The options dialog in a real window over a start configuration written to a file: the tree
// and its pages, Apply, OK and Cancel, the restart notice, and each page's controls typed into
// and clicked as a person would, with the values the copy and the program's record then hold.
#include "desk/dialogs/app_options.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

using testing_support::NewFolder;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

// Answers every message box with OK, keeping its text and owner.
class BoxAnswerer {
 public:
  BoxAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box == last_) return;
      last_ = box;
      texts.push_back(box->text());
      owners.push_back(box->parentWidget());
      box->accept();
    });
    timer_.start(20);
  }
  std::vector<QString> texts;
  std::vector<QWidget*> owners;

 private:
  QTimer timer_;
  QPointer<QMessageBox> last_;
};

// A start configuration with its defaults, written to a file of the test's own.
struct StartConfig {
  SLWStartConfig program{};
  SLWCommandLineArgs args{};
  std::string path;
  explicit StartConfig(const std::function<void(SLWStartConfig&)>& tweak = {}) {
    path = NewFolder("options") + "/OrvaneLumadesk.ini";
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.close();
    program.Read(path.c_str());
    program.SetDefaults();
    if (tweak) tweak(program);
    program.Write();
  }
};

// Runs the dialog modally; act runs once its first page is shown, and ends the dialog.
int RunOptions(CLW_MDLG_AppOptions& dialog, const std::function<void()>& act) {
  OnNextModal([&](QWidget*) {
    ASSERT_TRUE(
        WaitUntil([&] { return dialog.Page() != nullptr && dialog.Page()->IsSetUp(); }, kWaitMs));
    act();
  });
  return dialog.exec();
}

// Clicks the tree node of the text (under its group, child index, -1 for the group itself).
void SelectNode(CLW_MDLG_AppOptions& dialog, int group, int child) {
  auto* tree = FindControl<QTreeWidget>(&dialog, 1100);
  QTreeWidgetItem* item = tree->topLevelItem(group);
  if (child >= 0) item = item->child(child);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                    tree->visualItemRect(item).center());
  // The new page fills itself after it is shown.
  EXPECT_TRUE(
      WaitUntil([&] { return dialog.Page() != nullptr && dialog.Page()->IsSetUp(); }, kWaitMs));
}

template <typename W>
W* Control(CLW_MDLG_AppOptions& dialog, int id) {
  W* w = FindControl<W>(dialog.Page(), id);
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// Types text into an edit as a person does (all of it replaced) and leaves it with Tab.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty()) {
    QTest::keyClick(edit, Qt::Key_Delete);
  } else {
    QTest::keyClicks(edit, text);
  }
  QTest::keyClick(edit, Qt::Key_Tab);
}

// Clicks a check box on its indicator (a wide box takes clicks only on its indicator and text).
void ClickBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

QPushButton* Apply(CLW_MDLG_AppOptions& dialog) {
  return FindControl<QPushButton>(&dialog, 1099);
}

TEST(AppOptionsDialog, TreePagesApplyAndTheRestartNotice) {
  StartConfig config;
  QWidget owner;
  owner.show();
  BoxAnswerer boxes;
  CLW_MDLG_AppOptions dialog(&config.program, &config.args, 0, &owner);
  const int result = RunOptions(dialog, [&] {
    EXPECT_EQ(dialog.PageIndex(), 2) << "Program > Common first";
    CLW_ODLG_App_Super* first = dialog.Page();
    SelectNode(dialog, 0, -1);
    EXPECT_EQ(dialog.Page(), first) << "the group keeps its first child's page";
    EXPECT_FALSE(Apply(dialog)->isEnabled());
    SaveScreenshot(&dialog, "options_program_common");
    // Apply without a change: nothing merged.
    QTest::mouseClick(Apply(dialog), Qt::LeftButton);
    EXPECT_EQ(dialog.GetApplyCount(), 0);
    // A change with restart marker (the multi-start warning) enables Apply and, applied,
    // shows the notice owned by the dialog.
    ClickBox(Control<QCheckBox>(dialog, 1192));
    EXPECT_TRUE(Apply(dialog)->isEnabled());
    EXPECT_TRUE(dialog.RestartNeeded());
    QTest::mouseClick(Apply(dialog), Qt::LeftButton);
    EXPECT_EQ(dialog.GetApplyCount(), 1);
    EXPECT_FALSE(Apply(dialog)->isEnabled());
    EXPECT_FALSE(dialog.RestartNeeded());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              QStringLiteral("You need to restart the application to apply changes."));
    EXPECT_EQ(boxes.owners[0], &dialog);
    EXPECT_EQ(config.program.bAllowMultiInst, 1);
    EXPECT_NE(config.program.fStartupChanged & 0x1, 0u);
    // An edit on another page survives switching away and back.
    SelectNode(dialog, 1, 1);  // Calibration > Camera based
    EXPECT_EQ(dialog.PageIndex(), 8);
    Type(Control<QLineEdit>(dialog, 1163), QStringLiteral("150"));
    SelectNode(dialog, 1, 2);
    SelectNode(dialog, 1, 1);
    EXPECT_EQ(Control<QLineEdit>(dialog, 1163)->text(), QStringLiteral("150"));
    // The output page's change carries the restart marker: OK shows the notice, owned by the
    // window under the dialog, as the dialog is already out of sight.
    SelectNode(dialog, 0, 1);
    EXPECT_EQ(dialog.PageIndex(), 3);
    ClickBox(Control<QCheckBox>(dialog, 1357));
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 1), Qt::LeftButton);
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.GetApplyCount(), 2);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.owners[1], &owner);
  EXPECT_EQ(config.program.bDx9_VSync, 1);
  EXPECT_EQ(config.program.cameraLatencyFactor, 150);
  // Written as the main window writes them, and read back as the next start reads them.
  ASSERT_EQ(config.program.Write(), 1);
  SLWStartConfig again{};
  ASSERT_EQ(again.Read(config.path.c_str()), 1);
  EXPECT_EQ(again.bDx9_VSync, 1);
  EXPECT_EQ(again.cameraLatencyFactor, 150);
  EXPECT_EQ(again.bAllowMultiInst, 1);
}

TEST(AppOptionsDialog, CancelKeepsTheProgramsRecordAndNoFileEndsWithThree) {
  StartConfig config;
  const SLWStartConfig before = config.program;
  CLW_MDLG_AppOptions dialog(&config.program, &config.args, 0, nullptr);
  RunOptions(dialog, [&] {
    SelectNode(dialog, 0, 2);  // File options
    ClickBox(Control<QCheckBox>(dialog, 1359));
    EXPECT_TRUE(Apply(dialog)->isEnabled());
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 2), Qt::LeftButton);
  });
  EXPECT_EQ(dialog.GetApplyCount(), 0);
  EXPECT_EQ(std::memcmp(&before, &config.program, sizeof before), 0);

  SLWStartConfig none{};
  none.SetDefaults();
  CLW_MDLG_AppOptions empty(&none, &config.args, 0, nullptr);
  EXPECT_EQ(empty.exec(), 3);
}

// Typed numbers on every page: clamped, written back, stored in the copy.
TEST(AppOptionsDialog, NumbersAreClampedAndWrittenBack) {
  StartConfig config([](SLWStartConfig& s) { s.manualMarginPx = 300 * 65536 + 200; });
  CLW_MDLG_AppOptions dialog(&config.program, &config.args, 0, nullptr);
  RunOptions(dialog, [&] {
    struct Case {
      int group, child, id;
      const char* typed;
      const char* shown;
      std::function<int32_t(const SLWStartConfig&)> stored;
      int32_t value;
    } cases[] = {
        {0, 1, 1361, "300", "255", [](const SLWStartConfig& s) { return s.colDx9_Bg[0]; }, 255},
        {0, 1, 1363, "", "0", [](const SLWStartConfig& s) { return s.colDx9_Bg[1]; }, 0},
        {1, 1, 1163, "0", "1", [](const SLWStartConfig& s) { return s.cameraLatencyFactor; }, 1},
        {1, 1, 1163, "500", "200", [](const SLWStartConfig& s) { return s.cameraLatencyFactor; },
         200},
        {1, 1, 1164, "80", "50", [](const SLWStartConfig& s) { return s.qImgPerCamSample; }, 50},
        {1, 2, 1169, "12000", "10000", [](const SLWStartConfig& s) { return s.manualMarginPx; },
         300 * 65536 + 10000},
        {1, 2, 1170, "-4", "0", [](const SLWStartConfig& s) { return s.manualMarginPx; }, 10000},
    };
    for (const Case& c : cases) {
      SelectNode(dialog, c.group, c.child);
      QLineEdit* edit = Control<QLineEdit>(dialog, c.id);
      ASSERT_TRUE(edit->isEnabled()) << c.id;
      Type(edit, QString::fromLatin1(c.typed));
      EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.id << " " << c.typed;
      EXPECT_EQ(c.stored(dialog.SettingsCopy()), c.value) << c.id << " " << c.typed;
    }
    // Up, Down and the up-down buttons step the latency by one, within its range.
    SelectNode(dialog, 1, 1);
    QLineEdit* latency = Control<QLineEdit>(dialog, 1163);
    latency->setFocus();
    QTest::keyClick(latency, Qt::Key_Down);
    EXPECT_EQ(latency->text(), QStringLiteral("199"));
    QTest::mouseClick(dialog.Page()->findChild<QAbstractButton*>(QStringLiteral("1165.up")),
                      Qt::LeftButton);
    QTest::mouseClick(dialog.Page()->findChild<QAbstractButton*>(QStringLiteral("1165.up")),
                      Qt::LeftButton);
    EXPECT_EQ(latency->text(), QStringLiteral("200"));
    // The scan sizes and aspect ratios are the string table's items, as the extended
    // calibration options show them.
    auto* scanSizes = Control<QComboBox>(dialog, 1106);
    ASSERT_EQ(scanSizes->count(), 10);
    EXPECT_EQ(scanSizes->itemText(2), LoadString(55285));
    EXPECT_EQ(scanSizes->itemData(9).toInt(), 100);
    auto* aspects = Control<QComboBox>(dialog, 1107);
    ASSERT_EQ(aspects->count(), 5);
    EXPECT_EQ(aspects->itemText(4), LoadString(55209));
    SaveScreenshot(&dialog, "options_calibration_camera_based");
    SelectNode(dialog, 1, 2);
    auto* cameraAspects = Control<QComboBox>(dialog, 1167);
    ASSERT_EQ(cameraAspects->count(), 5);
    EXPECT_EQ(cameraAspects->itemText(0), QStringLiteral(" 2:1"));
    EXPECT_EQ(cameraAspects->itemData(0).toInt(), 5);
    EXPECT_EQ(cameraAspects->itemText(1), LoadString(55206));
    EXPECT_EQ(cameraAspects->itemData(1).toInt(), 1);
    auto* contentAspects = Control<QComboBox>(dialog, 1168);
    ASSERT_EQ(contentAspects->count(), 4);
    EXPECT_EQ(contentAspects->itemText(3), LoadString(55209));
    EXPECT_EQ(contentAspects->itemData(3).toInt(), 4);
    SaveScreenshot(&dialog, "options_calibration_manual");
    SelectNode(dialog, 1, 3);
    EXPECT_EQ(dialog.PageIndex(), 10) << "Calibration > Multi client";
    SaveScreenshot(&dialog, "options_calibration_multi_client");
    SelectNode(dialog, 0, 1);
    SaveScreenshot(&dialog, "options_program_output");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 2), Qt::LeftButton);
  });
}

TEST(AppOptionsDialog, CommonPageFilesAndProfiles) {
  for (const int profile : {2, 0}) {
    StartConfig config;
    CLW_MDLG_AppOptions dialog(&config.program, &config.args, profile, nullptr);
    RunOptions(dialog, [&] {
      const SLWStartConfig& copy = dialog.SettingsCopy();
      QLineEdit* startup = Control<QLineEdit>(dialog, 1196);
      struct Case {
        const char* typed;
        const char* stored;
      } names[] = {{"show", "show.lws"}, {"Other.LWS", "Other.LWS"}, {"", "_Startup.lws"}};
      for (const Case& c : names) {
        Type(startup, QString::fromLatin1(c.typed));
        EXPECT_EQ(QString::fromUtf16(copy.strStartupCalibFile), QString::fromLatin1(c.stored));
        EXPECT_EQ(startup->text(), QString::fromLatin1(c.stored));
      }
      QLineEdit* prefix = Control<QLineEdit>(dialog, 1188);
      auto* sources = Control<QComboBox>(dialog, 1197);
      auto* regions = Control<QComboBox>(dialog, 1201);
      EXPECT_EQ(prefix->isEnabled(), profile == 2);
      EXPECT_EQ(sources->isEnabled(), profile == 2);
      EXPECT_EQ(sources->count(), profile == 2 ? 3 : 2);
      EXPECT_EQ(regions->count(), profile == 2 ? 3 : 2);
      if (profile == 2) {
        Type(prefix, QString());
        EXPECT_EQ(prefix->text(), QStringLiteral("_Startup"));
        sources->setCurrentIndex(2);
        EXPECT_EQ(copy.tPreferedInDevClass, 2);
        SaveScreenshot(&dialog, "options_program_common_file_player");
      }
      // A test pattern that does not exist is refused; one that exists is taken; Clear empties.
      QLineEdit* pattern = Control<QLineEdit>(dialog, 1198);
      Type(pattern, QStringLiteral("/nowhere/pattern.png"));
      EXPECT_EQ(pattern->text(), QString());
      const QString existing = QString::fromStdString(config.path);
      Type(pattern, existing);
      EXPECT_EQ(QString::fromUtf16(copy.strTestPatternFile), existing);
      auto* clear = Control<QPushButton>(dialog, 1200);
      EXPECT_TRUE(clear->isEnabled());
      Type(pattern, QString());
      EXPECT_EQ(pattern->text(), existing) << "only Clear empties it";
      QTest::mouseClick(clear, Qt::LeftButton);
      EXPECT_EQ(copy.strTestPatternFile[0], 0);
      EXPECT_FALSE(clear->isEnabled());
      QTest::mouseClick(FindControl<QPushButton>(&dialog, 2), Qt::LeftButton);
    });
  }
}

TEST(AppOptionsDialog, FilePageAndCameraFlags) {
  StartConfig config([](SLWStartConfig& s) {
    s.bSaveCompressed = 1;
    s.calibGeomScanSize = 25;
  });
  CLW_MDLG_AppOptions dialog(&config.program, &config.args, 0, nullptr);
  int notices = 0;
  RunOptions(dialog, [&] {
    SelectNode(dialog, 0, 2);
    auto* compressed = Control<QCheckBox>(dialog, 1359);
    auto* level = Control<QSlider>(dialog, 1360);
    EXPECT_TRUE(level->isEnabled());
    EXPECT_EQ(level->value(), 6);
    SaveScreenshot(&dialog, "options_program_file");
    ClickBox(compressed);
    EXPECT_FALSE(level->isEnabled()) << "the level follows the box at once";
    EXPECT_EQ(dialog.SettingsCopy().compressLevel, 6);
    EXPECT_FALSE(dialog.RestartNeeded()) << "file options take effect without a restart";

    SelectNode(dialog, 1, 1);
    auto* scan = Control<QComboBox>(dialog, 1106);
    ASSERT_EQ(scan->count(), 11);
    EXPECT_EQ(scan->currentText(), QStringLiteral("2.5"));
    scan->setCurrentIndex(2);
    EXPECT_EQ(dialog.SettingsCopy().calibGeomScanSize, 12);
    EXPECT_EQ(scan->count(), 11) << "the added item stays";
    // "calculate display pose" twice: one change of the field, the bit as it was.
    const int32_t before = dialog.SettingsCopy().fCalibParam;
    const uint32_t changedBefore = dialog.SettingsCopy().fCalibrationChanged;
    auto* pose = Control<QCheckBox>(dialog, 1112);
    ClickBox(pose);
    ClickBox(pose);
    EXPECT_EQ(dialog.SettingsCopy().fCalibParam, before);
    EXPECT_EQ(dialog.SettingsCopy().fCalibrationChanged, changedBefore | 0x4);
    notices = 1;
    SelectNode(dialog, 1, 0);
    SaveScreenshot(&dialog, "options_calibration_common");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, 2), Qt::LeftButton);
  });
  EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace lumadesk
