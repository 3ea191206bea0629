// The virtual canvas's node grids, grid entries and on-screen handles.
#include "desk/canvas/canvas_grid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace lumadesk {
namespace {

constexpr float kPi = 3.14159265358979f;
// The tangent's end lies 0.125 of the line's length away at distance 1.0.
constexpr float kTangentReach = 0.125f;

bool Finite(float v) {
  return std::isfinite(v);
}

bool NodeIsFinite(const CanvasNode& n) {
  return Finite(n.Position.X) && Finite(n.Position.Y) && Finite(n.Position.Z) &&
         Finite(n.Texture.X) && Finite(n.Texture.Y) && Finite(n.Texture.Z) &&
         Finite(n.TangenteX.distance) && Finite(n.TangenteX.degree) &&
         Finite(n.TangenteY.distance) && Finite(n.TangenteY.degree);
}

// The bytes that grid equality compares: position, texture and both tangents.
constexpr size_t kComparedBytes = offsetof(CanvasNode, fUse);

}  // namespace

// The ratio has to be set after the zeroing, because ReadGridBlock refuses a header whose view
// ratio is not above zero.
void ResetWarpEditInit(WarpEditInit* header) {
  std::memset(header, 0, sizeof *header);
  header->viewRatio = 1.0f;
}

// ---- node grids ----

CanvasNodeGrid::CanvasNodeGrid() = default;

CanvasNodeGrid::CanvasNodeGrid(const CanvasNodeGrid& other) {
  CopyFrom(other);
}

CanvasNodeGrid& CanvasNodeGrid::operator=(const CanvasNodeGrid& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Real changes of size drop the old nodes along with their marks and centre; nothing is carried
// over. Negative dimensions count as 0.
void CanvasNodeGrid::Resize(int32_t columns, int32_t rows) {
  if (columns == columns_ && rows == rows_ && allocated()) return;
  nodes_.clear();
  nodes_.shrink_to_fit();
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  const uint64_t count = static_cast<uint64_t>(columns_) * static_cast<uint64_t>(rows_);
  try {
    // The product is taken in 64 bits so that it cannot wrap: 65536 x 65536 gives 4294967296 here
    // but would be 0 in 32 bits. Throwing sends an oversized grid down the same path as a failed
    // allocation and keeps count() within int32_t.
    if (count >= INT32_MAX) throw std::bad_alloc();
    // The extra node is the centre, which centre() reads as the last element. A 0 x 0 grid
    // therefore still holds one node and counts as allocated; allocated() does not mean that
    // count() is above 0.
    nodes_.assign(static_cast<size_t>(count) + 1, CanvasNode{});
  } catch (const std::bad_alloc&) {
    // No nodes: a grid of no size, so that nothing counts on nodes it does not have.
    nodes_.clear();
    columns_ = rows_ = 0;
  }
}

void CanvasNodeGrid::CopyFrom(const CanvasNodeGrid& other) {
  columns_ = other.columns_;
  rows_ = other.rows_;
  nodes_ = other.nodes_;
}

// Only X and Y of the centre change; its Z, texture, tangents and flags stay. The sums run in
// double so that large grids lose little precision, and a grid with no grid nodes puts the centre
// at 0, 0 instead of dividing by zero.
void CanvasNodeGrid::CentreAtMean() {
  if (!allocated()) return;
  const int32_t n = count();
  double sx = 0.0, sy = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sx += nodes_[static_cast<size_t>(i)].Position.X;
    sy += nodes_[static_cast<size_t>(i)].Position.Y;
  }
  centre().Position.X = n > 0 ? static_cast<float>(sx / n) : 0.0f;
  centre().Position.Y = n > 0 ? static_cast<float>(sy / n) : 0.0f;
}

// The array must hold at least count() records, so the grid has to be sized first. Whole records
// are copied, use flags included, and the centre slot behind them is left to CentreAtMean.
void CanvasNodeGrid::AssignNodes(const CanvasNode* nodes) {
  if (!allocated() || nodes == nullptr) return;
  std::memcpy(nodes_.data(), nodes, static_cast<size_t>(count()) * sizeof(CanvasNode));
  CentreAtMean();
}

