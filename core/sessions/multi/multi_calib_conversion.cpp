// The camera-space conversion a multi-projector run finds before its first display is measured:
// the map it builds when the camera was changed (the displays' earlier maps, measured with the
// earlier camera, are carried over into the new camera's image), or the conversion the devices
// file keeps for this camera and capture size.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/multi/camera_space_conversion.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kConvertByMap = lw::kCameraSpaceConvertByMapFile;
// The dialog stage while the session's set is loaded.
constexpr int32_t kStageLoadingSet = 20;

// A device's description as multibyte text that fits the conversion's 72-byte name fields; false
// for a device without a name or one that cannot be converted whole.
bool DeviceName(const lw::SLWDeviceInfo& device, std::string* name) {
  const std::u16string_view text(device.descStr,
                                 std::char_traits<char16_t>::length(device.descStr));
  std::string converted;
  if (text.empty() || !lwos::Utf16ToUtf8Strict(text, &converted) ||
      converted.size() >= sizeof(lw::SLWCameraSpaceConversion::szCameraName)) {
    return false;
  }
  *name = std::move(converted);
  return true;
}

// The map file is saved into the core's data folder under this name: a camera name holding a
// path separator must not lead it anywhere else.
std::string MapFileName(const std::string& camera, int32_t width, int32_t height) {
  std::string safe = camera;
  for (char& c : safe) {
    if (c == '/' || c == '\\') c = '_';
  }
  char name[sizeof(lw::SLWCameraSpaceConvertParam::szMapFile)] = {};
  const int written =
      std::snprintf(name, sizeof name, "CSC_%s_%ix%i.map", safe.c_str(), width, height);
  return written > 0 && written < static_cast<int>(sizeof name) ? std::string(name) : std::string();
}

template <size_t N>
void CopyText(char (&target)[N], const std::string& text) {
  std::snprintf(target, N, "%s", text.c_str());
}

