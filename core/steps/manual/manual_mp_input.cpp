/*
 * Turns one input event of a display's window into a change of its warp grid and handles, and
 * tells the caller what followed: nothing, a redraw, a changed warp or a failure. ApplyInputEvent
 * wraps the two in a View and hands the event to one rule, pointer actions before keys. A point
 * and its handle share one index, so a move of a point either shifts its handle by the same pixels
 * or has the handles placed anew. The cursor is stored after the rule has run, since a drag needs
 * the position before the event.
 */
#include "core/steps/manual/manual_mp_input.h"

#include <algorithm>

#include "core/output/warp/warp_grid_resample.h"
#include "core/steps/manual/manual_mp_adjust_step.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

// The wheel is listed although no rule answers it: a wheel event is then not taken for a key, and
// its position is still remembered.
constexpr int32_t kButtonFlags = lw::kInputLeftDown | lw::kInputRightDown | lw::kInputMiddleDown |
                                 lw::kInputWheelForward | lw::kInputLeftUp | lw::kInputRightUp |
                                 lw::kInputMiddleUp | lw::kInputWheelBackward;
constexpr uint32_t kKeyI = 'I';
constexpr uint32_t kKeyM = 'M';
constexpr uint32_t kKeyF5 = 0x74, kKeyF6 = 0x75, kKeyF7 = 0x76, kKeyF8 = 0x77;
// The grid's lines: at least 2 remain, at most 97 are made.
constexpr uint32_t kFewestForFewer = 3;
// Tested on the count before the change: 49 lines become 49 + 48 = 97, while 50 are refused, with
// Shift too.
constexpr uint32_t kMostForMore = 49;
// Pixels a nudge moves: across, and with Shift; down, and with Shift.
constexpr int32_t kStepX = 1, kShiftStepX = 20, kStepY = 1, kShiftStepY = 10;

// Borrows the grid and handles for one event. w and h must be at least 1, since pixel distances
// are divided by them.
struct View {
  lw::SLWWarpGrid* grid;
  lw::SLWHandleSet* handles;
  int32_t w, h;

  int32_t Count() const { return handles->handles.count; }
  int32_t Nearest(int32_t x, int32_t y) const {
    int32_t index = -1;
    lw::FindNearestHandle(handles, &index, x, y);
    return index;
  }
  // Moves point index (and its handle) by dx, dy pixels.
  void MovePoint(int32_t index, int32_t dx, int32_t dy, bool withHandle) const {
    if (index < 0 || index >= grid->points.count) return;
    // Positions are fractions of the view with Y pointing up, while pixels count downwards: in a
    // 300 x 200 view, 30 right and 20 down add 0.1 to X and take 0.1 from Y.
    lw::SLWVCVector& at = grid->points.data[index].Position;
    at.X += static_cast<float>(dx) / static_cast<float>(w);
    at.Y -= static_cast<float>(dy) / static_cast<float>(h);
    if (withHandle && index < Count()) lw::OffsetHandle(&handles->handles.data[index], dx, dy);
  }
  void SelectOnly(int32_t index) const {
    lw::ClearHandleStates(handles);
    if (index >= 0) lw::SelectHandle(handles, static_cast<uint32_t>(index), 0, 0);
  }
};

ManualMPInputResult Focus(const View& v, const lw::SLWInputEvent& event) {
  const int32_t selected = lw::CountSelectedHandles(v.handles);
  if ((event.focus & lw::kInputFocusLost) != 0 && selected > 0) {
    lw::ClearHandleStates(v.handles);
    return kInputRedraw;
  }
  if ((event.focus & lw::kInputFocusGained) != 0 && selected == 0 && v.Count() > 0) {
    lw::SelectHandle(v.handles, 0, 0, 0);
    return kInputRedraw;
  }
  return kInputNothing;
}

