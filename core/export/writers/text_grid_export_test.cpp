/*
 * Exports small displays with known linear warp maps and checks the files that come out. A test
 * adds displays to the fixture's calibration, adjusts the task and calls Export, then reads the
 * grid text back through ParseGrid and compares it with the map in ExpectGrid, and the bitmap with
 * the blend plane in ExpectBitmap. The definition file is compared as one whole text. The last
 * test provokes refusals and checks the error codes, the counts and that an older file survives.
 */
#include "core/export/writers/text_grid_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "core/export/writers/export_writer_test_support.h"

namespace lw {
namespace {

using testing::LinearMap;

// A grid file as the format describes it: lines of four numbers, each line ending in CR LF.
struct GridLine {
  double x, y, u, v;
};

std::vector<GridLine> ParseGrid(const std::string& text) {
  std::vector<GridLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // Without the break, npos + 2 would wrap round to 1 and the scan would start over inside the
    // same text; the failure is already recorded.
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    GridLine g{};
    char tail = 0;
    // The trailing %c matches only when something follows the fourth number, which makes the
    // result 5; exactly 4 means four numbers and nothing else.
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf%c", &g.x, &g.y, &g.u, &g.v, &tail), 4)
        << line;
    lines.push_back(g);
    start = end + 2;
  }
  return lines;
}

class TextGridExport : public testing::ExportWriterTest {
 protected:
  int Export(int32_t* error) {
    return WriteTextGridExport(&files, nullptr, &calib, &task, error, &counts);
  }

  // Every line of a display's grid against its map: u, v at the map's pixel centres, x, y the
  // map's content position there in region coordinates, within 1e-4.
  static void ExpectGrid(const std::vector<GridLine>& grid, const SLWExportDisplay& display,
                         const LinearMap& map, int32_t columns, int32_t rows, double x0 = 0.0,
                         double y0 = 0.0, double xSize = 1.0, double ySize = 1.0) {
    const SLWImageDesc& desc = display.images[1].desc;
    const int W = desc.Width, H = desc.Height;
    ASSERT_EQ(grid.size(), static_cast<size_t>(columns * rows));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // s and t run from 0 to 1 over the samples, so columns and rows must be at least 2 here.
        // With W = 64 the expected u starts at 0.5/64 = 0.0078125 and ends at 0.9921875: the
        // centres of the first and last pixels, not the map's edges.
        const double s = static_cast<double>(c) / (columns - 1);
        const double t = static_cast<double>(r) / (rows - 1);
        const GridLine& g = grid[r * columns + c];
        ASSERT_NEAR(g.u, 0.5 / W + (1.0 - 1.0 / W) * s, 1e-6) << c << "," << r;
        ASSERT_NEAR(g.v, 0.5 / H + (1.0 - 1.0 / H) * t, 1e-6) << c << "," << r;
        // The region's origin is taken off and its size divided out; the default arguments leave
        // the content position as it is.
        ASSERT_NEAR(g.x, (map.X(static_cast<float>(s * (W - 1)), W) - x0) / xSize, 1e-4);
        ASSERT_NEAR(g.y, (map.Y(static_cast<float>(t * (H - 1)), H) - y0) / ySize, 1e-4);
      }
    }
  }

  // The bitmap against the blend plane, within 1/255.
  static void ExpectBitmap(const std::string& path, const SLWExportDisplay& display) {
    // imread returns the rows top-down whatever order the file stores them in, so row r meets
    // blend row r directly. A file that cannot be read gives an empty image and fails at the width
    // check.
    const cv::Mat bmp = cv::imread(path, cv::IMREAD_UNCHANGED);
    const SLWImage& image = display.images[1];
    ASSERT_EQ(bmp.cols, image.desc.Width) << path;
    ASSERT_EQ(bmp.rows, image.desc.Height);
    ASSERT_EQ(bmp.channels(), 3);
    const int channels = image.desc.ChnPerPx;
    for (int r = 0; r < bmp.rows; ++r) {
      const auto* blend = reinterpret_cast<const float*>(SLWImage::GetPlane(&image, 1)->rows[r]);
      for (int c = 0; c < bmp.cols; ++c) {
        for (int k = 0; k < 3; ++k) {
          ASSERT_NEAR(bmp.at<cv::Vec3b>(r, c)[k] / 255.0f, blend[c * channels + k],
                      1.0f / 255.0f + 1e-6f)
              << c << "," << r;
        }
      }
    }
  }
};

