/*
 * Reads the X server's RandR state into a snapshot, presents its monitors and unused connected
 * outputs as numbered Windows-style displays, and applies mode and primary changes to the CRTCs.
 * Open connects, selects change events and takes the first snapshot through Refresh; ProcessEvents
 * later drains those events, refreshes and calls the change callback. Changes take two steps:
 * StageMode and StagePrimary check a request against the snapshot and record it, then CommitStaged
 * reads the server afresh, plans every CRTC and sets the differing ones under one server grab. If
 * a display backend is active at Open, it supplies the snapshots and takes the mode requests, and
 * no X connection is made.
 */
#include "platform/display/randr_displays.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <glob.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/display/display_backend.h"
#include "platform/display/display_identity.h"
#include "platform/os/messages.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/win_values.h"
#include "platform/os/x_connection_trap.h"

namespace lwos::display {
namespace {

// XRRGetOutputProperty takes its length in 32-bit units: 8192 of them are the 32768 bytes of
// kMaxEdidBytes, so the two constants change together.
constexpr long kMaxEdidLongs = 8192;  // 32 KiB: a base block and up to 255 extensions
constexpr size_t kMaxEdidBytes = 32768;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The EDID the kernel keeps for the DRM connector of an output's name; empty when there is none
// or the name could change what the pattern matches.
std::vector<uint8_t> ReadSysfsEdid(const std::string& outputName) {
  // A slash or ".." would lead to another path and a wildcard to another connector: "DP-1" passes,
  // "DP-*" gives no EDID.
  if (outputName.empty() || outputName.find_first_of("*?[]\\/") != std::string::npos ||
      outputName.find("..") != std::string::npos) {
    return {};
  }
  std::vector<std::string> patterns = {"/sys/class/drm/card*-" + outputName + "/edid"};
  // The X server's "HDMI-1" is the kernel's "HDMI-A-1".
  if (outputName.rfind("HDMI-", 0) == 0 && outputName.rfind("HDMI-A-", 0) != 0) {
    // substr(5) cuts "HDMI-", so "HDMI-1" also looks for "card*-HDMI-A-1". A name already in the
    // kernel's form gets no second pattern.
    patterns.push_back("/sys/class/drm/card*-HDMI-A-" + outputName.substr(5) + "/edid");
  }
  for (const std::string& pattern : patterns) {
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(found.gl_pathv[i], "rb")) {
          uint8_t buffer[4096];
          size_t n;
          while (bytes.size() < kMaxEdidBytes &&
                 (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            // The last chunk is cut so that the result never exceeds kMaxEdidBytes.
            bytes.insert(bytes.end(), buffer, buffer + std::min(n, kMaxEdidBytes - bytes.size()));
          }
          std::fclose(file);
        }
        // A connector without a monitor has an empty file, so the search goes on with the next
        // card or pattern. This early return has to free the glob result itself.
        if (!bytes.empty()) {
          globfree(&found);
          return bytes;
        }
      }
    }
    globfree(&found);
  }
  return {};
}

// The preferred flag is left alone, as it belongs to an output's list of modes and not to the
// mode; Read sets it on each device's copies.
DisplayMode ModeFromInfo(const XRRModeInfo& info) {
  DisplayMode mode;
  mode.id = static_cast<uint32_t>(info.id);
  if (info.name != nullptr) mode.name.assign(info.name, info.nameLength);
  mode.width = info.width;
  mode.height = info.height;
  mode.dotClock = info.dotClock;
  mode.hTotal = info.hTotal;
  mode.vTotal = info.vTotal;
  mode.flags = static_cast<uint32_t>(info.modeFlags);
  mode.refreshMilliHz = ModeRefreshMilliHz(mode.dotClock, mode.hTotal, mode.vTotal, mode.flags);
  return mode;
}

// Right and bottom edges are outside: a CRTC at 0 that is 1920 wide holds x 1919 but not 1920. The
// 64-bit sums cannot overflow, and a CRTC without a mode contains nothing.
bool Contains(const DisplayCrtc& crtc, int32_t x, int32_t y) {
  return crtc.modeId != 0 && x >= crtc.x && y >= crtc.y &&
         x < crtc.x + static_cast<int64_t>(crtc.width) &&
         y < crtc.y + static_cast<int64_t>(crtc.height);
}

// The refresh rate is not compared because ModeFromInfo derives it from the clock, totals and
// flags that are.
bool SameMode(const DisplayMode& a, const DisplayMode& b) {
  return a.id == b.id && a.name == b.name && a.width == b.width && a.height == b.height &&
         a.dotClock == b.dotClock && a.hTotal == b.hTotal && a.vTotal == b.vTotal &&
         a.flags == b.flags && a.preferred == b.preferred;
}

