/*
 * Builds triangle meshes from a plain rectangle or from an image that stores a 3D point per pixel.
 * The image builders find a usable plane, decide which pixels are valid, join neighbouring pixels
 * into triangles of one winding, and let FinishPart add the single part and the bounds. One writes
 * three vertices per triangle, one shares vertices through an index map, and one merges cells into
 * larger blocks with the help of links kept in a node image. A failure after the mesh has been
 * cleared goes through Fail, which leaves the mesh empty and returns 0.
 */
#include "core/imaging/model3d/generated_meshes.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A pixel is four floats: X, Y, Z and a fourth that tells whether the point is valid.
constexpr int32_t kPositionFormat = LW_PF_FLOAT_RGBA;
// Bits in a node's fPos, set when both the node and that neighbour are valid. Only neighbours to
// the right and below are linked, so a node describes the one cell whose top left corner it is.
constexpr int32_t kLinkRight = 8;
constexpr int32_t kLinkLower = 16;
constexpr int32_t kLinkLowerRight = 32;

// Clearing here keeps half-built vertices or indices from reaching the caller. err may be null;
// the returned 0 is then the only sign of failure.
int Fail(SLWModelMesh* mesh, int* err, int error) {
  mesh->Clear();
  if (err != nullptr) *err = error;
  return 0;
}

int Done(int* err) {
  if (err != nullptr) *err = 0;
  return 1;
}

// Plane index of the image when it exists and holds the image's lines; null otherwise.
const SLWImageBuffer* UsablePlane(const SLWImage* image, int32_t index, int32_t format) {
  // index can come straight from a caller, so it is checked against the plane count before
  // planes.data is read.
  if (image == nullptr || index < 0 || index >= image->planes.count) return nullptr;
  const SLWImageBuffer* plane = image->planes.data[index];
  if (image->desc.tImage != format || image->desc.Width < 1 || image->desc.Height < 1 ||
      !PlaneMatchesDesc(image->desc, plane)) {
    return nullptr;
  }
  return plane;
}

// Goes through the row pointer, so the lines need not follow each other directly in memory.
// Neither row nor column is checked; callers stay inside the map.
const float* PixelAt(const SLWImageBuffer* plane, int32_t row, int32_t column) {
  return reinterpret_cast<const float*>(plane->rows[row]) + 4 * column;
}

// A NaN in the fourth value compares false, so such a pixel counts as invalid.
bool IsValidPixel(const float* pixel) {
  return pixel[3] > 0.5f;
}

// The one part every builder makes, with the build flags and bounds of a generated mesh.
int FinishPart(SLWModelMesh* mesh, int32_t vertexCount, int32_t indexCount, int texture,
               uint32_t triangles) {
  // The vertices and their count must be final before this call, because the bounds are computed
  // from them below. An indexCount of 0 is passed for a plain triangle list.
  SLWModelMeshPart* part = mesh->parts.AddNew();
  if (part == nullptr) return 0;
  *part = SLWModelMeshPart{};
  part->bTexCoords = texture;
  part->vertexCount = vertexCount;
  part->indexCount = indexCount;
  part->vertexBuffer.Set(static_cast<uint32_t>(vertexCount), 2, 4, triangles);
  mesh->header.placement.fCreateMesh = 1;
  mesh->header.bounds.FromVertices(mesh->vertices);
  return 1;
}

// The triangles of a cell by the corners that are valid (0 TL, 1 TR, 2 BL, 3 BR): the number of
// triangles written into out (three corners each).
int CellTriangles(const bool valid[4], int out[6]) {
  const int missing = !valid[0] + !valid[1] + !valid[2] + !valid[3];
  // A full cell is split along the diagonal from TL to BR. Both tables list corners clockwise as
  // seen in the image (TL, TR, BR), so neighbouring triangles face the same way; a changed row
  // must keep that order.
  static constexpr int kAll[6] = {0, 1, 3, 0, 3, 2};
  static constexpr int kWithout[4][3] = {{1, 3, 2}, {0, 3, 2}, {0, 1, 3}, {0, 1, 2}};
  if (missing == 0) {
    std::memcpy(out, kAll, sizeof kAll);
    return 2;
  }
  if (missing > 1) return 0;
  // Exactly one corner is missing here, so exactly one table row is copied. With TR invalid, out
  // becomes 0, 3, 2, which is TL, BR, BL.
  for (int c = 0; c < 4; ++c) {
    if (!valid[c]) std::memcpy(out, kWithout[c], sizeof kWithout[c]);
  }
  return 1;
}