void CanvasNodeGrid::ResetToLattice() {
  if (!allocated()) return;
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      CanvasNode& n = at(c, r);
      // With 3 columns the X values are -0.5, 0 and 0.5. Row 0 gets Y 0.5 because it is the top
      // row and Y points up. A single column or row sits at 0, which also avoids dividing by zero.
      // Z, texture and marks are not touched.
      n.Position.X = columns_ > 1 ? static_cast<float>(c) / (columns_ - 1) - 0.5f : 0.0f;
      n.Position.Y = rows_ > 1 ? static_cast<float>(rows_ - r - 1) / (rows_ - 1) - 0.5f : 0.0f;
      n.TangenteX = {1.0f, 0.0f};
      n.TangenteY = {1.0f, 0.0f};
    }
  }
  centre().Position.X = 0.0f;
  centre().Position.Y = 0.0f;
}

bool CanvasNodeGrid::Equals(const CanvasNodeGrid& other) const {
  if (columns_ != other.columns_ || rows_ != other.rows_) return false;
  // Two grids without storage are unequal here even when their dimensions match, so a caller that
  // wants them equal must test for that first, as CanvasGrid's operator== does.
  if (!allocated() || !other.allocated()) return false;
  for (int32_t i = 0; i < count(); ++i) {
    // This compares bytes, not numbers: 0.0 and -0.0 count as different. The loop ends at count(),
    // so the centre node plays no part.
    if (std::memcmp(&nodes_[static_cast<size_t>(i)], &other.nodes_[static_cast<size_t>(i)],
                    kComparedBytes) != 0) {
      return false;
    }
  }
  return true;
}

// Kinds 0 to 2 build on each other: marking kind 2 sets 0x07, which includes the bits of kinds 0
// and 1. Kinds 3 and 4 are single independent bits. Any other kind clears all five, and bits above
// 0x1F are never altered.
void CanvasNodeGrid::MarkNode(int32_t index, int32_t kind) {
  if (index < 0 || index >= count() || !allocated()) return;
  int32_t& use = nodes_[static_cast<size_t>(index)].fUse;
  switch (kind) {
    case 0:
      use |= 0x01;
      break;
    case 1:
      use |= 0x03;
      break;
    case 2:
      use |= 0x07;
      break;
    case 3:
      use |= 0x08;
      break;
    case 4:
      use |= 0x10;
      break;
    default:
      use &= ~0x1F;
      break;
  }
}

// Removing a lower kind also removes what was built on it: from 0x03, kind 1 leaves 0x01 while
// kind 0 leaves nothing.
void CanvasNodeGrid::UnmarkNode(int32_t index, int32_t kind) {
  if (index < 0 || index >= count() || !allocated()) return;
  int32_t& use = nodes_[static_cast<size_t>(index)].fUse;
  switch (kind) {
    case 0:
      use &= ~0x03;
      break;
    case 1:
      use &= ~0x02;
      break;
    case 3:
      use &= ~0x08;
      break;
    case 4:
      use &= ~0x10;
      break;
    default:
      use &= ~0x1F;
      break;  // kind 2 clears 0x04 and with it the rest
  }
}

void CanvasNodeGrid::ClearMarks() {
  // The loop runs over the storage and so reaches the centre node too, whose flags MarkNode and
  // UnmarkNode cannot address but which may arrive set in a copied record.
  for (CanvasNode& n : nodes_) n.fUse &= ~0x1F;
}

bool CanvasGrid::operator==(const CanvasGrid& other) const {
  if (topology != other.topology || interpolate != other.interpolate ||
      extrapolate != other.extrapolate) {
    return false;
  }
  if (nodes.columns() != other.nodes.columns() || nodes.rows() != other.nodes.rows()) return false;
  // Grids without grid nodes (an empty grid) compare by their kinds alone.
  if (nodes.count() == 0) return true;
  // The empty case must be settled before this call, since Equals returns false for grids without
  // storage and two default grids would then differ.
  return nodes.Equals(other.nodes);
}

