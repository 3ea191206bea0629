/*
 * Drives the options loader end to end: a test builds document text, loads it through the fixture,
 * then looks at the option globals, the log level and the message boxes the fixture recorded.
 * Further tests call SLWOptionAttributes and ApplyOptionFolder directly and check the order of the
 * group table. The globals outlive a single load, so tests first set values that differ from the
 * expected ones, or compare an OptionSnapshot taken before with one taken after.
 */
#include "core/api/startup/options_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/api/startup/options_test_support.h"
#include "platform/os/win_values.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

using testing::Group;
using testing::OptionSnapshot;
using testing::ShownBoxes;

class OptionsFile : public testing::OptionsFileTest {};

constexpr char kEH[] = "DebugOptions/ErrorHandling";
constexpr char kGCCommon[] = "ProcessOptions/GeometricCorrection/Common";
constexpr char kMPCommon[] = "ProcessOptions/MultiPrjCalibration/Common";

TEST_F(OptionsFile, AMalformedFileShowsOneMessageAndChangesNothing) {
  SetLogFileLevel(3);
  // This value and the log level above differ from the defaults 5 and 0, so a load that reset
  // options before it failed would show in the snapshot comparison.
  GlobalMultiPrjCalibOptions.defThresholdLineWidth = 9;
  const OptionSnapshot before;
  // A syntax error on line 7: the ErrorHandling element is never closed.
  const std::string text =
      "<?xml version=\"1.0\"?>\n<Orvane>\n<Lumacore>\n<DebugOptions>\n"
      "<ErrorHandling LogFileLevel=\"1\">\n</DebugOptions>\n<Bad "
      "attr=1/>\n</Lumacore>\n</Orvane>\n";
  EXPECT_EQ(LoadText(text), -1);
  ASSERT_EQ(ShownBoxes().size(), 1u);
  const testing::ShownBox& box = ShownBoxes()[0];
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.style, lwos::MB_OK | lwos::MB_ICONERROR);
  const size_t at = box.text.find(" at Lumacore.ini at line ");
  ASSERT_NE(at, std::string::npos) << box.text;
  EXPECT_GT(at, 0u) << "the parser's reason comes first: " << box.text;
  EXPECT_EQ(box.text.substr(at), " at Lumacore.ini at line 6\n</DebugOptions>") << box.text;
  EXPECT_TRUE(OptionSnapshot() == before);
}

TEST_F(OptionsFile, TheLineOfASyntaxErrorIsTheParsersLine) {
  std::string text = "<Orvane>\n<Lumacore>\n<DebugOptions>\n<Camera/>\n<Image/>\n</DebugOptions>\n";
  text += "<ProcessOptions <CalibSetHandling/>\n</Lumacore>\n</Orvane>\n";
  EXPECT_EQ(LoadText(text), -1);
  ASSERT_EQ(ShownBoxes().size(), 1u);
  const std::string& shown = ShownBoxes()[0].text;
  EXPECT_NE(shown.find(" at Lumacore.ini at line 7\n<ProcessOptions <CalibSetHandling/>"),
            std::string::npos)
      << shown;
}

TEST_F(OptionsFile, BadFilesAndBadValuesNeverFailTheLoad) {
  const std::string megabyte(1 << 20, '7');
  std::string binary;
  // 131 is odd, so any 256 consecutive steps yield each byte value once; the 4096 bytes hold the
  // full set 16 times, zero bytes and invalid UTF-8 included.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    bool message;
  };
  // Content that is not a document gives -1 and a box; a well-formed document with unusable values
  // gives 1 and no box.
  const Case cases[] = {
      {"empty", "", -1, true},
      {"not XML", "LogFileLevel=2\n[DebugOptions]\n", -1, true},
      {"not text", binary, -1, true},
      {"zero bytes", std::string(64, '\0'), -1, true},
      {"a 1 MB attribute",
       testing::OptionsDocument(Group(kEH, "LogFileLevel=\"" + megabyte + "\"")), 1, false},
      {"a 1 MB text attribute",
       testing::OptionsDocument(
           Group("ProcessOptions/Model3D/PoseFile", "rootName=\"" + megabyte + "\"")),
       1, false},
      {"letters after digits", testing::OptionsDocument(Group(kEH, "LogFileLevel=\"2x\"")), 1,
       false},
      {"hexadecimal", testing::OptionsDocument(Group(kEH, "LogFileLevel=\"0x10\"")), 1, false},
      {"overflow", testing::OptionsDocument(Group(kEH, "LogFileLevel=\"99999999999\"")), 1, false},
      {"comma decimal",
       testing::OptionsDocument(Group(kGCCommon, "RelMaxTriangleEdgeSize=\"0,5\"")), 1, false},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + testing::OptionsDocument(""), 1, false},
      {"invalid UTF-8 in a value",
       testing::OptionsDocument(Group("ProcessOptions/Model3D/PoseFile",
                                      "rootName=\"a\xFF\xFE"
                                      "b\"")),
       1, false},
  };
  for (const Case& c : cases) {
    // Boxes and level are cleared on each pass, so one case cannot pass or fail on what the
    // previous one left.
    ShownBoxes().clear();
    SetLogFileLevel(0);
    EXPECT_EQ(LoadText(c.bytes), c.result) << c.what;
    EXPECT_EQ(ShownBoxes().size(), c.message ? 1u : 0u) << c.what;
    // Values that do not convert count as absent: the defaults stand.
    EXPECT_EQ(GetLogFileLevel(), 0) << c.what;
    // "0,5" does not convert, and the group falls back to its default 0.01 as it does in the cases
    // that leave it out.
    EXPECT_FLOAT_EQ(GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize, 0.01f) << c.what;
    // The last byte of the 72-byte field has to remain the terminator, even after the 1 MB name.
    EXPECT_EQ(GlobalPoseFileParam.rootName[71], '\0') << c.what;
  }
  // The 1 MB name was cut to its field.
  ASSERT_EQ(LoadText(cases[5].bytes), 1);
  EXPECT_EQ(std::string(GlobalPoseFileParam.rootName), std::string(71, '7'));
}

