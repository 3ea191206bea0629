// Progress states, fading, the growing bar and the layout of the notification picture.
#include "core/imaging/images/progress_images.h"

#include <gtest/gtest.h>

#include <string>

#include "core/imaging/images/pixel_formats.h"

// Fontconfig keeps a few bytes of its configuration that it frees only in FcFini, which no
// program that may still draw text can call; the leak checker would report them against the
// first text drawn. Everything the picture code allocates itself stays checked.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  // The pattern is matched against the names in an allocation's stack, so only blocks allocated by
  // way of this library are dropped from the report.
  return "leak:libfontconfig.so\n";
}

namespace lw {
namespace {

// Stand-ins for the target and the agent: the drawing only checks that they are given.
auto* const kTarget = reinterpret_cast<LWRunTimeEnvironement::CLWEntity*>(0x10);
// Both addresses are non-null but point to nothing, so code under test must not dereference them.
auto* const kAgent = reinterpret_cast<LWRunTimeEnvironement::CLWAgent*>(0x20);

// Uses EXPECT rather than ASSERT, since ASSERT needs a function returning void. The id 7 is read
// back by the first test.
SLWProgressState Ready(int32_t steps) {
  SLWProgressState state;
  EXPECT_EQ(InitProgressState(steps, kTarget, kAgent, &state, 100, 7), 1);
  return state;
}

// A failing ASSERT leaves only this helper, not the test that called it.
void MakeImage(SLWImage* image, int32_t w, int32_t h, int32_t format = LW_PF_BGR24) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
}

// x counts pixels, so it is scaled by the channel count to reach the pixel's first byte, blue in a
// BGR image.
uint8_t* Pixel(SLWImage* image, int32_t x, int32_t y) {
  return SLWImage::GetPlane(image, 0)->rows[y] + x * image->desc.ChnPerPx;
}

TEST(ProgressState, InitGreyStepAndReadiness) {
  SLWProgressState state = Ready(3);
  EXPECT_EQ(state.greyStep, 85);
  EXPECT_EQ(state.stepTotal, 3);
  EXPECT_EQ(state.stepIncrement, 1);
  EXPECT_EQ(state.id, 7);
  EXPECT_EQ(IsProgressStateReady(&state), 1);
  // 255 / 300 truncates to 0, a state that is ready but does not fade.
  EXPECT_EQ(Ready(300).greyStep, 0);
  SLWProgressState other;
  EXPECT_EQ(other.id, -1);
  EXPECT_EQ(IsProgressStateReady(&other), 0);
  // Each of the three calls breaks one precondition: the step count, the target, the agent.
  EXPECT_EQ(InitProgressState(0, kTarget, kAgent, &other, 0, 1), 0);
  EXPECT_EQ(InitProgressState(2, nullptr, kAgent, &other, 0, 1), 0);
  EXPECT_EQ(InitProgressState(2, kTarget, nullptr, &other, 0, 1), 0);
}

TEST(ProgressState, FadingStepsDownToBlack) {
  SLWProgressState state = Ready(3);
  SLWImage image;
  MakeImage(&image, 2, 1);
  uint8_t* p = Pixel(&image, 0, 0);
  p[0] = 200, p[1] = 100, p[2] = 50;
  // The grey step is 85. Largest channel 200 gives the factor 115 / 200, then 114 gives 29 / 114,
  // and in the third round 29 is not above the step, so the pixel goes black.
  const uint8_t expected[3][3] = {{114, 57, 28}, {29, 14, 7}, {0, 0, 0}};
  for (const auto& e : expected) {
    ASSERT_EQ(DrawProgressStep(&image, &state, nullptr), 1);
    EXPECT_EQ(p[0], e[0]);
    EXPECT_EQ(p[1], e[1]);
    EXPECT_EQ(p[2], e[2]);
  }
  SLWProgressState slow = Ready(300);  // step 0: a lit pixel keeps its value
  p[0] = 9;
  ASSERT_EQ(DrawProgressStep(&image, &slow, nullptr), 1);
  EXPECT_EQ(p[0], 9);

  SLWImage floats;
  MakeImage(&floats, 2, 2, LW_PF_FLOAT_RGB);
  EXPECT_EQ(DrawProgressStep(&floats, &state, nullptr), 0) << "not 8-bit";
  SLWProgressState none;
  EXPECT_EQ(DrawProgressStep(&image, &none, nullptr), 0);
}

TEST(ProgressState, BarFillsByStepsAndStopsFull) {
  SLWProgressState state = Ready(4);
  SLWImage image;
  MakeImage(&image, 120, 10);
  state.width = 120, state.height = 10;
  state.bBar = 1;
  // A width of 102 leaves 100 inner pixels starting at x = 6, so the filled count reads as a
  // percentage. The inner rows are 3 to 5.
  const int32_t bar[4] = {5, 2, 102, 5};
  std::copy(bar, bar + 4, state.rcBar);
  // The fifth call goes past the four steps and must leave the bar full.
  for (int32_t expected : {25, 50, 75, 100, 100}) {
    ASSERT_EQ(DrawProgressStep(&image, &state, nullptr), 1);
    int32_t filled = 0;
    while (filled < 100 && Pixel(&image, 6 + filled, 3)[0] == 0x64) ++filled;
    EXPECT_EQ(filled, expected);
    // The colour word 0x64BEC8 is stored blue first: 0x64, 0xBE, 0xC8.
    EXPECT_EQ(Pixel(&image, 6, 3)[2], 0xC8) << "red last";
    EXPECT_EQ(Pixel(&image, 6, 5)[1], 0xBE);
    EXPECT_EQ(Pixel(&image, 6, 2)[0], 0) << "the frame line is not filled";
  }
  state.width = 100;
  EXPECT_EQ(DrawProgressStep(&image, &state, nullptr), 0) << "another picture size";
}

TEST(ProgressPicture, LayoutWithoutTextAndWithText) {
  SLWProgressState state = Ready(4);
  SLWImage image;
  ASSERT_EQ(RenderProgressNotifyImage(nullptr, &image, &state, 1000, 500), 1);
  EXPECT_EQ(image.desc.tImage, LW_PF_BGR24);
  EXPECT_EQ(state.width, 1000);
  EXPECT_EQ(state.bText, 0);
  // Logo width 1000 x 0.5 = 500 and height 215 x 500 / 862 = 124; bar height 500 / 50 = 10. The
  // top is (500 - 124 - 10 - 25) / 2 = 170, so the bar starts at 170 + 124 + 25 = 319, inset by 40
  // on both sides of the logo.
  const int32_t logo[4] = {250, 170, 500, 124}, bar[4] = {290, 319, 420, 10};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(state.rcLogo[k], logo[k]) << k;
    EXPECT_EQ(state.rcBar[k], bar[k]) << k;
  }
  EXPECT_EQ(Pixel(&image, 290, 319)[0], 0xE6) << "the bar frame";
  EXPECT_EQ(Pixel(&image, 300, 323)[0], 0) << "inside the bar";
  EXPECT_EQ(Pixel(&image, 10, 10)[0], 0) << "black around";
  // The bar fills in the picture drawn.
  ASSERT_EQ(DrawProgressStep(&image, &state, nullptr), 1);
  EXPECT_EQ(Pixel(&image, 291, 320)[0], 0x64);

