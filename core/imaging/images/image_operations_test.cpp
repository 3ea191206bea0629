/*
 * Checks the whole-image operations on small pictures whose correct results can be worked out by
 * hand. The plane and image tests build their inputs with MakeImage, write known values through
 * the row pointers or FloatData, run one operation and compare the pixels, descriptor fields and
 * plane states it leaves. Refusal cases expect 0 for bad arguments, layouts or formats. The remap
 * tests share a fixture that wires maps, headers and pictures together before each test, because
 * UndistortImage and UndistortImageInto work only on a record that is completely set up.
 */
#include "core/imaging/images/image_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lw {
namespace {

// An image of the given layout, zero-filled.
void MakeImage(SLWImage* image, int width, int height, int format, int planes = 1) {
  // An ASSERT in this void helper returns from the helper only, so after a failure the calling
  // test still runs on. The fixed name "img" and time stamp 1234 let later tests see whether an
  // operation keeps or drops them.
  SLWImageDesc desc;
  ASSERT_EQ(1, SLWImageDesc::Set(&desc, "img", width, height, format, planes, 1234, 0, 0));
  ASSERT_EQ(1, SLWImage::Create(image, &desc, 1));
}

// Gives the plane's bytes as one flat float array. An index of y * width + x crosses rows
// correctly only when the lines have no padding, and neither the plane nor the index is checked
// here.
float* FloatData(SLWImage* image, int plane) {
  return reinterpret_cast<float*>(SLWImage::GetPlane(image, plane)->data);
}

// Going from format 0 to format 6 scales bytes to the unit range, so 51 becomes 51 / 255 = 0.2 and
// 255 becomes 1.
TEST(ResizeImageBufferTest, EqualSizesOnlyConvert) {
  SLWImage src, dst;
  MakeImage(&src, 2, 1, 0);
  MakeImage(&dst, 2, 1, 6);
  uint8_t* s = SLWImage::GetFirstPlane(&src)->data;
  s[0] = 0;
  s[1] = 51;
  s[2] = 255;
  SLWImageBuffer* d = SLWImage::GetFirstPlane(&dst);
  ASSERT_EQ(1, ResizeImageBuffer(&src.desc, d, &dst.desc, s));
  EXPECT_EQ(1, d->state);
  EXPECT_FLOAT_EQ(0.0f, FloatData(&dst, 0)[0]);
  EXPECT_FLOAT_EQ(0.2f, FloatData(&dst, 0)[1]);
  EXPECT_FLOAT_EQ(1.0f, FloatData(&dst, 0)[2]);
}

TEST(ResizeImageBufferTest, AreaInterpolationWithAndWithoutConversion) {
  SLWImage src, dst;
  MakeImage(&src, 4, 4, 2);
  MakeImage(&dst, 2, 2, 2);
  SLWImageBuffer* sp = SLWImage::GetFirstPlane(&src);
  // The largest value is 10 * 3 + 40 * 3 = 150, so no pixel wraps in a byte and the block means
  // below are exact whole numbers.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) sp->rows[y][x] = static_cast<uint8_t>(10 * x + 40 * y);
  SLWImageBuffer* dp = SLWImage::GetFirstPlane(&dst);
  ASSERT_EQ(1, ResizeImagePlane(sp, dp, &dst.desc, &src.desc));
  EXPECT_EQ(25, dp->rows[0][0]);   // mean of 0, 10, 40, 50
  EXPECT_EQ(45, dp->rows[0][1]);   // mean of 20, 30, 60, 70
  EXPECT_EQ(105, dp->rows[1][0]);  // mean of 80, 90, 120, 130

  // Here the format and the size change in one call. The grey value 60 is the plain mean of 30, 60
  // and 90; luminance weights would give about 66 or 54, depending on channel order.
  SLWImage colour;
  MakeImage(&colour, 4, 2, 0);
  ASSERT_EQ(1, SLWImage::FillColor(&colour, 30, 60, 90, 0));
  SLWImage grey;
  MakeImage(&grey, 2, 1, 2);
  ASSERT_EQ(1, ResizeImagePlane(SLWImage::GetFirstPlane(&colour), SLWImage::GetFirstPlane(&grey),
                                &grey.desc, &colour.desc));
  EXPECT_EQ(60, SLWImage::GetFirstPlane(&grey)->data[0]);
  EXPECT_EQ(60, SLWImage::GetFirstPlane(&grey)->data[1]);
}

TEST(ResizeImageBufferTest, RefusesMismatchedBuffersAndFormats) {
  SLWImage src, dst, words;
  MakeImage(&src, 4, 4, 2);
  MakeImage(&dst, 2, 2, 2);
  MakeImage(&words, 2, 2, 10);
  const uint8_t* s = SLWImage::GetFirstPlane(&src)->data;
  // The 2 x 2 plane is smaller than a 3 x 3 picture needs.
  SLWImageDesc bigger;
  // The descriptor is valid in itself, so the refusal comes from comparing the size it asks for
  // with the buffer that was passed.
  ASSERT_EQ(1, SLWImageDesc::Set(&bigger, nullptr, 3, 3, 2, 1, 0, 0, 0));
  EXPECT_EQ(0, ResizeImageBuffer(&src.desc, SLWImage::GetFirstPlane(&dst), &bigger, s));
  EXPECT_EQ(0, ResizeImageBuffer(&src.desc, SLWImage::GetFirstPlane(&words), &words.desc, s));
  EXPECT_EQ(0, ResizeImageBuffer(&src.desc, SLWImage::GetFirstPlane(&dst), &dst.desc, nullptr));
  // A buffer without data is refused on either side: first as the destination, then as the source
  // plane.
  SLWImageBuffer empty{};
  EXPECT_EQ(0, ResizeImageBuffer(&src.desc, &empty, &dst.desc, s));
  EXPECT_EQ(0, ResizeImagePlane(&empty, SLWImage::GetFirstPlane(&dst), &dst.desc, &src.desc));
}

TEST(ResizeImageTest, ResizesInPlaceAndDropsTheName) {
  SLWImage image;
  MakeImage(&image, 100, 50, 0);
  // Asking for the current size succeeds without touching the image, which is why the name and the
  // time stamp survive this call but not the real resize below.
  ASSERT_EQ(1, ResizeImage(&image, 100, 50));
  EXPECT_STREQ("img", image.desc.Name);
  EXPECT_EQ(1234u, image.desc.TmPerBm);
  ASSERT_EQ(1, SLWImage::FillColor(&image, 1, 2, 3, 0));
  ASSERT_EQ(1, ResizeImage(&image, 50, 25));
  EXPECT_STREQ("", image.desc.Name);
  EXPECT_EQ(0u, image.desc.TmPerBm);
  EXPECT_EQ(50, image.desc.Width);
  ASSERT_EQ(1, image.planes.count);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  EXPECT_EQ(static_cast<uint32_t>(image.desc.BytPerBm), plane->size);
  EXPECT_EQ(25, plane->rowCount);
  // Reads the third channel of the last pixel in the last row. It holds 3 only if the row pointers
  // were rebuilt for the new line length and the fill colour survived the averaging.
  EXPECT_EQ(3, plane->rows[24][49 * 3 + 2]);

  EXPECT_EQ(0, ResizeImage(&image, 0, 25));
  SLWImage twoPlanes;
  MakeImage(&twoPlanes, 10, 10, 2, 2);
  // An image with more than one plane is refused rather than having just its first plane resized.
  EXPECT_EQ(0, ResizeImage(&twoPlanes, 5, 5));
}

TEST(MakePreviewImageTest, ShrinksEveryPlaneAndKeepsNullEntries) {
  SLWImage small;
  MakeImage(&small, 640, 480, 2);
  // Limits of 0 select 400 x 300. Since 640 / 400 and 480 / 300 are both 1.6, the whole factor is
  // 1 and there is nothing to shrink.
  EXPECT_EQ(0, MakePreviewImage(&small, 0, 0));

  SLWImage image;
  MakeImage(&image, 1920, 1080, 2, 3);
  SLWImageBuffer* p0 = SLWImage::GetPlane(&image, 0);
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) p0->rows[y][x] = static_cast<uint8_t>((x + 7 * y) & 0xFF);
  // Only plane 0 is marked with state 1, so the checks below can tell that each plane keeps its
  // own state through the shrinking.
  p0->state = 1;
  SLWImageBuffer::Delete(image.planes.data[1]);
  // The entry must be cleared after the delete, or the list would still point to a freed plane. It
  // also supplies the null entry that has to stay in place.
  image.planes.data[1] = nullptr;
  ASSERT_EQ(1, MakePreviewImage(&image, 0, 0));
  // The factor is 3, the whole part of 1080 / 300 = 3.6. The limits are therefore no upper bound:
  // 640 x 360 is larger than 400 x 300 in both directions.
  EXPECT_EQ(640, image.desc.Width);
  EXPECT_EQ(360, image.desc.Height);
  EXPECT_STREQ("img", image.desc.Name);
  EXPECT_EQ(3, image.desc.tDesired);
  ASSERT_EQ(3, image.planes.count);
  EXPECT_EQ(nullptr, image.planes.data[1]);
  SLWImageBuffer* q0 = SLWImage::GetPlane(&image, 0);
  EXPECT_EQ(1, q0->state);
  EXPECT_EQ(0, SLWImage::GetPlane(&image, 2)->state);
  EXPECT_EQ(static_cast<uint32_t>(640 * 360), q0->size);
  // Each preview pixel equals the top-left source pixel of its 3 x 3 block: (x, y) takes (3x, 3y),
  // whose value is 3x + 7 * 3y. At (1, 1) that is 24, where averaging the block would give 32.
  for (int y : {0, 1, 359})
    for (int x : {0, 1, 639}) EXPECT_EQ((3 * x + 21 * y) & 0xFF, q0->rows[y][x]) << x << "," << y;

