// The virtual-canvas control hosted in a test window that plays the host: grids loaded and
// exported in the core's order and read back by the core's own reader of a type-7 block, bad
// blocks refused, the layout and the hit tests, nodes picked with the mouse, the commands and the
// gate, undo and redo through the history, the snapshot list, the tool strip and the context
// menu, and a screenshot of each kind of grid.
#include "desk/canvas/canvas_drag_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"
#include "desk/canvas/canvas_test_support.h"
#include "desk/dialogs/snapshot_select_dialog.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

using HostWindow = testing_support::CanvasTestHost;

CanvasNode Node(float x, float y) {
  return testing_support::TestNode(x, y);
}

WarpEditInit Header(int32_t topology, uint32_t cols, uint32_t rows, int32_t interpolate = 0) {
  WarpEditInit h{};
  ResetWarpEditInit(&h);
  h.tPtTopo = topology;
  h.tPtInterpolate = interpolate;
  h.cols = cols;
  h.rows = rows;
  h.recordCount = topology == kCanvasRegular ? cols * rows : (topology == 0 ? 4 : 5);
  return h;
}

// A regular grid spanning the canvas, a little bent so that the drawing shows its kind.
std::vector<CanvasNode> Lattice(int32_t cols, int32_t rows, float bend = 0.0f) {
  std::vector<CanvasNode> nodes;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      const float x = static_cast<float>(c) / (cols - 1) - 0.5f;
      const float y = static_cast<float>(rows - r - 1) / (rows - 1) - 0.5f;
      nodes.push_back(Node(x * 0.9f + bend * y * y, y * 0.9f + bend * x * x));
    }
  }
  return nodes;
}

void LoadRegular(CCanvasDragCtrl* canvas, int i, int32_t cols, int32_t rows, int32_t interp,
                 float bend = 0.0f) {
  const WarpEditInit h =
      Header(kCanvasRegular, static_cast<uint32_t>(cols), static_cast<uint32_t>(rows), interp);
  const std::vector<CanvasNode> nodes = Lattice(cols, rows, bend);
  canvas->LoadGrid(&h, nodes.data(), true, i);
}

// A left click at a point of the control, through the window as the X server delivers it.
void ClickAt(CCanvasDragCtrl& c, QPoint at) {
  QTest::mouseClick(c.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    c.mapTo(c.window(), at));
}

// Grid 0 a regular grid with warping on, shown.
void ShowWarpingGrid(HostWindow* host, int32_t cols, int32_t rows, int32_t interp) {
  LoadRegular(host->canvas, 0, cols, rows, interp);
  host->canvas->SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host->ShowAndWait();
}

// ---- model ----

TEST(CanvasModel, FourCornersComeBackInTheCoresOrder) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  const CanvasNode core[4] = {Node(-0.4f, -0.4f), Node(0.4f, -0.3f), Node(0.45f, 0.4f),
                              Node(-0.5f, 0.5f)};
  const WarpEditInit h = Header(kCanvasFourCorners, 0, 0);
  c.LoadGrid(&h, core, true, 0);
  // Canvas node 0 is the top-left corner: the core's fourth record.
  EXPECT_FLOAT_EQ(c.Grids()[0].nodes.at(0, 0).Position.X, -0.5f);
  EXPECT_FLOAT_EQ(c.Grids()[0].nodes.at(1, 1).Position.X, 0.4f);
  EXPECT_NEAR(c.Grids()[0].nodes.centre().Position.X, (-0.4f + 0.4f + 0.45f - 0.5f) / 4, 1e-6);
  CanvasNode out[4]{};
  c.ExportGrid(out, 0, 0);
  EXPECT_EQ(std::memcmp(out, core, sizeof core), 0);
}

TEST(CanvasModel, NoHeaderLeavesAnEmptyGridAndRegularGridsCentreAtTheirMean) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.LoadGrid(nullptr, nullptr, true, 0);
  EXPECT_EQ(c.GetGridTopology(0), kCanvasNoGrid);
  EXPECT_EQ(c.GetGridInterpolate(0), 3);
  EXPECT_EQ(c.GetGridExtrapolate(0), 3);
  int32_t cols = -1, rows = -1;
  c.GetGridSize(0, &cols, &rows);
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(c.Grids()[0].nodes.centre().Position.Z, 0.0f);
  for (int twice = 0; twice < 2; ++twice) {
    const WarpEditInit h = Header(kCanvasRegular, 3, 2);
    std::vector<CanvasNode> nodes = Lattice(3, 2);
    for (CanvasNode& n : nodes) n.Position.X += 0.1f;
    c.LoadGrid(&h, nodes.data(), false, 0);
    EXPECT_NEAR(c.Grids()[0].nodes.centre().Position.X, 0.1f, 1e-6);
    EXPECT_NEAR(c.Grids()[0].nodes.centre().Position.Y, 0.0f, 1e-6);
  }
}

TEST(CanvasModel, ANodeGridThatCannotBeHadHasNoSize) {
  CanvasNodeGrid grid;
  grid.Resize(100000, 100000);
  EXPECT_FALSE(grid.allocated());
  EXPECT_EQ(grid.columns(), 0);
  EXPECT_EQ(grid.count(), 0);
  grid.Resize(3, 2);
  EXPECT_TRUE(grid.allocated());
  EXPECT_EQ(grid.count(), 6);
}

TEST(CanvasModel, GridCountKeepsOldGridsAndEmptiesTheHistoryOnlyOnAChange) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ASSERT_EQ(c.SetGridCount(2), 1);
  LoadRegular(&c, 1, 3, 3, 0);
  c.StoreSnapshot();
  ASSERT_EQ(c.SetGridCount(1), 1);
  EXPECT_EQ(c.Grids().size(), 2u);
  EXPECT_EQ(c.Grids()[1].nodes.columns(), 3);
  EXPECT_EQ(c.GetSnapshotCount(), 0u);
  c.StoreSnapshot();
  ASSERT_EQ(c.SetGridCount(1), 1);
  EXPECT_EQ(c.GetSnapshotCount(), 1u);
  EXPECT_EQ(c.SetGridCount(-1), 0);
  EXPECT_EQ(c.GetGridCount(), 1);
  ASSERT_EQ(c.SetGridCount(3), 1);
  c.SelectGrid(3);
  ASSERT_EQ(c.SetGridCount(1), 1);
  EXPECT_EQ(c.GetSelectedGrid(), 1);
}

