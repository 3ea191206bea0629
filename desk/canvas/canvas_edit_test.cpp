// The virtual-canvas control edited as a person does, in a real window: drags of nodes, line
// mid-points and tangent ends by the mouse with the nodes checked against the geometry worked
// out here, rotation, mirroring, reset and full screen, typed values, the wheel, double clicks
// and tabs, the keys (nudges, auto-repeat, selection steps, grid choice), and the .vvc file
// saved, loaded and refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "desk/canvas/canvas_drag_ctrl.h"
#include "desk/canvas/canvas_test_support.h"
#include "desk/canvas/canvas_vvc_file.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;
constexpr double kPi = std::numbers::pi;

// The shared host, shown with the focus on the control.
class EditHost : public testing_support::CanvasTestHost {
 public:
  explicit EditHost(QSize client = QSize(1022, 622)) : CanvasTestHost(client) {}
  void ShowAndWait() {
    CanvasTestHost::ShowAndWait();
    activateWindow();
    canvas->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return canvas->hasFocus(); }, kWaitMs));
  }
  // Grid 0 a regular grid with warping on, shown with the focus and fresh handles.
  void ShowGrid(int32_t cols, int32_t rows, int32_t interp, float scale = 0.9f, bool lines = false,
                bool tangents = false);
  int Count(uint32_t code, int64_t value) const {
    int n = 0;
    for (const SCanvasNotify& s : notes) n += s.code == code && s.value == value ? 1 : 0;
    return n;
  }
};

CanvasNode Node(float x, float y) {
  return testing_support::TestNode(x, y);
}

// A regular cols x rows grid over 0.9 of the canvas, shown with warping on.
void LoadLattice(CCanvasDragCtrl* c, int i, int32_t cols, int32_t rows, int32_t interp = 0,
                 float scale = 0.9f, float shiftX = 0.0f) {
  WarpEditInit h{};
  ResetWarpEditInit(&h);
  h.tPtTopo = kCanvasRegular;
  h.tPtInterpolate = interp;
  h.cols = static_cast<uint32_t>(cols);
  h.rows = static_cast<uint32_t>(rows);
  h.recordCount = h.cols * h.rows;
  std::vector<CanvasNode> nodes;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t col = 0; col < cols; ++col) {
      const float x = static_cast<float>(col) / (cols - 1) - 0.5f;
      const float y = static_cast<float>(rows - r - 1) / (rows - 1) - 0.5f;
      nodes.push_back(Node(x * scale + shiftX, y * scale));
    }
  }
  c->LoadGrid(&h, nodes.data(), true, i);
}

void EditHost::ShowGrid(int32_t cols, int32_t rows, int32_t interp, float scale, bool lines,
                        bool tangents) {
  LoadLattice(canvas, 0, cols, rows, interp, scale);
  canvas->SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  if (lines) canvas->SetEditLines(true);
  if (tangents) canvas->SetEditTangents(true);
  ShowAndWait();
  canvas->RebuildHandles(false);
}

// The handle of a kind on a node (and its second node or direction); -1 when there is none.
int32_t FindHandle(const CCanvasDragCtrl& c, int32_t kind, int32_t node, int32_t second) {
  int32_t found = -1;
  for (size_t k = 0; k < c.Handles().size(); ++k) {
    const CanvasHandle& h = c.Handles()[k];
    if (h.kind == kind && (node < 0 || h.node == node) && h.second == second)
      found = static_cast<int32_t>(k);
  }
  return found;
}

QWindow* Win(CCanvasDragCtrl& c) {
  return c.window()->windowHandle();
}
QPoint At(CCanvasDragCtrl& c, QPoint p) {
  return c.mapTo(c.window(), p);
}
QPoint NodePixel(CCanvasDragCtrl& c, int32_t node) {
  const CanvasNode& n = c.Grids()[static_cast<size_t>(c.GetSelectedGrid())].nodes.nodes()[node];
  return {c.ToScreenX(n.Position.X), c.ToScreenY(n.Position.Y)};
}
// A drag with the left button from one client point by (dx, dy) in a few steps.
void Drag(CCanvasDragCtrl& c, QPoint from, QPoint by, Qt::KeyboardModifiers press = {},
          Qt::KeyboardModifiers move = {}) {
  QTest::mousePress(Win(c), Qt::LeftButton, press, At(c, from));
  for (int k = 1; k <= 4; ++k) {
    const QPoint p = from + QPoint(by.x() * k / 4, by.y() * k / 4);
    QTest::mouseEvent(QTest::MouseMove, Win(c), Qt::NoButton, move, At(c, p));
  }
  QTest::mouseRelease(Win(c), Qt::LeftButton, move, At(c, from + by));
}
void Key(CCanvasDragCtrl& c, Qt::Key key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
  QTest::sendKeyEvent(QTest::KeyAction::Press, &c, key, QString(), mods);
  if (!repeat) QTest::sendKeyEvent(QTest::KeyAction::Release, &c, key, QString(), mods);
}

