/*
 * Checks the level list and the colour response model against small synthetic cameras whose
 * correct answers can be worked out by hand. The fixture builds one list of levels, then a test
 * describes its camera as a function of pixel, channel and level, and Capture turns that into
 * mean, deviation and map images. The model is driven in its working order: Fit, ApplyColorCut,
 * AccumulateDisplayMap, CompleteDisplayMap, with later stages reading what earlier ones left in
 * the model. Tests change parameters or planes between those stages to isolate one rule at a time.
 */
#include "core/steps/colour/color_response_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

struct LevelCase {
  float b;
  int32_t q;
  int32_t bIndex;
  std::vector<float> levels;
};

TEST(ColorLevels, FollowTheProjectorLevelAndTheStep) {
  // The rows cover how the list is laid out round b. With b 0.6 one step above fits below full
  // level, so the list starts 1.0, 0.7, 0.6 and b is at index 2. With b 0.9 the step above would
  // be full level itself, so b is at index 1, and with b 1.0 at index 0. When q is 3 the three
  // levels below b are followed by black. For b 0.35 the spacing below b is 0.0875, a quarter of
  // b, so the list ends at black.
  const LevelCase cases[] = {
      {0.6f, 10, 2, {1.0f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 1.5e-8f}},
      {0.9f, 3, 1, {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.0f}},
      {0.35f, 10, 2, {1.0f, 0.45f, 0.35f, 0.2625f, 0.175f, 0.0875f, -1.5e-8f}},
      {1.0f, 3, 0, {1.0f, 0.9f, 0.8f, 0.7f, 0.0f}},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.b);
    SLWArray<float> levels;
    int32_t index = -1;
    ASSERT_EQ(BuildColorLevels(c.b, 0.1f, c.q, &levels, &index), 1);
    EXPECT_EQ(index, c.bIndex);
    // A fatal check, because the loop below indexes both lists by the same count. The tolerance
    // there absorbs last levels that are not exactly zero, such as 1.5e-8.
    ASSERT_EQ(levels.count, static_cast<int32_t>(c.levels.size()));
    for (int32_t i = 0; i < levels.count; ++i) EXPECT_NEAR(levels[i], c.levels[i], 1e-6) << i;
  }
  SLWArray<float> levels;
  int32_t index = -1;
  EXPECT_EQ(BuildColorLevels(0.6f, 0.0f, 10, &levels, &index), 0) << "no step";
  EXPECT_EQ(levels.count, 0);
}

// A small camera whose pixels respond to the projector level as each test says, seen by a
// display of the same size (pixel x, y maps to display pixel x, y).
class ColorModelTest : public ::testing::Test {
 protected:
  static constexpr int32_t kW = 4;
  static constexpr int32_t kH = 1;
  using Response = std::function<float(int32_t x, int32_t channel, float level)>;

  // Gives nine levels, 1.0, 0.7, 0.6 and on down to about 0, with bIndex 2. The responses in the
  // tests choose their thresholds to fall between these.
  void SetUp() override { ASSERT_EQ(BuildColorLevels(0.6f, 0.1f, 10, &levels, &bIndex), 1); }

