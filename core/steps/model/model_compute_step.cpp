/*
 * Computes, for each display of a calibration set, its warp mesh and mask and then a blend against
 * the other displays, and hands the results over as files beside the pose file or as messages to
 * the displays' cores. StartStep loads the set, the flags and the options, and RunMachine then
 * works in rounds that the step posts to itself, with iDisplay, jDisplay and iPlane as the
 * position between rounds. All warps come before the first blend, because a blend reads the mesh
 * files of every display that has one. In the interactive mode the machine does not run: lens
 * changes from the dialog collect in pending, and each round recomputes one display and writes its
 * record into the exchange set. The step works on its own content, which goes back into the
 * exchange set at the end.
 */
#include "core/steps/model/model_compute_step.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/log_writers.h"
#include "core/formats/device_text.h"
#include "core/formats/pose_estimation.h"
#include "core/imaging/analysis/display_blend_weights.h"
#include "core/imaging/analysis/edge_smoothing.h"
#include "core/imaging/analysis/hole_masks.h"
#include "core/imaging/analysis/plane_overlaps.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/export_render_records.h"
#include "core/runtime/records/pose_record.h"
#include "core/runtime/records/shared_record_helpers.h"
#include "core/steps/model/model_compute_maps.h"
#include "core/steps/model/model_map_messages.h"
#include "core/steps/model/model_pose_file_images.h"
#include "core/steps/model/model_warp.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoAgent = 7;
constexpr int kErrNotFound = 7;
// The number is the same as kErrBlend's, but the two come from different modes: this one from the
// interactive lens update, the other from the blend rounds.
constexpr int kErrRecompute = 107;
constexpr int kErrNoRenderer = 5;
constexpr int kErrBadSet = 13;
constexpr int kErrMeshFile = 16;
constexpr int kErrImages = 40;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrNotPosted = 59;
constexpr int kErrNoData = 75;
constexpr int kErrWarp = 89;
constexpr int kErrBlend = 107;
constexpr int kErrBlendFile = 108;
// One cut serves hole filling in the coverage planes and the overlap analysis after it, so that
// both agree on which pixels count as covered.
constexpr float kThreshold = 0.5f;
// The accumulator's planes: the own raw weight, the running sum, the count, the ramp scratch and
// the weight of another display.
constexpr int32_t kOwnWeightPlane = 0;
// Each display other than the own one writes its weight here in turn, over the one before. That is
// why five planes are enough however many displays overlap.
constexpr int32_t kOtherWeightPlane = 4;
constexpr int32_t kAccumulatorPlanes = 5;

// The display record holds its pose as a raw block, so it is copied out byte by byte rather than
// cast. The result is a copy: changing it leaves the display record as it was.
lw::SLWPoseRecord PoseOf(const lw::SLWCalibSetDisplay& d) {
  lw::SLWPoseRecord pose{};
  static_assert(sizeof pose == sizeof d.pose);
  std::memcpy(&pose, d.pose, sizeof pose);
  return pose;
}

}  // namespace

CLWPA_3DModelComputation::CLWPA_3DModelComputation() : CLWStepAgent(kAgentType) {}

CLWPA_3DModelComputation::~CLWPA_3DModelComputation() {
  ReleaseRun();
}

// Gives null when memory runs out, as the allocation does not throw.
CLWAgent* CLWPA_3DModelComputation::Make() {
  return new (std::nothrow) CLWPA_3DModelComputation;
}

// Drops the images, file names and waiting entries of a run. StartStep calls it after it has read
// content, treatParam and options, so these three must stay out of it. It also has to run before
// the dialog opens, since it empties pending.
void CLWPA_3DModelComputation::ReleaseRun() {
  for (lw::SLWImage* image : {&K, &P, &A, &N, &S, &L, &M}) lw::SLWImage::Reset(image);
  lw::SLWOverlapOrder::Reset(&order);
  outputs.clear();
  pending.Resize(0);
}

// Any return of -1 refuses the creation, with the reason in the parameter's error field. A
// parameter of a foreign type has no such field to fill, so that case returns without one.
int CLWPA_3DModelComputation::OnCreate(CLWParam* param) {
  auto* p = dynamic_cast<CLWPAP_3DModelComputation*>(param);
  if (p == nullptr) return -1;
  if (p->CheckFields() != 1) {
    p->error = lw::kErrBadRequest;
    return -1;
  }
  tMode = p->tComputeMode;
  // Sets 1 and 3, the display output and the exchange, must be there. Set 4 may be absent:
  // pNetworkLink then stays null, which later makes the blend go to a file and the maps be left
  // unsent.
  if (BindDataSet(p->idInputSet1, true, &pRenderSet, &p->error) != 1 ||
      LinkDataSet(pRenderSet, 0, kLinkPlain, &pRenderLink, &p->error) != 1 ||
      BindDataSet(p->idInputSet3, true, &pExchangeSet, &p->error) != 1 ||
      LinkDataSet(pExchangeSet, 0, kLinkPlain, &pExchangeLink, &p->error) != 1 ||
      BindDataSet(p->idInputSet4, false, &pNetworkSet, &p->error) != 1) {
    return -1;
  }
  if (pNetworkSet != nullptr &&
      LinkDataSet(pNetworkSet, 0, kLinkPlain, &pNetworkLink, &p->error) != 1) {
    return -1;
  }
  if (BindSession(p->idInputSet2, &p->error) != 1 || BindGui(p->idNotifySet, &p->error) != 1)
    return -1;
  BeginCycles();
  return 1;
}

