/*
 * Serves a virtual rig's camera through the capture interface, from listing and opening to
 * controls and streaming. The back-end and the devices it opens hold one shared record, whose rig
 * pointer doubles as the sign of life: once it is null, calls that need the rig answer device
 * lost. Frames are rendered on a thread that Start makes and StopStreaming ends, which keeps a
 * copy of the newest one and then hands it to the callback. Where two locks nest, the order is
 * stopMutex, then the thread mutex, then a device's state or the shared record.
 */
#include "platform/rig/rig_camera.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/utf_text.h"

namespace lwos::rig {
namespace {

using capture::CaptureDeviceInfo;
using capture::CaptureFormat;
using capture::CaptureFrame;
using capture::ControlInfo;
using capture::kCaptureBadArgument;
using capture::kCaptureBusy;
using capture::kCaptureDeviceLost;
using capture::kCaptureOk;

// The capture devices' interface class, as Windows spells it in device paths.
constexpr char kCaptureClassGuid[] = "{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

// The steady clock's time in units of 100 ns, cut rather than rounded: 1,599 ns becomes 15.
int64_t In100ns(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count() / 100;
}

}  // namespace

// The text is fixed, because Open compares a caller's path with it and DeviceInfo reports it; its
// vendor and product numbers repeat those DeviceInfo fills in.
std::u16string RigCameraPath() {
  return Utf8ToUtf16(std::string("@device:pnp:\\\\?\\usb#vid_1d6b&pid_0102#lwrig0#") +
                     kCaptureClassGuid + "\\global");
}

// Owned jointly by the back-end and its open devices, so a device that outlives the back-end still
// finds the record and reads a null rig from it.
struct RigCameraBackend::Shared {
  std::mutex mutex;
  std::shared_ptr<VirtualRig> rig;  // null once the camera was removed
  // Open devices' stop calls; stopMutex keeps a device from going while RemoveCamera stops it.
  std::mutex stopMutex;
  // One entry for each open device, keyed by its address so that its destructor can take it out
  // again.
  std::vector<std::pair<void*, std::function<void()>>> stoppers;
  // Controls without an effect on the frames keep their values here.
  std::vector<std::pair<uint32_t, int32_t>> kept;
};

namespace {

// Each row gives the range, the step and the default. Exposure counts in tenths of a millisecond
// and gain in hundredths, so a model with 12.5 ms and gain 2.0 starts at 125 and 200. Automatic
// exposure has a range of one value, manual.
std::vector<ControlInfo> RigControls(const CameraModel& c) {
  using namespace capture;
  return {
      {kCtrlExposureAuto, "Auto Exposure", kExposureManual, kExposureManual, 1, kExposureManual},
      {kCtrlExposureAbsolute, "Exposure Time, Absolute", 1, 10000, 1,
       static_cast<int32_t>(std::lround(c.exposureMs * 10))},
      {kCtrlGain, "Gain", 100, 1600, 1, static_cast<int32_t>(std::lround(c.gain * 100))},
      {kCtrlBrightness, "Brightness", 0, 255, 1, 128},
      {kCtrlContrast, "Contrast", 0, 255, 1, 128},
      {kCtrlAutoWhiteBalance, "White Balance, Automatic", 0, 1, 1, 0},
      {kCtrlWhiteBalanceTemperature, "White Balance Temperature", 2800, 6500, 10, 6500},
      {kCtrlFocusAuto, "Focus, Automatic Continuous", 0, 1, 1, 0},
      {kCtrlFocusAbsolute, "Focus, Absolute", 0, 255, 1, 0},
  };
}

// An open camera. Its model and controls are copies made on opening, so Info, Formats and Controls
// still answer after the rig has gone.
class RigCameraDevice final : public capture::CaptureDevice {
 public:
  // The rig must still be set here, since the model is read from it. Registering the stop call
  // under stopMutex keeps it from slipping in while RemoveCamera is stopping devices.
  explicit RigCameraDevice(std::shared_ptr<RigCameraBackend::Shared> shared)
      : shared_(std::move(shared)) {
    std::lock_guard<std::mutex> stop(shared_->stopMutex);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    model_ = shared_->rig->model().camera;
    controls_ = RigControls(model_);
    shared_->stoppers.emplace_back(this, [this] { StopStreaming(); });
  }
  ~RigCameraDevice() override {
    {
      // Waits for a RemoveCamera in progress, which may be calling this device's stop; once the
      // entry is out, no later removal can reach the dying object.
      std::lock_guard<std::mutex> stop(shared_->stopMutex);
      std::lock_guard<std::mutex> lock(shared_->mutex);
      std::erase_if(shared_->stoppers, [this](const auto& s) { return s.first == this; });
    }
    StopStreaming();
  }

