/*
 * Produces a desktop frame with the cursor drawn into it. GrabFrame copies the rectangle, turns
 * the pointer position into frame coordinates, asks the tracking whether the cursor is due, and
 * then paints one of three forms of it straight into the captured pixels. Open must come first,
 * since it sets the origin and loads the fallback cursor file.
 */
#include "core/input/desktop_frame.h"

#include <algorithm>

namespace lw {
namespace {

constexpr int32_t kCrossArm = 10;
constexpr uint8_t kPen[4] = {60, 40, 220, 255};  // RGB(220, 40, 60) as BGRA

// The right and bottom edges are exclusive. Clipping may leave an empty range, in which case
// nothing is written.
void Fill(uint8_t* frame, int32_t width, int32_t height, int32_t stride, int32_t x0, int32_t y0,
          int32_t x1, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) std::copy_n(kPen, 4, frame + y * stride + x * 4);
  }
}

}  // namespace

// The starting position of INT32_MIN makes the first real position count as a move, so the cursor
// shows at once. The unsigned difference stays right when the tick counter wraps.
bool SLWCursorTracking::Update(int32_t x, int32_t y, uint32_t now) {
  if (x != lastX || y != lastY) {
    lastX = x;
    lastY = y;
    lastMoveTick = now;
    visible = true;
  } else if (now - lastMoveTick > kCursorHideAfter) {
    visible = false;
    lastMoveTick = now - kCursorHideAfter;
  }
  return visible;
}

void DrawCursorPicture(uint8_t* frame, int32_t width, int32_t height, int32_t stride,
                       const uint8_t* bgra, int32_t pictureWidth, int32_t pictureHeight, int32_t x,
                       int32_t y) {
  // These bounds are in picture coordinates: with x = -3 the first three columns are skipped, and
  // drawing starts at frame column 0.
  const int32_t left = std::max(0, -x), top = std::max(0, -y);
  const int32_t right = std::min(pictureWidth, width - x);
  const int32_t bottom = std::min(pictureHeight, height - y);
  for (int32_t row = top; row < bottom; ++row) {
    uint8_t* out = frame + (y + row) * stride + (x + left) * 4;
    const uint8_t* in = bgra + (row * pictureWidth + left) * 4;
    for (int32_t col = left; col < right; ++col, out += 4, in += 4) {
      const uint32_t a = in[3];
      for (int c = 0; c < 3; ++c) {
        // Adding 127 rounds to nearest: 255 at alpha 128 over 0 gives (32640 + 127) / 255 = 128.
        // The frame's own alpha byte is left as it was.
        out[c] = static_cast<uint8_t>((in[c] * a + out[c] * (255 - a) + 127) / 255);
      }
    }
  }
}

void DrawCursorCross(uint8_t* frame, int32_t width, int32_t height, int32_t stride, int32_t x,
                     int32_t y) {
  // A 2-pixel pen covers the line's row (column) and the one before it; a line leaves out its
  // end point.
  Fill(frame, width, height, stride, x - kCrossArm, y - 1, x + kCrossArm, y + 1);
  Fill(frame, width, height, stride, x - 1, y - kCrossArm, x + 1, y + kCrossArm);
}

bool SLWDesktopFrame::Open(const char* displayName, int32_t x, int32_t y, int32_t width,
                           int32_t height, const char* cursorFile) {
  x0_ = x;
  y0_ = y;
  tracking = SLWCursorTracking{};
  // An unreadable cursor file does not fail the open. The width of 0 later sends GrabFrame to the
  // cross.
  if (cursorFile == nullptr || ReadCursorFile(cursorFile, &fileCursor_) != 1) {
    fileCursor_ = SLWCursorImage{};
  }
  return capture_.Open(displayName, x, y, width, height);
}

bool SLWDesktopFrame::GrabFrame(uint32_t now) {
  int32_t x = 0, y = 0;
  bool hasPointer = false;
  if (!capture_.Grab(&x, &y, &hasPointer)) return false;
  if (!hasPointer) return true;
  // The pointer arrives in root coordinates, while the drawing works relative to the capture
  // origin.
  x -= x0_;
  y -= y0_;
  // A hidden cursor is still a good frame, hence true.
  if (!tracking.Update(x, y, now)) return true;
  uint8_t* frame = capture_.Pixels();
  const int32_t w = capture_.Width(), h = capture_.Height(), stride = capture_.Stride();
  if (!ignoreServerCursor && capture_.Cursor(&picture_)) {
    DrawCursorPicture(frame, w, h, stride, picture_.bgra.data(), picture_.width, picture_.height,
                      x - picture_.hotspotX, y - picture_.hotspotY);
  } else if (fileCursor_.width > 0) {
    DrawCursorPicture(frame, w, h, stride, fileCursor_.bgra.data(), fileCursor_.width,
                      fileCursor_.height, x - fileCursor_.hotspotX, y - fileCursor_.hotspotY);
  } else {
    DrawCursorCross(frame, w, h, stride, x, y);
  }
  return true;
}

}  // namespace lw
