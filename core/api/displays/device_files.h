#pragma once
// LWDevices.ini (the device parameter lists, as 8-bit XML text with CR LF line ends and one
// terminating zero byte, written from text or through the XML DOM) and LW3DMarkerDef.ini (read
// only).
#include <string>

#include "core/formats/device_param_lists.h"

namespace lw {

inline constexpr char16_t kDevicesFileName[] = u"LWDevices.ini";
inline constexpr char16_t kMarkerFileName[] = u"LW3DMarkerDef.ini";

// The devices file as it goes to disk; "" when the text cannot grow.
std::string BuildDevicesFile(const SLWInputDeviceParamList& cameras,
                             const SLWOutputDeviceParamList& displays);
// The same through the XML DOM: processing instruction, Orvane, Lumacore, File, both sections.
std::string BuildDevicesFileDom(const SLWInputDeviceParamList& cameras,
                                const SLWOutputDeviceParamList& displays);

struct SLWCoreRuntime;
// LWInit's step: the devices file, then the marker file; failures are ignored.
void ReadCoreDeviceFiles(SLWCoreRuntime* runtime);

}  // namespace lw