TEST_F(OptionsFile, UnsignedAndFloatConversionsRefuseWhatDoesNotFit) {
  lwos::xml::Document document;
  ASSERT_TRUE(document.LoadXml(
      "<g neg=\"-1\" big=\"70000\" port=\"2000\" huge=\"4294967296\" max=\"4294967295\" hex=\"0x1\""
      " comma=\"1,5\" point=\"1.5\" exp=\"1e3\" empty=\"\" blank=\" 12 \" Key=\"1\"/>"));
  const SLWOptionAttributes file(document.DocumentElement());
  // The targets start at 7, a value absent from the attributes, so a refused conversion that wrote
  // anyway would be noticed.
  uint16_t port = 7;
  EXPECT_FALSE(file.UInt16("neg", &port));
  EXPECT_FALSE(file.UInt16("big", &port));
  EXPECT_EQ(port, 7);
  EXPECT_TRUE(file.UInt16("port", &port));
  EXPECT_EQ(port, 2000);
  uint32_t wait = 7;
  EXPECT_FALSE(file.UInt32("neg", &wait));
  // 4294967296 is one more than 32 bits can hold; the largest value that fits, 4294967295, is
  // accepted below.
  EXPECT_FALSE(file.UInt32("huge", &wait));
  EXPECT_FALSE(file.UInt32("hex", &wait));
  EXPECT_EQ(wait, 7u);
  EXPECT_TRUE(file.UInt32("max", &wait));
  EXPECT_EQ(wait, 4294967295u);
  double d = 7.0;
  EXPECT_FALSE(file.Double("comma", &d));
  EXPECT_FALSE(file.Double("empty", &d));
  EXPECT_TRUE(file.Double("exp", &d));
  EXPECT_EQ(d, 1000.0);
  int32_t i = 7;
  EXPECT_FALSE(file.Int("key", &i)) << "names are case-sensitive";
  // Blanks around the digits are accepted, unlike letters after them.
  EXPECT_TRUE(file.Int("blank", &i));
  EXPECT_EQ(i, 12);
  std::u16string text = u"kept";
  EXPECT_FALSE(file.Text("empty", &text));
  EXPECT_FALSE(file.Text("missing", &text));
  EXPECT_EQ(text, u"kept");
  // The braces matter: with parentheses this line would declare a function instead of an object.
  const SLWOptionAttributes none{lwos::xml::Node()};
  EXPECT_FALSE(none.Present());
  EXPECT_FALSE(none.Int("Key", &i));
}

TEST_F(OptionsFile, KeysAreCaseSensitiveAndOnlyTheFirstElementCounts) {
  ASSERT_EQ(LoadGroups(Group(kEH, "logfilelevel=\"2\" LOGFILELEVEL=\"2\"")), 1);
  EXPECT_EQ(GetLogFileLevel(), 0);
  // Both elements have the same path. The first one decides, so the level is 2 and the 5 of the
  // second is not seen.
  ASSERT_EQ(LoadGroups(Group(kEH, "LogFileLevel=\"2\"") + Group(kEH, "LogFileLevel=\"5\"")), 1);
  EXPECT_EQ(GetLogFileLevel(), 2);
  // Element names too: a group spelled otherwise is missing.
  ASSERT_EQ(
      LoadGroups(Group("ProcessOptions/multiPrjCalibration/Common", "defThresholdLineWidth=\"9\"")),
      1);
  // 5 is the default, so the 9 in the misspelled group was not picked up.
  EXPECT_EQ(GlobalMultiPrjCalibOptions.defThresholdLineWidth, 5);
}

