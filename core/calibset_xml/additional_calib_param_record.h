#pragma once
// The additional calibration parameters of a display's camera (`AdditionalCalibParam` of the
// payload): the capture device mode definition as the first child, the measured pattern and
// threshold values as attributes (only when they are filled), the camera mask as the image
// child `CamMask`.
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// 1; 0 for an empty element; -1 when the mode definition or the camera mask could not be
// written.
int WriteAdditionalCalibParam(const SLWAdditionalCalibParam* record, lwos::xml::Node element);
// Resets the record and reads it. 1; 0 for an empty element; -1 when the mode definition or the
// camera mask is refused (what was read before stays).
int ReadAdditionalCalibParam(SLWAdditionalCalibParam* record, const lwos::xml::Node& element,
                             BinSectionMap* blocks);

}  // namespace lw
