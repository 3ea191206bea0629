// The display-mode helpers: presets, the inclusive bounding box and placement relative to it,
// the mode choice, and the type-13 block in both directions (with blocks that are too short,
// counts that are negative or huge, and texts without terminator).
#include "core/runtime/display/display_mode_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace lw {
namespace {

SLWDisplayModeEntry Entry(int32_t x, int32_t y, uint32_t w, uint32_t h, bool attached, bool primary,
                          const char* name) {
  SLWDisplayModeEntry e;
  InitDisplayModeEntry(e);
  e.bPresent = attached ? 1 : 0;
  e.bFlag = primary ? 1 : 0;
  e.mode.dmFields = kModePosition | kModeWidth | kModeHeight;
  e.mode.dmPositionX = x;
  e.mode.dmPositionY = y;
  e.mode.dmPelsWidth = w;
  e.mode.dmPelsHeight = h;
  e.mode.dmBitsPerPel = 32;
  e.mode.dmDisplayFrequency = 60;
  std::strncpy(e.szName, name, sizeof(e.szName) - 1);
  return e;
}

// Primary 1920 x 1200 at 0, 0; a second right of it at 1920, 0 (1280 x 1024); a third below-left
// at -1280, 1200; a detached one far away (not counted).
void ThreeDisplays(SLWDisplayModeList& list) {
  list.vEntries.PushBack(Entry(1920, 0, 1280, 1024, true, false, "\\\\.\\DISPLAY2"));
  list.vEntries.PushBack(Entry(0, 0, 1920, 1200, true, true, "\\\\.\\DISPLAY1"));
  list.vEntries.PushBack(Entry(-1280, 1200, 1280, 720, true, false, "\\\\.\\DISPLAY3"));
  list.vEntries.PushBack(Entry(9000, 9000, 800, 600, false, false, "\\\\.\\DISPLAY4"));
  list.header[kListAttached] = 3;
  ComputeDisplayListBounds(&list);
}

TEST(DisplayModeItems, PresetsByIdAndSize) {
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(ResolutionPresetSize(1, &w, &h));
  EXPECT_EQ(w, 720u);
  EXPECT_EQ(h, 480u);
  ASSERT_TRUE(ResolutionPresetSize(22, &w, &h));
  EXPECT_EQ(w, 2560u);
  EXPECT_EQ(h, 2048u);
  for (int32_t id : {0, -1, 23, std::numeric_limits<int32_t>::max()}) {
    EXPECT_FALSE(ResolutionPresetSize(id, &w, &h)) << id;
  }
  EXPECT_EQ(ResolutionPresetId(1920, 1080), 18);
  EXPECT_EQ(ResolutionPresetId(1280, 720), 6);
  EXPECT_EQ(ResolutionPresetId(1921, 1080), 0);

  SLWOSDisplayMode mode{};
  mode.dmFields = kModeWidth | kModeHeight | kModePosition;
  EXPECT_FALSE(SetResolutionPreset(&mode, 99));
  EXPECT_EQ(mode.dmFields, kModePosition);
  EXPECT_TRUE(SetResolutionPreset(&mode, 5));
  EXPECT_EQ(mode.dmPelsWidth, 1024u);
  EXPECT_EQ(mode.dmFields, kModePosition | kModeWidth | kModeHeight);
}

TEST(DisplayModeItems, BoundingBoxIsInclusiveAndStartsAtThePrimary) {
  SLWDisplayModeList list;
  ThreeDisplays(list);
  EXPECT_EQ(list.header[kListLeft], -1280);
  EXPECT_EQ(list.header[kListTop], 0);
  EXPECT_EQ(list.header[kListRight], 3199);
  EXPECT_EQ(list.header[kListBottom], 1919);
  EXPECT_EQ(list.header[kListLeftEntry], 2);
  EXPECT_EQ(list.header[kListTopEntry], 1);
  EXPECT_EQ(list.header[kListRightEntry], 0);
  EXPECT_EQ(list.header[kListBottomEntry], 2);

  // Without an attached primary with a size the box words are 0.
  list.vEntries.data[1].bFlag = 0;
  ComputeDisplayListBounds(&list);
  for (int w = kListLeft; w <= kListBottomEntry; ++w) EXPECT_EQ(list.header[w], 0) << w;
}

TEST(DisplayModeItems, PlacementRelativeToTheBox) {
  SLWDisplayModeList list;
  ThreeDisplays(list);
  struct Case {
    int32_t code;
    int32_t self;
    bool placed;
    int32_t x, y;
  };
  const Case cases[] = {
      {1, 3, true, -1280 - 800, 1200},  // left: y of the leftmost entry
      {2, 3, true, 3200, 0},            // right: y of the rightmost entry
      {3, 3, true, 0, -600},            // above: x of the topmost entry
      {4, 3, true, -1280, 1920},        // below: x of the bottommost entry
      {2, 0, false, 0, 0},              // the rightmost entry itself
      {0, 3, false, 0, 0},
      {5, 3, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SLWOSDisplayMode mode{};
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    mode.dmFields = kModePosition;
    const bool placed = PlaceRelativeToBounds(list, c.self, c.code, &mode);
    EXPECT_EQ(placed, c.placed);
    if (c.placed) {
      EXPECT_EQ(mode.dmPositionX, c.x);
      EXPECT_EQ(mode.dmPositionY, c.y);
      EXPECT_NE(mode.dmFields & kModePosition, 0u);
    } else if (c.code >= 1 && c.code <= 4) {
      EXPECT_EQ(mode.dmFields & kModePosition, 0u);
    }
  }
}

TEST(DisplayModeItems, ModeChoiceBySizeBitsAndFrequency) {
  const std::vector<SLWDisplayModeChoice> modes = {
      {1920, 1080, 16, 60}, {1920, 1080, 32, 50}, {1920, 1080, 32, 75},
      {1280, 720, 32, 60},  {1024, 768, 0, 60},  // incomplete: skipped
  };
  SLWOSDisplayMode m = ChooseDisplayMode(modes, 1920, 1080, 60);
  EXPECT_EQ(m.dmPelsWidth, 1920u);
  EXPECT_EQ(m.dmBitsPerPel, 32u);
  EXPECT_EQ(m.dmDisplayFrequency, 50u);  // nearest to 60 among the 32-bit modes, first wins
  m = ChooseDisplayMode(modes, 1300, 700, 60);
  EXPECT_EQ(m.dmPelsWidth, 1280u);
  m = ChooseDisplayMode(modes, 1024, 768, 60);
  EXPECT_EQ(m.dmPelsWidth, 1280u) << "the incomplete mode is not chosen";
  m = ChooseDisplayMode({}, 800, 600, -1);
  EXPECT_EQ(m.dmPelsWidth, 800u);
  EXPECT_EQ(m.dmBitsPerPel, 32u);
  EXPECT_EQ(m.dmDisplayFrequency, 60u);
}

TEST(DisplayModeItems, ListToBlockAtTheItemOffsets) {
  SLWDisplayModeList list;
  ThreeDisplays(list);
  list.header[kListUsageMode] = 2;
  list.vEntries.data[1].iOsDisplay = 1;
  list.vEntries.data[1].qSplitHorizontal = 1;
  list.vEntries.data[1].mode.dmPelsWidth = 1920;
  list.vEntries.data[1].mode.dmPelsHeight = 1080;
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlTypeDisplayModeList, nullptr, 0), 1);
  ASSERT_EQ(DisplayModeListToCtrlData(&block, &list), 1);
  int32_t init[5];
  std::memcpy(init, block.initBuffer, sizeof(init));
  EXPECT_EQ(init[0], 2);
  EXPECT_EQ(init[3], 4);
  EXPECT_EQ(init[4], 3);
  ASSERT_EQ(block.workSize, 4u * 1228u);
  const uint8_t* item = block.workBuffer + 1228;
  const auto word = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, item + offset, 4);
    return v;
  };
  EXPECT_EQ(word(0), 1);
  EXPECT_EQ(word(4), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(item + 8), "\\\\.\\DISPLAY1");
  EXPECT_EQ(word(1112), 1);
  EXPECT_EQ(word(1132), 10);
  EXPECT_EQ(word(1136), 1);
  EXPECT_EQ(word(1148), 1920);
  EXPECT_EQ(word(1152), 1080);
  EXPECT_EQ(word(1160), 60);
  EXPECT_EQ(word(1196), 0);
  EXPECT_EQ(word(1208), 18);
  EXPECT_EQ(word(1220), 1);

  // Another block type is refused; an empty list drops the work buffer.
  SLWUMA_GUICtrlData other;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&other, 14, nullptr, 0), 1);
  EXPECT_EQ(DisplayModeListToCtrlData(&other, &list), -1);
  other.Free();
  SLWDisplayModeList empty;
  ASSERT_EQ(DisplayModeListToCtrlData(&block, &empty), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  block.Free();
}

