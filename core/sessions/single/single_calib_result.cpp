// The result of the single calibration: the measured maps become one calibration record in
// MANAGE_ABSRESOURCE, then a correction agent shows it.
#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_agent_params.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/time_stamp.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// The correction render record the session writes after storing.
constexpr int32_t kRenderKindCalibration = 55;

}  // namespace

using session_devices::FindDevice;

// --- the record ----------------------------------------------------------------------------------

int CLWSA_SingleCalib::BuildCalibRecord(lw::SLWCalibData* record, int* error) {
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  // Entry 0 carries the display id in words[0] and the camera id in words[1], so an empty
  // selection leaves nothing to look up and fails before either is read.
  if (vSelection.count < 1) return StepFailure(error, lw::kErrBadRequest);
  const lw::SLWDeviceInfo* display = FindDevice(displays, vSelection[0].words[0]);
  if (display == nullptr) return StepFailure(error, lw::kErrBadRequest);
  record->PrjInfo = *display;
  const lw::SLWDeviceInfo* cameraInfo = FindDevice(inputs, vSelection[0].words[1]);
  if (cameraInfo != nullptr) {
    record->CamInfo = *cameraInfo;
  } else {
    // Only the display is required. A camera that has left the list since it was chosen costs its
    // description, not the measurement: the record is still stored, with the rest of CamInfo
    // reset.
    record->CamInfo.Reset();
    record->CamInfo.resID = kMissingCameraId;
  }
  record->MethDesc = methDesc;
  // The store keeps one record per name: a single display's calibration is named after the
  // display, so calibrating it again replaces the old record.
  const char16_t* label = display->descStr[0] != 0 ? display->descStr : display->uidStr;
  // The count comes from the array sizes, not from the length of the text, so a short label brings
  // its terminator along; the - 1 keeps the copy out of the last element of name.
  std::copy(label,
            label + std::min<size_t>(std::size(display->descStr), std::size(record->name) - 1),
            record->name);
  record->timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&record->tmCreated);
  return 1;
}

int CLWSA_SingleCalib::StoreResult(int* error) {
  // The step agents are stopped before the record is built, so that none is still at work on the
  // session's data while the results are collected.
  if (processAgents.StopAll(timeout) != 1) return -1;
  auto record = std::unique_ptr<lw::SLWCalibData>(new (std::nothrow) lw::SLWCalibData);
  if (record == nullptr) return StepFailure(error, kErrStepNoMemory);
  if (BuildCalibRecord(record.get(), error) != 1) return -1;
  lw::SLWCorrectionRenderParam render;
  render.fFeatures = kRenderKindCalibration;
  render.fFeaturesAvail = methDesc.fDefRenderFeature;
  render.iWord2 = 1;
  render.iWords[1] = 0;
  // compoundNumber goes in by address and holds the number of the stored record afterwards; the
  // render record ends up with the same number in iCalibSet.
  return StoreMeasuredRecord(record.get(), &render, &compoundNumber, error);
}

// --- the preview ---------------------------------------------------------------------------------

int CLWSA_SingleCalib::StartPreview(int* error) {
  // Returning 1 tells step 14 that there is nothing to wait for, so an unattended run goes
  // straight on to step 15.
  if (!Interactive()) return 1;
  int32_t inputSet = -1;
  // The preview can do without the input set: a failed request puts the id back to -1, whatever
  // the call left in it, and the agent is still created.
  if (SendRequest(agentDisplay, kAgentMsgUciId, &inputSet, timeout) != 1) inputSet = -1;
  const SLWCommandPair state{0, 2};
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_LWCorrection param;
        const int32_t options[kCorrectionOptionWords] = {1, 0, 1, 1, 1, 0};
        std::copy(std::begin(options), std::end(options), param.vOptions);
        param.tCalibSetKind = 5;
        param.idDisplayDS = idDisplaySet;
        param.idDisplayAuxSet = inputSet;
        param.idGuiDS = GuiDataSetId();
        param.idSessionSet = OwnDataSetId();
        param.idCameraSet = idCameraSet;
        param.iGeomOption = iInterpolation;
        param.renderParam.SetDefaults();
        if (CreateCorrectionAgent("PA_LWCORR_SC", &param, agent, e) != 1) return -1;
        // The state pair is written only once the agent exists, and a failed write makes the whole
        // creation callback fail.
        return WriteOwn(kChannelCommandKind, &state) == 1 ? 1 : -1;
      },
      nullptr, nullptr, error);
}

}  // namespace LWRunTimeEnvironement
