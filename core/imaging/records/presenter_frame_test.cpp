#include "core/imaging/records/presenter_frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

SLWImageDesc Desc(int32_t w, int32_t h, int32_t format, int32_t orientation = 0) {
  SLWImageDesc desc;
  EXPECT_EQ(1, SLWImageDesc::Set(&desc, nullptr, w, h, format, 3, 0, orientation, 0));
  return desc;
}

TEST(PresenterFrame, ConstructionAndSlotUpdates) {
  SLWPresenterFrame frame;
  EXPECT_EQ(-1, frame.item.id);
  EXPECT_EQ(264u, frame.recordSize);
  EXPECT_EQ(0, frame.trailing[0]);
  EXPECT_EQ(0, frame.image.planes.count);

  const SLWImageDesc desc = Desc(3, 2, LW_PF_GREY8);  // lines padded to 4 bytes
  std::vector<uint8_t> bytes(8, 7);
  ASSERT_EQ(1, UpdateSlotImage(&frame, &desc, bytes.data()));
  EXPECT_EQ(1, frame.image.planes.count);  // one plane, whatever the descriptor asks
  SLWImageBuffer* plane = SLWImage::GetPlane(&frame.image, 0);
  ASSERT_NE(nullptr, plane);
  EXPECT_EQ(1, plane->state);
  EXPECT_EQ(7, plane->data[5]);
  EXPECT_EQ(3, desc.tDesired);  // the caller's descriptor is left as it was

  // The same geometry keeps the image and its plane and replaces the bytes.
  plane->userWord = 42;
  bytes.assign(8, 9);
  ASSERT_EQ(1, UpdateSlotImage(&frame, &desc, bytes.data()));
  EXPECT_EQ(plane, SLWImage::GetPlane(&frame.image, 0));
  EXPECT_EQ(9, plane->data[5]);
  EXPECT_EQ(42, plane->userWord);

  // Another orientation or format lays the image out anew.
  const SLWImageDesc flipped = Desc(3, 2, LW_PF_GREY8, 1);
  ASSERT_EQ(1, UpdateSlotImage(&frame, &flipped, bytes.data()));
  EXPECT_EQ(1, frame.image.desc.tOrientate);
  const SLWImageDesc bgr = Desc(3, 2, LW_PF_BGR24);
  std::vector<uint8_t> colour(24, 3);
  ASSERT_EQ(1, UpdateSlotImage(&frame, &bgr, colour.data()));
  EXPECT_EQ(LW_PF_BGR24, frame.image.desc.tImage);
  EXPECT_EQ(24u, SLWImage::GetPlane(&frame.image, 0)->size);
}

TEST(PresenterFrame, RefusesDescriptorsThatDoNotDescribeTheirBytes) {
  SLWPresenterFrame frame;
  const std::vector<uint8_t> bytes(64, 1);
  SLWImageDesc lying = Desc(3, 2, LW_PF_GREY8);
  lying.BytPerBm = 4096;  // more than its lines hold
  EXPECT_EQ(0, UpdateSlotImage(&frame, &lying, bytes.data()));
  SLWImageDesc empty = Desc(3, 2, LW_PF_GREY8);
  empty.Width = 0;
  EXPECT_EQ(0, UpdateSlotImage(&frame, &empty, bytes.data()));
  const SLWImageDesc desc = Desc(3, 2, LW_PF_GREY8);
  EXPECT_EQ(0, UpdateSlotImage(&frame, &desc, nullptr));
  EXPECT_EQ(0, UpdateSlotImage(&frame, nullptr, bytes.data()));
  EXPECT_EQ(0, UpdateSlotImage(static_cast<SLWPresenterFrame*>(nullptr), &desc, bytes.data()));
  EXPECT_EQ(0, frame.image.planes.count);
}

}  // namespace
}  // namespace lw
