#include "core/input/dsh_camera.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/formats/capture_mode_format.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/undistort_maps.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/runtime/frame/frame_clock.h"
#include "platform/capture/dsh_properties.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

namespace cap = lwos::capture;

constexpr lwos::HRESULT kFail = static_cast<lwos::HRESULT>(0x80004005);
constexpr size_t kStoredFormatBytes = sizeof(lw::SLWCaptureMode::formatBlock);

int Fail(int* err, int value, int result) {
  if (err != nullptr) *err = value;
  return result;
}

template <size_t N>
void CopyName(char (&to)[N], const char* from) {
  std::memset(to, 0, N);
  if (from != nullptr) std::memcpy(to, from, ::strnlen(from, N - 1));
}

int32_t FramesPerSecond(int64_t frameTime) {
  return frameTime > 0 ? static_cast<int32_t>(10000000 / frameTime) : 0;
}

}  // namespace

CLWHWS_DSH_Camera::CLWHWS_DSH_Camera() {
  sourceDesc.tDesired = -1;
  targetDesc.tDesired = -1;
}

CLWHWS_DSH_Camera::~CLWHWS_DSH_Camera() {
  Teardown();
}

int32_t CLWHWS_DSH_Camera::NormalisedMode(int32_t index) const {
  const int32_t count = modes.count;
  if (index >= 0) return count == 0 ? 0 : std::min(index, count - 1);
  switch (index) {
    case kModeFastest: {
      int32_t best = 0;
      for (int32_t i = 1; i < count; ++i) {
        if (GetFormatFrameRate(&modes.data[i]) > GetFormatFrameRate(&modes.data[best])) best = i;
      }
      return best;
    }
    case kModePreferredFormat:
      if (prefFormat < 47) {
        for (int32_t i = 0; i < count; ++i) {
          if (modes.data[i].tImage == prefFormat) return i;
        }
      }
      return 0;
    case kModeCustom:
      return kModeCustom;
    default:  // -1, -5 and anything else unset
      return 0;
  }
}

int CLWHWS_DSH_Camera::ApplyFormat(int32_t index, int* err) {
  const int32_t conversion = options.bPackedToRGBA == 2 || deviceClass == 2 ? 2 : 1;
  cap::MediaMode chosen;
  if (index < 0 || index >= modes.count) {
    if (!captureDevice_->CurrentFormat(&chosen)) return Fail(err, 48, 0);
  } else {
    const lw::SLWCaptureMode& record = modes.data[index];
    if (record.mediaType.cbFormat <= kStoredFormatBytes) {
      lw::MediaTypeFromMode(record, &chosen);
    } else if (!captureDevice_->StreamCaps(record.iDevMode, &chosen)) {
      return Fail(err, 48, 0);
    }
    if (captureDevice_->SetFormat(chosen.type) != cap::kCaptureOk) return Fail(err, 48, 0);
  }
  const cap::VideoInfoHeader* header = chosen.Header();
  if (header == nullptr) return Fail(err, 48, 0);
  mediaType = chosen;
  const bool compressedOr16 =
      header->bmiHeader.biCompression != 0 || header->bmiHeader.biBitCount == 16;
  lw::BitmapInfoHeader bitmap;
  std::memcpy(&bitmap, &header->bmiHeader, sizeof bitmap);
  lwos::AM_MEDIA_TYPE grabberType = chosen.type;
  if (compressedOr16) {
    // Converted in the connection to the platform's uncompressed RGB.
    grabberType.subtype = conversion == 2 ? lwos::MEDIASUBTYPE_RGB32 : lwos::MEDIASUBTYPE_RGB24;
    bitmap.biBitCount = conversion == 2 ? 32 : 24;
    bitmap.biCompression = 0;
    bitmap.biHeight = std::abs(bitmap.biHeight);
  }
  if (lw::ImageDescFromBitmapInfo(&bitmap, &sourceDesc, -1, header->AvgTimePerFrame, conversion) !=
      1) {
    return Fail(err, 48, 0);
  }
  if (deviceClass == 3) {
    sourceDesc.tOrientate = options.bFlipImage != 0 ? 1 : 0;
  } else {
    sourceDesc.tOrientate = options.bFlipImage != 0 ? 0 : 1;
  }
  notifyPeriod = FramesPerSecond(header->AvgTimePerFrame) + 1;
  if (!grabberFilter_->grabber->SetMediaType(grabberType)) return Fail(err, 48, 0);
  return 1;
}

