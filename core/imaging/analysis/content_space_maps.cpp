/*
 * Draws the model of a content space through an agent and uses the picture to turn point maps from
 * content positions into texture coordinates. The render map holds model positions in plane 0 and
 * texture coordinates in plane 1; a mask made from it tells where the model was hit. Points are
 * then looked up in both and rewritten in place. Render, mask and lookup must run in this order,
 * and all share the maps kept in the content space. On request the converted points are also
 * meshed and drawn once more to give the inverse map.
 */
#include "core/imaging/analysis/content_space_maps.h"

#include <cmath>
#include <cstring>

#include "core/agents/agent.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/content_space_queries.h"
#include "core/imaging/model3d/generated_meshes.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWAgent;

// The mesh cull word that takes no faces away.
constexpr float kNoCulling = 1.0f;

// A float map of four channels and planeCount planes of w x h: the image as it is when it has
// that layout, else made anew (zeroed).
bool EnsureFloatMap(SLWImage* image, int32_t w, int32_t h, int32_t planeCount) {
  // More planes than asked for are accepted. A map that fits is reused with its old contents; only
  // a new one starts at zero.
  bool fits = image->desc.tImage == LW_PF_FLOAT_RGBA && SLWImage::PlaneCount(image) >= planeCount;
  for (int32_t i = 0; fits && i < planeCount; ++i) {
    fits = HasPlaneOfLayout(image, i, w, h, LW_PF_FLOAT_RGBA);
  }
  return fits || CreateAnalysisImage(image, w, h, LW_PF_FLOAT_RGBA, planeCount, 1) == 1;
}

// Message 32 kind 9: mesh drawn through pose (null: the unit square) into planes 0 and 1 of map.
int RequestModelMaps(CLWAgent* agent, SLWImage* map, const SLWModelMesh* mesh,
                     const SLWPoseRecord* pose, float cull, float transforms) {
  // The request carries plain pointers to the map, the mesh and the pose, so all three must
  // outlive the call. Every result other than 1 is turned into -1.
  SLWMapRenderRequest request;
  request.kind = kImageJobModelMaps;
  request.params[0] = cull;
  request.params[1] = transforms;
  request.image = map;
  request.plane = 0;
  request.secondPlane = 1;
  request.object = mesh;
  request.extra = pose;
  return CLWAgent::SendRequest(agent, kAgentMsgMapRender, &request, kContentSpaceRenderTimeout) == 1
             ? 1
             : -1;
}

// The row step and channel count come from the image, so the plane must be one of its own.
// Widening before the multiplication keeps large offsets from overflowing 32 bits.
float* PixelOf(const SLWImage* image, const SLWImageBuffer* plane, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * image->desc.BytPerLn) +
         static_cast<size_t>(x) * image->desc.ChnPerPx;
}

// A NaN in the third channel compares false and so counts as invalid.
bool Valid(const float* pixel) {
  return pixel[2] > kValidityThreshold;
}

// Reads the render map's plane at the point map pixel's content-space position, inside the
// coverage only.
int SampleRenderMap(const SLWContentSpace& space, int32_t renderPlane, const float* pixel,
                    float* out) {
  // Positions are fractions and are scaled to render pixels: 0.25 of a width of 800 is column 200.
  // The render map and the mask must both exist by now, as their planes are not checked, and out
  // needs room for 4 floats.
  const SLWImageBuffer* plane = SLWImage::GetPlane(&space.renderMap, renderPlane);
  const SLWImageBuffer* mask = SLWImage::GetPlane(&space.coverageMask, 0);
  const int32_t w = space.renderMap.desc.Width, h = space.renderMap.desc.Height;
  return SampleMapBilinearMasked(plane->rows, mask->rows, w, h, 4, pixel[0] * w, pixel[1] * h, out);
}

// The model positions of plane 0's valid pixels into positionPlane (cleared first).
void FillPositions(SLWImage* pointMap, SLWImageBuffer* positions, const SLWContentSpace& space) {
  // Reads x and y as content positions, so it has to run before plane 0 is converted to texture
  // coordinates. Pixels that are invalid or miss the model stay cleared.
  const SLWImageBuffer* points = SLWImage::GetPlane(pointMap, 0);
  SLWImageBuffer::Clear(positions);
  for (int32_t y = 0; y < pointMap->desc.Height; ++y) {
    for (int32_t x = 0; x < pointMap->desc.Width; ++x) {
      const float* p = PixelOf(pointMap, points, x, y);
      float sample[4];
      if (Valid(p) && SampleRenderMap(space, 0, p, sample) == 1) {
        std::memcpy(PixelOf(pointMap, positions, x, y), sample, 3 * sizeof(float));
      }
    }
  }
  positions->state = 1;
}

