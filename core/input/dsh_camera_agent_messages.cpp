// The camera agent's messages: the capture bursts of its cycles, the own image prepared from the
// device's format, the state published to the target, the control commands of the target's
// channel 39 and the device events of its hidden window.
#include <unistd.h>
#include <algorithm>
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/agents/resource_access.h"
#include "core/agents/runtime_services.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/input/dsh_camera_agent.h"
#include "platform/capture/dsh_filters.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

namespace cap = lwos::capture;

constexpr int kErrCaptureStart = 73;
constexpr int kErrCommand = 79;
constexpr LWDataSetChannel kChannelMediaCtrlRecord = 37;
constexpr LWDataSetChannel kChannelMediaCommand = 39;
constexpr int32_t kGraphEventUserAbort = 2;
constexpr int32_t kCameraStopped = 1;
constexpr int32_t kCameraRunning = 2;

// Commands of channel 39.
enum : int32_t {
  kCmdCardCacheDump = 5,
  kCmdFilterPages = 8,
  kCmdSelectMode = 9,
  kCmdFormatPages = 10,
  kCmdCrossbarPages = 12,
  kCmdUpstreamCrossbarPages = 13,
  kCmdTunerPages = 16,
  kCmdApplyCardSet = 18,
  kCmdNothing = 19,
  kCmdStoreCardSet = 20,
  kCmdParamSetName = 21,
};

int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

// The bytes of an image with that many planes must fit in the machine's memory.
bool FitsInMemory(const lw::SLWImageDesc& desc, int64_t planes) {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return true;
  const double available = static_cast<double>(pages) * static_cast<double>(pageSize);
  return static_cast<double>(desc.BytPerBm) * static_cast<double>(std::max<int64_t>(planes, 1)) <
         available / 2;
}

}  // namespace

// --- capture bursts ------------------------------------------------------------------------------

int CLWIA_DSHCamera::PrepareTargetImage() {
  SLWLinkHold hold = HoldForWrite(ownLink);
  if (!hold) return 0;
  ownLink->DiscardNotify();
  lw::SLWCaptureRequest request;
  int32_t wantedTarget = targetId;
  ownLink->Read(kChannelCaptureRequest, &request);
  ownLink->Read(kChannelCameraWordA, &viewerId);
  ownLink->Read(kChannelCameraWordB, &wantedTarget);
  const int64_t planes = request.iWords[0];
  if (planes < 0 || planes > kMaxCapturePlanes) return 0;
  const int32_t wantCache = cacheSet != nullptr && request.bCapture != 0 ? 1 : 0;
  if (wantCache != publishToCache) {
    if (RegisterWithCache(wantCache != 0) != 1) return 0;
    publishToCache = wantCache;
  }
  cap::VideoInfoHeader header{};
  if (camera.CopyVideoHeader(&header) != 1) return 0;
  const int32_t conversion = initParam.bPackedToRGBA == 2 || camera.DeviceClass() == 2 ? 2 : 1;
  lw::BitmapInfoHeader bitmap;
  std::memcpy(&bitmap, &header.bmiHeader, sizeof bitmap);
  lw::SLWImageDesc desc;
  if (lw::ImageDescFromBitmapInfo(&bitmap, &desc, static_cast<int32_t>(planes),
                                  header.AvgTimePerFrame, conversion) != 1 ||
      !FitsInMemory(desc, planes)) {
    return 0;
  }
  if (desc.tOrientate == 1) desc.tOrientate = 0;
  if (ownLink->Write(kChannelImageDescriptor, &desc) != 1) return 0;
  hold.Unlock();
  if (viewerId >= 0) {
    SubscribeViewer(true);
  } else {
    UnsubscribeViewer();
  }
  RelinkTarget(wantedTarget);
  return 1;
}

int CLWIA_DSHCamera::StartCaptureCycle(int* error) {
  // A capture that took its frames posts its end from the device's thread without waiting for
  // the queue: posted while the queue was busy, the end is lost, and the camera would go on
  // running without taking anything, so that no cycle started a capture again. The cycle ends
  // such a capture as its message would have.
  if (camera.State() == kCameraRunning && camera.capturing.load() == 0) StopCapture();
  if (camera.State() != kCameraStopped) return 1;
  if (PrepareTargetImage() != 1) return Fail(error, kErrCaptureStart, -1);
  if (camera.StartCapture(OwnDataSet(), FrameTarget(), lockTimeout, notifyMode) != 1) {
    return Fail(error, kErrCaptureStart, -1);
  }
  if (targetLink != nullptr) {
    camera.FillMediaCtrl(&mediaCtrl);
    if (PublishedSequence() < 0) mediaCtrl.header.itemId = ++sequence;
    PublishMediaCtrl();
  }
  return 1;
}