TEST(CanvasModel, RestrictedModeMovesOffTheCanvasWhenThereIsADisplay) {
  for (const int displays : {1, 0}) {
    HostWindow host;
    CCanvasDragCtrl& c = *host.canvas;
    c.SetGridCount(displays);
    c.SetEditLines(true);
    c.SetEditTangents(true);
    c.SetOptionFlags(0x42, 0x40);
    EXPECT_EQ(c.GetSelectedGrid(), displays == 1 ? 1 : 0);
    EXPECT_EQ(c.ButtonState(3), 0);
    EXPECT_EQ(c.ButtonState(4), 0);
  }
}

// A packed bitmap of w x h pixels: 8 bits with a palette whose entry i is (i, 255 - i, 7), or 24
// bits; every pixel the given value (palette index, or blue-green-red).
std::vector<uint8_t> Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t value) {
  const uint32_t palette = bits == 8 ? 1024 : 0;
  const uint32_t stride = (static_cast<uint32_t>(w) * bits / 8 + 3) & ~3u;
  std::vector<uint8_t> b(40 + palette + stride * static_cast<uint32_t>(h), 0);
  const int32_t header[3] = {40, w, h};
  std::memcpy(b.data(), header, sizeof header);
  b[12] = 1;
  std::memcpy(b.data() + 14, &bits, 2);
  for (uint32_t i = 0; i < palette / 4; ++i) {
    b[40 + 4 * i] = 7;
    b[40 + 4 * i + 1] = static_cast<uint8_t>(255 - i);
    b[40 + 4 * i + 2] = static_cast<uint8_t>(i);
  }
  uint8_t* rows = b.data() + 40 + palette;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* px = rows + static_cast<uint32_t>(y) * stride + static_cast<uint32_t>(x) * bits / 8;
      if (bits == 8) {
        *px = static_cast<uint8_t>(value);
      } else {
        px[0] = static_cast<uint8_t>(value);
        px[1] = static_cast<uint8_t>(value >> 8);
        px[2] = static_cast<uint8_t>(value >> 16);
      }
    }
  }
  return b;
}

TEST(CanvasModel, CameraImagesTakeTheirPaletteAndPixelsFromBehindTheHeader) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  const std::vector<uint8_t> grey = Bitmap(4, 4, 8, 3);
  c.SetCameraImage(grey.data());
  EXPECT_EQ(c.pCamBits, grey.data() + 1064);
  EXPECT_EQ(std::memcmp(c.camImageInfo.data(), grey.data(), 1064), 0);
  const std::vector<uint8_t> colour = Bitmap(4, 4, 24, 0x00FF00);
  c.SetCameraImage(colour.data());
  EXPECT_EQ(c.pCamBits, colour.data() + 40);
  EXPECT_EQ(c.camImageInfo[40], 0) << "no palette for 24 bits";
  c.SetCameraImage(nullptr);
  EXPECT_EQ(c.pCamBits, nullptr);
}

TEST(CanvasGeometry, TheContentAreaLeavesTheStripsFree) {
  HostWindow host;
  QPoint origin;
  QSize size;
  EXPECT_EQ(host.canvas->GetContentArea(&origin, &size), 1);
  EXPECT_EQ(origin, QPoint(22, 0));
  EXPECT_EQ(size, QSize(1022 - 44, 622 - 22));
}

// ---- the type-7 block ----

TEST(CanvasBlock, TheCoresReaderTakesWhatTheControlHandsBack) {
  // A grid as the core sends it: its own writer of a type-7 block.
  lw::SLWWarpGrid coreGrid;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&coreGrid, 1.5f, kCanvasRegular, 1, 4, 5), 1);
  lw::testing::CtrlBlock block(lw::kGUICtrlTypeWarpGrid);
  ASSERT_EQ(lw::WarpGridToCtrlData(&block, &coreGrid), 1);
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ASSERT_EQ(
      c.LoadGridBlock(block.initBuffer, block.initSize, block.workBuffer, block.workSize, true, 0),
      1);
  int32_t cols = 0, rows = 0;
  c.GetGridSize(0, &cols, &rows);
  EXPECT_EQ(cols, 5);
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(c.GetGridInterpolate(0), 1);
  // An edit, handed back in the block's records with edit mode 0.
  CanvasGrid* g = c.MutableGrid(0);
  g->nodes.at(2, 1).Position.X = 0.123f;
  g->nodes.at(2, 1).TangenteX = {2.5f, 0.25f};
  std::vector<CanvasNode> out(20);
  c.ExportGrid(out.data(), 2, 0);
  std::memcpy(block.workBuffer, out.data(), out.size() * sizeof(CanvasNode));
  reinterpret_cast<WarpEditInit*>(block.initBuffer)->editMode = 0;
  int32_t mode = -1;
  ASSERT_EQ(lw::CtrlDataToWarpGrid(&mode, &coreGrid, nullptr, &block), 1);
  EXPECT_EQ(mode, 0);
  const lw::SLWGridEntry& p = coreGrid.points.data[2 + 1 * 5];
  EXPECT_FLOAT_EQ(p.Position.X, 0.123f);
  EXPECT_FLOAT_EQ(p.TangenteX.distance, 2.5f);
  EXPECT_FLOAT_EQ(p.TangenteX.degree, 0.25f);
}

TEST(CanvasBlock, BadBlocksAreRefusedAndTheGridStays) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    uint32_t cols, rows;
    uint32_t records;  // records in the work buffer
    float x;           // node 0's X
    float ratio;
  };
  const Case cases[] = {
      {"zero columns", 0, 3, 9, 0.0f, 1.0f},
      {"zero rows", 3, 0, 9, 0.0f, 1.0f},
      {"huge columns", 100000, 100000, 9, 0.0f, 1.0f},
      {"one column more than the records", 4, 3, 9, 0.0f, 1.0f},
      {"not a number", 3, 3, 9, nan, 1.0f},
      {"infinite", 3, 3, 9, inf, 1.0f},
      {"no view ratio", 3, 3, 9, 0.0f, nan},
  };
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 2, 2, 0);
  const CanvasGrid before = c.Grids()[0];
  for (const Case& k : cases) {
    WarpEditInit h = Header(kCanvasRegular, k.cols, k.rows);
    h.viewRatio = k.ratio;
    std::vector<CanvasNode> nodes = Lattice(3, 3);
    nodes.resize(k.records);
    nodes[0].Position.X = k.x;
    EXPECT_EQ(c.LoadGridBlock(reinterpret_cast<const uint8_t*>(&h), sizeof h,
                              reinterpret_cast<const uint8_t*>(nodes.data()),
                              static_cast<uint32_t>(nodes.size() * sizeof(CanvasNode)), true, 0),
              0)
        << k.what;
    EXPECT_TRUE(c.Grids()[0] == before) << k.what;
  }
  WarpEditInit h = Header(kCanvasRegular, 3, 3);
  EXPECT_EQ(
      c.LoadGridBlock(reinterpret_cast<const uint8_t*>(&h), sizeof h - 1, nullptr, 0, true, 0), 0)
      << "short init record";
  EXPECT_EQ(c.LoadGridBlock(reinterpret_cast<const uint8_t*>(&h), sizeof h, nullptr, 0, true, 5), 0)
      << "no such grid";
}

