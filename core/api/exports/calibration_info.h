#pragma once
// The calibrations the root scheduler holds as a list for front ends (control type 21), and the
// naming and ordering of such lists in both of their layouts.
#include <cstddef>
#include <cstdint>

#include "core/api/lw_api.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {

inline constexpr ELWUMA_GUICtrlTyp kCtrlCalibSetInfo = 21;
inline constexpr uint32_t kCalibSetInfoEntryBytes = 916;

// One entry of the calibration information, 916 bytes (4-byte packing, as front ends read it).
#pragma pack(push, 4)
struct SLWCalibSetInfoEntry {
  char16_t name[128];  // the display's description
  char16_t path[260];  // the compound's file path
  uint8_t reserved[40];
  int32_t unused0[2];  // -1, -1
  int32_t width;
  int32_t height;
  int32_t resID;  // -1 none
  int32_t deviceNumber;
  int32_t calibMode;  // 3 display compound, 4 super compound, 0 otherwise
  uint64_t timeValues[2];
  int32_t reserved0;
  int32_t methodWords[3];  // method words 0, 1, 2
  int32_t reserved1;
  int32_t methodWord5;
  int32_t flags;  // 0x2 display compound, 0x800 super compound
  int32_t compoundID;
  int32_t superCompoundID;
  int32_t left, top, right, bottom;
  int32_t bPlaceholder;  // 1 for a placeholder resource id (0x7FFFFF00 or more)
};
#pragma pack(pop)
static_assert(sizeof(SLWCalibSetInfoEntry) == kCalibSetInfoEntryBytes);
static_assert(offsetof(SLWCalibSetInfoEntry, width) == 824);
static_assert(offsetof(SLWCalibSetInfoEntry, timeValues) == 844);
static_assert(offsetof(SLWCalibSetInfoEntry, methodWords) == 864);
static_assert(offsetof(SLWCalibSetInfoEntry, methodWord5) == 880);
static_assert(offsetof(SLWCalibSetInfoEntry, left) == 896);
static_assert(offsetof(SLWCalibSetInfoEntry, bPlaceholder) == 912);

inline constexpr int32_t kCalibInfoDisplayCompound = 0x2;
inline constexpr int32_t kCalibInfoSuperCompound = 0x800;

struct SLWFrontendObject;
// LWGetCalibrationInfo on the data sets of the front-end object's runtime object.
int GetCalibrationInfo(SLWFrontendObject& f, SLWUMA_GUICtrlData* block, int* err, uint32_t timeout);

}  // namespace lw

// The compounds of "MANAGE_ABSRESOURCE" into block (emptied first). 1 with error 0, or 1 with
// error 1 for none; -2 with 37 (no memory); 23 "MANAGE_ABSRESOURCE" not registered, 18 not
// locked (the lock's result); 12 the core not initialised.
LW_API int LWGetCalibrationInfo(lw::SLWUMA_GUICtrlData& block, int* err, uint32_t timeout);
// Names the unnamed entries, sorts by display-compound number and puts each display compound
// first in its run. 1; 0 for a block not of type 21, without buffers or entries.
LW_API int LWSortAsCalibSetInfo(lw::SLWUMA_GUICtrlData& block);
LW_API int LWSortAsCalibSetChangeInfo(lw::SLWUMA_GUICtrlData& block);
