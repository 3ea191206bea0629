// The camera steps' pages in real windows, on blocks of their own bound to an interaction number
// the core does not have (every send is refused): the sliders' positions from the blocks' values
// by each step's rounding, a refused thickness shown as it was, the scan pattern's crop edits
// (raised to 0, stepped by the keys, Apply refused), the camera formats listed, and a mask file
// the camera step cannot take refused with its message.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "desk/canvas/camera_stencil_ctrl.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/wizard_test_support.h"
#include "desk/wizards/single/calib_step3.h"
#include "desk/wizards/single/calib_step4.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

constexpr int32_t kNoInteraction = 4000;
constexpr int kWaitMs = 10000;

void SetWords(SLWUMA_GUICtrlData& block, std::initializer_list<int32_t> words) {
  uint32_t i = 0;
  for (int32_t w : words) SetInitWord(block, i++, w);
}

// A slider block: minimum, maximum, tick step, -, position; its value as a fraction.
void SliderBlock(SLWUMA_GUICtrlData& block, int32_t minimum, int32_t maximum, float value) {
  SetWords(block, {minimum, maximum, 1, 0, 0, 0});
  ASSERT_EQ(block.ResizeWork(4, true), 1);
  std::memcpy(block.workBuffer, &value, 4);
}

// A step of type Step bound to no interaction of the core, shown.
template <typename Step>
struct Page {
  LWProgressControl session;
  std::unique_ptr<Step> step;
  explicit Page(int32_t type, bool unattended = false) {
    session.interactionId = kNoInteraction + 1;
    session.words[LWProgressControl::kUnattended] = unattended ? 1 : 0;
    step = std::make_unique<Step>(&session, SLWInteractMsg{kNoInteraction, 0, type}, nullptr);
    EXPECT_EQ(step->InitResult(), 3) << "the core has no such interaction";
    step->stepCtrl.interactionId = kNoInteraction;
  }
  ~Page() {
    step->stepCtrl.interactionId = -1;
    session.interactionId = -1;
  }
  void Show() {
    step->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(step.get()));
    step->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(step.get()));
  }
  template <typename W>
  W* Find(int id) {
    return step->template findChild<W*>(ControlName(id));
  }
  QString Text(int id) { return Find<QLabel>(id)->text(); }
};

TEST(CameraSteps, SliderPositionsFollowEachStepsRounding) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  {
    // Brightness: 50.5 rounds half away from zero.
    Page<CCalibStep4> page(17);
    SliderBlock(page.step->stepCtrl.Member(0), 0, 101, 0.5f);
    page.Show();
    EXPECT_EQ(page.Find<QSlider>(57077)->value(), 51);
    EXPECT_EQ(page.Text(57092), QStringLiteral("51"));
    EXPECT_EQ(InitBufferWord(page.step->stepCtrl.Member(0), 4), 51) << "written into the block";
    EXPECT_TRUE(page.Find<QPushButton>(57026)->isEnabled());
    EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());
    testing_support::SaveScreenshot(page.step.get(), "wizard_brightness_without_picture");
  }
  {
    // Noise filter: 2.5 shows 2, a fraction of 0.9999 or more the next number.
    Page<CCalibStep5> page(18);
    SliderBlock(page.step->stepCtrl.Member(1), 0, 10, 0.25f);
    SliderBlock(page.step->stepCtrl.Member(2), 0, 100000, 2.99995f / 100000);
    page.Show();
    EXPECT_EQ(page.Find<QSlider>(57077)->value(), 2);
    EXPECT_EQ(page.Find<QSlider>(57084)->value(), 3);
    EXPECT_EQ(page.Text(57092), QStringLiteral("2"));
    EXPECT_EQ(page.Text(57093), QStringLiteral("3"));
  }
  {
    // Scan pattern: 5 + 47.5 rounds down (its fraction is below 0.999); the value a tenth.
    Page<CCalibStep7> page(19);
    SLWUMA_GUICtrlData& block = page.step->stepCtrl.Member(0);
    const float half = 0.5f;
    int32_t bits = 0;
    std::memcpy(&bits, &half, 4);
    SetWords(block, {5, 100, 5, 0, 0, 0, 7, 0, bits, 12, 1, 2, 3, 4});
    page.Show();
    EXPECT_EQ(page.Find<QSlider>(57077)->value(), 52);
    EXPECT_EQ(page.Text(57092), QStringLiteral("5.2"));
    EXPECT_EQ(page.Text(57093), QStringLiteral("12"));
    EXPECT_EQ(page.Find<QLineEdit>(1076)->text(), QStringLiteral("3"));
    EXPECT_TRUE(page.Find<QPushButton>(kIdNext)->isEnabled());
    SetInitWord(block, 6, CCalibStep7::kCrop | CCalibStep7::kSecond);
    page.step->Refresh(0);
    EXPECT_FALSE(page.Find<QPushButton>(kIdNext)->isEnabled()) << "the size may not change";
    EXPECT_FALSE(page.Find<QSlider>(57077)->isEnabled());
    EXPECT_TRUE(page.Find<QSlider>(57084)->isEnabled());
  }
}