const lw::SLWCalibData* StoredDisplayRecord(const lw::SLWCalibDataList& chain, int32_t displayId) {
  for (const lw::SLWCalibData* r = chain.head; r != nullptr; r = r->next) {
    const bool single =
        (r->MethDesc.fExtCalib & (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0;
    if (single && r->PrjInfo.resID == displayId) return r;
  }
  return nullptr;
}

}  // namespace

int CLWSA_MultiCalib::FindCameraSpaceConversion(const lw::SLWImageDesc& cameraImage, int* error) {
  const bool afterLoad = bSetLoadAnswered != 0;
  bSetLoadAnswered = 0;
  cameraSpace.Reset();
  vReferenceMaps.clear();
  const SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr) return StepFailure(error, lw::kErrNotFound);
  std::string camera;
  if (!DeviceName(node->cameraInfo, &camera)) {
    methDesc.tCamSpaceConvert = 0;
    return 1;
  }
  if (methDesc.tCamSpaceConvert != kConvertByMap) {
    // The conversion the devices file keeps for this camera at this size, with its map loaded.
    lw::SLWCameraSpaceConvertParam entry{};
    if (core != nullptr &&
        core->frontend.GetInputDeviceMode(camera.c_str(), cameraImage.Width, cameraImage.Height,
                                          &entry, timeout) == lw::kStatusDone) {
      CopyText(cameraSpace.szCameraName, camera);
      cameraSpace.entry = entry;
      if (cameraSpace.LoadMapImage(&core->frontend) != 1) cameraSpace.Reset();
    }
    return 1;
  }
  // Kind 1: the earlier camera is the one the display's stored record was measured with.
  auto* sets = dynamic_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  SLWDataSetHold hold;
  if (sets == nullptr || hold.Lock(sets, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  const lw::SLWCalibData* stored = StoredDisplayRecord(sets->calibs, node->display.resID);
  int matched = 0;
  std::string earlier;
  int32_t earlierWidth = 0;
  int32_t earlierHeight = 0;
  if (stored != nullptr && DeviceName(stored->CamInfo, &earlier)) {
    earlierWidth = stored->CamBmp.desc.Width;
    earlierHeight = stored->CamBmp.desc.Height;
    for (const SLWCalibTargetNode& target : vTargets) {
      SLWReferenceTarget reference;
      reference.displayId = target.display.resID;
      reference.cameraName = target.cameraInfo.descStr;
      vReferenceMaps.push_back(std::move(reference));
    }
    matched = MatchStoredDisplays(&sets->calibs, node->cameraInfo.descStr, stored->CamInfo.descStr,
                                  earlierWidth, earlierHeight, &vReferenceMaps);
  }
  hold.Unlock(false);
  // The names pointed into the selection, which a later step may rebuild.
  for (SLWReferenceTarget& reference : vReferenceMaps) reference.cameraName = nullptr;
  if (matched < 0) {
    vReferenceMaps.clear();
    return StepFailure(error, lw::kErrArrayGrowFailed);
  }
  if (matched == 0) {
    vReferenceMaps.clear();
    // The display's earlier record may be in the session's set: it is loaded once.
    if (!afterLoad && fileInfo.path[0] != '\0') {
      if (RequestSetLoad() != 0) return StepFailure(error, lw::kErrNotFound);
      if ((fRunFlags & kRunFrontend) != 0) PostStage(kStageLoadingSet);
      return 0;
    }
    return StepFailure(error, lw::kErrNotFound);
  }
  const std::string mapFile = MapFileName(camera, cameraImage.Width, cameraImage.Height);
  lw::SLWImageDesc cells;
  if (mapFile.empty() ||
      lw::SLWImageDesc::Set(&cells, nullptr, cameraImage.Width, cameraImage.Height,
                            lw::LW_PF_FLOAT_RGBA, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&cameraSpace.map, &cells, 1) != 1) {
    cameraSpace.Reset();
    vReferenceMaps.clear();
    return StepFailure(error, lw::kErrArrayGrowFailed);
  }
  CopyText(cameraSpace.szCameraName, camera);
  lw::SLWCameraSpaceConvertParam& entry = cameraSpace.entry;
  entry.tConvert = kConvertByMap;
  entry.width = cameraImage.Width;
  entry.height = cameraImage.Height;
  entry.widthDst = earlierWidth;
  entry.heightDst = earlierHeight;
  CopyText(entry.szDescDst, earlier);
  CopyText(entry.szMapFile, mapFile);
  return 1;
}

namespace {

constexpr uint32_t kExtMergePrevious = 0x100000;
constexpr int kErrNoMap = 21;
// The display's result: its camera-side map, display-side map (a validity plane second) and
// mask-side map.
constexpr int kResultCameraSide = 0;
constexpr int kResultDisplaySide = 1;
constexpr int kResultMaskSide = 3;
// A record's planes as the conversions read them: the map plane, the auxiliary (validity)
// plane, and the camera side's destination plane.
constexpr int32_t kRecordPlanes = 4;
constexpr int32_t kAuxiliaryPlane = 3;
const float kOverlapStart[4] = {0.3f, 0.1f, 0.1f, 1.0f};
const float kOverlapEnd[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kValid = 0.5f;

// A display's result lent to a calibration record while a conversion works on its maps: the
// result's planes move into the record's planes (no copy) and come back, converted, when the
// loan ends; the camera side then has the size the conversion gave it.
class LentResultMaps {
 public:
  LentResultMaps(lw::SLWDisplayCalibTemp* result, const lw::SLWMethDesc& method)
      : result_(result), record_(new (std::nothrow) lw::SLWCalibData) {
    if (record_ == nullptr) return;
    record_->MethDesc = method;
    lw::SLWImage& display = Display();
    lw::SLWImage& camera = Camera();
    lw::SLWImageDesc d = display.desc;
    lw::SLWImageDesc c = camera.desc;
    d.tDesired = c.tDesired = kRecordPlanes;
    if (lw::SLWImage::GetPlane(&display, 0) == nullptr ||
        lw::SLWImage::GetPlane(&camera, 0) == nullptr ||
        lw::SLWImage::Create(&record_->PrjBmp, &d, 1) != 1 ||
        lw::SLWImage::Create(&record_->CamBmp, &c, 1) != 1) {
      record_.reset();
      return;
    }
    std::swap(record_->PrjBmp.planes[0], display.planes[0]);
    hasValidity_ = lw::SLWImage::PlaneCount(&display) > 1;
    if (hasValidity_) std::swap(record_->PrjBmp.planes[kAuxiliaryPlane], display.planes[1]);
    std::swap(record_->CamBmp.planes[kAuxiliaryPlane], camera.planes[0]);
  }
  ~LentResultMaps() {
    if (record_ == nullptr) return;
    lw::SLWImage& display = Display();
    std::swap(record_->PrjBmp.planes[0], display.planes[0]);
    if (hasValidity_) std::swap(record_->PrjBmp.planes[kAuxiliaryPlane], display.planes[1]);
    lw::SLWImage& camera = Camera();
    lw::SLWImageDesc c = record_->CamBmp.desc;
    c.tDesired = 1;
    // The camera side in the size the conversion drew it (as it was when not converted).
    if (lw::SLWImage::Create(&camera, &c, 0) == 1) {
      std::swap(record_->CamBmp.planes[kAuxiliaryPlane], camera.planes[0]);
    } else {
      lw::SLWImage::Reset(&camera);
      result_->partBits &= ~lw::kCalibTempImage1;
    }
  }
  LentResultMaps(const LentResultMaps&) = delete;
  LentResultMaps& operator=(const LentResultMaps&) = delete;

  lw::SLWCalibData* Record() const { return record_.get(); }

 private:
  lw::SLWImage& Display() const { return result_->images[kResultDisplaySide]; }
  lw::SLWImage& Camera() const { return result_->images[kResultCameraSide]; }

  lw::SLWDisplayCalibTemp* result_;
  std::unique_ptr<lw::SLWCalibData> record_;
  bool hasValidity_ = false;
};

bool CoversAnyPixel(const lw::SLWImage& cameraSide) {
  if (lw::SLWImage::GetPlane(&cameraSide, 0) == nullptr || cameraSide.desc.ChnPerPx < 3) {
    return false;
  }
  const cv::Mat m = lw::PlaneMat(&cameraSide, 0);
  for (int32_t y = 0; y < m.rows; ++y) {
    const float* p = m.ptr<float>(y);
    for (int32_t x = 0; x < m.cols; ++x, p += cameraSide.desc.ChnPerPx) {
      if (p[2] > kValid) return true;
    }
  }
  return false;
}

}  // namespace

bool CLWSA_MultiCalib::StoredConversion() const {
  return methDesc.tCamSpaceConvert == kConvertByMap &&
         lw::SLWImage::GetPlane(&cameraSpace.map, 0) != nullptr;
}

bool CLWSA_MultiCalib::ComputedConversion() const {
  return methDesc.tCamSpaceConvert != kConvertByMap && IsUsableConversion(cameraSpace);
}

bool CLWSA_MultiCalib::MergesPreviousResult() const {
  const lw::SLWContentSpace3DConvert& convert = previousCalibration.compound.cntSpace3DConvert;
  return (methDesc.fExtCalib & kExtMergePrevious) != 0 && previousCalibration.Adopted() &&
         convert.cntSpaceW > 0 && convert.cntSpaceH > 0;
}

CLWAgent* CLWSA_MultiCalib::FirstDisplayAgent() const {
  for (const SLWDisplayAgentEntry& entry : vDisplays) {
    if (entry.agent != nullptr) return entry.agent;
  }
  return nullptr;
}

int CLWSA_MultiCalib::ConvertDisplayResult(SLWCalibTargetNode* node, int* error) {
  tResultSpace = ResultSpace::kMeasured;
  lw::SLWDisplayCalibTemp* result = node != nullptr ? node->result.get() : nullptr;
  if (result == nullptr) return StepFailure(error, kErrNoMap);
  const int useVertexBuffer = lw::GlobalModel3DOptions.bUseVertexBuffer != 0 ? 1 : 0;
  if (StoredConversion()) {
    // The conversion map learns where the earlier camera saw what this one sees now.
    const SLWReferenceTarget* reference = nullptr;
    for (const SLWReferenceTarget& r : vReferenceMaps) {
      if (r.displayId == node->display.resID && r.hasReference) reference = &r;
    }
    LentResultMaps lent(result, methDesc);
    if (lent.Record() == nullptr) return StepFailure(error, lw::kErrArrayGrowFailed);
    if (reference == nullptr ||
        AccumulateReferenceMap(&cameraSpace, &reference->referenceMap, lent.Record()) != 1) {
      return StepFailure(error, kErrNoMap);
    }
  } else if (ComputedConversion()) {
    // Half-converted maps would point into two spaces at once: a failure keeps none.
    LentResultMaps lent(result, methDesc);
    if (lent.Record() == nullptr) return StepFailure(error, lw::kErrArrayGrowFailed);
    if (ConvertThroughCameraSpaceMap(lent.Record(), FirstDisplayAgent(), &cameraSpace,
                                     useVertexBuffer) != 1) {
      return StepFailure(error, kErrNoMap);
    }
  }
  if (ComputedConversion()) {
    // A conversion that reaches none of the display leaves it nothing to blend.
    if (!CoversAnyPixel(result->images[kResultCameraSide])) return StepFailure(error, kErrNoMap);
    tResultSpace = ResultSpace::kConverted;
    // The dot grid goes with the maps into the destination space; one that cannot is dropped
    // (the homography then comes from the display-side map).
    lw::SLWImage& grid = result->images[kResultMaskSide];
    if ((result->partBits & lw::kCalibTempImage4) != 0 &&
        RemapGridTexture(&grid, &cameraSpace) != 1) {
      lw::SLWImage::Reset(&grid);
      result->partBits &= ~lw::kCalibTempImage4;
    }
  }
  if (!MergesPreviousResult()) return 1;
  int merged = 0;
  {
    LentResultMaps lent(result, methDesc);
    if (lent.Record() == nullptr) return StepFailure(error, lw::kErrArrayGrowFailed);
    merged =
        ConvertThroughContent3D(lent.Record(), FirstDisplayAgent(),
                                &previousCalibration.compound.cntSpace3DConvert, useVertexBuffer);
  }
  if (merged == 1) {
    // The merged maps are in the previous compound's space: the dot grid's is not.
    lw::SLWImage::Reset(&result->images[kResultMaskSide]);
    result->partBits &= ~lw::kCalibTempImage4;
    tResultSpace = ResultSpace::kMerged;
    return 1;
  }
  // The maps as measured, read again.
  tResultSpace = ResultSpace::kMeasured;
  node->result.reset();
  return KeepMeasuredResult(node, error) == 1 ? 1 : -1;
}

namespace {

// Plane `plane` of image becomes a copy of source, owned by the image; the plane it replaces
// is not freed (a data set's lent plane). false when the copy cannot be made or does not fit.
bool ReplacePlane(lw::SLWImage* image, int32_t plane, const lw::SLWImageBuffer* source) {
  if (source == nullptr || plane >= lw::SLWImage::PlaneCount(image) ||
      !lw::PlaneMatchesDesc(image->desc, source)) {
    return false;
  }
  auto* copy = new (std::nothrow) lw::SLWImageBuffer;
  if (copy == nullptr || lw::SLWImageBuffer::CopyFrom(copy, source) != 1) {
    lw::SLWImageBuffer::Delete(copy);
    return false;
  }
  image->planes[plane] = copy;
  return true;
}

}  // namespace

int CLWSA_MultiCalib::TakeRecordMaps(lw::SLWCalibData* record, int* error) {
  const SLWCalibTargetNode* node = CurrentTarget();
  if (tResultSpace == ResultSpace::kMeasured || node == nullptr || node->result == nullptr) {
    return 1;
  }
  const lw::SLWImage& display = node->result->images[kResultDisplaySide];
  const lw::SLWImage& camera = node->result->images[kResultCameraSide];
  // The display side keeps its size: the converted map and its validity plane.
  if (!ReplacePlane(&record->PrjBmp, 0, lw::SLWImage::GetPlane(&display, 0)) ||
      (lw::SLWImage::PlaneCount(&display) > 1 &&
       !ReplacePlane(&record->PrjBmp, kAuxiliaryPlane, lw::SLWImage::GetPlane(&display, 1)))) {
    return StepFailure(error, kErrStepNoMemory);
  }
  if (lw::SLWImage::GetPlane(&camera, 0) == nullptr) return StepFailure(error, kErrNoMap);
  if (camera.desc.Width == record->CamBmp.desc.Width &&
      camera.desc.Height == record->CamBmp.desc.Height) {
    // Drawn at the camera's size: the camera side's map plane alone is taken.
    if (!ReplacePlane(&record->CamBmp, kAuxiliaryPlane, lw::SLWImage::GetPlane(&camera, 0))) {
      return StepFailure(error, kErrStepNoMemory);
    }
    return 1;
  }
  // The camera side lives in the destination space now, at its size: a new image whose only
  // planes are the converted map and its overlap picture.
  lw::SLWImage converted;
  lw::SLWImageDesc desc = camera.desc;
  desc.tDesired = std::max(lw::SLWImage::PlaneCount(&record->CamBmp), kRecordPlanes);
  if (lw::SLWImage::Create(&converted, &desc, 1) != 1 ||
      lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&converted, kAuxiliaryPlane),
                                   lw::SLWImage::GetPlane(&camera, 0)) != 1) {
    return StepFailure(error, kErrStepNoMemory);
  }
  // The entries the lent planes leave are taken over one by one (none of them is freed).
  while (record->CamBmp.planes.count < desc.tDesired) {
    if (record->CamBmp.planes.PushBack(nullptr) != 1) return StepFailure(error, kErrStepNoMemory);
  }
  for (int32_t i = 0; i < desc.tDesired; ++i) {
    record->CamBmp.planes[i] = converted.planes[i];
    converted.planes[i] = nullptr;
  }
  record->CamBmp.desc = converted.desc;
  DrawCoveragePlane(record);
  return 1;
}

int CLWSA_MultiCalib::ReadExternalGrid(lw::SLWImageDesc* desc, lw::SLWImageBuffer** grid) {
  if (tResultSpace == ResultSpace::kMeasured) {
    return CLWCameraSessionAgent::ReadExternalGrid(desc, grid);
  }
  const SLWCalibTargetNode* node = CurrentTarget();
  const lw::SLWDisplayCalibTemp* result = node != nullptr ? node->result.get() : nullptr;
  if (result == nullptr || (result->partBits & lw::kCalibTempImage4) == 0) return 0;
  const lw::SLWImage& kept = result->images[kResultMaskSide];
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&kept, 0);
  if (plane == nullptr) return 0;
  *desc = kept.desc;
  *grid = plane;
  return 1;
}