// ---- the grid block ----

int ReadGridBlock(const uint8_t* init, uint32_t initSize, const uint8_t* work, uint32_t workSize,
                  CanvasGrid* grid) {
  if (init == nullptr || initSize < sizeof(WarpEditInit) || grid == nullptr) return 0;
  WarpEditInit header;
  // The header is copied out before use, so the incoming bytes need no particular alignment. Bytes
  // beyond the record's size are ignored.
  std::memcpy(&header, init, sizeof header);
  if (!Finite(header.viewRatio) || !(header.viewRatio > 0.0f)) return 0;
  uint32_t needed = 0;
  switch (header.tPtTopo) {
    case kCanvasFourCorners:
      needed = 4;
      break;
    case kCanvasFourCornersCentre:
      needed = 5;
      break;
    case kCanvasRegular:
      // Checking the sides before multiplying keeps the product at 1024 x 1024 = 1048576 or less,
      // so it cannot overflow.
      if (header.cols < 2 || header.rows < 2 || header.cols > kCanvasMaxSide ||
          header.rows > kCanvasMaxSide) {
        return 0;
      }
      needed = header.cols * header.rows;
      break;
    default:
      // Other kinds need no records, so work may be null; the block is accepted and leaves a grid
      // without grid nodes.
      needed = 0;
      break;
  }
  // Dividing the size avoids overflow in needed times the record size. With 48-byte records, 200
  // bytes hold 4 whole ones: enough for four corners, too few for five.
  if (needed > 0 && (work == nullptr || workSize / sizeof(CanvasNode) < needed)) return 0;
  // Records are checked in a private copy before anything is written to the grid, so a bad value
  // in the last record still leaves the caller's grid as it was.
  std::vector<CanvasNode> nodes(needed);
  if (needed > 0) std::memcpy(nodes.data(), work, needed * sizeof(CanvasNode));
  for (const CanvasNode& n : nodes) {
    if (!NodeIsFinite(n)) return 0;
  }
  grid->hdr = header;
  grid->topology = header.tPtTopo;
  grid->interpolate = header.tPtInterpolate;
  grid->extrapolate = header.tPtExtrapolate;
  lwos::GetLocalTime(&grid->tmChanged);
  TakeCoreNodes(&grid->nodes, header.tPtTopo, header.cols, header.rows, nodes.data(), true);
  return grid->nodes.allocated() ? 1 : 0;
}

void TakeCoreNodes(CanvasNodeGrid* g, int32_t topology, uint32_t cols, uint32_t rows,
                   const CanvasNode* nodes, bool reset) {
  if (nodes != nullptr &&
      (topology == kCanvasFourCorners || topology == kCanvasFourCornersCentre)) {
    // A grid that is already 2 x 2 keeps its nodes here, which is how the old centre survives for
    // four corners when reset is false.
    g->Resize(2, 2);
    if (!g->allocated()) return;
    // Records run round the outline while the grid runs row by row, so record 3 (top-left) goes to
    // slot 0 and record 0 (bottom-left) to slot 2. The records must not be the grid's own nodes,
    // because slots are overwritten while later records are still to be read.
    g->nodes()[0] = nodes[3];
    g->nodes()[1] = nodes[2];
    g->nodes()[2] = nodes[0];
    g->nodes()[3] = nodes[1];
    if (topology == kCanvasFourCornersCentre) {
      g->centre() = nodes[4];
    } else if (reset) {
      g->CentreAtMean();
    }
  } else if (nodes != nullptr && topology == kCanvasRegular) {
    g->Resize(static_cast<int32_t>(cols), static_cast<int32_t>(rows));
    // If Resize ran out of memory, AssignNodes finds no storage and does nothing.
    g->AssignNodes(nodes);
  } else {
    g->Resize(0, 0);
    // Resizing from 0 x 0 to 0 x 0 keeps the single centre node, so its position has to be cleared
    // explicitly.
    if (g->allocated()) g->centre().Position = {0.0f, 0.0f, 0.0f};
  }
}

