#pragma once
// The first half of a compound's `CalibSet` element: its ids, payload size and creation time as
// attributes, then its projector and camera, method description, edge blend, part content and
// up to 32 scatter entries as children. The calibration payload follows in the same element.
#include "core/formats/text_helpers.h"
#include "core/imaging/records/calib_compound.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// uidCompoundDS, compoundID, superCompoundID, bytPerCalib, tmCreated (the creation time as a
// FILETIME count of the local wall-clock time, 0 when it does not convert); PrjInfo, CamInfo,
// MethDesc, EdgeBlend, PartCntInfo; one ScatterCalibInfo per entry while i differs from
// scatterCount and is below 32. Returns 1.
int WriteCompoundInfo(const SLWCalibCompound* compound, lwos::xml::Node element,
                      int32_t scatterCount);
// Fills the compound from the element: absent attributes and children keep their member, an
// absent or unusable tmCreated gives the current local time, the name is emptied and the list
// index set to 0; the first 32 ScatterCalibInfo children fill entries 0, 1, ... Returns 1.
int ReadCompoundInfo(SLWCalibCompound* compound, const lwos::xml::Node& element,
                     const SLWFileVersion& version);

}  // namespace lw