// Order counts: the same elements in another order make the lists different.
template <typename T, typename Same>
bool SameLists(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

// The device and hardware names are left out, since Read derives them from the number and the EDID
// compared here.
bool SameDevice(const DisplayDevice& a, const DisplayDevice& b) {
  return a.number == b.number && a.attached == b.attached && a.monitorName == b.monitorName &&
         a.primary == b.primary && a.automatic == b.automatic && SameRect(a.bounds, b.bounds) &&
         a.widthMm == b.widthMm && a.heightMm == b.heightMm && a.outputIds == b.outputIds &&
         a.outputId == b.outputId && a.crtcId == b.crtcId &&
         SameMode(a.currentMode, b.currentMode) && SameLists(a.modes, b.modes, SameMode) &&
         a.edid == b.edid && a.monitorDeviceId == b.monitorDeviceId;
}

bool SameOutput(const DisplayOutput& a, const DisplayOutput& b) {
  return a.id == b.id && a.name == b.name && a.connected == b.connected && a.crtcId == b.crtcId &&
         a.crtcIds == b.crtcIds && a.modeIds == b.modeIds && a.widthMm == b.widthMm &&
         a.heightMm == b.heightMm && a.edid == b.edid;
}

bool SameCrtc(const DisplayCrtc& a, const DisplayCrtc& b) {
  return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
         a.modeId == b.modeId && a.rotation == b.rotation && a.outputs == b.outputs &&
         a.possibleOutputs == b.possibleOutputs;
}

// The size a CRTC covers with a mode and rotation (90 and 270 degrees swap the sides).
void RotatedSize(uint32_t width, uint32_t height, uint16_t rotation, uint32_t* w, uint32_t* h) {
  // 1920x1080 at 90 degrees covers 1080x1920. Reflection bits in the rotation do not change the
  // size.
  const bool swap = (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
  *w = swap ? height : width;
  *h = swap ? width : height;
}

}  // namespace

// Pixels per second divided by pixels per frame, in thousandths of a hertz: 148500000 * 1000 /
// (2200 * 1125) = 60000, which is 60 Hz. The division rounds down.
uint32_t ModeRefreshMilliHz(uint64_t dotClock, uint32_t hTotal, uint32_t vTotal, uint32_t flags) {
  // A mode without timings gives 0 instead of a division by zero.
  if (dotClock == 0 || hTotal == 0 || vTotal == 0) return 0;
  uint64_t lines = vTotal;
  uint64_t clock = dotClock * 1000;
  // An interlaced frame is sent as two fields, so the rate doubles: a 74250000 clock with 2200 x
  // 1125 totals gives 60000. Double scan sends each line twice and halves the rate.
  if ((flags & kModeInterlace) != 0) clock *= 2;
  if ((flags & kModeDoubleScan) != 0) lines *= 2;
  const uint64_t refresh = clock / (static_cast<uint64_t>(hTotal) * lines);
  return refresh > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(refresh);
}

// The pointer leads into this snapshot's own list, as with the other Find methods, and ends with
// it; a Refresh of RandrDisplays replaces its snapshot. Null when the number is unknown.
const DisplayDevice* DisplaySnapshot::FindDevice(uint32_t number) const {
  for (const DisplayDevice& device : devices) {
    if (device.number == number) return &device;
  }
  return nullptr;
}

// Falls back to the first attached device when none carries the flag, and to null when none is
// attached either.
const DisplayDevice* DisplaySnapshot::Primary() const {
  for (const DisplayDevice& device : devices) {
    if (device.primary) return &device;
  }
  for (const DisplayDevice& device : devices) {
    if (device.attached) return &device;
  }
  return nullptr;
}

const DisplayOutput* DisplaySnapshot::FindOutput(uint32_t id) const {
  for (const DisplayOutput& output : outputs) {
    if (output.id == id) return &output;
  }
  return nullptr;
}

const DisplayCrtc* DisplaySnapshot::FindCrtc(uint32_t id) const {
  for (const DisplayCrtc& crtc : crtcs) {
    if (crtc.id == id) return &crtc;
  }
  return nullptr;
}

const DisplayMode* DisplaySnapshot::FindMode(uint32_t id) const {
  for (const DisplayMode& mode : modes) {
    if (mode.id == id) return &mode;
  }
  return nullptr;
}

// The box starts from the first attached device and not from zero, so a desktop that begins at x
// 1920 is not stretched back to 0. Without attached devices it stays all zero.
RECT DisplaySnapshot::Bounds() const {
  RECT box{};
  bool first = true;
  for (const DisplayDevice& device : devices) {
    if (!device.attached) continue;
    if (first) {
      box = device.bounds;
      first = false;
      continue;
    }
    box.left = std::min(box.left, device.bounds.left);
    box.top = std::min(box.top, device.bounds.top);
    box.right = std::max(box.right, device.bounds.right);
    box.bottom = std::max(box.bottom, device.bounds.bottom);
  }
  return box;
}

// The generation is not compared, as Refresh uses this result to decide whether to raise it. The
// screen's size limits do not count as a difference either.
bool SameDisplayLists(const DisplaySnapshot& a, const DisplaySnapshot& b) {
  return a.valid == b.valid && a.screenWidth == b.screenWidth && a.bitsPerPixel == b.bitsPerPixel &&
         a.screenHeight == b.screenHeight && SameLists(a.devices, b.devices, SameDevice) &&
         SameLists(a.outputs, b.outputs, SameOutput) && SameLists(a.crtcs, b.crtcs, SameCrtc) &&
         SameLists(a.modes, b.modes, SameMode);
}

// A refreshHz of 0 accepts any rate; otherwise the rate must match in whole hertz. Null when no
// mode fits; otherwise a pointer into the caller's list.
const DisplayMode* ChooseMode(const std::vector<DisplayMode>& modes, uint32_t width,
                              uint32_t height, uint32_t refreshHz) {
  const DisplayMode* best = nullptr;
  for (const DisplayMode& mode : modes) {
    if (mode.width != width || mode.height != height) continue;
    if (refreshHz != 0 && mode.RefreshHz() != refreshHz) continue;
    if (best == nullptr) {
      best = &mode;
      continue;
    }
    const auto rank = [](const DisplayMode& m) {
      // Rate comes first, then the preferred flag, then progressive over interlaced: 144000 beats
      // a preferred 60000. A full tie keeps the earlier mode.
      return std::make_tuple(m.refreshMilliHz, m.preferred, !m.Interlaced());
    };
    if (rank(mode) > rank(*best)) best = &mode;
  }
  return best;
}

// The first preferred mode wins even if a larger one exists. Without one it is the largest by
// area, the earlier on a tie, and null for an empty list.
const DisplayMode* PreferredMode(const DisplayDevice& device) {
  const DisplayMode* largest = nullptr;
  for (const DisplayMode& mode : device.modes) {
    if (mode.preferred) return &mode;
    if (largest == nullptr ||
        uint64_t{mode.width} * mode.height > uint64_t{largest->width} * largest->height) {
      largest = &mode;
    }
  }
  return largest;
}

void BroadcastDisplayChange(const DisplaySnapshot& snapshot) {
  const DisplayDevice* primary = snapshot.Primary();
  const uint32_t width = primary != nullptr ? static_cast<uint32_t>(primary->Width()) : 0;
  const uint32_t height = primary != nullptr ? static_cast<uint32_t>(primary->Height()) : 0;
  // Width goes in the low 16 bits and height in the next 16: 1920x1080 gives 0x04380780. The masks
  // keep an oversized width out of the height.
  PostMessage(HWND_BROADCAST, WM_DISPLAYCHANGE, snapshot.bitsPerPixel,
              static_cast<LPARAM>((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
}

// Everything behind RandrDisplays: the connection, the last good snapshot and the changes staged
// but not yet committed.
struct RandrDisplays::State {
  Display* display = nullptr;
  Window root = 0;
  int eventBase = 0;
  int errorBase = 0;
  // Handed to the trapped connection along with lost. Read and Commit set it to 0 before their
  // requests, and a value other than 0 at the end fails the commit.
  int errors = 0;
  std::atomic<bool> lost{false};  // the server went away; set by Xlib's exit handler
  Atom edidAtom = None;
  DisplaySnapshot snapshot;
  ChangeCallback callback;
  bool attached = false;
  // The wait registration belongs to this thread, so Detach takes it back only there.
  std::thread::id attachedThread;

  // What one output shall become. With detach set, Commit ignores the other fields.
  struct StagedMode {
    bool detach = false;
    uint32_t modeId = 0;
    bool setPosition = false;
    int32_t x = 0;
    int32_t y = 0;
  };
  std::map<uint32_t, StagedMode> stagedModes;  // by output
  bool stagedPrimary = false;
  // 0 when the chosen display has no output of its own; Commit then has to go by the monitor's
  // atom.
  uint32_t primaryOutput = 0;
  uint32_t primaryMonitorAtom = 0;
  bool primaryAutomatic = true;
  std::shared_ptr<DisplayBackend> backend;  // displays without an X server, when set at Open

  // A lost connection keeps its display pointer until Close, so both have to be checked before any
  // request.
  bool Usable() const { return display != nullptr && !lost; }
  bool Read(DisplaySnapshot* out);
  std::vector<uint8_t> OutputEdid(RROutput output, const std::string& name);
  void Detach();
  int32_t Commit();
};

RandrDisplays::RandrDisplays() : state_(std::make_unique<State>()) {}

RandrDisplays::~RandrDisplays() {
  // The registered wait callbacks capture this object, so they must be gone before it is.
  Close();
}

// An earlier connection is closed first, but the callback and the last snapshot stay, so the
// generation goes on counting across a reopen.
bool RandrDisplays::Open(const char* displayName) {
  Close();
  State& s = *state_;
  // An active backend takes precedence, and displayName is then not used.
  if ((s.backend = ActiveDisplayBackend()) != nullptr) return Refresh();
  s.errors = 0;
  Display* display = OpenTrappedXConnection(displayName, &s.lost, &s.errors);
  if (display == nullptr) return false;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // Monitors came with RandR 1.5: version 1.5 gives 105 and passes, 1.4 gives 104 and is refused.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) ||
      XRRQueryVersion(display, &major, &minor) == 0 || major * 100 + minor < 105) {
    // s.display is not set yet, so Close would not find this connection.
    CloseTrappedXConnection(display);
    return false;
  }
  s.display = display;
  s.eventBase = eventBase;
  s.errorBase = errorBase;
  s.root = DefaultRootWindow(display);
  // Events are selected before the first read, so a change during or after that read still arrives
  // as an event.
  XRRSelectInput(display, s.root,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                     RROutputPropertyNotifyMask);
  XSync(display, False);
  return Refresh();
}

void RandrDisplays::Close() {
  State& s = *state_;
  // Must come first: Detach needs the open display to name the descriptor it unregisters.
  s.Detach();
  if (s.display != nullptr) {
    CloseTrappedXConnection(s.display);
    s.display = nullptr;
  }
  s.stagedModes.clear();
  s.stagedPrimary = false;
  s.backend.reset();
}

bool RandrDisplays::IsOpen() const {
  // Stays true after the server has gone away, until Close; ConnectionLost tells the two apart.
  return state_->display != nullptr || state_->backend != nullptr;
}

bool RandrDisplays::ConnectionLost() const {
  return state_->lost;
}

const DisplaySnapshot& RandrDisplays::Snapshot() const {
  // Refresh replaces the contents behind this reference, so pointers into its lists do not outlive
  // the next refresh, including those ProcessEvents and CommitStaged make.
  return state_->snapshot;
}

int RandrDisplays::ConnectionFd() const {
  // -1 when closed and also with a backend, which has no connection to wait on.
  return state_->display != nullptr ? ConnectionNumber(state_->display) : -1;
}

void RandrDisplays::SetChangeCallback(ChangeCallback callback) {
  state_->callback = std::move(callback);
}

// On failure the previous snapshot stays in place. The lost flag is checked again after reading,
// because the server can go away halfway.
bool RandrDisplays::Refresh() {
  State& s = *state_;
  DisplaySnapshot next;
  if (s.backend != nullptr) {
    next = s.backend->Read();
  } else if (!s.Usable() || !s.Read(&next) || s.lost) {
    return false;
  }
  // The new snapshot takes over the old number and adds one only when the lists differ, so an
  // unchanged generation means unchanged displays.
  next.generation = s.snapshot.generation;
  if (!SameDisplayLists(next, s.snapshot)) ++next.generation;
  s.snapshot = std::move(next);
  return true;
}

// The output's EDID property comes first; the kernel's copy fills in when that is missing, empty
// or not made of bytes.
std::vector<uint8_t> RandrDisplays::State::OutputEdid(RROutput output, const std::string& name) {
  std::vector<uint8_t> bytes;
  if (edidAtom != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XRRGetOutputProperty(display, output, edidAtom, 0, kMaxEdidLongs, False, False,
                             AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr && format == 8 && items > 0) {
      // With format 8 each item is one byte, so the item count is the length in bytes.
      bytes.assign(data, data + std::min<unsigned long>(items, kMaxEdidBytes));
    }
    // The data can be present even when its format was refused above, so it is freed outside that
    // branch.
    if (data != nullptr) XFree(data);
  }
  if (bytes.empty()) bytes = ReadSysfsEdid(name);
  return bytes;
}

// Fills the snapshot in a fixed order: modes, CRTCs and outputs first, because the monitors read
// afterwards are resolved through those lists by id. After a false return the snapshot is only
// partly filled and must not be used.
bool RandrDisplays::State::Read(DisplaySnapshot* out) {
  errors = 0;
  // True asks for the atom only if it exists; None makes OutputEdid go straight to the kernel's
  // copy.
  edidAtom = XInternAtom(display, "EDID", True);
  // The "Current" call returns what the server already knows, without making it probe the outputs
  // again, which can be slow.
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return false;
  out->valid = true;
  // The root window's size from the server: Xlib's screen size follows only the events read.
  {
    Window rootReturn = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (XGetGeometry(display, root, &rootReturn, &x, &y, &width, &height, &border, &depth) == 0) {
      XRRFreeScreenResources(resources);
      return false;
    }
    out->screenWidth = static_cast<int32_t>(width);
    out->screenHeight = static_cast<int32_t>(height);
  }
  // Commit raises the planned screen size to this minimum and refuses one above the maximum.
  XRRGetScreenSizeRange(display, root, &out->minWidth, &out->minHeight, &out->maxWidth,
                        &out->maxHeight);
  {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    // Depth is only the fallback. The pixmap format gives the storage size, so depth 24 kept in
    // 32-bit pixels reports 32.
    out->bitsPerPixel = static_cast<uint32_t>(depth);
    int count = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
      for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth)
          out->bitsPerPixel = static_cast<uint32_t>(formats[i].bits_per_pixel);
      }
      XFree(formats);
    }
  }
  for (int i = 0; i < resources->nmode; ++i)
    out->modes.push_back(ModeFromInfo(resources->modes[i]));
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
    // An entry the server no longer answers for is skipped, and the rest of the snapshot is still
    // built.
    if (info == nullptr) continue;
    DisplayCrtc crtc;
    crtc.id = static_cast<uint32_t>(resources->crtcs[i]);
    crtc.x = info->x;
    crtc.y = info->y;
    crtc.modeId = static_cast<uint32_t>(info->mode);
    crtc.width = crtc.modeId != 0 ? info->width : 0;
    crtc.height = crtc.modeId != 0 ? info->height : 0;
    crtc.rotation = info->rotation;
    for (int o = 0; o < info->noutput; ++o) crtc.outputs.push_back(info->outputs[o]);
    for (int o = 0; o < info->npossible; ++o) crtc.possibleOutputs.push_back(info->possible[o]);
    XRRFreeCrtcInfo(info);
    out->crtcs.push_back(std::move(crtc));
  }
  for (int i = 0; i < resources->noutput; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
    if (info == nullptr) continue;
    DisplayOutput output;
    output.id = static_cast<uint32_t>(resources->outputs[i]);
    if (info->name != nullptr) output.name.assign(info->name, info->nameLen);
    // An unknown connection state counts as not connected.
    output.connected = info->connection == RR_Connected;
    output.crtcId = static_cast<uint32_t>(info->crtc);
    for (int c = 0; c < info->ncrtc; ++c) output.crtcIds.push_back(info->crtcs[c]);
    for (int m = 0; m < info->nmode; ++m) output.modeIds.push_back(info->modes[m]);
    // RandR puts preferred modes at the front of an output's list, so a count is enough: index k
    // is preferred when k is below it. The clamp keeps it within the list.
    output.preferredCount = static_cast<uint32_t>(std::clamp(info->npreferred, 0, info->nmode));
    output.widthMm = static_cast<uint32_t>(info->mm_width);
    output.heightMm = static_cast<uint32_t>(info->mm_height);
    XRRFreeOutputInfo(info);
    output.edid = OutputEdid(resources->outputs[i], output.name);
    out->outputs.push_back(std::move(output));
  }
  XRRFreeScreenResources(resources);

  int count = 0;
  // True asks for active monitors only; connected outputs without one are added further down.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  // Null with a count of 0 is a desktop without monitors and not a failure.
  if (monitors == nullptr && count != 0) return false;
  // A device together with its sort key, held back until all are known, because the numbers depend
  // on the final order.
  struct Candidate {
    size_t ownIndex;  // the position of its first own output among the outputs
    int32_t x;
    int32_t y;
    DisplayDevice device;
  };
  std::vector<Candidate> candidates;
  for (int m = 0; m < count; ++m) {
    const XRRMonitorInfo& monitor = monitors[m];
    if (monitor.width <= 0 || monitor.height <= 0) continue;
    // SIZE_MAX stands until an own output is found, so monitors without one sort behind all
    // others.
    Candidate candidate{SIZE_MAX, monitor.x, monitor.y, {}};
    DisplayDevice& device = candidate.device;
    device.monitorAtom = static_cast<uint32_t>(monitor.name);
    if (char* name = XGetAtomName(display, monitor.name)) {
      device.monitorName = name;
      XFree(name);
    }
    device.primary = monitor.primary != 0;
    device.automatic = monitor.automatic != 0;
    device.bounds = {monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
    device.widthMm = static_cast<uint32_t>(std::max(monitor.mwidth, 0));
    device.heightMm = static_cast<uint32_t>(std::max(monitor.mheight, 0));
    const DisplayOutput* identity = nullptr;
    for (int o = 0; o < monitor.noutput; ++o) {
      const uint32_t id = static_cast<uint32_t>(monitor.outputs[o]);
      device.outputIds.push_back(id);
      for (size_t k = 0; k < out->outputs.size(); ++k) {
        if (out->outputs[k].id != id) continue;
        candidate.ownIndex = std::min(candidate.ownIndex, k);
        // Among mirrored outputs the first one identifies the monitor, unless it has no EDID and a
        // later one does.
        if (identity == nullptr || (identity->edid.empty() && !out->outputs[k].edid.empty())) {
          identity = &out->outputs[k];
        }
      }
    }
    // Set before the fallback below, so a monitor that only borrows an output's identity does not
    // count as its owner.
    device.ownsOutput = identity != nullptr;
    if (identity == nullptr) {
      // A piece of a CRTC: the output of the CRTC that holds the monitor's centre.
      const int32_t cx = monitor.x + monitor.width / 2;
      const int32_t cy = monitor.y + monitor.height / 2;
      // With a 5120x1440 CRTC at 0, 0 split in two, the right half's centre is 2560 + 1280 = 3840,
      // 720, which lies inside that CRTC.
      for (const DisplayCrtc& crtc : out->crtcs) {
        if (!Contains(crtc, cx, cy)) continue;
        for (const uint32_t id : crtc.outputs) {
          const DisplayOutput* output = out->FindOutput(id);
          if (output != nullptr &&
              (identity == nullptr || (identity->edid.empty() && !output->edid.empty()))) {
            identity = output;
          }
        }
        if (identity != nullptr) break;
      }
    }
    const DisplayCrtc* crtc = nullptr;
    if (identity != nullptr) {
      device.outputId = identity->id;
      device.edid = identity->edid;
      crtc = out->FindCrtc(identity->crtcId);
      // A CRTC without a mode drives nothing and is treated as none.
      if (crtc != nullptr && crtc->modeId == 0) crtc = nullptr;
      device.crtcId = crtc != nullptr ? crtc->id : 0;
    }
    const DisplayMode* crtcMode = crtc != nullptr ? out->FindMode(crtc->modeId) : nullptr;
    // Only an owner can switch modes and gets the output's list; a piece gets its present size as
    // its single mode further down.
    if (device.ownsOutput) {
      for (size_t k = 0; k < identity->modeIds.size(); ++k) {
        const DisplayMode* mode = out->FindMode(identity->modeIds[k]);
        if (mode == nullptr) continue;
        device.modes.push_back(*mode);
        // k counts positions in the output's list, so skipping an unknown mode does not shift the
        // preferred ones.
        device.modes.back().preferred = k < identity->preferredCount;
      }
    }
    // A monitor smaller than its CRTC is a piece of it: its mode is its own size.
    const bool wholeCrtc = crtcMode != nullptr &&
                           crtc->width == static_cast<uint32_t>(monitor.width) &&
                           crtc->height == static_cast<uint32_t>(monitor.height);
    // On a rotated CRTC the current mode keeps its unrotated size, such as 1920x1080, while the
    // bounds are 1080x1920.
    if (device.ownsOutput && wholeCrtc) {
      device.currentMode = *crtcMode;
      for (const DisplayMode& mode : device.modes) {
        // The snapshot's general mode list has no preferred flags, so the flag comes from this
        // device's copy.
        if (mode.id == crtcMode->id) device.currentMode.preferred = mode.preferred;
      }
    } else {
      device.currentMode.width = static_cast<uint32_t>(monitor.width);
      device.currentMode.height = static_cast<uint32_t>(monitor.height);
      // A piece is refreshed together with the CRTC it lies on, so it takes over that rate.
      if (crtcMode != nullptr) device.currentMode.refreshMilliHz = crtcMode->refreshMilliHz;
      if (!device.ownsOutput) device.modes.push_back(device.currentMode);
    }
    device.edidInfo = ParseEdid(device.edid.data(), device.edid.size());
    device.hardwareId = device.edidInfo.HardwareId();
    candidates.push_back(std::move(candidate));
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  // A connected output that no monitor shows and no CRTC drives is a display device that is not
  // attached to the desktop, as Windows lists such outputs.
  for (size_t k = 0; k < out->outputs.size(); ++k) {
    const DisplayOutput& output = out->outputs[k];
    if (!output.connected || output.crtcId != 0) continue;
    bool shown = false;
    for (const Candidate& candidate : candidates) {
      // Outputs that merely mirror a monitor count as shown too, not just the one that identifies
      // it.
      for (const uint32_t id : candidate.device.outputIds) shown |= id == output.id;
    }
    if (shown) continue;
    // k is the output's own position, so a display that is switched off sorts where it would when
    // on.
    Candidate candidate{k, 0, 0, {}};
    DisplayDevice& device = candidate.device;
    device.attached = false;
    device.monitorName = output.name;
    device.outputIds = {output.id};
    device.outputId = output.id;
    device.ownsOutput = true;
    device.widthMm = output.widthMm;
    device.heightMm = output.heightMm;
    device.edid = output.edid;
    for (size_t m = 0; m < output.modeIds.size(); ++m) {
      const DisplayMode* mode = out->FindMode(output.modeIds[m]);
      if (mode == nullptr) continue;
      device.modes.push_back(*mode);
      device.modes.back().preferred = m < output.preferredCount;
    }
    device.edidInfo = ParseEdid(device.edid.data(), device.edid.size());
    device.hardwareId = device.edidInfo.HardwareId();
    candidates.push_back(std::move(candidate));
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     // Output position first, then left to right and top to bottom. Moving a
                     // display or changing the primary therefore does not renumber those with
                     // outputs of their own; pieces share SIZE_MAX and are ordered by place.
                     return std::tie(a.ownIndex, a.x, a.y) < std::tie(b.ownIndex, b.x, b.y);
                   });
  std::map<std::string, uint32_t> instances;
  for (Candidate& candidate : candidates) {
    DisplayDevice& device = candidate.device;
    // Numbers start at 1 and have no gaps.
    device.number = static_cast<uint32_t>(out->devices.size() + 1);
    device.deviceName = DisplayDeviceName(device.number);
    // Counts displays with equal hardware ids: two identical panels get instances 0 and 1, which
    // keeps their device ids apart.
    device.instance = instances[device.hardwareId]++;
    device.monitorDeviceId = MonitorDeviceId(device.hardwareId, device.instance);
    device.monitorInterfaceName = MonitorInterfaceName(device.hardwareId, device.instance);
    out->devices.push_back(std::move(device));
  }
  return true;
}