CanvasPoint MeanPosition(const CanvasNodeGrid& grid) {
  const int32_t n = grid.count();
  if (n <= 0 || !grid.allocated()) return {};
  double sx = 0.0, sy = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sx += grid.nodes()[i].Position.X;
    sy += grid.nodes()[i].Position.Y;
  }
  return {static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

CanvasPoint OppositeCorner(const CanvasNodeGrid& grid, int32_t node) {
  const int32_t cols = grid.columns(), rows = grid.rows();
  if (cols <= 0 || rows <= 0 || !grid.allocated()) return {};
  const int32_t c = node % cols, r = node / cols;
  // In a 3 x 3 grid node 0 yields node 8. The middle node 4 has column 1, which is not below 3 / 2
  // = 1, and likewise for its row, so it yields node 0. The node index is not range-checked.
  const CanvasNode& k = grid.at(c < cols / 2 ? cols - 1 : 0, r < rows / 2 ? rows - 1 : 0);
  return {k.Position.X, k.Position.Y};
}

int PointSide(CanvasPoint p, CanvasPoint a, CanvasPoint b) {
  // With A at (0, 0), B at (1, 0) and P at (0, 1) the value is 1, so the result is 2; swapping A
  // and B gives 1. The products are formed in double, and 3 needs an exact zero, as there is no
  // tolerance.
  const double v =
      static_cast<double>(p.y - a.y) * (b.x - a.x) - static_cast<double>(p.x - a.x) * (b.y - a.y);
  return v < 0.0 ? 1 : (v > 0.0 ? 2 : 3);
}

// ---- handles ----

lw::SLWVCTangent& TangentOf(CanvasNode& node, int32_t direction) {
  return direction == 0 || direction == 2 ? node.TangenteX : node.TangenteY;
}

const lw::SLWVCTangent& TangentOf(const CanvasNode& node, int32_t direction) {
  return direction == 0 || direction == 2 ? node.TangenteX : node.TangenteY;
}

// In a grid of 4 columns and 3 rows, node 5 with direction 0 gives neighbour 6, far end 7 and 3
// steps. The steps count the whole grid line, not the distance left from the node. Grids below 2 x
// 2 are refused.
bool TangentNeighbours(const CanvasNodeGrid& grid, int32_t node, int32_t direction,
                       int32_t* neighbour, int32_t* farEnd, int32_t* steps) {
  const int32_t cols = grid.columns(), rows = grid.rows();
  if (cols < 2 || rows < 2 || node < 0 || node >= grid.count()) return false;
  const int32_t c = node % cols, r = node / cols;
  int32_t nc = c, nr = r, fc = c, fr = r;
  switch (direction) {
    case 0:
      nc = c + 1;
      fc = cols - 1;
      *steps = cols - 1;
      break;
    case 2:
      nc = c - 1;
      fc = 0;
      *steps = cols - 1;
      break;
    case -1:
      nr = r + 1;
      fr = rows - 1;
      *steps = rows - 1;
      break;
    case 1:
      nr = r - 1;
      fr = 0;
      *steps = rows - 1;
      break;
    default:
      return false;
  }
  // A border node has no neighbour in the outward direction. The step count has already been
  // written by then, so callers must go by the return value.
  if (nc < 0 || nc >= cols || nr < 0 || nr >= rows) return false;
  *neighbour = nc + nr * cols;
  *farEnd = fc + fr * cols;
  return true;
}

CanvasPoint CanvasHandleSet::TangentHandlePoint(const CanvasNodeGrid& grid, int32_t node,
                                                int32_t direction) {
  int32_t nb = 0, far = 0, steps = 0;
  if (!TangentNeighbours(grid, node, direction, &nb, &far, &steps)) return {};
  const CanvasNode* n = grid.nodes();
  const CanvasPoint p{n[node].Position.X, n[node].Position.Y};
  const float ex = n[nb].Position.X - p.x, ey = n[nb].Position.Y - p.y;
  const float elen = std::hypot(ex, ey);
  const float line = std::hypot(n[far].Position.X - p.x, n[far].Position.Y - p.y);
  const lw::SLWVCTangent& t = TangentOf(n[node], direction);
  // A neighbour at the same position gives no direction to measure from, so the handle falls on
  // the node itself and the division by elen below is avoided.
  if (!(elen > 0.0f)) return p;
  // The degree is in quarter turns from the edge to the neighbour: 1.0 is 90 degrees,
  // anticlockwise with Y up.
  const float theta = t.degree * kPi / 2.0f;
  const float length = kTangentReach * line * t.distance;
  // The edge vector is rotated by theta and scaled to length 1. For a node at (-0.5, -0.5) with
  // its neighbour at (0.5, -0.5) in a 2 x 2 grid, distance 1 and degree 1 put the handle at (-0.5,
  // -0.375).
  const float ux = (ex * std::cos(theta) - ey * std::sin(theta)) / elen;
  const float uy = (ex * std::sin(theta) + ey * std::cos(theta)) / elen;
  return {p.x + length * ux, p.y + length * uy};
}

int CanvasHandleSet::SetTangentFromPoint(CanvasPoint q, CanvasNodeGrid* grid, int32_t node,
                                         int32_t direction) {
  int32_t nb = 0, far = 0, steps = 0;
  if (grid == nullptr || !TangentNeighbours(*grid, node, direction, &nb, &far, &steps)) return 0;
  CanvasNode* n = grid->nodes();
  const float px = n[node].Position.X, py = n[node].Position.Y;
  const float ex = n[nb].Position.X - px, ey = n[nb].Position.Y - py;
  const float line = std::hypot(n[far].Position.X - px, n[far].Position.Y - py);
  const float vx = q.x - px, vy = q.y - py;
  lw::SLWVCTangent& t = TangentOf(n[node], direction);
  if (line > 0.0f) {
    // On a line of length 1, a drag of 0.25 gives distance 2, and a drag of 1.0 gives 8, held to
    // 5. The lower bound keeps the handle from collapsing onto the node. A line of no length
    // leaves the distance as it was.
    t.distance = std::clamp(std::hypot(vx, vy) / (kTangentReach * line), 0.1f, 5.0f);
  }
  // The cross and dot products give the signed angle from the edge to the dragged point, undoing
  // the rotation in TangentHandlePoint. A 45-degree drag becomes 0.5; anything past 90 degrees is
  // held at 1 or -1.
  const float angle = std::atan2(ex * vy - ey * vx, ex * vx + ey * vy);
  t.degree = std::clamp(angle * 2.0f / kPi, -1.0f, 1.0f);
  return 1;
}

size_t CanvasHandleSet::CountFor(const CanvasNodeGrid& grid, int32_t lineMode, bool tangents) {
  const size_t c = static_cast<size_t>(grid.columns()), r = static_cast<size_t>(grid.rows());
  size_t n = c * r;
  // This is (c - 1) * r horizontal plus c * (r - 1) vertical segments: 12 for a 3 x 3 grid. The
  // test for zero sides matters because the unsigned subtraction would wrap. The total must match
  // what Fill writes.
  if (lineMode != 0 && c > 0 && r > 0) n += 2 * c * r - c - r;
  if (tangents) n += 2;
  return n;
}

namespace {

int32_t PixelX(const CanvasFrame& f, float x) {
  // Adding 0.5 and taking the floor rounds to the nearest pixel, also left of the canvas where a
  // plain cast would round towards zero. At width 800, x 0.25 gives 600 plus the origin.
  return static_cast<int32_t>(std::floor((0.5f + x) * static_cast<float>(f.width) + 0.5f)) +
         f.originX;
}

int32_t PixelY(const CanvasFrame& f, float y) {
  // Canvas Y points up and pixel Y down, hence the minus: y 0.5 is the top edge.
  return static_cast<int32_t>(std::floor((0.5f - y) * static_cast<float>(f.height) + 0.5f)) +
         f.originY;
}

void PlaceHit(CanvasHandle* h, int32_t cx, int32_t cy, const CanvasFrame& f) {
  h->hitLeft = cx - f.halfWidth;
  h->hitTop = cy - f.halfHeight;
  h->hitWidth = 2 * f.halfWidth;
  h->hitHeight = 2 * f.halfHeight;
}

}  // namespace

// Writes nodes first, then horizontal segments, vertical segments and the remaining tail. For 3 x
// 3 with lines and tangents these are 0 to 8, 9 to 14, 15 to 20, and 21 to 22. A node's handle
// index thus equals its node index. The writes are not bounds-checked, so Build and Update settle
// the size first.
void CanvasHandleSet::Fill(const CanvasNodeGrid& grid, const CanvasFrame& f, int32_t lineMode,
                           bool keep) {
  const int32_t cols = grid.columns(), rows = grid.rows();
  const CanvasNode* n = grid.nodes();
  size_t k = 0;
  auto put = [&](int32_t kind, int32_t node, int32_t second, int32_t x, int32_t y) {
    CanvasHandle& h = handles_[k++];
    // With keep set, the fields not assigned below, namely selection, grab and value, stay as they
    // were.
    if (!keep) h = CanvasHandle{};
    h.kind = kind;
    h.node = node;
    h.second = second;
    h.x = x;
    h.y = y;
    PlaceHit(&h, x, y, f);
  };
  for (int32_t i = 0; i < cols * rows; ++i) {
    put(kHandleNode, i, -1, PixelX(f, n[i].Position.X), PixelY(f, n[i].Position.Y));
  }
  if (lineMode != 0) {
    auto line = [&](int32_t a, int32_t b) {
      const int32_t ax = PixelX(f, n[a].Position.X), ay = PixelY(f, n[a].Position.Y);
      const int32_t bx = PixelX(f, n[b].Position.X), by = PixelY(f, n[b].Position.Y);
      put(kHandleLine, a, b, (ax + bx) / 2, (ay + by) / 2);
    };
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c + 1 < cols; ++c) line(c + r * cols, c + 1 + r * cols);
    }
    for (int32_t r = 0; r + 1 < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) line(c + r * cols, c + (r + 1) * cols);
    }
  }
  while (k < handles_.size()) {
    CanvasHandle& h = handles_[k++];
    // Tangent handles keep their old pixels during an update; PlaceTangentHandles has to run
    // afterwards to move them.
    if (keep && h.kind == kHandleTangent) continue;
    const CanvasHandle kept = h;
    h = CanvasHandle{};
    if (keep) {
      h.selected = kept.selected;
      h.grabbed = kept.grabbed;
      h.value = kept.value;
    }
  }
}