// Each valid pixel's x and y become the model's texture coordinates; uncovered ones 0.
void ToTextureCoordinates(SLWImage* pointMap, SLWImageBuffer* plane, const SLWContentSpace& space) {
  // Must run once per plane: a second run would take texture coordinates for content positions. A
  // hit replaces x and y only, so the point stays valid; a miss zeroes all channels, and with them
  // the validity.
  const int32_t n = pointMap->desc.ChnPerPx;
  for (int32_t y = 0; y < pointMap->desc.Height; ++y) {
    for (int32_t x = 0; x < pointMap->desc.Width; ++x) {
      float* p = PixelOf(pointMap, plane, x, y);
      if (!Valid(p)) continue;
      float sample[4];
      if (SampleRenderMap(space, 1, p, sample) == 1) {
        p[0] = sample[0];
        p[1] = sample[1];
      } else {
        std::fill(p, p + n, 0.0f);
      }
    }
  }
}

// The inverse map through the mesh of plane 0's valid pixels (now texture coordinates) into
// the target plane. 1, -1.
int FillInverseMap(SLWImage* pointMap, SLWContentSpace* space, SLWImage* target,
                   SLWImageBuffer* targetPlane, CLWAgent* agent) {
  const int32_t w = pointMap->desc.Width, h = pointMap->desc.Height;
  SLWImage work, indexMap;
  if (CreateAnalysisImage(&work, w, h, LW_PF_FLOAT_RGBA, 1, 1) != 1) return -1;
  const SLWImageBuffer* points = SLWImage::GetPlane(pointMap, 0);
  const SLWImageBuffer* workPlane = SLWImage::GetPlane(&work, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* p = PixelOf(pointMap, points, x, y);
      if (!Valid(p)) continue;
      float* q = PixelOf(&work, workPlane, x, y);
      // Moves texture coordinates onto a unit square around the origin with y pointing up: (0, 0)
      // becomes (-0.5, 0.5) and (0.25, 0.75) becomes (-0.25, -0.25).
      q[0] = p[0] - 0.5f, q[1] = 0.5f - p[1], q[2] = 0.0f, q[3] = 1.0f;
    }
  }
  SLWModelMesh mesh;
  int err = 0, indexPlane = 0;
  const int built = BuildMeshFromImageMaps(&err, &mesh, &indexMap, &indexPlane, &work, 0, 1);
  // Error 21 is let through: the target is then only cleared and the result is 1. Other build
  // errors return before the target is touched.
  if (built != 1 && err != 21) return -1;
  if (built == 1 && mesh.HasGeometry()) {
    // The inverse map gets the size the caller has checked the target against, so the copy below
    // can use the same x and y for both.
    if (!EnsureFloatMap(&space->inverseMap, space->header.width, space->header.height, 2) ||
        RequestModelMaps(agent, &space->inverseMap, &mesh, nullptr, kNoCulling, 0.0f) != 1) {
      return -1;
    }
  }
  SLWImageBuffer::Clear(targetPlane);
  if (built == 1 && mesh.HasGeometry()) {
    const SLWImageBuffer* inverse = SLWImage::GetPlane(&space->inverseMap, 1);
    for (int32_t y = 0; y < target->desc.Height; ++y) {
      for (int32_t x = 0; x < target->desc.Width; ++x) {
        const float* v = PixelOf(&space->inverseMap, inverse, x, y);
        if (Valid(v)) std::memcpy(PixelOf(target, targetPlane, x, y), v, 3 * sizeof(float));
      }
    }
  }
  targetPlane->state = 1;
  return 1;
}

}  // namespace

int RenderContentSpaceMap(CLWAgent* agent, SLWContentSpace* space) {
  if (agent == nullptr || IsUsableContentSpace(space) == 0) return 0;
  const SLWPoseRecord& pose = space->header.modelPose;
  // The render map takes its size from the pose, not from the header's width and height, which
  // belong to the inverse map.
  if (!EnsureFloatMap(&space->renderMap, static_cast<int32_t>(pose.width),
                      static_cast<int32_t>(pose.height), 2)) {
    return -1;
  }
  // Only the lowest bit decides: a value of 2 gives 1, a value of 3 gives 0.
  const float transforms = (space->mesh.header.placement.fCreateMesh & 1) == 0 ? 1.0f : 0.0f;
  return RequestModelMaps(agent, &space->renderMap, &space->mesh, &pose,
                          static_cast<float>(space->model.tForceCullMode), transforms);
}

