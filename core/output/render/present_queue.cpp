/*
 * Passes finished frames from the render thread to a present thread through a ring of textures.
 * The render thread draws into the buffer from CurrentWriteBuffer and calls Commit, which wakes
 * RunPresentThread; that thread takes frames out with TakeFrame until the ring is empty. Equal
 * read and write positions mean empty, so at most ringSize - 1 frames wait. Positions and interval
 * statistics are used under the queue lock while the thread runs.
 */
#include "core/output/render/present_queue.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_texture_upload.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kStopWaitMs = 5000;
constexpr uint32_t kAbandonedExitCode = 76;

// The queue lock, given back when the scope ends.
class QueueHold {
 public:
  // A lockTimeout of -1 becomes 0xFFFFFFFF by the cast. Only result 1 means that the lock is held,
  // so each user checks result() before touching the state.
  QueueHold(SLWPresentState* s)
      : s_(s), result_(s->lock.Wait(static_cast<uint32_t>(s->lockTimeout))) {}
  ~QueueHold() {
    // Setting the event after a failed wait would release a lock that another thread holds.
    if (result_ == 1) s_->lock.Set();
  }
  int result() const { return result_; }

 private:
  SLWPresentState* s_;
  int result_;
};

int64_t Now() {
  int64_t stamp = 0;
  if (lwos::QueryPerformanceCounter(&stamp)) return stamp;
  // The fallback turns milliseconds into steps of 100 ns: 5 ms become 50000.
  return static_cast<int64_t>(lwos::GetTickCount()) * 10000;
}

}  // namespace

// Runs when the last reference goes. The present thread has its own reference, so the events it
// waits on are not closed under it.
SLWPresentState::~SLWPresentState() {
  if (presented != nullptr) lwos::CloseHandle(presented);
  if (frameReady != nullptr) lwos::CloseHandle(frameReady);
  if (stopEvent != nullptr) lwos::CloseHandle(stopEvent);
}

void SLWPresentQueue::Init(SLWPresentQueue* q) {
  if (q != nullptr) q->s = std::make_shared<SLWPresentState>();
}

// Takes no lock, so the present thread must not be working on this state. The ring size of 0 makes
// Commit and TakeFrame return -2 afterwards.
void SLWPresentQueue::ReleaseBuffers(SLWPresentQueue* q) {
  if (q == nullptr) return;
  q->s->buffers.clear();
  q->s->ringSize = 0;
}

int SLWPresentQueue::Commit(SLWPresentQueue* q, int* err) {
  SLWPresentState* s = q->s.get();
  const QueueHold hold(s);
  if (hold.result() != 1) {
    if (err != nullptr) *err = kErrQueueLock;
    return hold.result();
  }
  if (s->ringSize <= 0) {
    if (err != nullptr) *err = kErrNoWriteBuffer;
    return -2;
  }
  // The present thread's context reads the frame: it must be complete first.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) glFinish();
  s->writeIndex = (s->writeIndex + 1) % s->ringSize;
  // A full ring drops its oldest frame, as equal positions would otherwise read as empty. With 3
  // buffers, read 0 and write 2, the commit moves write to 0 and read to 1, leaving frames 1 and 2
  // queued.
  if (s->writeIndex == s->readIndex) s->readIndex = (s->readIndex + 1) % s->ringSize;
  // Commits made while the thread is busy collapse into one signal of this auto-reset event, which
  // is why the thread drains the ring on each wake.
  lwos::SetEvent(s->frameReady);
  if (err != nullptr) *err = 0;
  return 1;
}

// The buffer is used after the lock is released. That works because TakeFrame does not copy from
// the write position; Commit must come only when drawing is finished.
int SLWPresentQueue::CurrentWriteBuffer(SLWPresentQueue* q, SLWRenderTexture** out, double* seconds,
                                        int* err) {
  SLWPresentState* s = q->s.get();
  const QueueHold hold(s);
  if (hold.result() != 1) {
    if (err != nullptr) *err = kErrQueueLock;
    return hold.result();
  }
  SLWRenderTexture* buffer =
      s->writeIndex >= 0 && s->writeIndex < static_cast<int32_t>(s->buffers.size())
          ? &s->buffers[static_cast<size_t>(s->writeIndex)]
          : nullptr;
  // Also set when the result is -2, then possibly to null; after a lock failure out and seconds
  // stay untouched.
  if (out != nullptr) *out = buffer;
  if (seconds != nullptr) *seconds = SLWFrameIntervalAverage::SecondsPerFrame(&s->presentIntervals);
  const bool ok = buffer != nullptr && buffer->texture != nullptr;
  if (err != nullptr) *err = ok ? 0 : kErrNoWriteBuffer;
  return ok ? 1 : -2;
}

