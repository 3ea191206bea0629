/*
 * Runs the scatter calibration as a machine of steps 0 to 14: choose the devices, open the
 * displays and the camera, lay out two float maps in the session's data set, then store a record
 * for each source display. RunStepAction picks the action of a step; steps 11 to 13 repeat for
 * each target of a source, and steps 5 to 13 for each source. The pair table, the pair walk and
 * the record being gathered are the state these actions share. Failures and late device grants
 * come back into the machine through RunFrom. The stored values come from the point file and the
 * maps as initialised here; of the camera's image just the descriptor is read.
 */
#include "core/sessions/scatter/scatter_session.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_records.h"
#include "core/agents/scheduler_params.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/base/time_stamp.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

const SLWSessionIdentity kScatterIdentity{CLWSAP_ScatterCalib::kType,
                                          CLWSA_ScatterCalib::kAgentType,
                                          39,
                                          "GUICTRLSTD_SS",
                                          "GUICTRL_SS",
                                          8};

// The map slots of the session's data set: the camera-sized map (channels 50..53) and the
// display-sized map (54..57).
constexpr int32_t kCameraMapSlot = CLWCameraSessionAgent::kCameraMapSlot;
constexpr int32_t kDisplayMapSlot = CLWCameraSessionAgent::kProjectorMapSlot;
constexpr int32_t kSlotPlane = 1;
constexpr int32_t kSlotDescriptor = 2;
constexpr int32_t kSlotIndex = 3;
// Of the camera map, plane 1 gets the cell positions; of the display map, plane 1 gets the
// positions and plane 0 the grey that goes into the nodes.
constexpr int32_t kMapPlanes = 2;
constexpr float kGreyValue = 0.3f;
// The outputs are shown (0x02) with the cursor hidden over them (0x08).
constexpr int32_t kScatterOutputShow = 0x02 | 0x08;

// Failure messages of the session (their texts are the front end's).
constexpr int32_t kMessageStepEight = 7;
constexpr int32_t kMessageStepNine = 8;
constexpr int32_t kMessageMaps = 9;
constexpr int32_t kMessagePair = 10;
constexpr int32_t kMessageUnexpected = 16;
constexpr int32_t kMessageInit = 17;
constexpr int32_t kMessageDevices = 18;
constexpr int32_t kMessageDescribe = 19;
constexpr int32_t kMessageCamera = 20;
constexpr int32_t kMessageStore = 21;
constexpr int32_t kErrLinkedAgentEnded = 78;

// Dialog pages (stages) of the session dialog.
constexpr int32_t kPageStart = 1;
constexpr int32_t kPageDevices = 2;
constexpr int32_t kPageBack = 4;
constexpr int32_t kPageCamera = 6;
constexpr int32_t kPageMeasure = 7;
constexpr int32_t kPagePrepare = 9;
constexpr int32_t kPageMaps = 11;
constexpr int32_t kPagePair = 12;

constexpr LWDataSetChannel SlotChannel(int32_t slot, int32_t role) {
  return ImageSlotChannelNumber(slot, role);
}

// The plane of a map slot (the data set's own) through the link the caller holds.
lw::SLWImageBuffer* SlotPlane(CLWInterOb* link, int32_t slot, int32_t plane) {
  // Null when either access fails. The buffer still belongs to the data set, so a caller must
  // neither free it nor use it after letting the link go.
  lw::SLWImageBuffer* buffer = nullptr;
  // The index goes in before the read because it selects the plane that the plane channel hands
  // out. Both happen under the caller's one hold, so no other writer can change the index in
  // between.
  if (link->Write(SlotChannel(slot, kSlotIndex), &plane) != 1 ||
      link->Read(SlotChannel(slot, kSlotPlane), &buffer) != 1) {
    return nullptr;
  }
  return buffer;
}

bool ValidMap(const lw::SLWImageDesc& desc) {
  return desc.Width > 0 && desc.Height > 0;
}

}  // namespace

// Writes three floats a pixel: x as a fraction of the width, y as a fraction of the height, and 1.
// With centres set, half a cell is added: in a map 4 wide, column 3 gives 0.75 as a corner and
// 0.875 as a centre. Returns false, with nothing written, when the plane cannot hold the map.
bool FillScatterMapCells(lw::SLWImageBuffer* plane, int32_t width, int32_t height, bool centres) {
  // The order of the tests matters: once rowCount is known to be at least height, and height at
  // least 1, the division cannot be by zero. The bytes of one row must hold width * 12, so 640
  // pixels need 7680. The 64-bit casts keep that product from overflowing for a large width.
  if (plane == nullptr || plane->rows == nullptr || width < 1 || height < 1 ||
      plane->rowCount < height ||
      static_cast<uint64_t>(plane->size) / static_cast<uint64_t>(plane->rowCount) <
          static_cast<uint64_t>(width) * 3 * sizeof(float)) {
    return false;
  }
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float dx = centres ? 0.5f / w : 0.0f;
  const float dy = centres ? 0.5f / h : 0.0f;
  for (int32_t i = 0; i < height; ++i) {
    // Each row is reached through its own pointer, so padding at the end of a row does no harm.
    auto* cell = reinterpret_cast<float*>(plane->rows[i]);
    for (int32_t j = 0; j < width; ++j, cell += 3) {
      cell[0] = static_cast<float>(j) / w + dx;
      cell[1] = static_cast<float>(i) / h + dy;
      cell[2] = 1.0f;
    }
  }
  return true;
}

