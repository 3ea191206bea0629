/*
 * Checks how a display's list marks are cleared and how its coverage block is copied, first into a
 * display and then into a warp file header. SampleCoverage supplies a block of distinct values, so
 * a shifted or shortened copy shows up. The header test surrounds the block with a known byte
 * pattern to catch writes outside it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/export/writers/warp_blend_header.h"
#include "core/imaging/records/export_calib.h"

namespace lw {
namespace {

SLWMapCoverage SampleCoverage(int32_t valid) {
  SLWMapCoverage c{};
  c.bValid = valid;
  float* values = &c.firstColumn;
  // Writes the eleven floats that start at firstColumn as one array, 0.25 up to 2.75; they have to
  // lie next to each other for this.
  for (int i = 0; i < 11; ++i) values[i] = 0.25f * static_cast<float>(i + 1);
  c.reserved = 0;
  c.subRect[0] = 0x1122334455667788ull;
  c.subRect[1] = 0x99AABBCCDDEEFF00ull;
  return c;
}

TEST(ExportDisplayMarks, ClearsTheMarksOfACopyButNotOfAListedDisplay) {
  SLWExportCalib calib;
  auto* listed = new SLWExportDisplay();
  auto* after = new SLWExportDisplay();
  ASSERT_EQ(AddExportDisplay(listed, &calib), 1);
  ASSERT_EQ(AddExportDisplay(after, &calib), 1);

  EXPECT_EQ(ClearExportDisplayMarks(listed), 0) << "would cut the list";
  EXPECT_EQ(listed->owner, &calib);
  EXPECT_EQ(listed->next, after);
  EXPECT_EQ(calib.displays.count, 2);

  // A copy of the listed display's header carries its marks without being in the list.
  SLWExportDisplay copy;
  // Copying the three marks by hand gives a display that looks listed although no neighbour points
  // to it.
  copy.owner = listed->owner;
  copy.next = listed->next;
  copy.previous = listed->previous;
  copy.coverage.bValid = 1;
  EXPECT_EQ(ClearExportDisplayMarks(&copy), 1);
  EXPECT_EQ(copy.owner, nullptr);
  EXPECT_EQ(copy.next, nullptr);
  EXPECT_EQ(copy.previous, nullptr);
  EXPECT_EQ(copy.coverage.bValid, 1) << "only the three marks";
  EXPECT_EQ(ClearExportDisplayMarks(nullptr), 0);
  // With its marks cleared, the copy can be added like a new display.
  EXPECT_EQ(AddExportDisplay(&copy, &calib), 1);
  EXPECT_EQ(calib.displays.count, 3);
  // The copy lives on the stack and is destroyed before calib, so it must leave the list first.
  ASSERT_EQ(RemoveExportDisplay(&copy, &calib), 1);
}

TEST(ExportDisplayMarks, CopyViewBlockTakesAllSixtyEightBytes) {
  SLWExportDisplay display;
  const SLWMapCoverage source = SampleCoverage(1);
  EXPECT_EQ(CopyViewBlock(&display, &source), 1);
  EXPECT_EQ(std::memcmp(&display.coverage, &source, sizeof source), 0);
  EXPECT_EQ(display.headerSize, kExportDisplayHeaderBytes);
  EXPECT_EQ(CopyViewBlock(nullptr, &source), 0);
  EXPECT_EQ(CopyViewBlock(&display, nullptr), 0);
  const uint64_t kept = display.coverage.subRect[1];  // a packed member: compared by value
  EXPECT_EQ(kept, 0x99AABBCCDDEEFF00ull) << "the null calls changed nothing";
}

TEST(ExportDisplayMarks, ViewBlockToWarpHeaderWritesOrZeroesOnlyItsBlock) {
  auto header = std::make_unique<SLWWarpBlockHeader>();
  std::memset(header.get(), 0xAB, sizeof *header);
  const SLWMapCoverage valid = SampleCoverage(1);
  ViewBlockToWarpHeader(header.get(), &valid);
  const auto* bytes = reinterpret_cast<const uint8_t*>(header.get());
  // The block goes in without its leading 4-byte bValid: 64 bytes from 4484, ending before 4548.
  EXPECT_EQ(std::memcmp(bytes + 4484, reinterpret_cast<const uint8_t*>(&valid) + 4, 64), 0);
  float first;
  std::memcpy(&first, bytes + 4484, sizeof first);
  EXPECT_EQ(first, 0.25f);
  EXPECT_EQ(bytes[4483], 0xAB) << "the time stamp before the block is kept";
  EXPECT_EQ(bytes[4548], 0xAB) << "the compound name after it is kept";

  const SLWMapCoverage invalid = SampleCoverage(0);
  // An invalid block and a null one must have the same effect, zeros over the whole block.
  for (const SLWMapCoverage* c : {&invalid, static_cast<const SLWMapCoverage*>(nullptr)}) {
    std::memset(header.get(), 0xAB, sizeof *header);
    ViewBlockToWarpHeader(header.get(), c);
    for (size_t k = 4484; k < 4548; ++k) ASSERT_EQ(bytes[k], 0) << k;
    EXPECT_EQ(bytes[4483], 0xAB);
    EXPECT_EQ(bytes[4548], 0xAB);
  }
  // Nothing is compared here; the call only has to return with a null header.
  ViewBlockToWarpHeader(nullptr, &valid);
}

}  // namespace
}  // namespace lw
