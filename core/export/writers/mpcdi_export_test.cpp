/*
 * Runs the exporter on small synthetic displays and reads the package back as an outside reader
 * would, with libzip, an XML parser and OpenCV. A test fills the inherited calib and task, calls
 * Export, and passes the archive's members to the fixture's helpers, which compare them with the
 * linear maps and blend planes the displays were built from. Displays, grid size and names must be
 * set before Export, since the writer gets them from calib and task. The remaining tests cover the
 * exact text of the document, replacement of an existing package, and refused grids, names and
 * arguments.
 */
#include "core/export/writers/mpcdi_export.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/export/writers/content_rect.h"
#include "core/export/writers/export_writer_test_support.h"
#include "core/export/writers/split_parts.h"
#include "platform/xml/xml_dom.h"

namespace lw {
namespace {

namespace xml = lwos::xml;
using testing::LinearMap;

// The members of a zip archive, read with libzip (the archive as any reader of the format
// sees it).
std::map<std::string, std::string> ReadZip(const std::string& path) {
  // An archive that doesn't open gives an empty map, and a member that can't be read in full is
  // left out. Neither is reported here, so callers notice through the member count or a failed
  // lookup.
  std::map<std::string, std::string> members;
  int error = 0;
  // ZIP_CHECKCONS makes libzip compare the central directory with the local headers, so an archive
  // whose two sets of records disagree fails to open.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) return members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, i, 0, &stat) != 0) continue;
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    if (file == nullptr) continue;
    // stat.size is the uncompressed size, so one read should fill the buffer. A short read or the
    // error value -1 differs from it and drops the member.
    std::string bytes(stat.size, '\0');
    if (zip_fread(file, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) {
      members[stat.name] = bytes;
    }
    zip_fclose(file);
  }
  zip_close(archive);
  return members;
}

// A floating-point map as the format describes it: "PF", columns and rows, the scale (negative:
// little-endian), then three floats a point, row after row from the bottom row up. The package's
// warp coordinates have their origin at the lower left: y runs up the content.
struct Pfm {
  int columns = 0, rows = 0;
  std::vector<float> values;
  // The point of column c in row r counted from the top of the display.
  const float* At(int c, int r) const {
    // The file's first row is the bottom one, so the row is flipped. With 20 by 20 points, At(1,
    // 0) starts at value (19 * 20 + 1) * 3 = 1143. The cast comes first so that the whole product
    // is worked out in size_t. The pointer goes into values and lasts only until that vector is
    // resized.
    return &values[(static_cast<size_t>(rows - 1 - r) * columns + c) * 3];
  }
};

// Columns and rows are stored before the checks, so after a false return pfm may hold a size
// without matching values.
bool ParsePfm(const std::string& bytes, Pfm* pfm) {
  int scale = 0, consumed = 0;
  // %n stores the header's length but doesn't count as a conversion, hence 3 and not 4. The scale
  // is read as an integer: "-1.0" would stop at the point, leave ".0" outside the header's length
  // and then fail the size check.
  if (std::sscanf(bytes.c_str(), "PF\n%d %d\n%d\n%n", &pfm->columns, &pfm->rows, &scale,
                  &consumed) != 3 ||
      scale != -1) {
    return false;
  }
  const size_t count = static_cast<size_t>(pfm->columns) * pfm->rows * 3;
  // The size must match exactly, so missing and trailing bytes are both refused. A map of 20 by 20
  // points needs 1200 floats, 4800 bytes after the header.
  if (bytes.size() != consumed + count * sizeof(float)) return false;
  pfm->values.resize(count);
  // The floats follow a text header of varying length and may be unaligned, so they are copied and
  // not read in place. The bytes are taken as they stand, which fits scale -1 on a little-endian
  // host.
  std::memcpy(pfm->values.data(), bytes.data() + consumed, count * sizeof(float));
  return true;
}

// A NaN compares unequal even to itself, so tests that expect one compare its bit pattern.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The helpers work on the calib, task, files and counts inherited from the base fixture. A failed
// ASSERT inside a helper returns from that helper only, and the test that called it goes on.
class MpcdiExport : public testing::ExportWriterTest {
 protected:
  // Nothing is reset between calls. Tests that export twice and then check counts rely on the
  // writer to start the counts afresh each time.
  int Export(int32_t* error) {
    return WriteMpcdiExport(&files, nullptr, &calib, &task, error, &counts);
  }
  // This holds only while the task keeps the file name "wall". A test that changes the name has to
  // build the path itself.
  std::string Package() const { return PathOf("wall.mpcdi"); }