// Fills a node for one source and target. The caller gives the points with the source's first, and
// the first two are taken over. On -1 the node is left cleared, so a half-built one never reaches
// a record.
int BuildScatterNode(const lw::SLWDeviceInfo& source, const lw::SLWDeviceInfo& target,
                     const lw::SLWScatterCalibParam& param, const lw::SLWScatterPointArray& points,
                     const lw::SLWImage& displayMap, lw::SLWCalibDisplayNode* node) {
  lw::SLWCalibDisplayNode::Clear(node);
  if (points.count < 2) return -1;
  node->timeStamp = lw::GetTimeStamp100ns();
  node->tScatterCorr = 0;
  node->srcPrjInfo = source;
  node->dstPrjInfo = target;
  // The header is copied bit for bit from the front of the parameter block, 44 bytes. The
  // assertion stops the build if the header's length changes, since the copy would then take a
  // different part of the block.
  static_assert(sizeof(node->scatterCalib.header) == 11 * sizeof(float));
  std::memcpy(node->scatterCalib.header, &param, sizeof(node->scatterCalib.header));
  // The session's display map has two planes, but a node keeps just the grey plane 0, so the
  // copied descriptor is cut down to one plane before the image is created.
  lw::SLWImageDesc desc = displayMap.desc;
  desc.tDesired = 1;
  const lw::SLWImageBuffer* map = lw::SLWImage::GetPlane(&displayMap, 0);
  bool made = map != nullptr && lw::SLWImage::Create(&node->calibBMP, &desc, 0) == 1 &&
              lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&node->calibBMP, 0), map) == 1;
  // The condition on made ends the loop at the first failed push, and skips it altogether when the
  // map could not be copied.
  for (int32_t i = 0; made && i < 2; ++i) made = node->scatterCalib.points.PushBack(points[i]) == 1;
  if (!made) {
    lw::SLWCalibDisplayNode::Clear(node);
    return -1;
  }
  return 1;
}

CLWSA_ScatterCalib::CLWSA_ScatterCalib() : CLWCameraSessionAgent(kScatterIdentity) {
  pairTable.Init();
  displayList.Init();
  cameraList.Init();
}

// A run that ends between two targets leaves nodes in the record that were never stored; they are
// given up here.
CLWSA_ScatterCalib::~CLWSA_ScatterCalib() {
  lw::SLWCalibData::Clear(&record);
}

CLWAgent* CLWSA_ScatterCalib::Make() {
  return new (std::nothrow) CLWSA_ScatterCalib;
}

CLWDataSet* CLWSA_ScatterCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_ScatterCalib;
}

int CLWSA_ScatterCalib::OnCreate(CLWParam* param) {
  if (param == nullptr) return -1;
  // The type is tested before the cast below, which trusts it: a parameter block of another type
  // would be read with the wrong layout.
  if (param->paramType != CLWSAP_ScatterCalib::kType) {
    param->error = lw::kErrWrongParameterType;
    return -1;
  }
  // The session's three words in the frame's longer form: no camera stream, no interpolation.
  const auto* words = static_cast<const CLWSAP_ScatterCalib*>(param);
  CLWSessionCreateParam framed;
  framed.paramType = CLWSAP_ScatterCalib::kType;
  framed.fRunFlags = words->fRunFlags;
  // The frame is given mode 2 whatever the caller asked for; the caller's own word is turned into
  // the calibration kind after the frame has been created.
  framed.tOutputMode = 2;
  framed.tStartMode = words->iThirdWord;
  const int created = CLWCameraSessionAgent::OnCreate(&framed);
  param->error = framed.error;
  if (created != 1) return -1;
  // Kind 1 (single-point grids, no display outputs) is kept; anything else is kind 2.
  tCalibKind = words->tOutputMode == 1 ? 1 : 2;
  // Written after the frame's OnCreate, so that the kind stands over the fixed mode 2 handed to
  // the frame above.
  tOutputMode = tCalibKind;
  iThirdWord = words->iThirdWord;
  // These settings are copied into each stored record, and some also steer the run: DescribeMaps
  // fails unless tCorrColor is 2 and bit 0 of fExtCorrColor is set, and InitMaps uses that bit to
  // choose the plane it fills. Changing either value here stops the run at step 6.
  methDesc.tCorrGeom = 0;
  methDesc.tCorrColor = 2;
  methDesc.tCorrAmb = 4;
  methDesc.fExtCorrColor = 1;
  methDesc.fExtCalib = 1;
  methDesc.qImgToB = 3;
  methDesc.brightDlt = 0.1f;
  methDesc.minCamCtrlDiff = 10;
  methDesc.fCamColorCut = 2.0f;
  methDesc.fCamKell = 1.1f;
  methDesc.fPrjKell = 1.6f;
  methDesc.fDefRenderFeature = 5;
  displayFailures = 0;
  return 1;
}

