// The network-calibration parameters with their type-30 form: defaults, the validity bits, and
// blocks whose sizes do not fit.
#include "core/runtime/records/calib_session_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// Holds one control block that the tests fill, often several times, and frees its buffers after
// each test, even when an assertion ended the test early.
struct NetCalibParamTest : ::testing::Test {
  SLWUMA_GUICtrlData block;
  void TearDown() override { FreeGUICtrlData(&block); }

  // A type-30 block with the values 100 + i, the path and count entries whose first byte is
  // their index.
  void MakeBlock(uint32_t valid, int32_t count, int32_t sixth = 105) {
    SLWNetCalibCtrlInit init{};
    init.fValid = valid;
    for (int i = 0; i < 10; ++i) init.values[i] = 100 + i;
    init.values[5] = sixth;
    std::strcpy(init.szPath, "/data/net.calib");
    init.count = count;
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeNetCalibParam, &init, sizeof(init)), 1);
    // Drops the work buffer of an earlier call, so a count of 0 really gives a block without one.
    DestroyGUICtrlWorkBuffer(&block);
    if (count > 0) {
      ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, count * 336u, nullptr), 1);
      for (int32_t i = 0; i < count; ++i) block.workBuffer[i * 336] = static_cast<uint8_t>(i + 1);
    }
  }
};

TEST_F(NetCalibParamTest, ANewRecordHasTheAspectAndFactorAndNothingElse) {
  SLWNetCalibParam param;
  EXPECT_EQ(param.block.contentAspect, 4.0f / 3.0f);
  EXPECT_EQ(param.block.factor, 1.2f);
  EXPECT_EQ(param.headerSize, 324);
  EXPECT_EQ(param.block.fValid, 0u);
  param.block.contentAspect = 0;
  // Gives the array something to lose, so the count checked after Reset proves that the
  // descriptors went too.
  param.cores.AddNew();
  param.Reset();
  EXPECT_EQ(param.block.contentAspect, 4.0f / 3.0f);
  EXPECT_EQ(param.cores.count, 0);
}

// The form claims every bit while the record has only 0x1000, so the other nine values and the
// path must stay as new. The -7 offered for the sixth value arrives as 0.
TEST_F(NetCalibParamTest, OnlyTheSixthValueFlagTakesANonNegativeSixthValue) {
  SLWNetCalibParam param;
  param.block.fValid = 0x1000;
  MakeBlock(0xFFFFFFFF, 0, -7);
  ASSERT_EQ(param.FromControlData(&block), 1);
  EXPECT_EQ(NetCalibValue(param.block, 5), 0);
  SLWNetCalibParam fresh;
  for (int i = 0; i < 10; ++i) {
    if (i == 5) continue;
    EXPECT_EQ(NetCalibValue(param.block, i), NetCalibValue(fresh.block, i)) << "value " << i;
  }
  EXPECT_STREQ(param.block.szSuperSet, "");
}

TEST_F(NetCalibParamTest, EachFlagBitGuardsItsOwnValue) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    SLWNetCalibParam param;
    param.block.fValid = kNetCalibValueFlags[i];
    // The form's validity word is 0, yet the value is still taken, because the record's word
    // decides.
    MakeBlock(0, 0);
    ASSERT_EQ(param.FromControlData(&block), 1);
    SLWNetCalibParam fresh;
    for (int j = 0; j < 10; ++j) {
      // Compared as 32-bit words, because the two float values receive the bits of the integers
      // 103 and 104 here.
      EXPECT_EQ(NetCalibValue(param.block, j), j == i ? 100 + j : NetCalibValue(fresh.block, j));
    }
  }
  SLWNetCalibParam param;
  param.block.fValid = kNetCalibPathFlag;
  MakeBlock(0, 0);
  ASSERT_EQ(param.FromControlData(&block), 1);
  EXPECT_STREQ(param.block.szSuperSet, "/data/net.calib");
}

