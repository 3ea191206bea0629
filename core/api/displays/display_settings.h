#pragma once
// The display settings the GUI service reads and changes, over the X server's displays
// (platform/display): the adapter outputs with their current mode, monitor path and modes, the
// current mode of one output by name, and staged mode changes applied together in one batch,
// as the system's display settings are changed with CDS_NORESET and applied by a last call
// without device.
//
// Used on one thread (the GUI service's agent thread); the connection is its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/display/display_mode_items.h"
#include "core/runtime/records/display_devices.h"

namespace lwos::display {
class RandrDisplays;
}

namespace LWRunTimeEnvironement {

// StateFlags of an output.
inline constexpr uint32_t kOutputAttachedToDesktop = 0x1;
inline constexpr uint32_t kOutputPrimary = 0x4;
inline constexpr uint32_t kOutputMirroring = 0x8;
// Change flags.
inline constexpr uint32_t kChangeSetPrimary = 0x10;

// One adapter output as the display list takes it.
struct SLWServiceOutput {
  int32_t iDisplay = -1;  // n of \\.\DISPLAYn
  int32_t iAdapter = -1;  // the output's index in the OS-information agent's list (D1 is 0)
  char szName[lw::kDisplayNameLength] = {};  // \\.\DISPLAYn
  uint32_t stateFlags = 0;
  bool bHasCurrentMode = false;
  lw::SLWOSDisplayMode mode{};  // the current mode, position included
  std::u16string monitorName;   // the monitor's model name (or the RandR monitor's name)
  std::string monitorText;      // the monitor name of the output's current-mode record
  std::u16string monitorPath;   // the monitor's device id, MONITOR\<hardware id>\...; empty: none
  lw::SLWDeviceInterfaceName interfaceName;  // the monitor's parsed interface name
  std::vector<lw::SLWDisplayModeChoice> modes;
  lw::SLWDisplayModeChoice preferred;  // zero when none
};

class CLWDisplaySettings {
 public:
  CLWDisplaySettings();
  ~CLWDisplaySettings();
  CLWDisplaySettings(const CLWDisplaySettings&) = delete;
  CLWDisplaySettings& operator=(const CLWDisplaySettings&) = delete;

  // Opens the connection to the X server ($DISPLAY when null). False when none answers.
  bool Open(const char* displayName = nullptr);
  bool IsOpen() const;
  // Re-reads the lists; false (last lists kept) when the connection is closed or lost.
  bool Refresh();
  // The outputs in their numbering order.
  std::vector<SLWServiceOutput> Outputs() const;
  // The current mode of the output of that name (compared within its 72 bytes). False when
  // there is none.
  bool CurrentMode(const char* name, lw::SLWOSDisplayMode* mode) const;
  // Stages a change of the output of that name: size (both size bits), frequency, bits per
  // pixel and position as their field bits say; a size of 0 x 0 with the position bit detaches;
  // kChangeSetPrimary makes it the primary display. DISP_CHANGE_SUCCESSFUL or the refusal
  // (DISP_CHANGE_BADPARAM for no such output, DISP_CHANGE_BADMODE for a mode it does not have).
  int32_t Change(const char* name, const lw::SLWOSDisplayMode& mode, uint32_t flags);
  // Applies everything staged; DISP_CHANGE_SUCCESSFUL also with nothing staged.
  int32_t ApplyAll();
  void DiscardAll();

 private:
  std::unique_ptr<lwos::display::RandrDisplays> displays_;
};

}  // namespace LWRunTimeEnvironement