std::vector<CanvasPoint> Positions(const CCanvasDragCtrl& c, int grid = 0) {
  const CanvasNodeGrid& n = c.Grids()[static_cast<size_t>(grid)].nodes;
  std::vector<CanvasPoint> out;
  for (int32_t i = 0; i <= n.count(); ++i)
    out.push_back({n.nodes()[i].Position.X, n.nodes()[i].Position.Y});
  return out;
}

// ---- drags by the mouse ----

TEST(CanvasEditMouse, APressSelectsAndDragsANodeByThePixelsOverTheCanvasSize) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0);
  const std::vector<CanvasPoint> start = Positions(c);
  const double h = c.CanvasHeight(), ratio = c.GetViewRatio();
  host.notes.clear();
  Drag(c, NodePixel(c, 4), QPoint(40, -30));
  // Deform mode: the grabbed node alone follows, (dx / (ratio h), -dy / h).
  const std::vector<CanvasPoint> now = Positions(c);
  EXPECT_NEAR(now[4].x, start[4].x + 40 / (ratio * h), 1e-5);
  EXPECT_NEAR(now[4].y, start[4].y + 30 / h, 1e-5);
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_FLOAT_EQ(now[i].x, start[i].x) << i;
  EXPECT_EQ(host.Count(kCanvasNotifyDragging, 0), 4) << "every move reports the drag";
  // The press selected the node (one 1024 with value 2); the release after the move sends none.
  EXPECT_EQ(host.Count(kCanvasNotifyEdit, kCanvasEditUse), 1);
  EXPECT_EQ(host.notes.back().code, kCanvasNotifyDragging);
  EXPECT_EQ(c.Grids()[0].nodes.nodes()[4].fUse & 0x1F, 0x01);
  // Ctrl-click on the selected node deselects it and clears its marks.
  QTest::mouseClick(Win(c), Qt::LeftButton, Qt::ControlModifier, At(c, NodePixel(c, 4)));
  EXPECT_EQ(c.Handles()[4].selected, 0);
  EXPECT_EQ(c.Grids()[0].nodes.nodes()[4].fUse & 0x03, 0);
  SaveScreenshot(&c, "canvas_edit_node_dragged");
}

TEST(CanvasEditMouse, ALineMidpointDragMovesItsSegmentTowardsTheNeighbourRow) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0, 0.9f, true, false);
  const int32_t line = FindHandle(c, kHandleLine, 3, 4);  // the middle row's first segment
  ASSERT_GE(line, 0);
  const std::vector<CanvasPoint> start = Positions(c);
  const double h = c.CanvasHeight();
  const CanvasHandle& lh = c.Handles()[static_cast<size_t>(line)];
  // Deform mode, no keys: mode 5. Dragged up, the row above (k = -3) gives the direction
  // v = (3 (S(0) - S(3)) - (S(1) - S(4))) / 2 = (0, 0.45); t = DY 0.45 / 0.45^2, so both nodes
  // rise by DY exactly and the sideways part of the drag is lost.
  Drag(c, QPoint(lh.x, lh.y), QPoint(30, -40));
  const std::vector<CanvasPoint> now = Positions(c);
  for (int i : {3, 4}) {
    EXPECT_NEAR(now[i].x, start[i].x, 1e-5) << i;
    EXPECT_NEAR(now[i].y, start[i].y + 40 / h, 1e-5) << i;
  }
  EXPECT_FLOAT_EQ(now[5].y, start[5].y) << "mode 5 moves the segment's two nodes only";
  EXPECT_EQ(c.Grids()[0].nodes.nodes()[3].fUse & 0x08, 0x08) << "a row segment's mark";
}

TEST(CanvasEditMouse, ATangentEndDragSetsTheTangentFromTheMovedEnd) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 1, 0.9f, false, true);
  QTest::mouseClick(Win(c), Qt::LeftButton, {}, At(c, NodePixel(c, 0)));
  const int32_t tangent = FindHandle(c, kHandleTangent, -1, 0);
  ASSERT_GE(tangent, 0);
  const CanvasNodeGrid start = c.Grids()[0].nodes;
  const CanvasHandle th = c.Handles()[static_cast<size_t>(tangent)];
  const QPoint end(th.hitLeft + th.hitWidth / 2, th.hitTop + th.hitHeight / 2);
  // The end lies at 1/8 of the row (0.9 long) along it: (-0.3375, 0.45). Dragged by (+36, 0)
  // pixels it moves by DX = 36 / (ratio h) along the row, so the distance grows by DX / 0.1125.
  const double DX = 36.0 / (c.GetViewRatio() * c.CanvasHeight());
  Drag(c, end, QPoint(36, 0));
  const CanvasNode& n0 = c.Grids()[0].nodes.nodes()[0];
  EXPECT_NEAR(n0.TangenteX.distance, 1.0 + DX / 0.1125, 2e-3);
  EXPECT_NEAR(n0.TangenteX.degree, 0.0, 2e-3);
  EXPECT_FLOAT_EQ(n0.Position.X, start.nodes()[0].Position.X) << "the node stays";
}

