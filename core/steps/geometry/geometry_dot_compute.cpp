/*
 * Turns the dots and line sweeps measured by the camera into two lookup maps, camera to projector
 * and projector to camera, and a result warp grid, and writes them to the session.
 * ComputeDotGeometry steers the run: with dot-grid analysis the maps come from an extrapolated
 * warp grid, a local homography mesh or, failing these, the bare dot list; without it, from the
 * sweeps' sums. The steps pass their data through SLWGeomMeasure and leave the rendering to the
 * services. A map pixel holds x, y and a validity that counts above 0.5. Coordinates are fractions
 * of the target's size, except that the sweeps' map stays in projector pixels until FinalPointList
 * scales it. The hypothesis in plane 1 can be merged only once plane 0 is final.
 */
#include "core/steps/geometry/geometry_dot_compute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/geometry/grid_hole_filling.h"
#include "core/imaging/geometry/inscribed_rect.h"
#include "core/imaging/geometry/local_homography_mesh.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/row_rasters.h"
#include "core/runtime/process/library_startup.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_extrapolation.h"
#include "platform/os/clock.h"

namespace lw {
namespace {

constexpr uint32_t kSessionTimeout = 30000;  // ms

// Does no range check; callers clip x and y first. The row table takes care of the stride, and x
// is scaled by the number of floats per pixel.
float* Pixel(const SLWImageBuffer* plane, const SLWImageDesc& d, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(plane->rows[y]) + static_cast<size_t>(x) * d.ChnPerPx;
}

// The gate for everything that reads v[0] to v[2]: it demands float data with at least three
// channels, so the validity in the third can be read.
bool FloatMap(const SLWImage* map, int32_t plane) {
  const SLWImageBuffer* p = SLWImage::GetPlane(map, plane);
  return p != nullptr && p->data != nullptr && map->desc.tChannel == LW_CH_FLOAT &&
         map->desc.ChnPerPx >= 3 && PlaneMatchesDesc(map->desc, p);
}

// An image of planes one-channel float planes, zeroed.
bool MakeFloatImage(SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes) {
  SLWImageDesc desc;
  return SLWImageDesc::Set(&desc, "work", w, h, format, planes, 0, 0, 0) == 1 &&
         SLWImage::Create(image, &desc, 1) == 1;
}

void ClearPlane(SLWImage* image, int32_t plane) {
  SLWImageBuffer* p = SLWImage::GetPlane(image, plane);
  if (p != nullptr && p->data != nullptr) std::memset(p->data, 0, p->size);
}

// The mesh's progress reported to the step's progress picture.
class DotProgress : public SLWMeshProgress {
 public:
  // Keeps the services pointer without owning it, so it must outlive this object. A total of 0 or
  // less makes the progress inactive.
  DotProgress(IGeomStepServices* services, int32_t total) : services_(services), total_(total) {}
  bool IsActive() const override { return total_ > 0; }
  int32_t StepCount() const override { return total_; }
  void ReportSteps(int32_t steps) override {
    // Negative steps count as none and the sum stops at the total, so the picture neither runs
    // backwards nor past its end.
    done_ = std::min(total_, done_ + std::max(0, steps));
    services_->UpdateProgressPicture(done_, total_);
  }
  // Changes the total but not the steps done. ComputeDotGeometry calls it before any step is
  // reported, while done_ is still 0. The floor of 1 keeps IsActive true.
  void Lower(int32_t steps) { total_ = std::max(1, total_ - steps); }
  void Finish() {
    // Fills the picture up for routes that reported fewer steps than planned, or none, such as the
    // sweeps.
    if (done_ < total_) {
      done_ = total_;
      services_->UpdateProgressPicture(done_, total_);
    }
  }