CLWAgent* CLWPA_3DModelComputation::Renderer() const {
  return pRenderSet != nullptr ? pRenderSet->pOwner : nullptr;
}

// Gives null both for an index outside the list and for an empty entry in it, so callers test the
// pointer and not the index.
lw::SLWCalibSetDisplay* CLWPA_3DModelComputation::DisplayAt(int32_t index) const {
  if (index < 0 || index >= content.displays.count) return nullptr;
  return content.displays.data[index];
}

bool CLWPA_3DModelComputation::HasValidPose(const lw::SLWCalibSetDisplay* d) {
  if (d == nullptr) return false;
  const lw::SLWPoseRecord pose = PoseOf(*d);
  return lw::SLWPoseRecord::IsValid(&pose) != 0;
}

// Only the start runs from the cycle. StartStep leaves the step at kStart until AM_CONTINUE
// arrives, so another cycle call in between would load everything again; StartStep switches the
// tick bit off for this.
int CLWPA_3DModelComputation::OnCycle(int* error) {
  if (LoadStep() == kStart) return StartStep(error);
  return 1;  // the rounds run on the step's own messages
}

// A message that does not fit the current step is passed over with 1 and changes nothing. The four
// steps named for AM_NEXT_ROUND are the ones Loop is called with; a new step given to Loop has to
// be added here too, or its message is ignored and the run stands still.
int CLWPA_3DModelComputation::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  const int32_t step = LoadStep();
  if (code == AM_CONTINUE && step == kStart) {
    iDisplay = 0;
    if (tMode == kModeInteractive) {
      SetStep(kInteractive);  // the updates come as the user changes the displays' lenses
      // Changes the user made as soon as the dialog opened wait in the list.
      int ignored = 0;
      // ApplyMemberChange posts no round while the step is still at kStart, so entries kept from
      // that time need this first message.
      if (pending.count > 0 && PostMessage(this, AM_NEXT_ROUND, 0, &ignored, timeout) != 1)
        return StepFailure(error, kErrNotPosted);
      return 1;
    }
    if (tMode != kModeAll) return StepFailure(error, kErrNoAgent);
    SetStep(kWarp);
    return RunMachine(error);
  }
  if (code == AM_NEXT_ROUND && step == kInteractive) return UpdatePendingDisplay(error);
  if (code == AM_NEXT_ROUND &&
      (step == kWarp || step == kCoverage || step == kAccumulate || step == kPrepareBlend)) {
    return RunMachine(error);
  }
  return 1;
}

// Loads and checks everything the run needs before the first round: no mesh, or one without
// vertices or indices, ends with 75, and a set without path, compounds or displays with 13. The
// mesh pointer is only tested here and not kept, because it belongs to the shared set; later users
// read it again under their own hold.
int CLWPA_3DModelComputation::StartStep(int* error) {
  {
    SLWDataSetHold hold(pExchangeSet, false, this, timeout);
    if (!hold) return StepFailure(error, kErrStepNotifyUnread);
    lw::SLWModelMesh* mesh = nullptr;
    if (pExchangeSet->ReadChannel(kChannelCalibSetContent, &content, this) != 1 ||
        pExchangeSet->ReadChannel(kChannelModelMeshAddress, &mesh, this) != 1 || mesh == nullptr ||
        mesh->vertices.count == 0 || mesh->indices.count == 0) {
      return StepFailure(error, kErrNoData);
    }
  }
  {
    SLWDataSetHold hold(pSessionSet, false, this, timeout);
    if (!hold) return StepFailure(error, kErrStepNotifyUnread);
    if (pSessionSet->ReadChannel(kChannelModelTreatParam, &treatParam, this) != 1)
      return StepFailure(error, kErrNoData);
  }
  // One copy of the options lasts for the whole run. WarpDisplay and PrepareBlend both take Min
  // and Max from it, so the view margins of a display's warp and of its blend rest on the same
  // limits.
  lw::CopyModel3DOptions(&options);
  qDisplays = content.displays.count;
  if (content.path[0] == '\0' || content.compounds.head == nullptr || qDisplays < 1)
    return StepFailure(error, kErrBadSet);
  ReleaseRun();
  // One entry per display, at the same index as in content. Entries start with empty names, and an
  // empty name later means that the file was not made.
  outputs.resize(static_cast<size_t>(qDisplays));
  for (int32_t i = 0; i < qDisplays; ++i) {
    const lw::SLWCalibSetDisplay* d = DisplayAt(i);
    if (d == nullptr || d->poseFilePath[0] == '\0') return StepFailure(error, kErrBadSet);
  }
  // The progress: n warps, n x n coverages, n blends and the end share the session's maximum.
  const int32_t position = AddProgress(0);
  progressIncrement = 0;
  if (position >= 0) {
    SLWDataSetHold hold(pSessionSet, false, this, timeout);
    lw::SLWSessionProgress progress;
    if (hold && pSessionSet->ReadChannel(kChannelProgress, &progress, this) == 1) {
      // The hold ends before AddProgress, which itself works on the session's progress. A position
      // of 40 left from before is taken back by adding -40, so this run counts from zero.
      hold.Unlock(false);
      if (progress.position > 0) AddProgress(-progress.position);
      progressIncrement = ModelProgressIncrement(progress.maximum, qDisplays);
    }
  }
  if (tMode == kModeInteractive && OpenIntrinsicsDialog(error) != 1) return -1;
  RequestTickBit(false);
  int ignored = 0;
  if (PostMessage(this, AM_CONTINUE, 0, &ignored, timeout) != 1)
    return StepFailure(error, kErrNotPosted);
  SetStep(kStart);
  return 1;
}

