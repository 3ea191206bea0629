// The "Virtual Canvas" dialog opened from a window's own canvas by its enlarge button: the
// dialog's control takes over the opener's state, edits made in it by the mouse come back when
// it closes by its enlarge button or by Esc, "e&xport VC" is unavailable only inside, and the
// dialog never gets smaller than 300 x 300 pixels with the canvas filling it.
#include "desk/canvas/canvas_drag_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"
#include "desk/canvas/canvas_test_support.h"
#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 10000;

// An opener: its own small canvas; the enlarge button runs the dialog as the openers do.
class Opener : public QWidget, public CCanvasHost {
 public:
  Opener() {
    resize(700, 460);
    canvas = new CCanvasDragCtrl(this);
    canvas->setObjectName(QStringLiteral("51000"));
    canvas->setGeometry(0, 0, 700, 460);
  }
  void OnCanvasCommand(CCanvasDragCtrl*, int command) override {
    commands.push_back(command);
    if (command != kCmdEnlarge || open) return;
    auto dlg = std::make_unique<CCanvasDragDlg>(this);
    dlg->AdoptCanvasState(canvas);
    open = dlg.get();
    dlg->exec();
    dlg->ReturnCanvasState(canvas);
    open = nullptr;
    ++closed;
  }
  void OnCanvasNotify(const SCanvasNotify&) override {}
  CCanvasDragCtrl* canvas;
  CCanvasDragDlg* open = nullptr;
  std::vector<int> commands;
  int closed = 0;
};

void LoadLattice(CCanvasDragCtrl* c, int i, uint32_t n) {
  WarpEditInit h{};
  ResetWarpEditInit(&h);
  h.tPtTopo = kCanvasRegular;
  h.cols = h.rows = n;
  h.recordCount = n * n;
  std::vector<CanvasNode> nodes(n * n);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t col = 0; col < n; ++col) {
      CanvasNode& k = nodes[r * n + col];
      k.Position = {0.9f * (static_cast<float>(col) / (n - 1) - 0.5f),
                    0.9f * (static_cast<float>(n - 1 - r) / (n - 1) - 0.5f), 0.0f};
      k.TangenteX = k.TangenteY = {1.0f, 0.0f};
    }
  }
  c->LoadGrid(&h, nodes.data(), true, i);
}

void Click(QWidget* w, QPoint at) {
  QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

// Whether the context menu offers "e&xport VC".
bool ExportOffered(CCanvasDragCtrl& c) {
  std::unique_ptr<QMenu> menu = c.BuildContextMenu();
  std::function<bool(QMenu*)> find = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu() != nullptr && find(a->menu())) return true;
      if (a->data().toInt() == kCmdExportVC) return a->isEnabled();
    }
    return false;
  };
  return find(menu.get());
}

class CanvasDialog : public testing::TestWithParam<int> {};

// 0: closed by the dialog control's enlarge button; 1: by Esc.
TEST_P(CanvasDialog, TakesTheOpenersStateAndGivesItBackWithTheEdit) {
  Opener opener;
  CCanvasDragCtrl& o = *opener.canvas;
  o.SetGridCount(1);
  LoadLattice(&o, 0, 3);
  LoadLattice(&o, 1, 4);
  o.SetOptionFlags(kCanvasOptWarping | kCanvasOptExportVC, 0x7FF);
  o.SelectGrid(1);
  o.OnCommand(kCmdEditLines);
  ASSERT_TRUE(ExportOffered(o));
  opener.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&opener));
  ASSERT_TRUE(WaitUntil([&] { return !o.bFirstPaint && o.CanvasHeight() > 0; }, kWaitMs));
  const float before = o.Grids()[1].nodes.nodes()[5].Position.X;
  bool inside = false;
  float moved = 0.0f;
  OnNextModal([&](QWidget* w) {
    auto* dlg = qobject_cast<CCanvasDragDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    CCanvasDragCtrl& d = *dlg->canvas;
    inside = true;
    EXPECT_FALSE(o.isVisible());
    EXPECT_FALSE(o.isEnabled());
    EXPECT_EQ(d.GetGridCount(), 1);
    EXPECT_EQ(d.GetSelectedGrid(), 1);
    EXPECT_EQ(d.ButtonState(3), 1) << "the tool buttons come along";
    EXPECT_TRUE(d.Grids()[1] == o.Grids()[1]);
    EXPECT_FALSE(ExportOffered(d)) << "no export inside the dialog";
    EXPECT_EQ(d.geometry().size(), dlg->size()) << "the canvas fills the dialog";
    ASSERT_TRUE(WaitUntil([&] { return !d.bFirstPaint && d.CanvasHeight() > 0; }, kWaitMs));
    d.RebuildHandles(false);
    // A node dragged in the dialog.
    const CanvasNode& n = d.Grids()[1].nodes.nodes()[5];
    const QPoint at(d.ToScreenX(n.Position.X), d.ToScreenY(n.Position.Y));
    QWindow* win = dlg->windowHandle();
    QTest::mousePress(win, Qt::LeftButton, {}, d.mapTo(dlg, at));
    QTest::mouseMove(win, d.mapTo(dlg, at + QPoint(20, 0)));
    QTest::mouseMove(win, d.mapTo(dlg, at + QPoint(40, 0)));
    QTest::mouseRelease(win, Qt::LeftButton, {}, d.mapTo(dlg, at + QPoint(40, 0)));
    moved = d.Grids()[1].nodes.nodes()[5].Position.X;
    SaveScreenshot(dlg, GetParam() == 0 ? "canvas_dialog_enlarge" : "canvas_dialog_escape");
    if (GetParam() == 0) {
      Click(&d, QPoint(d.width() - 11, 11));
    } else {
      QTest::keyClick(dlg, Qt::Key_Escape);
    }
  });
  Click(&o, QPoint(o.width() - 11, 11));
  ASSERT_TRUE(WaitUntil([&] { return opener.closed == 1; }, kWaitMs));
  EXPECT_TRUE(inside);
  EXPECT_GT(moved, before);
  EXPECT_FLOAT_EQ(o.Grids()[1].nodes.nodes()[5].Position.X, moved) << "the edit came back";
  EXPECT_TRUE(o.isVisible());
  EXPECT_TRUE(o.isEnabled());
  EXPECT_TRUE(ExportOffered(o)) << "export is back in the opener";
  EXPECT_EQ(o.GetSelectedGrid(), 1);
  EXPECT_GE(o.GetSnapshotCount(), 1u) << "the history came back";
}