// Visits every cell of a W x H map with the corner ids (row-major pixel numbers) and validity.
template <typename Visit>
void ForEachCell(int32_t width, int32_t height, const std::vector<bool>& valid, Visit visit) {
  // Stopping one short of the last row and column keeps tl + width + 1 inside the map. A map one
  // pixel wide or high has no cells, and visit is not called at all.
  for (int32_t r = 0; r + 1 < height; ++r) {
    for (int32_t c = 0; c + 1 < width; ++c) {
      const int64_t tl = int64_t{r} * width + c;
      const int64_t corner[4] = {tl, tl + 1, tl + width, tl + width + 1};
      const bool ok[4] = {valid[corner[0]], valid[corner[1]], valid[corner[2]], valid[corner[3]]};
      int triangles[6];
      const int n = CellTriangles(ok, triangles);
      // visit gets one corner per call, three calls per triangle, so a pixel shared by several
      // triangles is passed again for each of them.
      for (int t = 0; t < 3 * n; ++t) visit(corner[triangles[t]]);
    }
  }
}

// The vector can throw std::bad_alloc, so the call belongs inside the caller's try block.
std::vector<bool> ValidPixels(const SLWImageBuffer* plane, int32_t width, int32_t height) {
  std::vector<bool> valid(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t r = 0; r < height; ++r) {
    const float* row = PixelAt(plane, r, 0);
    for (int32_t c = 0; c < width; ++c) valid[size_t(r) * width + c] = IsValidPixel(row + 4 * c);
  }
  return valid;
}

// Only makes room: callers write through data and set count themselves afterwards. The range test
// comes before the cast, which could otherwise turn a huge n into a small request.
bool GrowBy(SLWArray<SLWModelVertex>* vertices, int64_t n) {
  return n <= INT32_MAX && vertices->Reserve(static_cast<uint32_t>(n), false) == 1;
}

}  // namespace