  SLWImage grid;
  MakeImage(&grid, 12, 9, 34);
  EXPECT_EQ(0, MakePreviewImage(&grid, 0, 0));
  EXPECT_EQ(0, MakePreviewImage(nullptr, 0, 0));
}

TEST(FitRectToAspectTest, ShrinksAndCentres) {
  // The side that is too long is cut and the rest is split evenly. In the second case the width
  // becomes 800 * 1080 / 1920 = 450, and x moves from 10 by (800 - 450) / 2 to 185.
  struct Case {
    int32_t width, height;
    int32_t in[4], out[4];
  } cases[] = {
      {1920, 1080, {0, 0, 800, 800}, {0, 175, 800, 449}},  // 800 / 1.7777778f truncates
      {1080, 1920, {10, 20, 800, 800}, {185, 20, 450, 800}},
      {100, 100, {0, 0, 40, 60}, {0, 10, 40, 40}},
  };
  for (const Case& c : cases) {
    // The rectangle is changed in place, so each case works on a copy of its input.
    int32_t rect[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    ASSERT_EQ(1, FitRectToAspect(c.width, c.height, rect));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.out[i], rect[i]) << c.width << " field " << i;
  }
  int32_t rect[4] = {0, 0, 0, 10};
  EXPECT_EQ(0, FitRectToAspect(10, 10, rect));
  EXPECT_EQ(0, FitRectToAspect(0, 10, rect));
  EXPECT_EQ(0, FitRectToAspect(10, 10, nullptr));
}

