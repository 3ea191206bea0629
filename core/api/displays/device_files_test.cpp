/*
 * Checks how a front-end object's device lists and marker definitions travel to and from their
 * configuration files, using real files in a temporary host folder. Some tests fill the lists
 * through the object's setters, write them as text or through the DOM, read them back and compare
 * bytes. Others put hand-made or shortened files in place and check the status, the error number
 * and what the lists hold afterwards. The object's folders must be prepared before anything is
 * written, since they decide where files are written and found.
 */
#include "core/api/displays/device_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/api/startup/frontend_folders_test_support.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_bytes_test_support.h"
#include "platform/os/utf_text.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

namespace fs = std::filesystem;
// Passed to the calls that lock, so that a lock left held shows up as a failed call and not as a
// test that hangs.
constexpr uint32_t kWait = 5000;

// A front-end object whose folders lie in a fresh temporary tree: root/host/ is the host folder,
// where the files are written and found.
class DeviceFiles : public ::testing::Test {
 protected:
  // Prepares the folders and points f_ at them; TearDown removes the whole tree, including files
  // the tests left in it.
  void SetUp() override { root_ = testing_support::PrepareFrontendFolders("lw_devfiles_", &f_); }
  void TearDown() override { fs::remove_all(root_); }
  fs::path HostFile(const char16_t* name) const { return root_ / "host" / lwos::Utf16ToUtf8(name); }

  // A camera with an intrinsic model and a conversion, a display of the local core with its
  // extended and extern parameters and a model, and one of another core.
  void Fill() {
    // The fractions used here, such as 1400.25 and -0.125, are exact in binary, so passing through
    // decimal text cannot change them.
    SLWIntrinsicParameter model{};
    model.width = 1920;
    model.height = 1080;
    model.vFocalLength[0] = 1400.25f;
    model.vFocalLength[1] = 1399.5f;
    model.vPrincipalPoint[0] = 960.125f;
    model.vPrincipalPoint[1] = 540.0f;
    model.vRadialDistorsion[0] = -0.125f;
    // Kind 2 stands for cameras and kind 0 for displays. The quotes in the camera name force the
    // writers to escape it.
    ASSERT_EQ(f_.SetDeviceIntrinsics(model, "Cam \"A\"", 2, nullptr, kWait), 1);
    SLWCameraSpaceConvertParam convert{};
    convert.tConvert = 1;
    convert.width = 1920;
    convert.height = 1080;
    convert.widthDst = 1280;
    convert.heightDst = 720;
    std::strcpy(convert.szDescDst, "half");
    std::strcpy(convert.szMapFile, "map.lwm");
    ASSERT_EQ(f_.SetCameraSpaceConvert(convert, "Cam \"A\"", kWait), 1);
    // A null core name means the local core. The next call uses the same display name with the
    // core "other", which makes a second entry, so the list holds two displays.
    ASSERT_EQ(f_.SetDeviceIntrinsics(model, "\\\\.\\DISPLAY1", 0, nullptr, kWait), 1);
    // Only the width changes, so the two models can be told apart by size: 1920 x 1080 for the
    // local core, 1280 x 1080 for the other.
    model.width = 1280;
    ASSERT_EQ(f_.SetDeviceIntrinsics(model, "\\\\.\\DISPLAY1", 0, "other", kWait), 1);
    SLWOutputDeviceParam* display = f_.outputDevices.FindDisplay("\\\\.\\DISPLAY1", nullptr);
    ASSERT_NE(display, nullptr);
    display->extended.fParam = 3;
    display->extended.vImageCenter[0] = 0.5;
    display->extended.vDevicePos[2] = -2.75;
    // The reader keeps only names of files that can be read.
    const fs::path pose = root_ / "host" / "pose.txt";
    testing::WriteFileBytes(pose, "pose");
    std::strcpy(display->externParam.strPoseFile, pose.c_str());
    display->externParam.fExtParam = 5;
  }

  fs::path root_;
  SLWFrontendObject f_;
};

TEST_F(DeviceFiles, EmptyListsGiveTheFrameWithCrLfAndOneZeroAtTheEnd) {
  // Starting from -1 shows that the 0 expected below was set by the call.
  int err = -1;
  ASSERT_EQ(f_.WriteDevicesFile(&err, kWait), kStatusDone);
  EXPECT_EQ(err, 0);
  // The final zero is added as a single char: inside the literal it would end the text at that
  // point.
  const std::string expected =
      std::string("<?xml version=\"1.0\"?>\r\n<Orvane>\r\n  <Lumacore>\r\n") +
      "    <File version=\"1.0.0\" />\r\n\r\n    <InputDevices>\r\n\r\n" +
      "    </InputDevices>\r\n\r\n    <OutputDevices>\r\n\r\n    </OutputDevices>\r\n\r\n" +
      "  </Lumacore>\r\n</Orvane>" + '\0';
  EXPECT_EQ(testing::FileBytes(HostFile(kDevicesFileName)), expected);
}

