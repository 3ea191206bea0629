// The two-level and external colour maps on small planted images: sampling at the display
// pixels' camera positions, holes and their filling, the smoothing, the progress rule and the
// forward accumulation with the display output's completion.
#include "core/steps/colour/color_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr int32_t kCamW = 40;
constexpr int32_t kCamH = 30;
constexpr int32_t kDispW = 20;
constexpr int32_t kDispH = 15;

SLWImageDesc FloatDesc(int32_t w, int32_t h, int32_t planes, int32_t format = LW_PF_FLOAT_RGB) {
  SLWImageDesc desc;
  EXPECT_EQ(SLWImageDesc::Set(&desc, "t", w, h, format, planes, 0, 0, 0), 1);
  return desc;
}

void MakeFloat(SLWImage* image, int32_t w, int32_t h, int32_t planes) {
  const SLWImageDesc desc = FloatDesc(w, h, planes);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
}

float* Px(SLWImage* image, int32_t plane, int32_t x, int32_t y) {
  SLWImageBuffer* p = SLWImage::GetPlane(image, plane);
  return reinterpret_cast<float*>(p->rows[y]) + x * 3;
}

void Fill(SLWImage* image, int32_t plane, const std::function<float(int32_t, int32_t, int)>& f) {
  for (int32_t y = 0; y < image->desc.Height; ++y)
    for (int32_t x = 0; x < image->desc.Width; ++x)
      for (int c = 0; c < 3; ++c) Px(image, plane, x, y)[c] = f(x, y, c);
}

// Counts what the maps ask of their host; the completion answers as told.
struct Host : SLWColorMapHost {
  bool StartProgress(const char*, int32_t total) override {
    started = true;
    this->total = total;
    return true;
  }
  void AdvanceProgress(int32_t n) override { ticks += n; }
  int CompletePlane(SLWImage* image, int32_t plane) override {
    ++completions;
    if (answer == 1) Fill(image, plane, [](int32_t, int32_t, int) { return 0.25f; });
    return answer;
  }
  bool started = false;
  int32_t total = 0;
  int32_t ticks = 0;
  int completions = 0;
  int answer = -1;
};

// A display seeing the camera's centre half: display pixel (x, y) at camera (10 + x, 7.5 + y).
class TwoLevelMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFloat(&samples, kCamW, kCamH, 4);
    MakeFloat(&display, kDispW, kDispH, 4);
    Fill(&samples, kTwoLevelSampleWhite, [](int32_t, int32_t, int) { return 0.9f; });
    Fill(&samples, kTwoLevelSampleLevel, [](int32_t x, int32_t, int c) {
      return 0.5f + 0.01f * static_cast<float>(x) + 0.001f * static_cast<float>(c);
    });
    Fill(&samples, kTwoLevelSampleBlack, [](int32_t, int32_t, int) { return 0.1f; });
    Fill(&display, kTwoLevelDisplayToCamera, [](int32_t x, int32_t y, int c) {
      if (c == 2) return 1.0f;
      return c == 0 ? (10.0f + static_cast<float>(x)) / kCamW
                    : (7.5f + static_cast<float>(y)) / kCamH;
    });
  }
  int Run(Host* host = nullptr) {
    return ComputeTwoLevelColorMap(samples, &display, host, &holes, &shown);
  }
  SLWImage samples;
  SLWImage display;
  int32_t holes = -1;
  bool shown = true;
};

TEST_F(TwoLevelMapTest, SamplesTheCapturesAtTheCameraPositionsAndSmoothsInsideTheMap) {
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(holes, 0);
  EXPECT_FALSE(shown);
  // Black, and the level less black: a ramp along x, which the 7 x 7 mean keeps inside and
  // bends where the window is clipped at the edge.
  EXPECT_NEAR(Px(&display, 0, 10, 7)[0], 0.1f, 1e-6);
  EXPECT_NEAR(Px(&display, 1, 10, 7)[0], 0.4f + 0.01f * 20.0f, 1e-5);
  EXPECT_NEAR(Px(&display, 1, 10, 7)[2], 0.4f + 0.01f * 20.0f + 0.002f, 1e-5);
  EXPECT_NEAR(Px(&display, 1, 0, 7)[0], 0.4f + 0.01f * 11.5f, 1e-5) << "mean of x 10..13";
  // With the level plane empty the white capture is the bright one.
  SLWImageBuffer::Free(SLWImage::GetPlane(&samples, kTwoLevelSampleLevel));
  ASSERT_EQ(Run(), 1);
  EXPECT_NEAR(Px(&display, 1, 5, 5)[1], 0.8f, 1e-6);
}

TEST_F(TwoLevelMapTest, AnIsolatedMapPixelKeepsItsValue) {
  Fill(&display, kTwoLevelDisplayToCamera, [](int32_t x, int32_t y, int c) {
    if (c == 2) return x == 10 && y == 7 ? 1.0f : 0.0f;
    return c == 0 ? (10.0f + static_cast<float>(x)) / kCamW
                  : (7.5f + static_cast<float>(y)) / kCamH;
  });
  ASSERT_EQ(Run(), 1);
  EXPECT_NEAR(Px(&display, 1, 10, 7)[0], 0.4f + 0.2f, 1e-5);
  EXPECT_EQ(Px(&display, 1, 11, 7)[0], 0.0f) << "pixels outside the map stay";
}

