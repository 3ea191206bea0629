#pragma once
// The camera agent CLWIA_DSHCamera ("IA_DSH_CAM_<id>"): owns one capture device for the sessions
// and presenters. Activation reserves the device in "MANAGE_RESOURCE", builds its capture graph
// and publishes the camera's state to the target data set (channel 37); each cycle (tick or
// step) starts a capture burst into the own image or the content cache as channel 36 of the own
// data set asks; control commands arrive through channel 39 of the target; device events reach
// the agent's hidden window as message 1042.
//
// Everything here runs on the agent's thread; the camera's frames arrive on the device's capture
// thread, which reaches the agent only through posted messages (50, 72) and the device events
// only through the window. Capture cards are not served: a class-1 device fails activation.
#include <cstdint>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/input/dsh_camera.h"
#include "core/input/dsh_graph.h"
#include "core/runtime/base/notify_window.h"
#include "core/runtime/capture/camera_ctrl_param.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/capture/capture_request.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/records/option_records.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kDSHCameraType = 5;
inline constexpr int32_t AM_CAPTURE_STOP = 24;
inline constexpr int32_t AM_STORE_DEVICE_INFO = 33;
inline constexpr int32_t AM_COPY_DEVICE_INFO = 38;
inline constexpr int32_t AM_PUBLISH_RETRY = 65;
// The exit code with which a device that aborted is announced to the linked agents.
inline constexpr int32_t kCameraAbortExit = 7;
// Planes a capture request may ask for; more are refused before anything is allocated.
inline constexpr int64_t kMaxCapturePlanes = 4096;

class CLWIA_DSHCamera : public CLWActiveAgent {
 public:
  SLWDSHGraph graph;
  CLWHWS_DSH_Camera camera;
  lw::SLWNotifyWindow notifyWindow;
  int32_t reapplyPending = 0;
  int32_t notifyMode = 0;
  int32_t publishToCache = 0;
  lwos::HINSTANCE instance = nullptr;
  lw::SLWCameraDeviceDesc device;
  lw::SLWCaptureDeviceArray requested;
  lw::SLWCaptureDeviceArray reserved;
  lw::SLWExtDSHInputDevInitParam initParam;
  CLWDataSet* resourceSet = nullptr;
  CLWDataSet* cacheSet = nullptr;
  CLWInterOb* resourceLink = nullptr;
  CLWInterOb* ownLink = nullptr;
  CLWInterOb* targetLink = nullptr;
  int32_t targetId = -1;
  int32_t viewerId = -1;
  CLWAgent* viewer = nullptr;
  int32_t sequence = -1;
  int32_t publishPending = 0;
  // A lock attempt on the target failed: a command written meanwhile may not have been heard of.
  int32_t commandMayBeMissed = 0;
  lw::SLWImgMediaCtrl mediaCtrl;
  lw::SLWCameraCtrlParam command;
  int32_t isCard = 0;
  lw::SLWFrameClockParam frameClock;
  lw::SLWCaptureFormatParam cacheEntry;
  lw::SLWContentCacheParam cacheParams;
  SLWDeviceInfoArray resources;
  uint32_t lockTimeout = 0xFFFFFFFFu;
  uint32_t cardTimeout = 0xFFFFFFFFu;

  CLWIA_DSHCamera();
  ~CLWIA_DSHCamera() override;

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnBeforeDetach(CLWAgent* agent) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int32_t GetIdleInterval() override;

  // --- viewer and target (dsh_camera_agent.cpp) ----------------------------------------------
  // Subscribes the viewer to the own data set (wait: first unsubscribe another one). 1, 0
  // nothing to do or another viewer without wait, -1 failure.
  int SubscribeViewer(bool wait);
  // 1 unsubscribed, 0 none, -1 the wait failed.
  int UnsubscribeViewer();
  // Links the target data set with that id (negative: none). 1, 0 failure.
  int RelinkTarget(int32_t id);

  // --- messages (dsh_camera_agent_messages.cpp) ----------------------------------------------
  // The capture start of a cycle: 1, -1 with error 73.
  int StartCaptureCycle(int* error);
  // The own image from the device's format and the capture request: 1, 0 failure.
  int PrepareTargetImage();
  // Writes mediaCtrl to channel 37 of the target, or retries through message 65.
  void PublishMediaCtrl();
  // Stops capturing, publishes the statistics and unsubscribes the viewer.
  int StopCapture();
  // Executes the command read from channel 39. 1, 0 unknown code, -1 failure.
  int ExecuteCommand(int* error);
  // One device event of the graph: code and parameter as message 1042 carries them.
  void HandleGraphEvent(int32_t code, intptr_t parameter);
  // Write access to a link held for one scope: held only when the lock was had.
  SLWLinkHold HoldForWrite(CLWInterOb* link);
  // The published sequence number: the media-control record's item index.
  int32_t PublishedSequence() const { return mediaCtrl.header.itemId; }

 private:
  CLWDataSet* OwnDataSet() const;
  CLWDataSet* FrameTarget() const;
  // Builds the capture graph from the device description (with one retry at the default mode)
  // and hands the camera the core's intrinsics. 1, -1.
  int OpenCamera(int* error);
  int ReserveDevice(int* error);
  // A capture card asked for: its driver's answer (39 here) fails the activation. -1.
  int RefuseCard(const SLWCaptureResource& entry, int* error);
  // Under the exclusive hold of "MANAGE_RESOURCE": every reserved device, with the description's
  // device information, through channel 19 with that operation. False at the first refusal.
  bool WriteReserved(int32_t operation);
  int RegisterWithCache(bool registering);
  void DropTarget();
  int ReleaseReservations(int* error);
  int HandleNotification(CLWInterOb* link, int* error);
  int StoreDeviceInfo();
  int CopyDeviceInfo(intptr_t parameter);
  // The loop's wait follows the idle interval while a device is open: each time-out is a tick
  // that starts the next burst.
  void UpdateTickInterval();
};

// The procedure of window class 3 ("LWDSHCAMWD"): message 1042 carries a device event of the
// camera of the agent that made the window.
lwos::LRESULT DSHCameraWndProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                               lwos::LPARAM lParam);

// Gives the factory the camera agent's constructor and window class 3 its procedure. 1, or the
// factory's refusal.
int RegisterDSHCameraAgent(int* error);

}  // namespace LWRunTimeEnvironement
