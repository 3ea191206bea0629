#pragma once
// The map conversions' steps of the export task (formats 21 and 22 and the manual conversion):
// each runs on the export displays the task prepared for one compound. An initialising step
// readies the compound, a per-display step changes one export display's map, and the
// write-back stores the changed maps in the core's calibration records (held for writing by
// the task), stamping every record it changes. The steps have the form of the writer table's
// conversion steps (export_writers.h): 1 done, 0 the compound is skipped, -1 failed with error.
#include <cstdint>

#include "core/export/writers/export_writers.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/export_calib.h"

namespace lw {

// Error numbers of the conversions.
inline constexpr int32_t kConvertErrorNothing = 1;
inline constexpr int32_t kConvertErrorMissing = 5;
inline constexpr int32_t kConvertErrorParameters = 13;
inline constexpr int32_t kConvertErrorCalibMissing = 21;
inline constexpr int32_t kConvertErrorGrid = 37;
inline constexpr int32_t kConvertErrorImage = 40;
inline constexpr int32_t kConvertErrorRender = 89;

// The plane of a record's map image that holds its projector-to-content map: plane 0 for colour
// kinds 0 and 1, plane 1 for kind 2 when bit 0 of the record's colour-correction flags is set; -1
// none.
int32_t P2CPlaneOf(const SLWCalibData& record);

// The bounds of the valid points of the export map's warp plane, widened outward to the pixel
// grid of the compound's camera image (when it has a size), stored as the record's map bounds.
void StoreValidBounds(SLWCalibData* record, const SLWImage& map, const SLWCalibData* compound);

// For a record whose geometry kind is 2: the homography fitted to the warp plane of the export
// map, its prediction written into plane k and the warp plane turned into the displacement
// field against it, the form the preparation composes again. 1 refitted; 0 when no homography
// could be fitted or applied: the record's and the export display's geometry become the plain
// map and the warp plane stays the map.
int RefitHomography(SLWCalibData* record, SLWExportDisplay* display, int32_t k);
// The homography fitted to the warp plane of an export map (fitted keeps its sizes). true
// estimated; false with fitted not filled.
bool FitMapHomography(const SLWImage& map, SLWHomography* fitted);

// The pieces the conversions' steps share. The export display's map image; null for none.
SLWImage* ExportMapOf(SLWExportDisplay* display);
// The filled warp plane of a float point map, else null.
SLWImageBuffer* FilledWarpPlane(const SLWImage& map);
// A write-back begins with nothing stored; true (error 1) when the export has no display.
bool NothingToWriteBack(SLWExportConversionStep* step, int32_t* error);
// The record of the export's compound; null with error 21.
SLWCalibData* CompoundRecord(SLWExportConversionStep* step, int32_t* error);
// The record of one export display (its own, found by its display id); null when none.
SLWCalibData* DisplayRecord(SLWExportConversionStep* step, const SLWExportDisplay& display);
// The warp plane copied into the record's plane, tagged as its projector-to-content map.
bool CopyIntoRecord(SLWCalibData* record, int32_t plane, const SLWImageBuffer* warp);
// A regular 2 x 2 grid with the view ratio, keeping the grid's projector ratio and
// interpolation. 1, or 0 when it cannot be made.
int ResetToRegularGrid(SLWWarpGrid* grid, float viewRatio);

// Initialising steps of formats 21 and 22 (their log line).
int InitOutlierConversion(SLWExportConversionStep* step, int32_t* error);
int InitSmoothConversion(SLWExportConversionStep* step, int32_t* error);
// Per-display steps: the outlier removal and the smoothing of the display's map.
int RemoveMapOutliers(SLWExportConversionStep* step, int32_t* error);
int SmoothMap(SLWExportConversionStep* step, int32_t* error);
// The write-back of formats 21 and 22: each display's filtered map into its record's
// projector-to-content plane (refitted for geometry kind 2), with its valid bounds. 1 (error 1
// when there was no display); -1 with error 21 when the compound's record is missing.
int StoreFilteredMaps(SLWExportConversionStep* step, int32_t* error);

// Adding the virtual canvas to the display geometry (format 12): each display's
// projector-to-camera map composed on the display output with the canvas its virtual-canvas
// grid (the compound's, or a single display's own) draws over the whole content, so that the
// map leads to content positions itself; the write-back stores the maps as StoreFilteredMaps
// does and makes the grid that drew the canvas (the single display's, or the compound's) a
// regular 2 x 2 grid of the same view ratio. Errors: 5 a grid of fewer than 4 points or a map
// below 4 x 4, 89 the display output did not compose, 37 a grid that cannot be reset.
int InitAddVcConversion(SLWExportConversionStep* step, int32_t* error);
int AddVcToDisplayGeometry(SLWExportConversionStep* step, int32_t* error);
int StoreAddVcMaps(SLWExportConversionStep* step, int32_t* error);

// The "apply vc" extended task: the current display's map composed on the display output with
// the canvas of grid (read from a WarpGrid file), as the virtual canvas is added above. 1 (error
// 1 when the display has no filled map); -1 with error 89 when the output did not compose it (a
// grid it cannot draw included).
int ApplyVcGrid(SLWExportConversionStep* step, const SLWWarpGrid& grid, int32_t* error);

// The observer conversion (format 10): each display's map through the pose of the task's
// content space (its 3D positions projected as the observer sees them, vParam0 giving the scales
// and offsets), then stored with the content's view ratio (the pose's sx / sy). The per-display
// step fails with error 5 without a usable content space; the write-back stores the maps as
// StoreFilteredMaps does (no refit: a second mapping becomes the plain map) and gives the
// displays' and the compound's grids the view ratio.
int InitObserverConversion(SLWExportConversionStep* step, int32_t* error);
int ObserverConversion(SLWExportConversionStep* step, int32_t* error);
int StoreObserverMaps(SLWExportConversionStep* step, int32_t* error);

// The pseudo-3D conversions (formats 14 flat screen, 15 dome, 16 cylinder): each valid content
// position of a display's map is placed on the surface the task's parameters describe, into
// plane 1 of its export map (invalid where the surface has no point); with any point placed, the
// view that contains them is estimated and written as the display's pose report. The write-back
// stores the positions as the records' 3D plane and the maps as their projector-to-content
// plane. Errors: 5 another format, 13 a map that is not a float point map of two planes.
int InitPseudo3DConversion(SLWExportConversionStep* step, int32_t* error);
int PseudoProjection(SLWExportConversionStep* step, int32_t* error);
int StorePseudo3DMaps(SLWExportConversionStep* step, int32_t* error);

// The automatic pose (format 18): the view of each display that contains its 3D positions, seen
// from the task's eye point, written as the display's pose report and kept as the first pose of
// the content space "<display> @ <host>" (made, kind 2, when the core has none of that name);
// the content spaces are saved when any was stored. The initialising step leaves the rendering
// of the warp grid out for a compound whose geometry is a map. Displays without both maps, or
// whose view cannot be estimated, are left out.
int InitAutoPoseConversion(SLWExportConversionStep* step, int32_t* error);
int AutoPose(SLWExportConversionStep* step, int32_t* error);

// The manual conversion of one compound whose export displays are prepared: each display's
// map as a regular warp grid of rows x columns points, stored as its record's second image (one
// grid point per pixel), and the compound's and displays' records turned into manual
// calibrations (geometry 5, colour 3). 1; -1 with error 21 (a record missing) or 37 (a grid or
// its image that cannot be made).
int StoreManualConversion(SLWExportConversionStep* step, int32_t rows, int32_t columns,
                          int32_t* error);

}  // namespace lw
