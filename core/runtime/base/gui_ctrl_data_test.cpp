#include "core/runtime/base/gui_ctrl_data.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

namespace lw {
namespace {

static_assert(std::is_trivially_copyable_v<SLWUMA_GUICtrlData>,
              "blocks are byte-moved inside the runtime arrays");

// A block that frees its buffers at the end of the test.
struct Block : SLWUMA_GUICtrlData {
  ~Block() { Free(); }
};

std::vector<uint8_t> Bytes(uint32_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(GUICtrlData, InitSizesFollowTheTypeTable) {
  struct Case {
    int32_t type;
    uint32_t size;
  } cases[] = {{1, 8},     {14, 8},   {34, 8},   {35, 1008}, {40, 60}, {49, 284}, {58, 1324},
               {62, 1028}, {64, 104}, {66, 264}, {2, 0},     {0, 0},   {67, 0},   {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GUICtrlInitSize(c.type), c.size) << c.type;
  for (int32_t type = 1; type <= 66; ++type) {
    if (type == 2) continue;
    EXPECT_GT(GUICtrlInitSize(type), 0u) << type;
  }
}

// Every control type against the table of init sizes, row by row, so that a type that lost
// or changed its row shows up by number.
TEST(GUICtrlData, EveryTypeHasTheInitSizeOfItsRow) {
  struct Row {
    uint32_t size;
    std::vector<int32_t> types;
  };
  const Row rows[] = {
      {4, {29, 41, 45, 46, 47, 54, 55, 56, 63}},
      {8, {1, 14, 34, 65}},
      {12, {6, 22, 39, 52}},
      {16, {3, 5, 12, 18, 21, 33, 36}},
      {20, {8, 13, 25, 26, 59}},
      {24, {4}},
      {28, {31, 37}},
      {32, {15}},
      {48, {10, 19, 20, 60}},
      {52, {17, 27}},
      {56, {61}},
      {60, {40}},
      {84, {32}},
      {88, {28}},
      {104, {64}},
      {108, {9}},
      {156, {16}},
      {176, {48}},
      {260, {7}},
      {264, {43, 66}},
      {268, {51}},
      {272, {42}},
      {276, {53}},
      {284, {44, 49}},
      {304, {11}},
      {312, {30}},
      {364, {23}},
      {424, {24}},
      {524, {38}},
      {536, {50}},
      {664, {57}},
      {1008, {35}},
      {1028, {62}},
      {1324, {58}},
  };
  std::vector<uint32_t> expected(67, 0);
  for (const Row& row : rows) {
    for (int32_t type : row.types) {
      EXPECT_EQ(expected[static_cast<size_t>(type)], 0u) << "type " << type << " in two rows";
      expected[static_cast<size_t>(type)] = row.size;
    }
  }
  for (int32_t type = 0; type <= 66; ++type) {
    EXPECT_EQ(GUICtrlInitSize(type), expected[static_cast<size_t>(type)]) << "type " << type;
    // Only the empty type and type 2 have no row.
    EXPECT_EQ(expected[static_cast<size_t>(type)] == 0, type == 0 || type == 2) << type;
  }
}

TEST(GUICtrlData, ProcessInterfacePayloadSizes) {
  struct Case {
    int32_t type;
    int result;
    uint32_t size;
  } cases[] = {{49, 1, 284}, {50, 1, 536}, {51, 1, 268}, {52, 1, 12}, {53, 1, 276},
               {54, 1, 4},   {55, 1, 4},   {56, 0, 0},   {48, 0, 0},  {0, 0, 0},
               {-1, 0, 0},   {67, 0, 0},   {15, 0, 0}};
  for (const Case& c : cases) {
    uint32_t size = 12345;
    EXPECT_EQ(GetProcessInterfacePayloadSize(c.type, &size), c.result) << c.type;
    EXPECT_EQ(size, c.size) << c.type;
  }
  EXPECT_EQ(GetProcessInterfacePayloadSize(49, nullptr), 1);
}

TEST(GUICtrlData, ValidityNeedsATypeAndEveryAnnouncedBuffer) {
  uint8_t byte = 0;
  struct Case {
    int32_t type;
    uint32_t initSize;
    uint8_t* init;
    uint32_t workSize;
    uint8_t* work;
    bool valid;
  } cases[] = {
      {0, 0, nullptr, 0, nullptr, false},   // empty block
      {1, 0, nullptr, 0, nullptr, true},    // a type alone
      {66, 1, &byte, 1, &byte, true},       // both buffers
      {67, 1, &byte, 0, nullptr, false},    // type past the table
      {-3, 0, nullptr, 0, nullptr, false},  // negative type
      {5, 16, nullptr, 0, nullptr, false},  // init size without its buffer
      {5, 0, nullptr, 9, nullptr, false},   // work size without its buffer
      {5, 0, &byte, 0, &byte, true},        // buffers with size 0 announce nothing
      {2, 0, nullptr, 4, &byte, true},      // type 2 with a work buffer only
  };
  for (const Case& c : cases) {
    SLWUMA_GUICtrlData block;
    block.type = c.type;
    block.initSize = c.initSize;
    block.initBuffer = c.init;
    block.workSize = c.workSize;
    block.workBuffer = c.work;
    EXPECT_EQ(IsValidGUICtrlData(block), c.valid)
        << c.type << " " << c.initSize << " " << c.workSize;
  }
}

TEST(GUICtrlData, DefaultBlockIsEmpty) {
  SLWUMA_GUICtrlData block;
  EXPECT_EQ(block.type, 0);
  EXPECT_EQ(block.initSize, 0u);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_FALSE(IsValidGUICtrlData(block));
}

TEST(GUICtrlData, InitBufferRefusesBadTypesAndLeavesTheBlock) {
  Block block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 1, nullptr, 0), 1);
  uint8_t* held = block.initBuffer;
  for (int32_t type : {0, 2, 67, -5}) {
    EXPECT_EQ(CreateGUICtrlInitBuffer(&block, type, nullptr, 0), 0) << type;
    EXPECT_EQ(block.type, 1);
    EXPECT_EQ(block.initBuffer, held);
    EXPECT_EQ(block.initSize, 8u);
  }
  EXPECT_EQ(CreateGUICtrlInitBuffer(nullptr, 40, nullptr, 0), 0);
}

TEST(GUICtrlData, InitBufferIsReusedForTheSameSizeAndReplacedForAnother) {
  Block block;
  const std::vector<uint8_t> source = Bytes(8, 1);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 1, source.data(), 8), 1);
  uint8_t* first = block.initBuffer;
  EXPECT_EQ(std::memcmp(block.initBuffer, source.data(), 8), 0);