ManualMPInputResult LeftDown(const View& v, const lw::SLWInputEvent& event, int32_t x, int32_t y) {
  if ((event.modifiers & lw::kInputCtrl) != 0) {
    // Compared before the handles are activated, which changes the count; with all selected
    // already the overlay needs no redraw, though the drag still begins.
    const bool allSelected = lw::CountSelectedHandles(v.handles) == v.Count();
    lw::ActivateAllHandles(v.handles, event.modifiers);
    return allSelected ? kInputNothing : kInputRedraw;
  }
  int32_t one = -1;
  // Hovering selects one handle, so a press that follows a move usually comes here rather than to
  // the search for the nearest below.
  if (lw::CountSelectedHandles(v.handles, &one) == 1) {
    lw::ActivateHandle(v.handles, static_cast<uint32_t>(one), 0);
    if ((event.modifiers & lw::kInputShift) != 0) return kInputRedraw;
    // The point jumps to the cursor, its handle centred there.
    if (one < v.grid->points.count) {
      // The view's centre is 0, 0: x 60 of 300 gives 0.2 - 0.5 = -0.3, y 50 of 200 gives 0.5 -
      // 0.25 = 0.25.
      lw::SLWVCVector& at = v.grid->points.data[one].Position;
      at.X = static_cast<float>(x) / static_cast<float>(v.w) - 0.5f;
      at.Y = 0.5f - static_cast<float>(y) / static_cast<float>(v.h);
    }
    lw::CenterHandle(&v.handles->handles.data[one], x, y);
    return kInputModified;
  }
  const int32_t nearest = v.Nearest(x, y);
  lw::ClearHandleStates(v.handles);
  if (nearest >= 0) lw::SelectHandle(v.handles, static_cast<uint32_t>(nearest), 1, 0);
  return kInputRedraw;
}

ManualMPInputResult LeftUp(const View& v, int32_t x, int32_t y) {
  const int32_t nearest = v.Nearest(x, y);
  int32_t one = -1;
  if (lw::CountSelectedHandles(v.handles, &one) == 1) {
    // Released over its own handle the point is let go but stays selected, ready for the arrow
    // keys; otherwise the selection passes to the nearest.
    if (one == nearest) {
      lw::DeactivateHandle(v.handles, static_cast<uint32_t>(one));
    } else {
      lw::ClearHandleState(v.handles, static_cast<uint32_t>(one));
      if (nearest >= 0) lw::SelectHandle(v.handles, static_cast<uint32_t>(nearest), 0, 0);
    }
    return kInputRedraw;
  }
  v.SelectOnly(nearest);
  return kInputRedraw;
}

ManualMPInputResult Move(const View& v, int32_t x, int32_t y, int32_t lastCursor) {
  int32_t lastX = 0, lastY = 0;
  UnpackCursor(lastCursor, &lastX, &lastY);
  int32_t first = -1;
  const int32_t active = lw::CountActiveHandles(v.handles, &first);
  if (active == 1) {
    v.MovePoint(first, x - lastX, y - lastY, true);
    return kInputModified;
  }
  if (active > 1) {
    for (int32_t i = 0; i < v.Count(); ++i) {
      if (v.handles->handles.data[i].active != 0) v.MovePoint(i, x - lastX, y - lastY, false);
    }
    return lw::PlaceHandles(nullptr, v.grid, v.handles, v.w, v.h) == -1 ? kInputFailed
                                                                        : kInputModified;
  }
  // Hovering: the nearest handle becomes the one selected, unless several are.
  int32_t one = -1;
  const int32_t selected = lw::CountSelectedHandles(v.handles, &one);
  if (selected > 1) return kInputNothing;
  const int32_t nearest = v.Nearest(x, y);
  if (nearest < 0 || (selected == 1 && one == nearest)) return kInputNothing;
  v.SelectOnly(nearest);
  return kInputRedraw;
}

// Fewer or more columns or rows: without Shift, fewer keeps floor(n / 2) + 1 lines and more
// puts one between every two; with Shift one line goes or comes.
ManualMPInputResult Density(const View& v, bool columns, bool more, bool shift,
                            int32_t lastCursor) {
  const uint32_t n = columns ? v.grid->qPtCols : v.grid->qPtRows;
  if (more ? n > kMostForMore : n < kFewestForFewer) return kInputNothing;
  const auto lines = static_cast<int32_t>(n);
  // With n = 5, fewer is 5 / 2 + 1 - 5 = -2, leaving 3 lines, and more is 4, making 9; n = 3 goes
  // down to 2.
  const int32_t delta = shift ? (more ? 1 : -1) : (more ? lines - 1 : lines / 2 + 1 - lines);
  if (lw::ResampleGridThroughMesh(v.grid, columns ? 1 : 0, delta) != 1) return kInputFailed;
  if (lw::WarpGridToHandles(v.grid, v.handles, v.w, v.h, 0) == -1) return kInputFailed;
  int32_t x = 0, y = 0;
  UnpackCursor(lastCursor, &x, &y);
  // The old indices mean nothing in the rebuilt handles, so the selection is found again from the
  // last pointer position; the key event's own is not used.
  v.SelectOnly(v.Nearest(x, y));
  return kInputModified;
}