 private:
  IGeomStepServices* services_;
  int32_t total_;
  int32_t done_ = 0;
};

int Render(IGeomStepServices* services, int32_t kind, SLWImage* image, int32_t plane,
           const void* source, float p0, float p1, float p2) {
  // The request borrows the image and the source, and callers use the image as soon as this
  // returns. What p0 to p2 mean depends on the kind of job.
  SLWMapRenderRequest request;
  request.kind = kind;
  request.params[0] = p0;
  request.params[1] = p1;
  request.params[2] = p2;
  request.plane = plane;
  request.image = image;
  request.object = source;
  return services->RenderCalibMap(&request) == 1 ? 1 : 0;
}

float RelMaxEdge() {
  // Clamped here so that a global setting out of range cannot reach the renderer.
  return std::clamp(GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize, 0.0f, 1.0f);
}

bool Found(const SLWGridEntry& n) {
  return (n.fUse & kDotFound) != 0;
}

// With bWithLNSHyp: the line sweeps' points rendered into the hypothesis plane, checked against
// the camera mask, and the nodes not found that land on it taken from it.
bool HypothesisFromSweeps(SLWGeomMeasure* m, IGeomStepServices* services) {
  // Returns false when the sweeps gave no point or the rendering failed; the dot nodes are then
  // untouched and no merge takes place later.
  SLWGridEntryArray points;
  points.Init();
  if (PointListFromAccumulators(*m, &points) != 1 || points.count == 0) return false;
  if (Render(services, kImageJobRenderPoints, &m->projectorToCamera, 1, &points, 0, 0,
             RelMaxEdge()) != 1) {
    return false;
  }
  const SLWImageBuffer* hyp = SLWImage::GetPlane(&m->projectorToCamera, 1);
  const SLWImageBuffer* ref = SLWImage::GetPlane(&m->reference, 1);
  const SLWImageDesc& d = m->projectorToCamera.desc;
  // Without a usable second reference the hypothesis is taken unfiltered.
  if (m->bSecondReference != 0 && ref != nullptr && ref->data != nullptr &&
      m->reference.desc.tChannel == LW_CH_FLOAT) {
    for (int32_t y = 0; y < d.Height; ++y) {
      for (int32_t x = 0; x < d.Width; ++x) {
        float* v = Pixel(hyp, d, x, y);
        if (!(v[2] > 0.5f)) continue;
        // The map stores fractions of the camera image: 0.25 on a width of 1280 is column 320.
        const float cx = v[0] * m->cameraWidth, cy = v[1] * m->cameraHeight;
        const bool inside = cx >= 0 && cy >= 0 && cx < m->cameraWidth && cy < m->cameraHeight;
        // The bounds are tested first, because Pixel would otherwise read outside the mask. A mask
        // value has to be practically 1 to count, so partly covered pixels are rejected.
        if (!inside || Pixel(ref, m->reference.desc, static_cast<int32_t>(cx),
                             static_cast<int32_t>(cy))[0] <= 0.9999999f) {
          v[0] = v[1] = v[2] = 0.0f;
        }
      }
    }
  }
  // Starts at 1 in both directions, like the other loops over the dot grid in this code.
  for (int32_t i = 1; i < m->dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m->dotGrid.desc.Width; ++k) {
      SLWGridEntry* node = DotGridNode(&m->dotGrid, i, k);
      if (Found(*node)) continue;
      const int32_t x = static_cast<int32_t>(node->Position.X * d.Width);
      const int32_t y = static_cast<int32_t>(node->Position.Y * d.Height);
      if (x < 0 || y < 0 || x >= d.Width || y >= d.Height) continue;
      const float* v = Pixel(hyp, d, x, y);
      if (!(v[2] > 0.5f)) continue;
      node->Texture.X = v[0];
      node->Texture.Y = v[1];
      // From here on the node passes for a measured dot, so the mesh and the point lists use it as
      // well.
      node->fUse |= kDotFound;
    }
  }
  return true;
}

// The fixed small filter: the extrapolated warp grid rendered into both maps (and the mask).
bool FixedFilterMaps(SLWGeomMeasure* m, IGeomStepServices* services, SLWImage* cameraMask,
                     uint32_t started) {
  SLWWarpGrid grid;
  const float view = static_cast<float>(m->cameraWidth) / m->cameraHeight;
  const float prj = static_cast<float>(m->projectorWidth) / m->projectorHeight;
  // A failure here or in a rendering below returns false, and ComputeDotGeometry goes on with the
  // mesh instead.
  if (BuildExtrapolatedWarpGrid(&grid, &m->dotGrid, m->geomParam, view, prj) != 1) return false;
  const SLWMethDesc& md = m->methDesc;
  if (md.vPatternCropL > 0 || md.vPatternCropT > 0 || md.vPatternCropR > 0 ||
      md.vPatternCropB > 0) {
    // A positive crop grows by one, 2 becomes 3, while 0 and negative values stay 0.
    const auto crop = [](int32_t v) { return v > 0 ? v + 1 : 0; };
    CropWarpGrid(&grid, crop(md.vPatternCropL), crop(md.vPatternCropT), crop(md.vPatternCropR),
                 crop(md.vPatternCropB));
  }
  // A debugging copy of the grid; its result is ignored so that a failed save does not stop the
  // measurement. The start tick in the name tells runs apart.
  if (GlobalDebugOptions.PermitSaving != 0 && GlobalDefaultSavePath[0] != '\0') {
    char path[512];
    std::snprintf(path, sizeof path, "%sC2Psec_%u.vvc", GlobalDefaultSavePath, started);
    WriteWarpGridXml(&grid, path);
  }
  if (Render(services, kImageJobWarpGridMap, &m->cameraToProjector, 0, &grid, 0, 0, 1) != 1) {
    return false;
  }
  if (cameraMask != nullptr &&
      Render(services, kImageJobWarpGridMap, cameraMask, 0, &grid, 0, 0, 1) != 1) {
    // Cleared so that the mesh route, which runs next, starts from an empty mask.
    ClearPlane(cameraMask, 0);
    return false;
  }
  // Uses the same grid as the map above but with the last two parameters swapped, which gives the
  // opposite direction.
  return Render(services, kImageJobWarpGridMap, &m->projectorToCamera, 0, &grid, 0, 1, 0) == 1;
}

// Every valid projector pixel marks its camera pixel (scaled to the mask's size) with 1.
void MarkMaskFromMap(const SLWImage* map, SLWImage* mask) {
  const SLWImageBuffer* src = SLWImage::GetPlane(map, 0);
  SLWImageBuffer* dst = SLWImage::GetPlane(mask, 0);
  if (src == nullptr || dst == nullptr) return;
  for (int32_t y = 0; y < map->desc.Height; ++y) {
    for (int32_t x = 0; x < map->desc.Width; ++x) {
      const float* v = Pixel(src, map->desc, x, y);
      if (!(v[2] > 0.5f)) continue;
      // The map holds fractions, so the mask may have another size than the camera. Hits are
      // truncated to single pixels, and the gaps between them are left to the caller's fill job.
      const float cx = v[0] * mask->desc.Width, cy = v[1] * mask->desc.Height;
      if (cx < 0 || cy < 0 || cx >= mask->desc.Width || cy >= mask->desc.Height) continue;
      Pixel(dst, mask->desc, static_cast<int32_t>(cx), static_cast<int32_t>(cy))[0] = 1.0f;
    }
  }
}

// Stops at the first value close to 0, in any channel. MapFromMesh uses it to reject a contour
// mask without a single zero, where the flood has covered the whole picture.
bool HasZero(const SLWImage* image) {
  const SLWImageBuffer* p = SLWImage::GetPlane(image, 0);
  if (p == nullptr) return false;
  for (int32_t y = 0; y < image->desc.Height; ++y) {
    const float* row = reinterpret_cast<const float*>(p->rows[y]);
    for (int32_t x = 0; x < image->desc.Width * image->desc.ChnPerPx; ++x) {
      if (row[x] > -1e-7f && row[x] < 1e-7f) return true;
    }
  }
  return false;
}

// The camera-to-projector map (and mask) from a successful mesh map.
bool MapFromMesh(SLWGeomMeasure* m, IGeomStepServices* services, SLWImage* validity,
                 SLWImage* cameraWork, SLWImage* cameraMask, bool contour) {
  // Comes first because the contour and edge-point functions below read these planes.
  if (BuildValidityPlanes(&m->projectorToCamera, 0, validity) != 1) return false;
  if (contour) {
    ClearPlane(cameraWork, 0);
    // Both tests have to pass; otherwise the contour attempt is dropped and one of the two routes
    // below is taken.
    if (BuildContourMask(&m->projectorToCamera, validity, cameraWork) == 1 && HasZero(cameraWork)) {
      const SLWImageBuffer* mask = SLWImage::GetPlane(cameraWork, 0);
      SLWImageBuffer* c2p = SLWImage::GetPlane(&m->cameraToProjector, 0);
      for (int32_t y = 0; y < m->cameraHeight; ++y) {
        for (int32_t x = 0; x < m->cameraWidth; ++x) {
          if (Pixel(mask, cameraWork->desc, x, y)[0] > 0.5f) {
            float* v = Pixel(c2p, m->cameraToProjector.desc, x, y);
            // On this route the map carries coverage, 1 in all three channels inside the outline,
            // and not projector positions.
            v[0] = v[1] = v[2] = 1.0f;
          }
        }
      }
      // The external mask can have its own size, so the contour is drawn again at that size
      // instead of being scaled. If that fails, the edge points are rendered into it.
      if (cameraMask != nullptr &&
          !(BuildContourMask(&m->projectorToCamera, validity, cameraMask) == 1 &&
            HasZero(cameraMask))) {
        ClearPlane(cameraMask, 0);
        SLWGridEntryArray points;
        points.Init();
        if (PointListFromMapEdges(&m->projectorToCamera, validity, &points) != 1) return false;
        // With every texture at 1 the renderer writes coverage instead of coordinates.
        for (int32_t i = 0; i < points.count; ++i) points.data[i].Texture = {1.0f, 1.0f, 1.0f};
        if (Render(services, kImageJobRenderPoints, cameraMask, 0, &points, 0, 0, 0) != 1) {
          return false;
        }
      }
      return true;
    }
    ClearPlane(cameraWork, 0);
  }
  if (m->geomParam.bUsePointBasedC2PMapping != 0) {
    SLWGridEntryArray points;
    points.Init();
    if (PointListFromMapEdges(&m->projectorToCamera, validity, &points) != 1 ||
        Render(services, kImageJobRenderPoints, &m->cameraToProjector, 0, &points, 0, 0, 0) != 1) {
      return false;
    }
    if (cameraMask != nullptr) {
      // Reuses the points by overwriting their coordinates with 1, so it must stay behind the
      // rendering of the map, which needs them.
      for (int32_t i = 0; i < points.count; ++i) points.data[i].Texture = {1.0f, 1.0f, 1.0f};
      if (Render(services, kImageJobRenderPoints, cameraMask, 0, &points, 0, 0, 0) != 1) {
        return false;
      }
    }
    return true;
  }
  // Splatting reaches only camera pixels that some projector pixel falls on; the fill job closes
  // the holes between them.
  if (SplatProjectorToCamera(&m->projectorToCamera, &m->cameraToProjector) != 1 ||
      Render(services, kImageJobFillMap, &m->cameraToProjector, 0, nullptr, 0, 0, RelMaxEdge()) !=
          1) {
    return false;
  }
  if (cameraMask != nullptr) {
    MarkMaskFromMap(&m->projectorToCamera, cameraMask);
    if (Render(services, kImageJobFillMap, cameraMask, 0, nullptr, 0, 0, RelMaxEdge()) != 1) {
      return false;
    }
  }
  return true;
}

// Dot-grid analysis off: the camera-to-projector map from the sweeps' sums (projector pixels).
bool MapFromSweeps(SLWGeomMeasure* m, IGeomStepServices* services, bool* hypothesis) {
  SLWImageBuffer* c2p = SLWImage::GetPlane(&m->cameraToProjector, 0);
  const size_t pixels = static_cast<size_t>(m->cameraWidth) * m->cameraHeight;
  // Without one accumulator per camera pixel the loop below would read past the end.
  if (m->accumulators.size() < pixels) return false;
  for (int32_t y = 0; y < m->cameraHeight; ++y) {
    for (int32_t x = 0; x < m->cameraWidth; ++x) {
      const SLWGeomAccumulator& a = m->accumulators[static_cast<size_t>(y) * m->cameraWidth + x];
      float* v = Pixel(c2p, m->cameraToProjector.desc, x, y);
      // A position needs both directions. With sumX 3000 and weightX 4 the pixel sees projector
      // column 750; a pixel with a weight missing becomes invalid and is left to the fill job.
      if (a.weightX != 0.0f && a.weightY != 0.0f) {
        v[0] = a.sumX / a.weightX;
        v[1] = a.sumY / a.weightY;
        v[2] = 1.0f;
      } else {
        v[0] = v[1] = v[2] = 0.0f;
      }
    }
  }
  if (Render(services, kImageJobFillMap, &m->cameraToProjector, 0, nullptr, 0, 0, RelMaxEdge()) !=
      1) {
    return false;
  }
  // The hypothesis is optional: if it cannot be built, the flag stays false and the function still
  // succeeds.
  if (m->bExtraHypothesis != 0 && SLWImage::GetPlane(&m->projectorToCamera, 1) != nullptr) {
    SLWWarpGrid grid;
    const float view = static_cast<float>(m->cameraWidth) / m->cameraHeight;
    const float prj = static_cast<float>(m->projectorWidth) / m->projectorHeight;
    *hypothesis =
        BuildExtrapolatedWarpGrid(&grid, &m->dotGrid, m->geomParam, view, prj) == 1 &&
        Render(services, kImageJobWarpGridMap, &m->projectorToCamera, 1, &grid, 0, 1, 0) == 1;
  }
  return true;
}

// The final point list into plane 0 of the projector-to-camera map.
bool FinalPointList(SLWGeomMeasure* m, IGeomStepServices* services) {
  SLWGridEntryArray points;
  points.Init();
  if (m->bDotGridAnalysis != 0) {
    for (int32_t i = 1; i < m->dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m->dotGrid.desc.Width; ++k) {
        const SLWGridEntry* n = DotGridNode(&m->dotGrid, i, k);
        // A node can be marked found and still hold a value that is not finite; it is skipped so
        // that it does not reach the renderer.
        if (!Found(*n) || !std::isfinite(n->Texture.X) || !std::isfinite(n->Texture.Y)) continue;
        // The position is the projector's and the texture the camera's, the reverse of
        // DotPointList, since this list fills the projector-to-camera map.
        if (points.PushBack(MakeMapPoint(n->Position.X, n->Position.Y, n->Texture.X, n->Texture.Y,
                                         1.0f)) != 1) {
          return false;
        }
      }
    }
  } else {
    SLWImageBuffer* c2p = SLWImage::GetPlane(&m->cameraToProjector, 0);
    for (int32_t y = 0; y < m->cameraHeight; ++y) {
      for (int32_t x = 0; x < m->cameraWidth; ++x) {
        float* v = Pixel(c2p, m->cameraToProjector.desc, x, y);
        if (!(v[2] > 0.5f)) continue;
        // Scales the map in place from projector pixels to fractions, so 960 of 1920 becomes 0.5.
        // WriteResults later hands out this scaled map, so the loop must run once per measurement
        // and before the results are written.
        v[0] /= static_cast<float>(m->projectorWidth);
        v[1] /= static_cast<float>(m->projectorHeight);
        if (points.PushBack(MakeMapPoint(v[0], v[1], static_cast<float>(x) / m->cameraWidth,
                                         static_cast<float>(y) / m->cameraHeight, 1.0f)) != 1) {
          return false;
        }
      }
    }
  }
  // The edge limit is applied to the dense sweep points only; the sparse dots pass 0.
  const float p2 = m->bDotGridAnalysis != 0 ? 0.0f : RelMaxEdge();
  return Render(services, kImageJobRenderPoints, &m->projectorToCamera, 0, &points, 0, 0, p2) == 1;
}

