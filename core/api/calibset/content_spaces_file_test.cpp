/*
 * Saves and reloads the custom content spaces of a front-end object and compares file bytes,
 * spaces and error numbers. The fixture gives the object folders in a temporary tree and adds
 * spaces through the same setter that the exports use, then lets a test change the stored space
 * directly where the setter offers no way. Several tests compare the text of
 * BuildContentSpacesFile before and after a round trip, which covers all written fields at once.
 * Others write a file by hand to see what the loader drops, keeps or refuses.
 */
#include "core/api/calibset/content_spaces_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/api/calibset/content_spaces.h"
#include "core/api/startup/frontend_folders_test_support.h"
#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/file_bytes_test_support.h"
#include "platform/os/utf_text.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

namespace fs = std::filesystem;
constexpr uint32_t kWait = 5000;

// The lines as the writer puts them, CR LF each.
std::string Lines(std::initializer_list<const char*> lines) {
  // An empty string gives an empty line: {"a", ""} becomes "a", CR LF, CR LF.
  std::string out;
  for (const char* line : lines) (out += line) += "\r\n";
  return out;
}

// A front-end object whose folders lie in a fresh temporary tree, so that the file search finds
// only what a test puts there: root/host/ is the host folder.
class ContentSpacesFile : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing_support::PrepareFrontendFolders("lw_cntspaces_", &f_); }
  void TearDown() override { fs::remove_all(root_); }

  fs::path HostFile() const { return root_ / "host" / kContentSpacesFileName; }

  // Adds a 640 by 480 space. For kind 1 the model argument has no lasting effect, because the
  // setter replaces the name by one blank; tests that need a model there write it into the stored
  // space. Names must fit their fields, as strcpy does not check.
  void Add(const char* name, int32_t kind, const char* model = "") {
    SLWUMA_CustomContentSpaceCont r{};
    r.width = 640;
    r.height = 480;
    r.kind = kind;
    std::strcpy(r.name, name);
    std::strcpy(r.modelFile, model);
    int err = -1;
    ASSERT_EQ(f_.SetCustomContentSpace(r, &err, kWait), kStatusDone) << name;
  }
  // The name must exist, since the search result is used without a test. The reference points into
  // the list and must not be used after the list is cleared or loaded again.
  SLWContentSpace& Space(const char* name) { return f_.contentSpaces.FindByName(name)->space; }

  // A file other than the saved one in the host folder counts as a leftover of the writer, so this
  // suits only tests that put nothing else there.
  bool NoTemporaryLeft() const {
    for (const auto& entry : fs::directory_iterator(root_ / "host")) {
      if (entry.path().filename() != kContentSpacesFileName) return false;
    }
    return true;
  }

  fs::path root_;
  SLWFrontendObject f_;
};

// The text of a pose space just as the setter leaves it. The view size 0.75 is 480 / 640, and the
// default rectangle is the fixed one of the setter. The rectangle is written with two decimals,
// the pose with five.
const std::string kInitialPoseSpace = Lines({
    "  <ContentSpace  Name=\"pose\" >",
    "    <Common width=\"640\" height=\"480\" typ=\"2\" />",
    "    <DefaultModel left=\"-1000.00\" top=\"1000.00\" right=\"1000.00\" bottom=\"-1000.00\" />",
    "    <ModelPoseParameter3D>",
    "      <Resolution width=\"640.00000\" height=\"480.00000\" typ=\"0\" bFixLookAt=\"1\" "
    "bReadable=\"1\" >",
    "        <EyePoint X=\"0.00000\" Y=\"0.00000\" Z=\"500.00000\" />",
    "        <ViewDir  X=\"0.00000\" Y=\"0.00000\" Z=\"0.00000\" />",
    "        <DevX     X=\"1.00000\" Y=\"0.00000\" Z=\"0.00000\" />",
    "        <DevY     X=\"0.00000\" Y=\"1.00000\" Z=\"0.00000\" />",
    "        <ViewSize X=\"1.00000\" Y=\"0.75000\" />",
    "        <Center   X=\"0.50000\" Y=\"0.50000\" />",
    "        <CalcParam bAvailable=\"0\" />",
    "      </Resolution>",
    "    </ModelPoseParameter3D>",
    "  </ContentSpace>",
    "",
});