int CLWHWS_DSH_Camera::ChooseAndApplyFormat(int* err) {
  if (mode == kModeCustom) {
    cap::MediaMode custom;
    lw::MediaTypeFromMode(customInfo.mode, &custom);
    if (captureDevice_->SetFormat(custom.type) == cap::kCaptureOk) {
      // The stored format is set as it is: the device's current one.
      return ApplyFormat(-1, err);
    }
    mode = kModePreferredFormat;
  }
  return ApplyFormat(NormalisedMode(mode), err);
}

int CLWHWS_DSH_Camera::Connect(int* err) {
  CLWGraphFilter* into = grabberFilter_;
  if (deviceClass == 2) {
    if (ConnectFilters(graph, &captureNode_, smartTee_, err) != 1 ||
        ConnectFilters(graph, smartTee_, decompressor_, err) != 1) {
      return -1;
    }
    if (ConnectFilters(graph, decompressor_, grabberFilter_, err) != 1) return -1;
    into = nullptr;
  }
  if (into != nullptr && ConnectFilters(graph, &captureNode_, grabberFilter_, err) != 1) return -1;
  return ConnectFilters(graph, grabberFilter_, nullRenderer_, err) == 1 ? 1 : -1;
}

int CLWHWS_DSH_Camera::Disconnect() {
  DisconnectAllPins(&captureNode_);
  DisconnectAllPins(grabberFilter_);
  DisconnectAllPins(nullRenderer_);
  if (deviceClass == 2) {
    DisconnectAllPins(smartTee_);
    DisconnectAllPins(decompressor_);
  }
  return 1;
}

int CLWHWS_DSH_Camera::BuildGraph(const lw::SLWCameraDeviceDesc* desc, int* err,
                                  SLWDSHGraph* graphRecord,
                                  const lw::SLWExtDSHInputDevInitParam* opts, CLWAgent* owner) {
  if (state != 0) return Fail(err, 9, 0);
  if (graphRecord == nullptr || graphRecord->state != 1 || desc == nullptr ||
      (desc->index < 0 && (desc->path[0] == 0 || desc->kind == 2))) {
    return Fail(err, 13, -1);
  }
  agent = owner;
  graph = graphRecord;
  if (opts != nullptr) options = *opts;
  options.fImgLatency = std::max(options.fImgLatency, 0.01f);
  // The device: by its path, else by its position among the video inputs.
  path_.clear();
  if (desc->path[0] != 0 && desc->kind != 2) {
    path_ = desc->path;
  } else if (FindVideoInputDevice(desc->index, &path_) != 1) {
    return Fail(err, 39, -1);
  }
  captureDevice_ = cap::BindCaptureDevice(path_);
  if (!captureDevice_) {
    Teardown();
    return Fail(err, 39, -1);
  }
  if (lw::ReadModes(captureDevice_.get(), &modes) != 1) {
    Teardown();
    return Fail(err, 37, -1);
  }
  deviceClass = desc->deviceClass;
  deviceIndex = desc->index;
  CopyName(name, desc->name);
  mode = desc->info.iMode;
  prefFormat = desc->info.tPrefCaptFormat;
  CopyName(paramSetName, desc->info.extParamSetName);
  storedProps = desc->info.dsh;
  if (storedProps.bFilled == 0) storedProps = lw::SLWDSHParam{};
  customInfo = desc->info;
  applyPending = 1;
  lw::ReadCameraProps(&props, captureDevice_.get());

  const std::string friendly = captureDevice_->Device()->Info().friendlyName;
  if (name[0] == 0) CopyName(name, friendly.c_str());
  captureNode_ = CLWGraphFilter{};
  captureNode_.kind = kFilterCapture;
  captureNode_.capture = captureDevice_.get();
  SLWGraphFilterDef def;
  MakeFilterDef(&def, kFilterCapture, nullptr);
  if (!friendly.empty()) CopyName(def.name, friendly.c_str());
  def.mode = 1;
  def.owner = this;
  CLWGraphFilter* node = &captureNode_;
  def.result = &node;
  int failure = 37;
  bool made = AddExistingFilter(&def, graph) == 1;
  const auto create = [&](int32_t kind, CLWGraphFilter** out) {
    SLWGraphFilterDef filterDef;
    MakeFilterDef(&filterDef, kind, nullptr);
    filterDef.owner = this;
    filterDef.result = out;
    return CreateFilter(&filterDef, graph) == 1;
  };
  if (made && deviceClass == 2) {
    made = create(kFilterSmartTee, &smartTee_) && create(kFilterDecompressor, &decompressor_);
  }
  made = made && create(kFilterGrabber, &grabberFilter_) &&
         create(kFilterNullRenderer, &nullRenderer_);
  if (!made) {
    Teardown();
    return Fail(err, failure, -1);
  }
  if (ChooseAndApplyFormat(&failure) != 1 || (deviceClass != 1 && SetNoClock(graph) != 1) ||
      Connect(&failure) != 1) {
    Teardown();
    return Fail(err, failure == 0 ? 48 : failure, -1);
  }
  grabberFilter_->grabber->SetCallback(
      [this](int64_t time, const uint8_t* data, size_t length) { SampleCB(time, data, length); });
  ListenForDevice();
  firstFrame = 1;
  maxInterval = 1000;
  state = 1;
  ScanPropertyPages();
  return Fail(err, 0, 1);
}

