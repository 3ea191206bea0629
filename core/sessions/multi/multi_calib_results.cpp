// The results of the multi-projector calibration in the session: each display's measured maps
// stored as its calibration record (and kept for the compound), after the last display the
// post-processed compound over them, blending stored displays, copying the results into the
// other sets of the same displays, and the stored compound a run continues from. What each
// result is belongs to its own file (compound_postprocess, compound_blend, multi_display_result,
// continue_calibration); these members hand the session's state to them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/sessions/compound/compound_blend.h"
#include "core/sessions/compound/compound_pose_pass.h"
#include "core/sessions/compound/compound_postprocess.h"
#include "core/sessions/multi/continue_calibration.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/multi/multi_display_result.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kRenderKindCalibration = 55;
// The creation time (a file time) by which a process-interface task names a stored compound,
// after the warp/blend file name and the flag word of its block.
constexpr uint32_t kTaskTimeAt = 264;
// The topology of a grid of a display's four corners.
constexpr int32_t kCornerGridTopology = 4;
constexpr int32_t kInvalidCamera = 0x7FFFFFFF;
constexpr int kErrNotBuilt = 53;
constexpr int kErrNoMap = 21;
constexpr int32_t kStageNone = 0;
constexpr int32_t kStageBlending = 13;
// The method asks for the displays' poses: the compound's weights come from them.
constexpr uint32_t kExtCalibPoses = 0x10000;
// The measured maps the compound reads: plane 0 of the projector map (per projector pixel the
// camera position it lights), plane 3 of the camera map (per camera pixel the projector
// position it sees).
constexpr int32_t kProjectorPlane = 0;
constexpr int32_t kCameraPlane = 3;
// In the stencil form the geometry leaves, as the fourth projector-map plane, which projector
// pixels it found valid.
constexpr int32_t kValidityPlane = 3;
// The result's images, as the post-process reads them.
constexpr int kResultCameraSide = 0;
constexpr int kResultScaled = 2;
constexpr int kResultDisplaySide = 1;

void NameAfter(const lw::SLWDeviceInfo& display, char16_t (&name)[260]) {
  const char16_t* label = display.descStr[0] != 0 ? display.descStr : display.uidStr;
  std::fill(std::begin(name), std::end(name), u'\0');
  std::copy(label, label + std::min<size_t>(std::size(display.descStr), std::size(name) - 1), name);
}

// The blending options (ProcessOptions/MultiPrjCalibration and CalibSetHandling).
SLWBlendSettings BlendSettingsFromOptions(const lw::SLWMethDesc& method) {
  const lw::SLWMultiPrjCalibOptions& multi = lw::GlobalMultiPrjCalibOptions;
  SLWBlendSettings settings;
  settings.bFullfilledBlending = lw::GlobalCalibSetHandlingOptions.bFullfilledBlending;
  settings.edgeBlendLinearisationFactor = method.fEdgeBlendLinearize;
  settings.bOutputHighlightCompensation = multi.bOutputHighlightCompensation;
  settings.outputHighlightCompensationFactor = multi.outputHighlightCompensationFactor;
  settings.bFixOutputChroma = multi.bFixOutputChroma;
  return settings;
}

// The camera pixels a display covers (every kPointStep-th of its camera-side map, whose third
// value marks coverage), in camera pixels: the points the content area takes its corners from.
constexpr int32_t kPointStep = 4;
int CoveredPoints(const lw::SLWImage& cameraMap, lw::SLWGridEntryArray* points) {
  points->Init();
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&cameraMap, 0);
  if (plane == nullptr || cameraMap.desc.ChnPerPx < 3) return 0;
  const int32_t channels = cameraMap.desc.ChnPerPx;
  for (int32_t y = 0; y < cameraMap.desc.Height; y += kPointStep) {
    const auto* row = reinterpret_cast<const float*>(plane->data + static_cast<size_t>(y) *
                                                                       cameraMap.desc.BytPerLn);
    for (int32_t x = 0; x < cameraMap.desc.Width; x += kPointStep) {
      if (!(row[x * channels + 2] >= 0.5f)) continue;
      lw::SLWGridEntry* e = points->AddNew();
      if (e == nullptr) return -1;
      lw::InitGridEntry(e);
      e->Position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    }
  }
  return 1;
}