// The DOM form is not compared with the text form byte for byte. Both are read back, and the lists
// they give must produce the same text file.
TEST_F(DeviceFiles, TextAndDomFormsReadBackAndWriteTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  for (int pass = 0; pass < 2; ++pass) {
    lw::testing::ScopedCommaLocale comma;
    // Numbers must be written with a decimal point even under a locale that uses a comma, so
    // 1400.25 has to appear as 1400.250000. If there is no such locale, the test is skipped only
    // after the first pass has done its checks.
    if (pass == 1 && !comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    int err = -1;
    ASSERT_EQ(f_.WriteDevicesFile(&err, kWait), kStatusDone);
    const std::string written = testing::FileBytes(HostFile(kDevicesFileName));
    EXPECT_NE(written.find("<Camera   Name=\"Cam &quot;A&quot;\""), std::string::npos);
    EXPECT_NE(written.find("X=\"1400.250000\""), std::string::npos) << "pass " << pass;
    // The reader starts with empty lists and the same folders, so whatever it writes can only have
    // come from the file. It overwrites that file, which is why the bytes were saved in written
    // beforehand.
    SLWFrontendObject reader;
    reader.InitFolders();
    std::strcpy(reader.hostFolder, f_.hostFolder);
    std::strcpy(reader.dataFolder, f_.dataFolder);
    reader.commonAppDataFolder = f_.commonAppDataFolder;
    ASSERT_EQ(reader.ReadDevicesFile(kWait, false, &err), kStatusDone) << err;
    ASSERT_EQ(reader.WriteDevicesFile(&err, kWait), kStatusDone);
    EXPECT_EQ(testing::FileBytes(HostFile(kDevicesFileName)), written) << "pass " << pass;

    // The DOM form reads back into the same lists.
    ASSERT_EQ(f_.WriteDevicesFileDom(kWait, &err), kStatusDone);
    const std::string dom = testing::FileBytes(HostFile(kDevicesFileName));
    ASSERT_FALSE(dom.empty());
    EXPECT_EQ(dom.back(), '\0');
    ASSERT_EQ(reader.ReadDevicesFile(kWait, false, &err), kStatusDone) << err;
    // The reader writes the text form again, so its output can be compared with the bytes saved at
    // the start of the pass.
    ASSERT_EQ(reader.WriteDevicesFile(&err, kWait), kStatusDone);
    EXPECT_EQ(testing::FileBytes(HostFile(kDevicesFileName)), written) << "pass " << pass;
  }
}

TEST_F(DeviceFiles, SectionsReplaceTheListsAsTheFileSays) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  // A format string with two gaps, the description and the width, which are what tell the two
  // cameras named C apart.
  const std::string camera =
      R"(<Camera Name="C" Desc="%s"><IntrinsicParameter>)"
      R"(<Resolution width="%d" height="10"><FocalLength X="1" Y="1"/>)"
      R"(<PrincipalPoint X="1" Y="1"/><RadialDistorsion K1="0" K2="0" K3="0"/>)"
      R"(<TangentialDistorsion P1="0" P2="0"/>)"
      R"(</Resolution></IntrinsicParameter></Camera>)";
  auto cameraOf = [&](const char* desc, int width) {
    char text[512];
    std::snprintf(text, sizeof text, camera.c_str(), desc, width);
    return std::string(text);
  };
  // Two cameras of one name: one node at the first's place, with the second's content.
  testing::WriteFileBytes(HostFile(kDevicesFileName), "<Orvane><Lumacore><InputDevices>" + cameraOf("first", 10) +
                                           R"(<Camera Name="D"/>)" + cameraOf("second", 20) +
                                           "</InputDevices></Lumacore></Orvane>");
  int err = -1;
  ASSERT_EQ(f_.ReadDevicesFile(kWait, false, &err), kStatusDone);
  // Three Camera elements with two different names leave two entries.
  ASSERT_EQ(f_.inputDevices.list.count, 2);
  EXPECT_STREQ(f_.inputDevices.list.head->name, "C");
  EXPECT_EQ(f_.inputDevices.list.head->desc[0], u's');
  SLWIntrinsicParameter model{};
  // Width 20 comes from the second camera named C and is found; width 10 from the first is gone,
  // so the content was replaced and not added to.
  EXPECT_EQ(f_.GetDisplayIntrinsics(&model, 2, "C", 20, 10, nullptr, &err, kWait), 1);
  EXPECT_EQ(f_.GetDisplayIntrinsics(&model, 2, "C", 10, 10, nullptr, &err, kWait), -2);
  EXPECT_EQ(err, 21);
  EXPECT_EQ(f_.outputDevices.list.count, 0) << "no OutputDevices section empties the displays";

  // A camera name of 72 bytes fails the camera section: the displays stay as they were.
  ASSERT_NO_FATAL_FAILURE(Fill());
  // Fill is needed again because the read above emptied the displays. The file below has an empty
  // OutputDevices section, which would clear them if it were reached, so an unchanged count shows
  // that the read stopped at the cameras.
  const int32_t displays = f_.outputDevices.list.count;
  testing::WriteFileBytes(HostFile(kDevicesFileName),
           "<Orvane><Lumacore><InputDevices><Camera Name=\"" + std::string(72, 'n') +
               "\"/></InputDevices><OutputDevices/></Lumacore></Orvane>");
  EXPECT_EQ(f_.ReadDevicesFile(kWait, false, &err), -2);
  EXPECT_EQ(err, 75);
  EXPECT_EQ(f_.outputDevices.list.count, displays);
}

