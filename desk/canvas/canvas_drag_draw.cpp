// The virtual-canvas control's drawing: grids straight and cubic, handles and tangent arrows, the
// tool strip and its pictures, the context menu, and the rendering into the off-screen picture.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "desk/canvas/canvas_drag_ctrl.h"

namespace lumadesk {
namespace {

constexpr float kPi = 3.14159265358979f;

// The palette, made once for the program.
struct CanvasPalette {
  QPen selectedGrid{QColor(255, 0, 0, 255), 1.0};
  QPen canvasGrid{QColor(128, 128, 128, 255), 1.0};
  QPen displayGrid{QColor(0, 0, 139, 255), 1.0};
  QBrush gridFill{QColor(255, 255, 255, 85)};
  QPen nodeOutline{QColor(255, 0, 0, 255), 1.0};
  QPen nodeOutlineSelected{QColor(75, 0, 130, 255), 2.3};
  QBrush nodeFill{QColor(125, 193, 77, 255)};
  QBrush nodeFillSelected{QColor(127, 255, 212, 255)};
  QPen lineOutline{QColor(255, 0, 0, 255), 1.0};
  QPen lineOutlineSelected{QColor(75, 0, 130, 255), 2.3};
  QBrush lineFill{QColor(125, 193, 77, 255)};
  QBrush lineFillSelected{QColor(127, 255, 212, 255)};
  QPen tangent{QColor(147, 112, 219, 255), 2.0};
  QPen tangentSelected{QColor(75, 0, 130, 255), 2.3};
  QBrush tangentFill{QColor(220, 220, 220, 255)};
  QBrush tangentFillSelected{QColor(127, 255, 212, 255)};
  QBrush grabbedFill{QColor(128, 0, 128, 255)};
};

// A function-local static, built on the first call and returned by reference after that.
// DrawHandles compares the addresses of these members to skip repeated pen and brush changes, so
// they have to stay single long-lived objects and not be handed out as copies.
const CanvasPalette& Palette() {
  static const CanvasPalette palette;
  return palette;
}

// The button pictures: 20 x 20, a glyph of the button's index on a tile, brighter when active.
QImage ButtonPicture(int index, bool active) {
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before painting. The corners outside the
  // rounded tile stay transparent and let the strip's grey show through.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(active ? QColor(120, 200, 120) : QColor(150, 150, 170));
  p.setPen(QColor(30, 30, 40));
  // The half-pixel inset puts the one-pixel outline on pixel centres: 0.5 to 19.5 covers rows 0
  // and 19 exactly, where whole coordinates would smear it over two rows.
  p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
  p.setPen(QColor(20, 20, 20));
  QFont f = p.font();
  f.setPixelSize(9);
  p.setFont(f);
  p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QString::number(index));
  return image;
}

// Turns every pixel black and keeps its alpha. The glyph lies on an opaque tile, so it disappears
// and a plain black tile remains; that is how a disabled button looks.
QImage Silhouette(const QImage& image) {
  // The row loop below reads each pixel as one QRgb with separate alpha, which this format
  // guarantees. scanLine() detaches shared pixel data, so the caller's image is not changed.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) row[x] = qRgba(0, 0, 0, qAlpha(row[x]));
  }
  return out;
}

// The three arrays run parallel to kButtons: the same index picks the command, its state in
// vButtonState and its picture.
struct ToolPictures {
  QImage normal[kCanvasToolButtons];
  QImage active[kCanvasToolButtons];
  QImage disabled[kCanvasToolButtons];
  QImage enlarge, enlargeHot, enlargeOff, apply, applyReady;
};

// Painted once, on the first call. ButtonPicture draws text, so the first call has to come after
// the application object exists; drawing from a paint event meets that.
const ToolPictures& Pictures() {
  static const ToolPictures pictures = [] {
    ToolPictures t;
    for (int i = 0; i < kCanvasToolButtons; ++i) {
      t.normal[i] = ButtonPicture(i, false);
      // Button 0 is undo, an action and not a toggle, so its active picture equals the normal one
      // and a non-zero state would not show.
      t.active[i] = i == 0 ? t.normal[i] : ButtonPicture(i, true);
      t.disabled[i] = Silhouette(t.normal[i]);
    }
    t.enlarge = ButtonPicture(99, false);
    t.enlargeHot = ButtonPicture(99, true);
    // Any tile would do here, because a silhouette loses its number and the tiles share one shape.
    t.enlargeOff = Silhouette(t.normal[15]);
    t.apply = Silhouette(ButtonPicture(0, false));
    t.applyReady = ButtonPicture(0, true);
    return t;
  }();
  return pictures;
}

// The tool buttons: command, group.
struct CanvasToolButton {
  const char* tooltip;
  int command;
  // Command of the group's first member, the same in each member; 0 marks a button that stands
  // alone. Member tests compare this field, so it serves as the group's identity.
  int groupFirst;
  int groupLast;
  // Bit 0 hides the button, see ButtonShown.
  int flags;
};
// The position in this table is the button's identity. Other code uses fixed indexes: 1 deform
// mode, 2 invert mouse, 3 lines, 4 tangents, 5 stepping, 11 and 12 interpolation, 15 edge blend.
// Inserting an entry shifts them all. Members of a group must stay next to each other, since
// HitTestToolButton walks a group as one run.
constexpr CanvasToolButton kButtons[kCanvasToolButtons] = {
    {"undo last edit (CTRL+Z)", kCmdUndo, 0, 0, 0},
    {"scale / deform mode", kCmdDeformMode, 0, 0, 0},
    {"invert mouse", kCmdInvertMouse, 0, 0, 0},
    {"toggle borders", kCmdEditLines, 0, 0, 0},
    {"toggle tangents", kCmdEditTangents, 0, 0, 0},
    {"keyboard: fine / coarse", kCmdStepSmall, kCmdStepSmall, kCmdStepNormal, 0},
    {"keyboard: fine / coarse", kCmdStepNormal, kCmdStepSmall, kCmdStepNormal, 0},
    {"more columns", kCmdMoreColumns, 0, 0, 0},
    {"less columns", kCmdLessColumns, 0, 0, 0},
    {"more rows", kCmdMoreRows, 0, 0, 0},
    {"less rows", kCmdLessRows, 0, 0, 0},
    {"linear / bicubic interpolation", kCmdLinear, kCmdLinear, kCmdCubic, 0},
    {"linear / bicubic interpolation", kCmdCubic, kCmdLinear, kCmdCubic, 0},
    {"on projector warp", kCmdOnProjector, 0, 0, 0},
    {"list undo stack", kCmdListUndo, 0, 0, 0},
    {"calculate edgeblend", kCmdEdgeBlend, 0, 0, 0},
};

