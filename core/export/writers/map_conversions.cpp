/*
 * Converts the pixel-to-content maps of an export's displays and writes the results back into the
 * calibration records. A conversion mostly comes as three calls: an init that logs or sets flags,
 * a step that changes the map of step->display in place, and a store that walks
 * step->calib->displays and copies the finished maps into the matching records. The two sides meet
 * in the map's warp plane, in plane 1 or 3 for 3D positions, and in step->stamp and step->stored,
 * so a store must follow the conversion it belongs to. Auto pose differs: it walks the displays
 * itself and hands poses to the front end instead of changing records. Functions with an error
 * argument return 1 to go on, even with "nothing to do" in *error, and -1 to stop.
 */
#include "core/export/writers/map_conversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/api/exports/view_pose_exports.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/log_writers.h"
#include "core/export/writers/conversion_compute.h"
#include "core/export/writers/export_display_maps.h"
#include "core/export/writers/pose_report.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/formats/view_pose_from_point_map.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/map_grid_points.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/model3d/content_space.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/display/projection_surfaces.h"
#include "core/runtime/records/content_space_info.h"
#include "platform/os/clock.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

constexpr int32_t kErrorNone = 0;
constexpr int32_t kGeomSecondMapping = 2;
constexpr int32_t kGeomPlainMap = 1;
constexpr int32_t kGeomManual = 5;
constexpr int32_t kColourGridOnly = 3;
constexpr int32_t kP2CTag = 1;
// Plane of a record's own image that holds the base a displacement field is taken against. It is
// used only when tCorrColor is at most 1 and the image has more than three planes.
constexpr int32_t kOwnAuxPlane = 3;
constexpr float kRefitThreshold = 0.5f;
constexpr int kRefitSampleStep = 10;
constexpr uint32_t kLogTimeout = 1000;
constexpr uint32_t kAddVcRenderTimeout = 60'000;
constexpr ELWUMA_GUICtrlTyp kContentSpaceListType = 56;
constexpr uint32_t kExportNoVCFlag = 0x2;
// The front-end object's answer for a content space it does not have.
constexpr int kErrorSpaceNotFound = 21;
// What the manual conversion writes into the records.
constexpr int32_t kManualCameraId = 0x7FFFFFFD;
// Two bits, 0x8000 and 0x0004, taken out of fExtCalib together.
constexpr uint32_t kManualClearedFlags = 0x8004;

std::string Narrow(const char16_t* text, size_t capacity) {
  // The capacity is tested before the character, so a name that fills its array without a closing
  // zero is not read past the end.
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return lwos::Utf16ToUtf8(std::u16string_view(text, n));
}

// "<text>" followed by the compound's name in double quotes.
void LogCompound(const char* text, const SLWExportConversionStep& step) {
  // Without a calibration there is no name to log, and the line is left out.
  if (step.calib == nullptr) return;
  const std::string line = std::string(text) + "\"" +
                           Narrow(step.calib->compound.name, std::size(step.calib->compound.name)) +
                           "\"";
  // A step timeout of 0 counts as not set and is replaced by 1000.
  LogCommonInfo(line.c_str(), step.timeout != 0 ? step.timeout : kLogTimeout);
}

}  // namespace

// The result points into the display itself, so whatever a conversion does to it changes the
// export's own map. Callers that get null report "nothing to do".
SLWImage* ExportMapOf(SLWExportDisplay* display) {
  return display != nullptr ? &display->images[kExportMapImage] : nullptr;
}

// The filled warp plane of a float point map, else null.
SLWImageBuffer* FilledWarpPlane(const SLWImage& map) {
  // A caller that gets a plane back can take it as three floats per pixel in the size the map's
  // description gives. The store loops use this as their test of whether a display has anything to
  // write.
  SLWImageBuffer* plane = SLWImage::GetPlane(&map, kExportWarpPlane);
  return plane != nullptr && SLWImageBuffer::IsFilled(plane) != 0 &&
                 map.desc.tImage == LW_PF_FLOAT_RGB && PlaneMatchesDesc(map.desc, plane)
             ? plane
             : nullptr;
}

// Either flag is enough. The answer decides which grid holds the virtual canvas and whether the
// compound's record is stamped beside those of its displays.
bool IsCompoundRecordKind(uint32_t flags) {
  return (flags & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) != 0;
}
bool IsCompoundRecord(const SLWCalibData& record) {
  return IsCompoundRecordKind(record.MethDesc.fExtCalib);
}

// The record of the export's compound; null with error 21.
// Every write-back begins with nothing stored; an export without displays has nothing to write
// back (error "nothing to do", the conversion goes on).
bool NothingToWriteBack(SLWExportConversionStep* step, int32_t* error) {
  // The count is cleared before the test, so a write-back that ends here does not report the
  // number of an earlier one.
  step->stored = 0;
  // True tells the caller to return 1 at once. False also means that step->calib may be
  // dereferenced from here on.
  if (step->calib != nullptr && step->calib->displays.head != nullptr) return false;
  *error = kConvertErrorNothing;
  return true;
}

// step->calib must be set, as only step->calibs is tested here. Callers write through the returned
// record, and a lookup result other than 1 counts as missing.
SLWCalibData* CompoundRecord(SLWExportConversionStep* step, int32_t* error) {
  SLWCalibData* found = nullptr;
  if (step->calibs == nullptr || step->calibs->head == nullptr ||
      FindCalibDataOfCompound(&step->calib->compound, step->calibs->head, &found) != 1 ||
      found == nullptr) {
    *error = kConvertErrorCalibMissing;
    return nullptr;
  }
  return found;
}

