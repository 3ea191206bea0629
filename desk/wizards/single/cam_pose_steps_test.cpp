// The "Intrinsics and Poses" steps in real windows: what each task needs before Next, the first
// camera chosen by the step when none is, "Camera intrinsics" computed from a folder without a
// usable photograph (its message, then the question whether to abort), the intrinsic sets
// listed after "not used", and the pose and projector results shown or refused.
#include "desk/wizards/single/cam_pose_steps.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "desk/wizards/single/step_page_test_support.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

template <typename Step>
using Page = testing_support::StepPage<Step>;

// A type-6 list of names; selected names the entry marked (-1 none).
void FillList(SLWUMA_GUICtrlDataT& list, const std::vector<std::u16string>& names, int selected) {
  ASSERT_EQ(list.ResizeWork(static_cast<uint32_t>(names.size()) * SLWUMA_GUICtrlData::kListItemSize,
                            true),
            1);
  PutBufferInt(list.initBuffer, 4, static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    uint8_t* entry = list.GetListItem(static_cast<uint32_t>(i));
    PutBufferInt(entry, 0, static_cast<int>(i) == selected ? 1 : 0);
    PutBufferInt(entry, 4, static_cast<int32_t>(10 + i));
    std::memcpy(entry + 8, names[i].data(), names[i].size() * 2);
  }
}

void SetTask(Page<CCalibCamPoseDevSel>& page, int32_t task, int32_t first, int32_t count) {
  SLWUMA_GUICtrlDataT& block = page.Block(1);
  PutBufferInt(block.initBuffer, 0, task);
  PutBufferInt(block.initBuffer, 4, first);
  PutBufferInt(block.initBuffer, 8, count);
}

TEST(CamPoseDeviceStep, EnablesNextByWhatTheTaskNeeds) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  struct Case {
    int32_t task, markers;
    int camera, display;  // the entries marked in the lists
    bool next, displays;  // Next enabled, display list enabled
  };
  const Case cases[] = {
      {1, 0, 0, -1, true, false},  // automatic pose: a camera is enough
      {0, 0, 0, 1, false, true},   // manual pose without markers
      {0, 4, 0, 1, true, true},    // manual pose with four
      {2, 0, 0, 0, true, true},    // projector intrinsics
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "task " << c.task << " markers " << c.markers);
    Page<CCalibCamPoseDevSel> page(23);
    ASSERT_NO_FATAL_FAILURE(FillList(page.Block(0), {u"Virtual rig camera"}, c.camera));
    ASSERT_NO_FATAL_FAILURE(FillList(page.Block(2), {u"Display 1", u"Display 2"}, c.display));
    SetTask(page, c.task, 3, c.markers);
    ASSERT_NO_FATAL_FAILURE(page.Show());
    EXPECT_EQ(page.Find<QPushButton>(kIdNext)->isEnabled(), c.next);
    auto* displays = page.Find<QListWidget>(1703);
    EXPECT_EQ(displays->isEnabled(), c.displays);
    if (!c.displays) EXPECT_EQ(displays->count(), 0) << "emptied";
    EXPECT_EQ(page.Find<QLineEdit>(57165)->isEnabled(), c.task == 0);
    if (c.task == 0) EXPECT_EQ(page.Find<QLineEdit>(1705)->text(), QStringLiteral("3"));
    if (c.task == 0 && c.markers != 0) {
      testing_support::SaveScreenshot(page.step.get(), "wizard_cam_pose_devices");
    }
  }
}