// Returns 1 after a change was handled and 0 otherwise. A whole burst of events leads to one
// refresh and one callback.
int RandrDisplays::ProcessEvents() {
  State& s = *state_;
  if (!s.Usable()) return 0;
  if (MarkIfServerHungUp(s.display)) {
    // A hung-up descriptor would stay ready and wake the thread's wait again and again, so it is
    // taken out.
    s.Detach();
    return 0;
  }
  bool changed = false;
  const auto drain = [&] {
    while (!s.lost && XPending(s.display) > 0) {
      XEvent event;
      XNextEvent(s.display, &event);
      if (event.type == s.eventBase + RRScreenChangeNotify) {
        // Updates the screen size Xlib keeps, from which Commit takes the pixel density through
        // DisplayWidth and its relatives.
        XRRUpdateConfiguration(&event);
        changed = true;
      } else if (event.type == s.eventBase + RRNotify) {
        // RRNotify covers CRTC, output and property changes alike; they need no telling apart,
        // since everything is read again.
        changed = true;
      }
    }
  };
  drain();
  if (changed && !s.lost) {
    // The server sends a change's events together; after this round trip the whole burst is in.
    XSync(s.display, False);
    drain();
  }
  if (s.lost) {
    s.Detach();
    return 0;
  }
  if (!changed) return 0;
  Refresh();
  // Also runs when the new lists equal the old ones; the snapshot's generation shows whether
  // anything differs.
  if (s.callback) s.callback(s.snapshot);
  return 1;
}

