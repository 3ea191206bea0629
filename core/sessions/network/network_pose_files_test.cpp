// Display pose files of a network calibration written from the records the cores return and read
// back by the calibration-set loader into the displays of the calibration they belong to.
#include "core/sessions/network/network_pose_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/runtime/records/display_pose_record.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// Goes into the record and, converted to a file time, into the compound that the read-back test
// builds, so both carry the same creation time.
constexpr lwos::SYSTEMTIME kCreated = {2026, 3, 0, 14, 9, 30, 15, 250};

// A record as a core returns it for its display `display` of core `core`.
std::vector<uint8_t> CoreRecord(const char* core, const char16_t* display, const char16_t* title) {
  // Filled with zeros, which end the names and the title: the copies below bring no terminator of
  // their own.
  std::vector<uint8_t> r(lw::kDisplayPoseSize, 0);
  const int32_t size = lw::kDisplayPoseSize, index = 1, flag = 1;
  const double positive = 1920.0, focal = 1.5;
  std::memcpy(r.data(), &size, 4);
  std::memcpy(r.data() + lw::kPoseFileCreatedAt, &kCreated, sizeof kCreated);
  std::memcpy(r.data() + kPoseRecordCoreNameAt, core, std::strlen(core));
  std::memcpy(r.data() + kPoseRecordTitleAt, title, std::char_traits<char16_t>::length(title) * 2);
  std::memcpy(r.data() + lw::kPoseFileDisplayNameAt, display,
              std::char_traits<char16_t>::length(display) * 2);
  std::memcpy(r.data() + kPoseRecordDisplayIndexAt, &index, 4);
  std::memcpy(r.data() + kPoseRecordPoseAt, &flag, 4);
  // These offsets lie inside the pose part, which starts at 1544 with the flag: 1552 and 1560 are
  // 8 and 16 bytes into it, 1696 and 1704 are 152 and 160.
  for (size_t at : {1552, 1560}) std::memcpy(r.data() + at, &positive, 8);
  for (size_t at : {1696, 1704}) std::memcpy(r.data() + at, &focal, 8);
  // The marks make the descriptors differ from zero, so a test can tell a descriptor that was kept
  // from one that was replaced.
  r[kPoseRecordImage1At + 4] = 11;  // the core's own descriptors
  r[kPoseRecordImage2At + 4] = 12;
  return r;
}

// A failed ASSERT leaves just this helper, not the test that called it; the image is then
// incomplete.
void MakeImage(lw::SLWImage* image, int32_t width, int32_t height, float value) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "img", width, height, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  ASSERT_EQ(lw::SLWImage::FillPlaneValue(image, 0, value), 1);
}

// Starts each test with a display that passes the checks of WriteDisplayPoseFile: a compound, a
// stamp other than 0, a full record and an existing folder. The tests then change what they are
// about.
class NetworkPoseFiles : public lw::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    display_.compound = &compound_;
    display_.calibrationStamp = 5;
    display_.poseBuffer = CoreRecord("core-a", u"right", u"Right wall");
    request_.folder = folder_.string();
    request_.position = 1;
  }
  int Write(int* err) { return WriteDisplayPoseFile(request_, &display_, err); }

  SLWNetCompoundNode compound_;
  SLWNetDisplayNode display_;
  SLWNetPoseFileRequest request_;
};

TEST_F(NetworkPoseFiles, ARecordWithoutImagesIsWrittenAsItCameAndReadBackIntoItsDisplay) {
  // Copied before the call, because the writer works on the display's own buffer and can extend
  // it.
  const std::vector<uint8_t> sent = display_.poseBuffer;
  int err = -1;
  ASSERT_EQ(Write(&err), 1);
  EXPECT_EQ(err, 0);
  const std::string file = Read(PathOf("DisplayPose1.dpp"));
  // With an empty blend image and no mapping nothing is appended, so the file is exactly one
  // record long and keeps the core's own descriptor bytes.
  ASSERT_EQ(file.size(), static_cast<size_t>(lw::kDisplayPoseSize));
  EXPECT_EQ(std::memcmp(file.data(), sent.data(), sent.size()), 0);
  EXPECT_TRUE(std::filesystem::exists(PathOf("Pose_[Right wall]_[core-a].cal")));

  lw::SLWCalibSetContent content;
  auto* compound = new lw::SLWCalibSetCompound;
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&kCreated, &compound->created));
  content.compounds.PushBack(compound);
  // Both displays belong to the same core and differ in their name, so the file written for
  // "right" has to find the second one and leave the first without a path.
  for (const char16_t* name : {u"left", u"right"}) {
    auto* d = new lw::SLWCalibSetDisplay;
    std::strcpy(d->name, "core-a");
    std::u16string(name).copy(d->compound.PrjInfo.uidStr, 259);
    d->owner = compound;
    compound->displays.PushBack(d);
    content.displays.PushBack(d);
  }
  std::strcpy(content.path, folder_.string().c_str());
  ASSERT_EQ(lw::ReadDisplayPoseFiles(&content, &err), 1);
  EXPECT_EQ(std::string(content.displays.data[1]->poseFilePath), PathOf("DisplayPose1.dpp"));
  EXPECT_EQ(content.displays.data[1]->pose[0], 1);
  EXPECT_EQ(content.displays.data[0]->poseFilePath[0], 0);
}

