/*
 * Checks the display table reader against tables built byte by byte in memory. A small fixture
 * lays out the rows and writes words and texts at raw offsets, so the tests pin down the stored
 * layout and not just the struct. They cover reading an entry, limiting its reference count and
 * refusing tables whose format or size does not fit.
 */
#include "core/imaging/records/display_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A table of `rows` rows as a super compound stores it, `planeBytes` long (0: rows x 596).
struct Table {
  SLWImage image;
  // A planeBytes smaller than rows * 596 gives a table that announces more rows than its plane
  // holds.
  explicit Table(int32_t rows, size_t planeBytes = 0) {
    image.desc.tImage = LW_PF_RECORD596;
    image.desc.Width = 1;
    image.desc.Height = rows;
    auto* plane = new SLWImageBuffer();
    const size_t size = planeBytes != 0 ? planeBytes : static_cast<size_t>(rows) * 596;
    EXPECT_EQ(SLWImageBuffer::Alloc(plane, size, 1, 1), 1);
    // Zeroing makes an unwritten row read as not in use and ends the texts, which are copied
    // without a terminator.
    std::memset(plane->data, 0, size);
    image.planes.PushBack(plane);
  }
  uint8_t* Row(int32_t i) { return image.planes.data[0]->data + static_cast<size_t>(i) * 596; }
  void Word(int32_t row, size_t at, int32_t value) { std::memcpy(Row(row) + at, &value, 4); }
  void Text(int32_t row, size_t at, const char* text) {
    std::memcpy(Row(row) + at, text, std::strlen(text));
  }
};

TEST(DisplayTable, AnEntryReadsItsRowsSetCoreAndCompoundReferences) {
  Table t(2);
  // Offsets count from the start of the row, whose first 4 bytes are the reserved word: the path
  // at 4, the core at 4 + 260 = 264, the count at 264 + 72 = 336.
  t.Text(1, 4, "/sets/b.lws");
  t.Text(1, 264, "core-b");
  t.Word(1, 336, 2);
  // Each reference takes 8 bytes from 340 on, so the second pair starts at 348.
  t.Word(1, 340, 7);
  t.Word(1, 344, -1);
  t.Word(1, 348, 9);
  t.Word(1, 352, -1);
  SLWDisplayTableEntry entry{};
  ASSERT_EQ(ReadDisplayTableEntry(&t.image, 1, &entry), 1);
  EXPECT_EQ(std::string(entry.szCalibSet), "/sets/b.lws");
  EXPECT_EQ(std::string(entry.szCore), "core-b");
  ASSERT_EQ(DisplayTableReferenceCount(entry), 2);
  EXPECT_EQ(entry.references[0][0], 7);
  EXPECT_EQ(entry.references[1][0], 9);
  ASSERT_EQ(ReadDisplayTableEntry(&t.image, 0, &entry), 1);
  EXPECT_EQ(DisplayTableReferenceCount(entry), 0) << "a row not in use";
}

// A stored count beyond the row's room, or below zero, names only references the row holds.
TEST(DisplayTable, AReferenceCountIsKeptToTheRowsRoom) {
  const struct {
    int32_t stored, taken;
  } cases[] = {{1, 1}, {32, 32}, {33, 32}, {0x7fffffff, 32}, {-5, 0}};
  // The entry is filled directly because the limit depends on bUsed alone: 33 becomes 32 and -5
  // becomes 0.
  for (const auto& c : cases) {
    SLWDisplayTableEntry entry{};
    entry.bUsed = c.stored;
    EXPECT_EQ(DisplayTableReferenceCount(entry), c.taken) << c.stored;
  }
}

TEST(DisplayTable, ATableWhoseSizesDoNotHoldItsRowsReadsNothing) {
  // Three rows need 1788 bytes but the plane has 1192. The whole table is refused, even row 0,
  // which would fit.
  Table shortPlane(3, 2 * 596);
  SLWDisplayTableEntry entry{};
  EXPECT_EQ(DisplayTableEntryCount(&shortPlane.image), -1);
  EXPECT_EQ(ReadDisplayTableEntry(&shortPlane.image, 0, &entry), 0);
  Table wrongKind(1);
  wrongKind.image.desc.tImage = LW_PF_RECORD596 + 1;
  EXPECT_EQ(ReadDisplayTableEntry(&wrongKind.image, 0, &entry), 0);
  Table one(1);
  // The index equal to the row count is the first one out of range.
  EXPECT_EQ(ReadDisplayTableEntry(&one.image, 1, &entry), 0);
  EXPECT_EQ(ReadDisplayTableEntry(&one.image, -1, &entry), 0);
  EXPECT_EQ(ReadDisplayTableEntry(nullptr, 0, &entry), 0);
}

}  // namespace
}  // namespace lw