// Compares the start and the end of the file literally. The text of the format comment between
// them is covered by one sample line and by the comparison with BuildContentSpacesFile.
TEST_F(ContentSpacesFile, IsWrittenAsItsLayoutSaysWithCrLfAndAFinalZeroInAnyLocale) {
  Add("pose", 2);
  const std::string head =
      Lines({"<?xml version=\"1.0\"?>", "<Orvane>", "  <File version=\"1.0.0\" />", ""}) +
      kInitialPoseSpace + Lines({"</Orvane>", "<!--"});
  const std::string tail = std::string("-->\r\n") + '\0';
  // The first pass runs with or without a comma locale, so the layout is checked even where none
  // is installed. The second pass also saves over a file that exists already.
  for (int pass = 0; pass < 2; ++pass) {
    lw::testing::ScopedCommaLocale comma;
    if (pass == 1 && !comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    int err = -1;
    ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(nullptr, &err, kWait), kStatusDone);
    EXPECT_EQ(err, 0);
    const std::string bytes = testing::FileBytes(HostFile());
    ASSERT_GT(bytes.size(), head.size() + tail.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head) << "pass " << pass;
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_NE(bytes.find("  ContentSpace typ:\r\n"), std::string::npos);
    // The byte before the line feed can be read without a test, because the file is known to start
    // with the XML header and not with a line feed.
    for (size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
      ASSERT_EQ(bytes[i - 1], '\r') << "at " << i;
    }
    // The saved bytes are the built string and nothing more, including its zero byte.
    EXPECT_EQ(bytes, BuildContentSpacesFile(f_.contentSpaces));
    EXPECT_TRUE(NoTemporaryLeft());
  }
}

TEST_F(ContentSpacesFile, ReadsBackEqualWithQuotesAngleBracketsAndAmpersandsInNamesAndPaths) {
  const fs::path model = root_ / "a \"q\" <m> & n.obj";
  // The model file really exists, so the loader accepts its absolute path and keeps the special
  // characters in it.
  testing::WriteFileBytes(model, "model");
  Add("say \"hi\" <to> & co", 2, model.c_str());
  Add("texture & <more>", 1);
  Add("tab\there,\r\nnew line", 2);
  SLWContentSpace& tex = Space("texture & <more>");
  std::strcpy(tex.model.name, model.c_str());  // a kind-1 space gets its file afterwards
  std::strcpy(tex.model.transMatName, "m\"&<");
  std::strcpy(tex.model.transMatNode, "n<&");
  // 0x5D is 64 + 16 + 8 + 4 + 1, so bits 0, 2, 3, 4 and 6 are set. Bit 6 lies beyond those the
  // format comment describes and has to survive as well.
  tex.model.placement.fCreateMesh = 0x5D;
  tex.model.placement.scale[1] = 0.125f;
  SLWSubMeshRef sub;
  sub.index = 4;
  std::strcpy(sub.name, "a & \"b\"");
  ASSERT_EQ(tex.model.subMeshes.PushBack(sub), 1);
  sub.index = 5;
  std::strcpy(sub.name, "x<y");  // written as an empty name
  ASSERT_EQ(tex.model.subMeshes.PushBack(sub), 1);
  // A pose kept as bit patterns, with computed parameters: exact doubles survive.
  SLWPoseRecord& pose = Space("say \"hi\" <to> & co").poses.data[0];
  // Switches this pose to bit patterns. With five decimals 1e-300 would be written as zero, and
  // 0.1 + 0.2 would lose its last digits.
  pose.bReadable = 0;
  pose.bFixLookAt = 0;
  pose.vEyePoint[0] = 0.1 + 0.2;
  pose.vViewDir[2] = -1.0 / 3.0;
  // Marks the computed parameters as available, so the translation, rotation and error values set
  // below take part in the round trip.
  pose.bCalcParam = 1;
  pose.vTranslation[1] = 1e-300;
  pose.vRotation[2] = -7.25;
  pose.errorAvg = 0.5;
  pose.errorMax = 2.0;

  int err = -1;
  ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(nullptr, &err, kWait), kStatusDone);
  const std::string written = testing::FileBytes(HostFile());
  // The closing angle bracket stays as it is, which XML allows inside an attribute value; the
  // quote, the opening bracket and the ampersand have to be escaped.
  EXPECT_NE(written.find("Name=\"say &quot;hi&quot; &lt;to> &amp; co\""), std::string::npos);
  EXPECT_NE(written.find("<SubMesh  Name=\"\" index=\"5\" />"), std::string::npos);
  // Brings the list in memory to what the file says, so that the text taken next describes what
  // loading should give back.
  std::strcpy(tex.model.subMeshes.data[1].name, "");

  const std::string before = BuildContentSpacesFile(f_.contentSpaces);
  EXPECT_EQ(written, before);

  // With an empty list, whatever is found after loading must have come from the file.
  f_.contentSpaces.spaces.Clear();
  ASSERT_EQ(f_.LoadCustomContentSpacesXML(false, &err, kWait), kStatusDone);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(f_.contentSpaces.spaces.count, 3);
  // An XML parser turns a raw tab or line break in an attribute into a blank, so finding this name
  // shows that they were written as character references.
  EXPECT_NE(f_.contentSpaces.FindByName("tab\there,\r\nnew line"), nullptr);
  // Equal texts cover the fields that are not compared one by one below.
  EXPECT_EQ(BuildContentSpacesFile(f_.contentSpaces), before);
  const SLWPoseRecord& back = Space("say \"hi\" <to> & co").poses.data[0];
  EXPECT_EQ(back.vEyePoint[0], 0.1 + 0.2);
  EXPECT_EQ(back.vTranslation[1], 1e-300);
  EXPECT_EQ(back.bCalcParam, 1);
  EXPECT_STREQ(Space("texture & <more>").model.transMatNode, "n<&");
  EXPECT_STREQ(Space("texture & <more>").model.subMeshes.data[0].name, "a & \"b\"");
}