int BuildFlatGridMesh(SLWModelMesh* mesh, const float* rect, float stepX, float stepY, int* err) {
  if (mesh == nullptr) return 0;
  // The negated comparisons reject NaN steps as well. This runs before Clear, so a bad step leaves
  // the mesh as it was.
  if (!(stepX > 1e-7f) || !(stepY > 1e-7f)) {
    if (err != nullptr) *err = 5;
    return 0;
  }
  mesh->Clear();
  float left = -200.0f, top = 200.0f, right = 200.0f, bottom = -200.0f;
  // A missing rectangle, or one with a side of almost no length, is replaced by the 400 x 400
  // square around the origin. The order in rect is left, top, right, bottom.
  if (rect != nullptr && std::fabs(rect[2] - rect[0]) > 1e-7f &&
      std::fabs(rect[3] - rect[1]) > 1e-7f) {
    left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  }
  // Width and height keep their sign: the default top 200 and bottom -200 give a height of -400.
  // Only the cell counts use absolute values, so the vertices still run from left to right and
  // from top to bottom.
  const float width = right - left;
  const float height = bottom - top;
  // The steps decide a cell count, not the exact spacing. With a width of 400 and stepX 150,
  // floor(2.67) gives 2 columns, each 200 wide.
  const double columnsD = std::floor(std::fabs(width / stepX));
  const double rowsD = std::floor(std::fabs(height / stepY));
  if (columnsD < 1.0 || rowsD < 1.0) return Fail(mesh, err, 13);
  // Tested on doubles before the casts, so that the int32_t products below cannot overflow.
  if ((columnsD + 1) * (rowsD + 1) > INT32_MAX / 6 || 6 * columnsD * rowsD > INT32_MAX) {
    return Fail(mesh, err, 43);
  }
  const int32_t columns = static_cast<int32_t>(columnsD);
  const int32_t rows = static_cast<int32_t>(rowsD);
  const int32_t vertexCount = (rows + 1) * (columns + 1);
  const int32_t indexCount = 6 * rows * columns;
  if (mesh->vertices.Resize(vertexCount) != 1 || mesh->indices.Resize(indexCount) != 1) {
    return Fail(mesh, err, 43);
  }
  SLWModelVertex* v = mesh->vertices.data;
  // Both ends are included, so 2 x 2 cells have 9 vertices and 24 indices, and the texture
  // coordinates reach exactly 1 at the far edges.
  for (int32_t i = 0; i <= rows; ++i) {
    for (int32_t j = 0; j <= columns; ++j) {
      const float u = static_cast<float>(j) / static_cast<float>(columns);
      const float t = static_cast<float>(i) / static_cast<float>(rows);
      *v++ = {left + width * static_cast<float>(j) / static_cast<float>(columns),
              top + height * static_cast<float>(i) / static_cast<float>(rows),
              0.0f,
              u,
              t,
              1.0f};
    }
  }
  int32_t* index = mesh->indices.data;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      // a is the cell's top left vertex, and one line of vertices is columns + 1 long. With 2
      // columns the first cell becomes 0, 1, 4, 0, 4, 3, the same split and winding as in
      // CellTriangles.
      const int32_t a = i * (columns + 1) + j;
      const int32_t cell[6] = {a, a + 1, a + columns + 2, a, a + columns + 2, a + columns + 1};
      std::memcpy(index, cell, sizeof cell);
      index += 6;
    }
  }
  if (!FinishPart(mesh, vertexCount, indexCount, 1, static_cast<uint32_t>(2 * rows * columns))) {
    return Fail(mesh, err, 43);
  }
  return Done(err);
}

int BuildTriangleListFromPointMap(const SLWImage* positionMap, SLWModelMesh* mesh, int* err) {
  if (mesh == nullptr) return 0;
  mesh->Clear();
  const SLWImageBuffer* plane = UsablePlane(positionMap, 0, kPositionFormat);
  if (plane == nullptr) return Fail(mesh, err, 13);
  const int32_t width = positionMap->desc.Width;
  const int32_t height = positionMap->desc.Height;
  try {
    // An upper bound that makes the unchecked writes through out fit: there are fewer than width *
    // height cells, with at most six corners each. A full 3 x 2 map uses 12 of the 36 places.
    if (!GrowBy(&mesh->vertices, int64_t{6} * width * height)) return Fail(mesh, err, 43);
    const std::vector<bool> valid = ValidPixels(plane, width, height);
    SLWModelVertex* out = mesh->vertices.data;
    // Each corner gets its own copy of the point, because this mesh has no indices. The pixel
    // number is split back into row and column to go through PixelAt.
    ForEachCell(width, height, valid, [&](int64_t pixel) {
      const float* p =
          PixelAt(plane, static_cast<int32_t>(pixel / width), static_cast<int32_t>(pixel % width));
      *out++ = {p[0], p[1], p[2], 0.0f, 0.0f, 0.0f};
    });
    // out now stands one past the last vertex written, so the difference is the real count, a
    // multiple of three.
    mesh->vertices.count = static_cast<int32_t>(out - mesh->vertices.data);
  } catch (const std::bad_alloc&) {
    return Fail(mesh, err, 43);
  }
  const int32_t count = mesh->vertices.count;
  if (count < 3) return Fail(mesh, err, 21);
  if (!FinishPart(mesh, count, 0, 0, static_cast<uint32_t>(count / 3))) {
    return Fail(mesh, err, 43);
  }
  return Done(err);
}

