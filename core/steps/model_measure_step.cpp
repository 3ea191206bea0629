/*
 * Runs the interactive measurement of a camera's pose from handles the user drags onto 3D markers.
 * OnCreate and OnActivate link the data sets, then the first cycle calls StartStep, which posts a
 * message to the step itself; its handler goes live and shows the handles. From then on input
 * events change grid, handles and viewParams through the shared input structure, and each change
 * is pushed to the view. The pose command computes a pose into the step's own data set, and only
 * the Next answer copies the result into the session's entry.
 */
#include "core/steps/model_measure_step.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/dx_content.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display_data_sets.h"
#include "core/output/dx_display_requests.h"
#include "core/output/handle_overlay.h"
#include "core/output/uci_data_set.h"
#include "core/runtime/error_numbers.h"
#include "core/runtime/view_plane.h"
#include "core/steps/model_measure.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t AM_GET_OUTPUT_RECT = 27;
constexpr int kErrNoAgent = 7;
constexpr int kErrBadDesc = 13;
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

// Returns a pointer into the list itself, or null for a null list or an unknown id. Use it only
// while the data set that owns the list is locked.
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

CLWAgent* CLWPA_3DModelMeasure::Make() {
  return new (std::nothrow) CLWPA_3DModelMeasure;
}

// Used by the destructor and by each StartStep. With bHandlesShown at 0, input events are dropped
// until ShowHandles has built a new grid.
void CLWPA_3DModelMeasure::ReleaseRun() {
  lw::SLWWarpGrid::Clear(&grid);
  lw::FreeHandleSet(&handles);
  bHandlesShown = 0;
}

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
  // The camera set is bound as required and the display set as optional, so pViewSet may still be
  // null after success.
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
  // This field carries the id of the measurement entry here, which FindEntry looks up in the
  // session's list.
  idEntry = p->idAuxSet;
  BeginCycles();
  return 1;
}

// Without a view it succeeds early and leaves pInputLink null; StartStep then refuses the live
// mode. A second activation is refused until OnStepDeactivate has dropped the input link.
int CLWPA_3DModelMeasure::OnActivate(int* error) {
  if (pCameraLink == nullptr) return StepFailure(error, kErrNoAgent);
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, kErrBadDesc);
  if (pInputLink != nullptr) return StepFailure(error, kErrActivated);
  if (pViewLink == nullptr) return 1;
  CLWAgent* view = pViewSet->pOwner;
  int32_t rect[4] = {0, 0, 0, 0};
  // Starts at -1 so that an answer which leaves it unset is caught by the idInput < 0 test.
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

bool CLWPA_3DModelMeasure::Watches(const CLWInterOb* link) const {
  // The null test matters: pInputLink is null before activation, and a null link would otherwise
  // match it.
  return link != nullptr && link == pInputLink;
}

int CLWPA_3DModelMeasure::OnStepDeactivate(int*) {
  if (pViewLink != nullptr && LockLinkForWrite(pViewLink) == 1) {
    pViewLink->Write(kChannelCalibStateB, nullptr);
    pViewLink->Write(kChannelCalibStateBEdit, nullptr);
    pViewLink->Write(kChannelRenderState, nullptr);
    // The claim is withdrawn only if this step made it, so this has to run before bHandlesShown is
    // reset below.
    if (bHandlesShown != 0) pViewLink->Write(kChannelRenderClaim, nullptr);
    pViewLink->Unlock();
  }
  if (pInputLink != nullptr) {
    int ignored = 0;
    links.RemoveLink(&pInputLink, timeout, &ignored);
    // A null pointer here is what lets OnActivate run again.
    pInputLink = nullptr;
  }
  bHandlesShown = 0;
  return 1;
}

// --- start ---------------------------------------------------------------------------------------

