// The notification picture of the progress display, drawn with Pango on a Cairo surface (the
// text) and directly into the plane (logo and bar outline).
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/imaging/images/cairo_text.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/images/resource_pictures.h"

namespace lw {
namespace {

using SurfaceFree = CairoSurfaceFree;
using ContextFree = CairoFree;
using LayoutFree = GObjectFree;
using FontFree = FontDescriptionFree;
using ObjectFree = GObjectFree;

// A font map of the call's own, so that the fonts it loads go with it rather than stay in the
// thread's default map.
std::unique_ptr<PangoFontMap, ObjectFree> NewFontMap() {
  // Nothing is cached between calls, so measuring and drawing a text each load the font again.
  return std::unique_ptr<PangoFontMap, ObjectFree>(pango_cairo_font_map_new());
}

// The text laid out word-broken and centred within width, at fontHeight pixels.
std::unique_ptr<PangoLayout, LayoutFree> LayOut(PangoFontMap* map, cairo_t* cr, const char* text,
                                                int32_t width, int32_t fontHeight) {
  if (map == nullptr) return nullptr;
  std::unique_ptr<PangoContext, ObjectFree> context(pango_font_map_create_context(map));
  if (context == nullptr) return nullptr;
  // Takes over the font options, resolution and transformation of the Cairo context, so the layout
  // matches the surface it is drawn on.
  pango_cairo_update_context(cr, context.get());
  std::unique_ptr<PangoLayout, LayoutFree> layout(pango_layout_new(context.get()));
  if (layout == nullptr) return nullptr;
  std::unique_ptr<PangoFontDescription, FontFree> font(pango_font_description_new());
  pango_font_description_set_family(font.get(), "Verdana");
  pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(600));
  // An absolute size is in device units, here pixels, and does not depend on the resolution. A
  // picture lower than 40 pixels gives a font height of 0, which is raised to 1.
  pango_font_description_set_absolute_size(font.get(), std::max(1, fontHeight) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  // Pango counts in units of 1 / PANGO_SCALE pixel. This width is both the wrapping limit and the
  // span in which the lines are centred.
  pango_layout_set_width(layout.get(), width * PANGO_SCALE);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD);
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  pango_layout_set_text(layout.get(), text, -1);
  return layout;
}

// Nearest-pixel stretch of the BGR logo into (x0, y0, w, h) of the plane.
void DrawLogo(const SLWImageDesc& d, SLWImageBuffer* plane, const SLWImageDesc& logo,
              const uint8_t* pixels, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  // Three bytes are copied per pixel, so a logo with fewer channels draws nothing.
  if (logo.Width < 1 || logo.Height < 1 || logo.ChnPerPx < 3) return;
  // Only the right and bottom edges are clipped; x0 and y0 must not be negative, which the caller
  // ensures by clamping them.
  for (int32_t y = 0; y < h && y0 + y < d.Height; ++y) {
    // Integer scaling picks the source row and stays below logo.Height because y < h: with 215
    // rows shrunk to 124, row 123 reads source row 213.
    const uint8_t* row = pixels + int64_t{logo.BytPerLn} * (int64_t{y} * logo.Height / h);
    uint8_t* out = plane->rows[y0 + y];
    for (int32_t x = 0; x < w && x0 + x < d.Width; ++x) {
      const uint8_t* p = row + int64_t{logo.ChnPerPx} * (int64_t{x} * logo.Width / w);
      std::memcpy(out + 3 * int64_t{x0 + x}, p, 3);
    }
  }
}

// A one-pixel outline of the rectangle in the colour word 0x00BBGGRR.
void DrawFrame(const SLWImageDesc& d, SLWImageBuffer* plane, const int32_t* rc, uint32_t colour) {
  const uint8_t bgr[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                          static_cast<uint8_t>(colour)};
  // Right and bottom are inclusive: x = 290 with width 420 ends at 709.
  const int32_t right = rc[0] + rc[2] - 1, bottom = rc[1] + rc[3] - 1;
  // Clips pixel by pixel, so a rectangle reaching outside the picture is drawn as far as it fits.
  const auto put = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < d.Width && y < d.Height) {
      std::memcpy(plane->rows[y] + 3 * int64_t{x}, bgr, 3);
    }
  };
  if (rc[2] < 1 || rc[3] < 1) return;
  for (int32_t x = rc[0]; x <= right; ++x) put(x, rc[1]), put(x, bottom);
  for (int32_t y = rc[1]; y <= bottom; ++y) put(rc[0], y), put(right, y);
}

