#pragma once
// What the calibration sessions that measure with one camera share: the camera agent, its
// optional camera view and the session's "%s_IMGCTRL" media-control data set; the device lists
// they offer in their own data set; the display outputs' measuring settings; and the measured
// maps of a display turned into a calibration record in MANAGE_ABSRESOURCE.
#include <cstdint>
#include <vector>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/process_agent_params.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/capture_records.h"
#include "core/sessions/frame/session_agent.h"

namespace lw {
struct SLWCalibData;
struct SLWCorrectionRenderParam;
}  // namespace lw

namespace LWRunTimeEnvironement {

class SLWDataSetHold;

// The measuring settings the single and round-cave calibrations lay over the front end's
// display-output defaults: opaque black, a transparent black background, the view plane reset to
// the unit range, and a synchronised full-screen presentation with three buffers.
void ApplyMeasuringSettings(lw::SLWDxDisplayParam* param);
// The colours and view of an output that shows pictures as they are (the measuring settings'
// part of them): opaque black, a transparent black background, the view plane reset to the unit
// range.
void ApplyPictureSettings(lw::SLWDxDisplayParam* param);

// A display output another agent held, handed to owner (agent of type 3 or 4, display its data
// set): its view record's two request words cleared and the window bits of placement taken over
// (bit 0x2 of the flags, bits 0x2 and 0x8 of the mode), then dxParam handed over; returns once
// the output has taken both. 1 configured, 0 not.
int ConfigureGrantedOutput(CLWAgent* owner, const CLWAgent* agent, CLWDataSet* display,
                           const SLWInitialView& placement, const lw::SLWDxDisplayParam& dxParam,
                           uint32_t timeout);
// Writes dxParam into a display output's data set under owner's exclusive hold, lets go and
// returns once the output has taken it (a second exclusive hold waits for that). 1 done, 0 when
// the write failed (the hold then goes without notification).
int HandOverDxParam(CLWAgent* owner, CLWDataSet* display, SLWDataSetHold* hold,
                    const lw::SLWDxDisplayParam& dxParam, uint32_t timeout);

// The threshold control a session starts a run with: the line width of the options, the
// threshold at 0.5, the minimum and the measuring filter of the options.
lw::SLWThresholdCtrl InitialThresholdCtrl();
// The brightness parameters as a session hands them to a brightness pass: the options of the
// core, the sessions' step factor, the hand flag cleared.
void FillAutoBrightFromOptions(lw::SLWAutoBrightParam* param);

namespace session_devices {

// Words of a camera-list entry (the session's camera list keeps the 800-byte entry form).
inline constexpr int kCameraKind = 0;
inline constexpr int kCameraSysIndex = 1;
inline constexpr int kCameraIndex = 2;
inline constexpr int kCameraSelected = 3;
inline constexpr int kCameraId = 4;
inline constexpr int kCameraPathWord = 5;
inline constexpr int kCameraPathChars = 260;
// The word after the path is the device-handle word of the other 800-byte lists (a presenter's
// sources): the front end's list conversion reads every entry's name after it, so a camera keeps
// it zero and its name follows.
inline constexpr int kCameraHandleWord = kCameraPathWord + kCameraPathChars / 2;
inline constexpr int kCameraNameWord = kCameraHandleWord + 1;
inline constexpr int kCameraNameChars = 128;
inline constexpr int32_t kCameraEntryKind = 2;

// The errors of the list building.
inline constexpr int kErrListNoMemory = 43;
inline constexpr int kErrListUnreadable = 75;

// A display of class 0 (a monitor whose identification gives its size) is not calibrated. An
// input device's class names its kind of capture hardware, 0 being an ordinary camera: every
// input the resources list can be used.
inline bool Usable(const lw::SLWDeviceInfo& device) {
  return device.tDevClass != 0;
}
// The monitor of the front end's window, 0 when there is none.
uint32_t FrontendMonitor(CLWAgent* agent);
bool Contains(const std::vector<int32_t>& ids, int32_t id);
lw::SLWSessionOutputEntry CameraEntry(const lw::SLWDeviceInfo& record, int32_t index,
                                      bool selected);
// The display and camera lists inside the session's data set (held by the caller).
bool OwnLists(CLWInterOb* link, lw::SLWSessionDeviceArray** displays,
              lw::SLWSessionOutputArray** cameras);
// Rebuilds both lists: every usable display and every camera, selected when its id is chosen.
// 1, or -1 with 43.
int FillOwnLists(const SLWDeviceInfoArray& displays, const SLWDeviceInfoArray& inputs,
                 const std::vector<int32_t>& chosenDisplays,
                 const std::vector<int32_t>& chosenCameras, lw::SLWSessionDeviceArray* displayList,
                 lw::SLWSessionOutputArray* cameraList, int* error);
// The ids the lists mark selected so far.
void SelectedInLists(const lw::SLWSessionDeviceArray& displayList,
                     const lw::SLWSessionOutputArray& cameraList, std::vector<int32_t>* displays,
                     std::vector<int32_t>* cameras);
const lw::SLWDeviceInfo* FindDevice(const SLWDeviceInfoArray& devices, int32_t id);

}  // namespace session_devices

// A display the process-interface task names: its monitor, its split position (row, column and
// their counts), and the name the host gives it.
struct SLWTaskDisplay {
  uint32_t monitor = 0;
  int32_t split[4] = {};
  char16_t name[128] = {};
};

class SLWDataSetHold;

class CLWCameraSessionAgent : public CLWSessionAgent {
 public:
  lw::SLWCaptureDevice camera;
  // Started by a process-interface task (start mode 3): the control types of the task's members
  // and its member of control type 49, which lists the displays to calibrate.
  std::vector<int32_t> vPiMemberTypes;
  lw::SLWUMA_GUICtrlData piMember;
  CLWAgent* agentCameraView = nullptr;
  CLWAgent* agentCamera = nullptr;
  CLWDataSet* dsCamera = nullptr;
  int32_t idCameraSet = -1;
  CLWDataSet* pMediaCtrlDs = nullptr;
  CLWInterOb* linkMediaCtrl = nullptr;
  lw::SLWDxDisplayParam dxParam;
  lw::SLWGeometricCorrectionParam geomParam;