struct CanvasMenuItem {
  const char* text;
  int command;
  int flags;
};
constexpr int kMenuPopup = 0x10;
constexpr int kMenuEnd = 0x40;
constexpr int kMenuSeparator = 0x800;
// A flat listing of a nested menu: a popup entry opens a submenu and the next unmatched end entry
// closes it. The first five top-level entries (columns, rows, interpolation, extrapolation,
// separator) are addressed by position in BuildContextMenu, so their order matters. The two "&2"
// entries are placeholders that get replaced by the numbers 2 to 10.
constexpr CanvasMenuItem kMenu[] = {
    {"grid &columns", 0, kMenuPopup},
    {"&more columns", 50008, 0},
    {"&less columns", 50007, 0},
    {"", 0, kMenuSeparator},
    {"&2", 50102, 0},
    {"", 0, kMenuEnd},
    {"&grid rows", 0, kMenuPopup},
    {"&more rows", 50010, 0},
    {"&less rows", 50009, 0},
    {"", 0, kMenuSeparator},
    {"&2", 50152, 0},
    {"", 0, kMenuEnd},
    {"&interpolation method", 0, kMenuPopup},
    {"&linear", 50011, 0},
    {"&cubic", 50012, 0},
    {"", 0, kMenuEnd},
    {"&extrapolation method", 0, kMenuPopup},
    {"&mirror", 50025, 0},
    {"&circle sector", 50026, 0},
    {"&linear", 50030, 0},
    {"", 0, kMenuEnd},
    {"", 0, kMenuSeparator},
    {"&reset", 50016, 0},
    {"&full screen", 50021, 0},
    {"&r&otate to", 0, kMenuPopup},
    {"landscape &format (0\u00b0)", 50017, 0},
    {"&right (90\u00b0 clockwise)", 50018, 0},
    {"&skipped landscape (180\u00b0)", 50019, 0},
    {"&left (90\u00b0 counter-clockwise)", 50020, 0},
    {"", 0, kMenuEnd},
    {"&mirror", 0, kMenuPopup},
    {"&horizontal", 50022, 0},
    {"&vertical", 50023, 0},
    {"", 0, kMenuEnd},
    {"", 0, kMenuSeparator},
    {"reset &view", 50033, 0},
    {"&zoom", 0, kMenuPopup},
    {"&50%", 50034, 0},
    {"&100%", 50035, 0},
    {"&200%", 50036, 0},
    {"", 0, kMenuEnd},
    {"&pan", 0, kMenuPopup},
    {"&center", 50037, 0},
    {"&top-left", 50038, 0},
    {"top-&right", 50039, 0},
    {"bottom-&left", 50041, 0},
    {"&bottom-right", 50040, 0},
    {"", 0, kMenuEnd},
    {"c&ursor stepping", 0, kMenuPopup},
    {"&small", 50005, 0},
    {"&normal", 50006, 0},
    {"", 0, kMenuEnd},
    {"", 0, kMenuSeparator},
    {"edit &tangents", 50004, 0},
    {"edit &lines", 50003, 0},
    {"&warping", 50024, 0},
    {"on pro&jector", 50900, 0},
    {"", 0, kMenuSeparator},
    {"save VC", 50048, 0},
    {"load VC", 50049, 0},
    {"e&xport VC", 50047, 0},
};
static_assert(sizeof kMenu / sizeof kMenu[0] == 61);

// Depth-first search for the first plain entry with this command, or null. Separators and popup
// entries carry no data, which reads as 0, so they are skipped explicitly and cannot match a
// command of 0. Entries already removed from the menu are no longer found.
QAction* FindAction(QMenu* menu, int command) {
  for (QAction* a : menu->actions()) {
    if (a->data().toInt() == command && !a->isSeparator() && a->menu() == nullptr) return a;
    if (a->menu() != nullptr) {
      if (QAction* inner = FindAction(a->menu(), command)) return inner;
    }
  }
  return nullptr;
}

// Screen points are whole pixels: t(x) floors, adds 0.5 and truncates.
int32_t Round(double v) {
  // Despite the name this does not go to the nearest pixel: 2.7 floors to 2, becomes 2.5 and gives
  // 2, while -2.3 floors to -3, becomes -2.5 and gives -2.
  return static_cast<int32_t>(std::floor(v) + 0.5);
}

