// The camera stencil control in a real window, driven with the mouse and the keyboard: its tools
// (exclusive drawing tools, toggled overlays, Shift swapping lines and freehand), a closed
// polyline filled and exported as the core's 8-bit mask, a drag far outside the control, the
// mask block's layout, a mask from the core and mask files taken in and refused, and the
// picture letter-boxed with the tool column, the inverted stencil and the overlays.
#include "desk/canvas/camera_stencil_ctrl.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

uint32_t Grey(int x, int y) {
  return static_cast<uint32_t>(0x404040 + ((x + y) % 2) * 0x101010);
}

class StencilControl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::LoadTestCore());
    ASSERT_TRUE(testing_support::FillPictureBlock(picture, 64, 48, 24, true, Grey));
    control.resize(300, 200);
    control.SetCameraImage(picture.workBuffer, picture.workSize);
    control.SetEditing(true);
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    SLWUMA_GUICtrlDataT empty(5, true);
    ASSERT_EQ(control.AttachStencil(empty), 1);
  }
  // Clicks a tool button and waits for its command, which the button posts.
  void Tool(int index, int expectState = 1) {
    QTest::mouseClick(&control, Qt::LeftButton, {},
                      CCameraStencilCtrl::ToolButtonRect(index).center());
    ASSERT_TRUE(WaitUntil([&] { return control.ToolState(index) == expectState; }, kWaitMs))
        << "tool " << index;
  }
  std::vector<int> States() const {
    std::vector<int> s;
    for (int i = 0; i < CCameraStencilCtrl::kToolCount; ++i) s.push_back(control.ToolState(i));
    return s;
  }
  // The mask at w x h, row r column c (255 free, 0 painted).
  uint8_t MaskAt(const SLWUMA_GUICtrlData& mask, int w, int c, int r) const {
    const int stride = (w + 3) / 4 * 4;
    return mask.workBuffer[1064 + r * stride + c];
  }
  // A rectangle drawn as a closed line sequence, ended with the right button.
  void DrawRectangle(const QRect& r) {
    for (QPoint p : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(), r.topLeft()}) {
      QTest::mouseMove(&control, p);
      QTest::mouseClick(&control, Qt::LeftButton, {}, p);
    }
    QTest::mouseClick(&control, Qt::RightButton, {}, r.topLeft());
  }

  SLWUMA_GUICtrlDataT picture{5};
  CCameraStencilCtrl control;
};

TEST_F(StencilControl, ToolsAreExclusiveOverlaysToggleAndShiftSwapsLinesAndFreehand) {
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 0, 0, 0})) << "draw lines at first";
  Tool(4);
  Tool(5);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 0, 1, 1}));
  Tool(5, 0);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 0, 1, 0})) << "toggled off, nothing else";
  // Lines with the grid: Shift swaps to freehand, its release leaves the highest tool on.
  QTest::keyPress(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0, 0, 1, 0}));
  QTest::keyRelease(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 0, 1, 0}));
  Tool(0);
  QTest::keyPress(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  QTest::keyRelease(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  Tool(4);
  Tool(2);
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1, 0, 0, 0})) << "fill clears the overlays";
  QTest::keyPress(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{1, 0, 0, 0, 0, 0})) << "from fill to lines";
  QTest::keyRelease(&control, Qt::Key_Shift);
  EXPECT_EQ(States(), (std::vector<int>{0, 0, 1, 0, 0, 0})) << "back to fill";

  // The tool tip a second after the mouse rests on a button, gone when it moves on.
  QTest::mouseMove(&control, CCameraStencilCtrl::ToolButtonRect(3).center());
  ASSERT_TRUE(WaitUntil([&] { return control.HoverTool() == 3; }, kWaitMs));
  testing_support::SaveScreenshot(&control, "stencil_tool_tip");
  QTest::mouseMove(&control, QPoint(150, 100));
  EXPECT_TRUE(WaitUntil([&] { return control.HoverTool() == -1; }, kWaitMs));

  // Without editing the buttons do nothing.
  control.SetEditing(false);
  QTest::mouseClick(&control, Qt::LeftButton, {}, CCameraStencilCtrl::ToolButtonRect(4).center());
  QTest::qWait(50);
  EXPECT_EQ(control.ToolState(4), 0);
}

