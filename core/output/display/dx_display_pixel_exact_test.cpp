// An output shows its content pixel for pixel where nothing moves it, on every path a
// calibration step's pattern can take to the screen: without a calibration (the content image,
// or a frame filled into the exchange slot), through the gamma-content and reduced jobs of a
// calibration the full correction cannot take, and through the camera-map and warp-map
// corrections of an identity calibration. A single lit content pixel and a one-pixel checker
// come back from the back buffer at their own pixels, unblurred.
#include <gtest/gtest.h>

#include "core/output/correction/correction_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace correction_testing;

// One white pixel at (37, 41) on black.
cv::Mat LitPixel() {
  cv::Mat content(kH, kW, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  content.at<cv::Vec4b>(41, 37) = cv::Vec4b(255, 255, 255, 255);
  return content;
}

// White and black pixels alternating in both directions.
cv::Mat Checker() {
  cv::Mat content(kH, kW, CV_8UC4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
      content.at<cv::Vec4b>(y, x) = cv::Vec4b(v, v, v, 255);
    }
  }
  return content;
}

// Every pixel of the frame is the pattern's own, within 2 code values.
void ExpectExact(const cv::Mat& pattern, const std::vector<uint32_t>& frame, const char* what) {
  ASSERT_EQ(frame.size(), static_cast<size_t>(kW * kH)) << what;
  int bad = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const cv::Vec4b want = pattern.at<cv::Vec4b>(y, x);
      const uint32_t got = frame[static_cast<size_t>(y) * kW + x];
      for (int k = 0; k < 3; ++k) {
        const int d = std::abs(static_cast<int>((got >> (8 * k)) & 0xFF) - want[k]);
        if (d > 2 && ++bad <= 5) {
          ADD_FAILURE() << what << ": pixel " << x << ", " << y << " channel " << k << " is "
                        << ((got >> (8 * k)) & 0xFF) << ", not " << static_cast<int>(want[k]);
        }
      }
    }
  }
  EXPECT_EQ(bad, 0) << what;
}

// Where the content reaches the output from.
enum class Source {
  kImage,  // the content record's image, uploaded into the output's first job
  kSlot,   // a frame handed into the output's exchange slot, the record marking it delivered
};

struct ExactCase {
  const char* name;
  Source source;
  int32_t mapWidth;  // of the calibration's camera map; 0 for no calibration
  bool mask;
  int32_t renderOptions;  // 0x08: the warp-map form of the correction
  bool gammaProgram;      // the device has the gamma-content program
  int32_t kind;           // the content job the output builds (0: none)
};

void PrintTo(const ExactCase& c, std::ostream* out) {
  *out << c.name;
}

// A calibration whose camera map sends each display pixel to its own place: display pixel
// (x, y) of a map w x h sees the camera at its centre, ((x + 0.5) / w, (y + 0.5) / h).
void IdentityCalibration(lw::SLWCalibData* record) {
  const int32_t w = record->PrjBmp.desc.Width, h = record->PrjBmp.desc.Height;
  auto* map = reinterpret_cast<float*>(lw::SLWImage::GetFirstPlane(&record->PrjBmp)->data);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float* at = map + (static_cast<size_t>(y) * w + x) * 4;
      at[0] = static_cast<float>(x) / static_cast<float>(w);
      at[1] = static_cast<float>(y) / static_cast<float>(h);
      at[2] = 1.0f;
      at[3] = 0.0f;
    }
  }
  lw::SLWWarpGrid::Clear(&record->VCDef);
  // The grid over the whole camera, which the gamma-content and reduced jobs draw over the
  // whole output.
  ASSERT_NO_FATAL_FAILURE(CornerGrid(&record->VCDef, 0.0f, 1.0f));
}

// On the agent thread: the device without the gamma-content program.
void WithoutGammaContent(CLWIA_DxDisplay* agent) {
  agent->shaders.bGammaContent = 0;
}