// ---- geometry and hit tests ----

TEST(CanvasGeometry, LayoutFollowsTheClientSize) {
  struct Case {
    QSize client;
    QPoint origin;
  };
  for (const Case& k :
       {Case{QSize(1022, 622), QPoint(138, 12)}, Case{QSize(822, 700), QPoint(38, 51)}}) {
    HostWindow host(k.client);
    ASSERT_TRUE(host.canvas->ComputeLayout());
    EXPECT_EQ(host.canvas->CanvasHeight(), 576);
    EXPECT_EQ(host.canvas->ToScreenX(0.5f) - host.canvas->ToScreenX(-0.5f), 768);
    EXPECT_EQ(host.canvas->Origin(), k.origin);
  }
}

TEST(CanvasGeometry, DragModesByPlaceKeyAndSelection) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 3, 3, 0);
  host.ShowAndWait();
  for (const QPoint p : {QPoint(400, 300), QPoint(5, 5), QPoint(1010, 5), QPoint(-50, 9000)}) {
    EXPECT_EQ(c.ClassifyDragMode(p, false, false, false), 0) << "warping off";
  }
  c.UpdateCursor(c.ClassifyDragMode(QPoint(400, 300), false, false, false));
  EXPECT_EQ(c.cursor().shape(), Qt::ArrowCursor);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  EXPECT_EQ(c.ClassifyDragMode(QPoint(21, 300), false, false, false), -1);
  // Deform mode, the default: outside the grid rotates about the centroid, however far out.
  EXPECT_EQ(c.ClassifyDragMode(QPoint(22, 300), false, false, false), 12);
  EXPECT_EQ(c.ClassifyDragMode(QPoint(5000, 300), false, false, false), 12) << "far outside";
  // The enlarge button's corner and the tab row end where the client ends (1022 x 622).
  EXPECT_EQ(c.ClassifyDragMode(QPoint(1000, 10), false, false, false), 12);
  EXPECT_EQ(c.ClassifyDragMode(QPoint(1001, 10), false, false, false), -1);
  EXPECT_EQ(c.ClassifyDragMode(QPoint(400, 600), false, false, false), 12);
  EXPECT_EQ(c.ClassifyDragMode(QPoint(400, 601), false, false, false), -1);
  c.OnCommand(kCmdDeformMode);  // scale mode: outside does nothing
  EXPECT_EQ(c.ClassifyDragMode(QPoint(22, 300), false, false, false), 0);
  const QPoint inside(c.ToScreenX(0.2f), c.ToScreenY(0.1f));
  EXPECT_EQ(c.ClassifyDragMode(inside, false, false, false), 8);
  EXPECT_EQ(c.ClassifyDragMode(inside, true, false, false), 15);
  EXPECT_EQ(c.ClassifyDragMode(inside, true, true, false), 14);
  // The top-left node in scale mode: the pivot is the bottom-right node; with Alt the centroid.
  const CanvasNode& tl = c.Grids()[0].nodes.at(0, 0);
  const QPoint onNode(c.ToScreenX(tl.Position.X), c.ToScreenY(tl.Position.Y));
  EXPECT_EQ(c.ClassifyDragMode(onNode, false, false, false), 1);
  c.MutableHandles().Select(0, false, 0);
  EXPECT_EQ(c.ClassifyDragMode(onNode, false, false, false), 10);
  EXPECT_NEAR(c.Pivot().x(), 0.45, 1e-6);
  EXPECT_NEAR(c.Pivot().y(), -0.45, 1e-6);
  EXPECT_EQ(c.ClassifyDragMode(onNode, true, false, true), 9);
  EXPECT_NEAR(c.Pivot().x(), 0.0, 1e-6);
  EXPECT_EQ(c.ClassifyDragMode(onNode, false, true, false), 3);
  // Ctrl on an unselected line handle while a node is selected: the kinds differ, so 1.
  c.SetEditLines(true);
  c.RebuildHandles(true);
  int32_t line = -1;
  c.Handles().FindLastOfKind(&line, kHandleLine);
  const CanvasHandle& lh = c.Handles()[static_cast<size_t>(line)];
  EXPECT_EQ(c.ClassifyDragMode(QPoint(lh.x, lh.y), false, true, false), 1);
}

TEST(CanvasGeometry, PointsOnTheHullEdgeAreInside) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 2, 2, 0);
  ASSERT_TRUE(c.ComputeLayout());
  const CanvasNode& tl = c.Grids()[0].nodes.at(0, 0);
  const CanvasNode& tr = c.Grids()[0].nodes.at(1, 0);
  const QPoint onEdge(c.ToScreenX((tl.Position.X + tr.Position.X) / 2), c.ToScreenY(tl.Position.Y));
  EXPECT_TRUE(c.IsPointInGrid(onEdge, 0));
  EXPECT_TRUE(c.IsPointInGrid(QPoint(c.ToScreenX(0.0f), c.ToScreenY(0.0f)), 0));
  EXPECT_FALSE(c.IsPointInGrid(QPoint(c.ToScreenX(0.0f), c.ToScreenY(0.49f)), 0));
}