// The point list of the found dots: position = camera, texture = projector.
bool DotPointList(const SLWGeomMeasure& m, SLWGridEntryArray* points) {
  // Succeeds with an empty list when no dot was found; 0 results are not an error here, only a
  // failed append is.
  for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      const SLWGridEntry* n = DotGridNode(&m.dotGrid, i, k);
      if (!Found(*n) || !std::isfinite(n->Texture.X) || !std::isfinite(n->Texture.Y)) continue;
      if (points->PushBack(
              MakeMapPoint(n->Texture.X, n->Texture.Y, n->Position.X, n->Position.Y, 1.0f)) != 1) {
        return false;
      }
    }
  }
  return true;
}

void BuildResultGrid(SLWGeomMeasure* m) {
  const SLWMethDesc& md = m->methDesc;
  // With external colour correction the aspect ratio is not forced, whatever the method asks for.
  const bool external = md.tCorrColor == 2 && (md.fExtCorrColor & 1) != 0;
  const int32_t aspectSwitch = external ? 0 : md.bOrthogonalCnt;
  const double aspect = aspectSwitch != 0 ? md.defCntRatio : 0.0;
  if (FitInscribedRectWarpGrid(&m->cornerGrid, &m->resultGrid, m->gridInterpolation, 1, aspect) ==
      1) {
    const float w = static_cast<float>(m->cameraWidth), h = static_cast<float>(m->cameraHeight);
    for (int32_t i = 0; i < m->resultGrid.points.count; ++i) {
      SLWVCVector& p = m->resultGrid.points.data[i].Position;
      // The fitted points are in camera pixels. They become fractions centred on 0 with y pointing
      // up: on a width of 1920, x 960 gives 0, and the top row gives y +0.5. Sizes near 0 are not
      // divided by.
      if (w >= 1e-7f && h >= 1e-7f) {
        p.X /= w;
        p.Y /= h;
      }
      p.X -= 0.5f;
      p.Y = 0.5f - p.Y;
    }
    m->resultGrid.viewRatio = w / h;
    return;
  }
  // Reached when no inscribed rectangle could be fitted: a regular grid in the camera's ratio
  // takes its place, so the session still gets a result grid.
  const bool regular = m->displayAgentType == 4;
  SLWWarpGrid::InitRegular(&m->resultGrid, static_cast<float>(m->cameraWidth) / m->cameraHeight,
                           regular ? kGridTopoRegular : 1,
                           regular ? static_cast<uint32_t>(std::max(0, m->gridInterpolation)) : 0,
                           2, 2);
}

