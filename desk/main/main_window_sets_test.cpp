// The main window's calibration-set files against a running core: saving under the set's
// extension, loading several files of which one is not a set, the caption that names what is
// loaded, the file operation that refuses a second one while it runs and runs a long load in the
// wait box, and the start-up file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "desk/dialogs/wait_dialog.h"
#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/string_table.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::NewFolder;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

// Answers every message box as it comes, with the button of answer, and keeps its text.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int answer) : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible() || box == last_) return;
      last_ = box;
      texts.push_back(box->text());
      if (auto* button = box->findChild<QAbstractButton*>(ControlName(answer_))) {
        button->click();
      } else {
        box->accept();
      }
    });
    timer_.start(20);
  }
  std::vector<QString> texts;

 private:
  QTimer timer_;
  int answer_;
  // Guarded: the next box may be made where the last one lived.
  QPointer<QMessageBox> last_;
};

using testing_support::CloseFrontend;
using testing_support::ShowUntilReady;

TEST(MainWindowSets, SavedSetsLoadBackAndTheCaptionNamesWhatIsLoaded) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  const QString folder = QString::fromStdString(NewFolder("sets"));
  BoxAnswerer no(lwos::IDNO);

  // A short name gets the extension; one that has it in capitals keeps its name.
  ASSERT_EQ(window.SaveCalibrationSet(folder + QStringLiteral("/hal"), true, 0), 1);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/hal.lws")));
  ASSERT_EQ(window.SaveCalibrationSet(folder + QStringLiteral("/WALL.LWS"), false, 0), 1);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/WALL.LWS")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/WALL.LWS.lws")));
  ASSERT_EQ(no.texts.size(), 1u) << "only the reported save tells the user";
  EXPECT_TRUE(no.texts[0].contains(folder + QStringLiteral("/hal.lws")));
  char16_t last[260] = {};
  ASSERT_EQ(ReadRegistryString(QLatin1String(kLumadeskRegistryKey), QStringLiteral("LastLWSDir"),
                               last, 260),
            1);
  EXPECT_EQ(QString::fromUtf16(last), folder + QStringLiteral("/WALL.LWS"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zudarozozu - WALL.LWS"));

  // Three files, one of them no set: two are kept, the user is asked once.
  std::ofstream((folder + QStringLiteral("/broken.lws")).toStdString()) << "not a set";
  const QStringList files = {folder + QStringLiteral("/hal.lws"),
                             folder + QStringLiteral("/broken.lws"),
                             folder + QStringLiteral("/WALL.LWS")};
  EXPECT_EQ(window.LoadCalibrationSets(files, 0), 2);
  ASSERT_EQ(no.texts.size(), 2u);
  EXPECT_EQ(no.texts[1], LoadString(1076));
  EXPECT_EQ(window.LoadedSets(), (QStringList{files[0], files[2]}));
  EXPECT_EQ(window.LoadedSetRecords().size(), 3u) << "every file tried is recorded";
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zudarozozu - ..."));
  EXPECT_EQ(window.UnservedCommands(), std::vector<int>{}) << "No: no information dialog";

  // A file operation refuses a second while it runs, and ends with its steps.
  ASSERT_EQ(
      window.BeginFileOperation(CLumacoreClientDlg::kFileSave, {folder + QStringLiteral("/third")}),
      1);
  EXPECT_EQ(window.BeginFileOperation(CLumacoreClientDlg::kFileLoad, files), 0);
  ASSERT_TRUE(WaitUntil([&] { return window.PendingFileOperation() == 0; }, kWaitMs));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/third.lws")));
  EXPECT_EQ(window.LoadedSets(), QStringList{folder + QStringLiteral("/third.lws")});

  CloseFrontend(window);
}

// Notes what the wait box shows when it is first painted, before its paint starts the step.
class WaitBoxWatch : public QObject {
 public:
  explicit WaitBoxWatch(const CLumacoreClientDlg& window) : window_(window) {
    qApp->installEventFilter(this);
  }
  ~WaitBoxWatch() override { qApp->removeEventFilter(this); }
  int paints = 0;
  int recordsAtFirstPaint = -1;
  bool marquee = false, abortHidden = false;
  QString text;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<CLW_MDLG_Wait*>(watched);
    if (box == nullptr || event->type() != QEvent::Paint) return false;
    if (paints++ == 0) {
      recordsAtFirstPaint = static_cast<int>(window_.LoadedSetRecords().size());
      auto* bar = box->findChild<QProgressBar*>(ControlName(1000));
      marquee = bar != nullptr && bar->isVisible() && bar->maximum() == 0;
      auto* abort = box->findChild<QPushButton*>(ControlName(1001));
      abortHidden = abort != nullptr && !abort->isVisible();
      if (auto* label = box->findChild<QLabel*>(ControlName(501))) text = label->text();
    }
    return false;
  }

 private:
  const CLumacoreClientDlg& window_;
};

