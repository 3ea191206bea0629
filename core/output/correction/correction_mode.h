#pragma once
// Which correction a display's calibration record is drawn with. Mode 5 draws through the
// record's two maps (the projector image and the camera image), so it is only chosen while both
// hold planes.

#include <cstdint>

#include "core/imaging/records/calib_records.h"

namespace lw {

inline constexpr int32_t kCorrectionModeMaps = 5;

// The record's stored geometry mode when it has one (0 for mode 5 when a map is missing); without
// a stored mode 5 when both maps are there and requested is 0, else 0. 0 for a null record.
int32_t ChooseCorrectionMode(const SLWCalibData* record, int32_t requested);

}  // namespace lw