  CaptureDeviceInfo Info() const override { return DeviceInfo(model_); }
  // Static, so that the back-end can list the camera without opening it.
  static CaptureDeviceInfo DeviceInfo(const CameraModel& model) {
    CaptureDeviceInfo d;
    d.path = RigCameraPath();
    d.friendlyName = model.name;
    d.busInfo = "virtual";
    d.vendorId = 0x1d6b;
    d.productId = 0x0102;
    d.serial = "lwrig0";
    d.backend = kRigCameraBackend;
    return d;
  }
  std::vector<CaptureFormat> Formats() const override { return {Format()}; }
  CaptureFormat Format() const override {
    return {capture::kFormatBgr24, static_cast<uint32_t>(model_.intrinsics.width),
            static_cast<uint32_t>(model_.intrinsics.height), 1, model_.fps};
  }
  // With a single format there is nothing to store: the call only tells whether the request equals
  // it, and it is refused as busy while frames run.
  int32_t SetFormat(const CaptureFormat& format) override {
    if (Lost()) return kCaptureDeviceLost;
    if (Streaming()) return kCaptureBusy;
    return format == Format() ? kCaptureOk : kCaptureBadArgument;
  }

  int32_t Start(capture::FrameCallback callback) override {
    std::shared_ptr<VirtualRig> rig = Rig();
    if (rig == nullptr) return kCaptureDeviceLost;
    std::lock_guard<std::mutex> lock(threadMutex_);
    // The thread stays joinable until StopStreaming joins or detaches it, so this refuses a second
    // stream.
    if (thread_.joinable()) return kCaptureBusy;
    rig->RestartFrames();
    {
      // Cleared before the thread exists: a stopping_ left true by an earlier Stop would end the
      // new loop at its first wait.
      std::lock_guard<std::mutex> state(stateMutex_);
      stopping_ = false;
      last_.clear();
      lastInfo_ = {};
    }
    // The thread holds its own reference to the rig, which therefore lasts until the loop ends
    // even when RemoveCamera drops the shared one.
    thread_ = std::thread([this, rig, callback = std::move(callback)] { Run(rig, callback); });
    return kCaptureOk;
  }
  int32_t Stop() override {
    StopStreaming();
    return Lost() ? kCaptureDeviceLost : kCaptureOk;
  }
  bool Streaming() const override {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return running_;
  }
  // Before the first frame of a stream the answer is bad argument; when not streaming it is device
  // lost, as with a removed camera.
  int32_t CopyLastFrame(std::vector<uint8_t>* pixels, CaptureFrame* info) const override {
    if (Lost()) return kCaptureDeviceLost;
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!running_) return kCaptureDeviceLost;
    if (last_.empty()) return kCaptureBadArgument;
    *pixels = last_;
    *info = lastInfo_;
    // Points into the caller's own copy, so it holds only until that vector changes.
    info->data = pixels->data();
    return kCaptureOk;
  }

  std::vector<ControlInfo> Controls() const override { return controls_; }
  int32_t GetControl(uint32_t id, int32_t* value) const override {
    std::shared_ptr<VirtualRig> rig = Rig();
    if (rig == nullptr) return kCaptureDeviceLost;
    const ControlInfo* c = Find(id);
    if (c == nullptr) return kCaptureBadArgument;
    // Exposure and gain are read back from the rig itself, so a change made there by other means
    // shows here too.
    const CameraSettings s = rig->Settings();
    if (id == capture::kCtrlExposureAbsolute) {
      *value = static_cast<int32_t>(std::lround(s.exposureMs * 10));
    } else if (id == capture::kCtrlGain) {
      *value = static_cast<int32_t>(std::lround(s.gain * 100));
    } else {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      *value = c->defaultValue;
      for (const auto& [kept, v] : shared_->kept) {
        if (kept == id) *value = v;
      }
    }
    return kCaptureOk;
  }
  int32_t SetControl(uint32_t id, int32_t value) override {
    std::shared_ptr<VirtualRig> rig = Rig();
    if (rig == nullptr) return kCaptureDeviceLost;
    const ControlInfo* c = Find(id);
    if (c == nullptr) return kCaptureBadArgument;
    const int32_t v = capture::ClampControl(*c, value);
    // Starts from the current settings so that changing one value leaves the others as they are. A
    // gain request of 5 is first raised to 100 and reaches the rig as 1.0.
    CameraSettings s = rig->Settings();
    if (id == capture::kCtrlExposureAbsolute) {
      s.exposureMs = v / 10.0;
      rig->SetSettings(s);
    } else if (id == capture::kCtrlGain) {
      s.gain = v / 100.0;
      rig->SetSettings(s);
    } else {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      // The old entry goes first, which keeps at most one value for each control.
      std::erase_if(shared_->kept, [id](const auto& k) { return k.first == id; });
      shared_->kept.emplace_back(id, v);
    }
    return kCaptureOk;
  }