// --- the interactive mode ----------------------------------------------------------------------

int CLWPA_3DModelComputation::OpenIntrinsicsDialog(int* error) {
  if (pGuiLink == nullptr) return StepFailure(error, kErrNotFound);
  // An interaction that is already open is kept and not opened a second time.
  if (bInteractionOpen != 0) return 1;
  const SLWGuiDataEntry member =
      MakeGuiMember(lw::kIntrinsicSetupsCtrlType, pExchangeSet, kChannelCalibSetContentAddress,
                    true);
  return OpenInteraction(kInteractionIntrinsics, &member, 1, kStart, true, error) == 1 ? 1 : -1;
}

// Keeps the user's lens entries for the rounds; the pose itself is not computed here. Changes of
// another member, in another mode or at another step are passed over with 1, as is data that
// cannot be read as lens entries.
int CLWPA_3DModelComputation::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                                CLWDataSet*) {
  // The dialog is open from the start round on: a change made before the step waits in the
  // interactive round is kept for it.
  const int32_t step = LoadStep();
  if (member != 0 || tMode != kModeInteractive || (step != kInteractive && step != kStart))
    return 1;
  const bool wasEmpty = pending.count == 0;
  int32_t merged = 0;
  // Two quick changes of one display become one update with the newest lens.
  if (lw::CtrlDataToIntrinsicSetups(&data, &merged, &pending) != 1) return 1;
  int ignored = 0;
  // Only the change that fills an empty list posts a round, as UpdatePendingDisplay posts the
  // following one itself while entries remain. Three displays changed at once thus give one
  // message here and two from there.
  if (wasEmpty && pending.count > 0 && step == kInteractive)
    PostMessage(this, AM_NEXT_ROUND, 0, &ignored, timeout);
  return 1;
}

// In the interactive mode next writes the whole content back and returns 0, the same result with
// which RunMachine finishes. Every other answer, and every answer in the other mode, is left to
// the base class.
int CLWPA_3DModelComputation::OnAnswer(int32_t notify, int* error) {
  if (tMode != kModeInteractive || notify != LW_NOTIFY_NEXT)
    return CLWStepAgent::OnAnswer(notify, error);
  return WriteContentBack() == 1 ? 0 : StepFailure(error, kErrStepNotifyUnread);
}

// Handles one entry per round, taken from the end of the list so that removing it is a plain
// shortening. The entry leaves the list only after the display's record has reached the exchange
// set.
int CLWPA_3DModelComputation::UpdatePendingDisplay(int* error) {
  if (pending.count == 0) return 1;
  const lw::SLWIntrinsicDisplayEntry entry = pending.data[pending.count - 1];
  lw::SLWCalibSetDisplay* d = nullptr;
  for (int32_t i = 0; i < qDisplays && d == nullptr; ++i) {
    lw::SLWCalibSetDisplay* candidate = DisplayAt(i);
    // Id and core name must both agree: the same id under another core name is another display.
    if (candidate != nullptr && candidate->displayId == entry.displayId &&
        std::strncmp(candidate->name, entry.coreName, sizeof candidate->name) == 0) {
      d = candidate;
    }
  }
  if (d == nullptr) return 1;  // stays pending
  // UpdateDisplayLens puts the new lens into the record before it tries anything that can fail.
  // This copy lets a failed update be undone, so that content never keeps a new lens beside an old
  // pose.
  lw::SLWCalibSetDisplay kept;
  if (!kept.CopyFrom(*d)) return StepFailure(error, kErrStepNoMemory);
  if ((entry.fFlags & kEntryLensChanged) != 0 && UpdateDisplayLens(d, entry, error) != 1) {
    d->CopyFrom(kept);
    return -1;
  }
  if (WriteDisplayBack(*d, error) != 1) return -1;
  pending.Resize(pending.count - 1);
  int ignored = 0;
  if (pending.count > 0 && PostMessage(this, AM_NEXT_ROUND, 0, &ignored, timeout) != 1)
    return StepFailure(error, kErrNotPosted);
  return 1;
}