// The record of one export display (its own, found by its display id).
SLWCalibData* DisplayRecord(SLWExportConversionStep* step, const SLWExportDisplay& display) {
  // The flags are changed on a copy, so the display keeps its own compound as it was.
  SLWCalibCompound own = display.compound;
  // With the compound flags left in, the search would ask for a compound's record instead of the
  // one belonging to this single display.
  own.MethDesc.fExtCalib &= ~(kExtCalibDisplayCompound | kExtCalibSuperCompound);
  SLWCalibData* found = nullptr;
  if (step->calibs == nullptr || step->calibs->head == nullptr ||
      FindCalibDataOfCompound(&own, step->calibs->head, &found) != 1) {
    // No error is set, since the caller decides what a missing record means: the map write-backs
    // skip the display, the manual one fails.
    return nullptr;
  }
  return found;
}

// The warp plane into the record's plane, tagged as its projector-to-content map.
bool CopyIntoRecord(SLWCalibData* record, int32_t plane, const SLWImageBuffer* warp) {
  SLWImageBuffer* target = SLWImage::GetPlane(&record->PrjBmp, plane);
  // The planes must agree in bytes before anything is copied, so a record of another size keeps
  // its old content.
  if (target == nullptr || target->size != warp->size) return false;
  if (SLWImageBuffer::CopyFrom(target, warp) != 1) return false;
  // State and tag are set only after the copy has succeeded, so a failed copy never marks the
  // plane as a new map.
  target->state = 1;
  target->userWord = kP2CTag;
  return true;
}

namespace {

// The content space's first pose when the space can be viewed through it (a size, kind 1 or 2, a
// name and a usable pose); else null.
const SLWPoseRecord* ObserverPose(const SLWContentSpace* space) {
  // The pose returned lies inside the space and is good only as long as the space and its pose
  // list stay unchanged.
  if (space == nullptr) return nullptr;
  const SLWContentSpaceHeader& h = space->header;
  if (h.width < 1 || h.height < 1 ||
      (h.kind != kContentSpaceTexture && h.kind != kContentSpacePose) || h.name[0] == '\0' ||
      space->poses.count < 1 || SLWPoseRecord::IsValid(&space->poses.data[0]) != 1) {
    return nullptr;
  }
  return &space->poses.data[0];
}

// The geometry of a record with a second mapping becomes its plain map.
void ResetGeometry(SLWCalibData* record) {
  // Other geometries are left alone. The type and the homography change together, because a plain
  // map has no base plane to be added to.
  if (record->MethDesc.tCorrGeom != kGeomSecondMapping) return;
  record->MethDesc.tCorrGeom = kGeomPlainMap;
  record->LoD0Plane = SLWHomography{};
}

}  // namespace

// A regular 2 x 2 grid with the view ratio, keeping the grid's projector ratio and
// interpolation. 1, or 0 when it cannot be made.
int ResetToRegularGrid(SLWWarpGrid* grid, float viewRatio) {
  // Both values are read before InitRegular rewrites the grid. The interpolation goes back in as
  // an argument, while the projector ratio has to be restored afterwards.
  const float prjRatio = grid->prjRatio;
  const int32_t interpolate = grid->tPtInterpolate;
  if (SLWWarpGrid::InitRegular(grid, viewRatio, 2, static_cast<uint32_t>(interpolate), 2, 2) != 1) {
    return 0;
  }
  grid->prjRatio = prjRatio;
  return 1;
}

namespace {

// A display's description as UTF-8.
struct PrjInfoName {
  std::string text;
  explicit PrjInfoName(const SLWDeviceInfo& info)
      : text(Narrow(info.descStr, std::size(info.descStr))) {}
};

}  // namespace

// Gives the plane of the record's image that takes the map, or -1 when the record has none, which
// makes the write-backs pass over the map. With tCorrColor 2 the lowest bit of fExtCorrColor
// decides: 0x5 gives plane 1, 0x4 gives -1.
int32_t P2CPlaneOf(const SLWCalibData& record) {
  switch (record.MethDesc.tCorrColor) {
    case 0:
    case 1:
      return 0;
    case 2:
      return (record.MethDesc.fExtCorrColor & 0x1u) != 0 ? 1 : -1;
    default:
      return -1;
  }
}

// Must run while the warp plane still holds positions. After a successful RefitHomography it holds
// displacements, and bounds taken from those would be meaningless.
void StoreValidBounds(SLWCalibData* record, const SLWImage& map, const SLWCalibData* compound) {
  const SLWImageBuffer* warp = FilledWarpPlane(map);
  if (record == nullptr || warp == nullptr) return;
  // A grid size of 0 x 0 is passed on when there is no compound record or its camera image has no
  // size.
  int32_t gridX = 0, gridY = 0;
  if (compound != nullptr && compound->CamBmp.desc.Width > 0 && compound->CamBmp.desc.Height > 0) {
    gridX = compound->CamBmp.desc.Width;
    gridY = compound->CamBmp.desc.Height;
  }
  // The result of the bounds call is not tested, so these start values, the full range 0 to 1, are
  // what is stored if it writes nothing.
  float bounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  GetMapValidBounds(&map.desc, warp->rows, bounds, gridX, gridY);
  SLWMethDesc& m = record->MethDesc;
  m.vP2CMapBoundL = bounds[0];
  m.vP2CMapBoundT = bounds[1];
  m.vP2CMapBoundR = bounds[2];
  m.vP2CMapBoundB = bounds[3];
}

bool FitMapHomography(const SLWImage& map, SLWHomography* fitted) {
  // Cleared first, so that a fit that fails on the way does not leave an older homography marked
  // as filled.
  fitted->bFilled = 0;
  // The fit runs from the map's pixels to its positions, the way the prediction is drawn from
  // it (the estimate from whole maps runs the other way: camera-sized maps of projector points).
  SLWGridEntryArray points;
  return FilledWarpPlane(map) != nullptr &&
         SampleMapPoints(const_cast<SLWImage*>(&map), &points, kRefitSampleStep) == 1 &&
         EstimateHomography(&points, fitted) == 1;
}