TEST_F(OptionsFile, FloatsReadTheSameUnderACommaDecimalLocale) {
  const std::string groups = Group(kGCCommon, "RelMaxTriangleEdgeSize=\"0.25\"") +
                             Group(kMPCommon, "highlightCompensationFactor=\"-2.5\"");
  testing::ScopedCommaLocale comma;
  // Without such a locale on the machine the test would prove nothing, so it is skipped rather
  // than passed.
  if (!comma.active()) GTEST_SKIP() << "no locale with a comma decimal separator";
  ASSERT_EQ(LoadGroups(groups), 1);
  EXPECT_FLOAT_EQ(GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize, 0.25f);
  EXPECT_FLOAT_EQ(GlobalMultiPrjCalibOptions.highlightCompensationFactor, -2.5f);
  // The comma form stays refused even where the locale itself would accept it, and the default
  // returns.
  ASSERT_EQ(LoadGroups(Group(kGCCommon, "RelMaxTriangleEdgeSize=\"0,25\"")), 1);
  EXPECT_FLOAT_EQ(GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize, 0.01f);
}

TEST_F(OptionsFile, AFileThatCannotBeReadChangesNothingAndSaysNothing) {
  SetLogFileLevel(3);
  const OptionSnapshot before;
  EXPECT_EQ(LoadCoreOptions(nullptr, &frontend_), 0);
  EXPECT_EQ(LoadCoreOptions(u"", &frontend_), 0);
  const std::u16string missing = lwos::Utf8ToUtf16((folder_ / "none.ini").string());
  EXPECT_EQ(LoadCoreOptions(missing.c_str(), &frontend_), 0);
  const std::u16string directory = lwos::Utf8ToUtf16(folder_.string());
  // A directory exists but cannot be read as a file, so it counts as a file that cannot be opened.
  EXPECT_EQ(LoadCoreOptions(directory.c_str(), &frontend_), 0);
  // The superuser can read a file whatever its mode bits say, so this step makes sense for
  // ordinary users alone.
  if (::geteuid() != 0) {
    WriteFile(testing::OptionsDocument(Group(kEH, "LogFileLevel=\"1\"")));
    ::chmod(path_.c_str(), 0);
    const std::u16string path = lwos::Utf8ToUtf16(path_);
    EXPECT_EQ(LoadCoreOptions(path.c_str(), &frontend_), 0);
  }
  EXPECT_TRUE(ShownBoxes().empty());
  EXPECT_TRUE(OptionSnapshot() == before);
}

TEST_F(OptionsFile, TheStartLoadFindsTheFileInTheDataFolder) {
  const std::string host = (folder_ / "host").string() + "/";
  const std::string data = (folder_ / "data").string() + "/";
  testing::fs::create_directories(host);
  testing::fs::create_directories(data);
  // Runs before the folders are written by hand, so that the test's own paths are the ones left in
  // the fields the search uses.
  frontend_.InitFolders();
  std::strcpy(frontend_.hostFolder, host.c_str());
  std::strcpy(frontend_.dataFolder, data.c_str());
  // Leaves the host and data folders of this test as the places where the file may turn up.
  frontend_.commonAppDataFolder.clear();
  SetLogFileLevel(0);
  EXPECT_EQ(LoadCoreOptionsFile(&frontend_, 0xFFFFFFFFu), 0) << "no file anywhere";
  std::ofstream(data + "Lumacore.ini")
      << testing::OptionsDocument(Group(kEH, "LogFileLevel=\"2\""));
  EXPECT_EQ(LoadCoreOptionsFile(&frontend_, 0xFFFFFFFFu), 1);
  EXPECT_EQ(GetLogFileLevel(), 2);
  // The host folder comes first in the search.
  std::ofstream(host + "Lumacore.ini")
      << testing::OptionsDocument(Group(kEH, "LogFileLevel=\"4\""));
  // Both folders hold a file now, with levels 4 and 2, so the level shows which one was taken.
  EXPECT_EQ(LoadCoreOptionsFile(&frontend_, 0xFFFFFFFFu), 1);
  EXPECT_EQ(GetLogFileLevel(), 4);
  EXPECT_EQ(LoadCoreOptionsFile(nullptr, 0xFFFFFFFFu), 0);
}

