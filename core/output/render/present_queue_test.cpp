/*
 * Checks the present queue from commit to presentation, using a device that records its calls and
 * signals events the tests wait on. A frame goes from CurrentWriteBuffer through Commit into the
 * ring; from there a test takes it with TakeFrame, or the present thread hands it to the device's
 * CopyToBackBuffer and Present. The device's records are written on the present thread and read on
 * the test thread, so they sit behind one mutex. The switches for failing and hanging are set
 * without that mutex and must be chosen before StartPresentThread.
 */
#include "core/output/render/present_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// A device that records what the present thread does with it.
class RecordingDevice : public SLWPresentDevice {
 public:
  // presented_ resets itself, so one WaitPresented uses up the signal and the next needs another
  // successful Present. entered_ is manual-reset and stays signalled once the first Present has
  // begun.
  RecordingDevice()
      : presented_(lwos::CreateEvent(false, false)), entered_(lwos::CreateEvent(true, false)) {}
  ~RecordingDevice() override {
    lwos::CloseHandle(presented_);
    lwos::CloseHandle(entered_);
    if (release_ != nullptr) lwos::CloseHandle(release_);
  }
  bool CopyToBackBuffer(SLWRenderTexture* buffer, const lwos::RECT& rect) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    copied_.push_back(buffer);
    rect_ = rect;
    return true;
  }
  // The scan line grows by 100 with each call, 0, 100, 200 and so on, and never reports vertical
  // blank, so the number of reads shows how long the thread polled.
  bool ReadRasterStatus(int32_t* inVBlank, int32_t* scanLine) override {
    const std::lock_guard<std::mutex> hold(mutex_);
    *inVBlank = 0;
    *scanLine = 100 * rasterReads_++;
    return true;
  }
  bool Present() override {
    lwos::SetEvent(entered_);
    // Waits without holding the mutex, so the test can still read the counters while the thread
    // hangs here.
    if (release_ != nullptr) lwos::WaitForSingleObject(release_, lwos::INFINITE);
    bool ok = true;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      ++presents_;
      ok = !(failFirst_ && presents_ == 1);
    }
    // A failed present signals nothing. The count is raised before the signal, so a test woken by
    // WaitPresented already sees it.
    if (ok) lwos::SetEvent(presented_);
    return ok;
  }
  void FailFirstPresent() { failFirst_ = true; }
  // Manual-reset, so after Unhang later presents pass through as well.
  void HangInPresent() { release_ = lwos::CreateEvent(true, false); }
  void Unhang() { lwos::SetEvent(release_); }
  bool WaitPresented() {
    // The ten-second limit turns a present that never comes into a failed assertion rather than an
    // endless test.
    return lwos::WaitForSingleObject(presented_, 10000) == lwos::WAIT_OBJECT_0;
  }
  bool WaitEntered() { return lwos::WaitForSingleObject(entered_, 10000) == lwos::WAIT_OBJECT_0; }
  std::vector<SLWRenderTexture*> copied() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return copied_;
  }
  int presents() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return presents_;
  }
  int rasterReads() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return rasterReads_;
  }

 private:
  std::mutex mutex_;
  std::vector<SLWRenderTexture*> copied_;
  lwos::RECT rect_ = {};
  int presents_ = 0;
  int rasterReads_ = 0;
  bool failFirst_ = false;
  lwos::HANDLE presented_;
  lwos::HANDLE entered_;
  lwos::HANDLE release_ = nullptr;
};

class PresentQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper returns only from the helper; the wrapper makes SetUp stop
    // too.
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 64, 48));
  }
  void TearDown() override {
    // The queue goes first because its buffers are created from the context.
    FreePresentQueue(&queue);
    context.Release();
  }
  // Renders (here: picks) the write buffer and commits it; the buffer.
  SLWRenderTexture* CommitFrame() {
    SLWRenderTexture* buffer = nullptr;
    int err = -1;
    // EXPECT rather than ASSERT, which GoogleTest allows only in functions returning void.
    EXPECT_EQ(SLWPresentQueue::CurrentWriteBuffer(&queue, &buffer, nullptr, &err), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(SLWPresentQueue::Commit(&queue, &err), 1);
    return buffer;
  }
  SLWDxRenderContext context;
  SLWPresentQueue queue;
};

