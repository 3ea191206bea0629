#pragma once
// The content-space conversion of a calibration record (`cntSpace3DConvert` of the payload):
// the content space's size as attributes, its conversion grid as the child `TransVC` and its
// camera bitmap as the image child `CamBm`.
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// cntSpaceW, cntSpaceH, `TransVC`, `CamBm`. 1; 0 for an empty element; -1 when the grid or the
// bitmap could not be written.
int WriteCntSpace3DConvert(const SLWContentSpace3DConvert* record, lwos::xml::Node element);
// Clears the record and reads it. 1; 0 for an empty element; -1 when a size is absent, the grid
// under `TransVC` has no points, or the bitmap under `CamBm` is refused (what was read before
// the failing step stays). A missing `TransVC` or `CamBm` leaves that part cleared.
int ReadCntSpace3DConvert(SLWContentSpace3DConvert* record, const lwos::xml::Node& element,
                          BinSectionMap* blocks);

}  // namespace lw
