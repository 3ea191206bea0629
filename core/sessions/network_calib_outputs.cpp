/*
 * Decides how the local output window is placed, which display it goes to and how many progress
 * stages a run has. Placement counts the displays that are present, while the choice of a display
 * looks for a present one that is not the front monitor. Each function works on its arguments
 * alone and only reads the display list.
 */
#include "core/sessions/network_calib_outputs.h"

namespace LWRunTimeEnvironement {
namespace {

// The mode of a window that follows the display it is centred on, and of one placed among
// several displays.
constexpr uint32_t kPlacementOneDisplay = 8;
constexpr uint32_t kPlacementSeveralDisplays = 3;
constexpr int32_t kPlacementKind = 2;

bool InUse(const lw::SLWDeviceInfo& display) { return display.bPresent != 0; }

}  // namespace

SLWInitialView LocalOutputPlacement(const lw::SLWDeviceInfo* displays, int32_t count) {
  int32_t inUse = 0;
  const lw::SLWDeviceInfo* first = nullptr;
  for (int32_t i = 0; displays != nullptr && i < count; ++i) {
    if (!InUse(displays[i])) continue;
    if (first == nullptr) first = &displays[i];
    ++inUse;
  }
  SLWInitialView view;
  // None or one present display gives mode 8, two or more give mode 3. Only with exactly one is
  // the window centred, by half the width left over beside it; otherwise the first word is 0.
  view.fFlags = inUse < 2 ? kPlacementOneDisplay : kPlacementSeveralDisplays;
  view.tMode = kPlacementKind;
  view.iDisplay = -1;
  view.iWords[0] = inUse < 2 && first != nullptr ? (first->rDimW - kLocalOutputWidth) / 2 : 0;
  view.iWords[2] = kLocalOutputWidth;
  view.iWords[3] = kLocalOutputHeight;
  return view;
}

int32_t ChooseLocalOutputDisplay(const lw::SLWDeviceInfo* displays, int32_t count,
                                 uint32_t frontMonitor) {
  if (displays == nullptr || count < 1) return -1;
  // A frontMonitor of 0 skips the search, so the last entry is returned, as it is when no other
  // present display is found.
  for (int32_t i = 0; frontMonitor != 0 && i < count; ++i) {
    if (InUse(displays[i]) && static_cast<uint32_t>(displays[i].iWord0) != frontMonitor) return i;
  }
  return count - 1;
}

int32_t ProgressStageCount(bool displayPoses, int32_t coresInUse, int32_t displayNodes) {
  // With 3 cores and 4 display nodes this gives 3 + 8 + 3 = 14 stages, with display poses 4 + 2 =
  // 6.
  return displayPoses ? displayNodes + 2 : coresInUse + displayNodes * 2 + 3;
}

}  // namespace LWRunTimeEnvironement
