#pragma once
// The maps of a 3D content space that the export prepares on a display output's device: the
// content space's model rendered into its render map (positions, texture coordinates, coverage),
// and a display's point map turned from content-space positions into model positions and
// texture coordinates, with the content space's inverse map when asked.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/model3d/content_space.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

// How long a render request waits for the output's answer, in milliseconds.
inline constexpr uint32_t kContentSpaceRenderTimeout = 60000;

// The space's model drawn by agent (an output that takes message 32) through the model pose
// into the space's render map (made when missing or of another size: the pose's width x height,
// four float channels, positions with coverage in plane 0 and texture coordinates in plane 1).
// 1 rendered; 0 the space is not a usable 3D content space (IsUsableContentSpace) or the agent
// is missing; -1 the map could not be made or the agent did not answer 1.
int RenderContentSpaceMap(LWRunTimeEnvironement::CLWAgent* agent, SLWContentSpace* space);

// pointMap's plane 0 holds per display pixel a content-space position (x, y in 0..1) and in
// its third channel a validity (valid above 0.5). After the space's render map is rendered and
// its coverage mask made: positionPlane (when it names a plane other than 0) receives each valid
// pixel's model position; plane 0's and secondPlane's (when it names a plane) valid pixels have
// x and y replaced by the model's texture coordinates (0 in every channel where the model does
// not cover them); and targetPlane of target (when target is given) receives the inverse map:
// per content-space pixel the display position (x, y) and its validity, drawn through the mesh
// of plane 0's valid pixels. 1 done; 0 refused (unusable space, no agent, a point map without a
// float plane 0 of three channels, a target not of the space's size, float, three channels);
// -1 a map, mask or mesh could not be made or a render request failed.
int ContentSpaceMapsFromPointMap(SLWImage* pointMap, SLWContentSpace* space, int32_t positionPlane,
                                 int32_t secondPlane, SLWImage* target, int32_t targetPlane,
                                 LWRunTimeEnvironement::CLWAgent* agent);

// The second plane ConvertToContentSpace converts beside the warp plane: the mode that names a
// plane (2, the prediction of a display whose geometry has a second mapping), or none.
inline constexpr int32_t kContentSpaceNoSecondPlane = 255;

// The camera content-space translation: the space's model seen through its model pose (the
// camera's pose, at the camera image's size) rendered on the display output into the render map
// (per camera pixel the model position with coverage in plane 0, the texture coordinate in
// plane 1) and its coverage mask made at the same size. 1; 0 refused (no agent, not a usable 3D
// content space); -1 the render or the mask failed.
int ApplyCameraContentSpace(LWRunTimeEnvironement::CLWAgent* displayAgent, SLWContentSpace* space);

// A display's point map (its plane 0 holding camera positions) converted into the custom
// content space: the positions first placed into the content rectangle (left, top, right,
// bottom of the camera image; null or without area: the whole image), then turned into the
// model's texture coordinates, the second plane named by mode (kContentSpaceNoSecondPlane: none)
// likewise, extraPlane (-1 none) receiving the model positions, and plane 0 of inverse (when
// given and of the space's size) the inverse map. 1; 0 refused (as ContentSpaceMapsFromPointMap,
// also a mode naming plane 0 or a plane the map lacks); -1 failed.
int ConvertToContentSpace(SLWImage* displayMap, SLWContentSpace* space, int32_t mode,
                          int32_t extraPlane, const float* contentRect,
                          LWRunTimeEnvironement::CLWAgent* displayAgent,
                          SLWImage* inverse = nullptr);

}  // namespace lw
