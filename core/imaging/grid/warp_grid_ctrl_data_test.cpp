/*
 * Exercises both directions between a warp grid and its type-7 control block, and the camera
 * model's control form inside it. The usual path is to build a grid with telling values, export it
 * with WarpGridToCtrlData, overwrite bytes of the block as an editing front end would, apply it
 * with CtrlDataToWarpGrid and compare the grid with a copy taken beforehand. Init-buffer fields
 * are reached by literal byte offsets, so moving a field in the struct breaks these tests even
 * when both directions still agree with each other. The edit mode at offset 40 has to be written
 * after the export, because the export resets it to 0.
 */
#include "core/imaging/grid/warp_grid_ctrl_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/gui_ctrl_data_test_support.h"

namespace lw {
namespace {

using testing::CtrlBlock;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads a value at a byte offset of the init buffer, so that the layout is checked by offsets
// and not through the struct that defines it.
template <typename T>
T At(const SLWUMA_GUICtrlData& block, uint32_t offset) {
  // Copying the bytes out works for any offset, whatever the alignment, and avoids reading the
  // buffer through a pointer of another type.
  T value;
  std::memcpy(&value, block.initBuffer + offset, sizeof(T));
  return value;
}
// Counterpart of At, used to play the front end's edit. Nothing checks the bounds: offset +
// sizeof(T) must stay within the 260 bytes, and T has to be spelled out where the literal's type
// differs from the field's, as with Put<uint32_t>(&block, 60, 1).
template <typename T>
void Put(SLWUMA_GUICtrlData* block, uint32_t offset, T value) {
  std::memcpy(block->initBuffer + offset, &value, sizeof(T));
}
// Returns a copy, so a changed record reaches the block only through PutRecord. The work buffer
// must exist and hold more than i records; record 3, for example, starts at byte 144.
SLWWarpGridCtrlRecord Record(const SLWUMA_GUICtrlData& block, uint32_t i) {
  SLWWarpGridCtrlRecord r;
  std::memcpy(&r, block.workBuffer + i * 48, 48);
  return r;
}
void PutRecord(SLWUMA_GUICtrlData* block, uint32_t i, const SLWWarpGridCtrlRecord& r) {
  std::memcpy(block->workBuffer + i * 48, &r, 48);
}

// A regular grid with distinct values in every field of every point and every header flag.
void MakeGrid(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  // ASSERT_EQ needs a function returning void, and a failure here leaves only this helper, not the
  // calling test.
  ASSERT_EQ(SLWWarpGrid::InitRegular(grid, 1.5f, kGridTopoRegular, 1, rows, cols), 1);
  for (int32_t i = 0; i < grid->points.count; ++i) {
    SLWGridEntry& p = grid->points.data[i];
    // Cycles through 0, 1 and 2, so the use flags are not all equal and a shifted record shows up.
    p.fUse = i % 3;
    p.TangenteX = {1.0f + i, 0.5f * i};
    p.TangenteY = {2.0f + i, 0.25f * i};
    p.Position.Z = 0.125f * i;
  }
  // The assigned flags all differ, so two swapped header slots cannot go unnoticed. bDummyVC is
  // not assigned here; the 1 that the offset test expects for it is what the grid already carries
  // after InitRegular.
  grid->bKeepRatio = 1;
  grid->bCWOrientate = 2;
  grid->bAsGUIDefault = 3;
  grid->bPrjAlignedWS = 4;
  grid->bVolatileState = 5;
  // Differs both from the view ratio 1.5 and from 1.0, so a test can tell whether the projector
  // ratio was kept, confused with the view ratio or reset.
  grid->prjRatio = 1.25f;
  grid->tPtExtrapolate = 1;
  grid->camModel.bUseIC = 1;
  grid->camModel.ICImgW = 1920;
  grid->camModel.ICImgH = 1080;
  // The nine lens values lie inside the ranges of the control form (focal 0..3, principal -1..1,
  // radial -3..3, tangential -0.5..0.5). Nothing is clamped, so they survive a round trip up to
  // rounding; a value outside would break the comparisons that expect them back.
  grid->camModel.ICFocal0 = 1.2f;
  grid->camModel.ICFocal1 = 0.8f;
  grid->camModel.ICPrincipal0 = -0.25f;
  grid->camModel.ICPrincipal1 = 0.5f;
  grid->camModel.ICRadial0 = -2.0f;
  grid->camModel.ICRadial1 = 1.0f;
  grid->camModel.ICRadial2 = 0.1f;
  grid->camModel.ICTangential0 = -0.2f;
  grid->camModel.ICTangential1 = 0.3f;
  grid->camModel.ICPolarParam[1][2] = 7.0f;
  grid->camModel.ICPolarRadius = 3.0f;
  grid->camModel.ICPolarObserver[2] = -4.0f;
}

// Copy of a grid's points and header bytes, taken before a call to prove afterwards what the call
// left alone. It owns its points, so it stays valid when the grid reallocates or frees its own.
struct GridSnapshot {
  std::vector<SLWGridEntry> points;
  uint8_t header[kWarpGridHeaderBytes];
  explicit GridSnapshot(const SLWWarpGrid& g)
      : points(g.points.data, g.points.data + g.points.count) {
    std::memcpy(header, &g, sizeof(header));
  }
  // Compares bytes, not float values, so even a NaN equals its own copy. The count is compared
  // first, which keeps memcmp from reading past a grid that has shrunk, and the empty case skips
  // memcmp because both pointers may then be null.
  bool Same(const SLWWarpGrid& g) const {
    return g.points.count == static_cast<int32_t>(points.size()) &&
           std::memcmp(header, &g, sizeof(header)) == 0 &&
           (points.empty() ||
            std::memcmp(points.data(), g.points.data, points.size() * sizeof(SLWGridEntry)) == 0);
  }
};

TEST(WarpGridCtrlData, BlockFromGridAtItsOffsets) {
  // The smallest regular grid, one with unequal sides that exposes swapped rows and columns, and a
  // larger square one.
  for (auto [rows, cols] : {std::pair{2u, 2u}, {3u, 4u}, {5u, 5u}}) {
    SLWWarpGrid grid;
    MakeGrid(&grid, rows, cols);
    CtrlBlock block(kGUICtrlTypeWarpGrid);
    ASSERT_EQ(block.initSize, 260u);
    // Plants a mode other than 0, so that the 0 expected below proves the export wrote the field
    // and did not just find a zeroed buffer.
    Put<int32_t>(&block, 40, 5);
    ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
    const int32_t flags[6] = {1, 2, 1, 3, 4, 5};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(At<int32_t>(block, 4 * k), flags[k]) << k;
    EXPECT_EQ(At<float>(block, 24), 1.5f);
    EXPECT_EQ(At<int32_t>(block, 40), 0) << "edit mode reset";
    EXPECT_EQ(At<int32_t>(block, 44), 2);
    EXPECT_EQ(At<int32_t>(block, 48), 1);
    EXPECT_EQ(At<int32_t>(block, 52), 1);
    EXPECT_EQ(At<uint32_t>(block, 56), rows * cols);
    EXPECT_EQ(At<uint32_t>(block, 60), rows);
    EXPECT_EQ(At<uint32_t>(block, 64), cols);
    // Control form: bUseIC, the GUI's ranges, image size, normalised values, polar bytes.
    EXPECT_EQ(At<int32_t>(block, 68), 1);
    // The control form starts at 68 and its set-up at 72. The range groups fill 64 bytes, which
    // puts the image size at 136 and 140, the nine lens values at 144 to 179 and the polar block
    // at 180.
    EXPECT_EQ(At<int32_t>(block, 72), 300);
    EXPECT_EQ(At<int32_t>(block, 84), 100);
    EXPECT_EQ(At<int32_t>(block, 128), 10);
    EXPECT_EQ(At<int32_t>(block, 136), 1920);
    EXPECT_EQ(At<int32_t>(block, 140), 1080);
    EXPECT_NEAR(At<float>(block, 144), 0.4f, 1e-6);         // 1.2 / 3
    EXPECT_NEAR(At<float>(block, 152), 0.375f, 1e-6);       // (-0.25 + 1) / 2
    EXPECT_NEAR(At<float>(block, 160), 1.0f / 6.0f, 1e-6);  // (-2 + 3) / 6
    EXPECT_NEAR(At<float>(block, 172), 0.3f, 1e-6);         // -0.2 + 0.5
    // Element [1][2] of the 4 x 4 parameters is number 1 * 4 + 2 = 6 of the polar floats. The
    // radius follows the 16 parameters, hence + 64, and the last observer value is float 19, hence
    // + 76.
    EXPECT_EQ(At<float>(block, 180 + 4 * 6), 7.0f);         // ICPolarParam12
    EXPECT_EQ(At<float>(block, 180 + 64), 3.0f);
    EXPECT_EQ(At<float>(block, 180 + 76), -4.0f);
    // A lower bound only: the buffer may be larger than the records need, so the record count, not
    // workSize, tells how many there are.
    ASSERT_GE(block.workSize, rows * cols * 48);
    for (uint32_t i = 0; i < rows * cols; ++i) {
      const SLWGridEntry& p = grid.points.data[i];
      const SLWWarpGridCtrlRecord r = Record(block, i);
      // Two vectors of 12 bytes and two tangents of 8 make 40; the two flags that complete the 48
      // bytes are compared by name.
      EXPECT_EQ(std::memcmp(&r.Position, &p.Position, 40), 0) << i;
      EXPECT_EQ(r.fUse, p.fUse);
      EXPECT_EQ(r.fPos, p.fPos);
    }
  }
}

TEST(WarpGridCtrlData, SmallGridsAndForeignBlocks) {
  SLWWarpGrid grid;
  MakeGrid(&grid, 2, 2);
  // Only the count drops; the header still says 2 x 2. The export must go by the points and write
  // 0 for rows and columns as well, while flags, ratio and camera model are still filled in.
  grid.points.count = 3;
  CtrlBlock block(kGUICtrlTypeWarpGrid);
  ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
  EXPECT_EQ(At<uint32_t>(block, 56), 0u);
  EXPECT_EQ(At<uint32_t>(block, 60), 0u);
  EXPECT_EQ(At<uint32_t>(block, 64), 0u);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(At<int32_t>(block, 0), 1);
  EXPECT_EQ(At<float>(block, 24), 1.5f);
  EXPECT_EQ(At<int32_t>(block, 136), 1920);

  CtrlBlock other(8);
  EXPECT_EQ(WarpGridToCtrlData(&other, &grid), 0);
  EXPECT_EQ(WarpGridToCtrlData(nullptr, &grid), 0);
  CtrlBlock shortInit(kGUICtrlTypeWarpGrid);
  // One byte below the required 260, the tightest case of an init buffer that is too small.
  shortInit.ShortenInit(259);
  EXPECT_EQ(WarpGridToCtrlData(&shortInit, &grid), 0);

  // Start values that no call produces, so the checks show that both outputs are written even when
  // the block is refused.
  int32_t mode = -5;
  int32_t unchanged = -5;
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &grid, &unchanged, &other), 0);
  EXPECT_EQ(mode, 7);
  EXPECT_EQ(unchanged, 1);
  mode = -5;
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &grid, nullptr, nullptr), 0);
  EXPECT_EQ(mode, 7);
  mode = -5;
  EXPECT_EQ(CtrlDataToWarpGrid(&mode, &grid, nullptr, &shortInit), 0);
  EXPECT_EQ(mode, 7);
}