// A Bezier chain without its zero-length segments.
void DropZeroSegments(std::vector<QPoint>* chain) {
  // The chain is a start point followed by three points per segment, so i stands on a segment's
  // end and i - 3 on its start. When the two are equal, the segment's three points go and i stays,
  // because the next segment has moved into its place. With seven points and [3] equal to [0],
  // points 1 to 3 are erased and the old second segment is tested next at i = 3.
  for (size_t i = 3; i < chain->size();) {
    if ((*chain)[i] == (*chain)[i - 3]) {
      chain->erase(chain->begin() + static_cast<std::ptrdiff_t>(i) - 2,
                   chain->begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      i += 3;
    }
  }
}

// Rows of a translucent fill per pass: the raster engine hands fills of more rows than about a
// hundred to worker threads, which on a busy machine wait longer for a core than the blend takes.
constexpr int kFillBand = 64;

// A grid's area. Its edge lies under the outline drawn next, so it needs no smoothing of its own;
// it is filled in bands of rows that the painting thread blends itself.
void FillUnderOutline(QPainter& g, const QPainterPath& path, const QBrush& fill) {
  // The smallest whole-pixel rectangle around the path. A grid squeezed into a line has no width
  // or height here and is left unfilled, while its outline is still drawn by the caller.
  const QRect bounds = path.boundingRect().toAlignedRect();
  if (bounds.isEmpty()) return;
  g.save();
  g.setRenderHint(QPainter::Antialiasing, false);
  g.setPen(Qt::NoPen);
  g.setBrush(fill);
  // Setting a clip replaces the old one, so an earlier clip is remembered and intersected with
  // each band; otherwise the fill could spill outside it. The save and restore around the loop
  // give the caller back its clip, pen and brush.
  const QRegion previous = g.hasClipping() ? g.clipRegion() : QRegion();
  // The bands touch but never overlap, so each pixel of the translucent fill is blended once.
  // Bounds from row 10 to 159 give bands starting at 10, 74 and 138; the last reaches past the
  // bounds, where the path has nothing to paint.
  for (int top = bounds.top(); top <= bounds.bottom(); top += kFillBand) {
    const QRect band(bounds.left(), top, bounds.width(), kFillBand);
    if (previous.isEmpty()) {
      g.setClipRect(band);
    } else {
      g.setClipRegion(previous.intersected(band));
    }
    g.drawPath(path);
  }
  g.restore();
}

QPainterPath BezierPath(const std::vector<QPoint>& chain) {
  QPainterPath path;
  if (chain.empty()) return path;
  path.moveTo(chain[0]);
  // Takes three points at a time after the start. The bound i + 2 keeps an incomplete last triple
  // from being read, and a chain of one point gives a path without curves.
  for (size_t i = 1; i + 2 < chain.size(); i += 3)
    path.cubicTo(chain[i], chain[i + 1], chain[i + 2]);
  return path;
}

}  // namespace

// ---- grid drawing ----

std::vector<QPoint> CCanvasDragCtrl::LinearOutline(const CanvasNodeGrid& grid) const {
  const int32_t cols = grid.columns(), rows = grid.rows();
  std::vector<QPoint> pts;
  if (cols < 2 || rows < 2 || !grid.allocated()) return pts;
  pts.reserve(static_cast<size_t>(2 * (cols + rows) - 4));
  auto at = [&](int32_t c, int32_t r) {
    const CanvasNode& n = grid.at(c, r);
    pts.emplace_back(ToScreenX(n.Position.X), ToScreenY(n.Position.Y));
  };
  for (int32_t c = 0; c <= cols - 2; ++c) at(c, 0);
  for (int32_t r = 0; r <= rows - 2; ++r) at(cols - 1, r);
  for (int32_t c = cols - 1; c >= 1; --c) at(c, rows - 1);
  for (int32_t r = rows - 1; r >= 1; --r) at(0, r);
  return pts;
}

// Paints from back to front: the area first, then the outline that covers its unsmoothed edge,
// then the inner lines. The points are converted to the screen on each call, so a change of zoom
// or pan needs no extra step here.
void CCanvasDragCtrl::DrawLinearGrid(QPainter& g, const CanvasNodeGrid& grid, const QPen& pen,
                                     const QBrush* fill, bool allLines) const {
  const std::vector<QPoint> outline = LinearOutline(grid);
  if (outline.empty()) return;
  const int32_t cols = grid.columns(), rows = grid.rows();
  if (fill != nullptr) {
    QPainterPath area;
    // With the default odd-even rule, a region that a folded outline runs around twice would be
    // left as a hole; the winding rule keeps it filled.
    area.setFillRule(Qt::WindingFill);
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(outline.size()));
    for (const QPoint& q : outline) polygon << QPointF(q);
    area.addPolygon(polygon);
    area.closeSubpath();
    FillUnderOutline(g, area, *fill);
  }
  g.setPen(pen);
  g.setBrush(Qt::NoBrush);
  g.drawPolygon(outline.data(), static_cast<int>(outline.size()));
  std::vector<QPoint> line;
  // Rows 0 and rows - 1 belong to the outline already, so a grid of two rows has no inner row and
  // the loop does not run.
  for (int32_t r = 1; r <= rows - 2; ++r) {
    line.clear();
    for (int32_t c = 0; c < cols; ++c) {
      line.emplace_back(ToScreenX(grid.at(c, r).Position.X), ToScreenY(grid.at(c, r).Position.Y));
    }
    g.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
  if (!allLines) return;
  for (int32_t c = 1; c <= cols - 2; ++c) {
    line.clear();
    for (int32_t r = 0; r < rows; ++r) {
      line.emplace_back(ToScreenX(grid.at(c, r).Position.X), ToScreenY(grid.at(c, r).Position.Y));
    }
    g.drawPolyline(line.data(), static_cast<int>(line.size()));
  }
}

