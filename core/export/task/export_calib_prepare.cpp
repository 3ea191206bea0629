/*
 * Fills an export calibration with one entry per display, each holding a float map image with a
 * warp plane and, depending on format and settings, blend, base and 3D planes.
 * PrepareExportDisplays derives the settings from the task, collects the matching records from the
 * list, finds the compound's own record and then builds the displays in turn. BuildDisplay chooses
 * the source of the warp by geometry and colour kind and adds the blend last. Helpers return 1 or
 * 0 with an error code, and a failure at any display empties the whole list again.
 */
#include "core/export/task/export_calib_prepare.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/export/writers/export_display_maps.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/output/display/dx_display_round_cave.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {
namespace {

constexpr int32_t kErrorNone = 0;
constexpr int32_t kErrorNoMemory = 43;

constexpr int32_t kGeomIdentity = 0;
constexpr int32_t kGeomSecondMapping = 2;
constexpr int32_t kGeomWarpGrid = 5;
constexpr int32_t kColourCameraMap = 0;
constexpr int32_t kColourCameraMapToo = 1;
constexpr int32_t kColourGridOnly = 3;
constexpr int32_t kFormatDisplacement = 9;

// Planes of a display's own map image.
constexpr int32_t kOwnP2CPlane = 0;
constexpr int32_t kOwnBasePlane = 3;
constexpr int32_t kOwn3DPlaneOfCameraMap = 4;
constexpr int32_t kOwn3DPlaneOfGrid = 1;

// Planes of the export map image beyond the warp and blend planes.
constexpr int32_t kExportBasePlane = 2;
constexpr int32_t kExport3DPlane = 3;
constexpr int32_t kWarpTag = 1;
constexpr int32_t kBlendTag = 3;

// A super compound with this render feature blends from the third plane of its entries.
constexpr uint32_t kRenderFeatureSecondBlend = 0x40;
constexpr float kHomographyValidity = 1e-7f;

// What the build steps of one call share. The compound's record is looked up after the displays
// are collected, and it stays null in compound mode too if none is found; BuildBlend then reports
// it as missing.
struct Build {
  const SLWExportOpDef* task;
  SLWExportPrepareSettings settings;
  bool compoundMode;
  const SLWCalibData* compoundRecord;  // null for a single display
  SLWExportCalib* calib;
};

// Returns 0 so that a caller can set the code and leave in one statement. The pointer must not be
// null, which PrepareExportDisplays ensures by putting in a local variable.
int Fail(int32_t* error, int32_t code) {
  *error = code;
  return 0;
}

// A filled plane of the image whose lines match its descriptor, else null.
SLWImageBuffer* FilledPlane(const SLWImage& image, int32_t index) {
  SLWImageBuffer* plane = SLWImage::GetPlane(&image, index);
  return plane != nullptr && SLWImageBuffer::IsFilled(plane) != 0 &&
                 PlaneMatchesDesc(image.desc, plane)
             ? plane
             : nullptr;
}

bool IsFloat3(const SLWImageDesc& desc) {
  return desc.tChannel == LW_CH_FLOAT && desc.ChnPerPx == 3;
}

// Copies raw bytes up to the smaller size without regard to rows or formats, so callers compare
// dimensions and channel types first.
void CopyPlane(const SLWImageBuffer* from, SLWImageBuffer* to) {
  std::copy_n(from->data, std::min(from->size, to->size), to->data);
}

// RoundCaveSoftEdge asks whether the blend plane is filled, so a plane must be marked once its
// values are complete and not before.
void MarkFilled(SLWImageBuffer* plane, int32_t tag) {
  SLWImageBuffer::Stamp(plane, 0);
  plane->state = 1;
  plane->userWord = tag;
}

// Adds the displacement field (unit direction x, y and its length) to every valid point.
void MoveByDisplacement(SLWImageBuffer* map, const SLWImageBuffer* field, const SLWImageDesc& d,
                        float factor) {
  // The cast comes before the product, so that large dimensions are multiplied as size_t and not
  // as 32-bit values.
  const size_t n = static_cast<size_t>(d.Width) * d.Height;
  auto* p = reinterpret_cast<float*>(map->data);
  const auto* f = reinterpret_cast<const float*>(field->data);
  for (size_t i = 0; i < n; ++i, p += 3, f += 3) {
    // The third value of a point tells whether it is valid. Invalid points keep their coordinates,
    // and the field is still stepped along with the map.
    if (p[2] <= kPointValidAbove) continue;
    // With direction (0.6, 0.8), length 0.05 and factor 1, the point moves by 0.03 in x and 0.04
    // in y.
    p[0] += f[2] * factor * f[0];
    p[1] += f[2] * factor * f[1];
  }
}

// The warp plane from the display's camera map (colour kinds 0 and 1).
int WarpFromCameraMap(int32_t* error, const Build& b, const SLWCalibData& own, int32_t geometry,
                      SLWImage* map) {
  // Plane 0 has two meanings: the complete map, or a displacement field when the second mapping
  // supplies a base plane or a homography to add it to.
  const SLWImageBuffer* p2c = FilledPlane(own.PrjBmp, kOwnP2CPlane);
  if (p2c == nullptr || !IsFloat3(own.PrjBmp.desc) || !IsFloat3(map->desc) ||
      own.PrjBmp.desc.Width != map->desc.Width || own.PrjBmp.desc.Height != map->desc.Height) {
    return Fail(error, kPrepareErrorNumbers);
  }
  SLWImageBuffer* warp = SLWImage::GetPlane(map, kExportWarpPlane);
  const bool secondMapping = geometry == kGeomSecondMapping;
  const SLWImageBuffer* base = secondMapping ? FilledPlane(own.PrjBmp, kOwnBasePlane) : nullptr;
  const bool homography = secondMapping && own.LoD0Plane.bFilled != 0;
  // Nothing to displace, so plane 0 is already the finished map.
  if (base == nullptr && !homography) {
    CopyPlane(p2c, warp);
    return 1;
  }
  // The display's records hold no displacement factor of their own: the field is added whole,
  // as the display output composes the record, so that every format writes the map the output
  // shows.
  if (base != nullptr) {
    CopyPlane(base, warp);
    // Only the displacement format keeps the base beside the moved map.
    SLWImageBuffer* kept = SLWImage::GetPlane(map, kExportBasePlane);
    if (b.settings.unitDisplacement && kept != nullptr) {
      CopyPlane(base, kept);
      MarkFilled(kept, 0);
    }
  } else if (TransformMapByHomography(kExportWarpPlane, kOwnP2CPlane, &own.PrjBmp, &own.LoD0Plane,
                                      map, kHomographyValidity, 0.0f, 0.0f) != 1) {
    return Fail(error, kPrepareErrorImage);
  }
  // Both ways of getting the base end here. The move must follow the copy to the kept plane, which
  // has to hold the unmoved base.
  MoveByDisplacement(warp, p2c, map->desc, 1.0f);
  return 1;
}

// The warp plane of a round cave: the curved screen's map that the display output draws the
// content through, from the round-cave record the display carries.
int WarpFromRoundCave(int32_t* error, const SLWCalibData& own, SLWImage* map) {
  float params[kCurvedScreenParamWords];
  if (!RoundCaveParamsOf(own, params)) return Fail(error, kPrepareErrorMissing);
  const SLWImageDesc& desc = map->desc;
  std::vector<float> screen;
  // The screen map holds four floats per pixel, while the export map has its own channel count,
  // hence the different steps of the two pointers below.
  if (!CurvedScreenWarpMap(params, desc.Width, desc.Height, &screen)) {
    return Fail(error, kPrepareErrorImage);
  }
  SLWImageBuffer* warp = SLWImage::GetPlane(map, kExportWarpPlane);
  for (int32_t r = 0; r < desc.Height; ++r) {
    auto* out = reinterpret_cast<float*>(warp->rows[r]);
    const float* in = screen.data() + static_cast<size_t>(r) * desc.Width * 4;
    for (int32_t c = 0; c < desc.Width; ++c, out += desc.ChnPerPx, in += 4) {
      // A map of three channels takes the first three values and drops the fourth.
      std::copy_n(in, std::min(desc.ChnPerPx, 4), out);
    }
  }
  return 1;
}

// The blend plane of a round cave: white (or the blend it has) under the soft edge of the
// record's edge zones, as the display output draws it.
int RoundCaveSoftEdge(int32_t* error, const SLWCalibData& own, SLWImage* map) {
  SLWImageBuffer* blend = SLWImage::GetPlane(map, kExportBlendPlane);
  // Without a blend plane there is nothing to soften, which counts as success.
  if (blend == nullptr) return 1;
  float params[kCurvedScreenParamWords];
  if (!RoundCaveParamsOf(own, params)) return Fail(error, kPrepareErrorMissing);
  const SLWImageDesc& desc = map->desc;
  std::vector<float> edge;
  if (!CurvedScreenBlendValues(params, desc.Width, desc.Height, &edge)) {
    return Fail(error, kPrepareErrorImage);
  }
  // Read before the loop and before MarkFilled, as it decides whether old values count. An edge
  // value of 0.5 turns a blend of 0.8 into 0.4, and an unfilled plane into 0.5.
  const bool filled = SLWImageBuffer::IsFilled(blend) != 0;
  for (int32_t r = 0; r < desc.Height; ++r) {
    auto* out = reinterpret_cast<float*>(blend->rows[r]);
    const float* in = edge.data() + static_cast<size_t>(r) * desc.Width;
    for (int32_t c = 0; c < desc.Width; ++c, out += desc.ChnPerPx) {
      for (int32_t k = 0; k < std::min(desc.ChnPerPx, 3); ++k) {
        out[k] = (filled ? out[k] : 1.0f) * in[c];
      }
    }
  }
  MarkFilled(blend, kBlendTag);
  return 1;
}

// The warp plane of a grid-only calibration (colour kind 3).
int WarpFromGrid(int32_t* error, const SLWCalibData& own, int32_t geometry, SLWImage* map) {
  // The identity branches return 0 on failure without setting a code; BuildDisplay then supplies
  // the general image error.
  SLWImageBuffer* warp = SLWImage::GetPlane(map, kExportWarpPlane);
  if (geometry == kCorrGeomRoundCave) return WarpFromRoundCave(error, own, map);
  if (geometry != kGeomWarpGrid) return FillIdentityMap(warp->data, &map->desc, nullptr, 1.0f);
  if ((own.MethDesc.fExtCalib & kExtCalibCompleteCompound) == 0) {
    // The display's grid is drawn into its map by the display output when the task finishes the
    // display's maps; until then the map is the identity.
    return FillIdentityMap(warp->data, &map->desc, nullptr, 1.0f);
  }
  // A complete compound covers part of the content, so its identity map is laid over that part's
  // rectangle when one is available, and is made without a rectangle otherwise.
  const SLWPartCntInfo& part = own.PartCntInfo;
  const float rect[4] = {part.vRelPartCntPos0, part.vRelPartCntPos1, part.vRelPartCntPos2,
                         part.vRelPartCntPos3};
  return FillIdentityMap(warp->data, &map->desc, part.bAvailable != 0 ? rect : nullptr, 1.0f);
}

// The entry of the display in the compound's record and the plane its blend comes from.
const SLWCalibDisplayNode* FindBlendEntry(const Build& b, int32_t displayId, int32_t* plane) {
  if (b.compoundRecord == nullptr) return nullptr;
  // The third plane is used when three things hold together: a super compound, at least four
  // planes in the entry, and the render feature bit. Otherwise the blend comes from plane 0.
  const bool super = (b.compoundRecord->MethDesc.fExtCalib & kExtCalibSuperCompound) != 0;
  for (const SLWCalibDisplayNode* n = b.compoundRecord->ScatterCalib.head; n != nullptr;
       n = n->next) {
    if (n->srcPrjInfo.resID != displayId) continue;
    const int32_t planes = SLWImage::PlaneCount(&n->calibBMP);
    // An entry with fewer than two planes is passed over rather than ending the search, so a later
    // entry for the same display can still be found.
    if (planes < 2) continue;
    *plane = super && planes >= 4 &&
                     (b.compoundRecord->MethDesc.fDefRenderFeature & kRenderFeatureSecondBlend) != 0
                 ? 2
                 : 0;
    return n;
  }
  return nullptr;
}

// The blend plane: the entry's blend through the compound's blend curve, times the colour
// factors.
int BuildBlend(int32_t* error, const Build& b, SLWExportDisplay* display, SLWImage* map) {
  int32_t sourceIndex = 0;
  const SLWCalibDisplayNode* entry =
      FindBlendEntry(b, display->compound.PrjInfo.resID, &sourceIndex);
  // Covers both a compound without a record and a record without a usable entry for this display.
  if (entry == nullptr) return Fail(error, kPrepareErrorMissing);
  const SLWImageDesc& sd = entry->calibBMP.desc;
  const SLWImageBuffer* source = SLWImage::GetPlane(&entry->calibBMP, sourceIndex);
  if (!IsFloat3(sd) || sd.Width != map->desc.Width || sd.Height != map->desc.Height ||
      !PlaneMatchesDesc(sd, source)) {
    return Fail(error, kPrepareErrorNumbers);
  }
  const bool measured = GlobalRuntimeOptions.bUseMeasuredBright != 0;
  const float* record = &b.calib->colorFactors.red;
  for (int k = 0; k < 3; ++k) {
    // Both sources are read in reverse channel order, and the record is indexed from its red field
    // as consecutive floats. Channel 0 takes word 8 and measured value 2, channel 2 takes word 6
    // and measured value 0. Changing the field order of that record changes the colours here.
    display->colorFactors[k] = record[8 - k] * (measured ? entry->measuredPrimColor[2 - k] : 1.0f);
  }
  const SLWEdgeBlendBlock& e = b.calib->edgeBlend;
  const float curve[4] = {0.0f, e.values[0], e.values[1], e.values[2]};
  SLWImageBuffer* blend = SLWImage::GetPlane(map, kExportBlendPlane);
  if (ApplyBlendCurve(&map->desc, blend->data, &sd, source->data, curve) != 1) {
    return Fail(error, kPrepareErrorNumbers);
  }
  // The factors go on after the curve, since the curve's result is what they scale. The step of 3
  // relies on the float RGB format that BuildDisplay gives the map.
  const size_t n = static_cast<size_t>(map->desc.Width) * map->desc.Height;
  auto* p = reinterpret_cast<float*>(blend->data);
  for (size_t i = 0; i < n; ++i, p += 3) {
    for (int k = 0; k < 3; ++k) p[k] *= display->colorFactors[k];
  }
  MarkFilled(blend, kBlendTag);
  return 1;
}

// The order matters: size, image and cleared planes come first, then the warp, the 3D positions
// and the blend, and the round-cave edge last because it multiplies the blend already there.
int BuildDisplay(int32_t* error, const Build& b, SLWExportDisplay* display,
                 const SLWCalibData& own) {
  const int32_t geometry = display->compound.MethDesc.tCorrGeom;
  const int32_t colour = display->compound.MethDesc.tCorrColor;
  // A display adjusted by hand keeps its grid too: its map is drawn from it.
  const bool manualGrid = geometry == kGeomWarpGrid && colour == kColourGridOnly;
  if ((!b.compoundMode || (own.MethDesc.fExtCalib & kExtCalibCompleteCompound) != 0 ||
       manualGrid) &&
      SLWWarpGrid::CopyFrom(&display->grids[0], &own.VCDef) != 1) {
    return Fail(error, kPrepareErrorGridCopy);
  }
  const bool cameraMap = colour == kColourCameraMap || colour == kColourCameraMapToo;
  // Colour kinds other than 0, 1 and 3 have no warp source. Without geometry they are accepted,
  // because the warp is then the identity.
  if (b.settings.geometry && !cameraMap && colour != kColourGridOnly) {
    return Fail(error, kPrepareErrorNumbers);
  }
  // With identity geometry the size comes from the display's resolution, otherwise from its own
  // map image, whose pixels the warp is copied from.
  const int32_t width = geometry == kGeomIdentity ? own.PrjInfo.rDimW : own.PrjBmp.desc.Width;
  const int32_t height = geometry == kGeomIdentity ? own.PrjInfo.rDimH : own.PrjBmp.desc.Height;
  if (width < 1 || height < 1) return Fail(error, kPrepareErrorNumbers);
  SLWImage* map = &display->images[kExportMapImage];
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "export map", width, height, LW_PF_FLOAT_RGB, b.settings.planes, 0,
                        0, 0) != 1 ||
      SLWImage::Create(map, &desc, 1) != 1 || SLWImage::PlaneCount(map) != b.settings.planes) {
    return Fail(error, kPrepareErrorImage);
  }
  // The mask is left out when the task asks for none, when it holds no mapping data, or when the
  // lowest bit of its kind is set.
  if ((b.task->fCommonParam & kExportNoMask) == 0 && HasMappingData(&own.PrjMask) != 0 &&
      (own.PrjMask._fKindOf & 1) == 0 &&
      !display->images[kExportMaskImage].CopyFrom(own.PrjMask.MaskBmp)) {
    return Fail(error, kPrepareErrorImage);
  }
  // Some planes may stay unwritten, such as the kept base or the 3D plane, and must then read as
  // cleared memory.
  for (int32_t i = 0; i < b.settings.planes; ++i) {
    SLWImageBuffer* plane = SLWImage::GetPlane(map, i);
    if (plane == nullptr) return Fail(error, kPrepareErrorImage);
    SLWImageBuffer::Clear(plane);
  }
  SLWImageBuffer* warp = SLWImage::GetPlane(map, kExportWarpPlane);
  int built = 0;
  if (!b.settings.geometry) {
    built = FillIdentityMap(warp->data, &map->desc, nullptr, 1.0f);
  } else if (colour == kColourGridOnly) {
    built = WarpFromGrid(error, own, geometry, map);
  } else {
    built = WarpFromCameraMap(error, b, own, geometry, map);
  }
  // Keeps a more exact code that a warp step has set and uses the image error when the step failed
  // without one.
  if (built != 1) return *error != kErrorNone ? 0 : Fail(error, kPrepareErrorImage);
  MarkFilled(warp, kWarpTag);

  const SLWImageBuffer* positions =
      FilledPlane(own.PrjBmp, cameraMap ? kOwn3DPlaneOfCameraMap : kOwn3DPlaneOfGrid);
  if (b.settings.planes == 4 && b.settings.use3D && positions != nullptr) {
    // With identity geometry the size above did not come from this image, so it is compared here.
    // CopyPlane ignores rows, and a different width would shift every line.
    if (own.PrjBmp.desc.Width != width || own.PrjBmp.desc.Height != height ||
        !IsFloat3(own.PrjBmp.desc)) {
      return Fail(error, kPrepareErrorNumbers);
    }
    SLWImageBuffer* plane = SLWImage::GetPlane(map, kExport3DPlane);
    CopyPlane(positions, plane);
    MarkFilled(plane, kExport3DPlaneTag);
  }
  // A single display has no compound entry to take a blend from, so its blend plane stays cleared
  // unless the round-cave step below fills it.
  if (b.settings.blend && b.compoundMode && BuildBlend(error, b, display, map) != 1) return 0;
  if (b.settings.geometry && colour == kColourGridOnly && geometry == kCorrGeomRoundCave) {
    return RoundCaveSoftEdge(error, own, map);
  }
  return 1;
}