// The displays' stored records marked as members of the compound, under the caller's exclusive
// hold of the store.
void MarkCompoundMembers(CLWAgent* agent, CLWDataSet* store,
                         const std::vector<SLWCalibTargetNode>& targets,
                         const lw::SLWCalibData& compound) {
  for (const SLWCalibTargetNode& node : targets) {
    lw::SLWCalibData* member = FindDisplayRecord(agent, store, node.display.resID);
    if (member == nullptr) continue;
    member->MethDesc.fExtCalib |= lw::kExtCalibCompoundMember;
    member->compoundID = compound.compoundID;
    member->timeStamp = compound.timeStamp;
  }
}

}  // namespace

int CLWSA_MultiCalib::KeepMeasuredResult(SLWCalibTargetNode* node, int* error) {
  auto result = std::make_shared<lw::SLWDisplayCalibTemp>();
  result->devices[0] = node->display;
  result->devices[1] = node->cameraInfo;
  result->devices[2] = node->secondInput;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  linkOwnDs->bNotifyOnUnlock = 0;
  if (CopyMeasuredPlane(kCameraMapSlot, kCameraPlane, &result->images[kResultCameraSide]) != 1 ||
      CopyMeasuredPlane(kProjectorMapSlot, kProjectorPlane, &result->images[kResultDisplaySide]) !=
          1) {
    return StepFailure(error, kErrNoMap);
  }
  result->partBits = lw::kCalibTempImage1 | lw::kCalibTempImage2 | lw::kCalibTempValues;
  if (StencilForm() && AddValidityPlane(&result->images[kResultDisplaySide]) < 0) {
    return StepFailure(error, kErrStepNoMemory);
  }
  KeepScaledFormMaps(result.get());
  // The brightness the measurement ran at, and its kept copy: the display's brightness factor.
  lw::SLWAutoBrightParam bright;
  static_assert(sizeof bright == sizeof result->colors[0]);
  if (linkOwnDs->Read(kChannelAutoBrightParam, &bright) == 1) {
    std::memcpy(result->colors[0], &bright, sizeof bright);
    std::memcpy(result->colors[1], &bright, sizeof bright);
    result->partBits |= lw::kCalibTempColor1 | lw::kCalibTempColor2;
  }
  // A second grid the geometry found over the display's four corners goes with the result.
  if (linkOwnDs->Read(kChannelSecondWarpGrid, &result->grid) == 1 &&
      result->grid.points.count > 3 && result->grid.tPtTopo == kCornerGridTopology) {
    result->partBits |= lw::kCalibTempGrid;
  } else {
    lw::SLWWarpGrid::Clear(&result->grid);
  }
  result->values[0] = result->values[1] = lw::GetTimeStamp100ns();
  node->result = std::move(result);
  return 1;
}

bool CLWSA_MultiCalib::StencilForm() const {
  return ScaledForm() && geomParam.bWithLNSHyp != 0;
}

int CLWSA_MultiCalib::AddValidityPlane(lw::SLWImage* displaySide) {
  lw::SLWImage validity;
  if (CopyMeasuredPlane(kProjectorMapSlot, kValidityPlane, &validity, true) != 1) return 0;
  if (lw::SLWImage::SetPlaneCount(displaySide, 2) != 1 ||
      lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(displaySide, 1),
                                   lw::SLWImage::GetPlane(&validity, 0)) != 1) {
    return -1;
  }
  displaySide->desc.tDesired = 2;
  return 1;
}

