#pragma once
// The per-display steps of an export image after its correction is rendered: the display's mask
// cuts its warp map and weighs its blend map, the compound's content mask weighs the blend map
// by content position; and the lookup of the calibration record a compound was stored as.
//
// An export image is a float map of at least three channels with plane 0 the warp map (content
// x, y and a validity value, valid above 0.5) and plane 1 the blend map. Masks are sampled
// bilinearly at the same relative position (a mask of another size than the image is scaled),
// 8-bit masks as value / 255. Results: 1 done, 0 refused (nothing changed).
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"

namespace lw {

// The mask (one 8-bit channel) against the warp map: a pixel whose mask sample fails or is below
// 0.5 becomes 0 in every channel (invalid).
int MaskWarpMap(const SLWImage* mask, SLWImage* image);

// The mask (8-bit or float) weighs the blend map: a one-channel mask multiplies the first three
// values, a mask of several channels multiplies channel by channel (up to the smaller count); a
// failed sample makes the pixel 0. A blend plane that is not filled is set to 1.0 everywhere and
// marked filled first.
int MultiplyBlendByMask(const SLWImage* mask, SLWImage* image);

// The content mask weighs the blend map where the warp map shows content: sampled at the warp
// point's content position (x x width, y x height). Pixels with an invalid warp point or a
// failed sample become 0. The blend plane is prepared as above.
int MultiplyBlendByContent(SLWImage* image, const SLWImage* contentMask);

// From record on, the first calibration record of the compound: for a super compound (0x800) a
// super-compound record of its number, for a display compound (0x2) a display-compound record of
// its number, otherwise a single display's record with the compound's display id. 1 and the
// record; 0 and null when the number or id is negative or none matches.
int FindCalibDataOfCompound(const SLWCalibCompound* compound, SLWCalibData* record,
                            SLWCalibData** found);

}  // namespace lw
