#include "core/agents/dx_display_param.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace lw {
namespace {

TEST(DxDisplayParam, ResetGivesTheOutputDefaults) {
  SLWDxDisplayParam p;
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
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bgColorPacked), 27u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, bOverlayFonts), 37u * 4);
  EXPECT_EQ(offsetof(SLWDxDisplayParam, overlayFont), 38u * 4);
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

}  // namespace
}  // namespace lw