  explicit CLWCameraSessionAgent(const SLWSessionIdentity& sessionIdentity);
  ~CLWCameraSessionAgent() override;

  // Writes dxParam into a display output's data set under the caller's exclusive hold, lets go
  // and returns once the output has taken it (a second exclusive hold waits for that). 1 done,
  // 0 when the write failed (the hold then goes without notification).
  int HandOverDisplayParam(CLWDataSet* display, SLWDataSetHold* hold);

  // The frame's creation, then the "%s_IMGCTRL" data set.
  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  // Lets the camera go (message 50) while it is still a peer, then the frame's deactivation.
  int OnDeactivate(int* error) override;

  int32_t MediaCtrlDataSetId() const {
    return pMediaCtrlDs != nullptr ? pMediaCtrlDs->entityId : -1;
  }

  // The task's member types and its member of control type 49 into vPiMemberTypes and piMember:
  // true when the member was read.
  bool ReadTaskMember();
  // The display entries of piMember whose core name is this core's (every entry when this core
  // has no name), whole entries only.
  std::vector<SLWTaskDisplay> TaskDisplays();
  // Channels 16 and 17 of MANAGE_RESOURCE. 1, or -1 with 18 (missing or not lockable) or 75.
  int ReadDeviceResources(SLWDeviceInfoArray* displays, SLWDeviceInfoArray* inputs, int* error);
  // Finds a device agent by id and its data set by the agent's name.
  bool FindDeviceAgent(int32_t agentId, CLWAgent** agent, CLWDataSet** dataSet);
  // The front-end object's level-of-detail parameters (kept when it has none) into geomParam,
  // and what they decide of the method into methDesc.
  void TakeLevelOfDetail();
  // The method both camera calibrations start from: the level of detail taken, geometry measured
  // by the camera, no colour correction, and the measurement's own thresholds and filters.
  void SetCameraMethod();
  // The camera view on the display of the front end's monitor (or the first): 1 created (or
  // not wanted: no stream shown, no display), 0 borrowed (device request sent), -1.
  int CreateCameraView(int* error);
  // The camera agent for the input device cameraId: 1 created, 0 borrowed, -1. A set capture
  // table (iMode -4 or above) is the one the camera starts with; captureFlags go into the capture
  // device's option word.
  int CreateCamera(int32_t cameraId, int* error, const lw::SLWCaptureDeviceInfo* table = nullptr,
                   uint32_t captureFlags = 0);
  // The end of workflow step 0: the front end's display parameters with the measuring settings
  // into dxParam, then the session's own dialog opened when a front end follows and none is
  // pending. 0 waiting for the relay's answer, 1 no dialog, -1.
  int TakeDisplayParamAndOpenDialog(int* error);
  // The device concordance step over the camera and the displays given (moved into its
  // parameter; null: none), created under agentName; the front end's data set only in an
  // interactive run.
  int CreateDevConcAgent(const char* agentName, StepDeviceArray* displays, CLWAgent** agent,
                         int* error);
  // The display and camera lists of the own data set (held exclusively by the caller) rebuilt
  // from MANAGE_RESOURCE: every usable display and every camera, the selection kept. 1, or -1.
  int FillOwnDeviceLists(int* error);
  // A display output the session just made or was granted: its view record's two trailing words
  // cleared, then dxParam handed over. 1, or 0 when it is no display output or cannot be held.
  int PrepareDisplayOutput(CLWAgent* agent, CLWDataSet* display);
  // Capture on: the view block, the camera view and the media-control data set into the
  // camera's data set, the camera stepped, and a second for the first frames. 1, or -1 with 25
  // when there is no camera.
  int StartCameraCapture(int* error);
  // Detaches the camera and its view from the peers and forgets them; true when every detach
  // succeeded.
  bool ReleaseCameraAgents();
  void DropCameraAgents();

