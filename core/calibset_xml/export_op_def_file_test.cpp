/*
 * Writes small definition files into a temporary folder and loads them through the public loader,
 * checking the fields and the error number. The fixture keeps the definition between loads, which
 * lets a test see what a failed load leaves behind. Covered are a full file, the splitting of the
 * file name, a table of refusals and a file cut off at every length.
 */
#include "core/calibset_xml/export_op_def_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/formats/temp_folder_test_support.h"

namespace lw {
namespace {

class ExportOpDefFileTest : public TempFolderTest {
 protected:
  // A definitions file around the main task's attributes and children.
  std::string File(const std::string& mainAttributes, const std::string& children = "",
                   const std::string& root = "Orvane") const {
    // The running number gives each call a file of its own, so a table can hold many paths at
    // once. It is mutable because this method is const.
    return Write("LWExtCalibCommOpDef" + std::to_string(files_++) + ".ini",
                 "<?xml version=\"1.0\"?>\r\n<" + root +
                     ">\r\n  <File version=\"1.2.3\" build=\"4\" />\r\n  <CalibCommerceTask " +
                     mainAttributes + ">\r\n" + children + "  </CalibCommerceTask>\r\n</" + root +
                     ">\r\n");
  }
  int Load(const std::string& path) {
    // -1 is not a number the loader reports, so a load that left the error unset would be noticed.
    error_ = -1;
    return LoadExportOpDefFile(&error_, &def_, path.c_str());
  }
  mutable int files_ = 0;
  SLWCalibCommerceTaskDef def_;
  int32_t error_ = -1;
};

TEST_F(ExportOpDefFileTest, ThreeTasksAndTwoTransfers) {
  // Good, ignored and odd values are mixed on purpose: a flag of "2", a flag and an offset that
  // are no numbers, a grid size below the minimum, keywords in unusual case and a core name of 72
  // characters.
  const std::string children =
      "    <CommonParam bSilent=\"1\" bNoVC=\"0\" bNoMask=\"2\" bUse3D=\"x\" "
      "FileName=\"/out/sets/set.LBX\" />\n"
      "    <SpecialParam vParam0_X=\"1.5\" vEyePoint_Z=\"-2.25\" qGridDimX=\"1\" qGridDimY=\"2\" "
      "customCntSpaceName=\"dome\" templateFileName=\"/t/a.xml\" />\n"
      "    <Task Typ=\"import\" Format=\"lbx\" Device=\"Display 1\" Core=\"box1\" />\n"
      "    <Task Typ=\"Convert\" Format=\"apply VC\" Device=\"\" />\n"
      "    <Task Typ=\"convert manual\" Format=\"smooth p2c\" Core=\"" +
      std::string(72, 'c') +
      "\" />\n"
      "    <TransferTask Device=\"Display 1\" vCntOffsetX=\"12\" vCntOffsetY=\"abc\">"
      "<Destination FileName=\"/remote/a.lbx\" /></TransferTask>\n"
      "    <TransferTask Format=\"mips\" Device=\"Display 2\"><Destination Core=\"box2\" />"
      "</TransferTask>\n";
  const std::string path = File("Typ=\"EXPORT\" Format=\"Mpcdi V1\"", children);
  ASSERT_EQ(Load(path), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(def_.bLoaded, 1);
  EXPECT_STREQ(def_.szPath, path.c_str());
  const SLWExportOpDef& main = def_.mainTask;
  EXPECT_EQ(main.iCategory, 1);
  EXPECT_EQ(main.iKind, 1);
  EXPECT_EQ(main.tFormat, 7);
  // bSilent="1" gives 0x1 and bNoMask="2" gives 0x10; bNoVC="0" and bUse3D="x" add nothing.
  EXPECT_EQ(main.fCommonParam, 0x1u | 0x10u);
  EXPECT_STREQ(main.szFolder, "/out/sets/");
  EXPECT_STREQ(main.szFileName, "set");
  EXPECT_EQ(main.vParam0[0], 1.5f);
  EXPECT_EQ(main.vEyePoint[2], -2.25f);
  // The file says 1, which is not above 1, so the default 21 stays; the 2 of qGridDimY is
  // accepted.
  EXPECT_EQ(main.qGridDimX, 21);
  EXPECT_EQ(main.qGridDimY, 2);
  EXPECT_STREQ(main.customCntSpaceName, "dome");
  EXPECT_STREQ(main.templateFileName, "/t/a.xml");
  // The file has no attribute for these two, so they show the values set by the reset.
  EXPECT_EQ(main.cntSpaceRef.iRefVersion, 4);
  EXPECT_EQ(main.cntSpaceRef.iIndex, -1);

  ASSERT_EQ(def_.tasks.count, 3);
  EXPECT_EQ(def_.tasks.data[0].def.iCategory, 2);
  EXPECT_EQ(def_.tasks.data[0].def.tFormat, 2);
  EXPECT_EQ(std::u16string(def_.tasks.data[0].szText), u"Display 1");
  EXPECT_STREQ(def_.tasks.data[0].szName, "box1");
  // "apply VC" matches the twentieth keyword, "apply vc", since case is ignored.
  EXPECT_EQ(def_.tasks.data[1].def.tFormat, 20);
  EXPECT_EQ(def_.tasks.data[1].szText[0], u'\0');
  // "convert manual" is compared as a whole and so does not stop at "convert", which is 3.
  EXPECT_EQ(def_.tasks.data[2].def.iCategory, 4);
  EXPECT_EQ(def_.tasks.data[2].def.tFormat, 22);
  EXPECT_EQ(def_.tasks.data[2].szName[0], '\0');  // an over-long core name counts as missing

  ASSERT_EQ(def_.transfers.count, 2);
  const SLWExportTransferTask& first = def_.transfers.data[0];
  EXPECT_EQ(first.iCategory, 5);
  EXPECT_EQ(first.iKind, 2);  // no Format: lbx
  EXPECT_EQ(first.vCntOffsetX, 12);
  EXPECT_EQ(first.vCntOffsetY, 0);  // not a number: ignored
  EXPECT_EQ(std::u16string(first.szDestFileName), u"/remote/a.lbx");
  EXPECT_EQ(def_.transfers.data[1].iKind, 6);
  // This transfer names a core but no destination file, and with its format and device it is still
  // complete.
  EXPECT_STREQ(def_.transfers.data[1].szDestCore, "box2");
}

TEST_F(ExportOpDefFileTest, FileNameRules) {
  struct Case {
    const char* attributes;
    const char* folder;
    const char* name;
    uint32_t flags;
  };
  // The flags column is the whole flag word, so it also shows when the exact bit is kept or
  // dropped. In "D:name.lbx" the colon ends the folder, although there is no slash.
  const Case cases[] = {
      {"FileName=\"/out/set.LBX\"", "/out/", "set", 0},
      {"bExactFileName=\"1\" FileName=\"/out/set.LBX\"", "/out/", "set.LBX", 0x100},
      {"FileName=\"D:name.lbx\"", "D:", "name", 0},
      {"FileName=\"set.lbx.x\"", "", "set.lbx.x", 0},
      {"bExactFileName=\"1\"", "", "", 0},  // no FileName: the exact flag is cleared
      {"bExactFileName=\"1\" FileName=\"\"", "", "", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load(File("Typ=\"export\" Format=\"lbx\"",
                        std::string("<CommonParam ") + c.attributes + " />")),
              1)
        << c.attributes;
    EXPECT_STREQ(def_.mainTask.szFolder, c.folder) << c.attributes;
    EXPECT_STREQ(def_.mainTask.szFileName, c.name) << c.attributes;
    EXPECT_EQ(def_.mainTask.fCommonParam, c.flags) << c.attributes;
  }
  // A folder longer than its field is cleared, the name kept.
  const std::string longFolder = "/" + std::string(300, 'f') + "/n.lbx";
  // The folder has 302 characters and the whole text 307. That is within the 519 allowed for the
  // attribute, so it is the folder field that refuses it.
  ASSERT_EQ(Load(File("Typ=\"export\" Format=\"lbx\"",
                      "<CommonParam FileName=\"" + longFolder + "\" />")),
            1);
  EXPECT_STREQ(def_.mainTask.szFolder, "");
  EXPECT_STREQ(def_.mainTask.szFileName, "n");
}

TEST_F(ExportOpDefFileTest, Failures) {
  struct Case {
    std::string path;
    int32_t error;
  };
  const std::string good = "Typ=\"export\" Format=\"lbx\"";
  // All files are written while this table is built. The 520 letters are one more than a keyword
  // may have, so the format counts as missing: 75, not 79. In the case with three tasks the first
  // two are good, which shows that tasks already stored are dropped with the bad one. "limit file
  // conversion" is a known format, but not for a transfer.
  const Case cases[] = {
      {File("Typ=\"none\" Format=\"lbx\""), 79},
      {File("Typ=\"export\" Format=\"undefined\""), 79},
      {File("Format=\"lbx\""), 75},
      {File("Typ=\"export\" Format=\"" + std::string(520, 'x') + "\""), 75},
      {File(good, "", "Root"), 1},
      {File(good,
            "<Task Typ=\"export\" Format=\"lbx\"/><Task Typ=\"export\" Format=\"lbx\"/>"
            "<Task Typ=\"export\" />"),
       75},
      {File(good,
            "<TransferTask Format=\"limit file conversion\"><Destination "
            "FileName=\"a\"/></TransferTask>"),
       79},
      {File(good, "<TransferTask Category=\"5\"><Destination FileName=\"a\"/></TransferTask>"), 75},
      {File(good, "<TransferTask Format=\"lbx\" />"), 75},
      {File(good, "<TransferTask><Destination Core=\"box\"/></TransferTask>"), 75},
      {File(good, "<TransferTask Format=\"mips\"><Destination Core=\"box\"/></TransferTask>"), 75},
      {Write("bad.ini", "<Orvane><CalibCommerceTask"), 75},
      {PathOf("missing.ini"), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A loaded definition first: a failure after the parse leaves it cleared.
    ASSERT_EQ(Load(File(good, "<Task Typ=\"export\" Format=\"lbx\"/>")), 1);
    const std::string path = c.path;
    EXPECT_EQ(Load(path), 0);
    EXPECT_EQ(error_, c.error);
    // missing.ini fails before the definition is cleared, so the one task loaded just above is
    // still there; the other files compared here expect none. The count is not compared for
    // bad.ini.
    if (c.error != 75 || path.find("bad.ini") == std::string::npos) {
      EXPECT_EQ(def_.tasks.count, c.path == PathOf("missing.ini") ? 1 : 0);
    }
  }
  EXPECT_EQ(Load(""), 0);
  EXPECT_EQ(error_, 5);
  EXPECT_EQ(LoadExportOpDefFile(&error_, &def_, nullptr), 0);
}

// A file cut short must fail as a whole and never load with the tasks that happened to be
// complete. Length 0, the empty file, is included.
TEST_F(ExportOpDefFileTest, CutAtEveryLength) {
  const std::string path = File("Typ=\"export\" Format=\"lbx\"",
                                "<Task Typ=\"import\" Format=\"lbx\" Device=\"d\"/>"
                                "<TransferTask><Destination FileName=\"a\"/></TransferTask>");
  const std::string text = Read(path);
  // 9 is the length of "</Orvane>". Only the final line break follows it, so the last two cuts,
  // without the break or with half of it, are complete documents and must load.
  const size_t complete = text.rfind("</Orvane>") + 9;
  for (size_t length = 0; length < text.size(); ++length) {
    const std::string cut = Write("cut.ini", text.substr(0, length));
    EXPECT_EQ(Load(cut), length >= complete ? 1 : 0) << length;
  }
}

}  // namespace
}  // namespace lw