TEST(CameraSteps, ARefusedThicknessIsShownAsItWas) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibStep5> page(18);
  SliderBlock(page.step->stepCtrl.Member(1), 0, 10, 0.5f);
  SliderBlock(page.step->stepCtrl.Member(2), 0, 10, 0.3f);
  page.Show();
  auto* thickness = page.Find<QSlider>(57084);
  ASSERT_EQ(thickness->value(), 3);
  thickness->setFocus();
  // A key step is a move and its release: sent at once, refused, the old value back.
  QTest::keyClick(thickness, Qt::Key_Right);
  EXPECT_EQ(thickness->value(), 3);
  EXPECT_EQ(page.Text(57093), QStringLiteral("3"));
  EXPECT_FLOAT_EQ(*SliderValue(page.step->stepCtrl.Member(2)), 0.3f);
  // The threshold's refusal is not noticed: the slider keeps the user's value.
  auto* threshold = page.Find<QSlider>(57077);
  threshold->setFocus();
  QTest::keyClick(threshold, Qt::Key_Right);
  EXPECT_EQ(threshold->value(), 6);
  EXPECT_EQ(page.Text(57092), QStringLiteral("6"));
}

TEST(CameraSteps, CropEditsAreRaisedToZeroSteppedByKeysAndARefusedApplyShowsTheOldValues) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibStep7> page(19);
  SetWords(page.step->stepCtrl.Member(0),
           {0, 100, 10, 0, 0, 0, CCalibStep7::kCrop, 0, 0, 0, 10, 20, 30, 40});
  page.Show();
  auto* left = page.Find<QLineEdit>(1074);
  auto* top = page.Find<QLineEdit>(1075);
  auto* apply = page.Find<QPushButton>(1120);
  ASSERT_TRUE(left->isEnabled());
  EXPECT_FALSE(apply->isEnabled());
  left->setFocus();
  left->selectAll();
  QTest::keyClicks(left, QStringLiteral("-7"));
  EXPECT_TRUE(apply->isEnabled()) << "typing enables Apply";
  top->setFocus();  // left loses the focus
  EXPECT_EQ(left->text(), QStringLiteral("0"));
  EXPECT_EQ(page.step->rcCrop[0], 0);
  QTest::keyClick(top, Qt::Key_Up);
  EXPECT_EQ(top->text(), QStringLiteral("21"));
  EXPECT_EQ(page.step->rcCrop[1], 21) << "applied to the crop at once";
  QTest::keyClick(top, Qt::Key_Down);
  QTest::keyClick(top, Qt::Key_Down);
  EXPECT_EQ(page.step->rcCrop[1], 19);
  // Apply is refused: the block keeps its crop and the edits show it again.
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(InitBufferWord(page.step->stepCtrl.Member(0), 10), 10);
  EXPECT_EQ(InitBufferWord(page.step->stepCtrl.Member(0), 7), 0) << "the changed bit cleared";
  EXPECT_EQ(left->text(), QStringLiteral("10"));
  EXPECT_EQ(top->text(), QStringLiteral("20"));
}

