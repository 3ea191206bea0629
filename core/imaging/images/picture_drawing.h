#pragma once
// Drawing into a window's off-screen picture (what a memory device context holds on the
// desktop this was made for): an image fitted into a rectangle with a white frame, filled
// rectangles and one line of text.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// A 32-bit picture: top-down rows of stride bytes, one pixel a word with blue in the low byte
// and 0 in the high byte.
struct SLWPicture {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// How an image is stretched: the nearest pixel, or averaged (linear filtering).
inline constexpr int32_t kStretchColorOnColor = 3;
inline constexpr int32_t kStretchHalftone = 4;

// Fills the part of rect {x, y, width, height} inside the picture with colour 0x00RRGGBB.
void FillPictureRect(SLWPicture* picture, const int32_t* rect, uint32_t colour);

// Draws the plane (laid out as desc says) fitted into {x, y, width, height} keeping its aspect
// ratio and centred (FitRectToAspect), with a one-pixel white frame on the fitted rectangle's
// edge; only the part inside the picture is written. 0 without picture, for a plane that is not
// valid or does not hold the image, a pixel format that cannot be shown or a rectangle smaller
// than one pixel; else 1.
int DrawImageToDC(const SLWImageDesc* desc, SLWPicture* dc, const SLWImageBuffer* plane, int32_t x,
                  int32_t y, int32_t width, int32_t height,
                  int32_t stretchMode = kStretchColorOnColor);

// Draws one line of UTF-8 text with its top left at (x, y), on a transparent background, in
// colour 0x00RRGGBB (the window font: sans, 13 pixels). False when it cannot be laid out.
bool DrawPictureText(SLWPicture* picture, int32_t x, int32_t y, const char* text, uint32_t colour);

}  // namespace lw