TEST_F(StencilControl, AClosedPolylineFilledIsExportedAsThePaintedPartOfTheMask) {
  SLWUMA_GUICtrlDataT mask(5);
  EXPECT_EQ(control.ExportMask(mask, 64, 48), 0) << "nothing painted yet";
  EXPECT_EQ(mask.workBuffer, nullptr) << "the block untouched";
  // The image area is the control right of the tool column; the engine's picture one pixel
  // larger on every side: 278 x 202 from (23, -1).
  EXPECT_EQ(control.ImageArea(), QRect(24, 0, 276, 200));
  DrawRectangle(QRect(QPoint(80, 50), QPoint(220, 150)));
  EXPECT_FALSE(control.Engine().IsDrawingPolyline()) << "the right button closed it";
  Tool(2);
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(150, 100));
  testing_support::SaveScreenshot(&control, "stencil_filled_rectangle");
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 32, 24), 0) << "inside painted";
  EXPECT_EQ(MaskAt(mask, 64, 2, 2), 255) << "outside free";
  EXPECT_EQ(MaskAt(mask, 64, 62, 45), 255);
  // Defill with a right click in fill mode frees it again.
  QTest::mouseClick(&control, Qt::RightButton, {}, QPoint(150, 100));
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 32, 24), 255);

  // The stroke of a freehand drag far outside the control ends at the engine's corner.
  Tool(1);
  QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(150, 100));
  QTest::mouseMove(&control, QPoint(5000, 4000));
  QTest::mouseMove(&control, QPoint(-3000, 9000));
  QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(-3000, 9000));
  // At the engine's own size, 278 x 202: its last row and column.
  ASSERT_EQ(control.ExportMask(mask, 278, 202), 1);
  EXPECT_EQ(MaskAt(mask, 278, 277, 201), 0) << "clamped to the bottom right";
  EXPECT_EQ(MaskAt(mask, 278, 0, 201), 0) << "then to the bottom left";
  EXPECT_EQ(MaskAt(mask, 278, 0, 0), 255);
}

TEST_F(StencilControl, TheMaskBlockIsAnEightBitTopDownBitmapOfTheAskedSize) {
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(40, 40));
  QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(120, 40));
  QTest::mouseClick(&control, Qt::RightButton, {}, QPoint(120, 40));
  SLWUMA_GUICtrlDataT mask(5);
  ASSERT_EQ(control.ExportMask(mask, 1021, 10), 1);
  EXPECT_EQ(mask.type, 5);
  EXPECT_EQ(mask.workSize, 11304u);
  int32_t words[11] = {};
  std::memcpy(words, mask.workBuffer, 40);
  EXPECT_EQ(words[0], 40);
  EXPECT_EQ(words[1], 1021);
  EXPECT_EQ(words[2], -10) << "top-down";
  EXPECT_EQ(words[3], 1 | (8 << 16)) << "one plane, 8 bits";
  EXPECT_EQ(words[4], 0);
  EXPECT_EQ(words[5], 10240) << "stride 1024";
  EXPECT_EQ(words[6], 5512);
  EXPECT_EQ(words[7], 5512);
  for (int i : {0, 1, 128, 255}) {
    const uint8_t* entry = mask.workBuffer + 40 + 4 * i;
    EXPECT_EQ(entry[0], i);
    EXPECT_EQ(entry[2], i);
    EXPECT_EQ(entry[3], 0);
  }
  for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}}) {
    SLWUMA_GUICtrlDataT bad(5);
    EXPECT_EQ(control.ExportMask(bad, w, h), -1) << w << "x" << h;
  }
}