// Splits a map into a homography and a remainder: plane k receives the positions the fitted
// homography predicts, and the warp plane then becomes the displacement from them. A 0 from the
// first test leaves the record untouched, while a later failure turns record and display into a
// plain map.
int RefitHomography(SLWCalibData* record, SLWExportDisplay* display, int32_t k) {
  SLWImage* map = ExportMapOf(display);
  if (record == nullptr || map == nullptr || FilledWarpPlane(*map) == nullptr) return 0;
  // The fit works on a copy, so the record keeps its homography until the whole chain has
  // succeeded.
  SLWHomography fitted = record->LoD0Plane;
  // The order matters: plane k must exist, the fit must succeed, and only then is the prediction
  // drawn into plane k from the fitted homography.
  bool refitted = SLWImage::GetPlane(map, k) != nullptr && FitMapHomography(*map, &fitted) &&
                  TransformMapByHomography(k, kExportWarpPlane, map, &fitted, map, kRefitThreshold,
                                           0.0f, 0.0f) == 1;
  if (refitted && ComputeDisplacementField(map, k) != 1) {
    // The warp plane is whole until the field is written: nothing half-done is stored.
    refitted = false;
  }
  if (!refitted) {
    // The warp plane still holds full positions here, so it can be stored as it is once the
    // geometry says plain map. The display's compound is changed too, to keep it in step with the
    // record.
    record->LoD0Plane = SLWHomography{};
    record->MethDesc.tCorrGeom = kGeomPlainMap;
    display->compound.MethDesc.tCorrGeom = kGeomPlainMap;
    return 0;
  }
  record->LoD0Plane = fitted;
  return 1;
}

// Only logs. The filtering runs later in RemoveMapOutliers, one display at a time.
int InitOutlierConversion(SLWExportConversionStep* step, int32_t* error) {
  LogCompound("Init remove P2C outlier conversion task for: ", *step);
  *error = kErrorNone;
  return 1;
}

int InitSmoothConversion(SLWExportConversionStep* step, int32_t* error) {
  LogCompound("Init smooth P2C conversion task for: ", *step);
  *error = kErrorNone;
  return 1;
}

// A display without a map is no failure, so the remaining displays still get their turn. Anything
// but 1 from the filter becomes -1, with *error as the filter left it.
int RemoveMapOutliers(SLWExportConversionStep* step, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  return RemoveExportMapOutliers(map, step->task, error) == 1 ? 1 : -1;
}

// Follows the same return rule as RemoveMapOutliers.
int SmoothMap(SLWExportConversionStep* step, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  return SmoothExportMap(map, step->task, error) == 1 ? 1 : -1;
}

namespace {

// The filtered maps' write-back, with more to do for every display it stored (a false result
// fails the write-back; *error set).
int StoreMapsOfDisplays(SLWExportConversionStep* step, int32_t* error,
                        const std::function<bool(SLWCalibData*, SLWExportDisplay*)>& stored) {
  // The compound's record is needed even when only display records are written, because its camera
  // image size goes into the valid bounds.
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    SLWCalibData* record = DisplayRecord(step, *d);
    if (record == nullptr) continue;
    const int32_t p2c = P2CPlaneOf(*record);
    SLWImage* map = ExportMapOf(d);
    // A record with no plane for a map, or a display whose map was not filled, is passed over
    // without an error and not counted.
    if (p2c < 0 || FilledWarpPlane(*map) == nullptr) continue;
    StoreValidBounds(record, *map, compound);
    if (record->MethDesc.tCorrGeom == kGeomSecondMapping) {
      // The refit gives the new base: a base stored beside the old field no longer fits.
      SLWImageBuffer* aux =
          SLWImage::PlaneCount(&record->PrjBmp) > kOwnAuxPlane && record->MethDesc.tCorrColor <= 1
              ? SLWImage::GetPlane(&record->PrjBmp, kOwnAuxPlane)
              : nullptr;
      if (aux != nullptr) SLWImageBuffer::Clear(aux);
      // The result can be ignored: after success the warp plane holds displacements, after failure
      // it holds positions and the record says plain map. In both cases the copy below matches the
      // record's geometry.
      RefitHomography(record, d, 1);
    }
    if (!CopyIntoRecord(record, p2c, FilledWarpPlane(*map))) {
      *error = kConvertErrorImage;
      return -1;
    }
    // Records stored before a later display fails keep their new maps and stamps, as nothing is
    // rolled back.
    record->timeStamp = step->stamp;
    ++step->stored;
    // The extra work runs after the display has been counted, and it must set *error itself before
    // it returns false.
    if (stored && !stored(record, d)) return -1;
  }
  // The compound takes the new stamp only when at least one display was stored. A single display
  // has no separate compound record to stamp.
  if (step->stored > 0 && IsCompoundRecord(*compound)) compound->timeStamp = step->stamp;
  *error = kErrorNone;
  return 1;
}

}  // namespace

int StoreFilteredMaps(SLWExportConversionStep* step, int32_t* error) {
  if (NothingToWriteBack(step, error)) return 1;
  return StoreMapsOfDisplays(step, error, nullptr);
}

int InitAddVcConversion(SLWExportConversionStep* step, int32_t* error) {
  LogCompound("Init add vc to display geometry conversion task for: ", *step);
  *error = kErrorNone;
  return 1;
}

