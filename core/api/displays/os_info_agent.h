#pragma once
// The OS-information agent "IA_OS_INFO": owner of the data sets INFO_OS, DEVINFO_OUT and
// DEVINFO_IN, created first by the root scheduler. Its hidden window (class kind 5) hears the
// device and display changes of the system and the process-wide close message
// "GlobalWM_Lumacore_Close", which it hands on to the front-end window as WM_LW_CLOSE_FRONTEND.
// When it halts it tells the front-end window that both device lists changed (they are gone).
//
// The output devices come from the X server's displays (platform/display), whose connection the
// agent opens when it is activated and whose change events its pumping waits read: a change
// reaches the hidden window as WM_DISPLAYCHANGE, which queues message 72 once per burst. The
// input devices are the capture devices of the registered back-ends (V4L2's nodes, the rig's
// camera), with their modes and properties.
#include <cstdint>
#include <memory>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_set.h"
#include "core/runtime/base/notify_window.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "platform/capture/capture_device.h"
#include "platform/display/randr_displays.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t AM_REFRESH_OUTPUTS = 72;

// One capture device as "DEVINFO_IN" lists it at that position: its path (kept only when shorter
// than 260 characters), kind and bus from the path, its name ("camera no: %i" without one) and
// family, and for devices other than software devices the modes and properties read from it.
void DescribeCaptureDevice(const lwos::capture::CaptureDeviceInfo& device, int32_t position,
                           lw::SLWCameraDeviceDesc* desc);

class CLWIA_OSInfo : public CLWActiveAgent {
 public:
  lw::SLWNotifyWindow window;  // the hidden window and its device-notification registration
  int32_t thirdWord = 0;
  lwos::display::RandrDisplays displays;  // opened on activation, on the agent's thread
  bool bFirstStepServed = false;

  CLWIA_OSInfo();
  ~CLWIA_OSInfo() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // Creates INFO_OS, DEVINFO_OUT and DEVINFO_IN, each linked as an own data set. 1; -1 with 13
  // (parameters), 30 (allocation) or the creation's or link's error.
  int OnCreate(CLWParam* param) override;
  // Registers window-class kind 5. 1; -1 with 12 (front-end object not initialised) or the
  // registration's error.
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  // Creates the hidden window on the agent's thread. 1 (also with 41 when it exists); -1 with 6
  // (no instance handle) or 38 (window not created).
  int OnActivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // Entity id of the own data set of that name, -1 when there is none.
  int32_t DataSetId(const char* name) const;
  // Posts WM_LW_DEVICES_CHANGED with that wParam and the data set's id to the front-end window,
  // when one is set and the data set exists.
  void PostDevicesChanged(uintptr_t which, const char* dataSetName);
  // The close broadcast: WM_LW_CLOSE_FRONTEND with its wParam and lParam to the front-end window.
  void OnCloseBroadcast(uintptr_t wParam, intptr_t lParam);

  // Refresh by a request's payload word: 0 both lists, 1 input devices, 2 output devices, any
  // other value nothing (1). The last refresh's result.
  int Refresh(int32_t what);
  // "DEVINFO_OUT" from the X server's displays, under the agent's write hold: adapters, monitors,
  // identification list, display configuration, then monitors resolved to outputs. 1 or -1.
  int RefreshOutputDevices();
  // "DEVINFO_IN" from the video capture devices. 1 or -1.
  int RefreshInputDevices();
  // The network services' device report from both lists, rebuilt after every refresh.
  int UpdateDeviceReport();
  // A capture device arrived or went: after a pause (2,000 ms after an arrival, 400 ms after a
  // removal) that the close event cuts short, the inputs are refreshed and the front end told.
  void OnInputDeviceChange(bool arrival);
};

// "DEVINFO_OUT" (held for writing by writer) from a snapshot of the X server's displays:
// adapters, monitors, identification list, display configuration, then monitors resolved to
// outputs. 1 or -1.
int WriteOutputDeviceLists(CLWDataSet* dataSet, CLWAgent* writer,
                           const lwos::display::DisplaySnapshot& snapshot);

}  // namespace LWRunTimeEnvironement

namespace lw {

// Gives the agent factory the OS-information agent's constructor and installs the hidden
// window's procedure (window-class kind 5). Idempotent.
void RegisterOsInfoAgentClass();

}  // namespace lw
