/*
 * Checks the exact text the writer produces, the round trip through a file, and how the reader
 * treats damaged or incomplete input. Two expected texts are spelled out in full, so a changed
 * space or line break in a template fails here. The tests for truncated and corrupt documents
 * start from a grid that already has points, which lets them tell a grid left untouched from one
 * emptied by the read. Tests that need files share a fixture with a temporary folder; the others
 * stay in memory.
 */
#include "core/imaging/grid/warp_grid_xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/xml/comma_locale_test_support.h"
#include "platform/xml/xml_text_buffer.h"

namespace lw {
namespace {

// The terminating zero is checked at data[count], one past the counted text, so it is not part of
// the returned string.
std::string TextOf(const SLWWarpGrid& grid) {
  XmlTextBuffer text;
  EXPECT_EQ(WarpGridToXmlText(&grid, &text), 1);
  EXPECT_EQ(text.data[text.count], '\0') << "the text is zero-terminated";
  return std::string(lwos::xml::XmlTextView(text));
}

// What a default-constructed grid writes: topology 7, both ratios 1 and the other values 0. The
// reader falls back on the same defaults for absent attributes.
const char kEmptyGridText[] =
    "<?xml version=\"1.0\"?>\n"
    "<WarpGrid version=\"1.0\"  width=\"0\" height=\"0\"  topology=\"7\" interpolate=\"0\" "
    "extrapolate=\"0\" \n bKeepRatio=\"0\" bCWOrientate=\"0\" bDummyVC=\"0\" bAsGUIDefault=\"0\" "
    "bPrjAlignedWS=\"0\" bVolatileState=\"0\" \n viewRatio=\"1.000000000\" "
    "prjRatio=\"1.000000000\" >\n"
    "</WarpGrid>";

TEST(WarpGridXml, EmptyGridIsHeaderAndEndTag) {
  SLWWarpGrid grid;
  EXPECT_EQ(TextOf(grid), kEmptyGridText);
}

TEST(WarpGridXml, RegularTwoByTwoGridText) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.5f, 2, 1, 2, 2), 1);
  // Points come row by row with X running fastest. Position Y starts at 0.5 and falls while
  // Texture Y starts at 0 and rises, so the two vertical axes run in opposite directions.
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<WarpGrid version=\"1.0\"  width=\"2\" height=\"2\"  topology=\"2\" interpolate=\"1\" "
      "extrapolate=\"0\" \n bKeepRatio=\"0\" bCWOrientate=\"0\" bDummyVC=\"1\" "
      "bAsGUIDefault=\"0\" bPrjAlignedWS=\"0\" bVolatileState=\"0\" \n viewRatio=\"1.500000000\" "
      "prjRatio=\"1.000000000\" >\n"
      "  <VCPoint fUse=\"0\" fPos=\"6\" >\n"
      "    <Position X=\"-0.500000000\" Y=\"0.500000000\" Z=\"0.000000000\" />\n"
      "    <Texture  X=\"0.000000000\" Y=\"0.000000000\" Z=\"1.000000000\" />\n"
      "    <TangenteX distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "    <TangenteY distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "  </VCPoint>\n"
      "  <VCPoint fUse=\"0\" fPos=\"10\" >\n"
      "    <Position X=\"0.500000000\" Y=\"0.500000000\" Z=\"0.000000000\" />\n"
      "    <Texture  X=\"1.000000000\" Y=\"0.000000000\" Z=\"1.000000000\" />\n"
      "    <TangenteX distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "    <TangenteY distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "  </VCPoint>\n"
      "  <VCPoint fUse=\"0\" fPos=\"20\" >\n"
      "    <Position X=\"-0.500000000\" Y=\"-0.500000000\" Z=\"0.000000000\" />\n"
      "    <Texture  X=\"0.000000000\" Y=\"1.000000000\" Z=\"1.000000000\" />\n"
      "    <TangenteX distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "    <TangenteY distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "  </VCPoint>\n"
      "  <VCPoint fUse=\"0\" fPos=\"24\" >\n"
      "    <Position X=\"0.500000000\" Y=\"-0.500000000\" Z=\"0.000000000\" />\n"
      "    <Texture  X=\"1.000000000\" Y=\"1.000000000\" Z=\"1.000000000\" />\n"
      "    <TangenteX distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "    <TangenteY distance=\"1.000000000\" degree=\"0.000000000\" />\n"
      "  </VCPoint>\n"
      "</WarpGrid>";
  EXPECT_EQ(TextOf(grid), expected);
}

