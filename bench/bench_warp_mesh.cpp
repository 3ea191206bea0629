// One edit of a warp grid as the output redraws it: the mesh of a bent 17 x 17 cubic grid on a
// 1920 x 1080 output built and written into a vertex buffer, next to the upload alone of a
// vertex buffer of the same size (the least any redraw costs). The time per iteration is what
// must fit into a frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/output/render/render_texture.h"
#include "core/output/warp/warp_mesh.h"
#include "platform/gfx/headless_context.h"

namespace {

constexpr int kPoints = 17;

struct Context {
  std::unique_ptr<lwos::gfx::HeadlessContext> context;
  Context() {
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    ::setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    std::string error;
    context = lwos::gfx::HeadlessContext::Create(nullptr, &error);
    if (context != nullptr && !context->MakeCurrent()) context.reset();
  }
  ~Context() {
    if (context != nullptr) context->Release();
  }
};

void MakeGrid(lw::SLWWarpGrid* grid) {
  lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, lw::kInterpCubic, kPoints,
                               kPoints);
  for (lw::SLWGridEntry& e : grid->points) {
    e.Position.Y += 0.03f * std::sin(4.0f * e.Position.X);
    e.Position.X += 0.02f * std::cos(3.0f * e.Position.Y);
  }
}

// A GL context, the grid, its mesh and the buffer an edit writes.
struct Edit {
  Context gl;
  lw::SLWWarpGrid grid;
  lw::SLWWarpMesh mesh;
  lw::SLWVertexBuffer vb;
  lw::SLWVertexBufferDesc desc{};
  Edit() { MakeGrid(&grid); }
  ~Edit() { vb.Release(); }
  // The mesh built from the grid and written into the buffer.
  bool Run() {
    return lw::SLWWarpMesh::BuildFromGrid(&mesh, &grid, 1, 0, nullptr, 0, 1920, 1080) == 1 &&
           lw::SLWWarpMesh::BuildVertexBuffer(&mesh, &vb, &desc, nullptr, 0, 0, 0) == 1;
  }
};

void BM_WarpMeshEdit_ours(benchmark::State& state) {
  Edit edit;
  if (edit.gl.context == nullptr) return state.SkipWithError("no GL context");
  for (auto _ : state) {
    if (!edit.Run()) return state.SkipWithError("mesh build failed");
    glFinish();
  }
  state.counters["vertices"] = edit.desc.qVertices;
}
BENCHMARK(BM_WarpMeshEdit_ours)->Name("WarpMeshEdit/ours")->Unit(benchmark::kMillisecond);

void BM_WarpMeshEdit_ref(benchmark::State& state) {
  Edit edit;
  if (edit.gl.context == nullptr) return state.SkipWithError("no GL context");
  if (!edit.Run()) return state.SkipWithError("mesh build failed");
  const std::vector<char> bytes(edit.desc.bufferSize, 1);
  for (auto _ : state) {
    edit.vb.Release();
    if (!edit.vb.Upload(bytes.data(), bytes.size())) return state.SkipWithError("upload failed");
    glFinish();
  }
}
BENCHMARK(BM_WarpMeshEdit_ref)->Name("WarpMeshEdit/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