TEST(CanvasGeometry, AClickPicksANodeAndTheFieldsShowItInPercent) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ShowWarpingGrid(&host, 3, 3, 0);
  const CanvasNode& n = c.Grids()[0].nodes.at(1, 0);  // (0, 0.45)
  ClickAt(c, QPoint(c.ToScreenX(n.Position.X), c.ToScreenY(n.Position.Y)));
  ASSERT_TRUE(WaitUntil([&] { return !host.notes.empty(); }, kWaitMs));
  EXPECT_EQ(host.notes.back().code, kCanvasNotifyEdit);
  EXPECT_EQ(host.notes.back().value, kCanvasEditUse);
  int32_t sel = -1;
  ASSERT_EQ(c.Handles().FindFirstSelected(&sel, kHandleNode), 1);
  EXPECT_EQ(c.Handles()[static_cast<size_t>(sel)].node, 1);
  EXPECT_EQ(c.Grids()[0].nodes.at(1, 0).fUse & 0x01, 0x01);
  EXPECT_EQ(c.ValueField(1)->text(), QStringLiteral("50.000"));
  EXPECT_EQ(c.ValueField(2)->text(), QStringLiteral("5.000"));
}

TEST(CanvasGeometry, LineMidpointsAndTangentEndsArePickedWithTheMouse) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 3, 3, 1);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  c.SetEditLines(true);
  c.SetEditTangents(true);
  host.ShowAndWait();
  c.RebuildHandles(false);
  auto click = [&](QPoint at) {
    const size_t before = host.notes.size();
    ClickAt(c, at);
    ASSERT_TRUE(WaitUntil([&] { return host.notes.size() > before; }, kWaitMs));
  };
  // The line between the top row's first two nodes: its midpoint is (-0.225, 0.45).
  int32_t line = -1;
  for (size_t k = 0; k < c.Handles().size(); ++k) {
    if (c.Handles()[k].kind == kHandleLine && c.Handles()[k].node == 0 &&
        c.Handles()[k].second == 1) {
      line = static_cast<int32_t>(k);
    }
  }
  ASSERT_GE(line, 0);
  click(QPoint(c.Handles()[static_cast<size_t>(line)].x, c.Handles()[static_cast<size_t>(line)].y));
  EXPECT_EQ(c.Handles()[static_cast<size_t>(line)].selected, 1);
  EXPECT_EQ(c.ValueField(1)->text(), QStringLiteral("27.500"));  // (0.5 - 0.225) x 100
  EXPECT_EQ(c.ValueField(2)->text(), QStringLiteral("5.000"));   // (0.5 - 0.45) x 100
  // The top-left node, then the end of its tangent towards the next column.
  const CanvasNode& tl = c.Grids()[0].nodes.at(0, 0);
  click(QPoint(c.ToScreenX(tl.Position.X), c.ToScreenY(tl.Position.Y)));
  int32_t tangent = -1;
  for (size_t k = 0; k < c.Handles().size(); ++k) {
    if (c.Handles()[k].kind == kHandleTangent && c.Handles()[k].second == 0)
      tangent = static_cast<int32_t>(k);
  }
  ASSERT_GE(tangent, 0) << "the selected border node shows its tangents";
  const CanvasHandle& th = c.Handles()[static_cast<size_t>(tangent)];
  // Its end lies 0.125 of the row's length (0.9) along the row: at x -0.45 + 0.1125.
  EXPECT_EQ(th.hitLeft + th.hitWidth / 2, c.ToScreenX(-0.45f + 0.1125f));
  click(QPoint(th.hitLeft + th.hitWidth / 2, th.hitTop + th.hitHeight / 2));
  EXPECT_EQ(c.Handles()[static_cast<size_t>(tangent)].selected, 1);
  EXPECT_EQ(c.ValueField(1)->text(), QStringLiteral("100.000"));  // distance 1.0 x 100
  EXPECT_EQ(c.ValueField(2)->text(), QStringLiteral("0.000"));    // degree 0 x 180
  int32_t node = -1;
  EXPECT_EQ(c.Handles().FindFirstSelected(&node, kHandleNode), 1) << "the node stays selected";
}

// ---- commands and gate ----

TEST(CanvasCommands, CountsAndTheGate) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 5, 3, 0);
  c.SetCommandGate(true);
  c.OnCommand(kCmdColumnsBase + 5);
  EXPECT_TRUE(host.commands.empty()) << "already 5 columns";
  EXPECT_EQ(c.GateState(), kGateReady);
  c.OnCommand(kCmdColumnsBase + 6);
  c.OnCommand(kCmdMoreColumns);
  EXPECT_EQ(host.commands, (std::vector<int>{50106, 50008}));
  EXPECT_EQ(c.GateState(), kGateGridCommand);
  c.SetGridCount(1);
  c.OnCommand(kCmdSelectGridBase + 1);
  EXPECT_EQ(c.GetSelectedGrid(), 0) << "a selection waits for the host";
  c.SetReadyForCommand();
  c.OnCommand(kCmdSelectGridBase + 1);
  EXPECT_EQ(c.GetSelectedGrid(), 1);
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().value, kCanvasEditSelectGrid);
}

// A host that answers the grid-size commands as the core does: the grid with a column or a row
// more or less comes back as a type-7 block of the core's own writer, and the gate opens.
class AnsweringHost : public HostWindow {
 public:
  void OnCanvasCommand(CCanvasDragCtrl* from, int command) override {
    HostWindow::OnCanvasCommand(from, command);
    int32_t cols = 0, rows = 0;
    canvas->GetGridSize(0, &cols, &rows);
    if (command == kCmdMoreColumns) ++cols;
    if (command == kCmdLessColumns) --cols;
    if (command == kCmdMoreRows) ++rows;
    if (command == kCmdLessRows) --rows;
    QTimer::singleShot(0, this, [this, cols, rows] {
      lw::SLWWarpGrid grid;
      ASSERT_EQ(
          lw::SLWWarpGrid::InitRegular(&grid, 4.0f / 3.0f, kCanvasRegular, 0,
                                       static_cast<uint32_t>(rows), static_cast<uint32_t>(cols)),
          1);
      lw::testing::CtrlBlock block(lw::kGUICtrlTypeWarpGrid);
      ASSERT_EQ(lw::WarpGridToCtrlData(&block, &grid), 1);
      ASSERT_EQ(canvas->LoadGridBlock(block.initBuffer, block.initSize, block.workBuffer,
                                      block.workSize, true, 0),
                1);
      canvas->StoreSnapshot();
      canvas->SetReadyForCommand();
    });
  }
};