  // The measured maps of the session's data set (the projector map of image slot 3, the camera
  // map of slot 2, the warp grid) into record, whose display, camera, method and name the
  // caller filled, and the record stored in MANAGE_ABSRESOURCE: its position there in number.
  // When stored, render (unless null) goes to channel 22 with that position. The caller holds
  // nothing. 1, or -1 (number -1; a record stored whose completion failed keeps its number).
  int StoreMeasuredRecord(lw::SLWCalibData* record, lw::SLWCorrectionRenderParam* render,
                          int32_t* number, int* error);
  // Whether the record keeps the warp grid the measurement left (else it gets a regular 2 x 2
  // grid): a grid of a topology beyond the empty and single forms.
  virtual bool KeepsMeasuredWarpGrid(const lw::SLWWarpGrid& grid) const { return grid.tPtTopo > 3; }
  // What a session adds to the stored copy of the record StoreMeasuredRecord has just written
  // (at index), under the store's exclusive hold and with the session's data set held, before
  // the store's readers hear of it. 1 goes on; else the store fails with the error given.
  virtual int CompleteStoredRecord(int32_t /*index*/, int* /*error*/) { return 1; }
  // Whether the record's homography comes from the dot grid the geometry left in slot 5 (its
  // point pairs, plain least squares) rather than from the two measured maps.
  virtual bool ExternalGridForm() const { return (methDesc.fExtCalib & 0x4) != 0; }
  // In that form, whether a missing grid, or one of fewer than 4 used points, lets the point
  // pairs come from the display-side map itself (else the record is stored as a plain map).
  virtual bool HomographyFromMapWithoutGrid() const { return false; }
  // What a session does to the measured maps StoreMeasuredRecord has just laid into the record
  // (the data set's own planes, which stay the data set's): it may replace planes of PrjBmp and
  // CamBmp by images of its own, which the record then owns (a conversion into another space).
  // The session's data set is held. 1 goes on; -1 fails the store with the error given.
  virtual int TakeRecordMaps(lw::SLWCalibData* /*record*/, int* /*error*/) { return 1; }
  // The dot grid of the external grid form: the one the geometry left in slot 5 (desc, plane),
  // unless a session keeps it elsewhere. 1 read; 0 none (the pairs may then come from the map).
  virtual int ReadExternalGrid(lw::SLWImageDesc* desc, lw::SLWImageBuffer** grid);
  // What a session does to the displacement field (plane 0 of work) before it becomes the
  // record's map; the session's data set is held. 1 goes on; -1 fails the homography (the record
  // is then stored as a plain map).
  virtual int RefineDisplacementField(lw::SLWImage* /*work*/) { return 1; }
  // A copy of plane `plane` of the measured map in image slot `slot` of the session's data set
  // (held by the caller) as the single plane of image. 1, or -1 (no such plane, no memory; with
  // filledOnly also a plane not wholly laid out or not marked filled).
  int CopyMeasuredPlane(int32_t slot, int32_t plane, lw::SLWImage* image, bool filledOnly = false);
  static constexpr int32_t kCameraMapSlot = 2;
  static constexpr int32_t kProjectorMapSlot = 3;

 private:
  int CreateMediaCtrlDataSet(CLWParam* param);
  // The homography of display and camera into the record, checked by mapping the projector map
  // through it. 1, or -1 when it cannot be estimated or applied.
  int FitResultHomography(lw::SLWCalibData* record, int32_t projectorPlane, int32_t cameraPlane,
                          int32_t hypothesisPlane);
};

}  // namespace LWRunTimeEnvironement
