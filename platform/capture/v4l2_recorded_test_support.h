#pragma once
// A V4L2 driver made of recorded answers, behind the back-end's table of system calls: formats,
// sizes and intervals as listed, the answer to VIDIOC_S_FMT, the buffers the driver claims,
// controls, and a script of dequeue answers (a frame in a buffer, or an errno). Poll reports a
// frame while the script has one and otherwise waits on the back-end's stop event or the next
// push, so tests wait on events, never on time.
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/capture/frame_convert.h"
#include "platform/capture/v4l2_calls.h"

namespace lwos::capture::testing {

struct RecordedSize {
  uint32_t width, height;
  std::vector<std::pair<uint32_t, uint32_t>> intervals;  // numerator, denominator
};
struct RecordedFormat {
  uint32_t fourcc;
  std::vector<RecordedSize> sizes;
  bool stepwise = false;  // the sizes' first entry as a stepwise range up to it
};
struct RecordedDequeue {
  int error = 0;  // an errno answered instead of a buffer
  uint32_t index = 0;
  uint32_t bytesused = 0;
  uint8_t fill = 0;  // the buffer's bytes
  timeval timestamp{};
  std::vector<uint8_t> bytes;  // when given, the buffer's first bytes (after the fill)
};
struct RecordedControl {
  v4l2_queryctrl query;
  int32_t value;
};

class RecordedV4l2 {
 public:
  static constexpr int kFd = 77;

  RecordedV4l2() = default;
  RecordedV4l2(const RecordedV4l2&) = delete;
  RecordedV4l2& operator=(const RecordedV4l2&) = delete;
  ~RecordedV4l2() { ::close(pushed_); }

  std::vector<RecordedFormat> formats;
  // What S_FMT answers; 0 fields take the asked value, bytesperline/sizeimage as given.
  int32_t answerBytesPerLine = -1;  // -1: the packed row
  int64_t answerSizeImage = -1;     // -1: rows x height
  uint32_t bufferCount = 4;
  int64_t bufferLength = -1;  // -1: the image size
  std::map<uint32_t, RecordedControl> controls;
  int interruptEvery = 0;  // every nth ioctl answers EINTR first
  bool queryCapFails = false;

