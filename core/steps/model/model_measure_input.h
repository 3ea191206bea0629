#pragma once
// The user's input to the 3D-model measurement's marker handles: one cross-shaped handle per
// marker over the camera view, dragged, clicked, hovered and nudged with the keys onto the
// markers the camera image shows, and the view's zoom rectangle (zoom with the wheel and the
// "+" and "-" keys, pan with the right button or Ctrl and the arrow keys, reset with R).
//
// Marker positions are normalised image positions (x to the right, y up, the view's unit square
// centred on 0); the zoom rectangle is the view parameter block's plane rectangle (left, right,
// bottom, top). A position inside the rectangle (left L, top T, width W, height H) of a view w x
// h pixels is at pixel ((x - L) w / W, (T - y) h / H).
#include <cstdint>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/runtime/display/display_window.h"
#include "core/runtime/display/view_params.h"

namespace LWRunTimeEnvironement {

// What an input event changed.
inline constexpr uint32_t kMarkerRedraw = 1;       // the handles or the markers moved
inline constexpr uint32_t kMarkerViewChanged = 2;  // the zoom rectangle changed

// The state the input works on; the caller owns the grid, the handles and the view block.
struct SLWMarkerInput {
  lw::SLWWarpGrid* grid = nullptr;        // one point per marker (Position x, y)
  lw::SLWHandleSet* handles = nullptr;    // one handle per point, in the points' order
  lw::SLWDxRenderState* view = nullptr;   // the view parameter block (its plane rectangle)
  int32_t viewWidth = 0;                  // the view's size in pixels
  int32_t viewHeight = 0;
  int32_t lastX = 0;                      // the last cursor position of a pointer event
  int32_t lastY = 0;
  bool rightHeld = false;                 // the right button is down (pan)
};

// Applies one event: the handles' selection and activation, the markers' positions, the zoom
// rectangle, as the measurement's handles follow the user. Returns the kMarker... bits of what
// changed (0 for an event that changes nothing, or without grid, handles or view size).
uint32_t HandleMarkerInput(const lw::SLWInputEvent& event, SLWMarkerInput* input);

// The zoom steps of the keys and the wheel on a plane rectangle {left, right, bottom, top}: in
// shrinks every side by 0.025 (by half of what is left above 0.05 once the smaller side is below
// 0.1), out grows every side by 0.025 and resets the rectangle once a side would pass 1. True
// when the rectangle changed.
bool ZoomMarkerView(float* rect, bool in);

}  // namespace LWRunTimeEnvironement
