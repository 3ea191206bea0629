/*
 * Turns a list of mask shapes into filled outlines and a black and white bitmap, and edits that
 * list through one selected shape and one selected point. The edits change the shapes in place and
 * record nothing themselves: a state becomes undoable once CommitSnapshot copies it into the
 * history. Undo and Redo then move historyPosition through those copies and overwrite the shapes
 * and the selection. RenderMaskBitmap reads the current shapes, scales their 0..1 points to bitmap
 * pixels through BuildShapePath and paints them in list order.
 */
#include "desk/adjust/display_mask_shapes.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace lumadesk {
namespace {

// Both bounds count as inside, so a point may lie exactly on the display's edge; a NaN fails the
// comparisons and is refused.
bool Inside(float v) {
  return v >= 0.0f && v <= 1.0f;
}

}  // namespace

void AppendCardinalSpline(QPainterPath* path, const std::vector<QPointF>& p, bool closed,
                          double tension) {
  const int n = static_cast<int>(p.size());
  if (n < 2) return;
  // An open curve repeats its end points as their own neighbours; a closed one wraps.
  auto at = [&](int i) {
    // The inner remainder can be negative in C++: with n = 4, i = -1 gives -1, and adding n before
    // the second remainder yields 3, the last point.
    if (closed) return p[static_cast<size_t>(((i % n) + n) % n)];
    return p[static_cast<size_t>(std::clamp(i, 0, n - 1))];
  };
  const int segments = closed ? n : n - 1;
  // A third of the tension turns neighbour differences into Bézier control offsets, 1/6 for a
  // tension of 0.5. With just two points the clamped neighbours put both controls on the line
  // between them, so the edge stays straight.
  const double k = tension / 3.0;
  for (int i = 0; i < segments; ++i) {
    const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    path->cubicTo(p1 + k * (p2 - p0), p2 - k * (p3 - p1), p2);
  }
}

QPainterPath BuildShapePath(const SMaskShape& shape, double w, double h) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const size_t n = shape.points.size();
  if (n < 2) return path;
  std::vector<QPointF> scaled(n);
  for (size_t i = 0; i < n; ++i) {
    scaled[i] = QPointF(shape.points[i].x * w, shape.points[i].y * h);
  }
  // n stands for "no corner found". Otherwise the walk has to start at a corner, because a run
  // begun at a smooth point would split its curve there.
  size_t first = n;
  for (size_t i = 0; i < n; ++i) {
    if (shape.points[i].smooth == 0) {
      first = i;
      break;
    }
  }
  if (first == n) {
    path.moveTo(scaled[0]);
    AppendCardinalSpline(&path, scaled, true, kMaskSplineTension);
    path.closeSubpath();
    return path;
  }
  // From corner to corner, once around: each run ends at a corner and the next starts there.
  path.moveTo(scaled[first]);
  std::vector<QPointF> run{scaled[first]};
  // k runs up to n inclusive so that the walk returns to the first corner and flushes the last
  // run. With four points and a single corner at 1 it visits 2, 3, 0, 1 and draws one run of five
  // points that starts and ends at that corner.
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = (first + k) % n;
    run.push_back(scaled[i]);
    if (shape.points[i].smooth == 0) {
      AppendCardinalSpline(&path, run, false, kMaskSplineTension);
      run.assign(1, scaled[i]);
    }
  }
  path.closeSubpath();
  return path;
}

// The size check also protects the shape from being edited down to a single point, which has no
// outline.
bool CDisplayMaskShapes::HasEditablePoint() const {
  if (!HasSelectedShape()) return false;
  const SMaskShape& shape = shapes[static_cast<size_t>(selectedShape)];
  return shape.points.size() > 1 && selectedPoint >= 0 &&
         selectedPoint < static_cast<int32_t>(shape.points.size());
}

SMaskPoint* CDisplayMaskShapes::EditablePoint() {
  if (!HasEditablePoint()) return nullptr;
  return &shapes[static_cast<size_t>(selectedShape)].points[static_cast<size_t>(selectedPoint)];
}

bool CDisplayMaskShapes::IsUndoEnabled() const {
  return history.size() > 1 && historyPosition != 0;
}