// pointFileName has to be set before this call. The file is read ahead of the frame's activation,
// so a missing or unreadable file ends the start before the frame has done anything.
int CLWSA_ScatterCalib::OnActivate(int* error) {
  // Without the reference points no pair can be related: the session does not start.
  if (lw::LoadScatterPointFile(&points, pointFileName) != 1) {
    if (error != nullptr) *error = lw::kErrBadRequest;
    return -1;
  }
  return CLWCameraSessionAgent::OnActivate(error);
}

int CLWSA_ScatterCalib::OnRelease() {
  pairTable.Reserve(0, false);
  displayList.Reserve(0, false);
  cameraList.Reserve(0, false);
  lw::SLWCalibData::Clear(&record);
  points.Release();
  vDisplays.clear();
  vStored.clear();
  // Back to the state before a selection: a negative iPair makes PrepareDisplay read the table
  // again, and a fresh walk keeps no position in the table that has just been emptied.
  iPair = iReference = -1;
  walk = SLWScatterPairWalk{};
  return CLWCameraSessionAgent::OnRelease();
}

// Sets the step and enters the machine again in the same call; the failure and grant handlers use
// it to leave the normal order of steps.
int CLWSA_ScatterCalib::RunFrom(int32_t workflowStep, int* error) {
  SetStep(workflowStep);
  return RunStepMachine(error);
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_ScatterCalib::RunStepAction(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 0:
      if (!Interactive()) SetDialogPage(kPageStart);
      return InitChannels(error);
    case 1:
      ResetProgress();
      return StartDeviceSelection(error);
    case 2:
      return PrepareDisplay(error);
    case 3:
      // Steps 2 and 3 form the loop over the table: with three entries, step 2 runs for iPair 0, 1
      // and 2, then the index returns to 0. From step 4 on, iPair no longer names a table entry
      // but counts the source displays already stored.
      if (++iPair < pairTable.count) {
        iJumpStep = 2;
        return 1;
      }
      iPair = 0;
      return 1;
    case 4:
      SetProgress(5);
      return OpenCamera(error);
    case 5:
      SetProgress(5);
      if ((fRunFlags & kRunFrontend) != 0 && !Interactive()) SetDialogPage(kPageCamera);
      // StorePairResult comes back to this step for the next source with iPair raised, so the
      // capture is started for the first source and simply goes on for the later ones.
      return iPair == 0 ? StartCameraCapture(error) : 1;
    case 6:
      SetProgress(15);
      return DescribeMaps(error);
    case 7:
      SetProgress(20);
      SetDialogPage(kPageMeasure);
      return 1;
    case 8:
      SetProgress(30);
      return 1;
    case 9:
      SetProgress(35);
      if ((fRunFlags & kRunManualFine) == 0) SetDialogPage(kPagePrepare);
      return 1;
    case 10:
      SetProgress(40);
      SetDialogPage(Interactive() ? 0 : kPageMaps);
      return InitMaps(error);
    case 11:
      SetProgress(70);
      SetDialogPage(Interactive() ? 0 : kPagePair);
      return FillDisplayMapGrey(error);
    case 12:
      SetProgress(80);
      return WritePairParameters(error);
    case 13:
      SetProgress(90);
      return StorePairResult(error);
    case 14:
      SetProgress(100);
      return 1;
    default:
      return StepFailure(error, kErrSessionUnknownStep);
  }
}

// For most steps the answer to a message decides: 1 is passed on to the machine, anything else
// becomes -1. A failed display or camera opening shows no message here and goes back to the device
// selection instead.
int CLWSA_ScatterCalib::OnActionFailed(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 0:
      return ShowMessage(kMessageInit) == 1 ? 1 : -1;
    case 1:
      return ShowMessage(kMessageDevices) == 1 ? 1 : -1;
    case 2:
    case 4:
      // Without the user's choices a repeated selection changes nothing: a second failure ends
      // the run instead of repeating it for ever.
      if (!Interactive() && ++displayFailures >= 2) return -1;
      // The failure count is shared by steps 2 and 4 and is set to zero in OnCreate alone, so
      // without a user one display failure followed by one camera failure also ends the run.
      return RunFrom(1, error);
    case 5:
      return ShowMessage(kMessageCamera) == 1 ? 1 : -1;
    case 6:
      return ShowMessage(kMessageDescribe) == 1 ? 1 : -1;
    case 10:
      return ShowMessage(kMessageMaps) == 1 ? 1 : -1;
    case 11:
    case 12:
      return ShowMessage(kMessagePair) == 1 ? 1 : -1;
    case 13:
      return ShowMessage(kMessageStore) == 1 ? 1 : -1;
    default:
      return ShowMessage(kMessageUnexpected) == 1 ? 1 : -1;
  }
}

