#pragma once
// The capture side of the camera agent: builds the capture graph of one device (capture filter,
// sample grabber, null renderer; for the class 2 family a smart tee and decompressor in front of
// the grabber), chooses and sets the capture mode, runs and stops it, re-applies stored
// properties, and, as the grabber's callback on the device's capture thread, puts every frame
// into the current plane of the camera's own image (converted and undistorted as needed) or
// into the content cache. The agent's thread drives everything else; it stops the graph before
// it changes the mode or tears the graph down, and Stop returns only after a callback under way
// has finished.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/agents/agent.h"
#include "core/agents/data_set.h"
#include "core/formats/capture_modes.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_operations.h"
#include "core/input/dsh_graph.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/records/capture_records.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/com.h"

namespace LWRunTimeEnvironement {

// Messages to the agent.
inline constexpr int32_t AM_CAPTURE_DONE = 50;
inline constexpr int32_t AM_CAPTURE_STATS = 72;

// Mode values besides indices.
inline constexpr int32_t kModeFirst = -1;
inline constexpr int32_t kModeFastest = -2;
inline constexpr int32_t kModePreferredFormat = -3;
inline constexpr int32_t kModeCustom = -4;
inline constexpr int32_t kModeUnset = -5;

// Capability bits.
inline constexpr int32_t kCapPagesScanned = 0x40;
inline constexpr int32_t kCapDeviceClass2 = 0x8000;
inline constexpr int32_t kCapUndistortion = 0x20000;

class CLWHWS_DSH_Camera {
 public:
  CLWHWS_DSH_Camera();
  ~CLWHWS_DSH_Camera();
  CLWHWS_DSH_Camera(const CLWHWS_DSH_Camera&) = delete;
  CLWHWS_DSH_Camera& operator=(const CLWHWS_DSH_Camera&) = delete;

  // 1; -1 with the error (13 no device named or the graph record not created, 37 the device's
  // filter or the graph's filters not made, 39 the device not found, 48 a format refused); 0
  // with 9 when a graph is built already.
  int BuildGraph(const lw::SLWCameraDeviceDesc* desc, int* err, SLWDSHGraph* graph,
                 const lw::SLWExtDSHInputDevInitParam* options, CLWAgent* agent);
  int Teardown();
  // 1 running, 0 without graph or when the device refuses.
  int Run();
  // 1 stopped, 0 without graph.
  int Stop();
  // 1, 0 when not possible now (not built and stopped, data sets not started), -1 failure.
  int StartCapture(CLWDataSet* sourceSet, CLWDataSet* target, uint32_t lockTimeout,
                   int32_t notifyMode);
  // 1; 0 with 9 unless built and stopped; -1 with 48 when the device refuses (torn down).
  int SetMode(int32_t index, int* err);
  int SetParamSetName(const char* name);
  // The grabber's callback: S_OK, or E_FAIL for a sample without data or target.
  lwos::HRESULT SampleCB(int64_t time, const uint8_t* data, size_t length);

  // The camera's state into a device information (Part of the state transfer): 1, 0 (reset)
  // without a built graph.
  int ReadDeviceInfo(lw::SLWCaptureDeviceInfo* info) const;
  // The media-control record of the camera: header (kind 2, device class, name, size, frames
  // per second in values[0], plane count in values[1], -1 when none), its modes and the
  // parameter sets with intrinsics at the source's size, then FillStats; 1, 0 (cleared) without
  // a built graph or when an array cannot be filled.
  int FillMediaCtrl(lw::SLWImgMediaCtrl* mediaCtrl) const;
  // State 1 built and stopped or 4 running (stateA), the capability bits (stateB), frames
  // delivered (values[2]) and completed captures (values[3], frames / planes), the parameter set
  // name; the complete flag cleared. 1, 0 without graph (nothing written).
  int FillStats(lw::SLWImgMediaCtrl* mediaCtrl) const;
  // The first 88 bytes of the current format block: 1, 0.
  int CopyVideoHeader(void* destination) const;

