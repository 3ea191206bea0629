// The resource wrappers against a resource library that provides some entries: present entries
// win, a failing or missing entry falls back to the built-in picture or value.
#include <gtest/gtest.h>

#include "core/imaging/images/image.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/runtime/process/common_res.h"

namespace lw {
namespace {

class ResourceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeLWCommonRes();
    ASSERT_EQ(LoadLWCommonResFromFolder(LW_RESOURCE_FOLDER), 1);
  }
  void TearDown() override { EXPECT_EQ(FreeLWCommonRes(), 1); }
};

TEST_F(ResourceLibraryTest, PresentEntriesWinAndTheOthersFallBack) {
  EXPECT_NE(GlobalLWCommonRes.LWGetStdTestPatternRGB, nullptr);
  EXPECT_EQ(GlobalLWCommonRes.LWGetDeviceLostImgRGB, nullptr);
  EXPECT_EQ(LoadLWCommonResFromFolder(LW_RESOURCE_FOLDER), 0) << "already loaded";

  const SLWImageDesc* desc = nullptr;
  const uint8_t* pixels = nullptr;
  ASSERT_EQ(LoadStdTestPattern(&desc, &pixels), 1);
  EXPECT_EQ(desc->Width, 4);
  EXPECT_EQ(desc->Height, 2);
  EXPECT_EQ(pixels, reinterpret_cast<const uint8_t*>(desc) + 128);
  EXPECT_EQ(pixels[5], 5);

  // The library's marker entry fails: the built-in marker answers.
  ASSERT_EQ(LoadPointMarkerRGB32(&desc, &pixels), 1);
  EXPECT_EQ(desc->Width, 32);
  // Missing entry.
  ASSERT_EQ(LoadDeviceLostImage(&desc, &pixels), 1);
  EXPECT_EQ(desc->Width, 512);

  EXPECT_EQ(GetPreferedCalibrationExportTyp(), 5);
  EXPECT_EQ(GetBrandingOptionSupportTyp(), 3);
  uint32_t first = 0;
  uint32_t second = 0;
  LoadProgressBarColors(&first, &second);
  EXPECT_EQ(first, 0x0064BEC8u);

  char prefix[260];
  int error = -1;
  EXPECT_EQ(MakeCalibExportFilePrefix(prefix, &error, 1000), 1);
  EXPECT_STREQ(prefix, "BRANDED");
}

}  // namespace
}  // namespace lw