TEST_F(NetworkPoseFiles, TheBlendImageAndTheMappingFollowTheRecord) {
  MakeImage(&display_.blendImage, 8, 4, 0.5f);
  lw::SLWImage mapping;
  MakeImage(&mapping, 6, 3, 0.25f);
  request_.mapping = &mapping;
  // Taken before the write, which resets the blend image and its descriptor with it.
  const lw::SLWImageDesc blendDesc = display_.blendImage.desc;
  int err = -1;
  ASSERT_EQ(Write(&err), 1);
  const std::string file = Read(PathOf("DisplayPose1.dpp"));
  ASSERT_EQ(file.size(),
            static_cast<size_t>(lw::kDisplayPoseSize + blendDesc.BytPerBm + mapping.desc.BytPerBm));
  EXPECT_EQ(std::memcmp(file.data() + kPoseRecordImage1At, &blendDesc, 128), 0);
  EXPECT_EQ(std::memcmp(file.data() + kPoseRecordImage2At, &mapping.desc, 128), 0);
  float first = 0, last = 0;
  // The first value behind the record comes from the blend image and the last value of the file
  // from the mapping, which proves their order.
  std::memcpy(&first, file.data() + lw::kDisplayPoseSize, 4);
  std::memcpy(&last, file.data() + file.size() - 4, 4);
  EXPECT_EQ(first, 0.5f);
  EXPECT_EQ(last, 0.25f);
  EXPECT_EQ(display_.blendImage.planes.count, 0) << "the blend image is freed once copied";
}

TEST_F(NetworkPoseFiles, WhatCannotBeWrittenIsRefusedAndTheOldFileStays) {
  int err = -1;
  ASSERT_EQ(Write(&err), 1);
  const std::string before = Read(PathOf("DisplayPose1.dpp"));
  struct Case {
    const char* what;
    size_t bytes;
    std::string folder;
    int expected;
  } cases[] = {
      {"a record one byte short", 2903, folder_.string(), 81},
      {"no pose folder", 2904, "", 81},
      {"a folder that is a file", 2904, PathOf("DisplayPose1.dpp"), 16},
      {"a missing folder", 2904, PathOf("missing"), 16},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, with a display name and title that differ from the first file, so an
    // overwrite would show in the comparison at the end.
    display_.poseBuffer = CoreRecord("core-a", u"other", u"t");
    display_.poseBuffer.resize(c.bytes);
    request_.folder = c.folder;
    EXPECT_EQ(Write(&err), -1) << c.what;
    EXPECT_EQ(err, c.expected) << c.what;
  }
  // The folder and the record are made good again, which leaves the missing stamp as the sole
  // reason for 81.
  display_.calibrationStamp = 0;
  request_.folder = folder_.string();
  display_.poseBuffer = CoreRecord("core-a", u"other", u"t");
  EXPECT_EQ(Write(&err), -1);
  EXPECT_EQ(err, 81) << "a display without calibration";
  EXPECT_EQ(Read(PathOf("DisplayPose1.dpp")), before);
}

TEST(NetworkPoseFileNames, PositionsAndUnterminatedTitles) {
  EXPECT_EQ(DisplayPoseFileName("/p", 0), "/p/DisplayPose0.dpp");
  EXPECT_EQ(DisplayPoseFileName("/p/", 12), "/p/DisplayPose12.dpp");
  // Each pair of 'A' bytes reads as the one character 0x4141, and the title's (608 - 96) / 2 gives
  // the 256 of them expected below.
  std::vector<uint8_t> record(lw::kDisplayPoseSize, 'A');  // no terminator anywhere
  const std::string name = ProjectorPoseFileName("/p", record, "cal");
  // The title is bounded by the display name behind it, the core name by its 72 characters.
  std::u16string title(256, u'\u4141');
  EXPECT_EQ(name, "/p/Pose_[" + lwos::Utf16ToUtf8(title) + "]_[" + std::string(72, 'A') + "].cal");
  EXPECT_TRUE(ProjectorPoseFileName("/p", std::vector<uint8_t>(100), "cal").empty());
}

TEST_F(NetworkPoseFiles, ARemoteTitleCannotLeaveThePoseFolder) {
  display_.poseBuffer = CoreRecord("../core", u"right", u"/../../escaped");
  int err = -1;
  ASSERT_EQ(Write(&err), 1);
  EXPECT_TRUE(std::filesystem::exists(PathOf("Pose_[_.._.._escaped]_[.._core].cal")));
  // Where the title would lead with its slashes kept: from "Pose_[" one step up is the pose
  // folder, the second step its parent.
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "escaped]_[.._core].cal"));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