int CLWSA_MultiCalib::AssembleDisplayResult(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr) return StepFailure(error, lw::kErrBadRequest);
  if (core == nullptr) return StepFailure(error, lw::kErrDataSetBusy);
  if (compoundId < 0 && core->frontend.NewEntityId(&compoundId, timeout) != 1) {
    return StepFailure(error, kErrNotBuilt);
  }
  // The maps as measured: storing the record turns its projector map into the output's form.
  node->result.reset();
  if (KeepMeasuredResult(node, error) != 1 || ConvertDisplayResult(node, error) != 1) return -1;
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return StepFailure(error, kErrStepNoMemory);
  record->PrjInfo = node->display;
  record->CamInfo = node->cameraInfo;
  if (node->cameraInfo.resID < 0 || node->cameraInfo.resID >= kFirstInvalidCamera) {
    record->CamInfo.resID = kInvalidCamera;
  }
  record->MethDesc = methDesc;
  record->MethDesc.tCamSpaceConvert = 0;
  record->compoundID = compoundId;
  // One record per display: calibrating the display again replaces it.
  NameAfter(node->display, record->name);
  record->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&record->tmCreated);
  node->tmCreated = record->tmCreated;
  lw::SLWCorrectionRenderParam render;
  render.fFeatures = kRenderKindCalibration;
  render.fFeaturesAvail = methDesc.fDefRenderFeature;
  render.iWord2 = 1;
  render.iWords[1] = methDesc.bKeepCntRatio;
  ShowProgressPicture(iDisplay, SmoothingForm() ? 2 : 1, "postprocess data");
  // A mask drawn for the display outlives its new calibration.
  lw::SLWMask::Clear(&keptMask);
  KeepDisplayMask(node->display.resID, &keptMask);
  const int stored = StoreMeasuredRecord(record.get(), &render, &node->iStoredIndex, error);
  lw::SLWMask::Clear(&keptMask);
  if (stored == 1 && lw::GlobalMultiPrjCalibOptions.bCacheIntermediateData != 0) {
    // Nothing is lost when the file cannot be written: the maps then stay in memory.
    CacheDisplayResult(node->result.get(), CachePrefix(), iDisplay);
  }
  ShowBlack(-1);
  return stored == 1 ? 0 : -1;
}

int CLWSA_MultiCalib::KeepCameraView(int32_t width, int32_t height, lw::SLWImage* view) {
  lw::SLWImage frame;
  {
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) return 0;
    SLWLinkHold hold;
    hold.Adopt(linkOwnDs);
    linkOwnDs->bNotifyOnUnlock = 0;
    if (CopyMeasuredPlane(kSlotCameraFrame, 0, &frame) != 1) return 0;
  }
  if (frame.desc.Width != width || frame.desc.Height != height ||
      frame.desc.tImage != lw::LW_PF_FLOAT_RGB || lw::SLWImage::IsValid(&frame) != 1) {
    return 0;
  }
  // Kept as 8-bit colour, as the grey view it stands in for.
  if (lw::CreateAnalysisImage(view, width, height, lw::LW_PF_BGR24, 1, 0) != 1) return 0;
  lw::PlaneMat(&frame, 0).convertTo(lw::PlaneMat(view, 0), CV_8UC3, 255.0);
  lw::MarkAnalysisPlaneFilled(view, 0);
  return 1;
}

void CLWSA_MultiCalib::KeepDisplayMask(int32_t displayId, lw::SLWMask* kept) {
  SLWDataSetHold store;
  if (dsManageAbsResource == nullptr ||
      store.Lock(dsManageAbsResource, false, this, timeout) != 1) {
    return;
  }
  const lw::SLWCalibData* earlier = FindDisplayRecord(this, dsManageAbsResource, displayId);
  if (earlier != nullptr && MaskHasData(earlier->PrjMask)) {
    lw::SLWMask::CopyFrom(kept, &earlier->PrjMask);
  }
}

int CLWSA_MultiCalib::CompleteStoredRecord(int32_t index, int* error) {
  // The session's data set is held by the store's caller.
  lw::SLWThresholdCtrl threshold;
  const bool thresholdRead = linkOwnDs->Read(kChannelThresholdCtrl, &threshold) == 1;
  SLWDisplayRecordParts parts;
  parts.threshold = thresholdRead ? &threshold : nullptr;
  parts.method = &methDesc;
  parts.capture = &camera.info;
  parts.keptMask = &keptMask;
  lw::SLWMaskLayerList* stencils = nullptr;
  const SLWCalibTargetNode* node = CurrentTarget();
  if (node != nullptr && linkOwnDs->Read(kChannelCorrectionEntriesAddress, &stencils) == 1) {
    const lw::SLWMaskLayer* stencil = DisplayStencil(stencils, node->display.resID);
    if (stencil != nullptr) parts.stencilMask = &stencil->mask;
  }
  // A calibration for another core travels with its camera image whole.
  if (tOrigin != kOriginRemote) {
    parts.reducedCalibSet =
        static_cast<uint32_t>(lw::GlobalCalibSetHandlingOptions.fReducedCalibSet) & 3u;
    parts.minWidth = lw::GlobalRuntimeOptions.dataDistribution.minImageWidth;
    parts.minHeight = lw::GlobalRuntimeOptions.dataDistribution.minImageHeight;
  }
  SLWCalibEntryAccess entry;
  entry.index = index;
  if (dsManageAbsResource->ReadLocked(this, kChannelCalibEntryAddress, &entry) != 1 ||
      entry.pRecord == nullptr) {
    return StepFailure(error, lw::kErrNotFound);
  }
  return AddDisplayRecordParts(entry.pRecord, parts) == 1 ? 1
                                                          : StepFailure(error, kErrStepNoMemory);
}