int CLWIA_DSHCamera::StopCapture() {
  camera.Stop();
  if (targetLink != nullptr) {
    camera.FillStats(&mediaCtrl);
    PublishMediaCtrl();
  }
  UnsubscribeViewer();
  return 1;
}

void CLWIA_DSHCamera::PublishMediaCtrl() {
  if (publishPending != 0 || targetLink == nullptr) return;
  // Never waits for a reader of the target: a busy target gets the record through message 65.
  SLWLinkHold hold;
  const bool busy = targetLink->IsLocked();
  if (!busy && hold.Lock(targetLink, kModeReadWrite, 0) == 1) {
    targetLink->Write(kChannelMediaCtrlRecord, &mediaCtrl);
    // A command written while the link was trying its lock found it busy and was not heard of.
    lw::SLWCameraCtrlParam written;
    const bool missed = commandMayBeMissed != 0 &&
                        targetLink->Read(kChannelMediaCommand, &written) == 1 &&
                        std::memcmp(&written, &command, sizeof written) != 0;
    commandMayBeMissed = 0;
    hold.Unlock();
    if (missed) {
      command = written;
      int error = 0;
      ExecuteCommand(&error);
    }
    return;
  }
  if (!busy) commandMayBeMissed = 1;
  publishPending = 1;
  CLWAgent::PostMessage(this, AM_PUBLISH_RETRY, 0, nullptr, timeout);
}

// --- control commands ------------------------------------------------------------------------

int CLWIA_DSHCamera::ExecuteCommand(int* error) {
  if (sequence != PublishedSequence() || sequence != command.targetId) {
    // A command for a state the agent no longer has.
    return Fail(error, kErrCommand, 1);
  }
  lwos::HWND parentWindow = reinterpret_cast<lwos::HWND>(static_cast<intptr_t>(command.argument));
  if (!lwos::IsWindow(parentWindow)) {
    parentWindow = nullptr;
    if (core != nullptr) FrontendOf(core).GetFrontendWindow(&parentWindow, nullptr, timeout);
  }
  const bool running = camera.State() == 2;
  const auto restart = [&](int* err) {
    if (running &&
        (PrepareTargetImage() != 1 ||
         camera.StartCapture(OwnDataSet(), FrameTarget(), lockTimeout, notifyMode) != 1)) {
      return Fail(err, kErrCaptureStart, -1);
    }
    return 1;
  };
  const auto republish = [&] {
    camera.FillMediaCtrl(&mediaCtrl);
    mediaCtrl.header.itemId = sequence;
    PublishMediaCtrl();
  };
  switch (command.code) {
    case kCmdFilterPages:
      camera.ShowFilterPages(parentWindow);
      break;
    case kCmdSelectMode: {
      if (command.formatIndex == camera.Mode()) break;
      if (running) camera.Stop();
      int modeError = 0;
      if (camera.SetMode(command.formatIndex, &modeError) != 1) return Fail(error, modeError, -1);
      if (restart(error) != 1) return -1;
      republish();
      break;
    }
    case kCmdFormatPages:
      if (running) camera.Stop();
      if (camera.ShowFormatPages(parentWindow) == 1 && restart(error) != 1) return -1;
      republish();
      break;
    case kCmdCrossbarPages:
      camera.ShowCrossbarPages(parentWindow);
      break;
    case kCmdUpstreamCrossbarPages:
      camera.ShowUpstreamCrossbarPages(parentWindow);
      break;
    case kCmdTunerPages:
      camera.ShowTunerPages(parentWindow);
      break;
    case kCmdNothing:
      break;
    case kCmdParamSetName: {
      char name[sizeof command.setName + 1] = {};
      std::memcpy(name, command.setName, sizeof command.setName);
      if (camera.SetParamSetName(name) == 1) {
        camera.FillStats(&mediaCtrl);
        PublishMediaCtrl();
      }
      break;
    }
    case kCmdCardCacheDump:
    case kCmdApplyCardSet:
    case kCmdStoreCardSet:
      // Capture-card commands: this agent serves no card.
      break;
    default:
      return Fail(error, kErrCommand, 0);
  }
  return Fail(error, 0, 1);
}

// --- device events -----------------------------------------------------------------------------