// --- the session's results ----------------------------------------------------------------------

constexpr int32_t kSlotCameraSpace = 2, kSlotProjectorSpace = 3, kSlotDotGrid = 5, kSlotMaskOut = 7;
constexpr int32_t kChannelResultGrid = 99, kChannelCornerGrid = 100;

int32_t SlotChannel(int32_t slot, int32_t role) {
  // Each slot has four consecutive channels: slot 2, role 2 is 46 + 4 + 2 = 52, and slot 5, role 1
  // is 46 + 16 + 1 = 63.
  return 46 + 4 * (slot - 1) + role;  // roles: 1 plane, 2 descriptor, 3 plane index
}

// Sorts out slots whose descriptor was not filled in or lies outside the accepted range, before a
// plane is selected in them.
bool UsableDesc(const SLWImageDesc& d) {
  return d.Width > 0 && d.Height > 0 && (d.tOrientate == 0 || d.tOrientate == 1) &&
         d.tChannel >= 0 && d.tChannel <= 10;
}

// The selected plane's buffer of a slot (after selecting it); null when there is none.
SLWImageBuffer* SelectSlotPlane(LWRunTimeEnvironement::CLWInterOb* link, int32_t slot,
                                int32_t plane, SLWImageDesc* desc) {
  SLWImageBuffer* buffer = nullptr;
  // The order matters: the plane index has to be written before the buffer is read, because the
  // buffer channel gives the plane selected last. The caller must hold the link, so that nobody
  // selects another one in between.
  if (link->Read(SlotChannel(slot, 2), desc) != 1 || !UsableDesc(*desc) ||
      link->Write(SlotChannel(slot, 3), &plane) != 1 ||
      link->Read(SlotChannel(slot, 1), &buffer) != 1) {
    return nullptr;
  }
  return buffer;
}