TEST(DisplayModeItems, FrontEndBlocksAreReadWithinTheirBuffers) {
  SLWDisplayModeList list;
  ThreeDisplays(list);
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlTypeDisplayModeList, nullptr, 0), 1);
  ASSERT_EQ(DisplayModeListToCtrlData(&block, &list), 1);
  const auto setCount = [&](int32_t n) { std::memcpy(block.initBuffer + 12, &n, 4); };

  // Texts filling their fields come back terminated; the device name stays as it came.
  std::memset(block.workBuffer + 8, 'A', 72);
  std::fill_n(reinterpret_cast<char16_t*>(block.workBuffer + 336), 260, u'P');
  std::vector<SLWUMA_GUIDisplayModeItem> items;
  ASSERT_TRUE(ReadDisplayModeItems(block, &items));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].szMonitorPath[259], u'\0');
  EXPECT_EQ(items[0].szDeviceName[71], 'A');

  for (int32_t n : {5, -1, std::numeric_limits<int32_t>::max(), 3498000}) {
    setCount(n);
    EXPECT_FALSE(ReadDisplayModeItems(block, &items)) << n;
    EXPECT_TRUE(items.empty());
  }
  setCount(2);  // fewer than the buffer holds: only those
  ASSERT_TRUE(ReadDisplayModeItems(block, &items));
  EXPECT_EQ(items.size(), 2u);
  block.type = 14;
  EXPECT_FALSE(ReadDisplayModeItems(block, &items));
  block.Free();
}

}  // namespace
}  // namespace lw