TEST(CamPoseDeviceStep, ChoosesTheFirstCameraWhenNoneIsAndTakesMarkerEdits) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibCamPoseDevSel> page(23);
  ASSERT_NO_FATAL_FAILURE(FillList(page.Block(0), {u"A", u"B", u"C"}, -1));
  ASSERT_NO_FATAL_FAILURE(FillList(page.Block(2), {u"Display 1"}, 0));
  SetTask(page, 0, 1, 0);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  auto* cameras = page.Find<QListWidget>(1704);
  EXPECT_EQ(cameras->currentRow(), 0);
  EXPECT_EQ(BufferInt(page.Block(0).GetListItem(0), 0), 1) << "entry 0 marked";
  // The user picks "C": only it is marked.
  QTest::mouseClick(cameras->viewport(), Qt::LeftButton, {},
                    cameras->visualItemRect(cameras->item(2)).center());
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(BufferInt(page.Block(0).GetListItem(i), 0), i == 2);
  // "12abc" as the number of markers: 12, and Next can go.
  auto* count = page.Find<QLineEdit>(57165);
  page.step->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.step.get()));
  count->setFocus();
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("12abc"));
  // Taken when the edit loses the focus.
  page.Find<QLineEdit>(1705)->setFocus();
  EXPECT_EQ(BufferInt(page.Block(1).initBuffer, 8), 12);
  EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());
  EXPECT_FALSE(page.Find<QPushButton>(kIdBack)->isVisible()) << "no way back from the first";
}

// "Camera intrinsics": the lists and edits disabled and nothing sent; Next asks for a folder,
// computes from it (here one without a usable photograph: the failure's message) and then asks
// whether to abort; No keeps the step with the task chosen.
TEST(CamPoseDeviceStep, CameraIntrinsicsFromAFolderWithoutUsablePhotographs) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibCamPoseDevSel> page(23);
  ASSERT_NO_FATAL_FAILURE(FillList(page.Block(0), {u"Virtual rig camera"}, 0));
  ASSERT_NO_FATAL_FAILURE(FillList(page.Block(2), {u"Display 1"}, 0));
  SetTask(page, 1, 0, 0);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  auto* task = page.Find<QComboBox>(1702);
  task->setFocus();
  QTest::keyClick(task, Qt::Key_End);
  EXPECT_EQ(task->currentIndex(), 3);
  EXPECT_EQ(BufferInt(page.Block(1).initBuffer, 0), 1) << "nothing sent for it";
  for (int id : {1704, 1703}) EXPECT_FALSE(page.Find<QListWidget>(id)->isEnabled()) << id;
  for (int id : {1705, 57165}) EXPECT_FALSE(page.Find<QLineEdit>(id)->isEnabled()) << id;

  const QString folder = QString::fromStdString(testing_support::NewFolder("no-photographs"));
  QDir(folder).mkpath(QStringLiteral("9x6_25"));
  QFile text(folder + QStringLiteral("/9x6_25/notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no photograph");
  text.close();
  std::vector<QString> seen;
  bool asked = false;
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr) << "the folder dialog first";
    OnNextModal([&](QWidget* box) {
      seen.push_back(qobject_cast<QMessageBox*>(box) != nullptr
                         ? qobject_cast<QMessageBox*>(box)->text()
                         : QString());
      OnNextModal([&](QWidget* question) {
        asked = true;
        if (auto* no = question->findChild<QPushButton*>(ControlName(lwos::IDNO))) no->click();
      });
      if (auto* ok = box->findChild<QPushButton*>(ControlName(lwos::IDOK))) ok->click();
    });
    dialog->selectFile(folder);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  });
  QTest::mouseClick(page.Find<QPushButton>(kIdNext), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return asked; }, kWaitMs));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], QStringLiteral("Intrinsic camera calibration failed."));
  EXPECT_TRUE(page.step->isVisible()) << "No keeps the step";
  EXPECT_EQ(task->currentIndex(), 3);
}

