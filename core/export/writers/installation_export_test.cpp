/*
 * Exports small synthetic displays through WriteMipsInstallation and reads the resulting files
 * back. The control points are checked by feeding the written pixel positions into the linear map
 * the display was made from, the colour tables by recomputing levels and factors from the blend
 * plane. Further tests cover the definition file with a given content rectangle, refused file
 * names and a missing calibration. Every export goes through the fixture's Export, except the call
 * without a calibration, and the XML files are opened with Load.
 */
#include "core/export/writers/installation_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/export/writers/export_writer_test_support.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;
using testing::LinearMap;

class MipsInstallation : public testing::ExportWriterTest {
 protected:
  // A null writer means the files are listed without a core name; the counts land in the fixture's
  // member so that tests can compare them.
  int Export(int32_t* error) {
    return WriteMipsInstallation(&files, nullptr, &calib, &task, error, &counts);
  }
  // The file's layout (a tab per level, an empty line after each CR LF line) and its document.
  void Load(const std::string& path, xml::Document* document) {
    // The ASSERT macros need a void function and leave only Load when they fail, so the calling
    // test carries on with whatever the document then holds.
    const std::string text = Read(path);
    ASSERT_FALSE(text.empty()) << path;
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MIPSInstallation", 0),
              0u);
    EXPECT_NE(text.find("\r\n\r\n\t<Channel>\r\n\r\n\t\t<Name>"), std::string::npos);
    // Three line breaks in a row would mean two empty lines between elements.
    EXPECT_EQ(text.find("\r\n\r\n\r\n"), std::string::npos);
    EXPECT_EQ(text.find(" <"), std::string::npos) << "tabs, no blanks, indent";
    ASSERT_TRUE(document->LoadXml(std::string_view(text)));
  }
  static uint32_t Word(const std::string& bytes, size_t at) {
    // The casts to uint8_t matter where char is signed: a byte FF would otherwise be extended to
    // -1 and spoil the upper bits.
    return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
  }
};