const char* CLWSA_MultiCalib::CachePrefix() {
  if (cachePrefix[0] == '\0' && core != nullptr) {
    char temp[260] = {};
    int err = 0;
    // Without a temporary folder nothing is cached (never beside the program).
    if (core->frontend.GetTempFolder(temp, &err, timeout) == 1 && temp[0] != '\0') {
      char prefix[sizeof temp + 16] = {};
      std::snprintf(prefix, sizeof prefix, "%sDC_%u_", temp, lwos::GetTickCount());
      if (std::strlen(prefix) < sizeof cachePrefix) {
        std::memcpy(cachePrefix, prefix, sizeof cachePrefix);
      }
    }
  }
  return cachePrefix;
}

int CLWSA_MultiCalib::PostProcess(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  if (vTargets.empty()) return StepFailure(error, 5);
  if (core == nullptr || dsManageAbsResource == nullptr) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  if (compoundId < 0 && core->frontend.NewEntityId(&compoundId, timeout) != 1) {
    return StepFailure(error, kErrNotBuilt);
  }
  SLWPostProcessRequest request;
  request.method = methDesc;
  request.camera = vTargets[0].cameraInfo;
  if (request.camera.resID < 0 || request.camera.resID >= kFirstInvalidCamera) {
    request.camera.resID = kInvalidCamera;
  }
  request.previous = previousCalibration.Adopted() ? &previousCalibration.compound : nullptr;
  request.reusePowerValues =
      request.previous != nullptr && lw::GlobalMultiPrjCalibOptions.bReusePrjPowerValues != 0;
  request.compoundID = compoundId;
  request.storedConversion = StoredConversion();
  request.settings = BlendSettingsFromOptions(methDesc);
  request.content.interpolation = iInterpolation;
  request.content.defCntRatio = methDesc.defCntRatio;
  request.content.bOrthogonalCnt = methDesc.bOrthogonalCnt;
  request.scaledMeasurement = bScaledMeasurement != 0;
  std::vector<SLWMeasuredDisplay> displays;
  std::vector<std::unique_ptr<lw::SLWGridEntryArray>> points;
  for (const SLWCalibTargetNode& node : vTargets) {
    lw::SLWDisplayCalibTemp* result = node.result.get();
    // A display whose maps went to its cache file reads them back.
    if (result == nullptr || ReloadDisplayResult(result) != 1) return StepFailure(error, kErrNoMap);
    displays.push_back({result, nullptr});
    // A scaled measurement's kept map stands for the camera side, in the scaled image's size.
    const bool scaled =
        request.scaledMeasurement && (result->partBits & lw::kCalibTempImage3) != 0;
    const lw::SLWImage& cameraMap = result->images[scaled ? kResultScaled : kResultCameraSide];
    request.cameraWidth = cameraMap.desc.Width;
    request.cameraHeight = cameraMap.desc.Height;
    SLWContentSource source;
    points.push_back(std::make_unique<lw::SLWGridEntryArray>());
    if (CoveredPoints(cameraMap, points.back().get()) < 0) {
      return StepFailure(error, kErrStepNoMemory);
    }
    source.flags = kNodeCameraMap | kNodeMappingPoints | kNodePictureSize;
    source.points = points.back().get();
    source.pictureWidth = node.display.rDimW;
    source.pictureHeight = node.display.rDimH;
    source.cameraMap = &cameraMap;
    source.displayId = node.display.resID;
    source.cameraId = node.cameraInfo.resID;
    request.contentSources.push_back(source);
  }
  // The compound's camera view: what the camera saw of the lit displays, when it has the
  // measured maps' size.
  lw::SLWImage view;
  if (ConvertedCameraView(&view) == 1 ||
      KeepCameraView(request.cameraWidth, request.cameraHeight, &view) == 1) {
    request.cameraImage = &view;
  }
  // Pose mode needs the camera's pose for its image; without one the run blends as usual.
  SLWPosePassRequest poses;
  const bool poseMode =
      (methDesc.fExtCalib & kExtCalibPoses) != 0 &&
      CameraPoseForImage(&core->frontend, camera.info.extParamSetName, request.camera,
                         request.cameraWidth, request.cameraHeight, &poses.camera, timeout) == 1;
  // Maps left in the new camera's space for a conversion still being built blend as one.
  request.uniformWeights = poseMode || request.storedConversion;
  if (!poseMode && vTargets.size() > 1) {
    ShowProgressPicture(-1, static_cast<int32_t>(vTargets.size()), "calculating blending");
    request.progress = &progressStates;
  }
  int32_t index = -1;
  const int stored =
      StoreMeasuredCompound(this, dsManageAbsResource, timeout, displays, request, &index, error);
  ShowBlack(-1);
  if (stored != 1) return -1;
  SLWDataSetHold store;
  if (store.Lock(dsManageAbsResource, true, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  SLWCalibEntryAccess entry;
  entry.index = index;
  if (dsManageAbsResource->ReadLocked(this, kChannelCalibEntryAddress, &entry) == 1 &&
      entry.pRecord != nullptr) {
    std::copy(std::begin(fileInfo.name), std::end(fileInfo.name), entry.pRecord->name);
    MarkCompoundMembers(this, dsManageAbsResource, vTargets, *entry.pRecord);
  }
  if (poseMode && RunCompoundPosePass(&poses, error) != 1) {
    store.Unlock(false);
    return -1;
  }
  store.Unlock(true);
  // A conversion map the camera could not be given is not lost with the run's compound: the
  // next run with this camera builds it again.
  FinishStoredConversion();
  if (poseMode || request.storedConversion) {
    // The new poses and intrinsics, and the camera's conversion, outlive the run in the
    // devices file.
    int err = 0;
    core->frontend.WriteDevicesFile(&err, timeout);
  }
  cameraSpace.Reset();
  vReferenceMaps.clear();
  // The maps are the compound's now.
  for (SLWCalibTargetNode& node : vTargets) node.result.reset();
  return 0;
}

int CLWSA_MultiCalib::RunCompoundPosePass(SLWPosePassRequest* request, int* error) {
  request->cameraName = lwos::Utf16ToUtf8(std::u16string_view(
      vTargets[0].cameraInfo.descStr,
      std::find(std::begin(vTargets[0].cameraInfo.descStr), std::end(vTargets[0].cameraInfo.descStr),
                u'\0') -
          std::begin(vTargets[0].cameraInfo.descStr)));
  request->poseFile = lw::GlobalPoseFileParam;
  char folder[260] = {};
  int err = 0;
  if (lw::GlobalPoseFileParam.bWriteSurveySet != 0 &&
      core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) == 1) {
    request->surveyFolder = folder;
  }
  request->timeStamp = lw::GetTimeStamp100ns();
  request->timeout = timeout;
  std::vector<SLWPosePassDisplay> displays;
  for (const SLWCalibTargetNode& node : vTargets) {
    if (node.result == nullptr || node.display.resID < 0) continue;
    displays.push_back({&node.result->images[kResultDisplaySide],
                        FindDisplayRecord(this, dsManageAbsResource, node.display.resID)});
  }
  if (RunPosePass(&core->frontend, *request, displays, error) == 1) return 1;
  return StepFailure(error, *error);
}

int CLWSA_MultiCalib::CloneResultsIntoSets(int32_t compound) {
  if (lw::GlobalMultiPrjSpecialOptions.bCloneCompCalib == 0 || compound < 0) return 0;
  return LWRunTimeEnvironement::CloneResultsIntoSets(this, dsManageAbsResource, timeout, compound);
}

int CLWSA_MultiCalib::ManualAndBlendingStep(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 26:
      return Finish(error);
    case 27: {
      // Blending only: the displays' stored calibrations become the compound.
      PostStage(kStageBlending);
      if (dsManageAbsResource == nullptr || core == nullptr) {
        return StepFailure(error, lw::kErrDataSetBusy);
      }
      if (compoundId < 0 && core->frontend.NewEntityId(&compoundId, timeout) != 1) {
        return StepFailure(error, kErrNotBuilt);
      }
      SLWCompoundBlendRequest request;
      request.previous = previousCalibration.Adopted() ? &previousCalibration.compound : nullptr;
      request.compoundID = compoundId;
      request.settings = BlendSettingsFromOptions(methDesc);
      request.display =
          !vDisplays.empty() && KeepLiveDisplay(&vDisplays[0]) ? vDisplays[0].agent : nullptr;
      for (const SLWCalibTargetNode& node : vTargets) {
        SLWBlendDisplay display;
        display.displayId = node.display.resID;
        request.displays.push_back(display);
      }
      int32_t index = -1;
      if (CalculateBlending(this, dsManageAbsResource, timeout, &request, &index, error) != 1) {
        return -1;
      }
      iDisplay = static_cast<int32_t>(vTargets.size());
      qDone = iDisplay;
      bCompoundStage = 1;
      PostStage(kStageNone);
      SetStep(22);
      return 0;
    }
    default:
      // The manual compound follows the manual adjustment step.
      return StepFailure(error, kErrNotBuilt);
  }
}