bool ConvertInto(SLWImageBuffer* target, const SLWImageDesc& targetDesc, const SLWImage* source,
                 int32_t plane) {
  const SLWImageBuffer* from = SLWImage::GetPlane(source, plane);
  if (target == nullptr || from == nullptr || from->data == nullptr) return false;
  // Both descriptors are copied and set to one plane, since a single plane buffer is passed on
  // each side; the originals keep their plane counts.
  SLWImageDesc one = targetDesc;
  one.tDesired = 1;
  SLWImageDesc src = source->desc;
  src.tDesired = 1;
  return ConvertImage(&one, target, from->data, &src) == 1;
}

void WriteResults(SLWGeomMeasure* m, IGeomStepServices* services, bool merged,
                  const SLWImage* cameraMask) {
  LWRunTimeEnvironement::CLWInterOb* link = services->SessionLink();
  LWRunTimeEnvironement::SLWLinkHold hold(link, 3, kSessionTimeout);
  // If the link cannot be held within the timeout, nothing is written and the caller is not told;
  // ComputeDotGeometry still returns 1.
  if (!hold.IsHeld()) return;
  const SLWMethDesc& md = m->methDesc;
  const bool external = md.tCorrColor == 2 && (md.fExtCorrColor & 1) != 0;
  SLWImageDesc desc;
  if (SLWImageBuffer* p = SelectSlotPlane(link, kSlotCameraSpace, external ? 1 : 3, &desc)) {
    ConvertInto(p, desc, &m->cameraToProjector, 0);
  }
  if (SLWImageBuffer* p = SelectSlotPlane(link, kSlotProjectorSpace, external ? 1 : 0, &desc)) {
    ConvertInto(p, desc, &m->projectorToCamera, 0);
    if (md.tCorrColor == 0 || md.tCorrColor == 1) {
      // An image without plane 3 (three planes) has no place for the hypothesis: skipped.
      if (desc.tDesired > 3) {
        if (SLWImageBuffer* h = SelectSlotPlane(link, kSlotProjectorSpace, 3, &desc)) {
          // Cleared when there is no merged hypothesis or the conversion fails, so that no plane
          // of an earlier measurement stays behind.
          if (!(merged && ConvertInto(h, desc, &m->projectorToCamera, 1))) SLWImageBuffer::Clear(h);
        }
      }
    }
  }
  if (m->bDotGridAnalysis != 0) {
    SLWImageDesc gridDesc = m->dotGrid.desc;
    gridDesc.tDesired = 1;
    // The tick count in milliseconds times 10000 gives units of 100 nanoseconds.
    gridDesc.TmPerBm = static_cast<uint64_t>(lwos::GetTickCount64()) * 10000u;
    const int32_t first = 0;
    SLWImageBuffer* buffer = nullptr;
    const SLWImageBuffer* grid = SLWImage::GetPlane(&m->dotGrid, 0);
    // The descriptor goes first, then the plane index, and only then is the buffer read. The &&
    // chain stops at the first failure, and the dot grid is then left out.
    if (grid != nullptr && link->Write(SlotChannel(kSlotDotGrid, 2), &gridDesc) == 1 &&
        link->Write(SlotChannel(kSlotDotGrid, 3), &first) == 1 &&
        link->Read(SlotChannel(kSlotDotGrid, 1), &buffer) == 1 && buffer != nullptr) {
      SLWImageBuffer::CopyFrom(buffer, grid);
    }
  }
  if (cameraMask != nullptr) {
    SLWImageBuffer* p = SelectSlotPlane(link, kSlotMaskOut, 0, &desc);
    // The mask is copied without scaling or conversion, so a slot of another size or channel type
    // is skipped.
    const SLWImageBuffer* mask = SLWImage::GetPlane(cameraMask, 0);
    if (p != nullptr && mask != nullptr && desc.Width == cameraMask->desc.Width &&
        desc.Height == cameraMask->desc.Height && desc.tChannel == LW_CH_FLOAT &&
        p->rows != nullptr && p->rowCount >= desc.Height) {
      for (int32_t y = 0; y < desc.Height; ++y) {
        float* out = reinterpret_cast<float*>(p->rows[y]);
        const float* in = reinterpret_cast<const float*>(mask->rows[y]);
        for (int32_t x = 0; x < desc.Width; ++x) {
          // Rendering may leave values between 0 and 1; they are cut to 0 or 1, with exactly 0.5
          // going to 0, and repeated in every channel.
          const float v = in[x] > 0.5f ? 1.0f : 0.0f;
          for (int32_t c = 0; c < desc.ChnPerPx; ++c) out[x * desc.ChnPerPx + c] = v;
        }
      }
      p->state = 1;
    }
  }
  // Written on every route, still under the same hold as the images.
  link->Write(kChannelResultGrid, &m->resultGrid);
  link->Write(kChannelCornerGrid, &m->cornerGrid);
}

}  // namespace