// The records of the compound's displays, in list order.
int CollectDisplays(int32_t* error, const SLWCalibCompound& compound, const SLWCalibDataList* list,
                    std::vector<std::pair<SLWExportDisplay*, const SLWCalibData*>>* out,
                    SLWExportCalib* calib) {
  // The compound's kind selects which number ties records to it: the super compound's, the
  // compound's or the display's own. The super kind wins if both bits are set.
  const uint32_t kind = compound.MethDesc.fExtCalib;
  const bool super = (kind & kExtCalibSuperCompound) != 0;
  const bool displays = super || (kind & kExtCalibDisplayCompound) != 0;
  const int32_t number = super      ? compound.superCompoundID
                         : displays ? compound.compoundID
                                    : compound.PrjInfo.resID;
  if (number < 0) return Fail(error, kPrepareErrorNumbers);
  for (const SLWCalibData* r = list->head; r != nullptr; r = r->next) {
    // Compound records can carry the same numbers as their members, so they are skipped before the
    // comparison.
    if ((r->MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) != 0)
      continue;
    const bool member = super      ? r->superCompoundID == number
                        : displays ? r->compoundID == number
                                   : r->PrjInfo.resID == number;
    if (!member || r->PrjInfo.resID < 0) continue;
    auto* display = new (std::nothrow) SLWExportDisplay;
    if (display == nullptr) return Fail(error, kErrorNoMemory);
    // On success the calibration holds the display and the output list merely points to it. On
    // failure it was not taken over, so it is deleted here.
    if (AddExportDisplay(display, calib) != 1) {
      delete display;
      return Fail(error, kErrorNoMemory);
    }
    MakeCalibCompound(r, &display->compound);
    out->emplace_back(display, r);
    // A single display is exported once, from the first record that matches.
    if (!displays) break;
  }
  // A compound without any display of its own has nothing to export.
  if (out->empty()) return Fail(error, kWarpBlendErrorNothing);
  return 1;
}

}  // namespace