namespace {

// The map's warp plane composed on the display output with the canvas the grid draws over the
// whole content (a rectangle without width): a map to camera or canvas positions becomes a map
// to content positions. 1; -1 with error 89 when the output did not compose it.
int ComposeCanvasIntoMap(SLWExportConversionStep* step, SLWImage* map, const SLWWarpGrid& grid,
                         int32_t* error) {
  // The array has to stay alive until SendRequest returns, since the request holds only a pointer
  // to it, as it does for the map and the grid.
  const float wholeContent[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SLWMapRenderRequest request;
  request.kind = kImageJobCanvasMap;
  request.image = map;
  request.plane = kExportWarpPlane;
  request.object = &grid;
  request.paramBlock = wholeContent;
  request.paramCount = 5;
  // Having no display agent is reported like a failed render, because the composition has no other
  // way to run.
  if (step->displayAgent == nullptr ||
      LWRunTimeEnvironement::CLWAgent::SendRequest(step->displayAgent, kAgentMsgMapRender, &request,
                                                   kAddVcRenderTimeout) != 1) {
    *error = kConvertErrorRender;
    return -1;
  }
  *error = kErrorNone;
  return 1;
}

}  // namespace

// Draws the virtual canvas into the map, so that the grid is no longer needed to get from a pixel
// to the content. StoreAddVcMaps must follow and flatten the grid.
int AddVcToDisplayGeometry(SLWExportConversionStep* step, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr || FilledWarpPlane(*map) == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  // The virtual canvas of a compound is its own grid; a single display has its grid with it.
  const SLWWarpGrid* grid = IsCompoundRecordKind(step->calib->compound.MethDesc.fExtCalib)
                                ? &step->calib->grid
                                : &step->display->grids[0];
  // Four points are the least a grid needs, so a 2 x 2 grid just passes. A map 3 pixels wide is
  // refused even if it is tall enough.
  if (grid->points.count < 4 || map->desc.Width < 4 || map->desc.Height < 4) {
    *error = kConvertErrorMissing;
    return -1;
  }
  return ComposeCanvasIntoMap(step, map, *grid, error);
}

// Does the same composition with a grid the caller picks. The minimum sizes that
// AddVcToDisplayGeometry asks for are not tested here.
int ApplyVcGrid(SLWExportConversionStep* step, const SLWWarpGrid& grid, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr || FilledWarpPlane(*map) == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  return ComposeCanvasIntoMap(step, map, grid, error);
}

int StoreAddVcMaps(SLWExportConversionStep* step, int32_t* error) {
  if (NothingToWriteBack(step, error)) return 1;
  // A single display carries the canvas in its own record, a compound in the compound's record.
  // This decides which VCDef is flattened below.
  const bool single = !IsCompoundRecordKind(step->calib->compound.MethDesc.fExtCalib);
  // The canvas is in the maps now: the grid that drew it becomes the plain one.
  const auto flatten = [error](SLWWarpGrid* grid) {
    // The grid keeps its own view ratio, so only its shape is lost.
    if (ResetToRegularGrid(grid, grid->viewRatio) == 1) return true;
    *error = kConvertErrorGrid;
    return false;
  };
  // For a single display the grid is flattened right after its map is stored. For a compound the
  // callback just returns true, because the displays share one canvas.
  const int stored = StoreMapsOfDisplays(step, error, [&](SLWCalibData* record, SLWExportDisplay*) {
    return !single || flatten(&record->VCDef);
  });
  if (stored != 1) return stored;
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  // The shared grid is flattened once, after the loop, and only if some map was stored. Otherwise
  // the canvas would be lost without being in any map.
  if (!single && step->stored > 0 && !flatten(&compound->VCDef)) return -1;
  *error = kErrorNone;
  return 1;
}

int InitObserverConversion(SLWExportConversionStep*, int32_t* error) {
  *error = kErrorNone;
  return 1;
}

// Sends the map's points through the observer's pose. Pose and task are tested before the map, so
// a missing pose is an error even for a display that has nothing to convert.
int ObserverConversion(SLWExportConversionStep* step, int32_t* error) {
  const SLWPoseRecord* pose = ObserverPose(step->contentSpace);
  SLWImage* map = ExportMapOf(step->display);
  if (pose == nullptr || step->task == nullptr) {
    *error = kConvertErrorMissing;
    return -1;
  }
  const float* p = step->task->vParam0;
  if (map == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  // AutoPose reads its positions from the plane with the same number.
  constexpr int32_t kPositionsPlane = 3;
  return ProjectMapThroughPose(map, kExportWarpPlane, pose, kPositionsPlane, p[0], p[1], p[2], p[3],
                               error) == 1
             ? 1
             : -1;
}

int StoreObserverMaps(SLWExportConversionStep* step, int32_t* error) {
  if (NothingToWriteBack(step, error)) return 1;
  // Stays 1 when there is no usable pose or when the pose gives no ratio above zero.
  float ratio = 1.0f;
  if (const SLWPoseRecord* pose = ObserverPose(step->contentSpace)) {
    double r = 1.0, angle = 0.0;
    if (SLWPoseRecord::OpenAngleX(pose, &r, &angle) == 1 && r > 0.0) ratio = static_cast<float>(r);
  }
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    SLWCalibData* record = DisplayRecord(step, *d);
    if (record == nullptr) continue;
    const int32_t p2c = P2CPlaneOf(*record);
    const SLWImage* map = ExportMapOf(d);
    if (p2c < 0 || FilledWarpPlane(*map) == nullptr) continue;
    StoreValidBounds(record, *map, compound);
    if (!CopyIntoRecord(record, p2c, FilledWarpPlane(*map))) {
      *error = kConvertErrorImage;
      return -1;
    }
    // A display's record takes over only the ratio and keeps its grid points. The compound's grid
    // below is rebuilt completely.
    record->VCDef.viewRatio = ratio;
    record->timeStamp = step->stamp;
    // No homography is refitted here, so a second mapping has to be dropped: the plane just copied
    // holds full positions, not displacements.
    ResetGeometry(record);
    ++step->stored;
  }
  if (step->stored > 0 && IsCompoundRecord(*compound)) {
    ResetGeometry(compound);
    if (ResetToRegularGrid(&compound->VCDef, ratio) != 1) {
      *error = kConvertErrorGrid;
      return -1;
    }
    // Stamped last, so a compound whose grid could not be reset keeps its old time.
    compound->timeStamp = step->stamp;
  }
  *error = kErrorNone;
  return 1;
}

int InitPseudo3DConversion(SLWExportConversionStep*, int32_t* error) {
  *error = kErrorNone;
  return 1;
}

// Places the content positions of the warp plane on a curved plane, dome or cylinder and writes
// the 3D points into plane 1 at the same pixels. The pose estimated at the end goes only into a
// report.
int PseudoProjection(SLWExportConversionStep* step, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr || step->task == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  SLWImageBuffer* contents = SLWImage::GetPlane(map, kExportWarpPlane);
  SLWImageBuffer* positions = SLWImage::GetPlane(map, 1);
  if (contents == nullptr || positions == nullptr || map->desc.tImage != LW_PF_FLOAT_RGB ||
      !PlaneMatchesDesc(map->desc, contents) || !PlaneMatchesDesc(map->desc, positions)) {
    *error = kConvertErrorParameters;
    return -1;
  }
  const SLWExportOpDef& t = *step->task;
  const float* p0 = t.vParam0;
  const double distance = t.vParam1[0];
  constexpr double kDegree = std::numbers::pi / 180.0;
  // Format 14 is the curved plane, 15 the dome, and the default branch is the cylinder. Only 16
  // can get there, because the range test below turns other formats away before the first call.
  const auto place = [&](float u, float v, float* point) {
    float texture[2];
    switch (t.tFormat) {
      case 14:
        // The values of vParam0 are not passed in index order: 0 comes first, then the distance,
        // then 2, 1 and 3.
        return ProjectCurvedPlane(u, v, p0[0], static_cast<float>(distance), p0[2], p0[1], p0[3],
                                  point);
      case 15:
        return ProjectDome(u, v, -180.0 * kDegree, 180.0 * kDegree, p0[2] * kDegree, 90.0 * kDegree,
                           distance, point);
      default:
        // The call also returns a texture position, which is dropped.
        return ProjectCylinder(u, v, -180.0 * kDegree, 180.0 * kDegree, 0.0, 90.0 * kDegree,
                               distance, point, texture);
    }
  };
  // The test stands before the clearing, so an unknown format leaves both planes as they were. It
  // returns 1, and the conversion goes on.
  if (t.tFormat < 14 || t.tFormat > 16) {
    *error = kConvertErrorMissing;
    return 1;
  }
  // The loop skips invalid pixels, which would otherwise keep whatever the plane held before.
  SLWImageBuffer::Clear(positions);
  int64_t placed = 0;
  if (SLWImageBuffer::IsFilled(contents) != 0) {
    for (int32_t r = 0; r < map->desc.Height; ++r) {
      auto* c = reinterpret_cast<float*>(contents->rows[r]);
      auto* q = reinterpret_cast<float*>(positions->rows[r]);
      for (int32_t x = 0; x < map->desc.Width; ++x, c += 3, q += 3) {
        // The third float tells whether a point is valid. Values at or below the bound are
        // skipped.
        if (c[2] <= kPointValidAbove) continue;
        if (place(c[0], c[1], q) == 1) {
          ++placed;
        } else {
          // A point that does not land on the surface is made invalid in the warp plane too, so
          // both planes agree on which pixels count.
          c[2] = 0.0f;
          q[0] = q[1] = q[2] = 0.0f;
        }
      }
    }
  }
  SLWImageBuffer::Stamp(positions, 0);
  positions->state = 1;
  // The tag marks the plane as 3D points. AutoPose tests for the same tag before it trusts a plane
  // as positions.
  positions->userWord = kExport3DPlaneTag;
  // With no point placed there is nothing to estimate a pose from, yet the cleared plane still
  // counts as a result.
  if (placed > 0) {
    SLWPoseRecord pose{};
    float lowest[3], highest[3];
    const float* eye = t.vEyePoint;
    if (EstimateViewPoseFromPointMap(kExportWarpPlane, map, &pose, 1, eye, lowest, highest) == 1 &&
        step->reportFolder != nullptr) {
      // The display's own core name comes first, then the step's, and "local" when both are empty.
      const char* host = step->display->coreName[0] != '\0' ? step->display->coreName
                         : step->coreName != nullptr && step->coreName[0] != '\0' ? step->coreName
                                                                                  : "local";
      // A report that cannot be written is left out; the conversion goes on.
      WritePoseDataReport(step->reportFolder, host, eye, &pose,
                          step->display->compound.PrjInfo.descStr, lowest, highest);
    }
  }
  *error = kErrorNone;
  return 1;
}

// Stores the 3D points and, where the record can take one, the changed map as well. The points
// must be copied before the refit, because RefitHomography with plane 1 overwrites them with its
// prediction.
int StorePseudo3DMaps(SLWExportConversionStep* step, int32_t* error) {
  if (NothingToWriteBack(step, error)) return 1;
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  // Both are gathered over the displays and applied to the compound after the loop: reset when a
  // refit failed, mapped when a map was stored.
  bool reset = false, mapped = false;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    SLWCalibData* record = DisplayRecord(step, *d);
    SLWImage* map = ExportMapOf(d);
    const SLWImageBuffer* positions = SLWImage::GetPlane(map, 1);
    if (record == nullptr || positions == nullptr || SLWImageBuffer::IsFilled(positions) == 0) {
      continue;
    }
    const int32_t colour = record->MethDesc.tCorrColor;
    // tCorrColor 0 or 1 puts the points into plane 4, 3 puts them into plane 1, and other values
    // have no place for them.
    const int32_t plane3D = colour <= 1 ? 4 : colour == kColourGridOnly ? 1 : -1;
    // A negative tCorrColor passes the "at most 1" test above and has to be caught here by itself.
    if (colour < 0 || plane3D < 0) continue;
    SLWImage& own = record->PrjBmp;
    // A record without an image gets one in the map's size with just enough planes: five when the
    // points go to plane 4, two for plane 1.
    if (IsValidImageDesc(own.desc) == 0) {
      SLWImageDesc desc;
      if (SLWImageDesc::Set(&desc, "map", map->desc.Width, map->desc.Height, LW_PF_FLOAT_RGB,
                            plane3D + 1, step->stamp, 0, 0) != 1 ||
          SLWImage::Create(&own, &desc, 1) != 1) {
        *error = kConvertErrorImage;
        return -1;
      }
    } else if (SLWImage::PlaneCount(&own) <= plane3D) {
      // Only the number of planes grows. Width and height stay, so an image of another size is
      // still refused by the size test below.
      if (SLWImage::SetPlaneCount(&own, plane3D + 1) != 1) {
        *error = kConvertErrorImage;
        return -1;
      }
      own.desc.tDesired = plane3D + 1;
    }
    SLWImageBuffer* target = SLWImage::GetPlane(&own, plane3D);
    if (target == nullptr || target->size != positions->size ||
        SLWImageBuffer::CopyFrom(target, positions) != 1) {
      *error = kConvertErrorImage;
      return -1;
    }
    target->state = 1;
    target->userWord = kExport3DPlaneTag;
    record->timeStamp = step->stamp;
    // Counted as soon as the points are stored, whether or not a map or mask follows.
    ++step->stored;
    const int32_t p2c = P2CPlaneOf(*record);
    const SLWImageBuffer* warp = FilledWarpPlane(*map);
    if (p2c >= 0 && warp != nullptr && own.desc.tImage == LW_PF_FLOAT_RGB) {
      StoreValidBounds(record, *map, compound);
      SLWImageBuffer* aux = colour <= 1 && SLWImage::PlaneCount(&own) > kOwnAuxPlane
                                ? SLWImage::GetPlane(&own, kOwnAuxPlane)
                                : nullptr;
      if (record->MethDesc.tCorrGeom == kGeomSecondMapping) {
        if (RefitHomography(record, d, 1) == 1) {
          // The prediction is the new base the displacement field is taken against.
          if (aux != nullptr && SLWImageBuffer::CopyFrom(aux, SLWImage::GetPlane(map, 1)) == 1) {
            aux->userWord = 2;
          }
        } else {
          // The old base belongs to a displacement field that is about to be replaced by plain
          // positions, so it is marked as not valid.
          if (aux != nullptr) aux->state = 0;
          reset = true;
        }
      }
      if (!CopyIntoRecord(record, p2c, FilledWarpPlane(*map))) {
        *error = kConvertErrorImage;
        return -1;
      }
      mapped = true;
    } else if (colour == kColourGridOnly && warp != nullptr) {
      // A calibration without a map keeps where the surface holds its points as its mask.
      SLWMask& mask = record->PrjMask;
      SLWMask::Clear(&mask);
      // The third float of a pixel, the same one PseudoProjection sets to 0 where a point missed
      // the surface. Such pixels therefore fall out of the mask.
      constexpr int32_t kValidity = 2;
      if (ThresholdChannelToMask(&mask.MaskBmp, map, kValidity, kPointValidAbove) != 1) {
        *error = kConvertErrorImage;
        return -1;
      }
      mask._ViewW = map->desc.Width;
      mask._ViewH = map->desc.Height;
      mask.state = 1;
    }
  }
  if (step->stored > 0 && IsCompoundRecord(*compound)) {
    // One display that fell back to a plain map is enough to take the second mapping from the
    // whole compound.
    if (reset) ResetGeometry(compound);
    if (mapped) {
      SLWImageBuffer* full = SLWImage::GetPlane(&compound->CamBmp, 0);
      if (full != nullptr && compound->CamBmp.desc.tChannel == LW_CH_FLOAT) {
        auto* v = reinterpret_cast<float*>(full->data);
        // The plane size is in bytes, so 4096 bytes are 1024 floats, each set to 1.
        std::fill(v, v + full->size / sizeof(float), 1.0f);
        full->state = 1;
      }
      if (ResetToRegularGrid(&compound->VCDef, compound->VCDef.viewRatio) != 1) {
        *error = kConvertErrorGrid;
        return -1;
      }
    }
    compound->timeStamp = step->stamp;
  }
  *error = kErrorNone;
  return 1;
}