// Callers choose the direction of a map by what they pass as position and what as texture; tz ends
// up as the validity of the rendered pixels.
SLWGridEntry MakeMapPoint(float px, float py, float tx, float ty, float tz) {
  SLWGridEntry e;
  InitGridEntry(&e);
  e.Position = {px, py, 0.0f};
  e.Texture = {tx, ty, tz};
  return e;
}

// Gives projector position and camera texture, both as fractions. It returns 1 even if no pixel
// qualifies, so callers must look at the count; after a failed append the list is incomplete.
int PointListFromAccumulators(const SLWGeomMeasure& m, SLWGridEntryArray* points) {
  const size_t pixels = static_cast<size_t>(m.cameraWidth) * m.cameraHeight;
  if (points == nullptr || m.accumulators.size() < pixels || m.projectorWidth <= 0 ||
      m.projectorHeight <= 0) {
    return 0;
  }
  points->count = 0;
  for (int32_t j = 0; j < m.cameraHeight; ++j) {
    for (int32_t k = 0; k < m.cameraWidth; ++k) {
      const SLWGeomAccumulator& a = m.accumulators[static_cast<size_t>(j) * m.cameraWidth + k];
      if (a.weightX == 0.0f || a.weightY == 0.0f) continue;
      // One division does two things: with sumX 3000, weightX 4 and a projector 1500 wide, the
      // mean is 750 and the result 3000 / 6000 = 0.5.
      if (points->PushBack(MakeMapPoint(a.sumX / (a.weightX * m.projectorWidth),
                                        a.sumY / (a.weightY * m.projectorHeight),
                                        static_cast<float>(k) / m.cameraWidth,
                                        static_cast<float>(j) / m.cameraHeight, 1.0f)) != 1) {
        return 0;
      }
    }
  }
  return 1;
}

// Plane 0 marks the valid map pixels and plane 1 the rim among them: valid pixels on the image
// border or with an invalid one in their 3x3 window.
int BuildValidityPlanes(const SLWImage* map, int32_t mapPlane, SLWImage* validity) {
  if (!FloatMap(map, mapPlane) || validity == nullptr) return 0;
  const int32_t w = map->desc.Width, h = map->desc.Height;
  // An image that already fits is reused; any other is created anew, with three planes.
  if (validity->desc.Width != w || validity->desc.Height != h ||
      validity->desc.tImage != LW_PF_FLOAT_GREY || SLWImage::GetPlane(validity, 1) == nullptr) {
    if (!MakeFloatImage(validity, w, h, LW_PF_FLOAT_GREY, 3)) return 0;
  }
  const SLWImageBuffer* src = SLWImage::GetPlane(map, mapPlane);
  SLWImageBuffer* valid = SLWImage::GetPlane(validity, 0);
  SLWImageBuffer* edge = SLWImage::GetPlane(validity, 1);
  for (int32_t y = 0; y < h; ++y) {
    float* row = reinterpret_cast<float*>(valid->rows[y]);
    for (int32_t x = 0; x < w; ++x) row[x] = Pixel(src, map->desc, x, y)[2] > 0.5f ? 1.0f : 0.0f;
  }
  // Needs its own pass, because the window also looks at the row below, which plane 0 must already
  // hold.
  for (int32_t y = 0; y < h; ++y) {
    const float* row = reinterpret_cast<const float*>(valid->rows[y]);
    float* out = reinterpret_cast<float*>(edge->rows[y]);
    for (int32_t x = 0; x < w; ++x) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      out[x] = row[x] == 1.0f &&
                       (border || Window3x3HasLowValue(w - 1, x, 0.5f, y, valid->rows, h - 1) == 1)
                   ? 1.0f
                   : 0.0f;
    }
  }
  valid->state = edge->state = 1;
  return 1;
}

// Lists only the rim, with the camera as position and the projector as texture, and leaves the
// inside to the renderer. The validity planes must have been built from the same map; another size
// returns 0.
int PointListFromMapEdges(const SLWImage* map, const SLWImage* validity,
                          SLWGridEntryArray* points) {
  const SLWImageBuffer* edge = SLWImage::GetPlane(validity, 1);
  if (!FloatMap(map, 0) || edge == nullptr || points == nullptr ||
      validity->desc.Width != map->desc.Width || validity->desc.Height != map->desc.Height) {
    return 0;
  }
  const SLWImageBuffer* src = SLWImage::GetPlane(map, 0);
  points->count = 0;
  const int32_t w = map->desc.Width, h = map->desc.Height;
  for (int32_t i = 0; i < h; ++i) {
    const float* e = reinterpret_cast<const float*>(edge->rows[i]);
    for (int32_t j = 0; j < w; ++j) {
      const float* v = Pixel(src, map->desc, j, i);
      if (!(e[j] > 0.5f && v[2] > 0.5f)) continue;
      if (points->PushBack(MakeMapPoint(v[0], v[1], static_cast<float>(j) / w,
                                        static_cast<float>(i) / h, 1.0f)) != 1) {
        return 0;
      }
    }
  }
  return 1;
}

