/*
 * Exercises writing, reading and listing on real files, in a temporary folder that is made for
 * each test and removed after it. Two tests send a pose through a file and compare what comes
 * back, one of them under a locale with a decimal comma. The others put hand-built camera text on
 * disk to reach the rules on document type, name, sensor size and malformed numbers, and check the
 * error code next to the return value.
 */
#include "core/formats/vred_camera_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/file_bytes_test_support.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

class VredCameraFileTest : public ::testing::Test {
 protected:
  std::string folder;
  SLWPoseRecord pose{};
  // Starts at -1 so that a 0 seen after a call was surely written by it.
  int32_t error = -1;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "lw_vred_XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable string, and the folder name can
    // be taken only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Write(const std::string& text, const char* name = "cameras.xml") {
    const std::string path = folder + "/" + name;
    // Binary mode keeps the \r\n line ends exactly as given.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
  static std::string Camera(const std::string& name, int w, int h, const char* from = "0 0 10",
                            const char* type = "VIEWPOINT") {
    // The width is written with a fraction and the height without, so both forms pass through the
    // integer reading. There is no fovMode, so the angle counts as horizontal. The name goes in
    // unescaped and must hold no markup characters.
    return "<camera type=\"" + std::string(type) + "\" name=\"" + name + "\"><from>" + from +
           "</from><at>0 0 0</at><up>0 1 0</up><fov>60</fov><sensorWidth>" + std::to_string(w) +
           ".000000</sensorWidth><sensorHeight>" + std::to_string(h) +
           "</sensorHeight><principalPointOffset>0 0</principalPointOffset></camera>";
  }
  static std::string File(const std::string& cameras, const char* doctype = "<!DOCTYPE VRED>") {
    return std::string(doctype) + "\r\n<cameras>" + cameras + "</cameras>\r\n";
  }
};

TEST_F(VredCameraFileTest, AWrittenViewpointReadsBackWithItsOpeningAngleAndAxes) {
  SLWPoseRecord written{};
  written.bValid = 1;
  written.bFixLookAt = 1;
  written.width = 1920;
  written.height = 1080;
  const double eye[] = {1, 2, 3, 1}, at[] = {1, 2, -7, 1}, up[] = {0, 1, 0, 1};
  std::memcpy(written.vEyePoint, eye, sizeof eye);
  std::memcpy(written.vViewDir, at, sizeof at);
  std::memcpy(written.vDevY, up, sizeof up);
  // Written as 2 * atan(1) = 90 degrees and read back as 2 * tan(45 degrees) = 2. The vertical
  // size stays 0 here; the 1.125 expected below is 2 * 1080 / 1920, worked out by the reader.
  written.vViewSize[0] = 2.0;
  written.vCenter[0] = written.vCenter[1] = 0.5;
  const std::string path = folder + "/out.xml";
  // The quotes and angle brackets would break the attribute if they were not written as entities.
  ASSERT_EQ(WriteVREDCameraFile("Wall \"A\" <1>", &written, path.c_str()), 1);

  ASSERT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "Wall \"A\" <1>", 1920, 1080, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(pose.bValid, 1);
  EXPECT_EQ(pose.bFixLookAt, 1);
  EXPECT_NEAR(pose.vViewSize[0], 2.0, 1e-5);  // 90 degrees
  EXPECT_NEAR(pose.vViewSize[1], 1.125, 1e-5);
  EXPECT_NEAR(pose.vCenter[0], 0.5, 1e-9);
  EXPECT_NEAR(pose.vCenter[1], 0.5, 1e-9);
  for (int i = 0; i < 3; ++i) {
    // The file holds six decimals, so rounding moves a value by at most half of 1e-6.
    EXPECT_NEAR(pose.vEyePoint[i], eye[i], 1e-6);
    EXPECT_NEAR(pose.vViewDir[i], at[i], 1e-6);
    EXPECT_NEAR(pose.vDevY[i], up[i], 1e-6);
  }
  EXPECT_NEAR(pose.vDevX[0], 1.0, 1e-9);  // (look-at - eye) x up, normalised
  EXPECT_EQ(pose.width, 1920);

  // A zeroed record is not marked valid, so nothing is written; the read after it shows that the
  // earlier file is still there.
  SLWPoseRecord invalid{};
  EXPECT_EQ(WriteVREDCameraFile(nullptr, &invalid, path.c_str()), 0);
  EXPECT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "Wall \"A\" <1>", 0, 0, &error), 1);
}

// A program running under a locale with a decimal comma writes and reads the same file.
TEST_F(VredCameraFileTest, ACommaLocaleWritesPointsAndReadsThemBack) {
  lw::testing::ScopedCommaLocale comma;
  // Skips instead of failing, since the machine may have no such locale installed.
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  SLWPoseRecord written{};
  written.bValid = 1;
  written.bFixLookAt = 1;
  written.width = 1920;
  written.height = 1080;
  const double eye[] = {0.5, 2, 3, 1}, at[] = {0.5, 2, -7, 1}, up[] = {0, 1, 0, 1};
  std::memcpy(written.vEyePoint, eye, sizeof eye);
  std::memcpy(written.vViewDir, at, sizeof at);
  std::memcpy(written.vDevY, up, sizeof up);
  written.vViewSize[0] = 2.0;
  written.vCenter[0] = written.vCenter[1] = 0.5;
  const std::string path = folder + "/comma.xml";
  ASSERT_EQ(WriteVREDCameraFile("Wall", &written, path.c_str()), 1);
  const std::string text = lw::testing::FileBytes(path);
  EXPECT_NE(text.find("<fov>90.000000</fov>"), std::string::npos) << text;
  EXPECT_NE(text.find("<from>0.500000 2.000000 3.000000</from>"), std::string::npos) << text;
  // The format has no comma of its own and neither has the name, so any comma would come from a
  // number.
  EXPECT_EQ(text.find(','), std::string::npos) << text;
  ASSERT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "Wall", 1920, 1080, &error), 1);
  EXPECT_NEAR(pose.vViewSize[0], 2.0, 1e-5);
  EXPECT_NEAR(pose.vEyePoint[0], 0.5, 1e-9);
}

