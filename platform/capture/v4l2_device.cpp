/*
 * Drives a V4L2 capture node through a table of system calls. Opening checks the node's
 * capabilities and lists its convertible formats; starting fixes a format, maps and queues the
 * driver's buffers, switches the stream on and starts a thread. That thread polls the node
 * together with a stop event, takes each filled buffer out, keeps a copy of the frame, hands it to
 * the callback and queues the buffer again. Stopping wakes and joins the thread before the buffers
 * are unmapped. The sizes, counts and indexes a driver reports are checked before they are used.
 */
#include "platform/capture/v4l2_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/capture/frame_convert.h"
#include "platform/os/video_devices.h"

namespace lwos::capture {
namespace {

// Bounds on what a driver may claim, so that no answer makes the layer loop or allocate on.
constexpr uint32_t kMaxEnumerations = 64;
// This many buffers are asked for; the driver may grant another number, which is accepted from 1
// to kMaxBufferCount.
constexpr uint32_t kBufferCount = 4;
constexpr uint32_t kMaxBufferCount = 32;
constexpr uint64_t kMaxFrameBytes = 256ull << 20;

// A driver's time stamp in 100 ns units; one beyond what the units hold (a driver may answer
// anything) is saturated at the end of the range.
int64_t TimestampOf(const timeval& stamp) {
  const auto saturated = [](bool negative) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  };
  // Each sum overflows only with operands of one sign, each product toward its factor's.
  const int64_t micros = stamp.tv_usec;
  int64_t seconds = 0;
  if (__builtin_add_overflow(int64_t{stamp.tv_sec}, micros / 1000000, &seconds)) {
    return saturated(micros < 0);
  }
  int64_t units = 0;
  if (__builtin_mul_overflow(seconds, int64_t{10000000}, &units)) return saturated(seconds < 0);
  // The microseconds may exceed one second: 2 s and 1,500,000 us give 3 whole seconds, so
  // 30,000,000 units, and a rest of 5,000,000, together 35,000,000.
  const int64_t rest = micros % 1000000 * 10;
  if (__builtin_add_overflow(units, rest, &units)) return saturated(rest < 0);
  return units;
}

bool SizeFits(uint32_t width, uint32_t height) {
  return width >= 1 && height >= 1 && width <= kV4l2MaxDimension && height <= kV4l2MaxDimension;
}

// Appends one entry for each usable interval and at least one in total, so a size that was found
// is not lost for want of a rate.
void AddIntervals(const V4l2Calls& calls, int fd, uint32_t fourcc, uint32_t width, uint32_t height,
                  std::vector<CaptureFormat>* out) {
  bool any = false;
  for (uint32_t i = 0; i < kMaxEnumerations; ++i) {
    v4l2_frmivalenum interval{};
    interval.index = i;
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    if (V4l2Ioctl(calls, fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) != 0) break;
    uint32_t numerator = 0;
    uint32_t denominator = 0;
    if (interval.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      numerator = interval.discrete.numerator;
      denominator = interval.discrete.denominator;
    } else {
      // A range offers its shortest interval, the fastest rate.
      numerator = interval.stepwise.min.numerator;
      denominator = interval.stepwise.min.denominator;
    }
    if (numerator == 0 || denominator == 0) continue;
    out->push_back({fourcc, width, height, numerator, denominator});
    any = true;
    // A stepwise or continuous range is described whole by its first answer, so there is no next
    // index to ask for.
    if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  // A driver that lists no intervals gets V4L2's usual default.
  if (!any) out->push_back({fourcc, width, height, 1, 30});
}

}  // namespace

// Entries keep the driver's order, which matters because the device takes the first one as its
// initial format.
std::vector<CaptureFormat> ListV4l2Formats(const V4l2Calls& calls, int fd) {
  std::vector<CaptureFormat> formats;
  for (uint32_t f = 0; f < kMaxEnumerations; ++f) {
    v4l2_fmtdesc desc{};
    desc.index = f;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (V4l2Ioctl(calls, fd, VIDIOC_ENUM_FMT, &desc) != 0) break;
    if (!IsConvertibleFormat(desc.pixelformat)) continue;
    for (uint32_t s = 0; s < kMaxEnumerations; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = desc.pixelformat;
      if (V4l2Ioctl(calls, fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      uint32_t width = 0;
      uint32_t height = 0;
      // A range of sizes is represented by its largest size alone, and like a range of intervals
      // it ends the enumeration.
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        width = size.discrete.width;
        height = size.discrete.height;
      } else {
        width = size.stepwise.max_width;
        height = size.stepwise.max_height;
      }
      if (SizeFits(width, height))
        AddIntervals(calls, fd, desc.pixelformat, width, height, &formats);
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  return formats;
}

namespace {

// The length is the one the driver reported for the buffer; unmapping needs the same value again.
struct MappedBuffer {
  void* address = MAP_FAILED;
  size_t length = 0;
};

// Two threads meet here: the owner's, which makes the public calls, and the capture thread. The
// mutex guards the format and the last frame. The buffers, the stride, the image size and the
// frame callback are read by the capture thread without it, which works because they change only
// before that thread starts or after it is joined.
class V4l2Device final : public CaptureDevice {
 public:
  // Takes over the descriptor, which the destructor closes through the same call table.
  V4l2Device(const V4l2Calls& calls, CaptureDeviceInfo info, int fd)
      : calls_(calls), info_(std::move(info)), fd_(fd) {
    formats_ = ListV4l2Formats(calls_, fd_);
    if (!formats_.empty()) format_ = formats_.front();
    // Non-blocking, so that the loop in Start that empties the event ends once nothing is left to
    // read.
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  // The capture thread uses both descriptors, so it has to be joined before either is closed.
  ~V4l2Device() override {
    Stop();
    if (stopEvent_ >= 0) ::close(stopEvent_);
    calls_.close(fd_);
  }

  CaptureDeviceInfo Info() const override { return info_; }
  std::vector<CaptureFormat> Formats() const override { return formats_; }
  CaptureFormat Format() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
  }

  int32_t SetFormat(const CaptureFormat& format) override {
    if (lost_) return kCaptureDeviceLost;
    if (Streaming()) return kCaptureBusy;
    // The match covers the whole entry, the interval included; a size or rate between listed ones
    // is refused.
    if (std::find(formats_.begin(), formats_.end(), format) == formats_.end()) {
      return kCaptureBadArgument;
    }
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = format.width;
    f.fmt.pix.height = format.height;
    f.fmt.pix.pixelformat = format.fourcc;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    if (V4l2Ioctl(calls_, fd_, VIDIOC_S_FMT, &f) != 0) return Failure();
    // The driver's answer must describe frames of the asked size whose rows and image fit.
    const uint32_t row = PackedRowBytes(format.fourcc, format.width);
    // VIDIOC_S_FMT may succeed with values other than those asked for, hence the comparison. A
    // YUYV frame of 640 x 480 needs rows of at least 1280 bytes and, with such rows, an image of
    // at least 614,400. For MJPG both minimums are 0, so only the bounds on the image size apply.
    if (f.fmt.pix.width != format.width || f.fmt.pix.height != format.height ||
        f.fmt.pix.pixelformat != format.fourcc || f.fmt.pix.bytesperline < row ||
        f.fmt.pix.sizeimage < FrameBytes(format.fourcc, f.fmt.pix.bytesperline, format.height) ||
        f.fmt.pix.sizeimage > kMaxFrameBytes || f.fmt.pix.sizeimage == 0) {
      return kCaptureBadArgument;
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = format.intervalNumerator;
    parm.parm.capture.timeperframe.denominator = format.intervalDenominator;
    V4l2Ioctl(calls_, fd_, VIDIOC_S_PARM, &parm);  // a driver without rates keeps its own
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
    stride_ = f.fmt.pix.bytesperline;
    imageSize_ = f.fmt.pix.sizeimage;
    formatSet_ = true;
    return kCaptureOk;
  }

  int32_t Start(FrameCallback callback) override {
    if (lost_) return kCaptureDeviceLost;
    if (Streaming()) return kCaptureBusy;
    // A caller that chose no format gets the initial one. If nothing was listed, SetFormat finds
    // no match and Start fails with its code.
    if (!formatSet_) {
      const int32_t set = SetFormat(Format());
      if (set != kCaptureOk) return set;
    }
    const int32_t mapped = MapBuffers();
    // MapBuffers can fail halfway, so the buffers mapped until then are released here.
    if (mapped != kCaptureOk) {
      UnmapBuffers();
      return mapped;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (V4l2Ioctl(calls_, fd_, VIDIOC_STREAMON, &type) != 0) {
      // The error is taken before the clean-up, whose own system calls may overwrite errno.
      const int32_t failure = Failure();
      UnmapBuffers();
      return failure;
    }
    uint64_t value = 0;
    // The capture thread polls the stop event without reading it, so the signal of an earlier Stop
    // is still pending. Left there, it would end the new loop at its first wait.
    while (::read(stopEvent_, &value, sizeof value) > 0) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      haveLast_ = false;
    }
    callback_ = std::move(callback);
    // Set before the thread exists, so that a callback on the very first frame already sees the
    // device streaming.
    streaming_ = true;
    thread_ = std::thread([this] { CaptureLoop(); });
    return kCaptureOk;
  }

  // Joins the capture thread, so it must be called from another thread, not from the frame or
  // error callback.
  int32_t Stop() override {
    // Asks for the thread rather than the streaming state: a loop that ended by itself after an
    // error still has a thread to join and buffers to unmap.
    if (!thread_.joinable()) return kCaptureOk;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
    // The loop and the callback read the mapped memory, so unmapping has to wait for the join.
    thread_.join();
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (!lost_) V4l2Ioctl(calls_, fd_, VIDIOC_STREAMOFF, &type);
    UnmapBuffers();
    streaming_ = false;
    callback_ = nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    haveLast_ = false;
    return kCaptureOk;
  }

  bool Streaming() const override { return streaming_; }

  // A device that is not streaming answers kCaptureDeviceLost, a streaming one without a frame yet
  // kCaptureBadArgument.
  int32_t CopyLastFrame(std::vector<uint8_t>* pixels, CaptureFrame* info) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lost_ || !streaming_) return kCaptureDeviceLost;
    if (!haveLast_) return kCaptureBadArgument;
    *pixels = last_;
    *info = lastInfo_;
    // The stored description still points into a driver buffer that is refilled or unmapped later,
    // so it is redirected to the caller's copy.
    info->data = pixels->data();
    return kCaptureOk;
  }

  std::vector<ControlInfo> Controls() const override {
    std::vector<ControlInfo> controls;
    for (uint32_t id : kControlIds) {
      v4l2_queryctrl query{};
      query.id = id;
      // A control the device lacks fails the query and is left out of the list.
      if (V4l2Ioctl(calls_, fd_, VIDIOC_QUERYCTRL, &query) != 0) continue;
      if ((query.flags & V4L2_CTRL_FLAG_DISABLED) != 0 || query.minimum > query.maximum) continue;
      ControlInfo c;
      c.id = id;
      // The length is bounded by the array, as the driver's name may fill it without a terminating
      // zero.
      c.name.assign(reinterpret_cast<const char*>(query.name),
                    strnlen(reinterpret_cast<const char*>(query.name), sizeof query.name));
      c.minimum = query.minimum;
      c.maximum = query.maximum;
      c.step = std::max(query.step, 1);
      c.defaultValue = query.default_value;
      controls.push_back(std::move(c));
    }
    return controls;
  }

  int32_t GetControl(uint32_t id, int32_t* value) const override {
    if (lost_) return kCaptureDeviceLost;
    v4l2_control control{id, 0};
    if (V4l2Ioctl(calls_, fd_, VIDIOC_G_CTRL, &control) != 0) return Failure();
    *value = control.value;
    return kCaptureOk;
  }

  int32_t SetControl(uint32_t id, int32_t value) override {
    if (lost_) return kCaptureDeviceLost;
    // The range is queried anew on each call, and an id outside the list is refused without a
    // write to the driver.
    const std::vector<ControlInfo> controls = Controls();
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [id](const ControlInfo& c) { return c.id == id; });
    if (it == controls.end()) return kCaptureBadArgument;
    v4l2_control control{id, ClampControl(*it, value)};
    if (V4l2Ioctl(calls_, fd_, VIDIOC_S_CTRL, &control) != 0) return Failure();
    return kCaptureOk;
  }

  // The capture thread calls this without a lock, so it belongs before Start.
  void SetErrorCallback(std::function<void(int32_t)> callback) override {
    onError_ = std::move(callback);
  }

 private:
  static constexpr uint32_t kControlIds[] = {
      kCtrlBrightness,
      kCtrlContrast,
      kCtrlHue,
      kCtrlSaturation,
      kCtrlSharpness,
      kCtrlGamma,
      kCtrlAutoWhiteBalance,
      kCtrlWhiteBalanceTemperature,
      kCtrlBacklightCompensation,
      kCtrlGain,
      kCtrlGainAuto,
      kCtrlHueAuto,
      kCtrlPanAbsolute,
      kCtrlTiltAbsolute,
      kCtrlZoomAbsolute,
      kCtrlExposureAuto,
      kCtrlExposureAbsolute,
      kCtrlIrisAbsolute,
      kCtrlFocusAbsolute,
      kCtrlFocusAuto,
      kCtrlHFlip,
      kCtrlVFlip,
  };

  // Has to follow the failed call directly, while errno is still its own. The result is the
  // negated errno, EBUSY (16) becoming -16. ENODEV also marks the device lost, which const readers
  // such as GetControl can do because the flag is mutable.
  int32_t Failure() const {
    const int error = errno;
    if (error == ENODEV) lost_ = true;
    return error > 0 ? -error : kCaptureBadArgument;
  }

  int32_t MapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (V4l2Ioctl(calls_, fd_, VIDIOC_REQBUFS, &request) != 0) return Failure();
    if (request.count == 0 || request.count > kMaxBufferCount) return kCaptureBadArgument;
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.index = i;
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (V4l2Ioctl(calls_, fd_, VIDIOC_QUERYBUF, &buffer) != 0) return Failure();
      // A buffer shorter than the agreed image could not hold a whole frame.
      if (buffer.length < imageSize_ || buffer.length > kMaxFrameBytes) return kCaptureBadArgument;
      void* address = calls_.map(buffer.length, fd_, buffer.m.offset);
      if (address == MAP_FAILED) return Failure();
      // Recorded before it is queued, so that UnmapBuffers finds the mapping even if queueing
      // fails.
      buffers_.push_back({address, buffer.length});
      if (V4l2Ioctl(calls_, fd_, VIDIOC_QBUF, &buffer) != 0) return Failure();
    }
    return kCaptureOk;
  }

  void UnmapBuffers() {
    for (const MappedBuffer& b : buffers_) calls_.unmap(b.address, b.length);
    buffers_.clear();
    if (!lost_) {
      // A request for zero buffers frees the driver's. It comes after unmapping because a driver
      // may refuse to free memory that is still mapped.
      v4l2_requestbuffers none{};
      none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      none.memory = V4L2_MEMORY_MMAP;
      V4l2Ioctl(calls_, fd_, VIDIOC_REQBUFS, &none);
    }
  }

  // Waits for a filled buffer or the stop event; false when the loop ends.
  bool WaitForFrame() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    for (;;) {
      // Waits without a time limit; writing the stop event is how Stop wakes it.
      const int ready = calls_.poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) {
        Report(-errno);
        return false;
      }
      // Looked at before the frame, so a steady flow of ready buffers cannot hold up a stop.
      if ((fds[1].revents & POLLIN) != 0) return false;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        Lose();
        return false;
      }
      if ((fds[0].revents & POLLIN) != 0) return true;
    }
  }

  void CaptureLoop() {
    const CaptureFormat format = Format();
    // Listed formats are all convertible, so a row size of 0 can only mean MJPG.
    const bool compressed = PackedRowBytes(format.fourcc, format.width) == 0;
    while (WaitForFrame()) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (V4l2Ioctl(calls_, fd_, VIDIOC_DQBUF, &buffer) != 0) {
        // The descriptor is non-blocking, so a dequeue that finds no buffer ready returns here and
        // the loop waits again.
        if (errno == EAGAIN) continue;
        if (errno == ENODEV) {
          Lose();
        } else {
          Report(-errno);
        }
        return;
      }
      if (buffer.index >= buffers_.size()) continue;  // not one of ours: nothing to give back
      const MappedBuffer& mapped = buffers_[buffer.index];
      // Compressed frames vary in length and need only be non-empty and within the mapping. Others
      // must reach the agreed image size: with 614,400 bytes agreed, one of 600,000 is dropped and
      // uses up no sequence number.
      const bool fits = buffer.bytesused >= 1 && buffer.bytesused <= mapped.length &&
                        (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 &&
                        (compressed || buffer.bytesused >= imageSize_);
      if (fits) Deliver(format, static_cast<const uint8_t*>(mapped.address), buffer);
      // Dropped buffers go back too, or the driver would run out of them. Queueing waits until
      // delivery is over because the driver may then overwrite the memory.
      if (V4l2Ioctl(calls_, fd_, VIDIOC_QBUF, &buffer) != 0) {
        if (errno == ENODEV) {
          Lose();
        } else {
          Report(-errno);
        }
        return;
      }
    }
  }

  // The frame points straight into the mapped buffer, so a callback that wants the pixels after it
  // returns must copy them.
  void Deliver(const CaptureFormat& format, const uint8_t* data, const v4l2_buffer& buffer) {
    CaptureFrame frame;
    frame.data = data;
    frame.size = buffer.bytesused;
    frame.format = format;
    frame.stride = stride_;
    frame.sequence = sequence_++;
    frame.timestamp = TimestampOf(buffer.timestamp);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last_.assign(data, data + frame.size);
      lastInfo_ = frame;
      haveLast_ = true;
    }
    // Called with the mutex released, so the callback can use Format or CopyLastFrame without a
    // deadlock.
    if (callback_) callback_(frame);
  }

  void Report(int32_t error) {
    if (onError_) onError_(error);
  }

  void Lose() {
    // The exchange lets only the first caller to set the flag go on, so the loss is announced at
    // most once for this device object.
    if (lost_.exchange(true)) return;
    NotifyCaptureDevice(info_, false);
  }

  // A copy, so the table passed in need not outlive the device.
  V4l2Calls calls_;
  CaptureDeviceInfo info_;
  int fd_;
  int stopEvent_ = -1;
  std::vector<CaptureFormat> formats_;
  mutable std::mutex mutex_;
  CaptureFormat format_;
  bool formatSet_ = false;
  uint32_t stride_ = 0;
  uint32_t imageSize_ = 0;
  std::vector<MappedBuffer> buffers_;
  FrameCallback callback_;
  std::function<void(int32_t)> onError_;
  std::thread thread_;
  std::atomic<bool> streaming_{false};
  mutable std::atomic<bool> lost_{false};
  // Counts delivered frames and runs on across Stop and Start.
  uint64_t sequence_ = 0;
  std::vector<uint8_t> last_;
  CaptureFrame lastInfo_;
  bool haveLast_ = false;
};

}  // namespace

