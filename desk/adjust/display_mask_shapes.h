#pragma once
// The shapes of a display mask as the mask editor edits them: points in normalised display
// coordinates (0..1, y down) that are sharp corners or smooth curve points, shapes that let the
// picture in (white) or cut it out (black), the editing operations on the selected shape and
// point, the undo history, the outline of a shape (cardinal splines between its corners, filled
// by the winding rule) and the rendering of the mask bitmap.
#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <deque>
#include <vector>

namespace lumadesk {

struct SMaskPoint {
  float x = 0.0f;
  float y = 0.0f;
  int32_t smooth = 0;  // 1 smooth, 0 corner
  bool operator==(const SMaskPoint&) const = default;
};

struct SMaskShape {
  std::vector<SMaskPoint> points;
  int32_t maskIn = 0;  // 1 white (lets the picture in), anything else black
  bool operator==(const SMaskShape&) const = default;
};

struct SMaskSnapshot {
  std::vector<SMaskShape> shapes;
  int32_t selectedShape = -1;
  int32_t selectedPoint = 0;
};

// The undo history holds at most this many snapshots.
inline constexpr size_t kMaskHistoryLimit = 256;
// The tension of the outline's cardinal splines.
inline constexpr double kMaskSplineTension = 0.5;

// The outline of a shape at w x h pixels: one closed smooth curve through all points when none
// is a corner, else one figure of open cardinal splines from corner to corner (two points: a
// straight edge). Winding fill. Fewer than two points give an empty path.
QPainterPath BuildShapePath(const SMaskShape& shape, double w, double h);

// Appends an open cardinal spline through points (at least two) to path, which already stands
// at points[0].
void AppendCardinalSpline(QPainterPath* path, const std::vector<QPointF>& points, bool closed,
                          double tension);

// The editor's shapes with their selection and history. The operations return whether they
// acted; the editor commits, renders and repaints as each one needs.
class CDisplayMaskShapes {
 public:
  std::vector<SMaskShape> shapes;
  std::deque<SMaskSnapshot> history;
  int32_t historyPosition = -1;  // -1: at the newest state
  int32_t selectedShape = -1;
  int32_t selectedPoint = 0;

  bool HasSelectedShape() const {
    return selectedShape >= 0 && selectedShape < static_cast<int32_t>(shapes.size());
  }
  // A shape is selected, has more than one point and the selected point is one of them.
  bool HasEditablePoint() const;
  SMaskPoint* EditablePoint();
  // More than one snapshot and the position is not 0.
  bool IsUndoEnabled() const;

  // A square of four corners (0.3..0.7) after the selected shape (inserted with the maskIn of
  // the shape it displaces) or appended (maskIn 0), and selected.
  void AddShape();
  bool DeleteShape();
  bool ToggleShapeMaskIn();
  bool AddPoint();
  // false without an editable point; *deletedShape when the shape had only two points and went.
  bool DeletePoint(bool* deletedShape);
  bool TogglePointSmooth();
  // Moves the selected point, or with wholeShape the selected shape, by (dx, dy) when every
  // moved point stays inside 0..1; false otherwise.
  bool MovePoints(float dx, float dy, bool wholeShape);
  // Appends a snapshot unless the shapes equal the one shown (the newest, or the one undone
  // to); a new edit after undoing drops the redo states. true when one was added.
  bool CommitSnapshot();
  bool Undo();
  bool Redo();
  void ClearHistory() {
    history.clear();
    historyPosition = -1;
  }

 private:
  void Restore(const SMaskSnapshot& snapshot);
};

// Renders the shapes into bitmap (cleared white, each shape filled in order). With overlay and
// a selected shape: its outline in red and a handle per point, the selected one light blue, the
// others green, each 7 x 7 screen pixels at handleScale (bitmap pixels per screen pixel).
// outline, when given, receives the selected shape's outline in bitmap pixels.
void RenderMaskBitmap(QImage* bitmap, const CDisplayMaskShapes& mask, bool overlay,
                      QPointF handleScale, QPainterPath* outline);

}  // namespace lumadesk