INSTANTIATE_TEST_SUITE_P(ByEnlargeAndEscape, CanvasDialog, testing::Values(0, 1));

// A dialog bound to a one-grid block that the core's own writer made from a grid of a kind;
// every block it sends is handed to the core's own reader as well.
struct BoundGridDialog {
  BoundGridDialog(int32_t topology, uint32_t side) {
    EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&coreGrid, 4.0f / 3.0f, topology, 0, side, side), 1);
    EXPECT_EQ(lw::WarpGridToCtrlData(&block, &coreGrid), 1);
    dlg.send = [this](int32_t id, int32_t member, const lw::SLWUMA_GUICtrlData& sent) {
      EXPECT_EQ(id, 42);
      EXPECT_EQ(member, 0);
      EXPECT_EQ(&sent, &block);
      // The reader applies the edits of nodes here; a size change needs the output's
      // resampler, which a running core registers.
      const int32_t mode = reinterpret_cast<const WarpEditInit*>(block.initBuffer)->editMode;
      if (mode <= 2 || mode == 5) {
        int32_t applied = -1;
        EXPECT_EQ(lw::CtrlDataToWarpGrid(&applied, &coreGrid, nullptr, &block), 1);
        EXPECT_EQ(applied, mode);
      }
      modes.push_back(mode);
      return 1;
    };
    dlg.SetBinding(42, &block);
    EXPECT_EQ(dlg.canvas->LoadGridBlock(block.initBuffer, block.initSize, block.workBuffer,
                                        block.workSize, true, 0),
              1);
  }
  lw::SLWWarpGrid coreGrid;
  lw::testing::CtrlBlock block{lw::kGUICtrlTypeWarpGrid};
  QWidget owner;
  CCanvasDragDlg dlg{&owner};
  std::vector<int32_t> modes;
};

