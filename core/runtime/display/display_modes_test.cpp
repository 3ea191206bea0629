// The display-mode operations under their own names: presets, the mode choice with its
// reference and synthetic mode, the bounds of the display list, the placement beside the desktop
// and the type-13 block's refusals.
#include "core/runtime/display/display_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace lw {
namespace {

// A mode that passes Complete when all four values are non-zero. The position bit is left out, so
// a test that finds it set knows that the called function set it.
SLWOSDisplayMode Mode(uint32_t w, uint32_t h, uint32_t bits, uint32_t hz) {
  SLWOSDisplayMode m{};
  m.dmSize = 220;
  m.dmFields = kModeCompleteFields;
  m.dmPelsWidth = w, m.dmPelsHeight = h, m.dmBitsPerPel = bits, m.dmDisplayFrequency = hz;
  return m;
}

TEST(DisplayModeOperations, PresetsSetOrClearTheSizeBits) {
  SLWOSDisplayMode m{};
  ASSERT_EQ(SetModeFromPreset(&m, 18), 1);
  EXPECT_EQ(m.dmPelsWidth, 1920u);
  EXPECT_EQ(m.dmPelsHeight, 1080u);
  EXPECT_EQ(m.dmFields & (kModeWidth | kModeHeight), kModeWidth | kModeHeight);
  EXPECT_EQ(DisplayModePresetId(2560, 2048), 22);
  EXPECT_EQ(DisplayModePresetId(1366, 768), 0);
  for (int32_t id : {0, 23, -1}) {
    // Set anew for each id, because the refused call before it has cleared the size bits and would
    // leave nothing to check.
    m.dmFields = kModeWidth | kModeHeight | kModePosition;
    EXPECT_EQ(SetModeFromPreset(&m, id), 0) << id;
    EXPECT_EQ(m.dmFields, kModePosition) << id;
  }
}

TEST(DisplayModeOperations, PickTheNearestSizeDeepestBitsAndNearestFrequency) {
  std::vector<SLWOSDisplayMode> modes = {Mode(1280, 720, 32, 60),   Mode(1360, 768, 16, 60),
                                         Mode(1360, 768, 32, 50),   Mode(1360, 768, 32, 75),
                                         Mode(1360, 768, 24, 60),   Mode(1920, 1080, 32, 60),
                                         Mode(1920, 1080, 32, 144), Mode(1920, 1080, 16, 240)};
  SLWOSDisplayMode incomplete = Mode(1366, 768, 32, 60);
  // All four values stay non-zero and only the field bit is missing, so this mode tests the bit
  // check in Complete. Placed first, with a size distance of 0 to 1366 x 768, it would end the
  // search at once if it were accepted.
  incomplete.dmFields &= ~kModeFrequency;
  modes.insert(modes.begin(), incomplete);
  const auto n = static_cast<int32_t>(modes.size());
  SLWOSDisplayMode out{};
  // 1366 x 768 is nearest to 1360 x 768 (the incomplete exact mode is skipped); at 32 bits
  // 75 Hz is nearer to 70 than 50.
  ASSERT_EQ(PickDisplayMode(&out, modes.data(), n, nullptr, 1366, 768, 70), 1);
  EXPECT_EQ(out.dmPelsWidth, 1360u);
  EXPECT_EQ(out.dmBitsPerPel, 32u);
  EXPECT_EQ(out.dmDisplayFrequency, 75u);
  // Neither the listed modes nor a reference bring a position here.
  EXPECT_EQ(out.dmFields & kModePosition, 0u);
  // -1 asks for the largest size, the deepest bits and the highest frequency there.
  ASSERT_EQ(PickDisplayMode(&out, modes.data(), n, nullptr, -1, -1, -1), 1);
  EXPECT_EQ(out.dmPelsWidth, 1920u);
  EXPECT_EQ(out.dmBitsPerPel, 32u);
  // The 240 Hz mode has 16 bits and is out once 32 bits has been settled, which leaves 144 as the
  // nearest to the huge request.
  EXPECT_EQ(out.dmDisplayFrequency, 144u);
  // Equal distances keep the mode listed first: 1320 x 744 lies 64 from both 1280 x 720 and
  // 1360 x 768.
  ASSERT_EQ(PickDisplayMode(&out, modes.data(), n, nullptr, 1320, 744, 60), 1);
  EXPECT_EQ(out.dmPelsWidth, 1280u);
  // A complete reference gives its position.
  SLWOSDisplayMode reference = Mode(1920, 1080, 32, 60);
  reference.dmPositionX = -1920, reference.dmPositionY = 40;
  ASSERT_EQ(PickDisplayMode(&out, modes.data(), n, &reference, 1280, 720, 60), 1);
  // The reference's own 1920 x 1080 has no say in the size; the list has an exact 1280 x 720.
  EXPECT_EQ(out.dmPelsWidth, 1280u);
  EXPECT_EQ(out.dmPositionX, -1920);
  EXPECT_EQ(out.dmPositionY, 40);
  EXPECT_NE(out.dmFields & kModePosition, 0u);
}

TEST(DisplayModeOperations, WithoutModesTheReferenceOrASyntheticMode) {
  // Differs from the 800 x 600 request in both directions, so the result shows which of the two
  // was used.
  SLWOSDisplayMode reference = Mode(1600, 1200, 32, 59);
  reference.dmPositionX = 7;
  SLWOSDisplayMode out{};
  ASSERT_EQ(PickDisplayMode(&out, nullptr, 0, &reference, 800, 600, 0), 1);
  EXPECT_EQ(out.dmPelsWidth, 1600u);
  EXPECT_EQ(out.dmPositionX, 7);
  EXPECT_NE(out.dmFields & kModePosition, 0u);

  // Filled with junk first, so the position of 0 checked below proves that the whole record is
  // cleared and not just the fields that are set.
  std::memset(&out, 0xAB, sizeof(out));
  EXPECT_EQ(PickDisplayMode(&out, nullptr, 0, nullptr, 800, 600, 0), 0);
  EXPECT_EQ(out.dmSize, 220);
  // The four field bits added up: 0x40000 + 0x80000 + 0x100000 + 0x400000.
  EXPECT_EQ(out.dmFields, 0x5C0000u);
  EXPECT_EQ(out.dmPelsWidth, 800u);
  EXPECT_EQ(out.dmPelsHeight, 600u);
  EXPECT_EQ(out.dmBitsPerPel, 32u);
  EXPECT_EQ(out.dmDisplayFrequency, 60u);
  EXPECT_EQ(out.dmPositionX, 0);
  // A list whose modes are all incomplete ends like no list at all: the synthetic mode and 0. The
  // frequency of 50 is kept, as 60 replaces only a 0.
  const SLWOSDisplayMode incomplete[1] = {SLWOSDisplayMode{}};
  EXPECT_EQ(PickDisplayMode(&out, incomplete, 1, nullptr, 640, 480, 50), 0);
  EXPECT_EQ(out.dmDisplayFrequency, 50u);
}

// An attached entry with position and size, which is what the bounding box needs. Depth and
// frequency stay as InitDisplayModeEntry leaves them.
SLWDisplayModeEntry Entry(int32_t x, int32_t y, uint32_t w, uint32_t h, bool primary) {
  SLWDisplayModeEntry e;
  InitDisplayModeEntry(e);
  e.bPresent = 1;
  e.bFlag = primary ? 1 : 0;
  e.mode.dmFields = kModePosition | kModeWidth | kModeHeight;
  e.mode.dmPositionX = x, e.mode.dmPositionY = y;
  e.mode.dmPelsWidth = w, e.mode.dmPelsHeight = h;
  return e;
}

TEST(DisplayModeOperations, BoundsAndPlacementBesideTheDesktop) {
  SLWDisplayModeList list;
  list.vEntries.PushBack(Entry(0, 0, 1920, 1080, true));
  list.vEntries.PushBack(Entry(-1280, 0, 1280, 1024, false));
  // The box is taken from the entries as they stand, so it is computed after both are in the list.
  list.ComputeBounds();
  EXPECT_EQ(list.header[kListLeft], -1280);
  EXPECT_EQ(list.header[kListTop], 0);
  // Inclusive edges: 0 + 1920 - 1 is 1919, while the second display ends at -1280 + 1280 - 1,
  // which is -1. At the bottom 1079 beats 1023, so entry 0 holds that edge.
  EXPECT_EQ(list.header[kListRight], 1919);
  EXPECT_EQ(list.header[kListBottom], 1079);
  EXPECT_EQ(list.header[kListLeftEntry], 1);
  EXPECT_EQ(list.header[kListBottomEntry], 0);

  SLWOSDisplayMode mode = Mode(800, 600, 32, 60);
  // Own index 5 matches neither entry, so no edge counts as the display's own. The new x is the
  // left edge less the mode's width: -1280 - 800.
  ASSERT_EQ(PlaceModeBesideDesktop(&mode, &list, 5, 1), 1);  // left of the leftmost
  EXPECT_EQ(mode.dmPositionX, -2080);
  EXPECT_EQ(mode.dmPositionY, 0);
  EXPECT_NE(mode.dmFields & kModePosition, 0u);
  ASSERT_EQ(PlaceModeBesideDesktop(&mode, &list, 5, 4), 1);  // below the bottommost
  // One past the inclusive bottom edge of 1079.
  EXPECT_EQ(mode.dmPositionY, 1080);
  // The position bit is still set from the placement above, so finding it cleared shows that the
  // refusal removed it.
  EXPECT_EQ(PlaceModeBesideDesktop(&mode, &list, 1, 1), 0);  // the leftmost is the own one
  EXPECT_EQ(mode.dmFields & kModePosition, 0u);
}

TEST(DisplayModeOperations, ControlDataRefusals) {
  SLWDisplayModeList list;
  list.vEntries.PushBack(Entry(0, 0, 1920, 1080, true));
  EXPECT_EQ(MakeDisplayListCtrlData(nullptr, &list), 0);
  SLWUMA_GUICtrlData block;
  block.type = kCtrlTypeDisplayModeList;
  EXPECT_EQ(MakeDisplayListCtrlData(&block, &list), 0);  // no init buffer
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kCtrlTypeDisplayModeList, nullptr, 0), 1);
  // The init buffer is in place now, so the type alone can cause the refusal.
  block.type = 12;
  EXPECT_EQ(MakeDisplayListCtrlData(&block, &list), 0);
  block.type = kCtrlTypeDisplayModeList;
  ASSERT_EQ(MakeDisplayListCtrlData(&block, &list), 1);
  SLWDisplayModeItemsInit init;
  std::memcpy(&init, block.initBuffer, sizeof(init));
  EXPECT_EQ(init.qItems, 1);
  EXPECT_EQ(block.workSize, kDisplayModeItemSize);
  int32_t width = 0;
  // Read at a fixed byte offset instead of through the item struct, so a field that moves within
  // the 1228-byte item makes the test fail.
  std::memcpy(&width, block.workBuffer + 1148, 4);
  EXPECT_EQ(width, 1920);
  int32_t preset = 0;
  std::memcpy(&preset, block.workBuffer + 1208, 4);
  // The preset id is derived from the entry's size: 1920 x 1080 is preset 18.
  EXPECT_EQ(preset, 18);
  block.Free();
}

}  // namespace
}  // namespace lw
