#pragma once
// The X server's screen as a picture: the area its monitors cover and the root window's pixels
// within a rectangle, read through shared memory where the server offers it.
#include <cstdint>
#include <vector>

#include "platform/os/types.h"

namespace lwos::display {

// The union of the X server's monitors ($DISPLAY); the root window's extent when it lists none.
// False without an X server.
bool ScreenMonitorUnion(RECT* out);

// The root window's pixels inside area (clipped to the root window), top-down, one 32-bit pixel
// per element (blue in the low byte, the top byte 0xFF); width and height receive the clipped
// size. False without an X server, for an area outside the screen or when the read fails.
bool CaptureScreenArea(const RECT& area, std::vector<uint32_t>* pixels, int32_t* width,
                       int32_t* height);

}  // namespace lwos::display
