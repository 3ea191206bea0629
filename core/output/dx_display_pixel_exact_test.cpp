// An output shows its content pixel for pixel where nothing moves it: without a calibration (the
// plain path the calibration steps show their patterns through) a single lit content pixel and a
// one-pixel checker come back from the back buffer at their own pixels, unblurred.
#include <gtest/gtest.h>

#include "core/output/correction_test_support.h"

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

class DxDisplayPixelExactTest : public DxDisplayCorrectionTest {
 protected:
  void ExpectBothPatternsExact(CLWIA_DxDisplay* output, const char* what) {
    for (const cv::Mat& pattern : {LitPixel(), Checker()}) {
      ASSERT_NO_FATAL_FAILURE(PresentPattern(output, pattern));
      ExpectExact(pattern, gFrame, what);
    }
  }
};

TEST_F(DxDisplayPixelExactTest, WithoutACalibrationThePlainPathShowsEachPixelAtItsPlace) {
  CLWIA_DxDisplay* output = MakeOutput();
  ASSERT_NE(output, nullptr);
  int32_t rect[4];
  ASSERT_EQ(Send(output, kAgentMsgClientRect, rect), 1);
  ASSERT_EQ(output->calibCopy, nullptr) << "no calibration";
  ExpectBothPatternsExact(output, "plain path");
}

}  // namespace
}  // namespace LWRunTimeEnvironement