void CDisplayMaskShapes::AddShape() {
  SMaskShape shape;
  shape.points = {{0.3f, 0.3f, 0}, {0.7f, 0.3f, 0}, {0.7f, 0.7f, 0}, {0.3f, 0.7f, 0}};
  const auto count = static_cast<int32_t>(shapes.size());
  // Stepping on first makes the new shape land behind the selected one. With three shapes,
  // selection 0 becomes 1 and inserts there; selection 2 becomes 3, fails the second check and is
  // appended.
  if (selectedShape >= 0 && selectedShape < count) ++selectedShape;
  if (selectedShape >= 0 && selectedShape < count) {
    shape.maskIn = shapes[static_cast<size_t>(selectedShape)].maskIn;
    shapes.insert(shapes.begin() + selectedShape, std::move(shape));
  } else {
    shapes.push_back(std::move(shape));
    selectedShape = count;
  }
}

bool CDisplayMaskShapes::DeleteShape() {
  if (!HasSelectedShape()) return false;
  shapes.erase(shapes.begin() + selectedShape);
  // Deleting the only shape leaves selectedShape at 0 over an empty list; HasSelectedShape then
  // reports false, and the next AddShape appends and selects 0.
  if (selectedShape >= static_cast<int32_t>(shapes.size()) && selectedShape > 0) {
    selectedShape = static_cast<int32_t>(shapes.size()) - 1;
  }
  selectedPoint = 0;
  return true;
}

bool CDisplayMaskShapes::ToggleShapeMaskIn() {
  if (!HasSelectedShape()) return false;
  int32_t& maskIn = shapes[static_cast<size_t>(selectedShape)].maskIn;
  maskIn = maskIn != 1 ? 1 : 0;
  return true;
}

bool CDisplayMaskShapes::AddPoint() {
  if (!HasEditablePoint()) return false;
  std::vector<SMaskPoint>& points = shapes[static_cast<size_t>(selectedShape)].points;
  const size_t at = static_cast<size_t>(selectedPoint);
  const SMaskPoint& a = points[at];
  const SMaskPoint& b = points[(at + 1) % points.size()];
  // The midpoint is copied out before the insertion, since inserting may reallocate the vector and
  // leave a and b dangling. The remainder above pairs the last point with the first, as the
  // outline is closed.
  const SMaskPoint middle{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, a.smooth};
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(at + 1), middle);
  ++selectedPoint;
  return true;
}

bool CDisplayMaskShapes::DeletePoint(bool* deletedShape) {
  *deletedShape = false;
  if (!HasEditablePoint()) return false;
  std::vector<SMaskPoint>& points = shapes[static_cast<size_t>(selectedShape)].points;
  if (points.size() <= 2) {
    *deletedShape = true;
    return DeleteShape();
  }
  points.erase(points.begin() + selectedPoint);
  // The size is read after the erase: removing point 0 of four selects 2, the new last one, while
  // removing point 2 selects 1.
  selectedPoint = selectedPoint > 0 ? selectedPoint - 1 : static_cast<int32_t>(points.size()) - 1;
  return true;
}

bool CDisplayMaskShapes::TogglePointSmooth() {
  SMaskPoint* point = EditablePoint();
  if (point == nullptr) return false;
  point->smooth = point->smooth == 0 ? 1 : 0;
  return true;
}

bool CDisplayMaskShapes::MovePoints(float dx, float dy, bool wholeShape) {
  if (!HasEditablePoint()) return false;
  std::vector<SMaskPoint>& points = shapes[static_cast<size_t>(selectedShape)].points;
  if (!wholeShape) {
    SMaskPoint& p = points[static_cast<size_t>(selectedPoint)];
    if (!Inside(p.x + dx) || !Inside(p.y + dy)) return false;
    p.x += dx;
    p.y += dy;
    return true;
  }
  // All points are checked before one is moved, so a refused move leaves the shape undistorted.
  for (const SMaskPoint& p : points) {
    if (!Inside(p.x + dx) || !Inside(p.y + dy)) return false;
  }
  for (SMaskPoint& p : points) {
    p.x += dx;
    p.y += dy;
  }
  return true;
}