// The descriptor belongs to the device only once the last check has passed; each earlier failure
// closes it and returns null.
std::unique_ptr<CaptureDevice> OpenV4l2Device(const V4l2Calls& calls,
                                              const CaptureDeviceInfo& info) {
  const int fd = calls.open(info.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  v4l2_capability caps{};
  const uint32_t wanted = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  if (V4l2Ioctl(calls, fd, VIDIOC_QUERYCAP, &caps) != 0) {
    calls.close(fd);
    return nullptr;
  }
  // Where the driver fills device_caps, it describes this very node, while capabilities covers the
  // whole physical device and may name functions of its other nodes.
  const uint32_t offered =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  // Both bits are required, as frames arrive only through mapped streaming buffers.
  if ((offered & wanted) != wanted) {
    calls.close(fd);
    return nullptr;
  }
  return std::make_unique<V4l2Device>(calls, info, fd);
}

V4l2Backend::V4l2Backend(const V4l2Calls& calls, std::vector<CaptureDeviceInfo> nodes)
    : calls_(calls), fixed_(std::move(nodes)) {}

std::vector<CaptureDeviceInfo> V4l2Backend::Devices() const {
  // An empty fixed list means the system's nodes are enumerated, afresh on each call.
  if (!fixed_.empty()) return fixed_;
  std::vector<CaptureDeviceInfo> devices;
  for (const VideoCaptureDevice& node : EnumerateVideoCaptureDevices()) {
    CaptureDeviceInfo info;
    info.path = node.path;
    info.friendlyName = node.name;
    info.node = node.devnode;
    info.backend = kV4l2Backend;
    devices.push_back(std::move(info));
  }
  return devices;
}

// Looks the path up in a new listing, so a device plugged in since the last one is found; an
// unknown path gives null, as does a node that fails to open.
std::unique_ptr<CaptureDevice> V4l2Backend::Open(const std::u16string& path) {
  for (const CaptureDeviceInfo& info : Devices()) {
    if (info.path == path) return OpenV4l2Device(calls_, info);
  }
  return nullptr;
}

}  // namespace lwos::capture
