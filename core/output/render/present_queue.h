#pragma once
// The present queue of an output and its present thread: the render thread renders each frame
// into the buffer at the write position and commits it; the present thread copies the oldest
// committed buffer into the back buffer, waits for the vertical blank or a scan-line limit
// unless the device waits itself, presents (once more after a failure) and pauses. What the
// thread touches lives in a state block it shares, so that a thread abandoned after its stop
// time-out keeps it alive while the queue starts afresh.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/output/render/frame_interval_average.h"
#include "core/output/render/render_texture.h"
#include "core/runtime/base/events.h"
#include "platform/os/types.h"

namespace lw {

class SLWDxRenderContext;

inline constexpr int32_t kErrQueueLock = 20;
inline constexpr int32_t kErrNoWriteBuffer = 75;

// What the present thread does with the device: copy a buffer over the back-buffer rectangle,
// read the raster status, present. Called on the present thread only.
class SLWPresentDevice {
 public:
  virtual ~SLWPresentDevice() = default;
  virtual bool CopyToBackBuffer(SLWRenderTexture* buffer, const lwos::RECT& rect) = 0;
  virtual bool ReadRasterStatus(int32_t* inVBlank, int32_t* scanLine) = 0;
  virtual bool Present() = 0;
  // The present thread ends: what it made current is let go.
  virtual void Leave() {}
};

struct SLWPresentState {
  int32_t lockTimeout = -1;
  std::shared_ptr<SLWPresentDevice> device;
  lwos::HANDLE frameReady = nullptr;  // auto-reset
  lwos::HANDLE stopEvent = nullptr;   // manual-reset
  lwos::HANDLE presented = nullptr;   // auto-reset, set after each present
  SLWEvent lock;                      // auto-reset, used as a mutex
  std::deque<SLWRenderTexture> buffers;
  int32_t ringSize = 0;
  int32_t writeIndex = 0;
  int32_t readIndex = 0;
  int32_t refreshRate = 0;
  lwos::RECT backBufferRect = {};
  int32_t bufferFormat = kTexImageNone;
  int32_t pauseMs = 0;
  int32_t bDeviceVSync = 0;
  int32_t scanLineLimit = -1;
  SLWFrameIntervalAverage presentIntervals;

  SLWPresentState() = default;
  SLWPresentState(const SLWPresentState&) = delete;
  SLWPresentState& operator=(const SLWPresentState&) = delete;
  ~SLWPresentState();
};

struct SLWPresentQueue {
  std::shared_ptr<SLWPresentState> s = std::make_shared<SLWPresentState>();
  lwos::HANDLE thread = nullptr;

  // The initial values.
  static void Init(SLWPresentQueue* q);
  // Every buffer released; buffer count and ring size 0.
  static void ReleaseBuffers(SLWPresentQueue* q);
  // The frame at the write position is committed: the write position moves on (the oldest frame
  // dropped when it reaches the read position) and the thread is woken. 1 with err 0; the lock's
  // result with err 20; -2 with err 75 without buffers.
  static int Commit(SLWPresentQueue* q, int* err);
  // The buffer to render the next frame into and the mean present interval in seconds. 1 with
  // err 0; -2 with err 75 when that buffer has no texture; the lock's result with err 20.
  static int CurrentWriteBuffer(SLWPresentQueue* q, SLWRenderTexture** out, double* seconds,
                                int* err);
  // The present thread's step: lastPresentStamp enters the interval mean; the oldest frame is
  // copied into the back buffer and leaves the queue. 1 (more: frames still queued, and the
  // three timing words), -2 empty or the copy failed, or the lock's result.
  static int TakeFrame(SLWPresentState* s, int32_t* more, int32_t* bDeviceVSync, int32_t* pauseMs,
                       int32_t* scanLineLimit, int64_t lastPresentStamp);
  // The present-interval mean cleared, over window intervals from now on. 1, or the lock's
  // result.
  static int ResetStatistics(SLWPresentQueue* q, int32_t window);
};

// The present thread; its argument is a heap-allocated std::shared_ptr<SLWPresentState>, which
// it deletes. Exit code 5 without one, 0 after the stop event, 7 after a failed wait or without
// a device.
uint32_t RunPresentThread(void* state);
// Stops the thread (abandoned with exit code 76 when it has not ended 5000 ms after the stop
// event) and gives the queue a fresh state; the old one goes when the thread lets it go.
void StopPresentThread(SLWPresentQueue* q);
void FreePresentQueue(SLWPresentQueue* q);

// count render-target buffers of the context's back-buffer size and format: 1, or 0 (none made).
int CreatePresentBuffers(SLWPresentQueue* q, SLWDxRenderContext* context, int32_t count);
// Starts the queue's thread presenting through device: at least 2 buffers, a lock time-out of at
// least 1 ms, the scan-line limit of the margin, half a refresh period of pause. 1, 0 without a
// context or device, -1 on failure (the queue stopped and clean).
int StartPresentThread(SLWPresentQueue* q, SLWDxRenderContext* context, int32_t bufferCount,
                       int32_t scanLineMargin, int32_t intervalWindow, int32_t lockTimeout,
                       std::shared_ptr<SLWPresentDevice> device);

}  // namespace lw
