/*
 * Exercises the display layout both through its members and through raw byte offsets in the block
 * it lends out. The offsets are written as plain numbers, so a shifted field shows up even if the
 * struct and its users still agree with each other. Displays come from one helper with a fixed
 * 1920 x 1080 rectangle at (1920, 100), and the expected coordinates follow from that and the
 * split counts. Each test makes its own layout, and lent views are detached before the layout goes
 * away.
 */
#include "core/api/displays/display_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace lw {
namespace {

int32_t WordAt(const uint8_t* bytes, size_t offset) {
  int32_t value;
  // Copying the bytes avoids reading an int32_t through a byte pointer, with its alignment and
  // aliasing rules.
  std::memcpy(&value, bytes + offset, sizeof(value));
  return value;
}

std::u16string TextAt(const uint8_t* bytes, size_t offset, size_t units) {
  std::u16string text(units, u'\0');
  std::memcpy(text.data(), bytes + offset, units * sizeof(char16_t));
  // When the field holds no zero, find gives npos and substr keeps all units, so a completely
  // filled field reads correctly.
  return text.substr(0, text.find(u'\0'));
}

// The layout is 40 KB: keep it off the test's stack.
std::unique_ptr<SLWDisplayLayout> NewLayout() {
  return std::make_unique<SLWDisplayLayout>();
}

// The split counts are in the stored form, cells minus one, so 0, 0 means a single region. The
// name is only a view: the caller's string must live until the display has been added.
IdentifiedDisplay Display(int32_t id, int32_t splitColumns, int32_t splitRows,
                          std::u16string_view name = u"\\\\.\\DISPLAY1") {
  IdentifiedDisplay d;
  d.idDisplay = id;
  d.x = 1920;
  d.y = 100;
  d.width = 1920;
  d.height = 1080;
  d.qSplitColumns = splitColumns;
  d.qSplitRows = splitRows;
  d.deviceName = name;
  return d;
}

TEST(DisplayLayout, InitClearsEverythingButTheRegionIndex) {
  auto layout = NewLayout();
  EXPECT_EQ(layout->header.qDisplays, 0);
  EXPECT_EQ(layout->header.fFilter, 0u);
  // Covers all 16 entries although qDisplays is 0, since AddIdentifiedDisplay and the block views
  // rely on cleared entries further on.
  for (const SLWDisplayLayoutEntry& entry : layout->entries) {
    EXPECT_EQ(entry.idDisplay, 0);
    EXPECT_EQ(entry.szHost[0], u'\0');
    for (const SLWDisplayLayoutCell& cell : entry.regions) {
      EXPECT_EQ(cell.iIndex, -1);
      EXPECT_EQ(cell.bUsed, 0);
      EXPECT_EQ(cell.bufferWords[0], 0u);
    }
  }
}

TEST(DisplayLayout, IdentifiedDisplayGetsItsGridRowByRow) {
  auto layout = NewLayout();
  // 2 horizontal and 1 vertical split: 3 columns, 2 rows, six regions.
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(7, 2, 1)), 1);
  ASSERT_EQ(layout->header.qDisplays, 1);
  const SLWDisplayLayoutEntry& e = layout->entries[0];
  EXPECT_EQ(e.idDisplay, 7);
  EXPECT_EQ(std::u16string(e.szHost), u"localhost");
  EXPECT_EQ(std::u16string(e.szDevice), u"\\\\.\\DISPLAY1");
  EXPECT_EQ(e.rcDisplay.left, 1920);
  EXPECT_EQ(e.rcDisplay.top, 100);
  // Right and bottom are position plus size: 1920 + 1920 and 100 + 1080.
  EXPECT_EQ(e.rcDisplay.right, 3840);
  EXPECT_EQ(e.rcDisplay.bottom, 1180);
  EXPECT_EQ(e.szWidth, 1920);
  EXPECT_EQ(e.szHeight, 1080);
  EXPECT_EQ(e.qColumns, 3);
  EXPECT_EQ(e.qRows, 2);
  for (int32_t k = 0; k < 6; ++k) {
    const SLWDisplayLayoutCell& cell = e.regions[k];
    EXPECT_EQ(cell.bUsed, 1) << k;
    EXPECT_EQ(cell.iColumn, k % 3) << k;
    EXPECT_EQ(cell.iRow, k / 3) << k;
    // Three columns of 1920 are 640 wide and two rows of 1080 are 540 high. For k = 5 that is
    // column 2, row 1, with left 3200 and top 640.
    EXPECT_EQ(cell.rcRegion.left, 1920 + (k % 3) * 640) << k;
    EXPECT_EQ(cell.rcRegion.right, cell.rcRegion.left + 640) << k;
    EXPECT_EQ(cell.rcRegion.top, 100 + (k / 3) * 540) << k;
    EXPECT_EQ(cell.rcRegion.bottom, cell.rcRegion.top + 540) << k;
    // A region in use still has index -1, because adding a display does not assign one.
    EXPECT_EQ(cell.iIndex, -1) << k;
  }
  // The first region past the six cells must still be in its cleared state.
  EXPECT_EQ(e.regions[6].bUsed, 0);
  EXPECT_EQ(e.regions[6].iIndex, -1);
}