TEST(WarpGridXml, LargeGridsGrowTheTextBuffer) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 40, 30), 1);
  const std::string text = TextOf(grid);
  EXPECT_EQ(text.substr(text.size() - 11), "</WarpGrid>");
  size_t points = 0;
  // An end tag has a slash after its opening bracket, so this search text counts start tags only.
  for (size_t at = text.find("<VCPoint "); at != std::string::npos;
       at = text.find("<VCPoint ", at + 1)) {
    ++points;
  }
  EXPECT_EQ(points, 1200u);
}

// Spreads uneven values over header and points, so that a field lost or swapped on the way through
// the file shows up. Nothing here varies between calls, which lets the truncation test build an
// equal second grid as its reference.
SLWWarpGrid* MakeEditedGrid(SLWWarpGrid* grid) {
  SLWWarpGrid::InitRegular(grid, 1.7777778f, 2, 2, 2, 3);
  grid->prjRatio = 1.3333334f;
  grid->bKeepRatio = 1;
  grid->bVolatileState = 1;
  grid->tPtExtrapolate = 2;
  for (int k = 0; k < grid->points.count; ++k) {
    SLWGridEntry& p = grid->points.data[k];
    p.fUse = k % 2;
    p.Position.X += 0.0123457f * static_cast<float>(k);
    p.Position.Z = -0.3f;
    p.Texture.Y = 0.987654f - 0.1f * static_cast<float>(k);
    p.TangenteX = {1.25f, 33.3333f};
    p.TangenteY = {0.75f, -12.5f};
  }
  return grid;
}

// Compares bytes, not numbers, so floats must match to the last bit and even 0.0 and -0.0 would
// differ. The first compare ends where camModel begins; the one for points covers
// sizeof(SLWVCPoint) bytes of each entry.
void ExpectSameGridIgnoringCameraModel(const SLWWarpGrid& a, const SLWWarpGrid& b) {
  EXPECT_EQ(std::memcmp(&a, &b, offsetof(SLWWarpGrid, camModel)), 0) << "header values";
  ASSERT_EQ(a.points.count, b.points.count);
  for (int k = 0; k < a.points.count; ++k) {
    EXPECT_EQ(std::memcmp(&a.points.data[k], &b.points.data[k], sizeof(SLWVCPoint)), 0)
        << "point " << k;
  }
}

// The process id in the folder name keeps test processes that run at the same time apart, and
// TearDown removes the folder with everything in it.
class WarpGridXmlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("lw_warp_grid_xml_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const char* name) const { return (folder_ / name).string(); }
  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::path folder_;
};

TEST_F(WarpGridXmlFiles, FileRoundTripIsIdenticalInACommaLocale) {
  // A comma-decimal locale makes the standard printf and strtod use commas, so both writing and
  // reading run while it is in force.
  lw::testing::ScopedCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale installed or buildable";
  SLWWarpGrid grid;
  MakeEditedGrid(&grid);
  const std::string path = PathOf("grid.vcc");
  ASSERT_EQ(WriteWarpGridXml(&grid, path.c_str()), 1);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find(','), std::string::npos) << "no comma decimals in the file";
  // The float nearest to 1.7777778 prints as 1.777777791 with nine decimals. Neighbouring floats
  // between 1 and 2 lie about 0.00000012 apart, so this text leads back to the same float.
  EXPECT_NE(text.find("viewRatio=\"1.777777791\""), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 11), "</WarpGrid>") << "no line end after the end tag";

  SLWWarpGrid back;
  ASSERT_EQ(ReadWarpGridXml(path.c_str(), &back), 1);
  ExpectSameGridIgnoringCameraModel(back, grid);
  EXPECT_EQ(back.camModel.ICImgW, 0) << "the camera model is not in the file";
  // This word has no placeholder in the point template, so its value comes from the reader's
  // initialisation.
  EXPECT_EQ(back.points.data[3].reserved, 0.0f);
}

