// One desktop grabber frame of 1920 x 1080 (the rectangle copied from the root window through
// shared memory, the cursor position asked and the cross drawn) against the bare shared-memory
// copy of the same rectangle. Needs an X server ($DISPLAY).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "bench/bench_ratio.h"
#include "core/input/desktop_frame.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

void BM_GrabFrame_ours(benchmark::State& state) {
  lw::SLWDesktopFrame frame;
  frame.ignoreServerCursor = true;
  if (!frame.Open(nullptr, 0, 0, kWidth, kHeight, nullptr) || !frame.Capture().UsesSharedMemory()) {
    state.SkipWithError("no X server with shared memory");
    return;
  }
  uint32_t tick = 1;
  for (auto _ : state) {
    if (!frame.GrabFrame(++tick)) {
      state.SkipWithError("grab failed");
      break;
    }
    benchmark::DoNotOptimize(frame.Pixels());
  }
}
BENCHMARK(BM_GrabFrame_ours)->Name("DesktopGrab/ours")->Unit(benchmark::kMillisecond);

void BM_GrabFrame_ref(benchmark::State& state) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr || !XShmQueryExtension(x)) {
    if (x != nullptr) XCloseDisplay(x);
    state.SkipWithError("no X server with shared memory");
    return;
  }
  const int screen = DefaultScreen(x);
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(x, DefaultVisual(x, screen), DefaultDepth(x, screen), ZPixmap,
                                  nullptr, &info, kWidth, kHeight);
  info.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * kHeight, IPC_CREAT | 0600);
  info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  XShmAttach(x, &info);
  XSync(x, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  for (auto _ : state) {
    XShmGetImage(x, DefaultRootWindow(x), image, 0, 0, AllPlanes);
    benchmark::DoNotOptimize(image->data);
  }
  XShmDetach(x, &info);
  XSync(x, False);
  shmdt(info.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  XCloseDisplay(x);
}
BENCHMARK(BM_GrabFrame_ref)->Name("DesktopGrab/ref")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
