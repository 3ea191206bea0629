#pragma once
// The root scheduler's list of output displays: one output window definition per desktop
// monitor that "DEVINFO_OUT" publishes, in the order of the adapter list, with its display
// name, identification string and rectangles; display splits then cut a display into a grid of
// split windows, each a display of its own. CLWSA_IdleScheduler::SetUpDisplays publishes the
// list in channel 16 of "MANAGE_RESOURCE" with the display-layout code in channel 5.
//
// The same file finds a display again by its identification string and hands out the
// placeholder resource ids of displays that calibration content names but this PC lacks.
#include <cstdint>
#include <functional>
#include <string>

#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/runtime/records/display_enumeration.h"

namespace LWRunTimeEnvironement {

// The data set of the GUI-service scheduler, registered under the scheduler's name.
inline constexpr const char* kGuiServiceDataSetName = "SA_GUIService";

// The display-layout code, channel 5 of "MANAGE_RESOURCE".
enum ELWDisplayLayout : int32_t {
  kDisplayLayoutOne = 0,
  kDisplayLayoutSeveral = 1,
  kDisplayLayoutSiblingWide = 2,  // one display shown by a sibling output, wider than high
  kDisplayLayoutSiblingTall = 3,
  kDisplayLayoutUndetermined = 4,
};

// Placeholder resource ids: displays added for calibration content whose display is absent.
inline constexpr int32_t kPlaceholderResourceFirst = 0x7FFFFF00;

// The display name: "D%i " with index + 1 (nothing for a negative index), the monitor text (when
// given, cut to the field), then " (<hardware id>)" when the device id has a non-empty part
// between its first two backslashes. Always terminated within the 128 characters.
void MakeDisplayName(int32_t index, const char* monitorText,
                     char16_t (&target)[kResourceNameLength], const char16_t* deviceId);

// A definition's monitor, rectangles, mode, flags, names and adapter from the adapter and its
// monitor record.
void FillWindowDefFromAdapter(SLWOutputWindowDef* definition, const lw::SLWOutDevice& adapter,
                              const lw::SLWMonitorModeRecord& monitor);
// Its identification string, interface name, display name and device class from the marked
// monitor entry and the identification list (null or not found: no monitor text).
void FillWindowDefFromMonitor(SLWOutputWindowDef* definition, const lw::OSDisplayDevice& entry,
                              const lw::SLWMonitorRegistryList* identification);

// Cuts definition (a node of list) into the split's grid: the cells after it in row-major
// order, the definition itself becoming cell (0, 0). 1 split; 0 when the split does not apply,
// its counts give one cell, the identification string has no backslash or a cell's string
// would not fit its field; -1 when memory ran out (the cells made so far stay, the definition
// keeps its own size and string).
int SplitDisplayDefinition(SLWDisplayResourceList* list, SLWOutputWindowDef* definition,
                           const lw::SLWDisplaySplit& split);

// What the set-up makes of the adapter chain (steps that need no data set): the definitions,
// splits applied, and the layout code. frontendMonitor: the monitor handle the front end
// shows on, 0 for none. 1, or -1 when memory ran out (the list is then emptied).
int BuildDisplayDefinitions(const OutDeviceList& adapters,
                            const lw::SLWMonitorRegistryList* identification,
                            const lw::DisplaySplitArray& splits, int32_t frontendMonitor,
                            SLWDisplayResourceList* list, int32_t* layout);

// 1 when both lists name the same displays with the same monitor handle, uidStr, orgDescStr,
// resID, tDevClass, present and primary flags, work area, bits per pixel and refresh (in any
// order; display names and the off-front-end flag do not count).
bool SameDisplayResources(const SLWDeviceInfoArray& a, const SLWDeviceInfoArray& b);

// The name the front end gave the resource of that kind and identification string (an entry
// with a name) into displayName; false when there is none.
bool TakeCustomName(const SLWCustomResourceList& resources, const char16_t* uidStr, int32_t kind,
                    char16_t (&displayName)[kResourceNameLength]);
// The device resources of one kind (input devices or displays) after a refresh: every
// resource's in-use word cleared, each device added or updated as a resource of that kind, and
// the resources of that kind no device used made inactive. False when memory ran out (the list
// is then not written back).
bool UpdateCustomDeviceResources(SLWCustomResourceList* resources,
                                 const SLWDeviceInfoArray& devices, int32_t kind);
// Edits the GUI service's custom resources under its write lock. The list is read afresh
// there, so what other agents wrote since an earlier read (a presenter's record, a name the
// front end gave) stays; an edit made on an older copy and written back whole would undo it.
// The edit returns whether it changed the list; the list is written only then. 1 when written,
// 0 when the edit changed nothing, -1 when the service is not started or its list could not be
// held or read.
int EditGuiCustomResources(CLWDataSet* gui, CLWAgent* agent, uint32_t timeout,
                           const std::function<bool(SLWCustomResourceList*)>& edit);
// The names the front end gave display resources (kind 1, with a name) become the display names
// of the definitions whose identification string names them.
void ApplyCustomDisplayNames(const SLWCustomResourceList& resources,
                             SLWDisplayResourceList* definitions);
// The display resources after a set-up: every resource's in-use word cleared, each display
// added or updated as a display resource, and the display resources no display used made
// inactive. False when memory ran out (the list is then not written back).
bool UpdateCustomDisplayResources(SLWCustomResourceList* resources,
                                  const SLWDeviceInfoArray& displays);

// Finds a display by identification string in a list of device records: 1 when found with
// *exact, *count and *index; else 0 with 0, 0 and -1. Without adapter definitions an exact
// uidStr is a hit, else the displays whose uidStr begins with the string up to its last
// backslash (placeholders excepted) are inexact candidates. With definitions the string is
// matched (its split segment taken out) to a definition's identification text and rebuilt
// from the monitor that definition resolved to.
int FindDisplayByIdString(int32_t* exact, int32_t* count, int32_t* index,
                          const SLWDeviceInfoArray* list, const char16_t* id,
                          const lw::DisplayAdapterDefArray* definitions);

// The text between the first two backslashes of an identification text (its hardware id);
// empty when there is no such part.
std::u16string MiddlePartOf(const char16_t* text, size_t capacity);

// Resolves display-adapter definitions against the adapter chain and the identification list
// (null: none): a definition's identification text names a marked monitor by device id or by
// interface name, else by the hardware id of its middle part, else through the identification
// list's devices of that name. With the size check the monitor must have the recorded size. A
// resolved definition gets the monitor entry and record and its adapter index; the others -1.
// 1 when at least one was resolved, 0 when none.
int ResolveDisplayAdapterDefs(lw::DisplayAdapterDefArray* definitions, int sizeCheck,
                              const OutDeviceList& adapters,
                              const lw::SLWMonitorRegistryList* identification);
// The same under a shared hold of "DEVINFO_OUT" taken by reader; -1 when it cannot be read.
int ResolveDisplayAdapterDefs(lw::DisplayAdapterDefArray* definitions, int sizeCheck,
                              CLWDataSet* outDevices, CLWAgent* reader, uint32_t timeout);

// The single-display calibrations of "MANAGE_ABSRESOURCE" (taken exclusively by agent) whose
// display is not in displays, or whose geometric correction was made for another size than the
// display's work area, are removed; with no display at all every calibration goes. Compounds
// stay. 1 when something was removed (the subscribers are told), else 0.
int RemoveStaleCalibrations(CLWDataSet* calibrations, CLWAgent* agent, uint32_t timeout,
                            const SLWDeviceInfoArray& displays);

}  // namespace LWRunTimeEnvironement