namespace {

// The index map's plane when it fits the position map, else the image recreated as one
// format-46 plane (*plane 0); null when that fails.
int32_t* IndexMapPlane(SLWImage* indexMap, int* plane, int32_t width, int32_t height) {
  // A fitting plane is reused without a new allocation. The caller addresses the result as row *
  // width + column from data, not through the row pointers.
  const SLWImageBuffer* existing = UsablePlane(indexMap, *plane, LW_PF_INT32x1);
  if (existing != nullptr && indexMap->desc.Width == width && indexMap->desc.Height == height) {
    return reinterpret_cast<int32_t*>(existing->data);
  }
  SLWImageDesc desc;
  // *plane changes to 0 only once Create has succeeded; when it fails, the caller's plane number
  // stays as it was.
  if (SLWImageDesc::Set(&desc, nullptr, width, height, LW_PF_INT32x1, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(indexMap, &desc, 0) != 1) {
    return nullptr;
  }
  *plane = 0;
  const SLWImageBuffer* created = SLWImage::GetPlane(indexMap, 0);
  return created != nullptr ? reinterpret_cast<int32_t*>(created->data) : nullptr;
}

}  // namespace

int BuildMeshFromImageMaps(int* err, SLWModelMesh* mesh, SLWImage* indexMap, int* indexPlane,
                           const SLWImage* positionMap, int32_t p, int texture) {
  if (mesh == nullptr) return 0;
  mesh->Clear();
  const SLWImageBuffer* plane = UsablePlane(positionMap, p, kPositionFormat);
  if (plane == nullptr || indexMap == nullptr || indexPlane == nullptr) {
    return Fail(mesh, err, 13);
  }
  const int32_t width = positionMap->desc.Width;
  const int32_t height = positionMap->desc.Height;
  int32_t* indexOf = IndexMapPlane(indexMap, indexPlane, width, height);
  if (indexOf == nullptr) return Fail(mesh, err, 40);
  if (!GrowBy(&mesh->vertices, int64_t{width} * height)) return Fail(mesh, err, 43);
  SLWModelVertex* out = mesh->vertices.data;
  // Valid pixels are numbered row by row in the same order as the vertices are written, so a slot
  // is the vertex's position in the array. For pixels valid, invalid, valid the slots become 0,
  // -1, 1.
  int32_t next = 0;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const float* px = PixelAt(plane, r, c);
      int32_t& slot = indexOf[int64_t{r} * width + c];
      if (!IsValidPixel(px)) {
        slot = -1;
        continue;
      }
      // A valid pixel becomes a vertex even when no triangle will use it. Texture coordinates
      // divide by the full width and height, so with 4 columns the last one gets 0.75, not 1.
      slot = next++;
      *out++ = texture != 0 ? SLWModelVertex{px[0],
                                             px[1],
                                             px[2],
                                             float(c) / float(width),
                                             float(r) / float(height),
                                             1.0f}
                            : SLWModelVertex{px[0], px[1], px[2], 0.0f, 0.0f, 1.0f};
    }
  }
  if (next < 3) return Fail(mesh, err, 21);
  mesh->vertices.count = next;
  // Six indices per vertex are enough: the triangles do not overlap in the image plane, and such a
  // net over n points has fewer than 2n triangles. A full 2 x 2 map has 4 vertices, room for 24
  // indices, and uses 6.
  if (mesh->indices.Reserve(static_cast<uint32_t>(6) * static_cast<uint32_t>(next), false) != 1) {
    return Fail(mesh, err, 43);
  }
  int32_t* index = mesh->indices.data;
  try {
    std::vector<bool> valid(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Validity is taken from the index map and not from the pixels again, so a corner passed to
    // the lambda has a vertex number and no -1 gets into the indices.
    for (size_t i = 0; i < valid.size(); ++i) valid[i] = indexOf[i] >= 0;
    ForEachCell(width, height, valid, [&](int64_t pixel) { *index++ = indexOf[pixel]; });
  } catch (const std::bad_alloc&) {
    return Fail(mesh, err, 43);
  }
  const int32_t indexCount = static_cast<int32_t>(index - mesh->indices.data);
  // Three valid pixels are not enough by themselves: three in one line, for example, share no cell
  // and give no triangle.
  if (indexCount == 0) return Fail(mesh, err, 21);
  mesh->indices.count = indexCount;
  if (!FinishPart(mesh, next, indexCount, texture != 0 ? 1 : 0,
                  static_cast<uint32_t>(indexCount / 3))) {
    return Fail(mesh, err, 43);
  }
  return Done(err);
}

