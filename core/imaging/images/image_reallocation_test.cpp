/*
 * Checks when an image's storage is kept, replaced or refused, using the first plane's address and
 * the descriptor as evidence.
 */
#include "core/imaging/images/image_reallocation.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

TEST(EnsureFormatAndSize, KeepsALargerImageOfTheSameFormat) {
  SLWImage image;
  ASSERT_EQ(EnsureFormatAndSize(&image, LW_PF_GREY8, 64, 48), 1);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(image.desc.Width, 64);
  EXPECT_EQ(image.desc.Height, 48);
  EXPECT_EQ(image.desc.tImage, LW_PF_GREY8);

  EXPECT_EQ(EnsureFormatAndSize(&image, LW_PF_GREY8, 32, 48), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image), plane) << "a large enough image is not reallocated";
  EXPECT_EQ(image.desc.Width, 64);
}

TEST(EnsureFormatAndSize, ReallocatesForAnotherFormatOrALargerSize) {
  SLWImage image;
  ASSERT_EQ(EnsureFormatAndSize(&image, LW_PF_GREY8, 16, 16), 1);
  ASSERT_EQ(EnsureFormatAndSize(&image, LW_PF_BGR24, 16, 16), 1);
  EXPECT_EQ(image.desc.tImage, LW_PF_BGR24);
  // 16 pixels of 3 bytes make a 48-byte line without padding.
  EXPECT_EQ(image.desc.BytPerLn, 48);
  // Only the height grows here; one dimension that is too small is enough to rebuild.
  ASSERT_EQ(EnsureFormatAndSize(&image, LW_PF_BGR24, 16, 20), 1);
  EXPECT_EQ(image.desc.Height, 20);
  EXPECT_EQ(SLWImage::PlaneCount(&image), 1);
}

TEST(EnsureFormatAndSize, RefusesMissingImageAndImpossibleLayout) {
  EXPECT_EQ(EnsureFormatAndSize(nullptr, LW_PF_GREY8, 4, 4), 0);
  SLWImage image;
  ASSERT_EQ(EnsureFormatAndSize(&image, LW_PF_GREY8, 4, 4), 1);
  // The format has to differ too: a width of 0 passes the size comparison, so asking for GREY8
  // again would keep the 4x4 image and return 1 instead of reaching the refused layout.
  EXPECT_EQ(EnsureFormatAndSize(&image, LW_PF_BGR24, 0, 4), 0);
  EXPECT_EQ(SLWImage::GetFirstPlane(&image), nullptr) << "the old image is freed";
}

}  // namespace
}  // namespace lw