TEST_F(PresentQueueTest, TheRingDropsTheOldestFrameAndAnEmptyTakeChangesNothing) {
  int err = -1;
  SLWRenderTexture* buffer = nullptr;
  EXPECT_EQ(SLWPresentQueue::CurrentWriteBuffer(&queue, &buffer, nullptr, &err), -2)
      << "no lock yet: the lock's refusal";
  EXPECT_EQ(err, kErrQueueLock);
  ASSERT_EQ(queue.s->lock.Init(false), 1);
  queue.s->lockTimeout = 10;
  EXPECT_EQ(SLWPresentQueue::CurrentWriteBuffer(&queue, &buffer, nullptr, &err), -2);
  EXPECT_EQ(err, kErrNoWriteBuffer);
  EXPECT_EQ(SLWPresentQueue::Commit(&queue, &err), -2);
  ASSERT_EQ(CreatePresentBuffers(&queue, &context, 2), 1);
  EXPECT_EQ(queue.s->buffers.front().texture->width(), 64);
  // No present thread runs in this test, so the event and the device are put in by hand.
  queue.s->frameReady = lwos::CreateEvent(false, false);
  auto device = std::make_shared<RecordingDevice>();
  queue.s->device = device;
  int32_t more = 0, vsync = 0, pause = 0, limit = 0;
  EXPECT_EQ(SLWPresentQueue::TakeFrame(queue.s.get(), &more, &vsync, &pause, &limit, 0), -2);
  EXPECT_EQ(queue.s->readIndex, 0);
  EXPECT_EQ(queue.s->writeIndex, 0);
  // Two buffers keep one waiting frame: the second and third commits each push out the one before,
  // so one take succeeds and the next gives -2.
  for (int i = 0; i < 3; ++i) CommitFrame();
  ASSERT_EQ(SLWPresentQueue::TakeFrame(queue.s.get(), &more, &vsync, &pause, &limit, 0), 1);
  EXPECT_EQ(more, 0) << "one frame was left of three";
  EXPECT_EQ(SLWPresentQueue::TakeFrame(queue.s.get(), &more, &vsync, &pause, &limit, 0), -2);
}

TEST_F(PresentQueueTest, CommittedFramesArePresentedInOrderAfterTheScanLineLimit) {
  auto device = std::make_shared<RecordingDevice>();
  context.presentParams.presentationInterval = kPresentIntervalImmediate;
  ASSERT_EQ(StartPresentThread(&queue, &context, 3, 8, 4, 0, device), 1);
  EXPECT_EQ(queue.s->ringSize, 3);
  EXPECT_EQ(queue.s->lockTimeout, 1);
  EXPECT_EQ(queue.s->pauseMs, 8) << "half a period at 60 Hz";
  EXPECT_EQ(queue.s->scanLineLimit, 40);
  EXPECT_EQ(queue.s->bDeviceVSync, 0);
  std::vector<SLWRenderTexture*> committed;
  for (int i = 0; i < 4; ++i) {
    committed.push_back(CommitFrame());
    // Waiting for each frame before committing the next keeps the ring from dropping one, so four
    // frames pass through three buffers and their order can be compared.
    ASSERT_TRUE(device->WaitPresented()) << i;
  }
  EXPECT_EQ(device->copied(), committed);
  EXPECT_EQ(device->presents(), 4);
  // The first frame reads 0, below the limit of 40, and then 100; the other three read 200, 300
  // and 400 once each.
  EXPECT_EQ(device->rasterReads(), 1 + 4) << "lines 0..400: the first read reaches 40";
  StopPresentThread(&queue);
  EXPECT_EQ(queue.thread, nullptr);
  EXPECT_EQ(queue.s->ringSize, 0);
}

TEST_F(PresentQueueTest, ADeviceWaitingForVSyncIsNotPolledAndAFailedPresentIsRetriedOnce) {
  auto device = std::make_shared<RecordingDevice>();
  device->FailFirstPresent();
  context.presentParams.presentationInterval = kPresentIntervalOne;
  context.displayMode.refreshRate = 1;
  ASSERT_EQ(StartPresentThread(&queue, &context, 1, 1000, 4, 5, device), 1);
  EXPECT_EQ(queue.s->ringSize, 2);
  EXPECT_EQ(queue.s->pauseMs, 0);
  EXPECT_EQ(queue.s->scanLineLimit, 0);
  CommitFrame();
  ASSERT_TRUE(device->WaitPresented());
  // The failed first present gave no signal, so the wait ended on the second present of the same
  // frame.
  EXPECT_EQ(device->presents(), 2);
  EXPECT_EQ(device->rasterReads(), 0);
  EXPECT_EQ(StartPresentThread(&queue, &context, 2, 0, 4, 5, nullptr), 0);
}

TEST_F(PresentQueueTest, AHungPresentIsAbandonedWithExitCode76) {
  auto device = std::make_shared<RecordingDevice>();
  device->HangInPresent();
  ASSERT_EQ(StartPresentThread(&queue, &context, 2, 0, 4, 5, device), 1);
  // StopPresentThread clears queue.thread, so a handle of its own keeps the exit code readable.
  const lwos::HANDLE thread = lwos::DuplicateHandle(queue.thread);
  CommitFrame();
  // The thread has to be inside Present before the stop; otherwise it could end in the ordinary
  // way, with another exit code.
  ASSERT_TRUE(device->WaitEntered());
  StopPresentThread(&queue);
  uint32_t code = 0;
  EXPECT_TRUE(lwos::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 76u);
  // The abandoned thread finishes on the state it kept.
  device->Unhang();
  // The present completes after the stop, which shows that the abandoned thread still ran and
  // could still use the device.
  ASSERT_TRUE(device->WaitPresented());
  lwos::CloseHandle(thread);
}

}  // namespace
}  // namespace lw
