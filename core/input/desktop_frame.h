#pragma once
// One frame of the desktop grabber: the capture rectangle of the desktop copied into a 32-bit
// BGRA frame with the mouse cursor drawn in: the server's cursor picture, else the cursor file's,
// else a cross of a 2-pixel pen in RGB(220, 40, 60). A cursor that has not moved for more than
// 10 s is left out until it moves again.
#include <cstdint>

#include "core/input/cursor_file.h"
#include "platform/display/desktop_capture.h"

namespace lw {

inline constexpr uint32_t kCursorHideAfter = 10000;  // ms

// Where the cursor was last seen and whether it is drawn.
struct SLWCursorTracking {
  uint32_t lastMoveTick = 0;
  bool visible = false;
  int32_t lastX = INT32_MIN, lastY = INT32_MIN;

  // The position (relative to the capture origin) at tick now: true when it is drawn.
  bool Update(int32_t x, int32_t y, uint32_t now);
};

// Blends a straight-alpha BGRA picture into a BGRA frame with its hotspot at (x, y), clipped.
void DrawCursorPicture(uint8_t* frame, int32_t width, int32_t height, int32_t stride,
                       const uint8_t* bgra, int32_t pictureWidth, int32_t pictureHeight, int32_t x,
                       int32_t y);
// The cross that marks the position when there is no picture.
void DrawCursorCross(uint8_t* frame, int32_t width, int32_t height, int32_t stride, int32_t x,
                     int32_t y);

class SLWDesktopFrame {
 public:
  // Opens the copy of the capture rectangle (root coordinates); the cursor file may be null.
  bool Open(const char* displayName, int32_t x, int32_t y, int32_t width, int32_t height,
            const char* cursorFile);
  void Close() { capture_.Close(); }
  // Grabs the rectangle and draws the cursor at tick now: false when the copy failed.
  bool GrabFrame(uint32_t now);
  uint8_t* Pixels() { return capture_.Pixels(); }
  int32_t Stride() const { return capture_.Stride(); }
  lwos::display::DesktopCapture& Capture() { return capture_; }
  SLWCursorTracking tracking;
  // Leave the server's cursor picture out (as when the system gives none).
  bool ignoreServerCursor = false;

 private:
  lwos::display::DesktopCapture capture_;
  SLWCursorImage fileCursor_;
  lwos::display::CursorPicture picture_;
  int32_t x0_ = 0, y0_ = 0;
};

}  // namespace lw