// Modes 0 to 2 on every size: only their fields change, the flags come from the block and the
// unchanged-structure flag stays 1.
TEST(WarpGridCtrlData, PointFieldModesChangeOnlyTheirFields) {
  for (auto [rows, cols] : {std::pair{2u, 2u}, {3u, 4u}, {5u, 5u}}) {
    for (int32_t mode : {0, 1, 2}) {
      SLWWarpGrid grid;
      MakeGrid(&grid, rows, cols);
      CtrlBlock block(kGUICtrlTypeWarpGrid);
      ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
      const uint32_t n = rows * cols;
      for (uint32_t i = 0; i < n; ++i) {
        SLWWarpGridCtrlRecord r = Record(block, i);
        // Each field of each record is overwritten, including those the mode must ignore, so a
        // mode that takes too much is caught.
        r.Position = {10.0f + i, 20.0f, 30.0f};
        r.Texture = {40.0f, 50.0f + i, 60.0f};
        r.TangenteX = {70.0f, 71.0f};
        r.TangenteY = {72.0f, 73.0f};
        r.fUse = 99;
        r.fPos = 98;
        PutRecord(&block, i, r);
      }
      Put<int32_t>(&block, 40, mode);
      // Changed after the export, so the grid can only get these values from the block.
      Put<int32_t>(&block, 0, 0);   // bKeepRatio
      Put<int32_t>(&block, 20, 9);  // bVolatileState
      const GridSnapshot before(grid);
      int32_t modeOut = -1;
      int32_t unchanged = -1;
      ASSERT_EQ(CtrlDataToWarpGrid(&modeOut, &grid, &unchanged, &block), 1);
      EXPECT_EQ(modeOut, mode);
      EXPECT_EQ(unchanged, 1);
      EXPECT_EQ(grid.bKeepRatio, 0);
      EXPECT_EQ(grid.bVolatileState, 9);
      ASSERT_EQ(grid.points.count, static_cast<int32_t>(n));
      for (uint32_t i = 0; i < n; ++i) {
        const SLWGridEntry& p = grid.points.data[i];
        const SLWGridEntry& old = before.points[i];
        // Tangents travel with positions: mode 0 takes both, and modes 1 and 2 leave both at their
        // old values.
        EXPECT_EQ(p.Position.X, mode == 0 ? 10.0f + i : old.Position.X);
        EXPECT_EQ(p.TangenteY.degree, mode == 0 ? 73.0f : old.TangenteY.degree);
        EXPECT_EQ(p.Texture.Y, mode == 1 ? 50.0f + i : old.Texture.Y);
        EXPECT_EQ(p.fUse, mode == 2 ? 99 : old.fUse);
        EXPECT_EQ(p.fPos, old.fPos) << "no mode takes the edge flags";
      }
      EXPECT_EQ(grid.prjRatio, 1.25f);
      EXPECT_EQ(grid.qPtRows, rows);
    }
  }
}