TEST(ApplyGammaTest, BytesThroughATableAndPaddingUntouched) {
  SLWImage image;
  MakeImage(&image, 5, 2, 0);  // 15 channel bytes and 1 padding byte per line
  ASSERT_EQ(16, image.desc.BytPerLn);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  for (int y = 0; y < 2; ++y) {
    for (int i = 0; i < 15; ++i) plane->rows[y][i] = static_cast<uint8_t>(y * 120 + i * 8);
    plane->rows[y][15] = 77;
  }
  std::vector<uint8_t> before(plane->data, plane->data + plane->size);
  // Gamma 1 must return each byte unchanged. As results are truncated, a value computed slightly
  // below the whole number would come out one too low and fail this comparison.
  ASSERT_EQ(1, ApplyGamma(&image, 0, 1.0f));
  EXPECT_EQ(before, std::vector<uint8_t>(plane->data, plane->data + plane->size));

  plane->rows[0][0] = 128;
  plane->rows[0][1] = 255;
  ASSERT_EQ(1, ApplyGamma(&image, 0, 2.0f));
  EXPECT_EQ(64, plane->rows[0][0]);  // (128 / 255)^2 x 255 = 64.25
  EXPECT_EQ(255, plane->rows[0][1]);
  // Had the padding byte gone through the table as well, 77 would have become 23 (77 * 77 / 255 =
  // 23.25).
  EXPECT_EQ(77, plane->rows[0][15]);
  EXPECT_EQ(77, plane->rows[1][15]);

  EXPECT_EQ(0, ApplyGamma(&image, 1, 2.0f));
  EXPECT_EQ(0, ApplyGamma(&image, -1, 2.0f));
  EXPECT_EQ(0, ApplyGamma(&image, 0, -0.5f));
}