  static std::unique_ptr<SLWImage> FloatImage(int32_t planes) {
    auto image = std::make_unique<SLWImage>();
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, nullptr, kW, kH, LW_PF_FLOAT_RGB, planes, 0, 0, 0);
    SLWImage::Create(image.get(), &desc, 1);
    return image;
  }
  // Three floats per pixel and no row offset: this is enough only because the images are one row
  // high.
  static float* At(SLWImage* image, int32_t plane, int32_t x) {
    return reinterpret_cast<float*>(SLWImage::GetPlane(image, plane)->data) + x * 3;
  }
  // Captures of every level by the response, deviation 0.01, and the map (pixel 3 outside when
  // outsideLast).
  void Capture(const Response& response, bool outsideLast = false) {
    // Images are appended in the order of levels, brightest first, which is the order FitSamples
    // expects. A second call in one test would append again and leave more images than levels.
    for (int32_t v = 0; v < levels.count; ++v) {
      means.push_back(FloatImage(1));
      deviations.push_back(FloatImage(1));
      for (int32_t x = 0; x < kW; ++x) {
        for (int32_t ch = 0; ch < 3; ++ch) {
          At(means.back().get(), 0, x)[ch] = response(x, ch, levels[v]);
          At(deviations.back().get(), 0, x)[ch] = 0.01f;
        }
      }
    }
    map = FloatImage(4);
    for (int32_t x = 0; x < kW; ++x) {
      float* p = At(map.get(), 3, x);
      // Pixel centres, so the positions are 0.125, 0.375, 0.625 and 0.875 and fall well inside
      // display pixels 0 to 3 rather than on a border.
      p[0] = (static_cast<float>(x) + 0.5f) / kW;
      p[1] = 0.5f;
      p[2] = outsideLast && x == kW - 1 ? 0.0f : 1.0f;
    }
  }
  int Fit() {
    // The model gets plain pointers; the fixture's vectors keep ownership of the images.
    std::vector<const SLWImage*> m;
    std::vector<const SLWImage*> d;
    for (auto& image : means) m.push_back(image.get());
    for (auto& image : deviations) d.push_back(image.get());
    return model.FitSamples(levels, bIndex, m, d, map.get(), 3);
  }
  const SLWColorSample& Sample(int32_t x, int32_t ch) { return model.samples[x * 3 + ch]; }
  float Level(int32_t x, int32_t ch) {
    return At(&model.sampleImage, SLWColorResponseModel::kLevelPlane, x)[ch];
  }
  float Value(int32_t x, int32_t ch) {
    return At(&model.sampleImage, SLWColorResponseModel::kValuePlane, x)[ch];
  }

  SLWArray<float> levels;
  int32_t bIndex = -1;
  std::vector<std::unique_ptr<SLWImage>> means;
  std::vector<std::unique_ptr<SLWImage>> deviations;
  std::unique_ptr<SLWImage> map;
  SLWColorResponseModel model;
};

// Linear: camera = 0.05 + gain x level.
float Linear(float gain, float level) {
  return 0.05f + gain * level;
}

TEST_F(ColorModelTest, ALinearResponseIsFittedAndExtrapolatedToFullLevel) {
  Capture([](int32_t x, int32_t ch,
             float level) { return Linear(0.5f + 0.1f * static_cast<float>(x + ch), level); },
          true);
  ASSERT_EQ(Fit(), 1);
  for (int32_t x = 0; x < kW; ++x) {
    for (int32_t ch = 0; ch < 3; ++ch) {
      SCOPED_TRACE(x * 10 + ch);
      const float gain = 0.5f + 0.1f * static_cast<float>(x + ch);
      EXPECT_EQ(Sample(x, ch).kind, 3);
      EXPECT_NEAR(Sample(x, ch).slope, 1.0f / gain, 1e-4);
      // Brought to full level along the fitted line: the full-level camera value.
      EXPECT_FLOAT_EQ(Level(x, ch), 1.0f);
      // For pixel 3, channel 2 the gain is 1.0 and the full-level value 1.05, so the result must
      // not be clamped to 1. Pixel 3 is fitted like the others although it lies outside the map;
      // it only gains a flag.
      EXPECT_NEAR(Value(x, ch), Linear(gain, 1.0f), 1e-4);
    }
  }
  EXPECT_EQ(Sample(3, 0).flags & kColorOutsideMap, kColorOutsideMap);
  EXPECT_EQ(Sample(2, 0).flags, 0);
}

