/*
 * Turns the display snapshot kept by RandrDisplays into the records the GUI service uses, and its
 * change requests into staged changes. Outputs and CurrentMode only read the snapshot as it
 * stands; Refresh is what asks for a newer one. Change looks the device up in the same snapshot,
 * builds a request from the mode's field bits and stages it. Staged requests wait in displays_
 * until ApplyAll commits them or DiscardAll drops them.
 */
#include "core/api/displays/display_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/display/display_identity.h"
#include "platform/display/randr_displays.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {

namespace {

using lwos::display::DisplayDevice;
using lwos::display::DisplaySnapshot;

// The name as the system spells it, narrow.
std::string NarrowName(const DisplayDevice& device) {
  return lwos::Utf16ToUtf8(device.deviceName);
}

// A null name equals nothing, so a caller without a name falls through to its no such output
// result.
bool SameName(const char* name, const std::string& deviceName) {
  if (name == nullptr) return false;
  // Within the field: a name without terminator equals no device name.
  size_t n = 0;
  while (n < static_cast<size_t>(lw::kDisplayNameLength) && name[n] != '\0') ++n;
  if (n == static_cast<size_t>(lw::kDisplayNameLength)) return false;
  // The lengths are compared first, so memcmp stays within both names and \\.\DISPLAY1 does not
  // match \\.\DISPLAY10.
  return deviceName.size() == n && std::memcmp(name, deviceName.data(), n) == 0;
}

// The record is reset first, so a detached device gives only dmSize and the name, with dmFields 0
// to say that no other value counts. The mode pointer must not be null.
void FillMode(const DisplaySnapshot& s, const DisplayDevice& device, lw::SLWOSDisplayMode* mode) {
  *mode = lw::SLWOSDisplayMode{};
  mode->dmSize = lw::kOSDisplayModeSize;
  const std::u16string& name = device.deviceName;
  // copy_n writes no terminator; what follows the name is left from the reset above, and longer
  // names are cut at 31 units.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), mode->dmDeviceName);
  if (!device.attached) return;
  mode->dmFields = lw::kModePosition | lw::kModeWidth | lw::kModeHeight | lw::kModeBitsPerPixel |
                   lw::kModeFrequency;
  mode->dmPositionX = device.bounds.left;
  mode->dmPositionY = device.bounds.top;
  // A negative extent becomes 0 before the unsigned conversion; -1 would otherwise turn into
  // 4294967295.
  mode->dmPelsWidth = static_cast<uint32_t>(std::max(device.Width(), 0));
  mode->dmPelsHeight = static_cast<uint32_t>(std::max(device.Height(), 0));
  mode->dmBitsPerPel = s.bitsPerPixel;
  mode->dmDisplayFrequency = device.currentMode.RefreshHz();
}

}  // namespace

CLWDisplaySettings::CLWDisplaySettings()
    : displays_(std::make_unique<lwos::display::RandrDisplays>()) {}

// Defined here because the header only declares RandrDisplays, and unique_ptr needs the complete
// type to delete it.
CLWDisplaySettings::~CLWDisplaySettings() = default;

bool CLWDisplaySettings::Open(const char* displayName) {
  return displays_->Open(displayName);
}

bool CLWDisplaySettings::IsOpen() const {
  return displays_->IsOpen();
}

bool CLWDisplaySettings::Refresh() {
  return displays_->Refresh();
}

std::vector<SLWServiceOutput> CLWDisplaySettings::Outputs() const {
  std::vector<SLWServiceOutput> outputs;
  const DisplaySnapshot& s = displays_->Snapshot();
  // The desktop always has a primary display: without one set, the first attached is it.
  const DisplayDevice* primary = s.Primary();
  for (const DisplayDevice& device : s.devices) {
    // iAdapter and monitorText keep their defaults here; the snapshot supplies no value for them
    // in this loop.
    SLWServiceOutput out;
    out.iDisplay = static_cast<int32_t>(device.number);
    const std::string name = NarrowName(device);
    // One byte less than the field at most, so the last byte keeps the zero of its initialiser as
    // terminator.
    std::memcpy(out.szName, name.data(), std::min<size_t>(name.size(), sizeof(out.szName) - 1));
    // The primary is recognised by address, so the loop must go over the snapshot's devices by
    // reference; a copied device would never compare equal.
    out.stateFlags = (device.attached ? kOutputAttachedToDesktop : 0) |
                     (&device == primary ? kOutputPrimary : 0);
    out.bHasCurrentMode = device.attached;
    FillMode(s, device, &out.mode);
    // The model name from the EDID goes first; the RandR monitor's name stands in when the EDID
    // gave none.
    const std::string& model = device.edidInfo.modelName;
    out.monitorName = lwos::Utf8ToUtf16(model.empty() ? device.monitorName : model);
    out.monitorPath = device.monitorDeviceId;
    out.interfaceName.Parse(device.monitorInterfaceName.c_str());
    for (const lwos::display::DisplayMode& m : device.modes) {
      out.modes.push_back({m.width, m.height, s.bitsPerPixel, m.RefreshHz()});
    }
    if (const lwos::display::DisplayMode* p = lwos::display::PreferredMode(device); p != nullptr) {
      out.preferred = {p->width, p->height, s.bitsPerPixel, p->RefreshHz()};
    }
    outputs.push_back(std::move(out));
  }
  return outputs;
}