int CLWPA_3DModelMeasure::OnCycle(int* error) {
  switch (LoadStep()) {
    case kStart:
      // Cycles keep coming while the dialog is open; an open interaction or visible handles mean
      // that the start has been made and must not be repeated.
      return bHandlesShown != 0 || bInteractionOpen != 0 ? 1 : StartStep(error);
    case kLive:
      return bHandlesShown != 0 ? 1 : ShowHandles(error);
    case kStill:
      return StepFailure(error, kErrBadDesc);  // the still image needs a camera-mask set-up
    case kStore:
      return StorePose(error);
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

// Copies what the run needs out of the session's entry: the set-up, the name and the camera's
// intrinsics. It then publishes the entry in the step's own data set, where ShowHandles and
// ComputePose work on it without touching the session.
int CLWPA_3DModelMeasure::ReadEntry(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  pSessionSet->ReadLocked(this, kChannelModeSize, &setup);
  lw::SLW3DMeasureList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannel3DMeasureListAddress, &list);
  lw::SLW3DMeasureRecord* entry = FindEntry(list, idEntry);
  if (entry == nullptr) return StepFailure(error, kErrNoAgent);
  std::memcpy(entryName, entry->name, sizeof entryName);
  entryName[sizeof entryName - 1] = '\0';
  cameraName[0] = '\0';
  intrinsics = {};
  const char* named = entry->device.extParamSetName;
  if (named[0] != '\0' && core != nullptr) {
    int err = 0;
    // The intrinsics are asked for at the current camera size. If there are none, cameraName stays
    // empty and intrinsics zeroed, and ComputePose goes on without a lens.
    if (core->frontend.GetDisplayIntrinsics(&intrinsics, kDeviceCamera, named, cameraDesc.Width,
                                            cameraDesc.Height, nullptr, &err, timeout) == 1 &&
        intrinsics.width > 0) {
      std::snprintf(cameraName, sizeof cameraName, "%s", named);
    } else {
      intrinsics = {};
    }
  }
  // The entry under measurement, for the front end.
  SLWDataSetHold own;
  // The session set stays locked as well, because entry still points into its list. The order is
  // session first, then own.
  if (own.Lock(pOwnSet, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (pOwnSet->WriteLocked(this, kChannel3DMeasureRecord, entry) != 1)
    return StepFailure(error, kErrRequest);
  pOwnSet->WriteLocked(this, kChannelCameraCtrlParam, nullptr);
  own.Unlock(true);
  return 1;
}

int CLWPA_3DModelMeasure::StartStep(int* error) {
  // ShowHandles later divides by the height, so a zero size has to be stopped here.
  if (cameraDesc.Width < 1 || cameraDesc.Height < 1) return StepFailure(error, kErrBadDesc);
  ReleaseRun();
  if (ReadEntry(error) != 1) return -1;
  if (setup.mode == 0 && pViewLink == nullptr) return StepFailure(error, kErrNoAgent);
  if (pViewLink != nullptr) {
    SLWLinkHold view;
    if (LockLinkForWrite(pViewLink) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    view.Adopt(pViewLink);
    // A view that has no state to read yet starts from the default parameters.
    if (pViewLink->Read(kChannelRenderState, &viewParams) != 1) lw::InitViewPlaneParams(&viewParams);
  }
  if (pGuiLink != nullptr && bInteractionOpen == 0) {
    // The order is fixed: ApplyMemberChange knows the pose command by its index 0.
    const SLWGuiDataEntry members[4] = {
        MakeGuiMember(kPoseCommandCtrlType, pOwnSet, kChannelPoseCommand, true),
        MakeGuiMember(kEntryCtrlType, pOwnSet, kChannel3DMeasureRecordAddress, true),
        MakeGuiMember(kMediaCtrlType, pOwnSet, kChannelMediaCtrlAddress, true),
        MakeGuiMember(kCameraCtrlType, pOwnSet, kChannelCameraCtrlParam, false)};
    if (OpenInteraction(kInteraction, members, 4, kStart, true, error) != 1) return -1;
  }
  input = {};
  // These are pointers to the step's own members, so HandleMarkerInput edits the same grid and
  // view that PushOverlay sends and ComputePose reads.
  input.grid = &grid;
  input.handles = &handles;
  input.view = &viewParams;
  input.viewWidth = viewWidth;
  input.viewHeight = viewHeight;
  int ignored = 0;
  PostMessage(this, AM_CONTINUE, 0, &ignored, timeout);
  return 1;
}

int CLWPA_3DModelMeasure::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  // A repeated message finds the step already past kStart and does nothing.
  if (code != AM_CONTINUE || LoadStep() != kStart) return 1;
  if (setup.mode == 0) {
    SetStep(kLive);
    return ShowHandles(error);
  }
  if (setup.mode == 1) {
    SetStep(kStill);
    return StepFailure(error, kErrBadDesc);
  }
  return -1;
}

// --- live measurement ----------------------------------------------------------------------------

int CLWPA_3DModelMeasure::ShowHandles(int* error) {
  {
    // The inner block limits this hold, so the own set is free again before PushOverlay locks the
    // view link.
    SLWDataSetHold own;
    if (own.Lock(pOwnSet, true, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    lw::SLW3DMeasureRecord* entry = nullptr;
    pOwnSet->ReadLocked(this, kChannel3DMeasureRecordAddress, &entry);
    if (entry == nullptr) return StepFailure(error, kErrStepListEmpty);
    // Handles placed in an earlier measurement are taken up again; a new layout is made only for
    // an entry without a marker grid.
    if (entry->grid.points.count > 0 && entry->grid.tPtTopo == kGridTopoMarkers) {
      if (!grid.CopyFrom(entry->grid)) return StepFailure(error, kErrStepNoMemory);
    } else {
      lw::SLW3DMarkerArray markers;
      int err = 0;
      if (core == nullptr ||
          core->frontend.GetMarkerRange(&markers, setup.count, static_cast<uint32_t>(setup.size),
                                        &err, timeout) != 1) {
        // With no definitions LayOutMarkerGrid finds no marker and reports the failure, so it
        // needs no handling of its own.
        markers.count = 0;
      }
      const double imageAspect = double(cameraDesc.Width) / cameraDesc.Height;
      // The fallback of 1.0 keeps a view without a height from failing the layout's aspect check.
      const double viewAspect = viewHeight > 0 ? double(viewWidth) / viewHeight : 1.0;
      // Here setup.count is the first marker id and setup.size the number of markers: 1 and 10 ask
      // for ids 1 to 10.
      if (LayOutMarkerGrid(markers, setup.count, setup.size, imageAspect, viewAspect, &grid,
                           error) != 1) {
        return -1;
      }
      // The new layout goes back into the entry, so that its readers see the same handles as the
      // overlay.
      if (!entry->grid.CopyFrom(grid)) return StepFailure(error, kErrStepNoMemory);
    }
  }
  if (lw::WarpGridToHandles(&grid, &handles, viewWidth, viewHeight, 0) != 1)
    return StepFailure(error, kErrStepNoMemory);
  // Set ahead of the push, so that OnStepDeactivate withdraws the render claim even if the push
  // fails.
  bHandlesShown = 1;
  if (PushOverlay(true) != 1) return StepFailure(error, kErrRequest);
  return 1;
}

// Returns 0 when there is no view or its lock can't be had. The view parameters are sent only when
// they changed; the claim and the handles go out on each call.
int CLWPA_3DModelMeasure::PushOverlay(bool viewChanged) {
  if (pViewLink == nullptr || LockLinkForWrite(pViewLink) != 1) return 0;
  SLWLinkHold view;
  view.Adopt(pViewLink);
  pViewLink->Write(kChannelRenderClaim, kOverlayOn);
  if (viewChanged) pViewLink->Write(kChannelRenderState, &viewParams);
  return WriteHandleOverlay(pViewLink, &grid, handles, kOverlaySourcePoints);
}

int CLWPA_3DModelMeasure::OnLinkChanged(CLWInterOb* link, int* error) {
  lw::SLWInputEvent event{};
  const bool read = link->Read(kChannelInputEvent, &event) == 1;
  // The event is a local copy by now, so the input link is released before the slower work of
  // moving handles and writing the overlay.
  link->Unlock();
  if (!read || bHandlesShown == 0) return 1;
  const uint32_t changed = HandleMarkerInput(event, &input);
  if (changed == 0) return 1;
  if (PushOverlay((changed & kMarkerViewChanged) != 0) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  return 1;
}

// --- the user's commands -------------------------------------------------------------------------

int CLWPA_3DModelMeasure::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                            CLWDataSet*) {
  if (member != 0) return 1;
  // The command is a 32-bit word at the start of the buffer; a shorter or absent buffer is
  // ignored.
  const uint8_t* bytes = data.workSize >= 4 && data.workBuffer != nullptr ? data.workBuffer
                                                                          : nullptr;
  if (bytes == nullptr) return 1;
  int32_t word = 0;
  // Copied bytewise because a byte buffer need not be aligned for an int32_t.
  std::memcpy(&word, bytes, sizeof word);
  if (word == kCommandPose) ComputePose();
  return 1;
}

int CLWPA_3DModelMeasure::ComputePose() {
  std::string report;
  char folder[260] = {};
  int err = 0;
  if (core != nullptr && core->frontend.GetDataFolder(folder, sizeof folder, &err, timeout) == 1 &&
      folder[0] != '\0') {
    // No separator is added: a folder "data/" and an entry "Cam" give "data/PoseMatch [Cam].txt".
    report = std::string(folder) + "PoseMatch [" + entryName + "].txt";
  }
  // The estimate works on a copy, so a failed attempt leaves the last good pose in place for
  // StorePose.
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
  if (entry == nullptr || !entry->grid.CopyFrom(grid)) return 0;
  // Taken over only once the own set is locked and its entry has accepted the grid, so the step's
  // pose and the published one change together.
  pose = computed;
  static_assert(sizeof entry->pose == sizeof pose);
  std::memcpy(entry->pose, &pose, sizeof pose);
  std::memcpy(entry->device.extParamSetName, cameraName, sizeof cameraName);
  own.Unlock(true);
  return 1;
}

int CLWPA_3DModelMeasure::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_NEXT) {
    // Next counts only while the handles are live; in any other state it is passed over without an
    // error.
    if (LoadStep() != kLive) return 0;
    SetStep(kStore);
    return StorePose(error);
  }
  return StepFailure(error, notify == LW_NOTIFY_BACK ? kErrStepBack : kErrStepAborted);
}

// Success returns 0 here, unlike the 1 of most methods around it. Without a valid pose it fails
// before the session is locked or changed.
int CLWPA_3DModelMeasure::StorePose(int* error) {
  if (!IsStorablePose(pose)) return StepFailure(error, kErrMeasureNoPose);
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLW3DMeasureList* list = nullptr;
  pSessionSet->ReadLocked(this, kChannel3DMeasureListAddress, &list);
  // Looked up again by id, since the pointer found in ReadEntry was good only under that earlier
  // lock.
  lw::SLW3DMeasureRecord* entry = FindEntry(list, idEntry);
  if (entry == nullptr) return StepFailure(error, kErrRequest);
  std::memcpy(entry->pose, &pose, sizeof pose);
    std::memcpy(entry->device.extParamSetName, cameraName, sizeof cameraName);
  // An empty grid or one of another topology is not copied, so the entry keeps the grid it had.
  if (grid.points.count > 0 && grid.tPtTopo == kGridTopoMarkers && !entry->grid.CopyFrom(grid))
    return StepFailure(error, kErrRequest);
  hold.Unlock(true);
  return 0;
}

}  // namespace LWRunTimeEnvironement
