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

#include "core/runtime/device_list_records.h"
#include "core/runtime/list.h"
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

// The monitors of the system's display enumeration, one entry per hardware id (monitors
// without EDID, "Default_Monitor", are skipped), each with the device ids of its instances and
// its model name and image size. 1 when read (also when it lists none: found word 0), 0 when
// the snapshot was never read from a server.
int ReadMonitorIdentification(const lwos::display::DisplaySnapshot& snapshot,
                              SLWMonitorRegistryList* list);
// The display configuration of the current database: one path per attached device (its device
// name) and one mode record each (position and size). 1 when done, 0 when the snapshot was
// never read from a server.
int QueryCurrentDisplayConfig(const lwos::display::DisplaySnapshot& snapshot,
                              SLWDisplayNameSet* set);

// The identification entry one of whose device ids is id; null when none.
const SLWRegistryMonitor* FindOutputDisplayById(const SLWMonitorRegistryList* list,
                                                const char16_t* id);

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
