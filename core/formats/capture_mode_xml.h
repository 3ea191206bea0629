#pragma once
// The capture device mode definition in calibration-set XML: the element
// `ImageDeviceModeDefinition` with the mode selector, the preferred capture format and the
// parameter-set name; for an explicit mode (iMode -4) also the capture mode (its 10240-byte
// format block as a data block, the media-type fields and the stream capabilities); and always
// the device controls as the child `paramDSH`.
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Appends `ImageDeviceModeDefinition` under parent and fills it. The format block must stay
// alive and unchanged until the set writer has copied it. 1; 0 for an empty parent or one
// without owner document.
int WriteImageDeviceModeDefinition(const SLWCaptureDeviceInfo* info, lwos::xml::Node parent);
// Resets the record, then reads the first `ImageDeviceModeDefinition` child of parent. An
// explicit mode that does not read whole (no or a bad format block, a missing or bad GUID)
// leaves iMode -3 with the default mode; device controls that do not read whole leave the
// control block all zero. 1 whatever was found; 0 for an empty parent.
int ReadImageDeviceModeDefinition(const lwos::xml::Node& parent, SLWCaptureDeviceInfo* info,
                                  BinSectionMap* blocks);

}  // namespace lw
