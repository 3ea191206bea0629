/*
 * Checks the undistortion record against OpenCV itself. The helpers build descriptors and a lens
 * scaled to the picture size, and wrap image planes as matrices so that records and library
 * results can be compared directly. The tests go from the maps, against a double-precision
 * reference and against plain pixel positions, to whole remapped frames, and end with the refused
 * arguments, where the record must come back reset.
 */
#include "core/imaging/images/undistort_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
SLWImageDesc Desc(int32_t w, int32_t h, int32_t format) {
  SLWImageDesc desc;
  EXPECT_EQ(1, SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0));
  return desc;
}

// A lens with every coefficient non-zero.
SLWIntrinsicParameter Lens(int32_t w, int32_t h) {
  // The first values follow the size: 96 x 64 gives 86.4, 88.32, 51.5 and 29.75. All differ from
  // each other, so mixing up two of them would change the maps.
  return {w,      h,     0.9f * w, 0.92f * w, w / 2.0f + 3.5f, h / 2.0f - 2.25f,
          -0.21f, 0.05f, -0.011f,  0.0012f,   -0.0009f};
}

// The matrix shares the plane's bytes and does not own them: writing through it changes the image,
// and it must not outlive the image.
cv::Mat Plane(const SLWImage& image, int index) {
  SLWIplHeader header{};
  IplHeaderFromImageDesc(&header, &image.desc);
  AttachBufferToIplHeader(SLWImage::GetPlane(&image, index), &header);
  return MatFromIplHeader(header);
}

// Looks at one or two fields from each part of the record, so a reset that skipped the maps, the
// output image or the headers would show.
void ExpectReset(const SLWUndistortMaps& record) {
  EXPECT_EQ(0, record.bReady);
  EXPECT_EQ(0, record.width);
  EXPECT_EQ(0, record.imgMaps.planes.count);
  EXPECT_EQ(0, record.imgOutput.planes.count);
  EXPECT_EQ(nullptr, record.hdrMapX.imageData);
  EXPECT_EQ(0, record.hdrInput.width);
}

// Source and destination use the same descriptor here, as both must have the lens's resolution.
TEST(InitUndistortMaps, MapsMatchTheVisionLibraryForAFullLens) {
  const SLWIntrinsicParameter lens = Lens(96, 64);
  const SLWImageDesc desc = Desc(96, 64, LW_PF_BGR24);
  SLWUndistortMaps record;
  ASSERT_EQ(1, InitUndistortMaps(&desc, &record, &lens, &desc));
  EXPECT_EQ(1, record.bReady);
  EXPECT_EQ(96, record.width);
  EXPECT_EQ(64, record.height);
  EXPECT_EQ(LW_PF_FLOAT_GREY, record.imgMaps.desc.tImage);
  EXPECT_EQ(2, record.imgMaps.planes.count);
  EXPECT_EQ(LW_PF_BGR24, record.imgOutput.desc.tImage);
  // The record size has to survive the reset at the start of the build.
  EXPECT_EQ(SLWUndistortMaps::kRecordSize, record.recordSize);

  // The reference in double precision, distortion in the library's order k1, k2, p1, p2, k3.
  const cv::Matx33d camera(lens.vFocalLength[0], 0, lens.vPrincipalPoint[0], 0,
                           lens.vFocalLength[1], lens.vPrincipalPoint[1], 0, 0, 1);
  const cv::Matx<double, 5, 1> distortion(lens.vRadialDistorsion[0], lens.vRadialDistorsion[1],
                                          lens.vTangentialDistorsion[0],
                                          lens.vTangentialDistorsion[1], lens.vRadialDistorsion[2]);
  cv::Mat refX, refY;
  // The explicit identity matrix means the same as the absent rectification in the code under
  // test.
  cv::initUndistortRectifyMap(camera, distortion, cv::Matx33d::eye(), camera, cv::Size(96, 64),
                              CV_32FC1, refX, refY);
  // The infinity norm is the largest difference at any pixel, so each coordinate must agree to
  // within a thousandth of a pixel.
  EXPECT_LT(cv::norm(Plane(record.imgMaps, 0), refX, cv::NORM_INF), 1e-3);
  EXPECT_LT(cv::norm(Plane(record.imgMaps, 1), refY, cv::NORM_INF), 1e-3);
  // The lens does distort: the corner samples far from the corner.
  EXPECT_GT(std::fabs(refX.at<float>(0, 0)), 1.0f);
}

// With all coefficients zero and the same camera matrix on both sides, projecting a pixel out and
// back gives its own position, so no library reference is needed.
TEST(InitUndistortMaps, WithoutDistortionTheMapsAreThePixelPositions) {
  SLWIntrinsicParameter lens = Lens(40, 30);
  lens.vRadialDistorsion[0] = lens.vRadialDistorsion[1] = lens.vRadialDistorsion[2] =
      lens.vTangentialDistorsion[0] = lens.vTangentialDistorsion[1] = 0.0f;
  const SLWImageDesc desc = Desc(40, 30, LW_PF_FLOAT_GREY);
  SLWUndistortMaps record;
  ASSERT_EQ(1, InitUndistortMaps(&desc, &record, &lens, &desc));
  const cv::Mat mapX = Plane(record.imgMaps, 0), mapY = Plane(record.imgMaps, 1);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      EXPECT_NEAR(x, mapX.at<float>(y, x), 1e-3);
      EXPECT_NEAR(y, mapY.at<float>(y, x), 1e-3);
    }
  }
}