void RandrDisplays::State::Detach() {
  if (!attached) return;
  // The descriptor is the key of the registration, so the display must still be open here.
  if (std::this_thread::get_id() == attachedThread && display != nullptr) {
    UnregisterThreadWaitFd(ConnectionNumber(display));
  }
  attached = false;
}

// Lets the calling thread's waits run ProcessEvents when the connection becomes readable. With a
// connection, a second call returns false while the first attachment lasts.
bool RandrDisplays::AttachToThisThread() {
  State& s = *state_;
  if (s.backend != nullptr && !s.attached) {
    // Its displays send no change events: there is nothing to wait for.
    s.attached = true;
    s.attachedThread = std::this_thread::get_id();
    return true;
  }
  if (!s.Usable() || s.attached) return false;
  Display* display = s.display;
  // The second function reports events Xlib has already queued, for example during an XSync. The
  // descriptor no longer signals those, so without it they would wait for the next server traffic.
  const bool ok = RegisterThreadWaitFd(
      ConnectionNumber(display), [this] { ProcessEvents(); },
      [this, display] { return !state_->lost && XQLength(display) > 0; });
  if (!ok) return false;
  s.attached = true;
  s.attachedThread = std::this_thread::get_id();
  return true;
}

// Checks the request against the last snapshot and records it without touching the server. A size
// of 0x0 asks to detach the display.
int32_t RandrDisplays::StageMode(uint32_t number, const DisplayModeRequest& request) {
  State& s = *state_;
  if (s.backend != nullptr) return s.backend->StageMode(number, request);
  const DisplayDevice* device = s.snapshot.FindDevice(number);
  if (device == nullptr) return DISP_CHANGE_BADPARAM;
  const bool detach = request.width == 0 && request.height == 0;
  // A request with 0 bits per pixel leaves the depth open and passes.
  if (request.bitsPerPixel != 0 && request.bitsPerPixel != s.snapshot.bitsPerPixel) {
    return DISP_CHANGE_BADMODE;  // the X screen has one depth for all its displays
  }
  if (!device->ownsOutput) {
    // Its size is a piece of another display's CRTC: only what it has now is possible.
    const bool samePlace = !request.setPosition ||
                           (request.x == device->bounds.left && request.y == device->bounds.top);
    const bool sameRefresh =
        request.refreshHz == 0 || request.refreshHz == device->currentMode.RefreshHz();
    // Success stages nothing here, because the request asks for what is already shown.
    return !detach && request.width == device->currentMode.width &&
                   request.height == device->currentMode.height && samePlace && sameRefresh
               ? DISP_CHANGE_SUCCESSFUL
               : DISP_CHANGE_BADMODE;
  }
  State::StagedMode staged;
  if (detach) {
    staged.detach = true;
  } else {
    const DisplayMode* mode =
        ChooseMode(device->modes, request.width, request.height, request.refreshHz);
    // Id 0 means "off" in Commit's plan, so a mode without an id cannot be staged.
    if (mode == nullptr || mode->id == 0) return DISP_CHANGE_BADMODE;
    staged.modeId = mode->id;
    staged.setPosition = request.setPosition;
    staged.x = request.x;
    staged.y = request.y;
    if (!request.setPosition && device->attached) {
      // An attached display keeps its place when the request names none.
      staged.x = device->bounds.left;
      staged.y = device->bounds.top;
    } else if (!request.setPosition) {
      // A display attached without a position goes right of the desktop.
      const RECT box = s.snapshot.Bounds();
      // With a desktop from 0 to 1920 the new display starts at x 1920; with nothing attached the
      // box is zero and it starts at 0, 0.
      staged.x = box.right;
      staged.y = box.top;
    }
  }
  // Keyed by output, so a later request for the same display replaces the earlier one.
  s.stagedModes[device->outputId] = staged;
  return DISP_CHANGE_SUCCESSFUL;
}

