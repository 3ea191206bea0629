#pragma once
// The display-mode operations of the root scheduler and the GUI relay under their own names:
// resolution presets, the choice of the mode nearest to a request among a display's modes (with
// the display's current mode as reference), the placement beside the desktop, and the display
// list as control data of type 13.
#include <cstdint>

#include "core/runtime/display/display_mode_items.h"

namespace lw {

// The fields a mode must hold, with non-zero values, to be chosen: bits, width, height and
// frequency.
inline constexpr uint32_t kModeCompleteFields =
    kModeBitsPerPixel | kModeWidth | kModeHeight | kModeFrequency;

// 1 with the preset's width and height and their field bits; 0 with those bits cleared for
// any other id.
int SetModeFromPreset(SLWOSDisplayMode* mode, int32_t id);
// The preset id of a size, 0 for any other.
inline int32_t DisplayModePresetId(uint32_t width, uint32_t height) {
  return ResolutionPresetId(width, height);
}

// The mode of modes nearest to the request (requested values of 0x40000000 and more, read
// unsigned, are divided by 4 first, so -1 asks for the largest): the nearest size (sum of the
// width and height differences), then the deepest of 32, 24, 16 and 8 bits at that size, then
// the nearest frequency; ties keep the earlier mode. With a complete reference (the display's
// current mode) the result takes its position (DM_POSITION set). 1; without a complete mode
// the reference itself (1), else a synthetic mode of the request at 32 bits (60 Hz for a
// frequency of 0) and 0.
int PickDisplayMode(SLWOSDisplayMode* out, const SLWOSDisplayMode* modes, int32_t count,
                    const SLWOSDisplayMode* reference, int32_t width, int32_t height,
                    int32_t frequency);

// Places the mode left of (1), right of (2), above (3) or below (4) the desktop of the list:
// 1 with the position set; 0 with DM_POSITION cleared when the edge's display is the own one
// or not in the list.
int PlaceModeBesideDesktop(SLWOSDisplayMode* mode, const SLWDisplayModeList* list, int32_t own,
                           int32_t relation);

// The list as the front end's control data of type 13. 1; 0 when the block is missing, has no
// init buffer or is of another type (or the list is missing); -1 when the work buffer cannot
// be had.
int MakeDisplayListCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayModeList* list);

}  // namespace lw
