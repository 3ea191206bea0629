// The export task's work with other cores: the remote cores of a super compound collected from
// its display table, linked through the network controller, asked for their compounds and for
// the maps of their displays (steps 3 to 11), the controller's results taken as they come, and
// the links ended again.
#include <cstring>
#include <memory>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/api/core_runtime.h"
#include "core/export/task/export_calib_prepare.h"
#include "core/export/task/export_op_defs.h"
#include "core/export/task/export_task_agent.h"
#include "core/export/task/remote_export_displays.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The order of these numbers matters: a finished step moves on by setting step + 1, and the four
// item steps lie between 6 and 11, so the last of them runs into kStepNextDisplay.
constexpr int32_t kStepCores = 3;
constexpr int32_t kStepCompounds = 4;
constexpr int32_t kStepNextCore = 5;
constexpr int32_t kStepRemoteDisplays = 6;
constexpr int32_t kStepNextDisplay = 11;
constexpr int32_t kStepDisplayMaps = 12;
// The compound's blend maps carry no blend flag of their own.
constexpr uint32_t kFlagOwnBlend = 0x40;
constexpr uint32_t kFlagSuperCompound = 0x800;
// The machine's result for "run the step now set".
constexpr int kRunNext = 2;

}  // namespace

// Lets go of the remote cores and sets both indexes back to 0. With an empty list it returns early
// and leaves the indexes as they were.
void CLWPA_CalibCommerceTask::ReleaseRemote() {
  if (remote.remoteCores.count == 0) return;
  // Networked cores are released through the core and within the timeout; otherwise clearing the
  // list is enough.
  if (remote.networked) {
    lw::ReleaseRemoteCores(&remote, core, this, timeout);
  } else {
    remote.remoteCores.Clear();
  }
  remote.remoteIndex = 0;
  remote.displayIndex = 0;
}

// Returns 1 also when there is nothing to collect. The list then stays empty, and kStepCores goes
// straight on to the display maps.
int CLWPA_CalibCommerceTask::CollectCompoundRemoteCores(const lw::SLWCalibData& record,
                                                        int* error) {
  ReleaseRemote();
  // Set here as well, because ReleaseRemote skips the reset when its list is already empty.
  remote.remoteIndex = 0;
  remote.displayIndex = 0;
  const lw::SLWExportOpDef* task = Task();
  if (task == nullptr || (task->fCommonParam & kExportAllToMaster) == 0 ||
      (record.MethDesc.fExtCalib & kFlagSuperCompound) == 0) {
    return 1;
  }
  // A super compound keeps its display table (one entry per core) where a display keeps its 3D
  // positions.
  int32_t failure = 0;
  if (lw::CollectRemoteCores(&remote, &record.Map3DBmp, &record.tmCreated, &failure) != 1) {
    return StepFailure(error, failure);
  }
  return 1;
}

// RunRemoteStep reads the result: negative is a failure, 0 waits for the network result, anything
// else moves on to the next step.
int CLWPA_CalibCommerceTask::RequestRemoteItem(int32_t step, int* error) {
  const lw::SLWExportOpDef* task = Task();
  if (task == nullptr) return StepFailure(error, kErrTaskBadBlock);
  const bool use3D = (task->fCommonParam & lw::kExportUse3D) != 0;
  // The compound's mask counts only with a plane, a positive size and mapping data; the displays'
  // masks are then not requested.
  const bool contentMask = lw::SLWImage::GetPlane(&exportCalib.mask.MaskBmp, 0) != nullptr &&
                           exportCalib.mask.MaskBmp.desc.Width > 0 &&
                           exportCalib.mask.MaskBmp.desc.Height > 0 &&
                           lw::HasMappingData(&exportCalib.mask) != 0;
  // A skipped item reports 1 without sending anything, so the machine passes over its step.
  if ((step == lw::kStep3DMap && !use3D) || (step == lw::kStepMask && contentMask)) return 1;
  std::vector<lw::SLWRemoteDisplayView> views;
  for (const lw::SLWExportDisplay* d = exportCalib.displays.head; d != nullptr; d = d->next) {
    views.push_back(lw::RemoteDisplayViewOf(*d));
  }
  // Indexed by the distance from kStepWarpMap, so the order must match that of the steps:
  // kStepBlendMap is the third and takes kinds[2]. Other steps must not reach this line.
  const int32_t kinds[4] = {lw::kItemWarpMap, lw::kItem3DMap, lw::kItemBlendMap, lw::kItemMask};
  // The flag is the inverse of the bit: fExtCalib 0x800 gives 1, 0x840 gives 0.
  const int32_t blendFlag = (exportCalib.compound.MethDesc.fExtCalib & kFlagOwnBlend) != 0 ? 0 : 1;
  int32_t failure = 0;
  const int sent =
      lw::RequestRemoteItem(&remote, views.data(), static_cast<int32_t>(views.size()),
                            kinds[step - lw::kStepWarpMap], blendFlag, &failure);
  if (sent < 0) return StepFailure(error, failure);
  if (error != nullptr) *error = 0;
  return sent;
}

