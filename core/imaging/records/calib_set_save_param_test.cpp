/*
 * Runs control blocks through ApplyCalibSetSaveCtrlData and checks the stored path, the stored
 * text, the result and the complete flag. The fixture holds the block, the parameters and a fake
 * clock; MakeBlock packs the fields into an init buffer and Apply passes it on. The function can
 * only clear complete, so it is set to 1 again before a further case that looks for 1.
 */
#include "core/imaging/records/calib_set_save_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/base/fixed_text.h"
#include "core/runtime/frame/fake_frame_time_test_support.h"

namespace lw {
namespace {

class CalibSetSaveCtrlTest : public ::testing::Test {
 protected:
  SLWUMA_GUICtrlData block;
  SLWCalibSetSaveParam param;
  FakeFrameTime clock;
  int complete = 1;

  void SetUp() override {
    // A fixed clock makes the time-stamped name predictable.
    clock.baseFileTime = 133'856'569'870'450'000ull;  // 5 March 2025, 14:03:07.045
    param.fFieldMask = kCalibSetSavePath | kCalibSetSaveText;
  }
  void TearDown() override { block.Free(); }

  void MakeBlock(int32_t fields, const std::string& path, const std::u16string& text = u"") {
    SLWCalibSetSaveCtrl ctrl{};
    ctrl.fFields = fields;
    // The copy is cut to the field; at full length no terminator follows.
    std::memcpy(ctrl.path, path.data(), std::min(path.size(), sizeof ctrl.path));
    std::memcpy(ctrl.text, text.data(), std::min(text.size(), std::size(ctrl.text)) * 2);
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCalibSetSaveCtrlType, &ctrl, sizeof ctrl), 1);
  }
  int Apply() { return ApplyCalibSetSaveCtrlData(&block, &param, &complete, clock); }
  std::string Path() const { return std::string(FieldView(param.path)); }
};

TEST_F(CalibSetSaveCtrlTest, PathsBecomeCalibrationSetNames) {
  struct Case {
    const char* given;
    const char* stored;
    int complete;
  };
  const Case cases[] = {
      {"C:\\sets\\room", "C:\\sets\\room.lws", 0},
      {"C:\\sets\\room.LWS", "C:\\sets\\room.LWS", 1},
      {"/data/sets.old/room", "/data/sets.old/room.lws", 0},  // the dot is in a folder name
      {"room.lwsx", "room.lwsx.lws", 0},
      {"", "LWSet_XML_250305_140307_045.lws", 0},
  };
  for (const Case& c : cases) {
    complete = 1;
    MakeBlock(kCalibSetSavePath, c.given);
    EXPECT_EQ(Apply(), 1) << c.given;
    EXPECT_EQ(Path(), c.stored) << c.given;
    EXPECT_EQ(complete, c.complete) << c.given;
  }
}

TEST_F(CalibSetSaveCtrlTest, ALongPathIsCutBeforeTheExtensionSoTheNameStillEndsInIt) {
  MakeBlock(kCalibSetSavePath, std::string(259, 'a'));
  EXPECT_EQ(Apply(), 1);
  // 255 characters and the 4 of the extension make 259, the most that fits before the terminator
  // in 260.
  EXPECT_EQ(Path(), std::string(255, 'a') + ".lws");
  EXPECT_EQ(complete, 0);
}

TEST_F(CalibSetSaveCtrlTest, OnlyFieldsTheMaskAcceptsAreTaken) {
  param.fFieldMask = kCalibSetSavePath;
  StoreFixedText(param.text, u"kept");
  MakeBlock(kCalibSetSavePath | kCalibSetSaveText, "a.lws", u"front end");
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Path(), "a.lws");
  EXPECT_EQ(FieldView(param.text), u"kept");
  EXPECT_EQ(complete, 0);  // the block carried a field the step did not ask for

  param.fFieldMask = kCalibSetSaveText;
  complete = 1;
  // 200 characters fill all 128 units of the block's field with no terminator; the record keeps
  // 127 so that its own text ends in one.
  MakeBlock(kCalibSetSaveText, "ignored", std::u16string(200, u'x'));
  EXPECT_EQ(Apply(), 1);
  EXPECT_EQ(Path(), "a.lws");
  EXPECT_EQ(FieldView(param.text), std::u16string(127, u'x'));
  EXPECT_EQ(complete, 1);
}

TEST_F(CalibSetSaveCtrlTest, BlocksOfAnotherTypeOrWithoutBufferChangeNothing) {
  StoreFixedText(param.path, "before.lws");
  EXPECT_EQ(ApplyCalibSetSaveCtrlData(&block, &param, &complete, clock), 0);  // no init buffer
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 37, nullptr, 0), 1);
  // The type is compared before the size, so a block of type 37 with size 0 gives -1, not 0.
  EXPECT_EQ(Apply(), -1);
  EXPECT_EQ(ApplyCalibSetSaveCtrlData(nullptr, &param, &complete, clock), 0);
  EXPECT_EQ(Path(), "before.lws");
  EXPECT_EQ(complete, 1);
}

}  // namespace
}  // namespace lw