int32_t RandrDisplays::StagePrimary(uint32_t number) {
  State& s = *state_;
  const DisplayDevice* device = s.snapshot.FindDevice(number);
  if (device == nullptr) return DISP_CHANGE_BADPARAM;
  if (s.backend != nullptr) return DISP_CHANGE_SUCCESSFUL;  // its primary display is fixed
  s.stagedPrimary = true;
  // A piece must not pass on its borrowed output, or Commit would make the display that owns it
  // primary.
  s.primaryOutput = device->ownsOutput ? device->outputId : 0;
  s.primaryMonitorAtom = device->monitorAtom;
  s.primaryAutomatic = device->automatic;
  return DISP_CHANGE_SUCCESSFUL;
}

bool RandrDisplays::HasStaged() const {
  // Modes handed to a backend are not recorded here, so CommitStaged then has nothing to do.
  return !state_->stagedModes.empty() || state_->stagedPrimary;
}

void RandrDisplays::DiscardStaged() {
  state_->stagedModes.clear();
  state_->stagedPrimary = false;
}

// The staged changes are dropped whether or not the commit worked, and the refresh brings the
// snapshot to what the server now has without waiting for events.
int32_t RandrDisplays::CommitStaged() {
  if (!HasStaged()) return DISP_CHANGE_SUCCESSFUL;
  const int32_t result = state_->Commit();
  DiscardStaged();
  Refresh();
  return result;
}