TEST(ApplyGammaTest, FloatElementsAndOtherChannelTypes) {
  SLWImage image;
  MakeImage(&image, 2, 1, 6);
  float* v = FloatData(&image, 0);
  v[1] = 0.25f;
  v[2] = 0.5f;
  ASSERT_EQ(1, ApplyGamma(&image, 0, 0.5f));
  EXPECT_FLOAT_EQ(0.0f, v[0]);
  EXPECT_FLOAT_EQ(0.5f, v[1]);
  // Gamma 0 is accepted, while the negative gamma in the previous test is refused.
  ASSERT_EQ(1, ApplyGamma(&image, 0, 0.0f));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(1.0f, v[i]);  // 0 ^ 0 = 1 as well

  SLWImage words;
  MakeImage(&words, 2, 2, 5);
  EXPECT_EQ(0, ApplyGamma(&words, 0, 2.0f));
}

TEST(ClampPlaneToUnitTest, ClampsFloatsOnly) {
  SLWImage image;
  MakeImage(&image, 3, 1, 8);
  float* v = FloatData(&image, 0);
  v[0] = -0.5f;
  v[1] = 0.5f;
  v[2] = 1.5f;
  ASSERT_EQ(1, ClampPlaneToUnit(SLWImage::GetFirstPlane(&image), &image.desc));
  EXPECT_EQ(0.0f, v[0]);
  EXPECT_EQ(0.5f, v[1]);
  EXPECT_EQ(1.0f, v[2]);

  // Byte planes cannot leave the unit range, so the call reports success and leaves 200 as it is.
  SLWImage bytes;
  MakeImage(&bytes, 3, 1, 2);
  SLWImage::GetFirstPlane(&bytes)->data[0] = 200;
  ASSERT_EQ(1, ClampPlaneToUnit(SLWImage::GetFirstPlane(&bytes), &bytes.desc));
  EXPECT_EQ(200, SLWImage::GetFirstPlane(&bytes)->data[0]);
  // A plane of another layout than the descriptor says is refused.
  EXPECT_EQ(0, ClampPlaneToUnit(SLWImage::GetFirstPlane(&bytes), &image.desc));
  EXPECT_EQ(0, ClampPlaneToUnit(nullptr, &image.desc));
}

TEST(ComputePlaneStatisticsTest, BytePlanesGiveUnitScaledResults) {
  SLWImage src;
  MakeImage(&src, 3, 2, 0, 2);  // padded BGR: the padding byte must not be counted
  ASSERT_EQ(1, SLWImage::FillPlaneGrey(&src, 0, 10));
  ASSERT_EQ(1, SLWImage::FillPlaneGrey(&src, 1, 30));
  // The planes hold 10 and 30. Deviations divide by the number of planes less one: around the mean
  // 20 the squares sum to 100 + 100 = 200, around the maximum 30 to 400 + 0. A deviation of -1
  // marks modes that produce no second plane.
  struct Case {
    int mode;
    float center, deviation;
  } cases[] = {
      {1, 20.0f / 255, -1},
      {2, 20.0f / 255, std::sqrt(200.0f / 65025)},
      {3, 30.0f / 255, -1},
      {4, 30.0f / 255, std::sqrt(400.0f / 65025)},
  };
  for (const Case& c : cases) {
    SLWImage dst;
    ASSERT_EQ(1, ComputePlaneStatistics(&src, &dst, c.mode)) << c.mode;
    EXPECT_EQ(6, dst.desc.tImage);
    EXPECT_EQ(c.mode, dst.desc.tContent);
    EXPECT_EQ(1234u, dst.desc.TmPerBm);
    ASSERT_EQ(c.deviation < 0 ? 1 : 2, dst.planes.count) << c.mode;
    EXPECT_EQ(1, SLWImage::GetPlane(&dst, 0)->state);
    // 18 is 3 x 2 pixels of three channels. The flat index works because a float line of 9 values
    // has no padding, unlike the byte lines of the source.
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(c.center, FloatData(&dst, 0)[i], 1e-6f) << c.mode;
    if (c.deviation >= 0) {
      EXPECT_EQ(1, SLWImage::GetPlane(&dst, 1)->state);
      for (int i = 0; i < 18; ++i) EXPECT_NEAR(c.deviation, FloatData(&dst, 1)[i], 1e-6f) << c.mode;
    }
  }
}