// Draws the text in the frame colour over the black plane at (left, top).
bool DrawText(const SLWImageDesc& d, SLWImageBuffer* plane, const char* text, int32_t left,
              int32_t top, int32_t textWidth, int32_t fontHeight, uint32_t colour) {
  // Cairo's RGB24 still takes 4 bytes per pixel, hence the two different pixel steps in the copy
  // below.
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.Width, d.Height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_paint(cr.get());
  const auto map = NewFontMap();
  auto layout = LayOut(map.get(), cr.get(), text, std::max(1, textWidth), fontHeight);
  if (layout == nullptr) return false;
  // The colour word has red in its low byte, while Cairo takes red first, each from 0 to 1.
  cairo_set_source_rgb(cr.get(), (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
  cairo_move_to(cr.get(), left, top);
  pango_cairo_show_layout(cr.get(), layout.get());
  // Pending drawing must reach the surface's memory before its bytes are read directly.
  cairo_surface_flush(surface.get());
  const uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int32_t y = 0; y < d.Height; ++y) {
    const uint8_t* in = data + int64_t{stride} * y;
    uint8_t* out = plane->rows[y];
    // On a little-endian machine a pixel lies in memory as blue, green, red, unused, so its first
    // three bytes are already BGR. The copy covers the whole plane and replaces whatever was drawn
    // there before.
    for (int32_t x = 0; x < d.Width; ++x) std::memcpy(out + 3 * int64_t{x}, in + 4 * int64_t{x}, 3);
  }
  return true;
}

// The text's width and height laid out in the picture's width.
bool MeasureText(const char* text, int32_t width, int32_t fontHeight, int32_t* tw, int32_t* th) {
  // Nothing is drawn here; the tiny surface only supplies the Cairo context that the layout needs.
  std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
  const auto map = NewFontMap();
  auto layout = LayOut(map.get(), cr.get(), text, width, fontHeight);
  if (layout == nullptr) return false;
  PangoRectangle logical;
  // The logical rectangle covers full line heights, not just the inked pixels, and its width is
  // that of the widest line, which may be less than the width laid out in.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  *tw = std::max(0, logical.width);
  *th = std::max(0, logical.height);
  return true;
}

}  // namespace

int RenderProgressNotifyImage(const char* text, SLWImage* image, SLWProgressState* state,
                              int32_t width, int32_t height) {
  if (image == nullptr || state == nullptr || width < 1 || height < 1) return 0;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, width, height, LW_PF_BGR24, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(image, &desc, 0) != 1) {
    return 0;
  }
  SLWImageBuffer* plane = SLWImage::GetPlane(image, 0);
  if (plane == nullptr) return 0;
  // Gives the black background on which the logo and the outline are placed; without a text
  // nothing else clears the plane.
  std::memset(plane->data, 0, plane->size);
  const SLWImageDesc* logo = nullptr;
  const uint8_t* pixels = nullptr;
  float scale = 0.5f;
  int32_t gap = 25, inset = 40;
  LoadProgressNotifyLogo(&logo, &scale, &pixels, &gap, &inset);
  uint32_t frameColour = 0;
  GetProgressBarColors(&frameColour, nullptr);

  const int32_t lw = std::max(0, static_cast<int32_t>(width * scale));
  // Keeps the logo's proportions; a logo without width gets height 0 instead of a division by
  // zero.
  const int32_t lh =
      logo->Width > 0 ? std::max(0, static_cast<int32_t>(int64_t{logo->Height} * lw / logo->Width))
                      : 0;
  const int32_t bh = static_cast<int32_t>(height / 50.0);
  const int32_t fontHeight = static_cast<int32_t>(height / 40.0);
  int32_t y0 = 0;
  // Cleared so that a picture without a text does not keep the text rectangle of an earlier one.
  state->rcText = {};
  state->bText = 0;
  if (text != nullptr) {
    int32_t tw = 0, th = 0;
    if (!MeasureText(text, width, fontHeight, &tw, &th)) return 0;
    // Logo, gap, bar, 15 pixels and text are centred vertically as one block; a block taller than
    // the picture starts at the top.
    y0 = std::max(0, (height - lh - bh - th - gap - 15) >> 1);
    const int32_t left = std::max(0, (width - tw) / 2);
    const int32_t top = y0 + lh + bh + gap + 15;
    // Has to come before the logo and the outline, since it overwrites the whole plane. It lays
    // the text out again in the measured width tw, and left centres that block in the picture.
    if (!DrawText(image->desc, plane, text, left, top, tw, fontHeight, frameColour)) return 0;
    state->rcText = {left, top, tw, th};
    state->bText = 1;
  } else {
    y0 = std::max(0, (height - lh - bh - gap) / 2);
  }
  const int32_t x0 = std::max(0, (width - lw) / 2);
  DrawLogo(image->desc, plane, *logo, pixels, x0, y0, lw, lh);
  const int32_t logoRect[4] = {x0, y0, lw, lh};
  std::copy(logoRect, logoRect + 4, state->rcLogo);
  state->bLogo = 1;
  // A logo narrower than twice the inset makes the width negative; DrawFrame then draws nothing
  // and FillBar finds no inner pixels.
  const int32_t bar[4] = {x0 + inset, y0 + lh + gap, lw - 2 * inset, bh};
  std::copy(bar, bar + 4, state->rcBar);
  state->bBar = 1;
  DrawFrame(image->desc, plane, state->rcBar, frameColour);
  // FillBar compares these with the image's size before it uses rcBar.
  state->width = width;
  state->height = height;
  return 1;
}

}  // namespace lw