int CanvasHandleSet::Build(const CanvasNodeGrid& grid, const CanvasFrame& frame, int32_t lineMode,
                           bool tangents) {
  const size_t count = CountFor(grid, lineMode, tangents);
  if (count < 4 || !grid.allocated() || frame.width <= 0 || frame.height <= 0) return 0;
  // An equal count reuses the storage, but Fill without keep still resets each handle, so a build
  // drops the selection.
  if (count != handles_.size()) {
    try {
      handles_.assign(count, CanvasHandle{});
    } catch (const std::bad_alloc&) {
      handles_.clear();
      return -1;
    }
  }
  Fill(grid, frame, lineMode, false);
  return 1;
}

int CanvasHandleSet::Update(const CanvasNodeGrid& grid, const CanvasFrame& frame, int32_t lineMode,
                            bool tangents) {
  // A differing count means the slots no longer stand for the same nodes and lines; nothing is
  // changed, and the caller needs Build instead.
  if (CountFor(grid, lineMode, tangents) != handles_.size() || !grid.allocated() ||
      frame.width <= 0 || frame.height <= 0) {
    return 0;
  }
  Fill(grid, frame, lineMode, true);
  return 1;
}

// The set must have been built for this grid with tangents, because the last two slots are taken
// over here.
int CanvasHandleSet::PlaceTangentHandles(const CanvasNodeGrid& grid, const CanvasFrame& f) {
  const size_t nodes = static_cast<size_t>(grid.count());
  if (handles_.size() < nodes + 2 || !grid.allocated()) return 0;
  const size_t first = handles_.size() - 2;
  // Clearing comes before the search so that stale tangents vanish even when no node is selected.
  // It also drops any selection or grab those two handles held.
  handles_[first] = CanvasHandle{};
  handles_[first + 1] = CanvasHandle{};
  int32_t sel = -1;
  if (FindFirstSelected(&sel, kHandleNode) == 0) return 1;
  const int32_t node = handles_[static_cast<size_t>(sel)].node;
  const int32_t cols = grid.columns(), rows = grid.rows();
  const int32_t c = node % cols, r = node / cols;
  size_t slot = first;
  auto place = [&](int32_t direction) {
    if (slot >= handles_.size()) return;
    const CanvasPoint end = TangentHandlePoint(grid, node, direction);
    CanvasHandle& h = handles_[slot++];
    h.kind = kHandleTangent;
    h.node = node;
    h.second = direction;
    // The handle's x and y stay on the node while its hit rectangle sits on the tangent's end, so
    // one handle carries both ends.
    h.x = PixelX(f, grid.nodes()[node].Position.X);
    h.y = PixelY(f, grid.nodes()[node].Position.Y);
    PlaceHit(&h, PixelX(f, end.x), PixelY(f, end.y), f);
  };
  // Only directions leading inward from a border are placed: in a grid of at least 2 x 2, a corner
  // gets two handles, another border node one and an inner node none.
  if (c == 0) place(0);
  if (c == cols - 1) place(2);
  if (r == 0) place(-1);
  if (r == rows - 1) place(1);
  return 1;
}

