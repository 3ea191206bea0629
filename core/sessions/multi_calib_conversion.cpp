// The camera-space conversion a multi-projector run finds before its first display is measured:
// the map it builds when the camera was changed (the displays' earlier maps, measured with the
// earlier camera, are carried over into the new camera's image), or the conversion the devices
// file keeps for this camera and capture size.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/agents/data_set_hold.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/error_numbers.h"
#include "core/sessions/multi_calib_session.h"
#include "core/steps/step_agent.h"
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

}  // namespace LWRunTimeEnvironement