ManualMPInputResult Key(const View& v, const lw::SLWInputEvent& event, int32_t lastCursor) {
  if (lw::CountActiveHandles(v.handles) > 0 || v.grid->tPtTopo != lw::kGridTopoRegular) {
    return kInputNothing;
  }
  const bool shift = (event.modifiers & lw::kInputShift) != 0;
  const auto key = static_cast<uint32_t>(event.keyCode);
  int32_t one = -1;
  const int32_t selected = lw::CountSelectedHandles(v.handles, &one);
  switch (key) {
    case lwos::VK_TAB: {
      if (v.Count() == 0) return kInputNothing;
      // With nothing selected, -1 makes the next one 0, and with Shift 0 makes it the last.
      const int32_t from = selected > 0 ? one : (shift ? 0 : -1);
      const int32_t next =
          shift ? (from <= 0 ? v.Count() - 1 : from - 1) : (from + 1 >= v.Count() ? 0 : from + 1);
      v.SelectOnly(next);
      return kInputRedraw;
    }
    case lwos::VK_LEFT:
    case lwos::VK_RIGHT:
    case lwos::VK_UP:
    case lwos::VK_DOWN: {
      if (selected != 1) return kInputNothing;
      const int32_t across = shift ? kShiftStepX : kStepX, down = shift ? kShiftStepY : kStepY;
      const int32_t dx = key == lwos::VK_LEFT ? -across : key == lwos::VK_RIGHT ? across : 0;
      const int32_t dy = key == lwos::VK_UP ? -down : key == lwos::VK_DOWN ? down : 0;
      v.MovePoint(one, dx, dy, true);
      return kInputModified;
    }
    case kKeyI:
      v.grid->tPtInterpolate = v.grid->tPtInterpolate != 0 ? 0 : 1;
      return kInputModified;
    case kKeyM:
      // Adding 2 modulo 3 is one step back without a negative remainder: 0, 2, 1, 0.
      v.grid->tPtExtrapolate = (v.grid->tPtExtrapolate + (shift ? 2 : 1)) % 3;
      return kInputModified;
    case kKeyF5:
    case kKeyF6:
      return Density(v, true, key == kKeyF6, shift, lastCursor);
    case kKeyF7:
    case kKeyF8:
      return Density(v, false, key == kKeyF8, shift, lastCursor);
    default:
      return kInputNothing;
  }
}

}  // namespace

int32_t PackCursor(int32_t x, int32_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) |
                              static_cast<uint32_t>(x & 0xFFFF));
}

// The cast to 16 bits signed restores negative positions, as when a drag leaves the window to the
// left: 0xFFFF is -1, not 65535.
void UnpackCursor(int32_t packed, int32_t* x, int32_t* y) {
  *x = static_cast<int16_t>(packed & 0xFFFF);
  *y = static_cast<int16_t>((static_cast<uint32_t>(packed) >> 16) & 0xFFFF);
}

ManualMPInputResult CLWPA_ManualMPAdjust::ApplyInputEvent(lw::SLWWarpGrid* grid,
                                                          lw::SLWHandleSet* handles,
                                                          const lw::SLWInputEvent& event,
                                                          int32_t* lastCursor) {
  if (grid == nullptr || handles == nullptr || lastCursor == nullptr) return kInputNothing;
  const View v{grid, handles, std::max(handles->viewWidth, 1), std::max(handles->viewHeight, 1)};
  int32_t x = 0, y = 0;
  UnpackCursor(event.position, &x, &y);
  // Stands only when no rule below replaces it, so a focus change decides the result just when no
  // button press, move or key comes with it.
  ManualMPInputResult result = Focus(v, event);
  const bool pointer = (event.action & (kButtonFlags | lw::kInputMouseMove)) != 0;
  if ((event.action & lw::kInputLeftDown) != 0) {
    result = LeftDown(v, event, x, y);
  } else if ((event.action & lw::kInputLeftUp) != 0) {
    result = LeftUp(v, x, y);
  } else if ((event.action & lw::kInputMouseMove) != 0) {
    result = Move(v, x, y, *lastCursor);
  } else if (event.repeatCount != 0 && (event.action & kButtonFlags) == 0) {
    result = Key(v, event, *lastCursor);
  }
  // Events without a pointer action leave it alone, so the next drag still counts from the last
  // pointer event.
  if (pointer) *lastCursor = event.position;
  return result;
}

}  // namespace LWRunTimeEnvironement