TEST(CanvasCommands, TheHostAnswersAGridCommandFromTheStripAndTheGateOpens) {
  AnsweringHost host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 3, 3, 0);
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  c.SetCommandGate(true);
  host.ShowAndWait();
  const QPoint more = c.GetToolButtonRect(7).center();
  ClickAt(c, more);
  ASSERT_TRUE(
      WaitUntil([&] { return c.GateState() == kGateReady && !host.commands.empty(); }, kWaitMs));
  int32_t cols = 0, rows = 0;
  c.GetGridSize(0, &cols, &rows);
  EXPECT_EQ(cols, 4);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(c.Handles().size(), 12u) << "the handles follow the new grid";
  ClickAt(c, more);
  ASSERT_TRUE(
      WaitUntil([&] { return host.commands.size() == 2 && c.GateState() == kGateReady; }, kWaitMs));
  c.GetGridSize(0, &cols, &rows);
  EXPECT_EQ(cols, 5);
}

TEST(CanvasCommands, WarpingOffDisablesTheStrip) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetOptionFlags(kCanvasOptWarping, 0x7FF);
  EXPECT_EQ(c.IsCommandDisabled(kCmdDeformMode), 0);
  c.OnCommand(kCmdWarping);
  EXPECT_EQ(host.commands, (std::vector<int>{kCmdWarpingChanged}));
  EXPECT_EQ(c.GetOptionFlags() & kCanvasOptWarping, 0);
  for (int command : {50001, 50003, 50013, 50014, 50015, 50900}) {
    EXPECT_EQ(c.IsCommandDisabled(command), 1) << command;
  }
  c.OnCommand(kCmdExportVC);
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().value, kCanvasEditExportVC);
}

TEST(CanvasCommands, ZoomAndPanPresets) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowAndWait();
  ASSERT_EQ(c.CanvasHeight(), 576);
  c.OnCommand(kCmdPanTopLeft);
  EXPECT_EQ(c.Pan(), QPoint(-115, -11));
  c.OnCommand(kCmdZoom200);
  EXPECT_EQ(c.CanvasHeight(), 1176);
  c.OnCommand(kCmdResetView);
  EXPECT_EQ(c.Zoom(), 1.0f);
  EXPECT_EQ(c.Pan(), QPoint(0, 0));
  EXPECT_EQ(c.CanvasHeight(), 576);
}

// ---- history ----

// Three edits, each after a snapshot.
void ThreeEdits(CCanvasDragCtrl& c) {
  for (int k = 1; k <= 3; ++k) {
    c.StoreSnapshot();
    c.MutableGrid(0)->nodes.at(0, 0).Position.X = 0.1f * k;
  }
}

TEST(CanvasHistory, UndoAndRedoWalkTheSnapshots) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  EXPECT_EQ(c.OnUndo(), 0) << "empty history";
  EXPECT_EQ(c.StoreSnapshot(), 1u);
  EXPECT_EQ(c.StoreSnapshot(), 1u) << "nothing changed";
  c.ResetHistory(false);
  ThreeEdits(c);
  auto x = [&] { return c.Grids()[0].nodes.at(0, 0).Position.X; };
  EXPECT_EQ(c.OnUndo(), 1);
  EXPECT_FLOAT_EQ(x(), 0.2f);
  EXPECT_EQ(c.OnUndo(), 1);
  EXPECT_FLOAT_EQ(x(), 0.1f);
  EXPECT_EQ(host.notes.back().value, kCanvasEditAllGrids);
  c.Redo();
  EXPECT_FLOAT_EQ(x(), 0.2f);
  c.Redo();
  c.Redo();
  EXPECT_FLOAT_EQ(x(), 0.3f);
  // Back to the start; undo there does nothing.
  while (c.GetSnapshotCursor() != 0) ASSERT_EQ(c.OnUndo(), 1);
  EXPECT_EQ(c.OnUndo(), 0);
  // An edit after undo: Redo does nothing.
  c.MutableGrid(0)->nodes.at(1, 1).Position.Y = 0.3f;
  const float before = x();
  c.Redo();
  EXPECT_FLOAT_EQ(x(), before);
  c.ResetHistory(true);
  EXPECT_EQ(c.GetSnapshotCount(), 1u);
}

TEST(CanvasHistory, TheLimitDropsTheSecondOldestAndLabelsNameTheirPlace) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  for (int k = 0; k < 257; ++k) {
    c.MutableGrid(0)->nodes.at(0, 0).Position.X = static_cast<float>(k);
    c.StoreSnapshot();
  }
  EXPECT_EQ(c.GetSnapshotCount(), kCanvasMaxSnapshots);
  EXPECT_FLOAT_EQ(c.Snapshot(0)[0].nodes.at(0, 0).Position.X, 0.0f);
  EXPECT_FLOAT_EQ(c.Snapshot(1)[0].nodes.at(0, 0).Position.X, 2.0f);
  EXPECT_TRUE(c.SnapshotLabels()[0].endsWith(" (initial)"));
  c.ResetHistory(false);
  ThreeEdits(c);
  c.RestoreSnapshot(1);
  const std::vector<QString> labels = c.SnapshotLabels();
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_TRUE(labels[0].endsWith(" (initial)"));
  EXPECT_TRUE(labels[1].endsWith(" (current)"));
  EXPECT_TRUE(labels[2].endsWith(" (latest)"));
  c.vSnapshots[1][0].tmChanged = {2024, 3, 2, 5, 9, 7, 2, 0};
  EXPECT_EQ(c.SnapshotLabels()[1], QStringLiteral("2024/03/05 09:07:02 (current)"));
}

TEST(CanvasHistory, TheSnapshotListRestoresAsTheUserMovesAndCancelGoesBack) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  host.ShowAndWait();
  ThreeEdits(c);  // three snapshots and a fourth state
  auto x = [&] { return c.Grids()[0].nodes.at(0, 0).Position.X; };
  OnNextModal([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("101"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->currentRow(), 3);
    list->setCurrentRow(1);
    EXPECT_FLOAT_EQ(x(), 0.1f);
    SaveScreenshot(w, "canvas_snapshot_list");
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
  });
  c.OnCommand(kCmdListUndo);
  EXPECT_FLOAT_EQ(x(), 0.3f) << "cancel restores where the list began";
  OnNextModal([&](QWidget* w) {
    auto* list = w->findChild<QListWidget*>(QStringLiteral("101"));
    list->setCurrentRow(0);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
  });
  c.OnCommand(kCmdListUndo);
  EXPECT_FLOAT_EQ(x(), -0.5f) << "OK keeps the state reached (the initial corner)";
}

// ---- tool strip and menu ----

