/*
 * Loads small scripts, given as text or as temporary files, into SLWSWS_XmlScriptParser and checks
 * the version, tasks, defines and path it keeps. Script wraps a body in the root element, LoadInto
 * runs LoadText on the result and hands back the return value, error code and error text together,
 * and the tests then read the parser itself. Success shows as 1 with error 0, failure as 0 with an
 * error code and, wherever the tests look, no tasks left. Some tests load into one parser several
 * times, so their order of loads matters: a later load has to replace what an earlier one left
 * behind.
 */
#include "core/scripting/xml_script_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/scripting/script_keywords.h"

namespace LWRunTimeEnvironement {
namespace {

// The body goes between the root tags unescaped, so it has to be well-formed markup in itself.
// Line breaks in a raw string literal end up in the script too.
std::string Script(const std::string& body) {
  return "<Orvane>" + body + "</Orvane>";
}

struct LoadResult {
  int result;
  int32_t err;
  std::u16string errorText;
};

LoadResult LoadInto(SLWSWS_XmlScriptParser& parser, const std::string& text) {
  // Both outputs start with values no test expects, so a load that forgets to write its error code
  // or its error text is noticed instead of passing by chance.
  char16_t errorText[lw::kScriptErrorTextUnits] = u"stale";
  int32_t err = -1;
  const int result = parser.LoadText(text, "script.xml", errorText, &err);
  // The text is copied into a std::u16string up to its terminator, because the local buffer ends
  // with this call.
  return {result, err, errorText};
}

TEST(XmlScriptParser, ReadsTheVersionDefinesAndTasksInDocumentOrder) {
  SLWSWS_XmlScriptParser parser;
  const LoadResult loaded = LoadInto(parser, Script(R"(<File version="2.5" build="77"/>
        <task type="behaviour" subtype="presenter" action="create" name="Hall" use="Later"/>
        <other/>
        <task name="Hall" action="start"/>
        <define type="file" name="later"><param file="a.cal"/></define>)"));
  ASSERT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.err, 0);
  EXPECT_EQ(parser.version.major, 2);
  EXPECT_EQ(parser.version.minor, 5);
  EXPECT_EQ(parser.version.patch, 0);
  EXPECT_EQ(parser.version.build, 77);
  ASSERT_EQ(parser.Tasks().size(), 2u);
  ASSERT_EQ(parser.Defines().size(), 1u);
  const CLWSWS_XmlScriptTask& create = parser.Tasks()[0];
  EXPECT_EQ(create.Action(), lw::LWSWS_ACTION_CREATE);
  // 0x13 is 0x01 for type, 0x02 for subtype and 0x10 for name. The action and use attributes set
  // no bit here.
  EXPECT_EQ(create.Header().fPresent, 0x13);
  EXPECT_STREQ(create.Name(), "Hall");
  // The task says "Later" while the define is called "later" and stands below it, so the lookup
  // ignores case and does not depend on the define coming first. Comparing addresses shows that
  // the parser's own node is returned, not a copy.
  EXPECT_EQ(parser.FindDefine(create.Use()), &parser.Defines()[0]);
  EXPECT_EQ(parser.Tasks()[1].Action(), lw::LWSWS_ACTION_START);
  EXPECT_EQ(parser.Tasks()[1].cursor, -1);
  EXPECT_STREQ(parser.path, "script.xml");
  // Starting at 7 makes the 0 expected below a value that the lookup must have written. A failed
  // lookup writes as well: the empty name returns 0 and sets the index to -1.
  int32_t index = 7;
  EXPECT_EQ(parser.FindDefineIndex("LATER", &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(parser.FindDefineIndex("", &index), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(parser.FindDefine(nullptr), nullptr);
}

// The nodes of a kind share one block that grows while the script is read: every node keeps
// its own header, element and name after its block has moved, and a parser loaded again (or a
// second one) starts from a fresh set of nodes.
TEST(XmlScriptParser, AScriptOfManyTasksKeepsEveryTasksHeaderAndElementInDocumentOrder) {
  constexpr int kTasks = 300;
  std::string body;
  for (int k = 0; k < kTasks; ++k) {
    const std::string n = std::to_string(k);
    // The numbers start at 1, so that every task has a positive idTask and its 0x08 bit is set.
    body += "<task type=\"behaviour\" subtype=\"presenter\" action=\"create\" name=\"T" + n +
            "\" idTask=\"" + std::to_string(k + 1) + "\" use=\"D" + std::to_string(k / 10) +
            "\"><source file=\"f" + n + "\"/></task>";
    // One define follows every tenth task, giving 30 in all. D0 comes after task T0 but before T1
    // to T9, so the uses point both forwards and backwards in the document.
    if (k % 10 == 0) body += "<define type=\"file\" name=\"D" + std::to_string(k / 10) + "\"/>";
  }
  SLWSWS_XmlScriptParser parser;
  // The second round loads the same script into the same parser. Nodes left over from the first
  // round would show as 600 tasks instead of 300.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(LoadInto(parser, Script(body)).result, 1) << round;
    ASSERT_EQ(parser.Tasks().size(), size_t{kTasks});
    ASSERT_EQ(parser.Defines().size(), size_t{kTasks / 10});
    for (int k = 0; k < kTasks; ++k) {
      const CLWSWS_XmlScriptTask& task = parser.Tasks()[static_cast<size_t>(k)];
      const std::string n = std::to_string(k);
      // Both sides are C strings, so this compares addresses and not text: the name has to point
      // into the header of this very node. A pointer kept from before a block moved would fail
      // here even if the old text were still readable.
      ASSERT_EQ(task.Name(), task.Header().name) << k;
      EXPECT_EQ(std::string(task.Name()), "T" + n);
      EXPECT_EQ(task.Header().idTask, k + 1);
      // 0x1B is 0x01 type, 0x02 subtype, 0x08 idTask and 0x10 name.
      EXPECT_EQ(task.Header().fPresent, 0x1B);
      EXPECT_EQ(task.Action(), lw::LWSWS_ACTION_CREATE);
      EXPECT_EQ(task.cursor, -1);
      EXPECT_EQ(parser.FindDefine(task.Use()), &parser.Defines()[static_cast<size_t>(k / 10)]);
      // Reading the child through Element() shows that the task is still tied to its own element,
      // since each source has a file name of its own.
      EXPECT_EQ(task.Element().SelectSingleNode("source").Attribute("file"), "f" + n);
    }
    for (size_t k = 0; k < parser.Defines().size(); ++k) {
      EXPECT_EQ(parser.Defines()[k].Name(), parser.Defines()[k].Header().name);
      EXPECT_EQ(std::string(parser.Defines()[k].Name()), "D" + std::to_string(k));
    }
  }
  SLWSWS_XmlScriptParser small;
  ASSERT_EQ(LoadInto(small, Script(R"(<task type="timer" subtype="sleep" action="execute"/>)")).result, 1);
  ASSERT_EQ(small.Tasks().size(), 1u);
  EXPECT_EQ(small.Tasks()[0].Header().fPresent, 0x03);
  // A task without a name gives an empty string, not a null pointer, so callers can read the first
  // character.
  EXPECT_EQ(small.Tasks()[0].Name()[0], 0);
  // An element with more attributes than the parser takes in one call is read all the same.
  std::string many = "<task";
  // The 14 unknown attributes come first and the four that matter last, 18 in all. A reader that
  // stopped after a first batch would miss the type and the name.
  for (int k = 0; k < 14; ++k) many += " extra" + std::to_string(k) + "=\"x\"";
  many += " type=\"timer\" subtype=\"sleep\" action=\"execute\" name=\"late\"/>";
  SLWSWS_XmlScriptParser wide;
  ASSERT_EQ(LoadInto(wide, Script(many)).result, 1);
  EXPECT_EQ(wide.Tasks()[0].Header().fPresent, 0x13);
  EXPECT_STREQ(wide.Tasks()[0].Name(), "late");
  // Checked only after two other parsers have loaded their scripts, which would expose node
  // storage shared between parsers.
  EXPECT_EQ(parser.Tasks().size(), size_t{kTasks}) << "the other parser's nodes stay";
  EXPECT_STREQ(parser.Tasks()[kTasks - 1].Name(), ("T" + std::to_string(kTasks - 1)).c_str());
}

// The root name is compared with its case: "orvane" is not "Orvane". Such a document is no error,
// it just yields nothing, and the task inside is not judged although it has neither type nor name.
TEST(XmlScriptParser, AnotherRootGivesAnEmptyScript) {
  SLWSWS_XmlScriptParser parser;
  const LoadResult loaded = LoadInto(parser, R"(<orvane><task action="create"/></orvane>)");
  EXPECT_EQ(loaded.result, 1);
  EXPECT_TRUE(parser.Tasks().empty());
  EXPECT_TRUE(parser.Defines().empty());
}

// One task per case: its attributes, and the action and header the parser keeps (or the error
// that fails the whole load).
struct TaskCase {
  const char* attributes;
  // 0 means that the load succeeds. With any other value the loop checks only the failure, so the
  // zeros in the remaining columns of those rows are not compared.
  int32_t err;
  int32_t action;
  int32_t type;
  // The bits the rows use are 0x01 type, 0x02 subtype, 0x04 state, 0x08 idTask, 0x10 name and 0x20
  // core. For example, type, subtype and core give 0x23. An idTask of -4 leaves its bit clear, so
  // that row expects 0x03 and not 0x0B.
  int32_t fPresent;
};

TEST(XmlScriptParser, TaskHeadersAndActionsConvertAsTheLanguageSays) {
  // Error 48 stands for a task that is malformed in itself, 13 for a well-formed one whose use
  // names no define. The expected action can differ from the keyword: "stop" without a name gives
  // 8, the same value as "StopAll".
  const TaskCase cases[] = {
      // type wins over typ; typ is read only when type is missing
      {R"(type="behaviour" typ="file" subtype="presenter" action="create")", 0, 1, 1, 0x03},
      {R"(typ="file" subtyp="quav.ini" action="save")", 0, 13, 2, 0x03},
      // an unknown type does not fall back to typ
      {R"(type="bogus" typ="file" subtype="lws" action="save")", 48, 0, 0, 0},
      {R"(type="file" subtype="LWS" action="StopAll")", 0, 8, 2, 0x03},
      // single-object actions without a name become their form for all objects
      {R"(type="behaviour" subtype="presenter" action="stop")", 0, 8, 1, 0x03},
      {R"(type="behaviour" subtype="export" action="destroy")", 0, 3, 1, 0x03},
      {R"(type="behaviour" subtype="export" action="refresh")", 0, 10, 1, 0x03},
      {R"(type="behaviour" subtype="presenter" action="start" name="p")", 0, 5, 1, 0x13},
      {R"(type="behaviour" action="stop")", 48, 0, 0, 0},
      {R"(name="p" state="controlled" action="configure")", 0, 4, 0, 0x14},
      {R"(name="p" action="wait")", 48, 0, 0, 0},
      {R"(type="file" subtype="quav.ini" name="hall" action="load")", 0, 12, 2, 0x13},
      {R"(type="file" subtype="quav.ini" action="load")", 48, 0, 0, 0},
      {R"(core="remote1" action="connect")", 0, 14, 0, 0x20},
      {R"(type="vc" subtype="vc" core="r" action="control")", 0, 15, 6, 0x23},
      {R"(type="transfer" action="transfer")", 0, 17, 13, 0x01},
      {R"(type="timer" subtype="sleep" action="execute" idTask="4")", 0, 16, 8, 0x0B},
      {R"(type="timer" subtype="sleep" action="execute" idTask="-4")", 0, 16, 8, 0x03},
      // no action, an unknown one, a blank around the keyword, no header at all
      {R"(type="transfer")", 48, 0, 0, 0},
      {R"(type="transfer" action="jump")", 48, 0, 0, 0},
      {R"(type="transfer" action=" transfer")", 48, 0, 0, 0},
      {R"(action="transfer")", 48, 0, 0, 0},
      {R"(type="transfer" action="transfer" use="nothing")", 13, 0, 0, 0},
  };
  for (const TaskCase& c : cases) {
    SCOPED_TRACE(c.attributes);
    // A new parser for each case keeps a failing row from being judged by what the row before it
    // loaded.
    SLWSWS_XmlScriptParser parser;
    const LoadResult loaded = LoadInto(parser, Script(std::string("<task ") + c.attributes + "/>"));
    EXPECT_EQ(loaded.err, c.err);
    if (c.err != 0) {
      EXPECT_EQ(loaded.result, 0);
      EXPECT_TRUE(parser.Tasks().empty());
      EXPECT_STREQ(parser.path, "");
      // There is no task to look at after a failure, so the checks that index Tasks() must be
      // skipped.
      continue;
    }
    ASSERT_EQ(loaded.result, 1);
    ASSERT_EQ(parser.Tasks().size(), 1u);
    EXPECT_EQ(parser.Tasks()[0].Action(), c.action);
    EXPECT_EQ(parser.Tasks()[0].Header().type, c.type);
    EXPECT_EQ(parser.Tasks()[0].Header().fPresent, c.fPresent);
  }
}

// Both attributes are required, and a subtype does not make up for a missing type. One bad define
// fails the whole load with 48.
TEST(XmlScriptParser, DefinesNeedATypeAndAName) {
  const std::pair<const char*, int32_t> cases[] = {
      {R"(<define type="file" name="x"/>)", 0},
      {R"(<define type="file"/>)", 48},
      {R"(<define name="x" subtype="lws"/>)", 48},
      {R"(<define/>)", 48},
  };
  for (const auto& [text, err] : cases) {
    SCOPED_TRACE(text);
    SLWSWS_XmlScriptParser parser;
    EXPECT_EQ(LoadInto(parser, Script(text)).err, err);
    EXPECT_EQ(parser.Defines().size(), err == 0 ? 1u : 0u);
  }
}

TEST(XmlScriptParser, UseComparesNamesIgnoringCaseAndAFailedUseEmptiesTheParser) {
  SLWSWS_XmlScriptParser parser;
  const std::string good = Script(R"(<define type="file" name="x"/>
      <task type="file" subtype="lws" action="save" use="X"/>)");
  EXPECT_EQ(LoadInto(parser, good).result, 1);
  EXPECT_EQ(parser.Tasks().size(), 1u);
  // The first task of this script is valid and the define is the same as before. That both are
  // gone afterwards shows that a failure drops the whole script, not just the task whose use is
  // unknown.
  const std::string bad = Script(R"(<define type="file" name="x"/>
      <task type="file" subtype="lws" action="save"/>
      <task type="file" subtype="lws" action="save" use="y"/>)");
  const LoadResult loaded = LoadInto(parser, bad);
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.err, 13);
  EXPECT_TRUE(parser.Tasks().empty());
  EXPECT_TRUE(parser.Defines().empty());
  int32_t err = 0;
  // A null task is answered with 0 and error 5 instead of being dereferenced.
  EXPECT_EQ(parser.CheckUse(nullptr, &err), 0);
  EXPECT_EQ(err, 5);
}

TEST(XmlScriptParser, DefinesNeverChainSoAUseCannotRecurse) {
  SLWSWS_XmlScriptParser parser;
  // A `use` on a define is no part of the language: the define stands for itself.
  ASSERT_EQ(LoadInto(parser, Script(R"(<define type="file" name="a" use="a"/>
      <define type="file" name="b" use="a"/>
      <task type="file" subtype="lws" action="save" use="b"/>)"))
                .result,
            1);
  // The task uses "b", which itself says use="a". The answer is the second define, so the lookup
  // stops at the first match, and the define naming itself loads without trouble.
  EXPECT_EQ(parser.FindDefine(parser.Tasks()[0].Use()), &parser.Defines()[1]);
}

TEST(XmlScriptParser, LongNamesAreCutAndLongUsesDropped) {
  const std::string name80(80, 'n');
  SLWSWS_XmlScriptParser parser;
  const std::string text = Script("<task type=\"file\" subtype=\"lws\" action=\"save\" name=\"" +
                                  name80 + "\" core=\"" + name80 + "\" use=\"" + name80 + "\"/>");
  // The script has no defines, so the load can succeed only if the 80-letter use counts as absent.
  // Had it been cut and kept like the name, it would be an unknown use and fail with 13.
  ASSERT_EQ(LoadInto(parser, text).result, 1);
  const CLWSWS_XmlScriptTask& task = parser.Tasks()[0];
  EXPECT_EQ(std::string(task.Name()), std::string(71, 'n'));
  EXPECT_EQ(std::string(task.Header().core), std::string(71, 'n'));
  EXPECT_STREQ(task.Use(), "");
  // A cut never splits a character: 70 letters and a two-byte letter leave the 70 letters.
  const std::string wide = std::string(70, 'a') + "\xC3\xA9";
  ASSERT_EQ(LoadInto(parser, Script("<task type=\"file\" subtype=\"lws\" action=\"save\" name=\"" +
                                    wide + "\"/>"))
                .result,
            1);
  EXPECT_EQ(std::string(parser.Tasks()[0].Name()), std::string(70, 'a'));
}

TEST(XmlScriptParser, BadInputFailsWithANamedLineAndLeavesTheParserEmpty) {
  SLWSWS_XmlScriptParser parser;
  // A successful load comes first, so that the parser has a task and a path to lose when the next
  // one fails.
  ASSERT_EQ(LoadInto(parser, Script(R"(<task type="transfer" action="transfer"/>)")).result, 1);
  const LoadResult loaded = LoadInto(parser, "<Orvane>\n<task type=\"file\"\n</Orvane>");
  EXPECT_EQ(loaded.result, 0);
  EXPECT_EQ(loaded.err, 75);
  // rfind with position 0 can match only at the start, so this tests that the text begins with
  // "line ".
  EXPECT_EQ(loaded.errorText.rfind(u"line ", 0), 0u) << lwos::xml::Utf16ToUtf8(loaded.errorText);
  EXPECT_TRUE(parser.Tasks().empty());
  EXPECT_STREQ(parser.path, "");
  // Nothing at all, text without markup, a root that is never closed and two roots side by side
  // all give the same error.
  for (const char* text : {"", "not xml at all", "<Orvane>", "<a/><b/>"}) {
    EXPECT_EQ(LoadInto(parser, text).err, 75) << text;
  }
  // Deep nesting below the root is ignored, without recursion in the parser.
  std::string deep = "<Orvane><task type=\"transfer\" action=\"transfer\">";
  for (int k = 0; k < 100000; ++k) deep += "<a>";
  for (int k = 0; k < 100000; ++k) deep += "</a>";
  deep += "</task></Orvane>";
  EXPECT_EQ(LoadInto(parser, deep).result, 1);
  // Only the direct child of the root counts as a task; the nested elements add none.
  EXPECT_EQ(parser.Tasks().size(), 1u);
}

TEST(XmlScriptParser, LoadReadsFilesAndRefusesMissingAndOversizedOnes) {
  SLWSWS_XmlScriptParser parser;
  int32_t err = 0;
  char16_t errorText[lw::kScriptErrorTextUnits];
  EXPECT_EQ(parser.Load("", errorText, &err), 0);
  EXPECT_EQ(err, 5);
  EXPECT_EQ(parser.Load(nullptr, nullptr, &err), 0);
  EXPECT_EQ(err, 5);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("lw_script_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
       std::to_string(reinterpret_cast<uintptr_t>(&parser)));
  std::filesystem::create_directories(folder);
  const std::string missing = (folder / "missing.xml").string();
  EXPECT_EQ(parser.Load(missing.c_str(), errorText, &err), 0);
  EXPECT_EQ(err, 109);
  EXPECT_EQ(parser.Load(folder.string().c_str(), errorText, &err), 0) << "a folder is no script";
  EXPECT_EQ(err, 109);
  const std::string good = (folder / "good.xml").string();
  // The temporary stream is destroyed at the end of this statement, so the file is written out and
  // closed before Load opens it.
  std::ofstream(good) << Script(R"(<task type="transfer" action="transfer"/>)");
  EXPECT_EQ(parser.Load(good.c_str(), errorText, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(std::string(parser.path), good);
  // A file beyond the limit is refused before it is read.
  const std::string big = (folder / "big.xml").string();
  {
    // The inner block closes the stream before the file is resized, so no buffered text is written
    // afterwards.
    std::ofstream out(big);
    out << "<Orvane>";
  }
  // One byte over the limit is the smallest size that must be refused.
  std::filesystem::resize_file(big, lw::kMaxScriptBytes + 1);
  EXPECT_EQ(parser.Load(big.c_str(), errorText, &err), 0);
  EXPECT_EQ(err, 109);
  // The parser still held the task from good.xml before this load, so a refused file clears it
  // like bad markup does.
  EXPECT_TRUE(parser.Tasks().empty());
  // All checks in this test are EXPECT ones, which carry on after a failure, so a failed check
  // does not leave the folder behind.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