namespace {

// The nodes of the consolidated builder over a W x H map, row by row.
class NodeField {
 public:
  // Only borrows the nodes, which belong to the node image. Node numbers are row * width + column
  // and are not checked.
  NodeField(SLWGridEntry* nodes, int32_t width) : nodes_(nodes), width_(width) {}
  SLWGridEntry& at(int64_t n) const { return nodes_[n]; }
  // Holds while fUse is the link count; BuildConsolidatedMesh later stores vertex numbers in the
  // same field.
  int32_t links(int64_t n) const { return nodes_[n].fUse; }
  bool has(int64_t n, int32_t bit) const { return (nodes_[n].fPos & bit) != 0; }
  int64_t right(int64_t n, int64_t k = 1) const { return n + k; }
  int64_t lower(int64_t n) const { return n + width_; }

  // 1 plus the consecutive right links from n, at most cap.
  int64_t Run(int64_t n, int64_t cap) const {
    // InitNodes gives nodes in the last column no right link, so a run cannot continue into the
    // next line.
    int64_t run = 1;
    while (run < cap && has(n + run - 1, kLinkRight)) ++run;
    return run;
  }

 private:
  SLWGridEntry* nodes_;
  int32_t width_;
};

void InitNodes(const SLWImageBuffer* plane, SLWGridEntry* nodes, int32_t width, int32_t height) {
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      // Done before the validity test, since a reused plane can still hold the nodes of an earlier
      // call.
      SLWGridEntry& node = *InitGridEntry(&nodes[int64_t{r} * width + c]);
      const float* px = PixelAt(plane, r, c);
      if (!IsValidPixel(px)) continue;
      node.Position = {px[0], px[1], px[2]};
      node.Texture = {float(c) / float(width), float(r) / float(height), 1.0f};
      const bool below = r < height - 1;
      const bool beside = c < width - 1;
      // Sets the bit and raises the count together. CollectCorners relies on this when it takes a
      // count of 2 to mean that one of the three neighbours is missing.
      const auto link = [&](bool exists, const float* other, int32_t bit) {
        if (exists && IsValidPixel(other)) {
          node.fPos |= bit;
          ++node.fUse;
        }
      };
      // PixelAt does no range check, so it is called only for neighbours that lie inside the map.
      link(below, below ? PixelAt(plane, r + 1, c) : nullptr, kLinkLower);
      link(below && beside, below && beside ? PixelAt(plane, r + 1, c + 1) : nullptr,
           kLinkLowerRight);
      link(beside, beside ? PixelAt(plane, r, c + 1) : nullptr, kLinkRight);
    }
  }
}