TEST_F(OptionsFile, FolderOptionsFollowTheFolderRule) {
  const std::string host = (folder_ / "host").string() + "/";
  struct Case {
    OptionFolder folder;
    std::u16string value;
    int applied;
    std::string expected;  // the folder afterwards
    int32_t setFlag;
  };
  // Without their trailing '/' these are 259 and 258 characters, the first length that is refused
  // and the last that fits.
  const std::u16string tooLong = u"/" + std::u16string(258, u'a');
  const std::u16string fitting = u"/" + std::u16string(257, u'a');
  // A refused value leaves the default folder in place, as the rows with applied 0 expect. The
  // value with the lone surrogate D800 is one of them, since it has no UTF-8 form.
  const Case cases[] = {
      {OptionFolder::kDataExchange, u"", 1, host + "data/", 0},
      {OptionFolder::kDataExchange, u"/srv/exchange", 1, "/srv/exchange/", 1},
      {OptionFolder::kDataExchange, u"exchange/sub", 1, host + "exchange/sub/", 1},
      {OptionFolder::kDataExchange, tooLong, 0, host + "data/", 0},
      {OptionFolder::kDataExchange, fitting, 1, lwos::Utf16ToUtf8(fitting) + "/", 1},
      {OptionFolder::kDataExchange, std::u16string(u"/a\xD800z"), 0, host + "data/", 0},
      {OptionFolder::kWebRoot, u"", 1, host + "htdocs/", 0},
      {OptionFolder::kWebRoot, u"www", 1, host + "www/", 1},
      {OptionFolder::kWebRoot, u"/var/www/", 1, "/var/www/", 1},
  };
  for (const Case& c : cases) {
    // A new object for each case: once a folder is set explicitly the object ignores later values,
    // which would spoil the next row.
    SLWFrontendObject object;
    std::strcpy(object.hostFolder, host.c_str());
    object.InitFolders();
    // Written again after InitFolders, so that the two resets below derive their default folders
    // from the test's host folder.
    std::strcpy(object.hostFolder, host.c_str());
    object.SetDataFolder(nullptr, nullptr, 0xFFFFFFFFu);
    object.SetWebFolder(nullptr, nullptr);
    const bool web = c.folder == OptionFolder::kWebRoot;
    EXPECT_EQ(ApplyOptionFolder(&object, c.folder, c.value), c.applied)
        << lwos::Utf16ToUtf8(c.value);
    EXPECT_EQ(std::string(web ? object.webFolder : object.dataFolder), c.expected)
        << lwos::Utf16ToUtf8(c.value);
    // Going back to the default does not count as setting the folder: the flag stays 0 and a later
    // value would still be applied.
    EXPECT_EQ(web ? object.bWebFolderSet : object.bDataFolderSet, c.setFlag);
    // Once set to a non-empty folder, later values are ignored.
    if (c.setFlag) {
      EXPECT_EQ(ApplyOptionFolder(&object, c.folder, u"/other"), 0);
      EXPECT_EQ(ApplyOptionFolder(&object, c.folder, u""), 0);
      EXPECT_EQ(std::string(web ? object.webFolder : object.dataFolder), c.expected);
    }
  }
}

TEST_F(OptionsFile, TheGroupsAreReadInTheirOrderEachOnce) {
  // Fixed positions pin the order: entries 0 to 4 are the debug groups, 5 to 17 the process
  // groups, and the runtime groups start at 18.
  EXPECT_STREQ(kOptionGroups[0].path, "DebugOptions/DefaultSavePath");
  EXPECT_STREQ(kOptionGroups[4].path, "DebugOptions/ErrorHandling");
  EXPECT_STREQ(kOptionGroups[17].path, "ProcessOptions/Model3D/PoseFile");
  EXPECT_STREQ(kOptionGroups[18].path, "RuntimeOptions/Global/Common");
  EXPECT_STREQ(kOptionGroups[kOptionGroupCount - 1].path, "RuntimeOptions/Network/NCI");
  for (size_t i = 0; i < kOptionGroupCount; ++i) {
    // The loader would skip an entry without a reader silently, so a gap in the table has to be
    // caught here.
    EXPECT_NE(kOptionGroups[i].read, nullptr) << kOptionGroups[i].path;
    // Comparing with the earlier entries is enough to cover each pair once; a repeated path would
    // have its group read twice.
    for (size_t j = 0; j < i; ++j) {
      EXPECT_STRNE(kOptionGroups[i].path, kOptionGroups[j].path);
    }
  }
}

}  // namespace
}  // namespace lw
