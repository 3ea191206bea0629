#pragma once
// The export displays of a compound: one per display of the compound, each with a map image of
// 2 or 4 float planes that the format writers read (plane 0 the warp map tagged 1, plane 1 the
// blend map tagged 3, plane 2 the base positions for the displacement format, plane 3 the 3D
// positions tagged 4). The maps are built from the calibration records; the records are only
// read.
#include <cstdint>

#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/records/export_records.h"

namespace lw {

// Export task flags the preparation reads.
inline constexpr uint32_t kExportNoGeomCorr = 0x4;
inline constexpr uint32_t kExportNoMask = 0x10;

// The conversion format that builds no export displays.
inline constexpr int32_t kExportFormatNoDisplays = 13;

// Error numbers of the preparation.
inline constexpr int32_t kPrepareErrorMissing = 5;
inline constexpr int32_t kPrepareErrorNumbers = 13;
inline constexpr int32_t kPrepareErrorGridCopy = 37;
inline constexpr int32_t kPrepareErrorImage = 40;

// The image of an export display that holds the copy of its display mask.
inline constexpr int32_t kExportMaskImage = 2;

// What a format asks of the preparation.
struct SLWExportPrepareSettings {
  int32_t planes;         // 2 or 4
  bool use3D;             // plane 3 from the display's 3D positions
  bool geometry;          // the warp map comes from the calibration
  bool unitDisplacement;  // displacement added with factor 1.0 and the base kept in plane 2
  bool blend;             // plane 1 is built (compound exports only)
};

// The settings of the task's format and flags.
SLWExportPrepareSettings ExportPrepareSettings(const SLWExportOpDef* task);

// Clears the export's displays and builds them for its compound (exportCalib->compound, with its
// colour factors and edge-blend parameters already copied) from the calibration records in
// list. 1 with error 0 (also for the format without displays); 0 with error 5 (no list or no
// task, or no blend entry of a display), 13 (negative number or id, a map of no size or of
// another channel count, a kind the export cannot map), 37 (grid copy), 40 (image creation or
// transformation) or 43 (no memory), and the export's displays cleared.
int PrepareExportDisplays(int32_t* error, const SLWExportOpDef* task, SLWExportCalib* exportCalib,
                          const SLWCalibDataList* list);

}  // namespace lw
