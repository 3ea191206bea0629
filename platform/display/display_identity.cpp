/*
 * Builds and takes apart the display and monitor names as pure string work without shared state.
 * The builders assemble their text and widen it unit by unit, while the two parsers answer a name
 * they cannot take apart with 0 or an empty string instead of an error.
 */
#include "platform/display/display_identity.h"

#include <cstdio>

namespace lwos::display {
namespace {

std::u16string Widen(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  // Goes through unsigned char first, since a negative char would otherwise sign-extend to a unit
  // such as 0xFFC3.
  for (const char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return wide;
}

std::string Instance(uint32_t instance) {
  char digits[16];
  // The modulo holds the number to four digits: 7 gives "0007" and 12345 gives "2345", so
  // instances 10000 apart share a string.
  std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(instance % 10000));
  return digits;
}

}  // namespace

std::u16string DisplayDeviceName(uint32_t number) {
  return u"\\\\.\\DISPLAY" + Widen(std::to_string(number));
}

uint32_t ParseDisplayDeviceNumber(std::u16string_view name) {
  constexpr std::u16string_view prefix = u"\\\\.\\DISPLAY";
  // At most nine digits pass, so the largest number is 999999999 and the sum below cannot overflow
  // uint32_t.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return 0;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != prefix[i]) return 0;
  }
  uint32_t number = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    number = number * 10 + static_cast<uint32_t>(name[i] - u'0');
  }
  return number;
}

std::u16string MonitorDeviceId(std::string_view hardwareId, uint32_t instance) {
  return Widen("MONITOR\\" + std::string(hardwareId) + "\\" + kMonitorClassGuid + "\\" +
               Instance(instance));
}

std::u16string MonitorInterfaceName(std::string_view hardwareId, uint32_t instance) {
  return Widen("\\\\?\\DISPLAY#" + std::string(hardwareId) + "#" + Instance(instance) + "#" +
               kMonitorInterfaceGuid);
}

std::string HardwareIdOfMonitorDeviceId(std::u16string_view deviceId) {
  const size_t first = deviceId.find(u'\\');
  if (first == std::u16string_view::npos) return {};
  const size_t second = deviceId.find(u'\\', first + 1);
  if (second == std::u16string_view::npos) return {};
  std::string id;
  for (size_t i = first + 1; i < second; ++i) id.push_back(static_cast<char>(deviceId[i] & 0x7F));
  return id;
}

}  // namespace lwos::display