// Refusals leave the grid, its flags and the unchanged-structure flag as they were.
TEST(WarpGridCtrlData, RefusedBlocksLeaveTheGrid) {
  struct Case {
    const char* what;
    int32_t mode;
    // Runs once the block is complete and its mode is set, and damages just one thing. The lambdas
    // capture nothing, which lets them convert to this plain function pointer.
    void (*spoil)(CtrlBlock*);
  };
  // All cases start from a 3 x 4 grid, so 12 records: a count of 11 differs, and 4 rows give 16. A
  // count of 2^30 times 48 bytes would wrap to 0 in 32 bits and seem to fit any buffer. Mode and
  // topology -1 are refused because they compare as huge unsigned numbers. The topology is checked
  // whatever the mode, here with modes 4 and 6. The last case relies on no resampler being
  // registered in the test program.
  const Case kCases[] = {
      {"count differs", 0, [](CtrlBlock* b) { Put<uint32_t>(b, 56, 11); }},
      {"count beyond the work buffer", 1,
       [](CtrlBlock* b) {
         // Cuts the work buffer to 11 records while the block still claims 12.
         const uint32_t n = At<uint32_t>(*b, 56);
         std::vector<uint8_t> bytes(b->workBuffer, b->workBuffer + (n - 1) * 48);
         b->SetWork(bytes.data(), static_cast<uint32_t>(bytes.size()));
       }},
      {"no work buffer", 2, [](CtrlBlock* b) { DestroyGUICtrlWorkBuffer(b); }},
      {"NaN position", 0,
       [](CtrlBlock* b) {
         SLWWarpGridCtrlRecord r = Record(*b, 3);
         r.Position.Y = kNaN;
         PutRecord(b, 3, r);
       }},
      {"NaN texture", 1,
       [](CtrlBlock* b) {
         SLWWarpGridCtrlRecord r = Record(*b, 0);
         // Infinity is refused like NaN, so the test for usable values is one for finite numbers.
         r.Texture.X = -std::numeric_limits<float>::infinity();
         PutRecord(b, 0, r);
       }},
      {"replace: NaN tangent", 5,
       [](CtrlBlock* b) {
         SLWWarpGridCtrlRecord r = Record(*b, 5);
         r.TangenteX.degree = kNaN;
         PutRecord(b, 5, r);
       }},
      {"replace: NaN ratio", 5, [](CtrlBlock* b) { Put<float>(b, 24, kNaN); }},
      {"replace: rows x columns differ from the records", 5,
       [](CtrlBlock* b) { Put<uint32_t>(b, 60, 4); }},
      {"replace: records beyond the work buffer", 5,
       [](CtrlBlock* b) { Put<uint32_t>(b, 56, 1u << 30); }},
      {"mode 7", 7, [](CtrlBlock*) {}},
      {"mode -1", -1, [](CtrlBlock*) {}},
      {"topology 7", 4, [](CtrlBlock* b) { Put<int32_t>(b, 44, 7); }},
      {"topology -1", 6, [](CtrlBlock* b) { Put<int32_t>(b, 44, -1); }},
      {"mode 3 changes the columns, with no rebuild registered", 3, [](CtrlBlock* b) { Put<uint32_t>(b, 64, 6); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SLWWarpGrid grid;
    MakeGrid(&grid, 3, 4);
    CtrlBlock block(kGUICtrlTypeWarpGrid);
    ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
    Put<int32_t>(&block, 40, c.mode);
    // The grid holds 1 here. If a refused block passed on its flags, the header comparison below
    // would fail.
    Put<int32_t>(&block, 0, 77);
    c.spoil(&block);
    const GridSnapshot before(grid);
    int32_t modeOut = -9;
    int32_t unchanged = -9;
    EXPECT_EQ(CtrlDataToWarpGrid(&modeOut, &grid, &unchanged, &block), 0);
    // The mode is reported as found in the block, even when it is out of range.
    EXPECT_EQ(modeOut, c.mode);
    EXPECT_EQ(unchanged, 1);
    EXPECT_TRUE(before.Same(grid));
  }
}

TEST(WarpGridCtrlData, ModeThreeRaisesRowsAndColumnsIntoTheBlock) {
  SLWWarpGrid grid;
  MakeGrid(&grid, 2, 2);
  CtrlBlock block(kGUICtrlTypeWarpGrid);
  ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
  Put<int32_t>(&block, 40, 3);
  // 1 x 1 is below the smallest grid. The call raises both to 2 and writes them back, which the
  // front end sees in its own block.
  Put<uint32_t>(&block, 60, 1);
  Put<uint32_t>(&block, 64, 1);
  Put<int32_t>(&block, 48, 2);
  Put<int32_t>(&block, 52, 2);
  int32_t unchanged = -1;
  ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &grid, &unchanged, &block), 1);
  EXPECT_EQ(At<uint32_t>(block, 60), 2u);
  EXPECT_EQ(At<uint32_t>(block, 64), 2u);
  EXPECT_EQ(unchanged, 0);
  // 1 x 1 became 2 x 2, the grid's size: continues as mode 4, taking the kinds.
  EXPECT_EQ(grid.tPtInterpolate, 2);
  EXPECT_EQ(grid.tPtExtrapolate, 2);
  EXPECT_EQ(grid.points.count, 4);

  // Both interpolating with kind 2: nothing but the flags changes, even for another size.
  Put<uint32_t>(&block, 60, 7);
  Put<int32_t>(&block, 8, 0);
  const std::vector<SLWGridEntry> points(grid.points.data, grid.points.data + 4);
  // The first call gave the grid kind 2 and the block still asks for kind 2, so the 7 rows are
  // ignored and the call returns 1. It needs no resampler and only the flags are taken.
  ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &grid, &unchanged, &block), 1);
  EXPECT_EQ(grid.qPtRows, 2u);
  EXPECT_EQ(grid.bDummyVC, 0);
  EXPECT_EQ(std::memcmp(points.data(), grid.points.data, sizeof(SLWGridEntry) * 4), 0);
}