// Projects the rim of the valid area into the camera picture, joins neighbouring rim pixels with
// lines, and then floods the inside from projector pixels well within the area.
int BuildContourMask(const SLWImage* map, const SLWImage* validity, SLWImage* camera) {
  const SLWImageBuffer* valid = SLWImage::GetPlane(validity, 0);
  const SLWImageBuffer* edge = SLWImage::GetPlane(validity, 1);
  SLWImageBuffer* out = SLWImage::GetPlane(camera, 0);
  if (!FloatMap(map, 0) || valid == nullptr || edge == nullptr || out == nullptr ||
      camera->desc.tChannel != LW_CH_FLOAT || camera->desc.ChnPerPx != 1) {
    return 0;
  }
  std::memset(out->data, 0, out->size);
  const SLWImageBuffer* src = SLWImage::GetPlane(map, 0);
  const int32_t w = map->desc.Width, h = map->desc.Height;
  const int32_t cw = camera->desc.Width, ch = camera->desc.Height;
  // Gives the camera pixel of a projector pixel, or false for an invalid one. The point may lie
  // outside the picture, so callers test it before they index with it.
  const auto cameraPixel = [&](int32_t x, int32_t y, cv::Point* p) {
    const float* v = Pixel(src, map->desc, x, y);
    if (!(v[2] > 0.5f)) return false;
    *p = {static_cast<int>(v[0] * cw), static_cast<int>(v[1] * ch)};
    return true;
  };
  const auto at = [](const SLWImageBuffer* b, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(b->rows[y])[x];
  };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      cv::Point p;
      if (!(at(edge, x, y) > 0.5f) || !cameraPixel(x, y, &p)) continue;
      if (p.x >= 0 && p.y >= 0 && p.x < cw && p.y < ch) {
        reinterpret_cast<float*>(out->rows[p.y])[p.x] = 1.0f;
      }
      int32_t neighbours[16];
      const int n = EdgePixelNeighbours(x, y, edge->rows, w - 1, h - 1, 0.5f, neighbours);
      for (int i = 0; i < n; ++i) {
        cv::Point q;
        if (!cameraPixel(neighbours[2 * i], neighbours[2 * i + 1], &q)) continue;
        // Neighbouring projector pixels can land several camera pixels apart; without these lines
        // the outline would have gaps and the flood would run out.
        DrawLineFloat(p.y, p.x, out->rows, cw, ch, q.x, q.y, 1.0f);
      }
    }
  }
  // A view on the mask's own memory, so the flood writes straight into the result.
  cv::Mat image(ch, cw, CV_32FC1, out->data, camera->desc.BytPerLn);
  // The seed window reaches 1 percent of the map's size to each side, at least 2 pixels: 19 for a
  // width of 1920, 2 for a width of 100.
  const int32_t rx = std::max(2, static_cast<int32_t>(0.01 * w));
  const int32_t ry = std::max(2, static_cast<int32_t>(0.01 * h));
  int fills = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      cv::Point p;
      // A seed must have valid pixels all around it within the window, since one close to the rim
      // could land on or beyond the drawn outline and flood the background. Pixels already at 1
      // are skipped, so a connected area is filled once.
      if (!(at(valid, x, y) > 0.5f) || at(edge, x, y) > 0.5f || !cameraPixel(x, y, &p) || p.x < 0 ||
          p.y < 0 || p.x >= cw || p.y >= ch || image.at<float>(p) == 1.0f ||
          WindowHasLowValue(x, rx, 0.5f, y, valid->rows, w - 1, h - 1, ry) == 1) {
        continue;
      }
      // With the fixed range each pixel is compared with the seed's 0, so the outline at 1 stops
      // the flood. Four-way connection keeps it from slipping through diagonal steps of the lines.
      cv::floodFill(image, p, cv::Scalar(1.0), nullptr, cv::Scalar(0.5), cv::Scalar(0.5),
                    4 | cv::FLOODFILL_FIXED_RANGE);
      ++fills;
    }
  }
  out->state = 1;
  // Without any flood the mask is a bare outline, and 0 tells the caller to take another route.
  return fills > 0 ? 1 : 0;
}

int SplatProjectorToCamera(const SLWImage* p2c, SLWImage* c2p) {
  if (!FloatMap(p2c, 0) || !FloatMap(c2p, 0)) return 0;
  const SLWImageBuffer* src = SLWImage::GetPlane(p2c, 0);
  SLWImageBuffer* dst = SLWImage::GetPlane(c2p, 0);
  // The loop below adds up in place, so leftovers of an earlier map would falsify the means.
  std::memset(dst->data, 0, dst->size);
  const int32_t pw = p2c->desc.Width, ph = p2c->desc.Height;
  const int32_t cw = c2p->desc.Width, ch = c2p->desc.Height;
  for (int32_t i = 0; i < ph; ++i) {
    for (int32_t j = 0; j < pw; ++j) {
      const float* v = Pixel(src, p2c->desc, j, i);
      if (!(v[2] > 0.5f)) continue;
      const float fx = std::trunc(v[0] * cw), fy = std::trunc(v[1] * ch);
      // Tested while still floating point, so that values too large for an integer, or NaN, are
      // turned away before the cast.
      if (!(fx >= 0 && fy >= 0 && fx < cw && fy < ch)) continue;
      float* o = Pixel(dst, c2p->desc, static_cast<int32_t>(fx), static_cast<int32_t>(fy));
      o[0] += static_cast<float>(j) / pw;
      o[1] += static_cast<float>(i) / ph;
      o[2] += 1.0f;
    }
  }
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      float* o = Pixel(dst, c2p->desc, x, y);
      // The third channel counts hits until here. Three hits at 0.50, 0.51 and 0.52 sum to 1.53
      // and give 0.51; a single hit already is its own mean with validity 1.
      if (o[2] > 1.5f) {
        o[0] /= o[2];
        o[1] /= o[2];
        o[2] = 1.0f;
      }
    }
  }
  dst->state = 1;
  return 1;
}

