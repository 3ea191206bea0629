/*
 * Turns pointer, wheel, key and focus events into changes of the marker positions, of the handles
 * shown for them and of the visible part of the image. HandleMarkerInput checks the input, passes
 * the event to KeyEvent or PointerEvent and returns flags telling the caller what to refresh.
 * Handle i belongs to grid point i, and its pixel follows from the point's position and the view
 * rectangle, so a change to either has to be followed by placing the handles again. The last
 * pointer position and the right button's state carry over from one event to the next.
 */
#include "core/steps/model/model_measure_input.h"

#include <algorithm>
#include <cmath>

#include "core/runtime/display/view_plane.h"

namespace LWRunTimeEnvironement {
namespace {

// Zoom steps not above this count as no room left to zoom.
constexpr float kTiny = 1e-7f;
// In marker units, where the whole image is 1 wide and 1 high, so a key press pans by a twentieth
// of it.
constexpr float kViewKeyStep = 0.05f;
// The wheel: flag 128 zooms in, 8 zooms out.
constexpr int32_t kWheelIn = 128;
constexpr int32_t kWheelOut = 8;
// Virtual key codes.
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;
constexpr int32_t kKeyR = 82;
constexpr int32_t kKeyPlusPad = 107;
constexpr int32_t kKeyPlus = 187;
constexpr int32_t kKeyMinusPad = 109;
constexpr int32_t kKeyMinus = 189;

// The plane rectangle's words in the view block: left, right, bottom, top.
float* Rect(lw::SLWDxRenderState* view) {
  // The four words lie next to each other, so callers index the result from 0 to 3. The view must
  // not be null here.
  return &lw::ViewWord(*view, lw::kViewPlaneX0Word);
}

// The zoom rectangle when the block uses one and it has a size.
bool ViewRect(const SLWMarkerInput& in, lw::SLWViewRect* rect) {
  return in.view != nullptr && lw::ViewPlaneToRect(rect, in.view) == 1;
}

// The scale of one view pixel in marker units along x and y.
void PixelScale(const SLWMarkerInput& in, float* sx, float* sy) {
  // Unzoomed, a view 800 pixels wide gives 1 / 800 = 0.00125 per pixel; with a zoom rectangle 0.5
  // wide it is 0.000625, so a drag keeps pace with the pointer at either zoom.
  lw::SLWViewRect r{};
  const bool zoomed = ViewRect(in, &r);
  *sx = (zoomed ? r.width : 1.0f) / static_cast<float>(in.viewWidth);
  *sy = (zoomed ? r.height : 1.0f) / static_cast<float>(in.viewHeight);
}

// The inverse of PlaceHandle's mapping; the two must change together. The rectangle's x is its
// left edge and its y the top one, hence the subtraction for y.
void PixelToMarker(const SLWMarkerInput& in, int32_t px, int32_t py, float* x, float* y) {
  lw::SLWViewRect r{};
  if (ViewRect(in, &r)) {
    *x = r.x + static_cast<float>(px) * r.width / static_cast<float>(in.viewWidth);
    *y = r.y - static_cast<float>(py) * r.height / static_cast<float>(in.viewHeight);
    return;
  }
  *x = static_cast<float>(px) / static_cast<float>(in.viewWidth) - 0.5f;
  *y = 0.5f - static_cast<float>(py) / static_cast<float>(in.viewHeight);
}

// Centres handle i on its marker's pixel.
void PlaceHandle(const SLWMarkerInput& in, int32_t i) {
  const lw::SLWGridEntry& e = in.grid->points.data[i];
  lw::SLWViewRect r{};
  float px = 0, py = 0;
  if (ViewRect(in, &r)) {
    // With a rectangle starting at -0.25 and 0.5 wide in an 800-pixel view, x = 0.1 lands on 0.35
    // * 800 / 0.5 = pixel 560.
    px = (e.Position.X - r.x) * static_cast<float>(in.viewWidth) / r.width;
    py = (r.y - e.Position.Y) * static_cast<float>(in.viewHeight) / r.height;
  } else {
    px = (e.Position.X + 0.5f) * static_cast<float>(in.viewWidth);
    py = (0.5f - e.Position.Y) * static_cast<float>(in.viewHeight);
  }
  // Only the handle is rounded to whole pixels; the point keeps its fraction.
  lw::CenterHandle(&in.handles->handles.data[i], static_cast<int32_t>(std::lround(px)),
                   static_cast<int32_t>(std::lround(py)));
}

void PlaceAllHandles(const SLWMarkerInput& in) {
  for (int32_t i = 0; i < in.handles->handles.count; ++i) PlaceHandle(in, i);
}

// The handle is placed anew from the position instead of being shifted, because a move can be a
// fraction of a pixel: quarter-pixel steps add up in the position until the handle moves on.
void MovePoint(const SLWMarkerInput& in, int32_t i, float dx, float dy) {
  lw::SLWGridEntry& e = in.grid->points.data[i];
  e.Position.X += dx;
  e.Position.Y += dy;
  PlaceHandle(in, i);
}

int32_t Nearest(const SLWMarkerInput& in, int32_t x, int32_t y) {
  int32_t index = -1;
  lw::FindNearestHandle(in.handles, &index, x, y);
  return index;
}

// Only the nearest handle selected (and active when asked).
void SelectOnly(const SLWMarkerInput& in, int32_t index, bool activate) {
  lw::ClearHandleStates(in.handles);
  // A negative index, meaning no handle was found, leaves nothing selected.
  if (index >= 0) lw::SelectHandle(in.handles, static_cast<uint32_t>(index), activate ? 1 : 0, 1);
}

void ResetView(float* rect) {
  rect[0] = -0.5f;
  rect[1] = 0.5f;
  rect[2] = -0.5f;
  rect[3] = 0.5f;
}

uint32_t PointerEvent(const lw::SLWInputEvent& event, SLWMarkerInput* in, int32_t x, int32_t y) {
  const int32_t action = event.action;
  const bool viewKeys = in->view != nullptr && in->view->iPlaneFlag == 0;
  // Counted before the event changes anything, so the branches below judge the state the event
  // found.
  int32_t selectedIndex = -1, activeIndex = -1;
  const int32_t selected = lw::CountSelectedHandles(in->handles, &selectedIndex);
  const int32_t active = lw::CountActiveHandles(in->handles, &activeIndex);
  const int32_t count = in->handles->handles.count;
  float sx = 0, sy = 0;
  PixelScale(*in, &sx, &sy);
  // Noted ahead of the branches that return early, so a right button change is not lost when it
  // arrives together with another action.
  if ((action & lw::kInputRightDown) != 0) in->rightHeld = true;
  if ((action & lw::kInputRightUp) != 0) in->rightHeld = false;
  if ((action & lw::kInputLeftDown) != 0) {
    if ((event.modifiers & lw::kInputCtrl) != 0) {
      // Makes every handle active, so that the following moves drag the whole grid.
      lw::ActivateAllHandles(in->handles, 1);
      return selected != count ? kMarkerRedraw : 0;
    }
    if (selected != 1) {
      SelectOnly(*in, Nearest(*in, x, y), true);
      return kMarkerRedraw;
    }
    // With one handle selected, that one is grabbed even if another is nearer; hovering normally
    // has made it the nearest already.
    lw::ActivateHandle(in->handles, static_cast<uint32_t>(selectedIndex), 1);
    if ((event.modifiers & lw::kInputShift) == 0) return 0;
    lw::SLWGridEntry& e = in->grid->points.data[selectedIndex];
    PixelToMarker(*in, x, y, &e.Position.X, &e.Position.Y);
    // The position was just computed from this very pixel, so the handle can be centred on it
    // directly.
    lw::CenterHandle(&in->handles->handles.data[selectedIndex], x, y);
    return kMarkerRedraw;
  }
  // Releasing the button ends a drag: whichever branch is taken, the handle that stays selected is
  // no longer active.
  if ((action & lw::kInputLeftUp) != 0) {
    const int32_t nearest = Nearest(*in, x, y);
    if (selected != 1) {
      SelectOnly(*in, nearest, false);
      return kMarkerRedraw;
    }
    if (nearest != selectedIndex) {
      lw::ClearHandleState(in->handles, static_cast<uint32_t>(selectedIndex));
      lw::SelectHandle(in->handles, static_cast<uint32_t>(nearest), 0, 0);
      return kMarkerRedraw;
    }
    lw::DeactivateHandle(in->handles, static_cast<uint32_t>(selectedIndex));
    return 0;
  }
  if ((action & (kWheelIn | kWheelOut)) != 0) {
    // viewKeys is tested first because it also covers a null view. If both wheel flags are set,
    // zooming in wins.
    if (!viewKeys || !ZoomMarkerView(Rect(in->view), (action & kWheelIn) != 0)) return 0;
    PlaceAllHandles(*in);
    return kMarkerViewChanged | kMarkerRedraw;
  }
  if ((action & lw::kInputMouseMove) == 0) return 0;
  // Relies on HandleMarkerInput storing the new pointer position only after this function has
  // returned.
  const int32_t dx = x - in->lastX, dy = y - in->lastY;
  // A single active handle that is also the only one goes to the next branch instead.
  if (active == count && count > 1) {
    for (int32_t i = 0; i < count; ++i) {
      lw::SLWGridEntry& e = in->grid->points.data[i];
      e.Position.X += static_cast<float>(dx) * sx;
      // Pixel y grows downwards and marker y upwards, hence the minus.
      e.Position.Y -= static_cast<float>(dy) * sy;
    }
    PlaceAllHandles(*in);
    return kMarkerRedraw;
  }
  if (active == 1) {
    lw::SLWGridEntry& e = in->grid->points.data[activeIndex];
    e.Position.X += static_cast<float>(dx) * sx;
    e.Position.Y -= static_cast<float>(dy) * sy;
    // The pointer moved by whole pixels, so shifting the handle by the same amount keeps it under
    // the pointer without rounding.
    lw::OffsetHandle(&in->handles->handles.data[activeIndex], dx, dy);
    return kMarkerRedraw;
  }
  if (in->rightHeld) {
    if (!viewKeys) return 0;
    float* rect = Rect(in->view);
    // The rectangle moves against the pointer so that the picture follows it: 80 pixels to the
    // right in an unzoomed 800-pixel view shift both edges by -0.1. Moving opposite edges equally
    // keeps the zoom.
    rect[0] -= static_cast<float>(dx) * sx;
    rect[1] -= static_cast<float>(dx) * sx;
    rect[2] += static_cast<float>(dy) * sy;
    rect[3] += static_cast<float>(dy) * sy;
    PlaceAllHandles(*in);
    return kMarkerViewChanged | kMarkerRedraw;
  }
  // Hover: the nearest handle becomes the selected one.
  if (selected > 1) return 0;
  const int32_t nearest = Nearest(*in, x, y);
  // Staying near the same handle returns 0, which spares a redraw on each mouse move.
  if (nearest < 0 || nearest == selectedIndex) return 0;
  SelectOnly(*in, nearest, false);
  return kMarkerRedraw;
}

uint32_t KeyEvent(const lw::SLWInputEvent& event, SLWMarkerInput* in) {
  // Keys are ignored while a handle is active, so they cannot interfere with a drag.
  if (lw::CountActiveHandles(in->handles) != 0) return 0;
  const int32_t key = event.keyCode;
  const bool shift = (event.modifiers & lw::kInputShift) != 0;
  const bool ctrl = (event.modifiers & lw::kInputCtrl) != 0;
  const bool viewKeys = in->view != nullptr && in->view->iPlaneFlag == 0;
  const int32_t count = in->handles->handles.count;
  int32_t selectedIndex = -1;
  const int32_t selected = lw::CountSelectedHandles(in->handles, &selectedIndex);
  const bool arrow = key >= kKeyLeft && key <= kKeyDown;
  if (key == kKeyTab) {
    // Also guards the remainder below against a zero count.
    if (count == 0) return 0;
    // With nothing selected, Tab starts at -1 and reaches handle 0, while Shift+Tab starts at 0
    // and reaches the last one. Stepping back adds count - 1 to avoid a negative remainder: with 5
    // handles, 0 goes to 4.
    const int32_t from = selected == 0 ? (shift ? 0 : -1) : selectedIndex;
    const int32_t next = (from + (shift ? count - 1 : 1)) % count;
    if (selectedIndex >= 0) lw::ClearHandleState(in->handles, static_cast<uint32_t>(selectedIndex));
    lw::SelectHandle(in->handles, static_cast<uint32_t>(next), 0, 0);
    return kMarkerRedraw;
  }
  if (arrow && !ctrl) {
    if (selected != 1) return 0;
    float sx = 0, sy = 0;
    PixelScale(*in, &sx, &sy);
    // Steps in view pixels, scaled below by the zoom, so the same key moves a marker more finely
    // when zoomed in.
    const float pixels = shift ? 2.0f : 0.25f;
    const float dx = key == kKeyLeft ? -pixels : key == kKeyRight ? pixels : 0.0f;
    const float dy = key == kKeyUp ? pixels : key == kKeyDown ? -pixels : 0.0f;
    MovePoint(*in, selectedIndex, dx * sx, dy * sy);
    return kMarkerRedraw;
  }
  if (!viewKeys) return 0;
  float* rect = Rect(in->view);
  bool changed = false;
  if (arrow) {
    // Arrows get here only with Ctrl held. The rectangle moves opposite to the arrow, so the
    // picture itself moves the way the arrow points.
    const float horizontal = key == kKeyLeft ? kViewKeyStep : key == kKeyRight ? -kViewKeyStep : 0;
    const float vertical = key == kKeyUp ? -kViewKeyStep : key == kKeyDown ? kViewKeyStep : 0;
    rect[0] += horizontal;
    rect[1] += horizontal;
    rect[2] += vertical;
    rect[3] += vertical;
    changed = true;
  } else if (key == kKeyPlusPad || key == kKeyPlus || key == kKeyMinusPad || key == kKeyMinus) {
    changed = ZoomMarkerView(rect, key == kKeyPlusPad || key == kKeyPlus);
  } else if (key == kKeyR) {
    ResetView(rect);
    changed = true;
  }
  if (!changed) return 0;
  PlaceAllHandles(*in);
  return kMarkerViewChanged | kMarkerRedraw;
}

}  // namespace

bool ZoomMarkerView(float* rect, bool in) {
  const float width = rect[1] - rect[0], height = rect[3] - rect[2];
  if (in) {
    // Each edge moves by step, so a side shrinks by twice that, and the shorter side stops at
    // about 0.05. A side of 1 becomes 0.95; one of 0.08 leaves s = 0.03, a step of 0.015 and a
    // side of 0.05.
    const float s = std::min(width, height) - 0.05f;
    const float step = s < 0.05f ? s / 2.0f : 0.025f;
    if (!(step > kTiny)) return false;
    rect[0] += step;
    rect[1] -= step;
    rect[2] += step;
    rect[3] -= step;
    return true;
  }
  const float s = std::max(width, height);
  // The last step is cut so that the longer side ends at 1: from 0.98 each edge moves by 0.01.
  const float step = s + 0.05f > 1.0f ? (1.0f - s) / 2.0f : 0.025f;
  if (!(step > kTiny)) {
    // Already fully zoomed out, so the view is centred on the whole image again, undoing any
    // panning; this counts as a change.
    ResetView(rect);
    return true;
  }
  rect[0] -= step;
  rect[1] += step;
  rect[2] -= step;
  rect[3] += step;
  return true;
}

uint32_t HandleMarkerInput(const lw::SLWInputEvent& event, SLWMarkerInput* in) {
  // The view size is a divisor in the pixel conversions, and each handle needs a grid point at its
  // index. A null view is allowed and only rules out view changes.
  if (in == nullptr || in->grid == nullptr || in->handles == nullptr || in->viewWidth <= 0 ||
      in->viewHeight <= 0 || in->handles->handles.count > in->grid->points.count) {
    return 0;
  }
  // The low and high halves are read as signed 16-bit numbers, so a pointer left of or above the
  // view gives negative coordinates: 0xFFFF is -1.
  const int32_t x = static_cast<int16_t>(event.position & 0xFFFF);
  const int32_t y = static_cast<int16_t>((event.position >> 16) & 0xFFFF);
  uint32_t changed = 0;
  if ((event.focus & lw::kInputFocusLost) != 0) {
    if (lw::CountSelectedHandles(in->handles) > 0) {
      lw::ClearHandleStates(in->handles);
      changed |= kMarkerRedraw;
    }
  } else if ((event.focus & lw::kInputFocusGained) != 0) {
    // Keyboard users get a starting point: the first handle is selected unless a selection exists
    // already.
    if (lw::CountSelectedHandles(in->handles) == 0 &&
        lw::SelectHandle(in->handles, 0, 0, 0) == 1) {
      changed |= kMarkerRedraw;
    }
  }
  // A nonzero repeat count marks a key event and takes precedence over pointer actions in the same
  // event.
  if (event.repeatCount != 0) {
    changed |= KeyEvent(event, in);
  } else if ((event.action & lw::kInputPointerActions) != 0 ||
             (event.action & (kWheelIn | kWheelOut)) != 0) {
    changed |= PointerEvent(event, in, x, y);
  }
  // Stored last, since a move is measured from the previous position.
  if ((event.action & lw::kInputPointerActions) != 0) {
    in->lastX = x;
    in->lastY = y;
  }
  return changed;
}

}  // namespace LWRunTimeEnvironement