// Maps the format to the plane count and to the switches for 3D, geometry, kept base and blend.
// Formats 1, 2, 3 and 7 keep geometry even when the task asks for none, and they alone let the 3D
// option raise the planes from 2 to 4. Formats 10 and 18 use 3D regardless of that option.
SLWExportPrepareSettings ExportPrepareSettings(const SLWExportOpDef* task) {
  const bool noGeometry = (task->fCommonParam & kExportNoGeomCorr) != 0;
  const bool use3D = (task->fCommonParam & kExportUse3D) != 0;
  switch (task->tFormat) {
    case 1:
    case 2:
    case 3:
    case 7:
      return {use3D ? 4 : 2, use3D, true, false, true};
    case kFormatDisplacement:
      return {4, false, !noGeometry, true, false};
    case 10:
    case 18:
      return {4, true, !noGeometry, false, false};
    case 12:
      return {4, false, !noGeometry, false, false};
    case 14:
    case 15:
    case 16:
    case 21:
    case 22:
      return {2, false, !noGeometry, false, false};
    default:
      return {2, false, !noGeometry, false, true};
  }
}

int PrepareExportDisplays(int32_t* error, const SLWExportOpDef* task, SLWExportCalib* exportCalib,
                          const SLWCalibDataList* list) {
  int32_t ignored = 0;
  if (error == nullptr) error = &ignored;
  *error = kErrorNone;
  if (exportCalib == nullptr) return Fail(error, kPrepareErrorMissing);
  // Cleared before the remaining checks, so that a call failing on a missing list or task does not
  // leave the displays of an earlier one.
  exportCalib->displays.Clear();
  if (list == nullptr || task == nullptr) return Fail(error, kPrepareErrorMissing);
  // This format needs no display maps, so an empty list is its successful result.
  if (task->tFormat == kExportFormatNoDisplays) return 1;
  const SLWCalibCompound& compound = exportCalib->compound;
  Build b{task, ExportPrepareSettings(task),
          (compound.MethDesc.fExtCalib & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) != 0,
          nullptr, exportCalib};
  std::vector<std::pair<SLWExportDisplay*, const SLWCalibData*>> displays;
  int ok = CollectDisplays(error, compound, list, &displays, exportCalib);
  // A single display needs no compound record, and the lookup is skipped when collecting has
  // already failed.
  if (ok == 1 && b.compoundMode) {
    SLWCalibData* found = nullptr;
    FindCalibDataOfCompound(&compound, list->head, &found);
    b.compoundRecord = found;
  }
  for (size_t i = 0; ok == 1 && i < displays.size(); ++i) {
    ok = BuildDisplay(error, b, displays[i].first, *displays[i].second);
  }
  // All or nothing: displays already built are dropped with the failed one, and the code set by
  // the failing step is kept. The collected pointers must not be used after this.
  if (ok != 1) {
    exportCalib->displays.Clear();
    return 0;
  }
  *error = kErrorNone;
  return 1;
}

}  // namespace lw