// A set file of one display's calibration whose warp grid has points points, in the core's file
// form: the XML text as UTF-16 without byte-order mark, the grid as one raw block (52 bytes a
// point), the end record.
std::string LargeSetFile(uint64_t points) {
  const uint64_t size = points * 52;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(size));
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<orvane><lumacore>"
      "<settings version=\"3.3.1\" build=\"6231\"/><common/><DisplayAdapter/>"
      "<CalibSet no=\"0\" compoundID=\"-1\" superCompoundID=\"-1\" nScatterCalibs=\"0\">"
      "<PrjInfo uidStr=\"MONITOR\\LARGE01\" resID=\"0\" rDimW=\"1920\" rDimH=\"1080\"/>"
      "<MethDesc tCorrColor=\"3\" fExtCalib=\"0\"/>"
      "<EdgeBlend bAvailable=\"0\" plateau=\"1\" gradient=\"0\" gamma=\"2\"/>"
      "<VCDef qPoints=\"" +
      std::to_string(points) + "\"><data binOffset=\"00000000000000000000\" binSize=\"" + digits +
      "\" bCompressed=\"0\"/></VCDef></CalibSet></lumacore></orvane>\r\n";
  std::string bytes;
  bytes.reserve(text.size() * 2 + size + 36);
  for (char c : text) bytes.append({c, '\0'});
  // The grid's points: each a position on the display and a weight, as a stored grid holds them.
  std::string point(52, '\0');
  const float one = 1.0f;
  std::memcpy(point.data() + 8, &one, 4);
  for (uint64_t i = 0; i < points; ++i) bytes += point;
  bytes.append(32, '\0');
  bytes.append({'\x01', '\0', '\0', '\0'});
  return bytes;
}

// A long load from the main window runs inside the wait box: the box is on screen (a marquee, no
// Abort) before the core is asked for the first set, stays up while the core reads a large set
// and the ones after it, and closes with the operation.
TEST(MainWindowSets, ALongLoadRunsInTheWaitBoxAndEndsIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  const QString folder = QString::fromStdString(NewFolder("long-load"));
  const QString saved = folder + QStringLiteral("/saved.lws");
  ASSERT_EQ(window.SaveCalibrationSet(saved, false, 0), 1);
  const QString large = folder + QStringLiteral("/large.lws");
  {
    // About 100 MB.
    std::ofstream out(large.toStdString(), std::ios::binary);
    out << LargeSetFile(2'000'000);
    ASSERT_TRUE(out.good());
  }
  const QStringList files = {large, saved};
  BoxAnswerer no(lwos::IDNO);
  WaitBoxWatch watch(window);
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(window.BeginFileOperation(CLumacoreClientDlg::kFileLoad, files), 1);
  EXPECT_EQ(window.BeginFileOperation(CLumacoreClientDlg::kFileLoad, files), 0)
      << "one operation at a time";
  ASSERT_TRUE(WaitUntil([&] { return window.PendingFileOperation() == 0; }, 120000));
  std::printf("the sets loaded in the wait box in %lld ms\n",
              static_cast<long long>(clock.elapsed()));
  EXPECT_GE(watch.paints, 1) << "the box was never shown";
  EXPECT_EQ(watch.recordsAtFirstPaint, 0) << "the load began before the box was on screen";
  EXPECT_TRUE(watch.marquee);
  EXPECT_TRUE(watch.abortHidden);
  EXPECT_EQ(watch.text, LoadString(135));
  ASSERT_EQ(window.LoadedSetRecords().size(), 2u) << "both files were tried in the box";
  for (const auto& record : window.LoadedSetRecords()) {
    SLWChangeSummary summary{};
    record->Summary(&summary);
    std::printf("%s: result %d, loaded %u of %u, problems 0x%x\n",
                record->path.toStdString().c_str(), record->result, summary.loaded,
                summary.count + summary.failed, summary.problems);
  }
  EXPECT_EQ(window.LoadedSetRecords()[0]->result, 1) << "the large set was read";
  EXPECT_EQ(window.HeldWindow(CLumacoreClientDlg::kHeldWait), nullptr) << "the box is closed";
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<CLW_MDLG_Wait*>(w) != nullptr && w->isVisible());
  }
  CloseFrontend(window);
}

