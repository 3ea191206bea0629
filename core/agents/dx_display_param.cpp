#include "core/agents/dx_display_param.h"

#include <algorithm>
#include <cstring>

namespace lw {

void SLWDxDisplayParam::Reset() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  SetOpaqueGrey(1.0f);
  SetBgGrey(0.0f);
  overlayFont.lfHeight = 22;
  overlayFont.lfWeight = 500;
  overlayFont.lfQuality = 2;  // proof quality
  static constexpr char16_t kFace[] = u"Verdana";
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
  bgColorPacked = static_cast<uint32_t>(v * 255.0f) * 0x010101u;
}

void SLWDxDisplayParam::SetOpaqueGrey(float v) {
  const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu;
  opaqueColor = 0xFF000000u | b << 16 | b << 8 | b;
}

}  // namespace lw
