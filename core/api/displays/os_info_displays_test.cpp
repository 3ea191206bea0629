// The display configuration snapshot and the mode search over the X server's displays as the
// platform layer reports them.
#include "core/api/displays/os_info_displays.h"

#include <gtest/gtest.h>

#include "core/api/displays/display_snapshot_test_support.h"
#include "core/runtime/display/display_modes.h"

namespace lw {
namespace {

using lw::testing::Device;
using lw::testing::Snapshot;

lwos::display::DisplaySnapshot TwoDisplays() {
  lwos::display::DisplaySnapshot s = Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Left"),
                                               Device(2, 1920, 1920, 1200, "ABC1234", 1, "")});
  lwos::display::DisplayDevice& first = s.devices[0];
  lwos::display::DisplayMode small = first.currentMode;
  small.width = 1280, small.height = 720, small.refreshMilliHz = 50000;
  first.modes.push_back(small);
  s.devices[1].attached = false;
  return s;
}

TEST(DisplayConfiguration, QueryTypesAndTopology) {
  const lwos::display::DisplaySnapshot s = TwoDisplays();
  SLWDisplayNameSet set;
  EXPECT_EQ(QueryDisplayConfiguration(s, &set, 4), -1);
  ASSERT_EQ(QueryDisplayConfiguration(s, &set, 3), 1);
  EXPECT_EQ(set.tQuery, 3);
  EXPECT_EQ(set.tTopology, kTopologyNone);
  EXPECT_EQ(set.paths.count, 1);  // the attached display
  EXPECT_STREQ(set.paths[0].name, "\\\\.\\DISPLAY1");
  ASSERT_EQ(QueryDisplayConfiguration(s, &set, 1), 1);
  EXPECT_EQ(set.paths.count, 2);  // every output
  // X11 has no topology: refused for every snapshot.
  EXPECT_EQ(ApplyDisplayTopology(&set, 2), 0);
  ASSERT_EQ(QueryDisplayConfiguration(s, &set, 3), 1);
  EXPECT_EQ(ApplyDisplayTopology(&set, 2), 0);
  EXPECT_EQ(QueryDisplayConfiguration(lwos::display::DisplaySnapshot{}, &set, 3), 0);
  EXPECT_EQ(set.tQuery, 0);
}

TEST(DisplayConfiguration, FindDisplayModeAmongTheOutputsModes) {
  const lwos::display::DisplaySnapshot s = TwoDisplays();
  SLWOSDisplayMode out{};
  ASSERT_EQ(FindDisplayMode(s, &out, u"\\\\.\\DISPLAY1", 1366, 768, 0), 1);
  EXPECT_EQ(out.dmPelsWidth, 1280u);
  EXPECT_EQ(out.dmDisplayFrequency, 50u);
  EXPECT_EQ(out.dmBitsPerPel, 32u);
  EXPECT_NE(out.dmFields & kModePosition, 0u);  // the current mode's position
  EXPECT_EQ(out.dmPositionX, 0);
  ASSERT_EQ(FindDisplayMode(s, &out, u"\\\\.\\DISPLAY1", -1, -1, -1), 1);
  EXPECT_EQ(out.dmPelsWidth, 1920u);
  // Without a name: no modes and no reference, the synthetic mode.
  EXPECT_EQ(FindDisplayMode(s, &out, nullptr, 1024, 768, 0), 0);
  EXPECT_EQ(out.dmPelsWidth, 1024u);
  EXPECT_EQ(out.dmDisplayFrequency, 60u);
}

}  // namespace
}  // namespace lw
