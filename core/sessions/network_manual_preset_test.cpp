/*
 * Lays out small presets with LayoutManualPreset and compares the normalised areas it returns with
 * positions worked out in pixels. MakePreset fills the input with display sizes and an
 * arrangement; some tests then change single words or grid fields before the call. The input stays
 * separate from the output, which receives the laid-out copy. A row, a grid, a column without
 * margins and the refused inputs are covered in turn.
 */
#include "core/sessions/network_manual_preset.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/records/manual_compound.h"

namespace LWRunTimeEnvironement {
namespace {

// A preset of displays of the given sizes, in that arrangement.
void MakePreset(lw::SLWManualMPPreset* preset, int32_t arrangement,
                const std::vector<std::pair<float, float>>& sizes) {
  preset->Reset();
  preset->bValid = 1;
  PresetSecondMode(*preset) = arrangement;
  for (const auto& [w, h] : sizes) {
    lw::SLWManualMPEntry entry;
    // The last two area values carry the display's size into the layout, which replaces them with
    // the normalised size on the canvas.
    entry.area[2] = w;
    entry.area[3] = h;
    // A fatal assertion leaves only this helper, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_EQ(preset->entries.PushBack(entry), 1);
  }
}

TEST(LayoutManualPreset, ATwoDisplayRowGetsItsCanvasAtTheContentRatioAndLimited) {
  lw::SLWManualMPPreset in, out;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetRow, {{1920, 1080}, {1920, 1080}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  EXPECT_EQ(err, 0);
  // Extent 4040 x 1280, canvas 4040 x 2272.5 at 16:9, limited to 3072 x 1728.
  EXPECT_EQ(PresetCanvasWidth(out), 3072);
  EXPECT_EQ(PresetCanvasHeight(out), 1728);
  ASSERT_EQ(out.entries.count, 2);
  const float canvasH = 4040.0f / (16.0f / 9.0f);
  // The margin is 100 on each side and the displays touch: the second starts at 100 + 1920 = 2020,
  // and 2020 + 1920 + 100 gives the extent of 4040. The areas are fractions of the canvas before
  // the limit, which keeps its ratio.
  EXPECT_FLOAT_EQ(out.entries.data[0].area[0], 100.0f / 4040.0f);
  EXPECT_FLOAT_EQ(out.entries.data[1].area[0], 2020.0f / 4040.0f);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[1], ((canvasH - 1280.0f) / 2.0f + 100.0f) / canvasH);
  EXPECT_FLOAT_EQ(out.entries.data[1].area[1], out.entries.data[0].area[1]);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[2], 1920.0f / 4040.0f);
  EXPECT_FLOAT_EQ(out.entries.data[0].area[3], 1080.0f / canvasH);
  // The used area: the extent narrowed to 4:3 (1706.67 x 1280), centred.
  const float usedW = 1280.0f * 4.0f / 3.0f;
  // Of the width 1706.67 is used, starting at (4040 - 1706.67) / 2 = 1166.67.
  EXPECT_FLOAT_EQ(out.entry.area[2], usedW / 4040.0f);
  EXPECT_FLOAT_EQ(out.entry.area[0], (4040.0f - usedW) / 2.0f / 4040.0f);
  EXPECT_FLOAT_EQ(out.entry.area[3], 1280.0f / canvasH);
}

TEST(LayoutManualPreset, AGridKeepsRowsTimesColumnsAndStacksItsRows) {
  lw::SLWManualMPPreset in, out;
  // The grid fields stay as Reset leaves them; the expected count rests on these being 2 x 2.
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetGrid, {{800, 600}, {800, 400}, {800, 600},
                                                        {800, 600}, {800, 600}}));
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  ASSERT_EQ(out.entries.count, 4) << "a 2 x 2 grid of five entries keeps four";
  // The second row starts below the first row's tallest entry.
  const float canvasH = static_cast<float>(PresetCanvasHeight(out));
  EXPECT_GT(canvasH, 0.0f);
  // Entries 0 and 1 form the first row, so its height is 600 and not the 400 of entry 1; entry 2
  // begins the second row.
  const float rowStep = out.entries.data[2].area[1] - out.entries.data[0].area[1];
  EXPECT_NEAR(rowStep, out.entries.data[0].area[3], 1e-6);
  EXPECT_FLOAT_EQ(out.entries.data[2].area[0], out.entries.data[0].area[0]);
  EXPECT_FLOAT_EQ(out.entries.data[1].area[1], out.entries.data[0].area[1]);
}