TEST_F(TextGridExport, SingleDisplayWritesItsGridAndBitmapTaggedSd) {
  const LinearMap map{0.1f, 0.9f, 0.2f, 0.8f};
  AddDisplay(1, 64, 40, map, true);
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(counts.written, 2);
  EXPECT_EQ(files.count, 2);
  const std::vector<GridLine> grid = ParseGrid(Read(PathOf("wall_SD_Display1.txt")));
  ASSERT_EQ(grid.size(), 441u);
  EXPECT_NEAR(grid.front().u, 0.5 / 64, 1e-6);
  EXPECT_NEAR(grid.front().v, 0.5 / 40, 1e-6);
  EXPECT_NEAR(grid.back().u, 1 - 0.5 / 64, 1e-6);
  EXPECT_NEAR(grid.back().v, 1 - 0.5 / 40, 1e-6);
  ExpectGrid(grid, *calib.displays.head, map, 21, 21);
  ExpectBitmap(PathOf("wall_SD_Display1.bmp"), *calib.displays.head);
  EXPECT_FALSE(std::filesystem::exists(PathOf("wall_SD_Def.txt")));
}

TEST_F(TextGridExport, AnInvalidRightOrLowerNeighbourWritesFourMinusOnes) {
  // 21 columns over 41 map columns: sample c reads map column 2c and 2c + 1.
  AddDisplay(1, 41, 41, LinearMap{}, false, 0, 0, LW_PF_FLOAT_RGB,
             [](int c, int r) { return (c == 3 && r == 0) || (c == 0 && r == 5); });
  task.qGridDimX = 21;
  task.qGridDimY = 21;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  const std::string text = Read(PathOf("wall_SD_Display1.txt"));
  const std::vector<GridLine> grid = ParseGrid(text);
  ASSERT_EQ(grid.size(), 441u);
  // Sample (1, 0) reads (2, 0) and its right neighbour (3, 0); sample (0, 2) reads (0, 4) and
  // the point below, (0, 5).
  for (const GridLine& g : {grid[1], grid[2 * 21]}) {
    EXPECT_EQ(g.x, -1.0);
    EXPECT_EQ(g.y, -1.0);
    EXPECT_EQ(g.u, -1.0);
    EXPECT_EQ(g.v, -1.0);
  }
  EXPECT_NE(text.find("\r\n-1.000000 -1.000000 -1.000000 -1.000000\r\n"), std::string::npos);
  EXPECT_GE(grid[0].x, 0.0);
  // The invalid point (3, 0) is its left neighbour, which does not count.
  EXPECT_GE(grid[2].x, 0.0) << "its point (4, 0) and neighbours are valid";
}

