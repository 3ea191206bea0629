#pragma once
// The device information of a calibration (a display output or a camera) as plain attributes of
// the element it is handed: its names, interface path, indexes, desktop rectangle and tile split.
// The compound information stores its projector and camera this way, the scatter entries their
// destination and source projectors.
#include "core/runtime/records/calibration_defaults.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Sets the seventeen attributes descStr (the description with its umlauts spelt out),
// orgDescStr, uidStr, interfaceName, resID, iSysEnum, tDevClass, rDimX .. rDimH and the six
// split values, in that order. Returns 1.
int WriteDeviceInfoRecord(lwos::xml::Node element, const SLWDeviceInfo* info);
// Resets the record and reads it back: a text longer than its field is not taken (the field
// stays empty); without a usable orgDescStr the description stands for it; the interface name is
// parsed. Absent numbers keep -1 (resID, iSysEnum, tDevClass) or 0. Returns 1.
int ReadDeviceInfoRecord(SLWDeviceInfo* info, const lwos::xml::Node& element);

}  // namespace lw
