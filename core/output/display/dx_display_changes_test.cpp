// What an output takes over from its content records while it shows a calibration: the colour
// factors, gamma and content flags of a live change reach the corrected picture at once, images
// that ask for the content's aspect are fitted into it, and a statistics reset in the render
// parameters clears the figures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/output/correction/correction_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;
using output_testing::kWait;

// The job's tone curve for a grey value through a gamma texture of 256 texels filled with gamma
// (read with linear filtering), after the black expansion unless the colour correction divides
// by the gain instead.
int Toned(int grey, float gamma, bool expand = true) {
  const float c = static_cast<float>(grey) / 255.0f;
  const float e = expand ? std::max(1.0627f * c - 0.0627f, 0.0f) : c;
  const float u = (e + 0.00197f) * 256.0f - 0.5f;
  const int i = static_cast<int>(std::floor(u));
  const float f = u - static_cast<float>(i);
  const auto at = [gamma](int k) {
    return std::pow(static_cast<float>(std::clamp(k, 0, 255)) / 255.0f, gamma);
  };
  return static_cast<int>(std::lround(std::min(at(i) * (1.0f - f) + at(i + 1) * f, 1.0f) * 255));
}

class DxDisplayChangesTest : public DxDisplayCorrectionTest {
 protected:
  // An opaque grey image of w x h as live content, adjusted by adjust, written into the output's
  // own data set; the frame presented afterwards in gFrame.
  void PresentGrey(CLWIA_DxDisplay* output, int grey, int32_t w, int32_t h,
                   const std::function<void(SLWDxContent*)>& adjust) {
    SLWDxContent content;
    lw::SLWImageDesc desc{};
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, w, h, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&content.image, &desc, 1), 1);
    uint8_t* pixels = lw::SLWImage::GetFirstPlane(&content.image)->data;
    for (int32_t i = 0; i < w * h; ++i) {
      std::fill(pixels + i * 4, pixels + i * 4 + 3, static_cast<uint8_t>(grey));
      pixels[i * 4 + 3] = 0xFF;
    }
    content.fChanged = kContentImageChanged | kContentParamsChanged;
    content.tSource = kContentSourcePlanes;
    if (adjust) adjust(&content);
    gFrame.clear();
    output->presentHook = &KeepFrame;
    ASSERT_NO_FATAL_FAILURE(Write(output->pOwnLink->pDataSet, owner.get(), content));
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    output->presentHook = nullptr;
    ASSERT_EQ(gFrame.size(), static_cast<size_t>(kW * kH));
  }
  // Every pixel of gFrame against expected(x, y, channel) (channel 0 blue): within 2 code values
  // where expected is not negative.
  static void ExpectFrame(const std::function<int(int x, int y, int k)>& expected) {
    int bad = 0, worst = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t got = gFrame[static_cast<size_t>(y) * kW + x];
        for (int k = 0; k < 3; ++k) {
          const int want = expected(x, y, k);
          if (want < 0) continue;
          const int d = std::abs(static_cast<int>((got >> (8 * k)) & 0xFF) - want);
          worst = std::max(worst, d);
          if (d > 2 && ++bad <= 5) {
            ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << k << " off by " << d;
          }
        }
      }
    }
    EXPECT_EQ(bad, 0) << "worst difference " << worst;
  }
};

TEST_F(DxDisplayChangesTest, ALiveColourAndGammaChangeReachesTheCorrectedPictureAtOnce) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  constexpr int kGrey = 160;
  // (red primary, gamma): the first frame is the calibration's own colour, then two changes and
  // back.
  const struct {
    float primRed;
    float gamma;
  } cases[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 2.2f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "red primary " << c.primRed << ", gamma " << c.gamma);
    ASSERT_NO_FATAL_FAILURE(PresentGrey(output, kGrey, kW, kH, [&](SLWDxContent* content) {
      content->colorFactors.primRed = c.primRed;
      content->gamma = c.gamma;
    }));
    const int toned = Toned(kGrey, c.gamma);
    ExpectFrame([&](int, int, int k) {
      return k == 2 ? static_cast<int>(std::lround(toned * c.primRed)) : toned;
    });
  }
}

