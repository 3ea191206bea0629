/*
 * Checks the pose and intrinsics files by writing them into a temporary folder, comparing parts of
 * the text and reading the files back. SomePose and Request give the tests a usable pose and a
 * zeroed request to vary, and hand-written XML covers forms the writer does not produce. Requests
 * and output records are reused within a test, so a changed option holds until it is set again,
 * while a record starts from zero at each read.
 */
#include "core/formats/projector_pose_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/formats/temp_folder_test_support.h"

namespace lw {
namespace {

class ProjectorPoseFileTest : public TempFolderTest {
 protected:
  // A direction-form pose near the origin (float precision of the file stays below 1e-6).
  static SLWPoseRecord SomePose(int32_t width = 1000, int32_t height = 500) {
    SLWPoseRecord pose;
    SLWPoseRecord::InitDefault(&pose, width, height);
    pose.vEyePoint[0] = 0.3;
    pose.vEyePoint[1] = -0.2;
    pose.vEyePoint[2] = 1.5;
    pose.vViewDir[0] = 0.1;  // the point looked at
    // Turns the point in vViewDir into a direction, the form the reader returns, so the two
    // records can be compared.
    EXPECT_EQ(SLWPoseRecord::ResolveLookAt(&pose), 1);
    // Unequal extents and centre values let a swap of x and y show in the comparisons.
    pose.vViewSize[0] = 1.2;
    pose.vViewSize[1] = 0.65;
    pose.vCenter[0] = 0.4;
    pose.vCenter[1] = 0.55;
    return pose;
  }
  SLWPoseFileWriteRequest Request(const std::string& name) const {
    // Zeroed, so the root name is empty and the writer fills in its default.
    SLWPoseFileWriteRequest request{};
    std::snprintf(request.path, sizeof(request.path), "%s", PathOf(name).c_str());
    request.bWithIntrinsic = 1;
    // The layout with the translation in column four, which the reader expects.
    request.bTransposed = 1;
    return request;
  }
  static void ExpectNear3(const double* a, const double* b, double tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
  static bool IsZero(const SLWPoseRecord& pose) {
    // Both sides are cleared with memset, so padding bytes match too and memcmp compares equal.
    SLWPoseRecord zero;
    std::memset(&zero, 0, sizeof(zero));
    return std::memcmp(&pose, &zero, sizeof(zero)) == 0;
  }
};

TEST_F(ProjectorPoseFileTest, DefaultOptionsWriteAndReadBack) {
  const SLWPoseRecord pose = SomePose();
  SLWPoseFileWriteRequest request = Request("pose.cal");
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 1);
  EXPECT_STREQ(request.rootName, "Orvane");
  const std::string text = Read(request.path);
  // rfind from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" ?>\r\n<Orvane>\r\n  <Pose>\r\n", 0), 0u);
  // A last row of 0 0 0 1 shows that the translation went to column four.
  EXPECT_TRUE(Contains(text,
                       "m41=\"0.000000000\" m42=\"0.000000000\" m43=\"0.000000000\" "
                       "m44=\"1.000000000\"\r\n               typ=\"0\"\r\n"));
  EXPECT_TRUE(Contains(text,
                       "<Distortion a=\"0.0\" b=\"0.0\" c=\"0.0\" d=\"0.0\" />\r\n"
                       "    <Image Width=\"1000\" Height=\"500\" />\r\n"));
  EXPECT_TRUE(Contains(text, "m11=\"833.333333333\" m12=\"0.0\" m13=\"400.000000000\""));
  EXPECT_EQ(text.substr(text.size() - 11), "</Orvane>\r\n");
  // The text starts with '<', so i is at least 1 wherever a line feed is found and text[i - 1]
  // exists.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r') << i;
    }
  }

  SLWPoseRecord back;
  ASSERT_EQ(ReadProjectorPoseFilePose(&back, request.path, 1000, 500, nullptr), 1);
  EXPECT_EQ(back.bValid, 1);
  EXPECT_EQ(back.bFixLookAt, 0);
  EXPECT_EQ(back.bRotMatrix, 1);
  EXPECT_EQ(back.bCalcParam, 0);
  // The matrix is parsed as float, hence 1e-6; the view size and centre are parsed as double and
  // hold to 1e-9.
  ExpectNear3(back.vEyePoint, pose.vEyePoint, 1e-6);
  ExpectNear3(back.vViewDir, pose.vViewDir, 1e-6);
  ExpectNear3(back.vDevX, pose.vDevX, 1e-6);
  ExpectNear3(back.vDevY, pose.vDevY, 1e-6);
  EXPECT_EQ(back.vEyePoint[3], 1.0);
  EXPECT_NEAR(back.vViewSize[0], 1.2, 1e-9);
  EXPECT_NEAR(back.vViewSize[1], 0.65, 1e-9);
  EXPECT_NEAR(back.vCenter[0], 0.4, 1e-9);
  EXPECT_NEAR(back.vCenter[1], 0.55, 1e-9);