// Gives the step that going back leads to, or -1 where there is no way back. From step 11, for
// example, it is 9 with the manual fine flag and 5 without it.
int32_t CLWSA_ScatterCalib::BackStep(int32_t workflowStep) const {
  const bool fine = (fRunFlags & kRunManualFine) != 0;
  switch (workflowStep) {
    case 5:
      return 1;
    case 7:
    case 8:
      return 5;
    case 9:
      return Interactive() ? 8 : 5;
    case 10:
    case 11:
    case 12:
      return fine ? 9 : 5;
    default:
      return -1;
  }
}

int CLWSA_ScatterCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  const int32_t current = LoadStep();
  // This test stands before the switch and takes precedence over it: at step 7 a linked agent that
  // ended leads to a new device selection, while another exit code lets the run go on at step 8.
  if (exitCode == kErrLinkedAgentEnded && current > 6) return RunFrom(1, error);
  switch (current) {
    case 1:
      return ShowMessage(kMessageDevices) == 1 ? 1 : -1;
    case 5:
      return ShowMessage(kMessageCamera) == 1 ? 1 : -1;
    case 7:
      return RunFrom(8, error);
    case 8:
      return ShowMessage(kMessageStepEight) == 1 ? 1 : -1;
    case 9:
      return ShowMessage(kMessageStepNine) == 1 ? 1 : -1;
    case 10:
      return ShowMessage(kMessageMaps) == 1 ? 1 : -1;
    case 11:
    case 12:
      return ShowMessage(kMessagePair) == 1 ? 1 : -1;
    default:
      return ShowMessage(kMessageUnexpected) == 1 ? 1 : -1;
  }
}

// Answers a request for a shared device that was still open when its step returned. At step 4 the
// camera is ready and the run goes on; at step 2 the output still has to be configured, and if
// that fails the devices are chosen again. A grant at a later step also restarts the selection.
int CLWSA_ScatterCalib::OnDeviceGranted(int* error) {
  const int32_t current = LoadStep();
  if (current == 4) return RunFrom(5, error);
  if (current == 2) {
    const int32_t entry = iPair;
    return ConfigureDisplayView(entry) == 1 ? RunFrom(3, error) : RunFrom(1, error);
  }
  return current < 2 ? -1 : RunFrom(1, error);
}

// --- the step actions ----------------------------------------------------------------------------

int CLWSA_ScatterCalib::InitChannels(int* error) {
  if (RunFirstStep(error) != 1) return -1;
  const lw::SLWThresholdCtrl threshold = InitialThresholdCtrl();
  const lw::SLWAutoBrightParam brightness;
  const lw::SLWSessionEntry empty{};
  lw::SLWSessionEntryArray table;
  table.Init();
  // A single zero entry gives the channel a table to hold until the device selection writes the
  // real pairs.
  if (table.PushBack(empty) != 1) return StepFailure(error, kErrStepNoMemory);
  const bool written = WriteOwn(kChannelThresholdCtrl, &threshold) == 1 &&
                       WriteOwn(kChannelAutoBrightParam, &brightness) == 1 &&
                       WriteOwn(kChannelSessionEntries, &table) == 1;
  if (!written) return StepFailure(error, lw::kErrDataSetBusy);
  dxParam.Reset();
  ApplyMeasuringSettings(&dxParam);
  // The displays and cameras an interactive selection offers.
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold hold;
  // The hold takes over the lock just taken, so the paths out of this function need no unlock of
  // their own. The device lists are filled while it lasts.
  hold.Adopt(linkOwnDs);
  return RebuildDeviceLists(error);
}

int CLWSA_ScatterCalib::RebuildDeviceLists(int* error) {
  return FillOwnDeviceLists(error);
}

int CLWSA_ScatterCalib::StartDeviceSelection(int* error) {
  // True when the run has come back from a later step. The agents of the earlier selection must be
  // stopped and detached first; if one does not let go, the step fails rather than start a second
  // selection beside it.
  if (LoadStep() < previousStep) {
    SetDialogPage(kPageBack);
    if (processAgents.StopAll(timeout) != 1 || !ReleaseDeviceAgents()) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  // The mark for PrepareDisplay to read the table anew once the selection has ended.
  iPair = -1;
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateCalibDevSelAgent("PA_CALIBDEVSEL_SS", resources, OwnDataSetId(),
                                      Interactive() ? GuiDataSetId() : -1, agent, e);
      },
      nullptr, nullptr, error);
  SetDialogPage(Interactive() ? 0 : kPageDevices);
  return started;
}

int CLWSA_ScatterCalib::ReadPairTable(int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    // Emptied before the read, so that entries of an earlier selection cannot stay behind the new
    // ones.
    pairTable.count = 0;
    if (pOwnDs->ReadLocked(this, kChannelSessionEntries, &pairTable) != 1) {
      return StepFailure(error, lw::kErrBadRequest);
    }
  }
  if (ReadDeviceResources(&displayList, &cameraList, error) != 1) return -1;
  // Outputs and camera of an earlier selection go before the new ones open. This also empties
  // vDisplays, which PrepareDisplay then fills again entry by entry.
  ReleaseDeviceAgents();
  lw::SLWCalibData::Clear(&record);
  iReference = -1;
  for (int32_t i = 0; i < pairTable.count; ++i) {
    if (pairTable[i].words[1] == kScatterReferenceCamera) iReference = i;
  }
  // Begin fails when no entry has a camera, and then there is no source to calibrate. Otherwise
  // the walk stands on the first pair, which the later steps use without starting it again.
  if (!walk.Begin(pairTable)) return StepFailure(error, lw::kErrBadRequest);
  return 1;
}