TEST_F(WarpGridXmlFiles, ACalibrationSetOfFourLargeGridsSaves) {
  // The text of a 150 x 150 grid is about 8 MB: a buffer that grew by a fixed step copied it
  // thousands of times over.
  constexpr int kDisplays = 4;
  constexpr uint32_t kSide = 150;
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.7777778f, 2, 1, kSide, kSide), 1);
  for (int d = 0; d < kDisplays; ++d) {
    const std::string path = PathOf(("display" + std::to_string(d) + ".vcc").c_str());
    ASSERT_EQ(WriteWarpGridXml(&grid, path.c_str()), 1) << "display " << d;
    // The bound is 250 bytes per point, which makes 5,625,000 bytes for 150 x 150 points.
    EXPECT_GT(std::filesystem::file_size(path), uintmax_t{kSide} * kSide * 250) << "display " << d;
  }
  SLWWarpGrid back;
  ASSERT_EQ(ReadWarpGridXml(PathOf("display3.vcc").c_str(), &back), 1);
  EXPECT_EQ(back.qPtCols, kSide);
  EXPECT_EQ(back.points.count, static_cast<int32_t>(kSide * kSide));
}

TEST_F(WarpGridXmlFiles, WriteAndReadRefusals) {
  SLWWarpGrid grid;
  EXPECT_EQ(WriteWarpGridXml(&grid, nullptr), 0);
  EXPECT_EQ(WriteWarpGridXml(&grid, ""), 0);
  EXPECT_EQ(WriteWarpGridXml(nullptr, PathOf("x").c_str()), 0);
  EXPECT_EQ(WriteWarpGridXml(&grid, PathOf("no/such/folder/x").c_str()), 0);
  // A missing argument gives 0 from the reader, while a path that leads to no loadable file gives
  // -1.
  EXPECT_EQ(ReadWarpGridXml(nullptr, &grid), 0);
  EXPECT_EQ(ReadWarpGridXml("", &grid), 0);
  EXPECT_EQ(ReadWarpGridXml(PathOf("missing.vcc").c_str(), &grid), -1);
  // The temporary stream is closed at the end of this statement, so the unfinished tag is on disk
  // before the read.
  std::ofstream(PathOf("bad.vcc")) << "<WarpGrid width=\"2\"";
  EXPECT_EQ(ReadWarpGridXml(PathOf("bad.vcc").c_str(), &grid), -1);
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_EQ(WriteWarpGridXml(&grid, "/dev/full"), 0) << "a full disk is a short write";
  }
}

TEST(WarpGridXmlRead, EveryTruncationFailsAndLeavesTheGridUntouched) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 2, 2), 1);
  const std::string text = TextOf(grid);
  SLWWarpGrid target;
  MakeEditedGrid(&target);
  SLWWarpGrid reference;
  MakeEditedGrid(&reference);
  // Every proper prefix lacks at least the last bracket of the root's end tag, because the text
  // stops there without a line break. With a line break added, the longest prefix would be a
  // complete document and the loop would fail.
  for (size_t length = 0; length < text.size(); ++length) {
    ASSERT_EQ(ReadWarpGridXmlText(std::string_view(text).substr(0, length), &target), -1)
        << "length " << length;
  }
  // The loop does not reset target, so a change left behind by one prefix would still show here.
  ExpectSameGridIgnoringCameraModel(target, reference);
  ASSERT_EQ(ReadWarpGridXmlText(text, &target), 1);
  ExpectSameGridIgnoringCameraModel(target, grid);
}

// The header of a document with the given root attributes and points.
std::string Document(const std::string& rootAttributes, int points,
                     const std::string& pointBody = "") {
  // A given point body is repeated for each point. Without one, each point gets fUse 1, fPos 2 and
  // a Position with X only.
  std::string text = "<WarpGrid " + rootAttributes + ">";
  for (int k = 0; k < points; ++k) {
    text += pointBody.empty() ? "<VCPoint fUse=\"1\" fPos=\"2\"><Position X=\"0.25\"/></VCPoint>"
                              : pointBody;
  }
  return text + "</WarpGrid>";
}