// The largest block of nodes starting at n (three links): rows down the lower links, each as
// long as its run of right links, at most limit + 1 nodes either way. Emits its two triangles
// and consumes the nodes that would start triangles inside it.
void EmitBlock(const NodeField& f, int64_t n, int64_t limit, std::vector<int64_t>* rowStarts,
               std::vector<int64_t>* runs, std::vector<int64_t>* corners) {
  rowStarts->clear();
  runs->clear();
  int64_t s = n;
  int64_t m = INT64_MAX;
  for (int64_t k = 0; k <= limit; ++k) {
    const int64_t run = f.Run(s, limit + 1);
    // This cannot stop the first two rows: n has all three links, so both its own row and the one
    // below hold at least two nodes. The reads of a[1] further down depend on that, and on limit
    // being at least 1.
    if (run == 1) break;
    rowStarts->push_back(s);
    runs->push_back(run);
    m = std::min(m, run);
    if (!f.has(s, kLinkLower)) break;
    s = f.lower(s);
  }
  const std::vector<int64_t>& a = *runs;
  const int64_t rows = static_cast<int64_t>(a.size());
  // Sizes are counted in nodes, not cells. The first candidate is all rows by the shortest run; a
  // later one replaces it only with a strictly larger product, so a tie keeps the earlier choice.
  int64_t bestRows = rows, bestColumns = m;
  const auto consider = [&](int64_t r, int64_t c) {
    if (r * c > bestRows * bestColumns) bestRows = r, bestColumns = c;
  };
  // The second candidate favours width: the first two rows when the second is shorter, otherwise
  // the leading rows that are at least as long as the first. Runs 5, 5, 5, 2 give 3 x 5 = 15
  // against 4 x 2 = 8 for all rows.
  if (a[1] < a[0]) {
    consider(2, a[1]);
  } else {
    int64_t k0 = 0;
    while (k0 < rows && a[k0] >= a[0]) ++k0;
    consider(k0, a[0]);
  }
  // The third candidate is a square, grown row by row while the shortest run so far exceeds the
  // row number. Runs 9, 6, 5, 4, 4, 2 stop at k = 4 with m2 = 4; the 4 x 4 square has 16 nodes and
  // beats 6 x 2 and 2 x 6 with 12 each.
  int64_t m2 = std::min(a[0], a[1]);
  int64_t k = 2;
  while (k < rows) {
    m2 = std::min(m2, a[k]);
    if (k >= m2) break;
    ++k;
  }
  const int64_t side = std::min(m2, k);
  consider(side, side);

  const int64_t tl = n;
  const int64_t tr = f.right(n, bestColumns - 1);
  const int64_t bl = (*rowStarts)[bestRows - 1];
  const int64_t br = f.right(bl, bestColumns - 1);
  for (int64_t corner : {tl, tr, br, tl, br, bl}) corners->push_back(corner);
  // The block's last row and last column keep their counts, because those nodes are the top left
  // corners of cells outside the block.
  for (int64_t r = 0; r + 1 < bestRows; ++r) {
    for (int64_t c = 0; c + 1 < bestColumns; ++c) f.at(f.right((*rowStarts)[r], c)).fUse = 0;
  }
}

void CollectCorners(const NodeField& f, int32_t width, int32_t height, uint32_t limit,
                    std::vector<int64_t>* corners) {
  std::vector<int64_t> rowStarts, runs;
  if (limit > 0) {
    rowStarts.reserve(std::min<size_t>(height, size_t{limit} + 1));
    runs.reserve(rowStarts.capacity());
  }
  for (int32_t r = 0; r + 1 < height; ++r) {
    for (int32_t c = 0; c + 1 < width; ++c) {
      const int64_t n = int64_t{r} * width + c;
      const int32_t links = f.links(n);
      // Two neighbours are needed for a triangle. Nodes consumed by an earlier block have count 0
      // and are skipped here too.
      if (links < 2) continue;
      const int64_t right = f.right(n), lower = f.lower(n), diagonal = f.lower(n) + 1;
      const bool toRight = f.has(n, kLinkRight);
      if (links == 2) {
        // One neighbour is missing, and the tests find out which. The top left node is part of
        // each triangle here, so a cell in which only that pixel is invalid gives none, unlike in
        // CellTriangles.
        if (!f.has(n, kLinkLowerRight)) {
          corners->insert(corners->end(), {n, right, lower});
        } else if (!toRight) {
          corners->insert(corners->end(), {n, diagonal, lower});
        } else {
          corners->insert(corners->end(), {n, right, diagonal});
        }
      } else if (limit == 0) {
        corners->insert(corners->end(), {n, right, diagonal, n, diagonal, lower});
      } else {
        EmitBlock(f, n, limit, &rowStarts, &runs, corners);
      }
    }
  }
}