// The file stores names as UTF-8: a name or model file that is no UTF-8 (8-bit Western text, a
// cut sequence) is refused when it is set, so that every space saved reads back as it was; a
// UTF-8 name of any length reads back byte for byte.
TEST_F(ContentSpacesFile, NamesThatAreNoUtf8AreRefusedAndEverySpaceSavedReadsBack) {
  // As long as the 72-byte field takes.
  const std::string longUtf8 = "Caf\xC3\xA9 " + std::string(61, 'x') + " \xE2\x82\xAC";
  // The name has 3 + 2 + 1 + 61 + 1 + 3 = 71 bytes, which with its terminating zero fills the
  // 72-byte field exactly.
  Add(longUtf8.c_str(), 2);
  const struct {
    const char* what;
    std::string text;
  } bad[] = {{"a Latin-1 name", "Caf\xE9"},
             {"a long Latin-1 name", "Caf\xE9 " + std::string(66, 'x')},
             {"a cut sequence", "end \xE2\x82"},
             {"an overlong slash", "a\xC0\xAF"}};
  // Each text is tried in three places: as the name, as the model file of a record and as the
  // model file of a use block. The overlong slash is a two-byte form of "/" that UTF-8 forbids.
  for (const auto& b : bad) {
    SLWUMA_CustomContentSpaceCont r{};
    r.width = 640;
    r.height = 480;
    r.kind = 2;
    std::strcpy(r.name, b.text.c_str());
    int err = -1;
    EXPECT_EQ(f_.SetCustomContentSpace(r, &err, kWait), kStatusFailed) << b.what;
    EXPECT_EQ(err, kErrBadRequest) << b.what;
    // The name is valid now, so the refusal must come from the model file.
    std::strcpy(r.name, "pose");
    std::strcpy(r.modelFile, b.text.c_str());
    EXPECT_EQ(f_.SetCustomContentSpace(r, &err, kWait), kStatusFailed) << b.what << " as model";
    // The model file use block of a space that exists.
    SLWUMA_GUICtrlData use;
    ASSERT_EQ(CreateGUICtrlInitBuffer(&use, kCtrlModelFileUse, nullptr, 0), 1);
    // The file name stands at the very start of the init buffer, so the text can be written there
    // without the block's own type.
    std::strcpy(reinterpret_cast<char*>(use.initBuffer), b.text.c_str());
    EXPECT_EQ(f_.SetCustomCntSpace3DModelFileUseParam(&use, longUtf8.c_str(), &err, kWait),
              kStatusFailed)
        << b.what << " as the model file use";
    EXPECT_EQ(err, kErrBadRequest) << b.what;
    FreeGUICtrlData(&use);
  }
  // The one space is the long name added at the start; none of the refused records left anything
  // in the list.
  EXPECT_EQ(f_.contentSpaces.spaces.count, 1);
  EXPECT_STREQ(Space(longUtf8.c_str()).model.name, "") << "a refused use changes nothing";

  int err = -1;
  ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(nullptr, &err, kWait), kStatusDone);
  const std::string before = BuildContentSpacesFile(f_.contentSpaces);
  // Cleared so that the count of 1 below proves the load and not the earlier Add.
  f_.contentSpaces.spaces.Clear();
  ASSERT_EQ(f_.LoadCustomContentSpacesXML(false, &err, kWait), kStatusDone);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(f_.contentSpaces.spaces.count, 1);
  EXPECT_NE(f_.contentSpaces.FindByName(longUtf8.c_str()), nullptr);
  EXPECT_EQ(BuildContentSpacesFile(f_.contentSpaces), before);
}