TEST_F(DxDisplayChangesTest, ALiveContentFlagSwitchesTheColourCorrectionOfTheShownCalibration) {
  // The calibration's map carries the offset (0) and gain (1) planes of the colour correction.
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH, false, [](lw::SLWCalibData* record) {
    lw::SLWImage map;
    lw::SLWImageDesc desc = record->PrjBmp.desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", kW, kH, lw::LW_PF_FLOAT_RGBA, 3, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&map, &desc, 1), 1);
    const size_t bytes = static_cast<size_t>(desc.BytPerBm);
    std::memcpy(lw::SLWImage::GetPlane(&map, 0)->data,
                lw::SLWImage::GetFirstPlane(&record->PrjBmp)->data, bytes);
    std::memset(lw::SLWImage::GetPlane(&map, 1)->data, 0, bytes);
    auto* gain = reinterpret_cast<float*>(lw::SLWImage::GetPlane(&map, 2)->data);
    std::fill(gain, gain + bytes / sizeof(float), 1.0f);
    ASSERT_EQ(lw::CopyImage(&map, &record->PrjBmp), 1);
  }));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  constexpr int kGrey = 160;
  // Off, on, off: with the correction the content is divided by the gain (no black expansion).
  for (const bool corrected : {false, true, false}) {
    SCOPED_TRACE(corrected ? "colour correction on" : "colour correction off");
    ASSERT_NO_FATAL_FAILURE(PresentGrey(output, kGrey, kW, kH, [&](SLWDxContent* content) {
      content->fContent = corrected ? kContentConversionA : 0;
    }));
    const int toned = Toned(kGrey, 1.0f, !corrected);
    ExpectFrame([&](int, int, int) { return toned; });
  }
}

// The image's size, the calibration's content space (none: the output's 4:3), whether the
// image asks for the aspect, and the content rows (0..1) the image then covers.
struct AspectCase {
  int32_t w, h;
  int32_t spaceW, spaceH;
  int32_t bAspect;
  float top, bottom;
};

class DxDisplayAspectTest : public DxDisplayChangesTest,
                            public ::testing::WithParamInterface<AspectCase> {};

TEST_P(DxDisplayAspectTest, AnImageAskingForTheContentAspectIsFittedIntoIt) {
  const AspectCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlantCalibration(kW, kH, false, [&](lw::SLWCalibData* record) {
    record->cntSpace3DConvert.cntSpaceW = c.spaceW;
    record->cntSpace3DConvert.cntSpaceH = c.spaceH;
  }));
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->contentJob.tKind, 4) << "status " << output->correctionStatus;
  ASSERT_NO_FATAL_FAILURE(PresentGrey(output, 255, c.w, c.h, [&](SLWDxContent* content) {
    content->bAspectFromCalib = c.bAspect;
  }));
  // White where the camera map's content row lies inside the image, black outside; rows within
  // half a percent of an edge are not judged.
  ExpectFrame([&](int x, int y, int) {
    const float v = (Camera(x, y)[1] - 0.1f) / 0.8f;
    if (std::fabs(v - c.top) < 0.005f || std::fabs(v - c.bottom) < 0.005f) return -1;
    return v > c.top && v < c.bottom ? 255 : 0;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Images, DxDisplayAspectTest,
    ::testing::Values(AspectCase{kW, kH / 3 * 2, 0, 0, 1, 1.0f / 6.0f, 5.0f / 6.0f},  // 2:1 in 4:3
                      AspectCase{kW, kH, 160, 160, 1, 0.125f, 0.875f},  // 4:3 into a square
                      AspectCase{kW, kH / 3 * 2, 0, 0, 0, 0.0f, 1.0f}   // not asked: stretched
                      ));

TEST_F(DxDisplayChangesTest, AStatisticsResetClearsTheFiguresAndTakesTheLongWindow) {
  CLWIA_DxDisplay* output = nullptr;
  ASSERT_NO_FATAL_FAILURE(MakeCameraOutput(&output));
  // Static content: a frame only when one is asked for.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(PresentGrey(
        output, 100, kW, kH, [](SLWDxContent* content) { content->fContent = kContentStatic; }));
  }
  EXPECT_GE(output->statistics.frames.count, 1) << "the frames were counted";
  CLWDataSet* own = output->pOwnLink->pDataSet;
  lw::SLWDxDisplayParam param;
  ASSERT_EQ(own->Lock(true, owner.get(), kWait), 1);
  ASSERT_EQ(own->ReadLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  param.bResetStatistics = 1;
  ASSERT_EQ(own->WriteLocked(owner.get(), kChannelDxDisplayParam, &param), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), own, nullptr, true);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  // The one frame after the reset only starts a new series.
  EXPECT_EQ(output->statistics.frames.count, 0);
  EXPECT_EQ(output->statistics.frames.window, 59);
  EXPECT_EQ(output->param.bResetStatistics, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