void CLWHWS_DSH_Camera::ListenForDevice() {
  events_ = std::make_shared<EventTarget>();
  RefreshEventTarget();
  const auto post = [](const std::shared_ptr<EventTarget>& target, int32_t code, intptr_t value) {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (target->window != nullptr) {
      lwos::PostMessage(target->window, kGraphNotifyMessage, static_cast<lwos::WPARAM>(code),
                        static_cast<lwos::LPARAM>(value));
    }
  };
  std::shared_ptr<EventTarget> target = events_;
  const std::u16string path = path_;
  listener_ = cap::AddCaptureDeviceListener(
      [target, path, post](const cap::CaptureDeviceInfo& device, bool arrived) {
        if (device.path == path) post(target, kGraphEventDeviceLost, arrived ? 1 : 0);
      });
  captureDevice_->Device()->SetErrorCallback(
      [target, post](int32_t error) { post(target, kGraphEventErrorAbort, error); });
}

void CLWHWS_DSH_Camera::RefreshEventTarget() {
  if (!events_) return;
  std::lock_guard<std::mutex> lock(events_->mutex);
  events_->window = graph != nullptr ? graph->notifyWindow : nullptr;
}

int CLWHWS_DSH_Camera::Teardown() {
  Stop();
  if (listener_ != 0) cap::RemoveCaptureDeviceListener(listener_);
  listener_ = 0;
  if (events_) {
    std::lock_guard<std::mutex> lock(events_->mutex);
    events_->window = nullptr;
  }
  events_.reset();
  if (graph != nullptr && graph->state == 1) {
    RemoveFilters(graph, nullptr, this, nullptr);
  }
  captureDevice_.reset();
  captureNode_ = CLWGraphFilter{};
  grabberFilter_ = nullRenderer_ = smartTee_ = decompressor_ = nullptr;
  modes.Reserve(0, false);
  mediaType = cap::MediaMode{};
  intrinsics.Clear();
  lw::SLWUndistortMaps::Reset(&undistort);
  state = 0;
  deviceClass = 0;
  deviceIndex = -1;
  mode = -1;
  std::memset(name, 0, sizeof name);
  prefFormat = 47;
  applyPending = 0;
  storedProps = lw::SLWDSHParam{};
  props.Clear();
  capabilities = 0;
  frameCount = 0;
  capturing = 0;
  convert = 0;
  toCache = 0;
  lw::SLWImageDesc::Reset(&sourceDesc);
  lw::SLWImageDesc::Reset(&targetDesc);
  std::memset(paramSetName, 0, sizeof paramSetName);
  graph = nullptr;
  agent = nullptr;
  target = nullptr;
  path_.clear();
  return 1;
}

int CLWHWS_DSH_Camera::Run() {
  if (state == 0 || captureDevice_ == nullptr) return 0;
  RefreshEventTarget();
  capturing = 1;
  lastTick = lwos::GetTickCount();
  if (firstFrame != 0) lastDuration = 0;
  if (state != 2) {
    if (captureNode_.capture->Run(grabberFilter_->grabber.get()) != cap::kCaptureOk) return 0;
    state = 2;
  }
  if (applyPending != 0) {
    int32_t pending[3] = {1, 1, 1};
    if (ApplyStoredProps(pending) != 1) ApplyPropOverrides(pending);
    applyPending = 0;
  }
  return 1;
}

int CLWHWS_DSH_Camera::Stop() {
  if (state == 0 || captureDevice_ == nullptr) return 0;
  // Returns once a callback under way has finished.
  captureNode_.capture->Stop();
  if (state == 2) state = 1;
  capturing = 0;
  return 1;
}

