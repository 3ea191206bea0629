#pragma once
// The information pages of the HTTP control server: content channels ("main.htm"), device
// informations ("devinfo.htm") and calibration informations ("calibinfo.htm"). Their forms
// post back to the server's "refresh", "set" and "calib" actions.
#include "core/network/http/http_server.h"

namespace lw {

int WriteContentChannelsPage(const SLWHttpPageCall& call, int* err);
int WriteDeviceInfoPage(const SLWHttpPageCall& call, int* err);
int WriteCalibInfoPage(const SLWHttpPageCall& call, int* err);

// The key number of a device's key text: the number after its last '\' (-1 when the text has
// fewer than 5 characters, no '\', or fewer than 5 characters from the last '\' on).
int32_t DeviceKeyNumber(const std::u16string& key);
// The index of a geometry method's name in the method texts (see the .cpp).
int32_t GeometryMethodTextIndex(uint16_t flags, int32_t type);
const char* GeometryMethodText(int32_t index);

}  // namespace lw
