#include "core/export/writers/content_space_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/api/startup/frontend_object.h"
#include "core/export/writers/map_conversions.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/analysis/content_space_maps.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/calib_records.h"
#include "platform/os/utf_text.h"

namespace lw {
namespace {

constexpr int32_t kErrorNone = 0;
constexpr int32_t kGeomSecondMapping = 2;
constexpr int32_t kColourGridOnly = 3;
constexpr int32_t kPredictionPlane = 2;
constexpr int32_t kPositionsPlane = 3;
constexpr int32_t kOwnAuxPlane = 3;
constexpr int32_t kOwn3DPlane = 4;
constexpr int32_t kP2CTag = 1;
constexpr int32_t k3DTag = 4;
// The grid kind of a compound whose content comes through its camera-space image.
constexpr int32_t kGridCameraSpace = 5;
// The render feature of a compound drawn through its model.
constexpr uint32_t kRenderFeatureModel = 0x10;
// The export display's image that receives the content-space result: the definitions' backup
// image, which a conversion task does not use.
constexpr int32_t kContentSpaceImage = 0;
// The plane kinds of an image could not be set.
constexpr int32_t kConvertErrorPlaneKinds = 74;
// The coverage pictures go from this colour where no display covers a pixel to white.
constexpr float kNoCoverage[4] = {0.3f, 0.1f, 0.1f, 1.0f};
constexpr float kFullCoverage[4] = {1.0f, 1.0f, 1.0f, 1.0f};

bool IsCompoundKind(uint32_t flags) {
  return (flags & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) != 0;
}

bool MapGeometry(const SLWMethDesc& m) {
  return m.tCorrGeom == 1 || m.tCorrGeom == kGeomSecondMapping;
}

// The camera's pose for its image size as the content space's model pose. 1; 0 with error 75
// when the camera has none (or the core's devices cannot be read).
int TakeCameraPose(SLWExportConversionStep* step, int32_t* error) {
  const SLWCalibCompound& c = step->calib->compound;
  const std::string camera = lwos::Utf16ToUtf8(std::u16string_view(
      c.CamInfo.descStr, std::char_traits<char16_t>::length(c.CamInfo.descStr)));
  char name[72] = {};
  std::snprintf(name, sizeof name, "%s", camera.c_str());
  SLWInputDeviceParamList devices;
  int err = 0;
  SLWPoseRecord pose{};
  if (step->frontend == nullptr || step->contentSpace == nullptr ||
      step->frontend->CopyInputDeviceList(&devices, &err, step->timeout) != 1 ||
      devices.GetPoseRecord(name, c.CamBmp.Width, c.CamBmp.Height, &pose, &err) != 1) {
    *error = kConvertErrorNoCameraPose;
    return 0;
  }
  step->contentSpace->header.modelPose = pose;
  return 1;
}

// Plane `to` of image takes plane `from` of source (same layout); false when it cannot.
bool CopyPlane(SLWImage* image, int32_t to, const SLWImage& source, int32_t from) {
  SLWImageBuffer* target = SLWImage::GetPlane(image, to);
  const SLWImageBuffer* plane = SLWImage::GetPlane(&source, from);
  if (target == nullptr || plane == nullptr || target->size != plane->size ||
      SLWImageBuffer::CopyFrom(target, plane) != 1) {
    return false;
  }
  target->state = 1;
  return true;
}

bool IsFilledPlane(const SLWImage& image, int32_t index) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, index);
  return plane != nullptr && SLWImageBuffer::IsFilled(plane) != 0;
}

}  // namespace

int TranslateCameraContentSpace(SLWExportConversionStep* step, int32_t* error) {
  if (ApplyCameraContentSpace(step->displayAgent, step->contentSpace) != 1) {
    *error = kConvertErrorContentSpace;
    return -1;
  }
  *error = kErrorNone;
  return 1;
}

int InitCameraSpaceConversion(SLWExportConversionStep* step, int32_t* error) {
  if (TakeCameraPose(step, error) != 1) return 0;
  return TranslateCameraContentSpace(step, error);
}

