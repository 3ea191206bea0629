// The mask editor's shapes: the editing operations by their edge cases, the undo history with
// its bound, the outlines (cardinal splines between corners, the winding rule on
// self-intersecting outlines) and the rendered bitmap.
#include "desk/adjust/display_mask_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumadesk {
namespace {

SMaskShape Square(float a, float b, int32_t maskIn = 0, int32_t smooth = 0) {
  return SMaskShape{{{a, a, smooth}, {b, a, smooth}, {b, b, smooth}, {a, b, smooth}}, maskIn};
}

TEST(DisplayMaskShapes, AddAndDeleteShapesAsTheSelectionSays) {
  CDisplayMaskShapes mask;
  // An empty editor: the first shape is the black square 0.3..0.7, selected.
  mask.AddShape();
  ASSERT_EQ(mask.shapes.size(), 1u);
  EXPECT_EQ(mask.shapes[0], Square(0.3f, 0.7f));
  EXPECT_EQ(mask.selectedShape, 0);
  // Three shapes, the first selected: a new one goes second, with the old second's maskIn.
  mask.shapes = {Square(0.1f, 0.2f, 0), Square(0.3f, 0.4f, 1), Square(0.5f, 0.6f, 0)};
  mask.selectedShape = 0;
  mask.AddShape();
  ASSERT_EQ(mask.shapes.size(), 4u);
  EXPECT_EQ(mask.selectedShape, 1);
  EXPECT_EQ(mask.shapes[1], Square(0.3f, 0.7f, 1));
  EXPECT_EQ(mask.shapes[2], Square(0.3f, 0.4f, 1));
  // The last selected: appended with maskIn 0.
  mask.selectedShape = 3;
  mask.AddShape();
  EXPECT_EQ(mask.selectedShape, 4);
  EXPECT_EQ(mask.shapes[4].maskIn, 0);
  // Deleting the last moves the selection to the new last one.
  EXPECT_TRUE(mask.DeleteShape());
  EXPECT_EQ(mask.selectedShape, 3);
  mask.selectedShape = -1;
  EXPECT_FALSE(mask.DeleteShape());
  EXPECT_FALSE(mask.ToggleShapeMaskIn()) << "needs a selection";
  mask.selectedShape = 0;
  EXPECT_TRUE(mask.ToggleShapeMaskIn());
  EXPECT_EQ(mask.shapes[0].maskIn, 1);
  mask.shapes[0].maskIn = 7;  // anything but 1 is black, and toggles to white
  EXPECT_TRUE(mask.ToggleShapeMaskIn());
  EXPECT_EQ(mask.shapes[0].maskIn, 1);
}

TEST(DisplayMaskShapes, PointsAreAddedBetweenNeighboursAndAShapeOfTwoGoesWhole) {
  CDisplayMaskShapes mask;
  mask.shapes = {Square(0.2f, 0.6f)};
  mask.shapes[0].points[3].smooth = 1;
  mask.selectedShape = 0;
  // After the last point: the midpoint to the first, appended, with the last one's flag.
  mask.selectedPoint = 3;
  ASSERT_TRUE(mask.AddPoint());
  ASSERT_EQ(mask.shapes[0].points.size(), 5u);
  EXPECT_EQ(mask.shapes[0].points[4], (SMaskPoint{0.2f, 0.4f, 1}));
  EXPECT_EQ(mask.selectedPoint, 4);
  // Deleting the first point moves the selection to the last.
  mask.selectedPoint = 0;
  bool shapeGone = true;
  ASSERT_TRUE(mask.DeletePoint(&shapeGone));
  EXPECT_FALSE(shapeGone);
  EXPECT_EQ(mask.selectedPoint, 3);
  // A shape of two points goes whole.
  mask.shapes = {SMaskShape{{{0.1f, 0.1f, 0}, {0.5f, 0.5f, 0}}, 0}, Square(0.3f, 0.4f)};
  mask.selectedShape = 0;
  mask.selectedPoint = 1;
  ASSERT_TRUE(mask.DeletePoint(&shapeGone));
  EXPECT_TRUE(shapeGone);
  ASSERT_EQ(mask.shapes.size(), 1u);
  EXPECT_EQ(mask.shapes[0], Square(0.3f, 0.4f));
  // A shape of one point (a loaded document may bring one) has no editable point.
  mask.shapes = {SMaskShape{{{0.1f, 0.1f, 0}}, 0}};
  mask.selectedPoint = 0;
  EXPECT_FALSE(mask.HasEditablePoint());
  EXPECT_FALSE(mask.TogglePointSmooth());
  EXPECT_FALSE(mask.AddPoint());
}

TEST(DisplayMaskShapes, KeyMovesStayOnTheDisplay) {
  CDisplayMaskShapes mask;
  mask.shapes = {Square(0.0f, 0.5f)};
  mask.selectedShape = 0;
  mask.selectedPoint = 1;
  EXPECT_FALSE(mask.MovePoints(-0.1f, 0.0f, true)) << "two points would leave the display";
  EXPECT_TRUE(mask.MovePoints(-0.1f, 0.0f, false)) << "the selected point alone stays on it";
  EXPECT_FLOAT_EQ(mask.shapes[0].points[1].x, 0.4f);
  EXPECT_TRUE(mask.MovePoints(0.5f, 0.5f, true));
  EXPECT_FALSE(mask.MovePoints(0.0f, 0.01f, true));
}

TEST(DisplayMaskShapes, TheHistoryKeepsTheNewest256AndDropsRedoStatesOnANewEdit) {
  CDisplayMaskShapes mask;
  EXPECT_TRUE(mask.CommitSnapshot()) << "the start";
  EXPECT_FALSE(mask.IsUndoEnabled());
  EXPECT_FALSE(mask.CommitSnapshot()) << "nothing changed";
  for (int i = 1; i <= 256; ++i) {
    mask.shapes = {Square(0.001f * i, 0.9f)};
    ASSERT_TRUE(mask.CommitSnapshot());
  }
  // 257 commits: the oldest (empty) snapshot went.
  ASSERT_EQ(mask.history.size(), kMaskHistoryLimit);
  EXPECT_EQ(mask.history.front().shapes, std::vector<SMaskShape>{Square(0.001f * 1, 0.9f)});
  EXPECT_TRUE(mask.IsUndoEnabled());
  ASSERT_TRUE(mask.Undo());
  ASSERT_TRUE(mask.Undo());
  EXPECT_EQ(mask.shapes, std::vector<SMaskShape>{Square(0.001f * 254, 0.9f)});
  ASSERT_TRUE(mask.Redo());
  EXPECT_EQ(mask.shapes, std::vector<SMaskShape>{Square(0.001f * 255, 0.9f)});
  // A new edit after undoing drops the redo state.
  mask.shapes = {Square(0.5f, 0.6f)};
  ASSERT_TRUE(mask.CommitSnapshot());
  EXPECT_EQ(mask.historyPosition, -1);
  EXPECT_EQ(mask.history.size(), 256u);
  EXPECT_FALSE(mask.Redo());
  // Undo all the way: disabled at the oldest snapshot.
  while (mask.Undo()) {
  }
  EXPECT_EQ(mask.historyPosition, 0);
  EXPECT_FALSE(mask.IsUndoEnabled());
  EXPECT_EQ(mask.shapes, std::vector<SMaskShape>{Square(0.001f * 1, 0.9f)});
}

TEST(DisplayMaskShapes, TheSplineControlPointsFollowTheTension) {
  // Through (0,0), (30,0), (30,30): the middle segment's controls from its neighbours.
  QPainterPath path;
  path.moveTo(0, 0);
  AppendCardinalSpline(&path, {{0, 0}, {30, 0}, {30, 30}}, false, 0.5);
  ASSERT_EQ(path.elementCount(), 7);
  // Segment 0: P0 = P1 = (0,0) repeated: c1 = (0,0) + (30,0)/6, c2 = (30,0) - (30,30)/6.
  EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(5, 0));
  EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(25, -5));
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(30, 0));
  // Segment 1: c1 = (30,0) + (30,30)/6, c2 = (30,30) - (0,30)/6, P3 repeated.
  EXPECT_EQ(QPointF(path.elementAt(4)), QPointF(35, 5));
  EXPECT_EQ(QPointF(path.elementAt(5)), QPointF(30, 25));
}