  // The picture is drawn afresh, but the steps done are kept in the state, so this call shows the
  // second step.
  ASSERT_EQ(DrawProgressStep(&image, &state, "calculating blending"), 1);
  EXPECT_EQ(state.bText, 1);
  EXPECT_GT(state.rcText.width, 0);
  EXPECT_GT(state.rcText.height, 0);
  EXPECT_LT(state.rcText.height, 100);
  // Logo top, logo height, bar height, gap, and the 15 pixels between bar and text.
  EXPECT_EQ(state.rcText.y, state.rcLogo[1] + 124 + 10 + 25 + 15);
  bool lit = false;
  for (int32_t y = state.rcText.y; y < state.rcText.y + state.rcText.height; ++y) {
    for (int32_t x = state.rcText.x; x < state.rcText.x + state.rcText.width; ++x) {
      lit = lit || Pixel(&image, x, y)[1] > 100;
    }
  }
  EXPECT_TRUE(lit) << "the text is drawn";

  std::string tall;
  for (int k = 0; k < 2000; ++k) tall += "many words ";
  SLWImage small;
  ASSERT_EQ(RenderProgressNotifyImage(tall.c_str(), &small, &state, 200, 120), 1);
  // The height left over is negative here and is clamped to 0.
  EXPECT_EQ(state.rcLogo[1], 0) << "a text taller than the room starts at the top";
  EXPECT_EQ(RenderProgressNotifyImage(nullptr, &small, &state, 0, 10), 0);
}

}  // namespace
}  // namespace lw
