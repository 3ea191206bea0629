/*
 * Picks the display for a rectangle in one pass over the attached displays, tracking the largest
 * overlap and the smallest gap together. The flags matter only when nothing overlaps. The window
 * variant fetches the window's rectangle and a new snapshot and then decides the same way.
 */
#include "platform/display/monitor_from_window.h"

#include <algorithm>
#include <limits>

#include "platform/os/window_input.h"

namespace lwos::display {
namespace {

int64_t OverlapArea(const RECT& a, const RECT& b) {
  // Widened to 64 bits before subtracting, so coordinates far apart do not overflow. Both sides
  // must be tested for being positive, since two negative ones would multiply to a positive area.
  const int64_t w = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const int64_t h = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the two rectangles (0 when they touch or overlap).
int64_t GapSquared(const RECT& a, const RECT& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

uint32_t MonitorFromRect(const DisplaySnapshot& snapshot, const RECT& rect, uint32_t flags) {
  const DisplayDevice* best = nullptr;
  int64_t bestOverlap = 0;
  const DisplayDevice* nearest = nullptr;
  int64_t nearestGap = std::numeric_limits<int64_t>::max();
  for (const DisplayDevice& device : snapshot.devices) {
    if (!device.attached) continue;
    const int64_t overlap = OverlapArea(rect, device.bounds);
    // Both comparisons are strict, so on a tie the display listed first stays, and a display that
    // merely touches the rectangle has overlap 0 and is not taken here.
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = &device;
    }
    const int64_t gap = GapSquared(rect, device.bounds);
    if (gap < nearestGap) {
      nearestGap = gap;
      nearest = &device;
    }
  }
  if (best != nullptr) return best->number;
  if (flags == MONITOR_DEFAULTTONEAREST && nearest != nullptr) return nearest->number;
  if (flags == MONITOR_DEFAULTTOPRIMARY) {
    const DisplayDevice* primary = snapshot.Primary();
    return primary != nullptr ? primary->number : 0;
  }
  return 0;
}

uint32_t MonitorFromWindow(HWND window, uint32_t flags) {
  RECT rect{};
  if (window == nullptr || !GetWindowRect(window, &rect)) return 0;
  RandrDisplays displays;
  if (!displays.Open()) return 0;
  const uint32_t monitor = MonitorFromRect(displays.Snapshot(), rect, flags);
  displays.Close();
  return monitor;
}

}  // namespace lwos::display