// Answers the next file picker with path (accepted).
void PickNext(const QString& path, QString* title) {
  testing_support::OnNextModal([path, title](QWidget* widget) {
    auto* picker = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(picker, nullptr);
    *title = picker->windowTitle();
    picker->setDirectory(QFileInfo(path).absolutePath());
    picker->selectFile(path);
    // Once the picker is shown with its name field focused, selectFile leaves the field's text
    // (the suggested name) as it is: the name is typed into the field, as a user does.
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(picker)->accept();  // the picker's own accept takes the selection
  });
}

// The File menu's save and load commands: the picker's file is saved as a set and loaded back,
// and the caption names it.
TEST(MainWindowSets, TheFileMenusSaveAndLoadGoThroughTheirPickers) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  BoxAnswerer ok(lwos::IDOK);
  const QString path = QString::fromStdString(NewFolder("menu-sets")) + QStringLiteral("/wall.lws");
  QString title;
  PickNext(path, &title);
  ASSERT_EQ(window.OnCommand(kCommandSaveSettings), 1);
  EXPECT_EQ(title, LoadString(131));
  ASSERT_TRUE(WaitUntil([&] { return window.PendingFileOperation() == 0; }, kWaitMs));
  EXPECT_TRUE(QFile::exists(path));

  PickNext(path, &title);
  ASSERT_EQ(window.OnCommand(kCommandLoadSettings), 1);
  EXPECT_EQ(title, LoadString(111));
  ASSERT_TRUE(WaitUntil([&] { return window.PendingFileOperation() == 0; }, kWaitMs));
  EXPECT_EQ(window.LoadedSets(), QStringList{path});
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Zudarozozu - wall.lws"));
  CloseFrontend(window);
}

// A file that is no calibration set: the message, and the loaded sets, their records and the
// caption stay as they were.
TEST(MainWindowSets, ASetFileThatDoesNotLoadChangesNothing) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  const QString folder = QString::fromStdString(NewFolder("bad-sets"));
  BoxAnswerer no(lwos::IDNO);
  const QString good = folder + QStringLiteral("/good.lws");
  ASSERT_EQ(window.SaveCalibrationSet(good, false, 0), 1);
  const QStringList loaded = window.LoadedSets();
  const QString caption = window.windowTitle();
  const size_t boxes = no.texts.size();
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {{"text.lws", "not a set"}, {"empty.lws", {}}, {"cut.lws", {}}};
  QFile whole(good);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  const QByteArray set = whole.readAll();
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const QString path = folder + QLatin1Char('/') + QLatin1String(f.name);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The cut file is a saved set missing its second half.
    out.write(std::string_view(f.name) == "cut.lws" ? set.left(set.size() / 2) : f.bytes);
    out.close();
    EXPECT_EQ(window.LoadCalibrationSets({path}, 0), 0);
    ASSERT_GT(no.texts.size(), boxes) << "the user is told";
    EXPECT_EQ(no.texts.back(), LoadString(1076));
    EXPECT_EQ(window.LoadedSets(), loaded);
    EXPECT_EQ(window.windowTitle(), caption);
  }
  EXPECT_EQ(window.LoadCalibrationSets({good}, 0), 1) << "the sets loaded before still load";
  CloseFrontend(window);
}

