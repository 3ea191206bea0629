/*
 * Checks how an extern-parameter record loses names it cannot read and how it is copied into the
 * device description. The fixture gives each test a zeroed record and a new temporary folder,
 * removed with its contents afterwards. Dropping is tried on real files in that folder, while
 * copying works on the text of the names alone, so those files need not exist.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/formats/extern_param_xml.h"
#include "core/runtime/base/fixed_text.h"

namespace lw {
namespace {

class ExternParamTest : public ::testing::Test {
 protected:
  std::string folder;
  SLWExternParam record{};

  void SetUp() override {
    std::string pattern = testing::TempDir() + "lw_extern_param_XXXXXX";
    // mkdtemp replaces the six X characters in place, so the folder name can be taken from the
    // pattern only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string MakeFile(const char* name) {
    const std::string path = folder + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fclose(f);
    return path;
  }
};

TEST_F(ExternParamTest, DropUnreadableClearsOnlyTheNamesWithoutReadableFiles) {
  StoreFixedText(record.strPoseFile, folder + "/missing.xml");
  StoreFixedText(record.strIntrinsicFile, MakeFile("intrinsic.xml"));
  const std::string fifo = folder + "/fifo";  // readable, and never opened by the check
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  StoreFixedText(record.strDisplacementFileX, fifo);
  EXPECT_EQ(SLWExternParam::DropUnreadable(&record), 0);
  EXPECT_EQ(record.strPoseFile[0], 0);
  EXPECT_EQ(FieldView(record.strIntrinsicFile), folder + "/intrinsic.xml");
  EXPECT_EQ(FieldView(record.strDisplacementFileX), fifo);

  EXPECT_EQ(SLWExternParam::DropUnreadable(&record), 1);  // nothing left to drop
  SLWExternParam none{};
  EXPECT_EQ(SLWExternParam::DropUnreadable(&none), 1);
}

TEST_F(ExternParamTest, CopyToDeviceRecordSetsThePresenceOfEachGivenFile) {
  SLWExternParamDevicePart device;
  // The non-zero fill exposes a field the copy leaves unwritten, such as reserved or a name that
  // is not given.
  std::memset(&device, 0x5A, sizeof device);
  StoreFixedText(record.strIntrinsicFile, "/calib/intrinsic.xml");
  record.fExtParam = 3;
  EXPECT_EQ(SLWExternParam::CopyToDeviceRecord(&device, &record), 1);
  // 16 for a valid part plus 1 for the intrinsics file.
  EXPECT_EQ(device.fPresent, 17);
  EXPECT_EQ(device.reserved, 0);
  EXPECT_EQ(device.fExtParam, 3);
  EXPECT_EQ(FieldView(device.strIntrinsicFile), "/calib/intrinsic.xml");
  for (const char* cleared :
       {device.strPoseFile, device.strDisplacementFileX, device.strDisplacementFileY}) {
    EXPECT_EQ(std::string(cleared, 260), std::string(260, '\0'));
  }

  std::memset(record.strPoseFile, 'p', 260);  // unterminated: cut to 259 characters
  StoreFixedText(record.strDisplacementFileX, "x");
  StoreFixedText(record.strDisplacementFileY, "y");
  EXPECT_EQ(SLWExternParam::CopyToDeviceRecord(&device, &record), 1);
  // 16 + 1 + 2 + 4 + 8: the intrinsics name from the first copy is still in the record.
  EXPECT_EQ(device.fPresent, 31);
  EXPECT_EQ(FieldView(device.strPoseFile), std::string(259, 'p'));

  SLWExternParam empty{};
  EXPECT_EQ(SLWExternParam::CopyToDeviceRecord(&device, &empty), 1);
  EXPECT_EQ(device.fPresent, 16);
  EXPECT_EQ(SLWExternParam::CopyToDeviceRecord(nullptr, &record), 0);
}

}  // namespace
}  // namespace lw