TEST(DisplayMaskShapes, OutlinesAreCurvesPolygonsOrBothWithTheWindingRule) {
  const double w = 400, h = 200;
  // Only corners: the polygon itself.
  const QPainterPath square = BuildShapePath(Square(0.25f, 0.75f), w, h);
  EXPECT_EQ(square.fillRule(), Qt::WindingFill);
  EXPECT_EQ(square.boundingRect(), QRectF(100, 50, 200, 100));
  // Only smooth points: one closed curve through all of them, bulging beyond the square.
  const QPainterPath round = BuildShapePath(Square(0.25f, 0.75f, 0, 1), w, h);
  EXPECT_TRUE(round.contains(QPointF(200, 100)));
  EXPECT_TRUE(round.boundingRect().contains(QRectF(100, 50, 200, 100)));
  EXPECT_GT(round.boundingRect().width(), 200.5);
  for (const QPointF corner : {QPointF(100, 50), QPointF(300, 150)}) {
    // The curve passes through each point.
    const QRectF near(corner - QPointF(1, 1), QSizeF(2, 2));
    EXPECT_TRUE(round.intersects(near)) << corner.x() << "," << corner.y();
  }
  // A corner between smooth points: the curve runs from the corner around and back.
  SMaskShape mixed = Square(0.25f, 0.75f, 0, 1);
  mixed.points[0].smooth = 0;
  const QPainterPath bent = BuildShapePath(mixed, w, h);
  EXPECT_TRUE(bent.contains(QPointF(200, 100)));
  EXPECT_EQ(bent.elementAt(0).x, 100);
  // A self-intersecting pentagram: its centre is wound twice, and filled.
  SMaskShape star;
  for (int i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.points.push_back(SMaskPoint{static_cast<float>(0.5 + 0.4 * std::cos(a)),
                                     static_cast<float>(0.5 + 0.4 * std::sin(a)), 0});
  }
  const QPainterPath pentagram = BuildShapePath(star, 100, 100);
  EXPECT_TRUE(pentagram.contains(QPointF(50, 50))) << "the winding rule fills the centre";
  QPainterPath oddEven = pentagram;
  oddEven.setFillRule(Qt::OddEvenFill);
  EXPECT_FALSE(oddEven.contains(QPointF(50, 50)));
  // Fewer than two points draw nothing.
  EXPECT_TRUE(BuildShapePath(SMaskShape{{{0.5f, 0.5f, 0}}, 0}, w, h).isEmpty());
}

