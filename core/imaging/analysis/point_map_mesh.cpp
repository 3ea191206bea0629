/*
 * Turns a point map into a vertex list and a triangle index list. TriangulatePointMap empties both
 * lists, checks the map and hands it to a MeshBuilder, which reserves the room, adds the valid
 * points as vertices and then walks the cells in row order. A cell is named by its upper-left
 * vertex, and that vertex's fUse decides what the cell emits: nothing, one triangle, two triangles
 * or a merged rectangle. Merging sets fUse to 0 on the cells it covers, so the walk passes over
 * them later.
 */
#include "core/imaging/analysis/point_map_mesh.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"

namespace lw {
namespace {

// Builds one mesh for one call. It keeps the caller's pointers without owning them, and the
// constructor reads the map's size at once, so the map must have been checked before.
class MeshBuilder {
 public:
  MeshBuilder(SLWGridEntryArray* vertices, SLWArray<int32_t>* indices, const SLWImage* map)
      : vertices_(vertices),
        indices_(indices),
        map_(map),
        width_(map->desc.Width),
        height_(map->desc.Height) {}

  // -1 when memory is short.
  int Build(uint32_t mergeLimit) {
    const uint64_t points = uint64_t(width_) * uint64_t(height_);
    // Vertex numbers and index counts are int32_t, and up to six indices per point are reserved. A
    // 20000 x 20000 map would need 2.4 billion, past the limit of 2147483647, and is reported like
    // short memory.
    if (points * 6 > uint64_t(std::numeric_limits<int32_t>::max())) return -1;
    // Everything is reserved before the first vertex is added, so a -1 from here leaves both lists
    // empty, and the later additions stay within the reserved room.
    if (vertices_->Reserve(static_cast<uint32_t>(points), false) != 1 ||
        indices_->Reserve(static_cast<uint32_t>(points * 6), false) != 1)
      return -1;
    try {
      // Maps a grid position to its vertex number; -1 stays where the point is invalid and has no
      // vertex.
      index_.assign(static_cast<size_t>(points), -1);
      runs_.reserve(std::min(size_t{mergeLimit} + 1, size_t(height_)));  // one run per row at most
    } catch (const std::bad_alloc&) {
      return -1;
    }
    AddVertices();
    for (int32_t r = 0; r + 1 < height_; ++r) {
      for (int32_t c = 0; c + 1 < width_; ++c) {
        const int32_t v = Index(r, c);
        // A triangle needs two valid forward neighbours. This also skips cells already swallowed
        // by a rectangle, whose fUse is 0.
        if (v < 0 || Vertex(v).fUse < 2) continue;
        const SLWGridEntry& vertex = Vertex(v);
        const int32_t right = Index(r, c + 1), below = Index(r + 1, c);
        const int32_t diagonal = Index(r + 1, c + 1);
        // With one neighbour missing, the other two and the vertex form the only triangle. The
        // order turns the same way in all three cases, matching the two triangles of a full cell.
        if (vertex.fUse == 2) {
          if ((vertex.fPos & kMeshBelowRightValid) == 0)
            Triangle(v, right, below);
          else if ((vertex.fPos & kMeshRightValid) == 0)
            Triangle(v, diagonal, below);
          else
            Triangle(v, right, diagonal);
        } else if (mergeLimit == 0) {
          Triangle(v, right, diagonal);
          Triangle(v, diagonal, below);
        } else {
          MergeRectangle(r, c, mergeLimit);
        }
      }
    }
    return 1;
  }

 private:
  bool Valid(int32_t r, int32_t c) const {
    const float* p = reinterpret_cast<const float*>(map_->planes[0]->data +
                                                    size_t(r) * size_t(map_->desc.BytPerLn)) +
                     size_t(c) * size_t(map_->desc.ChnPerPx);
    return p[2] > kPointValidAbove;
  }
  int32_t Index(int32_t r, int32_t c) const { return index_[size_t(r) * size_t(width_) + c]; }
  SLWGridEntry& Vertex(int32_t i) { return vertices_->data[i]; }
  // Reads fPos and not fUse, because merging clears fUse while the neighbour flags stay true to
  // the map.
  bool HasFlag(int32_t r, int32_t c, int32_t flag) {
    const int32_t i = Index(r, c);
    return i >= 0 && (Vertex(i).fPos & flag) != 0;
  }

  void AddVertices() {
    const int32_t channels = map_->desc.ChnPerPx;
    for (int32_t r = 0; r < height_; ++r) {
      const float* row =
          reinterpret_cast<const float*>(map_->planes[0]->data + size_t(r) * map_->desc.BytPerLn);
      for (int32_t c = 0; c < width_; ++c) {
        const float* p = row + size_t(c) * channels;
        // Written as a negated comparison so that a NaN validity is skipped too, in agreement with
        // Valid().
        if (!(p[2] > kPointValidAbove)) continue;
        int32_t flags = 0, use = 0;
        if (c + 1 < width_ && Valid(r, c + 1)) flags |= kMeshRightValid, ++use;
        if (r + 1 < height_ && Valid(r + 1, c)) flags |= kMeshBelowValid, ++use;
        if (c + 1 < width_ && r + 1 < height_ && Valid(r + 1, c + 1))
          flags |= kMeshBelowRightValid, ++use;
        SLWGridEntry* vertex = vertices_->AddNew();  // room reserved for every point
        InitGridEntry(vertex);
        vertex->fUse = use;
        vertex->fPos = flags;
        vertex->Position = {float(c), float(r), 0.0f};
        vertex->Texture = {p[0], p[1], p[2]};
        index_[size_t(r) * size_t(width_) + c] = vertices_->count - 1;
      }
    }
  }