// Adds to the selection without unselecting other handles. Without grab, an earlier grab and its
// value remain.
int CanvasHandleSet::Select(int32_t index, bool grab, int32_t value) {
  if (index < 0 || static_cast<size_t>(index) >= handles_.size()) return 0;
  CanvasHandle& h = handles_[static_cast<size_t>(index)];
  h.selected = 1;
  if (grab) {
    h.grabbed = 1;
    h.value = value;
  }
  return 1;
}

int CanvasHandleSet::Unselect(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= handles_.size()) return 0;
  CanvasHandle& h = handles_[static_cast<size_t>(index)];
  h.selected = h.grabbed = h.value = 0;
  return 1;
}

void CanvasHandleSet::ClearSelection(bool alsoGrab) {
  for (CanvasHandle& h : handles_) {
    h.selected = 0;
    if (alsoGrab) h.grabbed = h.value = 0;
  }
}

int CanvasHandleSet::FindSelected(int32_t* index, int32_t kind, bool last) const {
  const size_t n = handles_.size();
  for (size_t k = 0; k < n; ++k) {
    const size_t i = last ? n - 1 - k : k;
    const CanvasHandle& h = handles_[i];
    if (h.selected != 0 && (kind == kHandleEmpty || h.kind == kind)) {
      *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  *index = -1;
  return 0;
}

int CanvasHandleSet::FindLastOfKind(int32_t* index, int32_t kind) const {
  for (size_t i = handles_.size(); i-- > 0;) {
    const CanvasHandle& h = handles_[i];
    // Asked for kind 3, this accepts any handle that is not empty, unlike FindSelected, which
    // would also accept a selected empty slot.
    if (kind == kHandleEmpty ? h.kind < kHandleEmpty : h.kind == kind) {
      *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  *index = -1;
  return 0;
}

int CanvasHandleSet::HitTest(int32_t x, int32_t y, int32_t* index) const {
  // Searching from the back lets tangent ends win over lines, and lines over nodes, where
  // rectangles overlap.
  for (size_t i = handles_.size(); i-- > 0;) {
    const CanvasHandle& h = handles_[i];
    if (h.kind == kHandleEmpty) continue;
    // Right and bottom edges are excluded: a rectangle at 90 with width 20 takes 90 to 109.
    if (x >= h.hitLeft && x < h.hitLeft + h.hitWidth && y >= h.hitTop &&
        y < h.hitTop + h.hitHeight) {
      *index = static_cast<int32_t>(i);
      return 1;
    }
  }
  *index = -1;
  return 0;
}

}  // namespace lumadesk