// Plans the whole arrangement in memory first and returns on a bad request before anything is
// changed. Only then does it turn CRTCs off, resize the screen, set the new modes and choose the
// primary, in that order.
int32_t RandrDisplays::State::Commit() {
  if (!Usable()) return DISP_CHANGE_FAILED;
  DisplaySnapshot now;
  // The snapshot may lag behind the server, so the plan starts from a fresh read.
  if (!Read(&now) || lost) return DISP_CHANGE_FAILED;

  struct Config {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t modeId = 0;  // 0: off
    uint16_t rotation = RR_Rotate_0;
    std::vector<uint32_t> outputs;
    uint32_t width = 0;
    uint32_t height = 0;
  };
  std::map<uint32_t, Config> planned;  // every CRTC, as it will be
  for (const DisplayCrtc& crtc : now.crtcs) {
    Config config;
    config.x = crtc.x;
    config.y = crtc.y;
    config.modeId = crtc.modeId;
    config.rotation = crtc.rotation;
    config.outputs = crtc.outputs;
    config.width = crtc.width;
    config.height = crtc.height;
    // Leftover outputs on a CRTC that is off would make it look taken in the search for a free
    // one.
    if (config.modeId == 0) config.outputs.clear();
    planned[crtc.id] = config;
  }
  for (const auto& [outputId, staged] : stagedModes) {
    const DisplayOutput* output = now.FindOutput(outputId);
    if (output == nullptr) return DISP_CHANGE_BADPARAM;
    uint32_t crtcId = output->crtcId;
    // An output that is already off needs no detaching.
    if (crtcId == 0 && staged.detach) continue;
    if (crtcId == 0) {
      // An output without a CRTC gets a free one that can drive it.
      for (const uint32_t candidate : output->crtcIds) {
        const auto it = planned.find(candidate);
        // The plan is searched and not the server's state: a CRTC given to an earlier staged
        // output is taken, and one freed by an earlier detach is available.
        if (it != planned.end() && it->second.modeId == 0 && it->second.outputs.empty()) {
          crtcId = candidate;
          break;
        }
      }
      if (crtcId == 0) return DISP_CHANGE_BADMODE;
      planned[crtcId].outputs = {outputId};
    }
    Config& config = planned[crtcId];
    if (staged.detach) {
      // Turns off the whole CRTC, including other outputs that mirror on it; a mode change
      // likewise reaches all of them.
      config = Config{};
      continue;
    }
    const DisplayMode* mode = now.FindMode(staged.modeId);
    if (mode == nullptr) return DISP_CHANGE_BADMODE;
    config.modeId = mode->id;
    config.x = staged.x;
    config.y = staged.y;
    if (config.outputs.empty()) config.outputs = {outputId};
    // The CRTC keeps its rotation, so a 1920x1080 mode on one turned by 90 degrees needs 1080x1920
    // of the screen.
    RotatedSize(mode->width, mode->height, config.rotation, &config.width, &config.height);
  }
  // Windows places displays left of or above the primary at negative positions; the X screen
  // starts at 0, 0, so the whole arrangement moves by what lies before it.
  int64_t left = INT64_MAX;
  int64_t top = INT64_MAX;
  for (const auto& [id, config] : planned) {
    if (config.modeId == 0) continue;
    left = std::min<int64_t>(left, config.x);
    top = std::min<int64_t>(top, config.y);
  }
  // With one display at -1920 and the primary at 0, everything moves by 1920: they end at 0 and
  // 1920. Arrangements that start above zero are not pulled back.
  if (left != INT64_MAX && (left < 0 || top < 0)) {
    for (auto& [id, config] : planned) {
      if (config.modeId == 0) continue;
      if (left < 0) config.x = static_cast<int32_t>(config.x - left);
      if (top < 0) config.y = static_cast<int32_t>(config.y - top);
    }
  }
  int64_t width = 0;
  int64_t height = 0;
  bool anyOn = false;
  for (const auto& [id, config] : planned) {
    if (config.modeId == 0) continue;
    anyOn = true;
    width = std::max<int64_t>(width, config.x + int64_t{config.width});
    height = std::max<int64_t>(height, config.y + int64_t{config.height});
  }
  // With every display off there is nothing to measure, so the screen keeps its size.
  if (!anyOn) {
    width = now.screenWidth;
    height = now.screenHeight;
  }
  width = std::max<int64_t>(width, now.minWidth);
  height = std::max<int64_t>(height, now.minHeight);
  // The last refusal before the server is touched.
  if (width > now.maxWidth || height > now.maxHeight) return DISP_CHANGE_BADMODE;

  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
  if (resources == nullptr) return DISP_CHANGE_FAILED;
  // From here on only errors of the changes themselves count.
  errors = 0;
  bool refused = false;
  // Other clients cannot see or disturb the half-done arrangement. No path may return before
  // XUngrabServer, or they would stay blocked.
  XGrabServer(display);
  // Applies one planned CRTC; mode 0 turns it off and must go without outputs. A refusal is
  // remembered and the remaining steps still run, so the grab is released in any case.
  const auto set = [&](uint32_t crtcId, const Config& config) {
    std::vector<RROutput> outputs(config.outputs.begin(), config.outputs.end());
    const Status status =
        XRRSetCrtcConfig(display, resources, crtcId, CurrentTime, config.x, config.y, config.modeId,
                         config.modeId != 0 ? config.rotation : RR_Rotate_0,
                         outputs.empty() || config.modeId == 0 ? nullptr : outputs.data(),
                         config.modeId == 0 ? 0 : static_cast<int>(outputs.size()));
    if (status != RRSetConfigSuccess) refused = true;
  };
  std::vector<uint32_t> changing;
  for (const DisplayCrtc& crtc : now.crtcs) {
    const Config& config = planned[crtc.id];
    // Rotation needs no comparing, as the plan changes it only for a CRTC that is turned off.
    const bool same = config.modeId == crtc.modeId && config.x == crtc.x && config.y == crtc.y &&
                      (config.modeId == 0 || config.outputs == crtc.outputs);
    if (same) continue;
    changing.push_back(crtc.id);
    // A CRTC that would not fit the screen while it is resized is turned off first.
    const bool oldFits =
        crtc.x + int64_t{crtc.width} <= width && crtc.y + int64_t{crtc.height} <= height;
    const bool newFits = config.x + int64_t{config.width} <= now.screenWidth &&
                         config.y + int64_t{config.height} <= now.screenHeight;
    // RandR refuses a screen that does not hold every active CRTC. Shrinking from 3840 to 1920
    // wide, a CRTC at x 1920 ends at 3840 and must go dark first, even if its new place fits.
    if (crtc.modeId != 0 && (!oldFits || !newFits || config.modeId == 0)) set(crtc.id, Config{});
  }
  if (width != now.screenWidth || height != now.screenHeight) {
    const int screen = DefaultScreen(display);
    const int pixelsW = DisplayWidth(display, screen);
    const int pixelsH = DisplayHeight(display, screen);
    const int mmW = DisplayWidthMM(display, screen);
    const int mmH = DisplayHeightMM(display, screen);
    // Keep the screen's pixel density; 96 dots per inch when it has none.
    const double densityW = pixelsW > 0 && mmW > 0 ? static_cast<double>(mmW) / pixelsW : 25.4 / 96;
    const double densityH = pixelsH > 0 && mmH > 0 ? static_cast<double>(mmH) / pixelsH : 25.4 / 96;
    // Millimetres are rounded and at least 1: at 96 dots per inch, 1920 pixels give 1920 * 25.4 /
    // 96 = 508.
    XRRSetScreenSize(display, root, static_cast<int>(width), static_cast<int>(height),
                     std::max(1, static_cast<int>(width * densityW + 0.5)),
                     std::max(1, static_cast<int>(height * densityH + 0.5)));
  }
  // Comes after the resize, since a CRTC can only be set within the screen's present size.
  for (const uint32_t crtcId : changing) {
    const Config& config = planned[crtcId];
    if (config.modeId != 0) set(crtcId, config);
  }
  if (stagedPrimary) {
    // The server builds an automatic monitor from its output, so marking the output primary is
    // enough.
    if (primaryAutomatic && primaryOutput != 0) {
      XRRSetOutputPrimary(display, root, primaryOutput);
    } else {
      // A monitor a client made is made primary by being set again with the flag.
      int count = 0;
      // False includes inactive monitors, so the wanted one is found in either state.
      XRRMonitorInfo* monitors = XRRGetMonitors(display, root, False, &count);
      for (int m = 0; m < count; ++m) {
        if (static_cast<uint32_t>(monitors[m].name) != primaryMonitorAtom) continue;
        // The copy still points to the output list inside monitors, which must therefore be freed
        // only after XRRSetMonitor.
        XRRMonitorInfo copy = monitors[m];
        copy.primary = True;
        XRRDeleteMonitor(display, root, monitors[m].name);
        XRRSetMonitor(display, root, &copy);
      }
      if (monitors != nullptr) XRRFreeMonitors(monitors);
      if (primaryOutput != 0) XRRSetOutputPrimary(display, root, primaryOutput);
    }
  }
  XUngrabServer(display);
  // Several of these requests have no reply, so their errors arrive only with this round trip;
  // errors must not be read before it.
  XSync(display, False);
  XRRFreeScreenResources(resources);
  // One refusal fails the commit as a whole, but steps that worked are not undone; the refresh in
  // CommitStaged shows what came of them.
  if (lost || refused || errors != 0) return DISP_CHANGE_FAILED;
  return DISP_CHANGE_SUCCESSFUL;
}

}  // namespace lwos::display