TEST(CanvasEditMouse, InvertMouseReversesDisplayGridDragsOnly) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  LoadLattice(&c, 0, 3, 3);
  LoadLattice(&c, 1, 3, 3);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host.ShowAndWait();
  c.OnCommand(kCmdInvertMouse);
  for (int grid : {1, 0}) {
    c.SelectGrid(grid);
    c.RebuildHandles(false);
    const float before = Positions(c, grid)[4].x;
    Drag(c, NodePixel(c, 4), QPoint(24, 0));
    const float after = Positions(c, grid)[4].x;
    if (grid == 1) {
      EXPECT_LT(after, before) << "a display grid's node goes left";
    } else {
      EXPECT_GT(after, before) << "on the virtual canvas the button has no effect";
    }
  }
}

TEST(CanvasEditMouse, TheWheelZoomsInItsStepsAndAltScalesAboutTheCentroid) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0);
  auto wheel = [&](int delta, Qt::KeyboardModifiers mods = {}) {
    const QPointF at(500, 300);
    QWheelEvent e(at, c.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &e);
  };
  wheel(120);
  EXPECT_NEAR(c.Zoom(), 1.05, 1e-6);
  wheel(120);
  EXPECT_NEAR(c.Zoom(), 1.15, 1e-6);
  wheel(-120);
  EXPECT_NEAR(c.Zoom(), 1.05, 1e-6);
  wheel(-120);
  EXPECT_NEAR(c.Zoom(), 0.95, 1e-6);
  for (int k = 0; k < 40; ++k) wheel(-120);
  EXPECT_NEAR(c.Zoom(), 0.1, 1e-6);
  for (int k = 0; k < 400; ++k) wheel(120);
  EXPECT_NEAR(c.Zoom(), 15.0, 1e-6);
  c.OnCommand(kCmdResetView);
  // Alt: node 0 at v = (-0.45, 0.45) from the centroid; the drag (-10, -10) gives
  // f = ((vx + DX) vx + (vy + DY) vy) / |v|^2 with DX = -10 / (ratio h), DY = 10 / h.
  const std::vector<CanvasPoint> start = Positions(c);
  const double h = c.CanvasHeight(), r = c.GetViewRatio();
  const double DX = -10 / (r * h), DY = 10 / h;
  const double f = ((-0.45 + DX) * -0.45 + (0.45 + DY) * 0.45) / (2 * 0.45 * 0.45);
  wheel(120, Qt::AltModifier);
  const std::vector<CanvasPoint> now = Positions(c);
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(now[i].x, start[i].x * f, 1e-5) << i;
    EXPECT_NEAR(now[i].y, start[i].y * f, 1e-5) << i;
  }
}

TEST(CanvasEditMouse, ADoubleClickPicksTheDisplayGridWhoseOutlineIsNearer) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(2);
  LoadLattice(&c, 0, 3, 3);
  LoadLattice(&c, 1, 3, 3, 0, 0.9f);        // most of the canvas
  LoadLattice(&c, 2, 3, 3, 0, 0.3f, 0.2f);  // a small grid inside it, x from 0.05 to 0.35
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host.ShowAndWait();
  // At the small grid's centre both contain the point; the small grid's outline lies nearer.
  const QPoint p(c.ToScreenX(0.2f), c.ToScreenY(0.0f));
  EXPECT_EQ(c.PickDisplayGrid(p), 2);
  EXPECT_EQ(c.PickDisplayGrid(QPoint(c.ToScreenX(-0.3f), c.ToScreenY(0.0f))), 1);
  EXPECT_EQ(c.PickDisplayGrid(QPoint(c.ToScreenX(0.48f), c.ToScreenY(0.0f))), -1);
  QTest::mouseDClick(Win(c), Qt::LeftButton, {}, At(c, p));
  ASSERT_TRUE(WaitUntil([&] { return c.GetSelectedGrid() == 2; }, kWaitMs));
}

TEST(CanvasEditMouse, TheSingleTabEndsHalfWayAndOtherClicksGoOn) {
  EditHost host(QSize(459, 400));
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  LoadLattice(&c, 0, 3, 3);
  LoadLattice(&c, 1, 3, 3);
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptSingleTab, 0x7FF);
  host.ShowAndWait();
  c.SelectGrid(1);
  // The display selector covers the tab row from x 307 on; out of the way, a click there reaches
  // the control.
  c.DisplaySelector()->hide();
  QTest::mouseClick(Win(c), Qt::LeftButton, {}, At(c, QPoint(310, 390)));
  QApplication::processEvents();
  EXPECT_EQ(c.GetSelectedGrid(), 1) << "x 310 lies beyond the tab that ends at 307";
  QTest::mouseClick(Win(c), Qt::LeftButton, {}, At(c, QPoint(306, 390)));
  EXPECT_EQ(c.GetSelectedGrid(), 0);
}

// ---- transformations ----