// The flag is written in both directions, so a task used again does not keep the setting of an
// earlier calibration.
int InitAutoPoseConversion(SLWExportConversionStep* step, int32_t* error) {
  if (step->task != nullptr && step->calib != nullptr) {
    if (step->calib->compound.MethDesc.tCorrGeom != 0) {
      step->task->fCommonParam |= kExportNoVCFlag;
    } else {
      step->task->fCommonParam &= ~kExportNoVCFlag;
    }
  }
  *error = kErrorNone;
  return 1;
}

namespace {

// The view the exported channels are placed against: the first pose of the task's content space
// when it has a usable one, else the task's position (vParam0) looking along its direction
// (vParam1), or from (0, 0, 1) along (0, -1, 0) when either is zero. The up vector of a view
// from vectors is the world's z axis (its y axis for a direction along z).
SLWUMA_PerspViewProjectPoseParam BaseViewPose(const SLWExportConversionStep& step) {
  SLWUMA_PerspViewProjectPoseParam base{};
  const SLWExportOpDef& task = *step.task;
  if (task.customCntSpaceName[0] != '\0' && step.frontend != nullptr) {
    auto space = std::make_unique<SLWContentSpace>();
    int err = 0;
    // If any link of this chain fails, the function falls through to the vectors of the task
    // instead of reporting an error.
    if (step.frontend->GetContentSpace(task.customCntSpaceName, space.get(), &err, step.timeout) ==
            1 &&
        space->poses.count > 0 && SLWPoseRecord::IsValid(&space->poses.data[0]) == 1 &&
        ExportPerspViewPose(&base, &space->poses.data[0]) == 1 && base.bValid != 0) {
      return base;
    }
  }
  // Reset because the attempt above may have filled part of the pose before it was given up.
  base = SLWUMA_PerspViewProjectPoseParam{};
  const float* p = task.vParam0;
  const float* d = task.vParam1;
  // Position and direction are used only as a pair. A position of (0, 0, 5) with a zero direction
  // gives the eye (0, 0, 1) and the direction (0, -1, 0), not a mix.
  const bool given = (p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f) &&
                     (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f);
  const double eye[3] = {given ? p[0] : 0.0, given ? p[1] : 0.0, given ? p[2] : 1.0};
  const double dir[3] = {given ? d[0] : 0.0, given ? d[1] : -1.0, given ? d[2] : 0.0};
  const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // An up vector parallel to the view would leave the roll undefined. The direction (0, 0, -2) has
  // length 2, and 2 > 1.998, so y becomes up; for (0, -1, 0) it stays z.
  const bool alongZ = std::fabs(dir[2]) > 0.999 * length;
  base.bValid = 1;
  base.bFixLookAt = 0;
  for (int i = 0; i < 3; ++i) {
    base.vEyePoint[i] = eye[i];
    base.vViewDir[i] = dir[i];
  }
  base.vEyePoint[3] = 1.0;
  base.vDevY[alongZ ? 1 : 2] = 1.0;
  return base;
}

// The stored views as the channels of an image-generator view file: the task's folder and file
// name, written from its template (the built-in one when it names none). 1, or 0 when the file
// was not written.
int ExportAutoPoseViews(const SLWExportConversionStep& step,
                        const std::vector<std::string>& names) {
  const SLWExportOpDef& task = *step.task;
  // No separator is added, so the folder text must bring its own.
  const std::string path = std::string(task.szFolder) + task.szFileName;
  if (task.szFileName[0] == '\0' || names.empty()) return 0;
  SLWUMA_GUICtrlData list;
  const int32_t count = static_cast<int32_t>(names.size());
  std::vector<SLWContentSpaceEntry> entries(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // A name longer than the entry is cut but still ends with a zero.
    std::snprintf(entries[i].name, sizeof entries[i].name, "%s", names[i].c_str());
  }
  const int listed =
      CreateGUICtrlInitBuffer(&list, kContentSpaceListType, &count, sizeof count) == 1 &&
      CreateGUICtrlWorkBuffer(&list, static_cast<uint32_t>(entries.size() * sizeof entries[0]),
                              entries.data()) == 1;
  int err = 0;
  const std::u16string out = lwos::Utf8ToUtf16(path);
  const std::u16string templ = lwos::Utf8ToUtf16(task.templateFileName);
  // The views are calculated only if both buffers of the list were made. The list is freed on
  // either path.
  const int written = listed && LWCalculateIGViews(BaseViewPose(step), list, out.c_str(),
                                                   templ.c_str(), &err, step.timeout) == 1;
  list.Free();
  return written ? 1 : 0;
}

}  // namespace