TEST_F(ContentSpacesFile, ModelFilesAreLookedUpByNameAndSpacesWithoutThemFollowTheirKind) {
  // The one model file that the search can find; the spaces below differ in how they refer to it
  // or miss it.
  testing::WriteFileBytes(root_ / "host" / "hall.obj", "model");
  Add("blank", 1);  // keeps its one-blank model name
  Add("moved", 1);  // found again by its file name
  // The folder "gone" does not exist, so the absolute path fails and the file part "hall.obj" is
  // looked up instead.
  std::strcpy(Space("moved").model.name, (root_ / "gone" / "hall.obj").c_str());
  Add("lost", 1);
  std::strcpy(Space("lost").model.name, "/nowhere/lost.obj");
  // Has the same missing model as "lost" but kind 2, so the space stays and only its model name is
  // emptied.
  Add("posed", 2, "/nowhere/lost.obj");
  Add("flat", 2);
  SLWContentSpaceHeader& flat = Space("flat").header;
  // Left equal to right makes a rectangle without width, which the writer leaves out. Reading such
  // a space gives zeros in all four values, not the defaults of the setter.
  flat.defaultModelRight = flat.defaultModelLeft;  // no DefaultModel element

  int err = -1;
  ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(nullptr, &err, kWait), kStatusDone);
  // The list is not cleared first: that "blank" and "lost" are gone afterwards shows that loading
  // replaces the list and does not merge into it. The flag is true here and makes no difference.
  ASSERT_EQ(f_.LoadCustomContentSpacesXML(true, &err, kWait), kStatusDone);
  EXPECT_EQ(f_.contentSpaces.FindByName("blank"), nullptr);
  EXPECT_EQ(f_.contentSpaces.FindByName("lost"), nullptr);
  ASSERT_NE(f_.contentSpaces.FindByName("moved"), nullptr);
  EXPECT_EQ(fs::path(Space("moved").model.name), root_ / "host" / "hall.obj");
  ASSERT_NE(f_.contentSpaces.FindByName("posed"), nullptr);
  EXPECT_STREQ(Space("posed").model.name, "");
  const SLWContentSpaceHeader& flatBack = Space("flat").header;
  EXPECT_EQ(flatBack.defaultModelLeft, 0.0f);
  EXPECT_EQ(flatBack.defaultModelTop, 0.0f);
  EXPECT_EQ(flatBack.defaultModelRight, 0.0f);
  EXPECT_EQ(flatBack.defaultModelBottom, 0.0f);
}

// A bad element makes the load report a failure, yet the good space beside it must be in the list
// afterwards.
TEST_F(ContentSpacesFile, BadElementsAreDroppedAndTheRestKept) {
  // The elements fail for different reasons: a kind outside 1 and 2 or none at all, no Common
  // element, no name, a width of zero, a name too long for its field, a model without a file name,
  // an eye point without Z, and an unknown pose typ.
  const char* const bad[] = {
      R"(<ContentSpace Name="kind 3"><Common width="4" height="4" typ="3" /></ContentSpace>)",
      R"(<ContentSpace Name="kind 0"><Common width="4" height="4" /></ContentSpace>)",
      R"(<ContentSpace Name="no common" />)",
      R"(<ContentSpace><Common width="4" height="4" typ="2" /></ContentSpace>)",
      R"(<ContentSpace Name="narrow"><Common width="0" height="4" typ="2" /></ContentSpace>)",
      R"(<ContentSpace Name="0123456789012345678901234567890123456789012345678901234567890123456789xx"><Common width="4" height="4" typ="2" /></ContentSpace>)",
      R"(<ContentSpace Name="model"><Common width="4" height="4" typ="2" /><Model3D tForceCullMode="1" /></ContentSpace>)",
      R"(<ContentSpace Name="pose"><Common width="4" height="4" typ="2" /><ModelPoseParameter3D><Resolution width="4" height="4" typ="0"><EyePoint X="1" Y="2" /></Resolution></ModelPoseParameter3D></ContentSpace>)",
      R"(<ContentSpace Name="pose typ"><Common width="4" height="4" typ="2" /><ModelPoseParameter3D><Resolution width="4" height="4" typ="7" /></ModelPoseParameter3D></ContentSpace>)",
  };
  for (const char* element : bad) {
    // The good space comes first and the bad one after it. The text behind the zero byte is not
    // valid XML, so the good space can be read only if the loader stops at the zero.
    const std::string file =
        std::string("<?xml version=\"1.0\"?>\r\n<Orvane>\r\n") +
        R"(<ContentSpace Name="good"><Common width="8" height="2" typ="2" />)" +
        R"(<ModelPoseParameter3D><Resolution width="8" height="2" typ="1">)" +
        R"(<EyePoint X="1" Y="2" Z="3" /><Rotation X="0" Y="90" Z="0" />)" +
        R"(<Addon fovX="40" /></Resolution></ModelPoseParameter3D>)" + "</ContentSpace>\r\n" +
        element + "\r\n</Orvane>\r\n" + '\0' + "<after the zero>";
    testing::WriteFileBytes(HostFile(), file);
    int err = -1;
    EXPECT_EQ(f_.LoadCustomContentSpacesXML(false, &err, kWait), kStatusFailed) << element;
    EXPECT_EQ(err, kErrCopyOrReadFailed) << element;
    // Exactly one space is left in every round, so the list of the previous round was replaced and
    // not added to.
    ASSERT_EQ(f_.contentSpaces.spaces.count, 1) << element;
    const SLWContentSpace& good = Space("good");
    ASSERT_EQ(good.poses.count, 1);
    EXPECT_EQ(good.poses.data[0].typ, 1);
    EXPECT_EQ(good.poses.data[0].fovX, 40.0);
    // The file gives no fovRatio, so 1.0 is the value the reader fills in.
    EXPECT_EQ(good.poses.data[0].fovRatio, 1.0);
  }
}