TEST(WarpGridCtrlData, ModeFourKeepsOrRegenerates) {
  for (int32_t interpolate : {0, 2}) {
    SLWWarpGrid grid;
    MakeGrid(&grid, 2, 2);
    // MakeGrid sets kind 1. With 0 here, the first pass has grid and block agree on kind 0 and the
    // second has them differ.
    grid.tPtInterpolate = 0;
    CtrlBlock block(kGUICtrlTypeWarpGrid);
    ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
    Put<int32_t>(&block, 40, 4);
    Put<int32_t>(&block, 48, interpolate);
    Put<uint32_t>(&block, 60, 5);
    Put<uint32_t>(&block, 64, 7);
    int32_t unchanged = -1;
    ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &grid, &unchanged, &block), 1);
    // Zero in both passes, also where the grid is kept: the output says that the mode ran to its
    // end, not that points changed.
    EXPECT_EQ(unchanged, 0);
    if (interpolate == 2) {
      EXPECT_EQ(grid.qPtRows, 2u);
      EXPECT_EQ(grid.points.count, 4);
      // The whole structure stays, and the kind 2 asked for is not taken over either.
      EXPECT_EQ(grid.tPtInterpolate, 0);
      continue;
    }
    // 5 x 7 points; index 34 is the last one, the corner where both texture coordinates reach 1.
    ASSERT_EQ(grid.points.count, 35);
    EXPECT_EQ(grid.qPtRows, 5u);
    EXPECT_EQ(grid.qPtCols, 7u);
    EXPECT_EQ(grid.viewRatio, 1.5f);
    EXPECT_EQ(grid.points.data[34].Texture.X, 1.0f);
    EXPECT_EQ(grid.points.data[34].Texture.Y, 1.0f);
    EXPECT_EQ(grid.points.data[34].fPos, 24);
    EXPECT_EQ(grid.points.data[0].TangenteX.distance, 1.0f) << "fresh points";
    EXPECT_EQ(grid.bKeepRatio, 1) << "flags from the block";
  }
  // Same size: only the kinds.
  SLWWarpGrid grid;
  MakeGrid(&grid, 3, 4);
  CtrlBlock block(kGUICtrlTypeWarpGrid);
  ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
  // Rows and columns in the block still match the grid, so the points must stay byte for byte
  // while both kinds move away from 1.
  Put<int32_t>(&block, 40, 4);
  Put<int32_t>(&block, 48, 2);
  Put<int32_t>(&block, 52, 0);
  const GridSnapshot before(grid);
  ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &grid, nullptr, &block), 1);
  EXPECT_EQ(grid.tPtInterpolate, 2);
  EXPECT_EQ(grid.tPtExtrapolate, 0);
  EXPECT_EQ(std::memcmp(before.points.data(), grid.points.data, 12 * sizeof(SLWGridEntry)), 0);
}