int CLWHWS_DSH_Camera::SetMode(int32_t index, int* err) {
  if (state != 1) return Fail(err, 9, 0);
  const int32_t normalised = index == kModeCustom ? kModeCustom : NormalisedMode(index);
  Disconnect();
  mode = normalised;
  int failure = 48;
  if (ChooseAndApplyFormat(&failure) != 1 || (deviceClass != 1 && SetNoClock(graph) != 1) ||
      Connect(&failure) != 1) {
    Teardown();
    return Fail(err, failure == 0 ? 48 : failure, -1);
  }
  maxInterval = 1000;
  firstFrame = 1;
  return Fail(err, 0, 1);
}

int CLWHWS_DSH_Camera::SetParamSetName(const char* setName) {
  if (setName == nullptr || std::strncmp(setName, paramSetName, sizeof paramSetName) == 0) return 0;
  CopyName(paramSetName, setName);
  return 1;
}

int CLWHWS_DSH_Camera::StartCapture(CLWDataSet* sourceSet, CLWDataSet* targetSet, uint32_t timeout,
                                    int32_t notify) {
  if (state != 1 || sourceSet == nullptr || targetSet == nullptr || !sourceSet->IsStarted() ||
      !targetSet->IsStarted()) {
    return 0;
  }
  toCache = targetSet->type == kDataSetTypeContentCache ? 1 : 0;
  cacheFrame.Init();
  cacheFrame.tOp = lw::kCacheWriteImage;
  cacheFrame.idSource = agent != nullptr ? agent->entityId : -1;
  cacheFrame.timeout = timeout;
  {
    SLWDataSetHold hold;
    if (hold.Lock(sourceSet, false, agent, timeout) != 1) return -1;
    if (sourceSet->ReadLocked(agent, kChannelImageDescriptor, &targetDesc) != 1) return -1;
  }
  lockTimeout = timeout;
  frameCount = 0;
  stateTimeout = 15000;
  notifyMode = notify;
  convert = lw::SLWImageDesc::Differs(&sourceDesc, &targetDesc) != 0 ? 1 : 0;
  // Undistortion with the intrinsics of the named set at the source's size.
  lw::SLWUndistortMaps::Reset(&undistort);
  if (!intrinsics.list.IsEmpty()) {
    capabilities |= kCapUndistortion;
    lw::SLWIntrinsicParameter intrinsic{};
    if (intrinsics.GetIntrinsics(paramSetName, sourceDesc.Width, sourceDesc.Height, &intrinsic,
                                 nullptr) != 1 ||
        lw::InitUndistortMaps(&sourceDesc, &undistort, &intrinsic, &sourceDesc) != 1) {
      lw::SLWUndistortMaps::Reset(&undistort);
      std::memset(paramSetName, 0, sizeof paramSetName);
    }
  } else {
    capabilities &= ~kCapUndistortion;
    std::memset(paramSetName, 0, sizeof paramSetName);
  }
  sourceDesc.tDesired = std::max(targetDesc.tDesired, 1);
  target = targetSet;
  return Run() == 1 ? 1 : -1;
}

const uint8_t* CLWHWS_DSH_Camera::Undistorted(const uint8_t* data) {
  if (undistort.bReady == 0 || lw::UndistortImage(&undistort, data) != 1) return data;
  const lw::SLWImageBuffer* corrected = lw::SLWImage::GetPlane(&undistort.imgOutput, 0);
  return corrected != nullptr && corrected->data != nullptr ? corrected->data : data;
}

