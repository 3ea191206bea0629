/*
 * Loads map images into a camera-space conversion record from real files in a temporary tree and
 * checks when the record becomes ready. The fixture points the front-end object's folders at that
 * tree and stores a float RGBA map and an 8-bit grey map, both 640 by 480. Load rebuilds the
 * record before it calls LoadMapImage, so one record can serve several cases in a row.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/startup/frontend_object.h"
#include "core/formats/camera_space_convert.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

namespace fs = std::filesystem;

class CameraSpaceMap : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time apart.
    root_ = fs::temp_directory_path() / ("lw_csmap_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "host");
    frontend_.InitFolders();
    std::strcpy(frontend_.hostFolder, ((root_ / "host").string() + "/").c_str());
    std::strcpy(frontend_.dataFolder, ((root_ / "data").string() + "/").c_str());
    Save("map.lwi", 640, 480, LW_PF_FLOAT_RGBA);
    Save("grey.lwi", 640, 480, LW_PF_GREY8);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Save(const std::string& name, int32_t w, int32_t h, int32_t format) {
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "map", w, h, format, 1, 0, 0, 0), 1);
    SLWImage image;
    ASSERT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    ASSERT_EQ(SaveImageFile((root_ / "host" / name).c_str(), &image), 1);
  }

  int Load(SLWCameraSpaceConversion* record, const std::string& map, int32_t w, int32_t h) {
    // The reset comes first so that the map of the previous call cannot make this record ready.
    record->Reset();
    std::strcpy(record->szCameraName, "cam");
    record->entry.tConvert = 1;
    record->entry.width = w, record->entry.height = h;
    record->entry.widthDst = 100, record->entry.heightDst = 100;
    std::snprintf(record->entry.szMapFile, sizeof(record->entry.szMapFile), "%s", map.c_str());
    return record->LoadMapImage(&frontend_);
  }

  fs::path root_;
  SLWFrontendObject frontend_;
};

TEST_F(CameraSpaceMap, ReadyOnlyForAFloatMapOfTheSourceSize) {
  SLWCameraSpaceConversion record;
  EXPECT_EQ(Load(&record, "map.lwi", 640, 480), 1);  // a bare name, found by the file search
  EXPECT_EQ(record.IsReady(), 1);
  EXPECT_EQ(record.sizeWord, 424);
  // 1280 by 960 has the same 4:3 shape as the map, so this shows that the size itself must match,
  // not just the ratio.
  EXPECT_EQ(Load(&record, "map.lwi", 1280, 960), 0);
  EXPECT_EQ(Load(&record, (root_ / "host" / "map.lwi").string(), 640, 480), 1);  // absolute
  EXPECT_EQ(Load(&record, "grey.lwi", 640, 480), 0);
  EXPECT_EQ(Load(&record, "missing.lwi", 640, 480), 0);
  EXPECT_EQ(Load(&record, (root_ / "missing.lwi").string(), 640, 480), 0);
  const std::string unreadable = (root_ / "host" / "locked.lwi").string();
  // The copy is a valid map, which leaves the missing read permission as the reason for the
  // refusal.
  fs::copy_file(root_ / "host" / "map.lwi", unreadable);
  fs::permissions(unreadable, fs::perms::none);
  if (::access(unreadable.c_str(), R_OK) != 0) {  // root reads anything
    EXPECT_EQ(Load(&record, unreadable, 640, 480), 0);
  }
  EXPECT_EQ(Load(&record, "", 640, 480), 0);  // no map-file name: invalid entry
  record.Reset();
  EXPECT_EQ(record.map.planes.count, 0);
  EXPECT_EQ(record.entry.width, 0);
}

}  // namespace
}  // namespace lw
