/*
 * Connects a calibration session to its camera and displays, and turns the maps it measured into a
 * stored calibration record. The device part reads the resource store, creates the optional camera
 * view, then the camera that refers to that view, and then starts the capture, so these calls must
 * come in that order. The agents and data sets found on the way are kept as plain pointers that
 * the release path forgets. The record part borrows map planes from the session's own data set
 * under its lock, fits a homography with a displacement field or shifts the points, and writes the
 * result to the abstract resource store. Display parameters taken from the frontend are kept in
 * one record and handed to the outputs under their data set's lock.
 */
#include "core/sessions/frame/camera_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/map_grid_points.h"
#include "core/imaging/images/point_maps.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/display/view_plane.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/frame/step_agent.h"
#include "platform/display/monitor_from_window.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

// Placement of the camera view.
constexpr int32_t kCameraViewMode = 3;
constexpr int32_t kCameraViewPlacement[4] = {640, 544, 640, 480};
// Capture control: capture on.
constexpr int32_t kCaptureOn[5] = {0, 0, 1, 0, 0};
constexpr uint32_t kCaptureSettleMs = 1000;
constexpr int kErrNoDeviceAgent = 25;
// Stops a camera's capture.
constexpr int32_t kCameraStopMessage = 50;
// A display entry of the process-interface task's control-type-49 member: the display's monitor
// number in its first word, its split row, column and their counts from byte 8, the name of the
// core it belongs to from byte 32, the display's wide name from byte 104.
constexpr uint32_t kTaskDisplayEntryBytes = 360;
constexpr uint32_t kTaskDisplaySplitAt = 8;
constexpr uint32_t kTaskDisplayCoreNameAt = 32;
constexpr uint32_t kTaskDisplayCoreNameChars = 72;
constexpr uint32_t kTaskDisplayNameAt = 104;

// The image slots of the maps in the session's data set.
constexpr int32_t kExternalGridSlot = 5;
// Every how many lines and columns a display-side map gives a point pair to a homography.
constexpr int kMapPairStep = 8;
// The three parts of an image slot's channel number. Writing kSlotIndex selects the plane that the
// next read of kSlotPlane answers, so the write has to come first.
constexpr int32_t kSlotPlane = 1;
constexpr int32_t kSlotDescriptor = 2;
constexpr int32_t kSlotIndex = 3;
constexpr float kHomographyConfidence = 0.95f;
constexpr float kMappingThreshold = 0.5f;
// A map point counts as valid when its third float lies above this.
constexpr float kValidPoint = 0.5f;

// The record's images take the data set's plane buffers for as long as the store copies them;
// this gives them back before the record is freed, whatever path it leaves by. Planes a session
// put in their place stay the record's.
struct BorrowedPlanes {
  lw::SLWCalibData* record;
  // Addresses of the planes that belong to the data set; the destructor compares against them to
  // tell borrowed planes from the record's own.
  std::vector<const lw::SLWImageBuffer*> lent;
  // Has to run after the planes were borrowed and before a session may replace some. A borrowed
  // plane not noted here would be taken for the record's own and freed with it.
  void Note() {
    lent.clear();
    for (const lw::SLWImage* image : {&record->PrjBmp, &record->CamBmp}) {
      for (int32_t i = 0; i < image->planes.count; ++i) lent.push_back(image->planes[i]);
    }
  }
  // Clears the borrowed entries in place, so own planes keep their index: with plane 0 borrowed
  // and plane 1 replaced, the list becomes null, own and keeps its count of 2.
  ~BorrowedPlanes() {
    for (lw::SLWImage* image : {&record->PrjBmp, &record->CamBmp}) {
      bool owned = false;
      for (int32_t i = 0; i < image->planes.count; ++i) {
        if (std::find(lent.begin(), lent.end(), image->planes[i]) != lent.end()) {
          image->planes[i] = nullptr;
        }
        owned = owned || image->planes[i] != nullptr;
      }
      // With nothing owned the list is emptied, so the record does not go on naming planes it no
      // longer has.
      if (!owned) image->planes.count = 0;
    }
  }
};

// Lays image out by the slot's descriptor and borrows each of its planes. 1 or -1.
int BorrowSlotPlanes(CLWInterOb* link, int32_t slot, lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  if (link->Read(ImageSlotChannelNumber(slot, kSlotDescriptor), &desc) != 1) return -1;
  // A descriptor that asks for 0 or fewer planes still stands for one.
  const int32_t planes = desc.tDesired > 1 ? desc.tDesired : 1;
  image->desc = desc;
  if (lw::SLWImage::ReservePlanes(image, planes) != 1) return -1;
  for (int32_t i = 0; i < planes; ++i) {
    lw::SLWImageBuffer* buffer = nullptr;
    // The index is written before the address is read, because the read answers the plane selected
    // last. The buffer stays the data set's property.
    if (link->Write(ImageSlotChannelNumber(slot, kSlotIndex), &i) != 1 ||
        link->Read(ImageSlotChannelNumber(slot, kSlotPlane), &buffer) != 1 ||
        image->planes.PushBack(buffer) != 1) {
      // Planes pushed before the failure remain in the image, so the caller has to take them out
      // on this path too.
      return -1;
    }
  }
  return 1;
}

// Two plane entries exchanged for as long as this lives: a working image borrows a record's
// plane and gives it back, whatever path it leaves by.
struct SwappedPlane {
  lw::SLWImageBuffer** a;
  lw::SLWImageBuffer** b;
  SwappedPlane(lw::SLWImageBuffer** first, lw::SLWImageBuffer** second) : a(first), b(second) {
    std::swap(*a, *b);
  }
  // A copy would exchange the entries once more when it ends, and the original's end would then
  // leave them the wrong way round.
  SwappedPlane(const SwappedPlane&) = delete;
  SwappedPlane& operator=(const SwappedPlane&) = delete;
  ~SwappedPlane() { std::swap(*a, *b); }
};

