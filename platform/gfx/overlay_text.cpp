/*
 * Turns strings into sprites: Pango lays a text out, Cairo renders its coverage into an 8-bit
 * image, Place uploads that into a shared atlas texture and Draw hands a clipped quad of it to the
 * batch. Measure stops after the layout and makes no GL call. Texts are looked up by format, wrap
 * width and string, so a repeated one skips layout and rendering. One Pango layout serves all
 * calls, which is why LayOut sets every format-dependent property each time.
 */
#include "platform/gfx/overlay_text.h"

#include <cairo.h>
#include <epoxy/gl.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <vector>

#include "platform/gfx/overlay_batch.h"

namespace lwos::gfx {

// The font map, context and one layout reused for every text of the font.
struct OverlayText::Layout {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // Released in the reverse order of creation; the null checks cover an EnsureLayout that stopped
  // halfway.
  ~Layout() {
    if (layout != nullptr) g_object_unref(layout);
    if (context != nullptr) g_object_unref(context);
    if (map != nullptr) g_object_unref(map);
  }
};

namespace {

// Lays text out in layout by the format; false when it cannot.
bool LayOut(PangoLayout* layout, const char* utf8, uint32_t format, int32_t wrapWidth) {
  if (layout == nullptr || utf8 == nullptr || *utf8 == '\0') return false;
  // A string with a broken UTF-8 sequence is refused whole, before it reaches Pango.
  if (!g_utf8_validate(utf8, -1, nullptr)) return false;
  const bool wrap = (format & kTextWordBreak) != 0 && wrapWidth > 0;
  // Pango measures in 1/1024 pixel, so a wrap width of 200 is passed as 204800; -1 means no
  // wrapping.
  pango_layout_set_width(layout, wrap ? wrapWidth * PANGO_SCALE : -1);
  // Breaks inside a word only when that word alone is wider than the line.
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  // Without a wrap width this centres the lines against the longest one only; Draw then centres
  // the whole text in its box.
  pango_layout_set_alignment(layout,
                             (format & kTextCenter) != 0 ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  pango_layout_set_single_paragraph_mode(layout, (format & kTextSingleLine) != 0);
  pango_layout_set_text(layout, utf8, -1);
  return true;
}

void Extent(PangoLayout* layout, int32_t* width, int32_t* height) {
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  *width = std::max(0, logical.x + logical.width);
  *height = std::max(0, logical.y + logical.height);
}

}  // namespace

OverlayText::OverlayText(const OverlayFontDesc& font) : font_(font) {}

// The font map and layout are made with the first text: an output that never shows one never
// loads the font configuration.
PangoLayout* OverlayText::EnsureLayout() {
  if (layout_) return layout_->layout;
  // Set before the steps that can fail, so a failed attempt is remembered: later calls return the
  // null layout without trying again.
  layout_ = std::make_unique<Layout>();
  layout_->map = pango_cairo_font_map_new();
  if (layout_->map == nullptr) return nullptr;
  layout_->context = pango_font_map_create_context(layout_->map);
  if (layout_->context == nullptr) return nullptr;
  // Grey-scale antialiasing: the atlas holds coverage only.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(layout_->context, options);
  cairo_font_options_destroy(options);
  layout_->layout = pango_layout_new(layout_->context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font_.family.empty() ? "Sans" : font_.family.c_str());
  pango_font_description_set_weight(desc,
                                    static_cast<PangoWeight>(std::clamp(font_.weight, 100, 1000)));
  pango_font_description_set_style(desc, font_.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units, not points, so pixelHeight 22 does not depend on the
  // screen's resolution setting.
  pango_font_description_set_absolute_size(desc, std::max(1, font_.pixelHeight) * PANGO_SCALE);
  pango_layout_set_font_description(layout_->layout, desc);
  pango_font_description_free(desc);
  return layout_->layout;
}

OverlayText::~OverlayText() = default;

bool OverlayText::Measure(const char* utf8, uint32_t format, int32_t wrapWidth, int32_t* width,
                          int32_t* height) {
  if (width == nullptr || height == nullptr) return false;
  *width = *height = 0;
  PangoLayout* layout = EnsureLayout();
  if (!LayOut(layout, utf8, format, wrapWidth)) return false;
  Extent(layout, width, height);
  return true;
}

// Forgets the places only; the old pixels stay in the texture until overwritten. Pointers that
// Place returned are invalid after this.
void OverlayText::ResetAtlas() {
  entries_.clear();
  shelfX_ = shelfY_ = shelfHeight_ = 0;
}

void OverlayText::Release() {
  if (atlas_ != 0) glDeleteTextures(1, &atlas_);
  atlas_ = 0;
  ResetAtlas();
}

// The returned pointer holds until the next ResetAtlas, as an unordered_map keeps its elements in
// place when it grows.
const OverlayText::Entry* OverlayText::Place(OverlayBatch* batch, const std::string& key,
                                             const char* utf8, uint32_t format, int32_t wrapWidth) {
  if (auto found = entries_.find(key); found != entries_.end()) return &found->second;
  PangoLayout* layout = EnsureLayout();
  if (!LayOut(layout, utf8, format, wrapWidth)) return nullptr;
  int32_t width = 0, height = 0;
  Extent(layout, &width, &height);
  // A wrapped text takes the full wrap width, so the position of centred lines within the box is
  // part of the image and Draw need not shift it.
  if ((format & kTextWordBreak) != 0 && wrapWidth > 0) width = std::max(width, wrapWidth);
  // Cut to the atlas size, so that any entry fits once the atlas is empty and one reset is enough.
  width = std::min(width, kAtlasSize);
  height = std::min(height, kAtlasSize);
  if (width <= 0 || height <= 0) return nullptr;
  if (atlas_ == 0) {
    glGenTextures(1, &atlas_);
    glBindTexture(GL_TEXTURE_2D, atlas_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 nullptr);
    ResetAtlas();
  }
  // Shelves from the top: a text that fits no more starts the atlas over; what the batch holds
  // of the old texts is drawn first.
  if (shelfX_ + width > kAtlasSize) {
    shelfX_ = 0;
    shelfY_ += shelfHeight_;
    shelfHeight_ = 0;
  }
  if (shelfY_ + height > kAtlasSize) {
    // Waiting quads point at places whose pixels are about to be replaced, so they are drawn while
    // the old texts are still there.
    if (batch != nullptr) batch->Flush();
    ResetAtlas();
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  // Cairo must finish its pending drawing before the image bytes are read directly.
  cairo_surface_flush(surface);
  const Entry entry{shelfX_, shelfY_, width, height};
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Cairo pads its rows: an image 13 wide has a stride of 16. At one byte per pixel the stride in
  // bytes is also the row length in pixels.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, cairo_image_surface_get_stride(surface));
  glTexSubImage2D(GL_TEXTURE_2D, 0, entry.x, entry.y, width, height, GL_RED, GL_UNSIGNED_BYTE,
                  cairo_image_surface_get_data(surface));
  // GL's default unpack values are set here, not values saved beforehand.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  cairo_surface_destroy(surface);
  shelfX_ += width;
  shelfHeight_ = std::max(shelfHeight_, height);
  return &entries_.emplace(key, entry).first->second;
}

bool OverlayText::Draw(OverlayBatch* batch, const char* utf8, const int32_t rect[4],
                       uint32_t format, uint32_t argb) {
  if (batch == nullptr || rect == nullptr || utf8 == nullptr || *utf8 == '\0') return false;
  const int32_t boxWidth = rect[2] - rect[0], boxHeight = rect[3] - rect[1];
  if (boxWidth <= 0 || boxHeight <= 0) return false;
  const int32_t wrapWidth = (format & kTextWordBreak) != 0 ? boxWidth : 0;
  // Centred and wrapped in a box 200 wide, "Hello" has the key "17:200:Hello". The colour is left
  // out, since the atlas holds coverage and argb is applied by the sprite.
  std::string key = std::to_string(format) + ':' + std::to_string(wrapWidth) + ':' + utf8;
  const Entry* entry = Place(batch, key, utf8, format, wrapWidth);
  if (entry == nullptr) return false;
  int32_t x = rect[0];
  // An entry wider than the box gets a negative shift and loses the same amount on both sides,
  // give or take a pixel.
  if ((format & kTextCenter) != 0 && wrapWidth == 0) x += (boxWidth - entry->width) / 2;
  // Clipped to the box: the part of the entry inside it.
  const int32_t left = std::max(x, rect[0]), right = std::min(x + entry->width, rect[2]);
  const int32_t bottom = std::min(rect[1] + entry->height, rect[3]);
  if (right <= left || bottom <= rect[1]) return false;
  const auto size = static_cast<float>(kAtlasSize);
  // Entry at atlas x 100, 140 wide, in a box from 0 to 100: x is -20, left 0 and right 100, so the
  // quad samples atlas columns 120 to 220.
  const float u0 = static_cast<float>(entry->x + left - x) / size;
  const float u1 = static_cast<float>(entry->x + right - x) / size;
  const float v0 = static_cast<float>(entry->y) / size;
  const float v1 = static_cast<float>(entry->y + bottom - rect[1]) / size;
  batch->Sprite(atlas_, static_cast<float>(left), static_cast<float>(rect[1]),
                static_cast<float>(right - left), static_cast<float>(bottom - rect[1]), u0, v0, u1,
                v1, argb, true);
  return true;
}

}  // namespace lwos::gfx