TEST(CameraSteps, AnUnattendedOrEmptyStepTakesNoInput) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibStep4> unattended(17, true);
  SliderBlock(unattended.step->stepCtrl.Member(0), 0, 100, 0.5f);
  unattended.Show();
  for (int id : {57026, kIdNext, kIdBack, kIdCancel}) {
    EXPECT_FALSE(unattended.Find<QPushButton>(id)->isEnabled()) << id;
  }
  EXPECT_FALSE(unattended.Find<QSlider>(57077)->isEnabled());
  // A scan pattern block of another type: nothing to edit, Cancel stays.
  Page<CCalibStep7> empty(19);
  empty.step->stepCtrl.Member(0).type = 4;
  empty.Show();
  for (int id : {1120, kIdNext, kIdBack}) EXPECT_FALSE(empty.Find<QPushButton>(id)->isEnabled());
  EXPECT_TRUE(empty.Find<QPushButton>(kIdCancel)->isEnabled());
  empty.step->stepCtrl.Member(0).type = 61;
}

TEST(CameraSteps, TheCameraStepListsFormatsAndRefusesAMaskFileItCannotTake) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  Page<CCalibStep3> page(14);
  SLWUMA_GUICtrlData& state = page.step->stepCtrl.Member(1);
  SetInitWord(state, 0, 1);  // the camera is not ready
  SetInitWord(state, 35, CCalibStep3::kHasFormats | CCalibStep3::kHasOptions);
  SetInitWord(state, 50, 0);
  SetInitWord(state, 51, 1);
  SetInitWord(state, 52, 1);
  SetInitWord(state, 72, 2);
  ASSERT_EQ(state.ResizeWork(2 * 48, true), 1);
  const auto format = [&](int i, int32_t w, int32_t h, float fps, const char* name) {
    uint8_t* entry = state.workBuffer + 48 * i;
    std::memcpy(entry, &w, 4);
    std::memcpy(entry + 4, &h, 4);
    std::memcpy(entry + 12, &fps, 4);
    std::strncpy(reinterpret_cast<char*>(entry + 16), name, 31);
  };
  format(0, 640, 480, 30, "VGA");
  format(1, 1280, 720, 60, "720p");
  page.Show();
  auto* formats = page.Find<QComboBox>(57044);
  ASSERT_EQ(formats->count(), 2);
  EXPECT_EQ(formats->itemText(0), QStringLiteral(" VGA  [640x480]  30.00 Fps"));
  EXPECT_EQ(formats->itemText(1), QStringLiteral(" 720p  [1280x720]")) << "no frames per second";
  EXPECT_EQ(formats->currentIndex(), 1);
  // The camera is not ready: neither a format nor the options reach the command block.
  formats->setFocus();
  QTest::keyClick(formats, Qt::Key_Up);
  QTest::mouseClick(page.Find<QPushButton>(57026), Qt::LeftButton);
  EXPECT_EQ(InitBufferWord(page.step->stepCtrl.Member(2), 0), 0);

  // A mask file before the first picture, then one of 15 x 15 pixels.
  const std::string folder = testing_support::NewFolder("camera-step");
  const QString small = QString::fromStdString(folder + "/small.bmp");
  cv::imwrite(small.toStdString(), cv::Mat(15, 15, CV_8UC1, cv::Scalar(255)));
  const QString good = QString::fromStdString(folder + "/good.bmp");
  cv::imwrite(good.toStdString(), cv::Mat(40, 40, CV_8UC1, cv::Scalar(255)));
  EXPECT_EQ(page.step->LoadMaskFrom(good), 0) << "no picture yet";
  ASSERT_TRUE(testing_support::FillPictureBlock(page.step->stepCtrl.Member(0), 64, 48, 24, true,
                                                [](int, int) { return 0x808080u; }));
  page.step->UpdatePicture();
  EXPECT_TRUE(page.step->stencil->IsEditing());
  QString message;
  testing_support::OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (dialog == nullptr) return;
    dialog->selectFile(small);
    testing_support::AnswerNextBox(lwos::IDOK, &message);
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QTest::mouseClick(page.Find<QPushButton>(57029), Qt::LeftButton);
  EXPECT_EQ(message, QStringLiteral("Could not open mask file."));
  EXPECT_EQ(page.step->LoadMaskFrom(good), 1);
  testing_support::SaveScreenshot(page.step.get(), "wizard_camera_step_mask_loaded");
}

}  // namespace
}  // namespace lumadesk
