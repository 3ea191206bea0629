// The camera picture of the steps in a real window: whole and letter-boxed with button-face bars
// while the cursor is away (none for a picture of the rectangle's own aspect), a loupe twice
// enlarged that follows the cursor over it, and nothing drawn for a picture block that is
// missing, of no image size or shorter than its header says.
#include <gtest/gtest.h>

#include <QCursor>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/frame/calib_dialog.h"

namespace lumadesk {
namespace {

using testing_support::WaitUntil;

// Picture pixel (x, y): red the low byte of x, blue its high bits, green y.
uint32_t Code(int x, int y) {
  return static_cast<uint32_t>(((x & 0xFF) << 16) | ((y & 0xFF) << 8) | (x >> 8));
}
QPoint Decode(QRgb c) {
  return {qRed(c) | (qBlue(c) << 8), qGreen(c)};
}

class PictureDialog : public CCalibDialog {
 public:
  PictureDialog() : CCalibDialog(nullptr, 55126, nullptr) { resize(400, 300); }
};

class CameraImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::LoadTestCore());
    dialog.move(40, 40);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  // Puts the cursor at p of the dialog (outside it for a point off its client area).
  void CursorAt(QPoint p) {
    const QPoint global = dialog.mapToGlobal(p);
    QCursor::setPos(global);
    ASSERT_TRUE(WaitUntil([&] { return QCursor::pos() == global; }, 10000));
  }
  // Draws block's picture into target of a canvas of the dialog's size filled with magenta.
  int Draw(const SLWUMA_GUICtrlData& block, const QRect& target) {
    canvas = QImage(dialog.size(), QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    uint32_t available = 0;
    const uint8_t* bits = block.GetImageBits(&available);
    return dialog.DrawCameraImage(&painter, block.GetImageHeader(), bits, available, target);
  }
  QRgb At(int x, int y) const { return canvas.pixel(x, y); }

  PictureDialog dialog;
  SLWUMA_GUICtrlDataT block{5};
  QImage canvas;
};

TEST_F(CameraImage, TheWholePictureIsLetterBoxedBetweenButtonFaceBars) {
  const QRgb face = dialog.palette().color(QPalette::Button).rgb();
  struct Case {
    int bits;
    bool topDown;
    QRect target;
    bool bars;
  };
  // A 4:3 picture in a wider rectangle, in one of its own aspect, in every depth and row order.
  const Case cases[] = {
      {24, true, QRect(10, 10, 200, 100), true},  {24, false, QRect(10, 10, 200, 100), true},
      {32, true, QRect(10, 10, 200, 100), true},  {8, false, QRect(10, 10, 200, 100), true},
      {24, true, QRect(20, 20, 160, 120), false},
  };
  CursorAt(QPoint(-20, -20));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, top-down " << c.topDown);
    ASSERT_TRUE(testing_support::FillPictureBlock(block, 64, 48, c.bits, c.topDown, Code));
    ASSERT_EQ(Draw(block, c.target), 1);
    const QRect t = c.target;
    if (c.bars) {
      // 4:3 of the height: 133 pixels wide, centred.
      const int w = t.height() * 4 / 3, left = t.left() + (t.width() - w) / 2;
      EXPECT_EQ(At(t.left(), t.top()), face);
      EXPECT_EQ(At(left - 1, t.center().y()), face);
      EXPECT_EQ(At(left + w + 1, t.center().y()), face);
      EXPECT_EQ(At(t.right(), t.bottom()), face);
      if (c.bits != 8) {
        EXPECT_EQ(Decode(At(left + 1, t.top())), QPoint(0, 0)) << "the picture's first row on top";
        EXPECT_EQ(Decode(At(left + w - 1, t.bottom())), QPoint(63, 47));
      } else {
        EXPECT_EQ(qGreen(At(left + 1, t.bottom())), 47);
      }
    } else {
      EXPECT_EQ(Decode(At(t.left(), t.top())), QPoint(0, 0)) << "no bars";
      EXPECT_EQ(Decode(At(t.right(), t.bottom())), QPoint(63, 47));
    }
    EXPECT_EQ(At(t.left() - 1, t.top() - 1), qRgb(255, 0, 255)) << "nothing outside the target";
  }
  testing_support::SaveScreenshot(&dialog, "wizard_camera_picture");
}