  // Another resolution than the file's image: the default view.
  ASSERT_EQ(ReadProjectorPoseFilePose(&back, request.path, 800, 600, nullptr), 1);
  // 800 x 600 gives the longer side 1.0 and the other 600 / 800; the file's 1000 x 500 block is
  // passed over.
  EXPECT_EQ(back.vViewSize[0], 1.0);
  EXPECT_EQ(back.vViewSize[1], 0.75);
  EXPECT_EQ(back.vCenter[0], 0.5);
  // Intrinsics of that size win over the file.
  SLWIntrinsicParameter in{};
  in.width = 800;
  in.height = 600;
  in.vFocalLength[0] = 400.0f;
  in.vFocalLength[1] = 300.0f;
  in.vPrincipalPoint[0] = 200.0f;
  in.vPrincipalPoint[1] = 300.0f;
  ASSERT_EQ(ReadProjectorPoseFilePose(&back, request.path, 800, 600, &in), 1);
  EXPECT_EQ(back.vViewSize[0], 2.0);
  EXPECT_EQ(back.vCenter[0], 0.25);
  EXPECT_EQ(back.vCenter[1], 0.5);
}

TEST_F(ProjectorPoseFileTest, SymmetricFrustumWidensTheShortSide) {
  SLWPoseRecord pose = SomePose(1000, 500);
  pose.vCenter[0] = 0.25;
  pose.vCenter[1] = 0.5;
  pose.vViewSize[0] = 1.0;
  pose.vViewSize[1] = 0.5;
  SLWPoseFileWriteRequest request = Request("sym.cal");
  request.bSymmetricFrustrum = 1;
  std::strcpy(request.rootName, "Rig");
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 1);
  const std::string text = Read(request.path);
  EXPECT_TRUE(Contains(text, "<Rig>\r\n"));
  // The centre at 0.25 makes the symmetric extent 2 * 0.75 = 1.5, so the focal lengths start as
  // 1000 / 1.5 = 666.7 and 500 / 0.5 = 1000. Both take 1000, the width becomes 1000 * 1.5 = 1500,
  // and the principal point moves to 750.
  EXPECT_TRUE(Contains(text, "m11=\"1000.000000000\" m12=\"0.0\" m13=\"750.000000000\""));
  EXPECT_TRUE(Contains(text, "m21=\"0.0\" m22=\"1000.000000000\" m23=\"250.000000000\""));
  EXPECT_TRUE(Contains(text, "<Image Width=\"1500\" Height=\"500\" />"));
}

TEST_F(ProjectorPoseFileTest, DistortionOnlyFromIntrinsicsOfThePoseSize) {
  const SLWPoseRecord pose = SomePose(1000, 500);
  SLWIntrinsicParameter in{};
  in.width = 1000;
  in.height = 500;
  in.vRadialDistorsion[0] = 0.125f;
  in.vRadialDistorsion[1] = -0.25f;
  in.vTangentialDistorsion[0] = 0.5f;
  in.vTangentialDistorsion[1] = 0.75f;
  SLWPoseFileWriteRequest request = Request("d.cal");
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, &in), 1);
  EXPECT_TRUE(Contains(Read(request.path),
                       "<Distortion a=\"0.125000000\" b=\"-0.250000000\" "
                       "c=\"0.500000000\" d=\"0.750000000\" />"));
  request.bClearedDistorsion = 1;
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, &in), 1);
  EXPECT_TRUE(Contains(Read(request.path), "<Distortion a=\"0.0\""));
  request.bClearedDistorsion = 0;
  // One pixel off is enough to drop the distortion, yet the write still succeeds with zeros.
  in.width = 999;
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, &in), 1);
  EXPECT_TRUE(Contains(Read(request.path), "<Distortion a=\"0.0\""));
  // Without intrinsics block and untransposed: translation in row 4, no Projector.
  request.bWithIntrinsic = 0;
  request.bTransposed = 0;
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, &in), 1);
  const std::string text = Read(request.path);
  EXPECT_FALSE(Contains(text, "Projector"));
  EXPECT_TRUE(Contains(text, "m14=\"0.000000000\""));
  EXPECT_FALSE(Contains(text, "m41=\"0.000000000\""));
}

