/*
 * Checks the byte layout written by CorrectionsToCtrlData and its return codes. Layer builds list
 * nodes whose values depend on their id, so a swapped or repeated node shows up in the comparison.
 * The first test walks the list and the work buffer side by side, and the second covers an empty
 * list, a null list and blocks that are refused.
 */
#include "core/imaging/records/corrections_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace lw {
namespace {

using Block = testing::CtrlBlock;

SLWCorrectionEntry* Layer(int32_t id, std::vector<uint16_t> definitions) {
  auto* layer = new SLWCorrectionEntry;
  layer->displayId = id;
  std::snprintf(layer->coreName, sizeof layer->coreName, "layer %d", id);
  layer->descStr[0] = u'\\';
  // Adding the id to the character zero gives a digit only for ids 0 to 9.
  layer->descStr[1] = static_cast<char16_t>(u'0' + id);
  layer->width = 100 + id;
  layer->height = 200 + id;
  layer->stateBits = 0x5;   // not sent
  layer->changeBits = 0x9;  // not sent
  for (int i = 0; i < 4; ++i) {
    layer->color[i] = 0.1f * static_cast<float>(i + id);
    layer->baseColor[i] = 0.2f * static_cast<float>(i + id);
  }
  layer->value = 1000 + id;
  layer->mask.state = 1;
  layer->mask.changeBits = 77;  // the mask's second header word is not sent
  layer->mask._ViewW = 640;
  layer->mask._ViewH = 480;
  layer->mask._fKindOf = id;
  // The definitions need their storage before the copy below. EXPECT is used because ASSERT
  // returns without a value, which does not compile in a function that returns a pointer.
  EXPECT_EQ(layer->mask.MaskDef.Resize(static_cast<int32_t>(definitions.size())), 1);
  // An empty vector may return a null data pointer, which must not reach memcpy.
  if (!definitions.empty()) {
    std::memcpy(layer->mask.MaskDef.data, definitions.data(), 2 * definitions.size());
  }
  return layer;
}

TEST(CorrectionsCtrlData, EntriesThenTailsInListOrder) {
  SLWMaskLayerList list;
  list.PushBack(Layer(3, {7, 8, 9}));
  list.PushBack(Layer(5, {}));
  list.PushBack(Layer(6, {42}));
  Block block(18);
  ASSERT_EQ(CorrectionsToCtrlData(&block, &list), 1);
  const SLWUMA_CorrectionsInit init = block.Init<SLWUMA_CorrectionsInit>();
  EXPECT_EQ(init.entryBytes, 256);
  EXPECT_EQ(init.iWord1, 0);
  EXPECT_EQ(init.tailBytes, 32);
  EXPECT_EQ(init.count, 3);
  // Each node takes 392 + 28 = 420 bytes, and the 3, 0 and 1 definitions add 6, 0 and 2, so 1268
  // in all.
  ASSERT_EQ(block.workSize, 420u * 3 + 6 + 0 + 2);

  const std::vector<std::vector<uint16_t>> definitions = {{7, 8, 9}, {}, {42}};
  // The running offset starts behind the three entries at 1176. The tails of 34, 28 and 30 bytes
  // then start at 1176, 1210 and 1238.
  int32_t expectedTail = 392 * 3;
  int i = 0;
  for (const SLWCorrectionEntry* node = list.head; node != nullptr; node = node->next, ++i) {
    SLWUMA_CorrectionEntry entry;
    std::memcpy(&entry, block.workBuffer + 392 * i, sizeof entry);
    EXPECT_EQ(entry.entryId, node->displayId);
    EXPECT_STREQ(entry.name, node->coreName);
    EXPECT_EQ(std::memcmp(entry.displayPath, node->descStr, sizeof entry.displayPath), 0);
    EXPECT_EQ(entry.width, node->width);
    EXPECT_EQ(entry.height, node->height);
    EXPECT_EQ(entry.iReserved, 0);
    EXPECT_EQ(std::memcmp(entry.color, node->color, 16), 0);
    EXPECT_EQ(std::memcmp(entry.baseColor, node->baseColor, 16), 0);
    EXPECT_EQ(entry.bValid, 1);
    EXPECT_EQ(entry.value, node->value);
    const uint32_t n = static_cast<uint32_t>(2 * definitions[i].size());
    EXPECT_EQ(entry.tailOffset, expectedTail) << i;
    EXPECT_EQ(entry.tailSize, static_cast<int32_t>(28 + n)) << i;

    SLWUMA_CorrectionTail tail;
    // Offset 1210 is not a multiple of 4, so the tail is copied out before its fields are read.
    std::memcpy(&tail, block.workBuffer + entry.tailOffset, sizeof tail);
    EXPECT_EQ(tail.iWord0, 0);
    EXPECT_EQ(tail.maskState, 1);
    EXPECT_EQ(tail.maskViewW, 640);
    EXPECT_EQ(tail.maskViewH, 480);
    EXPECT_EQ(tail.maskKindOf, node->displayId);
    EXPECT_EQ(tail.iWord5, 0);
    EXPECT_EQ(tail.definitionBytes, n);
    if (n != 0) {
      EXPECT_EQ(std::memcmp(block.workBuffer + entry.tailOffset + 28, definitions[i].data(), n), 0);
    }
    expectedTail += static_cast<int32_t>(28 + n);
  }
  // After the last tail the offset must equal the buffer size, which proves that no bytes are left
  // over.
  EXPECT_EQ(static_cast<uint32_t>(expectedTail), block.workSize);
}

TEST(CorrectionsCtrlData, EmptyListClearsAndBadBlocksAreRefused) {
  SLWMaskLayerList empty;
  Block block(18);
  // Non-zero init bytes and an existing 5-byte work buffer make the clearing visible; on a fresh
  // block the checks below could pass without it.
  std::memset(block.initBuffer, 0x11, block.initSize);
  const uint8_t old[5] = {};
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 5, old), 1);
  ASSERT_EQ(CorrectionsToCtrlData(&block, &empty), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  const SLWUMA_CorrectionsInit init = block.Init<SLWUMA_CorrectionsInit>();
  EXPECT_EQ(init.entryBytes, 0);
  EXPECT_EQ(init.tailBytes, 0);
  EXPECT_EQ(init.count, 0);
  EXPECT_EQ(CorrectionsToCtrlData(&block, nullptr), 1);

  EXPECT_EQ(CorrectionsToCtrlData(nullptr, &empty), 0);
  Block noInit(0);
  // With the right type set, the absent init buffer is the reason for the 0.
  noInit.type = 18;
  EXPECT_EQ(CorrectionsToCtrlData(&noInit, &empty), 0);
  Block other(17);
  EXPECT_EQ(CorrectionsToCtrlData(&other, &empty), -1);
  // The init block takes 16 bytes, so each length from 1 to 15 has to be refused, even for an
  // empty list that would write only zeros.
  for (uint32_t n = 1; n < 16; ++n) {
    Block shortInit(0);
    shortInit.type = 18;
    shortInit.initBuffer = AllocCtrlDataBuffer(n);
    shortInit.initSize = n;
    EXPECT_EQ(CorrectionsToCtrlData(&shortInit, &empty), -1) << n;
  }
}

}  // namespace
}  // namespace lw