int CLWSA_MultiCalib::FinishStoredConversion() {
  if (!StoredConversion() || core == nullptr) return 1;
  char folder[260] = {};
  int err = 0;
  if (core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) != 1) return 0;
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  int32_t saved = 0;
  const auto registration = [this](const lw::SLWCameraSpaceConvertParam& entry,
                                   const char* cameraName) {
    return core->frontend.SetCameraSpaceConvert(entry, cameraName, timeout) == 1;
  };
  return FinishCameraSpaceMap(&saved, &cameraSpace, FirstDisplayAgent(), path, registration);
}

int CLWSA_MultiCalib::ConvertedCameraView(lw::SLWImage* view) {
  const bool merged = MergesPreviousResult() &&
                      lw::IsValidImageDesc(&previousCalibration.compound.CamBmp.desc) == 1;
  if (!ComputedConversion() && !merged) return 0;
  const int32_t width = ComputedConversion() ? cameraSpace.entry.widthDst
                                             : previousCalibration.compound.CamBmp.desc.Width;
  const int32_t height = ComputedConversion() ? cameraSpace.entry.heightDst
                                              : previousCalibration.compound.CamBmp.desc.Height;
  lw::SLWImageList maps;
  maps.Init();
  for (const SLWCalibTargetNode& node : vTargets) {
    lw::SLWImage* map = node.result != nullptr ? &node.result->images[kResultCameraSide] : nullptr;
    if (map != nullptr && map->desc.Width == width && map->desc.Height == height &&
        lw::SLWImage::GetPlane(map, 0) != nullptr) {
      maps.PushBack(map);
    }
  }
  const bool painted =
      maps.count > 0 &&
      lw::CreateAnalysisImage(view, width, height, lw::LW_PF_FLOAT_RGB, 1, 1) == 1 &&
      lw::BuildOverlapCountImage(view, &maps, 0, kOverlapStart, kOverlapEnd, kValid) == 1;
  if (!painted) return 0;
  lw::MarkAnalysisPlaneFilled(view, 0);
  return 1;
}

}  // namespace LWRunTimeEnvironement
