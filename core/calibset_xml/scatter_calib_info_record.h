#pragma once
// One scatter entry of a compound (`ScatterCalibInfo` of its compound information): the entry's
// flags, positions, tile id and payload size as attributes, its three colours, its destination
// and source projectors and its calibration bitmap descriptor as children.
#include "core/formats/text_helpers.h"
#include "core/imaging/records/calib_compound.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// True for a calibration set written before 3.1 (its entries name the payload size
// bytPerCalib and may leave bSuitable and the tile id unset).
bool IsLegacyScatterSet(const SLWFileVersion& version);

// bSuitable, tScatterCorr, fDstPrjPos, fSrcPrjPos, tileID, szDynData; measuredPrimColor,
// primColor, topLevelPrimColor; dstPrjInfo, srcPrjInfo; calibBMPDef. Returns 1.
int WriteScatterCalibInfoRecord(const SLWScatterCalibInfo* entry, lwos::xml::Node element);
// Reads into the entry as it stands (nothing is reset): a usable compBright stands for the
// primary colour, a missing primColor is white and a missing measured or top-level colour a copy
// of the primary one; legacy sets take bytPerCalib and mend bSuitable and the tile id. 1; -1
// when the calibration bitmap descriptor is refused (what was read before stays).
int ReadScatterCalibInfoRecord(const SLWFileVersion& version, SLWScatterCalibInfo* entry,
                               const lwos::xml::Node& element);

}  // namespace lw