TEST(CanvasToolStrip, EveryShownButtonSendsItsCommand) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  LoadRegular(&c, 1, 3, 3, 1);
  c.SelectGrid(1);
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptEdgeBlend, 0x7FF);
  host.ShowAndWait();
  c.StoreSnapshot();
  c.MutableGrid(1)->nodes.at(0, 0).Position.X = 0.2f;
  c.StoreSnapshot();
  QSignalSpy spy(&c, &CCanvasDragCtrl::commandReceived);
  const int expected[kCanvasToolButtons] = {50013, 50001, 50002, 50003, 50004, 50005, 50006, 50008,
                                            50007, 50010, 50009, 50011, 50012, 50900, 50014, 50015};
  for (int i = 0; i < kCanvasToolButtons; ++i) {
    const QRect r = c.GetToolButtonRect(i);
    if (r.isEmpty()) continue;  // a group member that is not showing
    if (i == 14) OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    spy.clear();
    ClickAt(c, r.center());
    ASSERT_TRUE(WaitUntil([&] { return spy.count() > 0; }, kWaitMs)) << "button " << i;
    const int got = spy.takeFirst().at(0).toInt();
    if (i == 5 || i == 6) {
      EXPECT_TRUE(got == 50005 || got == 50006) << i;
    } else if (i == 11 || i == 12) {
      EXPECT_TRUE(got == 50011 || got == 50012) << i;
    } else {
      EXPECT_EQ(got, expected[i]) << "button " << i;
    }
  }
  // Between two slots there is no button.
  EXPECT_EQ(c.HitTestToolButton(QPoint(10, 22)), -1);
  EXPECT_EQ(c.HitTestToolButton(QPoint(10, 23)), -1);
}

TEST(CanvasToolStrip, HiddenButtonsLeaveNoSlot) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  EXPECT_TRUE(c.GetToolButtonRect(2).isEmpty()) << "the canvas is selected";
  EXPECT_EQ(c.GetToolButtonRect(3).top(), 2 + 22 * 2);
  EXPECT_EQ(c.HitTestToolButton(QPoint(10, 2 + 22 * 2 + 5)), 3);
  EXPECT_TRUE(c.GetToolButtonRect(15).isEmpty());
  // Of the stepping pair only the member the state names has the slot.
  EXPECT_TRUE(c.GetToolButtonRect(5).isEmpty());
  EXPECT_EQ(c.GetToolButtonRect(6).top(), 2 + 22 * 4);
  EXPECT_EQ(c.HitTestToolButton(QPoint(10, 2 + 22 * 4 + 5)), 6);
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptEdgeBlend, kCanvasOptWarping);
  EXPECT_FALSE(c.GetToolButtonRect(15).isEmpty());
  EXPECT_EQ(c.IsCommandDisabled(kCmdEdgeBlend), 1);
}

QStringList Texts(const QMenu* menu) {
  QStringList t;
  for (QAction* a : menu->actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return t;
}

TEST(CanvasMenu, EntriesFollowTheGridAndSendTheirIds) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetOptionFlags(kCanvasOptWarping, 0x7FF);
  {  // four corners: no grid submenus, no tangents
    const CanvasNode core[4] = {Node(-0.5f, -0.5f), Node(0.5f, -0.5f), Node(0.5f, 0.5f),
                                Node(-0.5f, 0.5f)};
    const WarpEditInit h = Header(kCanvasFourCorners, 0, 0);
    c.LoadGrid(&h, core, true, 0);
    auto menu = c.BuildContextMenu();
    EXPECT_EQ(Texts(menu.get()).first(), QStringLiteral("&reset"));
    EXPECT_FALSE(Texts(menu.get()).contains(QStringLiteral("edit &tangents")));
  }
  LoadRegular(&c, 0, 4, 3, 1);
  auto menu = c.BuildContextMenu();
  QMenu* columns = menu->actions()[0]->menu();
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(Texts(columns), (QStringList{"&more columns", "&less columns", "-", "2", "3", "4", "5",
                                         "6", "7", "8", "9", "10"}));
  EXPECT_TRUE(columns->actions()[5]->isChecked());
  // Every entry sends its command id.
  QSignalSpy spy(&c, &CCanvasDragCtrl::commandReceived);
  std::vector<QAction*> leaves;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu() != nullptr) {
        walk(a->menu());
      } else if (!a->isSeparator()) {
        leaves.push_back(a);
      }
    }
  };
  walk(menu.get());
  EXPECT_GE(leaves.size(), 50u);
  for (QAction* a : leaves) {
    const int id = a->data().toInt();
    if (id == kCmdListUndo || id == kCmdWarping) continue;  // a modal list; warping switches off
    spy.clear();
    // The file commands ask for a file first: the picker is cancelled.
    if (id == kCmdSaveVC || id == kCmdLoadVC)
      OnNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // Through the menu as a click delivers it: the menu's triggered signal.
    QMenu* owner = qobject_cast<QMenu*>(a->parent());
    ASSERT_NE(owner, nullptr);
    a->trigger();
    ASSERT_EQ(spy.count(), 1) << a->text().toStdString();
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), id);
    if (c.GetGridCount() != 0) c.SetGridCount(0);
  }
}

TEST(CanvasMenu, ARightClickShowsTheMenuAndAPickReachesTheHost) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  LoadRegular(&c, 0, 3, 3, 0);
  c.SetOptionFlags(kCanvasOptWarping, 0x7FF);
  host.ShowAndWait();
  QTimer::singleShot(0, &host, [&] {
    ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, kWaitMs));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    SaveScreenshot(menu, "canvas_context_menu");
    QAction* rows = menu->actions()[1];
    menu->setActiveAction(rows);
    ASSERT_TRUE(WaitUntil([&] { return rows->menu()->isVisible(); }, kWaitMs));
    for (QAction* a : rows->menu()->actions()) {
      if (a->data().toInt() == kCmdRowsBase + 5) {
        rows->menu()->setActiveAction(a);
        QTest::keyClick(rows->menu(), Qt::Key_Return);
        return;
      }
    }
    ADD_FAILURE() << "no 5 rows";
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(400, 300),
                          c.mapToGlobal(QPoint(400, 300)));
  QApplication::sendEvent(&c, &event);
  EXPECT_EQ(host.commands, (std::vector<int>{kCmdRowsBase + 5}));
}

// ---- rendering ----

