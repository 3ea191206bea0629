/*
 * Pins the defaults, word offsets, colour conversion, text parsing and aspect of the render
 * parameter record. Each test works on its own record, so their order does not matter. Many inputs
 * sit where clamping, wrapping, truncating and rounding give different results, so a change of
 * conversion shows up here.
 */
#include "core/agents/dx_display_param.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace lw {
namespace {

TEST(DxDisplayParam, ResetGivesTheOutputDefaults) {
  SLWDxDisplayParam p;
  // The constructor has already run Reset, so the bytes are dirtied first; otherwise the checks
  // could pass on values that were right before the call.
  std::memset(static_cast<void*>(&p), 0x6B, sizeof(p));
  p.Reset();
  EXPECT_EQ(p.opaqueColor, 0xFFFFFFFFu);
  EXPECT_EQ(p.bgColorPacked, 0u);
  EXPECT_EQ(p.bgColor[3], 0.0f);
  EXPECT_EQ(p.cullMode, 1);
  EXPECT_EQ(p.bOverlayFonts, 1);
  EXPECT_EQ(p.bResetStatistics, 1);
  EXPECT_EQ(p.qIntervalWindow, 59);
  EXPECT_EQ(p.tmOutAccessDefault, 5000);
  EXPECT_EQ(p.qBackBuffer, 1);
  EXPECT_EQ(p.tmSleepTexFmtConvertShader, 1);
  EXPECT_EQ(p.overlayFont.lfHeight, 22);
  EXPECT_EQ(p.overlayFont.lfWeight, 500);
  EXPECT_EQ(p.overlayFont.lfQuality, 2);
  EXPECT_EQ(std::u16string(p.overlayFont.lfFaceName), u"Verdana");
  // This field and the zeros below are not set by name in Reset; they come from its clearing of
  // the record.
  EXPECT_EQ(p.viewParams.iPlaneFlag, 0);
  EXPECT_EQ(p.viewParams.fWords[21], 0.0f);
  EXPECT_EQ(p.bWaitForVSync, 0);
  EXPECT_EQ(p.stereoMode, 0);
  EXPECT_EQ(p.qTexFillThreads, 0);
}

TEST(DxDisplayParam, WordPositionsOthersRelyOn) {
  // Callers address the record by 32-bit word: the view block starts at word 4, the overlay-font
  // switch is word 37, bShowStatistics 61, bResetStatistics 62, qIntervalWindow 63.
  EXPECT_EQ(offsetof(SLWDxDisplayParam, viewParams), 4u * 4);
  // The view block fills words 4 to 26, 23 words in all, and its last one, fWords[21], is word 26.
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bgColorPacked), 27u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bOverlayFonts), 37u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, overlayFont), 38u * 4);
  // The font's 92 bytes are 23 words, so 38 + 23 puts the next field at word 61.
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bShowStatistics), 61u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bResetStatistics), 62u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, qIntervalWindow), 63u * 4);
}

TEST(DxDisplayParam, GreyColours) {
  SLWDxDisplayParam p;
  p.SetBgGrey(2.0f);
  EXPECT_EQ(p.bgColor[0], 1.0f);
  EXPECT_EQ(p.bgColor[3], 0.0f);
  EXPECT_EQ(p.bgColorPacked, 0x00FFFFFFu);
  p.SetBgGrey(-1.0f);
  EXPECT_EQ(p.bgColorPacked, 0u);
  p.SetOpaqueGrey(0.5f);
  EXPECT_EQ(p.opaqueColor, 0xFF7F7F7Fu);  // truncated, not rounded
  p.SetOpaqueGrey(0.0f);
  EXPECT_EQ(p.opaqueColor, 0xFF000000u);
}

TEST(DxDisplayParam, ColoursClampAndTruncate) {
  SLWDxDisplayParam p;
  p.SetBgColor(1.5f, -0.2f, 0.5f, 1.0f);
  EXPECT_EQ(p.bgColor[0], 1.0f);
  EXPECT_EQ(p.bgColor[1], 0.0f);
  EXPECT_EQ(p.bgColor[2], 0.5f);
  EXPECT_EQ(p.bgColor[3], 1.0f);
  // Read as alpha, red, green, blue: FF, FF, 00 and 7F, the last from 0.5 * 255 = 127.5 cut to
  // 127.
  EXPECT_EQ(p.bgColorPacked, 0xFFFF007Fu);
  p.SetBgColor(0, 0, 0, 0);
  EXPECT_EQ(p.bgColorPacked, 0u);
  p.SetOpaqueColor(0.0f, 0.5f, 1.0f);
  EXPECT_EQ(p.opaqueColor, 0xFF007FFFu);
  p.SetOpaqueColor(2.0f, 0.0f, 0.0f);  // not clamped: the low byte of 510
  EXPECT_EQ(p.opaqueColor, 0xFFFE0000u);
}

TEST(DxDisplayParam, ParseBgColorReadsThreeSpaceSeparatedNumbers) {
  // In the tab case the first piece is "255\t255", whose leading number 255 becomes red. The last
  // number then becomes green, and nothing is left for blue.
  struct Case {
    const char16_t* text;
    int result;
    float r, g, b;
    uint32_t packed;
  } cases[] = {
      {u"255 128 0", 1, 1.0f, 128 / 255.0f, 0.0f, 0x00FF8000u},
      {u"300 20", 1, 1.0f, 20 / 255.0f, 0.0f, 0x00FF1400u},
      {u"  64   32 16", 1, 64 / 255.0f, 32 / 255.0f, 16 / 255.0f, 0x00402010u},
      {u"x 255 nan", 1, 0.0f, 1.0f, 0.0f, 0x0000FF00u},
      {u"255\t255 255", 1, 1.0f, 1.0f, 0.0f, 0x00FFFF00u},  // a tab does not separate
      {u"", 0, 0.0f, 0.0f, 0.0f, 0u},
      {nullptr, 0, 0.0f, 0.0f, 0.0f, 0u},
  };
  for (const Case& c : cases) {
    SLWDxDisplayParam p;
    // Starts from values no case expects, alpha included, so the parser must overwrite all four
    // channels and the packed word, even when it answers 0.
    p.SetBgColor(0.3f, 0.3f, 0.3f, 0.9f);
    EXPECT_EQ(p.ParseBgColor(c.text), c.result);
    // The parser divides in double and then narrows, while the table divides in float, so the last
    // bit may differ.
    EXPECT_FLOAT_EQ(p.bgColor[0], c.r);
    EXPECT_FLOAT_EQ(p.bgColor[1], c.g);
    EXPECT_FLOAT_EQ(p.bgColor[2], c.b);
    EXPECT_EQ(p.bgColor[3], 0.0f);
    EXPECT_EQ(p.bgColorPacked, c.packed);
  }
}

TEST(DxDisplayParam, OutputSizeKeepsTheAspectInTheLastViewWord) {
  SLWDxDisplayParam p;
  p.SetOutputSize(1920, 1080);
  EXPECT_EQ(p.outputWidth, 1920);
  EXPECT_EQ(p.outputHeight, 1080);
  EXPECT_FLOAT_EQ(p.viewParams.fWords[21], 1920.0f / 1080.0f);
  // The negative width is stored as 0, and the zero height gives aspect 0 instead of a division by
  // zero.
  p.SetOutputSize(-5, 0);
  EXPECT_EQ(p.outputWidth, 0);
  EXPECT_EQ(p.outputHeight, 0);
  EXPECT_EQ(p.viewParams.fWords[21], 0.0f);
}

}  // namespace
}  // namespace lw