void CLWIA_DSHCamera::HandleGraphEvent(int32_t code, intptr_t parameter) {
  if (code == kGraphEventUserAbort || code == kGraphEventErrorAbort) {
    reapplyPending = camera.State() == 2 ? 1 : 0;
    camera.Stop();
    CLWAgent::AnnounceEnd(this, kCameraAbortExit, false);
    return;
  }
  if (code != kGraphEventDeviceLost || parameter != 1) return;
  // The device is back: a new graph on it, capturing again when it was.
  int error = 0;
  if (OpenCamera(&error) != 1) return;
  if (links.FindOwnDataSetByName(name) != nullptr && reapplyPending != 0) {
    camera.StartCapture(OwnDataSet(), FrameTarget(), lockTimeout, notifyMode);
    reapplyPending = 0;
  }
}

lwos::LRESULT DSHCameraWndProc(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                               lwos::LPARAM lParam) {
  if (message == lwos::WM_CREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    lwos::SetWindowLongPtr(
        window, lwos::GWLP_USERDATA,
        reinterpret_cast<lwos::LONG_PTR>(create != nullptr ? create->lpCreateParams : nullptr));
    return 0;
  }
  if (message == kGraphNotifyMessage) {
    auto* agent =
        reinterpret_cast<CLWIA_DSHCamera*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    if (agent != nullptr) {
      agent->HandleGraphEvent(static_cast<int32_t>(wParam), static_cast<intptr_t>(lParam));
    }
    return 0;
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

// --- messages ------------------------------------------------------------------------------------

int CLWIA_DSHCamera::HandleNotification(CLWInterOb* link, int* error) {
  // The notification's access is given back before a command runs.
  SLWLinkHold access;
  access.Adopt(link);
  if (link == resourceLink) {
    link->Read(kChannelCaptureResources, &resources);
    return 1;
  }
  if (link != targetLink) return 1;
  lw::SLWCameraCtrlParam read;
  const bool got = link->Read(kChannelMediaCommand, &read) == 1;
  access.Unlock();
  if (!got) return 1;
  command = read;
  return ExecuteCommand(error) == -1 ? -1 : 1;
}

int CLWIA_DSHCamera::StoreDeviceInfo() {
  if (camera.State() != 0) camera.ReadDeviceInfo(&device.info);
  SLWDataSetHold hold;
  if (resourceSet == nullptr || hold.Lock(resourceSet, true, this, timeout) != 1) return -1;
  const bool all = WriteReserved(kResourceUpdateDevice);
  resourceSet->ReadLocked(this, kChannelCaptureResources, &resources);
  hold.Unlock(true);
  return all ? 1 : -1;
}

int CLWIA_DSHCamera::CopyDeviceInfo(intptr_t parameter) {
  auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
  if (completion == nullptr || completion->payload == nullptr) return 0;
  lw::SLWCaptureDeviceInfo info;
  camera.ReadDeviceInfo(&info);
  *static_cast<lw::SLWCaptureDeviceInfo*>(completion->payload) = info;
  return 1;
}

int CLWIA_DSHCamera::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                   intptr_t parameter) {
  int handled = 1;
  if (newCycle != 0) {
    handled = StartCaptureCycle(error);
  } else {
    switch (code) {
      case AM_CAPTURE_DONE:
        // Posted once the capture stopped taking frames: while a capture takes them, the end
        // is that of one a cycle already ended, and stopping would cut the new one short.
        if (camera.capturing.load() != 0) break;
        handled = StopCapture();
        break;
      case AM_CAPTURE_STOP:
        handled = StopCapture();
        break;
      case AM_STORE_DEVICE_INFO:
        handled = StoreDeviceInfo();
        break;
      case AM_COPY_DEVICE_INFO:
        handled = CopyDeviceInfo(parameter);
        break;
      case AM_DATASET_CHANGED: {
        auto* link = reinterpret_cast<CLWInterOb*>(parameter);
        if (link != nullptr && link->IsLocked() && !link->IsTrigger()) {
          handled = HandleNotification(link, error);
        }
        break;
      }
      case AM_PUBLISH_RETRY:
        if (publishPending != 0) {
          publishPending = 0;
          PublishMediaCtrl();
        }
        break;
      case AM_CAPTURE_STATS:
        if (targetLink != nullptr && PublishedSequence() >= 0) {
          camera.FillStats(&mediaCtrl);
          PublishMediaCtrl();
        }
        break;
      default:
        break;
    }
  }
  UpdateTickInterval();
  if (result != nullptr) *result = handled;
  return 1;
}

}  // namespace LWRunTimeEnvironement