TEST(ComputePlaneStatisticsTest, FloatPlanesAndASinglePlane) {
  SLWImage src;
  MakeImage(&src, 2, 1, 8, 3);
  // Each row is one plane and each column one pixel. Pixel 0 sees 1, 2 and 6, with mean 3 and
  // squared distances 4, 1 and 9, divided by 3 - 1. Float input is not scaled by 255.
  const float values[3][2] = {{1, 0}, {2, 0}, {6, 3}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 2; ++i) FloatData(&src, k)[i] = values[k][i];
  SLWImage dst;
  ASSERT_EQ(1, ComputePlaneStatistics(&src, &dst, 2));
  EXPECT_FLOAT_EQ(3.0f, FloatData(&dst, 0)[0]);
  EXPECT_FLOAT_EQ(std::sqrt((4.0f + 1.0f + 9.0f) / 2.0f), FloatData(&dst, 1)[0]);
  EXPECT_FLOAT_EQ(1.0f, FloatData(&dst, 0)[1]);
  ASSERT_EQ(1, ComputePlaneStatistics(&src, &dst, 3));  // dst re-laid out with one plane
  EXPECT_EQ(1, dst.planes.count);
  EXPECT_FLOAT_EQ(6.0f, FloatData(&dst, 0)[0]);

  // With a single plane the divisor, count less one, would be 0; the deviation must come out as 0
  // and not as NaN.
  SLWImage one;
  MakeImage(&one, 2, 1, 2, 1);
  ASSERT_EQ(1, SLWImage::FillPlaneGrey(&one, 0, 51));
  ASSERT_EQ(1, ComputePlaneStatistics(&one, &dst, 4));
  EXPECT_FLOAT_EQ(0.2f, FloatData(&dst, 0)[0]);
  EXPECT_EQ(0.0f, FloatData(&dst, 1)[0]);
}

TEST(ComputePlaneStatisticsTest, RefusesBadModesPlanesAndFormats) {
  SLWImage src;
  MakeImage(&src, 2, 2, 2, 2);
  SLWImage dst;
  EXPECT_EQ(0, ComputePlaneStatistics(&src, &dst, 0));
  EXPECT_EQ(0, ComputePlaneStatistics(&src, &dst, 5));
  SLWImage empty;
  EXPECT_EQ(0, ComputePlaneStatistics(&empty, &dst, 1));
  SLWImageBuffer::Delete(src.planes.data[1]);
  src.planes.data[1] = nullptr;
  EXPECT_EQ(0, ComputePlaneStatistics(&src, &dst, 1));
  SLWImage words;
  MakeImage(&words, 2, 2, 5);  // no float twin
  EXPECT_EQ(0, ComputePlaneStatistics(&words, &dst, 1));
  SLWImage rgb555;
  MakeImage(&rgb555, 2, 2, 10);  // float twin, but no element type to read
  EXPECT_EQ(0, ComputePlaneStatistics(&rgb555, &dst, 1));
  // The refusal of format 10 comes after dst received its float layout, so a caller cannot rely on
  // dst being unchanged when 0 is returned.
  EXPECT_EQ(6, dst.desc.tImage);
}

