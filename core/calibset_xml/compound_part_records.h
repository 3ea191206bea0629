#pragma once
// Two small records of a calibration compound, stored as attributes of the elements `EdgeBlend`
// and `PartCntInfo` of its compound information: the soft-edge blend of the compound and the part
// of the content it shows. Reading ends with the fraction nudge on every factor, on the values as
// they stand afterwards (also those whose attribute was absent).
#include "core/imaging/records/calib_compound.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// bAvailable, plateau, gradient, gamma. Returns 1.
int WriteEdgeBlendRecord(const SLWEdgeBlendParam* record, lwos::xml::Node element);
// bAvailable, vRelPartCntPos0 .. vRelPartCntPos3. Returns 1.
int WritePartContentRecord(const SLWPartCntInfo* record, lwos::xml::Node element);
// Read the attributes present (the record is not reset), then nudge the factors. Return 1.
int ReadEdgeBlendRecord(SLWEdgeBlendParam* record, const lwos::xml::Node& element);
int ReadPartContentRecord(SLWPartCntInfo* record, const lwos::xml::Node& element);

}  // namespace lw