TEST(WarpGridCtrlData, FreshGridsOfSizesNoEditorOffersAreRefused) {
  // Modes 4, and 5 without records, build a grid of the block's sizes alone.
  for (int32_t mode : {4, 5}) {
    // 60000 x 60000 is 3.6 billion points, which fits 32 unsigned bits but not a signed count. 2 x
    // 1025 is one column past the limit of 1024, and 1 x 9 has fewer than two rows.
    for (auto [rows, cols] : {std::pair{60000u, 60000u}, std::pair{2u, 1025u}, std::pair{1u, 9u}}) {
      SLWWarpGrid grid;
      MakeGrid(&grid, 2, 2);
      CtrlBlock block(kGUICtrlTypeWarpGrid);
      ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
      Put<int32_t>(&block, 40, mode);
      Put<int32_t>(&block, 48, 0);
      // Without records mode 5 has no points to copy and depends on rows and columns alone, as
      // mode 4 does.
      Put<uint32_t>(&block, 56, 0);
      Put<uint32_t>(&block, 60, rows);
      Put<uint32_t>(&block, 64, cols);
      const GridSnapshot before(grid);
      EXPECT_EQ(CtrlDataToWarpGrid(nullptr, &grid, nullptr, &block), 0) << mode << " " << cols;
      ASSERT_EQ(grid.points.count, 4);
      EXPECT_EQ(std::memcmp(before.points.data(), grid.points.data, 4 * sizeof(SLWGridEntry)), 0);
    }
  }
}

