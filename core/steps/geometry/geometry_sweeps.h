#pragma once
// The measuring half of the geometry step shared by its two methods: the patterns it shows
// (bands, combs of thin lines, grey fills), the binarising of the captured frames, the coarse
// strip sweeps that give every camera pixel the projector strip lighting it, the fine line
// sweeps that refine that into a projector coordinate, and the result of the line method (the
// camera-to-projector and projector-to-camera maps).
//
// Each sweep is driven by its series counter: 0 not started, 1.. waiting for the frames of the
// pattern shown last. Each returns 1 (finished), 0 (waiting for camera frames) or -1 (failed,
// the error word set; -1 alone when a frame came while no capture plane was expected).
#include <cstdint>

#include "core/steps/geometry/geometry_measure.h"

namespace lw {

enum class GeomAxis : int32_t { kX = 0, kY = 1 };

// Error words of the sweeps.
inline constexpr int kErrGeomSettle = 37;
inline constexpr int kErrGeomImage = 40;
inline constexpr int kErrGeomPattern = 42;
inline constexpr int kErrGeomNoMemory = 43;

// Half the line width of the threshold record (at least 1): how far a band or a comb line
// reaches beyond its position.
int32_t PatternReach(const SLWGeomMeasure& measure);
// The pattern grey byte: the pattern level x 255 clamped to 0..255.
uint8_t PatternGreyByte(const SLWGeomMeasure& measure);
// The strip margin of the dot method: half the strip-margin word plus 2 when that word is at
// least 2, else 2.
float StripMargin(const SLWGeometricCorrectionParam& param);

// Builds measure->pattern (projector size) as one lit band of the axis, projector columns (X)
// or rows (Y) from max(0, trunc(position) - d) to min(length, trunc(position + width) + d) - 1,
// scaled by the display-area factor map when there is one. 1, 0 when the images are missing.
int BuildBandPattern(SLWGeomMeasure* measure, GeomAxis axis, double position, double width);
// Builds measure->pattern as one thin line per strip of the axis's list at start + offset (a
// negative offset: the first strip's line only; a line within 0.5 of the next strip's start is
// left out, never the last strip's). 1, 0.
int BuildCombPattern(SLWGeomMeasure* measure, GeomAxis axis, double offset);

// Averages the captured planes into measure->averaged, pre-filters, masks and thresholds it into
// measure->binarised and cleans it, as kind asks. 1, 0 when an image operation failed.
int BinariseCapture(SLWGeomMeasure* measure, GeomCapture kind);

// The coarse strip sweep of an axis (the dot method's variant when tCorrGeom is 2).
int CoarseStripSweep(SLWGeomMeasure* measure, IGeomStepServices* services, GeomAxis axis,
                     int* error);
// The fine line sweep of an axis (the dot method's variant when tCorrGeom is 2).
int FineLineSweep(SLWGeomMeasure* measure, IGeomStepServices* services, GeomAxis axis, int* error);
// The result of the line method: both maps rendered through the display output (message 32,
// kind 1), the result grid, and the maps and grids written into the session data set. 1, -1.
int LineSweepResult(SLWGeomMeasure* measure, IGeomStepServices* services, int* error);

// The maps of the line method without the display output: the camera-to-projector map from the
// accumulators (projector pixels, validity 1 where both axes were measured).
void ComputeCameraToProjector(SLWGeomMeasure* measure);
// The projector-to-camera map splatted from the camera-to-projector map (camera pixels summed
// with their count per projector pixel), then both normalised to 0..1 (camera-to-projector by
// the projector size; projector-to-camera by the camera size, count 1).
void SplatProjectorToCamera(SLWGeomMeasure* measure);

}  // namespace lw