// Turns a node's stored tangent into the Bezier control point on the screen. It takes the
// direction to the neighbour, turns it by the tangent's angle and gives it a length that depends
// on the distance to the far node and on the view's size. Without a neighbour, or when both nodes
// fall on one pixel, the node's own point is returned and the curve starts without a pull.
QPoint CCanvasDragCtrl::TangentControlPoint(int32_t a, int32_t direction,
                                            const CanvasNodeGrid& grid) const {
  int32_t nb = 0, far = 0, k = 0;
  const CanvasNode* n = grid.nodes();
  const QPoint s(ToScreenX(n[a].Position.X), ToScreenY(n[a].Position.Y));
  if (!TangentNeighbours(grid, a, direction, &nb, &far, &k)) return s;
  const QPoint b(ToScreenX(n[nb].Position.X), ToScreenY(n[nb].Position.Y));
  const lw::SLWVCTangent& t = TangentOf(n[a], direction);
  const double dx = b.x() - s.x(), dy = b.y() - s.y();
  // The stored degree counts quarter turns, divided by k: 0.5 is 45 degrees at k = 1 and 22.5
  // degrees at k = 2.
  const double angle = static_cast<double>(t.degree) * kPi / 2.0 / k;
  const double l = std::hypot(static_cast<double>(n[a].Position.X - n[far].Position.X),
                              static_cast<double>(n[a].Position.Y - n[far].Position.Y));
  // With k of 2 or more the stored distance is ignored and the length depends on the nodes alone.
  const double m = k >= 2 ? 1.0 : static_cast<double>(t.distance);
  // Example: a ratio of 1.5, a canvas 400 pixels high, l = 0.5 and m = 1 give 0.12 * 1.5 * 400 *
  // 0.5 = 36 pixels.
  const double length = 0.12 * viewRatio * qCanvasHeight * l * m;
  const double d = std::hypot(dx, dy);
  // Keeps the division below from a zero length, which happens when the two nodes share a screen
  // point.
  if (!(d > 0.0)) return s;
  const double scale = length / d;
  // Screen y grows downwards, so a positive angle turns counter-clockwise to the eye: for a
  // neighbour straight to the right, a quarter turn gives u = 0 and v = -dx, which points up.
  const double u = std::cos(angle) * dx + std::sin(angle) * dy;
  const double v = std::cos(angle) * dy - std::sin(angle) * dx;
  return QPoint(s.x() + Round(scale * u), s.y() + Round(scale * v));
}

std::array<QPoint, 3> CCanvasDragCtrl::SegmentControlPoints(int32_t p, int32_t c, int32_t q,
                                                            const CanvasNodeGrid& grid) const {
  const CanvasNode* n = grid.nodes();
  const QPoint P(ToScreenX(n[p].Position.X), ToScreenY(n[p].Position.Y));
  const QPoint N(ToScreenX(n[c].Position.X), ToScreenY(n[c].Position.Y));
  const QPoint Q(ToScreenX(n[q].Position.X), ToScreenY(n[q].Position.Y));
  // A quarter of the way from the previous to the next node, in whole pixels. Placing it on both
  // sides of the node keeps the curve smooth there. P (0,0), N (40,10) and Q (80,-10) give D =
  // (20,-2), as -10 / 4 truncates, and so the points (20,12), (40,10) and (60,8).
  const QPoint D((Q.x() - P.x()) / 4, (Q.y() - P.y()) / 4);
  return {N - D, N, N + D};
}

// Builds the Bezier chain along one row or column, given as first node, index step and node count.
// Inner nodes get their controls from their neighbours and the two end nodes from their tangents.
// With the start point the result has 1 + 3 * (count - 1) points, 10 for four nodes, which is the
// layout BezierPath and DropZeroSegments expect.
std::vector<QPoint> CCanvasDragCtrl::LineBezierPoints(int32_t first, int32_t stride, int32_t count,
                                                      bool forward, bool withStart, int32_t outward,
                                                      int32_t inward,
                                                      const CanvasNodeGrid& grid) const {
  std::vector<QPoint> pts;
  if (count < 2) return pts;
  // The i-th node in running order.
  auto node = [&](int32_t i) { return first + (forward ? i : count - 1 - i) * stride; };
  const CanvasNode* n = grid.nodes();
  auto screen = [&](int32_t idx) {
    return QPoint(ToScreenX(n[idx].Position.X), ToScreenY(n[idx].Position.Y));
  };
  // Left out when the chain continues an earlier one, whose last point is already this start;
  // adding it again would shift every later triple by one.
  if (withStart) pts.push_back(screen(node(0)));
  // The two tangent directions belong to the ends of the line, not to the running order. A
  // backward run begins at the line's last node, so the directions swap here and again at the end.
  pts.push_back(TangentControlPoint(node(0), forward ? outward : inward, grid));
  for (int32_t i = 1; i + 1 < count; ++i) {
    const auto s = SegmentControlPoints(node(i - 1), node(i), node(i + 1), grid);
    pts.insert(pts.end(), s.begin(), s.end());
  }
  pts.push_back(TangentControlPoint(node(count - 1), forward ? inward : outward, grid));
  pts.push_back(screen(node(count - 1)));
  return pts;
}

std::vector<QPoint> CCanvasDragCtrl::RowBezierPoints(int32_t row, bool forward, bool withStart,
                                                     const CanvasNodeGrid& grid) const {
  // Along a row the first node's tangent points to the next column (0), the last's back (2).
  return LineBezierPoints(row * grid.columns(), 1, grid.columns(), forward, withStart, 0, 2, grid);
}

std::vector<QPoint> CCanvasDragCtrl::ColumnBezierPoints(int32_t column, bool forward,
                                                        bool withStart,
                                                        const CanvasNodeGrid& grid) const {
  // Down a column: the next row (-1) from the first node, the previous row (1) from the last.
  return LineBezierPoints(column, grid.columns(), grid.rows(), forward, withStart, -1, 1, grid);
}