// Goes from a table index to the display id in the entry's first word, and from there to the
// device list. Null for an index outside the table, such as a target of -1, and for a display the
// list does not hold.
const lw::SLWDeviceInfo* CLWSA_ScatterCalib::PairDisplay(int32_t pair) const {
  if (pair < 0 || pair >= pairTable.count) return nullptr;
  return session_devices::FindDevice(displayList, pairTable[pair].words[0]);
}

int CLWSA_ScatterCalib::PrepareDisplay(int* error) {
  // Step 2 runs once for each table entry, but the table is read on the first pass alone, while
  // iPair is still negative.
  if (iPair < 0) {
    if (ReadPairTable(error) != 1) return -1;
    iPair = 0;
  }
  const lw::SLWSessionEntry& entry = pairTable[iPair];
  if (entry.words[1] == kScatterReferenceCamera) {
    iReference = -1;
    return 1;
  }
  // Kind 1 works without outputs; DescribeMaps then takes the map's size from the device list.
  if (tCalibKind != 2) return 1;
  // The output's fixed words: its own window, full-screen over the display it claims (the window
  // rectangle left empty), shown with the cursor hidden, a claiming output shared.
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  param.view.fFlags = kViewReuseDisplayAgent;
  param.view.tMode = kScatterOutputShow;
  param.view.iDisplay = entry.words[0];
  param.bReuseExisting = 1;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  SLWDisplayAgentEntry display;
  display.displayId = entry.words[0];
  if (!FindDeviceAgent(agentId, &display.agent, &display.dataSet)) return -1;
  display.agentId = agentId;
  display.dataSetId = display.dataSet->entityId;
  // Entered before the view is configured or the device granted, because ConfigureDisplayView
  // looks the output up in this list by its display id.
  vDisplays.push_back(display);
  // A result of 1 lets the output be configured at once. Any other result that is not negative
  // means an agent that is shared: it is asked for, and OnDeviceGranted does the configuring.
  if (made == 1) return ConfigureDisplayView(iPair) == 1 ? 1 : -1;
  return RequestSharedDevice(agentId, error);
}

int CLWSA_ScatterCalib::ConfigureDisplayView(int32_t pair) {
  if (pair < 0 || pair >= pairTable.count) return 0;
  SLWDisplayAgentEntry* entry = nullptr;
  for (auto& display : vDisplays) {
    // The loop does not stop at a match, so if a display id stands in the list twice, the output
    // added last is used.
    if (display.displayId == pairTable[pair].words[0]) entry = &display;
  }
  return entry != nullptr ? PrepareDisplayOutput(entry->agent, entry->dataSet) : 0;
}

int CLWSA_ScatterCalib::OpenCamera(int* error) {
  if (pairTable.count < 1) return StepFailure(error, lw::kErrBadRequest);
  // The camera of entry 0 is the one opened, and it serves the whole walk over the sources.
  return CreateCamera(pairTable[0].words[1], error);
}