// Takes the lens from the entry, derives the display's pose and displacement map M from what the
// camera saw, then renders the content coordinates from the new pose for the display's core. It
// changes only d; the caller writes the record to the exchange set or restores it.
int CLWPA_3DModelComputation::UpdateDisplayLens(lw::SLWCalibSetDisplay* d,
                                                const lw::SLWIntrinsicDisplayEntry& entry,
                                                int* error) {
  lw::SLWIntrinsicCalibSetup setup;
  static_assert(sizeof setup == sizeof entry.setup);
  std::memcpy(&setup, &entry.setup, sizeof setup);
  static_assert(sizeof setup.intrinsics == sizeof d->block44);
  std::memcpy(d->block44, &setup.intrinsics, sizeof d->block44);
  // Where the measuring camera saw each display pixel, and the camera's pose: the display's
  // pose and displacements for the new lens.
  lw::SLWImage seen;
  // Zero means that the pose file keeps no such map and ends the step with 7; a negative result
  // means that the map could not be read and ends it with 40.
  const int read = ReadPoseFileSecondMap(d->poseFilePath, d->images, &seen);
  if (read == 0) return StepFailure(error, kErrNotFound);
  if (read < 0) return StepFailure(error, kErrImages);
  // The displacement map has one column and one row more than the display has pixels, as it
  // belongs to the pixel corners: 1024 x 768 pixels need 1025 x 769 entries.
  if (!MakeStepImage(&M, "displacement", seen.desc.Width + 1, seen.desc.Height + 1,
                     lw::LW_PF_FLOAT_RGB, 1)) {
    return StepFailure(error, kErrImages);
  }
  lw::SLWExtendedParameter lens;
  static_assert(sizeof lens == sizeof d->block48);
  std::memcpy(&lens, d->block48, sizeof lens);
  lw::SLWPoseRecord second;
  static_assert(sizeof second == sizeof d->block432);
  std::memcpy(&second, d->block432, sizeof second);
  lw::SLWPoseRecord pose;
  std::string line;
  if (lw::RecomputeDisplayPose(&lens, &setup.intrinsics, &pose, &M, &second, &seen, 0, &line) != 1)
    return StepFailure(error, kErrRecompute);
  static_assert(sizeof pose == sizeof d->pose);
  std::memcpy(d->pose, &pose, sizeof pose);
  if (lw::GetLogFileLevel() != 0) lw::LogCommonInfo(line.c_str(), timeout);
  // The display's content coordinates seen through the new pose, sent to its core.
  if (Renderer() == nullptr) return StepFailure(error, kErrNoRenderer);
  SLWModelWarpInput in;
  in.renderer = Renderer();
  in.pose = &pose;
  in.width = static_cast<int32_t>(pose.width);
  in.height = static_cast<int32_t>(pose.height);
  in.useVertexBuffer = options.bUseVertexBuffer != 0;
  in.contentCoordinates = true;
  in.timeout = renderTimeout;
  // Without margins the view has exactly the size in the pose, so its pixels are the display's
  // pixels and the resampling below needs no offset.
  const float none[4] = {};
  {
    // The hold spans the rendering, because in.mesh points into the shared set and must not change
    // while it is drawn.
    SLWDataSetHold hold(pExchangeSet, false, this, timeout);
    lw::SLWModelMesh* mesh = nullptr;
    if (!hold) return StepFailure(error, kErrStepNotifyUnread);
    if (pExchangeSet->ReadChannel(kChannelModelMeshAddress, &mesh, this) != 1 || mesh == nullptr)
      return StepFailure(error, kErrNoData);
    in.mesh = mesh;
    if (RenderDisplayView(in, none, &K, error) != 1) return -1;
  }
  // The displacement is applied only if M covers the whole view. With a view of 1024 x 768, an M
  // of 1025 x 769 qualifies; if the pose gave a larger view than the camera map, the coordinates
  // would be used as rendered.
  const bool displaced = (treatParam.fFlags & kOptDisplacement) != 0 &&
                         M.desc.Width >= K.desc.Width && M.desc.Height >= K.desc.Height;
  lw::SLWImage moved;
  if (displaced && (!MakeStepImage(&moved, "coordinates", K.desc.Width, K.desc.Height,
                                   lw::LW_PF_FLOAT_RGBA, 1) ||
                    ResampleThroughDisplacement(&moved, 0, K, 1, M, nullptr, 0.0f, 0.0f, error) !=
                        1)) {
    return StepFailure(error, kErrImages);
  }
  lw::SLWImage map;
  // The coordinates are in plane 1 of the rendered view, but in plane 0 of the resampled image,
  // which has only that one.
  if (!BuildInteractiveTextureMap(displaced ? moved : K, displaced ? 0 : 1, &map))
    return StepFailure(error, kErrImages);
  if (pNetworkLink == nullptr) return 1;
  std::vector<uint8_t> message;
  if (!BuildModelMapMessage(kModelMapTextureCoordinates, d->displayId, -1, true, map, &message))
    return StepFailure(error, kErrStepNoMemory);
  return SendModelMapMessage(this, pNetworkLink, d->name, message, error);
}