TEST_F(ProjectorPoseFileTest, WriteRefusals) {
  SLWPoseRecord pose = SomePose();
  SLWPoseFileWriteRequest request = Request("r.cal");
  request.path[0] = '\0';
  EXPECT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 0);
  request = Request("r.cal");
  // A view with no width has no focal length; the refusal comes before a file appears.
  pose.vViewSize[0] = 0.0;
  EXPECT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(request.path));
  pose = SomePose();
  request = Request("missing/r.cal");
  EXPECT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 0);
  // A pose from another core whose image does not fit whole pixels writes nothing, plain or
  // widened to a symmetric frustum.
  for (const int32_t symmetric : {0, 1}) {
    pose = SomePose();
    // Far above the int32_t limit of 2147483647. In both modes the width is the side that fails,
    // since fx stays the larger focal length.
    pose.width = 3.7e19;
    request = Request("huge.cal");
    request.bSymmetricFrustrum = symmetric;
    EXPECT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 0) << symmetric;
    EXPECT_FALSE(std::filesystem::exists(request.path)) << symmetric;
  }
}

TEST_F(ProjectorPoseFileTest, ReaderCases) {
  // The reader does not check the root's name, so Any will do.
  const std::string head = "<?xml version=\"1.0\" ?>\r\n<Any>\r\n";
  // The tag is left open so that each case can add typ or close it.
  const std::string identity =
      "<Matrix4x4 m11=\"1\" m12=\"0\" m13=\"0\" m14=\"0\" m21=\"0\" m22=\"1\" m23=\"0\" "
      "m24=\"0\" m31=\"0\" m32=\"0\" m33=\"1\" m34=\"-5\" ";
  SLWPoseRecord pose;
  // No Image, size 0: 1920 x 1200 and the default view; Matrix4x4 right under the root.
  std::string path = Write("a.cal", head + identity + "/></Any>");
  ASSERT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 0, 0, nullptr), 1);
  EXPECT_EQ(pose.width, 1920.0);
  EXPECT_EQ(pose.height, 1200.0);
  EXPECT_EQ(pose.vViewSize[1], 1200.0 / 1920.0);
  // With no rotation the eye is the negated translation, and m34 is -5.
  EXPECT_EQ(pose.vEyePoint[2], 5.0);
  EXPECT_EQ(pose.vViewDir[2], -1.0);  // typ 0: looks along -z
  EXPECT_EQ(pose.vDevY[1], 1.0);
  // typ 1: looks along +z with +y down.
  path = Write("b.cal", head + "<Pose>" + identity + "typ=\"1\"/></Pose></Any>");
  ASSERT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 640, 480, nullptr), 1);
  EXPECT_EQ(pose.vViewDir[2], 1.0);
  EXPECT_EQ(pose.vDevY[1], -1.0);
  EXPECT_EQ(pose.width, 640.0);
  // typ outside 0..1 counts as 0.
  path = Write("c.cal", head + identity + "typ=\"7\"/></Any>");
  ASSERT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 640, 480, nullptr), 1);
  EXPECT_EQ(pose.vViewDir[2], -1.0);
  // A singular rotation: zero record, 0.
  std::string singular = identity;
  // The 7 is the length of the attribute text; a third row of zeros makes the determinant 0.
  singular.replace(singular.find("m33=\"1\""), 7, "m33=\"0\"");
  path = Write("d.cal", head + singular + "/></Any>");
  EXPECT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 640, 480, nullptr), 0);
  // pose still held the result of the read before, so this also shows that a failed read clears
  // it.
  EXPECT_TRUE(IsZero(pose));
  // A missing matrix value, a bad Image, no matrix, not XML, no file.
  std::string missing = identity;
  missing.replace(missing.find("m23=\"0\""), 7, "");
  // The reads below pass width and height as 0 so that the file's Image is consulted; with a given
  // size the zero Width would go unnoticed.
  for (const std::string& body :
       {head + missing + "/></Any>",
        head + identity + "/><Projector><Image Width=\"0\" Height=\"5\"/></Projector></Any>",
        head + "</Any>", std::string("no xml")}) {
    path = Write("e.cal", body);
    EXPECT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 0, 0, nullptr), 0) << body;
    EXPECT_TRUE(IsZero(pose));
  }
  EXPECT_EQ(ReadProjectorPoseFilePose(&pose, PathOf("none.cal").c_str(), 0, 0, nullptr), 0);
  // Text that is no number reads as the conversion gives it: 0.
  std::string junk = identity;
  junk.replace(junk.find("m34=\"-5\""), 8, "m34=\"abc\"");
  path = Write("f.cal", head + junk + "/></Any>");
  ASSERT_EQ(ReadProjectorPoseFilePose(&pose, path.c_str(), 10, 10, nullptr), 1);
  // A translation of 0 may come out as -0.0 after negation, which still equals 0.0.
  EXPECT_EQ(pose.vEyePoint[2], 0.0);
}