TEST(WarpGridXmlRead, AttributeRulesAndCorruptValues) {
  struct Case {
    const char* what;
    std::string text;
    int result;
    int32_t points;  // -1: grid untouched
  };
  // A count that does not fit is a success without points, while a value that does not convert
  // fails the whole read, even when it sits in a point behind a good header. The two huge sizes
  // would wrap to 1 and 0 in a 32-bit product, and the first would then match its single point.
  const Case cases[] = {
      {"3 x 2 with six points", Document("width=\"3\" height=\"2\"", 6), 1, 6},
      {"five points for 3 x 2", Document("width=\"3\" height=\"2\"", 5), 1, 0},
      {"points without size", Document("", 4), 1, 0},
      {"huge size wraps no product", Document("width=\"4294967295\" height=\"4294967295\"", 1), 1,
       0},
      {"2^16 x 2^16 is not one point", Document("width=\"65536\" height=\"65536\"", 1), 1, 0},
      {"negative width", Document("width=\"-1\" height=\"2\"", 0), -1, -1},
      {"width not a number", Document("width=\"abc\" height=\"2\"", 0), -1, -1},
      {"topology not a number", Document("topology=\"two\"", 0), -1, -1},
      {"point fPos not a number", Document("width=\"1\" height=\"1\"", 1, "<VCPoint fPos=\"x\"/>"),
       -1, -1},
      {"other root", "<Grid width=\"2\" height=\"1\"/>", 1, -1},
      {"not well formed", "<WarpGrid><VCPoint></WarpGrid>", -1, -1},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh grid. Nine points and a ratio of 2.0 mark it as untouched, since no
    // row supplies either.
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 2.0f, 2, 0, 3, 3), 1);
    EXPECT_EQ(ReadWarpGridXmlText(c.text, &grid), c.result) << c.what;
    if (c.points < 0) {
      EXPECT_EQ(grid.points.count, 9) << c.what << ": grid untouched";
      EXPECT_EQ(grid.viewRatio, 2.0f) << c.what;
    } else {
      EXPECT_EQ(grid.points.count, c.points) << c.what;
      EXPECT_EQ(grid.camModel.ICImgW, 0) << c.what;
    }
  }
}

TEST(WarpGridXmlRead, ValueConversions) {
  SLWWarpGrid grid;
  // Flags 5 and -3 both become 1, blanks around the topology are accepted, and decimals take the
  // leading number, so 0.5junk reads as 0.5.
  ASSERT_EQ(
      ReadWarpGridXmlText(Document("width=\"1\" height=\"1\" bKeepRatio=\"5\" bDummyVC=\"-3\" "
                                   "viewRatio=\"1.777777791\" prjRatio=\"abc\" topology=\" 4 \"",
                                   1,
                                   "<VCPoint fUse=\"3\"><Position X=\"0.5junk\" Y=\"nan\"/>"
                                   "<Texture Z=\"2\"/><TangenteY degree=\"-90\"/></VCPoint>"),
                          &grid),
      1);
  EXPECT_EQ(grid.bKeepRatio, 1);
  EXPECT_EQ(grid.bDummyVC, 1);
  EXPECT_EQ(grid.bCWOrientate, 0);
  EXPECT_EQ(grid.viewRatio, 1.777777791f);
  EXPECT_EQ(grid.prjRatio, 0.0f) << "text that is no number reads as 0.0";
  EXPECT_EQ(grid.tPtTopo, 4);
  EXPECT_EQ(grid.tPtInterpolate, 0) << "absent attributes keep the empty grid's values";
  ASSERT_EQ(grid.points.count, 1);
  const SLWGridEntry& p = grid.points.data[0];
  EXPECT_EQ(p.fUse, 3);
  EXPECT_EQ(p.fPos, 0);
  EXPECT_EQ(p.Position.X, 0.5f);
  EXPECT_TRUE(std::isnan(p.Position.Y));
  EXPECT_EQ(p.Texture.Z, 2.0f);
  EXPECT_EQ(p.Texture.X, 0.0f);
  EXPECT_EQ(p.TangenteX.distance, 1.0f) << "absent values keep the point's defaults";
  EXPECT_EQ(p.TangenteY.degree, -90.0f);
}

TEST(WarpGridXmlRead, PointListReadsBackWithoutPoints) {
  SLWWarpGrid list;
  // The size passed is 0 x 0, and ReadDocument does not accept an expected count of 0 as a match,
  // whatever points the document lists. The header values still come through.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&list, 1.0f, 1, 0, 0, 0), 1);
  SLWWarpGrid back;
  ASSERT_EQ(ReadWarpGridXmlText(TextOf(list), &back), 1);
  EXPECT_EQ(back.tPtTopo, 1);
  EXPECT_EQ(back.points.count, 0);
}

}  // namespace
}  // namespace lw