// Copies a single record into the exchange set's own list, found there by id and core name. The
// set's other displays stay untouched, and the notification on release is asked for only once a
// record has really been replaced.
int CLWPA_3DModelComputation::WriteDisplayBack(const lw::SLWCalibSetDisplay& d, int* error) {
  SLWDataSetHold hold(pExchangeSet, true, this, timeout);
  if (!hold) return StepFailure(error, kErrStepNotifyUnread);
  lw::SLWCalibSetContent* shared = nullptr;
  if (pExchangeSet->ReadChannel(kChannelCalibSetContentAddress, &shared, this) != 1 ||
      shared == nullptr) {
    return StepFailure(error, kErrNoData);
  }
  for (int32_t i = 0; i < shared->displays.count; ++i) {
    lw::SLWCalibSetDisplay* target = shared->displays.data[i];
    if (target != nullptr && target->displayId == d.displayId &&
        std::strncmp(target->name, d.name, sizeof target->name) == 0) {
      if (!target->CopyFrom(d)) return StepFailure(error, kErrMapNotSent);
      hold.SetNotifyOnRelease(true);
      return 1;
    }
  }
  return StepFailure(error, kErrNoData);
}

// Turns the tick bit, which StartStep switched off, back on. Changes still waiting are applied at
// once only when the call comes from outside a cycle.
int CLWPA_3DModelComputation::RestoreSettings(bool inCycle) {
  RequestTickBit(true);
  if (!inCycle) ApplyPendingNow(nullptr);
  return 1;
}

// Ends the round and asks for the next one by message, which gives other messages a turn in
// between. The step is set before the message is posted, because OnStepMessage decides by the step
// whether to accept it.
int CLWPA_3DModelComputation::Loop(int32_t step, int* error) {
  SetStep(step);
  int ignored = 0;
  if (PostMessage(this, AM_NEXT_ROUND, 0, &ignored, timeout) != 1)
    return StepFailure(error, kErrNotPosted);
  return 1;
}

// Runs from step to step until Loop ends the round, a failure returns -1 or the last blend returns
// 0. With two displays: warp 0, warp 1, then for display 0 the coverages of 0 and 1, the overlaps,
// planes 0 and 1, finish and deliver, and the same again for display 1.
int CLWPA_3DModelComputation::RunMachine(int* error) {
  for (;;) {
    switch (LoadStep()) {
      case kWarp:
        if (WarpDisplay(error) != 1) return StepFailure(error, kErrWarp);
        SetStep(kNextWarp);
        break;
      case kNextWarp:
        if (++iDisplay < qDisplays) return Loop(kWarp, error);
        // The counter starts over, since the blends go through the same displays once all their
        // meshes are written.
        iDisplay = 0;
        AddProgress(progressIncrement);
        SetStep(kPrepareBlend);
        break;
      case kPrepareBlend: {
        const int prepared = PrepareBlend(error);
        if (prepared < 0) return -1;
        jDisplay = 0;
        // A display without valid pose gets no blend, so everything up to the next display is left
        // out.
        SetStep(prepared == 0 ? kNextBlend : kCoverage);
        break;
      }
      case kCoverage:
        if (AddCoverage(error) != 1) return -1;
        SetStep(kNextCoverage);
        break;
      case kNextCoverage:
        if (++jDisplay < qDisplays) return Loop(kCoverage, error);
        AddProgress(progressIncrement);
        SetStep(kOverlaps);
        break;
      case kOverlaps:
        if (AnalyseOverlaps(error) != 1) return -1;
        iPlane = 0;
        // With no coverage plane there is nothing to accumulate, and FinishBlend writes the plain
        // blend.
        SetStep(lw::SLWImage::PlaneCount(&P) > 0 ? kAccumulate : kFinishBlend);
        break;
      case kAccumulate:
        if (AccumulatePlane(error) != 1) return -1;
        AddProgress(progressIncrement);
        SetStep(kNextPlane);
        break;
      case kNextPlane:
        if (++iPlane < lw::SLWImage::PlaneCount(&P)) return Loop(kAccumulate, error);
        SetStep(kFinishBlend);
        break;
      case kFinishBlend:
        if (FinishBlend(error) != 1) return -1;
        SetStep(kDeliverBlend);
        break;
      case kDeliverBlend:
        if (DeliverBlend(error) != 1) return -1;
        AddProgress(progressIncrement);
        SetStep(kNextBlend);
        break;
      case kNextBlend:
        if (++iDisplay < qDisplays) return Loop(kPrepareBlend, error);
        AddProgress(1 << 30);  // to the maximum
        return WriteContentBack() == 1 ? 0 : StepFailure(error, kErrStepNotifyUnread);
      default:
        return StepFailure(error, kErrWorkflowStep);
    }
  }
}

// --- the warp of one display --------------------------------------------------------------------

