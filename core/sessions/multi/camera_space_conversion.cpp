// Camera-space conversion of display maps.
#include "core/sessions/multi/camera_space_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "core/agents/agent.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/model3d/generated_meshes.h"

namespace LWRunTimeEnvironement {
namespace {

// Limit for the validity channel of the maps: the third value in three-channel planes, the fourth
// in four-channel maps. Tests use the form !(v > kValid), so a NaN counts as invalid too.
constexpr float kValid = 0.5f;
// A cell with less summed weight than this on either axis counts as unreached, which also keeps
// FinishCameraSpaceMap from dividing by zero.
constexpr float kWeightFloor = 1e-7f;
constexpr uint32_t kRenderTimeout = 60000;
// Kinds of converted planes.
constexpr int32_t kKindMap = 1;
constexpr int32_t kKindAuxiliary = 2;
constexpr int32_t kKindDestination = 5;
const float kOverlapStart[4] = {0.3f, 0.1f, 0.1f, 1.0f};
const float kOverlapEnd[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The planes of a record by its colour method; -1 where it has none.
int32_t MapPlane(const lw::SLWCalibData& r) {
  const int32_t planes = lw::SLWImage::PlaneCount(&r.PrjBmp);
  if (r.MethDesc.tCorrColor == 0 || r.MethDesc.tCorrColor == 1) return planes > 0 ? 0 : -1;
  // Method 2 has a map plane only with bit 0 of fExtCorrColor set and at least two planes. A
  // record with flags 3 and two planes gives 1; with flags 2, or with a single plane, it gives -1.
  if (r.MethDesc.tCorrColor == 2 && (r.MethDesc.fExtCorrColor & 1) != 0 && planes >= 2) return 1;
  return -1;
}
int32_t AuxiliaryPlane(const lw::SLWCalibData& r) {
  // Tells only that plane 3 exists, not that it holds data, so the converters also ask Filled
  // before they touch it.
  return (r.MethDesc.tCorrColor == 0 || r.MethDesc.tCorrColor == 1) &&
                 lw::SLWImage::PlaneCount(&r.PrjBmp) >= 4
             ? 3
             : -1;
}
int32_t DestinationPlane(const lw::SLWCalibData& r) {
  // Looks at the camera image, unlike the two functions above. A record can therefore have a map
  // to convert and no destination plane, which ends ConvertThroughCameraSpaceMap early with
  // success.
  const int32_t planes = lw::SLWImage::PlaneCount(&r.CamBmp);
  if ((r.MethDesc.tCorrColor == 0 || r.MethDesc.tCorrColor == 1) && planes >= 4) return 3;
  if (r.MethDesc.tCorrColor == 2 && (r.MethDesc.fExtCorrColor & 1) != 0 && planes >= 2) return 1;
  return -1;
}
int32_t CoveragePlane(const lw::SLWCalibData& r) {
  // Method 2 gets no coverage plane, since plane 1 is its destination plane.
  return (r.MethDesc.tCorrColor == 0 || r.MethDesc.tCorrColor == 1) &&
                 lw::SLWImage::PlaneCount(&r.CamBmp) >= 2
             ? 1
             : -1;
}

bool Filled(const lw::SLWImage& image, int32_t plane) {
  // The size check matters as much as the state: the loops walk rows and columns by the image's
  // description, so a buffer of another size would be read out of bounds.
  const lw::SLWImageBuffer* b = lw::SLWImage::GetPlane(&image, plane);
  return b != nullptr && b->state == 1 && lw::PlaneMatchesDesc(image.desc, b);
}

bool FloatMapOf(const lw::SLWImage& image, int32_t format) {
  // Checks the description only; whether a plane is present or filled has to be asked separately.
  return image.desc.tImage == format && image.desc.Width > 0 && image.desc.Height > 0;
}

// The map's position at (x, y) in cells where its fourth channel says it is valid.
struct MaskedMap {
  // Held by reference, so the map must outlive this object and keep its plane 0 while samples are
  // taken.
  const lw::SLWImage& map;
  lw::SLWImage mask;
  // Must be true before Sample is called, because Sample uses the mask's plane without a null
  // check.
  bool ok = false;
  explicit MaskedMap(const lw::SLWImage& m) : map(m) {
    ok = lw::ThresholdChannelToMask(&mask, &map, 3, kValid) == 1;
  }
  // Takes x and y in cells, not in the 0 to 1 range of the stored points, so callers multiply by
  // the map's width and height first. On false the caller must not use out.
  bool Sample(float x, float y, float out[4]) const {
    const lw::SLWImageBuffer* p = lw::SLWImage::GetPlane(&map, 0);
    const lw::SLWImageBuffer* m = lw::SLWImage::GetPlane(&mask, 0);
    return lw::SampleMapBilinearMasked(p->rows, m->rows, map.desc.Width, map.desc.Height, 4, x, y,
                                       out) == 1;
  }
};

// Every valid point of the plane takes the map's position at its camera position; where the
// map has none the point becomes invalid (with zeroMissing: all its values 0).
void ConvertPlane(lw::SLWImage* image, int32_t plane, const MaskedMap& map, int32_t kind,
                  bool zeroMissing = false) {
  // Works in place: the coordinates that serve as lookup position are overwritten by the result. A
  // second call with the same map would take converted positions for camera positions.
  cv::Mat m = lw::PlaneMat(image, plane);
  const int n = image->desc.ChnPerPx;
  const float w = static_cast<float>(map.map.desc.Width),
              h = static_cast<float>(map.map.desc.Height);
  for (int32_t y = 0; y < m.rows; ++y) {
    float* p = m.ptr<float>(y);
    for (int32_t x = 0; x < m.cols; ++x, p += n) {
      if (!(p[2] > kValid)) continue;
      float sample[4];
      // With a 640 x 480 map, a point at (0.25, 0.5) is looked up at cell (160, 240). Its first
      // two values become the sample's; the valid flag and any further channel stay as they are.
      if (map.Sample(p[0] * w, p[1] * h, sample)) {
        p[0] = sample[0];
        p[1] = sample[1];
      } else if (zeroMissing) {
        std::fill(p, p + n, 0.0f);
      } else {
        // Only the flag drops here and the old coordinates remain, so readers must test the flag
        // before they use a point.
        p[2] = 0.0f;
      }
    }
  }
  lw::SLWImage::GetPlane(image, plane)->userWord = kind;
}

int SendRender(CLWAgent* display, lw::SLWMapRenderRequest* request) {
  // Every answer other than 1 becomes 0, so callers have a single failure value to test.
  return CLWAgent::SendRequest(display, lw::kAgentMsgMapRender, request, kRenderTimeout) == 1 ? 1
                                                                                              : 0;
}

// The destination-to-projector map of the record's converted map plane, drawn by the display
// output as a mesh over a dw x dh destination into the destination auxiliary plane of its
// camera image (made anew at that size), and the overlap picture in its coverage plane. 1, or 0
// when an image or the mesh cannot be made or the request fails.
int RenderDestinationMap(lw::SLWCalibData* record, CLWAgent* display, int32_t mapPlane,
                         int32_t destination, int32_t dw, int32_t dh, int useVertexBuffer) {
  // The destination-to-projector map: the converted map as a mesh over the destination.
  const int32_t pw = record->PrjBmp.desc.Width, ph = record->PrjBmp.desc.Height;
  // The drawn image needs two planes because the request below names plane 0 and plane 1 as its
  // targets; only plane 1 is read afterwards.
  lw::SLWImage positions, drawn;
  if (lw::CreateAnalysisImage(&positions, pw, ph, lw::LW_PF_FLOAT_RGBA, 1, 1) != 1 ||
      lw::CreateAnalysisImage(&drawn, dw, dh, lw::LW_PF_FLOAT_RGBA, 2, 1) != 1) {
    return 0;
  }
  const cv::Mat converted = lw::PlaneMat(&record->PrjBmp, mapPlane);
  cv::Mat a = lw::PlaneMat(&positions, 0);
  for (int32_t y = 0; y < ph; ++y) {
    for (int32_t x = 0; x < pw; ++x) {
      const cv::Vec3f p = converted.at<cv::Vec3f>(y, x);
      // Moves the 0 to 1 range with y downwards to a range centred on the origin with y upwards:
      // (0.25, 0.25) becomes (-0.25, 0.25). The fourth value marks the vertex as valid, and
      // invalid points are not written.
      if (p[2] > kValid) a.at<cv::Vec4f>(y, x) = cv::Vec4f(p[0] - 0.5f, 0.5f - p[1], 0.0f, 1.0f);
    }
  }
  lw::MarkAnalysisPlaneFilled(&positions, 0);
  lw::SLWModelMesh mesh;
  lw::SLWImage indices;
  int indexPlane = 0, err = 0;
  if (lw::BuildMeshFromImageMaps(&err, &mesh, &indices, &indexPlane, &positions, 0, 1) != 1) {
    return 0;
  }
  lw::SLWMapRenderRequest request;
  request.kind = lw::kImageJobModelMaps;
  request.params[0] = 1.0f;
  request.params[1] = 0.0f;
  request.params[2] = useVertexBuffer != 0 ? 1.0f : 0.0f;
  request.image = &drawn;
  request.plane = 0;
  request.secondPlane = 1;
  request.object = &mesh;
  // The camera image is replaced only after the drawing has succeeded, so a failure up to this
  // point leaves it as it was. The record's map plane has already been converted by then.
  if (SendRender(display, &request) != 1) return 0;
  // The camera image now lives in the destination space.
  lw::SLWImageDesc desc = record->CamBmp.desc;
  // Read before the image is made anew and passed on unchanged, so that the destination index
  // chosen by the caller still names a plane afterwards.
  const int32_t planes = lw::SLWImage::PlaneCount(&record->CamBmp);
  if (lw::SLWImageDesc::Set(&desc, nullptr, dw, dh, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&record->CamBmp, &desc, 1) != 1) {
    return 0;
  }
  const cv::Mat b = lw::PlaneMat(&drawn, 1);
  cv::Mat out = lw::PlaneMat(&record->CamBmp, destination);
  for (int32_t y = 0; y < dh; ++y) {
    for (int32_t x = 0; x < dw; ++x) {
      const cv::Vec4f v = b.at<cv::Vec4f>(y, x);
      // The third value is the valid flag here and moves into the three-channel plane; the fourth
      // is dropped. Pixels the mesh did not cover are not written.
      if (v[2] > kValid) out.at<cv::Vec3f>(y, x) = cv::Vec3f(v[0], v[1], v[2]);
    }
  }
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&record->CamBmp, destination);
  // Marked as filled before the overlap picture is built from this plane.
  plane->state = 1;
  plane->userWord = kKindDestination;
  // The result is ignored on purpose of the return value: a method 2 record has no coverage plane,
  // gets 0 from this call and still counts as converted.
  DrawCoveragePlane(record);
  return 1;
}

}  // namespace

int DrawCoveragePlane(lw::SLWCalibData* record) {
  // A null record leads to -1 for both planes and so to the return of 0 below, without being
  // dereferenced.
  const int32_t coverage = record != nullptr ? CoveragePlane(*record) : -1;
  const int32_t destination = record != nullptr ? DestinationPlane(*record) : -1;
  lw::SLWImageBuffer* plane =
      destination >= 0 ? lw::SLWImage::GetPlane(&record->CamBmp, destination) : nullptr;
  if (coverage < 0 || plane == nullptr) return 0;
  // The overlap picture of the destination auxiliary plane, which stands in for plane 0.
  lw::SLWImage single;
  // A one-plane image that borrows the destination plane, because the overlap builder takes a list
  // of images; the result goes into the coverage plane of the same camera image.
  single.desc = record->CamBmp.desc;
  single.desc.tDesired = 1;
  single.planes.PushBack(plane);
  lw::SLWImageList list;
  list.Init();
  list.PushBack(&single);
  const int drawn = lw::BuildOverlapCountImage(&record->CamBmp, &list, coverage, kOverlapStart,
                                               kOverlapEnd, kValid);
  // The plane belongs to the camera image. The borrowing image has to let go of it before it goes
  // out of scope, on success and on failure alike.
  single.planes[0] = nullptr;
  single.planes.count = 0;
  return drawn == 1 ? 1 : 0;
}

bool IsUsableConversion(const lw::SLWCameraSpaceConversion& c) {
  const lw::SLWCameraSpaceConvertParam& e = c.entry;
  // The map must have exactly the size its entry names: an entry of 1920 x 1080 with a map of 960
  // x 540 is refused. The plane check at the end lets callers use plane 0 without testing it
  // again.
  return e.szDescDst[0] != 0 && e.szMapFile[0] != 0 &&
         e.tConvert == lw::kCameraSpaceConvertByMapFile && e.width > 0 && e.height > 0 &&
         e.widthDst > 0 && e.heightDst > 0 && c.map.desc.tImage == lw::LW_PF_FLOAT_RGBA &&
         c.map.desc.Width == e.width && c.map.desc.Height == e.height &&
         lw::SLWImage::GetPlane(&c.map, 0) != nullptr;
}

int AccumulateReferenceMap(lw::SLWCameraSpaceConversion* conversion, const lw::SLWImage* reference,
                           const lw::SLWCalibData* record) {
  if (conversion == nullptr || reference == nullptr || record == nullptr) return 0;
  // Spreads each point's earlier position over the four map cells around its present camera
  // position. The cells hold weighted sums, not positions, until FinishCameraSpaceMap divides
  // them, so all records have to be added before that call. Sums from several calls add up in the
  // same map.
  const int32_t mapPlane = MapPlane(*record);
  lw::SLWImage& map = conversion->map;
  if (mapPlane < 0 || lw::SLWImage::GetPlane(reference, 0) == nullptr ||
      !FloatMapOf(map, lw::LW_PF_FLOAT_RGBA) || map.desc.Width < 2 || map.desc.Height < 2 ||
      lw::SLWImage::GetPlane(&map, 0) == nullptr ||
      !FloatMapOf(record->PrjBmp, lw::LW_PF_FLOAT_RGB) ||
      !FloatMapOf(*reference, lw::LW_PF_FLOAT_RGB) ||
      record->PrjBmp.desc.Width != reference->desc.Width ||
      record->PrjBmp.desc.Height != reference->desc.Height) {
    return 0;
  }
  const cv::Mat points = lw::PlaneMat(&record->PrjBmp, mapPlane);
  const cv::Mat earlier = lw::PlaneMat(reference, 0);
  cv::Mat cells = lw::PlaneMat(&map, 0);
  if (points.empty() || earlier.empty() || cells.empty()) return 0;
  const int32_t columns = map.desc.Width, rows = map.desc.Height;
  // The two axes are summed apart: channels 0 and 1 take the position times the weight of their
  // own axis, channels 2 and 3 collect those weights.
  const auto add = [&](int32_t j, int32_t i, const cv::Vec3f& r, float wx, float wy) {
    cv::Vec4f& c = cells.at<cv::Vec4f>(j, i);
    c[0] += r[0] * wx;
    c[1] += r[1] * wy;
    c[2] += wx;
    c[3] += wy;
  };
  for (int32_t y = 0; y < points.rows; ++y) {
    for (int32_t x = 0; x < points.cols; ++x) {
      const cv::Vec3f p = points.at<cv::Vec3f>(y, x), r = earlier.at<cv::Vec3f>(y, x);
      // Points at exactly 1 are left out, which keeps the cell index inside the map. The negated
      // tests also skip NaN coordinates.
      if (!(p[2] > kValid) || !(r[2] > kValid) || !(p[0] >= 0 && p[0] < 1) ||
          !(p[1] >= 0 && p[1] < 1)) {
        continue;
      }
      // On a map of 8 x 4 cells, a point at (0.28125, 0.375) gives gx 2.25 and gy 1.5, so i is 2,
      // j is 1, fx 0.25 and fy 0.5. Cell (2, 1) then gets the weights 0.75 and 0.5, and cell (3,
      // 1) gets 0.25 and 0.5.
      const float gx = p[0] * columns, gy = p[1] * rows;
      const int32_t i = std::min(static_cast<int32_t>(gx), columns - 1);
      const int32_t j = std::min(static_cast<int32_t>(gy), rows - 1);
      const float fx = gx - i, fy = gy - j;
      add(j, i, r, 1 - fx, 1 - fy);
      // In the last column or row the shares that would fall beyond the edge are dropped.
      if (i + 1 < columns) add(j, i + 1, r, fx, 1 - fy);
      if (j + 1 < rows) {
        add(j + 1, i, r, 1 - fx, fy);
        if (i + 1 < columns) add(j + 1, i + 1, r, fx, fy);
      }
    }
  }
  // Also returned when no point qualified; the map is then unchanged.
  return 1;
}

int FinishCameraSpaceMap(int32_t* saved, lw::SLWCameraSpaceConversion* conversion,
                         CLWAgent* display, const std::string& dataFolder,
                         const CameraSpaceRegistration& registration) {
  // Cleared first and set only after the file is written and registered, so every early return
  // reports an unsaved map.
  if (saved != nullptr) *saved = 0;
  if (conversion == nullptr || !IsUsableConversion(*conversion) || display == nullptr) return 0;
  lw::SLWImage& map = conversion->map;
  cv::Mat cells = lw::PlaneMat(&map, 0);
  if (cells.empty()) return 0;
  lw::SLWGridEntryArray points;
  points.Init();
  const float w = static_cast<float>(map.desc.Width), h = static_cast<float>(map.desc.Height);
  for (int32_t y = 0; y < cells.rows; ++y) {
    for (int32_t x = 0; x < cells.cols; ++x) {
      cv::Vec4f& c = cells.at<cv::Vec4f>(y, x);
      // Both weights are needed. A point exactly on a cell gives its right neighbour an x weight
      // of 0 but a y weight of 1, and that neighbour must not count as reached.
      if (c[2] >= kWeightFloor && c[3] >= kWeightFloor) {
        // Sums of (0.6, 0.2) with weights 0.75 and 0.5 become the position (0.8, 0.4) with valid
        // flag 1. The weight channels are gone after this: a second run would find 0 in the third
        // channel and clear every cell, so the map is finished once.
        c = cv::Vec4f(c[0] / c[2], c[1] / c[3], 0.0f, 1.0f);
        lw::SLWGridEntry* e = points.AddNew();
        if (e == nullptr) return 0;
        lw::InitGridEntry(e);
        // Cell x sits at x / w with no half-cell shift, matching AccumulateReferenceMap, where gx
        // is the coordinate times the column count.
        e->Position = {x / w, y / h, 0.0f};
        e->Texture = {c[0], c[1], 1.0f};
      } else {
        c = cv::Vec4f(0, 0, 0, 0);
      }
    }
  }
  // Three points are the least that span an area. With fewer, the map goes on to be saved with
  // only the cells that were reached.
  if (points.count > 2) {
    // The gaps between the cells the displays reached, interpolated by the output.
    lw::SLWImage filled;
    lw::SLWImageDesc desc;
    if (lw::SLWImageDesc::Set(&desc, nullptr, map.desc.Width, map.desc.Height, lw::LW_PF_FLOAT_RGB,
                              1, 0, 0, 0) != 1 ||
        lw::SLWImage::Create(&filled, &desc, 1) != 1) {
      return 0;
    }
    lw::SLWMapRenderRequest request;
    request.kind = lw::kImageJobRenderPoints;
    request.plane = 0;
    request.image = &filled;
    request.object = &points;
    if (SendRender(display, &request) != 1) return 0;
    const cv::Mat f = lw::PlaneMat(&filled, 0);
    for (int32_t y = 0; y < cells.rows; ++y) {
      for (int32_t x = 0; x < cells.cols; ++x) {
        const cv::Vec3f v = f.at<cv::Vec3f>(y, x);
        // Reached cells take the drawn value too where the output covered them; cells it did not
        // cover keep what the averaging gave.
        if (v[2] > kValid) cells.at<cv::Vec4f>(y, x) = cv::Vec4f(v[0], v[1], 0.0f, 1.0f);
      }
    }
  }
  if (dataFolder.empty() || !registration) return 0;
  // The folder is joined without a separator, so it must end with one. The bounded length allows
  // for a name that fills its array without a terminator.
  const std::string path = dataFolder + std::string(conversion->entry.szMapFile,
                                                    strnlen(conversion->entry.szMapFile,
                                                            sizeof conversion->entry.szMapFile));
  // The file is written before the entry is registered, so a failed save registers nothing. A
  // failed registration leaves the file on disk.
  if (lw::SaveImageFile(path.c_str(), &map) != 1) return 0;
  if (!registration(conversion->entry, conversion->szCameraName)) return 0;
  if (saved != nullptr) *saved = 1;
  return 1;
}

int ConvertThroughCameraSpaceMap(lw::SLWCalibData* record, CLWAgent* display,
                                 const lw::SLWCameraSpaceConversion* conversion,
                                 int useVertexBuffer) {
  if (record == nullptr || conversion == nullptr || !IsUsableConversion(*conversion) ||
      display == nullptr) {
    return 0;
  }
  const int32_t mapPlane = MapPlane(*record);
  // All checks on the record come before the first plane is changed, so a 0 from here leaves it
  // untouched.
  if (mapPlane < 0 || !Filled(record->PrjBmp, mapPlane) ||
      !FloatMapOf(record->PrjBmp, lw::LW_PF_FLOAT_RGB)) {
    return 0;
  }
  const MaskedMap map(conversion->map);
  if (!map.ok) return 0;
  // From here on the record is changed in place. A 0 from the rendering at the end comes with
  // planes already converted, so the call cannot simply be repeated on the same record.
  ConvertPlane(&record->PrjBmp, mapPlane, map, kKindMap);
  const int32_t auxiliary = AuxiliaryPlane(*record);
  if (auxiliary >= 0 && Filled(record->PrjBmp, auxiliary)) {
    ConvertPlane(&record->PrjBmp, auxiliary, map, kKindAuxiliary);
  }
  const int32_t destination = DestinationPlane(*record);
  // Without a destination plane the converted map is the whole result.
  if (destination < 0) return 1;
  return RenderDestinationMap(record, display, mapPlane, destination, conversion->entry.widthDst,
                              conversion->entry.heightDst, useVertexBuffer);
}

namespace {

constexpr int32_t kKindPosition = 4;

// The plane of the record's 3D positions (raising the plane count for colour kinds 0 and 1);
// -1 where it has none.
int32_t PositionPlane(lw::SLWCalibData* r) {
  lw::SLWImage& map = r->PrjBmp;
  if (r->MethDesc.tCorrColor == 0 || r->MethDesc.tCorrColor == 1) {
    // Plane 4 lies behind the map in plane 0 and the auxiliary plane 3. If the image cannot be
    // extended, -1 makes the caller leave the positions out.
    if (lw::SLWImage::PlaneCount(&map) < 5 && lw::SLWImage::SetPlaneCount(&map, 5) != 1) return -1;
    map.desc.tDesired = std::max(map.desc.tDesired, 5);
    return 4;
  }
  return r->MethDesc.tCorrColor == 3 && lw::SLWImage::PlaneCount(&map) >= 2 ? 1 : -1;
}

// A map plane resampled through the conversion grid by the display output (message 32, the
// projector-to-canvas composition) over the bounds of its valid points.
int ResamplePlane(lw::SLWCalibData* record, CLWAgent* display, int32_t plane,
                  const lw::SLWContentSpace3DConvert& convert, int32_t kind) {
  // Not tested for null: the caller passes planes it has already found filled.
  lw::SLWImageBuffer* buffer = lw::SLWImage::GetPlane(&record->PrjBmp, plane);
  // Preset to the whole 0 to 1 range, which stands if the bounds call leaves the block alone.
  float block[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  lw::GetMapValidBounds(&record->PrjBmp.desc, buffer->rows, block, convert.cntSpaceW,
                        convert.cntSpaceH);
  lw::SLWMapRenderRequest request;
  request.kind = lw::kImageJobCanvasMap;
  request.paramBlock = block;
  request.paramCount = 5;
  request.plane = plane;
  // The plane is both source and target of the drawing, so it holds canvas positions once the
  // request succeeds.
  request.image = &record->PrjBmp;
  request.object = &convert.TransVC;
  if (SendRender(display, &request) != 1) return 0;
  buffer->state = 1;
  buffer->userWord = kind;
  return 1;
}

}  // namespace

int ConvertThroughContent3D(lw::SLWCalibData* record, CLWAgent* display,
                            const lw::SLWContentSpace3DConvert* convert, int useVertexBuffer) {
  if (record == nullptr || convert == nullptr || display == nullptr || convert->cntSpaceW <= 0 ||
      convert->cntSpaceH <= 0) {
    return 0;
  }
  const int32_t mapPlane = MapPlane(*record);
  if (mapPlane < 0 || record->PrjBmp.desc.Width <= 0 || record->PrjBmp.desc.Height <= 0 ||
      record->PrjBmp.desc.ChnPerPx < 3 || !Filled(record->PrjBmp, mapPlane)) {
    return 0;
  }
  record->PrjBmp.desc.tChannel = 3;
  const int32_t auxiliary = AuxiliaryPlane(*record);
  const bool withAuxiliary = auxiliary >= 0 && Filled(record->PrjBmp, auxiliary);
  // Three separate outcomes: converted means the map plane is in content space, any means some
  // result was produced, and failed turns the return value to 0 even if other steps worked.
  bool converted = false, failed = false, any = false;
  if (convert->TransVC.points.count > 3) {
    if (ResamplePlane(record, display, mapPlane, *convert, kKindMap) == 1) {
      converted = any = true;
      if (withAuxiliary &&
          ResamplePlane(record, display, auxiliary, *convert, kKindAuxiliary) != 1) {
        // The map plane is in content space by now; clearing the auxiliary plane avoids leaving it
        // in the old space beside it.
        lw::SLWImageBuffer::Clear(lw::SLWImage::GetPlane(&record->PrjBmp, auxiliary));
        failed = true;
      }
    } else {
      failed = true;
    }
  }
  const lw::SLWImage& space = convert->CamBm;
  if (FloatMapOf(space, lw::LW_PF_FLOAT_RGBA) && Filled(space, 0)) {
    const MaskedMap first(space);
    const int32_t positions = first.ok ? PositionPlane(record) : -1;
    lw::SLWImageBuffer* target =
        positions >= 0 ? lw::SLWImage::GetPlane(&record->PrjBmp, positions) : nullptr;
    if (target != nullptr) {
      // Only points with a valid sample are written below, so positions from an earlier run are
      // cleared first.
      lw::SLWImageBuffer::Clear(target);
      const cv::Mat map = lw::PlaneMat(&record->PrjBmp, mapPlane);
      cv::Mat out = lw::PlaneMat(&record->PrjBmp, positions);
      const int n = record->PrjBmp.desc.ChnPerPx;
      const float w = static_cast<float>(space.desc.Width),
                  h = static_cast<float>(space.desc.Height);
      for (int32_t y = 0; y < map.rows; ++y) {
        const float* p = map.ptr<float>(y);
        float* o = out.ptr<float>(y);
        for (int32_t x = 0; x < map.cols; ++x, p += n, o += n) {
          float sample[4];
          // The positions have to be taken before the second map is applied further down, because
          // that step overwrites the coordinates used for this lookup.
          if (p[2] > kValid && first.Sample(p[0] * w, p[1] * h, sample)) {
            // A sample has four values; a three-channel record takes the first three.
            std::copy(sample, sample + std::min(n, 4), o);
          }
        }
      }
      target->state = 1;
      target->userWord = kKindPosition;
      any = true;
      if (Filled(space, 1)) {
        lw::SLWImage second;
        second.desc = space.desc;
        second.desc.tDesired = 1;
        // MaskedMap samples plane 0, so the second plane is presented as plane 0 of a borrowing
        // image.
        second.planes.PushBack(lw::SLWImage::GetPlane(&space, 1));
        {
          // The inner block ends this object's life before the image it refers to gives up its
          // plane.
          const MaskedMap secondMap(second);
          if (secondMap.ok) {
            // Points outside the second map are zeroed in all channels here, whereas the
            // camera-space conversion only drops their flag.
            ConvertPlane(&record->PrjBmp, mapPlane, secondMap, kKindMap, true);
            if (withAuxiliary) {
              ConvertPlane(&record->PrjBmp, auxiliary, secondMap, kKindAuxiliary, true);
            }
            converted = true;
          }
        }
        // The plane still belongs to the content space's image, so it is detached before the
        // borrowing image is destroyed.
        second.planes[0] = nullptr;
        second.planes.count = 0;
      }
    }
  }
  const int32_t destination = DestinationPlane(*record);
  // The destination is drawn only from a map plane in content space; a run that produced positions
  // alone skips it.
  if (converted && destination >= 0 &&
      RenderDestinationMap(record, display, mapPlane, destination, convert->cntSpaceW,
                           convert->cntSpaceH, useVertexBuffer) != 1) {
    failed = true;
  }
  if (failed) return 0;
  // 0 also when neither the grid nor the content image applied.
  return any ? 1 : 0;
}

int RemapGridTexture(lw::SLWImage* grid, const lw::SLWCameraSpaceConversion* conversion) {
  if (grid == nullptr || conversion == nullptr || !IsUsableConversion(*conversion)) return 0;
  const MaskedMap map(conversion->map);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(grid, 0);
  // The rows are reinterpreted as grid entries below, so the buffer has to match the description.
  if (!map.ok || plane == nullptr || grid->desc.Width < 2 || grid->desc.Height < 2 ||
      !lw::PlaneMatchesDesc(grid->desc, plane)) {
    return 0;
  }
  const float w = static_cast<float>(conversion->map.desc.Width);
  const float h = static_cast<float>(conversion->map.desc.Height);
  // The first row and column keep camera-space coordinates; every other point is converted.
  for (int32_t r = 1; r < grid->desc.Height; ++r) {
    auto* row = reinterpret_cast<lw::SLWGridEntry*>(plane->rows[r]);
    for (int32_t c = 1; c < grid->desc.Width; ++c) {
      lw::SLWGridEntry& e = row[c];
      // Bit 0 of fUse marks a point in use; points without it keep their coordinates.
      if ((e.fUse & 1) == 0) continue;
      float sample[4];
      // With a 640 x 480 map, a texture position of (0.5, 0.25) is looked up at cell (320, 120).
      if (map.Sample(e.Texture.X * w, e.Texture.Y * h, sample)) {
        e.Texture.X = sample[0];
        e.Texture.Y = sample[1];
      } else {
        // Only the use bit is cleared. The point keeps its camera-space coordinates, so readers
        // must test the bit, and the function returns 1 even if every point was dropped this way.
        e.fUse &= ~1;
      }
    }
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