TEST(CanvasTransform, DragModesByTheirFormulas) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0);
  const double h = c.CanvasHeight(), r = c.GetViewRatio();
  const std::vector<CanvasPoint> s = Positions(c);
  struct Case {
    int mode;
    int active;
    CanvasPoint pivot;
    double dx, dy;
  };
  // Node 8 is the bottom-right corner (0.45, -0.45), the pivot the top-left one.
  const Case cases[] = {
      {8, -1, {}, 10, 20}, {9, 8, {-0.45f, 0.45f}, 24, 18}, {10, 8, {-0.45f, 0.45f}, 24, 18}};
  for (const Case& k : cases) {
    c.MutableGrid(0)->nodes.CopyFrom(c.dragStartNodes = c.Grids()[0].nodes);
    c.iActiveHandle = k.active;
    c.ptPivot = k.pivot;
    c.ApplyDrag(k.dx, k.dy, k.mode);
    const std::vector<CanvasPoint> n = Positions(c);
    const double DX = k.dx / (r * h), DY = -k.dy / h;
    for (int i = 0; i <= 9; ++i) {
      double ex = s[i].x, ey = s[i].y;
      if (k.mode == 8) {
        ex += DX;
        ey += DY;
      } else if (k.mode == 9) {
        ex = -0.45 + (s[i].x + 0.45) * (DX + 0.9) / 0.9;
        ey = 0.45 + (s[i].y - 0.45) * (DY - 0.9) / -0.9;
      } else {
        const double f = ((0.9 + DX) * 0.9 + (-0.9 + DY) * -0.9) / (2 * 0.81);
        ex = -0.45 + f * (s[i].x + 0.45);
        ey = 0.45 + f * (s[i].y - 0.45);
      }
      EXPECT_NEAR(n[i].x, ex, 1e-5) << "mode " << k.mode << " node " << i;
      EXPECT_NEAR(n[i].y, ey, 1e-5) << "mode " << k.mode << " node " << i;
    }
    // Back at the start point: the start positions again.
    c.ApplyDrag(0, 0, k.mode);
    const std::vector<CanvasPoint> back = Positions(c);
    for (int i = 0; i <= 9; ++i) EXPECT_NEAR(back[i].x, s[i].x, 1e-6) << k.mode;
  }
  // Mode 10 with the grabbed node on the pivot, mode 9 with it on the pivot's row: unchanged.
  c.ptPivot = {0.45f, -0.45f};
  c.ApplyDrag(50, 50, 10);
  EXPECT_NEAR(Positions(c)[0].x, s[0].x, 1e-6);
  // Mode 10 dragged exactly onto the pivot would fold the grid into one point: it stays.
  c.ptPivot = {-0.45f, 0.45f};
  c.ApplyDrag(-0.9 * r * h, -0.9 * h, 10);
  EXPECT_NEAR(Positions(c)[4].x, s[4].x, 1e-6);
  EXPECT_NEAR(Positions(c)[0].x, s[0].x, 1e-6);
  c.ptPivot = {-0.45f, -0.45f};
  c.ApplyDrag(50, 50, 9);
  const std::vector<CanvasPoint> flat = Positions(c);
  for (int i = 0; i <= 9; ++i) EXPECT_NEAR(flat[i].y, s[i].y, 1e-6) << "no zero divisor";
  // Zoom by drag: dx + dy = the client width adds 5, held to 15 and 0.05.
  const int w = c.rcClient.width();
  c.zoomAtDragStart = 1.0f;
  c.ApplyDrag(w, 0, 14);
  EXPECT_NEAR(c.Zoom(), 6.0, 1e-5);
  c.ApplyDrag(5 * w, 0, 14);
  EXPECT_NEAR(c.Zoom(), 15.0, 1e-6);
  c.ApplyDrag(-w, 0, 14);
  EXPECT_NEAR(c.Zoom(), 0.05, 1e-6);
}

TEST(CanvasTransform, AltRotationSnapsTheTopEdgeToEighthsOfAHalfTurn) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0, 0.5f);
  // Outside the grid in deform mode: rotation about the centroid; Alt held while moving.
  const QPoint from(c.ToScreenX(0.4f), c.ToScreenY(0.0f));
  Drag(c, from, QPoint(-30, -70), {}, Qt::AltModifier);
  const std::vector<CanvasPoint> n = Positions(c);
  const double e = std::atan2(n[2].y - n[0].y, (n[2].x - n[0].x) * c.GetViewRatio());
  const double eighths = e / (kPi / 8);
  EXPECT_NEAR(eighths, std::round(eighths), 1e-4);
  EXPECT_NE(std::round(eighths), 0.0) << "the drag turned the grid";
}

