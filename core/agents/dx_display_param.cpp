/*
 * Fills and changes the render parameter record of a display output. The background setters write
 * bgColor and bgColorPacked together, so neither should be changed alone, while the opaque colour
 * exists only as a packed word. Channels become bytes by truncation, not rounding.
 */
#include "core/agents/dx_display_param.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/xml/variant.h"

namespace lw {

// The whole record is zeroed first, so a field not named below defaults to 0 and the two colour
// calls must come after the clear. This holds only while the record has no virtual functions or
// owning members.
void SLWDxDisplayParam::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  SetOpaqueGrey(1.0f);
  SetBgGrey(0.0f);
  overlayFont.lfHeight = 22;
  overlayFont.lfWeight = 500;
  overlayFont.lfQuality = 2;  // proof quality
  static constexpr char16_t kFace[] = u"Verdana";
  // The size includes the terminator: 8 characters, 16 of the field's 64 bytes.
  std::memcpy(overlayFont.lfFaceName, kFace, sizeof(kFace));
  cullMode = 1;  // no culling
  bOverlayFonts = 1;
  bResetStatistics = 1;
  qIntervalWindow = 59;
  tmOutAccessDefault = 5000;
  qBackBuffer = 1;
  tmSleepTexFmtConvertShader = 1;
}

void SLWDxDisplayParam::SetBgGrey(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  bgColor[0] = bgColor[1] = bgColor[2] = v;
  bgColor[3] = 0.0f;
  // The multiplication copies one byte into red, green and blue and leaves alpha 0: 0.5 gives 127,
  // hence 0x007F7F7F.
  bgColorPacked = static_cast<uint32_t>(v * 255.0f) * 0x010101u;
}

void SLWDxDisplayParam::SetOpaqueGrey(float v) {
  const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu;
  opaqueColor = 0xFF000000u | b << 16 | b << 8 | b;
}

namespace {

float Unit(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// The step through a signed integer gives small negative products a defined value before the mask;
// a direct conversion to unsigned would not.
uint32_t Byte(float v) {
  return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu;
}

}  // namespace

void SLWDxDisplayParam::SetBgColor(float r, float g, float b, float a) {
  const float c[4] = {Unit(r), Unit(g), Unit(b), Unit(a)};
  std::copy(c, c + 4, bgColor);
  bgColorPacked = Byte(c[3]) << 24 | Byte(c[0]) << 16 | Byte(c[1]) << 8 | Byte(c[2]);
}

void SLWDxDisplayParam::SetOpaqueColor(float r, float g, float b) {
  opaqueColor = 0xFF000000u | Byte(r) << 16 | Byte(g) << 8 | Byte(b);
}

int SLWDxDisplayParam::ParseBgColor(const char16_t* text) {
  if (text == nullptr || *text == u'\0') {
    SetBgGrey(0.0f);
    return 0;
  }
  // Only the space separates; each piece is read as a decimal number from its start.
  std::string narrow;
  // Other characters become '?' because cutting them to one byte could forge a digit: 0x0130 would
  // turn into '0'.
  for (const char16_t* c = text; *c != u'\0'; ++c)
    narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
  float colour[3] = {0.0f, 0.0f, 0.0f};
  size_t at = 0;
  for (float& component : colour) {
    while (at < narrow.size() && narrow[at] == ' ') ++at;
    // Without a further space the piece runs to the end of the text. Once the text is used up the
    // piece is empty and counts 0, so "300 20" gives 1, 20/255 and 0.
    const size_t end = std::min(narrow.find(' ', at), narrow.size());
    const std::string piece = narrow.substr(at, end - at);
    // Option text is read the same whatever the process locale is.
    const double number = lwos::xml::LeadingNumberToDouble(piece);
    // Only NaN differs from itself; it becomes 0 here because the clamp would let it through.
    component = number == number ? Unit(static_cast<float>(number / 255.0)) : 0.0f;
    at = end;
  }
  bgColor[0] = colour[0];
  bgColor[1] = colour[1];
  bgColor[2] = colour[2];
  bgColor[3] = 0.0f;
  bgColorPacked = Byte(colour[0]) << 16 | Byte(colour[1]) << 8 | Byte(colour[2]);
  return 1;
}

void SLWDxDisplayParam::SetOutputSize(int width, int height) {
  outputWidth = std::max(width, 0);
  outputHeight = std::max(height, 0);
  viewParams.fWords[21] =
      height < 1 ? 0.0f : static_cast<float>(width) / static_cast<float>(height);
}

}  // namespace lw
