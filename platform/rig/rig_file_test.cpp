// Rig files: a complete file read into the model (a mesh screen from a model file beside it),
// and files that are refused with the element and line named and nothing set up.
#include "platform/rig/rig_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/rig/virtual_rig.h"

namespace lwos::rig {
namespace {

// Three lines of text, which the expected line numbers below count on. It gives no fy, so reading
// it also covers fy following fx.
const char kProjector[] =
    "  <projector name=\"Left\" width=\"1920\" height=\"1080\" fx=\"2880\" vignetting=\"0.1\">\n"
    "    <pose position=\"0 0 3000\" target=\"0 0 0\" up=\"0 1 0\"/>\n"
    "  </projector>\n";
// Four lines of text. Its pose has no "up", so the default is used.
const char kCamera[] =
    "  <camera width=\"1920\" height=\"1080\" fx=\"1700\" fps=\"25\" distortion=\"-0.1 0.01 0 0 "
    "0\"\n"
    "          exposure=\"20\" gain=\"1.5\" readNoise=\"1\" shotNoise=\"2\" seed=\"7\" "
    "latency=\"2\">\n"
    "    <pose position=\"0 100 4000\" target=\"0 0 0\"/>\n"
    "  </camera>\n";

std::string RigText(const std::string& screen, const std::string& projectors = kProjector,
                    const std::string& camera = kCamera) {
  return "<rig lengthUnit=\"mm\" imageUnit=\"px\" ambient=\"0.001\">\n"
         "  <content width=\"1920\" height=\"1080\"/>\n" +
         screen + projectors + camera + "</rig>\n";
}

TEST(RigFile, ReadsEveryPartAndAMeshFromItsModelFile) {
  char folder[] = "/tmp/lw_rig_fileXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string obj = std::string(folder) + "/wall.obj";
  {
    std::ofstream out(obj);
    // A rectangle of 6 by 4 units in two triangles. With scale 1000 it is 6000 by 4000 mm, so the
    // second vertex, x = 3, is expected at 3000.
    out << "v -3 -2 0\nv 3 -2 0\nv 3 2 0\nv -3 2 0\nf 1 2 3\nf 1 3 4\n";
  }
  const std::string path = std::string(folder) + "/rig.xml";
  {
    std::ofstream out(path);
    out << RigText("  <screen kind=\"mesh\" file=\"wall.obj\" scale=\"1000\"/>\n",
                   std::string(kProjector)
                       .replace(std::string(kProjector).find("  </projector>"), 0,
                                "    <response channel=\"red\" gamma=\"2.4\"/>\n"
                                "    <mixing matrix=\"1 0 0 0 0.9 0.1 0 0 1\"/>\n"));
  }
  RigModel model;
  std::string error;
  ASSERT_TRUE(LoadRigFile(path, &model, &error)) << error;
  ASSERT_EQ(model.projectors.size(), 1u);
  EXPECT_EQ(model.projectors[0].name, "Left");
  EXPECT_EQ(model.projectors[0].line, 4);
  EXPECT_DOUBLE_EQ(model.projectors[0].intrinsics.fy, 2880);
  EXPECT_DOUBLE_EQ(model.projectors[0].response[0].gamma, 2.4);
  // The file's response names only red, so green must still have the default gamma.
  EXPECT_DOUBLE_EQ(model.projectors[0].response[1].gamma, 2.2);
  // The sixth number of the matrix, which shows that it is read row by row: read by columns, 0.1
  // would land in (2, 1).
  EXPECT_DOUBLE_EQ(model.projectors[0].mixing(1, 2), 0.1);
  EXPECT_EQ(model.screen.kind, ScreenKind::kMesh);
  EXPECT_EQ(model.screen.triangles.size(), 2u);
  EXPECT_DOUBLE_EQ(model.screen.vertices[1][0], 3000);
  EXPECT_EQ(model.camera.fps, 25u);
  EXPECT_EQ(model.camera.latencyFrames, 2u);
  EXPECT_EQ(model.camera.seed, 7u);
  EXPECT_DOUBLE_EQ(model.camera.exposureMs, 20);
  EXPECT_DOUBLE_EQ(model.camera.intrinsics.distortion[0], -0.1);
  // Shows that the model is usable as well as readable: the rig checks more than the parser does.
  EXPECT_NE(VirtualRig::Create(model, &error), nullptr) << error;
  // The files go first, because rmdir removes only an empty folder.
  std::remove(obj.c_str());
  std::remove(path.c_str());
  rmdir(folder);
}

TEST(RigFile, BadFilesAreRefusedNamingElementAndLine) {
  const std::string plane = "  <screen kind=\"plane\" width=\"3000\" height=\"2000\"/>\n";
  std::string many;
  for (int i = 0; i < 17; ++i) many += kProjector;
  std::string camera = kCamera;
  // Each case is a text and a part of the message it must give. They cover the stages in turn:
  // malformed XML, faults found by the reader, and the negative width, which reads as a number and
  // is refused by the check of the finished model.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"<rig lengthUnit=\"mm\"", "malformed at line 1"},
      {RigText("  <screen kind=\"mesh\" file=\"/nonexistent/dome.obj\"/>\n"),
       "<screen> at line 3: cannot read model file"},
      {RigText(plane, std::string(kProjector)
                          .replace(std::string(kProjector).find("target=\"0 0 0\""), 14,
                                   "target=\"0 0 3000\"")),
       "<pose> at line 5: pose is singular"},
      {RigText(plane, std::string(kProjector)
                          .replace(std::string(kProjector).find("fx=\"2880\""), 9, "fx=\"0\"")),
       "<projector> at line 4: focal length must be positive"},
      {RigText("  <screen kind=\"plane\" width=\"nan\" height=\"2000\"/>\n"),
       "<screen> at line 3: \"width\" is not a list of numbers"},
      {RigText("  <screen kind=\"plane\" width=\"-5\" height=\"2000\"/>\n"),
       "screen (line 3): width and height must be positive"},
      {RigText(plane, many), "<projector> at line 52: more than 16 projectors"},
      {RigText(plane, kProjector,
               std::string(camera).replace(camera.find("width=\"1920\" height=\"1080\""), 26,
                                           "width=\"100000\" height=\"100000\"")),
       "<camera> at line 7: \"width\" must be a whole number from 1 to 16384"},
      {RigText("  <screen kind=\"dome\"/>\n"), "<screen> at line 3: kind must be"},
      {RigText("  <screen kind=\"plane\" widht=\"3\"/>\n"), "unknown attribute \"widht\""},
      {"<rig lengthUnit=\"cm\" imageUnit=\"px\"/>", "lengthUnit must be given as \"mm\""},
  };
  for (const auto& c : cases) {
    // The default rig has two projectors and no case has exactly two, so a count of 2 afterwards
    // shows that nothing was written to the model.
    RigModel model = DefaultRig();
    std::string error;
    EXPECT_FALSE(ParseRigText(c.text, "", &model, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(model.projectors.size(), 2u) << "the model is untouched";
  }
  // A camera that looks away from the screen: the file reads, the rig is refused.
  RigModel model;
  std::string error;
  std::string away = kCamera;
  // The camera stands at z = 4000 and looked towards z = 0; a target at z = 9000 turns it the
  // other way. The pose itself is regular, so the parser has no objection.
  away.replace(away.find("target=\"0 0 0\""), 14, "target=\"0 0 9000\"");
  ASSERT_TRUE(ParseRigText(RigText(plane, kProjector, away), "", &model, &error)) << error;
  EXPECT_EQ(VirtualRig::Create(model, &error), nullptr);
  EXPECT_EQ(error, "screen (line 3): the camera does not see it");
  // Parsing again replaces the whole model and brings back the good camera, so the next refusal
  // can only come from the projector.
  ASSERT_TRUE(ParseRigText(RigText(plane), "", &model, &error)) << error;
  model.projectors[0].pose.target = {0, 0, 9000};
  EXPECT_EQ(VirtualRig::Create(model, &error), nullptr);
  EXPECT_EQ(error, "projector 1 (line 4): lights none of the screen the camera sees");
}

}  // namespace
}  // namespace lwos::rig