TEST(DisplayLayout, KnownDisplayOnlyTakesTheNewDeviceName) {
  auto layout = NewLayout();
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(7, 0, 0)), 1);
  // Same id, but other splits, width and name; of these only the name may reach the entry.
  IdentifiedDisplay again = Display(7, 3, 3, u"\\\\.\\DISPLAY2");
  again.width = 800;
  ASSERT_EQ(layout->AddIdentifiedDisplay(again), 1);
  EXPECT_EQ(layout->header.qDisplays, 1);
  EXPECT_EQ(std::u16string(layout->entries[0].szDevice), u"\\\\.\\DISPLAY2");
  EXPECT_EQ(layout->entries[0].szWidth, 1920);
  EXPECT_EQ(layout->entries[0].qColumns, 1);
  EXPECT_EQ(layout->FindDisplay(7), &layout->entries[0]);
  EXPECT_EQ(layout->FindDisplay(8), nullptr);
}

TEST(DisplayLayout, RoomAndNameLimitsWriteNothing) {
  auto layout = NewLayout();
  // A name that fills the 260-unit field exactly fits; one more unit is refused.
  const std::u16string full(260, u'A'), tooLong(261, u'B');
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(1, 0, 0, full)), 1);
  // The length is given explicitly because a full field has no terminator; without it the string
  // would read on into the next member.
  EXPECT_EQ(std::u16string(layout->entries[0].szDevice, 260), full);
  // The id is known here, so the length test has to come before the rename; the next call takes
  // the path for a new id.
  EXPECT_EQ(layout->AddIdentifiedDisplay(Display(1, 0, 0, tooLong)), 0);
  EXPECT_EQ(std::u16string(layout->entries[0].szDevice, 260), full);
  EXPECT_EQ(layout->AddIdentifiedDisplay(Display(2, 0, 0, tooLong)), 0);
  EXPECT_EQ(layout->header.qDisplays, 1);
  // The slot that display 2 would have taken is untouched.
  EXPECT_EQ(layout->entries[1].idDisplay, 0);

  // Id 1 already holds one entry, so these fifteen fill the table and id 17 finds no room.
  for (int32_t id = 2; id <= 16; ++id)
    ASSERT_EQ(layout->AddIdentifiedDisplay(Display(id, 0, 0)), 1);
  EXPECT_EQ(layout->header.qDisplays, 16);
  EXPECT_EQ(layout->AddIdentifiedDisplay(Display(17, 0, 0)), 0);
  EXPECT_EQ(layout->header.qDisplays, 16);
}

TEST(DisplayLayout, OddGridsStayInsideTheRegions) {
  auto layout = NewLayout();
  // 5 x 4 cells: only the first 16 get a region; the grid itself is reported as it is.
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(1, 4, 3)), 1);
  const SLWDisplayLayoutEntry& e = layout->entries[0];
  EXPECT_EQ(e.qColumns, 5);
  EXPECT_EQ(e.qRows, 4);
  EXPECT_EQ(e.regions[15].bUsed, 1);
  // Region 15 is 3 x 5 + 0 with five columns: the first cell of the last row. The other four cells
  // of that row have no region.
  EXPECT_EQ(e.regions[15].iColumn, 0);
  EXPECT_EQ(e.regions[15].iRow, 3);
  EXPECT_EQ(layout->entries[1].regions[0].bUsed, 0);

  // A negative stored split count would divide by zero: it counts as one cell.
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(2, -1, -7)), 1);
  // The stored -1 and -7 become 0 and -6 cells, and both are raised to 1.
  EXPECT_EQ(layout->entries[1].qColumns, 1);
  EXPECT_EQ(layout->entries[1].qRows, 1);
  EXPECT_EQ(layout->entries[1].regions[0].rcRegion.right, 3840);
}

