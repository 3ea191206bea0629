#pragma once
// The parts of a split display (several logical displays cut out of one monitor) combined into
// one export display covering the monitor, so that the exported files describe the physical
// outputs: the parts' maps copied into one map of the monitor's size at their places, the parts
// themselves removed from the export.
//
// Entry (the task agent's format writing calls it once per monitor before the writers):
//   int CombineSplitParts(const SLWExportOpDef* task, SLWExportCalib* calib, uint32_t monitor,
//                         bool remap, bool blank, const char* localCore,
//                         const SplitMonitorRectLookup& lookup = {});
#include <cstdint>
#include <functional>

#include "core/imaging/records/export_calib.h"
#include "core/runtime/records/export_records.h"
#include "platform/os/types.h"

namespace lw {

// Task flags of the combination: remap the content into the monitor's place, leave the parts'
// gaps blank.
inline constexpr uint32_t kExportRemapSplitParts = 0x400;
inline constexpr uint32_t kExportBlankSplitGaps = 0x4000;

// The desktop rectangle of a monitor (its display number); false when it cannot be queried.
using SplitMonitorRectLookup = std::function<bool(uint32_t monitor, lwos::RECT* rect)>;

// The monitor a display record names: its monitor handle, else the monitor its desktop
// rectangle lies on (0 for none).
uint32_t MonitorOfExportDisplay(const SLWDeviceInfo* display);

// Combines the export displays on monitor into one appended display: its rectangle the
// monitor's (for a part of another core than localCore the parts' union, widened to the split's
// original size), its description without the "[...]" suffix, its device path without the split
// window's segment, plane 0 an identity map of validity 2 (unless blank) and plane 1 full blend,
// each part's planes copied at its place (with remap the content x, y mapped into the parts'
// share of the monitor). 1 when the combined display was added (the parts removed); 0 when
// there are no parts, the monitor cannot be queried (lookup defaults to the display server's
// monitors), the map cannot be made or no part had a plane to copy (the parts then stay).
int CombineSplitParts(const SLWExportOpDef* task, SLWExportCalib* calib, uint32_t monitor,
                      bool remap, bool blank, const char* localCore,
                      const SplitMonitorRectLookup& lookup = {});

}  // namespace lw
