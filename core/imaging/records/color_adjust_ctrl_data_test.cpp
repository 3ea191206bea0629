/*
 * Checks the conversion of colour blocks in both directions against values worked out by hand.
 * Record makes the render parameters, ToSliders turns them into a block, and the tests then change
 * single sliders or switches in the raw buffer and apply the block again. The buffers have to be
 * created before W and Word are used, since these read them directly.
 */
#include "core/imaging/records/color_adjust_ctrl_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

// The destructor frees the block even when an ASSERT leaves the test early.
struct Sliders {
  SLWUMA_GUICtrlData block;
  ~Sliders() { block.Free(); }
  float* W() { return reinterpret_cast<float*>(block.workBuffer); }
  int32_t Word(int i) const {
    int32_t v;
    std::memcpy(&v, block.initBuffer + 4 * i, 4);
    return v;
  }
};

// A record of a kind; kind -1 stands for kind 0 with the curve mapping.
SLWCorrectionRenderParam Record(int32_t kind, int32_t blackSwitch = 1) {
  SLWCorrectionRenderParam p;
  p.SetDefaults();
  p.iWord4 = kind < 0 ? 0 : kind;
  // Both masks need bit 2, as the curve holds only while its switch is enabled and on.
  if (kind < 0) p.fFeatures = p.fFeaturesAvail = 4;
  p.iWords[4] = blackSwitch;
  return p;
}

// The record's sliders as a block, ready to be applied again.
void ToSliders(const SLWCorrectionRenderParam& p, Sliders* s) {
  // An ASSERT returns from the function it stands in, so this helper is void and fills an output
  // parameter.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&s->block, kColorSliderCtrlType, nullptr, 0), 1);
  ASSERT_EQ(ColorAdjustToCtrlData(&p, &s->block), 1);
}

TEST(ColorAdjustCtrlData, TheCurveGivesFactorsAboveOneInTheLowerHalfOfTheSlider) {
  SLWCorrectionRenderParam p = Record(-1);
  Sliders s;
  ToSliders(p, &s);
  // Slider 0 gives (2 * 1)^5 = 32, the midpoint gives 1 and slider 1 gives 0.
  const float cases[][2] = {{0.5f, 1.0f}, {0.0f, 32.0f}, {1.0f, 0.0f}};
  for (const auto& c : cases) {
    s.W()[0] = c[0];
    ASSERT_EQ(ApplyColorAdjustCtrlData(&s.block, &p), 1);
    EXPECT_FLOAT_EQ(p.colorFactors.red, c[1]) << c[0];
  }
  p.colorFactors.red = 32.0f;
  ASSERT_EQ(ColorAdjustToCtrlData(&p, &s.block), 1);
  EXPECT_NEAR(s.W()[0], 0.0f, 1e-6);
  EXPECT_EQ(s.Word(7), 68);
}

TEST(ColorAdjustCtrlData, KindOneIsLinear) {
  SLWCorrectionRenderParam p = Record(1);
  Sliders s;
  ToSliders(p, &s);
  s.W()[0] = 0.5f;
  s.W()[3] = 0.0f;
  ASSERT_EQ(ApplyColorAdjustCtrlData(&s.block, &p), 1);
  EXPECT_FLOAT_EQ(p.colorFactors.red, 1.0f);
  // Slider 0 leaves the offset 0.001, and slider 1 gives 2.999 + 0.001 = 3.
  EXPECT_FLOAT_EQ(p.colorFactors.contrast, 0.001f);
  s.W()[3] = 1.0f;
  ASSERT_EQ(ApplyColorAdjustCtrlData(&s.block, &p), 1);
  EXPECT_FLOAT_EQ(p.colorFactors.contrast, 3.0f);
  EXPECT_EQ(s.Word(7), 34);
}

TEST(ColorAdjustCtrlData, BothDirectionsAreInverseInEveryKind) {
  const float sliders[11] = {0.2f, 0.5f, 0.8f, 0.3f, 0.6f, 0.9f, 0.1f, 0.4f, 0.7f, 0.25f, 0.75f};
  // Kind 3 takes the same linear path as kind 0 without the curve, with black level slider 0.6
  // stored as 0.06.
  for (const int32_t kind : {-1, 1, 2, 3}) {
    SLWCorrectionRenderParam p = Record(kind);
    Sliders s;
    ToSliders(p, &s);
    std::memcpy(s.W(), sliders, sizeof sliders);
    ASSERT_EQ(ApplyColorAdjustCtrlData(&s.block, &p), 1) << kind;
    // Cleared so that the values compared must come from the record and not from the block's
    // earlier contents.
    std::memset(s.W(), 0, sizeof sliders);
    ASSERT_EQ(ColorAdjustToCtrlData(&p, &s.block), 1) << kind;
    for (int i = 0; i < 11; ++i) {
      EXPECT_NEAR(s.W()[i], sliders[i], 1e-6) << "kind " << kind << " slider " << i;
    }
  }
}