TEST_F(MipsInstallation, ControlPointsAreTheProjectorPixelsOfTheGridPositions) {
  // The display shows the content's middle part: grid points outside it are left out.
  const LinearMap map{0.2f, 0.8f, 0.1f, 0.9f};
  // Without a blend map the display gives the XML alone, hence one written file and no colour
  // table.
  AddDisplay(1, 60, 40, map, false);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(counts.written, 1);
  EXPECT_FALSE(std::filesystem::exists(PathOf("wall_SD_Display1.cct")));
  xml::Document document;
  Load(PathOf("wall_SD_Display1.xml"), &document);
  const xml::Node root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "MIPSInstallation");
  EXPECT_EQ(root.Attribute("XsdVersion"), "VER_0_1");
  EXPECT_EQ(root.Attribute("xsi:noNamespaceSchemaLocation"), "MIPSInstallation.xsd");
  EXPECT_EQ(root.Attribute("xmlns:xsi"), "http://www.w3.org/2001/XMLSchema-instance");
  EXPECT_EQ(root.SelectSingleNode("Channel/Name").Text(), PathOf("wall_SD_Display1.xml"));
  EXPECT_EQ(root.SelectSingleNode("Channel/Id").Text(), "1-0-0");
  EXPECT_EQ(root.SelectSingleNode("Resolution/X").Text(), "60");
  EXPECT_EQ(root.SelectSingleNode("Resolution/Y").Text(), "40");
  EXPECT_EQ(root.SelectSingleNode("AttGeometry/Algorithm").Text(), "MESH_WARP");
  // The test sets no grid size, so this is the 21 x 21 grid of the initialised task, written as
  // its highest index.
  EXPECT_EQ(root.SelectSingleNode("AttGeometry/ControlPointArray/Column").Text(), "20");
  EXPECT_EQ(root.SelectSingleNode("AttGeometry/ControlPointArray/Row").Text(), "20");
  const xml::NodeList points = root.SelectNodes("AttGeometry/ControlPointList");
  int inside = 0;
  for (int i = 0; i < 21; ++i) {
    for (int j = 0; j < 21; ++j) {
      // The grid's last point lies one pixel's share short of 1: for 60 columns x runs from 0 to
      // 59/60, about 0.983.
      const float x = j / 20.0f * (1 - 1 / 60.0f), y = i / 20.0f * (1 - 1 / 40.0f);
      // Counts the grid points between the centres of the first and last pixels. In x these are
      // 0.2 + 0.6 * 0.5 / 60 = 0.205 and 0.795, in y 0.11 and 0.89.
      inside += x >= map.X(0, 60) && x <= map.X(59, 60) && y >= map.Y(0, 40) && y <= map.Y(39, 40);
    }
  }
  ASSERT_GT(inside, 0);
  // The count is a lower bound, since the sampling may also yield points slightly beyond the
  // outermost pixel centres.
  EXPECT_GE(static_cast<int>(points.size()), inside);
  EXPECT_LT(points.size(), 441u) << "the points outside the display's part are left out";
  int previous = -1;
  for (const xml::Node& p : points) {
    const int j = std::stoi(p.SelectSingleNode("ArrayPosition/Column").Text());
    const int i = std::stoi(p.SelectSingleNode("ArrayPosition/Row").Text());
    // Strictly rising indices prove the order and also rule out a grid point written twice.
    EXPECT_GT(i * 21 + j, previous) << "row by row, column by column";
    previous = i * 21 + j;
    const double px = std::stod(p.SelectSingleNode("PixelPosition/X").Text());
    const double py = std::stod(p.SelectSingleNode("PixelPosition/Y").Text());
    // The map at that pixel shows the grid point's content position.
    const float x = j / 20.0f * (1 - 1 / 60.0f), y = i / 20.0f * (1 - 1 / 40.0f);
    // The check runs the other way round from the export: the pixel written for a grid point is
    // put through the map and has to give back that point's content position.
    EXPECT_NEAR(map.X(static_cast<float>(px), 60), x, 1e-4) << j << "," << i;
    EXPECT_NEAR(map.Y(static_cast<float>(py), 40), y, 1e-4) << j << "," << i;
    // Positions may lie up to two pixels outside the image, which leaves room for points found
    // just past its edge.
    EXPECT_LE(std::abs(px - std::clamp(px, 0.0, 59.0)), 2.0);
  }
}

TEST_F(MipsInstallation, ColourTableWithoutColourLevelCarriesTheBlendFactors) {
  // The lambda makes the warp point at column 1, row 1 invalid, although its blend values are not
  // zero.
  SLWExportDisplay* d = AddDisplay(2, 4, 3, LinearMap{}, true, 0, 0, LW_PF_FLOAT_RGB,
                                   [](int c, int r) { return c == 1 && r == 1; });
  // One pixel of full blend.
  auto* blend = reinterpret_cast<float*>(SLWImage::GetPlane(&d->images[1], 1)->rows[0]);
  // The fixture's blend formula wraps at 1, so its first value is 0 and no pixel has full blend
  // unless it is set by hand.
  blend[0] = blend[1] = blend[2] = 1.0f;
  calib.colorFactors.blacklevel = 0.0f;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  // The XML and the colour table are counted; the bitmap exists beside them but is left out of the
  // count.
  EXPECT_EQ(counts.written, 2);
  EXPECT_TRUE(std::filesystem::exists(PathOf("wall_SD_Display2.cct.bmp")));
  const std::string cct = Read(PathOf("wall_SD_Display2.cct"));
  // Nine header bytes and nine for each of the 4 x 3 pixels make 117.
  ASSERT_EQ(cct.size(), 9u + 12u * 9u);
  EXPECT_EQ(cct.substr(0, 3), "CCT");
  EXPECT_EQ(Word(cct, 3), 4u);
  EXPECT_EQ(Word(cct, 5), 3u);
  EXPECT_EQ(cct[7], 2);
  EXPECT_EQ(cct[8], 15);
  // With no black level the three level bytes are 0, and full blend gives 0x7FFF three times. The
  // explicit length is needed because the literal starts with zero bytes.
  EXPECT_EQ(cct.substr(9, 9), std::string("\0\0\0\x7F\xFF\x7F\xFF\x7F\xFF", 9));
  const SLWImageBuffer* plane = SLWImage::GetPlane(&d->images[1], 1);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      const size_t at = 9 + (r * 4 + c) * 9;
      const auto* b = reinterpret_cast<const float*>(plane->rows[r]) + 3 * c;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cct[at + k], 0);
        // Only the invalid warp point forces the factor to 0 here, which shows that the mask and
        // not the blend map is at work.
        const uint32_t expected =
            c == 1 && r == 1 ? 0u : static_cast<uint32_t>(std::pow(b[k], 2.2f) * 32767.0f);
        EXPECT_EQ(Word(cct, at + 3 + 2 * k), expected) << c << "," << r << "," << k;
      }
    }
  }
}