// The start-up file is saved as a set under its name in the data folder and deleted again; an
// emergency load opens the common information whatever happened.
TEST(MainWindowSets, TheStartupFileIsSavedAndClearedAndAnEmergencyLoadShowsTheInformation) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithStartupFile(u"_Startup.lws");
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  BoxAnswerer ok(lwos::IDOK);
  ASSERT_EQ(window.OnCommand(kCommandActivateAutoload), 1);
  // The save starts when the core takes it: no operation pending may still be before it.
  ASSERT_TRUE(WaitUntil(
      [&] { return window.PendingFileOperation() == 0 && !window.LoadedSets().empty(); }, kWaitMs));
  ASSERT_EQ(window.LoadedSets().size(), 1);
  const QString startup = window.LoadedSets().front();
  EXPECT_TRUE(startup.endsWith(QStringLiteral("/_Startup.lws")));
  EXPECT_TRUE(QFile::exists(startup));
  ASSERT_FALSE(ok.texts.empty());
  EXPECT_EQ(ok.texts.back(), LoadString(123));

  // The information comes up by itself after the load: the file's row, the core's calibrations.
  bool shown = false;
  QTimer infoWatch;
  QObject::connect(&infoWatch, &QTimer::timeout, [&] {
    QWidget* info = QApplication::activeModalWidget();
    if (info == nullptr || info->objectName() != ControlName(191) || !info->isVisible()) return;
    infoWatch.stop();
    auto* files = FindControl<QTableWidget>(info, 1348);
    auto* calibrations = FindControl<QTableWidget>(info, 1349);
    ASSERT_NE(files, nullptr);
    EXPECT_GE(files->rowCount(), 1);
    const int last = files->rowCount() - 1;
    EXPECT_EQ(files->item(last, 3)->text(), QStringLiteral("_Startup.lws"));
    EXPECT_EQ(files->item(last, 1)->text(), QStringLiteral("OK"));
    EXPECT_GE(calibrations->rowCount(), 1) << "the core holds the set's calibrations";
    SaveScreenshot(info, "calib_info_common_after_load");
    shown = true;
    FindControl<QPushButton>(info, 1)->click();
  });
  infoWatch.start(20);
  EXPECT_EQ(window.LoadCalibrationSets({startup}, 0x200), 1);
  EXPECT_TRUE(WaitUntil([&] { return shown; }, kWaitMs));

  ASSERT_EQ(window.DeactivateAutoload(), 1);
  EXPECT_FALSE(QFile::exists(startup));
  EXPECT_EQ(ok.texts.back(), LoadString(138));
  EXPECT_EQ(window.DeactivateAutoload(), 0) << "nothing left to clear";

  CloseFrontend(window);
}

// The set's stored binary blocks as its text marks them: how many are compressed and how many
// raw (an empty block is stored as neither).
std::pair<int, int> CompressedBlocks(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QString text =
      QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  const qsizetype end = text.indexOf(QStringLiteral("</orvane>"));
  const QString head = text.left(end < 0 ? text.size() : end);
  static const QRegularExpression block(
      QStringLiteral("binSize=\"(\\d+)\" bCompressed=\"([01])\""));
  std::pair<int, int> counts{0, 0};
  for (auto match = block.globalMatch(head); match.hasNext();) {
    const QRegularExpressionMatch m = match.next();
    if (m.captured(1).toULongLong() == 0) continue;
    ++(m.captured(2) == QStringLiteral("1") ? counts.first : counts.second);
  }
  return counts;
}