TEST(DisplayLayout, ViewCarriesTheStoredFormAndDetachLeavesTheLayout) {
  auto layout = NewLayout();
  // Two different values, so that swapped header offsets would be noticed.
  layout->header.fState = 0x10060;
  layout->header.fFilter = 0x20;
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(11, 0, 0)), 1);
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(12, 1, 0, u"\\\\.\\DISPLAY3")), 1);

  SLWUMA_GUICtrlData view;
  ASSERT_EQ(layout->AsCtrlData(&view), 1);
  EXPECT_EQ(view.type, 40);
  ASSERT_EQ(view.initSize, 60u);
  ASSERT_EQ(view.workSize, 2u * 2444u);
  EXPECT_TRUE(IsValidGUICtrlData(view));
  EXPECT_EQ(WordAt(view.initBuffer, 0), 2);
  EXPECT_EQ(WordAt(view.initBuffer, 8), 0x10060);
  EXPECT_EQ(WordAt(view.initBuffer, 12), 0x20);

  // Reading the second entry also checks the 2444-byte stride, which the first one could not show.
  const uint8_t* second = view.workBuffer + 2444;
  EXPECT_EQ(WordAt(second, 0), 12);
  EXPECT_EQ(WordAt(second, 8), 1920);   // rcDisplay.left
  EXPECT_EQ(WordAt(second, 20), 1180);  // rcDisplay.bottom
  EXPECT_EQ(WordAt(second, 64), 1920);  // width
  EXPECT_EQ(WordAt(second, 68), 1080);  // height
  EXPECT_EQ(TextAt(second, 92, 72), u"localhost");
  EXPECT_EQ(TextAt(second, 236, 260), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(WordAt(second, 1028), 2);  // columns
  EXPECT_EQ(WordAt(second, 1032), 1);  // rows
  // Regions start at 1036 and take 88 bytes each, so this is region 1. With two columns of 960 its
  // left edge is 1920 + 960 = 2880.
  const uint8_t* cell1 = second + 1036 + 88;
  EXPECT_EQ(WordAt(cell1, 0), 2880);  // left
  EXPECT_EQ(WordAt(cell1, 8), 3840);  // right
  EXPECT_EQ(WordAt(cell1, 32), 1);    // column
  EXPECT_EQ(WordAt(cell1, 36), 0);    // row
  EXPECT_EQ(WordAt(cell1, 60), 1);    // used
  EXPECT_EQ(WordAt(cell1, 64), -1);   // index
  EXPECT_EQ(WordAt(cell1, 68), 0);    // buffer words stay 0 in the stored form
  EXPECT_EQ(WordAt(cell1, 72), 0);

  // A second view of the same layout is allowed; a foreign block is not detached.
  EXPECT_EQ(layout->AsCtrlData(&view), 1);
  SLWUMA_GUICtrlData foreign;
  // This block has the same type and init size as a view of the layout, so only its buffer pointer
  // tells them apart.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&foreign, 40, nullptr, 0), 1);
  EXPECT_EQ(layout->DetachCtrlData(&foreign), 0);
  EXPECT_NE(foreign.initBuffer, nullptr);
  // Refused, because overwriting the pointer would lose the buffer the block owns. The unchanged
  // size shows that nothing was written.
  EXPECT_EQ(layout->AsCtrlData(&foreign), 0);
  EXPECT_EQ(foreign.initSize, 60u);
  FreeGUICtrlData(&foreign);

  // Must come before FreeGUICtrlData, which would otherwise be given pointers into the layout's
  // own memory.
  ASSERT_EQ(layout->DetachCtrlData(&view), 1);
  EXPECT_EQ(view.initBuffer, nullptr);
  EXPECT_EQ(view.workBuffer, nullptr);
  FreeGUICtrlData(&view);  // frees nothing of the layout
  EXPECT_EQ(layout->header.qDisplays, 2);
  EXPECT_EQ(layout->entries[1].idDisplay, 12);

  EXPECT_EQ(layout->AsCtrlData(nullptr), 0);
  EXPECT_EQ(layout->DetachCtrlData(nullptr), 0);
}