void CLWSA_MultiCalib::FillTaskRequest(SLWContinueRequest* request) {
  request->taskUsable = piMember.type == lw::kIpcMemberOutputRequest &&
                        piMember.initBuffer != nullptr &&
                        piMember.initSize >= kTaskTimeAt + sizeof(lwos::FILETIME);
  if (!request->taskUsable) return;
  std::memcpy(&request->taskTime.dwLowDateTime, piMember.initBuffer + kTaskTimeAt, 4);
  std::memcpy(&request->taskTime.dwHighDateTime, piMember.initBuffer + kTaskTimeAt + 4, 4);
  request->taskHasTime =
      request->taskTime.dwLowDateTime != 0 || request->taskTime.dwHighDateTime != 0;
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  int error = 0;
  // Displays the task names but this PC lacks name no compound to continue.
  if (ReadDeviceResources(&displays, &inputs, &error) != 1 ||
      !MatchTaskDisplays(TaskDisplays(), displays, &request->taskDisplays, nullptr)) {
    request->taskDisplays.clear();
  }
}

int CLWSA_MultiCalib::SelectStoredCompound() {
  previousCalibration.Clear();
  if (dsManageAbsResource == nullptr) return 0;
  auto* sets = dynamic_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  if (sets == nullptr) return 0;
  SLWContinueRequest request;
  request.origin = tOrigin;
  request.preselected = vPreselected;
  bTaskNamedCompound = 0;
  if (tOrigin == kOriginTask) FillTaskRequest(&request);
  uint32_t modeBits = static_cast<uint32_t>(fRunFlags);
  int error = 0;
  int adopted = 0;
  {
    SLWDataSetHold hold;
    if (hold.Lock(dsManageAbsResource, false, this, timeout) != 1) return 0;
    adopted = LWRunTimeEnvironement::SelectStoredCompound(&sets->calibs, request, &modeBits,
                                                          &previousCalibration, &error);
    lw::SLWCalibData* timed = nullptr;
    if (adopted == 1 && request.taskHasTime &&
        lw::FindCalibDataByTime(&sets->calibs, lw::kCalibKindDisplayCompound, &timed,
                                request.taskTime) == 1 &&
        timed != nullptr && timed->compoundID == previousCalibration.compound.compoundID) {
      bTaskNamedCompound = 1;
    }
  }
  if (adopted != 1) return 0;
  // The stored compound's method is the run's; a run of its own choice of interaction keeps it.
  fRunFlags = static_cast<int32_t>(modeBits);
  methDesc = previousCalibration.compound.MethDesc;
  methDesc.iReserved1 = 1;
  return 1;
}

}  // namespace LWRunTimeEnvironement
