/*
 * Runs export and reset on converted blocks and a temporary folder. MakeBlock builds a grid and
 * turns it into the fixture's block, Param aims a request at that block and at grid.txt, and Read
 * returns the file's bytes. Tests then change single fields of the request or the block to reach
 * one branch at a time.
 */
#include "core/calibset_xml/warp_grid_text_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/runtime/base/fixed_text.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/xml/comma_locale_test_support.h"

namespace lw {
namespace {

class WarpGridTextExportTest : public ::testing::Test {
 protected:
  std::string folder;
  SLWUMA_GUICtrlData block;

  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "lw_grid_text_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable string, which afterwards
    // holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // Freed here and not in the tests, so a failed ASSERT does not leak the buffers.
    block.Free();
    std::filesystem::remove_all(folder);
  }
  // kind is the topology: 2 is a regular grid of rows x cols, 1 the five-point list, which is made
  // with 0 and 0.
  void MakeBlock(int32_t kind, uint32_t rows, uint32_t cols) {
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kind, 0, rows, cols), 1);
    ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeWarpGrid, nullptr, 0), 1);
    ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
  }
  // Looks straight into the block's buffer, so MakeBlock must have run.
  SLWWarpGridCtrlInit* Init() { return reinterpret_cast<SLWWarpGridCtrlInit*>(block.initBuffer); }
  SLWWarpGridTextExportParam Param(int32_t width, int32_t height) {
    // The braces zero mode, rows and columns, so an unchanged request is accepted and asks for no
    // resampling.
    SLWWarpGridTextExportParam p{};
    p.width = width;
    p.height = height;
    StoreFixedText(p.path, folder + "/grid.txt");
    p.block = &block;
    return p;
  }
  std::string Read() {
    std::ifstream in(folder + "/grid.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(WarpGridTextExportTest, ARegularGridIsWrittenAsPixelCoordinates) {
  MakeBlock(2, 2, 3);
  // Differs from mode 5, which the export sets during its conversion, so a mode not put back shows
  // at the end.
  Init()->editMode = 4;
  const auto param = Param(1920, 1080);
  ASSERT_EQ(ExportWarpGridText(&param), 1);
  const std::string text = Read();
  EXPECT_EQ(text.find("0\n2\n3\n1920\n1080\n1920\n1080\n1\n1\n1\n1\n"), 0u);
  EXPECT_NE(text.find("\n0.000000\t0.000000\n"), std::string::npos);    // top left
  EXPECT_NE(text.find("\n960.000000\t0.000000\n"), std::string::npos);  // top centre
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");                      // the last line is empty
  size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  // Eleven header numbers, 2 x 3 = 6 points and the closing empty line.
  EXPECT_EQ(lines, 11u + 6u + 1u);
  EXPECT_EQ(Init()->editMode, 4);  // the block is left as it was
}

TEST_F(WarpGridTextExportTest, ACommaLocaleWritesTheSameText) {
  MakeBlock(2, 2, 3);
  const auto param = Param(1920, 1080);
  ASSERT_EQ(ExportWarpGridText(&param), 1);
  // Written before the locale changes, as the reference for the second export.
  const std::string before = Read();
  testing::ScopedCommaLocale comma;
  // Without such a locale the comparison would prove nothing, so the test is skipped and not
  // passed.
  if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  ASSERT_EQ(ExportWarpGridText(&param), 1);
  EXPECT_EQ(Read(), before);
  EXPECT_NE(Read().find("\n960.000000\t0.000000\n"), std::string::npos);
}

TEST_F(WarpGridTextExportTest, AWidthOfZeroCountsAsOneAndRowsBelowTwoAreKept) {
  MakeBlock(2, 2, 3);
  auto param = Param(0, 0);
  // One row is below the minimum of 2, so the header still says 2. With the width taken as 1, the
  // centre column lands at (0 + 0.5) x 1 = 0.5.
  param.rows = 1;
  ASSERT_EQ(ExportWarpGridText(&param), 1);
  const std::string text = Read();
  EXPECT_EQ(text.find("0\n2\n3\n1\n1\n"), 0u);
  EXPECT_NE(text.find("0.500000\t"), std::string::npos);
}

TEST_F(WarpGridTextExportTest, RequestsThatCannotBeServedWriteNothing) {
  MakeBlock(2, 2, 3);
  // A fresh request for each argument case, so the result comes from the one field that was
  // spoilt.
  auto param = Param(10, 10);
  param.mode = 1;
  EXPECT_EQ(ExportWarpGridText(&param), 0);
  param = Param(10, 10);
  param.path[0] = 0;
  EXPECT_EQ(ExportWarpGridText(&param), 0);
  param = Param(10, 10);
  block.type = 9;
  EXPECT_EQ(ExportWarpGridText(&param), 0);
  block.type = kGUICtrlTypeWarpGrid;
  // This request passes the argument checks and fails only at the file, hence -1 and not 0.
  StoreFixedText(param.path, folder + "/missing/grid.txt");
  EXPECT_EQ(ExportWarpGridText(&param), -1);
  EXPECT_FALSE(std::filesystem::exists(folder + "/grid.txt"));
  EXPECT_EQ(ExportWarpGridText(nullptr), 0);
}

TEST_F(WarpGridTextExportTest, ResetKeepsCornerGridsAndBuildsOthersFromTheSettings) {
  MakeBlock(1, 0, 0);  // the five-point list
  // The settings ask for a regular 3 x 4 grid, so a topology still at 1 proves that they were not
  // applied.
  SLWWarpGridCtrlInit settings{};
  settings.viewRatio = 1.5f;
  settings.tPtTopo = 2;
  settings.rows = 3;
  settings.cols = 4;
  EXPECT_EQ(Init()->recordCount, 5u);
  EXPECT_EQ(ResetWarpGridCtrlData(&block, &settings), 1);
  EXPECT_EQ(Init()->tPtTopo, 1);  // kept as it was

  // A default block fails the edit-block check, so the reset has to create the init buffer itself.
  SLWUMA_GUICtrlData empty;
  EXPECT_EQ(ResetWarpGridCtrlData(&empty, &settings), 1);  // no block yet: a new grid
  EXPECT_EQ(empty.type, kGUICtrlTypeWarpGrid);
  const auto* init = reinterpret_cast<const SLWWarpGridCtrlInit*>(empty.initBuffer);
  EXPECT_EQ(init->tPtTopo, 2);
  EXPECT_EQ(init->rows, 3u);
  EXPECT_EQ(init->cols, 4u);
  // 3 x 4 points of 48 bytes, 576 in all.
  EXPECT_EQ(empty.workSize, 12u * 48u);
  // TearDown frees only the fixture's block.
  empty.Free();
  EXPECT_EQ(ResetWarpGridCtrlData(nullptr, &settings), 0);
  EXPECT_EQ(ResetWarpGridCtrlData(&block, nullptr), 0);
}

}  // namespace
}  // namespace lw