TEST(WarpGridCtrlData, ModeFiveReplacesTheGrid) {
  SLWWarpGrid source;
  MakeGrid(&source, 3, 4);
  CtrlBlock block(kGUICtrlTypeWarpGrid);
  ASSERT_EQ(WarpGridToCtrlData(&block, &source), 1);
  Put<int32_t>(&block, 40, 5);
  // A ratio of 0 is a finite number, so the block is accepted and the grid gets 1.0. The kinds 3
  // and -1 below are likewise replaced by 0 and not refused.
  Put<float>(&block, 24, 0.0f);
  Put<int32_t>(&block, 48, 3);
  Put<int32_t>(&block, 52, -1);
  SLWWarpGrid grid;
  // Another size and another projector ratio than the source, so anything left over from the old
  // grid is noticed.
  MakeGrid(&grid, 5, 5);
  grid.prjRatio = 2.0f;
  int32_t unchanged = -1;
  ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &grid, &unchanged, &block), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(grid.viewRatio, 1.0f);
  EXPECT_EQ(grid.prjRatio, 1.0f) << "the projector ratio does not travel";
  EXPECT_EQ(grid.tPtInterpolate, 0);
  EXPECT_EQ(grid.tPtExtrapolate, 0);
  EXPECT_EQ(grid.tPtTopo, 2);
  EXPECT_EQ(grid.qPtRows, 3u);
  EXPECT_EQ(grid.qPtCols, 4u);
  ASSERT_EQ(grid.points.count, 12);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(std::memcmp(&grid.points.data[i], &source.points.data[i], 48), 0) << i;
  }
  EXPECT_EQ(grid.bCWOrientate, 2);
  EXPECT_EQ(grid.camModel.ICImgW, 1920);
  // The radial value was scaled to the form and back, so it is compared with a tolerance; the
  // polar values are copied as bytes and must match exactly.
  EXPECT_NEAR(grid.camModel.ICRadial0, -2.0f, 1e-6);
  EXPECT_EQ(grid.camModel.ICPolarRadius, 3.0f);
}

