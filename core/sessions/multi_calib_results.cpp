// The results of the multi-projector calibration as far as the session needs them to run: each
// display's measured maps stored as its calibration record, and after the last display a
// compound of the stored displays. Blending, the post-process of the compound, camera-space
// conversion, the content area, the manual compound and continuing from a stored compound are
// the results' own; these members are where they plug in.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/time_stamp.h"
#include "core/sessions/multi_calib_session.h"
#include "core/steps/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kRenderKindCalibration = 55;
constexpr int32_t kInvalidCamera = 0x7FFFFFFF;
constexpr int kErrNotBuilt = 53;

// The label is descStr, or uidStr when descStr is empty. The whole buffer is zeroed first and at
// most 259 characters are copied, so the last element stays zero and the name is terminated even
// when the label fills its array.
void NameAfter(const lw::SLWDeviceInfo& display, char16_t (&name)[260]) {
  const char16_t* label = display.descStr[0] != 0 ? display.descStr : display.uidStr;
  std::fill(std::begin(name), std::end(name), u'\0');
  std::copy(label, label + std::min<size_t>(std::size(display.descStr), std::size(name) - 1), name);
}

}  // namespace

// Gathers the current target's devices, method and times into a heap record and hands it to
// StoreMeasuredRecord together with the address of node->iStoredIndex. PostProcessCompound later
// finds the display through that index, so it can only succeed once this has run for the targets.
// Returns 0, or -1 on failure.
int CLWSA_MultiCalib::AssembleDisplayResult(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr) return StepFailure(error, lw::kErrBadRequest);
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return StepFailure(error, kErrStepNoMemory);
  record->PrjInfo = node->display;
  record->CamInfo = node->cameraInfo;
  // Usable camera ids run from 0 up to, but not including, kFirstInvalidCamera. An id outside that
  // range becomes kInvalidCamera in the record only; node->cameraInfo keeps its own value.
  if (node->cameraInfo.resID < 0 || node->cameraInfo.resID >= kFirstInvalidCamera) {
    record->CamInfo.resID = kInvalidCamera;
  }
  record->MethDesc = methDesc;
  record->MethDesc.tCamSpaceConvert = 0;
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
  const int stored = StoreMeasuredRecord(record.get(), &render, &node->iStoredIndex, error);
  // ShowBlack is called whether or not the record was stored; the outcome is only looked at
  // afterwards.
  ShowBlack(-1);
  return stored == 1 ? 0 : -1;
}

// Fills the compound from the session's method and name, then, under one hold of the store, marks
// each target's stored record as a member and adds a display node for it. The compound is written
// last, so a target without a stored record ends the step before the compound reaches the store.
int CLWSA_MultiCalib::PostProcessCompound(int* error) {
  if (core == nullptr || dsManageAbsResource == nullptr) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // A new id is drawn only while compoundId is negative; a repeated run goes on with the id it
  // already has.
  if (compoundId < 0 && core->frontend.NewEntityId(&compoundId, timeout) != 1) {
    return StepFailure(error, kErrNotBuilt);
  }
  auto compound = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (compound == nullptr) return StepFailure(error, kErrStepNoMemory);
  compound->MethDesc = methDesc;
  compound->MethDesc.fExtCalib |= lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
  compound->compoundID = compoundId;
  compound->uidCompoundDS = -1;
  compound->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&compound->tmCreated);
  std::copy(std::begin(fileInfo.name), std::end(fileInfo.name), compound->name);
  if (compound->name[0] == 0) {
    const char16_t fallback[] = u"Compound";
    std::copy(std::begin(fallback), std::end(fallback), compound->name);
  }
  if (!vTargets.empty()) compound->CamInfo = vTargets[0].cameraInfo;
  SLWDataSetHold store;
  if (store.Lock(dsManageAbsResource, true, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // Each display's stored record becomes a member of the compound.
  for (const SLWCalibTargetNode& node : vTargets) {
    SLWCalibEntryAccess entry;
    entry.index = node.iStoredIndex;
    // The index is tested first, so a display that was never stored fails here without a read.
    if (node.iStoredIndex < 0 ||
        dsManageAbsResource->ReadLocked(this, kChannelCalibEntryAddress, &entry) != 1 ||
        entry.pRecord == nullptr) {
      store.Unlock(false);
      return StepFailure(error, kErrNotBuilt);
    }
    // The record is changed in place through its address, with no write of its own, which is why
    // the store has to stay held throughout the loop. Members, nodes and compound all get the same
    // time stamp.
    entry.pRecord->MethDesc.fExtCalib |= lw::kExtCalibCompoundMember;
    entry.pRecord->compoundID = compoundId;
    entry.pRecord->timeStamp = compound->timeStamp;
    auto* member = new (std::nothrow) lw::SLWCalibDisplayNode;
    if (member == nullptr) {
      store.Unlock(false);
      return StepFailure(error, kErrStepNoMemory);
    }
    member->timeStamp = compound->timeStamp;
    member->srcPrjInfo = node.display;
    member->dstPrjInfo = node.display;
    compound->ScatterCalib.PushBack(member);
  }
  const int32_t position =
      dsManageAbsResource->WriteLocked(this, kChannelCalibEntry, compound.get());
  // The hold ends with true even if the compound was refused, since the member records have been
  // altered by now.
  store.Unlock(true);
  if (position < 0) return StepFailure(error, kErrNotBuilt);
  return 0;
}

int CLWSA_MultiCalib::CloneResultsIntoSets(int32_t) {
  return 0;
}

int CLWSA_MultiCalib::ManualAndBlendingStep(int32_t, int* error) {
  return StepFailure(error, kErrNotBuilt);
}

int CLWSA_MultiCalib::SelectStoredCompound() {
  return 0;
}

}  // namespace LWRunTimeEnvironement