TEST_F(CameraImage, TheLoupeShowsThePictureTwiceEnlargedAroundTheCursor) {
  const QRect target(10, 10, 200, 100);  // loupe source 100 x 50
  struct Case {
    QPoint cursor;
    bool topDown;
    QPoint firstShown;  // the picture pixel at the target's corner
  };
  const Case cases[] = {
      // The left edge and the left quarter show the picture from column 0; the right edge its
      // last 100 columns; near the top its first rows, in either row order.
      {QPoint(10, 12), true, QPoint(0, 0)},       {QPoint(60, 12), true, QPoint(0, 0)},
      {QPoint(209, 12), true, QPoint(300, 0)},    {QPoint(209, 12), false, QPoint(300, 0)},
      {QPoint(100, 109), true, QPoint(104, 250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.cursor.x() << "," << c.cursor.y());
    ASSERT_TRUE(testing_support::FillPictureBlock(block, 400, 300, 24, c.topDown, Code));
    CursorAt(c.cursor);
    ASSERT_EQ(Draw(block, target), 1);
    EXPECT_EQ(Decode(At(target.left(), target.top())), c.firstShown);
    EXPECT_EQ(Decode(At(target.left() + 3, target.top() + 3)), c.firstShown + QPoint(1, 1))
        << "two screen pixels per picture pixel";
  }
}

TEST_F(CameraImage, ABlockWithoutAWholePictureDrawsNothing) {
  CursorAt(QPoint(-20, -20));
  const QRect target(10, 10, 200, 100);
  ASSERT_TRUE(testing_support::FillPictureBlock(block, 64, 48, 24, true, Code));
  // No image size: the area keeps what was there.
  uint32_t size = 0;
  std::memcpy(block.workBuffer + 20, &size, 4);
  EXPECT_EQ(Draw(block, target), 0);
  EXPECT_EQ(At(target.center().x(), target.center().y()), qRgb(255, 0, 255));
  // Rows missing at the end, a header alone, a height the rows cannot hold, no pixels at all.
  const auto shortened = [&](uint32_t bytes) {
    EXPECT_TRUE(testing_support::FillPictureBlock(block, 64, 48, 24, true, Code));
    block.ResizeWork(bytes, false);
  };
  for (uint32_t bytes : {40u + 64 * 3 * 47, 44u, 43u}) {
    shortened(bytes);
    EXPECT_EQ(Draw(block, target), 0) << bytes;
  }
  ASSERT_TRUE(testing_support::FillPictureBlock(block, 64, 48, 24, true, Code));
  const int32_t huge = -(1 << 20);
  std::memcpy(block.workBuffer + 8, &huge, 4);
  EXPECT_EQ(Draw(block, target), 0);
  SLWUMA_GUICtrlDataT empty(5);
  EXPECT_EQ(Draw(empty, target), 0);
  EXPECT_EQ(At(target.center().x(), target.center().y()), qRgb(255, 0, 255));
  // An 8-bit picture whose palette leaves no pixels.
  ASSERT_TRUE(testing_support::FillPictureBlock(block, 64, 48, 8, true, Code));
  block.ResizeWork(1064, false);
  EXPECT_EQ(block.GetImageBits(), nullptr);
  EXPECT_NE(block.GetImageHeader(), nullptr);
  EXPECT_EQ(Draw(block, target), 0);
  // An empty target.
  ASSERT_TRUE(testing_support::FillPictureBlock(block, 64, 48, 24, true, Code));
  EXPECT_EQ(Draw(block, QRect(10, 10, 0, 0)), 0);
}

}  // namespace
}  // namespace lumadesk
