#pragma once
// Overlay texts of the display outputs: Pango layouts of one font, measured ("calculate only") or
// drawn by Cairo into a texture atlas on the current GL context and put on the screen as sprites
// of an OverlayBatch. A drawn text stays in the atlas, so a text drawn again in the next frame
// costs one quad; when the atlas is full it starts over.
//
// An object belongs to the thread whose GL context made its atlas; Release frees the atlas there.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

struct _PangoLayout;

namespace lwos::gfx {

class OverlayBatch;

// Format bits, with the values of the drawing calls the records were written for.
inline constexpr uint32_t kTextCenter = 0x01;
inline constexpr uint32_t kTextWordBreak = 0x10;
inline constexpr uint32_t kTextSingleLine = 0x20;

struct OverlayFontDesc {
  std::string family = "Verdana";  // substituted by fontconfig where missing
  int32_t pixelHeight = 22;
  int32_t weight = 400;
  bool italic = false;
};

class OverlayText {
 public:
  explicit OverlayText(const OverlayFontDesc& font);
  ~OverlayText();
  OverlayText(const OverlayText&) = delete;
  OverlayText& operator=(const OverlayText&) = delete;

  // The extent of the laid-out text in pixels; with kTextWordBreak and wrapWidth > 0 the lines
  // break at words to fit wrapWidth. False for no text or when it cannot be laid out.
  bool Measure(const char* utf8, uint32_t format, int32_t wrapWidth, int32_t* width,
               int32_t* height);
  // Draws the text at the top of rect (left, top, right, bottom), left aligned or centred,
  // clipped to rect, in argb. False when nothing could be drawn.
  bool Draw(OverlayBatch* batch, const char* utf8, const int32_t rect[4], uint32_t format,
            uint32_t argb);
  // Frees the atlas texture (on its context); the next Draw makes a new one.
  void Release();

  static constexpr int32_t kAtlasSize = 1024;

 private:
  struct Entry {
    int32_t x, y, width, height;
  };
  struct Layout;
  // The layout of the font, made on first use; null when Pango cannot make it.
  ::_PangoLayout* EnsureLayout();
  // The text's place in the atlas, rendered there on first use; null when it cannot be.
  const Entry* Place(OverlayBatch* batch, const std::string& key, const char* utf8, uint32_t format,
                     int32_t wrapWidth);
  void ResetAtlas();

  OverlayFontDesc font_;
  std::unique_ptr<Layout> layout_;
  uint32_t atlas_ = 0;
  int32_t shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace lwos::gfx
