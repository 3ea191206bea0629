// Capture cards on a platform without their driver: opening fails with 39 and leaves nothing
// open; the format maps, the size fitting and the closed set's answers.
#include "core/input/card_capture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

class CardCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desc.index = 0;
    reserved.AddNew();
    reserved.data[0].iInputIndex = 1;
  }
  int Open(int* error) {
    return OpenCard(&set, &reserved, &desc, nullptr, nullptr, 0, 0, 1000, 1000, error);
  }
  SLWVRGBCapture set;
  SLWCaptureDeviceArray reserved;
  SLWCameraDeviceDesc desc{};
};

TEST_F(CardCaptureTest, WithoutADriverOpeningFailsWithNothingLeftOpen) {
  int error = 0;
  EXPECT_EQ(Open(&error), -1);
  EXPECT_EQ(error, 39);
  EXPECT_EQ(set.iState, 0);
  EXPECT_EQ(set.firstInput, nullptr);
  EXPECT_EQ(set.capabilities, 0);
  EXPECT_EQ(StartCard(0, &set, nullptr), 0);
  EXPECT_EQ(StopCard(&set), 0);
  EXPECT_EQ(RestartPacing(&set, nullptr, 1000), 0);
  SLWImgMediaCtrl record;
  EXPECT_EQ(FillCardStats(1000, &set, &record), 0);
  lwos::capture::VideoInfoHeader header{};
  EXPECT_EQ(GetVideoHeader(1000, &header, &set), 0);
  SLWVRGBSettings params{};
  EXPECT_EQ(ApplyParamsToInput(&params, &set), 0);
  EXPECT_EQ(ApplyParams(&params, 0), lwos::capture::kCardNoHandle);
  SLWVRGBReadParams read;
  EXPECT_EQ(ReadParams(2, 1, &read, 0), lwos::capture::kCardNoHandle);
  // Reopened after the failure: the same answer, no reservation of its own left.
  EXPECT_EQ(Open(&error), -1);
  EXPECT_EQ(error, 39);
  EXPECT_EQ(CloseCard(&set, 1000), 1);
}

TEST_F(CardCaptureTest, RefusesAnOpenSetAndADescriptionWithoutDevice) {
  int error = 0;
  set.iState = 1;
  EXPECT_EQ(Open(&error), 0);
  EXPECT_EQ(error, 9);
  set.iState = 0;
  desc.index = -1;
  EXPECT_EQ(Open(&error), 0);
  EXPECT_EQ(error, 13);
  desc.index = 0;
  reserved.Resize(0);
  EXPECT_EQ(Open(&error), 0);
  EXPECT_EQ(error, 13);
}

TEST(CardFormats, MapsBothWaysAndFitsPreferredSizes) {
  EXPECT_EQ(CardToSystemFormat(1, 0), LW_PF_RGB555);
  EXPECT_EQ(CardToSystemFormat(2, 0), LW_PF_RGB565);
  EXPECT_EQ(CardToSystemFormat(3, 0), LW_PF_BGR24);
  EXPECT_EQ(CardToSystemFormat(5, 1), LW_PF_BGRA32);
  EXPECT_EQ(CardToSystemFormat(4, 0), LW_PF_GREY8);
  EXPECT_EQ(CardToSystemFormat(6, 0), LW_PF_YUY2);
  EXPECT_EQ(CardToSystemFormat(8, 0), LW_PF_UYVY);
  EXPECT_EQ(CardToSystemFormat(7, 0), -1);
  EXPECT_EQ(SystemToCardFormat(LW_PF_BGRA32), 3);
  EXPECT_EQ(SystemToCardFormat(LW_PF_RGB565), 2);
  EXPECT_EQ(SystemToCardFormat(LW_PF_YUY2), 6);
  EXPECT_EQ(SystemToCardFormat(LW_PF_FLOAT_RGB), 3) << "no mapping";
  struct Fit {
    int32_t prefW, prefH, exact, width, height;
  };
  for (const Fit& f :
       {Fit{1280, 0, 0, 1280, 720}, Fit{2560, 0, 1, 2560, 1440}, Fit{2560, 0, 0, 1920, 1080},
        Fit{0, 540, 0, 960, 540}, Fit{800, 600, 0, 800, 600}, Fit{2000, 600, 0, 1920, 600},
        Fit{2000, 1200, 1, 2000, 1200}}) {
    int32_t width = 1920, height = 1080;
    FitToPreferredSize(&width, &height, f.prefW, f.prefH, f.exact);
    EXPECT_EQ(width, f.width) << f.prefW << " x " << f.prefH << " exact " << f.exact;
    EXPECT_EQ(height, f.height) << f.prefW << " x " << f.prefH << " exact " << f.exact;
  }
  int32_t format = -1, width = 0, height = 0;
  int64_t frameTime = 0;
  CaptureSizeOf(nullptr, &format, &width, &height, &frameTime);
  EXPECT_EQ(width, 640) << "an input without a handle reads as 640 x 480";
  EXPECT_EQ(height, 480);
  EXPECT_EQ(frameTime, 166667);
}

}  // namespace
}  // namespace lw
