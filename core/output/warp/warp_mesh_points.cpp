// The points of a warp mesh as 2D point lists for the overlays: the outline, and the sides and
// edges of single cells, optionally transformed to pixels.
#include "core/output/render/render_job.h"
#include "core/output/warp/warp_mesh.h"

namespace lw {

namespace {

// (x, y) as a row vector through the matrix (divided by w), then to pixels.
SLWLinePoint Transformed(SLWCurvePoint p, const float* m, int32_t width, int32_t height) {
  if (m == nullptr || width <= 0 || height <= 0) return {p.x, p.y};
  const float x = p.x * m[0] + p.y * m[4] + m[12];
  const float y = p.x * m[1] + p.y * m[5] + m[13];
  const float w = p.x * m[3] + p.y * m[7] + m[15];
  const float inv = w != 0.0f ? 1.0f / w : 1.0f;
  return {(x * inv + 1.0f) * static_cast<float>(width),
          (1.0f - y * inv) * static_cast<float>(height)};
}

// Evaluates curve at every parameter of table and appends the points. 1; 0 without parameters;
// -1 on a failed evaluation or no memory, with the points cut back.
int AppendCurvePoints(const SLWEdgeCurve& curve, const SLWCurveParamTable& table,
                      SLWArray<SLWLinePoint>* points, int32_t* outCount, const float* matrix,
                      int32_t width, int32_t height) {
  if (outCount != nullptr) *outCount = 0;
  if (table.count <= 0 || table.data == nullptr) return 0;
  const int32_t before = points->count;
  if (points->Extend(table.count) != 1) return -1;
  for (int32_t i = 0; i < table.count; ++i) {
    SLWCurvePoint p{};
    if (SLWEdgeCurve::Eval(&curve, &table.data[i], &p) != 1) {
      points->count = before;
      return -1;
    }
    points->data[before + i] = Transformed(p, matrix, width, height);
  }
  if (outCount != nullptr) *outCount = table.count;
  return 1;
}

bool Drawable(const SLWWarpMeshCell* cell, const SLWArray<SLWLinePoint>* points) {
  return cell != nullptr && points != nullptr && cell->state == kCellSubdivided;
}

}  // namespace

int SLWWarpMesh::OutlinePoints(SLWArray<SLWLinePoint>* points, const SLWWarpMesh* mesh,
                               const float* matrix, int32_t width, int32_t height) {
  if (points == nullptr || mesh == nullptr || mesh->state != 2 || mesh->buildCount == 0 ||
      mesh->outline.count <= 0) {
    return 0;
  }
  if (points->count < mesh->outline.count) points->count = 0;
  const int32_t before = points->count;
  if (points->Extend(mesh->outline.count) != 1) return -1;
  for (int32_t i = 0; i < mesh->outline.count; ++i) {
    const SLWWarpVertex& v = mesh->outline.data[i];
    points->data[before + i] = Transformed({v.x, v.y}, matrix, width, height);
  }
  return 1;
}

int CellSidePoints(SLWWarpMeshCell* cell, SLWArray<SLWLinePoint>* points, int32_t* outCount,
                   int32_t bRight, const float* matrix, int32_t width, int32_t height) {
  if (outCount != nullptr) *outCount = 0;
  if (!Drawable(cell, points) || cell->vTable.count <= 0) return 0;
  const int built =
      bRight != 0 ? SLWWarpMeshCell::BuildRightSide(cell) : SLWWarpMeshCell::BuildLeftSide(cell);
  if (built != 1) return -1;
  return AppendCurvePoints(cell->work, cell->vTable, points, outCount, matrix, width, height);
}

int CellEdgePoints(SLWWarpMeshCell* cell, SLWArray<SLWLinePoint>* points, int32_t* outCount,
                   int32_t bBottom, const float* matrix, int32_t width, int32_t height) {
  if (outCount != nullptr) *outCount = 0;
  if (!Drawable(cell, points) || cell->uTable.count <= 0) return 0;
  const bool cubic = cell->tInterp == kInterpCubic;
  const SLWEdgeCurve& edge =
      bBottom != 0 ? (cubic ? cell->curveC : cell->curveB) : (cubic ? cell->curveB : cell->curveA);
  return AppendCurvePoints(edge, cell->uTable, points, outCount, matrix, width, height);
}

}  // namespace lw