// The node image's plane *nodePlane when it fits the map, else the image recreated in format 34
// with *nodePlane + 1 planes; null when that fails.
SLWGridEntry* NodePlane(SLWImage* nodeImage, int32_t plane, int32_t width, int32_t height) {
  const SLWImageBuffer* existing = UsablePlane(nodeImage, plane, LW_PF_WARP_GRID);
  if (existing != nullptr && nodeImage->desc.Width == width && nodeImage->desc.Height == height) {
    return reinterpret_cast<SLWGridEntry*>(existing->data);
  }
  SLWImageDesc desc;
  // Asking for plane + 1 planes makes the requested plane number exist, so the caller's number
  // stays unchanged, unlike in IndexMapPlane.
  if (SLWImageDesc::Set(&desc, nullptr, width, height, LW_PF_WARP_GRID, plane + 1, 0, 0, 0) != 1 ||
      SLWImage::Create(nodeImage, &desc, 0) != 1) {
    return nullptr;
  }
  const SLWImageBuffer* created = SLWImage::GetPlane(nodeImage, plane);
  return created != nullptr ? reinterpret_cast<SLWGridEntry*>(created->data) : nullptr;
}

}  // namespace

int BuildConsolidatedMesh(int* nodePlane, int* err, SLWModelMesh* mesh, SLWImage* nodeImage,
                          const SLWImage* positionMap, uint32_t limit) {
  if (mesh == nullptr) return 0;
  mesh->Clear();
  const SLWImageBuffer* plane = UsablePlane(positionMap, 0, kPositionFormat);
  if (plane == nullptr || nodePlane == nullptr || *nodePlane < 0 || nodeImage == nullptr) {
    return Fail(mesh, err, 13);
  }
  const int32_t width = positionMap->desc.Width;
  const int32_t height = positionMap->desc.Height;
  // Such a map has no cells. Testing this before NodePlane avoids recreating the node image for
  // nothing.
  if (width == 1 || height == 1) return Fail(mesh, err, 21);
  SLWGridEntry* nodes = NodePlane(nodeImage, *nodePlane, width, height);
  if (nodes == nullptr) return Fail(mesh, err, 40);
  InitNodes(plane, nodes, width, height);
  const NodeField field(nodes, width);
  std::vector<int64_t> corners;
  try {
    // Without merging, six corners per pixel is an upper bound, so the vector does not grow later.
    // With merging the number depends on the map, so it starts small and grows as needed.
    corners.reserve(limit > 0 ? 1024 : static_cast<size_t>(6) * width * height);
    CollectCorners(field, width, height, limit, &corners);
  } catch (const std::bad_alloc&) {
    return Fail(mesh, err, 43);
  }
  if (corners.size() < 3) return Fail(mesh, err, 21);
  // The size is tested first, so the casts to 32 bits here and below keep the value.
  if (corners.size() > INT32_MAX ||
      mesh->indices.Reserve(static_cast<uint32_t>(corners.size()), false) != 1 ||
      !GrowBy(&mesh->vertices, int64_t{width} * height)) {
    return Fail(mesh, err, 43);
  }
  const int64_t nodeCount = int64_t{width} * height;
  // From here on fUse means the vertex number, with -1 for none yet. This must come after
  // CollectCorners, which still needs the link counts it overwrites.
  for (int64_t n = 0; n < nodeCount; ++n) nodes[n].fUse = -1;
  int32_t next = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    SLWGridEntry& node = nodes[corners[i]];
    // Vertices are numbered at first use, so nodes that are not corners of a triangle are left
    // out. A full 2 x 2 map with limit 0 has corners 0, 1, 3, 0, 3, 2; nodes 0, 1, 3, 2 become
    // vertices 0, 1, 2, 3 and the indices 0, 1, 2, 0, 2, 3.
    if (node.fUse < 0) {
      node.fUse = next++;
      mesh->vertices.data[node.fUse] = {
          node.Position.X, node.Position.Y, node.Position.Z, 0.0f, 0.0f, 1.0f};
    }
    mesh->indices.data[i] = node.fUse;
  }
  mesh->indices.count = static_cast<int32_t>(corners.size());
  mesh->vertices.count = next;
  if (next < 3) return Fail(mesh, err, 21);
  if (!FinishPart(mesh, next, mesh->indices.count, 0,
                  static_cast<uint32_t>(mesh->indices.count / 3))) {
    return Fail(mesh, err, 43);
  }
  return Done(err);
}

}  // namespace lw