int ContentSpaceMapsFromPointMap(SLWImage* pointMap, SLWContentSpace* space, int32_t positionPlane,
                                 int32_t secondPlane, SLWImage* target, int32_t targetPlane,
                                 CLWAgent* agent) {
  // Plane 0 is the source, so it is refused as the position plane, which would overwrite it, and
  // as the second plane, which would convert it twice.
  if (agent == nullptr || IsUsableContentSpace(space) == 0 ||
      !IsFloatImageWithPlane(pointMap, 0, 3) || positionPlane == 0 || secondPlane == 0) {
    return 0;
  }
  // A plane that cannot be had is simply left out here, while ConvertToContentSpace refuses a
  // missing plane that was asked for.
  SLWImageBuffer* positions = AnalysisPlane(pointMap, positionPlane);
  SLWImageBuffer* second = AnalysisPlane(pointMap, secondPlane);
  SLWImageBuffer* targetBuffer = nullptr;
  if (target != nullptr) {
    targetBuffer = AnalysisPlane(target, targetPlane);
    if (targetBuffer == nullptr || target->desc.Width != space->header.width ||
        target->desc.Height != space->header.height ||
        !IsFloatImageWithPlane(target, targetPlane, 3)) {
      return 0;
    }
  }
  // Up to this point the point map is unchanged, so a failure here leaves it as it was. If the
  // inverse map fails later, the points are already converted.
  if (RenderContentSpaceMap(agent, space) != 1 ||
      ThresholdChannelToMask(&space->coverageMask, &space->renderMap, 3, kValidityThreshold) != 1) {
    return -1;
  }
  // The positions come first because the next step replaces the content positions they are looked
  // up with.
  if (positions != nullptr) FillPositions(pointMap, positions, *space);
  ToTextureCoordinates(pointMap, SLWImage::GetPlane(pointMap, 0), *space);
  if (second != nullptr) ToTextureCoordinates(pointMap, second, *space);
  if (targetBuffer == nullptr) return 1;
  return FillInverseMap(pointMap, space, target, targetBuffer, agent);
}

namespace {

// The valid points of a plane moved from 0..1 into the rectangle.
void PlaceIntoRect(SLWImage* map, SLWImageBuffer* plane, const float* rect) {
  // The rectangle is left, top, right, bottom: 0.5 placed between 0.2 and 0.6 becomes 0.4. Width
  // and height may be negative, which mirrors the points.
  const float w = rect[2] - rect[0], h = rect[3] - rect[1];
  for (int32_t y = 0; y < map->desc.Height; ++y) {
    for (int32_t x = 0; x < map->desc.Width; ++x) {
      float* p = PixelOf(map, plane, x, y);
      if (!Valid(p)) continue;
      p[0] = rect[0] + p[0] * w;
      p[1] = rect[1] + p[1] * h;
    }
  }
}

bool HasArea(const float* rect) {
  // Without this test an empty rectangle would squeeze all points onto a line or a single point.
  // With no rectangle or an empty one the points stay as they are.
  return rect != nullptr && std::fabs(rect[2] - rect[0]) > 1e-7f &&
         std::fabs(rect[3] - rect[1]) > 1e-7f;
}

}  // namespace

int ApplyCameraContentSpace(CLWAgent* displayAgent, SLWContentSpace* space) {
  // Leaves the render map and the mask ready for lookups without touching a point map; a refusal
  // (0) and a failure (-1) are passed on unchanged.
  const int rendered = RenderContentSpaceMap(displayAgent, space);
  if (rendered != 1) return rendered;
  return ThresholdChannelToMask(&space->coverageMask, &space->renderMap, 3, kValidityThreshold) == 1
             ? 1
             : -1;
}

int ConvertToContentSpace(SLWImage* map, SLWContentSpace* space, int32_t mode, int32_t extraPlane,
                          const float* contentRect, CLWAgent* displayAgent, SLWImage* inverse) {
  if (map == nullptr || displayAgent == nullptr || IsUsableContentSpace(space) == 0) return 0;
  // The mode doubles as the index of the second plane, with one special value for none. A negative
  // extra plane also means none.
  const int32_t second = mode == kContentSpaceNoSecondPlane ? -1 : mode;
  if (!IsFloatImageWithPlane(map, 0, 3) || second == 0 || extraPlane == 0 ||
      (second > 0 && AnalysisPlane(map, second) == nullptr) ||
      (extraPlane >= 0 && AnalysisPlane(map, extraPlane) == nullptr)) {
    return 0;
  }
  if (inverse != nullptr &&
      (inverse->desc.Width != space->header.width || inverse->desc.Height != space->header.height ||
       !IsFloatImageWithPlane(inverse, 0, 3))) {
    return 0;
  }
  // The points are moved in place, hence only after every check above has passed. If the
  // conversion then returns -1 they have already been moved, so the same map must not be passed in
  // again with the rectangle.
  if (HasArea(contentRect)) {
    PlaceIntoRect(map, AnalysisPlane(map, 0), contentRect);
    if (second > 0) PlaceIntoRect(map, AnalysisPlane(map, second), contentRect);
  }
  return ContentSpaceMapsFromPointMap(map, space, extraPlane, second, inverse, 0, displayAgent);
}

}  // namespace lw