int CLWPA_3DModelComputation::WarpDisplay(int* error) {
  lw::SLWCalibSetDisplay* d = DisplayAt(iDisplay);
  // This display's entry in outputs stays empty, which keeps it out of every other display's
  // coverage.
  if (!HasValidPose(d)) return 1;  // nothing to warp
  const lw::SLWPoseRecord pose = PoseOf(*d);
  Outputs& out = outputs[static_cast<size_t>(iDisplay)];
  const bool texture = (treatParam.fFlags & kOptTextureMap) != 0;
  lw::SLWPoseRecord observer{};
  const bool observed = FindObserver(*d, &observer);
  const std::string base = d->poseFilePath;
  // What the display's pose file keeps for it: its displacement map and the user's mask.
  const int32_t w = static_cast<int32_t>(pose.width), h = static_cast<int32_t>(pose.height);
  lw::SLWImage displacement, userMask;
  // The displacement is read only if the treatment asks for it; the user's mask applies whenever
  // the pose file has one.
  const bool displaced =
      (treatParam.fFlags & kOptDisplacement) != 0 &&
      ReadPoseFileDisplacement(base.c_str(), d->images, w, h, &displacement) == 1;
  const bool masked = ReadPoseFileUserMask(base.c_str(), d->images, w, h, &userMask) == 1;
  SLWModelWarp warp;
  {
    // WarpModelDisplay runs inside this block because it draws straight from the shared mesh. What
    // follows uses only the warp's own images, so the set is free again while files are written.
    SLWDataSetHold hold(pExchangeSet, false, this, timeout);
    lw::SLWModelMesh* mesh = nullptr;
    if (!hold || pExchangeSet->ReadChannel(kChannelModelMeshAddress, &mesh, this) != 1 ||
        mesh == nullptr || mesh->vertices.count == 0) {
      return StepFailure(error, kErrNoData);
    }
    SLWModelWarpInput in;
    in.renderer = Renderer();
    in.mesh = mesh;
    in.pose = &pose;
    in.width = pose.width;
    in.height = pose.height;
    std::copy(d->factors, d->factors + 4, in.storedMargins);
    in.minExpand = options.Min;
    in.maxExpand = options.Max;
    in.drawWord = static_cast<float>(mesh->header.cullMode);
    in.useVertexBuffer = options.bUseVertexBuffer != 0;
    // With an observer the texture coordinates come from the observer's pose, so the mesh's own
    // content coordinates are not requested.
    in.contentCoordinates = texture && !observed;
    in.observer = observed ? &observer : nullptr;
    in.blankMapBase = (treatParam.fFlags & kOptBlankMaps) != 0 ? base.c_str() : nullptr;
    in.options = &options;
    in.displacement = displaced ? &displacement : nullptr;
    in.userMask = masked ? &userMask : nullptr;
    in.timeout = renderTimeout;
    if (WarpModelDisplay(in, &warp, error) != 1) return -1;
  }
  lw::SLWModelMesh mesh;
  const int built = BuildDisplayMesh(warp.P, (treatParam.fFlags & kOptBands) != 0,
                                     options.maxVertexPerSubMeshQ, &mesh, error);
  if (built < 0) return -1;
  // Any result other than 1 or a failure means that there is no mesh to write. The name then stays
  // empty and AddCoverage skips this display.
  if (built == 1) {
    out.mesh = base + ".mesh";
    if (lw::WriteMeshCacheFile(&mesh, out.mesh.c_str()) != 1) {
      out.mesh.clear();
      return StepFailure(error, kErrMeshFile);
    }
  }
  out.mask = base + ".mask";
  // A mask that cannot be saved does not fail the step: the cleared name tells FinishBlend to work
  // without one.
  if (lw::SaveImageFile(out.mask.c_str(), &warp.L) != 1) out.mask.clear();
  if ((treatParam.fFlags & kOptPositionMap) != 0 &&
      SendMap(kModelMapPositions, *d, warp.S, error) != 1) {
    return -1;
  }
  if ((texture || observed) && SendMap(kModelMapTextureCoordinates, *d, warp.T, error) != 1) {
    return -1;
  }
  return 1;
}

// True only if both treatment bits are set, a core is present and the content space has a valid
// pose. A display "Left" with an empty core name is looked up as "Left @ local".
bool CLWPA_3DModelComputation::FindObserver(const lw::SLWCalibSetDisplay& d,
                                            lw::SLWPoseRecord* observer) const {
  const uint32_t wanted = kOptTextureMap | kOptObserver;
  if ((treatParam.fFlags & wanted) != wanted || core == nullptr) return false;
  // Named as the export names the observer spaces it makes: "<display> @ <core>", "local" for
  // a display of this core.
  char display[sizeof d.compound.PrjInfo.descStr / sizeof(char16_t)] = {};
  const std::u16string_view wide(d.compound.PrjInfo.descStr,
                                 std::char_traits<char16_t>::length(d.compound.PrjInfo.descStr));
  lw::StoreNarrowText(wide, display, sizeof display);
  const std::string name = std::string(display) + " @ " + (d.name[0] != '\0' ? d.name : "local");
  return core->frontend.GetContentSpacePose(name.c_str(), observer, timeout) == 1 &&
         lw::SLWPoseRecord::IsValid(observer) == 1;
}