  // Loads mpcdi.xml of the package; its line ends are CR LF.
  void LoadDocument(const std::map<std::string, std::string>& members, xml::Document* document) {
    // Checked first because at() would throw on a missing member and end the test with an
    // exception instead of a plain failure.
    ASSERT_TRUE(members.count("mpcdi.xml"));
    const std::string& text = members.at("mpcdi.xml");
    // Only the first line end is tested: its LF must sit right after the first CR. Text with no
    // line end fails too, as npos + 1 wraps to 0.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "CR LF line ends";
    // rfind with position 0 can match only at the very start, so even a byte order mark before the
    // declaration fails.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
    ASSERT_TRUE(document->LoadXml(std::string_view(text)));
  }

  // Every sample of a region's warp file against the display's map: the sample at the cell
  // centre ((c + 0.5) / columns of the width), in region coordinates, y mirrored; within 0.01
  // content pixels.
  static void ExpectWarp(const Pfm& pfm, const SLWExportDisplay& display, const LinearMap& map,
                         const SLWExportRegion& region, int32_t contentWidth,
                         int32_t contentHeight) {
    const SLWImageDesc& desc = display.images[1].desc;
    for (int r = 0; r < pfm.rows; ++r) {
      // Sample centres are spread over the full height, not over height - 1. With 20 rows on a
      // display 48 high, row 0 lies at 0.5 / 20 * 48 = 1.2.
      const float sy = (r + 0.5f) / pfm.rows * desc.Height;
      for (int c = 0; c < pfm.columns; ++c) {
        const float sx = (c + 0.5f) / pfm.columns * desc.Width;
        // Turns a content coordinate into a share of the region. For a region at 0.4 with size
        // 0.6, content position 0.7 becomes 0.5. A region at 0 with size 1 leaves it unchanged.
        const float x = (map.X(sx, desc.Width) - region.x) / region.xSize;
        const float y = 1.0f - (map.Y(sy, desc.Height) - region.y) / region.ySize;
        const float* p = pfm.At(c, r);
        // Both sides are scaled by the content's size so that the tolerance is in content pixels
        // and doesn't loosen as the content grows.
        ASSERT_NEAR(p[0] * contentWidth, x * contentWidth, 0.01) << c << "," << r;
        ASSERT_NEAR(p[1] * contentHeight, y * contentHeight, 0.01) << c << "," << r;
        // A sample marked invalid carries 1 here, so this helper suits only warp files whose
        // samples are all valid.
        ASSERT_EQ(p[2], 0.0f);
      }
    }
  }

  // The alpha map against the blend plane, with as many channels: within 1/255, 0 in every
  // channel where the warp point is invalid; with a warp map, a four-channel map's fourth byte
  // is 1 at every other pixel.
  static void ExpectAlpha(const std::string& png, const SLWExportDisplay& display) {
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    // IMREAD_UNCHANGED keeps the fourth channel and the stored depth. The default mode would
    // convert to three channels and hide a wrong channel count from the type check below.
    const cv::Mat alpha = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    const SLWImage& image = display.images[1];
    ASSERT_EQ(alpha.cols, image.desc.Width);
    ASSERT_EQ(alpha.rows, image.desc.Height);
    const int channels = image.desc.ChnPerPx;
    ASSERT_EQ(alpha.type(), CV_8UC(channels));
    // Plane 0 holds the warp map and plane 1 the blend map. Tests switch the warp map off by
    // setting the state of plane 0 to 0, and then no pixel is treated as invalid.
    const bool masked = SLWImageBuffer::IsFilled(SLWImage::GetPlane(&image, 0)) != 0;
    for (int r = 0; r < alpha.rows; ++r) {
      const auto* warp = reinterpret_cast<const float*>(SLWImage::GetPlane(&image, 0)->rows[r]);
      const auto* blend = reinterpret_cast<const float*>(SLWImage::GetPlane(&image, 1)->rows[r]);
      const uint8_t* got = alpha.ptr<uint8_t>(r);
      for (int c = 0; c < alpha.cols; ++c) {
        // The third float of a warp point is its validity. The test is a threshold, not equality
        // with 1, so larger values such as 2.0 count as valid too.
        const bool valid = !masked || warp[c * channels + 2] > 0.5f;
        for (int k = 0; k < channels; ++k) {
          const uint8_t value = got[c * channels + k];
          // Invalid pixels are handled before the fourth channel, because there that channel must
          // be 0 as well and not 1.
          if (!valid) {
            ASSERT_EQ(value, 0) << c << "," << r << "," << k;
          } else if (k == 3 && masked) {
            ASSERT_EQ(value, 1) << c << "," << r;
          } else {
            // One whole step of tolerance accepts rounding as well as truncation: a blend value of
            // 0.5 is 127.5 steps, and both 127 and 128 pass. The extra 1e-6 absorbs float error at
            // the edge.
            ASSERT_NEAR(value / 255.0f, blend[c * channels + k], 1.0f / 255.0f + 1e-6f)
                << c << "," << r << "," << k;
          }
        }
      }
    }
  }