TEST_F(ColorModelTest, SaturatedAndBlackOnlyChannelsAreFlagged) {
  Capture([](int32_t x, int32_t ch, float level) {
    // The threshold 0.05 lies between the two lowest levels, 0.1 and about 0, so eight of the nine
    // captures read 1.0.
    if (x == 0) return level > 0.05f ? 1.0f : 0.05f;  // saturated but at the darkest level
    if (x == 1 && ch == 0) return level >= 0.99f ? 0.5f : 0.05f;  // only the brightest differs
    if (x == 1) return Linear(0.4f + 0.2f * static_cast<float>(ch), level);
    return Linear(0.8f, level);
  });
  ASSERT_EQ(Fit(), 1);
  for (int32_t ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(Sample(0, ch).flags & kColorSaturated, kColorSaturated);
    EXPECT_EQ(Sample(0, ch).flags & kColorAllUnusable, kColorAllUnusable);
    EXPECT_FLOAT_EQ(Level(0, ch), 1.0f);
    EXPECT_FLOAT_EQ(Value(0, ch), 1.0f);
  }
  // The bright level alone stands out from black: no dim level; the slope is the mean of the
  // pixel's other channels.
  EXPECT_EQ(Sample(1, 0).flags & kColorNoDimLevel, kColorNoDimLevel);
  EXPECT_EQ(Sample(1, 0).kind, 3);
  // Channels 1 and 2 have gains 0.6 and 0.8, hence slopes 1.667 and 1.25, and channel 0 takes
  // their mean, 1.458.
  EXPECT_NEAR(Sample(1, 0).slope, (1.0f / 0.6f + 1.0f / 0.8f) / 2.0f, 1e-4);
}

TEST_F(ColorModelTest, TheColourCutBringsEveryPixelToOneTarget) {
  Capture([](int32_t x, int32_t ch, float level) {
    return Linear(0.5f + 0.1f * static_cast<float>(x) + 0.05f * static_cast<float>(ch), level);
  });
  ASSERT_EQ(Fit(), 1);
  // A zero cut makes the target the plain mean, and an exponent of 1 leaves the level plane
  // linear, so both can be compared with the fitted line directly.
  model.params.fCamColorCut = 0.0f;
  model.params.fPrjKell = 1.0f;
  ASSERT_EQ(model.ApplyColorCut(), 1);
  // The target is the mean of the pixels' least full-level values (channel 0 here).
  float expected = 0.0f;
  // The four values are 0.55, 0.65, 0.75 and 0.85, giving a target of 0.70.
  for (int32_t x = 0; x < kW; ++x) expected += Linear(0.5f + 0.1f * static_cast<float>(x), 1.0f);
  expected /= kW;
  EXPECT_NEAR(model.stats.minValueMean, expected, 1e-5);
  for (int32_t x = 0; x < kW; ++x) {
    for (int32_t ch = 0; ch < 3; ++ch) {
      const float gain = 0.5f + 0.1f * static_cast<float>(x) + 0.05f * static_cast<float>(ch);
      EXPECT_FLOAT_EQ(Value(x, ch), expected);
      // The level that reaches the target on the pixel's own line.
      EXPECT_NEAR(Level(x, ch), (expected - 0.05f) / gain, 1e-4) << x << " " << ch;
    }
  }
}

TEST_F(ColorModelTest, DisplayPixelsAverageTheirCameraPixelsAndStartAnewAfterUnusableOnes) {
  // Pixels 0 and 1 land on display pixel 0; pixel 0 is unusable, pixel 1 usable.
  Capture([](int32_t x, int32_t, float level) {
    return x == 0 ? (level > 0.05f ? 1.0f : 0.05f) : Linear(0.8f, level);
  });
  // Done before Fit, which is the call that receives the map. Position 0.1 on a display four wide
  // is 0.4, so both pixels fall on display pixel 0 and display pixel 1 receives none.
  for (int32_t x = 0; x < 2; ++x) At(map.get(), 3, x)[0] = 0.1f;
  ASSERT_EQ(Fit(), 1);
  model.params.tCorrAmb = 4;
  ASSERT_EQ(model.ApplyColorCut(), 1);
  ASSERT_EQ(model.AccumulateDisplayMap(kW, kH), 1);
  const float* levelMean = At(&model.displayMap, 0, 0);
  const float* flags = At(&model.displayMap, 2, 0);
  EXPECT_NEAR(levelMean[0], Level(1, 0), 1e-6) << "only the usable camera pixel counts";
  // The flags are stored as floats in plane 2, hence the conversion before testing a bit. The flag
  // of unusable pixel 0 must not survive once usable pixel 1 has been added.
  EXPECT_EQ(static_cast<int32_t>(flags[0]) & kColorAllUnusable, 0);
  EXPECT_FLOAT_EQ(At(&model.displayMap, 0, 1)[0], -1.0f) << "no camera pixel there";
  EXPECT_FLOAT_EQ(At(&model.displayMap, 1, 1)[0], -1.0f);
  // Ambient model 4: (value - dark) / value.
  const float value = Value(2, 0);
  EXPECT_NEAR(At(&model.displayMap, 1, 2)[0], (value - 0.05f) / value, 1e-5);
}

