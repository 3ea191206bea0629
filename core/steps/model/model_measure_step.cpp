/*
 * Runs one measurement of a camera's pose against a 3D model, either live with marker handles the
 * user drags or from a few averaged still frames. OnActivate finds the camera's picture format and
 * the view's input, StartStep loads the entry and opens the dialog, and a message the agent posts
 * to itself then moves it to the live or the still state, which OnCycle serves on later cycles. In
 * the live state, input events change the shared marker grid, handles and view parameters in
 * place, and PushOverlay writes them to the view. ComputePose keeps its result in the agent's own
 * data set; StorePose brings the pose, lens name and marker grid to the session's entry.
 */
#include "core/steps/model/model_measure_step.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/dx_content.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/display/handle_overlay.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/display/view_plane.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/model/model_measure.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t AM_GET_OUTPUT_RECT = 27;
constexpr int kErrNoAgent = 7;
constexpr int kErrBadDesc = 13;
constexpr int kErrImages = 40;
constexpr int kErrNoContent = 48;
constexpr int kErrFrameNotCopied = 83;
constexpr int kErrRequest = 74;
constexpr int kErrActivated = 106;
constexpr int kErrWorkflowStep = 53;
constexpr int32_t kDeviceCamera = 2;
constexpr int32_t kPoseCommandCtrlType = 41;
constexpr int32_t kEntryCtrlType = 42;
constexpr int32_t kMediaCtrlType = 11;
constexpr int32_t kCameraCtrlType = 12;
constexpr LWDataSetChannel kChannelPoseCommand = 197;
constexpr LWDataSetChannel kChannelMediaCtrlAddress = 38;
constexpr LWDataSetChannel kChannelCameraCtrlParam = 39;
constexpr int32_t kOverlayOn[2] = {1, 7};
constexpr int32_t kStillInteraction = 10;
constexpr int32_t kCommandCtrlType = 1;
constexpr int32_t kImageCtrlType = 5;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
constexpr LWDataSetChannel kChannelCameraFrame = 42;
// The session's camera mask: image slot 6 (66 state, 67 plane, 68 descriptor, 69 index).
constexpr LWDataSetChannel kChannelMaskPlane = 67;
constexpr LWDataSetChannel kChannelMaskDesc = 68;
constexpr LWDataSetChannel kChannelMaskIndex = 69;
constexpr int32_t kCameraContent = 13;
// The message the still image shows: {code 4, kind 3}.
constexpr int32_t kStillMessage[2] = {4, 3};
// Used when the front end gives no count of images per sample, or one below 1.
constexpr int32_t kDefaultImagesPerSample = 3;
constexpr int32_t kCameraSelectCommand = 21;
// The media-control record offers a lens choice.
constexpr int32_t kOffersLensChoice = 0x20000;

// The first word of a command member: its work data, else its init block.
bool CommandWord(const lw::SLWUMA_GUICtrlData& data, int32_t* word) {
  // The size and the pointer are tested together for each block, so a work block of 4 bytes with a
  // null pointer falls through to the init block. A block under 4 bytes is passed over, as the
  // copy below reads a whole word.
  const uint8_t* bytes = data.workSize >= 4 && data.workBuffer != nullptr   ? data.workBuffer
                         : data.initSize >= 4 && data.initBuffer != nullptr ? data.initBuffer
                                                                            : nullptr;
  if (bytes == nullptr) return false;
  std::memcpy(word, bytes, sizeof *word);
  return true;
}

// Walks the linked list and returns the first record with the id, or null for a null list or an
// unknown id. The pointer leads into the list itself, so the callers use it while they hold the
// session's lock.
lw::SLW3DMeasureRecord* FindEntry(lw::SLW3DMeasureList* list, int32_t id) {
  if (list == nullptr) return nullptr;
  for (lw::SLW3DMeasureRecord* r = list->records.head; r != nullptr; r = r->next) {
    if (r->id == id) return r;
  }
  return nullptr;
}

}  // namespace

CLWPA_3DModelMeasure::CLWPA_3DModelMeasure() : CLWStepAgent(kAgentType) {
  bTakesEveryAnswer = 1;
  bCyclesWhileOpen = 1;  // the handles follow the camera while the dialog shows
}

CLWPA_3DModelMeasure::~CLWPA_3DModelMeasure() {
  ReleaseRun();
}