  // The package's entries in the exported-file list: one per map file, each naming the package
  // with its display's description.
  void ExpectListed(const std::vector<const SLWExportDisplay*>& displays) const {
    // The count is asserted before the loop because the loop uses it to index displays.
    ASSERT_EQ(files.count, static_cast<int32_t>(displays.size()));
    for (int32_t i = 0; i < files.count; ++i) {
      EXPECT_EQ(std::string(files[i].file.path), Package()) << i;
      EXPECT_EQ(std::u16string(files[i].displayName),
                std::u16string(displays[i]->compound.PrjInfo.descStr))
          << i;
    }
  }
};

TEST_F(MpcdiExport, TwoDisplayPackageHoldsTheDocumentWarpsAndAlphaMaps) {
  MakeDisplayCompound(4);
  // The two maps overlap between 0.4 and 0.6 of the content's width, as blended projectors do.
  const LinearMap left{0.0f, 0.6f, 0.0f, 1.0f}, right{0.4f, 1.0f, 0.0f, 1.0f};
  const SLWExportDisplay* first = AddDisplay(1, 64, 48, left, true, 0, 0);
  const SLWExportDisplay* second = AddDisplay(2, 64, 48, right, true, 64, 0, LW_PF_FLOAT_RGB,
                                              [](int c, int r) { return c == 5 && r == 7; });
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(error, 0);
  // Two displays with a warp file and an alpha map each make four. The document isn't counted,
  // though it is the fifth member of the archive.
  EXPECT_EQ(counts.written, 4);
  EXPECT_EQ(counts.failed, 0);
  ExpectListed({first, first, second, second});
  EXPECT_FALSE(std::filesystem::exists(PathOf("wall.zip")));

  const auto members = ReadZip(Package());
  ASSERT_EQ(members.size(), 5u);
  xml::Document document;
  LoadDocument(members, &document);
  const xml::Node root = document.DocumentElement();
  EXPECT_EQ(root.Name(), "MPCDI");
  EXPECT_EQ(root.Attribute("profile"), "2d");
  EXPECT_EQ(root.Attribute("geometry"), "1");
  EXPECT_EQ(root.Attribute("color"), "4");
  EXPECT_EQ(root.Attribute("version"), "1.0");
  // regex_match has to cover the whole value, and a missing attribute becomes an empty string,
  // which fails the pattern.
  EXPECT_TRUE(std::regex_match(root.Attribute("date").value_or(""),
                               std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
  const xml::Node buffer = document.SelectSingleNode("/MPCDI/display/buffer");
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer.Attribute("id"), "wall");
  EXPECT_EQ(buffer.Attribute("xResolution"), "128") << "the union of the desktop rectangles";
  EXPECT_EQ(buffer.Attribute("yResolution"), "48");
  const xml::NodeList regions = buffer.SelectNodes("region");
  ASSERT_EQ(regions.size(), 2u);
  const xml::NodeList fileSets = document.SelectNodes("/MPCDI/files/fileset");
  ASSERT_EQ(fileSets.size(), 2u);
  const SLWExportContentRect content{128, 48, {0, 0, 128, 48}, 2};
  int index = 0;
  // Regions and file sets are expected in the order of the display list, so one index serves all
  // three.
  for (const SLWExportDisplay* d = calib.displays.head; d != nullptr; d = d->next, ++index) {
    const std::string id = index == 0 ? "Display1" : "Display2";
    const xml::Node region = regions[index];
    EXPECT_EQ(region.Attribute("id"), id);
    // Without the virtual content rectangle each region spans the whole buffer, although its
    // display is only 64 of the 128 pixels wide. The warp values therefore stay plain content
    // coordinates.
    EXPECT_EQ(region.Attribute("x"), "0.000000");
    EXPECT_EQ(region.Attribute("y"), "0.000000");
    EXPECT_EQ(region.Attribute("xSize"), "1.000000");
    EXPECT_EQ(region.Attribute("ySize"), "1.000000");
    EXPECT_EQ(region.Attribute("xResolution"), "64");
    EXPECT_EQ(region.Attribute("yResolution"), "48");
    for (const char* coding : {"color/decode", "color/encode"}) {
      const xml::Node gamma = region.SelectSingleNode(coding);
      ASSERT_TRUE(gamma) << coding;
      EXPECT_EQ(gamma.Attribute("type"), "gamma");
      EXPECT_EQ(gamma.Attribute("gamma"), "1");
    }
    const xml::Node set = fileSets[index];
    EXPECT_EQ(set.Attribute("region"), id);
    EXPECT_EQ(set.SelectSingleNode("geometryWarpFile/path").Text(), id + ".pfm");
    EXPECT_EQ(set.SelectSingleNode("geometryWarpFile/interpolation").Text(), "smooth");
    EXPECT_EQ(set.SelectSingleNode("alphaMap/path").Text(), id + ".png");
    EXPECT_EQ(set.SelectSingleNode("alphaMap/bitDepth").Text(), "8");
    EXPECT_EQ(set.SelectSingleNode("alphaMap/componentDepth").Text(), "3");
    EXPECT_EQ(set.SelectSingleNode("alphaMap/gammaEmbedded").Text(), "1");

    Pfm pfm;
    ASSERT_TRUE(ParsePfm(members.at(id + ".pfm"), &pfm));
    EXPECT_EQ(pfm.columns, 20);
    EXPECT_EQ(pfm.rows, 20);
    const SLWExportRegion whole = ExportRegionOf(d, content, false);
    ExpectWarp(pfm, *d, index == 0 ? left : right, whole, 128, 48);
    ExpectAlpha(members.at(id + ".png"), *d);
  }
}

TEST_F(MpcdiExport, InvalidSamplesAreNanWithTheirThirdValueOne) {
  // The sample of cell (0, 0) reads point (1, 1); its right neighbour (2, 1) is invalid.
  AddDisplay(1, 40, 40, LinearMap{}, false, 0, 0, LW_PF_FLOAT_RGB,
             [](int c, int r) { return c == 2 && r == 1; });
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(Package());
  Pfm pfm;
  ASSERT_TRUE(ParsePfm(members.at("Display1.pfm"), &pfm));
  const float* invalid = pfm.At(0, 0);
  // An invalid sample holds a NaN with all bits set in x and y, so the exact pattern is compared.
  EXPECT_EQ(Bits(invalid[0]), 0xFFFFFFFFu);
  EXPECT_EQ(Bits(invalid[1]), 0xFFFFFFFFu);
  EXPECT_EQ(invalid[2], 1.0f);
  // Cell (1, 0) has its centre at point (3, 1), past the invalid point, so it must stay valid: one
  // bad point must not spoil the samples to its right.
  const float* valid = pfm.At(1, 0);
  EXPECT_NEAR(valid[0], LinearMap{}.X(1.5f / 20 * 40, 40), 1e-5);
  EXPECT_NEAR(valid[1], 1.0f - LinearMap{}.Y(0.5f / 20 * 40, 40), 1e-5);
  EXPECT_EQ(valid[2], 0.0f);
}

TEST_F(MpcdiExport, VirtualContentRectPlacesEachRegionInTheContent) {
  task.fCommonParam |= kExportVirtualContentRect;
  // Each display covers 0.6 of the content's width: the content is 64 / 0.6 = 106 wide.
  const LinearMap left{0.0f, 0.6f, 0.0f, 1.0f}, right{0.4f, 1.0f, 0.0f, 1.0f};
  AddDisplay(1, 64, 48, left, true, 0, 0);
  AddDisplay(2, 64, 48, right, true, 64, 0);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(Package());
  xml::Document document;
  LoadDocument(members, &document);
  const xml::Node buffer = document.SelectSingleNode("/MPCDI/display/buffer");
  // The display's 64 pixels divided by the share of the content they cover, truncated to whole
  // pixels: 64 / 0.6 = 106.67 gives 106.
  const int width = static_cast<int>(64 / (left.X(63, 64) - left.X(0, 64)));
  EXPECT_EQ(buffer.Attribute("xResolution"), std::to_string(width));
  EXPECT_EQ(buffer.Attribute("yResolution"), "48") << "limited by the union's height";
  SLWExportContentRect content;
  content.width = width;
  content.height = 48;
  int index = 0;
  for (const SLWExportDisplay* d = calib.displays.head; d != nullptr; d = d->next, ++index) {
    const SLWExportRegion region = ExportRegionOf(d, content, true);
    const xml::Node element = buffer.SelectNodes("region")[index];
    EXPECT_EQ(element.Attribute("x"), ExportFormatted("%f", region.x));
    // The region is as wide as the display's own pixels, 64 / 106 = 0.603774, so it is slightly
    // larger than the 0.6 that the map covers.
    EXPECT_EQ(element.Attribute("xSize"), ExportFormatted("%f", 64.0 / width));
    EXPECT_EQ(element.Attribute("y"), "0.000000");
    EXPECT_EQ(element.Attribute("ySize"), "1.000000");
    const LinearMap& m = index == 0 ? left : right;
    // Works out the position independently of ExportRegionOf: the middle of the covered range,
    // less half the display's width. On the right, 0.7 * 106 - 32 = 42.2 gives 42, and 42 + 64
    // just reaches 106. On the left, 0.3 * 106 - 32 = -0.2 gives -1, which is clamped to 0.
    const int centred = static_cast<int>(std::floor((m.X(0, 64) + m.X(63, 64)) / 2 * width - 32));
    EXPECT_EQ(region.rect[0], std::max(centred, 0));
    // Compared exactly, since the bounds should be the outermost points' own values and not
    // recomputed ones.
    EXPECT_EQ(d->validBounds[0], m.X(0, 64));
    EXPECT_EQ(d->validBounds[2], m.X(63, 64));
    Pfm pfm;
    ASSERT_TRUE(ParsePfm(members.at(index == 0 ? "Display1.pfm" : "Display2.pfm"), &pfm));
    ExpectWarp(pfm, *d, index == 0 ? left : right, region, width, 48);
  }
}

TEST_F(MpcdiExport, GridSizeSetsTheGeometryLevelAndTheWarpSize) {
  struct Case {
    int32_t columns, rows;
    const char* geometry;
  };
  // 32 is the largest grid still at level 1, and 33 in either direction alone is enough for level
  // 2. The 2 by 2 grid is the smallest that gives a sample.
  for (const Case& c : {Case{21, 21, "1"}, Case{32, 32, "1"}, Case{33, 21, "2"}, Case{21, 33, "2"},
                        Case{2, 2, "1"}}) {
    SCOPED_TRACE(c.columns);
    // Without this the displays of earlier cases would stay in the list and be exported again.
    SLWExportCalib::Clear(&calib);
    AddDisplay(1, 50, 30, LinearMap{}, false);
    task.qGridDimX = c.columns;
    task.qGridDimY = c.rows;
    int32_t error = -1;
    ASSERT_EQ(Export(&error), 1);
    const auto members = ReadZip(Package());
    xml::Document document;
    LoadDocument(members, &document);
    EXPECT_EQ(document.DocumentElement().Attribute("geometry"), c.geometry);
    Pfm pfm;
    ASSERT_TRUE(ParsePfm(members.at("Display1.pfm"), &pfm));
    // The grid counts points and the warp file holds one sample per cell between them, so 21
    // points give 20 samples and 2 points give 1.
    EXPECT_EQ(pfm.columns, c.columns - 1);
    EXPECT_EQ(pfm.rows, c.rows - 1);
  }
}

TEST_F(MpcdiExport, SplitPartsAndDisplaysOfOtherSizesGetTheirOwnRegions) {
  // Both displays have number 2, so only the split suffix, row then column, keeps their regions
  // and member names apart.
  SLWExportDisplay* first = AddDisplay(2, 64, 48, LinearMap{0.0f, 0.5f, 0.0f, 1.0f}, true);
  SLWExportDisplay* second = AddDisplay(2, 80, 30, LinearMap{0.5f, 1.0f, 0.0f, 1.0f}, true, 64);
  for (SLWExportDisplay* d : {first, second}) {
    d->compound.PrjInfo.splitRowQ = 1;
    d->compound.PrjInfo.splitColQ = 2;
  }
  second->compound.PrjInfo.splitCol = 1;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(Package());
  xml::Document document;
  LoadDocument(members, &document);
  const xml::NodeList regions = document.SelectNodes("/MPCDI/display/buffer/region");
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].Attribute("id"), "Display2-0x0");
  EXPECT_EQ(regions[1].Attribute("id"), "Display2-0x1");
  EXPECT_EQ(regions[1].Attribute("xResolution"), "80");
  EXPECT_EQ(regions[1].Attribute("yResolution"), "30");
  EXPECT_TRUE(members.count("Display2-0x1.pfm"));
  ExpectAlpha(members.at("Display2-0x1.png"), *second);
}

TEST_F(MpcdiExport, DisplaysWithoutBlendOrWarpGetNoSuchFile) {
  AddDisplay(1, 40, 30, LinearMap{}, false);
  SLWExportDisplay* blendOnly = AddDisplay(2, 40, 30, LinearMap{}, true, 40);
  // Marks the warp plane as not filled while the blend plane stays, which leaves a display that
  // has only a blend map.
  SLWImage::GetPlane(&blendOnly->images[1], 0)->state = 0;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  // One warp file from the first display and one alpha map from the second. A map that a display
  // doesn't have counts as neither written nor failed.
  EXPECT_EQ(counts.written, 2);
  const auto members = ReadZip(Package());
  EXPECT_TRUE(members.count("Display1.pfm"));
  EXPECT_FALSE(members.count("Display1.png"));
  EXPECT_FALSE(members.count("Display2.pfm"));
  EXPECT_TRUE(members.count("Display2.png"));
  xml::Document document;
  LoadDocument(members, &document);
  const xml::NodeList sets = document.SelectNodes("/MPCDI/files/fileset");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_FALSE(sets[0].SelectSingleNode("alphaMap"));
  EXPECT_FALSE(sets[1].SelectSingleNode("geometryWarpFile"));
  // A display still gets its region and file set when one of its maps is absent.
  EXPECT_EQ(document.SelectNodes("/MPCDI/display/buffer/region").size(), 2u);
  // Without a warp map the alpha map is not masked: the blend plane as it stands.
  ExpectAlpha(members.at("Display2.png"), *blendOnly);
}

TEST_F(MpcdiExport, FourChannelBlendMapsStayFourChannelAlphaMaps) {
  SLWExportDisplay* warped = AddDisplay(1, 40, 30, LinearMap{}, true, 0, 0, LW_PF_FLOAT_RGBA,
                                        [](int c, int r) { return c == 3 && r == 3; });
  SLWExportDisplay* blendOnly = AddDisplay(2, 40, 30, LinearMap{}, true, 40, 0, LW_PF_FLOAT_RGBA);
  SLWImage::GetPlane(&blendOnly->images[1], 0)->state = 0;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(Package());
  Pfm pfm;
  ASSERT_TRUE(ParsePfm(members.at("Display1.pfm"), &pfm));
  // Masked by its warp map: 0 where the point is invalid, the fourth byte 1 elsewhere.
  ExpectAlpha(members.at("Display1.png"), *warped);
  // Without a warp map every channel is the blend map's own.
  ExpectAlpha(members.at("Display2.png"), *blendOnly);
  // The list follows the map files: two entries for the display with both maps, one for the
  // display with only a blend map.
  ExpectListed({warped, warped, blendOnly});
}

// The document line for line as its readers see it: tab indents, CR LF line ends, the blank
// before the region's xResolution "=", every element closed by its own end tag.
TEST_F(MpcdiExport, TheDocumentIsWrittenLineForLine) {
  task.qGridDimX = 33;
  // The ampersand and quotes are legal in a Linux file name but must be escaped in an XML
  // attribute, so one name tests both uses.
  std::snprintf(task.szFileName, sizeof task.szFileName, "hall & \"foyer\"");
  AddDisplay(3, 40, 30, LinearMap{}, true);
  // Without a warp map: a region and an empty file set, and no part of the buffer's size.
  SLWExportDisplay* bare = AddDisplay(4, 20, 30, LinearMap{}, false, 40);
  SLWImage::GetPlane(&bare->images[1], 0)->state = 0;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(PathOf("hall & \"foyer\".mpcdi"));
  ASSERT_TRUE(members.count("mpcdi.xml"));
  std::string text = members.at("mpcdi.xml");
  const std::regex date(R"(date="\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")");
  ASSERT_TRUE(std::regex_search(text, date));
  // The date changes with each run, so its form is checked first and then a fixed text takes its
  // place for the comparison.
  text = std::regex_replace(text, date, "date=\"D\"");
  // A printf format with two arguments, the display number and its width. Any other percent sign
  // added here would have to be doubled.
  const std::string region =
      "\t\t\t<region id=\"Display%i\" x=\"0.000000\" y=\"0.000000\" xSize=\"1.000000\" "
      "ySize=\"1.000000\" xResolution =\"%i\" yResolution=\"30\">\r\n"
      "\t\t\t\t<color>\r\n"
      "\t\t\t\t\t<decode type=\"gamma\" gamma=\"1\"></decode>\r\n"
      "\t\t\t\t\t<encode type=\"gamma\" gamma=\"1\"></encode>\r\n"
      "\t\t\t\t</color>\r\n"
      "\t\t\t</region>\r\n";
  // Display 4 occupies 40 to 60 on the desktop, yet the buffer's width stays 40 because a display
  // without a warp map doesn't extend it.
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<MPCDI profile=\"2d\" geometry=\"2\" color=\"4\" date=\"D\" version=\"1.0\">\r\n"
      "\t<display>\r\n"
      "\t\t<buffer id=\"hall &amp; &quot;foyer&quot;\" xResolution=\"40\" yResolution=\"30\">\r\n" +
      ExportFormatted(region.c_str(), 3, 40) + ExportFormatted(region.c_str(), 4, 20) +
      "\t\t</buffer>\r\n"
      "\t</display>\r\n"
      "\t<files>\r\n"
      "\t\t<fileset region=\"Display3\">\r\n"
      "\t\t\t<geometryWarpFile>\r\n"
      "\t\t\t\t<path>Display3.pfm</path>\r\n"
      "\t\t\t\t<interpolation>smooth</interpolation>\r\n"
      "\t\t\t</geometryWarpFile>\r\n"
      "\t\t\t<alphaMap>\r\n"
      "\t\t\t\t<path>Display3.png</path>\r\n"
      "\t\t\t\t<bitDepth>8</bitDepth>\r\n"
      "\t\t\t\t<componentDepth>3</componentDepth>\r\n"
      "\t\t\t\t<gammaEmbedded>1</gammaEmbedded>\r\n"
      "\t\t\t</alphaMap>\r\n"
      "\t\t</fileset>\r\n"
      "\t\t<fileset region=\"Display4\">\r\n"
      "\t\t</fileset>\r\n"
      "\t</files>\r\n"
      "</MPCDI>\r\n";
  EXPECT_EQ(text, expected);
  xml::Document document;
  EXPECT_TRUE(document.LoadXml(std::string_view(members.at("mpcdi.xml"))));
  // Reading the name back through the parser shows that the escapes turn into the original
  // characters.
  EXPECT_EQ(document.SelectSingleNode("/MPCDI/display/buffer").Attribute("id"), "hall & \"foyer\"");
}

// A part of a split monitor covers its right half: combined, the left half is an identity map
// of validity 2.0, which the package carries as valid points, not as holes.
TEST_F(MpcdiExport, AnIdentityFilledShareOfACombinedMonitorIsWarpedNotLeftOut) {
  constexpr uint32_t kMonitor = 5;
  SLWExportDisplay* part = AddDisplay(1, 64, 48, LinearMap{}, true, 64, 0);
  part->compound.PrjInfo.iWord0 = kMonitor;
  part->compound.PrjInfo.splitRowQ = 1;
  part->compound.PrjInfo.splitColQ = 2;
  part->compound.PrjInfo.splitCol = 1;
  // Combining has to come before Export. The callback supplies a monitor rectangle of 128 by 48,
  // of which the part fills only 64 to 128, so the left half has no data of its own.
  ASSERT_EQ(CombineSplitParts(&task, &calib, kMonitor, false, false, "here",
                              [](uint32_t monitor, lwos::RECT* rect) {
                                *rect = {0, 0, 128, 48};
                                return monitor == kMonitor;
                              }),
            1);
  task.qGridDimX = 9;  // 8 x 4 samples, four of each row over the identity half
  task.qGridDimY = 5;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const auto members = ReadZip(Package());
  ASSERT_EQ(members.size(), 3u) << "the document, one warp and one alpha map";
  Pfm pfm;
  for (const auto& [name, bytes] : members) {
    // The warp file is found by its ending, so the test doesn't depend on the combined display's
    // name. The length check keeps size() - 4 from wrapping around on short names.
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pfm") {
      ASSERT_TRUE(ParsePfm(bytes, &pfm));
    }
  }
  // This also catches a package with no warp file, since pfm would then still have 0 columns.
  ASSERT_EQ(pfm.columns, 8);
  ASSERT_EQ(pfm.rows, 4);
  for (int r = 0; r < pfm.rows; ++r) {
    // Only the first four columns lie over the identity half. Their first sample in the top row is
    // expected at 0.5 / 8 = 0.0625 across and 1 - 0.5 / 4 = 0.875 up.
    for (int c = 0; c < 4; ++c) {
      const float* p = pfm.At(c, r);
      // The identity at the sample: (c + 0.5) / 8 across, (r + 0.5) / 4 down, y mirrored.
      EXPECT_NEAR(p[0], (c + 0.5f) / 8, 1e-5) << c << "," << r;
      EXPECT_NEAR(p[1], 1.0f - (r + 0.5f) / 4, 1e-5) << c << "," << r;
      EXPECT_EQ(p[2], 0.0f) << c << "," << r;
    }
  }
}