TEST_F(TwoLevelMapTest, ADarkFirstChannelMakesAHoleFilledFromItsNeighbours) {
  // Camera column 25 (display column 15) is brighter in black than in the level in channel 0
  // only.
  for (int32_t y = 0; y < kCamH; ++y)
    for (int32_t x = 24; x <= 26; ++x) Px(&samples, kTwoLevelSampleBlack, x, y)[0] = 0.95f;
  ASSERT_EQ(Run(), 1);
  EXPECT_GT(holes, 0);
  EXPECT_LE(holes, 3 * kDispH);
  EXPECT_FALSE(shown) << "few holes fill without the progress picture";
  // The filled values come from the neighbours: black near 0.1, bright near the ramp.
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(Px(&display, 0, 15, 7)[c], 0.1f, 0.02f) << c;
    EXPECT_NEAR(Px(&display, 1, 15, 7)[c], 0.6f, 0.06f) << c;
  }
}

TEST_F(TwoLevelMapTest, PositionsOutsideTheCameraAreHolesAndFiveHundredShowTheProgress) {
  struct Case {
    int32_t outside;
    bool picture;
  };
  for (const Case& c : {Case{kColorMapQuietHoles, false}, Case{kColorMapQuietHoles + 1, true}}) {
    SCOPED_TRACE(c.outside);
    // A display of 40 x 30 pixels, the first `outside` of them (row by row) off the camera.
    MakeFloat(&display, 40, 30, 4);
    Fill(&display, kTwoLevelDisplayToCamera, [&](int32_t x, int32_t y, int ch) {
      if (ch == 2) return 1.0f;
      if (y * 40 + x < c.outside) return -0.5f;
      return ch == 0 ? (static_cast<float>(x) + 0.5f) / 40.0f
                     : (static_cast<float>(y) + 0.5f) / 30.0f;
    });
    Host host;
    ASSERT_EQ(Run(&host), 1);
    EXPECT_EQ(holes, c.outside);
    EXPECT_EQ(shown, c.picture);
    EXPECT_EQ(host.started, c.picture);
    if (c.picture) {
      EXPECT_EQ(host.total, kColorMapProgressTicks);
      EXPECT_GE(host.ticks, 2 * (kColorMapTicksPerPlane - 1));
      EXPECT_LE(host.ticks, kColorMapProgressTicks);
    }
    EXPECT_NEAR(Px(&display, 0, 0, 0)[0], 0.1f, 1e-5) << "filled";
    EXPECT_GT(Px(&display, 1, 0, 0)[0], 0.3f) << "filled";
  }
}

TEST(ColorMapSmoothing, MaskedMeanRefusesPlanesThatDoNotFit) {
  SLWImage a, mask;
  MakeFloat(&a, 8, 8, 2);
  const SLWImageDesc maskDesc = FloatDesc(8, 4, 1, LW_PF_FLOAT_GREY);
  ASSERT_EQ(SLWImage::Create(&mask, &maskDesc, 1), 1);
  EXPECT_EQ(MaskedMean7x7(a.desc, a.planes[0], a.planes[1], mask.planes[0], maskDesc), 0);
  EXPECT_EQ(MaskedMean7x7(a.desc, a.planes[0], a.planes[0], mask.planes[0], maskDesc), 0);
}

class ExternalMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFloat(&samples, kCamW, kCamH, 3);
    MakeFloat(&display, kDispW, kDispH, 1);
    // Camera pixel (x, y) lands on display pixel (x / 2, y / 2) in the left half; the right
    // half of the display is reached by no camera pixel.
    Fill(&samples, kExternalSampleMap, [](int32_t x, int32_t y, int c) {
      if (c == 2) return x < kCamW / 2 ? 1.0f : 0.0f;
      return c == 0 ? (static_cast<float>(x / 2) + 0.5f) / kDispW
                    : (static_cast<float>(y / 2) + 0.5f) / kDispH;
    });
    Fill(&samples, kExternalSampleBlack, [](int32_t x, int32_t, int) {
      return x % 2 == 0 ? 0.1f : 0.95f;  // the odd columns darker in white than in black
    });
    Fill(&samples, kExternalSampleWhite, [](int32_t, int32_t, int c) { return 0.7f + 0.1f * c; });
  }
  SLWImage samples;
  SLWImage display;
};

TEST_F(ExternalMapTest, MeansOfWhiteLessBlackWithGapsMarkedCompletedOrClamped) {
  Host none;
  ASSERT_EQ(ComputeExternalColorMap(samples, &display, &none), 1);
  EXPECT_EQ(none.completions, 1);
  // Each reached pixel: two camera columns, one giving white - black, the other 0.
  EXPECT_NEAR(Px(&display, 0, 3, 4)[0], 0.3f, 1e-6);
  EXPECT_NEAR(Px(&display, 0, 3, 4)[2], 0.4f, 1e-6);
  EXPECT_EQ(Px(&display, 0, 15, 4)[0], -1.0f) << "no display output: left as it is";

  Host refused;
  refused.answer = 0;
  SLWImage::ZeroPlanes(&display);
  ASSERT_EQ(ComputeExternalColorMap(samples, &display, &refused), 1);
  EXPECT_EQ(Px(&display, 0, 15, 4)[0], 0.0f) << "clamped";

  Host completing;
  completing.answer = 1;
  SLWImage::ZeroPlanes(&display);
  ASSERT_EQ(ComputeExternalColorMap(samples, &display, &completing), 1);
  EXPECT_EQ(Px(&display, 0, 15, 4)[0], 0.25f);
  EXPECT_EQ(ComputeExternalColorMap(display, &display, nullptr), -1) << "planes missing";
}

}  // namespace
}  // namespace lw