// The dialog bound to a grid block the core's own writer made: a node dragged in the dialog and
// the grid-shape commands reach the core's grid through the core's own reader of the block.
TEST(CanvasDialogBlock, EditsAndGridCommandsReachTheCoresGrid) {
  BoundGridDialog bound(kCanvasRegular, 3);
  CCanvasDragDlg& dlg = bound.dlg;
  lw::SLWWarpGrid& coreGrid = bound.coreGrid;
  lw::testing::CtrlBlock& block = bound.block;
  std::vector<int32_t>& modes = bound.modes;
  CCanvasDragCtrl& d = *dlg.canvas;
  d.SetOptionFlags(kCanvasOptWarping, kCanvasOptWarping);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  ASSERT_TRUE(WaitUntil([&] { return !d.bFirstPaint && d.CanvasHeight() > 0; }, kWaitMs));
  d.RebuildHandles(false);
  const CanvasNode n = d.Grids()[0].nodes.nodes()[4];
  const QPoint at(d.ToScreenX(n.Position.X), d.ToScreenY(n.Position.Y));
  QTest::mousePress(dlg.windowHandle(), Qt::LeftButton, {}, d.mapTo(&dlg, at));
  QTest::mouseMove(dlg.windowHandle(), d.mapTo(&dlg, at + QPoint(0, -48)));
  QTest::mouseRelease(dlg.windowHandle(), Qt::LeftButton, {}, d.mapTo(&dlg, at + QPoint(0, -48)));
  ASSERT_FALSE(modes.empty());
  EXPECT_EQ(modes.back(), 0) << "a drag sends the positions";
  // 48 pixels up on the canvas: 48 / canvas height in canvas units, Y up.
  EXPECT_NEAR(coreGrid.points.data[4].Position.Y, n.Position.Y + 48.0 / d.CanvasHeight(), 1e-5);
  // "&more columns" on 3 columns: 5, the size mode, no records.
  modes.clear();
  d.OnCommand(kCmdMoreColumns);
  ASSERT_EQ(modes, (std::vector<int32_t>{3}));
  const auto* h = reinterpret_cast<const WarpEditInit*>(block.initBuffer);
  EXPECT_EQ(h->cols, 5u);
  EXPECT_EQ(h->recordCount, 0u);
  // "&less columns" on 2 columns sends nothing; a four-corner grid takes no grid-shape command.
  reinterpret_cast<WarpEditInit*>(block.initBuffer)->cols = 2;
  modes.clear();
  d.OnCommand(kCmdLessColumns);
  reinterpret_cast<WarpEditInit*>(block.initBuffer)->cols = 5;
  reinterpret_cast<WarpEditInit*>(block.initBuffer)->tPtTopo = kCanvasFourCorners;
  d.OnCommand(kCmdMoreRows);
  EXPECT_TRUE(modes.empty());
}

// A four-corner grid with its centre takes five records: a whole-grid edit sends all five, and
// the core's reader takes them.
TEST(CanvasDialogBlock, AWholeFourCornerGridWithItsCentreSendsFiveRecords) {
  ASSERT_TRUE(testing_support::LoadTestCore()) << "the work buffer is the core's";
  BoundGridDialog bound(kCanvasFourCornersCentre, 2);
  CCanvasDragCtrl& d = *bound.dlg.canvas;
  const lw::testing::CtrlBlock& block = bound.block;
  d.MutableGrid(0)->nodes.centre().Position.X = 0.125f;
  d.NotifyParent(kCanvasNotifyEdit, kCanvasEditReplace);
  ASSERT_EQ(bound.modes, (std::vector<int32_t>{5}));
  EXPECT_EQ(reinterpret_cast<const WarpEditInit*>(block.initBuffer)->recordCount, 5u);
  EXPECT_GE(block.workSize, 5 * sizeof(CanvasNode));
  EXPECT_FLOAT_EQ(bound.coreGrid.points.data[4].Position.X, 0.125f) << "the centre came along";
}

// A grid list as the core fills it: the virtual-canvas grid (3 x 3) and three display grids
// (2 x 2), each record a header and its nodes.
void FillGridList(lw::testing::CtrlBlock* list, int32_t displays) {
  CanvasGridListInit init{};
  init.bValid = 1;
  init.qDisplays = displays;
  list->SetInit(init);
  std::vector<uint8_t> work;
  for (int32_t k = 0; k <= displays; ++k) {
    const uint32_t n = k == 0 ? 3 : 2;
    WarpEditInit h{};
    ResetWarpEditInit(&h);
    h.tPtTopo = kCanvasRegular;
    h.cols = h.rows = n;
    h.recordCount = n * n;
    const auto* hb = reinterpret_cast<const uint8_t*>(&h);
    work.insert(work.end(), hb, hb + sizeof h);
    for (uint32_t i = 0; i < n * n; ++i) {
      CanvasNode node = testing_support::TestNode(0.9f * (float(i % n) / (n - 1) - 0.5f),
                                                  0.9f * (float(n - 1 - i / n) / (n - 1) - 0.5f));
      const auto* nb = reinterpret_cast<const uint8_t*>(&node);
      work.insert(work.end(), nb, nb + sizeof node);
    }
  }
  list->SetWork(work.data(), static_cast<uint32_t>(work.size()));
}

