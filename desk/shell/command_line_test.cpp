/*
 * Checks the command line record by parsing short argument lists and comparing bits and fields.
 * ParseOf builds each record from scratch, so no case sees the result of another. The tests cover
 * bare flags, then values and their length limit, then the language switch, which shares its
 * letter with /L:.
 */
#include "desk/shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumadesk {
namespace {

// Puts a program name in front, since Parse skips the first argument; without it the first switch
// under test would be lost.
LWCommandLine ParseOf(std::vector<std::u16string> args) {
  args.insert(args.begin(), u"lumadesk");
  LWCommandLine line;
  EXPECT_EQ(line.Parse(args), 1);
  EXPECT_EQ(line.bParsed, 1);
  return line;
}

// Each case compares the whole switch word, so an extra bit fails as surely as a missing one.
// "/L:" yields 0 as it has no value, while "/H:" still counts.
TEST(CommandLine, FlagsNeedExactlyTheSlashAndTheLetter) {
  struct Case {
    std::vector<std::u16string> args;
    uint32_t switches;
  } cases[] = {
      {{u"/M"}, LWCommandLine::kMinimise},
      {{u"/m"}, LWCommandLine::kMinimise},
      {{u"/Mx"}, 0},
      {{u"/"}, 0},
      {{u"M"}, 0},
      {{u"-M"}, 0},
      {{u"/R", u"/W"}, LWCommandLine::kShowMode | LWCommandLine::kNoShowMode},
      {{u"/a"}, LWCommandLine::kRecalibrate},
      {{u"/A"}, LWCommandLine::kSaveAndClose},
      {{u"/a", u"/A"}, LWCommandLine::kRecalibrate | LWCommandLine::kSaveAndClose},
      {{u"/H"}, LWCommandLine::kStartFile},
      {{u"/H:"}, LWCommandLine::kStartFile},
      {{u"/Hx"}, 0},
      {{u"/L:"}, 0},
      // Unknown switches and letters outside A..x are ignored.
      {{u"/Q", u"/z", u"/~", u"/Z:x", u"/{"}, 0},
  };
  for (const Case& c : cases) {
    const LWCommandLine line = ParseOf(c.args);
    EXPECT_EQ(line.fSwitches, c.switches) << std::u16string(c.args[0]).size();
  }
}

TEST(CommandLine, ValuesAreTakenAfterTheColonWhenTheyFit) {
  LWCommandLine line =
      ParseOf({u"/L:set.lws", u"/S:/data/", u"/I:hall", u"/X:host", u"/h:start.xml"});
  // Exact equality also shows that /S:, /I: and /X: leave the switch word alone; they report
  // through words of their own.
  EXPECT_EQ(line.fSwitches, LWCommandLine::kCalibSetFile | LWCommandLine::kStartFile);
  EXPECT_EQ(std::u16string(line.strCalibSetFile), u"set.lws");
  EXPECT_EQ(std::u16string(line.strStartFile), u"start.xml");
  EXPECT_EQ(line.fDataPath, 1u);
  EXPECT_EQ(std::u16string(line.strDataPath), u"/data/");
  EXPECT_EQ(line.fCoreName, 1u);
  EXPECT_EQ(std::u16string(line.strCoreName), u"hall");
  EXPECT_EQ(line.fProcessInterface, 1u);
  EXPECT_EQ(std::u16string(line.strProcessInterfaceName), u"host");

  // Later occurrences overwrite earlier ones.
  line = ParseOf({u"/l:first.lws", u"/L:second.lws"});
  EXPECT_EQ(std::u16string(line.strCalibSetFile), u"second.lws");

  // A value that does not fit its field counts as not given; /H still sets its bit.
  const std::u16string tooLong(260, u'x');
  // Tries both sides of the limit: 260 characters are refused, while the 259 of /I: just fit
  // beside the terminating zero.
  line = ParseOf(
      {u"/L:" + tooLong, u"/S:" + tooLong, u"/H:" + tooLong, u"/I:" + std::u16string(259, u'y')});
  EXPECT_EQ(line.fSwitches, LWCommandLine::kStartFile);
  // A zero first character means the field is empty.
  EXPECT_EQ(line.strStartFile[0], 0);
  EXPECT_EQ(line.fDataPath, 0u);
  EXPECT_EQ(line.fCoreName, 1u);
}

TEST(CommandLine, LanguageIsReadInAnyCaseAndOnlyANonzeroOneCounts) {
  LWCommandLine line = ParseOf({u"/lang:1031"});
  EXPECT_EQ(line.fLanguage, 1u);
  EXPECT_EQ(line.language, 1031);
  // The l of "/lang:" must not pass for a calibration-set switch.
  EXPECT_EQ(line.fSwitches, 0u);
  line = ParseOf({u"/LANG:0"});
  EXPECT_EQ(line.fLanguage, 0u);
  line = ParseOf({u"/LaNg:1036"});
  EXPECT_EQ(line.language, 1036);
  // Exactly six characters, one short of the least that carries a number.
  line = ParseOf({u"/lang:"});
  EXPECT_EQ(line.fLanguage, 0u);
  EXPECT_EQ(line.fSwitches, 0u);
}

}  // namespace
}  // namespace lumadesk
