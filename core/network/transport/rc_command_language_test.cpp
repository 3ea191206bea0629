/*
 * Checks the command language against a real document folder that the fixture builds under /tmp
 * for each test. Read runs NextUrlToken on one string and turns the output pointers into a code, a
 * text and an offset, which the tables of cases compare. Path cases depend on the files SetUp
 * creates and on the folder it sets; key cases need neither. The last two tests call the functions
 * directly, as they look at the raw pointers.
 */
#include "core/network/transport/rc_command_language.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace lw {
namespace {

using Key = ELWRemoteControlKey;

// One token's result in a form that can be compared and printed without pointers into the text.
struct Token {
  Key code;
  std::string value;  // "<null>" for none
  size_t end;         // token end, from the start
};

// The text must not be empty: NextUrlToken would then leave both outputs alone, and end would
// still be null when the offset is taken.
Token Read(const std::string& text, char separator = '&') {
  // Starts as a non-null pointer, so "<null>" can only come from NextUrlToken storing null.
  const char* value = reinterpret_cast<const char*>(1);
  const char* end = nullptr;
  Token t;
  t.code = NextUrlToken(&value, &end, text.data(), text.data() + text.size(), separator);
  t.end = static_cast<size_t>(end - text.data());
  // The value runs from its start to the token end, so for a path it is the whole query.
  t.value = value == nullptr ? "<null>" : std::string(value, end);
  return t;
}

class CommandLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
    char pattern[] = "/tmp/lw_rc_XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "htdocs" / "sub");
    // Several names sit close to page words: "main" lacks the dot of the prefix, "calix" has the
    // length of "calib", "sets" is one longer than "set", and "refreshx" one longer than
    // "refresh".
    for (const char* name : {"index.htm", "main", "ab", "calix", "sets", "refreshx", "sub/p.png"}) {
      FILE* f = std::fopen((root_ / "htdocs" / name).c_str(), "w");
      std::fputs("x", f);
      std::fclose(f);
    }
    SetHtdocsFolder((root_ / "htdocs").c_str());
  }
  // The folder outlives the fixture, so it is cleared before the directory it names is removed.
  void TearDown() override {
    SetHtdocsFolder("");
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

// Covers exact words, prefixes, the file fallback and the refused path forms. Most names are tried
// in one case only, but "/CALIB" and "/MAIN.HTM" show that case does not matter.
TEST_F(CommandLanguage, PathsGiveTheirPageOrFileCode) {
  const struct {
    const char* path;
    Key code;
  } cases[] = {
      {"/", Key::kIndex},
      {"/x", Key::kIndex},
      {"/calib", Key::kCalib},
      {"/CALIB", Key::kCalib},
      {"/set", Key::kSet},
      {"/refresh", Key::kRefresh},
      {"/refreshx", Key::kHtdocsFile},
      {"/refreshy", Key::kUnknown},
      {"/MAIN.HTM", Key::kMain},
      {"/main.anything", Key::kMain},
      {"/main", Key::kHtdocsFile},
      {"/main.ht", Key::kUnknown},  // 7 characters other than refresh: a file
      {"/devinfo.htm", Key::kDevInfo},
      {"/control.htm", Key::kControl},
      {"/startproc", Key::kStartProc},
      {"/calibinfo.htm", Key::kCalibInfo},
      {"/syscontrol.htm", Key::kSysControl},
      {"/playcontrol.htm", Key::kPlayControl},
      {"/extoutcontrol.htm", Key::kExtOutControl},
      {"/player.htm", Key::kPlayer},
      {"/script.htm", Key::kScriptHost},
      {"/scripthost.htm", Key::kScriptHost},
      {"/model3d.htm", Key::kModel3d},
      {"/ab", Key::kHtdocsFile},
      {"/calix", Key::kHtdocsFile},
      {"/sets", Key::kHtdocsFile},
      {"/index.htm", Key::kHtdocsFile},
      {"/sub/p.png", Key::kHtdocsFile},
      {"/sub", Key::kUnknown},  // a folder is no file
      {"/../htdocs/index.htm", Key::kUnknown},
      {"/sub/../index.htm", Key::kUnknown},
      {"/sub//p.png", Key::kUnknown},
      {"/sub\\p.png", Key::kUnknown},
      {"/index%2ehtm", Key::kUnknown},
      {"//index.htm", Key::kUnknown},
      {"/missing.htm", Key::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.path).code, c.code) << c.path;
    // A query must not change the code, since the path ends at '?'.
    EXPECT_EQ(Read(std::string(c.path) + "?a=1").code, c.code) << c.path;
  }
  // A zero byte inside the path never names a file.
  EXPECT_EQ(Read(std::string("/index.htm\0x", 12)).code, Key::kUnknown);
  // A symbolic link out of the folder is no file, one inside it is.
  std::filesystem::create_symlink("/etc/hostname", root_ / "htdocs" / "out.htm");
  // The link resolves to a file below the folder, so it counts as a file although its own name is
  // only a link.
  std::filesystem::create_symlink(root_ / "htdocs" / "index.htm", root_ / "htdocs" / "in.htm");
  EXPECT_EQ(Read("/out.htm").code, Key::kUnknown);
  EXPECT_EQ(Read("/in.htm").code, Key::kHtdocsFile);
  // Without a document folder nothing is a file.
  SetHtdocsFolder("");
  EXPECT_EQ(Read("/index.htm").code, Key::kUnknown);
}