class DxDisplayPixelExactTest : public DxDisplayCorrectionTest,
                                public ::testing::WithParamInterface<ExactCase> {
 protected:
  // The pattern handed into the output's exchange slot as a whole frame, the content record
  // marking it delivered; the frame the output presented in gFrame.
  void PresentThroughSlot(CLWIA_DxDisplay* output, const cv::Mat& pattern) {
    gFrame.clear();
    output->presentHook = &KeepFrame;
    lw::SLWImageDesc desc{};
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, kW, kH, lw::LW_PF_BGRA32, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::UploadImageToTexture(kWait, &output->exchangeSlot, &desc, pattern.data, 0, 0,
                                       0.0f, 0, 0),
              1);
    SLWDxContent content;
    content.fChanged = kContentImageChanged | kContentParamsChanged;
    content.tSource = kContentSourcePlanes;
    content.bDelivered = 1;
    ASSERT_NO_FATAL_FAILURE(Write(output->pOwnLink->pDataSet, owner.get(), content));
    int32_t rect[4];
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    output->presentHook = nullptr;
    EXPECT_EQ(output->bContentThroughSlot, 1);
  }
};

TEST_P(DxDisplayPixelExactTest, ALitPixelAndACheckerComeBackAtTheirOwnPixels) {
  const ExactCase& c = GetParam();
  if (c.mapWidth > 0) {
    // The mask, where there is one, lets every pixel through.
    ASSERT_NO_FATAL_FAILURE(PlantCalibration(c.mapWidth, kH, c.mask,
                                             [&](lw::SLWCalibData* r) { IdentityCalibration(r); }));
  }
  lw::SetDxOutputDeviceMaker(nullptr);
  CLWIA_DxDisplay* output = MakeClaimingOutput(1, true, 0, 0, c.source == Source::kSlot ? 1 : 0);
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  if (!c.gammaProgram) {
    // The programs are built with the first frame; the next one goes without that program.
    output->presentHook = &WithoutGammaContent;
    SLWDxContent content;
    ASSERT_NO_FATAL_FAILURE(
        WritePattern(output->pOwnLink->pDataSet, owner.get(), LitPixel(), &content));
    ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
    output->presentHook = nullptr;
    ASSERT_EQ(output->shaders.bGammaContent, 0);
  }
  // A calibration id selects the calibration again, with the case's render options.
  if (c.mapWidth > 0) {
    ASSERT_NO_FATAL_FAILURE(Reselect(output, c.renderOptions, 9));
  }
  ASSERT_EQ(output->calibCopy != nullptr, c.mapWidth > 0);
  ASSERT_EQ(output->contentJob.tKind, c.kind) << "status " << output->correctionStatus;
  if (c.source == Source::kSlot) {
    ASSERT_EQ(output->exchangeSlot.ownerId, output->entityId);
  }
  for (const cv::Mat& pattern : {LitPixel(), Checker()}) {
    if (c.source == Source::kSlot) {
      ASSERT_NO_FATAL_FAILURE(PresentThroughSlot(output, pattern));
    } else {
      ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
    }
    ExpectExact(pattern, gFrame, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DxDisplayPixelExactTest,
    ::testing::Values(ExactCase{"ContentImage", Source::kImage, 0, false, 0, true, 0},
                      ExactCase{"ExchangeSlot", Source::kSlot, 0, false, 0, true, 0},
                      // A map of another size than the output: no full correction.
                      ExactCase{"GammaContent", Source::kImage, kW / 2, false, 0, true, 12},
                      ExactCase{"GammaContentOfTheSlot", Source::kSlot, kW / 2, false, 0, true, 12},
                      ExactCase{"PlainJob", Source::kImage, kW / 2, false, 0, false, 14},
                      ExactCase{"ReducedCorrection", Source::kImage, kW / 2, true, 0, true, 13},
                      ExactCase{"CameraMap", Source::kImage, kW, false, 0, true, 4},
                      ExactCase{"CameraMapOfTheSlot", Source::kSlot, kW, false, 0, true, 4},
                      ExactCase{"WarpMap", Source::kImage, kW, false, 0x08, true, 5}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LWRunTimeEnvironement