// Runs one step. kRunNext has the next step run at once, while 1 leaves the step set until
// OnNetworkResult moves it on. Two remote cores go through 3, 4, 5, 3, 4, 5 and then 6.
int CLWPA_CalibCommerceTask::RunRemoteStep(int32_t step, int* error) {
  int32_t failure = 0;
  switch (step) {
    case kStepCores: {
      if (remote.remoteCores.count == 0) {
        // No remote cores: this core's displays are all there is.
        AddProgress(qProgressIncrement, 100);
        iDisplay = 0;
        SetStep(kStepDisplayMaps);
        return kRunNext;
      }
      const int connected = lw::ConnectRemoteCore(&remote, &failure);
      if (connected < 0) return FallBack(error, failure);
      if (connected == 0) return 1;  // the controller's result moves on
      SetStep(kStepCompounds);
      return kRunNext;
    }
    case kStepCompounds: {
      const int listed = lw::ListRemoteCompounds(&remote, &failure);
      if (listed < 0) return FallBack(error, failure);
      if (listed == 0) return 1;
      SetStep(kStepNextCore);
      return kRunNext;
    }
    case kStepNextCore:
      // Counts before comparing: with two cores, index 0 becomes 1 and returns to kStepCores, then
      // 1 becomes 2 and the loop ends.
      if (++remote.remoteIndex < remote.remoteCores.count) {
        SetStep(kStepCores);
        return kRunNext;
      }
      SetStep(kStepRemoteDisplays);
      return kRunNext;
    case kStepRemoteDisplays: {
      const lw::SLWExportOpDef* task = Task();
      const bool use3D = task != nullptr && (task->fCommonParam & lw::kExportUse3D) != 0;
      // Must come before the item steps, which build their views from the display list and count
      // its entries.
      if (lw::AddRemoteSuperCompoundDisplays(&remote, exportCalib.compound, &exportCalib, use3D,
                                             &failure) < 0) {
        return FallBack(error, failure);
      }
      remote.displayIndex = 0;
      SetStep(lw::kStepWarpMap);
      return kRunNext;
    }
    case lw::kStepWarpMap:
    case lw::kStep3DMap:
    case lw::kStepBlendMap:
    case lw::kStepMask: {
      const int sent = RequestRemoteItem(step, error);
      // Passes on the code RequestRemoteItem left in error, or 0 when the caller gave no pointer.
      if (sent < 0) return FallBack(error, error != nullptr ? *error : 0);
      if (sent == 0) return 1;
      SetStep(step + 1);
      return kRunNext;
    }
    case kStepNextDisplay:
      // One round of the four item steps per display. With three displays, indexes 1 and 2 start
      // another round and 3 ends the loop.
      if (++remote.displayIndex < ExportDisplayCount()) {
        SetStep(lw::kStepWarpMap);
        return kRunNext;
      }
      AddProgress(qProgressIncrement, 100);
      iDisplay = 0;
      SetStep(kStepDisplayMaps);
      return kRunNext;
    default:
      return StepFailure(error, kErrTaskUnknownStep);
  }
}

// Takes at most one result per call, and returns 1 when there is no link or no result yet.
int CLWPA_CalibCommerceTask::OnNetworkResult(int* error) {
  if (pNetworkLink == nullptr) return 1;
  lw::SLWNetCtrlRequest* taken = nullptr;
  int32_t failure = 0;
  const int got = lw::TakeNetCtrlResult(pNetworkLink, &taken, &failure, timeout);
  // Owned before the checks, so every return below frees the request.
  std::unique_ptr<lw::SLWNetCtrlRequest> result(taken);
  if (got < 0) return StepFailure(error, kErrTaskNoResources);
  if (got == 0 || result == nullptr) return 1;
  const int32_t step = LoadStep();
  lw::SLWExportDisplay* current = lw::ExportDisplayAt(&exportCalib, remote.displayIndex);
  switch (lw::TakeNetResult(&remote, *result, step, core, current, timeout)) {
    case lw::NetResultAction::kDiscard:
      if (error != nullptr) *error = 0;
      // The step stays as it is, so the machine goes on waiting.
      return 1;
    case lw::NetResultAction::kContinue:
      // The same successor RunRemoteStep sets when no wait is needed. The machine stopped at the
      // wait, so it has to be started again here.
      SetStep(step + 1);
      return RunSteps(error);
    case lw::NetResultAction::kRestart:
    case lw::NetResultAction::kFallBack:
    default:
      // A result without an error code of its own is reported as kErrTaskCalibNotFound.
      return FallBack(error, result->error != 0 ? result->error : kErrTaskCalibNotFound);
  }
}

}  // namespace LWRunTimeEnvironement
