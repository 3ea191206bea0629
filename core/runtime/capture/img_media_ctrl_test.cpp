// The image media-control record: construction, clearing, releasing and its two copies, which
// differ in what a failed array copy leaves behind.
#include "core/runtime/capture/img_media_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace lw {
namespace {

void Fill(SLWImgMediaCtrl* record) {
  record->header.kind = 2;
  record->header.width = 640;
  record->header.itemId = 4;
  record->header.currentMode = 1;
  std::strcpy(record->header.currentSetName, "Daylight");
  record->modes.AddNew()->iDevMode = 3;
  record->modes.AddNew();
  record->inputs.AddNew()->controlStates[3].CropLeft.value = 9;
  SLWSetName name{};
  std::strcpy(name.name, "Night");
  record->setNames.PushBack(name);
}

TEST(ImgMediaCtrlTest, ConstructClearAndRelease) {
  auto record = std::make_unique<SLWImgMediaCtrl>();
  EXPECT_EQ(record->header.kind, 0);
  EXPECT_EQ(record->header.itemId, -1);
  EXPECT_EQ(record->header.currentMode, -1);
  EXPECT_EQ(record->headerSize, 296);
  EXPECT_EQ(record->modes.capacity, 5u);
  SLWCaptureMode* mode = record->modes.AddNew();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->iDevMode, -1) << "modes start with the capture-mode defaults";
  EXPECT_EQ(mode->tImage, 47);
  record->modes.count = 0;
  Fill(record.get());
  record->Clear();
  EXPECT_EQ(record->modes.count, 0);
  EXPECT_NE(record->modes.data, nullptr) << "storage kept";
  EXPECT_EQ(record->header.currentMode, -1);
  EXPECT_EQ(record->header.currentSetName[0], 0);
  Fill(record.get());
  record->Release();
  EXPECT_EQ(record->modes.data, nullptr);
  EXPECT_EQ(record->setNames.capacity, 0u);
  EXPECT_EQ(record->header.itemId, -1);
}

TEST(ImgMediaCtrlTest, AssignAndCopyFrom) {
  auto source = std::make_unique<SLWImgMediaCtrl>();
  Fill(source.get());
  auto target = std::make_unique<SLWImgMediaCtrl>();
  ASSERT_EQ(target->Assign(source.get()), 1);
  EXPECT_EQ(target->header.width, 640);
  EXPECT_STREQ(target->header.currentSetName, "Daylight");
  ASSERT_EQ(target->modes.count, 2);
  EXPECT_EQ(target->modes[0].iDevMode, 3);
  EXPECT_EQ(target->inputs[0].controlStates[3].CropLeft.value, 9);
  EXPECT_STREQ(target->setNames[0].name, "Night");
  ASSERT_EQ(target->Assign(nullptr), 1);
  EXPECT_EQ(target->modes.count, 0);
  EXPECT_EQ(target->header.itemId, -1);

  // Another element size: Assign releases the target, CopyFrom keeps what it copied.
  auto foreign = std::make_unique<SLWImgMediaCtrl>();
  foreign->setNames.elementSize = 80;
  foreign->header.width = 7;
  EXPECT_EQ(foreign->Assign(source.get()), 0);
  EXPECT_EQ(foreign->modes.data, nullptr);
  EXPECT_EQ(foreign->header.width, 0);
  auto partly = std::make_unique<SLWImgMediaCtrl>();
  partly->setNames.elementSize = 80;
  EXPECT_EQ(partly->CopyFrom(*source), 0);
  EXPECT_EQ(partly->header.width, 640);
  EXPECT_EQ(partly->modes.count, 2);
  ASSERT_EQ(target->CopyFrom(*source), 1);
  EXPECT_EQ(target->inputs.count, 1);
}

}  // namespace
}  // namespace lw
