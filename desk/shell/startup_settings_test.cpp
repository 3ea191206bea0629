/*
 * Writes small ini texts to disk, reads them into LWStartupSettings and checks the values, the
 * change masks kept per section and the bytes a write leaves behind. The settings tests follow one
 * order: Read takes the file, SetDefaults supplies what is absent or unusable, and Write puts the
 * marked values back. The masks link these steps: a default filled in for a file is marked for
 * writing, while a value taken from the file is not. ProfileFile is used to look up single keys in
 * the result.
 */
#include "desk/shell/startup_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/profile_file.h"

namespace lumadesk {
namespace {

using testing_support::NewFolder;

// Binary mode keeps the \r\n of the test texts as given. The unnamed stream is destroyed at the
// end of its statement, so the file is closed before its path is handed out.
std::string WriteFile(const std::string& text) {
  const std::string path = NewFolder("settings") + "/OrvaneLumadesk.ini";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the record after both steps, so its change masks already show which defaults were filled
// in. A failed read is reported with EXPECT because gtest's ASSERT macros need a function
// returning void.
LWStartupSettings ReadOf(const std::string& text) {
  LWStartupSettings s{};
  EXPECT_EQ(s.Read(WriteFile(text).c_str()), 1);
  s.SetDefaults();
  return s;
}

TEST(StartupSettings, AFileWithOneKeyIsCompletedWithEveryOtherKey) {
  const std::string path = WriteFile("[startup]\r\nbAllowMultiInst=1\r\n");
  LWStartupSettings s{};
  ASSERT_EQ(s.Read(path.c_str()), 1);
  EXPECT_TRUE(s.HasFile());
  EXPECT_FALSE(s.HasChanges()) << "reading marks nothing";
  s.SetDefaults();
  EXPECT_EQ(s.bAllowMultiInst, 1);
  EXPECT_EQ(s.compressLevel, 6);
  // A file without the key saves sets compressed, at that level: uncompressed sets are many
  // times larger, which nobody asked for.
  EXPECT_EQ(s.bSaveCompressed, 1);
  EXPECT_EQ(s.portNumberHTTP, 8080);
  EXPECT_EQ(s.manualMarginPx, 13107400);
  EXPECT_EQ(std::u16string(s.strVendorId), u"Orvane");
  EXPECT_EQ(std::u16string(s.strStartupCalibFile), u"_Startup.lws");
  EXPECT_EQ(s.fStartupChanged, 0u) << "a value read is not written back";
  ASSERT_EQ(s.Write(), 1);
  EXPECT_FALSE(s.HasChanges());
  ProfileFile file;
  ASSERT_TRUE(file.Load(path));
  // The sample takes at least one key from each of seven sections, so a section that Write left
  // out would show up here.
  const char16_t* keys[][2] = {
      {u"installation", u"vendorid"},     {u"installation", u"language"},
      {u"common", u"GUIProfile"},         {u"common", u"TestPatternFile"},
      {u"output", u"colDx9_Bg"},          {u"xmlfile", u"compressLevel"},
      {u"network", u"qNCIReceiveBuffer"}, {u"calibration", u"tCamSpaceConvert"},
      {u"startup", u"bAllowMultiInst"},
  };
  for (const auto& k : keys) {
    EXPECT_TRUE(file.Get(k[0], k[1]).has_value()) << std::string(k[1], k[1] + 1);
  }
  EXPECT_EQ(*file.Get(u"output", u"colDx9_Bg"), u"0 0 0");
  EXPECT_EQ(*file.Get(u"common", u"GUIProfile"), u"Standard");
  // The file keeps its line ends and its own line.
  const std::string text = ReadFile(path);
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // search after it finds an empty line that follows a bare line feed.
  EXPECT_EQ(text.rfind("[startup]\r\nbAllowMultiInst=1\r\n", 0), 0u) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(StartupSettings, ValuesOutsideTheirRangeAreConvertedOrAbsent) {
  // Out-of-range input ends in one of two ways. compressLevel=15 is pulled to the limit 9 and 0 to
  // the limit 1, but -3 gives 6, the value of a missing key. Text that is no number behaves like 0
  // here: "abc" also gives 1.
  struct Case {
    const char* line;
    // A pointer to member lets each row name the field it checks, so one loop serves settings from
    // different sections.
    int32_t LWStartupSettings::*field;
    int32_t expected;
  } cases[] = {
      {"[xmlfile]\ncompressLevel=0", &LWStartupSettings::compressLevel, 1},
      {"[xmlfile]\ncompressLevel=15", &LWStartupSettings::compressLevel, 9},
      {"[xmlfile]\ncompressLevel=-3", &LWStartupSettings::compressLevel, 6},
      {"[xmlfile]\ncompressLevel=abc", &LWStartupSettings::compressLevel, 1},
      {"[calibration]\ntCalibMethod=7", &LWStartupSettings::tCalibMethod, 0},
      {"[calibration]\ntManualCameraAspectRatio=0", &LWStartupSettings::tManualCameraAspectRatio,
       5},
      {"[calibration]\ntManualCameraAspectRatio=9", &LWStartupSettings::tManualCameraAspectRatio,
       3},
      {"[calibration]\nfInteractLevel=255", &LWStartupSettings::fInteractLevel, 0x1E},
      {"[calibration]\ntCamSpaceConvert=2", &LWStartupSettings::tCamSpaceConvert, 0},
      {"[calibration]\nfGUICalibCtrl=-1", &LWStartupSettings::fGUICalibCtrl, 1},
      {"[common]\nGUIProfile=FILE PLAYER", &LWStartupSettings::tGUIProfile, 2},
      {"[common]\nGUIProfile=Deluxe", &LWStartupSettings::tGUIProfile, 0},
      {"[common]\ntPreferedInDevClass=6", &LWStartupSettings::tPreferedInDevClass, 1},
      {"[network]\nportNumberNCI=0", &LWStartupSettings::portNumberNCI, 8200},
      {"[output]\nbDx9_VSync=5", &LWStartupSettings::bDx9_VSync, 1},
      {"[ OUTPUT ]\n  BDX9_VSYNC = \"1\" ", &LWStartupSettings::bDx9_VSync, 1},
      {"[output]\n;bDx9_VSync=1", &LWStartupSettings::bDx9_VSync, 0},
  };
  for (const Case& c : cases) {
    // Each row is read from its own file, so no key of an earlier row can influence the result.
    const LWStartupSettings s = ReadOf(c.line);
    EXPECT_EQ(s.*c.field, c.expected) << c.line;
  }
}

TEST(StartupSettings, TextsGetTheirEndingsAndColoursAreClamped) {
  LWStartupSettings s = ReadOf(
      "[common]\nStartupCalibFile=hall\nDefaultSavePath=/sets\nTestPatternFile=/no/such.png\n"
      "PLFilePrefix=\n[output]\ncolDx9_Bg=300 -5 7\n");
  EXPECT_EQ(std::u16string(s.strStartupCalibFile), u"hall.lws");
  EXPECT_EQ(std::u16string(s.strDefaultSavePath), u"/sets/");
  EXPECT_EQ(s.strTestPatternFile[0], 0) << "a missing file is absent";
  EXPECT_NE(s.fCommonChanged & 0x20, 0u) << "and its empty default is written back";
  // A key that is present but has nothing after the equals sign counts as absent and gets the
  // default.
  EXPECT_EQ(std::u16string(s.strPLFilePrefix), u"_Startup");
  EXPECT_EQ(s.colDx9_Bg[0], 255);
  EXPECT_EQ(s.colDx9_Bg[1], 0);
  EXPECT_EQ(s.colDx9_Bg[2], 7);
  // The clamped colour is not marked: three numbers were read, so 300 and -5 count as a value from
  // the file, not as a missing one.
  EXPECT_EQ(s.fOutputChanged & 0x4, 0u);

  s = ReadOf("[common]\nStartupCalibFile=hall.LWS\n[output]\ncolDx9_Bg=1 2\n");
  // The extension is recognised whatever its case and is then left as typed. A different
  // extension, as in hall.xml below, is kept and .lws is added after it.
  EXPECT_EQ(std::u16string(s.strStartupCalibFile), u"hall.LWS");
  EXPECT_NE(s.fOutputChanged & 0x4, 0u) << "two numbers are no colour";
  s = ReadOf("[common]\nStartupCalibFile=hall.xml\n");
  EXPECT_EQ(std::u16string(s.strStartupCalibFile), u"hall.xml.lws");
  // A name that no longer fits with its extension is absent rather than another file.
  s = ReadOf("[common]\nStartupCalibFile=" + std::string(258, 'n') + "\n");
  // 258 letters and the four characters of .lws make 262.
  EXPECT_EQ(std::u16string(s.strStartupCalibFile), u"_Startup.lws");

  // A test pattern that exists is taken.
  const std::string pattern = NewFolder("pattern") + "/pattern.png";
  // Only existence matters for this setting: a single "x" is no valid PNG, yet the path is
  // accepted.
  std::ofstream(pattern) << "x";
  s = ReadOf("[common]\nTestPatternFile=" + pattern + "\n");
  // Widening the path byte by byte equals the stored UTF-16 text only while the path is plain
  // ASCII.
  EXPECT_EQ(std::u16string(s.strTestPatternFile), std::u16string(pattern.begin(), pattern.end()));
}

TEST(StartupSettings, ProfileNamesAreWrittenInTheirOwnSpelling) {
  const std::string path = WriteFile("[common]\nGUIProfile=FILE PLAYER\n");
  LWStartupSettings s{};
  ASSERT_EQ(s.Read(path.c_str()), 1);
  s.SetDefaults();
  // The profile came from the file and is therefore unmarked. Setting its bit by hand makes Write
  // store it again, which shows the spelling Write uses.
  s.fCommonChanged |= 0x1;
  ASSERT_EQ(s.Write(), 1);
  ProfileFile file;
  ASSERT_TRUE(file.Load(path));
  EXPECT_EQ(*file.Get(u"common", u"GUIProfile"), u"file player");
}

// What a save writes reads back as the same text: extra byte-order marks and carriage returns
// at a line's end are no content.
TEST(ProfileFileText, ASavedTextReadsBackTheSame) {
  const char* const kTexts[] = {
      "\xEF\xBB\xBF\xEF\xBB\xBF[common]\nGUIProfile=LPS\n",  // two marks
      "\n\r\r",                                              // a line of carriage returns
      "[common]\r\nkey=value\r\r\n",                         // one too many at a line's end
  };
  // Compares the text after one parse with the text after a second one. The input itself may be
  // tidied by the first parse; what matters is that another round changes nothing more.
  for (const char* text : kTexts) {
    ProfileFile file;
    file.Parse(text);
    ProfileFile again;
    again.Parse(file.Text());
    EXPECT_EQ(again.Text(), file.Text()) << text;
  }
  ProfileFile marked;
  marked.Parse("\xEF\xBB\xBF\xEF\xBB\xBF[common]\nGUIProfile=LPS\n");
  EXPECT_EQ(*marked.Get(u"common", u"GUIProfile"), u"LPS") << "the section is found";
}

TEST(StartupSettings, WithoutAFileTheDefaultsApplyAndNothingIsWritten) {
  LWStartupSettings s{};
  EXPECT_EQ(s.Read(nullptr), 0);
  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // during Read.
  EXPECT_EQ(s.Read((NewFolder("none") + "/missing.ini").c_str()), 0);
  EXPECT_FALSE(s.HasFile());
  s.SetDefaults();
  // With no file to complete, SetDefaults fills in values without marking them, unlike in the
  // first test.
  EXPECT_FALSE(s.HasChanges());
  EXPECT_EQ(s.compressLevel, 6);
  EXPECT_EQ(s.Write(), 0);
  // A folder in the file's place is not a file.
  EXPECT_EQ(s.Read(NewFolder("folder").c_str()), 0);
}

TEST(StartupSettings, AMergeTakesMarkedValuesThatDiffer) {
  LWStartupSettings target = ReadOf("[xmlfile]\ncompressLevel=4\n");
  // SetDefaults has marked every key the file lacked. Clearing the masks first means that bits
  // seen after the merge come from the merge alone.
  target.ClearChanges();
  LWStartupSettings source = target;
  // Equal numbers are neither copied nor marked; equal texts and the language are.
  source.fXmlFileChanged = 0x2;
  source.fInstallationChanged = 0x5;
  source.fNetworkChanged = 0x100;
  // The merge limits values before it compares them: -4 becomes 1, which differs from the target's
  // number, so it is copied and marked.
  source.portNumberNCI = -4;
  source.fCalibrationChanged = 0x3;
  source.tCalibMethod = 9;  // 0 once clamped: equal, so not marked
  source.fInteractLevel = 0xFF;
  ASSERT_EQ(target.MergeFrom(source, true), 1);
  EXPECT_EQ(target.fXmlFileChanged, 0u);
  EXPECT_EQ(target.fInstallationChanged, 0x5u);
  EXPECT_EQ(target.portNumberNCI, 1);
  EXPECT_EQ(target.fNetworkChanged, 0x100u);
  EXPECT_EQ(target.tCalibMethod, 0);
  EXPECT_EQ(target.fInteractLevel, 0x1E);
  // Two calibration bits went in and one comes out: the interact level changed to 0x1E, while the
  // method was equal after clamping.
  EXPECT_EQ(target.fCalibrationChanged, 0x1u);
  EXPECT_FALSE(source.HasChanges()) << "clear-source";
  ASSERT_EQ(target.Write(), 1);

  // Into a record without a file nothing is merged.
  LWStartupSettings none{};
  // This record has never read a file. The refused merge must also leave the source's bit set, or
  // the change would be lost to a later merge.
  none.SetDefaults();
  source.fXmlFileChanged = 0x2;
  source.compressLevel = 9;
  EXPECT_EQ(none.MergeFrom(source, true), 0);
  EXPECT_EQ(none.compressLevel, 6);
  EXPECT_EQ(source.fXmlFileChanged, 0x2u);
}

// A start configuration the user made read-only, or a path that is no regular file, is left as
// it is: the write fails with its reason and the values stay marked for a later write.
TEST(StartupSettings, AReadOnlyFileIsLeftAsItIsAndTheWriteSaysWhy) {
  const std::string folder = NewFolder("read-only-ini");
  struct Case {
    const char* name;
    bool folder;
    const char* cause;
  } cases[] = {{"OrvaneLumadesk.ini", false, "the file is read-only"},
               {"AFolder.ini", true, "it is not a regular file"}};
  for (const Case& c : cases) {
    const std::string path = folder + "/" + c.name;
    {
      // The inner scope closes the stream, so the line is on disk before Read opens the file.
      std::ofstream out(path);
      out << "[Common]\r\n";
    }
    LWStartupSettings s{};
    // Read has to succeed on an ordinary file first, because Write also returns 0 for a record
    // without one. The obstacle is put in place only afterwards.
    ASSERT_EQ(s.Read(path.c_str()), 1);
    s.SetDefaults();
    if (c.folder) {
      std::remove(path.c_str());
      std::filesystem::create_directory(path);
    } else {
      // permissions replaces all existing bits by default, so naming only the read bits takes the
      // write permission away.
      std::filesystem::permissions(
          path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    }
    std::string cause;
    EXPECT_EQ(s.Write(&cause), 0) << c.name;
    EXPECT_EQ(cause, c.cause);
    EXPECT_TRUE(s.HasChanges()) << "the values stay marked";
    if (!c.folder) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str(), "[Common]\r\n") << "the file is unchanged";
    }
  }
}

}  // namespace
}  // namespace lumadesk
