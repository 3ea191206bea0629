#pragma once
// The desktop-warp settings file: a type-58 control-data block (the settings record in its init
// buffer, the screen entries in its work buffer) stored as the XML DOM's text in UTF-16
// little-endian units without a byte-order mark.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeDesktopWarp = 58;

struct SLWDesktopWarpSettings {
  char16_t prefix[260];
  char16_t path[260];
  char calibSetName[260];  // multibyte
  int32_t fDWMethod;
  int32_t reserved;
  int32_t fMouse;
  int32_t bAggressive;
  int32_t fSticky;
  int32_t screenCount;
};
static_assert(sizeof(SLWDesktopWarpSettings) == 1324);
static_assert(offsetof(SLWDesktopWarpSettings, calibSetName) == 1040);
static_assert(offsetof(SLWDesktopWarpSettings, fDWMethod) == 1300);
static_assert(offsetof(SLWDesktopWarpSettings, screenCount) == 1320);

struct SLWDesktopWarpScreen {
  char16_t displayID[256];
  int32_t szDisplay[2];
  uint32_t qDisplayRows;
  uint32_t qDisplayCols;
  uint8_t identification[20];  // kept by the display enumeration; not in the file
  int32_t rROI[4];
  int32_t szOverlapDisplay[2];
  int32_t fControl;
  uint32_t qConsolidation;
  uint8_t results[608];  // kept by the display enumeration; not in the file
};
static_assert(sizeof(SLWDesktopWarpScreen) == 1188);
static_assert(offsetof(SLWDesktopWarpScreen, szDisplay) == 512);
static_assert(offsetof(SLWDesktopWarpScreen, rROI) == 548);
static_assert(offsetof(SLWDesktopWarpScreen, qConsolidation) == 576);

// The bits of fDWMethod a read keeps.
inline constexpr int32_t kDesktopWarpMethodMask = 0x19F;

// Writes the block at the file's position. 1 written; 0 for a block not of type 58, without init
// buffer, or whose work buffer is missing or short of its screen count (nothing written); -1
// when the document cannot be made or the text not written.
int WriteDesktopWarpSettings(FILE* file, const SLWUMA_GUICtrlData* block);
// Reads the rest of the file into the block (made type 58 with a cleared 1324-byte init buffer;
// its work buffer is replaced only by a read with at least one screen). 1 read; 0 for no block or
// an empty file; -1 for any other failure, a displayID, path or prefix too long for its field
// included (the block then has the fields read so far and a screen count of 0).
int ReadDesktopWarpSettings(FILE* file, SLWUMA_GUICtrlData* block);

}  // namespace lw