TEST(ColorAdjustCtrlData, SlidersOfAnotherKindOrNotANumberChangeNothingUnsafe) {
  SLWCorrectionRenderParam p = Record(2);
  Sliders s;
  ToSliders(p, &s);
  SLWCorrectionRenderParam other = Record(1);
  const SLWCorrectionRenderParam before = other;
  // The block carries kind 2 in word 24 and the record is of kind 1, so it is refused before a
  // factor is written.
  EXPECT_EQ(ApplyColorAdjustCtrlData(&s.block, &other), -1);
  EXPECT_EQ(std::memcmp(&before, &other, sizeof other), 0);

  s.W()[3] = std::numeric_limits<float>::quiet_NaN();
  s.W()[5] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_EQ(ApplyColorAdjustCtrlData(&s.block, &p), 1);
  // The clamp works on the scaled value, so a NaN ends at the bound 0 and not at the 0.001 of
  // slider zero.
  EXPECT_FLOAT_EQ(p.colorFactors.contrast, 0.0f);
  EXPECT_FLOAT_EQ(p.colorFactors.lod, 0.0f);

  SLWUMA_GUICtrlData wrong;
  // Both buffers are created, so the -1 below comes from the type; a missing buffer would make the
  // apply call return 0.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&wrong, 7, nullptr, 0), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&wrong, 48, nullptr), 1);
  EXPECT_EQ(ApplyColorAdjustCtrlData(&wrong, &p), -1);
  EXPECT_EQ(ColorAdjustToCtrlData(&p, &wrong), -1);
  wrong.Free();
}

TEST(ColorAdjustCtrlData, SwitchesReportChangesAndTheModeWhenItMayChange) {
  SLWCorrectionRenderParam p = Record(0);
  p.fFeatures = 0x0F;
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kColorSwitchCtrlType, nullptr, 0), 1);
  ASSERT_EQ(ColorAdjustToCtrlData(&p, &block), 1);
  ASSERT_EQ(block.workSize, 8040u);
  EXPECT_EQ(ApplyColorAdjustCtrlData(&block, &p), 0);  // the record's own state

  int32_t* item8 = reinterpret_cast<int32_t*>(block.workBuffer + 8 * 536);
  *item8 = 1;
  EXPECT_EQ(ApplyColorAdjustCtrlData(&block, &p), 0);  // the mode may not change
  EXPECT_EQ(p.iWords[1], 1);                           // switch 8 is stored all the same
  p.iWord2 = 2;
  // Item 8 on with 7 and 9 off is mode 2. The flags have not changed, so the mode alone makes the
  // answer 1.
  EXPECT_EQ(ApplyColorAdjustCtrlData(&block, &p), 1);
  EXPECT_EQ(p.tMode, 2);

  int32_t* item1 = reinterpret_cast<int32_t*>(block.workBuffer + 1 * 536);
  *item1 = 1;
  EXPECT_EQ(ApplyColorAdjustCtrlData(&block, &p), 1);
  // Item 1 is bit 1, hence the value 2.
  EXPECT_EQ(p.fFeaturesAvail, 2u);
  ASSERT_EQ(ColorAdjustToCtrlData(&p, &block), 1);
  int32_t offered = 0;
  std::memcpy(&offered, block.workBuffer + 4 * 536 + 528, 4);
  EXPECT_EQ(offered, 0);  // with caps 2 item 4 is not offered
  std::memcpy(&offered, block.workBuffer + 5 * 536 + 528, 4);
  EXPECT_EQ(offered, 1);

  std::memcpy(block.initBuffer + 4, "\x0E\0\0\0", 4);  // 14 items
  EXPECT_EQ(ApplyColorAdjustCtrlData(&block, &p), -1);
  block.Free();
}

TEST(ColorAdjustCtrlData, DefaultsOfAKind) {
  Sliders s;
  ASSERT_EQ(BuildColorAdjustCtrlDataDefaults(&s.block, 3), 1);
  EXPECT_EQ(s.block.type, kColorSliderCtrlType);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s.W()[i], 0.5f);
  // The contrast factor 1 seen through the linear mapping: 0.999 / 2.999, about 0.333.
  EXPECT_FLOAT_EQ(s.W()[3], (1.0f - 0.001f) / 2.999f);
  for (int i = 5; i < 9; ++i) EXPECT_FLOAT_EQ(s.W()[i], 1.0f);
  EXPECT_EQ(s.Word(7), 34);
  EXPECT_EQ(s.Word(24), 3);
  // Kind 4 is refused before the block is touched, so s keeps its buffers until its destructor
  // frees them.
  EXPECT_EQ(BuildColorAdjustCtrlDataDefaults(&s.block, 4), 0);
  EXPECT_EQ(BuildColorAdjustCtrlDataDefaults(nullptr, 1), 0);
}

}  // namespace
}  // namespace lw