TEST(ApplyImageOperationTest, AllocatesTheDestinationAndDispatchesByMode) {
  SLWImage src, ref;
  MakeImage(&src, 3, 2, 2);
  MakeImage(&ref, 3, 2, 2);
  ASSERT_EQ(1, SLWImage::FillPlaneGrey(&src, 0, 100));
  ASSERT_EQ(1, SLWImage::FillPlaneGrey(&ref, 0, 150));
  const SLWImageBuffer* s = SLWImage::GetFirstPlane(&src);
  const SLWImageBuffer* r = SLWImage::GetFirstPlane(&ref);
  // The first call allocates the plane into the empty slot and the later ones pass the same slot
  // again. The caller owns the plane and has to delete it at the end.
  SLWImageBuffer* dst = nullptr;
  ASSERT_EQ(1, ApplyImageOperation(&src.desc, &dst, 8, s, r, 0));  // ref brighter: all 0
  ASSERT_NE(nullptr, dst);
  EXPECT_EQ(s->size, dst->size);
  EXPECT_EQ(2, dst->rowCount);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(0, dst->rows[y][x]);
  ASSERT_EQ(1, ApplyImageOperation(&src.desc, &dst, 7, s, r, 0));
  EXPECT_EQ(50, dst->rows[1][2]);
  // 100 + 150 = 250 stays just below the byte limit, so saturation plays no part in this result.
  ASSERT_EQ(1, ApplyImageOperation(&src.desc, &dst, 5, s, r, 0));
  EXPECT_EQ(250, dst->rows[1][2]);
  // Levels are clamped to 0..1: 1.5 asks for full white.
  ASSERT_EQ(1, ApplyImageOperation(&ref.desc, &dst, 10, r, nullptr, 1.5f));
  // At level 1 a pixel of 150 is below full white and goes dark when thresholded, whereas
  // normalising at the same level leaves it at 150.
  EXPECT_EQ(0, dst->rows[0][0]);
  ASSERT_EQ(1, ApplyImageOperation(&ref.desc, &dst, 11, r, nullptr, 1.5f));
  EXPECT_EQ(150, dst->rows[0][0]);
  // Mode 9 cuts the existing destination with src as the mask.
  ASSERT_EQ(1, ApplyImageOperation(&src.desc, &dst, 9, s, nullptr, 0));
  // Parameter 0 is not above 1e-7, so the mask does not act as a weight: its value 100 cuts the
  // pixel to 0 instead of scaling it.
  EXPECT_EQ(0, dst->rows[0][0]);
  SLWImageBuffer::Delete(dst);
}

TEST(ApplyImageOperationTest, RefusalsLeaveAnEmptySlotEmpty) {
  SLWImage src, other;
  MakeImage(&src, 3, 2, 2);
  MakeImage(&other, 5, 2, 2);
  const SLWImageBuffer* s = SLWImage::GetFirstPlane(&src);
  SLWImageBuffer* dst = nullptr;
  // Mode 6 is not an operation of this function. The slot must still be null afterwards, since a
  // caller would otherwise be left with a plane it does not expect.
  EXPECT_EQ(0, ApplyImageOperation(&src.desc, &dst, 6, s, s, 0));
  EXPECT_EQ(nullptr, dst);
  EXPECT_EQ(0, ApplyImageOperation(&src.desc, &dst, 5, s, nullptr, 0));
  EXPECT_EQ(0, ApplyImageOperation(&src.desc, &dst, 5, s, SLWImage::GetFirstPlane(&other), 0));
  // Masking edits an existing picture, so unlike the other modes it cannot start from an empty
  // slot.
  EXPECT_EQ(0, ApplyImageOperation(&src.desc, &dst, 9, s, nullptr, 0));  // no destination
  EXPECT_EQ(nullptr, dst);
  // A source plane of another layout than the descriptor is refused.
  EXPECT_EQ(0, ApplyImageOperation(&other.desc, &dst, 8, s, s, 0));
  EXPECT_EQ(0, ApplyImageOperation(&src.desc, nullptr, 8, s, s, 0));

  // A destination of another layout is laid out anew.
  SLWImageBuffer* wrong = SLWImage::GetFirstPlane(&other);
  // The slot gets a plane of its own, because the call lays it out anew and the test deletes it,
  // while the image still owns the plane it was copied from.
  SLWImageBuffer* slot = new SLWImageBuffer();
  ASSERT_EQ(1, SLWImageBuffer::CopyFrom(slot, wrong));
  ASSERT_EQ(1, ApplyImageOperation(&src.desc, &slot, 8, s, s, 0));
  EXPECT_EQ(s->size, slot->size);
  SLWImageBuffer::Delete(slot);
}