// Save Settings stores the blocks compressed as the start configuration says: compressed when it
// names nothing, raw only when it asks for that.
TEST(MainWindowSets, SetsAreSavedWithTheStartConfigurationsCompression) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString folder = QString::fromStdString(NewFolder("compression"));
  for (const int32_t compressed : {-1, 0, 1}) {
    SCOPED_TRACE(compressed);
    MainWindowRun run;
    if (compressed >= 0) {
      run.app.m_startupSettings.bSaveCompressed = compressed;
      run.app.m_startupSettings.fXmlFileSet |= 0x1;
    }
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
    const QString path = folder + QStringLiteral("/set%1.lws").arg(compressed + 1);
    ASSERT_EQ(window.SaveCalibrationSet(path, false, 0), 1);
    const auto [packed, raw] = CompressedBlocks(path);
    ASSERT_GT(packed + raw, 0) << "the set holds blocks";
    if (compressed == 0) {
      EXPECT_EQ(packed, 0);
    } else {
      EXPECT_EQ(raw, 0);
    }
    CloseFrontend(window);
  }
}

// The start-up set is loaded when the core reports its core process: the command line's once
// (its switch cleared), else the start configuration's when it is there.
TEST(MainWindowSets, TheStartupSetIsLoadedAtTheCoreProcess) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString set =
      QString::fromStdString(NewFolder("startup-sets")) + QStringLiteral("/hall.lws");
  {
    MainWindowRun run;
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
    ASSERT_EQ(window.SaveCalibrationSet(set, false, 0), 1);
    CloseFrontend(window);
  }
  BoxAnswerer no(lwos::IDNO);
  const std::u16string path = set.toStdU16String();
  const struct {
    const char* name;
    std::vector<std::u16string> args;
    std::u16string startupFile;
    QStringList loaded;
  } cases[] = {
      {"the start configuration's file", {}, path, {set}},
      {"the command line's file before the start configuration's",
       {u"/L:" + path},
       u"missing_startup.lws",
       {set}},
      {"a start-up file that is not there", {}, u"missing_startup.lws", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowRun run(c.args);
    run.WithStartupFile(c.startupFile);
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
    EXPECT_EQ(window.LoadedSets(), c.loaded);
    EXPECT_EQ(run.app.m_startArgs.fSwitches & LWCommandLine::kCalibSetFile, 0u)
        << "the command line's set is loaded once";
    // A set of an earlier run loads with its presenter pipes dropped: the core's summary asks
    // the question (answered No); the set is loaded all the same.
    if (c.loaded.isEmpty()) EXPECT_TRUE(no.texts.empty()) << "nothing was tried";
    no.texts.clear();
    CloseFrontend(window);
  }
}