TEST_F(ProjectorPoseFileTest, CutFilesAreRefusedWithoutHarm) {
  const SLWPoseRecord pose = SomePose();
  SLWPoseFileWriteRequest request = Request("whole.cal");
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 1);
  const std::string text = Read(request.path);
  // Nine is the length of the closing tag. Past it only CR LF is missing, so just the last two
  // lengths in the loop are whole documents.
  const size_t complete = text.rfind("</Orvane>") + 9;
  for (size_t length = 0; length < text.size(); ++length) {
    const std::string path = Write("cut.cal", text.substr(0, length));
    SLWPoseRecord back;
    const int result = ReadProjectorPoseFilePose(&back, path.c_str(), 0, 0, nullptr);
    EXPECT_EQ(result, length >= complete ? 1 : 0) << length;
    SLWIntrinsicParameter in;
    // Fails at each length: a short cut is no whole document, and a whole one has the root Orvane.
    EXPECT_EQ(ReadProjectorPoseFileIntrinsics(&in, path.c_str(), 1000, 500), 0);
  }
}

TEST_F(ProjectorPoseFileTest, IntrinsicsFileRoundTripAndRootCheck) {
  SLWIntrinsicParameter in{};
  in.width = 1280;
  in.height = 800;
  // Values with few decimals: nine printed digits after the point are enough for them to parse
  // back to the same float, which the memcmp below relies on.
  in.vFocalLength[0] = 1500.5f;
  in.vFocalLength[1] = 1499.25f;
  in.vPrincipalPoint[0] = 640.125f;
  in.vPrincipalPoint[1] = 401.5f;
  in.vRadialDistorsion[0] = 0.01f;
  in.vRadialDistorsion[1] = -0.002f;
  in.vRadialDistorsion[2] = 0.0003f;
  in.vTangentialDistorsion[0] = 0.004f;
  in.vTangentialDistorsion[1] = -0.005f;
  const std::string path = PathOf("in.cal");
  ASSERT_EQ(WriteProjectorIntrinsicsFile(&in, path.c_str()), 1);
  const std::string text = Read(path);
  EXPECT_TRUE(Contains(text, "e=\"0.000300000\" />\r\n  <Image Width=\"1280\" Height=\"800\" />"));
  SLWIntrinsicParameter back;
  ASSERT_EQ(ReadProjectorPoseFileIntrinsics(&back, path.c_str(), 1280, 800), 1);
  EXPECT_EQ(std::memcmp(&back, &in, sizeof(in)), 0);
  EXPECT_EQ(ReadProjectorPoseFileIntrinsics(&back, path.c_str(), 1280, 720), 0);
  EXPECT_EQ(ReadProjectorPoseFileIntrinsics(&back, path.c_str(), 0, 800), 0);

  // A pose file has another root.
  const SLWPoseRecord pose = SomePose(1280, 800);
  SLWPoseFileWriteRequest request = Request("pose.cal");
  ASSERT_EQ(WriteProjectorPoseFile(&pose, &request, nullptr), 1);
  // Projector lies below Orvane here, and the intrinsics reader looks only at the top level.
  EXPECT_EQ(ReadProjectorPoseFileIntrinsics(&back, request.path, 1280, 800), 0);
  // Without Image the given size is taken; a missing coefficient fails.
  std::string noImage = text;
  noImage.erase(noImage.find("  <Image"), noImage.find("</Projector>") - noImage.find("  <Image"));
  // With no Image to compare, a size unlike the written one passes.
  ASSERT_EQ(ReadProjectorPoseFileIntrinsics(&back, Write("n.cal", noImage).c_str(), 64, 32), 1);
  EXPECT_EQ(back.width, 64);
  std::string noE = text;
  // The new name has the same length and keeps the XML well formed; the leading space ties the
  // match to an attribute named e.
  noE.replace(noE.find(" e=\""), 4, " x=\"");
  EXPECT_EQ(ReadProjectorPoseFileIntrinsics(&back, Write("e.cal", noE).c_str(), 1280, 800), 0);
  in.width = 0;
  EXPECT_EQ(WriteProjectorIntrinsicsFile(&in, path.c_str()), 0);
  EXPECT_EQ(WriteProjectorIntrinsicsFile(&in, nullptr), 0);
}

}  // namespace
}  // namespace lw