// Estimates where each display is seen from and keeps the pose as a content space in the front
// end. No record is changed, so step->stored stays 0. A display that gives no pose is skipped, and
// the function still returns 1.
int AutoPose(SLWExportConversionStep* step, int32_t* error) {
  step->stored = 0;
  if (step->task == nullptr) {
    *error = kConvertErrorMissing;
    return -1;
  }
  int32_t kept = 0;
  std::vector<std::string> storedNames;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    const SLWImage* map = ExportMapOf(d);
    constexpr int32_t kPositionsPlane = 3;
    const SLWImageBuffer* positions = SLWImage::GetPlane(map, kPositionsPlane);
    // Needs a map whose plane 3 is filled and tagged as 3D points. Other content in that plane
    // would give a pose without meaning.
    if (FilledWarpPlane(*map) == nullptr || positions == nullptr ||
        SLWImageBuffer::IsFilled(positions) == 0 || positions->userWord != kExport3DPlaneTag) {
      continue;
    }
    SLWPoseRecord pose{};
    float lowest[3], highest[3];
    const float* eye = step->task->vEyePoint;
    if (EstimateViewPoseFromPointMap(kExportWarpPlane, map, &pose, kPositionsPlane, eye, lowest,
                                     highest) != 1 ||
        SLWPoseRecord::IsValid(&pose) != 1) {
      continue;
    }
    const std::string host = d->coreName[0] != '\0' ? d->coreName
                             : step->coreName != nullptr && step->coreName[0] != '\0'
                                 ? step->coreName
                                 : "local";
    // The report comes before the front-end test, so it is written even when there is nowhere to
    // keep the pose.
    if (step->reportFolder != nullptr) {
      WritePoseDataReport(step->reportFolder, host.c_str(), eye, &pose, d->compound.PrjInfo.descStr,
                          lowest, highest);
    }
    if (step->frontend == nullptr) continue;
    const PrjInfoName name{d->compound.PrjInfo};
    // The description "Left" on the host "local" gives "Left @ local". A later run builds the same
    // name, finds the space again and updates it instead of adding a second one.
    const std::string spaceName = name.text + " @ " + host;
    auto space = std::make_unique<SLWContentSpace>();
    int err = 0;
    const int found =
        step->frontend->GetContentSpace(spaceName.c_str(), space.get(), &err, step->timeout);
    if (found == 1) {
      if (space->poses.count > 0) {
        // Only the first pose is replaced. Size, model bounds and further poses of an existing
        // space stay as they are.
        space->poses.data[0] = pose;
      } else if (space->poses.PushBack(pose) != 1) {
        continue;
      }
    } else if (err == kErrorSpaceNotFound) {
      space->Clear();
      SLWContentSpaceHeader& h = space->header;
      // The size from the projector's description is preferred, and the map's size stands in where
      // that is not above zero. Width and height are decided separately.
      h.width = d->compound.PrjInfo.rDimW > 0 ? d->compound.PrjInfo.rDimW : map->desc.Width;
      h.height = d->compound.PrjInfo.rDimH > 0 ? d->compound.PrjInfo.rDimH : map->desc.Height;
      h.kind = kContentSpacePose;
      std::snprintf(h.name, sizeof h.name, "%s", spaceName.c_str());
      h.defaultModelLeft = -1000.0f;
      h.defaultModelRight = 1000.0f;
      h.defaultModelTop = 1000.0f;
      h.defaultModelBottom = -1000.0f;
      if (space->poses.PushBack(pose) != 1) continue;
    } else {
      continue;
    }
    // Only spaces the front end accepted are counted and named, so the view export below does not
    // list one that was refused.
    if (step->frontend->SetContentSpace(*space, step->timeout) == 1) {
      ++kept;
      storedNames.push_back(spaceName);
    }
  }
  // Saving is done once, after the loop, and only if something changed.
  if (kept > 0 && step->frontend != nullptr) {
    int err = 0;
    step->frontend->SaveCustomContentSpacesXMLText(nullptr, &err, step->timeout);
    // The result is not looked at, so a view file that could not be written does not fail the
    // conversion.
    if ((step->task->fCommonParam & kExportUse3D) != 0) ExportAutoPoseViews(*step, storedNames);
  }
  *error = kErrorNone;
  return 1;
}

