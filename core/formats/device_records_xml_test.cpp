// The camera-space conversion, extern and extended records of the devices file: text forms,
// DOM forms and readers, with names that need escaping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/formats/camera_space_convert.h"
#include "core/formats/device_text.h"
#include "core/formats/extern_param_xml.h"
#include "core/runtime/files/record_xml.h"
#include "platform/xml/comma_locale_test_support.h"
#include "platform/xml/text_template.h"

namespace lw {
namespace {

namespace xml = lwos::xml;

// Zeroes the record first, so the bytes behind the two texts are defined when whole records are
// compared. Kind 1 is the one the writer and reader accept in these tests; callers change it to
// get a rejected entry.
SLWCameraSpaceConvertParam Convert(int32_t w, int32_t h, const char* map) {
  SLWCameraSpaceConvertParam e;
  std::memset(&e, 0, sizeof(e));
  e.tConvert = 1, e.width = w, e.height = h, e.widthDst = 1024, e.heightDst = 768;
  std::snprintf(e.szDescDst, sizeof(e.szDescDst), "%s", "Wall \"A\" <left> & more");
  std::snprintf(e.szMapFile, sizeof(e.szMapFile), "%s", map);
  return e;
}

// Loads "<Camera>body</Camera>"; the element is empty when the text is no XML.
struct Parsed {
  // The document is kept beside its root, so it lives as long as the node taken from it.
  xml::Document document;
  xml::Node root;
};
// Returns nothing because the fatal assertions of GoogleTest need a void function; the result goes
// out through the pointer. The Camera wrapper also serves the extern and extended records, as
// their readers look for a child by name and do not mind the parent's tag.
void Parse(Parsed* parsed, const std::string& body) {
  ASSERT_TRUE(parsed->document.LoadXml("<Camera>" + body + "</Camera>")) << body;
  parsed->root = parsed->document.DocumentElement();
}

std::string Text(XmlTextBuffer& text) {
  return std::string(xml::XmlTextView(text));
}

TEST(CameraSpaceConvertXml, TextFormEscapesNamesAndReadsThemBack) {
  CameraSpaceConvertList list;
  list.PushBack(Convert(640, 480, "/maps/a&b.tif"));
  // This entry is valid except for its kind, so its absence from the text can only come from the
  // kind.
  SLWCameraSpaceConvertParam kind2 = Convert(800, 600, "x");
  kind2.tConvert = 2;
  list.PushBack(kind2);
  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  ASSERT_EQ(WriteCameraSpaceConvertParameter(&list, &text), 1);
  // In the attribute the quote, the opening angle bracket and the ampersand are escaped, while the
  // closing bracket stays as it is. Only the 640 by 480 entry appears.
  EXPECT_EQ(Text(text),
            "\n        <CameraSpaceConvertParameter>\n\n"
            "          <ConvertParam tConvert=\"1\" width=\"640\" height=\"480\" >\n"
            "            <DimDst width=\"1024\" height=\"768\" />\n"
            "            <DescDst name=\"Wall &quot;A&quot; &lt;left> &amp; more\" />\n"
            "            <MapFile name=\"/maps/a&amp;b.tif\" />\n"
            "          </ConvertParam>\n"
            "\n        </CameraSpaceConvertParameter>\n");
  Parsed parsed;
  Parse(&parsed, Text(text));
  CameraSpaceConvertList back;
  ASSERT_EQ(ReadCameraSpaceConvertParameter(&back, parsed.root), 1);
  ASSERT_EQ(back.count, 1);
  // Covers the full record, including the zeros behind both texts, so the reader has to clear what
  // it does not fill.
  EXPECT_EQ(std::memcmp(&back.data[0], &list.data[0], sizeof(SLWCameraSpaceConvertParam)), 0);

  // Only invalid entries: the frame without entries, an empty DOM element.
  CameraSpaceConvertList invalid;
  invalid.PushBack(kind2);
  XmlTextBuffer empty;
  ASSERT_EQ(xml::InitXmlText(&empty, 0), 1);
  // A list holding only rejected entries still counts as written and returns 1; a list with no
  // entries at all returns 0, as checked further down.
  ASSERT_EQ(WriteCameraSpaceConvertParameter(&invalid, &empty), 1);
  EXPECT_EQ(
      Text(empty),
      "\n        <CameraSpaceConvertParameter>\n\n\n        </CameraSpaceConvertParameter>\n");
  xml::Document document;
  const xml::Node root = document.AppendElement("Camera");
  ASSERT_EQ(AppendCameraSpaceConvertParameter(root, &invalid), 1);
  EXPECT_TRUE(
      FindRecordChildren(FindRecordChild(root, "CameraSpaceConvertParameter"), "ConvertParam")
          .empty());
  CameraSpaceConvertList none;
  EXPECT_EQ(WriteCameraSpaceConvertParameter(&none, &empty), 0);
  EXPECT_EQ(AppendCameraSpaceConvertParameter(root, &none), 0);
}

TEST(CameraSpaceConvertXml, DomFormAndReaderRules) {
  CameraSpaceConvertList list;
  list.PushBack(Convert(640, 480, "map.tif"));
  xml::Document document;
  const xml::Node root = document.AppendElement("Camera");
  ASSERT_EQ(AppendCameraSpaceConvertParameter(root, &list), 1);
  CameraSpaceConvertList back;
  ASSERT_EQ(ReadCameraSpaceConvertParameter(&back, root), 1);
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(std::memcmp(&back.data[0], &list.data[0], sizeof(SLWCameraSpaceConvertParam)), 0);

  // Both texts are longer than their fields, 260 bytes for the map file and 72 for the
  // description, and must be cut rather than refused.
  const std::string longName(300, 'n');
  const std::string longDesc(100, 'd');
  Parsed parsed;
  // Six entries, of which four are dropped: a zero width, kind 2, no MapFile and no DimDst. The
  // last two share kind and source size, so the later one replaces the earlier.
  Parse(&parsed,
        "<CameraSpaceConvertParameter>"
        "<ConvertParam tConvert='1' width='0' height='480'><DimDst width='1' height='1'/>"
        "<MapFile name='a'/></ConvertParam>"
        "<ConvertParam tConvert='2' width='1' height='1'><DimDst width='1' height='1'/>"
        "<MapFile name='a'/></ConvertParam>"
        "<ConvertParam tConvert='1' width='1' height='1'><DimDst width='1' height='1'/>"
        "</ConvertParam>"
        "<ConvertParam tConvert='1' width='5' height='5'><MapFile name='a'/></ConvertParam>"
        "<ConvertParam tConvert='1' width='640' height='480'><DimDst width='1' height='1'/>"
        "<MapFile name='first'/></ConvertParam>"
        "<ConvertParam tConvert='1' width='640' height='480'><DimDst width='2' height='3'/>"
        "<DescDst name='" +
            longDesc + "'/><MapFile name='" + longName +
            "'/></ConvertParam>"
            "</CameraSpaceConvertParameter>");
  ASSERT_EQ(ReadCameraSpaceConvertParameter(&back, parsed.root), 1);
  // Dropped entries do not make the reader fail; it returned 1 and kept the single 640 by 480
  // entry.
  ASSERT_EQ(back.count, 1);
  // The value 2 comes from the sixth entry; the fifth had 1.
  EXPECT_EQ(back.data[0].widthDst, 2);
  // 300 characters are cut to 259, which leaves one byte of the 260 for the terminator. The
  // description goes from 100 to 71 in the same way.
  EXPECT_EQ(std::string(back.data[0].szMapFile), std::string(259, 'n'));
  EXPECT_EQ(std::string(back.data[0].szDescDst), std::string(71, 'd'));
  EXPECT_EQ(ReadCameraSpaceConvertParameter(&back, xml::Node()), 0);
  // The list held one entry before the call, so it is cleared even when there is no element to
  // read.
  EXPECT_EQ(back.count, 0);
}

// The zeroed record leaves both displacement paths empty unless the caller fills them. 0x41 is 65
// in decimal, the form expected in the text.
SLWExternParameter Extern(const std::string& pose, const std::string& intrinsic) {
  SLWExternParameter e;
  std::memset(&e, 0, sizeof(e));
  std::snprintf(e.strPoseFile, sizeof(e.strPoseFile), "%s", pose.c_str());
  std::snprintf(e.strIntrinsicFile, sizeof(e.strIntrinsicFile), "%s", intrinsic.c_str());
  e.fExtParam = 0x41;
  return e;
}

TEST(ExternParameterXml, TextAndDomFormsKeepReadableFiles) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_extern_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The file name itself needs escaping. POSIX file systems allow these characters; Windows does
  // not allow quotes or angle brackets in a name.
  const std::string pose = (folder / "pose \"1\" & <2>.xml").string();
  std::FILE* f = std::fopen(pose.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // missing.xml is never created, so the record holds one path that opens and one that does not.
  SLWExternParameter record = Extern(pose, (folder / "missing.xml").string());
  std::snprintf(record.strDisplacementFileY, 260, "%s", pose.c_str());

  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  ASSERT_EQ(WriteExternParameter(&record, &text), 1);
  const std::string escaped = lwos::xml::EscapeXmlAttribute(pose);
  // The writer does not look at the disk: the missing file is written like the others. The
  // displacement element appears as soon as one of its two paths is set, here with an empty X. The
  // folder is expected unescaped, so the temporary path must hold no character that needs
  // escaping.
  EXPECT_EQ(Text(text),
            "\n        <ExternParameter fExtParam=\"65\">\n\n"
            "          <PoseFile name=\"" +
                escaped +
                "\" />\n"
                "          <IntrinsicFile name=\"" +
                folder.string() +
                "/missing.xml\" />\n"
                "          <DisplacementFile X=\"\" Y=\"" +
                escaped +
                "\" />\n"
                "\n        </ExternParameter>\n");
  Parsed parsed;
  Parse(&parsed, Text(text));
  SLWExternParameter back;
  ASSERT_EQ(ReadExternParameter(&back, parsed.root), 1);
  EXPECT_EQ(std::string(back.strPoseFile), pose);
  EXPECT_EQ(back.strIntrinsicFile[0], 0);  // cannot be opened: blanked
  EXPECT_EQ(std::string(back.strDisplacementFileY), pose);
  EXPECT_EQ(back.fExtParam, 0x41);

  xml::Document document;
  const xml::Node root = document.AppendElement("Display");
  ASSERT_EQ(AppendExternParameter(&record, root), 1);
  SLWExternParameter dom;
  ASSERT_EQ(ReadExternParameter(&dom, root), 1);
  // Compared with the record read from the text, not with the source, because the path of the
  // missing file is blank after reading.
  EXPECT_EQ(std::memcmp(&dom, &back, sizeof(dom)), 0);

  SLWExternParameter blank = Extern("", "");
  // The helper has set the flags to 0x41, so they are reset here to get a record without content.
  blank.fExtParam = 0;
  XmlTextBuffer empty;
  ASSERT_EQ(xml::InitXmlText(&empty, 0), 1);
  // Even a blank record is written and returns 1, but its frame holds no file elements.
  ASSERT_EQ(WriteExternParameter(&blank, &empty), 1);
  EXPECT_EQ(Text(empty),
            "\n        <ExternParameter fExtParam=\"0\">\n\n\n        </ExternParameter>\n");
  EXPECT_EQ(ReadExternParameter(&back, xml::Node()), 0);
  EXPECT_EQ(AppendExternParameter(&record, xml::Node()), 0);
  std::filesystem::remove_all(folder);
}

TEST(ExtendedParameterXml, TextKeepsThePositionDomOnlyItsHeight) {
  // There is no skip here: the expected text has decimal points whether or not a comma locale
  // could be set.
  testing::ScopedCommaLocale comma;
  SLWExtendedParameter record{};
  // 3 has bits 0 and 1 set. Bit 0 survives the reading because the ImageCenter element is present.
  record.fParam = 3;
  record.vImageCenter[0] = 0.5, record.vImageCenter[1] = 0.45;
  record.vDevicePos[0] = 1, record.vDevicePos[1] = 2, record.vDevicePos[2] = 3;
  XmlTextBuffer text;
  ASSERT_EQ(xml::InitXmlText(&text, 0), 1);
  ASSERT_EQ(WriteExtendedParameter(&record, &text), 1);
  // The numbers carry three decimals, so the sample values are chosen to fit: 0.45 becomes 0.450
  // and nothing is rounded away.
  EXPECT_EQ(Text(text),
            "\n        <ExtendedParameter fParam=\"3\">\n\n"
            "          <ImageCenter X=\"0.500\" Y=\"0.450\" />\n"
            "          <DevicePos   X=\"1.000\" Y=\"2.000\" Z=\"3.000\" />\n"
            "\n        </ExtendedParameter>\n");
  Parsed parsed;
  Parse(&parsed, Text(text));
  SLWExtendedParameter back;
  ASSERT_EQ(ReadExtendedParameter(&back, parsed.root), 1);
  EXPECT_EQ(back.fParam, 3);
  // The exact comparison holds because 0.450 and the literal 0.45 convert to the same double.
  EXPECT_EQ(back.vImageCenter[1], 0.45);
  EXPECT_EQ(back.vDevicePos[0], 0.0);  // the reader takes the height only
  EXPECT_EQ(back.vDevicePos[2], 3.0);

  xml::Document document;
  const xml::Node root = document.AppendElement("Display");
  ASSERT_EQ(AppendExtendedParameter(&record, root), 1);
  ASSERT_EQ(ReadExtendedParameter(&back, root), 1);
  EXPECT_EQ(back.vDevicePos[2], 3.0);
  // The DOM form leaves out the X attribute that the text form writes. As the reader ignores it,
  // both forms read back alike.
  EXPECT_FALSE(FindRecordChild(
      FindRecordChild(FindRecordChild(root, "ExtendedParameter"), "DevicePos"), "X"));

  Parsed noCentre;
  // 5 is binary 101, and without a centre element only bit 0 goes, which gives 4.
  Parse(&noCentre, "<ExtendedParameter fParam='5'/>");
  ASSERT_EQ(ReadExtendedParameter(&back, noCentre.root), 1);
  EXPECT_EQ(back.fParam, 4);  // bit 0 cleared, other bits kept
  Parsed noFlags;
  Parse(&noFlags, "<ExtendedParameter fParam='x'/>");
  // A flags value that is not a number refuses the record with -1, while a missing element is
  // merely 0.
  EXPECT_EQ(ReadExtendedParameter(&back, noFlags.root), -1);
  EXPECT_EQ(ReadExtendedParameter(&back, xml::Node()), 0);
}

}  // namespace
}  // namespace lw
