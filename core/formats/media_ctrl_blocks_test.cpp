#include "core/formats/media_ctrl_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

int32_t Word(const SLWUMA_GUICtrlData& b, size_t offset) {
  int32_t v;
  std::memcpy(&v, b.initBuffer + offset, 4);
  return v;
}

struct Blocks : ::testing::Test {
  SLWUMA_GUICtrlData media, command;
  SLWImgMediaCtrl record;
  void SetUp() override {
    ASSERT_EQ(CreateGUICtrlInitBuffer(&media, kMediaCtrlType, nullptr, 0), 1);
    ASSERT_EQ(CreateGUICtrlInitBuffer(&command, kCameraCommandCtrlType, nullptr, 0), 1);
  }
  void TearDown() override {
    media.Free();
    command.Free();
  }
};

TEST_F(Blocks, ACaptureCardInputSendsItsEntriesAndNotItsModes) {
  record.header.kind = 2;
  record.header.subKind = 1;
  record.header.currentMode = 1;
  for (int i = 0; i < 3; ++i) record.inputs.AddNew()->input = i + 1;
  for (int i = 0; i < 4; ++i) record.modes.AddNew();
  ASSERT_EQ(PackImgMediaCtrl(&record, &media), 1);
  EXPECT_EQ(Word(media, 288), 0);
  EXPECT_EQ(Word(media, 292), 3);
  EXPECT_EQ(Word(media, 296), 0);
  EXPECT_EQ(Word(media, 208), -1);
  ASSERT_GE(media.workSize, 3u * 864u);
  int32_t third = 0;
  std::memcpy(&third, media.workBuffer + 2 * 864, 4);
  EXPECT_EQ(third, 3);
}

TEST_F(Blocks, ACameraSendsItsModeSummariesAndNames) {
  record.header.kind = 2;
  record.header.subKind = 2;
  record.header.currentMode = 1;
  record.header.width = 640;
  StoreFixedText(record.header.label, "Camera");
  StoreFixedText(record.header.currentSetName, "bright");
  record.modes.AddNew();
  record.modes.AddNew();
  ASSERT_EQ(PackImgMediaCtrl(&record, &media), 1);
  EXPECT_EQ(media.workSize, 96u);
  EXPECT_EQ(Word(media, 288), 2);
  EXPECT_EQ(Word(media, 208), 1);
  EXPECT_EQ(Word(media, 296), 0);
  EXPECT_EQ(media.initBuffer[216], 0);  // no names: no current name
  EXPECT_EQ(Word(media, 144), 640);
  EXPECT_STREQ(reinterpret_cast<char*>(media.initBuffer + 8), "Camera");

  StoreFixedText(record.setNames.AddNew()->name, "bright");
  ASSERT_EQ(PackImgMediaCtrl(&record, &media), 1);
  EXPECT_EQ(Word(media, 296), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(media.initBuffer + 216), "bright");
  EXPECT_STREQ(reinterpret_cast<char*>(media.workBuffer + 96), "bright");

  record.modes.count = 0;
  record.setNames.count = 0;
  ASSERT_EQ(PackImgMediaCtrl(&record, &media), 1);
  EXPECT_EQ(media.workBuffer, nullptr);
  EXPECT_EQ(PackImgMediaCtrl(&record, &command), -1);  // another type
}

TEST_F(Blocks, CommandsCarryTheirValueAndTheRecordsSetName) {
  SLWCameraCtrlParam c;
  c.code = 18;
  c.ctrlState.Brightness = {1, 40};
  ASSERT_EQ(PackCameraCtrlCommand(&command, &c, &record), 1);
  EXPECT_EQ(command.workSize, 204u);
  c.code = 4;
  c.value1 = 2.5;
  ASSERT_EQ(PackCameraCtrlCommand(&command, &c, &record), 1);
  EXPECT_EQ(command.workSize, 204u);  // large enough: kept, the double at its start
  double value = 0;
  std::memcpy(&value, command.workBuffer, 8);
  EXPECT_EQ(value, 2.5);
  c.code = 5;
  ASSERT_EQ(PackCameraCtrlCommand(&command, &c, &record), 1);
  EXPECT_EQ(command.workBuffer, nullptr);

  StoreFixedText(record.header.currentSetName, "shown");
  StoreFixedText(c.setName, "own");
  c.code = 21;
  c.targetId = 7;
  ASSERT_EQ(PackCameraCtrlCommand(&command, &c, &record), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(command.workBuffer), "shown");
  SLWCameraCtrlParam back;
  ASSERT_EQ(UnpackCameraCtrlCommand(&command, &back), 1);
  EXPECT_EQ(back.code, 21);
  EXPECT_EQ(back.targetId, 7);
  EXPECT_STREQ(back.setName, "shown");

  c.code = 22;
  EXPECT_EQ(PackCameraCtrlCommand(&command, &c, &record), -1);
  EXPECT_EQ(Word(command, 0), 0);
}

TEST_F(Blocks, CommandsTheWorkBufferCannotHoldAreRefused) {
  const int32_t init[3] = {9, 3, 0};
  std::memcpy(command.initBuffer, init, 12);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&command, 2, nullptr), 1);
  SLWCameraCtrlParam c;
  EXPECT_EQ(UnpackCameraCtrlCommand(&command, &c), -1);
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(c.formatIndex, -1);

  const int32_t name[3] = {21, 3, 0};
  std::memcpy(command.initBuffer, name, 12);
  DestroyGUICtrlWorkBuffer(&command);
  ASSERT_EQ(CreateGUICtrlWorkBuffer(&command, 72, nullptr), 1);
  std::memset(command.workBuffer, 'x', 72);  // not terminated
  EXPECT_EQ(UnpackCameraCtrlCommand(&command, &c), -1);
  const int32_t beyond[3] = {22, 3, 0};
  std::memcpy(command.initBuffer, beyond, 12);
  EXPECT_EQ(UnpackCameraCtrlCommand(&command, &c), -1);
}

TEST(MediaCtrlFills, StatesByModeAndSizesNeverNegative) {
  SLWImgMediaCtrlHeader h{};
  ASSERT_EQ(FillImageFileMediaCtrl(&h, 4, 12, -5, 480), 1);
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.stateA, 4);
  EXPECT_EQ(h.stateB, 1);
  EXPECT_EQ(h.width, 0);
  EXPECT_EQ(h.itemId, 12);
  EXPECT_EQ(h.values[1], 1.0);
  EXPECT_STREQ(h.label, "Image File");
  ASSERT_EQ(FillControlItemMediaCtrl(&h, 2, 100, 50, 3, 2), 1);
  EXPECT_EQ(h.kind, 5);
  EXPECT_EQ(h.stateA, 2);
  EXPECT_EQ(h.stateB, 5);
  EXPECT_STREQ(h.label, "Control");
  h.SetMediaStateB(1);
  EXPECT_EQ(h.stateB, 4);
}

}  // namespace
}  // namespace lw