int StoreCameraSpaceMaps(SLWExportConversionStep* step, int32_t* error) {
  step->stored = 0;
  const SLWCalibCompound& c = step->calib->compound;
  if (!IsCompoundKind(c.MethDesc.fExtCalib) || !MapGeometry(c.MethDesc)) {
    *error = kConvertErrorNothing;
    return 1;
  }
  const SLWContentSpace* space = step->contentSpace;
  const int32_t w = c.CamBmp.Width, h = c.CamBmp.Height;
  if (space == nullptr || !HasPlaneOfLayout(&space->renderMap, 1, w, h, LW_PF_FLOAT_RGBA) ||
      space->coverageMask.desc.Width != w || space->coverageMask.desc.Height != h) {
    *error = kConvertErrorParameters;
    return -1;
  }
  SLWCalibData* record = CompoundRecord(step, error);
  if (record == nullptr) return -1;
  SLWContentSpace3DConvert& convert = record->cntSpace3DConvert;
  SLWContentSpace3DConvert::Clear(&convert);
  convert.cntSpaceW = space->header.width;
  convert.cntSpaceH = space->header.height;
  if (CreateAnalysisImage(&convert.CamBm, w, h, LW_PF_FLOAT_RGBA, 2, 1) != 1) {
    *error = kConvertErrorImage;
    return -1;
  }
  if (!CopyPlane(&convert.CamBm, 0, space->renderMap, 0) ||
      !CopyPlane(&convert.CamBm, 1, space->renderMap, 1)) {
    *error = kConvertErrorNoCameraPose;
    return -1;
  }
  if (ResetToRegularGrid(&record->VCDef, record->VCDef.viewRatio) != 1) {
    *error = kConvertErrorGrid;
    return -1;
  }
  record->VCDef.tPtTopo = kGridCameraSpace;
  record->MethDesc.fDefRenderFeature &= ~kRenderFeatureModel;
  record->timeStamp = step->stamp;
  ++step->stored;
  *error = kErrorNone;
  return 1;
}

int InitContentSpaceConversion(SLWExportConversionStep* step, int32_t* error) {
  if (TakeCameraPose(step, error) != 1) return 0;
  const SLWContentSpaceHeader& h = step->contentSpace->header;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    if (CreateAnalysisImage(&d->images[kContentSpaceImage], h.width, h.height, LW_PF_FLOAT_RGB, 1,
                            1) != 1) {
      *error = kConvertErrorImage;
      return -1;
    }
  }
  *error = kErrorNone;
  return 1;
}

int ApplyCustomContentSpace(SLWExportConversionStep* step, int32_t* error) {
  SLWImage* map = ExportMapOf(step->display);
  if (map == nullptr || FilledWarpPlane(*map) == nullptr) {
    *error = kConvertErrorNothing;
    return 1;
  }
  const int32_t mode =
      IsFilledPlane(*map, kPredictionPlane) ? kPredictionPlane : kContentSpaceNoSecondPlane;
  const int32_t extra = SLWImage::PlaneCount(map) > kPositionsPlane ? kPositionsPlane : -1;
  // The display's positions span the whole camera image the space's model is seen in.
  if (ConvertToContentSpace(map, step->contentSpace, mode, extra, nullptr, step->displayAgent,
                            &step->display->images[kContentSpaceImage]) != 1) {
    *error = kConvertErrorContentSpace;
    return -1;
  }
  *error = kErrorNone;
  return 1;
}