TEST(CanvasTransform, RotateToLevelsTheTopEdgeAndRightTurnsItDown) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(2, 2, 0, 1.0f);
  c.MutableGrid(0)->nodes.nodes()[1].Position.Y = 0.4f;  // top edge (-0.5, 0.5) to (0.5, 0.4)
  const std::vector<CanvasPoint> s = Positions(c);
  c.RotateGrid(0.0f, true);
  std::vector<CanvasPoint> n = Positions(c);
  EXPECT_NEAR(n[0].y, n[1].y, 1e-6);
  double mx = 0, my = 0;
  for (int i = 0; i < 4; ++i) {
    mx += n[i].x - s[i].x;
    my += n[i].y - s[i].y;
  }
  EXPECT_NEAR(mx, 0.0, 1e-5) << "about the mean of the nodes";
  EXPECT_NEAR(my, 0.0, 1e-5);
  c.OnCommand(kCmdRotate0 + 1);  // "&right (90° clockwise)"
  const QPoint a = NodePixel(c, 0), b = NodePixel(c, 1);
  EXPECT_NEAR(a.x(), b.x(), 1) << "the top edge runs down the screen";
  EXPECT_GT(b.y(), a.y());
  n = Positions(c);
  c.OnCommand(kCmdRotate0 + 1);
  const std::vector<CanvasPoint> again = Positions(c);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(again[i].x, n[i].x, 1e-5);
  EXPECT_EQ(host.notes.back().value, kCanvasEditPositions);
}

TEST(CanvasTransform, MirrorTwiceFullScreenAndReset) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 2, 0);
  c.MutableGrid(0)->nodes.nodes()[0].TangenteX.distance = 2.0f;
  c.MutableGrid(0)->nodes.nodes()[0].Position.X = -0.3f;
  const std::vector<CanvasPoint> s = Positions(c);
  c.OnCommand(kCmdMirrorH);
  EXPECT_FLOAT_EQ(Positions(c)[0].x, s[2].x);
  EXPECT_FLOAT_EQ(Positions(c)[2].x, -0.3f);
  EXPECT_FLOAT_EQ(c.Grids()[0].nodes.nodes()[0].TangenteX.distance, 2.0f) << "tangents stay";
  c.OnCommand(kCmdMirrorH);
  for (int i = 0; i <= 6; ++i) EXPECT_FLOAT_EQ(Positions(c)[i].x, s[i].x) << i;
  c.OnCommand(kCmdMirrorV);
  EXPECT_FLOAT_EQ(Positions(c)[0].y, s[3].y);
  c.StoreSnapshot();
  c.OnCommand(kCmdFullScreen);
  EXPECT_FLOAT_EQ(Positions(c)[0].x, -0.5f);
  EXPECT_FLOAT_EQ(Positions(c)[5].y, -0.5f);
  // Reset takes the oldest snapshot's grid back.
  c.OnCommand(kCmdReset);
  EXPECT_FLOAT_EQ(Positions(c)[0].y, s[3].y);
  EXPECT_EQ(host.notes.back().value, kCanvasEditReplace);
  c.ResetHistory(false);
  c.OnCommand(kCmdReset);
  EXPECT_FLOAT_EQ(Positions(c)[0].x, -0.5f) << "without history: the lattice";
}

TEST(CanvasTransform, TypedValuesMoveTheSelectionAndSetTangents) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 1, 0.9f, false, true);
  QTest::mouseClick(Win(c), Qt::LeftButton, {}, At(c, NodePixel(c, 0)));
  // Typed into the fields and applied with Return: the node goes to the canvas centre.
  for (int f : {1, 2}) {
    c.ValueField(f)->setFocus();
    c.ValueField(f)->selectAll();
    QTest::keyClicks(c.ValueField(f), QStringLiteral("50"));
  }
  QTest::keyClick(c.ValueField(2), Qt::Key_Return);
  EXPECT_NEAR(Positions(c)[0].x, 0.0, 1e-5);
  EXPECT_NEAR(Positions(c)[0].y, 0.0, 1e-5);
  // Escape hands the focus back without applying.
  c.ValueField(1)->setText(QStringLiteral("10"));
  QTest::keyClick(c.ValueField(1), Qt::Key_Escape);
  EXPECT_TRUE(c.hasFocus());
  EXPECT_NEAR(Positions(c)[0].x, 0.0, 1e-5);
  // The apply button with a tangent end selected: 250 and 45 give distance 2.5 and degree 0.25.
  c.RebuildHandles(true);
  int32_t tangent = -1;
  c.MutableHandles().FindLastOfKind(&tangent, kHandleTangent);
  ASSERT_GE(tangent, 0);
  c.MutableHandles().Select(tangent, false, 0);
  c.ValueField(1)->setText(QStringLiteral("250"));
  c.ValueField(2)->setText(QStringLiteral("45"));
  QTest::mouseClick(Win(c), Qt::LeftButton, {}, At(c, QPoint(141, c.height() - 12)));
  const CanvasHandle& th = c.Handles()[static_cast<size_t>(tangent)];
  const lw::SLWVCTangent& t = TangentOf(c.MutableGrid(0)->nodes.nodes()[th.node], th.second);
  EXPECT_FLOAT_EQ(t.distance, 2.5f);
  EXPECT_FLOAT_EQ(t.degree, 0.25f);
}

// ---- keys ----

