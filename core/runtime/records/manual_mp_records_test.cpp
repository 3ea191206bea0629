// The manual multi-projector preset: resets, and copies that take the entries first.
#include "core/runtime/records/manual_mp_records.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(ManualMPPresetTest, ResetsKeepOrFreeTheEntries) {
  SLWManualMPPreset preset;
  EXPECT_EQ(preset.headerSize, 1604);
  EXPECT_FLOAT_EQ(preset.contentRatio, 16.0f / 9.0f);
  EXPECT_EQ(preset.gridRows, 2);
  preset.margins[0] = 5.0f;
  ASSERT_NE(preset.entries.AddNew(), nullptr);
  preset.ResetHeader();
  EXPECT_EQ(preset.margins[0], 100.0f);
  EXPECT_EQ(preset.entries.count, 1);

  preset.gridColumns = 7;
  ASSERT_EQ(SLWManualMPPreset::Assign(nullptr, &preset), 1);
  EXPECT_EQ(preset.gridColumns, 2);
  EXPECT_EQ(preset.entries.count, 0);
  EXPECT_NE(preset.entries.data, nullptr) << "a null source keeps the storage";
  preset.Clear();
  EXPECT_EQ(preset.entries.data, nullptr);
}

TEST(ManualMPPresetTest, CopiesTakeTheEntriesFirst) {
  SLWManualMPPreset source;
  source.gridColumns = 4;
  ASSERT_NE(source.entries.AddNew(), nullptr);
  SLWManualMPPreset copy;
  ASSERT_EQ(SLWManualMPPreset::AssignFrom(&source, &copy), 1);
  EXPECT_EQ(copy.gridColumns, 4);
  EXPECT_EQ(copy.entries.count, 1);
  EXPECT_EQ(SLWManualMPPreset::AssignFrom(nullptr, &copy), 0);

  // Entries that cannot be copied leave the header as it was.
  source.gridColumns = 9;
  source.entries.elementSize = 4;
  EXPECT_EQ(SLWManualMPPreset::Assign(&source, &copy), 0);
  EXPECT_EQ(copy.gridColumns, 4);
  source.entries.elementSize = static_cast<int32_t>(sizeof(SLWManualMPEntry));
}

}  // namespace
}  // namespace lw