TEST(CanvasRendering, FirstRenderingMakesTheChildrenAndEachKindOfGridIsDrawn) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(2);
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptSingleTab, 0x7FF);
  host.ShowAndWait();
  ASSERT_NE(c.findChild<QLineEdit*>(QStringLiteral("51001")), nullptr);
  ASSERT_NE(c.findChild<QLineEdit*>(QStringLiteral("51002")), nullptr);
  auto* selector = c.findChild<QComboBox*>(QStringLiteral("51005"));
  ASSERT_NE(selector, nullptr);
  EXPECT_TRUE(selector->isVisible());
  EXPECT_EQ(selector->count(), 2);
  EXPECT_EQ(selector->itemText(1), QStringLiteral("Display 2"));
  EXPECT_EQ(selector->currentIndex(), -1);
  ASSERT_NE(c.HoverTimer(), nullptr);
  EXPECT_TRUE(c.HoverTimer()->isActive());
  EXPECT_EQ(c.HoverTimer()->interval(), 1000);
  c.SetOptionFlags(kCanvasOptWarping, 0x7FF);
  struct Kind {
    const char* name;
    int32_t topology;
    int32_t cols, rows, interp;
  };
  const Kind kinds[] = {{"four_corners", 0, 0, 0, 0},
                        {"four_corners_centre", 1, 0, 0, 0},
                        {"regular_linear", 2, 5, 4, 0},
                        {"regular_cubic", 2, 5, 4, 1},
                        {"no_grid", 7, 0, 0, 0}};
  for (const Kind& k : kinds) {
    if (k.topology == kCanvasRegular) {
      LoadRegular(&c, 1, k.cols, k.rows, k.interp, 0.08f);
    } else if (k.topology == kCanvasNoGrid) {
      c.LoadGrid(nullptr, nullptr, true, 1);
    } else {
      const CanvasNode core[5] = {Node(-0.4f, -0.45f), Node(0.42f, -0.4f), Node(0.35f, 0.3f),
                                  Node(-0.38f, 0.4f), Node(0.05f, 0.0f)};
      const WarpEditInit h = Header(k.topology, 0, 0);
      c.LoadGrid(&h, core, true, 1);
    }
    c.SelectGrid(1);
    c.SetEditLines(k.interp == 1);
    c.SetEditTangents(k.interp == 1);
    c.RebuildHandles(false);
    if (k.interp == 1) {
      c.MutableHandles().Select(0, false, 0);
      c.MutableHandles().PlaceTangentHandles(c.Grids()[1].nodes,
                                             CanvasFrame{c.Origin().x(), c.Origin().y(), 768, 576});
    }
    c.repaint();
    const QImage& picture = c.Picture();
    ASSERT_FALSE(picture.isNull());
    // The selected grid's outline is red wherever it is a grid.
    bool red = false;
    for (int y = 0; y < picture.height() && !red; y += 2) {
      for (int x = 30; x < picture.width() - 30 && !red; ++x) {
        const QColor col = picture.pixelColor(x, y);
        red = col.red() > 200 && col.green() < 60 && col.blue() < 60;
      }
    }
    EXPECT_EQ(red, k.topology != kCanvasNoGrid) << k.name;
    SaveScreenshot(&host, std::string("canvas_") + k.name);
  }
}

// Whether the picture holds a pixel of that colour inside the canvas.
bool HasColour(const QImage& picture, QColor colour, int tolerance = 8) {
  for (int y = 0; y < picture.height() - 24; ++y) {
    for (int x = 24; x < picture.width(); ++x) {
      const QColor p = picture.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) <= tolerance &&
          std::abs(p.green() - colour.green()) <= tolerance &&
          std::abs(p.blue() - colour.blue()) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

TEST(CanvasRendering, TheCameraShowsOnlyWithTheOverlayWhenThereAreDisplays) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(3);
  const std::vector<uint8_t> green = Bitmap(8, 8, 24, 0x00C000);
  c.SetCameraImage(green.data());
  host.ShowAndWait();
  c.repaint();
  const QPoint centre(c.ToScreenX(0.0f), c.ToScreenY(0.0f));
  EXPECT_EQ(c.Picture().pixelColor(centre), QColor(Qt::white));
  c.OnCommand(kCmdCameraOverlay);
  c.repaint();
  EXPECT_EQ(c.Picture().pixelColor(centre), QColor(0, 0xC0, 0));
  SaveScreenshot(&host, "canvas_camera_overlay");
  c.SetBackgroundMode(2);
  c.repaint();
  EXPECT_EQ(c.Picture().pixelColor(centre), QColor(Qt::white)) << "a plain background";
}

TEST(CanvasRendering, TheSelectedGridsAreaIsLightenedOverTheDarkField) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ShowWarpingGrid(&host, 3, 3, 0);
  c.repaint();
  // No display grids and no camera: the canvas shows the dark field, under a third of white.
  const QColor inside = c.Picture().pixelColor(c.ToScreenX(0.2f), c.ToScreenY(0.2f));
  EXPECT_NEAR(inside.red(), 40 + (255 - 40) / 3, 2);
  EXPECT_NEAR(inside.blue(), 60 + (255 - 60) / 3, 2);
  EXPECT_EQ(c.Picture().pixelColor(c.ToScreenX(0.48f), c.ToScreenY(0.0f)), QColor(40, 40, 60))
      << "outside the grid";
  SaveScreenshot(&host, "canvas_dark_field");
}

TEST(CanvasRendering, RestrictedModeDrawsTheCanvasGreyWithoutHandles) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptRestricted, 0x7FF);
  c.SetGridCount(1);
  LoadRegular(&c, 0, 3, 3, 0, 0.05f);
  LoadRegular(&c, 1, 3, 3, 0, 0.05f);
  ASSERT_EQ(c.GetSelectedGrid(), 0);
  host.ShowAndWait();
  c.repaint();
  EXPECT_FALSE(c.Handles().empty());
  // The canvas grid's grey line, smoothed over the white canvas: pixels of equal red, green and
  // blue between the pen's grey and white.
  const QRect inside(c.Origin() + QPoint(2, 2), QSize(760, 570));
  bool grey = false;
  for (int y = inside.top(); y < inside.bottom() && !grey; ++y) {
    for (int x = inside.left(); x < inside.right() && !grey; ++x) {
      const QColor p = c.Picture().pixelColor(x, y);
      grey = p.red() == p.green() && p.green() == p.blue() && p.red() >= 120 && p.red() < 230;
    }
  }
  EXPECT_TRUE(grey);
  EXPECT_FALSE(HasColour(c.Picture(), QColor(125, 193, 77), 2)) << "no handles";
  EXPECT_FALSE(HasColour(c.Picture(), QColor(0, 0, 139), 2)) << "no display grids";
  EXPECT_FALSE(HasColour(c.Picture(), QColor(255, 0, 0), 30)) << "nothing selected in red";
}