// An unknown name leaves mode untouched. A detached output also gives false, but its name and size
// fields have been written by then.
bool CLWDisplaySettings::CurrentMode(const char* name, lw::SLWOSDisplayMode* mode) const {
  const DisplaySnapshot& s = displays_->Snapshot();
  for (const DisplayDevice& device : s.devices) {
    if (!SameName(name, NarrowName(device))) continue;
    FillMode(s, device, mode);
    return device.attached;
  }
  return false;
}

int32_t CLWDisplaySettings::Change(const char* name, const lw::SLWOSDisplayMode& mode,
                                   uint32_t flags) {
  const DisplaySnapshot& s = displays_->Snapshot();
  const DisplayDevice* device = nullptr;
  for (const DisplayDevice& d : s.devices) {
    if (SameName(name, NarrowName(d))) device = &d;
  }
  if (device == nullptr) return lwos::DISP_CHANGE_BADPARAM;
  lwos::display::DisplayModeRequest request;
  // Both size bits are needed: with the width bit alone the given width is ignored and the
  // device's current size is requested.
  const bool sized =
      (mode.dmFields & (lw::kModeWidth | lw::kModeHeight)) == (lw::kModeWidth | lw::kModeHeight);
  // Only an explicit 0 x 0 detaches; rate, depth and position are then left out of the request.
  const bool detach = sized && mode.dmPelsWidth == 0 && mode.dmPelsHeight == 0;
  if (sized) {
    request.width = mode.dmPelsWidth;
    request.height = mode.dmPelsHeight;
  } else {
    request.width = static_cast<uint32_t>(std::max(device->Width(), 0));
    request.height = static_cast<uint32_t>(std::max(device->Height(), 0));
  }
  if (!detach) {
    if ((mode.dmFields & lw::kModeFrequency) != 0) {
      request.refreshHz = mode.dmDisplayFrequency;
    } else if (!sized) {
      // A request that keeps the size also keeps the current rate; a new size without a rate
      // leaves refreshHz at its default.
      request.refreshHz = device->currentMode.RefreshHz();
    }
    // The screen has one depth: asking for it is asking for nothing.
    if ((mode.dmFields & lw::kModeBitsPerPixel) != 0 && mode.dmBitsPerPel != s.bitsPerPixel) {
      request.bitsPerPixel = mode.dmBitsPerPel;
    }
    if ((mode.dmFields & lw::kModePosition) != 0) {
      request.setPosition = true;
      request.x = mode.dmPositionX;
      request.y = mode.dmPositionY;
    }
  }
  // True when the request would leave an attached device as it is, such as 1920 x 1080 at its own
  // rate and position. A detach, a detached device or another depth never counts as the same.
  const bool sameMode =
      !detach && device->attached && request.width == static_cast<uint32_t>(device->Width()) &&
      request.height == static_cast<uint32_t>(device->Height()) &&
      (request.refreshHz == 0 || request.refreshHz == device->currentMode.RefreshHz()) &&
      request.bitsPerPixel == 0 &&
      (!request.setPosition ||
       (request.x == device->bounds.left && request.y == device->bounds.top));
  int32_t result = lwos::DISP_CHANGE_SUCCESSFUL;
  // Only a request to become primary may skip staging an unchanged mode; without that flag even
  // the current mode is staged.
  if (!sameMode || (flags & kChangeSetPrimary) == 0) {
    result = displays_->StageMode(device->number, request);
  }
  // The primary change is staged only after the mode was accepted, so a refused mode returns its
  // own code and leaves the primary alone.
  if (result == lwos::DISP_CHANGE_SUCCESSFUL && (flags & kChangeSetPrimary) != 0) {
    result = displays_->StagePrimary(device->number);
  }
  return result;
}

int32_t CLWDisplaySettings::ApplyAll() {
  return displays_->CommitStaged();
}

void CLWDisplaySettings::DiscardAll() {
  displays_->DiscardStaged();
}

}  // namespace LWRunTimeEnvironement
