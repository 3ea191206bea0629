// The caption tiling of screenshots, drawn with Pango on a Cairo surface laid over the picture.
#include "core/imaging/images/screenshot_caption.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/imaging/images/cairo_text.h"

namespace lw {
namespace {

// One text cell of the tiling: left, top, right, bottom.
struct Cell {
  int32_t left, top, right, bottom;
};

void DrawCentred(cairo_t* cr, PangoLayout* layout, const Cell& cell, int32_t textWidth,
                 int32_t textHeight) {
  const double x = cell.left + ((cell.right - cell.left) - textWidth) / 2.0;
  const double y = cell.top + ((cell.bottom - cell.top) - textHeight) / 2.0;
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
}

}  // namespace

bool DrawScreenshotCaption(uint8_t* pixels, int32_t width, int32_t height, int32_t stride,
                           const char* caption) {
  if (pixels == nullptr || caption == nullptr || caption[0] == '\0' || width < 1 || height < 1) {
    return true;
  }
  PictureTextLayout t;
  if (!t.Open(pixels, width, height, stride)) return false;
  cairo_t* cr = t.cr.get();
  PangoLayout* layout = t.layout.get();
  const int32_t fontHeight = std::min(width, height) / 7;
  FontDescriptionPtr font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Arial");
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(500));
  pango_font_description_set_absolute_size(font.get(), std::max(1, fontHeight) * PANGO_SCALE);
  pango_layout_set_font_description(layout, font.get());
  pango_layout_set_text(layout, caption, -1);
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  if (textWidth < 1 || textHeight < 1) {
    // The measure failed: the font height and five eighths of it per character.
    textHeight = std::max(1, fontHeight);
    textWidth = static_cast<int>(std::strlen(caption)) * textHeight * 5 / 8;
  }
  const int32_t rows = (height / textHeight) / 4;
  const int32_t columns = std::max(1, ((width - textHeight) / (textWidth + textHeight)) / 4);
  const int32_t x0 = (textHeight + width - (textWidth + textHeight) * columns) / 2;
  cairo_set_source_rgb(cr, 1.0, 100.0 / 255.0, 100.0 / 255.0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t i = 0; i < columns; ++i) {
      const Cell cell{x0 + i * (x0 + textWidth), (2 * r + 1) * textHeight,
                      (i + 1) * (x0 + textWidth), (2 * r + 2) * textHeight};
      DrawCentred(cr, layout, cell, textWidth, textHeight);
    }
  }
  cairo_surface_flush(t.surface.get());
  return true;
}

}  // namespace lw
