#pragma once
// The method description of a compound (how it was calibrated and how its correction applies)
// as the attributes of its `MethDesc` element: 38 of its 40 words, in memory order; the two
// reserved words are neither written nor read.
#include "core/runtime/records/calibration_defaults.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Adds the 38 attributes (minCamCtrlDiff from the field's low byte). Returns 1.
int WriteMethDescRecord(const SLWMethDesc* desc, lwos::xml::Node element);
// Resets the record to its defaults, reads every attribute present, then clears bit 0x80 of
// fDefRenderFeature. Returns 1.
int ReadMethDescRecord(SLWMethDesc* desc, const lwos::xml::Node& element);

}  // namespace lw