// Gives null instead of throwing when memory runs out.
CLWAgent* CLWPA_3DModelMeasure::Make() {
  return new (std::nothrow) CLWPA_3DModelMeasure;
}

// Frees what one run builds up and clears its flags; StartStep calls it before each start, the
// destructor at the end. With bHandlesShown at 0, OnLinkChanged drops input events until
// ShowHandles has built new handles. The pose, the lens and the step number are not touched here.
void CLWPA_3DModelMeasure::ReleaseRun() {
  lw::SLWWarpGrid::Clear(&grid);
  lw::FreeHandleSet(&handles);
  for (lw::SLWImage* image : {&frames, &combined, &still, &cameraMask}) lw::SLWImage::Reset(image);
  bHandlesShown = 0;
  bSnapshot = 0;
  bCameraMask = 0;
}

int CLWPA_3DModelMeasure::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

// Binds the data sets and links that later calls rely on, and starts the cycles last, once they
// are in place. A camera set is required, while the display set may be absent: pViewSet and
// pViewLink then stay null, and code that uses the view has to test for that. Each failure returns
// -1 with the number in the parameter block's error field.
int CLWPA_3DModelMeasure::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_3DModelMeasure*>(param);
  if (p == nullptr) return -1;
  if (p->CheckFields() != 1) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  auto* own = new (std::nothrow) CLWDS_3DModelMeasure;
  if (CreateOwnDataSet(own, p, reinterpret_cast<CLWDataSet**>(&pOwnSet), &pOwnLink) != 1)
    return -1;
  if (BindDataSet(p->idCameraSet, true, &pCameraSet, &p->error) != 1 ||
      LinkDataSet(pCameraSet, kChangeMaskOwnerWrites, kLinkPlain, &pCameraLink, &p->error) != 1 ||
      BindDataSet(p->idDisplaySet, false, &pViewSet, &p->error) != 1) {
    return -1;
  }
  if (pViewSet != nullptr && LinkDataSet(pViewSet, 0, kLinkPlain, &pViewLink, &p->error) != 1)
    return -1;
  pMeasureCameraLink = pCameraLink;
  pMeasureDisplayLink = pViewLink;
  if (BindSession(p->idSessionSet, &p->error) != 1 || BindGui(p->idGuiSet, &p->error) != 1)
    return -1;
  // The auxiliary id carries no data set here: it is the id of the list entry to measure, which
  // FindEntry looks up.
  idEntry = p->idAuxSet;
  BeginCycles();
  return 1;
}

// Reads the camera's picture format, which sizes the images, the mask test and the lens lookup,
// and links the view's input. It refuses a second activation while the input link still exists;
// OnStepDeactivate removes that link. Without a view it succeeds with no input link, which is
// enough for the still measurement.
int CLWPA_3DModelMeasure::OnActivate(int* error) {
  if (pCameraLink == nullptr) return StepFailure(error, kErrNoAgent);
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, kErrBadDesc);
  if (pInputLink != nullptr) return StepFailure(error, kErrActivated);
  if (pViewLink == nullptr) return 1;
  CLWAgent* view = pViewSet->pOwner;
  int32_t rect[4] = {0, 0, 0, 0};
  // Starts at -1 so that a view that answers without filling in an id is caught by the test for a
  // negative one.
  int32_t idInput = -1;
  if (view == nullptr || SendRequest(view, AM_GET_OUTPUT_RECT, rect, timeout) != 1 ||
      SendRequest(view, kAgentMsgUciId, &idInput, timeout) != 1 || idInput < 0) {
    return StepFailure(error, kErrNoAgent);
  }
  viewWidth = rect[2];
  viewHeight = rect[3];
  CLWDataSet* inputSet = FindDataSet(idInput);
  if (inputSet == nullptr) return StepFailure(error, kErrNoAgent);
  // The links are on already: this one starts now.
  if (LinkDataSet(inputSet, kChangeMaskOwnerWrites, kLinkPlain, &pInputLink, error) != 1 ||
      pInputLink->Start(error) != 1) {
    return -1;
  }
  return 1;
}

// The null test matters: without a view pInputLink is null too, and a null link would otherwise
// compare equal to it.
bool CLWPA_3DModelMeasure::Watches(const CLWInterOb* link) const {
  return link != nullptr && link == pInputLink;
}

