#pragma once
// The render parameters of one display output: background and second colour, overlay font,
// statistics, presentation and texture-fill settings. Copied with plain byte copies (core-wide
// defaults in the front-end object, each output's own copy in its data set).
#include <cstdint>

#include "core/runtime/display/view_params.h"

namespace lw {

// A font description in the operating system's 92-byte layout.
struct SLWLogFont {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char16_t lfFaceName[32];
};
static_assert(sizeof(SLWLogFont) == 92);

struct SLWDxDisplayParam {
  int32_t adapterOrdinal;
  int32_t contentFlags;  // bit 0: perspective content projection
  int32_t outputWidth;
  int32_t outputHeight;
  SLWDxRenderState viewParams;  // its last word is the output aspect
  uint32_t bgColorPacked;       // ARGB
  float bgColor[4];             // red, green, blue, alpha in 0..1
  uint32_t opaqueColor;         // always opaque, RGB as in bgColorPacked
  int32_t bLighting;
  int32_t cullMode;  // negative leaves the device's cull mode
  int32_t bAutoDepthStencil;
  int32_t depthFormat;
  int32_t bOverlayFonts;
  SLWLogFont overlayFont;
  int32_t bShowStatistics;
  int32_t bResetStatistics;
  int32_t qIntervalWindow;
  int32_t bWaitForVSync;
  int32_t bContinuousRendering;
  int32_t bExperimental;
  int32_t stereoMode;
  int32_t stereoFlags;
  int32_t bFullScreen;
  int32_t tCntFillMethod;
  int32_t tmOutAccessDefault;  // ms, -1 infinite
  int32_t qBackBuffer;
  int32_t bPureDevice;
  int32_t qPresentThreadBuffer;
  int32_t qVBlankScanLines;
  int32_t qTexFillThreads;
  int32_t bUseTexFmtConvertShader;
  int32_t tmSleepTexFmtConvertShader;

  SLWDxDisplayParam() { Reset(); }

  // Clears the record, then the defaults: white opaque colour, transparent black background,
  // the "Verdana" overlay font (height 22, weight 500, proof quality), no culling, overlay fonts
  // on, statistics reset requested, interval window 59, 5000 ms access time-out, one back buffer
  // and a 1 ms conversion pause.
  void Reset();
  // Background grey v (clamped to 0..1) with alpha 0.
  void SetBgGrey(float v);
  // Opaque grey: every colour byte trunc(v * 255).
  void SetOpaqueGrey(float v);
  // Each value clamped to 0..1; the packed word takes every channel times 255, truncated.
  void SetBgColor(float r, float g, float b, float a);
  // Opaque (alpha 255), each channel's low byte of trunc(value * 255); not clamped.
  void SetOpaqueColor(float r, float g, float b);
  // Three numbers 0..255 separated by spaces for red, green and blue (divided by 255, clamped),
  // alpha 0; a missing or unreadable number counts 0. Null or empty text: transparent black and 0;
  // otherwise 1.
  int ParseBgColor(const char16_t* text);
  // Negative sizes are stored as 0; the aspect (last view word) is width / height, 0 below
  // height 1.
  void SetOutputSize(int width, int height);
};
static_assert(sizeof(SLWDxDisplayParam) == 316);

}  // namespace lw
