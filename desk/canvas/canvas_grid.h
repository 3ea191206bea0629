#pragma once
// The grids of the virtual-canvas control: node grids in canvas units (-0.5..0.5, y up, row-major
// with one centre node behind the columns x rows nodes), the grid entries the control holds, and
// the on-screen handles of one grid (nodes, line segments, tangent ends) with their hit tests.
//
// A node is the core's 48-byte point record of a type-7 block and a grid's header is the block's
// 260-byte init record: the control hands the core the very bytes the core's reader takes.
#include <cstdint>
#include <vector>

#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "platform/os/clock.h"

namespace lumadesk {

using CanvasNode = lw::SLWWarpGridCtrlRecord;
using WarpEditInit = lw::SLWWarpGridCtrlInit;

// The grid kinds of a header.
inline constexpr int32_t kCanvasFourCorners = 0;
inline constexpr int32_t kCanvasFourCornersCentre = 1;
inline constexpr int32_t kCanvasRegular = 2;
inline constexpr int32_t kCanvasNoGrid = 7;
// The most columns or rows a grid block may announce (the core's own limit for a grid).
inline constexpr uint32_t kCanvasMaxSide = 1024;

// A header reset: all zero with view ratio 1.0.
void ResetWarpEditInit(WarpEditInit* header);

struct CanvasPoint {
  float x = 0.0f;
  float y = 0.0f;
};

class CanvasNodeGrid {
 public:
  CanvasNodeGrid();
  CanvasNodeGrid(const CanvasNodeGrid& other);
  CanvasNodeGrid& operator=(const CanvasNodeGrid& other);

  // Other dimensions: columns x rows + 1 zeroed nodes (none when memory runs out); the same
  // dimensions keep the nodes.
  void Resize(int32_t columns, int32_t rows);
  void CopyFrom(const CanvasNodeGrid& other);
  // columns x rows nodes from the array; the centre node at their mean position.
  void AssignNodes(const CanvasNode* nodes);
  // Node (c, r) at c / (columns - 1) - 0.5, (rows - r - 1) / (rows - 1) - 0.5, tangents 1.0 / 0.
  void ResetToLattice();
  // The centre node's X and Y to the mean of the grid nodes'.
  void CentreAtMean();
  bool Equals(const CanvasNodeGrid& other) const;
  void MarkNode(int32_t index, int32_t kind);
  void UnmarkNode(int32_t index, int32_t kind);
  void ClearMarks();

  int32_t columns() const { return columns_; }
  int32_t rows() const { return rows_; }
  // columns x rows (the grid nodes, without the centre).
  int32_t count() const { return columns_ * rows_; }
  bool allocated() const { return !nodes_.empty(); }
  CanvasNode* nodes() { return nodes_.empty() ? nullptr : nodes_.data(); }
  const CanvasNode* nodes() const { return nodes_.empty() ? nullptr : nodes_.data(); }
  CanvasNode& at(int32_t column, int32_t row) { return nodes_[Index(column, row)]; }
  const CanvasNode& at(int32_t column, int32_t row) const { return nodes_[Index(column, row)]; }
  CanvasNode& centre() { return nodes_.back(); }
  const CanvasNode& centre() const { return nodes_.back(); }
  size_t Index(int32_t column, int32_t row) const {
    return static_cast<size_t>(column) + static_cast<size_t>(row) * static_cast<size_t>(columns_);
  }

 private:
  std::vector<CanvasNode> nodes_;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
};

struct CanvasGrid {
  WarpEditInit hdr{};
  int32_t topology = 0;
  int32_t interpolate = 0;
  int32_t extrapolate = 0;
  CanvasNodeGrid nodes;
  lwos::SYSTEMTIME tmChanged{};