void CCanvasDragCtrl::DrawCubicGrid(QPainter& g, const CanvasNodeGrid& grid, const QPen& pen,
                                    const QBrush* fill, bool allLines) const {
  const int32_t cols = grid.columns(), rows = grid.rows();
  if (cols < 2 || rows < 2 || !grid.allocated()) return;
  // Only the first of the four sides brings its start point. The others follow in running order,
  // right side down, bottom backwards and left side up, each starting at the corner where the
  // previous one ended, so the joined chain closes on its first point.
  std::vector<QPoint> chain = RowBezierPoints(0, true, true, grid);
  for (const auto& part :
       {ColumnBezierPoints(cols - 1, true, false, grid),
        RowBezierPoints(rows - 1, false, false, grid), ColumnBezierPoints(0, false, false, grid)}) {
    chain.insert(chain.end(), part.begin(), part.end());
  }
  DropZeroSegments(&chain);
  QPainterPath path = BezierPath(chain);
  path.setFillRule(Qt::WindingFill);
  if (fill != nullptr) FillUnderOutline(g, path, *fill);
  g.setPen(pen);
  // drawPath also fills an open curve when a brush is set, so it has to be off for the outline and
  // for the inner lines that follow.
  g.setBrush(Qt::NoBrush);
  g.drawPath(path);
  if (!allLines) return;
  for (int32_t r = 1; r <= rows - 2; ++r) {
    std::vector<QPoint> line = RowBezierPoints(r, true, true, grid);
    DropZeroSegments(&line);
    g.drawPath(BezierPath(line));
  }
  for (int32_t c = 1; c <= cols - 2; ++c) {
    std::vector<QPoint> line = ColumnBezierPoints(c, true, true, grid);
    DropZeroSegments(&line);
    g.drawPath(BezierPath(line));
  }
}

// Draws the shaft and a triangle turned along it. The pen is set before the save and so stays
// changed afterwards, while brush and other settings are restored; DrawHandles has to allow for
// that.
void CCanvasDragCtrl::DrawArrowHead(QPainter& g, const QPen& pen, const QBrush& brush, QPointF from,
                                    QPointF tip) {
  g.setPen(pen);
  g.drawLine(from, tip);
  g.save();
  // About 3.46. The triangle's base lies that far behind the given point and its apex 12 - 3.46 =
  // 8.54 in front, so the point falls inside the head.
  const double back = 6.0 / std::tan(60.0 * kPi / 180.0);
  const QPointF d = tip - from;
  QTransform t;
  t.translate(tip.x(), tip.y());
  // The transform is built so that points are turned first and moved second. When both ends
  // coincide, atan2 gives 0 and the head points to the right.
  t.rotate(std::atan2(d.y(), d.x()) * 180.0 / kPi);
  const QPolygonF head =
      t.map(QPolygonF({QPointF(-back, -6), QPointF(12 - back, 0), QPointF(-back, 6)}));
  g.setBrush(brush);
  g.drawPolygon(head);
  g.restore();
}

void CCanvasDragCtrl::DrawHandles(QPainter& g) const {
  const CanvasPalette& p = Palette();
  // Pens and brushes change only between handles that differ: a grid of a thousand nodes sets
  // them twice.
  const QPen* pen = nullptr;
  const QBrush* brush = nullptr;
  auto use = [&](const QPen& nextPen, const QBrush& nextBrush) {
    if (pen != &nextPen) g.setPen(*(pen = &nextPen));
    if (brush != &nextBrush) g.setBrush(*(brush = &nextBrush));
  };
  for (const CanvasHandle& h : handleSet.handles()) {
    // Centred on the handle's point. Handles are painted in list order, so a later one covers an
    // earlier one at the same place.
    const QRectF square(h.x - 6, h.y - 6, 12, 12);
    const bool sel = h.selected != 0;
    if (h.kind == kHandleNode) {
      // A grabbed handle shows the grabbed fill whether selected or not; the outline still tells
      // whether it is selected.
      use(sel ? p.nodeOutlineSelected : p.nodeOutline,
          h.grabbed != 0 ? p.grabbedFill : (sel ? p.nodeFillSelected : p.nodeFill));
      g.drawRect(square);
    } else if (h.kind == kHandleLine) {
      use(sel ? p.lineOutlineSelected : p.lineOutline,
          h.grabbed != 0 ? p.grabbedFill : (sel ? p.lineFillSelected : p.lineFill));
      g.drawEllipse(square);
    } else if (h.kind == kHandleTangent) {
      // The arrow ends in the middle of the tangent's hit area, so what is drawn and what can be
      // grabbed stay together.
      const QPointF tip(h.hitLeft + h.hitWidth / 2.0, h.hitTop + h.hitHeight / 2.0);
      DrawArrowHead(g, sel ? p.tangentSelected : p.tangent,
                    h.grabbed != 0 ? p.grabbedFill : (sel ? p.tangentFillSelected : p.tangentFill),
                    QPointF(h.x, h.y), tip);
      // DrawArrowHead has set the painter's pen itself, so the remembered pointers no longer
      // describe the painter. Clearing them makes the next node or line handle set its own pen and
      // brush again.
      pen = nullptr;
      brush = nullptr;
    }
  }
}

// ---- tool strip ----

bool CCanvasDragCtrl::ButtonShown(int index) const {
  if ((kButtons[index].flags & 1) != 0) return false;
  if (index == 15 && (fOptions & kCanvasOptEdgeBlend) == 0) return false;
  if (index == 2 && iSelGrid == 0) return false;
  return true;
}

