#pragma once
// Screen handles: the square pick boxes shown on the output for every adjustable point of a warp
// grid while a user moves grid points by hand. A handle set holds one handle per grid point, in
// the grid's point order, and the pixel size of the view the handles were placed for.
//
// Grid coordinates are those of warp-grid positions (x to the right, y upwards, the unit square
// centred on 0 filling the view); handle pixels grow to the right and downwards. Results: 1 done,
// 0 refused (nothing changed), -1 out of memory. A set belongs to one agent; nothing here locks.
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/display/view_plane.h"

namespace lw {

struct SLWWarpGrid;

// Side of the boxes made from a grid.
inline constexpr int32_t kScreenHandleSize = 101;

struct SLWScreenHandle {
  int32_t tag;
  int32_t left;  // centre minus half the size
  int32_t top;
  int32_t width;
  int32_t height;
  int32_t centerX;  // pixel of the grid point in the view
  int32_t centerY;
  int32_t selected;
  int32_t active;           // being moved
  int32_t activationValue;  // the caller's word while active, else 0
};
static_assert(sizeof(SLWScreenHandle) == 40);

using SLWScreenHandleArray = SLWArray<SLWScreenHandle>;

struct SLWHandleSet {
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  SLWScreenHandleArray handles;

  // Empty, room for 5 handles, view 0 x 0.
  SLWHandleSet();
  SLWHandleSet(const SLWHandleSet&) = delete;
  SLWHandleSet& operator=(const SLWHandleSet&) = delete;
  // Frees the storage (the view size stays).
  ~SLWHandleSet();

  // Links of the lists that hold handle sets.
  SLWHandleSet* next = nullptr;
  SLWHandleSet* previous = nullptr;

  // For lists of sets (SLWList::Assign).
  bool CopyFrom(const SLWHandleSet& other);
};

// Count and view size 0; the storage is kept.
void ClearHandleSet(SLWHandleSet* set);
// Storage freed, view 0 x 0.
void FreeHandleSet(SLWHandleSet* set);
// Handles then view size; 1. On failure the destination's count and view size become 0 and the
// result is 0.
int CopyHandleSet(SLWHandleSet* destination, const SLWHandleSet* source);

// Builds the set anew for a w x h view: one 101 x 101 handle centred on each point's pixel,
// selected when selectFlag is set and bit 0 of the point's fUse is set. 0 for a grid of 3 or
// fewer points, a point list of fewer than five points (a longer one gives its first four) or a
// view without size; the set is then untouched, except when no point qualifies (the set is
// emptied). -1 out of memory (the set left empty).
int WarpGridToHandles(const SLWWarpGrid* grid, SLWHandleSet* set, int32_t w, int32_t h,
                      int selectFlag);
// Re-centres the handles on the points for a w x h view showing viewRect of the grid plane (the
// unit square without one, or when its width or height is not above 1e-7). A point beyond the
// set's handles gets a zero-sized handle appended, which no centring moves. Selected flags are
// set for points with bit 0 of fUse, never cleared. Refusals as WarpGridToHandles; -1 out of
// memory (the set is freed).
int PlaceHandles(const SLWViewRect* viewRect, const SLWWarpGrid* grid, SLWHandleSet* set, int32_t w,
                 int32_t h);

// Single handles.
// Centre (x, y), box around it; 0 (unchanged) for a box without positive size.
int CenterHandle(SLWScreenHandle* handle, int32_t x, int32_t y);
int OffsetHandle(SLWScreenHandle* handle, int32_t dx, int32_t dy);
// Operations on handle `index` of a set: 0 (unchanged) for an empty set or an index not below
// the count, else 1.
int SelectHandle(SLWHandleSet* set, uint32_t index, int activateFlag, int32_t value);
int ActivateHandle(SLWHandleSet* set, uint32_t index, int32_t value);
// Active and activation value 0; the selection stays.
int DeactivateHandle(SLWHandleSet* set, uint32_t index);
// Selected, active and activation value 0.
int ClearHandleState(SLWHandleSet* set, uint32_t index);

// Whole set.
void ClearHandleStates(SLWHandleSet* set);
// Every handle selected and active with value; 0 for an empty set.
int ActivateAllHandles(SLWHandleSet* set, int32_t value);
// The handle whose centre is nearest to (x, y) (the first of equals); index -1 and 0 for an
// empty set.
int FindNearestHandle(const SLWHandleSet* set, int32_t* index, int32_t x, int32_t y);
// Number of active (selected) handles; the first one's index goes to index when given and any
// was found.
int32_t CountActiveHandles(const SLWHandleSet* set, int32_t* index = nullptr);
int32_t CountSelectedHandles(const SLWHandleSet* set, int32_t* index = nullptr);

}  // namespace lw