TEST_F(TextGridExport, VirtualContentRectWritesTheDefinitionAndRegionCoordinates) {
  MakeDisplayCompound(3);
  task.fCommonParam |= kExportVirtualContentRect;
  task.qGridDimX = 5;
  task.qGridDimY = 4;
  const LinearMap left{0.0f, 0.6f, 0.0f, 1.0f}, right{0.4f, 1.0f, 0.0f, 1.0f};
  AddDisplay(1, 64, 48, left, true, 0, 0);
  SLWExportDisplay* second = AddDisplay(2, 64, 48, right, false, 64, 0);
  second->compound.PrjInfo.splitRowQ = 1;
  second->compound.PrjInfo.splitColQ = 2;
  second->compound.PrjInfo.splitCol = 1;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(counts.written, 3);
  SLWExportContentRect content;
  // The display's 64 pixels divided by the share of the content they cover give the whole width,
  // with the fraction dropped: a share of 0.5 would give 128.
  content.width = static_cast<int32_t>(64 / (left.X(63, 64) - left.X(0, 64)));
  content.height = 48;
  // The expected left edges and the grid checks below both take their region from ExportRegionOf,
  // so the test shows that the files agree with that function, not where it places a display.
  const SLWExportRegion r1 = ExportRegionOf(calib.displays.head, content, true);
  const SLWExportRegion r2 = ExportRegionOf(second, content, true);
  const std::string expected =
      "Content rect dimension " + std::to_string(content.width) + ",48\r\n" +
      ExportFormatted("Scanout rect Display1: %i,0 %i,48\r\n", r1.rect[0], r1.rect[0] + 64) +
      ExportFormatted("Scanout rect Display2-0x1: %i,0 %i,48\r\n", r2.rect[0], r2.rect[0] + 64);
  EXPECT_EQ(Read(PathOf("wall_DC-3_Def.txt")), expected);
  ExpectGrid(ParseGrid(Read(PathOf("wall_DC-3_Display1.txt"))), *calib.displays.head, left, 5, 4,
             r1.x, r1.y, r1.xSize, r1.ySize);
  ExpectGrid(ParseGrid(Read(PathOf("wall_DC-3_Display2-0x1.txt"))), *second, right, 5, 4, r2.x,
             r2.y, r2.xSize, r2.ySize);
  EXPECT_TRUE(std::filesystem::exists(PathOf("wall_DC-3_Display1.bmp")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("wall_DC-3_Display2-0x1.bmp")));
}

TEST_F(TextGridExport, SuperCompoundTagAndDisplaysWithoutWarpMap) {
  calib.compound.MethDesc.fExtCalib = kExtCalibSuperCompound;
  calib.compound.superCompoundID = 7;
  SLWExportDisplay* d = AddDisplay(4, 20, 10, LinearMap{}, true);
  // State 0 marks the warp plane as not filled. The display then gets no grid, which is no
  // failure, while its bitmap is still made.
  SLWImage::GetPlane(&d->images[1], 0)->state = 0;
  int32_t error = -1;
  ASSERT_EQ(Export(&error), 1);
  EXPECT_EQ(counts.written, 1);
  EXPECT_FALSE(std::filesystem::exists(PathOf("wall_DSC-7_Display4.txt")));
  ExpectBitmap(PathOf("wall_DSC-7_Display4.bmp"), *d);
}

TEST_F(TextGridExport, FailedFilesAreCountedAndTheOthersStay) {
  Write("wall_SD_Display1.txt", "old grid");
  AddDisplay(1, 20, 10, LinearMap{}, true);
  task.qGridDimX = 1;  // no grid of a single column
  int32_t error = -1;
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  EXPECT_EQ(counts.failed, 1);
  EXPECT_EQ(counts.written, 1);
  EXPECT_EQ(Read(PathOf("wall_SD_Display1.txt")), "old grid");
  EXPECT_TRUE(std::filesystem::exists(PathOf("wall_SD_Display1.bmp")));

  // The product of the two sizes is 2^32, which a 32-bit count would turn into 0, so a size check
  // on such a product would let it through.
  task.qGridDimX = 1 << 16;
  task.qGridDimY = 1 << 16;  // far beyond any map: refused before the text is made
  EXPECT_EQ(Export(&error), 0);
  // Still 1 after a second failing call: the counts are those of one call, not a running sum.
  EXPECT_EQ(counts.failed, 1);
  EXPECT_EQ(Read(PathOf("wall_SD_Display1.txt")), "old grid");

  task.qGridDimX = task.qGridDimY = 21;
  // The name would climb out of the export folder. Grid and bitmap are each refused, hence two
  // failures.
  std::snprintf(task.szFileName, sizeof task.szFileName, "../up");
  EXPECT_EQ(Export(&error), 0);
  EXPECT_EQ(error, 16);
  EXPECT_EQ(counts.failed, 2);
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "up_SD_Display1.txt"));

  EXPECT_EQ(WriteTextGridExport(&files, nullptr, nullptr, &task, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
  // A calibration without displays gives the same error as none at all.
  SLWExportCalib empty;
  EXPECT_EQ(WriteTextGridExport(&files, nullptr, &empty, &task, &error, nullptr), 0);
  EXPECT_EQ(error, 13);
}

}  // namespace
}  // namespace lw