  void Triangle(int32_t a, int32_t b, int32_t c) {
    // Room for two triangles per cell is reserved, and no cell starts more.
    indices_->PushBack(a);
    indices_->PushBack(b);
    indices_->PushBack(c);
  }

  // Replaces the fully valid block starting at (r, c) by the largest rectangle its rows allow.
  void MergeRectangle(int32_t r, int32_t c, uint32_t mergeLimit) {
    // Vertices per side. The sum is taken in 64 bits, since a limit of 4294967295 would wrap to 0
    // in 32.
    const int64_t cap = int64_t{mergeLimit} + 1;
    runs_.clear();
    for (int64_t k = 0; k < cap && r + k < height_; ++k) {
      const int32_t row = static_cast<int32_t>(r + k);
      // Counts vertices, not cells, starting with the one at column c: three valid points in a row
      // give 3.
      int64_t run = 1;
      for (int32_t col = c; run < cap && col < width_ && HasFlag(row, col, kMeshRightValid); ++col)
        ++run;
      if (run == 1) break;
      runs_.push_back(run);
      if (!HasFlag(row, c, kMeshBelowValid)) break;
    }
    const int64_t recorded = static_cast<int64_t>(runs_.size());
    if (recorded < 2) return;  // cannot happen for a vertex with all three neighbours
    // The first candidate takes all recorded rows at their shortest run. A later one replaces it
    // only with a strictly larger area, so ties keep the earlier choice.
    int64_t rows = recorded, columns = *std::min_element(runs_.begin(), runs_.end());
    const auto consider = [&](int64_t candidateRows, int64_t candidateColumns) {
      if (candidateRows * candidateColumns > rows * columns) {
        rows = candidateRows;
        columns = candidateColumns;
      }
    };
    // Second candidate: the first row's full width over the leading rows that are at least as
    // long, or else the first two rows at the shorter second run.
    int64_t leading = 0;
    while (leading < recorded && runs_[leading] >= runs_[0]) ++leading;
    if (leading > 1)
      consider(leading, runs_[0]);
    else
      consider(2, runs_[1]);
    // Third candidate: a square grown downwards while the runs allow it. Runs 9, 6, 5, 5, 4, 2
    // give 6 x 2 = 12 for all rows and 2 x 6 = 12 for the first two, while the square stops at
    // side 4 and wins with 16.
    int64_t side = std::min(runs_[0], runs_[1]), k = 2;
    while (k < recorded) {
      side = std::min(side, runs_[k]);
      if (k < side)
        ++k;
      else
        break;
    }
    side = std::min(side, k);
    consider(side, side);

    const int32_t lastRow = static_cast<int32_t>(r + rows - 1);
    const int32_t lastColumn = static_cast<int32_t>(c + columns - 1);
    const int32_t topLeft = Index(r, c), topRight = Index(r, lastColumn);
    const int32_t bottomRight = Index(lastRow, lastColumn), bottomLeft = Index(lastRow, c);
    Triangle(topLeft, topRight, bottomRight);
    Triangle(topLeft, bottomRight, bottomLeft);
    // Only upper-left corners of covered cells are cleared. The last row and column keep their
    // fUse because they start cells outside the rectangle.
    for (int32_t y = r; y < lastRow; ++y)
      for (int32_t x = c; x < lastColumn; ++x) Vertex(Index(y, x)).fUse = 0;
  }

  SLWGridEntryArray* vertices_;
  SLWArray<int32_t>* indices_;
  const SLWImage* map_;
  int32_t width_, height_;
  std::vector<int32_t> index_;
  std::vector<int64_t> runs_;
};

}  // namespace

int TriangulatePointMap(SLWGridEntryArray* vertices, SLWArray<int32_t>* indices,
                        const SLWImage* pointMap, uint32_t mergeLimit) {
  if (vertices == nullptr || indices == nullptr) return 0;
  // Emptied before the map is checked, so a refusal cannot leave an earlier mesh behind.
  if (vertices->count > 0) vertices->count = 0;
  if (indices->count > 0) indices->count = 0;
  if (pointMap == nullptr || pointMap->desc.tChannel != LW_CH_FLOAT ||
      pointMap->desc.ChnPerPx < 3 || pointMap->desc.Width < 1 || pointMap->desc.Height < 1 ||
      !PlaneMatchesDesc(pointMap->desc, SLWImage::GetPlane(pointMap, 0)))
    return 0;
  // Without a second row or column there are no cells, so not even the vertices are listed.
  if (pointMap->desc.Width == 1 || pointMap->desc.Height == 1) return 1;
  try {
    MeshBuilder builder(vertices, indices, pointMap);
    return builder.Build(mergeLimit);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace lw