  // Kinds, size and the grid nodes' position, texture and tangents; the header, the use and
  // position flags, the centre node and the time stamp do not count.
  bool operator==(const CanvasGrid& other) const;
};
using CanvasGridList = std::vector<CanvasGrid>;

// The nodes of a grid of a kind from the core's records: four corners (kind 0, and kind 1 with the
// centre as the fifth record) come bottom-left, bottom-right, top-right, top-left and become the
// 2 x 2 grid's rows top first (kind 0's centre moves to their mean only with reset); a regular
// grid takes cols x rows records in order with the centre at their mean; any other kind leaves
// no grid nodes and the centre at the origin. Without records every kind leaves none.
void TakeCoreNodes(CanvasNodeGrid* grid, int32_t topology, uint32_t cols, uint32_t rows,
                   const CanvasNode* nodes, bool reset);

// A grid from a type-7 block as the core sends it (init record, then its point records). 1 taken;
// 0 refused with the grid unchanged: a missing or short init record, a regular grid of fewer than
// 2 or more than kCanvasMaxSide columns or rows, fewer point records than the kind needs, a
// position, texture or tangent value that is not a finite number, or a view ratio that is not a
// positive finite number.
int ReadGridBlock(const uint8_t* init, uint32_t initSize, const uint8_t* work, uint32_t workSize,
                  CanvasGrid* grid);

// The mean position of the columns x rows nodes (the centre node not counted); the origin without
// nodes.
CanvasPoint MeanPosition(const CanvasNodeGrid& grid);
// The position of the corner node opposite a node: the last column when the node's column is
// below columns / 2, else column 0; likewise for the row.
CanvasPoint OppositeCorner(const CanvasNodeGrid& grid, int32_t node);

// The side of p against the line A-B: the sign of (p.y - A.y)(B.x - A.x) - (p.x - A.x)(B.y - A.y),
// 1 negative, 2 positive, 3 zero.
int PointSide(CanvasPoint p, CanvasPoint a, CanvasPoint b);

// ---- handles ----

inline constexpr int32_t kHandleNode = 0;
inline constexpr int32_t kHandleLine = 1;
inline constexpr int32_t kHandleTangent = 2;
inline constexpr int32_t kHandleEmpty = 3;

struct CanvasHandle {
  int32_t kind = kHandleEmpty;
  int32_t node = -1;
  // The other node of a line; a tangent's direction (-1, 0, 1, 2); -1 for a node.
  int32_t second = -1;
  int32_t hitLeft = 0;
  int32_t hitTop = 0;
  int32_t hitWidth = 0;
  int32_t hitHeight = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t selected = 0;
  int32_t grabbed = 0;
  int32_t value = 0;
};

// The canvas as the handles are placed on it: origin and size in client pixels.
struct CanvasFrame {
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t halfWidth = 10;  // of a hit rectangle
  int32_t halfHeight = 10;
};

class CanvasHandleSet {
 public:
  // 1; 0 for fewer than 4 handles, no nodes or an empty size; -1 out of memory.
  int Build(const CanvasNodeGrid& grid, const CanvasFrame& frame, int32_t lineMode, bool tangents);
  // Recomputes the handles in place when the count fits, keeping selection, grab and value.
  int Update(const CanvasNodeGrid& grid, const CanvasFrame& frame, int32_t lineMode, bool tangents);
  int PlaceTangentHandles(const CanvasNodeGrid& grid, const CanvasFrame& frame);
  int Select(int32_t index, bool grab, int32_t value);
  int Unselect(int32_t index);
  void ClearSelection(bool alsoGrab);
  // Kind 3 (kHandleEmpty) stands for any kind.
  int FindFirstSelected(int32_t* index, int32_t kind) const {
    return FindSelected(index, kind, false);
  }
  int FindLastSelected(int32_t* index, int32_t kind) const {
    return FindSelected(index, kind, true);
  }
  int FindLastOfKind(int32_t* index, int32_t kind) const;
  int HitTest(int32_t x, int32_t y, int32_t* index) const;

  // The end of a node's tangent handle in canvas units, and the inverse into the node.
  static CanvasPoint TangentHandlePoint(const CanvasNodeGrid& grid, int32_t node,
                                        int32_t direction);
  static int SetTangentFromPoint(CanvasPoint p, CanvasNodeGrid* grid, int32_t node,
                                 int32_t direction);

  bool empty() const { return handles_.empty(); }
  size_t size() const { return handles_.size(); }
  const CanvasHandle& operator[](size_t i) const { return handles_[i]; }
  const std::vector<CanvasHandle>& handles() const { return handles_; }
  void Clear() { handles_.clear(); }

 private:
  int FindSelected(int32_t* index, int32_t kind, bool last) const;
  static size_t CountFor(const CanvasNodeGrid& grid, int32_t lineMode, bool tangents);
  void Fill(const CanvasNodeGrid& grid, const CanvasFrame& frame, int32_t lineMode, bool keep);

  std::vector<CanvasHandle> handles_;
};

// The neighbour of (column, row) in a tangent direction (0 next column, 2 previous column, -1
// next row, 1 previous row), the node at the far end of that grid line, and the step count; false
// when the direction leaves the grid.
bool TangentNeighbours(const CanvasNodeGrid& grid, int32_t node, int32_t direction,
                       int32_t* neighbour, int32_t* farEnd, int32_t* steps);
// The tangent a direction names on a node: TangenteX for 0 and 2, TangenteY for -1 and 1.
lw::SLWVCTangent& TangentOf(CanvasNode& node, int32_t direction);
const lw::SLWVCTangent& TangentOf(const CanvasNode& node, int32_t direction);

}  // namespace lumadesk