QRect CCanvasDragCtrl::GetToolButtonRect(int index) const {
  if (index < 0 || index >= kCanvasToolButtons || !ButtonShown(index)) return QRect(0, 0, 0, 0);
  // Of a group only the member its state names shows.
  if (kButtons[index].groupFirst != 0 &&
      vButtonState[static_cast<size_t>(index)] != kButtons[index].command) {
    return QRect(0, 0, 0, 0);
  }
  int slot = 0;
  for (int i = 0; i < index; ++i) {
    if (!ButtonShown(i)) continue;
    // A group takes one slot, counted at its first member.
    if (kButtons[i].groupFirst != 0 && kButtons[i].command != kButtons[i].groupFirst) continue;
    ++slot;
  }
  // The loop has counted the group's own first member, whose slot this one shares. With button 2
  // hidden, index 6 counts 0, 1, 3, 4 and 5, and the step back from 5 gives slot 4, the same as
  // index 5, at y = 2 + 22 * 4 = 90.
  if (kButtons[index].groupFirst != 0 && kButtons[index].command != kButtons[index].groupFirst) {
    --slot;
  }
  return QRect(2, 2 + 22 * slot, 20, 20);
}

// Slides one button-sized rectangle down the strip by the same 22-pixel pitch that
// GetToolButtonRect uses. The two pixels between buttons hit nothing, and -1 means no button.
int CCanvasDragCtrl::HitTestToolButton(QPoint p) const {
  QRect slot(2, 2, 20, 20);
  for (int i = 0; i < kCanvasToolButtons; ++i) {
    if (!ButtonShown(i)) continue;
    if (slot.contains(p)) {
      if (kButtons[i].groupFirst == 0) return i;
      // The shown member is the one whose state holds its own command, so a click on the slot
      // returns that index and not simply the group's first.
      for (int j = i; j < kCanvasToolButtons && kButtons[j].groupFirst == kButtons[i].groupFirst;
           ++j) {
        if (vButtonState[static_cast<size_t>(j)] == kButtons[j].command) return j;
      }
    }
    if (kButtons[i].groupFirst != 0) {
      // Skips the group's other members so that the whole group moves the rectangle down once.
      while (i + 1 < kCanvasToolButtons && kButtons[i + 1].groupFirst == kButtons[i].groupFirst)
        ++i;
    }
    slot.translate(0, 22);
  }
  return -1;
}