TEST(InitUndistortMaps, RemappedFramesEqualTheLibraryRemapByteForByte) {
  const SLWIntrinsicParameter lens = Lens(320, 200);
  // Covers three-channel bytes, one-channel bytes and three-channel floats.
  for (int32_t format : {LW_PF_BGR24, LW_PF_GREY8, LW_PF_FLOAT_RGB}) {
    const SLWImageDesc desc = Desc(320, 200, format);
    SLWUndistortMaps record;
    ASSERT_EQ(1, InitUndistortMaps(&desc, &record, &lens, &desc));
    SLWImage source;
    ASSERT_EQ(1, SLWImage::Create(&source, &desc, 1));
    cv::Mat src = Plane(source, 0);
    // src wraps the source image's plane, so this fills the very bytes that are handed to
    // UndistortImage below.
    cv::randu(src, cv::Scalar::all(0), cv::Scalar::all(255));
    const uint8_t* bytes = SLWImage::GetFirstPlane(&source)->data;
    ASSERT_EQ(1, UndistortImage(&record, bytes));
    cv::Mat expected;
    // The reference uses the record's own maps, so this test judges the remapping alone; map
    // accuracy is covered by the tests above. Positions outside the source become 0.
    cv::remap(src, expected, Plane(record.imgMaps, 0), Plane(record.imgMaps, 1), cv::INTER_LINEAR,
              cv::BORDER_CONSTANT, cv::Scalar());
    EXPECT_EQ(0, cv::norm(Plane(record.imgOutput, 0), expected, cv::NORM_INF)) << format;
    SLWImage into;
    ASSERT_EQ(1, SLWImage::Create(&into, &desc, 1));
    // The same frame goes into a buffer of the caller's, which must match the output kept in the
    // record.
    ASSERT_EQ(1, UndistortImageInto(bytes, &record, SLWImage::GetFirstPlane(&into)->data));
    EXPECT_EQ(0, cv::norm(Plane(into, 0), expected, cv::NORM_INF)) << format;
  }
}

TEST(InitUndistortMaps, RefusesMismatchesAndUnusableIntrinsicsWithTheRecordReset) {
  const SLWIntrinsicParameter full = Lens(1920, 1080);
  const SLWImageDesc hd = Desc(1920, 1080, LW_PF_BGR24);
  const SLWImageDesc small = Desc(1280, 720, LW_PF_BGR24);
  SLWImageDesc yuv = hd;
  // Only the format number is overwritten after the descriptor was set up; the size still matches
  // the lens, so the format alone has to cause the refusal.
  yuv.tImage = 9;
  struct Case {
    const char* what;
    const SLWImageDesc* src;
    const SLWImageDesc* dst;
    SLWIntrinsicParameter lens;
  };
  // Each copy gets a single bad value, so a case cannot be refused for another reason than the one
  // it names.
  SLWIntrinsicParameter zeroFocal = full, nanFocal = full, infK = full, noSize = full;
  zeroFocal.vFocalLength[0] = 0.0f;
  nanFocal.vFocalLength[1] = std::nanf("");
  infK.vRadialDistorsion[1] = INFINITY;
  noSize.width = 0;
  const Case cases[] = {
      {"source of another size", &small, &hd, full},
      {"destination of another size", &hd, &small, full},
      {"format without header", &yuv, &hd, full},
      {"zero focal length", &hd, &hd, zeroFocal},
      {"NaN focal length", &hd, &hd, nanFocal},
      {"infinite coefficient", &hd, &hd, infK},
      {"no resolution", &hd, &hd, noSize},
      {"no source", nullptr, &hd, full},
      {"no destination", &hd, nullptr, full},
  };
  const SLWIntrinsicParameter small40 = Lens(40, 30);
  const SLWImageDesc desc40 = Desc(40, 30, LW_PF_GREY8);
  for (const Case& c : cases) {
    SLWUndistortMaps record;
    ASSERT_EQ(1, InitUndistortMaps(&desc40, &record, &small40, &desc40));  // something to reset
    EXPECT_EQ(0, InitUndistortMaps(c.src, &record, &c.lens, c.dst)) << c.what;
    ExpectReset(record);
  }
  // Null intrinsics are refused like the cases above; a null record also gives 0, there being
  // nothing to reset.
  SLWUndistortMaps record;
  EXPECT_EQ(0, InitUndistortMaps(&hd, &record, nullptr, &hd));
  EXPECT_EQ(0, InitUndistortMaps(&hd, nullptr, &full, &hd));
}

}  // namespace
}  // namespace lw