// Shifts every valid point of the plane by half a camera pixel.
void ShiftToPixelCentres(lw::SLWImage* map, int32_t plane, int32_t cameraW, int32_t cameraH) {
  lw::SLWImageBuffer* buffer = lw::SLWImage::GetPlane(map, plane);
  // A missing plane, a buffer that does not fit the descriptor or an empty camera size leaves the
  // map unchanged; the size test also keeps the divisions below defined.
  if (buffer == nullptr || !lw::PlaneMatchesDesc(map->desc, buffer) || cameraW < 1 || cameraH < 1) {
    return;
  }
  // Map points are shares of the camera image's size, so half a pixel is 1 / (2 * width): for a
  // camera 80 pixels wide, 0.00625.
  const float dx = 1.0f / (2.0f * static_cast<float>(cameraW));
  const float dy = 1.0f / (2.0f * static_cast<float>(cameraH));
  for (int32_t row = 0; row < map->desc.Height; ++row) {
    auto* p =
        reinterpret_cast<float*>(buffer->data + static_cast<size_t>(row) * map->desc.BytPerLn);
    for (int32_t x = 0; x < map->desc.Width; ++x, p += 3) {
      if (p[2] > kValidPoint) {
        p[0] += dx;
        p[1] += dy;
      }
    }
  }
}

}  // namespace

// Sets the colours and the view part and leaves the other display parameters as they are.
// ApplyMeasuringSettings builds on it.
void ApplyPictureSettings(lw::SLWDxDisplayParam* param) {
  param->SetOpaqueColor(0.0f, 0.0f, 0.0f);
  param->SetBgColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The warp and blend part cleared, its two scale words 1, the unit view plane and the depth
  // range -0.01..0.01.
  lw::InitViewPlaneParams(&param->viewParams);
}

// Overwrites fields that the frontend's parameters may hold as well, so it has to run after those
// were read, as TakeDisplayParamAndOpenDialog does.
void ApplyMeasuringSettings(lw::SLWDxDisplayParam* param) {
  ApplyPictureSettings(param);
  param->bWaitForVSync = 1;
  param->bContinuousRendering = 0;
  param->bFullScreen = 1;
  param->qBackBuffer = 3;
}

namespace {

// The brightness search factor and the threshold start of the sessions.
constexpr float kBrightnessStepFactor = 0.5f;
constexpr int32_t kThresholdLineWidthScale = 21;
constexpr float kThresholdStart = 0.5f;

}  // namespace

// Builds a fresh record from the core's global options at the time of the call; later changes to
// the options do not reach a record already made.
lw::SLWThresholdCtrl InitialThresholdCtrl() {
  const lw::SLWMultiPrjCalibOptions& options = lw::GlobalMultiPrjCalibOptions;
  lw::SLWThresholdCtrl record;
  const int32_t words[] = {0, 0, 0, options.defThresholdLineWidth, kThresholdLineWidthScale};
  std::copy(std::begin(words), std::end(words), record.settings);
  ThresholdWords::SetFloat(&record, ThresholdWords::kThreshold, kThresholdStart);
  ThresholdWords::SetFloat(&record, ThresholdWords::kMeasured, 0.0f);
  ThresholdWords::SetFloat(&record, ThresholdWords::kMinimum, options.minThresholdValue);
  // bEnable takes the filter size of the options as its value, so it can hold more than 0 or 1.
  record.bEnable = options.thresholdMeasureFilterSz;
  record.factor = options.thresholdMeasureFactor;
  return record;
}

// The brightness parameters as a session hands them to a brightness pass: the options of the
// core, the session's step factor, the hand flag cleared.
void FillAutoBrightFromOptions(lw::SLWAutoBrightParam* param) {
  const lw::SLWMultiPrjCalibOptions& options = lw::GlobalMultiPrjCalibOptions;
  param->iReserved[0] = 0;  // hand
  param->fSessionValue = kBrightnessStepFactor;
  param->maxCamBright = options.maxCamBright;
  param->minPrjBrightness = options.minPrjBrightness;
  param->bUseHighlightCompensation = options.bUseHighlightCompensation;
  param->highlightCompensationFactor = options.highlightCompensationFactor;
  param->minCamPxActivation = options.minCamPxActivation;
}

