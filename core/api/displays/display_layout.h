#pragma once
// The display layout: the displays of this computer with their split regions, as the
// display-warping manager hands them to the front end in a control-data block of type 40 (init
// buffer the 60-byte header, work buffer the first qDisplays entries of 2444 bytes each).
//
// Header and entries are kept in exactly the form the block carries (the 32-bit build's layout),
// so the block can be a view of the layout without any conversion. Each region also owns two
// buffers; those pointers cannot travel to a front end and are kept beside the entries, while
// the two words the 32-bit form reserves for them stay 0.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/types.h"

namespace lw {

struct SLWDisplayLayoutHeader {
  int32_t qDisplays;  // entries that follow in the work buffer
  int32_t iWord1;
  uint32_t fState;   // the manager's state (availability) flags
  uint32_t fFilter;  // the availability bits the layout was made from (0xA0 or 0x140 groups)
  uint32_t reserved[10];
  int32_t bComplete;  // set by the driver builders that finished the layout
};
static_assert(sizeof(SLWDisplayLayoutHeader) == 60);
static_assert(offsetof(SLWDisplayLayoutHeader, fFilter) == 12);
static_assert(offsetof(SLWDisplayLayoutHeader, bComplete) == 56);

// One split region of a display (22 words). A cleared region is all zero but iIndex -1.
struct SLWDisplayLayoutCell {
  lwos::RECT rcRegion;  // left, top, right, bottom within the display
  lwos::RECT rcGrid;    // the rectangle as the driver grid builders place it
  int32_t iColumn;
  int32_t iRow;
  int32_t reserved0[4];
  int32_t iStatus;          // 0 driver grid, 1 driver path
  int32_t bUsed;            // 1 for the regions of the grid
  int32_t iIndex;           // display id of the region, -1 when unused
  uint32_t bufferWords[2];  // the 32-bit form's place of the region's two buffers: always 0
  int32_t reserved1[2];
  int32_t bDriverWarping;  // the driver warps this display
};
static_assert(sizeof(SLWDisplayLayoutCell) == 88);
static_assert(offsetof(SLWDisplayLayoutCell, iColumn) == 32);
static_assert(offsetof(SLWDisplayLayoutCell, iStatus) == 56);
static_assert(offsetof(SLWDisplayLayoutCell, bUsed) == 60);
static_assert(offsetof(SLWDisplayLayoutCell, iIndex) == 64);
static_assert(offsetof(SLWDisplayLayoutCell, bufferWords) == 68);
static_assert(offsetof(SLWDisplayLayoutCell, bDriverWarping) == 84);

inline constexpr int32_t kDisplayLayoutMaxDisplays = 16;
inline constexpr int32_t kDisplayLayoutMaxRegions = 16;
inline constexpr size_t kDisplayLayoutHostChars = 72;
inline constexpr size_t kDisplayLayoutDeviceChars = 260;

struct SLWDisplayLayoutEntry {
  int32_t idDisplay;  // from the front end's display identification (a monitor handle)
  int32_t iWord1;
  lwos::RECT rcDisplay;  // right = left + width, bottom = top + height
  lwos::RECT rcArea;     // display area of the driver builders
  int32_t reserved0[6];
  int32_t szWidth;
  int32_t szHeight;
  int32_t reserved1[5];
  char16_t szHost[kDisplayLayoutHostChars];  // "localhost" for this computer
  char16_t szDevice[kDisplayLayoutDeviceChars];
  int32_t reserved2[68];
  int32_t qColumns;
  int32_t qRows;
  SLWDisplayLayoutCell regions[kDisplayLayoutMaxRegions];  // row by row
};
static_assert(sizeof(SLWDisplayLayoutEntry) == 2444);
static_assert(offsetof(SLWDisplayLayoutEntry, rcDisplay) == 8);
static_assert(offsetof(SLWDisplayLayoutEntry, rcArea) == 24);
static_assert(offsetof(SLWDisplayLayoutEntry, szWidth) == 64);
static_assert(offsetof(SLWDisplayLayoutEntry, szHost) == 92);
static_assert(offsetof(SLWDisplayLayoutEntry, szDevice) == 236);
static_assert(offsetof(SLWDisplayLayoutEntry, qColumns) == 1028);
static_assert(offsetof(SLWDisplayLayoutEntry, regions) == 1036);

// One display of the front end's display identification, as the layout takes it over.
struct IdentifiedDisplay {
  int32_t idDisplay = -1;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Split counts as the identification stores them: columns - 1 and rows - 1.
  int32_t qSplitColumns = 0, qSplitRows = 0;
  std::u16string_view deviceName;  // at most 260 units
};

struct SLWDisplayLayout {
  SLWDisplayLayoutHeader header;
  SLWDisplayLayoutEntry entries[kDisplayLayoutMaxDisplays];
  // The two buffers each region owns (library allocator, AllocCtrlDataBuffer), by entry and
  // region; freed by Free.
  uint8_t* regionBuffers[kDisplayLayoutMaxDisplays][kDisplayLayoutMaxRegions][2] = {};

  SLWDisplayLayout() { Init(); }
  ~SLWDisplayLayout() { Free(); }
  SLWDisplayLayout(const SLWDisplayLayout&) = delete;
  SLWDisplayLayout& operator=(const SLWDisplayLayout&) = delete;

  // Clears the header and every entry (regions cleared, iIndex -1). Buffers the regions still
  // own are freed first, so nothing leaks.
  void Init();
  // Frees the two buffers of every region of all entries, clears the regions (iIndex -1), then
  // the header. The other entry fields stay.
  void Free();

  // Makes `view` a control-data block view of the layout: type 40, init size 60 with the header
  // as init buffer, work size qDisplays x 2444 with the first entry as work buffer (none when
  // there are no displays). The view owns nothing: hand it to DetachCtrlData before the view is
  // released. 1; 0 (view unchanged) for a null view, a display count outside 0..16, or a view
  // that holds buffers of its own.
  int AsCtrlData(SLWUMA_GUICtrlData* view);
  // Clears the two buffer pointers (and sizes) of a view made by AsCtrlData, so that releasing
  // it frees nothing of the layout. 1; 0 for a null block or a block whose buffers are not this
  // layout's (left as it is).
  int DetachCtrlData(SLWUMA_GUICtrlData* view);
  // Deep copy of the layout into `target` as a type-40 block (AssignGUICtrlData): 1; 0 for a
  // null target, a display count outside 0..16, or exhausted memory.
  int CopyToCtrlData(SLWUMA_GUICtrlData* target);

  // The entry of that display among the first qDisplays, null when there is none.
  SLWDisplayLayoutEntry* FindDisplay(int32_t idDisplay);

  // Takes over one display of the identification. An entry with the same id only gets the new
  // device name. Otherwise a new entry is appended: host "localhost", the display's rectangle
  // and size, the device name, the split grid (stored counts plus one, at least 1) and one used
  // region per grid cell, row by row, each width div columns wide and height div rows high
  // (unsigned division). Only the first 16 cells of a larger grid get a region: there is no room
  // for more. 1; 0 (layout unchanged) when the name is longer than 260 units or all 16 entries
  // are taken.
  int AddIdentifiedDisplay(const IdentifiedDisplay& display);

  // The same operations under the names the display-warping manager uses.
  void Clear() { Init(); }
  void Release() { Free(); }
  int ToCtrlData(SLWUMA_GUICtrlData* view) { return AsCtrlData(view); }
};

using DisplayLayout = SLWDisplayLayout;

}  // namespace lw