int SLWPresentQueue::ResetStatistics(SLWPresentQueue* q, int32_t window) {
  SLWPresentState* s = q->s.get();
  const QueueHold hold(s);
  if (hold.result() != 1) return hold.result();
  SLWFrameIntervalAverage::SetWindow(&s->presentIntervals, window);
  return 1;
}

int SLWPresentQueue::TakeFrame(SLWPresentState* s, int32_t* more, int32_t* bDeviceVSync,
                               int32_t* pauseMs, int32_t* scanLineLimit, int64_t lastPresentStamp) {
  const QueueHold hold(s);
  if (hold.result() != 1) return hold.result();
  // Entered before the test for an empty ring, so the stamp counts even when no frame is taken.
  SLWFrameIntervalAverage::AddStamp(&s->presentIntervals, lastPresentStamp);
  if (s->readIndex == s->writeIndex || s->ringSize <= 0 || s->device == nullptr) return -2;
  // Copied with the lock held, so that the render thread cannot commit its way round the ring and
  // draw into this buffer meanwhile.
  if (!s->device->CopyToBackBuffer(&s->buffers[static_cast<size_t>(s->readIndex)],
                                   s->backBufferRect)) {
    // The read position has not moved, so a frame whose copy failed stays queued for a later wake,
    // unless newer commits push it out.
    return -2;
  }
  s->readIndex = (s->readIndex + 1) % s->ringSize;
  *more = s->readIndex != s->writeIndex ? 1 : 0;
  *bDeviceVSync = s->bDeviceVSync;
  *pauseMs = s->pauseMs;
  *scanLineLimit = s->scanLineLimit;
  return 1;
}

uint32_t RunPresentThread(void* arg) {
  auto* held = static_cast<std::shared_ptr<SLWPresentState>*>(arg);
  if (held == nullptr) return 5;
  // The thread's own reference keeps the state alive until it ends, even after the queue has
  // switched to a fresh one.
  const std::shared_ptr<SLWPresentState> s = *held;
  delete held;
  if (s == nullptr) return 5;
  lwos::SetThreadPriority(nullptr, lwos::THREAD_PRIORITY_TIME_CRITICAL);
  // The stop event comes first because, as in Win32, the lowest signalled index is reported: a
  // stop wins over a waiting frame.
  const lwos::HANDLE waits[2] = {s->stopEvent, s->frameReady};
  int64_t lastStamp = 0;
  for (;;) {
    const uint32_t r = lwos::WaitForMultipleObjects(2, waits, false, lwos::INFINITE);
    if (r == lwos::WAIT_OBJECT_0) {
      // Called here because the device's context is current on this thread.
      if (s->device != nullptr) s->device->Leave();
      return 0;
    }
    if (r != lwos::WAIT_OBJECT_0 + 1 || s->device == nullptr) {
      if (s->device != nullptr) s->device->Leave();
      lwos::SetEvent(s->stopEvent);
      return 7;
    }
    int32_t more = 1;
    // The stop event is not looked at inside this loop, only once the ring is drained or a step
    // fails.
    while (more != 0) {
      int32_t vsync = 0, pause = 0, limit = 0;
      if (SLWPresentQueue::TakeFrame(s.get(), &more, &vsync, &pause, &limit, lastStamp) != 1) {
        break;
      }
      if (vsync == 0) {
        int32_t inBlank = 0, line = 0;
        // Ends when the reading fails, the blank begins or the line reaches the limit; a limit of
        // 0 means no wait. The queue lock is free here, so commits go on.
        while (s->device->ReadRasterStatus(&inBlank, &line) && inBlank == 0 && line < limit) {
          lwos::Sleep(0);
        }
      }
      if (!s->device->Present()) {
        lwos::Sleep(1);
        // The result of the second try is not used: the frame is stamped and signalled either way.
        s->device->Present();
      }
      // Enters the interval mean at the next TakeFrame, where the lock is held.
      lastStamp = Now();
      if (s->presented != nullptr) lwos::SetEvent(s->presented);
      lwos::Sleep(static_cast<uint32_t>(pause));
    }
  }
}

