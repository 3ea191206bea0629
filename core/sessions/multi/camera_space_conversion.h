#pragma once
// Camera-space conversion of display maps: when the camera was changed, the displays' earlier
// maps (measured with the earlier camera) are spread over the new camera's image into a
// conversion map (per new camera pixel the position in the earlier camera's image), which is
// finished, saved and registered with the camera; a display's record is converted through such
// a map; and the texture coordinates of a display's grid image are converted through it.
#include <cstdint>
#include <functional>
#include <string>

#include "core/formats/camera_space_convert.h"
#include "core/imaging/records/calib_records.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// The conversion is usable: a destination name and a map file, kind 1, all sizes positive, and
// a four-float map of the camera size with its first plane.
bool IsUsableConversion(const lw::SLWCameraSpaceConversion& conversion);

// Adds the display's reference map (its earlier projector map, of the record's projector map
// size) into the conversion map at the cells its current map points to. 1 done, 0 refused.
int AccumulateReferenceMap(lw::SLWCameraSpaceConversion* conversion, const lw::SLWImage* reference,
                           const lw::SLWCalibData* record);

// How the session registers a finished conversion with the camera: the front-end object's
// SetCameraSpaceConvert for the camera name. true when it took it.
using CameraSpaceRegistration =
    std::function<bool(const lw::SLWCameraSpaceConvertParam& entry, const char* cameraName)>;

// Normalises the accumulated map, fills its gaps through the display output (agent, message 32:
// the valid cells drawn as points) when it has more than two valid cells, saves it into the
// core's data folder (dataFolder, with its trailing '/') under its map file name and registers
// it with the camera. *saved becomes 1 only when it was saved and registered (the caller then
// rewrites the devices file). 1 done; 0 on failure (unusable record, no display agent, a failed
// request, a map that cannot be saved or registered).
int FinishCameraSpaceMap(int32_t* saved, lw::SLWCameraSpaceConversion* conversion,
                         CLWAgent* display, const std::string& dataFolder,
                         const CameraSpaceRegistration& registration);

// Every valid point of the record's map planes converted into the conversion's destination
// space (points the map does not reach become invalid); with a destination auxiliary plane the
// destination-to-projector map drawn through the display output (mesh of the converted map) and
// the overlap picture. 1 converted, 0 refused or failed.
int ConvertThroughCameraSpaceMap(lw::SLWCalibData* record, CLWAgent* display,
                                 const lw::SLWCameraSpaceConversion* conversion,
                                 int useVertexBuffer);

// The overlap picture of the record's destination auxiliary plane into its coverage plane,
// when the record has both. 1 drawn, 0 not applicable.
int DrawCoveragePlane(lw::SLWCalibData* record);

// The record's map planes converted into the content space of an adopted compound's 3D
// conversion: resampled through its grid by the display output when the grid has points; the
// 3D positions of every valid point taken from its camera image's first plane (plane 4, or 1
// for grid records), and the points replaced by its second plane where it has one; then the
// destination-to-projector map over the content space. 1 when a plane was converted or
// filled; 0 otherwise or when a render request failed (planes converted before stay).
int ConvertThroughContent3D(lw::SLWCalibData* record, CLWAgent* display,
                            const lw::SLWContentSpace3DConvert* convert, int useVertexBuffer);

// Every used point of the grid image (format 34) from row 1 and column 1 on has its texture
// coordinate replaced by the map's position there; a point the map does not reach is no longer
// used. 1 done, 0 refused.
int RemapGridTexture(lw::SLWImage* grid, const lw::SLWCameraSpaceConversion* conversion);

}  // namespace LWRunTimeEnvironement
