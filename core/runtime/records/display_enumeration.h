#pragma once
// The records that describe this PC's displays while the root scheduler and the GUI service
// enumerate them: the OS-information agent's monitor and mode record of one display, the
// adapter definition that pairs a display the front end named with what the OS reports, the
// GUI service's display list and its entries, the front end's display identification entries,
// and the rules that use, match and build display splits (SLWDisplaySplit). All records are
// plain and fixed-size; the lists keep them by value in SLWArrays.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/display_devices.h"

namespace lw {

inline constexpr int kDisplayNameLength = 72;  // 8-bit names of monitors and adapter outputs
inline constexpr int kDisplayIdLength = 260;
inline constexpr int kDisplayLabelLength = 128;
inline constexpr int kIdentTextLength = 256;

// The options group of the external display (RuntimeOptions/OutputDevices/ExtDisplay): one
// process-wide split and the flag that lets splits name their display by its id text alone.
// The options loader sets both at each load; the defaults are a reset split and 1.
extern SLWDisplaySplit GlobalExtDisplaySplit;
extern int32_t GlobalUseStringID;

// The OS-information agent's monitor and mode record of one display.
struct SLWMonitorModeRecord {
  int32_t iDisplay;
  SLWOSMonitorInfo monitor;
  SLWOSDisplayMode mode;
  int32_t iWords[2];
  int32_t iWordA;  // 2 after a reset
  int32_t iWordB;  // 10 after a reset
  int32_t iWordC;
  int32_t iIndex;  // -1 after a reset
  uint32_t reserved[19];
  char szMonitorName[kDisplayNameLength];
};
static_assert(sizeof(SLWMonitorModeRecord) == 500);
static_assert(offsetof(SLWMonitorModeRecord, mode) == 108);
static_assert(offsetof(SLWMonitorModeRecord, szMonitorName) == 428);

// Everything cleared, then the two size words (104 and 220), 2, 10 and index -1.
void ResetMonitorModeRecord(SLWMonitorModeRecord* record);

// One display a front end identified, matched to the OS's lists.
struct SLWDisplayAdapterDef {
  char16_t szDevicePath[kDisplayIdLength];  // the identification text the front end gave
  SLWDeviceInterfaceName pathName;          // built from the device path
  int32_t expectedArea[8];                  // [2], [3]: expected width and height in pixels
  int32_t iOsDisplay;                       // index in the OS-information agent's list, -1
  OSDisplayDevice device;                   // copied whole from the OS-information agent
  SLWMonitorModeRecord monitor;
};
static_assert(sizeof(SLWDisplayAdapterDef) == 2476);

// Clears path, path name, expected area, the device record (size word 840) and its parsed id,
// sets iOsDisplay -1 and resets the monitor record. Also the element initialiser of the array.
void ClearDisplayAdapterDef(SLWDisplayAdapterDef* definition);
inline void InitDisplayAdapterDef(SLWDisplayAdapterDef& definition) {
  ClearDisplayAdapterDef(&definition);
}
using DisplayAdapterDefArray =
    SLWArray<SLWDisplayAdapterDef,
             ElementsInitializedBy<SLWDisplayAdapterDef, InitDisplayAdapterDef>>;

// One display of the GUI service's display list.
struct SLWDisplayModeEntry {
  int32_t bPresent;
  int32_t bFlag;
  SLWOSDisplayMode mode;
  char16_t szLabel[kDisplayLabelLength];
  char16_t szDisplayId[kDisplayIdLength];  // compared with split ids
  SLWDeviceInterfaceName deviceId;
  int64_t outputState[5];
  int32_t iOsDisplay;  // -1: the display index splits match
  int32_t iDisplay;    // the monitor record's display number
  int32_t iWords[2];
  int32_t iWordA;  // 2 after a reset
  int32_t iWordB;  // 10 after a reset
  int32_t qSplitHorizontal;
  int32_t qSplitVertical;
  char szName[kDisplayNameLength];
};

// The entry under the name the display-mode operations use.
using SLWDisplayEntry = SLWDisplayModeEntry;

// Everything cleared, then the mode's size word 220, iOsDisplay -1, 2 and 10.
void ResetDisplayModeEntry(SLWDisplayModeEntry* entry);
// The element initialiser: the reset, with the parsed id and the output state cleared.
void InitDisplayModeEntry(SLWDisplayModeEntry& entry);

using DisplayModeEntryArray =
    SLWArray<SLWDisplayModeEntry, ElementsInitializedBy<SLWDisplayModeEntry, InitDisplayModeEntry>>;
using DisplaySplitArray = SLWArray<SLWDisplaySplit>;

// The GUI service's display list: a header of twelve words (the first, the arrangement word,
// and the last, the topology, 4 by default), the size word of the header and the entries.
struct SLWDisplayModeList {
  int32_t header[12];
  int32_t iHeaderSize;  // 48
  DisplayModeEntryArray vEntries;

  SLWDisplayModeList() { ResetHeader(); }
  // Entries freed; the header keeps its words.
  void Release();
  // Entry count 0 (storage kept), header cleared, arrangement word and topology 4.
  void ResetHeader();
  // Header and entries of source. 1; 0 when the entries cannot be copied (another element size,
  // memory exhausted), and then the list is freed and its header reset.
  int Assign(const SLWDisplayModeList& source);
  // Header words 2..9 (desktop bounds and the extreme displays) from the entries
  // (ComputeDisplayListBounds).
  void ComputeBounds();
};

// The GUI service's state of the display list: the tick count of its last rebuild (-1 none)
// and six words the service keeps.
struct SLWDisplayStateInfo {
  int32_t tmRebuilt = -1;
  int32_t iWords[6] = {};

