/*
 * Checks the byte forms against the records they come from, and the return codes for unusable
 * arguments and failed writes. Sample builders fill records with recognisable values, then the
 * output is compared by fixed offsets written as plain numbers, so a change of layout shows up
 * here. Lambdas adapt the writers to the shared buffer and stream helpers.
 */
#include "core/runtime/records/calib_part_forms.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime/files/transfer_io_test_support.h"

namespace lw {
namespace {

using transfer_testing::Bytes;
using transfer_testing::ExpectWriterStopsAtEveryEnd;
using transfer_testing::MemoryBytes;
using transfer_testing::StreamBytes;

SLWRoundCaveGeometry SampleGeometry() {
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  record.geometry.TrackerPort = -7;
  record.geometry.ProjectorZ = 0.125f;
  return record.geometry;
}

TEST(GeometryBlockForms, MemoryAndFileFormsAreTheStoredBytes) {
  const SLWRoundCaveGeometry block = SampleGeometry();
  ASSERT_EQ(GeometryBlockSize(), 56u);
  const Bytes form = MemoryBytes(GeometryBlockSize(), [&](uint8_t** c, const uint8_t* e) {
    return GeometryBlockToMemory(c, e, &block);
  });
  ASSERT_EQ(std::memcmp(form.data(), &block, 56), 0);
  EXPECT_EQ(StreamBytes([&](FILE* f) { return GeometryBlockToFile(f, &block); }), form);

  // Two blocks one after the other through the advancing cursor.
  Bytes two(112);
  // The second call starts where the first left the cursor, at byte 56, and ends exactly at the
  // buffer's end, so a block that just fits must be accepted.
  uint8_t* cursor = two.data();
  ASSERT_EQ(GeometryBlockToMemory(&cursor, two.data() + two.size(), &block), 1);
  ASSERT_EQ(GeometryBlockToMemory(&cursor, two.data() + two.size(), &block), 1);
  EXPECT_EQ(cursor, two.data() + 112);
  EXPECT_EQ(std::memcmp(two.data() + 56, &block, 56), 0);

  ExpectWriterStopsAtEveryEnd(
      56, [&](uint8_t** c, const uint8_t* e) { return GeometryBlockToMemory(c, e, &block); });
}

TEST(GeometryBlockForms, BadArguments) {
  const SLWRoundCaveGeometry block = SampleGeometry();
  Bytes buffer(64);
  uint8_t* cursor = buffer.data();
  // A valid cursor pointer holding a null position is a separate case from a null cursor pointer.
  uint8_t* none = nullptr;
  const uint8_t* end = buffer.data() + buffer.size();
  EXPECT_EQ(GeometryBlockToMemory(nullptr, end, &block), 0);
  EXPECT_EQ(GeometryBlockToMemory(&none, end, &block), 0);
  EXPECT_EQ(GeometryBlockToMemory(&cursor, nullptr, &block), 0);
  EXPECT_EQ(GeometryBlockToMemory(&cursor, end, nullptr), 0);
  // With no room at all the answer is 0, not -1; -1 is for an item that starts inside the buffer
  // but does not fit.
  EXPECT_EQ(GeometryBlockToMemory(&cursor, buffer.data(), &block), 0) << "cursor at the end";
  // None of the refused calls may have moved the position.
  EXPECT_EQ(cursor, buffer.data());
  EXPECT_EQ(GeometryBlockToFile(nullptr, &block), 0);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(GeometryBlockToFile(file, nullptr), 0);
  std::fclose(file);
  // A stream that cannot take the bytes.
  FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  // The stream exists, so the argument check passes and the failure comes from the write itself:
  // -1 instead of 0.
  EXPECT_EQ(GeometryBlockToFile(readOnly, &block), -1);
  std::fclose(readOnly);
}

TEST(GeometryBlockForms, CopyAndClearKeepTheHolderWords) {
  // A record holding the block stores its size word and two words after it.
  struct Holder {
    // The words behind the block act as a guard: a clear that ran too far would turn the size word
    // from 56 into 0.
    SLWRoundCaveGeometry block;
    int32_t size = 56;
    int32_t words[2] = {0, 0};
  };
  Holder holder;
  const SLWRoundCaveGeometry source = SampleGeometry();
  ASSERT_EQ(CopyGeometryBlock(&holder.block, &source), 1);
  EXPECT_EQ(std::memcmp(&holder.block, &source, 56), 0);
  EXPECT_EQ(CopyGeometryBlock(nullptr, &source), 0);
  EXPECT_EQ(CopyGeometryBlock(&holder.block, nullptr), 0);
  ClearGeometryBlock(&holder.block);
  const Bytes zeros(56, 0);
  EXPECT_EQ(std::memcmp(&holder.block, zeros.data(), 56), 0);
  EXPECT_EQ(holder.size, 56);
  EXPECT_EQ(holder.words[0], 0);
  EXPECT_EQ(holder.words[1], 0);
  ClearGeometryBlock(nullptr);
}

// Gives each entry values that depend on its index, so swapped or repeated entries would be
// noticed. The assertion only leaves this helper, not the calling test.
void AddEntries(SLWManualMPPreset* preset, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    SLWManualMPEntry* entry = preset->entries.AddNew();
    ASSERT_NE(entry, nullptr);
    entry->iIndex = i;
    entry->area[2] = 0.5f * i;
    entry->device.resID = 10 + i;
    entry->szName[0] = static_cast<char>('a' + i);
    entry->iIndex2 = -2 - i;
  }
}

TEST(ManualMPSetForms, LayoutOfHeaderCountAndEntries) {
  SLWManualMPPreset preset;
  preset.bValid = 1;
  preset.gridColumns = 5;
  preset.entry.iIndex = 3;
  preset.entry.szName[0] = 'h';
  AddEntries(&preset, 3);
  ASSERT_EQ(ManualMPSetSize(&preset), 1608u + 3 * 1548);
  const Bytes form = MemoryBytes(ManualMPSetSize(&preset), [&](uint8_t** c, const uint8_t* e) {
    return ManualMPSetToMemory(c, e, &preset);
  });
  // The preset's own first 1604 bytes are the expected header, including the embedded entry set
  // above.
  EXPECT_EQ(std::memcmp(form.data(), &preset, 1604), 0);
  int32_t count = 0;
  std::memcpy(&count, form.data() + 1604, 4);
  EXPECT_EQ(count, 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::memcmp(form.data() + 1608 + 1548 * i, &preset.entries.data[i], 1548), 0)
        << "entry " << i;
  }
  int32_t iIndex2 = 0;
  // The last word of the last entry: 1608 + 3096 + 1544 = 6248, four bytes before the end of the
  // 6252-byte form. AddEntries stored -2 - 2 = -4 there.
  std::memcpy(&iIndex2, form.data() + 1608 + 1548 * 2 + 1544, 4);
  EXPECT_EQ(iIndex2, -4);