namespace {

// The model positions of the export map's fourth plane as the record's 3D plane.
bool Store3DPlane(SLWCalibData* record, const SLWImage& map) {
  if (SLWImage::PlaneCount(&map) <= kPositionsPlane || !IsFilledPlane(map, kPositionsPlane)) {
    return true;
  }
  const int32_t c = record->MethDesc.tCorrColor;
  int32_t target = -1;
  if (c == 0 || c == 1) {
    target = kOwn3DPlane;
    if (SLWImage::PlaneCount(&record->PrjBmp) <= kOwn3DPlane &&
        SLWImage::SetPlaneCount(&record->PrjBmp, kOwn3DPlane + 1) != 1) {
      return false;
    }
    record->PrjBmp.desc.tDesired = std::max(record->PrjBmp.desc.tDesired, kOwn3DPlane + 1);
  } else if (c == kColourGridOnly && SLWImage::PlaneCount(&record->PrjBmp) > 1) {
    target = 1;
  }
  if (target < 0) return true;
  if (!CopyPlane(&record->PrjBmp, target, map, kPositionsPlane)) return false;
  SLWImage::GetPlane(&record->PrjBmp, target)->userWord = k3DTag;
  return true;
}

// A second mapping keeps its base: the converted prediction when there is one, else a
// homography fitted to the converted map.
void RebaseSecondMapping(SLWCalibData* record, SLWExportDisplay* display) {
  SLWImage* map = ExportMapOf(display);
  const int32_t c = record->MethDesc.tCorrColor;
  SLWImageBuffer* aux = (c == 0 || c == 1) && SLWImage::PlaneCount(&record->PrjBmp) > kOwnAuxPlane
                            ? SLWImage::GetPlane(&record->PrjBmp, kOwnAuxPlane)
                            : nullptr;
  if (aux != nullptr && IsFilledPlane(*map, kPredictionPlane)) {
    // The record's homography follows the converted map even where the base is what the
    // field is read against; one that no longer fits is dropped.
    SLWHomography fitted = record->LoD0Plane;
    record->LoD0Plane = FitMapHomography(*map, &fitted) ? fitted : SLWHomography{};
    if (CopyPlane(&record->PrjBmp, kOwnAuxPlane, *map, kPredictionPlane) &&
        ComputeDisplacementField(map, kPredictionPlane) == 1) {
      aux->userWord = 2;
      return;
    }
  }
  if (aux != nullptr) SLWImageBuffer::Clear(aux);
  RefitHomography(record, display, kPredictionPlane);
}

// The auxiliary plane of a record's second image: plane 3 for colour kinds 0 and 1 when it has
// more than three planes, plane 1 for kind 2 with flag bit 0; -1 none.
int32_t SecondAuxPlaneOf(const SLWCalibData& record) {
  const int32_t c = record.MethDesc.tCorrColor;
  const int32_t planes = SLWImage::PlaneCount(&record.CamBmp);
  if ((c == 0 || c == 1) && planes > kOwnAuxPlane) return kOwnAuxPlane;
  if (c == 2 && (record.MethDesc.fExtCorrColor & 0x1u) != 0 && planes > 1) return 1;
  return -1;
}

// The display's content-space image (per content pixel the display position) as the auxiliary
// plane of the record's second image, made anew at the content space's size w x h, with the
// display's own coverage in its plane 1; the display's grid becomes the content space's plain
// grid. 1 kept, 0 nothing to keep, -1 failed with error.
int KeepContentSpaceImage(SLWCalibData* record, SLWExportDisplay* display, int32_t w, int32_t h,
                          float mapAspect, int32_t* error) {
  const SLWImage& content = display->images[kContentSpaceImage];
  const int32_t aux = SecondAuxPlaneOf(*record);
  if (aux < 0 || !IsFilledPlane(content, 0)) return 0;
  if (content.desc.Width != w || content.desc.Height != h) {
    *error = kConvertErrorParameters;
    return -1;
  }
  const int32_t planes = SLWImage::PlaneCount(&record->CamBmp);
  if (CreateAnalysisImage(&record->CamBmp, w, h, LW_PF_FLOAT_RGB, planes, 1) != 1) {
    *error = kConvertErrorImage;
    return -1;
  }
  if (!CopyPlane(&record->CamBmp, aux, content, 0)) {
    *error = kConvertErrorPlaneKinds;
    return -1;
  }
  if (ResetToRegularGrid(&record->VCDef, static_cast<float>(w) / static_cast<float>(h)) != 1) {
    *error = kConvertErrorGrid;
    return -1;
  }
  record->VCDef.prjRatio = mapAspect;
  const int32_t c = record->MethDesc.tCorrColor;
  if ((c == 0 || c == 1) && planes > 1) {
    SLWImageList own;
    SLWImage* image = const_cast<SLWImage*>(&content);
    if (own.PushBack(image) == 1) {
      BuildOverlapCountImage(&record->CamBmp, &own, 1, kNoCoverage, kFullCoverage,
                             kValidityThreshold);
    }
  }
  return 1;
}

}  // namespace