  // Types 1 and 34 are both 8 bytes: same buffer, new type, zeroed without source.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 34, nullptr, 0), 1);
  EXPECT_EQ(block.initBuffer, first);
  EXPECT_EQ(block.type, 34);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(block.initBuffer[i], 0) << i;

  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 66, nullptr, 0), 1);
  EXPECT_EQ(block.initSize, 264u);
  EXPECT_EQ(block.type, 66);
}

TEST(GUICtrlData, InitBufferCopiesAtMostTheTypeSize) {
  Block block;
  const std::vector<uint8_t> longSource = Bytes(100, 7);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 40, longSource.data(), 100), 1);
  EXPECT_EQ(block.initSize, 60u);
  EXPECT_EQ(std::memcmp(block.initBuffer, longSource.data(), 60), 0);

  // A shorter source fills only its length; the rest keeps the reused buffer's bytes.
  const std::vector<uint8_t> shortSource(4, 0xEE);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 40, shortSource.data(), 4), 1);
  EXPECT_EQ(block.initBuffer[3], 0xEE);
  EXPECT_EQ(block.initBuffer[4], longSource[4]);

  // A new buffer holds zero behind a shorter source: the count of the 64-bit resource block
  // fills only its first word.
  Block fresh;
  const int32_t count = -1;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&fresh, 14, &count, sizeof count), 1);
  ASSERT_EQ(fresh.initSize, 8u);
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(fresh.initBuffer[i], 0) << i;
}