void StopPresentThread(SLWPresentQueue* q) {
  if (q == nullptr) return;
  if (q->thread != nullptr) {
    uint32_t code = 0;
    // When the exit code cannot be read, the thread counts as running and is stopped all the same.
    const bool running = !lwos::GetExitCodeThread(q->thread, &code) || code == lwos::STILL_ACTIVE;
    if (running) {
      if (q->s->stopEvent != nullptr) lwos::SetEvent(q->s->stopEvent);
      // Without a stop event the thread cannot be asked to end, so it is terminated without
      // waiting.
      if (q->s->stopEvent == nullptr ||
          lwos::WaitForSingleObject(q->thread, kStopWaitMs) != lwos::WAIT_OBJECT_0) {
        lwos::TerminateThread(q->thread, kAbandonedExitCode);
      }
    }
    lwos::CloseHandle(q->thread);
    q->thread = nullptr;
  }
  // Events, lock, buffers and the device reference go with the state once nothing holds it.
  q->s = std::make_shared<SLWPresentState>();
}

void FreePresentQueue(SLWPresentQueue* q) {
  StopPresentThread(q);
}

int CreatePresentBuffers(SLWPresentQueue* q, SLWDxRenderContext* context, int32_t count) {
  if (q == nullptr || context == nullptr || context->pDevice == nullptr || count <= 0) return 0;
  SLWPresentQueue::ReleaseBuffers(q);
  SLWPresentState* s = q->s.get();
  // Kept for StartPresentThread, which derives the pause from it.
  s->refreshRate = static_cast<int32_t>(context->displayMode.refreshRate);
  const int32_t w = context->pDevice->backBufferWidth(), h = context->pDevice->backBufferHeight();
  int32_t tImage = kTexImageNone;
  if (w <= 0 || h <= 0 || D3DToImageFormat(context->presentParams.backBufferFormat, &tImage) != 1 ||
      tImage > 17) {
    return 0;
  }
  s->backBufferRect = {0, 0, w, h};
  SLWTextureDesc desc;
  desc.Reset();
  if (SLWTextureDesc::Describe(1, &desc, tImage, context->vendorClass, 0, nullptr, tImage) != 1) {
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (CreateRenderTexture(context, &desc, w, h, 1, &s->buffers.emplace_back()) != 1) {
      // Also removes the entry just added for the buffer that failed.
      SLWPresentQueue::ReleaseBuffers(q);
      return 0;
    }
  }
  s->bufferFormat = tImage;
  // Set only when every buffer exists, so a partly built ring is not used.
  s->ringSize = count;
  s->writeIndex = s->readIndex = 0;
  return 1;
}

int StartPresentThread(SLWPresentQueue* q, SLWDxRenderContext* context, int32_t bufferCount,
                       int32_t scanLineMargin, int32_t intervalWindow, int32_t lockTimeout,
                       std::shared_ptr<SLWPresentDevice> device) {
  // Comes before the argument checks, so even a refused call ends the running thread and resets
  // the queue.
  StopPresentThread(q);
  if (q == nullptr || context == nullptr || context->pDevice == nullptr || device == nullptr) {
    return 0;
  }
  // With a single buffer the write position would always equal the read position, and no frame
  // would ever count as queued.
  bufferCount = std::max(bufferCount, 2);
  // Negative time-outs pass through unchanged.
  if (lockTimeout == 0) lockTimeout = 1;
  SLWPresentState* s = q->s.get();
  s->frameReady = lwos::CreateEvent(false, false);
  s->stopEvent = lwos::CreateEvent(true, false);
  s->presented = lwos::CreateEvent(false, false);
  const bool events =
      s->frameReady != nullptr && s->stopEvent != nullptr && s->lock.Init(false) != -1;
  if (!events || CreatePresentBuffers(q, context, bufferCount) != 1) {
    // The events already made are closed with the state that this replaces.
    StopPresentThread(q);
    return -1;
  }
  s->device = std::move(device);
  s->lockTimeout = lockTimeout;
  s->bDeviceVSync =
      context->presentParams.presentationInterval != kPresentIntervalImmediate ? 1 : 0;
  // A height of 1080 with a margin of 30 gives 1050; a margin larger than the height gives 0.
  s->scanLineLimit = std::max(s->backBufferRect.bottom - scanLineMargin, 0);
  // 60 Hz gives 1000 / 120 = 8 ms. Rates below 2, including 0, mean no pause and keep the divisor
  // from being 0.
  s->pauseMs = s->refreshRate >= 2 ? 1000 / (2 * s->refreshRate) : 0;
  SLWFrameIntervalAverage::SetWindow(&s->presentIntervals, intervalWindow);
  // The new thread takes over this heap copy and deletes it. All settings are stored before the
  // thread starts, so they need no lock here.
  auto* arg = new std::shared_ptr<SLWPresentState>(q->s);
  uint32_t id = 0;
  q->thread = lwos::CreateThread(RunPresentThread, arg, &id);
  if (q->thread == nullptr) {
    // No thread took the argument over, so it is freed here.
    delete arg;
    StopPresentThread(q);
    return -1;
  }
  return 1;
}

}  // namespace lw