// A record whose maps sample the pixel one column to the right.
class UndistortFixture : public ::testing::Test {
 protected:
  // Order matters: the images come first, then the headers made from their descriptors, then the
  // attached plane bytes. Recreating an image after that would leave its header pointing to the
  // old bytes.
  void SetUp() override {
    MakeImage(&record_.imgOutput, kW, kH, 2);
    MakeImage(&record_.imgMaps, kW, kH, 8, 2);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // The maps hold source coordinates for each output pixel, so output (x, y) reads source (x
        // + 1, y). In the last column that is x = 6, one past the picture. Whole coordinates make
        // bilinear interpolation return exact source values.
        FloatData(&record_.imgMaps, 0)[y * kW + x] = static_cast<float>(x + 1);
        FloatData(&record_.imgMaps, 1)[y * kW + x] = static_cast<float>(y);
      }
    }
    const SLWImageDesc& out = record_.imgOutput.desc;
    const SLWImageDesc& maps = record_.imgMaps.desc;
    // The input and destination headers get a layout only, as each remap call attaches the
    // caller's bytes; the output and map headers are bound to their planes once, below.
    ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrInput, &out));
    ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrDest, &out));
    ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrOutput, &out));
    ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrMapX, &maps));
    ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrMapY, &maps));
    ASSERT_EQ(1, AttachBufferToIplHeader(SLWImage::GetFirstPlane(&record_.imgOutput),
                                         &record_.hdrOutput));
    ASSERT_EQ(1,
              AttachBufferToIplHeader(SLWImage::GetPlane(&record_.imgMaps, 0), &record_.hdrMapX));
    ASSERT_EQ(1,
              AttachBufferToIplHeader(SLWImage::GetPlane(&record_.imgMaps, 1), &record_.hdrMapY));
    record_.width = kW;
    record_.height = kH;
    record_.bReady = 1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) source_[y * kStride + x] = static_cast<uint8_t>(10 * y + x);
  }

  static constexpr int kW = 6, kH = 3, kStride = 8;  // grey lines are padded to 8 bytes
  SLWUndistortMaps record_;
  uint8_t source_[kH * kStride] = {};
};

TEST_F(UndistortFixture, RemapsIntoTheRecordAndIntoCallerBytes) {
  ASSERT_EQ(1, UndistortImage(&record_, source_));
  const uint8_t* out = SLWImage::GetFirstPlane(&record_.imgOutput)->data;
  for (int y = 0; y < kH; ++y) {
    // The loop stops before the last column, which has no right neighbour and is checked
    // separately.
    for (int x = 0; x + 1 < kW; ++x) EXPECT_EQ(10 * y + x + 1, out[y * kStride + x]);
    EXPECT_EQ(0, out[y * kStride + kW - 1]);  // sampled outside: filled with 0
  }
  uint8_t dst[kH * kStride] = {};
  ASSERT_EQ(1, UndistortImageInto(source_, &record_, dst));
  // Row 1, column 1 takes the source pixel at column 2, which is 10 * 1 + 2 = 12.
  EXPECT_EQ(12, dst[kStride + 1]);
}

TEST_F(UndistortFixture, RefusesUnreadyRecordsAndMismatchedHeaders) {
  uint8_t dst[kH * kStride] = {};
  EXPECT_EQ(0, UndistortImage(&record_, nullptr));
  EXPECT_EQ(0, UndistortImageInto(source_, &record_, nullptr));
  // A destination of another type or size would make OpenCV allocate instead of writing into
  // dst.
  SLWImageDesc other;
  ASSERT_EQ(1, SLWImageDesc::Set(&other, nullptr, kW, kH, 8, 1, 0, 0, 0));
  ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrDest, &other));
  EXPECT_EQ(0, UndistortImageInto(source_, &record_, dst));
  // A width of 5 is padded to the same 8-byte line as 6, so this shows that the width itself is
  // compared and not just the line size.
  ASSERT_EQ(1, SLWImageDesc::Set(&other, nullptr, kW - 1, kH, 2, 1, 0, 0, 0));
  ASSERT_EQ(1, IplHeaderFromImageDesc(&record_.hdrDest, &other));
  EXPECT_EQ(0, UndistortImageInto(source_, &record_, dst));
  // Maps that are not float planes are refused.
  SLWIplHeader maps = record_.hdrMapX;
  record_.hdrMapX = record_.hdrOutput;
  EXPECT_EQ(0, UndistortImage(&record_, source_));
  // Putting the valid map header back leaves bReady as the only reason for the next refusal.
  record_.hdrMapX = maps;
  record_.bReady = 0;
  EXPECT_EQ(0, UndistortImage(&record_, source_));

  SLWUndistortMaps::Reset(&record_);
  EXPECT_EQ(0, record_.width);
  // The header must lose its pointer together with the images, or it would refer to freed map
  // bytes. The size word lies behind the cleared part and keeps its value.
  EXPECT_EQ(nullptr, record_.hdrMapX.imageData);
  EXPECT_EQ(0, record_.hdrInput.width);
  EXPECT_EQ(0, record_.imgMaps.planes.count);
  EXPECT_EQ(SLWUndistortMaps::kRecordSize, record_.recordSize);
}

}  // namespace
}  // namespace lw
