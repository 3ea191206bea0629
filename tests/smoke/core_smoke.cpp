// The core smoke program: what loading the core set up, then one round of the runtime base's
// main tools (a window thread, the reader/writer lock, the frame pacer), each reported as it goes.
#include <cstdio>

#include "core/api/core_runtime.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/base/rw_lock.h"
#include "core/runtime/base/window_thread.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/frame/frame_pacer.h"
#include "core/runtime/process/common_res.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace {

// Only reads and prints the globals, and nothing here changes the exit code. It tolerates a null
// GlobalCoreRuntime, so main can call it before checking that pointer and a failed start still
// shows which parts are there.
void ReportStartupState() {
  std::printf("library start-up:\n");
  std::printf("  core file record: %s\n", lw::GlobalCoreFiles.hLockEvent ? "ready" : "missing");
  std::printf("  resource library: %s\n",
              lw::GlobalLWCommonRes.hModule ? "loaded" : "absent, built-in pictures in use");
  std::printf("  close event: %s\n", lw::GlobalCloseEvent ? "created" : "missing");
  std::printf("  registered message \"GlobalWM_Lumacore_Close\": 0x%04X\n",
              lw::GlobalWM_Lumacore_Close.load());
  std::printf("  system: kernel %u.%u.%u, 64-bit %s\n", lw::GlobalOsVersionInfo.dwMajorVersion,
              lw::GlobalOsVersionInfo.dwMinorVersion, lw::GlobalOsVersionInfo.dwBuildNumber,
              lw::GlobalIsWow64 ? "yes" : "no");
  std::printf("  default save path: %s\n", lw::GlobalDefaultSavePath);
  std::printf("  runtime object: %s\n", lw::GlobalCoreRuntime ? "built" : "missing");
}

// Dereferences GlobalCoreRuntime without a check, so it must run after main's null test. A start
// result other than 1 counts as failure and returns before the stop call.
bool RunWindowThread() {
  lw::SLWWindowThread request{};
  request.Reset();
  request.owner = &lw::GlobalCoreRuntime->frontend;
  request.timeout = 10000;
  request.windowClassIndex = 7;
  // Window kind 7 is the network services' hidden window: they are its creation parameter.
  request.creationParameter = &lw::GlobalCoreRuntime->networkServices;
  // Preset so that the line printed below has a defined value even if the call leaves it alone.
  int error = -1;
  const int started = lw::StartWindowThread(&error, &lw::GlobalCoreRuntime->windowThread, &request);
  std::printf("window thread: start %d (error %d), thread id %u\n", started, error,
              lw::GlobalCoreRuntime->windowThread.threadId);
  if (started != 1) return false;
  lw::StopWindowThread(&lw::GlobalCoreRuntime->windowThread, 10000);
  std::printf("window thread: stopped\n");
  return true;
}

// Takes all its locks on one thread, first shared (false), then exclusive (true), and passes only
// if the results are 1, 1, 0, 1.
bool RunReaderWriterLock() {
  lw::SLWRWLock lock;
  if (lock.Init(nullptr) != 1) return false;
  const int first = lock.Lock(false, 1000);
  const int second = lock.Lock(false, 1000);
  // The zero timeout matters: this thread itself holds both shared locks, so waiting here could
  // not succeed. The expected result is 0, which is why only the two readers are unlocked below.
  const int writerWhileShared = lock.Lock(true, 0);
  lock.Unlock();
  lock.Unlock();
  const int writer = lock.Lock(true, 1000);
  lock.Unlock();
  std::printf("reader/writer lock: two readers %d %d, writer while shared %d, writer alone %d\n",
              first, second, writerWhileShared, writer);
  return first == 1 && second == 1 && writerWhileShared == 0 && writer == 1;
}

bool RunFramePacer() {
  lw::SLWFrameClockParam params{};
  params.Reset();
  params.Calibrate();
  lw::SLWFramePacer pacer;
  if (pacer.Start(params) != 1) return false;
  int64_t before = 0;
  int64_t after = 0;
  lwos::QueryPerformanceCounter(&before);
  int frames = 0;
  // Adds up the return values, so five waits that each return 1 give the 5 the final check asks
  // for.
  for (int i = 0; i < 5; ++i) frames += pacer.WaitNextFrame();
  lwos::QueryPerformanceCounter(&after);
  pacer.Stop();
  std::printf("frame pacer: %d frames at %.2f fps in %.1f ms\n", frames, params.fps,
              static_cast<double>(after - before) / 10'000.0);
  return frames == 5;
}

}  // namespace

int main() {
  ReportStartupState();
  if (!lw::GlobalCoreRuntime) return 1;
  // The && chain stops at the first step that fails, so later steps then print nothing.
  const bool ok = RunWindowThread() && RunReaderWriterLock() && RunFramePacer();
  std::printf("%s\n", ok ? "runtime base: all steps done" : "runtime base: a step failed");
  return ok ? 0 : 1;
}