// Here the file fails as a whole, before a new list exists, which is why the old one stays; a
// single bad element would replace it.
TEST_F(ContentSpacesFile, AFileThatDoesNotLoadKeepsTheOldList) {
  Add("kept", 2);
  int err = -1;
  // There is no file yet, so the search itself fails.
  EXPECT_EQ(f_.LoadCustomContentSpacesXML(false, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotFound);
  // Cut-off XML, a foreign root element and a text that begins with a zero. The last one needs its
  // length of 11 spelled out, 1 + 10 bytes, because a string made from the literal alone would end
  // at the zero. For the loader that text is empty.
  for (const std::string& text : {std::string("<Orvane><ContentSpace"), std::string("<Other />"),
                                  std::string("\0<Orvane />", 11)}) {
    testing::WriteFileBytes(HostFile(), text);
    EXPECT_EQ(f_.LoadCustomContentSpacesXML(false, &err, kWait), kStatusFailed) << text;
    EXPECT_EQ(err, kErrCopyOrReadFailed);
    EXPECT_NE(f_.contentSpaces.FindByName("kept"), nullptr);
  }
}

TEST_F(ContentSpacesFile, SaveTargetsFollowTheSearchAndAFailedSaveLeavesNoTemporary) {
  Add("s", 2);
  int err = -1;
  // A relative name that does not exist yet: the default file in the host folder.
  ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(u"elsewhere.ini", &err, kWait), kStatusDone);
  EXPECT_TRUE(fs::exists(HostFile()));
  EXPECT_FALSE(fs::exists(root_ / "host" / "elsewhere.ini"));
  // An absolute path of an existing file is written as it stands.
  const fs::path own = root_ / "own.ini";
  testing::WriteFileBytes(own, "old");
  ASSERT_EQ(f_.SaveCustomContentSpacesXMLText(lwos::Utf8ToUtf16(own.string()).c_str(), &err, kWait),
            kStatusDone);
  // The list has not changed between the two saves, so both targets must hold the same bytes and
  // nothing of "old".
  EXPECT_EQ(testing::FileBytes(own), testing::FileBytes(HostFile()));
  // A target that cannot be replaced (a folder): -2, and nothing left beside it.
  const fs::path folder = root_ / "host" / "folder.ini";
  fs::create_directories(folder);
  // The path exists, so it is taken as the target, but a folder cannot be replaced by a file.
  EXPECT_EQ(
      f_.SaveCustomContentSpacesXMLText(lwos::Utf8ToUtf16(folder.string()).c_str(), &err, kWait),
      kStatusFailed);
  EXPECT_NE(err, 0);
  EXPECT_TRUE(fs::is_directory(folder));
  size_t entries = 0;
  // Counts what is in the host folder; a temporary file left by the failed save would show up as a
  // third entry.
  for (const auto& entry : fs::directory_iterator(root_ / "host")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // the default file and the folder
}

}  // namespace
}  // namespace lw
