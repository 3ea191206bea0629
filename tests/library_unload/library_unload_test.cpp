// Unloading the core while one of its agents is stuck in a handler. Closing the library must
// return, and the library's code must stay mapped for as long as a thread of it still runs:
// the thread holds the library, which unloads when that thread ends. Ending the process with a
// stuck agent must not hang either: the teardown gives the agent a bounded time and abandons it.
//
// Each case runs in a child process, so that a hang fails the test (the parent kills the child
// after a generous time) instead of hanging the whole run.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/core_library_test_support.h"

#include "platform/os/sync.h"

// Read by LeakSanitizer (in sanitizer builds) at exit. Its check cannot walk the thread-local
// storage of a thread that still runs in a loaded library at exit (its tracer faults there), and
// a child that ends with an abandoned thread has one by design: that child skips the check.
namespace {
bool g_skipLeakCheckAtExit = false;
}  // namespace
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off() {
  return g_skipLeakCheckAtExit ? 1 : 0;
}

namespace {

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
// A child still running after this long hangs. Under the thread sanitizer the core's start runs
// several times slower (the virtual rig's lookups, which the vision library's loops build on the
// caller there, take seconds of processor time each load), and a busy machine stretches that.
#if defined(__SANITIZE_THREAD__)
constexpr int kChildBound = 120000;
#else
constexpr int kChildBound = 30000;
#endif

using StartStuckAgent = int32_t (*)(lwos::HANDLE entered, lwos::HANDLE release,
                                    int32_t quitWhenReleased, lwos::HANDLE unloaded);

// In the child: a failed check ends it with the line number as its exit code.
#define CHILD_CHECK(condition)                                                          \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "child check failed: %s (line %d)\n", #condition, __LINE__); \
      _exit(__LINE__ % 250 + 1);                                                        \
    }                                                                                   \
  } while (0)

// Runs body in a child process; its exit status, or -1 when it had to be killed.
template <typename Body>
int RunInChild(Body body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  if (child < 0) return -2;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd watched{pidfd, POLLIN, 0};
    ended = poll(&watched, 1, kChildBound) == 1;
    close(pidfd);
  }
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!ended) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

