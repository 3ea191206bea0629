#include "core/imaging/images/transport_scaling.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

TEST(TransportScaling, SizesAndResampledPlanes) {
  struct Case {
    int32_t w, h, minW, minH, expectedW, expectedH;
  };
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

  SLWImage empty;
  EXPECT_EQ(ScaleImageForTransport(&empty, 100, 100), 0);
}

}  // namespace
}  // namespace lw