int CLWPA_3DModelComputation::SendMap(int32_t kind, const lw::SLWCalibSetDisplay& d,
                                      const lw::SLWImage& map, int* error) {
  if (pNetworkLink == nullptr) return 1;  // no core to deliver to: the files are the result
  std::vector<uint8_t> message;
  if (!BuildModelMapMessage(kind, d.displayId, BlendCompoundNumber(d), false, map, &message))
    return StepFailure(error, kErrStepNoMemory);
  return SendModelMapMessage(this, pNetworkLink, d.name, message, error);
}

// --- the blend of one display -------------------------------------------------------------------

int CLWPA_3DModelComputation::PrepareBlend(int* error) {
  const lw::SLWCalibSetDisplay* d = DisplayAt(iDisplay);
  if (!HasValidPose(d)) return 0;
  const lw::SLWPoseRecord pose = PoseOf(*d);
  const int32_t w = pose.width, h = pose.height;
  if (w < 1 || h < 1) return StepFailure(error, kErrBadSet);
  for (int k = 0; k < 4; ++k) margins[k] = ModelViewMargin(d->factors[k], options.Min, options.Max);
  // The margins widen the view on both sides, and their sum is cut to whole pixels, not each one:
  // 10.5 and 10.5 on a width of 1024 give 1045, where cutting each first would give 1044. Views
  // compared with these images have to be sized the same way.
  const auto kw = w + static_cast<int32_t>(margins[0] + margins[2]);
  const auto kh = h + static_cast<int32_t>(margins[1] + margins[3]);
  lw::SLWImage::Reset(&P);
  lw::SLWOverlapOrder::Reset(&order);
  if (!MakeStepImage(&S, "blend", w, h, lw::LW_PF_FLOAT_RGB, 2) ||
      !MakeStepImage(&K, "view", kw, kh, lw::LW_PF_FLOAT_RGBA, 2) ||
      !MakeStepImage(&N, "codes", kw, kh, lw::LW_PF_GREY8, 1) ||
      !MakeStepImage(&A, "weights", kw, kh, lw::LW_PF_FLOAT_GREY, kAccumulatorPlanes)) {
    return StepFailure(error, kErrImages);
  }
  // No own plane yet; AddCoverage sets it when it comes to the display itself.
  iOwnPlane = -1;
  return 1;
}

// Draws the finished mesh of display jDisplay from the pose of display iDisplay, which shows where
// the other one's light falls in this one's view. The display's own mesh goes through the same
// path, so that own and foreign coverage are comparable.
int CLWPA_3DModelComputation::AddCoverage(int* error) {
  const lw::SLWCalibSetDisplay* self = DisplayAt(iDisplay);
  const lw::SLWCalibSetDisplay* other = DisplayAt(jDisplay);
  const std::string& file = outputs[static_cast<size_t>(jDisplay)].mesh;
  if (self == nullptr || other == nullptr || file.empty()) return 1;
  lw::SLWModelMesh mesh;
  int err = 0;
  if (lw::ReadMeshCacheFile(&mesh, file.c_str(), &err) != 1) return StepFailure(error, kErrMeshFile);
  if (mesh.vertices.count == 0) return 1;
  const lw::SLWPoseRecord pose = PoseOf(*self);
  SLWModelWarpInput in;
  in.renderer = Renderer();
  in.mesh = &mesh;
  in.pose = &pose;
  in.width = pose.width;
  in.height = pose.height;
  in.drawWord = 0.0f;
  in.useVertexBuffer = options.bUseVertexBuffer != 0;
  in.timeout = renderTimeout;
  lw::SLWImage view;
  int32_t plane = -1;
  const int added = AddCoveragePlane(in, margins, &view, &P, &plane, error);
  if (added < 0) return -1;
  if (added == 1 && (treatParam.fFlags & kOptFillHoles) != 0) {
    lw::FillSmallMaskHoles(&P, plane, static_cast<uint32_t>(options.maxSmallHoleContourQ),
                           kThreshold);
  }
  // Plane numbers are not display numbers, since displays without a mesh add none. If display 0
  // has no valid pose, display 1 finds itself in plane 0 and display 2 in plane 1.
  if (added == 1 && jDisplay == iDisplay) iOwnPlane = plane;
  return 1;
}

// A single plane has nothing to overlap with, so no order is made and AccumulatePlane passes none.
int CLWPA_3DModelComputation::AnalyseOverlaps(int* error) {
  if (lw::SLWImage::PlaneCount(&P) > 1 && lw::AnalyzePlaneOverlaps(&order, &P, kThreshold) != 1)
    return StepFailure(error, kErrBlend);
  return 1;
}

int CLWPA_3DModelComputation::AccumulatePlane(int* error) {
  const int32_t weightPlane = iPlane == iOwnPlane ? kOwnWeightPlane : kOtherWeightPlane;
  const lw::SLWOverlapOrder* overlaps = lw::SLWImage::PlaneCount(&P) > 1 ? &order : nullptr;
  if (lw::ComputeDisplayBlendWeight(weightPlane, &P, &A, iPlane, &N, 0, overlaps, 0.0f) != 1)
    return StepFailure(error, kErrBlend);
  return 1;
}