TEST(CanvasEditKeys, ArrowsNudgeAndAHeldKeyStoresNoSnapshots) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0);
  const double unit = 1.0 / (c.GetViewRatio() * c.CanvasHeight());
  struct Case {
    int step;
    bool invert;
    double pixels;
  };
  for (const Case& k : {Case{kCmdStepSmall, false, 0.1}, Case{kCmdStepNormal, false, 5.0},
                        Case{kCmdStepSmall, true, -0.1}}) {
    c.OnCommand(k.step);
    if (k.invert) c.OnCommand(kCmdInvertMouse);
    const float before = Positions(c)[9].x;
    Key(c, Qt::Key_Right);
    EXPECT_NEAR(Positions(c)[9].x, before + k.pixels * unit, 1e-6) << "whole grid and centre";
    if (k.invert) c.OnCommand(kCmdInvertMouse);
  }
  c.OnCommand(kCmdStepSmall);
  const uint64_t snapshots = c.GetSnapshotCount();
  const float before = Positions(c)[0].y;
  for (int k = 0; k < 300; ++k) Key(c, Qt::Key_Up, {}, true);
  QTest::sendKeyEvent(QTest::KeyAction::Release, &c, Qt::Key_Up, QString(), {});
  EXPECT_NEAR(Positions(c)[0].y, before + 300 * 0.1 / c.CanvasHeight(), 1e-4);
  EXPECT_EQ(c.GetSnapshotCount(), snapshots);
}

TEST(CanvasEditKeys, TabStepsThroughNodesAndTangentsAndDigitsPickGrids) {
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  LoadLattice(&c, 0, 3, 2, 1);
  LoadLattice(&c, 1, 3, 2, 1);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host.ShowAndWait();
  host.notes.clear();
  Key(c, Qt::Key_Tab);
  EXPECT_EQ(c.Handles()[0].selected, 1);
  EXPECT_EQ(c.Grids()[0].nodes.nodes()[0].fUse & 0x1F, 0x01);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(c.Grids()[0].nodes.nodes()[i].fUse & 0x1F, 0) << i;
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().value, kCanvasEditUse);
  Key(c, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(c.Handles()[5].selected, 1) << "back from node 0: the last node";
  // With tangents: Tab from corner node 0 takes its first tangent end, the node stays.
  c.SetEditTangents(true);
  c.RebuildHandles(false);
  Key(c, Qt::Key_Tab);
  Key(c, Qt::Key_Tab);
  int32_t t = -1;
  ASSERT_EQ(c.Handles().FindFirstSelected(&t, kHandleTangent), 1);
  EXPECT_EQ(c.Handles()[static_cast<size_t>(t)].node, 0);
  EXPECT_EQ(c.Handles()[0].selected, 1);
  EXPECT_EQ(c.Grids()[0].nodes.nodes()[0].fUse & 0x07, 0x03);
  // Digits and the key left of 1 pick grids.
  Key(c, Qt::Key_1);
  ASSERT_TRUE(WaitUntil([&] { return c.GetSelectedGrid() == 1; }, kWaitMs));
  Key(c, Qt::Key_Backslash);
  ASSERT_TRUE(WaitUntil([&] { return c.GetSelectedGrid() == 0; }, kWaitMs));
  // F6 with the gate free forwards "more columns" and holds the gate.
  c.SetCommandGate(true);
  host.commands.clear();
  Key(c, Qt::Key_F6);
  EXPECT_EQ(host.commands, (std::vector<int>{kCmdMoreColumns}));
  EXPECT_EQ(c.GateState(), kGateGridCommand);
}

// ---- the .vvc file ----

CanvasGrid SampleGrid(int32_t cols, int32_t rows) {
  CanvasGrid g;
  ResetWarpEditInit(&g.hdr);
  g.topology = kCanvasRegular;
  g.interpolate = 1;
  g.extrapolate = 2;
  g.hdr.flags[2] = 1;
  g.hdr.viewRatio = 1.6f;
  g.nodes.Resize(cols, rows);
  g.nodes.ResetToLattice();
  for (int32_t i = 0; i < g.nodes.count(); ++i) {
    CanvasNode& n = g.nodes.nodes()[i];
    n.Position.X += 0.0123f * i;
    n.Position.Z = 0.25f;
    n.Texture = {0.1f * i, 0.7f, -1.5e-7f};
    n.TangenteX = {1.0f + 0.1f * i, 0.03125f};
    n.TangenteY = {0.5f, -0.2f};
    n.fUse = 0x21 + i;
    n.fPos = i;
  }
  return g;
}