TEST(DisplayLayout, CopyIsADeepCopyOfTheView) {
  auto layout = NewLayout();
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(5, 1, 1)), 1);
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(layout->CopyToCtrlData(&block), 1);
  EXPECT_EQ(block.type, 40);
  ASSERT_EQ(block.workSize, 2444u);
  // A different address together with equal bytes shows that the copy has storage of its own.
  EXPECT_NE(block.workBuffer, reinterpret_cast<uint8_t*>(layout->entries));
  EXPECT_EQ(std::memcmp(block.initBuffer, &layout->header, 60), 0);
  EXPECT_EQ(std::memcmp(block.workBuffer, &layout->entries[0], 2444), 0);

  // The copy survives the layout's release.
  layout->Free();
  EXPECT_EQ(WordAt(block.workBuffer, 0), 5);
  // Region 3 is the last cell of the 2 x 2 grid, and 60 is the offset of bUsed within it.
  EXPECT_EQ(WordAt(block.workBuffer, 1036 + 3 * 88 + 60), 1);
  FreeGUICtrlData(&block);
  EXPECT_EQ(layout->CopyToCtrlData(nullptr), 0);
}

TEST(DisplayLayout, BadCountsAreNeverHandedOut) {
  auto layout = NewLayout();
  SLWUMA_GUICtrlData view;
  // The nearest values on either side of the allowed 0 to 16.
  for (int32_t count : {-1, 17}) {
    layout->header.qDisplays = count;
    EXPECT_EQ(layout->AsCtrlData(&view), 0) << count;
    // Still 0, so the refused call did not touch the view.
    EXPECT_EQ(view.type, 0);
    EXPECT_EQ(layout->CopyToCtrlData(&view), 0) << count;
    // The lookup clamps the count and finds no id 1; the range check then refuses before the count
    // is used as an index.
    EXPECT_EQ(layout->AddIdentifiedDisplay(Display(1, 0, 0)), 0) << count;
  }
  layout->header.qDisplays = 0;
  ASSERT_EQ(layout->AsCtrlData(&view), 1);
  // Zero displays is a valid layout: the block carries the header and no work buffer.
  EXPECT_EQ(view.workSize, 0u);
  EXPECT_EQ(view.workBuffer, nullptr);
  EXPECT_EQ(layout->DetachCtrlData(&view), 1);
}

TEST(DisplayLayout, FreeReleasesRegionBuffersAndClearsRegionsAndHeader) {
  auto layout = NewLayout();
  ASSERT_EQ(layout->AddIdentifiedDisplay(Display(3, 1, 0)), 1);
  layout->regionBuffers[0][1][0] = AllocCtrlDataBuffer(32);
  // The very last slot, far beyond the one counted display, proves that Free walks the whole
  // table.
  layout->regionBuffers[15][15][1] = AllocCtrlDataBuffer(8);
  layout->Free();
  EXPECT_EQ(layout->regionBuffers[0][1][0], nullptr);
  EXPECT_EQ(layout->regionBuffers[15][15][1], nullptr);
  EXPECT_EQ(layout->header.qDisplays, 0);
  EXPECT_EQ(layout->entries[0].regions[1].bUsed, 0);
  EXPECT_EQ(layout->entries[0].regions[1].iIndex, -1);
  // Free leaves the entry's own fields; Init clears them.
  EXPECT_EQ(layout->entries[0].idDisplay, 3);
  // Attached to an entry that was never added; Init has to release it as well.
  layout->regionBuffers[2][0][0] = AllocCtrlDataBuffer(4);
  layout->Init();
  EXPECT_EQ(layout->regionBuffers[2][0][0], nullptr);
  EXPECT_EQ(layout->entries[0].idDisplay, 0);
}

}  // namespace
}  // namespace lw