TEST_F(MpcdiExport, AnExistingPackageIsReplacedWholeAndKeptOnFailure) {
  // The old content isn't a zip archive, so reading three members afterwards shows that it was
  // replaced and not added to.
  Write("wall.mpcdi", "old package");
  AddDisplay(1, 40, 30, LinearMap{}, true);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(ReadZip(Package()).size(), 3u);
  const std::string good = Read(Package());

  // A grid too small to sample fails the warp file: the package written before stays.
  task.qGridDimX = 1;
  // One grid column leaves 1 - 1 = 0 samples per row, so the warp file fails. The alpha map
  // doesn't depend on the grid and still counts as written, although no new package appears.
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  EXPECT_EQ(counts.failed, 1);
  EXPECT_EQ(counts.written, 1);
  EXPECT_EQ(Read(Package()), good);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary or partial file is left";
}

TEST_F(MpcdiExport, GridsBeyondTheLimitFailWithoutTakingTheMemory) {
  AddDisplay(1, 40, 30, LinearMap{}, false);
  // The first grid would need 4999 * 4999 samples of 12 bytes, about 300 MB. In the second, 2^30 *
  // 3 points no longer fit in 32 bits, so a limit computed in int32_t could be passed by overflow.
  for (const auto& [columns, rows] : {std::pair{5000, 5000}, std::pair{1 << 30, 3}}) {
    task.qGridDimX = columns;
    task.qGridDimY = rows;
    int32_t error = -1;
    EXPECT_EQ(Export(&error), 0);
    EXPECT_EQ(error, 16);
    EXPECT_EQ(counts.failed, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(Package()));
}

TEST_F(MpcdiExport, BadArgumentsAndNamesAreRefused) {
  int32_t error = -1;
  // This call has to come before AddDisplay, as it tests the empty display list.
  EXPECT_EQ(WriteMpcdiExport(&files, nullptr, &calib, &task, &error, &counts), 0);
  EXPECT_EQ(error, 13) << "no display";
  AddDisplay(1, 40, 30, LinearMap{}, true);
  EXPECT_EQ(WriteMpcdiExport(&files, nullptr, nullptr, &task, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(WriteMpcdiExport(&files, nullptr, &calib, nullptr, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
  // An empty name, a step up to the parent folder and a subfolder: the name must be a plain file
  // name inside the task's folder.
  for (const char* name : {"", "../escape", "sub/wall"}) {
    SCOPED_TRACE(name);
    std::snprintf(task.szFileName, sizeof task.szFileName, "%s", name);
    EXPECT_EQ(Export(&error), 0);
    EXPECT_EQ(error, 16);
  }
  // An empty folder is refused even with a good file name, which is set back here so that the
  // folder is the only cause.
  task.szFolder[0] = '\0';
  std::snprintf(task.szFileName, sizeof task.szFileName, "wall");
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  EXPECT_EQ(files.count, 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  // "../escape" would land beside the test folder, where the emptiness check above can't see it.
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "escape.mpcdi"));
}

}  // namespace
}  // namespace lw