// The intrinsic sets: "not used" first, then the core's names; a current name the list lacks
// selects "not used". A pose result without its valid flag empties the text and disables
// Finish; a valid one is shown.
TEST(CamPoseMeasureStep, ListsTheIntrinsicSetsAndShowsOnlyAValidPose) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibCamPoseMeasure> page(24);
  SLWUMA_GUICtrlDataT& sets = page.Block(2);
  ASSERT_GE(sets.initSize, 300u);
  const char* names[] = {"wide lens", "tele lens"};
  ASSERT_EQ(sets.ResizeWork(48 + 2 * 72, true), 1);
  PutBufferInt(sets.initBuffer, 288, 1);
  PutBufferInt(sets.initBuffer, 296, 2);
  PutBufferInt(sets.initBuffer, 200, 77);
  for (int i = 0; i < 2; ++i)
    std::strcpy(reinterpret_cast<char*>(sets.workBuffer + 48 + 72 * i), names[i]);
  std::strcpy(reinterpret_cast<char*>(sets.initBuffer + 216), "tele lens");
  ASSERT_NO_FATAL_FAILURE(page.Show());
  auto* box = page.Find<QComboBox>(1709);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), QStringLiteral("Intrinsic parameter not used"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("wide lens"));
  EXPECT_EQ(box->currentIndex(), 2) << "the current set";
  EXPECT_TRUE(page.Find<QPlainTextEdit>(1706)->toPlainText().isEmpty()) << "no valid pose";
  EXPECT_FALSE(page.Find<QPushButton>(kIdNext)->isEnabled());

  // The user chooses "wide lens": the selection request names it with the set's value.
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Up);
  const SLWUMA_GUICtrlDataT& request = page.Block(3);
  EXPECT_EQ(BufferInt(request.initBuffer, 0), 21);
  EXPECT_EQ(BufferInt(request.initBuffer, 4), 77);
  ASSERT_EQ(request.workSize, 72u);
  EXPECT_STREQ(reinterpret_cast<const char*>(request.workBuffer), "wide lens");

  // A valid pose.
  SLWUMA_GUICtrlDataT& pose = page.Block(1);
  PutBufferInt(pose.initBuffer, 0, 1);
  const double eye[] = {120.5, -40.25, 3000};
  std::memcpy(pose.initBuffer + 24, eye, sizeof eye);
  const double error = 0.00012345;
  std::memcpy(pose.initBuffer + 264, &error, 8);
  std::strcpy(reinterpret_cast<char*>(sets.initBuffer + 216), "missing");
  page.step->Refresh();
  const QString shown = page.Find<QPlainTextEdit>(1706)->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("eye point: (   120.50,   -40.25,  3000.00 )")))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("error: 0.00012345")));
  EXPECT_EQ(box->currentIndex(), 0) << "a name the list lacks";
  EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());
  testing_support::SaveScreenshot(page.step.get(), "wizard_cam_pose_measure");
}

TEST(CamPoseProjectorStep, ABusyComputationDisablesShowPatternAndAResultEnablesFinish) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibCamPoseProjector> page(25);
  SLWUMA_GUICtrlDataT& info = page.Block(1);
  ASSERT_GE(info.initSize, 128u);
  PutBufferInt(info.initBuffer, 0, 1);
  PutBufferInt(info.initBuffer, 4, 3);
  ASSERT_NO_FATAL_FAILURE(page.Show());
  auto* text = page.Find<QPlainTextEdit>(1706);
  EXPECT_EQ(text->toPlainText(), QStringLiteral("busy: YES\nvalid Pattern: 3\n"));
  EXPECT_FALSE(page.Find<QPushButton>(1710)->isEnabled());
  EXPECT_FALSE(page.Find<QPushButton>(kIdNext)->isEnabled()) << "no result yet";
  // Done: a 1920 x 1080 result.
  PutBufferInt(info.initBuffer, 0, 0);
  PutBufferInt(info.initBuffer, 72, 1920);
  PutBufferInt(info.initBuffer, 76, 1080);
  const float k[] = {2000.5f, 2001.25f, 960, 540};
  std::memcpy(info.initBuffer + 80, k, sizeof k);
  page.step->Refresh();
  EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Focal: fx= 2000.500 fy= 2001.250")));
  EXPECT_TRUE(page.Find<QPushButton>(1710)->isEnabled());
  EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());
  testing_support::SaveScreenshot(page.step.get(), "wizard_cam_pose_projector");
}

}  // namespace
}  // namespace lumadesk
