/*
 * Turns the points of a warp grid into square boxes in view pixels and keeps their selection and
 * activation marks. Building and re-placing follow the same path: check the inputs, settle how
 * many points count, then send each point through a plane-to-pixel map and a truncation to 32
 * bits. Building starts from zeroed entries, whereas re-placing keeps existing sizes and marks, so
 * boxes get their size from an earlier build. Handle i belongs to grid point i, and that order
 * links the two. The other functions change or query one handle, or run over the whole set.
 */
#include "core/imaging/geometry/screen_handles.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/imaging/grid/warp_grid.h"

namespace lw {

namespace {

// How the grid plane maps to view pixels: cx = (x - left) * sx, cy = (top - y) * sy.
struct PlaneToView {
  // The defaults put the unit square's upper left corner at pixel (0, 0); the scales must be
  // filled in before use. With sx = 1920, x = 0.5 gives (0.5 + 0.5) x 1920 = 1920.
  double left = -0.5;
  double top = 0.5;
  double sx = 0.0;
  double sy = 0.0;
};

// Truncation toward zero; a coordinate beyond the 32-bit range ends at its edge.
int32_t ToPixel(double value) {
  // NaN is the one value unequal to itself. It has to leave here, because both range tests below
  // are false for it and it would reach the cast.
  if (!(value == value)) return 0;
  // The range is tested in double before the cast, since converting an out-of-range double to
  // int32_t is undefined behaviour.
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

void PointToPixel(const PlaneToView& map, const SLWVCPoint& point, int32_t* cx, int32_t* cy) {
  *cx = ToPixel((static_cast<double>(point.Position.X) - map.left) * map.sx);
  *cy = ToPixel((map.top - static_cast<double>(point.Position.Y)) * map.sy);
}

// The common refusal: too few points or a view without size.
bool Acceptable(const SLWWarpGrid* grid, const SLWHandleSet* set, int32_t w, int32_t h) {
  return grid != nullptr && set != nullptr && grid->points.count > 3 &&
         grid->points.data != nullptr && w > 0 && h > 0;
}

// Points that get handles: a point list its first four when it holds at least five, none
// otherwise; any other topology all of them.
int32_t HandlePointCount(const SLWWarpGrid* grid) {
  const int32_t count = grid->points.count;
  if (grid->tPtTopo == kGridTopoPointList) return count >= 5 ? 4 : 0;
  return count;
}

SLWScreenHandle* HandleAt(SLWHandleSet* set, uint32_t index) {
  // The count is known to be positive before it is cast to unsigned. A negative index from a
  // caller arrives as a huge unsigned value and fails the same comparison.
  if (set == nullptr || set->handles.count <= 0 || set->handles.data == nullptr ||
      index >= static_cast<uint32_t>(set->handles.count)) {
    return nullptr;
  }
  return &set->handles.data[index];
}

}  // namespace

SLWHandleSet::SLWHandleSet() {
  try {
    handles.Init();
  } catch (const std::bad_alloc&) {
    // Running out of memory does not escape the constructor as bad_alloc; the set merely starts
    // without room.
    handles.Reserve(0, false);
  }
}

SLWHandleSet::~SLWHandleSet() {
  handles.Reserve(0, false);
}

bool SLWHandleSet::CopyFrom(const SLWHandleSet& other) {
  return CopyHandleSet(this, &other) == 1;
}

void ClearHandleSet(SLWHandleSet* set) {
  if (set == nullptr) return;
  set->handles.count = 0;
  set->viewWidth = 0;
  set->viewHeight = 0;
}

void FreeHandleSet(SLWHandleSet* set) {
  if (set == nullptr) return;
  set->handles.Reserve(0, false);
  set->viewWidth = 0;
  set->viewHeight = 0;
}

int CopyHandleSet(SLWHandleSet* destination, const SLWHandleSet* source) {
  if (destination == nullptr || source == nullptr) return 0;
  // Copying a set onto itself returns early, so the array assignment never has the same array as
  // source and target.
  if (destination == source) return 1;
  if (AssignArray(&destination->handles, &source->handles) != 1) {
    destination->handles.count = 0;
    destination->viewWidth = 0;
    destination->viewHeight = 0;
    return 0;
  }
  // Set only once the array has been copied, so the view size never describes handles that did not
  // arrive.
  destination->viewWidth = source->viewWidth;
  destination->viewHeight = source->viewHeight;
  return 1;
}

int WarpGridToHandles(const SLWWarpGrid* grid, SLWHandleSet* set, int32_t w, int32_t h,
                      int selectFlag) {
  if (!Acceptable(grid, set, w, h)) return 0;
  // Emptied before the points are counted, so a point list of four points returns 0 with no
  // handles but the old view size. It also makes the extension below start from 0 and end at n
  // entries.
  set->handles.count = 0;
  const int32_t n = HandlePointCount(grid);
  if (n <= 0) return 0;
  try {
    if (set->handles.Extend(n) != 1) return -1;
  } catch (const std::bad_alloc&) {
    set->handles.count = 0;
    return -1;
  }
  PlaneToView map;
  map.sx = w;
  map.sy = h;
  for (int32_t i = 0; i < n; ++i) {
    const SLWVCPoint& point = grid->points.data[i];
    SLWScreenHandle& handle = set->handles.data[i];
    // The storage may hold handles of an earlier build; clearing it drops their tags and
    // activation marks.
    std::memset(&handle, 0, sizeof(handle));
    PointToPixel(map, point, &handle.centerX, &handle.centerY);
    // 101 >> 1 is 50, so the box runs from centre - 50 to centre + 50 with the centre pixel in the
    // middle.
    handle.left = handle.centerX - (kScreenHandleSize >> 1);
    handle.top = handle.centerY - (kScreenHandleSize >> 1);
    handle.width = kScreenHandleSize;
    handle.height = kScreenHandleSize;
    handle.selected = selectFlag != 0 && (point.fUse & 1) != 0 ? 1 : 0;
  }
  set->viewWidth = w;
  set->viewHeight = h;
  return 1;
}

int PlaceHandles(const SLWViewRect* viewRect, const SLWWarpGrid* grid, SLWHandleSet* set, int32_t w,
                 int32_t h) {
  if (!Acceptable(grid, set, w, h)) return 0;
  PlaneToView map;
  map.sx = w;
  map.sy = h;
  // The sizes are divisors below. When either is too small, or is NaN, the unit-square map set
  // above stays in force.
  if (viewRect != nullptr && viewRect->width > 1e-7f && viewRect->height > 1e-7f) {
    map.left = viewRect->x;
    map.top = viewRect->y;
    // A view 400 wide on a rectangle 0.5 wide gives 800 pixels per grid unit. With left 0, x =
    // -0.5 lands at -400: points outside the view keep their handles.
    map.sx = static_cast<float>(static_cast<double>(w) / viewRect->width);
    map.sy = static_cast<float>(static_cast<double>(h) / viewRect->height);
  }
  const int32_t n = HandlePointCount(grid);
  if (n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    // Existing handles are reused so that their size and marks survive, and entries past n stay as
    // they were. The pointer is fetched anew each round because appending may move the storage.
    SLWScreenHandle* handle = i < set->handles.count ? &set->handles.data[i] : nullptr;
    if (handle == nullptr) {
      try {
        handle = set->handles.AddNew();
      } catch (const std::bad_alloc&) {
        handle = nullptr;
      }
      if (handle == nullptr) {
        // Earlier handles already have new positions at this point, so the set is freed instead of
        // being left half placed.
        FreeHandleSet(set);
        return -1;
      }
      // Width and height become 0, which makes CenterHandle refuse the entry, so its centre stays
      // at (0, 0).
      std::memset(handle, 0, sizeof(*handle));
    }
    const SLWVCPoint& point = grid->points.data[i];
    int32_t cx = 0;
    int32_t cy = 0;
    PointToPixel(map, point, &cx, &cy);
    CenterHandle(handle, cx, cy);
    if ((point.fUse & 1) != 0) handle->selected = 1;
  }
  set->viewWidth = w;
  set->viewHeight = h;
  return 1;
}

int CenterHandle(SLWScreenHandle* handle, int32_t x, int32_t y) {
  if (handle == nullptr || handle->width <= 0 || handle->height <= 0) return 0;
  handle->centerX = x;
  handle->centerY = y;
  // The shift rounds down: widths 100 and 101 both put the left edge 50 before the centre.
  handle->left = x - (handle->width >> 1);
  handle->top = y - (handle->height >> 1);
  return 1;
}

int OffsetHandle(SLWScreenHandle* handle, int32_t dx, int32_t dy) {
  if (handle == nullptr) return 0;
  // Centre and corner move by the same amount, so the box stays centred. The size is not
  // consulted, so a zero-sized handle moves too.
  handle->centerX += dx;
  handle->left += dx;
  handle->centerY += dy;
  handle->top += dy;
  return 1;
}

int SelectHandle(SLWHandleSet* set, uint32_t index, int activateFlag, int32_t value) {
  SLWScreenHandle* handle = HandleAt(set, index);
  if (handle == nullptr) return 0;
  handle->selected = 1;
  // Without the flag, value is ignored and an earlier activation stays as it was.
  if (activateFlag != 0) {
    handle->active = 1;
    handle->activationValue = value;
  }
  return 1;
}

int ActivateHandle(SLWHandleSet* set, uint32_t index, int32_t value) {
  SLWScreenHandle* handle = HandleAt(set, index);
  if (handle == nullptr) return 0;
  // The selection is not touched, so a handle can be active without being selected.
  handle->active = 1;
  handle->activationValue = value;
  return 1;
}

int DeactivateHandle(SLWHandleSet* set, uint32_t index) {
  SLWScreenHandle* handle = HandleAt(set, index);
  if (handle == nullptr) return 0;
  handle->active = 0;
  handle->activationValue = 0;
  return 1;
}

int ClearHandleState(SLWHandleSet* set, uint32_t index) {
  SLWScreenHandle* handle = HandleAt(set, index);
  if (handle == nullptr) return 0;
  handle->selected = 0;
  handle->active = 0;
  handle->activationValue = 0;
  return 1;
}

void ClearHandleStates(SLWHandleSet* set) {
  if (set == nullptr || set->handles.data == nullptr) return;
  for (SLWScreenHandle& handle : set->handles) {
    handle.selected = 0;
    handle.active = 0;
    handle.activationValue = 0;
  }
}

int ActivateAllHandles(SLWHandleSet* set, int32_t value) {
  if (set == nullptr || set->handles.count <= 0 || set->handles.data == nullptr) return 0;
  for (SLWScreenHandle& handle : set->handles) {
    handle.selected = 1;
    handle.active = 1;
    handle.activationValue = value;
  }
  return 1;
}

int FindNearestHandle(const SLWHandleSet* set, int32_t* index, int32_t x, int32_t y) {
  // Written before the checks, so a refused call cannot leave the caller with a stale index.
  if (index != nullptr) *index = -1;
  if (set == nullptr || set->handles.count <= 0 || set->handles.data == nullptr) return 0;
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < set->handles.count; ++i) {
    const SLWScreenHandle& handle = set->handles.data[i];
    // 32-bit arithmetic as the adjustment code has it, wrapped without overflow faults.
    const uint32_t dx = static_cast<uint32_t>(x) - static_cast<uint32_t>(handle.centerX);
    const uint32_t dy = static_cast<uint32_t>(y) - static_cast<uint32_t>(handle.centerY);
    const int32_t distance = static_cast<int32_t>(dx * dx + dy * dy);
    // The first test lets handle 0 in; the strict comparison then keeps the lower index on a tie.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  if (index != nullptr) *index = best;
  return 1;
}

namespace {

// One loop serves both counters; the member pointer picks the field at compile time.
template <int32_t SLWScreenHandle::*Field>
int32_t CountFlag(const SLWHandleSet* set, int32_t* index) {
  if (set == nullptr || set->handles.count <= 0 || set->handles.data == nullptr) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < set->handles.count; ++i) {
    if (set->handles.data[i].*Field == 0) continue;
    // Only the first hit is stored, and without a hit the caller's value stays. Flags 0, 1, 1
    // return 2 with index 1.
    if (found == 0 && index != nullptr) *index = i;
    ++found;
  }
  return found;
}

}  // namespace

int32_t CountActiveHandles(const SLWHandleSet* set, int32_t* index) {
  return CountFlag<&SLWScreenHandle::active>(set, index);
}

int32_t CountSelectedHandles(const SLWHandleSet* set, int32_t* index) {
  return CountFlag<&SLWScreenHandle::selected>(set, index);
}

}  // namespace lw