TEST(WarpGridCtrlData, CamModelFormClampsAndComesBack) {
  SLWWarpGrid grid;
  MakeGrid(&grid, 2, 2);
  SLWCamModelCtrlForm form;
  ASSERT_EQ(CamModelToCtrlForm(&grid.camModel, &form), 1);
  SLWIntrinsicCamModel back{};
  ASSERT_EQ(CamModelFromCtrlForm(&form, &back), 1);
  // Walks from the first focal length through all nine lens values, which relies on the model
  // keeping them as adjacent floats.
  const float* a = &grid.camModel.ICFocal0;
  const float* b = &back.ICFocal0;
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << k;
  // 80 bytes reach beyond the 64 of the parameter array into the radius and the three observer
  // values that follow it.
  EXPECT_EQ(std::memcmp(grid.camModel.ICPolarParam, back.ICPolarParam, 80), 0);
  EXPECT_EQ(back.bUseIC, 1);
  EXPECT_EQ(back.ICImgH, 1080);

  SLWIntrinsicCamModel wild = grid.camModel;
  // Before clamping these give 5 / 3 = 1.67, -1 / 3 = -0.33, (2 + 1) / 2 = 1.5 and (-9 + 3) / 6 =
  // -1, so each lands on the nearer end of 0..1. The NaN becomes 0.
  wild.ICFocal0 = 5.0f;
  wild.ICFocal1 = -1.0f;
  wild.ICPrincipal0 = 2.0f;
  wild.ICRadial1 = -9.0f;
  wild.ICTangential1 = kNaN;
  ASSERT_EQ(CamModelToCtrlForm(&wild, &form), 1);
  EXPECT_EQ(form.setup.intrinsics.vFocalLength[0], 1.0f);
  EXPECT_EQ(form.setup.intrinsics.vFocalLength[1], 0.0f);
  EXPECT_EQ(form.setup.intrinsics.vPrincipalPoint[0], 1.0f);
  EXPECT_EQ(form.setup.intrinsics.vRadialDistorsion[1], 0.0f);
  EXPECT_EQ(form.setup.intrinsics.vTangentialDistorsion[1], 0.0f);
  // The way back clamps too: 4 x 6 - 3 = 21 is held at 3, and the NaN gives the lower bound -0.5.
  form.setup.intrinsics.vRadialDistorsion[2] = 4.0f;
  form.setup.intrinsics.vTangentialDistorsion[0] = kNaN;
  ASSERT_EQ(CamModelFromCtrlForm(&form, &back), 1);
  // Clamping loses the original: the focal length 5 went in as 1.0 and returns as 3.
  EXPECT_EQ(back.ICFocal0, 3.0f);
  EXPECT_EQ(back.ICPrincipal0, 1.0f);
  EXPECT_EQ(back.ICRadial2, 3.0f);
  EXPECT_EQ(back.ICTangential0, -0.5f);
  EXPECT_EQ(CamModelToCtrlForm(&wild, nullptr), 0);
  EXPECT_EQ(CamModelFromCtrlForm(nullptr, &back), 0);

  // Mode 6 and the header helpers go through the same form.
  CtrlBlock block(kGUICtrlTypeWarpGrid);
  ASSERT_EQ(WarpGridToCtrlData(&block, &grid), 1);
  Put<int32_t>(&block, 40, 6);
  // Changed in the block only, so a 640 in the target must have come from there and not from the
  // source grid.
  Put<int32_t>(&block, 136, 640);
  // Never given a size or points: mode 6 needs none, as it touches just the camera model and the
  // flags.
  SLWWarpGrid target;
  int32_t unchanged = -1;
  ASSERT_EQ(CtrlDataToWarpGrid(nullptr, &target, &unchanged, &block), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(target.camModel.ICImgW, 640);
  EXPECT_NEAR(target.camModel.ICTangential1, 0.3f, 1e-6);
  EXPECT_EQ(target.bKeepRatio, 1);
  SLWWarpGrid header;
  ASSERT_EQ(WarpGridHeaderFromCtrlData(&block, &header), 1);
  EXPECT_EQ(header.camModel.ICImgW, 640);
  EXPECT_EQ(header.bKeepRatio, 0) << "only the camera model";
  header.camModel.ICImgH = 480;
  ASSERT_EQ(WarpGridHeaderToCtrlData(&header, &block), 1);
  EXPECT_EQ(At<int32_t>(block, 140), 480);
  // Unlike the full export, this helper rewrites the control form alone and does not reset the
  // edit mode.
  EXPECT_EQ(At<int32_t>(block, 40), 6) << "the rest of the block stays";
  EXPECT_EQ(WarpGridHeaderToCtrlData(&header, nullptr), 0);
  EXPECT_EQ(WarpGridHeaderFromCtrlData(nullptr, &header), 0);
}

}  // namespace
}  // namespace lw