// Only the shapes are compared, so a mere change of selection adds no snapshot, though the
// selection is stored with each one.
bool CDisplayMaskShapes::CommitSnapshot() {
  const auto size = static_cast<int32_t>(history.size());
  const bool newest = historyPosition < 0 || historyPosition >= size;
  if (!history.empty()) {
    const SMaskSnapshot& shown =
        newest ? history.back() : history[static_cast<size_t>(historyPosition)];
    if (shown.shapes == shapes) return false;
  }
  if (!newest) {
    // Keeps the snapshot shown and those before it. Undone to position 1 of five, the history
    // shrinks to two, and the new state becomes the third. Undo and Redo leave a position short of
    // the newest when there are several snapshots, so this branch stays within the limit without
    // dropping the oldest.
    if (history.size() > 1) history.resize(static_cast<size_t>(historyPosition) + 1);
    historyPosition = -1;
  } else if (history.size() >= kMaskHistoryLimit) {
    history.pop_front();
  }
  history.push_back(SMaskSnapshot{shapes, selectedShape, selectedPoint});
  return true;
}

void CDisplayMaskShapes::Restore(const SMaskSnapshot& snapshot) {
  shapes = snapshot.shapes;
  selectedPoint = snapshot.selectedPoint;
  selectedShape = snapshot.selectedShape;
}

// From the newest state the position is first made explicit: with three snapshots -1 becomes 2,
// then 1 is restored. Changes not yet committed are overwritten, so commit before undoing.
bool CDisplayMaskShapes::Undo() {
  const auto size = static_cast<int32_t>(history.size());
  if (historyPosition < 0 || historyPosition >= size) historyPosition = size - 1;
  if (historyPosition <= 0) return false;
  --historyPosition;
  Restore(history[static_cast<size_t>(historyPosition)]);
  return true;
}

bool CDisplayMaskShapes::Redo() {
  const auto size = static_cast<int32_t>(history.size());
  if (historyPosition < 0 || historyPosition >= size - 1) return false;
  ++historyPosition;
  Restore(history[static_cast<size_t>(historyPosition)]);
  // Back at the newest snapshot the position returns to -1, so the next commit appends under the
  // history limit instead of cutting redo states.
  if (historyPosition == size - 1) historyPosition = -1;
  return true;
}

// The outline is reset before the null check, so a caller never keeps a stale one. It stays empty
// when no shape is selected.
void RenderMaskBitmap(QImage* bitmap, const CDisplayMaskShapes& mask, bool overlay,
                      QPointF handleScale, QPainterPath* outline) {
  if (outline != nullptr) *outline = QPainterPath();
  if (bitmap->isNull()) return;
  const double w = bitmap->width(), h = bitmap->height();
  bitmap->fill(Qt::white);
  QPainter painter(bitmap);
  painter.setPen(Qt::NoPen);
  QPainterPath selected;
  for (size_t i = 0; i < mask.shapes.size(); ++i) {
    const SMaskShape& shape = mask.shapes[i];
    const QPainterPath path = BuildShapePath(shape, w, h);
    // Later shapes paint over earlier ones, so a white shape reopens a hole in a black one below
    // it only if it comes later in the list.
    painter.fillPath(path, shape.maskIn == 1 ? Qt::white : Qt::black);
    if (static_cast<int32_t>(i) == mask.selectedShape) selected = path;
  }
  if (outline != nullptr) *outline = selected;
  if (!overlay || !mask.HasSelectedShape()) return;
  const QPen red(QColor(255, 0, 0), 1);
  painter.strokePath(selected, red);
  const double sx = handleScale.x(), sy = handleScale.y();
  const std::vector<SMaskPoint>& points =
      mask.shapes[static_cast<size_t>(mask.selectedShape)].points;
  painter.setPen(red);
  for (size_t i = 0; i < points.size(); ++i) {
    const bool current = static_cast<int32_t>(i) == mask.selectedPoint;
    painter.setBrush(current ? QColor(128, 128, 255) : QColor(0, 180, 0));
    // Scaling keeps handles the same size on screen: at a scale of 2 a handle is 14 bitmap pixels
    // wide and starts 6 left of its point.
    painter.drawRect(QRectF(points[i].x * w - 3 * sx, points[i].y * h - 3 * sy, 7 * sx, 7 * sy));
  }
}

}  // namespace lumadesk
