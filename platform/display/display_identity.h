#pragma once
// The identity strings of displays in their Windows shape, which the core parses and stores:
//   display device     \\.\DISPLAY<n>                          (n from 1)
//   monitor device id  MONITOR\<hardware id>\{monitor class}\<nnnn>
//   monitor interface  \\?\DISPLAY#<hardware id>#<nnnn>#{monitor interface class}
// The hardware id is the PnP id with the product code ("ABC1234", platform/display/edid.h) or
// "Default_Monitor"; nnnn is the monitor's instance number in four decimal digits.
#include <cstdint>
#include <string>
#include <string_view>

namespace lwos::display {

// The device class of monitors and the interface class of monitor devices, as Windows spells
// them in these strings.
inline constexpr char kMonitorClassGuid[] = "{4d36e96e-e325-11ce-bfc1-08002be10318}";
inline constexpr char kMonitorInterfaceGuid[] = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

std::u16string DisplayDeviceName(uint32_t number);
// The n of \\.\DISPLAYn (case-insensitive prefix, 1 or more); 0 for anything else.
uint32_t ParseDisplayDeviceNumber(std::u16string_view name);

std::u16string MonitorDeviceId(std::string_view hardwareId, uint32_t instance);
std::u16string MonitorInterfaceName(std::string_view hardwareId, uint32_t instance);
// The hardware id between the first two backslashes of a monitor device id; empty when the id
// has fewer than two backslashes.
std::string HardwareIdOfMonitorDeviceId(std::u16string_view deviceId);

}  // namespace lwos::display