void ExpectSameNodes(const CanvasNodeGrid& a, const CanvasNodeGrid& b) {
  ASSERT_EQ(a.columns(), b.columns());
  ASSERT_EQ(a.rows(), b.rows());
  for (int32_t i = 0; i < a.count(); ++i) {
    const CanvasNode &x = a.nodes()[i], &y = b.nodes()[i];
    EXPECT_FLOAT_EQ(x.Position.X, y.Position.X) << i;
    EXPECT_FLOAT_EQ(x.Position.Y, y.Position.Y) << i;
    EXPECT_FLOAT_EQ(x.Position.Z, y.Position.Z) << i;
    EXPECT_FLOAT_EQ(x.Texture.X, y.Texture.X) << i;
    EXPECT_FLOAT_EQ(x.Texture.Y, y.Texture.Y) << i;
    EXPECT_FLOAT_EQ(x.Texture.Z, y.Texture.Z) << i;
    EXPECT_FLOAT_EQ(x.TangenteX.distance, y.TangenteX.distance) << i;
    EXPECT_FLOAT_EQ(x.TangenteX.degree, y.TangenteX.degree) << i;
    EXPECT_FLOAT_EQ(x.TangenteY.distance, y.TangenteY.distance) << i;
    EXPECT_FLOAT_EQ(x.TangenteY.degree, y.TangenteY.degree) << i;
    EXPECT_EQ(x.fUse, y.fUse) << i;
    EXPECT_EQ(x.fPos, y.fPos) << i;
  }
}

// Answers the next file picker with path.
// (Floats travel as text of 7 significant digits: equal to within a unit of the last place.)
void PickNext(const QString& path) {
  OnNextModal([path](QWidget* widget) {
    auto* picker = qobject_cast<QFileDialog*>(widget);
    ASSERT_NE(picker, nullptr);
    picker->setDirectory(QFileInfo(path).absolutePath());
    auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(picker)->accept();
  });
}

TEST(CanvasVvcFile, SavedThroughTheMenuAndLoadedBackFieldByField) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  const CanvasGrid sample = SampleGrid(5, 3);
  *c.MutableGrid(0) = sample;
  LoadLattice(&c, 1, 2, 2);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host.ShowAndWait();
  const QString path = dir.filePath(QStringLiteral("vc.vvc"));
  PickNext(path);
  c.OnCommand(kCmdSaveVC);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(
      text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?><WarpGrid version=\"1.0\" "
                      "width=\"5\" height=\"3\" topology=\"2\" interpolate=\"1\" "
                      "extrapolate=\"2\" bKeepRatio=\"0\" bCWOrientate=\"0\" "
                      "bDummyVC=\"1\""))
      << text.left(300).toStdString();
  EXPECT_EQ(text.count("<VCPoint "), 15);
  // The twelfth point is column 1 of row 2: fUse 0x21 + 11.
  const int twelfth = [&] {
    int at = -1;
    for (int k = 0; k < 12; ++k) at = text.indexOf("<VCPoint ", at + 1);
    return at;
  }();
  EXPECT_TRUE(text.mid(twelfth).startsWith("<VCPoint fUse=\"44\" fPos=\"11\"><Position "));
  uint32_t ignored = 0;
  char16_t last[260] = {};
  EXPECT_EQ(ReadRegistryString(QString::fromLatin1(kLumadeskRegistryKey),
                               QStringLiteral("LastVCDir"), last, 260),
            1);
  EXPECT_EQ(QString::fromUtf16(last), path);
  (void)ignored;
  // Loaded into the display grid (another size): all of the file, the header kept.
  c.SelectGrid(1);
  const float ratioBefore = c.Grids()[1].hdr.viewRatio;
  const uint64_t snapshots = c.GetSnapshotCount();
  host.notes.clear();
  PickNext(path);
  c.OnCommand(kCmdLoadVC);
  const CanvasGrid& g = c.Grids()[1];
  EXPECT_EQ(g.topology, 2);
  EXPECT_EQ(g.interpolate, 1);
  EXPECT_EQ(g.extrapolate, 2);
  EXPECT_EQ(g.hdr.viewRatio, ratioBefore);
  EXPECT_EQ(g.hdr.flags[2], 0) << "the header flags are not read";
  ExpectSameNodes(g.nodes, sample.nodes);
  EXPECT_EQ(g.nodes.centre().Position.X, 0.0f) << "another size starts from zero";
  ASSERT_GE(c.GetSnapshotCount(), snapshots);
  ASSERT_GT(c.GetSnapshotCount(), 0u);
  EXPECT_EQ(c.Snapshot(c.GetSnapshotCount() - 1)[1].nodes.columns(), 2)
      << "the grids before the load are in the history";
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().value, kCanvasEditAllGrids);
  // Undo restores the grids from before the load.
  c.OnCommand(kCmdUndo);
  EXPECT_EQ(c.Grids()[1].nodes.columns(), 2);
  SaveScreenshot(&c, "canvas_edit_vvc_loaded");
}