TEST(LayoutManualPreset, WithoutMarginsTheDisplaysOverlapByOneGap) {
  lw::SLWManualMPPreset in, out;
  ASSERT_NO_FATAL_FAILURE(MakePreset(&in, kPresetColumn, {{1000, 500}, {1000, 500}, {1000, 500}}));
  in.iWords[0] = 1;  // no margins
  int err = -1;
  ASSERT_EQ(LayoutManualPreset(&out, &in, &err), 1);
  // Canvas = extent 1000 x 1500 (its own ratio), gap 100 of 1500 in y.
  EXPECT_EQ(PresetCanvasWidth(out), 1000);
  EXPECT_EQ(PresetCanvasHeight(out), 1500);
  const float gap = 100.0f / 1500.0f;
  const lw::SLWManualMPEntry* e = out.entries.data;
  EXPECT_FLOAT_EQ(e[0].area[1], 0.0f);
  EXPECT_FLOAT_EQ(e[0].area[3], 1.0f / 3.0f + gap / 2.0f) << "the first grows at its end only";
  // An inner edge moves out by half the gap: entry 1 spans 450 to 1050 instead of 500 to 1000, so
  // it starts at 0.3 with a height of 0.4, while entry 0 ends at 550.
  EXPECT_FLOAT_EQ(e[1].area[1], 1.0f / 3.0f - gap / 2.0f);
  EXPECT_FLOAT_EQ(e[1].area[3], 1.0f / 3.0f + gap);
  EXPECT_FLOAT_EQ(e[2].area[1] + e[2].area[3], 1.0f) << "the last grows at its start only";
  EXPECT_NEAR(e[0].area[1] + e[0].area[3] - e[1].area[1], gap, 1e-6) << "neighbours overlap";
  EXPECT_FLOAT_EQ(e[0].area[0], 0.0f);
  EXPECT_FLOAT_EQ(e[0].area[2], 1.0f);
}

TEST(LayoutManualPreset, WhatCannotBeLaidOutIsRefused) {
  struct Case {
    const char* name;
    int32_t arrangement;
    int32_t rows, perRow;
    std::vector<std::pair<float, float>> sizes;
    int error;
  };
  const Case cases[] = {
      {"compounds chosen per core", kPresetPerCore, 2, 2, {{100, 100}}, 13},
      {"an unknown arrangement", 7, 2, 2, {{100, 100}}, 13},
      {"a grid without columns", kPresetGrid, 2, 0, {{100, 100}}, 13},
      {"no entries", kPresetRow, 2, 2, {}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lw::SLWManualMPPreset in, out;
    ASSERT_NO_FATAL_FAILURE(MakePreset(&in, c.arrangement, c.sizes));
    // gridColumns holds the number of rows and gridRows the entries per row, so the 0 of the grid
    // case goes into gridRows.
    in.gridColumns = c.rows;
    in.gridRows = c.perRow;
    int err = -1;
    EXPECT_EQ(LayoutManualPreset(&out, &in, &err), 0);
    EXPECT_EQ(err, c.error);
  }
  lw::SLWManualMPPreset out;
  int err = -1;
  EXPECT_EQ(LayoutManualPreset(&out, nullptr, &err), 0);
  EXPECT_EQ(err, 5);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
