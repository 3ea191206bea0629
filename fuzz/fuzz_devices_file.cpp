// The devices file: its sections read into the device lists, which are written again as text
// and must read back into as many cameras and displays.
#include <cstring>
#include <string>

#include "core/api/displays/device_files.h"
#include "core/formats/device_records.h"
#include "fuzz/fuzz_support.h"
#include "platform/xml/xml_dom.h"

namespace {

// Loads the text and fills both lists. An absent section is skipped and leaves its list untouched;
// only text that does not load, or a section its reader refuses, gives false.
bool ReadLists(std::string_view text, lw::SLWInputDeviceParamList* cameras,
               lw::SLWOutputDeviceParamList* displays) {
  lwos::xml::Document document;
  if (!document.LoadXml(text)) return false;
  const lwos::xml::Node inputs = document.SelectSingleNode("/Orvane/Lumacore/InputDevices");
  const lwos::xml::Node outputs = document.SelectSingleNode("/Orvane/Lumacore/OutputDevices");
  return (!inputs || lw::ReadCameras(inputs, cameras) == 1) &&
         (!outputs || lw::ReadDisplays(outputs, displays) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  lw::SLWInputDeviceParamList cameras;
  lw::SLWOutputDeviceParamList displays;
  // The input has no terminator of its own, so the text ends at its first zero byte or at size,
  // whichever comes first.
  if (!ReadLists(std::string_view(text, strnlen(text, size)), &cameras, &displays)) return 0;
  const std::string written = lw::BuildDevicesFile(cameras, displays);
  if (written.empty() || written.back() != '\0') __builtin_trap();
  lw::SLWInputDeviceParamList camerasBack;
  lw::SLWOutputDeviceParamList displaysBack;
  // The written text counts its closing zero in its size, so the parser gets one character less.
  // The check above has ruled out an empty string, which would make this subtraction wrap.
  if (!ReadLists(std::string_view(written.data(), written.size() - 1), &camerasBack,
                 &displaysBack)) {
    __builtin_trap();
  }
  if (camerasBack.list.count != cameras.list.count ||
      displaysBack.list.count != displays.list.count) {
    __builtin_trap();
  }
  return 0;
}
