#pragma once
// The display-mode helpers of the GUI service's display list: resolution presets, the desktop's
// bounding box and the placement relative to it, the mode choice among a display's modes, and
// the conversions between the list and the control-data block of type 13 (the front end's form:
// five init words and one 1228-byte SLWUMA_GUIDisplayModeItem per display).
#include <cstdint>
#include <vector>

#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/display_enumeration.h"

namespace lw {

inline constexpr int32_t kCtrlTypeDisplayModeList = 13;
inline constexpr uint32_t kDisplayModeItemSize = sizeof(SLWUMA_GUIDisplayModeItem);

// Mode field bits.
inline constexpr uint32_t kModePosition = 0x20;
inline constexpr uint32_t kModeBitsPerPixel = 0x40000;
inline constexpr uint32_t kModeWidth = 0x80000;
inline constexpr uint32_t kModeHeight = 0x100000;
inline constexpr uint32_t kModeFrequency = 0x400000;
// A detach: width, height and position given, all zero.
inline constexpr uint32_t kModeDetachFields = kModeWidth | kModeHeight | kModePosition;

// The header words of SLWDisplayModeList.
enum DisplayListHeaderWord : int {
  kListUsageMode = 0,
  kListAttached = 1,
  kListLeft = 2,
  kListTop = 3,
  kListRight = 4,
  kListBottom = 5,
  kListLeftEntry = 6,
  kListTopEntry = 7,
  kListRightEntry = 8,
  kListBottomEntry = 9,
  kListTopologyKnown = 10,
  kListTopology = 11,
};

// The init buffer of a type-13 block.
struct SLWDisplayModeItemsInit {
  int32_t iUsageMode;
  int32_t bTopologyKnown;
  int32_t iTopology;
  int32_t qItems;
  int32_t qAttached;
};
static_assert(sizeof(SLWDisplayModeItemsInit) == 20);

// The size of a resolution preset (1..22); false for another id.
bool ResolutionPresetSize(int32_t id, uint32_t* width, uint32_t* height);
// The preset of a size, 0 when no preset has it.
int32_t ResolutionPresetId(uint32_t width, uint32_t height);
// Sets the preset's size into mode with both size bits; an unknown id clears the bits and
// gives false.
bool SetResolutionPreset(SLWOSDisplayMode* mode, int32_t id);

// Header words 2..9 from the entries: the box starts at the first attached primary entry with
// a size and takes in every other attached, non-primary entry (right and bottom inclusive);
// without such a primary entry the words are 0.
void ComputeDisplayListBounds(SLWDisplayModeList* list);
// Places the display of entry self (of the list) with the size of mode left of (1), right of
// (2), above (3) or below (4) the bounding box, setting the position bit; when the edge's entry
// is self or not in the list the position bit is cleared and false returned. Another code
// changes nothing (false).
bool PlaceRelativeToBounds(const SLWDisplayModeList& list, int32_t self, int32_t code,
                           SLWOSDisplayMode* mode);

// One mode a display offers.
struct SLWDisplayModeChoice {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t frequency = 0;
};
// The mode of modes nearest to the wish: the nearest size (sum of the width and height
// differences; an exact size ends the search), then 32, 24, 16 or 8 bits per pixel, then the
// nearest frequency. Modes without all four values are skipped. Without a usable mode the wish
// itself at 32 bits per pixel and the wished frequency (60 for 0 or -1). The result carries
// the size, bits and frequency with their field bits.
SLWOSDisplayMode ChooseDisplayMode(const std::vector<SLWDisplayModeChoice>& modes, uint32_t width,
                                   uint32_t height, int32_t frequency);

// The item of an entry as the core publishes it (no command).
void DisplayModeEntryToItem(const SLWDisplayModeEntry& entry, SLWUMA_GUIDisplayModeItem* item);
// The list as a type-13 block: init words and one item per entry (no entry: no work buffer).
// 1; 0 for a null block or record or no init buffer; -1 another type or no memory.
int DisplayModeListToCtrlData(SLWUMA_GUICtrlData* block, const SLWDisplayModeList* list);
// The items of a front end's type-13 block, each wide text terminated within its field (the
// device name is left as it came: compare it within its 72 bytes). False (no
// items) for another type, a missing buffer, a negative count or a work buffer shorter than
// count x 1228 bytes.
bool ReadDisplayModeItems(const SLWUMA_GUICtrlData& block,
                          std::vector<SLWUMA_GUIDisplayModeItem>* items);

}  // namespace lw
