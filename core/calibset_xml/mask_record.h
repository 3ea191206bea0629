#pragma once
// A display mask inside a record element of a calibration set: its view size and kind flags as
// attributes, its bitmap as the image child `MaskBmp`, its definition entries (2 bytes each, as
// they lie in memory) as the data block of the child `MaskDef`. The payload stores the projector
// mask under `PrjMask` and the projector calibration mask under `PrjCalibMask`.
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// _ViewW, _ViewH, _fKindOf; `MaskBmp`; `MaskDef` with qMaskDef and, for entries, their `data`.
// Bitmap planes and entries must stay alive and unchanged until the set writer has copied them.
// Returns 1.
int WriteMaskRecord(const SLWMask* mask, lwos::xml::Node element);
// Clears the mask and reads it: the kind flags keep bit 0 only; a missing `MaskBmp` leaves the
// bitmap empty; missing or short entry data leaves no entries. 0 for an empty element, else 1.
int ReadMaskRecord(SLWMask* mask, const lwos::xml::Node& element, BinSectionMap* blocks);

}  // namespace lw