// The session and conversion commands before the core runs: the 3D-model treatment and the
// conversions say that their request failed, the intrinsics and poses session leaves it to its
// own reports.
TEST(MainWindowSets, TheSessionAndConversionCommandsReportARefusedRequest) {
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  const struct {
    int command;
    QString text;  // empty: no message
  } cases[] = {
      {kCommand3DModelTreatment, LoadString(15016)},
      {kCommandIntrinsicsAndPoses, QString()},
      {kCommandConversionTasks, QStringLiteral("Failed to set convertion request.")},
      {kCommandStackCompounds, QStringLiteral("Failed to set convertion request.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    QString shown;
    if (!c.text.isEmpty()) {
      testing_support::OnNextModal([&shown](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
      });
    }
    EXPECT_EQ(window.OnCommand(c.command), 1);
    EXPECT_EQ(shown, c.text);
  }
  EXPECT_EQ(window.UnservedCommands(), std::vector<int>{});
}

// A photograph of a chessboard of 7 x 9 squares of 30 units through a pinhole camera (focal
// length 600 px, 640 x 480), tilted and moved by the view's number.
void PhotographBoard(const std::string& path, int view) {
  constexpr int kSquare = 30, kCols = 7, kRows = 9, kMargin = 30;
  cv::Mat board((kRows * kSquare) + 2 * kMargin, (kCols * kSquare) + 2 * kMargin, CV_8UC1,
                cv::Scalar(235));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if ((r + c) % 2 != 0) continue;
      board(cv::Rect(kMargin + c * kSquare, kMargin + r * kSquare, kSquare, kSquare)) = 20;
    }
  }
  cv::Mat rotation;
  cv::Rodrigues(cv::Vec3d(0.35 * std::sin(view * 1.3), 0.35 * std::cos(view * 0.9), 0.0), rotation);
  const cv::Matx33d camera(600, 0, 320, 0, 600, 240, 0, 0, 1);
  // Board pixels to the board's plane centred on the board, then into the camera.
  const cv::Matx33d centre(1, 0, -board.cols / 2.0, 0, 1, -board.rows / 2.0, 0, 0, 1);
  const cv::Matx33d pose(rotation.at<double>(0, 0), rotation.at<double>(0, 1),
                         15.0 * std::sin(view * 2.1), rotation.at<double>(1, 0),
                         rotation.at<double>(1, 1), 10.0 * std::cos(view * 1.7),
                         rotation.at<double>(2, 0), rotation.at<double>(2, 1), 560.0 + 8 * view);
  cv::Mat photo;
  cv::warpPerspective(board, photo, cv::Mat(camera * pose * centre), cv::Size(640, 480),
                      cv::INTER_AREA, cv::BORDER_CONSTANT, cv::Scalar(128));
  cv::imwrite(path, photo);
}

// The camera intrinsics command: the folder the user picks is calibrated and the result shown,
// a folder without a usable snapshot gives the failure, a cancelled picker nothing.
TEST(MainWindowSets, TheCameraIntrinsicsCommandShowsTheResultOfThePickedFolder) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
  const QString folder = QString::fromStdString(NewFolder("intrinsics"));
  const QString camera = folder + QStringLiteral("/CamD");
  QDir().mkpath(camera + QStringLiteral("/9x7_30"));
  for (int i = 0; i < 12; ++i) {
    PhotographBoard((camera + QStringLiteral("/9x7_30/view%1.png").arg(i)).toStdString(), i);
  }
  const QString empty = folder + QStringLiteral("/CamE");
  QDir().mkpath(empty);
  const struct {
    QString picked;  // empty: the picker is cancelled
    QString shownStart;
  } cases[] = {
      {camera, QStringLiteral("Result of intrinsic camera caliration:\nName:CamD\nResolution: "
                              "640x480\nFocal length: ")},
      {empty, LoadString(57273)},
      {QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked.toStdString());
    QString title;
    QString shown;
    testing_support::OnNextModal([&](QWidget* widget) {
      auto* picker = qobject_cast<QFileDialog*>(widget);
      ASSERT_NE(picker, nullptr);
      title = picker->windowTitle();
      if (c.picked.isEmpty()) {
        picker->reject();
        return;
      }
      testing_support::OnNextModal([&shown](QWidget* box) {
        shown = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
      });
      picker->setDirectory(c.picked);
      picker->selectFile(c.picked);
      static_cast<QDialog*>(picker)->accept();  // the picker's own accept takes the selection
    });
    EXPECT_EQ(window.OnCommand(kCommandCameraIntrinsics), 1);
    EXPECT_EQ(title, QStringLiteral("Select directory with pattern snapshots:\n"));
    EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.toStdString();
    EXPECT_EQ(shown.isEmpty(), c.shownStart.isEmpty());
    // The figures are the camera the boards were photographed through.
    const QRegularExpressionMatch focal =
        QRegularExpression(QStringLiteral("Focal length: ([0-9.]+)x([0-9.]+)")).match(shown);
    if (c.picked == camera) {
      ASSERT_TRUE(focal.hasMatch());
      EXPECT_NEAR(focal.captured(1).toDouble(), 600.0, 3.0);
      EXPECT_NEAR(focal.captured(2).toDouble(), 600.0, 3.0);
    }
  }
  EXPECT_EQ(window.UnservedCommands(), std::vector<int>{});
  CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
