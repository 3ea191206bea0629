#pragma once
// The caption a screenshot carries: one text repeated in rows and columns across the picture,
// in a light red, so that a shared screenshot shows where it came from.
#include <cstdint>

namespace lw {

// Draws the UTF-8 caption onto a 32-bit picture (blue in the low byte of each pixel, rows of
// stride bytes, top-down): font "Arial" of min(width, height) / 7 pixels, colour red 255, green
// 100, blue 100, on a transparent background, in (area height / text height) / 4 rows and at
// least one column. An empty caption or picture draws nothing. False when the text cannot be
// laid out (nothing drawn).
bool DrawScreenshotCaption(uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           const char* caption);

}  // namespace lw
