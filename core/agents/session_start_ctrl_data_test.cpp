/*
 * Checks both directions of the session start converter on blocks of type 37. The forward test
 * compares the raw words written; the reverse tests vary the two masks and the options, then feed
 * null, empty, wrongly typed and truncated blocks. Results are checked together with the accepted
 * flag, as the two can differ.
 */
#include "core/agents/session_start_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

using Block = testing::CtrlBlock;

TEST(SessionStartCtrlData, ForwardWritesTheBlockWithNoRequest) {
  const SLWSessionStart start{17, 5, 3, 0x3, 0x12, 1};
  Block block(37);
  // Filled with ones so that the zero in the requested mask must have been written, not merely
  // found there.
  std::memset(block.initBuffer, 0xFF, block.initSize);
  const uint8_t work[6] = {};
  // Gives the block a work buffer, so that the null pointer checked afterwards proves it was
  // freed.
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&block, 6, work), 1);
  ASSERT_EQ(SessionStartToCtrlData(&block, &start), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  // The fourth word is the requested mask, 0, pushed in before the permitted options 0x3; the rest
  // keep the record's order.
  const int32_t expected[7] = {17, 5, 3, 0, 0x3, 0x12, 1};
  EXPECT_EQ(std::memcmp(block.initBuffer, expected, sizeof expected), 0);

  Block other(36);
  EXPECT_EQ(SessionStartToCtrlData(&other, &start), -1);
  Block noInit(0);
  noInit.type = 37;
  EXPECT_EQ(SessionStartToCtrlData(&noInit, &start), 0);
  EXPECT_EQ(SessionStartToCtrlData(nullptr, &start), 0);
}

TEST(SessionStartCtrlData, ReverseAppliesOnlyRequestedAndPermittedParts) {
  struct Case {
    const char* what;
    int32_t requested, permitted, blockOptions, recordOptions;
    int result, accepted, optionsAfter;
  } cases[] = {
      {"new options", 0x1, 0x3, 0x2A, 0x04, 1, 1, 0x0A},
      {"same options", 0x1, 0x1, 0x04, 0x04, 0, 0, 0x04},
      {"requested, not permitted", 0x1, 0x2, 0x0A, 0x04, 0, 0, 0x04},
      {"nothing requested", 0x0, 0x3, 0x0A, 0x04, 0, 0, 0x04},
      {"new options, start refused", 0x3, 0x3, 0x0A, 0x04, 1, 0, 0x0A},
      {"refusal not permitted", 0x3, 0x1, 0x0A, 0x04, 1, 1, 0x0A},
  };
  for (const Case& c : cases) {
    Block block(37);
    block.SetInit(SLWUMA_SessionStartInit{9, 4, 1, c.requested, c.permitted, c.blockOptions, 0});
    SLWSessionStart target{1, 2, 3, 4, c.recordOptions, 6};
    // Neither 0 nor 1, so a call that leaves the flag unset is noticed.
    int32_t accepted = 1234;
    EXPECT_EQ(CtrlDataToSessionStart(&block, &accepted, &target), c.result) << c.what;
    EXPECT_EQ(accepted, c.accepted) << c.what;
    EXPECT_EQ(target.fOptions, c.optionsAfter) << c.what;
    EXPECT_EQ(target.ownerId, 1) << c.what;
    EXPECT_EQ(target.permittedOptions, 4) << c.what << ": only the options are taken";
  }
}

TEST(SessionStartCtrlData, ReverseRefusesMissingWrongAndShortBlocks) {
  SLWSessionStart target;
  int32_t accepted = 1234;
  EXPECT_EQ(CtrlDataToSessionStart(nullptr, &accepted, &target), -1);
  EXPECT_EQ(accepted, 0);
  Block noInit(0);
  noInit.type = 37;
  accepted = 1234;
  EXPECT_EQ(CtrlDataToSessionStart(&noInit, &accepted, &target), -1);
  EXPECT_EQ(accepted, 0);
  Block other(38);
  accepted = 1234;
  EXPECT_EQ(CtrlDataToSessionStart(&other, &accepted, &target), -1);
  EXPECT_EQ(accepted, 0);
  // A damaged block whose init buffer is shorter than the layout is not read past its end.
  for (uint32_t n = 1; n < 28; ++n) {
    // Lengths 1 to 27 all fall short of the 28-byte layout. The forward call must refuse them too,
    // or it would write past the buffer.
    Block shortInit(0);
    shortInit.type = 37;
    shortInit.initBuffer = AllocCtrlDataBuffer(n);
    std::memset(shortInit.initBuffer, 0x01, n);
    shortInit.initSize = n;
    accepted = 1234;
    EXPECT_EQ(CtrlDataToSessionStart(&shortInit, &accepted, &target), -1) << n;
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(SessionStartToCtrlData(&shortInit, &target), -1) << n;
  }
}

}  // namespace
}  // namespace lw