namespace session_devices {

// 0 stands for no known monitor: no core, no frontend window, or a window that lies on no monitor.
// CreateCameraView then keeps to the first display.
uint32_t FrontendMonitor(CLWAgent* agent) {
  if (agent->core == nullptr) return 0;
  lwos::HWND window = nullptr;
  agent->core->frontend.GetFrontendWindow(&window, nullptr, agent->timeout);
  if (window == nullptr) return 0;
  return lwos::display::MonitorFromWindow(window, lwos::display::MONITOR_DEFAULTTONULL);
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Copies at most chars - 1 characters and fills the rest with zeros, so the text is terminated and
// nothing older remains behind it. chars must be at least 1 and no more than kCameraPathChars, the
// size of the buffer.
static void CopyText(int32_t* words, const char16_t* text, int chars) {
  char16_t buffer[kCameraPathChars] = {};
  for (int i = 0; i < chars - 1 && text[i] != 0; ++i) buffer[i] = text[i];
  std::memcpy(words, buffer, static_cast<size_t>(chars) * sizeof(char16_t));
}

// index is the camera's position in the resource store's input list, while kCameraId holds its
// resource id. The selected word is what SelectedInLists later reads back.
lw::SLWSessionOutputEntry CameraEntry(const lw::SLWDeviceInfo& record, int32_t index,
                                      bool selected) {
  lw::SLWSessionOutputEntry entry;
  // Words that get no value below must read as 0.
  std::fill(std::begin(entry.iWords), std::end(entry.iWords), 0);
  entry.iWords[kCameraKind] = kCameraEntryKind;
  entry.iWords[kCameraSysIndex] = record.iSysEnum;
  entry.iWords[kCameraIndex] = index;
  entry.iWords[kCameraSelected] = selected ? 1 : 0;
  entry.iWords[kCameraId] = record.resID;
  CopyText(&entry.iWords[kCameraPathWord], record.uidStr, kCameraPathChars);
  CopyText(&entry.iWords[kCameraNameWord], record.descStr, kCameraNameChars);
  return entry;
}

// Answers the addresses of the lists inside the session's data set, so what FillOwnLists writes
// through them changes the set directly. False means that neither pointer may be used.
bool OwnLists(CLWInterOb* link, lw::SLWSessionDeviceArray** displays,
              lw::SLWSessionOutputArray** cameras) {
  return link->Read(kChannelDeviceEntriesAddress, displays) == 1 &&
         link->Read(kChannelOutputEntriesAddress, cameras) == 1 && *displays != nullptr &&
         *cameras != nullptr;
}

// The result points into devices and is good only as long as that array stays unchanged. Null
// means the id is not listed.
const lw::SLWDeviceInfo* FindDevice(const SLWDeviceInfoArray& devices, int32_t id) {
  for (int32_t i = 0; i < devices.count; ++i) {
    if (devices[i].resID == id) return &devices[i];
  }
  return nullptr;
}

// Rebuilds both lists from the resource store's devices and marks those whose ids were chosen. The
// chosen ids must be gathered beforehand, because the old entries are dropped first. A failed
// append leaves the lists partly filled.
int FillOwnLists(const SLWDeviceInfoArray& displays, const SLWDeviceInfoArray& inputs,
                 const std::vector<int32_t>& chosenDisplays,
                 const std::vector<int32_t>& chosenCameras, lw::SLWSessionDeviceArray* displayList,
                 lw::SLWSessionOutputArray* cameraList, int* error) {
  displayList->count = 0;
  cameraList->count = 0;
  for (int32_t i = 0; i < displays.count; ++i) {
    // Unusable displays are left out, yet iIndex keeps the position in the full list: if displays
    // 0 and 2 of three are usable, the two entries carry 0 and 2. Cameras are listed without this
    // test.
    if (!Usable(displays[i])) continue;
    lw::SLWSessionDeviceEntry entry;
    entry.iWord0 = 0;
    entry.iIndex = i;
    entry.device = displays[i];
    entry.iWord1 = Contains(chosenDisplays, displays[i].resID) ? 1 : 0;
    if (displayList->PushBack(entry) != 1) return StepFailure(error, kErrListNoMemory);
  }
  for (int32_t i = 0; i < inputs.count; ++i) {
    const bool selected = Contains(chosenCameras, inputs[i].resID);
    if (cameraList->PushBack(CameraEntry(inputs[i], i, selected)) != 1) {
      return StepFailure(error, kErrListNoMemory);
    }
  }
  return 1;
}

// Appends to the two vectors without clearing them, so callers start with empty ones.
void SelectedInLists(const lw::SLWSessionDeviceArray& displayList,
                     const lw::SLWSessionOutputArray& cameraList, std::vector<int32_t>* displays,
                     std::vector<int32_t>* cameras) {
  for (int32_t i = 0; i < displayList.count; ++i) {
    if (displayList[i].iWord1 != 0) displays->push_back(displayList[i].device.resID);
  }
  for (int32_t i = 0; i < cameraList.count; ++i) {
    if (cameraList[i].iWords[kCameraSelected] != 0) {
      cameras->push_back(cameraList[i].iWords[kCameraId]);
    }
  }
}

}  // namespace session_devices

using namespace session_devices;

CLWCameraSessionAgent::CLWCameraSessionAgent(const SLWSessionIdentity& sessionIdentity)
    : CLWSessionAgent(sessionIdentity) {
  camera.Reset();
}

// Frees the task member for a session that ends without passing through OnRelease.
CLWCameraSessionAgent::~CLWCameraSessionAgent() {
  piMember.Free();
}

// The media control data set follows once the base session stands. CreateCamera and
// StartCameraCapture later pass its id to the camera.
int CLWCameraSessionAgent::OnCreate(CLWParam* param) {
  if (CLWSessionAgent::OnCreate(param) != 1) return -1;
  return CreateMediaCtrlDataSet(param);
}

int CLWCameraSessionAgent::CreateMediaCtrlDataSet(CLWParam* param) {
  char mediaName[sizeof(name) + 16];
  // snprintf answers the full length the name needs. The suffix takes 8 characters and the end one
  // more, so an agent name longer than sizeof(name) - 9 is refused instead of being cut, which
  // could make two sessions' set names equal.
  if (std::snprintf(mediaName, sizeof(mediaName), "%s_IMGCTRL", name) >=
      static_cast<int>(sizeof(name))) {
    param->error = lw::kErrBadRequest;
    return -1;
  }
  return CreateLinkedDataSet(new (std::nothrow) CLWDS_ImgMediaCtrl, mediaName, param, &pMediaCtrlDs,
                             &linkMediaCtrl);
}

// The session's own pointers are dropped before the base class releases, so none of them is left
// naming something that goes with it.
int CLWCameraSessionAgent::OnRelease() {
  vPiMemberTypes.clear();
  piMember.Free();
  camera.Reset();
  DropCameraAgents();
  pMediaCtrlDs = nullptr;
  linkMediaCtrl = nullptr;
  return CLWSessionAgent::OnRelease();
}

int CLWCameraSessionAgent::OnDeactivate(int* error) {
  int32_t index = -1;
  // The stop message goes out only while the camera is still found among the peers, and before the
  // base class deactivates. A session without a camera just passes on.
  if (agentCamera != nullptr && peers.FindPeer(agentCamera->entityId, &index)) {
    PostMessage(agentCamera, kCameraStopMessage, 0, nullptr, timeout);
  }
  return CLWSessionAgent::OnDeactivate(error);
}

// The values set here steer StoreMeasuredRecord: tCorrGeom 2 makes it fit a homography, and
// tCorrColor 0 makes it work on projector plane 0 and camera plane 3.
void CLWCameraSessionAgent::SetCameraMethod() {
  TakeLevelOfDetail();
  methDesc.tCorrGeom = 2;  // geometry measured by the camera
  methDesc.tCorrColor = 0;
  methDesc.tCorrAmb = 4;
  // Bits are added here, so flags set earlier survive; the other fields are overwritten.
  methDesc.fExtCalib |= 5;
  methDesc.qImgToB = 3;
  methDesc.brightDlt = 0.1f;
  methDesc.bOrthogonalCnt = 1;
  methDesc.minCamCtrlDiff = 10;
  methDesc.fCamColorCut = 2.0f;
  methDesc.fCamKell = 1.1f;
  methDesc.fPrjKell = 1.6f;
  methDesc.bUseVignetteEffectFilter = lw::GlobalGeometricCorrectionOptions.bUseVignetteEffectFilter;
  methDesc.fDefRenderFeature = 83;
  methDesc.bKeepCntRatio = 0;
  methDesc.bExtCamOptions = 1;
}

// Reads into a local record first, so geomParam keeps its earlier values when there is no core or
// the frontend does not answer.
void CLWCameraSessionAgent::TakeLevelOfDetail() {
  lw::SLWGeometricCorrectionParam frontend;
  int err = 0;
  if (core != nullptr &&
      core->frontend.GetGeometricCorrectionParam(&frontend, &err, timeout) == 1) {
    geomParam = frontend;
  }
  // What the level of detail decides of the method.
  methDesc.tCamSpaceConvert = geomParam.tCamSpaceConvert;
}

// --- devices

bool CLWCameraSessionAgent::ReadTaskMember() {
  // The earlier member goes first, so a failed read leaves no old task data for TaskDisplays to
  // list.
  vPiMemberTypes.clear();
  piMember.Free();
  if (core == nullptr) return false;
  lw::SLWProcessInterface& task = core->processInterface;
  int err = 0;
  int32_t number = 0;
  if (task.ListMemberTypes(&vPiMemberTypes, &number, &err, timeout) != 1) return false;
  const auto member =
      std::find(vPiMemberTypes.begin(), vPiMemberTypes.end(), lw::kIpcMemberOutputRequest);
  // The member is asked for by its position in the type list, not by its type: if it is the third
  // type listed, the index is 2.
  return member != vPiMemberTypes.end() &&
         task.GetTaskMember(static_cast<int32_t>(member - vPiMemberTypes.begin()), &piMember,
                            &number, &err, timeout) == 1;
}

std::vector<SLWTaskDisplay> CLWCameraSessionAgent::TaskDisplays() {
  std::vector<SLWTaskDisplay> displays;
  if (core == nullptr || piMember.workBuffer == nullptr) return displays;
  char own[lw::kHostNameSize] = {};
  // Without a readable host name the filter below is off, and entries of every core are listed.
  if (core->networkServices.GetHostName(own, sizeof own, timeout) != 1) own[0] = '\0';
  // Whole entries only: a work buffer cut inside an entry lists what it holds completely.
  for (uint32_t at = 0; at + kTaskDisplayEntryBytes <= piMember.workSize;
       at += kTaskDisplayEntryBytes) {
    // With a workSize of 800, entries are read at 0 and 360; the next would end at 1080 and is not
    // touched.
    const uint8_t* entry = piMember.workBuffer + at;
    // The extra zero byte terminates a core name that fills its 72 bytes.
    char coreName[kTaskDisplayCoreNameChars + 1] = {};
    std::memcpy(coreName, entry + kTaskDisplayCoreNameAt, kTaskDisplayCoreNameChars);
    if (own[0] != '\0' && std::strcmp(coreName, own) != 0) continue;
    SLWTaskDisplay display;
    // Copied bytewise, since the buffer is raw bytes and need not be aligned for the field types.
    std::memcpy(&display.monitor, entry, sizeof display.monitor);
    std::memcpy(display.split, entry + kTaskDisplaySplitAt, sizeof display.split);
    // One wide character short of the field, so its last character keeps the value a new
    // SLWTaskDisplay gives it.
    std::memcpy(display.name, entry + kTaskDisplayNameAt, sizeof display.name - 2);
    displays.push_back(display);
  }
  return displays;
}
// ---------------------------------------------------------------------------------------

int CLWCameraSessionAgent::ReadDeviceResources(SLWDeviceInfoArray* displays,
                                               SLWDeviceInfoArray* inputs, int* error) {
  if (dsManageResource == nullptr) return StepFailure(error, lw::kErrDataSetBusy);
  SLWDataSetHold hold;
  // One shared hold covers both reads, so displays and inputs come from the same state of the
  // store. The error tells a store that could not be locked from a list that could not be read.
  if (hold.Lock(dsManageResource, false, this, timeout) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  if (dsManageResource->ReadLocked(this, kChannelDisplayResources, displays) != 1 ||
      dsManageResource->ReadLocked(this, kChannelCaptureResources, inputs) != 1) {
    return StepFailure(error, kErrListUnreadable);
  }
  return 1;
}

bool CLWCameraSessionAgent::FindDeviceAgent(int32_t agentId, CLWAgent** agent,
                                            CLWDataSet** dataSet) {
  *agent =
      core != nullptr ? core->deviceAgentRegistry.FindById(agentId, timeout, nullptr) : nullptr;
  *dataSet = nullptr;
  if (*agent == nullptr) return false;
  // A device agent's data set is registered under the agent's own name. When it is not found the
  // result is false although *agent is already set, so callers must go by the result.
  core->dataSetRegistry.FindByName((*agent)->name, dataSet, timeout, nullptr);
  return *dataSet != nullptr;
}

int CLWCameraSessionAgent::CreateCameraView(int* error) {
  // A session that shows no stream succeeds without a view. agentCameraView then stays as it is,
  // and CreateCamera passes -1 when it is null.
  if (bShowStream == 0) return 1;
  SLWDeviceInfoArray displays;
  {
    // The hold ends with this block, because creating the agent below works with the same data
    // set.
    SLWDataSetHold hold;
    if (dsManageResource == nullptr || hold.Lock(dsManageResource, false, this, timeout) != 1) {
      return -1;
    }
    dsManageResource->ReadLocked(this, kChannelDisplayResources, &displays);
  }
  if (displays.count < 1) return 1;
  const uint32_t monitor = FrontendMonitor(this);
  // The first display is the fallback; the loop replaces it by the one on the frontend's monitor,
  // if there is such a display.
  const lw::SLWDeviceInfo* shown = &displays[0];
  for (int32_t i = 0; monitor != 0 && i < displays.count; ++i) {
    if (static_cast<uint32_t>(displays[i].iWord0) == monitor) {
      shown = &displays[i];
      break;
    }
  }
  CLWIAP_ImgDisplay param;
  param.view.fFlags = kCameraViewMode;
  param.view.iDisplay = shown->resID;
  std::copy(std::begin(kCameraViewPlacement), std::end(kCameraViewPlacement), param.view.iWords);
  int32_t agentId = -1;
  const int made = CreateImgDisplayAgent(&param, dsManageResource, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  agentCameraView = core->deviceAgentRegistry.FindById(agentId, timeout, nullptr);
  if (agentCameraView == nullptr) return -1;
  // A result of 1 needs nothing further. Other results from 0 up name an agent that still has to
  // be asked for as a shared device.
  if (made == 1) return 1;
  return RequestSharedDevice(agentId, error);
}

// Fills the creation parameters for one camera and remembers the agent, its data set and that
// set's id, which CreateDevConcAgent passes on. The view must exist before this call, since its id
// is part of the parameters.
int CLWCameraSessionAgent::CreateCamera(int32_t cameraId, int* error,
                                        const lw::SLWCaptureDeviceInfo* table,
                                        uint32_t captureFlags) {
  // Clears the image and camera control values left from an earlier camera. If the link cannot be
  // locked this is skipped and the camera is created all the same.
  if (linkMediaCtrl != nullptr && LockLinkForWrite(linkMediaCtrl) == 1) {
    SLWLinkHold hold;
    // LockLinkForWrite has taken the lock already; adopting it makes the end of the block release
    // it.
    hold.Adopt(linkMediaCtrl);
    linkMediaCtrl->Write(kChannelImgMediaCtrl, nullptr);
    linkMediaCtrl->Write(kChannelCameraCtrl, nullptr);
  }
  CLWIAP_DSHCamera param;
  lw::SLWCaptureDevice* device = param.vDevices.AddNew();
  if (device == nullptr) return StepFailure(error, kErrListNoMemory);
  device->iDeviceId = cameraId;
  device->bDeviceInfoValid = 1;
  device->iInputIndex = -1;  // the system index: any input of the device
  device->info.tPrefCaptFormat = lw::GlobalVRGBapiOptions.iDefImageFormat;
  // A table with iMode of -4 or more replaces the whole info, including the capture format just
  // set from the options.
  if (table != nullptr && table->iMode >= -4) device->info = *table;
  device->fCapture = captureFlags;
  param.idImageCtrlSet = MediaCtrlDataSetId();
  param.idViewAgent = agentCameraView != nullptr ? agentCameraView->entityId : -1;
  param.iCaptureOption = 2;
  // Keeps what was asked for in the session, before the device is created.
  camera = *device;
  int32_t agentId = -1;
  const int made = CreateDSHCameraAgent(&param, dsManageResource, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  if (!FindDeviceAgent(agentId, &agentCamera, &dsCamera)) return -1;
  idCameraSet = dsCamera->entityId;
  if (made == 1) return 1;
  return RequestSharedDevice(agentId, error);
}

int CLWCameraSessionAgent::StartCameraCapture(int* error) {
  if (dsCamera == nullptr || agentCamera == nullptr) return StepFailure(error, kErrNoDeviceAgent);
  {
    SLWDataSetHold hold;
    if (hold.Lock(dsCamera, true, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    const int32_t view = agentCameraView != nullptr ? agentCameraView->entityId : -1;
    const int32_t media = MediaCtrlDataSetId();
    lw::SLWCaptureRequest on;
    // Guards the raw copy below: the five words must fit into the request, and whatever lies
    // behind them keeps its default.
    static_assert(sizeof(kCaptureOn) <= sizeof(on));
    std::memcpy(static_cast<void*>(&on), kCaptureOn, sizeof(kCaptureOn));
    dsCamera->WriteLocked(this, kChannelCaptureRequest, &on);
    dsCamera->WriteLocked(this, kChannelCameraWordA, &view);
    dsCamera->WriteLocked(this, kChannelCameraWordB, &media);
    // The set is given free before the step request goes out, so the camera can take it while the
    // session waits for the answer.
    hold.Unlock(true);
  }
  if (SendRequest(agentCamera, AM_STEP, nullptr, timeout) != 1) return -1;
  // Give the first frames time to arrive; the core closing ends the pause at once.
  if (lw::GlobalCloseEvent != nullptr) {
    lwos::WaitForSingleObject(lw::GlobalCloseEvent, kCaptureSettleMs);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(kCaptureSettleMs));
  }
  return 1;
}

bool CLWCameraSessionAgent::ReleaseCameraAgents() {
  // A failed detach does not stop the loop: the view is still tried after the camera. The pointers
  // are dropped either way, so a false result cannot be followed by a second attempt through them.
  bool released = true;
  for (CLWAgent* agent : {agentCamera, agentCameraView}) {
    if (agent != nullptr && peers.DetachAgent(agent->entityId, timeout) != 1) released = false;
  }
  DropCameraAgents();
  return released;
}

// Forgets the agents without detaching them, which is what sets it apart from ReleaseCameraAgents.
void CLWCameraSessionAgent::DropCameraAgents() {
  agentCamera = agentCameraView = nullptr;
  dsCamera = nullptr;
  idCameraSet = -1;
}

// --- the record ----------------------------------------------------------------------------------

int CLWCameraSessionAgent::FitResultHomography(lw::SLWCalibData* record, int32_t projectorPlane,
                                               int32_t cameraPlane, int32_t hypothesisPlane) {
  // A working image whose first plane is the record's chosen projector plane itself and whose
  // second plane the mapping fills: the displacement field replaces the chosen plane in the
  // record, the form the output composes with the homography's mapping.
  lw::SLWImageDesc workDesc = record->PrjBmp.desc;
  workDesc.tDesired = 2;
  lw::SLWImage work;
  if (lw::SLWImage::Create(&work, &workDesc, 1) != 1 ||
      lw::SLWImage::GetPlane(&record->PrjBmp, projectorPlane) == nullptr) {
    return -1;
  }
  // Declared after work, so it ends first: the record has its own plane back, with the
  // displacement field in it, before work frees its planes.
  SwappedPlane chosen{&work.planes[0], &record->PrjBmp.planes[projectorPlane]};
  lw::SLWHomography homography{};
  if (ExternalGridForm()) {
    lw::SLWImageDesc gridDesc;
    lw::SLWImageBuffer* grid = nullptr;
    // A missing grid is fatal only for sessions that do not take the homography from the map
    // itself.
    const bool gridRead = ReadExternalGrid(&gridDesc, &grid) == 1;
    if (!gridRead && !HomographyFromMapWithoutGrid()) return -1;
    // With a hypothesis plane the mapping is copied from the record rather than computed, so the
    // transformation further down is left out. The homography is still estimated and stored.
    if (hypothesisPlane >= 0 &&
        lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&work, 1),
                                     lw::SLWImage::GetPlane(&record->PrjBmp, hypothesisPlane)) !=
            1) {
      return -1;
    }
    lw::SLWGridEntryArray pairs;
    // A homography has eight unknowns and a point pair gives two equations, so four pairs are the
    // least that can settle it.
    const bool fromGrid = gridRead && lw::CollectInteriorGridPoints(&gridDesc, grid, &pairs) == 1 &&
                          pairs.count >= 4;
    // Without a grid to go by a session may take the pairs from the display-side map itself.
    if (!fromGrid &&
        !(HomographyFromMapWithoutGrid() && lw::SampleMapPoints(&work, &pairs, kMapPairStep) == 1)) {
      return -1;
    }
    if (lw::EstimateHomography(&pairs, &homography) != 1) return -1;
    // Fills plane 1 of the working image from plane 0 by the homography; the displacement field is
    // then taken against that mapping.
    if (hypothesisPlane < 0 && lw::TransformMapByHomography(1, 0, &work, &homography, &work,
                                                            kMappingThreshold, 0.0f, 0.0f) != 1) {
      return -1;
    }
  } else {
    lw::SLWImage cameraImage;
    // The camera plane is copied into an image of its own with a single plane, so the estimate
    // sees just the chosen plane and the record's camera map stays untouched.
    lw::SLWImageDesc cameraDesc = record->CamBmp.desc;
    cameraDesc.tDesired = 1;
    if (lw::SLWImage::Create(&cameraImage, &cameraDesc, 0) != 1 ||
        lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(&cameraImage, 0),
                                     lw::SLWImage::GetPlane(&record->CamBmp, cameraPlane)) != 1) {
      return -1;
    }
    const lw::SLWImage* maps[] = {&cameraImage};
    if (lw::EstimateHomographyFromMaps(maps, 1, &homography, workDesc.Width, workDesc.Height,
                                       kHomographyConfidence) != 1 ||
        lw::TransformMapByHomography(1, 0, &work, &homography, &work, kMappingThreshold, 0.0f,
                                     0.0f) != 1) {
      return -1;
    }
  }
  // Both branches meet here with the measured points in plane 0 and the mapping in plane 1. The
  // session's refinement needs the finished field, so it comes second.
  if (lw::ComputeDisplacementField(&work, 1) != 1 || RefineDisplacementField(&work) != 1) {
    return -1;
  }
  // Stored last, so a failed fit does not put a new homography into the record.
  record->LoD0Plane = homography;
  return 1;
}

int CLWCameraSessionAgent::ReadExternalGrid(lw::SLWImageDesc* desc, lw::SLWImageBuffer** grid) {
  // Plane 0 is selected before the buffer is read. The steps are joined by &&, so the first
  // failure ends them with 0. The grid stays the data set's own and is to be used only while that
  // set is held.
  const int32_t first = 0;
  return linkOwnDs != nullptr &&
                 linkOwnDs->Write(ImageSlotChannelNumber(kExternalGridSlot, kSlotIndex), &first) ==
                     1 &&
                 linkOwnDs->Read(ImageSlotChannelNumber(kExternalGridSlot, kSlotDescriptor),
                                 desc) == 1 &&
                 linkOwnDs->Read(ImageSlotChannelNumber(kExternalGridSlot, kSlotPlane), grid) == 1
             ? 1
             : 0;
}

// Gives the caller an independent copy of one plane, which becomes plane 0 of image whatever its
// number in the slot. With filledOnly a plane that is empty or not marked as filled counts as a
// failure.
int CLWCameraSessionAgent::CopyMeasuredPlane(int32_t slot, int32_t plane, lw::SLWImage* image,
                                             bool filledOnly) {
  lw::SLWImage borrowed;
  const int laid = linkOwnDs != nullptr ? BorrowSlotPlanes(linkOwnDs, slot, &borrowed) : -1;
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(&borrowed, plane);
  lw::SLWImageDesc desc = borrowed.desc;
  desc.tDesired = 1;
  // A plane is complete when it has data, row pointers and a size, and its state is 1.
  const bool complete = source != nullptr && source->data != nullptr && source->rows != nullptr &&
                        source->size > 0 && source->state == 1;
  // laid is tested first: after a failed borrowing the list may hold some planes, and those must
  // not be copied.
  const bool copied = laid == 1 && source != nullptr && (!filledOnly || complete) &&
                      lw::SLWImage::Create(image, &desc, 0) == 1 &&
                      lw::SLWImageBuffer::CopyFrom(lw::SLWImage::GetPlane(image, 0), source) == 1;
  // The planes are the data set's own.
  for (int32_t i = 0; i < borrowed.planes.count; ++i) borrowed.planes[i] = nullptr;
  borrowed.planes.count = 0;
  return copied ? 1 : -1;
}

int CLWCameraSessionAgent::StoreMeasuredRecord(lw::SLWCalibData* record,
                                               lw::SLWCorrectionRenderParam* render,
                                               int32_t* number, int* error) {
  *number = -1;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  SLWLinkHold ownHold;
  // The own data set stays locked until the function ends, because the record uses its planes
  // directly until they were copied into the store.
  ownHold.Adopt(linkOwnDs);
  // Declared after the hold, so the planes are given back before the lock is released.
  BorrowedPlanes borrowed{record, {}};
  const bool laid = BorrowSlotPlanes(linkOwnDs, kProjectorMapSlot, &record->PrjBmp) == 1 &&
                    BorrowSlotPlanes(linkOwnDs, kCameraMapSlot, &record->CamBmp) == 1;
  // Runs before laid is tested: a borrowing that failed halfway has left planes in the record, and
  // these have to be given back as well.
  borrowed.Note();
  if (!laid) return -1;
  if (TakeRecordMaps(record, error) != 1) return -1;
  const lw::SLWImageDesc& cameraMap = record->CamBmp.desc;
  linkOwnDs->Read(kChannelWarpGrid, &record->VCDef);
  // Where the session does not keep the measured warp grid, a regular 2 x 2 grid takes its place,
  // with the camera map's aspect: 80 x 60 gives 1.333. An empty height gives 1 instead of a
  // division by zero.
  if (!KeepsMeasuredWarpGrid(record->VCDef)) {
    const float aspect = cameraMap.Height >= 1 ? static_cast<float>(cameraMap.Width) /
                                                     static_cast<float>(cameraMap.Height)
                                               : 1.0f;
    const bool warpOutput = tOutputMode == 2;
    lw::SLWWarpGrid::InitRegular(&record->VCDef, aspect, warpOutput ? lw::kGridTopoRegular : 1,
                                 warpOutput ? static_cast<uint32_t>(iInterpolation) : 0, 2, 2);
  }
  // The working planes.
  int32_t projectorPlane = 0;
  int32_t cameraPlane = 3;
  int32_t hypothesisPlane = -1;
  // Colour type 2 with bit 0 of fExtCorrColor set works on plane 1 of both maps. Type 2 without
  // that bit falls to the next branch with types 0 and 1 and keeps planes 0 and 3; other types are
  // refused.
  if (methDesc.tCorrColor == 2 && (methDesc.fExtCorrColor & 0x1) != 0) {
    projectorPlane = 1;
    cameraPlane = 1;
  } else if (methDesc.tCorrColor >= 0 && methDesc.tCorrColor <= 2) {
    // Plane 3 of the projector map serves as a ready mapping only with a camera-measured geometry,
    // the external grid form and bWithLNSHyp set.
    if (methDesc.tCorrGeom == 2 && ExternalGridForm() && geomParam.bWithLNSHyp != 0)
      hypothesisPlane = 3;
  } else {
    return StepFailure(error, lw::kErrBadRequest);
  }
  lw::SLWImageBuffer* chosen = lw::SLWImage::GetPlane(&record->PrjBmp, projectorPlane);
  if (chosen == nullptr) return StepFailure(error, lw::kErrBadRequest);
  // Starts as the full range from 0 to 1. The bounds are taken from the chosen plane before the
  // fit turns its points into displacements.
  float bounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  lw::GetMapValidBounds(&record->PrjBmp.desc, chosen->rows, bounds, cameraMap.Width,
                        cameraMap.Height);
  record->MethDesc.vP2CMapBoundL = bounds[0];
  record->MethDesc.vP2CMapBoundT = bounds[1];
  record->MethDesc.vP2CMapBoundR = bounds[2];
  record->MethDesc.vP2CMapBoundB = bounds[3];
  if (methDesc.tCorrGeom == 2) {
    if (FitResultHomography(record, projectorPlane, cameraPlane, hypothesisPlane) != 1) {
      // A failed fit does not lose the measurement: the record is stored with a default homography
      // and tCorrGeom 1. The session's own methDesc keeps its 2.
      record->LoD0Plane = lw::SLWHomography{};
      record->MethDesc.tCorrGeom = 1;
    }
  } else {
    // Without a homography the points remain camera positions, and these are moved to the pixel
    // centres.
    ShiftToPixelCentres(&record->PrjBmp, projectorPlane, cameraMap.Width, cameraMap.Height);
  }
  // The store copies the record into the resource store and answers its position.
  {
    SLWDataSetHold store;
    if (dsManageAbsResource == nullptr ||
        store.Lock(dsManageAbsResource, true, this, timeout) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    *number = dsManageAbsResource->WriteLocked(this, kChannelCalibEntry, record);
    // The completion runs under the same exclusive hold as the write, so the position in *number
    // still names this record.
    if (*number >= 0 && CompleteStoredRecord(*number, error) != 1) {
      // The record is stored whole as measured; the session reports what it could not add.
      store.Unlock(true);
      linkOwnDs->bNotifyOnUnlock = 0;
      return -1;
    }
    // A refused record releases the store without reporting a change.
    store.Unlock(*number >= 0);
  }
  // The render parameters are given the new position and written while the own data set is still
  // held.
  if (*number >= 0 && render != nullptr) {
    render->iCalibSet = *number;
    linkOwnDs->Write(kChannelRenderParam, render);
  }
  // The maps stay as they are: the session's own readers need no notification of the store.
  linkOwnDs->bNotifyOnUnlock = 0;
  return *number >= 0 ? 1 : -1;
}

int CLWCameraSessionAgent::TakeDisplayParamAndOpenDialog(int* error) {
  // The order matters: defaults first, then what the frontend gives, then the measuring settings
  // that must win. The result is 1 to go on at once, 0 to wait for the dialog and -1 on failure.
  dxParam.Reset();
  if (core != nullptr) core->frontend.GetDx9Param(&dxParam, timeout);
  ApplyMeasuringSettings(&dxParam);
  // The dialog opens only with the frontend flag set, a GUI link present and no request pending,
  // so a second call does not open another.
  if ((fRunFlags & kRunFrontend) != 0 && linkGuiStd != nullptr && bGuiRequestPending == 0) {
    if (OpenStandardInteraction(error, true) != 1) return -1;
    return 0;  // waits for the relay's answer
  }
  return 1;
}

int CLWCameraSessionAgent::CreateDevConcAgent(const char* agentName, StepDeviceArray* displays,
                                              CLWAgent** agent, int* error) {
  CLWPAP_CalibDevConc param;
  param.idCameraSet = idCameraSet;
  param.idSessionSet = OwnDataSetId();
  param.idImageCtrlSet = MediaCtrlDataSetId();
  param.idGuiSet = Interactive() ? GuiDataSetId() : -1;
  // The device list is swapped into the parameters, so the caller's array no longer holds its
  // devices afterwards.
  if (displays != nullptr) param.vExtraDevices.Swap(*displays);
  return CreateCalibDevConcAgent(agentName, &param, agent, error);
}

// Brings the session's lists up to date with the resource store and keeps the choice: a chosen id
// that is still listed is marked again, and one that has gone drops out.
int CLWCameraSessionAgent::FillOwnDeviceLists(int* error) {
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  lw::SLWSessionDeviceArray* displayEntries = nullptr;
  lw::SLWSessionOutputArray* cameraEntries = nullptr;
  if (!session_devices::OwnLists(linkOwnDs, &displayEntries, &cameraEntries))
    return StepFailure(error, session_devices::kErrListUnreadable);
  std::vector<int32_t> chosenDisplays;
  std::vector<int32_t> chosenCameras;
  // The choice is read before FillOwnLists empties the very lists it stands in.
  session_devices::SelectedInLists(*displayEntries, *cameraEntries, &chosenDisplays,
                                   &chosenCameras);
  return session_devices::FillOwnLists(displays, inputs, chosenDisplays, chosenCameras,
                                       displayEntries, cameraEntries, error);
}

int CLWCameraSessionAgent::PrepareDisplayOutput(CLWAgent* agent, CLWDataSet* display) {
  // Agents of types other than 3 and 4 are passed over with 0, which sets no error.
  if (agent == nullptr || display == nullptr || (agent->type != 3 && agent->type != 4)) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(display, true, this, timeout) != 1) return 0;
  SLWDisplayViewRecord view;
  if (display->ReadLocked(this, kChannelDisplayView, &view) == 1) {
    int32_t words[9];
    static_assert(sizeof(words) == sizeof(view));
    std::memcpy(words, &view, sizeof(words));
    // The view is written back only when one of the last two words was set, so an output that has
    // them cleared already gets no needless change.
    if (words[7] != 0 || words[8] != 0) {
      words[7] = words[8] = 0;
      std::memcpy(&view, words, sizeof(words));
      display->WriteLocked(this, kChannelDisplayView, &view);
    }
  }
  // The hold is passed on still locked, so the view change and the display parameters reach the
  // output in one release.
  return HandOverDisplayParam(display, &hold);
}

int CLWCameraSessionAgent::HandOverDisplayParam(CLWDataSet* display, SLWDataSetHold* hold) {
  return HandOverDxParam(this, display, hold, dxParam, timeout);
}

// The caller passes an exclusive hold on display, and it is released here on both paths, so the
// caller must not go on using the data set under it.
int HandOverDxParam(CLWAgent* owner, CLWDataSet* display, SLWDataSetHold* hold,
                    const lw::SLWDxDisplayParam& dxParam, uint32_t timeout) {
  if (display->WriteLocked(owner, kChannelDxDisplayParam, &dxParam) != 1) {
    hold->Unlock(false);
    return 0;
  }
  hold->Unlock(true);
  // The second exclusive hold returns only once the output has taken the change.
  SLWDataSetHold again;
  // Serves only as a wait. If this lock times out the result is still 1, because the parameters
  // have been written.
  if (again.Lock(display, true, owner, timeout) == 1) again.Unlock(false);
  return 1;
}

// Like PrepareDisplayOutput, but for a given placement and without a session object: it merges the
// placement's bits into the output's view, then hands over the parameters. 0 means the output was
// not configured.
int ConfigureGrantedOutput(CLWAgent* owner, const CLWAgent* agent, CLWDataSet* display,
                           const SLWInitialView& placement, const lw::SLWDxDisplayParam& dxParam,
                           uint32_t timeout) {
  if (agent == nullptr || display == nullptr || (agent->type != 3 && agent->type != 4)) return 0;
  SLWDataSetHold hold;
  if (hold.Lock(display, true, owner, timeout) != 1) return 0;
  SLWDisplayViewRecord record;
  if (display->ReadLocked(owner, kChannelDisplayView, &record) == 1) {
    const SLWDisplayViewRecord before = record;
    record.initial.iWords[4] = 0;  // the content choice and time-sync requests of the output
    record.initial.iWords[5] = 0;
    // Takes bits 1 and 3 from the placement and keeps the others: an output mode of 0xF with a
    // placement of 0x2 gives 0x5 | 0x2 = 0x7. The next line does the same for bit 1 of the flags.
    record.initial.tMode = (record.initial.tMode & ~0xA) | (placement.tMode & 0xA);
    record.initial.fFlags = (record.initial.fFlags & ~0x2u) | (placement.fFlags & 0x2u);
    // before was copied from the record just read, so a bytewise comparison shows whether the
    // edits changed something that has to be written.
    if (std::memcmp(&before, &record, sizeof(record)) != 0) {
      display->WriteLocked(owner, kChannelDisplayView, &record);
    }
  }
  return HandOverDxParam(owner, display, &hold, dxParam, timeout);
}

}  // namespace LWRunTimeEnvironement