TEST(DisplayMaskShapes, TheBitmapIsWhiteWithTheShapesFilledInOrderAndHandlesOnlyWithTheOverlay) {
  QImage bitmap(100, 80, QImage::Format_RGB32);
  CDisplayMaskShapes mask;
  mask.shapes = {Square(0.2f, 0.8f, 0), Square(0.4f, 0.6f, 1)};
  mask.selectedShape = 1;
  mask.selectedPoint = 0;
  QPainterPath outline;
  RenderMaskBitmap(&bitmap, mask, false, QPointF(1, 1), &outline);
  const QRectF bounds = outline.boundingRect();
  EXPECT_NEAR(bounds.left(), 40, 1e-4);
  EXPECT_NEAR(bounds.top(), 32, 1e-4);
  EXPECT_NEAR(bounds.width(), 20, 1e-4);
  EXPECT_NEAR(bounds.height(), 16, 1e-4);
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const QPointF c(x + 0.5, y + 0.5);
      const bool inner = c.x() > 40 && c.x() < 60 && c.y() > 32 && c.y() < 48;
      const bool outer = c.x() > 20 && c.x() < 80 && c.y() > 16 && c.y() < 64;
      const QRgb expected = !outer || inner ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
      ASSERT_EQ(bitmap.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF) << x << "," << y;
    }
  }
  RenderMaskBitmap(&bitmap, mask, true, QPointF(1, 1), nullptr);
  // Each handle: 7 x 7 pixels from 3 left of and above its point, bordered red.
  EXPECT_EQ(bitmap.pixel(37, 32) & 0xFFFFFF, 0xFF0000u) << "the handle's red border";
  EXPECT_EQ(bitmap.pixel(40, 32) & 0xFFFFFF, qRgb(128, 128, 255) & 0xFFFFFF)
      << "the selected point's handle";
  EXPECT_EQ(bitmap.pixel(60, 32) & 0xFFFFFF, qRgb(0, 180, 0) & 0xFFFFFF);
  EXPECT_EQ(bitmap.pixel(50, 32) & 0xFFFFFF, 0xFF0000u) << "the outline";
  EXPECT_EQ(bitmap.pixel(50, 40) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace lumadesk
