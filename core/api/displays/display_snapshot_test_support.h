// Display snapshots as the X server back-end reports them, for the tests of what the core builds
// from the OS-information agent's device lists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/display_identity.h"
#include "platform/display/edid.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/randr_displays.h"

namespace lw::testing {

// An attached device of width x height at x (number 1 is the primary), with an EDID of that model
// name (empty: none) and size.
inline lwos::display::DisplayDevice Device(uint32_t number, int32_t x, int32_t width,
                                           int32_t height, const std::string& hardwareId,
                                           uint32_t instance, const std::string& model,
                                           uint32_t widthMm = 520) {
  lwos::display::DisplayDevice d;
  d.number = number;
  d.deviceName = lwos::display::DisplayDeviceName(number);
  d.monitorName = "M" + std::to_string(number);
  d.attached = true;
  d.primary = number == 1;
  d.bounds = {x, 0, x + width, height};
  d.outputId = 10;
  d.currentMode.width = static_cast<uint32_t>(width);
  d.currentMode.height = static_cast<uint32_t>(height);
  d.currentMode.refreshMilliHz = 60000;
  d.modes = {d.currentMode};
  d.hardwareId = hardwareId;
  d.instance = instance;
  d.monitorDeviceId = lwos::display::MonitorDeviceId(hardwareId, instance);
  d.monitorInterfaceName = lwos::display::MonitorInterfaceName(hardwareId, instance);
  if (!model.empty()) {
    // The EDID of the hardware id ("ABC1234": maker ABC, product 0x1234), the image size in cm.
    const uint16_t product =
        hardwareId.size() == 7
            ? static_cast<uint16_t>(std::stoul(hardwareId.substr(3), nullptr, 16))
            : 0;
    d.edid = lwos::display::test::MakeEdid(hardwareId.c_str(), product, model, "SN");
    d.edid[21] = static_cast<uint8_t>(widthMm / 10);
    d.edid[22] = widthMm == 0 ? 0 : 32;
    if (widthMm == 0) std::fill(d.edid.begin() + 66, d.edid.begin() + 69, 0);  // no timing size
    lwos::display::test::FixChecksum(&d.edid);
    d.edidInfo = lwos::display::ParseEdid(d.edid.data(), d.edid.size());
  }
  return d;
}

// A valid 32-bit snapshot of the devices on one output, id 10.
inline lwos::display::DisplaySnapshot Snapshot(std::vector<lwos::display::DisplayDevice> devices) {
  lwos::display::DisplaySnapshot s;
  s.valid = true;
  s.bitsPerPixel = 32;
  s.devices = std::move(devices);
  lwos::display::DisplayOutput output;
  output.id = 10;
  output.name = "screen";
  s.outputs = {output};
  return s;
}

}  // namespace lw::testing