TEST(GUICtrlData, WorkBufferGrowsButNeverShrinks) {
  Block block;
  EXPECT_EQ(CreateGUICtrlWorkBuffer(&block, 0, "x"), 1);
  EXPECT_EQ(block.workBuffer, nullptr);

  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 400, nullptr), 1);
  uint8_t* held = block.workBuffer;
  const std::vector<uint8_t> source = Bytes(100, 3);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 100, source.data()), 1);
  EXPECT_EQ(block.workBuffer, held);
  EXPECT_EQ(block.workSize, 400u);
  EXPECT_EQ(std::memcmp(block.workBuffer, source.data(), 100), 0);

  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 800, nullptr), 1);
  EXPECT_EQ(block.workSize, 800u);
  EXPECT_EQ(CreateGUICtrlWorkBuffer(nullptr, 10, nullptr), 0);

  DestroyGUICtrlWorkBuffer(&block);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.workSize, 0u);
}

TEST(GUICtrlData, DestroyWorkKeepsTypeAndInitAndFreeEmptiesAll) {
  Block block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 15, nullptr, 0), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 16, nullptr), 1);
  DestroyGUICtrlWorkBuffer(&block);
  EXPECT_EQ(block.type, 15);
  EXPECT_NE(block.initBuffer, nullptr);
  EXPECT_TRUE(IsValidGUICtrlData(block));

  FreeGUICtrlData(&block);
  EXPECT_EQ(block.type, 0);
  EXPECT_EQ(block.initBuffer, nullptr);
  EXPECT_EQ(block.initSize, 0u);
  FreeGUICtrlData(nullptr);
}

TEST(GUICtrlData, CopyIsDeepAndReusesBuffersOfTheSameSize) {
  Block source, target;
  const std::vector<uint8_t> init = Bytes(60, 10), work = Bytes(200, 50);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&source, 40, init.data(), 60), 1);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&source, 200, work.data()), 1);
  ASSERT_EQ(CreateGUICtrlInitBuffer(&target, 10, nullptr, 0), 1);  // 48 bytes: replaced
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&target, 200, nullptr), 1);    // same size: reused
  uint8_t* targetWork = target.workBuffer;

  ASSERT_EQ(CopyGUICtrlData(&target, &source), 1);
  EXPECT_EQ(target.type, 40);
  EXPECT_EQ(target.initSize, 60u);
  EXPECT_NE(target.initBuffer, source.initBuffer);
  EXPECT_EQ(std::memcmp(target.initBuffer, init.data(), 60), 0);
  EXPECT_EQ(target.workBuffer, targetWork);
  EXPECT_EQ(std::memcmp(target.workBuffer, work.data(), 200), 0);

  // A source without work part drops the target's.
  DestroyGUICtrlWorkBuffer(&source);
  ASSERT_EQ(CopyGUICtrlData(&target, &source), 1);
  EXPECT_EQ(target.workBuffer, nullptr);
  EXPECT_EQ(target.workSize, 0u);
  EXPECT_EQ(CopyGUICtrlData(&target, &target), 1);
  EXPECT_EQ(target.initSize, 60u);
}

TEST(GUICtrlData, AssignWithoutSourceEmptiesAndCopyRefusesBadBlocks) {
  Block target;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&target, 4, nullptr, 0), 1);
  EXPECT_EQ(CopyGUICtrlData(&target, nullptr), 0);
  EXPECT_EQ(target.type, 4);
  EXPECT_EQ(CopyGUICtrlData(nullptr, &target), 0);
  EXPECT_EQ(AssignGUICtrlData(nullptr, &target), 0);

  // A source announcing bytes without a buffer is refused before the target changes.
  SLWUMA_GUICtrlData broken;
  broken.type = 40;
  broken.workSize = 2444;
  EXPECT_FALSE(IsValidGUICtrlData(broken));
  EXPECT_EQ(CopyGUICtrlData(&target, &broken), 0);
  EXPECT_EQ(target.type, 4);
  EXPECT_EQ(target.initSize, 24u);

  EXPECT_EQ(AssignGUICtrlData(&target, nullptr), 1);
  EXPECT_EQ(target.type, 0);
  EXPECT_EQ(target.initBuffer, nullptr);

  // Copying an empty block empties the target as well.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&target, 4, nullptr, 0), 1);
  SLWUMA_GUICtrlData empty;
  EXPECT_EQ(AssignGUICtrlData(&target, &empty), 1);
  EXPECT_EQ(target.type, 0);
  EXPECT_EQ(target.initBuffer, nullptr);
}

}  // namespace
}  // namespace lw
