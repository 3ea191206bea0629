#pragma once
// Owners of the Cairo and Pango objects that draw text into pictures, and one text layout laid
// over a 32-bit picture (blue in the low byte, rows of stride bytes, top-down).
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>

namespace lw {

struct CairoSurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GObjectFree {
  void operator()(void* o) const { g_object_unref(o); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* f) const { pango_font_description_free(f); }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceFree>;
using CairoPtr = std::unique_ptr<cairo_t, CairoFree>;
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectFree>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// A Cairo surface and context over the picture and a Pango layout on them, with a font map of
// its own, so that the fonts it loads go with it.
struct PictureTextLayout {
  CairoSurfacePtr surface;
  CairoPtr cr;
  GObjectPtr<PangoFontMap> map;
  GObjectPtr<PangoContext> context;
  GObjectPtr<PangoLayout> layout;

  // False when the surface or the font map cannot be made (nothing is drawn then).
  bool Open(uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    surface.reset(
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
    cr.reset(cairo_create(surface.get()));
    map.reset(pango_cairo_font_map_new());
    if (map == nullptr) return false;
    context.reset(pango_font_map_create_context(map.get()));
    pango_cairo_update_context(cr.get(), context.get());
    layout.reset(pango_layout_new(context.get()));
    return true;
  }
};

}  // namespace lw