TEST_F(VredCameraFileTest, TheDocumentTypeMustNameTheFormatWhenThereIsOne) {
  const std::string plain = Write(File(Camera("v", 640, 480), ""), "plain.xml");
  EXPECT_EQ(ReadVREDViewpoint(plain.c_str(), &pose, "v", 0, 0, &error), 1);
  // Covers mixed case and a run of three spaces before the name.
  const std::string lower = Write(File(Camera("v", 640, 480), "<!DOCTYPE   vReD >"), "l.xml");
  EXPECT_EQ(ReadVREDViewpoint(lower.c_str(), &pose, "v", 0, 0, &error), 1);
  const std::string html = Write(File(Camera("v", 640, 480), "<!DOCTYPE html>"), "html.xml");
  EXPECT_EQ(ReadVREDViewpoint(html.c_str(), &pose, "v", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrFileReadFailed);
  // Four characters are below the minimum of nine, so the text is refused before it is parsed.
  const std::string tiny = Write("<a/>", "tiny.xml");
  EXPECT_EQ(ReadVREDViewpoint(tiny.c_str(), &pose, "v", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrFileReadFailed);
}

TEST_F(VredCameraFileTest, TheViewpointIsChosenByNameAndSensorSize) {
  // The first two cameras differ in sensor size, the last two only in type and eye, so the x of
  // the eye tells which one was read.
  const std::string path =
      Write(File(Camera("front", 1920, 1080, "1 0 0") + Camera("front", 1280, 720, "2 0 0") +
                 Camera("front", 1280, 720, "3 0 0", "perspective")));
  ASSERT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "front", 1280, 720, &error), 1);
  EXPECT_EQ(pose.vEyePoint[0], 2.0);
  // Sizes of 0 switch the filter off, and the first camera in the file wins.
  ASSERT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "front", 0, 0, &error), 1);
  EXPECT_EQ(pose.vEyePoint[0], 1.0);
  // Names are matched with their case, unlike the type.
  EXPECT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "Front", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrNotFound);
  // The pose still held the camera of the previous read; the failed call has cleared it.
  EXPECT_EQ(pose.bValid, 0);
  EXPECT_EQ(ReadVREDViewpoint(path.c_str(), &pose, "", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrBadRequest);
}

TEST_F(VredCameraFileTest, MalformedValuesOfTheChosenViewpointAreReported) {
  // The 1 is read, but with no space after it the second number cannot be found.
  const std::string commas = Write(File(Camera("v", 640, 480, "1,2,3")), "c.xml");
  EXPECT_EQ(ReadVREDViewpoint(commas.c_str(), &pose, "v", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrCopyOrReadFailed);
  EXPECT_EQ(pose.bValid, 0);
  // Two spaces are one separator, so this fails for want of a third number and not because of an
  // empty second one.
  const std::string two = Write(File(Camera("v", 640, 480, "1  2")), "t.xml");
  EXPECT_EQ(ReadVREDViewpoint(two.c_str(), &pose, "v", 0, 0, &error), 0);
  EXPECT_EQ(error, kErrCopyOrReadFailed);
  // 72 letters leave no room for the terminating zero; 71 would fit.
  const std::string longName(72, 'n');
  const std::string named = Write(File(Camera(longName, 640, 480)), "n.xml");
  EXPECT_EQ(ReadVREDViewpoint(named.c_str(), &pose, longName.c_str(), 0, 0, &error), 0);
  EXPECT_EQ(error, kErrNotFound);  // a name too long for its field never matches
}

TEST_F(VredCameraFileTest, TheSurveyListsTheViewpointsOfTheRequestedSize) {
  // Only "a" and "d" pass at 640 x 480: the others fail by an empty name, a name of 80 letters,
  // another size or another type.
  const std::string path = Write(File(
      Camera("a", 640, 480) + Camera("", 640, 480) + Camera(std::string(80, 'x'), 640, 480) +
      Camera("b", 800, 600) + Camera("c", 640, 480, "0 0 1", "other") + Camera("d", 640, 480)));
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(ListVREDViewpoints(&error, &block, path.c_str(), 640, 480), 1);
  EXPECT_EQ(block.type, 62);
  ASSERT_EQ(block.initSize, 1028u);
  int32_t count = -1;
  std::memcpy(&count, block.initBuffer + 1024, 4);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(reinterpret_cast<char*>(block.workBuffer), "a");
  // The second slot starts at byte 72, directly after "a", because the cameras passed over in
  // between use up no slot.
  EXPECT_STREQ(reinterpret_cast<char*>(block.workBuffer + 72), "d");

  ASSERT_EQ(ListVREDViewpoints(&error, &block, path.c_str(), 0, 0), 1);
  std::memcpy(&count, block.initBuffer + 1024, 4);
  EXPECT_EQ(count, 3);  // a, b, d
  // The file parses well but has no camera elements, which has an error code of its own.
  const std::string empty = Write(File(""), "e.xml");
  EXPECT_EQ(ListVREDViewpoints(&error, &block, empty.c_str(), 0, 0), 0);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(ListVREDViewpoints(&error, nullptr, path.c_str(), 0, 0), 0);
  EXPECT_EQ(error, kErrBadRequest);
  block.Free();
}

}  // namespace
}  // namespace lw