  V4l2Calls Calls() {
    V4l2Calls calls;
    calls.open = [this](const char*, int) { return kFd; };
    calls.close = [this](int) {
      ++closes;
      return 0;
    };
    calls.ioctl = [this](int, unsigned long request, void* arg) { return Ioctl(request, arg); };
    calls.map = [this](size_t length, int, off_t offset) -> void* {
      std::lock_guard<std::mutex> lock(mutex);
      auto& storage = buffers[static_cast<uint32_t>(offset)];
      storage.assign(length, 0);
      return storage.data();
    };
    calls.unmap = [](void*, size_t) { return 0; };
    calls.poll = [this](pollfd* fds, nfds_t count, int timeout) {
      for (;;) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (!script.empty()) {
            fds[0].revents = POLLIN;
            if (count > 1) fds[1].revents = 0;
            return 1;
          }
        }
        fds[0].revents = 0;
        // The back-end's other descriptors (its stop event), and the one a push signals: an
        // answer pushed while the back-end waits is its next frame.
        std::vector<pollfd> waited(fds + 1, fds + count);
        waited.push_back({pushed_, POLLIN, 0});
        const int ready = ::poll(waited.data(), waited.size(), timeout);
        if (ready <= 0) return ready;
        int others = 0;
        for (nfds_t i = 1; i < count; ++i) {
          fds[i].revents = waited[i - 1].revents;
          if (fds[i].revents != 0) ++others;
        }
        if ((waited.back().revents & POLLIN) != 0) {
          uint64_t pushes = 0;
          if (::read(pushed_, &pushes, sizeof pushes) < 0) pushes = 0;
        }
        if (others > 0 || timeout >= 0) return others;
      }
    };
    return calls;
  }

  void Push(const RecordedDequeue& answer) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      script.push_back(answer);
    }
    const uint64_t one = 1;
    if (::write(pushed_, &one, sizeof one) < 0) return;  // the back-end polls again anyway
  }
  // Waits up to limit until done (called under the mutex) holds, checked again at each dequeue
  // and each stream start.
  template <typename Done>
  bool WaitUntil(Done done, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, done);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<RecordedDequeue> script;
  std::map<uint32_t, std::vector<uint8_t>> buffers;
  int closes = 0;
  int streamOns = 0;
  v4l2_pix_format lastFormat{};

 private:
  const int pushed_ = ::eventfd(0, EFD_CLOEXEC);  // signalled at each push

  int Fail(int error) {
    errno = error;
    return -1;
  }

  int Ioctl(unsigned long request, void* arg) {
    if (interruptEvery > 0 && ++calls_ % interruptEvery == 0) return Fail(EINTR);
    switch (request) {
      case VIDIOC_QUERYCAP: {
        if (queryCapFails) return Fail(EINVAL);
        auto* caps = static_cast<v4l2_capability*>(arg);
        std::memset(caps, 0, sizeof *caps);
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* desc = static_cast<v4l2_fmtdesc*>(arg);
        if (desc->index >= formats.size()) return Fail(EINVAL);
        desc->pixelformat = formats[desc->index].fourcc;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(arg);
        const RecordedFormat* f = Find(size->pixel_format);
        if (f == nullptr || size->index >= f->sizes.size()) return Fail(EINVAL);
        if (f->stepwise) {
          size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          size->stepwise = {1, f->sizes[0].width, 1, 1, f->sizes[0].height, 1};
        } else {
          size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          size->discrete = {f->sizes[size->index].width, f->sizes[size->index].height};
        }
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* interval = static_cast<v4l2_frmivalenum*>(arg);
        const RecordedSize* s = FindSize(interval->pixel_format, interval->width, interval->height);
        if (s == nullptr || interval->index >= s->intervals.size()) return Fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete = {s->intervals[interval->index].first,
                              s->intervals[interval->index].second};
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        const uint32_t row = PackedRowBytes(f->fmt.pix.pixelformat, f->fmt.pix.width);
        f->fmt.pix.bytesperline =
            answerBytesPerLine >= 0 ? static_cast<uint32_t>(answerBytesPerLine) : row;
        f->fmt.pix.sizeimage =
            answerSizeImage >= 0 ? static_cast<uint32_t>(answerSizeImage)
            : row != 0           ? static_cast<uint32_t>(FrameBytes(
                                       f->fmt.pix.pixelformat, f->fmt.pix.bytesperline, f->fmt.pix.height))
                                 : f->fmt.pix.width * f->fmt.pix.height;
        lastFormat = f->fmt.pix;
        return 0;
      }
      case VIDIOC_S_PARM:
        return 0;
      case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->count != 0) r->count = bufferCount;
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->length = bufferLength >= 0 ? static_cast<uint32_t>(bufferLength) : lastFormat.sizeimage;
        b->m.offset = b->index;
        return 0;
      }
      case VIDIOC_QBUF:
        return 0;
      case VIDIOC_STREAMON: {
        std::lock_guard<std::mutex> lock(mutex);
        ++streamOns;
        changed.notify_all();
        return 0;
      }
      case VIDIOC_STREAMOFF:
        return 0;
      case VIDIOC_DQBUF: {
        std::lock_guard<std::mutex> lock(mutex);
        if (script.empty()) return Fail(EAGAIN);
        const RecordedDequeue answer = script.front();
        script.pop_front();
        changed.notify_all();
        if (answer.error != 0) return Fail(answer.error);
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = answer.index;
        b->bytesused = answer.bytesused;
        b->timestamp = answer.timestamp;
        auto it = buffers.find(answer.index);
        if (it != buffers.end()) {
          std::memset(it->second.data(), answer.fill, it->second.size());
          const size_t copied = std::min(answer.bytes.size(), it->second.size());
          if (copied > 0) std::memcpy(it->second.data(), answer.bytes.data(), copied);
        }
        return 0;
      }
      case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        auto it = controls.find(q->id);
        if (it == controls.end()) return Fail(EINVAL);
        *q = it->second.query;
        return 0;
      }
      case VIDIOC_G_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        auto it = controls.find(c->id);
        if (it == controls.end()) return Fail(EINVAL);
        c->value = it->second.value;
        return 0;
      }
      case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        auto it = controls.find(c->id);
        if (it == controls.end()) return Fail(EINVAL);
        it->second.value = c->value;
        return 0;
      }
      default:
        return Fail(ENOTTY);
    }
  }

  const RecordedFormat* Find(uint32_t fourcc) const {
    for (const RecordedFormat& f : formats) {
      if (f.fourcc == fourcc) return &f;
    }
    return nullptr;
  }
  const RecordedSize* FindSize(uint32_t fourcc, uint32_t width, uint32_t height) const {
    const RecordedFormat* f = Find(fourcc);
    if (f == nullptr) return nullptr;
    for (const RecordedSize& s : f->sizes) {
      if (s.width == width && s.height == height) return &s;
    }
    return nullptr;
  }

  int calls_ = 0;
};

inline RecordedControl Control(uint32_t id, int32_t minimum, int32_t maximum, int32_t step,
                               int32_t defaultValue, int32_t value) {
  RecordedControl c{};
  c.query.id = id;
  c.query.minimum = minimum;
  c.query.maximum = maximum;
  c.query.step = step;
  c.query.default_value = defaultValue;
  c.value = value;
  return c;
}

}  // namespace lwos::capture::testing