namespace {

// Older than this a frame's stamp is taken as none: a device that stamps on another clock.
constexpr uint32_t kMaxFrameAgeMs = 60'000;

// How long before fillTick the frame's exposure was, as its stamp tells (the stamps count on the
// tick count's monotonic clock); kFrameAgeUnknown for a stamp that cannot be one.
uint32_t FrameAgeMs(int64_t stamp, uint32_t fillTick) {
  if (stamp <= 0) return kFrameAgeUnknown;
  const auto exposed = static_cast<uint32_t>(static_cast<uint64_t>(stamp) / 10'000u);
  const auto age = static_cast<int32_t>(fillTick - exposed);
  return age >= 0 && static_cast<uint32_t>(age) <= kMaxFrameAgeMs ? static_cast<uint32_t>(age)
                                                                  : kFrameAgeUnknown;
}

}  // namespace

int CLWHWS_DSH_Camera::DeliverToImage(const uint8_t* data, size_t length, int64_t time) {
  if (!target->IsStarted() || agent == nullptr ||
      (target->bOwnerOnlyWrite != 0 && target->pOwner != agent)) {
    return -1;
  }
  SLWDataSetHold hold;
  if (hold.Lock(target, true, agent, lockTimeout) != 1) return -1;
  if (targetDesc.tDesired > 1 &&
      target->WriteLocked(agent, kChannelImagePlaneIndex, nullptr) != 1) {
    // Every plane is used: the burst is complete. Later frames of this burst go nowhere, so that
    // it ends with one message 50, which cannot stop the next burst.
    hold.Unlock(false);
    capturing = 0;
    int error = 0;
    CLWAgent::PostMessage(agent, AM_CAPTURE_DONE, 0, &error, 0);
    return 0;
  }
  lw::SLWImageBuffer* plane = nullptr;
  target->ReadLocked(agent, kChannelImagePlane, &plane);
  bool done = false;
  if (plane != nullptr && targetDesc.BytPerBm > 0 &&
      length >= static_cast<size_t>(targetDesc.BytPerBm)) {
    const uint8_t* bytes = Undistorted(data);
    uint32_t previous = plane->fillTick;
    if (convert != 0) {
      done = lw::ConvertImage(&targetDesc, plane, bytes, &sourceDesc) == 1;
      if (done) lastTick = lw::SLWImageBuffer::Stamp(plane, previous);
    } else {
      done = lw::SLWImageBuffer::Fill(plane, bytes, static_cast<uint32_t>(targetDesc.BytPerBm),
                                      &previous, plane->userWord) == 1;
      if (done) lastTick = plane->fillTick;
    }
    if (done && firstFrame != 0) {
      firstFrame = 0;
      maxInterval = std::max(maxInterval.load(), plane->fillInterval);
    }
    if (auto* camera = dynamic_cast<CLWDS_DSHCamera*>(target); done && camera != nullptr) {
      camera->qFrameAgeMs.store(FrameAgeMs(time, plane->fillTick));
      camera->qFrameIntervalMs.store(static_cast<uint32_t>(sourceDesc.TmPerBm / 10'000u));
    }
  }
  hold.Unlock(done);
  return done ? 1 : -1;
}

int CLWHWS_DSH_Camera::DeliverToCache(const uint8_t* data, size_t length) {
  if (!target->IsStarted() || agent == nullptr) return -1;
  SLWDataSetHold hold;
  if (hold.Lock(target, false, agent, lockTimeout) != 1) return -1;
  bool done = false;
  if (sourceDesc.BytPerBm > 0 && length >= static_cast<size_t>(sourceDesc.BytPerBm)) {
    cacheFrame.tOp = lw::kCacheWriteImage;
    cacheFrame.tTransfer = lw::kTransferCopy;
    cacheFrame.pDesc = &sourceDesc;
    cacheFrame.pImage = const_cast<uint8_t*>(Undistorted(data));
    cacheFrame.tmTick = lastTick;
    cacheFrame.tmDuration = static_cast<uint64_t>(lastDuration);
    done = target->WriteCacheChannel(agent, &cacheFrame) == 1 && cacheFrame.err == 0;
    if (done) {
      if (firstFrame != 0) {
        firstFrame = 0;
        maxInterval = std::max(maxInterval.load(), cacheFrame.tmTick - lastTick);
      }
      lastTick = cacheFrame.tmTick;
    }
  }
  hold.Unlock(done);
  return done ? 1 : -1;
}

lwos::HRESULT CLWHWS_DSH_Camera::SampleCB(int64_t time, const uint8_t* data, size_t length) {
  lw::SLWStopwatch stopwatch;
  stopwatch.Start();
  if (capturing.load() == 0) return lwos::S_OK;
  if (data == nullptr || length < 1 || target == nullptr) return kFail;
  cacheFrame.tmStamp = static_cast<uint64_t>(time);
  const int delivered =
      toCache != 0 ? DeliverToCache(data, length) : DeliverToImage(data, length, time);
  if (delivered == 0) return lwos::S_OK;  // a full image: message 50 is posted
  if (delivered == 1) ++frameCount;
  int error = 0;
  if (targetDesc.tDesired <= 1 && toCache == 0) {
    // A burst into a one-plane image takes one frame.
    capturing = 0;
    CLWAgent::PostMessage(agent, AM_CAPTURE_DONE, 0, &error, 0);
  }
  if (delivered == 1 && notifyMode != 0 && notifyPeriod > 0 && frameCount % notifyPeriod == 0) {
    CLWAgent::PostMessage(agent, AM_CAPTURE_STATS, 0, &error, 0);
  }
  int64_t now = 0;
  stopwatch.Read(&now);
  lastDuration = now - stopwatch.startTime;
  return lwos::S_OK;
}

int CLWHWS_DSH_Camera::ReadDeviceInfo(lw::SLWCaptureDeviceInfo* info) const {
  if (info == nullptr) return 0;
  info->Reset();
  if (state == 0) return 0;
  info->iMode = mode;
  info->tPrefCaptFormat = prefFormat;
  std::memcpy(info->extParamSetName, paramSetName, sizeof info->extParamSetName);
  lw::SLWCaptureMode& record = info->mode;
  record.Clear();
  record.iDevMode = -1;
  if (mode >= 0 && mode < modes.count) {
    record.iDevMode = modes.data[mode].iDevMode;
    record.caps = modes.data[mode].caps;
  } else {
    record.iDevMode = modes.count;
  }
  lw::ModeFromMediaMode(mediaType, record.iDevMode, &record);
  record.bSupported = record.tImage != 47 && record.tAMMediaFormatI != 5 ? 1 : 0;
  lw::ExportProps(&info->dsh, props);
  return 1;
}

int CLWHWS_DSH_Camera::FillStats(lw::SLWImgMediaCtrl* mediaCtrl) const {
  if (mediaCtrl == nullptr || state == 0) return 0;
  lw::SLWImgMediaCtrlHeader& h = mediaCtrl->header;
  h.stateA = state == 2 ? 4 : 1;
  h.stateB = capabilities;
  const int64_t frames = frameCount.load();
  h.values[2] = static_cast<double>(frames);
  h.values[3] = sourceDesc.tDesired >= 1 ? static_cast<double>(frames / sourceDesc.tDesired) : 0.0;
  std::memcpy(h.currentSetName, paramSetName, sizeof h.currentSetName);
  h.flag = 0;
  return 1;
}

int CLWHWS_DSH_Camera::FillMediaCtrl(lw::SLWImgMediaCtrl* mediaCtrl) const {
  if (mediaCtrl == nullptr) return 0;
  mediaCtrl->Clear();
  if (state == 0) return 0;
  lw::DeviceNameArray names;
  try {
    if (mediaCtrl->modes.Assign(modes) != 1 ||
        intrinsics.ListDevices(&names, sourceDesc.Width, sourceDesc.Height, nullptr) != 1) {
      mediaCtrl->Clear();
      return 0;
    }
    for (int32_t i = 0; i < names.count; ++i) {
      lw::SLWSetName* setName = mediaCtrl->setNames.AddNew();
      if (setName == nullptr) {
        mediaCtrl->Clear();
        return 0;
      }
      std::memcpy(setName->name, names.data[i].text, sizeof setName->name);
    }
    lw::SLWImgMediaCtrlHeader& h = mediaCtrl->header;
    if (mode == kModeCustom) {
      // The custom format joins the list as its last mode.
      lw::SLWCaptureDeviceInfo info;
      ReadDeviceInfo(&info);
      lw::SLWCaptureMode* custom = mediaCtrl->modes.AddNew();
      if (custom == nullptr) {
        mediaCtrl->Clear();
        return 0;
      }
      *custom = info.mode;
      h.currentMode = info.mode.iDevMode;
    } else {
      h.currentMode = mode;
    }
    h.kind = 2;
    h.subKind = deviceClass;
    std::memcpy(h.label, name, std::min(sizeof h.label, sizeof name));
    h.width = std::max(sourceDesc.Width, 0);
    h.height = std::max(sourceDesc.Height, 0);
    h.values[0] = sourceDesc.TmPerBm > 0 ? 1e7 / static_cast<double>(sourceDesc.TmPerBm) : 0.0;
    h.values[1] = sourceDesc.tDesired > 0 ? sourceDesc.tDesired : -1;
  } catch (const std::bad_alloc&) {
    mediaCtrl->Clear();
    return 0;
  }
  FillStats(mediaCtrl);
  mediaCtrl->header.flag = 1;
  return 1;
}

int CLWHWS_DSH_Camera::CopyVideoHeader(void* destination) const {
  if (destination == nullptr || mediaType.block.size() < sizeof(cap::VideoInfoHeader)) return 0;
  std::memcpy(destination, mediaType.block.data(), sizeof(cap::VideoInfoHeader));
  return 1;
}

}  // namespace LWRunTimeEnvironement