// A view that can't be locked is left as it is, and deactivation still succeeds. The render claim
// is written only if the handles were shown, since PushOverlay is what sets it. Setting pInputLink
// back to null is what lets OnActivate run again.
int CLWPA_3DModelMeasure::OnStepDeactivate(int*) {
  if (pViewLink != nullptr && LockLinkForWrite(pViewLink) == 1) {
    pViewLink->Write(kChannelCalibStateB, nullptr);
    pViewLink->Write(kChannelCalibStateBEdit, nullptr);
    pViewLink->Write(kChannelRenderState, nullptr);
    if (bHandlesShown != 0) pViewLink->Write(kChannelRenderClaim, nullptr);
    pViewLink->Unlock();
  }
  if (pInputLink != nullptr) {
    int ignored = 0;
    links.RemoveLink(&pInputLink, timeout, &ignored);
    pInputLink = nullptr;
  }
  bHandlesShown = 0;
  return 1;
}

// --- start ---------------------------------------------------------------------------------------

int CLWPA_3DModelMeasure::OnCycle(int* error) {
  switch (LoadStep()) {
    case kStart:
      // An open dialog or visible handles mean the start has already been made, so a cycle that
      // comes in before AM_CONTINUE is handled doesn't run StartStep again and throw away its
      // images and grid.
      return bHandlesShown != 0 || bInteractionOpen != 0 ? 1 : StartStep(error);
    case kLive:
      if (bHandlesShown == 0) return ShowHandles(error);
      // A cycle may come without a new camera frame; the link is locked when there is one to read.
      // Otherwise the cycle has nothing to do and the step stays live.
      return pCameraLink->IsLocked() ? OnLiveFrame(error) : 1;
    case kStill:
      return ShowStill(error);
    case kStore:
      return StorePose(error);
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

// Loads the setup, the mask, the entry and its lens under the session's lock, then fills the own
// data set that the dialog's members point at. PrepareImages has to run first, because the mask is
// converted into an image made there. TakeCameraLens has to come before FillMediaCtrl, which
// writes the lens name it leaves in cameraName.
int CLWPA_3DModelMeasure::ReadEntry(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  pSessionSet->ReadLocked(this, kChannelModeSize, &setup);
  ReadCameraMask();
  lw::SLW3DMeasureList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannel3DMeasureListAddress, &list);
  lw::SLW3DMeasureRecord* entry = FindEntry(list, idEntry);
  if (entry == nullptr) return StepFailure(error, kErrNoAgent);
  std::memcpy(entryName, entry->name, sizeof entryName);
  entryName[sizeof entryName - 1] = '\0';
  // Copied and terminated here, since a name that fills its whole field may have no closing zero,
  // and the session's record is not to be altered by reading it.
  char named[sizeof entry->device.extParamSetName];
  std::memcpy(named, entry->device.extParamSetName, sizeof named);
  named[sizeof named - 1] = '\0';
  TakeCameraLens(named);
  // The entry under measurement, for the front end.
  SLWDataSetHold own;
  if (own.Lock(pOwnSet, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (pOwnSet->WriteLocked(this, kChannel3DMeasureRecord, entry) != 1)
    return StepFailure(error, kErrRequest);
  pOwnSet->WriteLocked(this, kChannelCameraCtrlParam, nullptr);
  if (FillMediaCtrl(error) != 1) return -1;
  own.Unlock(true);
  return 1;
}

// Clears the current lens first, so a failed lookup leaves an empty name and a width of 0, which
// ComputePose takes as "no lens given". For that reason the name passed in must not be cameraName
// itself: it would be emptied before it is read. A lens without a positive width counts as not
// found.
bool CLWPA_3DModelMeasure::TakeCameraLens(const char* name) {
  cameraName[0] = '\0';
  intrinsics = {};
  if (name == nullptr || name[0] == '\0' || core == nullptr) return false;
  int err = 0;
  if (core->frontend.GetDisplayIntrinsics(&intrinsics, kDeviceCamera, name, cameraDesc.Width,
                                          cameraDesc.Height, nullptr, &err, timeout) != 1 ||
      intrinsics.width <= 0) {
    intrinsics = {};
    return false;
  }
  std::snprintf(cameraName, sizeof cameraName, "%s", name);
  return true;
}

// Fills the record from which the dialog shows the current lens and the ones to choose from. The
// caller holds the own data set's lock and has set cameraName.
int CLWPA_3DModelMeasure::FillMediaCtrl(int* error) {
  lw::SLWImgMediaCtrl* media = nullptr;
  pOwnSet->ReadLocked(this, kChannelMediaCtrlAddress, &media);
  if (media == nullptr) return StepFailure(error, kErrStepListEmpty);
  media->Clear();
  media->header.kind = 2;
  media->header.flag = 1;
  std::memcpy(media->header.currentSetName, cameraName, sizeof cameraName);
  lw::SLWInputDeviceParamList devices;
  lw::DeviceNameArray names;
  int err = 0;
  // Only a lack of memory fails the step. When the device list can't be had, names stays empty,
  // the loop adds nothing and no lens choice is offered, but the measurement goes on.
  if (core != nullptr && core->frontend.CopyInputDeviceList(&devices, &err, timeout) == 1 &&
      devices.ListDevices(&names, cameraDesc.Width, cameraDesc.Height, &err) != 1 &&
      err == kErrStepNoMemory) {
    return StepFailure(error, kErrStepNoMemory);
  }
  for (int32_t i = 0; i < names.count; ++i) {
    lw::SLWSetName* name = media->setNames.AddNew();
    if (name == nullptr) return StepFailure(error, kErrStepNoMemory);
    std::memcpy(name->name, names.data[i].text, sizeof name->name);
  }
  if (names.count > 0) media->header.stateB = kOffersLensChoice;
  return 1;
}

// Takes the session's mask if it has the right content and exactly the camera's size; a 1280 x
// 1024 mask for a 1920 x 1080 camera is ignored, not scaled. The mask is optional, so a failure
// here only leaves bCameraMask at 0 and the still image unmasked.
void CLWPA_3DModelMeasure::ReadCameraMask() {
  bCameraMask = 0;
  lw::SLWImageDesc desc;
  if (pSessionSet->ReadLocked(this, kChannelMaskDesc, &desc) != 1 ||
      lw::IsValidImageDesc(&desc) != 1 || desc.tContent != kCameraContent ||
      desc.Width != cameraDesc.Width || desc.Height != cameraDesc.Height) {
    return;
  }
  const int32_t first = 0;
  lw::SLWImageBuffer* plane = nullptr;
  // Plane 1 is where TakeStillFrame looks for the mask, which is why PrepareImages makes this
  // image with two planes.
  lw::SLWImageBuffer* target = lw::SLWImage::GetPlane(&cameraMask, 1);
  // The index goes in before the plane is read, so that the plane channel is read with index 0
  // chosen and not with whatever another user of the slot left there.
  if (pSessionSet->WriteLocked(this, kChannelMaskIndex, &first) == 1 &&
      pSessionSet->ReadLocked(this, kChannelMaskPlane, &plane) == 1 && plane != nullptr &&
      plane->data != nullptr && target != nullptr &&
      lw::ConvertImage(&cameraMask.desc, target, plane->data, &desc) == 1) {
    bCameraMask = 1;
  }
}

int CLWPA_3DModelMeasure::PrepareImages(int* error) {
  int32_t perSample = kDefaultImagesPerSample;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1 ||
      perSample < 1) {
    // Set again because a failed or odd answer may have overwritten the default.
    perSample = kDefaultImagesPerSample;
  }
  const int32_t w = cameraDesc.Width, h = cameraDesc.Height;
  if (!MakeStepImage(&still, "still", w, h, lw::LW_PF_GREY8, 1) ||
      !MakeStepImage(&combined, "combined", w, h, lw::LW_PF_FLOAT_GREY, 1) ||
      !MakeStepImage(&frames, "frames", w, h, lw::LW_PF_GREY8, perSample) ||
      !MakeStepImage(&cameraMask, "mask", w, h, lw::LW_PF_FLOAT_GREY, 2)) {
    return StepFailure(error, kErrImages);
  }
  // TakeStillFrame fills the planes from the current one onwards, so the sample has to begin at
  // plane 0.
  lw::SLWImage::SelectPlane(&frames, 0);
  return 1;
}

// Prepares a run from nothing: images, entry, display content, dialog and input state, in that
// order. setup is only known after ReadEntry, so the choice between live (mode 0) and still comes
// after it. The step number stays at kStart until AM_CONTINUE arrives.
int CLWPA_3DModelMeasure::StartStep(int* error) {
  if (cameraDesc.Width < 1 || cameraDesc.Height < 1) return StepFailure(error, kErrBadDesc);
  ReleaseRun();
  if (PrepareImages(error) != 1 || ReadEntry(error) != 1) return -1;
  // Live measurement needs a view to show the handles in; the still image can be taken without
  // one.
  if (setup.mode == 0 && pViewLink == nullptr) return StepFailure(error, kErrNoAgent);
  if (pViewLink != nullptr) {
    SLWLinkHold view;
    if (LockLinkForWrite(pViewLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    view.Adopt(pViewLink);
    // Keeps the zoom the view already has. The reset plane is used only when there is no state to
    // read.
    if (pViewLink->Read(kChannelRenderState, &viewParams) != 1) lw::InitViewPlaneParams(&viewParams);
    // The view shows the camera's pictures from now on.
    SLWDisplayContentRecord* content = nullptr;
    if (pViewLink->Read(kChannelCalibStateAEdit, &content) != 1 || content == nullptr)
      return StepFailure(error, kErrNoContent);
    PrepareDisplayContent(content);
  }
  if (pGuiLink != nullptr && bInteractionOpen == 0) {
    if (setup.mode == 0) {
      // The order matters: ApplyMemberChange tells the members apart by their position, 0 for the
      // pose and snapshot commands and 3 for the camera's.
      const SLWGuiDataEntry members[4] = {
          MakeGuiMember(kPoseCommandCtrlType, pOwnSet, kChannelPoseCommand, true),
          MakeGuiMember(kEntryCtrlType, pOwnSet, kChannel3DMeasureRecordAddress, true),
          MakeGuiMember(kMediaCtrlType, pOwnSet, kChannelMediaCtrlAddress, true),
          MakeGuiMember(kCameraCtrlType, pOwnSet, kChannelCameraCtrlParam, false)};
      if (OpenInteraction(kInteraction, members, 4, kStart, true, error) != 1) return -1;
    } else {
      {
        // The message is written and the session unlocked before the dialog is opened with that
        // channel as its first member.
        SLWDataSetHold hold;
        if (hold.Lock(pSessionSet, true, this, timeout) != 1 ||
            pSessionSet->WriteLocked(this, kChannelCommandCode, kStillMessage) != 1) {
          return StepFailure(error, kErrStepNotifyUnread);
        }
        hold.Unlock(true);
      }
      const SLWGuiDataEntry members[2] = {
          MakeGuiMember(kCommandCtrlType, pSessionSet, kChannelCommandCode, true),
          MakeGuiMember(kImageCtrlType, pCameraSet, kChannelCameraDesc, true)};
      if (OpenInteraction(kStillInteraction, members, 2, kStart, true, error) != 1) return -1;
    }
  }
  // Forgets the last cursor position and a right button still held from an earlier run. The
  // pointers lead to this agent's own members, so they stay valid when the grid and the handles
  // are cleared and filled again.
  input = {};
  input.grid = &grid;
  input.handles = &handles;
  input.view = &viewParams;
  input.viewWidth = viewWidth;
  input.viewHeight = viewHeight;
  // Every new camera frame starts a cycle.
  RequestLinkKind(pCameraLink, kLinkTrigger);
  RequestTickBit(false);
  int ignored = 0;
  PostMessage(this, AM_CONTINUE, 0, &ignored, timeout);
  return 1;
}

// Takes the step out of kStart by the mode ReadEntry loaded: 0 goes live, 1 takes the still image,
// and another mode returns -1. A message that arrives in a later step is ignored, so it can't
// throw a running measurement back.
int CLWPA_3DModelMeasure::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  if (code != AM_CONTINUE || LoadStep() != kStart) return 1;
  if (setup.mode == 0) {
    SetStep(kLive);
    return ShowHandles(error);
  }
  if (setup.mode == 1) {
    SetStep(kStill);
    return ShowStill(error);
  }
  return -1;
}

// --- live measurement ----------------------------------------------------------------------------

int CLWPA_3DModelMeasure::TakeEntryGrid(int32_t firstId, int* error) {
  SLWDataSetHold own;
  if (own.Lock(pOwnSet, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLW3DMeasureRecord* entry = nullptr;
  pOwnSet->ReadLocked(this, kChannel3DMeasureRecordAddress, &entry);
  if (entry == nullptr) return StepFailure(error, kErrStepListEmpty);
  if (entry->grid.points.count > 0 && entry->grid.tPtTopo == kGridTopoMarkers) {
    return grid.CopyFrom(entry->grid) ? 1 : StepFailure(error, kErrStepNoMemory);
  }
  lw::SLW3DMarkerArray markers;
  int err = 0;
  if (core == nullptr ||
      core->frontend.GetMarkerRange(&markers, firstId, static_cast<uint32_t>(setup.size), &err,
                                    timeout) != 1) {
    // Without marker data the layout still runs, with an empty array.
    markers.count = 0;
  }
  // The cast makes this a floating-point division: 1920 / 1080 is about 1.78, where integers would
  // give 1. StartStep has refused a height below 1. The view's height can be missing, hence the
  // 1.0 below.
  const double imageAspect = double(cameraDesc.Width) / cameraDesc.Height;
  const double viewAspect = viewHeight > 0 ? double(viewWidth) / viewHeight : 1.0;
  if (LayOutMarkerGrid(markers, firstId, setup.size, imageAspect, viewAspect, &grid, error) != 1)
    return -1;
  return entry->grid.CopyFrom(grid) ? 1 : StepFailure(error, kErrStepNoMemory);
}

int CLWPA_3DModelMeasure::ShowHandles(int* error) {
  if (TakeEntryGrid(setup.count, error) != 1) return -1;
  // The handles are made one per grid point in the same order, which HandleMarkerInput relies on
  // to move a marker with its handle.
  if (lw::WarpGridToHandles(&grid, &handles, viewWidth, viewHeight, 0) != 1)
    return StepFailure(error, kErrStepNoMemory);
  bHandlesShown = 1;
  if (PushOverlay(true) != 1) return StepFailure(error, kErrRequest);
  return 1;
}

// Writes the handles, and the zoom state if it changed, under one lock of the view, so that both
// belong to the same state. Returns 0 when there is no view or it can't be locked.
int CLWPA_3DModelMeasure::PushOverlay(bool viewChanged) {
  if (pViewLink == nullptr || LockLinkForWrite(pViewLink) != 1) return 0;
  SLWLinkHold view;
  view.Adopt(pViewLink);
  pViewLink->Write(kChannelRenderClaim, kOverlayOn);
  if (viewChanged) pViewLink->Write(kChannelRenderState, &viewParams);
  return WriteHandleOverlay(pViewLink, &grid, handles, kOverlaySourcePoints);
}

// Arrives with the link locked. The event is copied and the link released first, so the input
// isn't held while the markers move and the view is locked. Events before the handles exist are
// dropped.
int CLWPA_3DModelMeasure::OnLinkChanged(CLWInterOb* link, int* error) {
  lw::SLWInputEvent event{};
  const bool read = link->Read(kChannelInputEvent, &event) == 1;
  link->Unlock();
  if (!read || bHandlesShown == 0) return 1;
  const uint32_t changed = HandleMarkerInput(event, &input);
  if (changed == 0) return 1;
  // A drag returns 1 and rewrites the overlay alone; a zoom returns 3, whose bit 2 has the view
  // parameters written as well.
  if (PushOverlay((changed & kMarkerViewChanged) != 0) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  return 1;
}

int CLWPA_3DModelMeasure::OnLiveFrame(int* error) {
  lw::SLWImageBuffer* frame = nullptr;
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr) {
    return StepFailure(error, kErrStepListEmpty);
  }
  if (bSnapshot != 0) {
    // Cleared before the attempt, so a snapshot that can't be saved is not tried again with every
    // frame.
    bSnapshot = 0;
    SaveSnapshot(*frame);  // a snapshot not saved leaves the measurement as it was
  }
  return ShowFrame(*frame, error);
}

// Copies the camera's frame into the picture the view shows, laid out beforehand in the camera's
// format so that the bytes need no conversion. Both buffers must hold a full picture: at 640 x 480
// with one byte a pixel and no row padding, that is 307200 bytes.
int CLWPA_3DModelMeasure::ShowFrame(const lw::SLWImageBuffer& frame, int* error) {
  if (LockLinkForWrite(pViewLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold view;
  view.Adopt(pViewLink);
  SLWDisplayContentRecord* content = nullptr;
  if (pViewLink->Read(kChannelCalibStateAEdit, &content) != 1 || content == nullptr)
    return StepFailure(error, kErrMeasureMarkers);
  if (!LayOutDisplayContentImage(content, cameraDesc)) return StepFailure(error, kErrImages);
  lw::SLWImageBuffer* shown = lw::SLWImage::GetPlane(&content->image, 0);
  const auto bytes = static_cast<uint32_t>(cameraDesc.BytPerBm);
  if (shown == nullptr || shown->data == nullptr || shown->size < bytes || frame.size < bytes)
    return StepFailure(error, kErrFrameNotCopied);
  std::memcpy(shown->data, frame.data, bytes);
  shown->state = 1;
  MarkDisplayContentShown(content);
  return 1;
}

int CLWPA_3DModelMeasure::SaveSnapshot(const lw::SLWImageBuffer& frame) {
  char folder[260] = {};
  int err = 0;
  if (core == nullptr || core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) != 1)
    return 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string path = SnapshotFileName(folder, entryName, local);
  return SaveMarkerSnapshot(cameraDesc, frame, grid, path.c_str());
}

// --- the still image -----------------------------------------------------------------------------

int CLWPA_3DModelMeasure::ShowStill(int* error) {
  if (grid.points.count == 0 && TakeEntryGrid(1, error) != 1) return -1;
  return pCameraLink->IsLocked() ? TakeStillFrame(error) : 1;
}

// Collects one frame per call and finishes on the last. With three images per sample, the first
// two calls return 1 after moving on to the next plane; the third finds no further plane, so it
// combines, masks and converts the sample and stores the pose.
int CLWPA_3DModelMeasure::TakeStillFrame(int* error) {
  lw::SLWImageBuffer* frame = nullptr;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(&frames);
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr || plane == nullptr) {
    return StepFailure(error, kErrStepListEmpty);
  }
  // Converts to 8-bit grey, whatever format the camera delivers, as the planes of a sample have to
  // match to be combined.
  if (lw::ConvertImage(&frames.desc, plane, frame->data, &cameraDesc) != 1)
    return StepFailure(error, kErrImages);
  if (lw::SLWImage::NextPlane(&frames) == 1) return 1;
  lw::SLWImageBuffer* mean = nullptr;
  if (lw::CombineImagePlanes(&frames, &combined, 1) != 1 ||
      (mean = lw::SLWImage::GetPlane(&combined, 0)) == nullptr) {
    return StepFailure(error, kErrImages);
  }
  const lw::SLWImageBuffer* mask = lw::SLWImage::GetPlane(&cameraMask, 1);
  // The mask is applied to the floating-point result, before the conversion to 8-bit grey.
  // bCameraMask has to be tested too, since plane 1 exists even when no mask was read into it.
  if (bCameraMask != 0 && mask != nullptr) lw::MaskImage(&combined.desc, mean->data, mask->data, 0);
  lw::SLWImageBuffer* result = lw::SLWImage::GetPlane(&still, 0);
  if (result == nullptr || lw::ConvertImage(&still.desc, result, mean->data, &combined.desc) != 1)
    return StepFailure(error, kErrImages);
  SetStillImagePose(&pose, cameraDesc.Width, cameraDesc.Height);
  SetStep(kStore);
  return StorePose(error);
}

// --- the user's commands -------------------------------------------------------------------------

int CLWPA_3DModelMeasure::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                            CLWDataSet*) {
  if (member == 3) return ApplyCameraCommand(data);
  int32_t word = 0;
  if (member != 0 || !CommandWord(data, &word)) return 1;
  if (word == kCommandPose) ComputePose();
  // No frame is at hand here, so the command only leaves a flag for OnLiveFrame.
  if (word == kCommandSnapshot) bSnapshot = 1;  // taken with the next frame
  return 1;
}

// Changes the lens when the user picks another one in the dialog. Commands for another item, or
// for the lens already in use, change nothing. If the new lens can't be read, the dialog's record
// gets the empty name TakeCameraLens leaves. The next ComputePose works with the new values.
int CLWPA_3DModelMeasure::ApplyCameraCommand(const lw::SLWUMA_GUICtrlData& data) {
  lw::SLWCameraCtrlParam command;
  if (lw::UnpackCameraCtrlCommand(&data, &command) != 1 || command.code != kCameraSelectCommand)
    return 1;
  SLWDataSetHold own;
  if (own.Lock(pOwnSet, true, this, timeout) != 1) return 1;
  lw::SLWImgMediaCtrl* media = nullptr;
  pOwnSet->ReadLocked(this, kChannelMediaCtrlAddress, &media);
  if (media == nullptr || media->header.itemId != command.targetId) return 1;
  command.setName[sizeof command.setName - 1] = '\0';
  if (std::strcmp(command.setName, cameraName) == 0) return 1;
  TakeCameraLens(command.setName);
  std::memcpy(media->header.currentSetName, cameraName, sizeof cameraName);
  own.Unlock(true);
  return 1;
}

int CLWPA_3DModelMeasure::ComputePose() {
  std::string report;
  char folder[260] = {};
  int err = 0;
  std::string markerFolder;
  if (core != nullptr && core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) == 1 &&
      folder[0] != '\0') {
    report = std::string(folder) + "PoseMatch [" + entryName + "].txt";
    // The marker grid goes where the 3D-model calibration reads the cameras' markers from.
    markerFolder = folder;
    if (markerFolder.back() != '/' && markerFolder.back() != '\\') markerFolder += '/';
  }
  // Works on a copy that starts from the current pose, so a failed computation or a busy data set
  // leaves the last good pose in place.
  lw::SLWPoseRecord computed = pose;
  const lw::SLWIntrinsicParameter* lens = intrinsics.width > 0 ? &intrinsics : nullptr;
  if (ComputeMarkerPose(grid, cameraDesc.Width, cameraDesc.Height, lens,
                        report.empty() ? nullptr : report.c_str(), &computed, &err) != 1) {
    return 0;  // the user may correct the handles and ask again
  }
  SLWDataSetHold own;
  if (own.Lock(pOwnSet, true, this, timeout) != 1) return 0;
  lw::SLW3DMeasureRecord* entry = nullptr;
  pOwnSet->ReadLocked(this, kChannel3DMeasureRecordAddress, &entry);
  // The grid is copied before the pose is taken over: if memory runs out here, the agent's pose
  // still is the earlier one.
  if (entry == nullptr || !entry->grid.CopyFrom(grid)) return 0;
  pose = computed;
  static_assert(sizeof entry->pose == sizeof pose);
  std::memcpy(entry->pose, &pose, sizeof pose);
  std::memcpy(entry->device.extParamSetName, cameraName, sizeof cameraName);
  // The file only keeps the markers for a later run: the pose stands without it.
  if (!markerFolder.empty()) lw::SLW3DMeasureRecord::WriteGridFile(entry, markerFolder.c_str());
  own.Unlock(true);
  return 1;
}

// Next counts only in the live state; earlier or later it is passed over with 0. Back and the
// remaining answers leave the step as errors, with different numbers so the caller can tell them
// apart.
int CLWPA_3DModelMeasure::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_NEXT) {
    if (LoadStep() != kLive) return 0;
    SetStep(kStore);
    return StorePose(error);
  }
  return StepFailure(error, notify == LW_NOTIFY_BACK ? kErrStepBack : kErrStepAborted);
}

// Writes the result to the session's entry and returns 0 when done, unlike the handlers that
// return 1 to carry on. A pose that can't be stored is refused before the session is locked.
int CLWPA_3DModelMeasure::StorePose(int* error) {
  if (!IsStorablePose(pose)) return StepFailure(error, kErrMeasureNoPose);
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLW3DMeasureList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannel3DMeasureListAddress, &list);
  // Looked up again by id, because the session was unlocked since ReadEntry and the entry may have
  // moved or gone.
  lw::SLW3DMeasureRecord* entry = FindEntry(list, idEntry);
  if (entry == nullptr) return StepFailure(error, kErrRequest);
  std::memcpy(entry->pose, &pose, sizeof pose);
    std::memcpy(entry->device.extParamSetName, cameraName, sizeof cameraName);
  // A grid that is empty or not of the marker kind leaves the entry's own grid alone, while the
  // pose is stored all the same.
  if (grid.points.count > 0 && grid.tPtTopo == kGridTopoMarkers && !entry->grid.CopyFrom(grid))
    return StepFailure(error, kErrRequest);
  hold.Unlock(true);
  return 0;
}

}  // namespace LWRunTimeEnvironement
