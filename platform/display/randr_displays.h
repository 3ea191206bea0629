#pragma once
// The X server's displays through XRandR: one display device per RandR 1.5 monitor, with the
// outputs, CRTCs and modes behind it, its EDID and its identity strings in their Windows shape
// (platform/display/display_identity.h).
//
// A device takes its EDID and its modes from its identity output: the first of the monitor's
// own outputs that carries an EDID (else its first own output); a monitor without outputs of its
// own (a piece of a wider CRTC, as `XRRSetMonitor` makes them) takes the EDID of the output whose
// CRTC holds the monitor's centre, and its current size as its only mode. The EDID comes from
// the output's "EDID" property, else from /sys/class/drm/card*-<output name>/edid.
//
// A connected output that no monitor shows and no CRTC drives is a device that is not attached
// (it can be attached with a mode). Devices are numbered (\\.\DISPLAYn from 1) in the order of
// the outputs that they own, then the monitors without own outputs from left to right and top to
// bottom. Monitor instances count
// per hardware id in that order, so equal monitors still have distinct device ids.
//
// The X server is trusted no more than outside data: an output without a CRTC, a mode whose dot
// clock or totals are 0 (refresh 0), a monitor of size 0 (skipped) and a lost connection (the
// last lists stay) are all handled. Every request runs under an X error trap, so an X error is a
// failed call, never the end of the process.
//
// Mode changes are staged per device and committed in one batch under a server grab. Change
// events (RandR screen, CRTC, output and property notifies) are read from the connection's
// descriptor: ProcessEvents reads a burst of them, re-reads the lists once and calls the change
// callback once. AttachToThisThread makes the calling thread's pumping waits do that.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/edid.h"
#include "platform/os/types.h"

namespace lwos::display {

// RandR mode flags (the X protocol's values).
inline constexpr uint32_t kModeInterlace = 0x10;
inline constexpr uint32_t kModeDoubleScan = 0x20;

// Refresh in millihertz from dot clock (Hz) and totals; doubled for interlaced and halved for
// double-scanned modes. 0 when the clock or a total is 0.
uint32_t ModeRefreshMilliHz(uint64_t dotClock, uint32_t hTotal, uint32_t vTotal, uint32_t flags);

struct DisplayMode {
  uint32_t id = 0;  // the RandR mode; 0 for a size that no mode of the server stands for
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t dotClock = 0;
  uint32_t hTotal = 0;
  uint32_t vTotal = 0;
  uint32_t flags = 0;
  uint32_t refreshMilliHz = 0;  // 0 when unknown
  bool preferred = false;       // one of the output's preferred modes

  uint32_t RefreshHz() const { return (refreshMilliHz + 500) / 1000; }
  bool Interlaced() const { return (flags & kModeInterlace) != 0; }
};

struct DisplayCrtc {
  uint32_t id = 0;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;  // 0 x 0 while it has no mode
  uint32_t height = 0;
  uint32_t modeId = 0;
  uint16_t rotation = 1;
  std::vector<uint32_t> outputs;
  std::vector<uint32_t> possibleOutputs;
};

struct DisplayOutput {
  uint32_t id = 0;
  std::string name;
  bool connected = false;
  uint32_t crtcId = 0;            // 0: no CRTC drives it
  std::vector<uint32_t> crtcIds;  // the CRTCs that can drive it
  std::vector<uint32_t> modeIds;  // the preferred ones first
  uint32_t preferredCount = 0;
  uint32_t widthMm = 0;
  uint32_t heightMm = 0;
  std::vector<uint8_t> edid;  // empty when neither the property nor sysfs has one
};

struct DisplayDevice {
  uint32_t number = 0;        // n of \\.\DISPLAYn
  std::u16string deviceName;  // \\.\DISPLAYn
  std::string monitorName;    // the RandR monitor's name (an unattached output's name)
  uint32_t monitorAtom = 0;   // the monitor's name atom: stable while the monitor exists; 0
                              // for an output that is not attached
  bool attached = true;       // shown on the desktop (a RandR monitor)
  bool primary = false;
  bool automatic = false;  // made by the server from a CRTC, not by a client
  RECT bounds{};           // left, top, right, bottom in screen pixels
  uint32_t widthMm = 0;
  uint32_t heightMm = 0;
  std::vector<uint32_t> outputIds;  // the monitor's own outputs
  uint32_t outputId = 0;            // the identity output (own or covering); 0 when there is none
  bool ownsOutput = false;          // the identity output is one of its own: its modes can be set
  uint32_t crtcId = 0;              // the identity output's CRTC; 0 when it has none
  DisplayMode currentMode;          // the CRTC's mode, or the monitor's size (id 0)
  std::vector<DisplayMode> modes;   // the identity output's modes, else the current one
  std::vector<uint8_t> edid;
  EdidInfo edidInfo;
  std::string hardwareId;               // "ABC1234" or "Default_Monitor"
  uint32_t instance = 0;                // among the devices of the same hardware id
  std::u16string monitorDeviceId;       // MONITOR\ABC1234\{...}\0000
  std::u16string monitorInterfaceName;  // \\?\DISPLAY#ABC1234#0000#{...}