int CLWSA_ScatterCalib::DescribeMaps(int* error) {
  if (walk.source < 0 || dsCamera == nullptr) return StepFailure(error, lw::kErrBadRequest);
  {
    SLWDataSetHold hold;
    if (hold.Lock(dsCamera, false, this, timeout) != 1) return StepFailure(error, lw::kErrDataSetBusy);
    // Kept in a member because StoreSourceRecord needs the camera's width and height again for the
    // aspect ratio of the record's grid.
    if (dsCamera->ReadLocked(this, kChannelImageDescriptor, &cameraImage) != 1)
      return StepFailure(error, lw::kErrBadRequest);
  }
  if (!ValidMap(cameraImage)) return StepFailure(error, lw::kErrBadRequest);
  displaySize[0] = displaySize[1] = 0;
  CLWAgent* display = nullptr;
  for (auto& entry : vDisplays) {
    // The display map takes the size of the source's output, not the target's, so it is worked out
    // afresh for each source.
    if (entry.displayId == pairTable[walk.source].words[0]) display = entry.agent;
  }
  int32_t rect[4] = {};
  if (display != nullptr && SendRequest(display, kAgentMsgClientRect, rect, timeout) == 1) {
    // The output's record: its client area's position, then its width and height.
    displaySize[0] = rect[2];
    displaySize[1] = rect[3];
  } else if (const lw::SLWDeviceInfo* info = PairDisplay(walk.source); info != nullptr) {
    // Without an output (kind 1) the display's own size gives the map.
    displaySize[0] = info->rDimW;
    displaySize[1] = info->rDimH;
  }
  if (displaySize[0] <= 0 || displaySize[1] <= 0 || methDesc.tCorrColor != 2 ||
      (methDesc.fExtCorrColor & 0x1) == 0) {
    return StepFailure(error, lw::kErrBadRequest);
  }
  lw::SLWImageDesc cameraMap;
  lw::SLWImageDesc displayMap;
  // The descriptors name a size, a format and two planes but no pixels. At 12 bytes a pixel, a
  // 1920 by 1080 map comes to 24,883,200 bytes a plane, row padding aside.
  lw::SLWImageDesc::Set(&cameraMap, nullptr, cameraImage.Width, cameraImage.Height,
                        lw::LW_PF_FLOAT_RGB, kMapPlanes, 0, 0, 0);
  lw::SLWImageDesc::Set(&displayMap, nullptr, displaySize[0], displaySize[1], lw::LW_PF_FLOAT_RGB,
                        kMapPlanes, 0, 0, 0);
  if (WriteOwn(SlotChannel(kCameraMapSlot, kSlotDescriptor), &cameraMap) != 1 ||
      WriteOwn(SlotChannel(kDisplayMapSlot, kSlotDescriptor), &displayMap) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  // A step back in the middle of a source comes through here again; without the clearing, nodes
  // gathered before it would stay in the record.
  lw::SLWCalibData::Clear(&record);
  return 1;
}

int CLWSA_ScatterCalib::InitMaps(int* error) {
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  float ratio = 1.0f;
  lw::SLWImageDesc desc;
  if (linkOwnDs->Read(SlotChannel(kCameraMapSlot, kSlotDescriptor), &desc) == 1 && ValidMap(desc)) {
    // DescribeMaps lets the run pass only with bit 0 set, so plane 1 is the one filled, the last
    // of the two the descriptor asks for.
    const int32_t plane = (methDesc.fExtCorrColor & 0x1) != 0 ? 1 : 3;
    if (!FillScatterMapCells(SlotPlane(linkOwnDs, kCameraMapSlot, plane), desc.Width, desc.Height,
                             false)) {
      return StepFailure(error, lw::kErrBadRequest);
    }
    // For example 1280 by 960 gives 1.333. Without a usable camera map the grid keeps the ratio 1.
    ratio = static_cast<float>(desc.Width) / static_cast<float>(desc.Height);
  }
  // A descriptor that is missing or empty is passed over and does not fail the step. The display
  // cells hold centres, whereas the camera cells above hold corners.
  if (linkOwnDs->Read(SlotChannel(kDisplayMapSlot, kSlotDescriptor), &desc) == 1 && ValidMap(desc)) {
    const int32_t plane = (methDesc.fExtCorrColor & 0x1) != 0 ? 1 : 0;
    if (!FillScatterMapCells(SlotPlane(linkOwnDs, kDisplayMapSlot, plane), desc.Width, desc.Height,
                             true)) {
      return StepFailure(error, lw::kErrBadRequest);
    }
  }
  lw::SLWWarpGrid grid;
  lw::SLWWarpGrid::InitRegular(&grid, ratio, lw::kGridTopoRegular, 0, 2, 2);
  const bool written = linkOwnDs->Write(kChannelWarpGrid, &grid) == 1;
  // The result of the write is kept in a variable so that the local grid is released on success
  // and on failure alike.
  lw::SLWWarpGrid::Clear(&grid);
  linkOwnDs->bNotifyOnUnlock = 0;
  return written ? 1 : StepFailure(error, lw::kErrDataSetBusy);
}

// Finds the output opened for the walk's current target. Both results are null unless it returns
// true, which needs a target inside the table and an entry in vDisplays with both its agent and
// its data set.
bool CLWSA_ScatterCalib::GetTargetPairDevices(CLWAgent** agent, CLWDataSet** dataSet) const {
  *agent = nullptr;
  *dataSet = nullptr;
  if (walk.target < 0 || walk.target >= pairTable.count) return false;
  for (const auto& entry : vDisplays) {
    if (entry.displayId == pairTable[walk.target].words[0] && entry.agent != nullptr &&
        entry.dataSet != nullptr) {
      *agent = entry.agent;
      *dataSet = entry.dataSet;
      return true;
    }
  }
  return false;
}

// Steps 11 and 12 ask this first; when it says no, they count as done and write nothing.
bool CLWSA_ScatterCalib::TargetTakesPart() const {
  // Kind 1 opens no display outputs: its pairs take part by the table alone.
  if (tCalibKind == 1) return walk.target >= 0 && walk.target < pairTable.count;
  CLWAgent* agent = nullptr;
  CLWDataSet* dataSet = nullptr;
  return GetTargetPairDevices(&agent, &dataSet);
}

int CLWSA_ScatterCalib::FillDisplayMapGrey(int* error) {
  if (!TargetTakesPart()) return 1;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  lw::SLWImageDesc desc;
  if (linkOwnDs->Read(SlotChannel(kDisplayMapSlot, kSlotDescriptor), &desc) == 1 && ValidMap(desc)) {
    lw::SLWImageBuffer* plane = SlotPlane(linkOwnDs, kDisplayMapSlot, 0);
    if (plane == nullptr || plane->data == nullptr) return StepFailure(error, lw::kErrBadRequest);
    auto* cells = reinterpret_cast<float*>(plane->data);
    // Runs over the whole buffer by its byte size, so padding is filled too: a 4 by 2 map without
    // padding has 24 floats. Plane 1 with the cell centres is left as it is.
    for (uint32_t i = 0; i < plane->size / sizeof(float); ++i) cells[i] = kGreyValue;
  }
  linkOwnDs->bNotifyOnUnlock = 0;
  return 1;
}

int CLWSA_ScatterCalib::WritePairParameters(int* error) {
  if (!TargetTakesPart()) return 1;
  if (processAgents.StopAll(timeout) != 1) return -1;
  const SLWCommandPair stage{0, 2};
  lw::SLWScatterCalibParam param;
  // The file's header is copied first and the fixed values follow, so that they stand over
  // whatever the header put in their places.
  std::memcpy(static_cast<void*>(&param), points.header, sizeof(points.header));
  param.factors[9] = 0.4f;
  param.countA = 5;
  param.countB = 4;
  param.bFlag = 0;
  lw::SLWScatterPointArray pair;
  pair.Init();
  // The fourth word of an entry is its point-set id. With source id 9 and target id 7 the pair
  // holds point 9, then point 7, the order BuildScatterNode relies on. An id the file does not
  // have gives -1, and the chain below then writes none of the three channels.
  const int selected = SelectPairPoints(points, pairTable[walk.source].words[3],
                                        pairTable[walk.target].words[3], &pair);
  const bool written = selected == 1 && WriteOwn(kChannelCommandKind, &stage) == 1 &&
                       WriteOwn(kChannelScatterParam, &param) == 1 &&
                       WriteOwn(kChannelScatterEntries, &pair) == 1;
  return written ? 1 : StepFailure(error, lw::kErrBadRequest);
}

int CLWSA_ScatterCalib::StorePairResult(int* error) {
  if (processAgents.StopAll(timeout) != 1) return -1;
  const lw::SLWDeviceInfo* source = PairDisplay(walk.source);
  const lw::SLWDeviceInfo* target = PairDisplay(walk.target);
  if (source == nullptr || target == nullptr) return StepFailure(error, lw::kErrBadRequest);
  // Owned here until the record takes it, so each early return below frees it.
  auto node = std::unique_ptr<lw::SLWCalibDisplayNode>(new (std::nothrow) lw::SLWCalibDisplayNode);
  if (node == nullptr) return StepFailure(error, kErrStepNoMemory);
  {
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    SLWLinkHold hold;
    hold.Adopt(linkOwnDs);
    linkOwnDs->bNotifyOnUnlock = 0;
    lw::SLWImage displayMap;
    lw::SLWScatterCalibParam param;
    lw::SLWScatterPointArray pair;
    pair.Init();
    // The parameters and points are read back from the channels step 12 wrote, under the same lock
    // as the map, so the node holds what the data set held at one moment.
    const bool built = CopyMeasuredPlane(kDisplayMapSlot, 0, &displayMap) == 1 &&
                       linkOwnDs->Read(kChannelScatterParam, &param) == 1 &&
                       linkOwnDs->Read(kChannelScatterEntries, &pair) == 1 &&
                       BuildScatterNode(*source, *target, param, pair, displayMap, node.get()) == 1;
    // Freed before the result is tested, so a failed build does not leak the copied plane.
    lw::SLWImage::FreePlanes(&displayMap);
    if (!built) return StepFailure(error, lw::kErrBadRequest);
  }
  // From here the record owns the node. The hold of the block above has ended, which matters
  // because StoreSourceRecord locks the same link again.
  record.ScatterCalib.PushBack(node.release());
  // Remembered because Advance moves the walk on. With three displays, after pair (0,1) comes
  // (0,2): same source, so step 11 runs again. After (0,2) comes (1,0): the source has changed,
  // and the record of source 0 is stored.
  const int32_t sourceBefore = walk.source;
  const bool more = walk.Advance(pairTable);
  if (more && walk.source == sourceBefore) {
    iJumpStep = 11;
    return 1;
  }
  // The source's last target: its record with every node goes to the store.
  if (StoreSourceRecord(sourceBefore, error) != 1) return -1;
  if (!more) return 1;
  // The next source needs maps of its own size, hence the return to step 5 and on to 6. The raised
  // iPair keeps step 5 from starting the capture a second time.
  ++iPair;
  iJumpStep = 5;
  return 1;
}

// Completes the gathered record and writes it to the resource store. The source is passed in
// because the walk already stands on the next pair. The steps up to the link's lock can fail
// without harm to the camera map, whose planes are not yet in the record.
int CLWSA_ScatterCalib::StoreSourceRecord(int32_t sourcePair, int* error) {
  const lw::SLWDeviceInfo* display = PairDisplay(sourcePair);
  if (display == nullptr) return StepFailure(error, lw::kErrBadRequest);
  record.timeStamp = lw::GetTimeStamp100ns();
  lwos::GetLocalTime(&record.tmCreated);
  record.PrjInfo = *display;
  // One record per display, named as the display: calibrating it again replaces it.
  const char16_t* label = display->descStr[0] != 0 ? display->descStr : display->uidStr;
  // Clearing the name and copying at most one character fewer than it holds leaves a zero at the
  // end even for a label that would fill it.
  std::fill(std::begin(record.name), std::end(record.name), u'\0');
  std::copy(label, label + std::min<size_t>(std::size(display->descStr), std::size(record.name) - 1),
            record.name);
  const lw::SLWDeviceInfo* camera =
      session_devices::FindDevice(cameraList, pairTable[sourcePair].words[1]);
  if (camera != nullptr) {
    record.CamInfo = *camera;
  } else {
    record.CamInfo.resID = kUnlistedCamera;
  }
  record.MethDesc = methDesc;
  const float ratio = cameraImage.Height > 0 ? static_cast<float>(cameraImage.Width) /
                                                   static_cast<float>(cameraImage.Height)
                                             : 1.0f;
  lw::SLWWarpGrid::InitRegular(&record.VCDef, ratio,
                               tCalibKind == 1 ? 1 : lw::kGridTopoRegular, 0, 2, 2);
  lw::SLWImageDesc prj;
  lw::SLWImageDesc::Set(&prj, nullptr, displaySize[0], displaySize[1], lw::LW_PF_FLOAT_RGB, 1, 0,
                        0, 0);
  if (lw::SLWImage::Create(&record.PrjBmp, &prj, 1) != 1)
    return StepFailure(error, kErrStepNoMemory);
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  SLWLinkHold own;
  own.Adopt(linkOwnDs);
  linkOwnDs->bNotifyOnUnlock = 0;
  // The camera map's planes stay the data set's: the record only borrows them for the store.
  lw::SLWImageDesc cameraMap;
  bool borrowed = linkOwnDs->Read(SlotChannel(kCameraMapSlot, kSlotDescriptor), &cameraMap) == 1;
  record.CamBmp.desc = cameraMap;
  // At least one plane is asked for, even if the descriptor names none. The one written by
  // DescribeMaps names two.
  const int32_t planes = cameraMap.tDesired > 1 ? cameraMap.tDesired : 1;
  borrowed = borrowed && lw::SLWImage::ReservePlanes(&record.CamBmp, planes) == 1;
  for (int32_t i = 0; borrowed && i < planes; ++i) {
    lw::SLWImageBuffer* plane = SlotPlane(linkOwnDs, kCameraMapSlot, i);
    borrowed = plane != nullptr && record.CamBmp.planes.PushBack(plane) == 1;
  }
  int32_t number = -1;
  if (borrowed) {
    SLWDataSetHold store;
    if (dsManageAbsResource != nullptr &&
        store.Lock(dsManageAbsResource, true, this, timeout) == 1) {
      // A negative number means the record was not stored; number also stays at -1 when the planes
      // could not be borrowed or the store could not be locked.
      number = dsManageAbsResource->WriteLocked(this, kChannelCalibEntry, &record);
      store.Unlock(number >= 0);
    }
  }
  // The borrowed planes must leave the record before it is cleared, or Clear would free buffers
  // that the data set still uses. This runs after a failed store or a partly filled plane list as
  // well.
  for (int32_t i = 0; i < record.CamBmp.planes.count; ++i) record.CamBmp.planes[i] = nullptr;
  record.CamBmp.planes.count = 0;
  lw::SLWCalibData::Clear(&record);
  // Tested after the clearing, so the gathered nodes are gone whether or not the store took them.
  if (number < 0) return StepFailure(error, lw::kErrDataSetBusy);
  vStored.push_back(number);
  return 1;
}

// --- devices -------------------------------------------------------------------------------------

bool CLWSA_ScatterCalib::IsDeviceAgent(const CLWAgent* agent) const {
  // Needed for more than form: while no camera is open its pointers may be null, and a null agent
  // would then match them.
  if (agent == nullptr) return false;
  if (agent == agentCamera || agent == agentCameraView) return true;
  for (const auto& entry : vDisplays) {
    if (entry.agent == agent) return true;
  }
  return false;
}

// Goes on after a failed detach so that the remaining agents still get theirs, and reports the
// failure at the end. The list is emptied either way, so a second call does not detach the same
// displays again.
bool CLWSA_ScatterCalib::ReleaseDeviceAgents() {
  bool released = true;
  for (const auto& entry : vDisplays) {
    if (entry.agent != nullptr && peers.DetachAgent(entry.agentId, timeout) != 1) released = false;
  }
  vDisplays.clear();
  if (!ReleaseCameraAgents()) released = false;
  DropCameraAgents();
  return released;
}

// May be called more than once: if the name already stands for this constructor, it returns 1
// without registering again. If it stands for another one, the result of the new registration
// decides.
int RegisterScatterCalibClass() {
  SLWAgentClass registered{};
  if (FindAgentClass("CLWSA_ScatterCalib", &registered) &&
      registered.construct == &CLWSA_ScatterCalib::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_ScatterCalib", &CLWSA_ScatterCalib::Make, nullptr,
                                  nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
