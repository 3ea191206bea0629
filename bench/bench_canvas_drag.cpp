// The virtual-canvas control redrawing a 33 x 33 grid with its node handles at 1920 x 1080, next
// to a plain painter drawing the same lines and points on a picture of the same size: what the
// control adds is its layout, its mapping of every node to pixels, the grid's translucent fill
// and its tool strip.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "bench/bench_ratio.h"
#include "desk/canvas/canvas_drag_ctrl.h"

namespace {

constexpr int kSide = 33;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A slightly bent 33 x 33 grid over the canvas.
std::vector<lumadesk::CanvasNode> Nodes() {
  std::vector<lumadesk::CanvasNode> nodes(kSide * kSide);
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      lumadesk::CanvasNode& n = nodes[static_cast<size_t>(c + r * kSide)];
      const float x = static_cast<float>(c) / (kSide - 1) - 0.5f;
      const float y = static_cast<float>(kSide - r - 1) / (kSide - 1) - 0.5f;
      n.Position = {x * 0.9f + 0.05f * y * y, y * 0.9f + 0.05f * x * x, 0.0f};
      n.TangenteX = n.TangenteY = {1.0f, 0.0f};
    }
  }
  return nodes;
}

lumadesk::CCanvasDragCtrl* TheCanvas() {
  static lumadesk::CCanvasDragCtrl* canvas = [] {
    auto* c = new lumadesk::CCanvasDragCtrl;
    c->resize(kWidth, kHeight);
    lumadesk::WarpEditInit h{};
    lumadesk::ResetWarpEditInit(&h);
    h.tPtTopo = lumadesk::kCanvasRegular;
    h.cols = h.rows = kSide;
    const std::vector<lumadesk::CanvasNode> nodes = Nodes();
    c->LoadGrid(&h, nodes.data(), true, 0);
    c->SetOptionFlags(lumadesk::kCanvasOptWarping, 0x7FF);
    c->ComputeLayout();
    c->RenderCanvas();
    c->MutableHandles().Select(kSide + 1, false, 0);
    return c;
  }();
  return canvas;
}

void BM_CanvasRedraw_ours(benchmark::State& state) {
  lumadesk::CCanvasDragCtrl* c = TheCanvas();
  for (auto _ : state) {
    c->RenderCanvas();
    benchmark::DoNotOptimize(c->Picture().constBits());
  }
}
BENCHMARK(BM_CanvasRedraw_ours)->Name("CanvasRedraw33/ours")->Unit(benchmark::kMillisecond);

// The same polyline outline, inner lines and 12 x 12 squares at the control's pixel positions.
void BM_CanvasRedraw_ref(benchmark::State& state) {
  lumadesk::CCanvasDragCtrl* c = TheCanvas();
  const lumadesk::CanvasNodeGrid& grid = c->Grids()[0].nodes;
  std::vector<QPoint> at(static_cast<size_t>(kSide * kSide));
  for (int i = 0; i < kSide * kSide; ++i) {
    at[static_cast<size_t>(i)] =
        QPoint(c->ToScreenX(grid.nodes()[i].Position.X), c->ToScreenY(grid.nodes()[i].Position.Y));
  }
  const std::vector<QPoint> outline = c->LinearOutline(grid);
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  const QPen pen(QColor(255, 0, 0), 1.0);
  const QPen handlePen(QColor(255, 0, 0), 1.0);
  const QBrush handleFill(QColor(125, 193, 77));
  const QRect canvas(c->Origin(),
                     QSize(c->ToScreenX(0.5f) - c->ToScreenX(-0.5f), c->CanvasHeight()));
  std::vector<QPoint> line(kSide);
  for (auto _ : state) {
    picture.fill(QColor(40, 40, 60));
    QPainter g(&picture);
    g.fillRect(canvas, Qt::white);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(pen);
    g.drawPolygon(outline.data(), static_cast<int>(outline.size()));
    for (int r = 1; r < kSide - 1; ++r) {
      for (int k = 0; k < kSide; ++k)
        line[static_cast<size_t>(k)] = at[static_cast<size_t>(k + r * kSide)];
      g.drawPolyline(line.data(), kSide);
    }
    for (int col = 1; col < kSide - 1; ++col) {
      for (int k = 0; k < kSide; ++k)
        line[static_cast<size_t>(k)] = at[static_cast<size_t>(col + k * kSide)];
      g.drawPolyline(line.data(), kSide);
    }
    g.setPen(handlePen);
    g.setBrush(handleFill);
    for (const QPoint& p : at) g.drawRect(QRectF(p.x() - 6, p.y() - 6, 12, 12));
    g.end();
    benchmark::DoNotOptimize(picture.constBits());
  }
}
BENCHMARK(BM_CanvasRedraw_ref)->Name("CanvasRedraw33/ref")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The control draws into its own picture: no screen is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return lwbench::RunWithRatios(argc, argv);
}