TEST_F(NetCalibParamTest, ToControlDataAndBackKeepsTheValuesAndEntries) {
  SLWNetCalibParam param;
  // Covers all ten value bits and the path bit.
  param.block.fValid = 0x3FFE;
  // Runs from -60 to 30: the fifth value is -20 and passes unchanged, the sixth is -10 and must
  // come out as 0, the tenth is 30.
  for (int i = 0; i < 10; ++i) SetNetCalibValue(&param.block, i, 10 * i - 60);
  std::strcpy(param.block.szSuperSet, "/calib/set");
  // Byte 259 of the set name is also the last of the 336-byte descriptor, so a copy cut short
  // would lose it. The third descriptor gets 2 + 7 = 9.
  for (int i = 0; i < 3; ++i) param.cores.AddNew()->szCalibSet[259] = static_cast<char>(i + 7);
  // Created without contents or a size; ToControlData returning 1 next shows that the buffer still
  // has room for the whole init structure.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeNetCalibParam, nullptr, 0), 1);
  ASSERT_EQ(param.ToControlData(&block), 1);
  SLWNetCalibCtrlInit init;
  std::memcpy(&init, block.initBuffer, sizeof(init));
  EXPECT_EQ(init.count, 3);
  EXPECT_EQ(init.values[5], 0) << "the sixth value raised to 0";
  EXPECT_EQ(init.values[4], -20);
  ASSERT_GE(block.workSize, 3u * 336);
  SLWNetCalibParam back;
  back.block.fValid = 0x3FFE;
  ASSERT_EQ(back.FromControlData(&block), 1);
  ASSERT_EQ(back.cores.count, 3);
  EXPECT_EQ(back.cores[2].szCalibSet[259], 9);
  EXPECT_EQ(NetCalibValue(back.block, 9), 30);
  EXPECT_STREQ(back.block.szSuperSet, "/calib/set");
  // No entries: the work buffer is freed.
  param.cores.count = 0;
  // Only the count was set to 0, so an array that may still hold memory is treated as empty.
  ASSERT_EQ(param.ToControlData(&block), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  block.type = 29;
  EXPECT_EQ(param.ToControlData(&block), 0);
}

// Refused forms must leave the one descriptor with 42 in place, even though the record would
// accept every value.
TEST_F(NetCalibParamTest, BlocksWhoseSizesDoNotFitAreRefusedUnchanged) {
  SLWNetCalibParam param;
  param.block.fValid = 0xFFFFFFFF;
  param.cores.AddNew()->iWord = 42;
  struct Case {
    const char* what;
    int32_t count;
    int32_t announced;
    int result;
  };
  // The accepted case has to come last, since it empties the descriptors that the refused cases
  // expect to find.
  for (const Case& c : {Case{"more entries than the work buffer holds", 2, 3, 0},
                        Case{"2^31 - 1 entries announced", 1, 0x7FFFFFFF, 0},
                        Case{"a count without work buffer", 0, 4, 1}}) {
    SCOPED_TRACE(c.what);
    MakeBlock(0, c.count);
    SLWNetCalibCtrlInit init;
    std::memcpy(&init, block.initBuffer, sizeof(init));
    // Changes the announced count alone, so it disagrees with the real work buffer: three entries
    // need 1008 bytes where two were requested with 672.
    init.count = c.announced;
    std::memcpy(block.initBuffer, &init, sizeof(init));
    EXPECT_EQ(param.FromControlData(&block), c.result);
    if (c.result == 0) {
      EXPECT_EQ(param.cores.count, 1);
      EXPECT_EQ(param.cores[0].iWord, 42);
    } else {
      EXPECT_EQ(param.cores.count, 0);
    }
  }
  // Without an init buffer the call is refused before any size is looked at; TearDown then frees
  // the emptied block once more.
  FreeGUICtrlData(&block);
  EXPECT_EQ(param.FromControlData(&block), 0) << "no init buffer";
}

TEST_F(NetCalibParamTest, CopyOrReset) {
  SLWNetCalibParam source;
  SetNetCalibValue(&source.block, 0, 9);
  source.cores.AddNew()->szName[1] = 5;
  SLWNetCalibParam target;
  ASSERT_EQ(SLWNetCalibParam::CopyFrom(&target, &source), 1);
  EXPECT_EQ(NetCalibValue(target.block, 0), 9);
  ASSERT_EQ(target.cores.count, 1);
  // A byte inside the descriptor shows that the contents were copied, not just the count.
  EXPECT_EQ(target.cores[0].szName[1], 5);
  EXPECT_EQ(SLWNetCalibParam::CopyFrom(&target, nullptr), 0);
  // A null source counts as a request to reset and succeeds, while CopyFrom above refuses it.
  ASSERT_EQ(target.AssignOrReset(nullptr), 1);
  EXPECT_EQ(NetCalibValue(target.block, 0), 0);
  EXPECT_EQ(target.cores.count, 0);
}

}  // namespace
}  // namespace lw