// Replaces the measured calibration by a grid of rows x columns points read from the display's
// map, stored both as VCDef and as the camera image. The records are then marked as manual.
int StoreManualConversion(SLWExportConversionStep* step, int32_t rows, int32_t columns,
                          int32_t* error) {
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  // Taken once, so the records of one conversion share the same creation time.
  lwos::SYSTEMTIME now{};
  lwos::GetLocalTime(&now);
  const auto makeManual = [&](SLWCalibData* record) {
    record->timeStamp = step->stamp;
    record->tmCreated = now;
    record->CamInfo.resID = kManualCameraId;
    record->MethDesc.tCorrGeom = kGeomManual;
    // P2CPlaneOf answers -1 for this value, so later map write-backs pass over these records.
    record->MethDesc.tCorrColor = kColourGridOnly;
    record->MethDesc.fExtCalib &= ~kManualClearedFlags;
  };
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    SLWCalibData* record = DisplayRecord(step, *d);
    // Unlike in the map write-backs, a display without a record ends the conversion here.
    if (record == nullptr) {
      *error = kConvertErrorCalibMissing;
      return -1;
    }
    const SLWImage* map = ExportMapOf(d);
    SLWWarpGrid grid;
    const float viewW = static_cast<float>(d->compound.PrjInfo.rDimW > 0 ? d->compound.PrjInfo.rDimW
                                                                         : map->desc.Width);
    const float viewH = static_cast<float>(d->compound.PrjInfo.rDimH > 0 ? d->compound.PrjInfo.rDimH
                                                                         : map->desc.Height);
    if (BuildManualGridFromMap(map, &grid, viewW, viewH, rows, columns) != 1) {
      *error = kConvertErrorGrid;
      return -1;
    }
    // The grid is kept as the record's second image: one grid point per pixel.
    SLWImageDesc desc;
    SLWImage image;
    if (SLWImageDesc::Set(&desc, "manual grid", columns, rows, LW_PF_WARP_GRID, 1, step->stamp, 0,
                          0) != 1 ||
        SLWImage::Create(&image, &desc, 1) != 1 ||
        grid.points.count != static_cast<int32_t>(rows * columns)) {
      *error = kConvertErrorGrid;
      return -1;
    }
    SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
    const size_t line = sizeof(SLWGridEntry) * static_cast<size_t>(columns);
    // A line of the image may be longer than its points but not shorter. This is also why the grid
    // is copied row by row and not as one block.
    if (plane == nullptr || static_cast<size_t>(desc.BytPerLn) < line) {
      *error = kConvertErrorGrid;
      return -1;
    }
    for (int32_t r = 0; r < rows; ++r) {
      // With 4 columns, row 2 starts at point 8.
      std::memcpy(plane->rows[r], &grid.points.data[static_cast<size_t>(r) * columns], line);
    }
    plane->state = 1;
    if (SLWWarpGrid::CopyFrom(&record->VCDef, &grid) != 1 || !record->CamBmp.CopyFrom(image)) {
      *error = kConvertErrorGrid;
      return -1;
    }
    // The record is marked manual only after both copies have succeeded, so a failed copy does not
    // leave a manual mark without its grid.
    makeManual(record);
    record->PartCntInfo.SetDefaults();
    ++step->stored;
  }
  // A compound gets the marks but no grid of its own. For a single display the loop has already
  // done this.
  if (compound != nullptr && IsCompoundRecord(*compound)) makeManual(compound);
  *error = kErrorNone;
  return 1;
}

}  // namespace lw
