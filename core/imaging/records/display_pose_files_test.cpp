// Display pose files read into the displays of a loaded calibration set: matching by core,
// display name (or its device-path stem) and creation time, the copied blocks, and the files
// that are skipped.
#include "core/imaging/records/display_pose_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/temp_folder_test_support.h"

namespace lw {
namespace {

// The third value is the weekday, which the match does not depend on because the time is compared
// as a FILETIME.
constexpr lwos::SYSTEMTIME kCreated = {2026, 3, 0, 14, 9, 30, 15, 250};

// A set of one compound created at kCreated with displays of core "core-a".
struct Set {
  // Builds the links the reader follows: content.displays for the name lookup and each display's
  // owner for the creation time.
  SLWCalibSetContent content;
  SLWCalibSetCompound* compound = new SLWCalibSetCompound;

  explicit Set(std::initializer_list<const char16_t*> names, const char* core = "core-a") {
    EXPECT_TRUE(lwos::SystemTimeToFileTime(&kCreated, &compound->created));
    content.compounds.PushBack(compound);
    for (const char16_t* name : names) {
      auto* d = new SLWCalibSetDisplay;
      std::strcpy(d->name, core);
      // Copies at most 259 units and writes no terminator, so it relies on the field starting out
      // zeroed.
      std::u16string(name).copy(d->compound.PrjInfo.uidStr, 259);
      // Without the owner the reader would reject each record for this display.
      d->owner = compound;
      compound->displays.PushBack(d);
      content.displays.PushBack(d);
    }
  }
  // The index follows the order of the names given to the constructor.
  SLWCalibSetDisplay& operator[](int i) { return *content.displays.data[i]; }
};

// Builds a full-size record with recognisable bytes at the start of the copied blocks. Names are
// written without a terminator; the zero fill ends them.
std::string Record(const char* core, const char16_t* display, lwos::SYSTEMTIME created = kCreated,
                   uint8_t mark = 7) {
  std::string r(kDisplayPoseSize, '\0');
  const int32_t size = kDisplayPoseSize, index = 0, flag = 1;
  const double positive = 1920.0, focal = 1.5;
  std::memcpy(r.data(), &size, 4);
  std::memcpy(r.data() + kPoseFileCreatedAt, &created, sizeof created);
  std::memcpy(r.data() + kPoseFileCoreNameAt, core, std::strlen(core));
  std::memcpy(r.data() + kPoseFileDisplayNameAt, display,
              std::char_traits<char16_t>::length(display) * 2);
  std::memcpy(r.data() + 1420, &index, 4);
  // This is the first word of the pose block, so a copied record shows up as pose[0] == 1.
  std::memcpy(r.data() + 1544, &flag, 4);
  for (size_t at : {1552, 1560}) std::memcpy(r.data() + at, &positive, 8);
  for (size_t at : {1696, 1704}) std::memcpy(r.data() + at, &focal, 8);
  // Marks one byte in each block after the pose; for the images it is byte 12 of the first
  // descriptor.
  for (size_t at : {1976, 2024, 2072, 2504 + 12, 2888}) r[at] = static_cast<char>(mark);
  // The third descriptor starts at 2504 + 2 * 128 = 2760 and its Height lies 4 bytes in, so the
  // default mark of 7 gives a Height of 8.
  r[2760 + 4] = static_cast<char>(mark + 1);
  return r;
}

class DisplayPoseFilesTest : public TempFolderTest {
 protected:
  // Without the separator the reader has to add one itself, so both forms of the path can be
  // tested.
  void UseFolder(Set* set, bool withSeparator = false) {
    const std::string path = folder_.string() + (withSeparator ? "/" : "");
    std::strcpy(set->content.path, path.c_str());
  }
};

TEST_F(DisplayPoseFilesTest, MatchingRecordIsCopiedWithItsPath) {
  Set set({u"left", u"right"});
  UseFolder(&set);
  // The extra bytes show that a file longer than one record is still accepted.
  const std::string file = Write("DisplayPose1.dpp", Record("core-a", u"right") + "trailing data");
  int err = -1;
  ASSERT_EQ(ReadDisplayPoseFiles(&set.content, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::string(set.content.path), folder_.string() + "/") << "separator appended";
  SLWCalibSetDisplay& right = set[1];
  EXPECT_EQ(std::string(right.poseFilePath), file);
  EXPECT_EQ(right.pose[0], 1);
  EXPECT_EQ(right.block48[0], 7);
  EXPECT_EQ(right.block44[0], 7);
  EXPECT_EQ(right.block432[0], 7);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(&right.images[0])[12], 7);
  EXPECT_EQ(right.images[2].Height, 8) << "the third descriptor";
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(right.factors)[0], 7);
  EXPECT_EQ(set[0].poseFilePath[0], 0) << "the other display is untouched";
  // The factors start at 1, so this shows that nothing was copied over them.
  EXPECT_EQ(set[0].factors[0], 1.0f);
}

TEST_F(DisplayPoseFilesTest, OnlyTheExactCalibrationIsTaken) {
  lwos::SYSTEMTIME later = kCreated;
  // Moves the time by the smallest step a SYSTEMTIME can express.
  later.wMilliseconds += 1;
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"a millisecond later", Record("core-a", u"left", later)},
      {"another core", Record("core-b", u"left")},
      {"another display", Record("core-a", u"middle")},
      {"2903 bytes", Record("core-a", u"left").substr(0, 2903)},
      {"no display name", Record("core-a", u"")},
  };
  for (const Case& c : cases) {
    // A fresh set per case keeps a wrongly copied record from showing up in the next one.
    Set set({u"left"});
    UseFolder(&set, true);
    Write("x.dpp", c.content);
    int err = -1;
    // The file is skipped, yet the call succeeds because the folder holds a .dpp entry.
    EXPECT_EQ(ReadDisplayPoseFiles(&set.content, &err), 1) << c.what;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(set[0].poseFilePath[0], 0) << c.what;
    // A copied record would have left 1 here.
    EXPECT_EQ(set[0].pose[0], 0) << c.what;
  }
}