 private:
  // Hands out a reference rather than a bare pointer, so the rig cannot vanish under a caller
  // after the lock is released.
  std::shared_ptr<VirtualRig> Rig() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->rig;
  }
  bool Lost() const { return Rig() == nullptr; }
  const ControlInfo* Find(uint32_t id) const {
    for (const ControlInfo& c : controls_) {
      if (c.id == id) return &c;
    }
    return nullptr;
  }

  void Run(std::shared_ptr<VirtualRig> rig, capture::FrameCallback callback) {
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      running_ = true;
    }
    // At 30 frames a second this is 33,333,333 ns; the rate must not be zero.
    const auto interval = std::chrono::nanoseconds(1'000'000'000LL / model_.fps);
    auto next = std::chrono::steady_clock::now();
    cv::Mat frame;
    for (uint64_t sequence = 0;; ++sequence) {
      {
        std::unique_lock<std::mutex> lock(stateMutex_);
        // True only when a stop was asked for; a timeout gives false and goes on to take a frame.
        // As next begins at the present time, the first frame is not delayed.
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) break;
      }
      // A frame that took longer than its interval delays the next; none are made up for.
      next = std::max(next + interval, std::chrono::steady_clock::now());
      std::chrono::steady_clock::time_point exposedAt;
      rig->TakeFrame(&frame, &exposedAt);
      CaptureFrame info;
      info.format = Format();
      info.stride = static_cast<uint32_t>(frame.step[0]);
      info.size = frame.total() * frame.elemSize();
      info.sequence = sequence;
      // Stamped with its exposure, as a V4L2 driver stamps a buffer: how old the frame is when it
      // arrives (its latency and the time it took to render) shows in the stamp.
      info.timestamp = In100ns(exposedAt);
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        // A stop that came while the frame was being taken wins: storing it now would refill the
        // last_ that StopStreaming has just cleared.
        if (stopping_) break;
        last_.assign(frame.data, frame.data + info.size);
        lastInfo_ = info;
      }
      // Set after lastInfo_ was kept, so the kept copy does not point into this thread's frame.
      // The callback runs without a lock and may therefore call Stop or CopyLastFrame.
      info.data = frame.data;
      if (callback) callback(info);
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    running_ = false;
  }

  // Does nothing harmful when no thread runs, so Stop, the destructor and RemoveCamera may each
  // call it. The state lock is released before the join, because the loop needs it to see
  // stopping_ and finish.
  void StopStreaming() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    {
      std::lock_guard<std::mutex> state(stateMutex_);
      stopping_ = true;
      running_ = false;
      last_.clear();
    }
    wake_.notify_all();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // stopped from its own callback: the loop ends after it returns
    } else {
      thread_.join();
    }
  }

  std::shared_ptr<RigCameraBackend::Shared> shared_;
  CameraModel model_;
  std::vector<ControlInfo> controls_;
  std::mutex threadMutex_;  // Start and Stop
  std::thread thread_;
  mutable std::mutex stateMutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool running_ = false;
  std::vector<uint8_t> last_;
  CaptureFrame lastInfo_;
};

}  // namespace

RigCameraBackend::RigCameraBackend(std::shared_ptr<VirtualRig> rig) : shared_(new Shared()) {
  shared_->rig = std::move(rig);
}

// Devices still open are stopped here and answer device lost afterwards.
RigCameraBackend::~RigCameraBackend() {
  RemoveCamera();
}

std::vector<CaptureDeviceInfo> RigCameraBackend::Devices() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->rig == nullptr) return {};
  return {RigCameraDevice::DeviceInfo(shared_->rig->model().camera)};
}

std::unique_ptr<capture::CaptureDevice> RigCameraBackend::Open(const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->rig == nullptr || path != RigCameraPath()) return nullptr;
  }
  // Made after the lock is released, because the device's constructor takes the same mutex, which
  // is not recursive.
  return std::make_unique<RigCameraDevice>(shared_);
}

// The rig is dropped before the devices are stopped, so a callback still running already finds the
// camera lost. The stop calls are copied and run without the record's mutex: they wait for capture
// threads, whose callbacks may need that mutex. Holding stopMutex throughout keeps the devices
// alive meanwhile.
void RigCameraBackend::RemoveCamera() {
  std::lock_guard<std::mutex> stop(shared_->stopMutex);
  std::vector<std::function<void()>> stoppers;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->rig.reset();
    for (auto& [device, stopper] : shared_->stoppers) stoppers.push_back(stopper);
  }
  for (const auto& stopper : stoppers) stopper();
}

}  // namespace lwos::rig