TEST_F(ColorModelTest, AmbientModelFourGivesOneWhenTheValueIsTheDarkValue) {
  Capture([](int32_t, int32_t, float level) { return Linear(0.8f, level); });
  ASSERT_EQ(Fit(), 1);
  ASSERT_EQ(model.ApplyColorCut(), 1);
  // Every value is the target; put the dark plane there too.
  for (int32_t x = 0; x < kW; ++x) {
    // The dark plane is overwritten after the colour cut, since the cut is what sets the values it
    // has to equal.
    float* dark = At(&model.sampleImage, SLWColorResponseModel::kDarkPlane, x);
    for (int32_t ch = 0; ch < 3; ++ch) dark[ch] = Value(x, ch);
  }
  ASSERT_EQ(model.AccumulateDisplayMap(kW, kH), 1);
  // The formula (value - dark) / value would give 0 here; the model substitutes 1.
  EXPECT_FLOAT_EQ(At(&model.displayMap, 1, 0)[0], 1.0f);
}

TEST_F(ColorModelTest, NoPositiveAmbientFactorFailsAndFailedCompletionsClamp) {
  Capture([](int32_t, int32_t, float level) { return Linear(0.8f, level); });
  ASSERT_EQ(Fit(), 1);
  ASSERT_EQ(model.ApplyColorCut(), 1);
  model.params.tCorrAmb = 2;
  // Model 2 with the dim level far above the pixel's level: no factor above 0.
  for (SLWColorSample& s : model.samples) s.dimLevel = 10.0f;
  EXPECT_EQ(model.AccumulateDisplayMap(kW, kH), -1);
  // The samples still hold the dim level of 10, so success shows that this choice does not depend
  // on it, and that accumulation can be run again after a failure.
  model.params.tCorrAmb = 5;  // any other model: 1
  ASSERT_EQ(model.AccumulateDisplayMap(kW, kH), 1);
  At(&model.displayMap, 0, 0)[0] = 1.5f;
  At(&model.displayMap, 1, 0)[0] = -0.5f;
  int progress = 0;
  // Plane 0 fails, so both planes are clamped: 1.5 becomes 1 and -0.5 becomes 0. The progress call
  // still runs once.
  model.CompleteDisplayMap([](int32_t plane) { return plane == 0 ? -1 : 1; },
                           [&progress] { ++progress; });
  EXPECT_EQ(progress, 1);
  EXPECT_FLOAT_EQ(At(&model.displayMap, 0, 0)[0], 1.0f);
  EXPECT_FLOAT_EQ(At(&model.displayMap, 1, 0)[0], 0.0f);
}

TEST_F(ColorModelTest, CapturesThatDoNotMatchAreRefused) {
  Capture([](int32_t, int32_t, float level) { return Linear(0.8f, level); });
  // Leaves nine means but eight deviations. The refused fit also has to leave the later stages
  // refusing to run, each with its own code: 0 from the cut and -1 from the accumulation.
  deviations.pop_back();
  EXPECT_EQ(Fit(), -1);
  EXPECT_EQ(model.ApplyColorCut(), 0);
  EXPECT_EQ(model.AccumulateDisplayMap(kW, kH), -1);
}

}  // namespace
}  // namespace lw