void CCanvasDragCtrl::DrawToolStrip(QPainter& g) {
  const ToolPictures& pics = Pictures();
  const QRect r = rect();
  const int32_t bottom = r.height();
  g.save();
  g.setRenderHint(QPainter::Antialiasing, false);
  g.setBrush(Qt::NoBrush);
  QRegion excluded;
  if (iHotButton >= 0) {
    const QRect button = GetToolButtonRect(iHotButton);
    const QFontMetrics fm(g.font());
    const QString text = QString::fromUtf8(kButtons[iHotButton].tooltip);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    QRect box(button.right() + 1 + 4, button.center().y() + 1 - th / 2, std::max(tw + 6, 70), th);
    if (box.top() < 0) box.moveTop(0);
    box.adjust(-1, -1, 1, 1);
    g.fillRect(box, QColor(214, 190, 156));
    g.setPen(Qt::black);
    g.drawText(box.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    excluded = QRegion(box);
    // The tooltip is painted first and then cut out of the clip, so the tabs and pictures drawn
    // after it cannot cover it. The restore at the end lifts the clip again.
    g.setClipRegion(QRegion(r).subtracted(excluded));
  }
  if (qDisplays >= 1) {
    const int tabs = (fOptions & kCanvasOptSingleTab) != 0 ? 1 : qDisplays + 1;
    const int step = (fOptions & kCanvasOptSingleTab) != 0 ? (r.width() - 157) / 2
                                                           : (r.width() - 157) / (qDisplays + 1);
    for (int i = 0; i < tabs; ++i) {
      // The first 157 pixels of the row stay free of tabs. A width of 757 with two displays gives
      // a step of 200, so tabs start at 157, 357 and 557, each 198 wide.
      const QRect tab(157 + i * step, bottom - 22, step - 2, 20);
      g.fillRect(tab, QColor(40, 40, 40));
      g.setPen(i == iSelGrid ? QColor(80, 255, 80) : QColor(80, 80, 80));
      g.drawRect(tab.adjusted(0, 0, -1, -1));
      g.setPen(i == 0 && Effective(kCanvasOptRestricted) ? QColor(70, 70, 70) : Qt::white);
      const QRect inner = tab.adjusted(2, 1, -2, -1);
      const QString label = i == 0 ? QStringLiteral("VC") : QString::number(i);
      g.drawText(inner, Qt::AlignCenter,
                 g.fontMetrics().elidedText(label, Qt::ElideMiddle, inner.width()));
    }
  }
  if ((fOptions & kCanvasOptNoEnlarge) == 0) {
    const QImage& pic = (fOptions & kCanvasOptWarping) == 0
                            ? pics.enlargeOff
                            : (bHotEnlargeButton ? pics.enlargeHot : pics.enlarge);
    g.drawImage(QPoint(r.width() - 22, 2), pic);
  }
  // The same condition under which ApplyValueEdits goes on: both fields present and not empty.
  const bool filled = editValue1 != nullptr && editValue2 != nullptr &&
                      !editValue1->text().isEmpty() && !editValue2->text().isEmpty();
  g.drawImage(QPoint(131, bottom - 22), filled ? pics.applyReady : pics.apply);
  const CanvasGrid* grid = SelectedGrid();
  // Drawing also refreshes the state: the linear / cubic pair follows the selected grid at each
  // rendering, and without a grid it shows linear. This has to come before the button loop, which
  // uses the state to decide which member appears.
  vButtonState[11] = vButtonState[12] =
      grid != nullptr && grid->interpolate == 1 ? kCmdCubic : kCmdLinear;
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  const bool ctrlShift = (m & Qt::ControlModifier) && (m & Qt::ShiftModifier);
  for (int i = 0; i < kCanvasToolButtons; ++i) {
    if (!ButtonShown(i)) continue;
    const bool group = kButtons[i].groupFirst != 0;
    if (group && vButtonState[static_cast<size_t>(i)] != kButtons[i].command) continue;
    const QRect at = GetToolButtonRect(i);
    const QImage* pic = nullptr;
    if (IsCommandDisabled(kButtons[i].command) != 0) {
      pic = &pics.disabled[i];
    } else if (group) {
      pic = &pics.active[i];
    } else {
      bool on = vButtonState[static_cast<size_t>(i)] != 0;
      // Holding Ctrl and Shift together shows the deform button in its opposite state without
      // changing the stored one.
      if (i == 1 && ctrlShift) on = !on;
      pic = on ? &pics.active[i] : &pics.normal[i];
    }
    g.drawImage(at.topLeft(), *pic);
  }
  g.restore();
}

// ---- context menu ----

std::unique_ptr<QMenu> CCanvasDragCtrl::BuildContextMenu() {
  auto top = std::make_unique<QMenu>(this);
  std::vector<QMenu*> stack{top.get()};
  for (const CanvasMenuItem& item : kMenu) {
    QMenu* current = stack.back();
    if ((item.flags & kMenuPopup) != 0) {
      QMenu* sub = current->addMenu(QString::fromUtf8(item.text));
      stack.push_back(sub);
    } else if ((item.flags & kMenuEnd) != 0) {
      if (stack.size() > 1) stack.pop_back();
    } else if ((item.flags & kMenuSeparator) != 0) {
      current->addSeparator();
    } else {
      QAction* a = current->addAction(QString::fromUtf8(item.text));
      a->setData(item.command);
    }
  }
  QMenu* menu = top.get();
  auto action = [&](int command) { return FindAction(menu, command); };
  auto check = [](QAction* a, bool on) {
    if (a == nullptr) return;
    a->setCheckable(true);
    a->setChecked(on);
  };
  // An option counts as effective when it is both chosen and allowed. Whether the warping entry
  // can be used depends on the permission alone, while its check mark needs both.
  const int32_t effective = fOptions & fAllowedOptions;
  if (QAction* a = action(kCmdWarping)) {
    a->setEnabled((fAllowedOptions & kCanvasOptWarping) != 0);
    check(a, (effective & kCanvasOptWarping) != 0);
  }
  if (QAction* a = action(kCmdExportVC)) a->setEnabled((fAllowedOptions & kCanvasOptExportVC) != 0);
  if (QAction* a = action(kCmdOnProjector)) {
    a->setEnabled((effective & kCanvasOptNoProjector) == 0 && (effective & kCanvasOptWarping) != 0);
    check(a, (effective & kCanvasOptOnProjector) != 0);
  }
  check(action(kCmdStepSmall), vButtonState[5] == kCmdStepSmall);
  check(action(kCmdStepNormal), vButtonState[5] == kCmdStepNormal);
  const CanvasGrid* g = SelectedGrid();
  // This copy is taken before any removal or insertion, so its indexes keep meaning the order of
  // kMenu even after the menu has changed.
  const QList<QAction*> topActions = menu->actions();
  if (g != nullptr && g->topology == kCanvasRegular &&
      (g->interpolate == 0 || g->interpolate == 1)) {
    // Puts the entries 2 to 10 in front of the placeholder and then deletes it, which keeps them
    // in rising order at its place. Each command is base + k. A grid with more than 10 columns or
    // rows has no number checked.
    auto numbers = [&](QMenu* sub, int placeholder, int base, int current) {
      QAction* ph = FindAction(sub, placeholder);
      for (int k = 2; k <= 10; ++k) {
        QAction* a = new QAction(QString::number(k), sub);
        a->setData(base + k);
        check(a, k == current);
        sub->insertAction(ph, a);
      }
      sub->removeAction(ph);
      delete ph;
    };
    numbers(topActions[0]->menu(), 50102, kCmdColumnsBase, g->nodes.columns());
    numbers(topActions[1]->menu(), 50152, kCmdRowsBase, g->nodes.rows());
    check(action(kCmdLinear), g->interpolate == 0);
    check(action(kCmdCubic), g->interpolate == 1);
    if (g->interpolate == 1) {
      check(action(kCmdExtraMirror), g->extrapolate == 0);
      check(action(kCmdExtraCircle), g->extrapolate == 1);
      check(action(kCmdExtraLinear), g->extrapolate == 2);
      check(action(kCmdEditTangents), vButtonState[4] != 0);
    } else {
      menu->removeAction(topActions[3]);
      menu->removeAction(action(kCmdEditTangents));
    }
  } else {
    // Without a regular grid of a known interpolation, the columns, rows, interpolation and
    // extrapolation popups go, together with the separator behind them.
    for (int k = 0; k < 5; ++k) menu->removeAction(topActions[k]);
    menu->removeAction(action(kCmdEditTangents));
  }
  check(action(kCmdEditLines), vButtonState[3] != 0);
  if (qDisplays >= 1) {
    QAction* first = menu->actions().value(0);
    QAction* vc = new QAction(QStringLiteral("VC"), menu);
    vc->setData(kCmdSelectGridBase);
    check(vc, iSelGrid == 0);
    if (Effective(kCanvasOptRestricted)) vc->setEnabled(false);
    menu->insertAction(first, vc);
    for (int i = 1; i <= qDisplays; ++i) {
      QAction* a = new QAction(QString("Line %1").arg(i), menu);
      a->setData(kCmdSelectGridBase + i);
      check(a, iSelGrid == i);
      menu->insertAction(first, a);
    }
    menu->insertSeparator(first);
  }
  if (iSelGrid != 0) {
    // Read anew, since the first entry may by now be the VC entry; the invert entry ends up above
    // the grid list.
    QAction* first = menu->actions().value(0);
    QAction* invert = new QAction(QStringLiteral("invert mouse movement"), menu);
    invert->setData(kCmdInvertMouse);
    check(invert, vButtonState[2] != 0);
    menu->insertAction(first, invert);
    menu->insertSeparator(first);
  }
  if (qDisplays >= 1 && pCamBits != nullptr && tBackground == 1) {
    QAction* a = menu->addAction(QStringLiteral("Show camera overlay"));
    a->setData(kCmdCameraOverlay);
    check(a, bShowCameraOverlay);
  }
  // A QMenu also reports the actions of its submenus, so this one connection serves the whole
  // tree.
  connect(menu, &QMenu::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
  return top;
}

void CCanvasDragCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (!isEnabled()) return;
  std::unique_ptr<QMenu> menu = BuildContextMenu();
  menu->setObjectName(QStringLiteral("canvasMenu"));
  // exec returns once the menu has closed, so the menu can belong to this function and go at its
  // end.
  menu->exec(event->globalPos());
}

// ---- rendering ----

void CCanvasDragCtrl::paintEvent(QPaintEvent*) {
  // Tells RenderCanvas that it may paint on the widget. Any other caller gets an update() request
  // instead, as a widget can be painted only from its paint event.
  inPaint_ = true;
  RenderCanvas();
  inPaint_ = false;
}

void CCanvasDragCtrl::RenderCanvas() {
  const CanvasGrid* sel = SelectedGrid();
  // A height of 0 means no layout yet. The handles take their screen positions from the layout, so
  // it is computed before they are built.
  if (qCanvasHeight == 0 && ComputeLayout() && sel != nullptr && sel->nodes.allocated()) {
    RebuildHandles(false);
  }
  // The child fields are created at the first rendering, before the code below sets the combo
  // box's visibility and reads the fields' text.
  if (bFirstPaint) {
    CreateChildren();
    bFirstPaint = false;
  }
  if (comboDisplay != nullptr) {
    comboDisplay->setVisible(qDisplays > 0 && (fOptions & kCanvasOptSingleTab) != 0);
  }
  const QSize size = this->size();
  if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
  // The dark field everywhere first (one fill of the whole picture is the cheapest), then the
  // tool column and the tab row on a neutral grey, so that greyed pictures still show.
  picture_.fill(QColor(40, 40, 60));
  QPainter g(&picture_);
  const QColor strip(90, 90, 100);
  g.fillRect(QRect(0, 0, 22, size.height()), strip);
  g.fillRect(QRect(22, size.height() - 22, size.width() - 22, 22), strip);
  const QRect canvas(
      ptOrigin,
      QSize(static_cast<int>(viewRatio * static_cast<float>(qCanvasHeight)), qCanvasHeight));
  if (tBackground == 1 && pCamBits != nullptr && (bShowCameraOverlay || qDisplays == 0)) {
    // The caller's pixels as they are now: a live camera rewrites them between renderings.
    const QImage camera = ImageOfBitmap(camImage_, UINT32_MAX);
    g.drawImage(canvas, camera);
  } else if (tBackground == 2 || (tBackground == 1 && qDisplays > 0)) {
    g.fillRect(canvas, Qt::white);
  }
  if ((fOptions & kCanvasOptWarping) != 0) {
    g.setRenderHint(QPainter::Antialiasing, true);
    const CanvasPalette& p = Palette();
    // The selected grid's interpolation decides how all grids are drawn in this rendering, the
    // unselected ones included.
    const bool cubic = sel != nullptr && sel->topology == kCanvasRegular && sel->interpolate == 1;
    auto draw = [&](const CanvasNodeGrid& n, const QPen& pen, const QBrush* fill, bool all) {
      if (cubic) {
        DrawCubicGrid(g, n, pen, fill, all);
      } else {
        DrawLinearGrid(g, n, pen, fill, all);
      }
    };
    const bool restricted = Effective(kCanvasOptRestricted);
    if (!restricted) {
      for (int32_t j = 0; j <= qDisplays; ++j) {
        const CanvasGrid& grid = vGrids[static_cast<size_t>(j)];
        // The selected grid is left for later so that it lies on top of the others.
        if (j == iSelGrid || grid.nodes.columns() < 1) continue;
        draw(grid.nodes, j == 0 ? p.canvasGrid : p.displayGrid, nullptr, false);
      }
    }
    // In restricted mode the other grids are not drawn, and grid 0, when selected, appears as a
    // plain grid without fill or handles, as it is not to be edited there.
    if (sel != nullptr && sel->nodes.columns() >= 2 && (iSelGrid != 0 || !restricted)) {
      draw(sel->nodes, p.selectedGrid, &p.gridFill, true);
      DrawHandles(g);
    } else if (sel != nullptr && iSelGrid == 0 && restricted) {
      draw(sel->nodes, p.canvasGrid, nullptr, false);
    }
    DrawToolStrip(g);
  }
  // The painter must let go of the picture before the picture is drawn onto the widget.
  g.end();
  if (inPaint_) {
    QPainter out(this);
    QRegion clip(rect());
    // The fields' areas are cut out of the clip, so copying the picture does not paint beneath
    // them.
    if (editValue1 != nullptr) clip -= editValue1->geometry();
    if (editValue2 != nullptr) clip -= editValue2->geometry();
    if (comboDisplay != nullptr && comboDisplay->isVisible()) clip -= comboDisplay->geometry();
    out.setClipRegion(clip);
    out.drawImage(0, 0, picture_);
  } else {
    update();
  }
}

}  // namespace lumadesk