// Turns the accumulated weights into the two blend planes of S at display size, passing them
// through the displacement map and the mask. L, M and S are reused from display to display, so
// each call has to set L and M anew.
int CLWPA_3DModelComputation::FinishBlend(int* error) {
  const int32_t w = S.desc.Width, h = S.desc.Height;
  auto fill = [&](int32_t plane, float value) {
    const lw::SLWImageBuffer* b = lw::SLWImage::GetPlane(&S, plane);
    for (int32_t y = 0; y < h; ++y) {
      auto* p = reinterpret_cast<float*>(b->data + static_cast<size_t>(y) * S.desc.BytPerLn);
      // Three floats a pixel. The row start comes from BytPerLn, as a line may be longer than its
      // pixels.
      std::fill(p, p + 3 * w, value);
    }
  };
  // A display that overlaps with no other, or has no coverage of its own, needs no weighting:
  // plane 0 becomes one and plane 1 zero everywhere. This is also the result when the only other
  // display has no valid pose.
  if (lw::SLWImage::PlaneCount(&P) < 2 || iOwnPlane < 0) {
    fill(0, 1.0f);
    fill(1, 0.0f);
    return 1;
  }
  lw::SLWImage weights;
  if (lw::FinishDisplayBlendWeight(&weights, &A) != 1) return StepFailure(error, kErrBlend);
  const std::string& mask = outputs[static_cast<size_t>(iDisplay)].mask;
  // An unreadable mask is emptied, or the one of the display before would still be in L and be
  // applied here.
  if (mask.empty() || lw::ReadImageFile(mask.c_str(), &L) != 1) lw::SLWImage::Reset(&L);
  if (L.desc.Width > 0 && (treatParam.fFlags & kOptFillHoles) != 0)
    lw::FillSmallMaskHoles(&L, 0, static_cast<uint32_t>(options.maxSmallHoleContourQ), kThreshold);
  const lw::SLWCalibSetDisplay* d = DisplayAt(iDisplay);
  lw::SLWImage stored;
  const bool displaced = (treatParam.fFlags & kOptDisplacement) != 0 &&
                         ReadPoseFileDisplacement(d->poseFilePath, d->images, w, h, &stored) == 1;
  // A map is made even without a stored displacement, so that one resampling path serves both
  // cases.
  if (!MakeDisplacementMap(displaced ? &stored : nullptr, w, h, &M))
    return StepFailure(error, kErrImages);
  const lw::SLWImage* maskImage = L.desc.Width > 0 ? &L : nullptr;
  // The weights cover the view with its margins, but S only the display itself, so the first
  // margin across and the first one down go along as the offset between the two.
  if (ResampleThroughDisplacement(&S, 0, weights, 0, M, maskImage, margins[0], margins[1],
                                  error) != 1 ||
      ResampleThroughDisplacement(&S, 1, weights, 1, M, maskImage, margins[0], margins[1],
                                  error) != 1) {
    return StepFailure(error, kErrBlend);
  }
  if ((treatParam.fFlags & kOptPostProcessBlend) != 0) {
    lw::SLWImage changed;
    // Only plane 0 is smoothed. A negative iteration count is raised to zero first, since -1 would
    // turn into 4294967295 as an unsigned number.
    if (lw::SmoothEdgePixels(0, &S, &changed, options.edgeDiff,
                             static_cast<uint32_t>(std::max(options.maxIterationQ, 0)),
                             lw::kEdgeMinChange) != 1) {
      return StepFailure(error, kErrBlend);
    }
  }
  if (lw::GlobalDebugOptions.PermitSaving != 0) {
    lw::SaveImagePlaneBmp(
        &S, 0, (std::string(DisplayAt(iDisplay)->poseFilePath) + ".blend.bmp").c_str(), 0);
  }
  return 1;
}

// The blend goes either to the display's core or into a file, not both: with a network link no
// .blend file is written.
int CLWPA_3DModelComputation::DeliverBlend(int* error) {
  lw::SLWCalibSetDisplay* d = DisplayAt(iDisplay);
  Outputs& out = outputs[static_cast<size_t>(iDisplay)];
  if (pNetworkLink != nullptr) return SendMap(kModelMapBlend, *d, S, error);
  out.blend = std::string(d->poseFilePath) + ".blend";
  if (lw::SaveImageFile(out.blend.c_str(), &S) != 1) {
    out.blend.clear();
    return StepFailure(error, kErrBlendFile);
  }
  return 1;
}

// Replaces the set's whole content with the step's copy, under a hold for writing. It returns 0
// instead of failing the step itself, and both callers turn that into their own error.
int CLWPA_3DModelComputation::WriteContentBack() {
  SLWDataSetHold hold(pExchangeSet, true, this, timeout);
  if (!hold) return 0;
  return pExchangeSet->WriteChannel(kChannelCalibSetContent, &content, this) == 1 ? 1 : 0;
}

}  // namespace LWRunTimeEnvironement