int StoreContentSpaceMaps(SLWExportConversionStep* step, int32_t* error) {
  if (NothingToWriteBack(step, error)) return 1;
  SLWCalibData* compound = CompoundRecord(step, error);
  if (compound == nullptr) return -1;
  const SLWImageDesc& size = step->calib->displays.head->images[kContentSpaceImage].desc;
  const int32_t w = size.Width, h = size.Height;
  if (w < 1 || h < 1) {
    *error = kConvertErrorParameters;
    return -1;
  }
  // The bounds are widened to the content space's pixel grid rather than the camera's.
  SLWCalibData grid;
  grid.CamBmp.desc.Width = w;
  grid.CamBmp.desc.Height = h;
  float aspect = 0.0f;
  bool mixed = false;
  SLWImageList contentImages;
  for (SLWExportDisplay* d = step->calib->displays.head; d != nullptr; d = d->next) {
    SLWCalibData* record = DisplayRecord(step, *d);
    if (record == nullptr) continue;
    SLWImage* map = ExportMapOf(d);
    if (!Store3DPlane(record, *map)) {
      *error = kConvertErrorImage;
      return -1;
    }
    const int32_t p2c = P2CPlaneOf(*record);
    if (p2c < 0 || FilledWarpPlane(*map) == nullptr) continue;
    StoreValidBounds(record, *map, &grid);
    const float own = record->PrjBmp.desc.Height > 0
                          ? static_cast<float>(record->PrjBmp.desc.Width) /
                                static_cast<float>(record->PrjBmp.desc.Height)
                          : 0.0f;
    if (step->stored == 0) {
      aspect = own;
    } else if (std::fabs(own - aspect) > 1e-7f) {
      mixed = true;
    }
    if (record->MethDesc.tCorrGeom == kGeomSecondMapping) RebaseSecondMapping(record, d);
    if (!CopyIntoRecord(record, p2c, FilledWarpPlane(*map))) {
      *error = kConvertErrorImage;
      return -1;
    }
    SLWImage::GetPlane(&record->PrjBmp, p2c)->userWord = kP2CTag;
    ++step->stored;
    const int kept = KeepContentSpaceImage(record, d, w, h, own, error);
    if (kept < 0) return -1;
    if (kept == 1 && contentImages.PushBack(&d->images[kContentSpaceImage]) != 1) {
      *error = kConvertErrorImage;
      return -1;
    }
    record->timeStamp = step->stamp;
  }
  if (step->stored > 0 && IsCompoundKind(compound->MethDesc.fExtCalib)) {
    // The compound's second image shows how many displays cover each content pixel.
    if (CreateAnalysisImage(&compound->CamBmp, w, h, LW_PF_FLOAT_RGB, 1, 1) != 1) {
      *error = kConvertErrorImage;
      return -1;
    }
    if (ResetToRegularGrid(&compound->VCDef, static_cast<float>(w) / static_cast<float>(h)) != 1) {
      *error = kConvertErrorGrid;
      return -1;
    }
    if (!mixed) compound->VCDef.prjRatio = aspect;
    BuildOverlapCountImage(&compound->CamBmp, &contentImages, 0, kNoCoverage, kFullCoverage,
                           kValidityThreshold);
    compound->timeStamp = step->stamp;
  }
  *error = kErrorNone;
  return 1;
}

}  // namespace lw
