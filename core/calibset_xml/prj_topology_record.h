#pragma once
// The part of a display node that a calibration set keeps (`ScatterCalib` of the payload): its
// scatter point set as the element `_lPrjTopo` (header values TP0 .. TP10 and the point count)
// with one sibling `surfArea` per point, and its calibration bitmap as the image child
// `_CalibBmp`. The rest of the node comes back from the compound's scatter entry.
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// `_lPrjTopo`, the `surfArea` elements in point order, `_CalibBmp`. The bitmap's planes must
// stay alive and unchanged until the set writer has copied them. Returns 1.
int WritePrjTopologyRecord(const SLWCalibDisplayNode* node, lwos::xml::Node element);
// Fills a freshly constructed node: stamped now, kind, colours, projectors and tile id from the
// entry; header values 0 .. 5 from TP0 .. TP5 (6 .. 10 keep theirs); one point per `surfArea`
// (the elements decide, not nSurAreas; a missing attribute leaves 0); the bitmap. Returns 1. An
// element without `_lPrjTopo` or `_CalibBmp` raises E_POINTER.
int ReadPrjTopologyRecord(SLWCalibDisplayNode* node, const lwos::xml::Node& element,
                          const SLWScatterCalibInfo* entry, BinSectionMap* blocks);

}  // namespace lw