// The token end is the end of the whole text: 9 characters of path, the '?' and 11 of query make
// 21.
TEST_F(CommandLanguage, PathTokensSpanTheTargetAndPointAtTheQuery) {
  Token t = Read("/main.htm?status&id=2");
  EXPECT_EQ(t.code, Key::kMain);
  EXPECT_EQ(t.value, "status&id=2");
  EXPECT_EQ(t.end, 21u);
  EXPECT_EQ(Read("/main.htm?").value, "<null>");
  EXPECT_EQ(Read("/main.htm").value, "<null>");
  EXPECT_EQ(Read("/nothing.htm?a").value, "<null>") << "no code, no value";
}

// The offsets show where a token stops: at the separator, as in "pos=&id=1" with 4, or at the end
// of the text. A key must match in full, so "deletefilex" and "ids" are unknown, and an unknown
// key reports no value even when text follows its '='.
TEST_F(CommandLanguage, KeysGiveTheirCodeValueAndEnd) {
  const struct {
    const char* token;
    Key code;
    const char* value;
    size_t end;
  } cases[] = {
      {"a=5", Key::kIndex, "5", 3},
      {"=5", Key::kIndex, "5", 2},
      {"Filename=x.lws&y", Key::kFile, "x.lws", 14},
      {"file=x", Key::kFile, "x", 6},
      {"filedata", Key::kFileData, "<null>", 8},
      {"pos", Key::kPos, "<null>", 3},
      {"pos=", Key::kPos, "<null>", 4},
      {"pos=&id=1", Key::kPos, "<null>", 4},
      {"PRESDEVIN=1,2", Key::kPresDevIn, "1,2", 13},
      {"presdevout=0", Key::kPresDevOut, "0", 12},
      {"deleteall", Key::kDeleteAll, "<null>", 9},
      {"deletefile=a", Key::kDeleteFile, "a", 12},
      {"deletefilex=a", Key::kUnknown, "<null>", 13},
      {"form-data", Key::kFormData, "<null>", 9},
      {"togglehook", Key::kToggleHook, "<null>", 10},
      {"deactivate=3", Key::kDeactivate, "3", 12},
      {"startproc", Key::kStartProc, "<null>", 9},
      {"tmperimg=2", Key::kTmPerImg, "2", 10},
      {"fmt", Key::kFmt, "<null>", 3},
      {"status", Key::kStatus, "<null>", 6},
      {"process", Key::kProcess, "<null>", 7},
      {"unknown=1", Key::kUnknown, "<null>", 9},
      {"ids=1", Key::kUnknown, "<null>", 5},
  };
  for (const auto& c : cases) {
    const Token t = Read(c.token);
    EXPECT_EQ(t.code, c.code) << c.token;
    EXPECT_EQ(t.end, c.end) << c.token;
    EXPECT_EQ(t.value, c.value) << c.token;
  }
  // A multipart parameter list uses ';'.
  const Token t = Read("name=\"upload\"; filename=\"a.lws\"", ';');
  EXPECT_EQ(t.code, Key::kName);
  // Five characters of name= and eight of the quoted word put the ';' at 13; the quotes stay part
  // of the value.
  EXPECT_EQ(t.end, 13u);
}

// The outputs start with recognisable texts, so a write to either would show in the compares at
// the end.
TEST_F(CommandLanguage, EmptyRangesAndNullStartLeaveTheOutputsAlone) {
  const char* value = "v";
  const char* end = "e";
  const char text[] = "id=1";
  EXPECT_EQ(NextUrlToken(&value, &end, text, text, '&'), Key::kUnknown);
  EXPECT_EQ(NextUrlToken(&value, &end, nullptr, text + 4, '&'), Key::kUnknown);
  EXPECT_STREQ(value, "v");
  EXPECT_STREQ(end, "e");
}

// foo and bar are skipped and the walk stops at exit, before save. The token ends at 14: "foo=1&"
// takes 6 characters, "bar&" 4 and "exit" 4.
TEST_F(CommandLanguage, TheFirstKnownKeySkipsUnknownOnes) {
  const std::string query = "foo=1&bar&exit&save=a";
  const SLWUrlKey key = FirstKnownKey(query.data(), query.data() + query.size(), '&');
  EXPECT_EQ(key.code, Key::kExit);
  EXPECT_EQ(key.value, nullptr);
  EXPECT_EQ(key.end, query.data() + 14);
  const std::string none = "foo&bar=2";
  EXPECT_EQ(FirstKnownKey(none.data(), none.data() + none.size(), '&').code, Key::kUnknown);
}

}  // namespace
}  // namespace lw