TEST(CanvasToolStrip, HoverShowsTheTooltipAndLeavingHidesIt) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  host.ShowAndWait();
  c.TrackHover(c.GetToolButtonRect(1).center());
  EXPECT_EQ(c.HotButton(), 1);
  c.repaint();
  const QColor tip(214, 190, 156);
  bool shown = false;
  for (int x = 22; x < 120 && !shown; ++x) shown = c.Picture().pixelColor(x, 33) == tip;
  EXPECT_TRUE(shown);
  c.TrackHover(QPoint(10, 23));
  EXPECT_EQ(c.HotButton(), -1);
}

TEST(CanvasDrawing, InnerRowsAlwaysInnerColumnsOnlyWithAllLines) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ASSERT_TRUE(c.ComputeLayout());
  LoadRegular(&c, 0, 4, 3, 0);
  const CanvasNodeGrid& grid = c.Grids()[0].nodes;
  // Halfway between nodes (0, 1) and (1, 1) lies the inner row; between (1, 0) and (1, 1) the
  // inner column.
  auto mid = [&](int32_t c0, int32_t r0, int32_t c1, int32_t r1) {
    return QPoint(
        (c.ToScreenX(grid.at(c0, r0).Position.X) + c.ToScreenX(grid.at(c1, r1).Position.X)) / 2,
        (c.ToScreenY(grid.at(c0, r0).Position.Y) + c.ToScreenY(grid.at(c1, r1).Position.Y)) / 2);
  };
  const QPoint row = mid(0, 1, 1, 1), column = mid(1, 0, 1, 1);
  struct Case {
    bool cubic;
    bool allLines;
    bool rowDrawn, columnDrawn;
  };
  for (const Case& k : {Case{false, false, true, false}, Case{false, true, true, true},
                        Case{true, false, false, false}, Case{true, true, true, true}}) {
    QImage image(c.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    const QPen pen(Qt::red, 1.0);
    if (k.cubic) {
      c.DrawCubicGrid(g, grid, pen, nullptr, k.allLines);
    } else {
      c.DrawLinearGrid(g, grid, pen, nullptr, k.allLines);
    }
    g.end();
    EXPECT_EQ(image.pixelColor(row) == QColor(Qt::red), k.rowDrawn) << k.cubic << k.allLines;
    EXPECT_EQ(image.pixelColor(column) == QColor(Qt::red), k.columnDrawn) << k.cubic << k.allLines;
  }
}

TEST(CanvasDrawing, AGrabbedHandleIsPurpleWhateverItsSelection) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ShowWarpingGrid(&host, 3, 3, 0);
  c.MutableHandles().Select(4, true, 1);
  c.MutableHandles().Select(0, false, 0);
  c.repaint();
  const CanvasHandle& grabbed = c.Handles()[4];
  const CanvasHandle& selected = c.Handles()[0];
  EXPECT_EQ(c.Picture().pixelColor(grabbed.x, grabbed.y), QColor(128, 0, 128));
  EXPECT_EQ(c.Picture().pixelColor(selected.x, selected.y), QColor(127, 255, 212));
  EXPECT_EQ(c.Picture().pixelColor(c.Handles()[1].x, c.Handles()[1].y), QColor(125, 193, 77));
}

TEST(CanvasRendering, ResizingMovesTheFieldsAndTheSelectorAlongTheBottom) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  c.SetGridCount(1);
  c.SetOptionFlags(kCanvasOptWarping | kCanvasOptSingleTab, 0x7FF);
  host.ShowAndWait();
  host.resize(900, 500);
  c.setGeometry(0, 0, 900, 500);
  ASSERT_TRUE(WaitUntil([&] { return c.ValueField(1)->y() == 480; }, kWaitMs));
  EXPECT_EQ(c.ValueField(1)->pos(), QPoint(2, 480));
  EXPECT_EQ(c.ValueField(2)->pos(), QPoint(67, 480));
  EXPECT_EQ(c.DisplaySelector()->x(), 900 / 2 + 78);
  EXPECT_EQ(c.DisplaySelector()->geometry().right() + 1, 900 - 2);
  EXPECT_EQ(c.DisplaySelector()->y(), 500 - 24);
}

TEST(CanvasDrawing, OutlinesAndCurvesByTheirGeometry) {
  HostWindow host;
  CCanvasDragCtrl& c = *host.canvas;
  ASSERT_TRUE(c.ComputeLayout());
  LoadRegular(&c, 0, 2, 2, 0);
  EXPECT_EQ(c.LinearOutline(c.Grids()[0].nodes).size(), 4u);
  LoadRegular(&c, 0, 4, 3, 0);
  EXPECT_EQ(c.LinearOutline(c.Grids()[0].nodes).size(), 2u * (4 + 3) - 4);
  // A two-column row: the end tangent's distance scales the curve; with three columns not.
  for (const int cols : {2, 3}) {
    LoadRegular(&c, 0, cols, 2, 1);
    CanvasNodeGrid grid = c.Grids()[0].nodes;
    const QPoint before = c.TangentControlPoint(0, 0, grid);
    grid.at(0, 0).TangenteX.distance = 2.0f;
    const QPoint after = c.TangentControlPoint(0, 0, grid);
    EXPECT_EQ(before != after, cols == 2) << cols;
    EXPECT_EQ(c.RowBezierPoints(0, true, true, grid).size(),
              static_cast<size_t>(3 * (cols - 1) + 1));
  }
  // A row whose nodes coincide draws without failing.
  CanvasNodeGrid flat = c.Grids()[0].nodes;
  for (int32_t i = 0; i < flat.count(); ++i) flat.nodes()[i].Position = {0.0f, 0.0f, 0.0f};
  QImage image(200, 200, QImage::Format_RGB32);
  QPainter g(&image);
  c.DrawCubicGrid(g, flat, QPen(Qt::red), nullptr, true);
  c.DrawLinearGrid(g, flat, QPen(Qt::red), nullptr, true);
}

}  // namespace
}  // namespace lumadesk