  void Reset() { *this = SLWDisplayStateInfo{}; }
};
static_assert(sizeof(SLWDisplayStateInfo) == 28);
// The name the GUI-service data set gives it.
using SLWDisplayServiceState = SLWDisplayStateInfo;

// One entry of the front end's display identification list (the work buffer of control type
// 58); 1188 bytes, the layout the front end shares with the desktop-warp settings file.
struct SLWDisplayIdentEntry {
  char16_t szDisplayId[kIdentTextLength];
  int32_t cxWanted;  // 0: not given
  int32_t cyWanted;
  int32_t tScaleX;  // stored in the settings file as "qDisplayRows"
  int32_t tScaleY;  // stored as "qDisplayCols"
  float rRatioX;
  float rRatioY;
  float rScaleX;
  float rScaleY;
  int32_t iReserved;
  int32_t rROI[4];  // left, top, right, bottom
  int32_t szOverlap[2];
  int32_t fControl;
  int32_t qConsolidation;
  // What the match with the OS's displays found (ClearMatch empties from here to the end).
  int32_t bMatched;
  int32_t iDisplay;
  int32_t rcMonitor[4];  // left, top, right, bottom
  char szMonitorName[kDisplayNameLength];
  char16_t szMonitorDeviceId[kIdentTextLength];

  // Scale factors from the wanted size (or, once matched, the monitor's size), the ratios and
  // the two scale modes. 1 computed; 0 when no size above 1e-7 is known (factors unchanged).
  int ComputeScale();
  // Clears bMatched, the display number, the monitor rectangle, name and device id.
  void ClearMatch();
};
static_assert(sizeof(SLWDisplayIdentEntry) == 1188);
static_assert(offsetof(SLWDisplayIdentEntry, rROI) == 548);
static_assert(offsetof(SLWDisplayIdentEntry, bMatched) == 580);

// One display of the display configuration as the front end sees it (the work buffer of
// control type 13, 1228 bytes each): the GUI service publishes these items and the front end
// sends them back with a command.
struct SLWUMA_GUIDisplayModeItem {
  int32_t bAttached;
  int32_t bPrimary;
  char szDeviceName[kDisplayNameLength];
  char16_t szLabel[kDisplayLabelLength];
  char16_t szMonitorPath[kDisplayIdLength];  // the display id text splits are compared with
  char16_t szInterfaceName[128];             // the monitor's interface name as text
  int32_t iDisplay;                          // the display number, the index splits match
  int32_t deviceWords[4];
  int32_t iReserved;  // 10
  int32_t bModeFields;
  int32_t x, y;
  int32_t cx, cy;
  int32_t iBitsPerPixel;
  int32_t iFrequency;
  int32_t bOutputState;
  int32_t outputWords[7];
  int32_t iCommand;  // 64: set this display's split to the item's counts
  int32_t iTopology;
  int32_t iPositionCode;
  int32_t iResolutionPreset;
  int32_t xExplicit, yExplicit;
  int32_t qSplitHorizontal;
  int32_t qSplitVertical;
};
static_assert(sizeof(SLWUMA_GUIDisplayModeItem) == 1228);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, szDeviceName) == 8);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, szLabel) == 80);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, szMonitorPath) == 336);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, szInterfaceName) == 856);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, iDisplay) == 1112);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, bOutputState) == 1164);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, iCommand) == 1196);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, qSplitHorizontal) == 1220);
static_assert(offsetof(SLWUMA_GUIDisplayModeItem, qSplitVertical) == 1224);
inline constexpr int32_t kDisplayItemSetSplit = 64;

// A split applies when it names a display (an index >= 0, or with GlobalUseStringID an id text)
// and cuts it (a count not 0). 1 usable, 0 not.
int IsUsableDisplaySplit(const SLWDisplaySplit& split);
// Whether split names the display of record: by id text (exact) when GlobalUseStringID is set
// and the split has one, else by display index. 0 for a null record.
// The configuration item names its display by display number and monitor path, the adapter
// definition by its index in the OS-information agent's list and its identification text.
int MatchesDisplaySplit(const SLWDisplayModeEntry* record, const SLWDisplaySplit& split);
int MatchesDisplaySplit(const SLWUMA_GUIDisplayModeItem* record, const SLWDisplaySplit& split);
int MatchesDisplaySplit(const SLWDisplayAdapterDef* record, const SLWDisplaySplit& split);
// A new split for the display of a configuration item: its number, monitor path (at most 260
// characters, with its length), the interface name parsed from its text, and its two counts.
// 1 built; 0 (split unchanged) for a null item, a negative display number or counts 0 and 0.
int BuildSplitFromConfigEntry(const SLWUMA_GUIDisplayModeItem* entry, SLWDisplaySplit* split);
// Appends a copy of GlobalExtDisplaySplit; nothing when the array cannot grow.
void PushExtDisplaySplit(DisplaySplitArray* splits);

}  // namespace lw