// Loads the probe and starts its stuck agent; returns the library handle.
void* LoadWithStuckAgent(lwos::HANDLE entered, lwos::HANDLE release, bool quitWhenReleased,
                         lwos::HANDLE unloaded) {
  void* core = dlopen(LW_UNLOAD_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
  CHILD_CHECK(core != nullptr);
  const auto start = reinterpret_cast<StartStuckAgent>(dlsym(core, "LWTestStartStuckAgent"));
  CHILD_CHECK(start != nullptr);
  CHILD_CHECK(start(entered, release, quitWhenReleased ? 1 : 0, unloaded) == 1);
  CHILD_CHECK(lwos::WaitForSingleObject(entered, kGenerous) == lwos::WAIT_OBJECT_0);
  return core;
}

using lw::testing_support::ThreadCount;
using lw::testing_support::ThreadNames;

// A host that started and stopped the core and then unloaded it keeps no thread of it: the
// virtual rig (chosen at load) renders through the headless display, its camera model and the
// start run the vision library's parallel loops, the outputs' power settings reach the X server
// when there is one. Twice in one process, each time with two starts, so that the display and
// the pools are set up anew after they were let go.
TEST(LibraryUnload, AStoppedAndUnloadedCoreLeavesNoThread) {
  const int status = RunInChild([] {
    setenv("LW_RIG", "default", 1);
    setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
    char pattern[] = "/tmp/lw-unload-threads-XXXXXX";
    CHILD_CHECK(mkdtemp(pattern) != nullptr);
    const std::string data = std::string(pattern) + "/data/";
    std::filesystem::create_directories(data);
    // The host's own window starts its broadcast receiver, which lives as long as the process.
    lw::testing_support::HostWindow host{"LWUnloadThreadsHost"};
    CHILD_CHECK(host.hwnd != nullptr);
    const size_t before = ThreadCount();
    const std::string namesBefore = ThreadNames();
    for (int load = 0; load < 2; ++load) {
      void* core = dlopen(LW_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
      CHILD_CHECK(core != nullptr);
      const auto init = reinterpret_cast<int (*)(LWRunTimeEnvironement::SLWAppFrontendData*)>(
          dlsym(core, "LWInit"));
      const auto terminate = reinterpret_cast<int (*)(uint32_t)>(dlsym(core, "LWTerminate"));
      CHILD_CHECK(init != nullptr && terminate != nullptr);
      for (int start = 0; start < 2; ++start) {
        LWRunTimeEnvironement::SLWAppFrontendData record =
            lw::testing_support::FrontendStart(host.hwnd, data);
        CHILD_CHECK(init(&record) == 0);
        CHILD_CHECK(terminate(kGenerous) == 0);
      }
      CHILD_CHECK(dlclose(core) == 0);
      // A joined thread leaves the task list as it is reaped, just after its join returned.
      if (!lw::testing_support::WaitForThreadsAtMost(before, 10000)) {
        std::fprintf(stderr, "threads before the load: %s\nafter the unload: %s\n",
                     namesBefore.c_str(), ThreadNames().c_str());
      }
      CHILD_CHECK(ThreadCount() <= before);
    }
    std::filesystem::remove_all(pattern);
  });
  EXPECT_EQ(status, 0) << (status == -1 ? "the child hung" : "a check in the child failed");
}

TEST(LibraryUnload, TheShippedLibraryHasNoTestHook) {
  void* core = dlopen(LW_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(core, nullptr) << dlerror();
  EXPECT_EQ(dlsym(core, "LWTestStartStuckAgent"), nullptr);
  dlclose(core);
}

TEST(LibraryUnload, ClosingWithAStuckAgentReturnsAndTheLibraryStaysUntilItsThreadEnds) {
  const int status = RunInChild([] {
    lwos::HANDLE entered = lwos::CreateEvent(true, false);
    lwos::HANDLE release = lwos::CreateEvent(true, false);
    lwos::HANDLE unloaded = lwos::CreateEvent(true, false);
    void* core = LoadWithStuckAgent(entered, release, true, unloaded);

    dlclose(core);  // a hang here is caught by the parent
    // The agent's thread is still inside the library's code: the library must still be there.
    CHILD_CHECK(IsLoaded(LW_UNLOAD_PROBE_PATH));
    CHILD_CHECK(lwos::WaitForSingleObject(unloaded, 0) == lwos::WAIT_TIMEOUT);

    // Let go of the handler: the agent ends its own loop, its thread ends, and with it goes the
    // last hold on the library, which now unloads (on that thread, after its last code ran).
    lwos::SetEvent(release);
    CHILD_CHECK(lwos::WaitForSingleObject(unloaded, kGenerous) == lwos::WAIT_OBJECT_0);
    CHILD_CHECK(!IsLoaded(LW_UNLOAD_PROBE_PATH));
    lwos::CloseHandle(entered);
    lwos::CloseHandle(release);
    lwos::CloseHandle(unloaded);
  });
  EXPECT_EQ(status, 0) << (status == -1 ? "the child hung" : "a check in the child failed");
}

TEST(LibraryUnload, EndingTheProcessWithAStuckAgentDoesNotHang) {
  const int status = RunInChild([] {
    lwos::HANDLE entered = lwos::CreateEvent(true, false);
    lwos::HANDLE release = lwos::CreateEvent(true, false);
    LoadWithStuckAgent(entered, release, false, nullptr);
    g_skipLeakCheckAtExit = true;
    // The library's teardown runs at exit: it stops the agent within its bound and abandons it.
    std::exit(0);
  });
  EXPECT_EQ(status, 0) << (status == -1 ? "the exit hung" : "a check in the child failed");
}

}  // namespace