TEST(CanvasVvcFile, AFileWrittenByHandLoadsAndBadFilesLeaveTheGrid) {
  // Written from the format's description: 2 x 2, no topology, comma-free numbers, a missing
  // tangent element and a float text that is no number (0.0).
  const std::string byHand =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<WarpGrid version=\"1.0\" width=\"2\" height=\"2\" interpolate=\"0\" viewRatio=\"9\">\n"
      " <VCPoint fUse=\"1\" fPos=\"0\"><Position X=\"-0.4\" Y=\" 0.4\" Z=\"0\"/>"
      "<Texture X=\"0\" Y=\"0\" Z=\"0\"/><TangenteX distance=\"1.5\" degree=\"0.5\"/>"
      "<TangenteY distance=\"abc\" degree=\"0\"/></VCPoint>\n"
      " <VCPoint fUse=\"0\" fPos=\"0\"><Position X=\"0.4\" Y=\"0.4\" Z=\"0\"/></VCPoint>\n"
      " <VCPoint><Position X=\"-0.4\" Y=\"-0.4\"/></VCPoint>\n"
      " <VCPoint><Position X=\"4e-1\" Y=\"-0.4xyz\"/></VCPoint>\n"
      "</WarpGrid>\n";
  CanvasGrid g = SampleGrid(2, 2);
  g.topology = kCanvasFourCorners;
  const CanvasGrid before = g;
  ASSERT_EQ(ReadVvcText(byHand, &g), 1);
  EXPECT_EQ(g.topology, kCanvasFourCorners) << "no topology: kept";
  EXPECT_EQ(g.interpolate, 0);
  EXPECT_EQ(g.hdr.viewRatio, 1.6f);
  const CanvasNode* n = g.nodes.nodes();
  EXPECT_FLOAT_EQ(n[0].Position.Y, 0.4f);
  EXPECT_FLOAT_EQ(n[0].TangenteX.distance, 1.5f);
  EXPECT_FLOAT_EQ(n[0].TangenteY.distance, 0.0f);
  EXPECT_EQ(n[1].TangenteX.distance, before.nodes.nodes()[1].TangenteX.distance) << "kept";
  EXPECT_FLOAT_EQ(n[3].Position.X, 0.4f);
  EXPECT_FLOAT_EQ(n[3].Position.Y, -0.4f);
  EXPECT_EQ(n[3].fUse, before.nodes.nodes()[3].fUse);
  EXPECT_EQ(g.nodes.centre().Position.X, before.nodes.centre().Position.X) << "same size";

  const std::string good = VvcText(SampleGrid(3, 2));
  std::string tooMany = good;
  tooMany.insert(tooMany.rfind("</WarpGrid>"), "<VCPoint/>");
  std::string huge = "<WarpGrid width=\"1000\" height=\"1000\"/>";
  struct Bad {
    const char* why;
    std::string text;
  };
  const Bad bad[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"no width", "<WarpGrid height=\"2\"/>"},
      {"other root", "<Grid width=\"2\" height=\"2\"/>"},
      {"wrong count", tooMany},
      {"negative", "<WarpGrid width=\"-2\" height=\"2\"/>"},
      {"one column", "<WarpGrid width=\"1\" height=\"2\"/>"},
      {"non-numeric width", "<WarpGrid width=\"two\" height=\"2\"/>"},
      {"non-numeric flags", "<WarpGrid width=\"2\" height=\"2\"><VCPoint fUse=\"x\"/></WarpGrid>"},
      {"10^6 nodes", huge},
      {"corners of 3 x 2", "<WarpGrid width=\"3\" height=\"2\" topology=\"0\"/>"},
      {"unknown topology", "<WarpGrid width=\"2\" height=\"2\" topology=\"5\"/>"},
      {"infinite",
       "<WarpGrid width=\"2\" height=\"2\"><VCPoint><Position X=\"1e300\"/>"
       "</VCPoint></WarpGrid>"},
  };
  for (const Bad& b : bad) {
    CanvasGrid kept = before;
    EXPECT_EQ(ReadVvcText(b.text, &kept), 0) << b.why;
    EXPECT_TRUE(kept == before) << b.why;
    ExpectSameNodes(kept.nodes, before.nodes);
  }
  // A grid without nodes: 0 x 0 and no points, and back.
  CanvasGrid none;
  none.topology = kCanvasNoGrid;
  none.nodes.Resize(0, 0);
  const std::string empty = VvcText(none);
  EXPECT_EQ(empty.find("<VCPoint"), std::string::npos);
  CanvasGrid into = SampleGrid(3, 3);
  ASSERT_EQ(ReadVvcText(empty, &into), 1);
  EXPECT_EQ(into.nodes.columns(), 0);
  EXPECT_EQ(into.topology, kCanvasNoGrid);
}

TEST(CanvasVvcFile, ABadFileThroughTheMenuLeavesGridAndHistory) {
  QTemporaryDir dir;
  EditHost host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowGrid(3, 3, 0);
  const QString path = dir.filePath(QStringLiteral("bad.vvc"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<WarpGrid width=\"3\" height=\"3\"><VCPoint");
  f.close();
  const std::vector<CanvasPoint> s = Positions(c);
  // The state as it stands is in the history already, so the picker taking the focus (which
  // stores a snapshot) adds none; only a load would.
  c.StoreSnapshot();
  const uint64_t snapshots = c.GetSnapshotCount();
  host.notes.clear();
  PickNext(path);
  c.OnCommand(kCmdLoadVC);
  EXPECT_EQ(c.GetSnapshotCount(), snapshots);
  EXPECT_TRUE(host.notes.empty());
  EXPECT_FLOAT_EQ(Positions(c)[4].x, s[4].x);
}

}  // namespace
}  // namespace lumadesk