TEST_F(DisplayPoseFilesTest, DevicePathStemMatchesWhenNoNameIsExact) {
  Set set({u"\\\\.\\DISPLAY2\\Monitor1", u"\\\\.\\DISPLAY1\\Monitor1"});
  UseFolder(&set);
  // Monitor0 is in neither name, so only the stem "\\.\DISPLAY1\" can match. The first display
  // differs from it in the digit and must stay untouched.
  Write("a.dpp", Record("core-a", u"\\\\.\\DISPLAY1\\Monitor0"));
  int err = -1;
  ASSERT_EQ(ReadDisplayPoseFiles(&set.content, &err), 1);
  EXPECT_EQ(set[0].poseFilePath[0], 0);
  EXPECT_NE(set[1].poseFilePath[0], 0);

  // Starts at a value that is neither a result nor -1, so the check below proves that a failed
  // lookup writes the index.
  int32_t index = 5;
  EXPECT_EQ(FindSetDisplayByName(&set.content, &index, u"\\Monitor0", "core-a"), 0)
      << "a backslash only at the start is no stem";
  EXPECT_EQ(index, -1);
  // The exact name is found in the first pass, at the first display.
  EXPECT_EQ(FindSetDisplayByName(&set.content, &index, u"\\\\.\\DISPLAY2\\Monitor1", "core-a"), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FindSetDisplayByName(&set.content, &index, u"", "core-a"), 0);
  EXPECT_EQ(FindSetDisplayByName(&set.content, &index, u"x", nullptr), 0);
}

TEST_F(DisplayPoseFilesTest, LaterFilesOverwriteAndFoldersAreSkipped) {
  Set set({u"left"});
  UseFolder(&set);
  std::filesystem::create_directory(folder_ / "sub.dpp");
  // The marks 3 and 9 tell which of the two files was copied last.
  Write("a.dpp", Record("core-a", u"left", kCreated, 3));
  const std::string second = Write("b.dpp", Record("core-a", u"left", kCreated, 9));
  int err = -1;
  ASSERT_EQ(ReadDisplayPoseFiles(&set.content, &err), 1);
  EXPECT_EQ(set[0].block48[0], 9);
  EXPECT_EQ(std::string(set[0].poseFilePath), second);

  Set onlyFolder({u"left"});
  std::filesystem::remove(folder_ / "a.dpp");
  std::filesystem::remove(folder_ / "b.dpp");
  UseFolder(&onlyFolder);
  // The only entry left is the folder sub.dpp, which is enough for a result of 1 although nothing
  // can be read from it.
  ASSERT_EQ(ReadDisplayPoseFiles(&onlyFolder.content, &err), 1) << "a folder named x.dpp";
  EXPECT_EQ(onlyFolder[0].poseFilePath[0], 0);

  std::filesystem::remove(folder_ / "sub.dpp");
  // With the last .dpp entry gone the call fails with 21.
  EXPECT_EQ(ReadDisplayPoseFiles(&onlyFolder.content, &err), 0);
  EXPECT_EQ(err, 21);
}

}  // namespace
}  // namespace lw