TEST_F(DeviceFiles, AFileCutAnywhereLeavesTheListsOrReadsWhatItHolds) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  int err = -1;
  ASSERT_EQ(f_.WriteDevicesFile(&err, kWait), kStatusDone);
  const std::string whole = testing::FileBytes(HostFile(kDevicesFileName));
  // The file ends in a zero byte after the last tag. The bound keeps the length at least two bytes
  // short of the whole, so every cut also loses the closing bracket of the root element.
  for (size_t length = 0; length + 1 < whole.size(); length += 7) {
    testing::WriteFileBytes(HostFile(kDevicesFileName), whole.substr(0, length));
    // The lists are filled anew in each round, as an earlier cut may have been read and changed
    // them.
    ASSERT_NO_FATAL_FAILURE(Fill());
    const int result = f_.ReadDevicesFile(kWait, false, &err);
    if (result != kStatusDone) {
      EXPECT_EQ(err, 75) << length;
      EXPECT_EQ(f_.outputDevices.list.count, 2) << "a file that does not load changes nothing";
    }
  }
  // A file that is not there gives error 21, unlike the 75 for one that is there but cannot be
  // loaded.
  fs::remove(HostFile(kDevicesFileName));
  EXPECT_EQ(f_.ReadDevicesFile(kWait, false, &err), -2);
  EXPECT_EQ(err, 21);
}

// The 1280 wide model belongs to the core "other", so asking without a core name must not find it,
// although the display name is the same.
TEST_F(DeviceFiles, DisplaysOfAnotherCoreAreFoundOnlyByTheirCore) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  SLWIntrinsicParameter model{};
  int err = -1;
  EXPECT_EQ(f_.GetDisplayIntrinsics(&model, 0, "\\\\.\\DISPLAY1", 1280, 1080, nullptr, &err, kWait),
            -2);
  EXPECT_EQ(f_.GetDisplayIntrinsics(&model, 0, "\\\\.\\DISPLAY1", 1280, 1080, "other", &err, kWait),
            1);
  EXPECT_EQ(f_.GetDisplayIntrinsics(&model, 1, "\\\\.\\DISPLAY1", 1280, 1080, "other", &err, kWait),
            -2);
  EXPECT_EQ(err, 13) << "kind 1 is none";
  SLWOutputDeviceParamList copy;
  EXPECT_EQ(f_.CopyOutputDeviceList(&copy, &err, kWait), 1);
  EXPECT_EQ(copy.list.count, 2);
  SLWOutputDeviceParamList empty;
  // Replacing with an empty list has to remove the displays of both cores.
  EXPECT_EQ(f_.ReplaceOutputDeviceList(empty, &err, kWait), 1);
  EXPECT_EQ(f_.outputDevices.list.count, 0);
}

TEST_F(DeviceFiles, MarkersAreReadAndHandedOutInRuns) {
  int32_t count = -1;
  int err = -1;
  // Nothing has been loaded yet: the call fails, but still overwrites the -1 in count with 0.
  EXPECT_EQ(f_.GetMarkerCount(&count, &err, kWait), -2);
  EXPECT_EQ(err, 81);
  EXPECT_EQ(count, 0);
  // The ids leave a gap at 2, which the run starting at id 1 runs into below.
  testing::WriteFileBytes(HostFile(kMarkerFileName),
           R"(<Orvane><File version="1.0.0"/><Marker id="0" X="1.5" Y="0" Z="0"/>)"
           R"(<Marker id="1" X="0" Y="2.5" Z="0"/><Marker id="3" X="0" Y="0" Z="3"/></Orvane>)");
  EXPECT_EQ(f_.ReadMarkerFile(), 1);
  EXPECT_EQ(f_.GetMarkerCount(&count, &err, kWait), 1);
  EXPECT_EQ(count, 3);
  SLW3DMarkerArray run;
  EXPECT_EQ(f_.GetMarkerRange(&run, 0, 2, &err, kWait), 1);
  EXPECT_EQ(run.count, 2);
  EXPECT_EQ(f_.GetMarkerRange(&run, 1, 2, &err, kWait), -2);
  EXPECT_EQ(err, 43);
  SLW3DMarkerArray all;
  EXPECT_EQ(f_.GetMarkerDefs(&all, kWait), 1);
  EXPECT_EQ(all.count, 3);
  // A marker without Z is skipped; the others are kept and the read says it failed.
  testing::WriteFileBytes(HostFile(kMarkerFileName),
           R"(<Orvane><Marker id="2" X="1.5" Y="2"/><Marker id="4" X="0" Y="0" Z="0"/></Orvane>)");
  EXPECT_EQ(f_.ReadMarkerFile(), -2);
  EXPECT_EQ(f_.GetMarkerCount(&count, &err, kWait), 1);
  // Only marker 4 is left: the three from the first file are gone, so even a read that reports
  // failure has replaced the old list.
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace lw
