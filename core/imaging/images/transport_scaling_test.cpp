/*
 * Checks the reduced size, the fields and planes that come through the reduction, and which source
 * pixels are kept. The first test runs a table of sizes and then scales a two-plane image twice,
 * the second call having nothing left to do. The second test fills images with a
 * position-dependent pattern and compares each reduced pixel and channel with the source position
 * it must come from.
 */
#include "core/imaging/images/transport_scaling.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

TEST(TransportScaling, SizesAndResampledPlanes) {
  struct Case {
    int32_t w, h, minW, minH, expectedW, expectedH;
  };
  // In order: the height decides (factor 2); a remainder is dropped (400 / 3 = 133); an image
  // exactly at the minimum stays; one below it stays too; and minimums that are not positive
  // become 400 x 300, so 1600 x 1200 is divided by 4.
  const Case cases[] = {
      {1920, 1080, 640, 480, 960, 540}, {400, 300, 100, 100, 133, 100},
      {640, 480, 640, 480, 640, 480},   {300, 200, 640, 480, 300, 200},
      {1600, 1200, 0, -1, 400, 300},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    TransportImageSize(c.w, c.h, c.minW, c.minH, &w, &h);
    EXPECT_EQ(w, c.expectedW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.expectedH) << c.w << "x" << c.h;
  }

  SLWImage image;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "cam", 400, 300, LW_PF_GREY8, 2, 55, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  // Each plane gets its own constant, so the value checks below would show planes that were
  // swapped or left unfilled.
  for (int32_t p = 0; p < 2; ++p) {
    SLWImageBuffer* plane = image.planes.data[p];
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(p ? 200 : 10);
    plane->state = 1;
  }
  ASSERT_EQ(ScaleImageForTransport(&image, 100, 100), 1);
  EXPECT_EQ(image.desc.Width, 133);
  EXPECT_EQ(image.desc.Height, 100);
  EXPECT_EQ(image.desc.TmPerBm, 55u);
  ASSERT_EQ(image.planes.count, 2);
  EXPECT_EQ(image.planes.data[1]->data[500], 200);
  EXPECT_EQ(image.planes.data[0]->data[0], 10);
  EXPECT_EQ(image.planes.data[1]->state, 1);
  EXPECT_EQ(ScaleImageForTransport(&image, 100, 100), 0) << "already at the transport size";

  // A default image has no positive size, which counts as nothing to do and not as a failure.
  SLWImage empty;
  EXPECT_EQ(ScaleImageForTransport(&empty, 100, 100), 0);
}

// The reduced plane samples the original: pixel (x, y) is pixel (e x, e y), each channel of it,
// never the mean of its block.
TEST(TransportScaling, TheReducedPlaneSamplesEveryEthPixel) {
  struct Case {
    int32_t format;
    int32_t channels;
  };
  for (const Case c : {Case{LW_PF_GREY8, 1}, Case{LW_PF_BGR24, 3}}) {
    // 401 x 301 is not a multiple of the factor: min(4, 3) = 3 gives 133 x 100, leaving two
    // columns and one row over that no sample may come from.
    SLWImage image;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "cam", 401, 301, c.format, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    const int32_t line = image.desc.BytPerLn;
    // Neighbours differ, so a mean cannot pass for a sample: in channel 0 the first 3 x 3 block
    // runs from 0 to 40 with mean 20, while its sample is 0.
    const auto value = [](int32_t x, int32_t y, int32_t k) {
      return static_cast<uint8_t>((x * 7 + y * 13 + k * 101) & 0xFF);
    };
    uint8_t* data = image.planes.data[0]->data;
    for (int32_t y = 0; y < 301; ++y) {
      for (int32_t x = 0; x < 401; ++x) {
        for (int32_t k = 0; k < c.channels; ++k)
          data[y * line + x * c.channels + k] = value(x, y, k);
      }
    }
    ASSERT_EQ(ScaleImageForTransport(&image, 100, 100), 1);
    ASSERT_EQ(image.desc.Width, 133);
    ASSERT_EQ(image.desc.Height, 100);
    const uint8_t* reduced = image.planes.data[0]->data;
    const int32_t reducedLine = image.desc.BytPerLn;
    for (int32_t y = 0; y < 100; ++y) {
      for (int32_t x = 0; x < 133; ++x) {
        for (int32_t k = 0; k < c.channels; ++k) {
          ASSERT_EQ(reduced[y * reducedLine + x * c.channels + k], value(3 * x, 3 * y, k))
              << c.format << " at " << x << "," << y << " channel " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lw