TEST_F(MipsInstallation, ColourLevelsAndTheirShareOfTheFactors) {
  SLWExportDisplay* d = AddDisplay(1, 2, 1, LinearMap{}, true);
  d->colorFactors[0] = d->colorFactors[1] = d->colorFactors[2] = 1.0f;
  // The root of 3 * 0.25 / 3 is 0.5.
  calib.colorFactors.blacklevel = 0.25f;         // U = 0.5
  calib.colorFactors.blDarkMaintain = 200.0f;    // c9
  // The share is the product of both values, 200 * 0.001 = 0.2.
  calib.colorFactors.blBrightMaintain = 0.001f;  // S = 0.2
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const std::string cct = Read(PathOf("wall_SD_Display1.cct"));
  const auto* b = reinterpret_cast<const float*>(SLWImage::GetPlane(&d->images[1], 1)->rows[0]);
  for (int k = 0; k < 3; ++k) {
    const float level = 0.5f * b[k];
    EXPECT_EQ(static_cast<uint8_t>(cct[9 + k]), static_cast<uint8_t>(level * 200.0f)) << k;
    // The first pixel's words start at byte 12, after the nine header bytes and its three level
    // bytes.
    EXPECT_EQ(Word(cct, 12 + 2 * k),
              static_cast<uint32_t>(std::pow((1.0f - level * 0.2f) * b[k], 2.2f) * 32767.0f));
  }
}

TEST_F(MipsInstallation, GivenContentSizeAndPlacesGoToTheDefinition) {
  MakeDisplayCompound(5);
  task.fCommonParam |= kExportVirtualContentRect;
  task.vParam0[0] = 3840;
  task.vParam0[1] = 1080;
  task.vParam0[2] = 1920;
  task.vParam0[3] = 7;
  SLWExportDisplay* d = AddDisplay(1, 40, 30, LinearMap{0.5f, 1.0f, 0.0f, 1.0f}, false);
  // A value of 1 in both marks the display as a split part, which adds the "-0x0" to its name in
  // the file and in the scanout line.
  d->compound.PrjInfo.splitRowQ = d->compound.PrjInfo.splitColQ = 1;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  // The scanout rectangle starts at the given place and ends after the 40 x 30 map: 1920 + 40 =
  // 1960 and 7 + 30 = 37.
  EXPECT_EQ(Read(PathOf("wall_DC-5_Def.txt")),
            "Content rect dimension 3840,1080\r\nScanout rect Display1-0x0: 1920,7 1960,37\r\n");
  xml::Document document;
  Load(PathOf("wall_DC-5_Display1-0x0.xml"), &document);
}

TEST_F(MipsInstallation, RefusedNamesAndBadArguments) {
  AddDisplay(1, 8, 8, LinearMap{}, true);
  std::snprintf(task.szFileName, sizeof task.szFileName, "../x");
  int32_t error = -1;
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  // The display has a blend map, so two names are refused, the XML's and the colour table's.
  EXPECT_EQ(counts.failed, 2);
  // The preview's name is built from the refused table name, so no bitmap may appear either.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  // The last argument also shows that null counts are accepted when the export stops early.
  EXPECT_EQ(WriteMipsInstallation(&files, nullptr, nullptr, &task, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
}

}  // namespace
}  // namespace lw
