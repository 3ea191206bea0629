/*
 * Checks the bytes MaskToCtrlData leaves in a block: the init words first, then the work buffer
 * split at the counts those words announce. Masks with both parts, with one and with neither are
 * sent, followed by blocks that must be refused.
 */
#include "core/imaging/records/mask_ctrl_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/images/bitmap_info.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

namespace lw {
namespace {

using Block = testing::CtrlBlock;

// Doubles the element count for memcpy because each definition is a uint16_t; Resize has to come
// first so that the target has room.
void SetDefinitions(SLWMask* mask, std::vector<uint16_t> values) {
  ASSERT_EQ(mask->MaskDef.Resize(static_cast<int32_t>(values.size())), 1);
  std::memcpy(mask->MaskDef.data, values.data(), 2 * values.size());
}

TEST(MaskCtrlData, BitmapThenDefinitions) {
  SLWMask mask;
  // The 200 x 100 view gets a larger bitmap of 256 x 128. The init words must carry the view size,
  // while the bitmap header further down carries the bitmap's own.
  ASSERT_EQ(SLWMask::Init(&mask, 200, 100, 1, 1), 1);
  mask.state = 1;
  mask.changeBits = 0x55;  // not sent
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&mask.MaskBmp);
  // Because 7 is odd, the low byte of i * 7 runs through all 256 values before it repeats, so a
  // copy shifted by a few bytes does not compare equal.
  for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(i * 7);
  SetDefinitions(&mask, {10, 20, 65535});

  Block block(31);
  ASSERT_EQ(MaskToCtrlData(&block, &mask), 1);
  const SLWUMA_MaskInit init = block.Init<SLWUMA_MaskInit>();
  const uint32_t planeBytes = static_cast<uint32_t>(mask.MaskBmp.desc.BytPerBm);
  ASSERT_EQ(mask.MaskBmp.desc.ChnPerPx, 1);
  EXPECT_EQ(init.iWord0, 0);
  EXPECT_EQ(init.state, 1);
  EXPECT_EQ(init.viewW, 200);
  EXPECT_EQ(init.viewH, 100);
  EXPECT_EQ(init.fKindOf, 1);
  EXPECT_EQ(init.bitmapBytes, kBitmapHeaderWithPaletteSize + planeBytes);
  EXPECT_EQ(init.definitionBytes, 6u);
  ASSERT_EQ(block.workSize, init.bitmapBytes + 6u);

  BitmapInfoHeader header;
  std::memcpy(&header, block.workBuffer, sizeof header);
  EXPECT_EQ(header.biWidth, 256);
  // The sign of biHeight only tells the row order in a bitmap header, so the test compares the
  // size alone.
  EXPECT_EQ(std::abs(header.biHeight), 128);
  EXPECT_EQ(header.biBitCount, 8);
  EXPECT_EQ(std::memcmp(block.workBuffer + kBitmapHeaderWithPaletteSize, plane->data, planeBytes),
            0);
  const uint16_t defs[3] = {10, 20, 65535};
  // The definitions begin right behind the bitmap, with no padding between them.
  EXPECT_EQ(std::memcmp(block.workBuffer + init.bitmapBytes, defs, 6), 0);
}

TEST(MaskCtrlData, PartsAloneAndNeither) {
  // Definitions only.
  {
    SLWMask mask;
    ASSERT_EQ(SLWMask::Init(&mask, 200, 100, 0, 0), 1);
    SetDefinitions(&mask, {1, 2});
    Block block(31);
    ASSERT_EQ(MaskToCtrlData(&block, &mask), 1);
    EXPECT_EQ(block.Init<SLWUMA_MaskInit>().bitmapBytes, 0u);
    EXPECT_EQ(block.Init<SLWUMA_MaskInit>().definitionBytes, 4u);
    // Without a bitmap the definitions start at offset 0 of the work buffer.
    ASSERT_EQ(block.workSize, 4u);
    const uint16_t defs[2] = {1, 2};
    EXPECT_EQ(std::memcmp(block.workBuffer, defs, 4), 0);
  }
  // Bitmap only.
  {
    SLWMask mask;
    ASSERT_EQ(SLWMask::Init(&mask, 128, 128, 0, 1), 1);
    Block block(31);
    ASSERT_EQ(MaskToCtrlData(&block, &mask), 1);
    EXPECT_EQ(block.Init<SLWUMA_MaskInit>().definitionBytes, 0u);
    EXPECT_EQ(block.workSize, block.Init<SLWUMA_MaskInit>().bitmapBytes);
    EXPECT_GT(block.workSize, kBitmapHeaderWithPaletteSize);
  }
  // Neither: the work buffer is freed, the header words still sent.
  {
    SLWMask mask;
    mask._ViewW = 5;
    Block block(31);
    const uint8_t old[9] = {};
    // A work buffer of 9 bytes is put in place first, so the null pointer below shows that it was
    // freed and not merely never created.
    ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 9, old), 1);
    ASSERT_EQ(MaskToCtrlData(&block, &mask), 1);
    EXPECT_EQ(block.workBuffer, nullptr);
    EXPECT_EQ(block.workSize, 0u);
    EXPECT_EQ(block.Init<SLWUMA_MaskInit>().viewW, 5);
    EXPECT_EQ(block.Init<SLWUMA_MaskInit>().bitmapBytes, 0u);
  }
}

TEST(MaskCtrlData, BadBlocks) {
  SLWMask mask;
  EXPECT_EQ(MaskToCtrlData(nullptr, &mask), 0);
  Block noInit(0);
  // The type is right, so only the missing init buffer can cause the 0.
  noInit.type = 31;
  EXPECT_EQ(MaskToCtrlData(&noInit, &mask), 0);
  Block other(30);
  EXPECT_EQ(MaskToCtrlData(&other, &mask), 0) << "another type gives 0 for masks";
  // Tries each length below the 28 bytes of SLWUMA_MaskInit. The type matches, so the answer is -1
  // and not 0.
  for (uint32_t n = 1; n < 28; ++n) {
    Block shortInit(0);
    shortInit.type = 31;
    shortInit.initBuffer = AllocCtrlDataBuffer(n);
    shortInit.initSize = n;
    EXPECT_EQ(MaskToCtrlData(&shortInit, &mask), -1) << n;
  }
}

}  // namespace
}  // namespace lw
