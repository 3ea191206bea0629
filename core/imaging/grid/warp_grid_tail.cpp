/*
 * Copies or resets the trailing block of a grid header as raw bytes, and builds four corner
 * entries from a rectangle. InitGridTail writes defaults first and then relies on CopyGridTail,
 * which does nothing for a null source, so the defaults stand.
 */
#include "core/imaging/grid/warp_grid_tail.h"

#include <cstddef>
#include <cstring>

namespace lw {

namespace {

constexpr size_t kTailOffset = offsetof(SLWIntrinsicCamModel, ICPolarParam);
// Stops the build if the model's layout changes, since the copies would then cover the wrong
// bytes.
static_assert(sizeof(SLWIntrinsicCamModel) - kTailOffset == kWarpGridTailBytes);

uint8_t* Tail(SLWWarpGrid* grid) {
  return reinterpret_cast<uint8_t*>(&grid->camModel) + kTailOffset;
}
const uint8_t* Tail(const SLWWarpGrid* grid) {
  return reinterpret_cast<const uint8_t*>(&grid->camModel) + kTailOffset;
}

}  // namespace

void CopyGridTail(const SLWWarpGrid* source, SLWWarpGrid* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  std::memcpy(Tail(destination), Tail(source), kWarpGridTailBytes);
}

int InitGridTail(SLWWarpGrid* destination, const SLWWarpGrid* source) {
  if (destination == nullptr) return 0;
  // Must come before the memset, which would otherwise wipe the source as well.
  if (source == destination) return 1;
  std::memset(Tail(destination), 0, kWarpGridTailBytes);
  destination->camModel.ICPolarRadius = 1.0f;
  CopyGridTail(source, destination);
  return 1;
}

void BuildCornerGrid(SLWGridEntry* points, float x, float y, float w, float h) {
  if (points == nullptr) return;
  struct Corner {
    int32_t edges;
    float px, py, u, v;
  };
  const Corner corners[4] = {
      {kGridEdgeTop | kGridEdgeLeft, x - 0.5f, 0.5f - y, 0.0f, 0.0f},
      {kGridEdgeTop | kGridEdgeRight, x + w - 0.5f, 0.5f - y, 1.0f, 0.0f},
      {kGridEdgeBottom | kGridEdgeLeft, x - 0.5f, 0.5f - (y + h), 0.0f, 1.0f},
      {kGridEdgeBottom | kGridEdgeRight, x + w - 0.5f, 0.5f - (y + h), 1.0f, 1.0f},
  };
  for (int i = 0; i < 4; ++i) {
    // InitGridEntry resets the whole entry, so it has to run before the fields are set.
    SLWGridEntry* e = InitGridEntry(&points[i]);
    e->fPos = corners[i].edges;
    e->Position = {corners[i].px, corners[i].py, 0.0f};
    e->Texture = {corners[i].u, corners[i].v, 1.0f};
  }
}

}  // namespace lw
