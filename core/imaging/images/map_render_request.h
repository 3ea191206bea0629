#pragma once
// The GPU image job that other agents hand a display output with agent message 32: a map or an
// image computed on the output's device and written into a plane of the caller's image. The
// record sits with the images so that the imaging code below the output can send it.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// The synchronous agent message that carries the record (its completion's payload).
inline constexpr int32_t kAgentMsgMapRender = 32;

inline constexpr int32_t kImageJobFillMap = 1;           // a float map's holes filled in place
inline constexpr int32_t kImageJobRenderPoints = 2;      // a point list drawn into a map
inline constexpr int32_t kImageJobCompleteMap = 3;       // kind 1 with mode 0 and no offsets
inline constexpr int32_t kImageJobRamp = 4;              // a ramp of the output's content
inline constexpr int32_t kImageJobWarpGridMap = 5;       // a warp grid's camera model as a map
inline constexpr int32_t kImageJobHomographyMap = 6;     // a homography's coordinate map
inline constexpr int32_t kImageJobCanvasMap = 7;         // a projector-to-canvas map composed
inline constexpr int32_t kImageJobWarpedImage = 8;       // an image warped through a warp grid
inline constexpr int32_t kImageJobModelMaps = 9;         // a 3D model's coordinate maps
inline constexpr int32_t kImageJobCurvedScreenMap = 10;  // a curved screen's map

// The payload of message 32 (the body of a request block: its first word holds its size).
//
// Kind 9 draws the SLWModelMesh in object through the SLWPoseRecord in extra (a pose that is not
// valid, or none, draws the unit square around the origin over the whole target, y up): the
// plane receives each covered pixel's model position (x, y, z, 1), the second plane (when
// secondPlane names one) its texture coordinates (u, v, w, 1); uncovered pixels are 0 in every
// channel. params: a the cull mode (0 the mesh's own, 1 none, 2 clockwise, 3 counter-clockwise
// faces culled), b above 0.5 applies the parts' matrices (vertices not pre-transformed), c the
// render value of the sender (carried, not read). paramBlock, when it holds words, holds the four
// view margins e0, e1, e2, e3 (pixels of the pose, not below 0): the pose's view covers the
// target but for e0 columns on its left and e1 rows on its top, and e2 columns and e3 rows
// beyond its far edges, so that the pose's pixel (0, 0) is the target's pixel (e0, e1); the
// target then is the pose's size plus the margins. Fewer than four words, or a margin that is
// negative or not finite, is refused.
inline constexpr int32_t kModelMapMarginWords = 4;
// The words of a kind-7 request that names its canvas size.
inline constexpr int32_t kCanvasMapSizedWords = 7;

struct SLWMapRenderRequest {
  int32_t size = sizeof(SLWMapRenderRequest);
  int32_t kind = 0;
  float params[4] = {};  // a, b, c, d; a, b and c above 0.5 act as switches where a kind says
  // Kinds 7, 8, 9, 10: further parameter words (kind 8: colour adjustment 0..3, requested
  // working width, height and flags 4..6; kind 7: content rectangle 0..3, word 4 given, words
  // 5 and 6 (when counted) the size of the canvas the grid is drawn on, else the map's; kind 9:
  // the view margins; kind 10: the curved screen's parameter set); count words.
  const float* paramBlock = nullptr;
  int32_t paramCount = 0;
  int32_t plane = 0;         // the image's plane that receives the result
  int32_t secondPlane = -1;  // kind 9: the plane of the second map
  SLWImage* image = nullptr;
  const void* object = nullptr;  // point list, warp grid, homography, model or parameter set
  const void* extra = nullptr;   // kind 9: the model's pose
};

}  // namespace lw