TEST_F(StencilControl, AMaskFromTheCoreOrAFileIsTakenAndABadFileRefused) {
  // The core's mask: value 0 painted, the left half.
  SLWUMA_GUICtrlDataT core(5);
  ASSERT_TRUE(testing_support::FillPictureBlock(
      core, 64, 48, 8, true, [](int x, int) { return x < 32 ? 0u : 0xFFFFFFu; }));
  control.Engine().Release();
  ASSERT_EQ(control.AttachStencil(core), 1);
  SLWUMA_GUICtrlDataT mask(5);
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 5, 20), 0);
  EXPECT_EQ(MaskAt(mask, 64, 60, 20), 255);
  // A later picture of the same core keeps what is painted rather than the core's mask.
  SLWUMA_GUICtrlDataT none(5);
  ASSERT_TRUE(
      testing_support::FillPictureBlock(none, 64, 48, 8, true, [](int, int) { return 0u; }));
  ASSERT_EQ(control.AttachStencil(none), 1);
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 60, 20), 255);

  const std::string folder = testing_support::NewFolder("stencil-files");
  const std::string saved = folder + "/mask.bmp";
  ASSERT_EQ(control.SaveMask(saved), 1);
  const cv::Mat file = cv::imread(saved, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(file.type(), CV_8UC1) << "an 8-bit file";
  EXPECT_EQ(file.at<uint8_t>(100, 10), 255) << "255 where painted";
  EXPECT_EQ(file.at<uint8_t>(100, 270), 0);
  control.Engine().Release();
  ASSERT_EQ(control.AttachStencil(none), 1);
  ASSERT_EQ(control.LoadMask(saved, 0), 1);
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 5, 20), 0) << "loaded again";
  EXPECT_EQ(MaskAt(mask, 64, 60, 20), 255);

  // Too small, colour, not an image at all, missing.
  const std::string small = folder + "/small.bmp", colour = folder + "/colour.bmp",
                    text = folder + "/text.bmp";
  cv::imwrite(small, cv::Mat(15, 15, CV_8UC1, cv::Scalar(255)));
  cv::imwrite(colour, cv::Mat(48, 64, CV_8UC3, cv::Scalar(255, 255, 255)));
  std::FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  for (const std::string& bad : {small, colour, text, folder + "/missing.bmp"}) {
    EXPECT_EQ(control.LoadMask(bad, 0), 0) << bad;
  }
  ASSERT_EQ(control.ExportMask(mask, 64, 48), 1);
  EXPECT_EQ(MaskAt(mask, 64, 5, 20), 0) << "a refused file leaves the stencil";
}

TEST_F(StencilControl, ThePictureIsLetterBoxedUnderTheInvertedStencilAndTheOverlays) {
  const QColor bar(40, 40, 60), column(100, 110, 130);
  // A 4:3 picture in a 16:9 control: bars left and right.
  control.resize(320, 180);
  control.SetEditing(false);
  control.SetKeepAspect(true);
  ASSERT_TRUE(WaitUntil([&] { return control.ImageArea() == QRect(40, 0, 240, 180); }, kWaitMs));
  QImage shot = control.grab().toImage();
  EXPECT_EQ(shot.pixelColor(20, 90), bar);
  EXPECT_EQ(shot.pixelColor(300, 90), bar);
  EXPECT_GE(shot.pixelColor(160, 90).red(), 0x40) << "the picture between them";
  EXPECT_LE(shot.pixelColor(160, 90).red(), 0x50);
  // A 16:9 picture in a 4:3 control: bars above and below.
  ASSERT_TRUE(testing_support::FillPictureBlock(picture, 64, 36, 24, true, Grey));
  control.SetCameraImage(picture.workBuffer, picture.workSize);
  control.resize(240, 180);
  ASSERT_TRUE(WaitUntil(
      [&] { return control.ImageArea().width() == 240 && control.ImageArea().top() >= 22; },
      kWaitMs));
  shot = control.grab().toImage();
  EXPECT_EQ(shot.pixelColor(120, 10), bar);
  EXPECT_EQ(shot.pixelColor(120, 170), bar);

  // Editing: the tool column, the painted area inverted, both overlays' middle lines red.
  control.SetEditing(true);
  SLWUMA_GUICtrlDataT empty(5, true);
  ASSERT_EQ(control.AttachStencil(empty), 1);
  const QRect area = control.ImageArea();
  DrawRectangle(area.adjusted(20, 20, -20, -20));
  Tool(2);
  QTest::mouseClick(&control, Qt::LeftButton, {}, area.center() + QPoint(10, 10));
  Tool(4);
  Tool(5);
  shot = control.grab().toImage();
  testing_support::SaveScreenshot(&control, "stencil_overlays");
  EXPECT_EQ(shot.pixelColor(12, 170), column);
  const QColor inside = shot.pixelColor(area.center() + QPoint(10, 10));
  EXPECT_GT(inside.red(), 0xA0) << "painted shows inverted";
  const int iw = area.width() - 2, ih = area.height() - 2;
  EXPECT_EQ(shot.pixelColor(area.left() + iw / 2, area.top() + 5), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(area.left() + 5, area.top() + ih / 2), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(area.left() + iw / 4, area.top() + 5), QColor(255, 0, 0));
}

}  // namespace
}  // namespace lumadesk