// The dialog bound to a grid list and a command block: the commands it sends name the selected
// grid, a loaded file sends all grids whole, and a list that ends early is not walked past.
TEST(CanvasDialogBlock, AGridListSendsCommandsForTheSelectedGridAndAllGrids) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  lw::testing::CtrlBlock list(kGUICtrlTypeGridList);
  lw::testing::CtrlBlock command(kGUICtrlTypeGridCommand);
  FillGridList(&list, 3);
  QWidget owner;
  CCanvasDragDlg dlg(&owner);
  struct Sent {
    CanvasGridCommandInit init;
    std::vector<uint8_t> work;
  };
  std::vector<Sent> sent;
  dlg.send = [&](int32_t, int32_t, const lw::SLWUMA_GUICtrlData& block) {
    EXPECT_EQ(&block, &command);
    Sent s{};
    std::memcpy(&s.init, block.initBuffer, sizeof s.init);
    s.work.assign(block.workBuffer, block.workBuffer + block.workSize);
    sent.push_back(s);
    return 1;
  };
  dlg.SetBinding(3, &list, &command);
  CCanvasDragCtrl& d = *dlg.canvas;
  // The core's list taken into the canvas as a re-read does.
  dlg.ApplyGridList(list);
  ASSERT_EQ(d.GetGridCount(), 3);
  int32_t cols = 0, rows = 0;
  d.GetGridSize(0, &cols, &rows);
  EXPECT_EQ(cols, 3);
  d.GetGridSize(3, &cols, &rows);
  EXPECT_EQ(cols, 2);
  EXPECT_FALSE(FindGridListRecord(4, &list, nullptr, nullptr));
  // "&more columns" on the virtual canvas: tOp 2, iDisplay -1, one header with 5 columns.
  d.OnCommand(kCmdMoreColumns);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].init.tOp, 2);
  EXPECT_EQ(sent[0].init.iDisplay, -1);
  EXPECT_EQ(sent[0].init.qRecords, 1);
  ASSERT_EQ(sent[0].work.size(), sizeof(WarpEditInit));
  WarpEditInit h{};
  std::memcpy(&h, sent[0].work.data(), sizeof h);
  EXPECT_EQ(h.cols, 5u);
  EXPECT_EQ(h.editMode, 3);
  EXPECT_EQ(h.recordCount, 0u);
  // On display grid 3: tOp 1, iDisplay 2.
  d.SelectGrid(3);
  d.OnCommand(kCmdMoreRows);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].init.tOp, 1);
  EXPECT_EQ(sent[1].init.iDisplay, 2);
  // A node moved on display grid 3: its record, positions mode, the moved node inside.
  d.MutableGrid(3)->nodes.nodes()[1].Position.X = 0.3125f;
  d.NotifyParent(kCanvasNotifyDragging, kCanvasEditPositions);
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_EQ(sent[2].work.size(), sizeof(WarpEditInit) + 4 * sizeof(CanvasNode));
  CanvasNode moved{};
  std::memcpy(&moved, sent[2].work.data() + sizeof(WarpEditInit) + sizeof(CanvasNode),
              sizeof moved);
  EXPECT_FLOAT_EQ(moved.Position.X, 0.3125f);
  // All grids (a loaded file): tOp 3, four whole records.
  d.NotifyParent(kCanvasNotifyEdit, kCanvasEditAllGrids);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[3].init.tOp, 3);
  EXPECT_EQ(sent[3].init.iDisplay, -1);
  EXPECT_EQ(sent[3].init.qRecords, 4);
  EXPECT_EQ(sent[3].work.size(), 4 * sizeof(WarpEditInit) + (9 + 3 * 4) * sizeof(CanvasNode));
  // A list whose last record is cut short: nothing is sent for it, nothing is read past its end.
  lw::testing::CtrlBlock cut(kGUICtrlTypeGridList);
  FillGridList(&cut, 3);
  std::vector<uint8_t> shorter(cut.workBuffer, cut.workBuffer + cut.workSize - 8);
  cut.SetWork(shorter.data(), static_cast<uint32_t>(shorter.size()));
  EXPECT_FALSE(FindGridListRecord(3, &cut, nullptr, nullptr));
  EXPECT_TRUE(FindGridListRecord(2, &cut, nullptr, nullptr));
  dlg.SetBinding(3, &cut, &command);
  d.NotifyParent(kCanvasNotifyEdit, kCanvasEditAllGrids);
  d.NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
  EXPECT_EQ(sent.size(), 4u);
  // Re-reading the cut list takes the whole records and leaves the cut one's grid as it was.
  const float kept = d.Grids()[3].nodes.nodes()[1].Position.X;
  dlg.ApplyGridList(cut);
  EXPECT_FLOAT_EQ(d.Grids()[3].nodes.nodes()[1].Position.X, kept);
}

TEST(CanvasDialogSize, NeverBelow300AndTheCanvasFillsIt) {
  QWidget owner;
  CCanvasDragDlg dlg(&owner);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.resize(120, 90);
  QApplication::processEvents();
  EXPECT_GE(dlg.width(), 300);
  EXPECT_GE(dlg.height(), 300);
  dlg.resize(640, 420);
  ASSERT_TRUE(WaitUntil([&] { return dlg.canvas->size() == QSize(640, 420); }, kWaitMs));
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Virtual Canvas"));
}

}  // namespace
}  // namespace lumadesk