  // pending: video processing, camera control, video control. 1 when nothing is left.
  int ApplyStoredProps(int32_t pending[3]);
  int ApplyPropOverrides(int32_t pending[3]);
  // 1 (capabilities 0x40, plus 0x8000 for class 2), 0 without graph. No device offers pages.
  int ScanPropertyPages();
  // Property pages do not exist on this platform: -1, 0 without graph.
  int ShowFilterPages(lwos::HWND parent);
  int ShowFormatPages(lwos::HWND parent);
  int ShowCrossbarPages(lwos::HWND parent);
  int ShowUpstreamCrossbarPages(lwos::HWND parent);
  int ShowTunerPages(lwos::HWND parent);

  int32_t Capabilities() const { return capabilities; }
  int32_t Mode() const { return state == 0 ? -1 : mode; }
  int32_t DeviceClass() const { return state == 0 ? 4 : deviceClass; }
  int32_t PropsFilled() const { return props.filled; }
  int64_t FrameCount() const { return frameCount.load(); }
  int32_t State() const { return state; }

  // Fields, as the agent reads them.
  // 0 no graph, 1 built and stopped, 2 running. Other agents read it (through the camera agent's
  // idle interval) while the agent's thread starts and stops the graph.
  std::atomic<int32_t> state{0};
  uint32_t lockTimeout = 0;
  uint32_t stateTimeout = 15000;
  int32_t deviceClass = 0;
  int32_t deviceIndex = -1;
  int32_t mode = -1;
  char name[128] = {};
  int32_t prefFormat = 47;
  int32_t applyPending = 0;
  lw::SLWDSHParam storedProps{};
  lw::SLWCaptureDeviceInfo customInfo;  // the stored custom format of mode -4
  lw::SLWExtDSHInputDevInitParam options;
  lw::SLWArray<lw::SLWCaptureMode> modes;
  lw::SLWCameraProps props;
  lwos::capture::MediaMode mediaType;
  int32_t capabilities = 0;
  std::atomic<int64_t> frameCount{0};
  int64_t notifyPeriod = 31;
  int32_t firstFrame = 1;
  int32_t notifyMode = 0;
  std::atomic<int32_t> capturing{0};
  uint32_t lastTick = 0;
  // Written on the capture thread, read by the agent for its idle interval.
  std::atomic<uint32_t> maxInterval{1000};
  int64_t lastDuration = 0;
  int32_t convert = 0;
  lw::SLWImageDesc sourceDesc;
  lw::SLWImageDesc targetDesc;
  int32_t toCache = 0;
  lw::SLWContentCacheRequest cacheFrame;
  char paramSetName[72] = {};
  lw::SLWInputDeviceParamList intrinsics;
  lw::SLWUndistortMaps undistort;
  SLWDSHGraph* graph = nullptr;
  CLWAgent* agent = nullptr;
  CLWDataSet* target = nullptr;

 private:
  int ChooseAndApplyFormat(int* err);
  int ApplyFormat(int32_t index, int* err);
  int Connect(int* err);
  int Disconnect();
  int32_t NormalisedMode(int32_t index) const;
  void Deliver(const uint8_t* data, size_t length);
  // time: the device's stamp of the frame's exposure (monotonic clock, 100 ns units).
  int DeliverToImage(const uint8_t* data, size_t length, int64_t time);
  int DeliverToCache(const uint8_t* data, size_t length);
  const uint8_t* Undistorted(const uint8_t* data);
  void ListenForDevice();

  lw::CaptureFilterPtr captureDevice_;
  CLWGraphFilter captureNode_;
  CLWGraphFilter* grabberFilter_ = nullptr;
  CLWGraphFilter* nullRenderer_ = nullptr;
  CLWGraphFilter* smartTee_ = nullptr;
  CLWGraphFilter* decompressor_ = nullptr;
  std::u16string path_;
  int32_t listener_ = 0;
  // Where device events go, shared with the device's listener and error callback, which run on
  // other threads: they only ever see this window (a stale handle is refused by the layer),
  // never the graph record.
  struct EventTarget {
    std::mutex mutex;
    lwos::HWND window = nullptr;
  };
  std::shared_ptr<EventTarget> events_;
  void RefreshEventTarget();
};

}  // namespace LWRunTimeEnvironement