// Makes plane 1 valid exactly where plane 0 is: a hypothesis outside plane 0 is erased, and a gap
// in it is filled with plane 0's value.
void MergeHypothesisPlane(SLWImage* p2c) {
  if (!FloatMap(p2c, 0) || !FloatMap(p2c, 1)) return;
  const SLWImageBuffer* p0 = SLWImage::GetPlane(p2c, 0);
  SLWImageBuffer* p1 = SLWImage::GetPlane(p2c, 1);
  for (int32_t y = 0; y < p2c->desc.Height; ++y) {
    for (int32_t x = 0; x < p2c->desc.Width; ++x) {
      const float* a = Pixel(p0, p2c->desc, x, y);
      float* b = Pixel(p1, p2c->desc, x, y);
      if (!(a[2] > 0.5f)) {
        std::fill(b, b + p2c->desc.ChnPerPx, 0.0f);
      } else if (!(b[2] > 0.5f)) {
        std::copy(a, a + p2c->desc.ChnPerPx, b);
      }
    }
  }
}

// Returns 1 on success and -1 when the sizes or maps are unusable or a needed step fails. The maps
// and grids are written in one go at the end, so a failed run leaves those of the session alone.
int ComputeDotGeometry(SLWGeomMeasure* m, IGeomStepServices* services, int* /*error*/) {
  if (m->projectorWidth <= 0 || m->projectorHeight <= 0 || m->cameraWidth <= 0 ||
      m->cameraHeight <= 0 || !FloatMap(&m->cameraToProjector, 0) ||
      !FloatMap(&m->projectorToCamera, 0)) {
    return -1;
  }
  const uint32_t started = lwos::GetTickCount();
  const SLWGeometricCorrectionParam& gp = m->geomParam;
  // The mesh route plans by the grid's height, limited by the filter size: height 30 and filter
  // size 5 give min(30, 50) + 2 = 32. Without the sweep hypothesis, Lower(2) then takes it back to
  // 30.
  const int32_t steps =
      m->bFixedSmallFilter != 0 ? 5 : std::min(m->dotGrid.desc.Height, 10 * gp.P2CGenFltSz) + 2;
  const bool maskOut = m->bDotGridAnalysis != 0 && IsValidImageDesc(&m->externalMaskDesc) == 1 &&
                       m->externalMaskDesc.tChannel == LW_CH_FLOAT;
  services->WriteEndStatus();
  SLWImage cameraMask, validity, cameraWork;
  if ((maskOut && !MakeFloatImage(&cameraMask, m->externalMaskDesc.Width,
                                  m->externalMaskDesc.Height, LW_PF_FLOAT_GREY, 1)) ||
      !MakeFloatImage(&validity, m->projectorWidth, m->projectorHeight, LW_PF_FLOAT_GREY, 3) ||
      !MakeFloatImage(&cameraWork, m->cameraWidth, m->cameraHeight, LW_PF_FLOAT_GREY, 3)) {
    return -1;
  }
  // A null mask is how the helpers learn to leave out all mask work.
  SLWImage* mask = maskOut ? &cameraMask : nullptr;
  DotProgress progress(services, steps);
  bool hypothesis = false;
  bool finalList = true;
  if (m->bDotGridAnalysis != 0) {
    if (gp.bWithLNSHyp != 0) {
      services->StopCamera();
      hypothesis = HypothesisFromSweeps(m, services);
      progress.Lower(3);
      progress.ReportSteps(0);
    } else {
      progress.Lower(2);
    }
    bool contour = gp.bUseContourBasedEdgeBlend != 0;
    // The warp grid and the mesh fill the projector-to-camera map themselves; only the bare dot
    // list below and the sweeps need FinalPointList for it.
    finalList = false;
    if (m->bFixedSmallFilter != 0 && FixedFilterMaps(m, services, mask, started)) {
      // The grid gave both maps.
    } else {
      // After a failed fixed filter the mesh takes over, but without the contour route.
      contour = contour && m->bFixedSmallFilter == 0;
      if (gp.bExtrapolateAbsentBubbles != 0) {
        // Has to run before the mesh is built, so that the mesh includes the added dots, and after
        // the hypothesis, which may already have supplied some of them.
        ExtrapolateAbsentDots(&m->dotGrid, gp.qPtsPerQuarter, gp.MaxBubbleExtrapolateDist);
      }
      SLWLocalHomographyMesh mesh;
      const bool meshed =
          BuildLocalHomographyMesh(&mesh, &m->dotGrid, m->projectorWidth, m->projectorHeight,
                                   static_cast<float>(m->cameraWidth),
                                   static_cast<float>(m->cameraHeight), &progress, gp) == 1 &&
          GenerateP2CMapFromMesh(&m->projectorToCamera, gp.P2CGenFltSz, &mesh, gp.P2CGenSigma,
                                 gp.bDetectOutsideCamSpace == 0 ? 1 : 0, &progress) == 1;
      if (meshed) {
        // Once the mesh has given a map, a failure in deriving the other direction ends the run;
        // the dot list stands in only for a failed mesh.
        if (!MapFromMesh(m, services, &validity, &cameraWork, mask, contour)) return -1;
      } else {
        SLWGridEntryArray points;
        points.Init();
        // Renders the camera-to-projector map straight from the dots; the opposite direction
        // follows in FinalPointList.
        if (!DotPointList(*m, &points) || Render(services, kImageJobRenderPoints,
                                                 &m->cameraToProjector, 0, &points, 0, 0, 0) != 1) {
          return -1;
        }
        finalList = true;
      }
    }
  } else if (!MapFromSweeps(m, services, &hypothesis)) {
    return -1;
  }
  if (finalList && !FinalPointList(m, services)) return -1;
  // Must follow the last change to plane 0, because the merge goes by that plane's validity and
  // copies its values.
  if (hypothesis) MergeHypothesisPlane(&m->projectorToCamera);
  BuildResultGrid(m);
  WriteResults(m, services, hypothesis, mask);
  progress.Finish();
  services->ShowGrey(0);
  return 1;
}

}  // namespace lw