  ExpectWriterStopsAtEveryEnd(form.size(), [&](uint8_t** c, const uint8_t* e) {
    return ManualMPSetToMemory(c, e, &preset);
  });
}

TEST(ManualMPSetForms, EmptySetAndBadArguments) {
  SLWManualMPPreset preset;
  ASSERT_EQ(ManualMPSetSize(&preset), 1608u);
  const Bytes form = MemoryBytes(
      1608, [&](uint8_t** c, const uint8_t* e) { return ManualMPSetToMemory(c, e, &preset); });
  // Starts at -1 so that the 0 checked below must come from the form.
  int32_t count = -1;
  std::memcpy(&count, form.data() + 1604, 4);
  EXPECT_EQ(count, 0);
  // A count word that went negative writes no entries and counts as none.
  preset.entries.count = -3;
  EXPECT_EQ(ManualMPSetSize(&preset), 1608u);
  // The count is put back to match the empty array before the preset is used again and destroyed.
  preset.entries.count = 0;

  EXPECT_EQ(ManualMPSetSize(nullptr), 0u);
  Bytes buffer(2000);
  uint8_t* cursor = buffer.data();
  EXPECT_EQ(ManualMPSetToMemory(&cursor, buffer.data() + buffer.size(), nullptr), 0);
  EXPECT_EQ(ManualMPSetToMemory(nullptr, buffer.data() + buffer.size(), &preset), 0);
  EXPECT_EQ(ManualMPSetToMemory(&cursor, nullptr, &preset), 0);
  EXPECT_EQ(cursor, buffer.data());
}

}  // namespace
}  // namespace lw
