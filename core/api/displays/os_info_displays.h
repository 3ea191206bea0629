#pragma once
// The display part of the OS-information agent's refresh: what the X server's displays
// (platform/display) look like as the records of "DEVINFO_OUT": one adapter output per display
// device with its modes and its monitor device, one monitor record per attached device, the
// monitor identification list (the monitors known by hardware id, with what their EDIDs say)
// and the display configuration's path and mode names. Then the resolution that pairs every
// adapter output with the monitor it shows.
//
// A display device's monitor handle is its display number (\\.\DISPLAYn), which is never 0.
#include <cstdint>
#include <vector>

#include "core/runtime/base/list.h"
#include "core/runtime/records/device_list_records.h"
#include "platform/display/randr_displays.h"

namespace lw {

inline constexpr uint32_t kDisplayDevicePrimary = 0x4;
// The mode fields a filled display mode carries (position, bits, size, flags, frequency).
inline constexpr uint32_t kDisplayModeFields =
    0x20 | 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000;
inline constexpr uint32_t kDisplayModeInterlaced = 0x2;

// A display mode record of a device: its name, size word, bits per pixel, size, refresh and
// interlace flag; the position when given.
void FillDisplayMode(const lwos::display::DisplayDevice& device,
                     const lwos::display::DisplayMode& mode, uint32_t bitsPerPixel, int32_t x,
                     int32_t y, SLWOSDisplayMode* record);
// The adapter output of a device: its description (active and primary flags, the identity
// output as adapter id), its modes and its one monitor device (active when attached) with the
// parsed interface name. False when memory runs out.
bool FillOutDevice(const lwos::display::DisplaySnapshot& snapshot,
                   const lwos::display::DisplayDevice& device, int32_t index, SLWOutDevice* record);
// The monitor record of an attached device: handle, monitor information (work area = monitor
// rectangle), current mode.
void FillMonitorRecord(const lwos::display::DisplaySnapshot& snapshot,
                       const lwos::display::DisplayDevice& device, SLWMonitorModeRecord* record);

// The monitors of the X server's displays, one record per monitor model (hardware id; monitors
// without EDID, "Default_Monitor", are never read), an instance per output that showed it
// (connected when attached), the EDID of its first instance that has one parsed into it;
// models without any EDID are not kept. 1 walked (valid flag 0 when it kept none); 0 (list
// emptied) when the snapshot was never read from a server or memory runs out.
int ReadMonitorList(const lwos::display::DisplaySnapshot& snapshot, SLWMonitorList* list);
inline int ReadMonitorIdentification(const lwos::display::DisplaySnapshot& snapshot,
                                     SLWMonitorList* list) {
  return ReadMonitorList(snapshot, list);
}

// A snapshot of the display configuration: query type 1 every output, 2 and 3 the attached
// ones; one path (its device name) and one mode record (size, pixel format, position) each,
// topology 4 (the X server knows none). 1 filled; 0 when the snapshot was never read from a
// server; -1 for a query type of 4 or above or when memory runs out (set emptied).
int QueryDisplayConfiguration(const lwos::display::DisplaySnapshot& snapshot,
                              SLWDisplayNameSet* set, int32_t queryType);
inline int QueryCurrentDisplayConfig(const lwos::display::DisplaySnapshot& snapshot,
                                     SLWDisplayNameSet* set) {
  return QueryDisplayConfiguration(snapshot, set, 3);
}
// The mode of the display named deviceName (\\.\DISPLAYn) nearest to the request among the
// modes of its output, its current mode the reference (PickDisplayMode); without that display
// no modes and no reference: the synthetic mode and 0.
int FindDisplayMode(const lwos::display::DisplaySnapshot& snapshot, SLWOSDisplayMode* out,
                    const char16_t* deviceName, int32_t width, int32_t height, int32_t frequency);
// Switches the topology (0 internal, 1 clone, 2 extend, 3 external) of a snapshot of query type
// 3: always 0, refused or not, since X11 has no such topology.
int ApplyDisplayTopology(const SLWDisplayNameSet* set, int32_t topology);

// The record whose instances hold the monitor device id; null when none, for a list that is
// not valid and for a null id.
const SLWMonitorRecord* FindOutputDisplayById(const SLWMonitorList* list, const char16_t* id);

// Resolves monitors to outputs over the adapter chain: marks, counts and kinds as the
// OS-information agent publishes them, then the identification list's sizes and names into the
// monitor records (identification may be null).
void ResolveMonitorsToOutputs(SLWList<SLWOutDevice>* adapters,
                              const SLWMonitorRegistryList* identification);
// The outputs that share the active monitors of adapter (same active count, same adapter id,
// every monitor active in each); true when they are exactly as many as its active monitors.
bool ResolveSharedMonitors(SLWList<SLWOutDevice>* adapters, SLWOutDevice* adapter,
                           std::vector<SLWOutDevice*>* set);

// The words of a monitor record beyond the display mode that the resolution sets.
inline constexpr int kMonitorNoSizeWord = 0;  // reserved[0]: the monitor reports no size
inline constexpr int kMonitorWidthWord = 1;   // reserved[1], [2]: its image size
inline constexpr int kMonitorHeightWord = 2;

}  // namespace lw
