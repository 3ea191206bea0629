// The monitor of a rectangle among displays laid out side by side, a third one above the first.
#include "platform/display/monitor_from_window.h"

#include <gtest/gtest.h>

namespace lwos::display {
namespace {

DisplaySnapshot ThreeDisplays() {
  DisplaySnapshot snapshot;
  const struct {
    uint32_t number;
    RECT bounds;
    bool primary;
    bool attached;
  } devices[] = {{1, {0, 0, 1920, 1080}, false, true},
                 {2, {1920, 0, 3840, 1080}, true, true},
                 {3, {0, -1080, 1920, 0}, false, true},
                 {4, {5000, 0, 6000, 1000}, false, false}};
  for (const auto& d : devices) {
    DisplayDevice device;
    device.number = d.number;
    device.bounds = d.bounds;
    device.primary = d.primary;
    device.attached = d.attached;
    snapshot.devices.push_back(device);
  }
  return snapshot;
}

TEST(MonitorFromRect, TheDisplayOverlappingMostElseAsAsked) {
  const DisplaySnapshot snapshot = ThreeDisplays();
  const struct {
    RECT rect;
    uint32_t flags;
    uint32_t monitor;
  } cases[] = {
      {{100, 100, 500, 500}, MONITOR_DEFAULTTONULL, 1},
      {{1800, 100, 2200, 500}, MONITOR_DEFAULTTONULL, 2},     // more of it on the second
      {{1700, -300, 2000, 200}, MONITOR_DEFAULTTONULL, 3},    // most of it above the first
      {{5100, 100, 5200, 200}, MONITOR_DEFAULTTONEAREST, 2},  // a detached display counts not
      {{5100, 100, 5200, 200}, MONITOR_DEFAULTTONULL, 0},
      {{5100, 100, 5200, 200}, MONITOR_DEFAULTTOPRIMARY, 2},
      {{-900, 2000, -800, 2100}, MONITOR_DEFAULTTONEAREST, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonitorFromRect(snapshot, c.rect, c.flags), c.monitor)
        << c.rect.left << "," << c.rect.top << " flags " << c.flags;
  }
  EXPECT_EQ(MonitorFromRect(DisplaySnapshot{}, RECT{0, 0, 10, 10}, MONITOR_DEFAULTTONEAREST), 0u);
}

TEST(MonitorFromWindow, NoWindowHasNoMonitor) {
  EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONEAREST), 0u);
}

}  // namespace
}  // namespace lwos::display
