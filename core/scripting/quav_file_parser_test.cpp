/*
 * Checks the installation parser against small XML files written to a temporary folder. One shared
 * document mixes complete records with ones that each break a rule, so the list counts show what
 * was dropped. The tests follow a load from the stored records through path joining and variable
 * lookup to a presenter's source and target, then cover files that fail to load and the token
 * helpers on their own.
 */
#include "core/scripting/quav_file_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/scripting/script_params.h"

namespace LWRunTimeEnvironement {
namespace {

// Two views, one WB unit, one output and two assignments survive. "half" has no content, "noport"
// has port 0 and "noip" has no ip. The last three assignments fail on an unknown typ, an unknown
// view and a missing target.
constexpr const char* kHall = R"(<?xml version="1.0"?>
<QUAV>
  <Common><Directory path="/show"/><Geometry model="geo/dome.obj" matrix="/abs/m.txt"/></Common>
  <Views>
    <View name="left" pose="poses/left.pose" content="video/a.mp4"/>
    <View name="right" pose="/p/right.pose" content="/v/b.mp4"/>
    <View name="half" pose="p"/>
  </Views>
  <Units>
    <WB name="wb1" mac="00:11" ip="10.0.0.5" port="8000" master="1"/>
    <WB name="noport" ip="10.0.0.6" port="0"/>
    <CTRL name="noip" port="7000"/>
    <Output name="right" ip="10.0.0.9" port="22" username="installer" password="s3cret"/>
  </Units>
  <Assigns>
    <Assign view="left" target="Display 1" typ="DC" unit="wb1"/>
    <Assign view="right" target="Display 2" typ="sd" unit="noport"/>
    <Assign view="left" target="Display 3" typ="monitor"/>
    <Assign view="nothere" target="Display 4" typ="sd"/>
    <Assign view="left" typ="sd"/>
  </Assigns>
</QUAV>)";

class QuavFileParser : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address is part of the folder name, so fixtures alive together in one process
    // do not share a folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("lw_quav_test_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(QuavFileParser, ReadsCompleteRecordsAndCompletesRelativePaths) {
  CLWSWS_QUAV_FileParser parser;
  int32_t err = -1;
  ASSERT_EQ(parser.Load(Write("quav.ini", kHall).c_str(), &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(parser.bLoaded, 1);
  // Bit 0 for the folder and bit 1 for the geometry give 3.
  EXPECT_EQ(parser.fPresent, 3);
  // Complete added the closing slash; the document has "/show".
  EXPECT_STREQ(parser.directory, "/show/");
  EXPECT_STREQ(parser.model, "/show/geo/dome.obj");
  // A leading slash marks the path as absolute, so the folder is not put in front of it.
  EXPECT_STREQ(parser.matrix, "/abs/m.txt");
  ASSERT_EQ(parser.views.count, 2);
  EXPECT_STREQ(parser.views[0].content, "/show/video/a.mp4");
  EXPECT_STREQ(parser.views[0].pose, "/show/poses/left.pose");
  EXPECT_STREQ(parser.views[1].content, "/v/b.mp4");
  ASSERT_EQ(parser.wbUnits.count, 1) << "a unit with port 0 is dropped";
  EXPECT_EQ(parser.wbUnits[0].master, 1);
  EXPECT_EQ(parser.ctrlUnits.count, 0) << "a unit without ip is dropped";
  ASSERT_EQ(parser.outputs.count, 1);
  EXPECT_STREQ(parser.outputs[0].password, "s3cret");
  ASSERT_EQ(parser.assigns.count, 2);
  const lw::SLWQUAV_Assign& left = parser.assigns[0];
  // The document spells the typ "DC", so this also covers the folding of case.
  EXPECT_EQ(left.targetKind, 3);
  EXPECT_STREQ(left.view.content, "/show/video/a.mp4") << "the assignment's view is completed";
  EXPECT_STREQ(left.unit.ip, "10.0.0.5");
  // "noport" never reached the unit list, so the lookup misses. The output is attached because its
  // name equals the view's, although the assignment does not mention it.
  const lw::SLWQUAV_Assign& right = parser.assigns[1];
  EXPECT_EQ(right.unit.port, 0) << "a dropped unit leaves a zero unit, the assignment stays";
  EXPECT_STREQ(right.output.unit.ip, "10.0.0.9") << "the output named as the view";
}

TEST_F(QuavFileParser, WithoutAWorkingFolderNothingIsCompleted) {
  CLWSWS_QUAV_FileParser parser;
  ASSERT_EQ(parser.Load(Write("q.ini", R"(<QUAV><Views>
      <View name="v" pose="p.pose" content="c.mp4"/></Views></QUAV>)")
                            .c_str(),
                        nullptr),
            1);
  // Neither a folder nor a geometry was read, so Complete returns before it touches the views.
  EXPECT_EQ(parser.fPresent, 0);
  EXPECT_STREQ(parser.views[0].content, "c.mp4");
  // A folder of 259 characters has no room for its separator: loaded, but not complete.
  ASSERT_EQ(parser.Load(Write("long.ini", "<QUAV><Common><Directory path=\"/" +
                                              std::string(258, 'd') + "\"/></Common></QUAV>")
                            .c_str(),
                        nullptr),
            1);
  // The slash and 258 letters make 259 characters, which fit the field but leave only the
  // terminator's byte. Load returned 1 all the same, and the cleared flag is what tells.
  EXPECT_EQ(parser.bLoaded, 0);
  EXPECT_EQ(parser.Complete(), 0);
}

TEST_F(QuavFileParser, VariablesResolveThroughTheFirstFileOfTheirName) {
  CLWSWS_QUAV_FileParser first;
  CLWSWS_QUAV_FileParser second;
  ASSERT_EQ(first.Load(Write("a.ini", kHall).c_str(), nullptr), 1);
  ASSERT_EQ(second.Load(Write("b.ini", R"(<QUAV><Common><Geometry model="/other.obj"/></Common>
      </QUAV>)")
                            .c_str(),
                        nullptr),
            1);
  // Both parsers get the same name, so only the order of the list can decide between them.
  std::strcpy(first.name, "hall");
  std::strcpy(second.name, "hall");
  second.next = &first;  // the later file stands first in this list
  first.previous = &second;
  const void* out = nullptr;
  // The walk begins at the given head and follows next only, so starting at first never sees
  // second, in spite of the previous link.
  ASSERT_EQ(ResolveInstallationVariable(&first, "$hall$geometry$model$", &out), 1);
  EXPECT_STREQ(static_cast<const char*>(out), "/show/geo/dome.obj");
  ASSERT_EQ(ResolveInstallationVariable(&second, "$hall$geometry$model$", &out), 1);
  EXPECT_STREQ(static_cast<const char*>(out), "/other.obj");
  // Installation names are compared with their case, unlike the keywords after them.
  EXPECT_EQ(ResolveInstallationVariable(&first, "$Hall$geometry$model$", &out), 0);

  // A null stands for a variable that must not resolve. The pointers are compared by address,
  // which shows that results lie inside the parser and are not copies. "$Assign$left$" and
  // "$assign$Left$" differ only in which token has the capital: the keyword may, the view name may
  // not.
  const std::pair<const char*, const void*> cases[] = {
      {"$assigns$", &first.assigns},
      {"$Assign$left$", &first.assigns[0]},
      {"$assign$left$", &first.assigns[0]},
      {"$assign$Left$", nullptr},
      {"$geometry$matrix$", first.matrix},
      {"$geometry$pose$", nullptr},
      {"$assign$", nullptr},
      {"$views$", nullptr},
      {"$$", nullptr},
      {"assigns", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(first.ResolveVariable(&out, text, std::strlen(text)), expected != nullptr ? 1 : 0)
        << text;
    // The same variable is reused for all cases, so a null here also shows that ResolveVariable
    // clears the result of the case before.
    EXPECT_EQ(out, expected) << text;
  }
}

TEST_F(QuavFileParser, SourceAndTargetComeFromAnAssignment) {
  CLWSWS_QUAV_FileParser parser;
  lw::SLWSWS_ScriptSourceTarget record;
  // The length is passed without the terminator: "$assign$left$" has 13 characters.
  EXPECT_EQ(lw::FillSourceTargetFromAssignment(&parser, "$assign$left$", 13, &record), 0)
      << "nothing loaded";
  ASSERT_EQ(parser.Load(Write("quav.ini", kHall).c_str(), nullptr), 1);
  ASSERT_EQ(lw::FillSourceTargetFromAssignment(&parser, "$assign$left$", 13, &record), 1);
  EXPECT_EQ(record.sourceDevice, 1);
  EXPECT_STREQ(record.sourceFile, "/show/video/a.mp4");
  EXPECT_EQ(record.targetDevice, 3);
  EXPECT_EQ(std::u16string(record.targetName), u"Display 1");
  EXPECT_STREQ(record.targetIp, "10.0.0.5");
  // This assignment was kept with a zero unit, so it still gives a valid source and target, just
  // without an address.
  ASSERT_EQ(lw::FillSourceTargetFromAssignment(&parser, "$assign$right$", 14, &record), 1);
  EXPECT_STREQ(record.targetIp, "") << "an incomplete unit gives no address";
  EXPECT_EQ(lw::FillSourceTargetFromAssignment(&parser, "$assigns$", 9, &record), 0)
      << "the whole list is no assignment";
  // The variable resolves, but to a text inside the parser, which matches no element of the
  // assignment list.
  EXPECT_EQ(lw::FillSourceTargetFromAssignment(&parser, "$geometry$model$", 16, &record), 0);
}

TEST_F(QuavFileParser, BadFilesLeaveTheParserUnloaded) {
  CLWSWS_QUAV_FileParser parser;
  int32_t err = 0;
  EXPECT_EQ(parser.Load("", &err), 0);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(parser.Load((folder_ / "missing.ini").string().c_str(), &err), 0);
  EXPECT_EQ(err, 109);
  // Text in the classic ini form is refused, as the content has to be XML whatever the file is
  // called.
  const std::string broken = Write("broken.ini", "[Common]\nDirectory=/show\n");
  EXPECT_EQ(parser.Load(broken.c_str(), &err), 0);
  EXPECT_EQ(err, 75);
  EXPECT_EQ(parser.bLoaded, 0);
  // The base Load stores the path before the file is read, and the failure does not reset it.
  EXPECT_STREQ(parser.path, broken.c_str()) << "the path is kept";
  EXPECT_EQ(parser.views.count, 0);
  // A view name too long to be exact names no view.
  const std::string longName(80, 'v');
  ASSERT_EQ(
      parser.Load(Write("cut.ini", "<QUAV><Views><View name=\"" + longName +
                                       "\" pose=\"p\" content=\"c\"/></Views><Assigns>"
                                       "<Assign view=\"" +
                                       longName + "\" target=\"t\" typ=\"sd\"/></Assigns></QUAV>")
                      .c_str(),
                  &err),
      1);
  // The view is kept under its shortened name, since 80 characters do not fit into 72 bytes. The
  // assignment's name had to be cut too, which counts as missing, so it is dropped although both
  // cut names would be equal.
  EXPECT_EQ(parser.views.count, 1);
  EXPECT_EQ(parser.assigns.count, 0);
}

TEST(QuavTokens, TargetKindsAndTokens) {
  EXPECT_EQ(lw::LookupTargetKind(u"DC"), 3);
  EXPECT_EQ(lw::LookupTargetKind(u"Camera"), 2);
  EXPECT_EQ(lw::LookupTargetKind(u"scx"), 5);
  EXPECT_EQ(lw::LookupTargetKind(nullptr), 5);
  size_t cursor = 0;
  // Room for three characters and the terminator, so "ab" fits and "abcd" does not.
  char token[4];
  const char* text = "$$ab$abcd$";
  ASSERT_EQ(lw::NextVariableToken(&cursor, text, 10, token, sizeof(token)), 1);
  EXPECT_STREQ(token, "ab");
  // The cursor stands on the "$" behind "ab", from where the next call starts.
  EXPECT_EQ(cursor, 4u);
  EXPECT_EQ(lw::NextVariableToken(&cursor, text, 10, token, sizeof(token)), 0) << "too long";
  cursor = 0;
  EXPECT_EQ(lw::NextVariableToken(&cursor, "$ab", 3, token, sizeof(token)), 0) << "no end";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