  int32_t Width() const { return bounds.right - bounds.left; }
  int32_t Height() const { return bounds.bottom - bounds.top; }
};

struct DisplaySnapshot {
  bool valid = false;       // read from a live server at least once
  uint64_t generation = 0;  // counts the reads that changed something
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t minWidth = 0;
  int32_t minHeight = 0;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
  uint32_t bitsPerPixel = 0;  // of the screen's depth, as its pixmaps store it
  std::vector<DisplayDevice> devices;
  std::vector<DisplayOutput> outputs;
  std::vector<DisplayCrtc> crtcs;
  std::vector<DisplayMode> modes;

  const DisplayDevice* FindDevice(uint32_t number) const;
  // The primary device, else the first attached one; null for none.
  const DisplayDevice* Primary() const;
  const DisplayOutput* FindOutput(uint32_t id) const;
  const DisplayCrtc* FindCrtc(uint32_t id) const;
  const DisplayMode* FindMode(uint32_t id) const;
  // The bounding box of the attached devices; empty for none.
  RECT Bounds() const;
};

// What the snapshot's lists hold, without the generation: two snapshots with the same lists
// compare equal.
bool SameDisplayLists(const DisplaySnapshot& a, const DisplaySnapshot& b);

// The mode of modes with this size and refresh (0: any, then the highest); among equal ones a
// preferred mode first. Null when none has the size.
const DisplayMode* ChooseMode(const std::vector<DisplayMode>& modes, uint32_t width,
                              uint32_t height, uint32_t refreshHz);
// The device's first preferred mode, else its largest; null when it has none.
const DisplayMode* PreferredMode(const DisplayDevice& device);

// One staged change of a device.
struct DisplayModeRequest {
  uint32_t width = 0;  // 0 x 0 detaches the device
  uint32_t height = 0;
  uint32_t refreshHz = 0;     // 0: the highest of that size
  uint32_t bitsPerPixel = 0;  // 0: the screen's (the only one X offers)
  // Without a position an attached display keeps its place and an unattached one goes right of
  // the desktop. Positions may be negative, as left of or above the Windows primary display:
  // the commit moves the arrangement so that it starts at the screen's origin.
  bool setPosition = false;
  int32_t x = 0;
  int32_t y = 0;
};

class RandrDisplays {
 public:
  using ChangeCallback = std::function<void(const DisplaySnapshot&)>;

  RandrDisplays();
  ~RandrDisplays();
  RandrDisplays(const RandrDisplays&) = delete;
  RandrDisplays& operator=(const RandrDisplays&) = delete;

  // Opens an own connection to the X server (null: $DISPLAY), selects the change events and
  // reads the lists. False when no server answers or it has no RandR 1.5.
  bool Open(const char* displayName = nullptr);
  // Closes the connection (and detaches from the thread); the last lists stay.
  void Close();
  bool IsOpen() const;
  // The connection was lost (the server went away); the lists are the last ones read.
  bool ConnectionLost() const;

  const DisplaySnapshot& Snapshot() const;
  // Re-reads the lists. False, with the last lists kept, when the connection is closed or lost
  // or the server's answers are incomplete.
  bool Refresh();

  // The connection's descriptor, -1 when closed.
  int ConnectionFd() const;
  // Reads the events that arrived. When some were change events, waits for the server to have
  // sent the rest of their burst, re-reads the lists and calls the change callback once (also
  // when the lists turned out the same). Returns 1 when the callback ran, 0 when not (no change
  // event, closed or lost connection).
  int ProcessEvents();
  void SetChangeCallback(ChangeCallback callback);
  // Makes the calling thread's pumping waits run ProcessEvents when events arrive
  // (platform/os/thread_wait_fds.h); Close detaches. False when closed or already attached.
  bool AttachToThisThread();

  // Stages a mode (and position) for device number; DISP_CHANGE_SUCCESSFUL, DISP_CHANGE_BADPARAM
  // for a device that does not exist, DISP_CHANGE_BADMODE when the device has no such mode or
  // its modes cannot be set (a monitor without an output of its own accepts only its current
  // size, which stages nothing).
  int32_t StageMode(uint32_t number, const DisplayModeRequest& request);
  // Stages the device as the primary one.
  int32_t StagePrimary(uint32_t number);
  bool HasStaged() const;
  void DiscardStaged();
  // Applies everything staged in one batch: the screen's size becomes the box of the CRTCs
  // after the change. DISP_CHANGE_SUCCESSFUL (also with nothing staged), DISP_CHANGE_BADMODE
  // when the result exceeds the screen's size range or no CRTC is free for a device,
  // DISP_CHANGE_FAILED when the server refused or the connection is gone. The staged changes
  // are discarded either way; the lists are re-read.
  int32_t CommitStaged();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Posts WM_DISPLAYCHANGE (bits per pixel 24, the primary device's size) to every top-level
// window of the process, as the system does after a display change.
void BroadcastDisplayChange(const DisplaySnapshot& snapshot);

}  // namespace lwos::display
