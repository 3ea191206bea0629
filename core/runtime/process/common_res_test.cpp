#include "core/runtime/process/common_res.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/imaging/images/image.h"
#include "core/imaging/images/resource_pictures.h"
#include "core/runtime/process/core_files.h"

namespace lw {
namespace {

struct PictureCase {
  const char* name;
  int (*load)(const SLWImageDesc**, const uint8_t**);
  int32_t width, height, channels, bits, bytesPerLine;
};

class CommonResFallbackTest : public ::testing::Test {
 protected:
  // The tests run from the build's program folder, which holds no resource library.
  void SetUp() override {
    saved_ = GlobalLWCommonRes;
    ClearLWCommonRes();
  }
  void TearDown() override { GlobalLWCommonRes = saved_; }
  LWCommonResTable saved_{};
};

TEST_F(CommonResFallbackTest, WithoutTheLibraryEveryWrapperGivesItsBuiltInPicture) {
  EXPECT_EQ(LoadLWCommonRes(), 0);
  const PictureCase cases[] = {
      {"test pattern", LoadStdTestPattern, 1024, 768, 3, 24, 3072},
      {"wide test pattern", LoadStdTestPatternWide, 1920, 1080, 3, 24, 5760},
      {"logo", LoadCompanyLogo, 862, 215, 3, 24, 2588},
      {"device lost", LoadDeviceLostImage, 512, 512, 3, 24, 1536},
      {"marker RGBA", LoadPointMarkerRGBA, 142, 142, 4, 32, 568},
      {"marker 32", LoadPointMarkerRGB32, 32, 32, 3, 24, 96},
      {"marker 32 inverse", LoadPointMarkerRGB32Inverse, 32, 32, 3, 24, 96},
      {"marker 64", LoadPointMarkerRGB64, 64, 64, 3, 24, 192},
      {"marker 64 inverse", LoadPointMarkerRGB64Inverse, 64, 64, 3, 24, 192},
  };
  for (const PictureCase& c : cases) {
    const SLWImageDesc* desc = nullptr;
    const uint8_t* pixels = nullptr;
    ASSERT_EQ(c.load(&desc, &pixels), 1) << c.name;
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(pixels, reinterpret_cast<const uint8_t*>(desc) + 128) << c.name;
    EXPECT_EQ(desc->Width, c.width) << c.name;
    EXPECT_EQ(desc->Height, c.height) << c.name;
    EXPECT_EQ(desc->ChnPerPx, c.channels) << c.name;
    EXPECT_EQ(desc->BitPerPx, c.bits) << c.name;
    EXPECT_EQ(desc->BytPerLn, c.bytesPerLine) << c.name;
    EXPECT_EQ(desc->BytPerBm, c.bytesPerLine * c.height) << c.name;
    EXPECT_EQ(c.load(nullptr, &pixels), 0) << c.name;
    EXPECT_EQ(c.load(&desc, nullptr), 0) << c.name;
  }
  // The marker and its inverse differ in every pixel.
  const SLWImageDesc* d = nullptr;
  const uint8_t* marker = nullptr;
  const uint8_t* inverse = nullptr;
  LoadPointMarkerRGB32(&d, &marker);
  LoadPointMarkerRGB32Inverse(&d, &inverse);
  for (int i = 0; i < d->BytPerBm; ++i) ASSERT_EQ(marker[i] ^ inverse[i], 0xFF) << i;
}

TEST_F(CommonResFallbackTest, ValuesFallBackToTheirDefaults) {
  EXPECT_EQ(GetPreferedCalibrationExportTyp(), 2);
  EXPECT_EQ(GetBrandingOptionSupportTyp(), 0);
  uint32_t first = 0;
  uint32_t second = 0;
  EXPECT_EQ(LoadProgressBarColors(&first, &second), 1);
  EXPECT_EQ(first, 0x0064BEC8u);
  EXPECT_EQ(second, 0x00E6E6E6u);

  const SLWImageDesc* desc = nullptr;
  const uint8_t* pixels = nullptr;
  float scale = 0;
  int32_t gap = 0;
  int32_t bar = 0;
  EXPECT_EQ(LoadProgressNotifyLogo(&desc, &scale, &pixels, &gap, &bar), 1);
  EXPECT_EQ(desc->Width, 862);
  EXPECT_FLOAT_EQ(scale, 0.5f);
  EXPECT_EQ(gap, 25);
  EXPECT_EQ(bar, 40);
  EXPECT_EQ(LoadProgressNotifyLogo(&desc, nullptr, &pixels, nullptr, nullptr), 1);
  EXPECT_EQ(LoadProgressNotifyLogo(nullptr, &scale, &pixels, &gap, &bar), 0);
  EXPECT_EQ(FreeLWCommonRes(), 1);
}

class ExportPrefixTest : public CommonResFallbackTest {
 protected:
  void SetUp() override {
    CommonResFallbackTest::SetUp();
    if (!GlobalCoreFiles.hLockEvent) GlobalCoreFiles.Create();
    std::memcpy(&savedFiles_, &GlobalCoreFiles, offsetof(SLWCoreFiles, szData));
  }
  void TearDown() override {
    std::memcpy(&GlobalCoreFiles, &savedFiles_, offsetof(SLWCoreFiles, szData));
    CommonResFallbackTest::TearDown();
  }
  void SetCurrentSet(const char* path) {
    GlobalCoreFiles.bCurrentSet = 1;
    std::strcpy(GlobalCoreFiles.strCurrentSetPath, path);
  }
  SLWCoreFiles savedFiles_{};
};

TEST_F(ExportPrefixTest, CurrentSetNameWithoutItsExtension) {
  char buffer[260];
  int error = -1;
  SetCurrentSet("/data/sets/hall3.lws");
  EXPECT_EQ(MakeCalibExportFilePrefix(buffer, &error, 1000), 1);
  EXPECT_STREQ(buffer, "hall3");
  SetCurrentSet("C:\\sets\\a.b");
  EXPECT_EQ(MakeCalibExportFilePrefix(buffer, &error, 1000), 1);
  EXPECT_STREQ(buffer, "a.b");
  EXPECT_EQ(MakeCalibExportFilePrefix(nullptr, &error, 1000), 0);
  EXPECT_EQ(error, 5);
}

TEST_F(ExportPrefixTest, TimeStampWithoutCurrentSetOrLock) {
  char buffer[260];
  int error = -1;
  GlobalCoreFiles.bCurrentSet = 0;
  ASSERT_EQ(MakeCalibExportFilePrefix(buffer, &error, 1000), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(std::strlen(buffer), std::strlen("LWExport_240305_140709"));
  EXPECT_EQ(std::string(buffer).substr(0, 9), "LWExport_");
  EXPECT_EQ(buffer[15], '_');

  // A current set that cannot be read because the lock is held also gives the time stamp.
  SetCurrentSet("/data/sets/hall3.lws");
  const int other = 0;
  ASSERT_EQ(SLWLogFile::Lock(1000, &GlobalCoreFiles, &other), 1);
  EXPECT_EQ(MakeCalibExportFilePrefix(buffer, &error, 0), 1);
  EXPECT_EQ(std::string(buffer).substr(0, 9), "LWExport_");
  SLWLogFile::Unlock(&GlobalCoreFiles, &other);
}

}  // namespace
}  // namespace lw
