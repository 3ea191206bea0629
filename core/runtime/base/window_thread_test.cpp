/*
 * Starts real window threads and checks how they start, serve messages, stop and restart. The
 * fixture installs ProbeProcedure for a window class kind, and each request carries a Probe as its
 * creation parameter, so the procedure can report from the window thread through events and
 * atomics while the test thread waits. Results are read from the live record, the class table and
 * the system's own class lookup. A test that wants the exit code duplicates the thread handle
 * before stopping, because the stop closes the record's handle and clears the record.
 */
#include "core/runtime/base/window_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/window_classes.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lw {
namespace {

constexpr uint32_t kWait = 10000;  // generous: only a fault makes a test wait this long
constexpr uint32_t kProbeMessage = lwos::WM_USER + 1;
constexpr uint32_t kBlockMessage = lwos::WM_USER + 2;

// The creation parameter of the test windows: events that report what the procedure saw.
struct Probe {
  // Manual-reset events that start unsignalled: once set they stay set, so a test may wait or poll
  // after the fact and still see them.
  lwos::HANDLE posted = lwos::CreateEvent(true, false);
  lwos::HANDLE entered = lwos::CreateEvent(true, false);
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  lwos::HANDLE destroyed = lwos::CreateEvent(true, false);
  bool failCreate = false;
  // Atomic because the window thread writes these while the test thread reads them.
  std::atomic<lwos::HWND> window{nullptr};
  std::atomic<lwos::WPARAM> postedWParam{0};
  std::atomic<uint32_t> procedureThread{0};

  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  // The window must be gone before this runs, since the procedure signals these handles up to
  // WM_DESTROY.
  ~Probe() {
    for (lwos::HANDLE h : {posted, entered, release, destroyed}) lwos::CloseHandle(h);
  }
};

lwos::LRESULT ProbeProcedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                             lwos::LPARAM lParam) {
  // WM_NCCREATE comes before WM_CREATE and carries the creation parameter; keeping it in the
  // window's user data lets every later message find its probe.
  if (message == lwos::WM_NCCREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    lwos::SetWindowLongPtr(window, lwos::GWLP_USERDATA,
                           reinterpret_cast<lwos::LONG_PTR>(create->lpCreateParams));
  }
  auto* probe = reinterpret_cast<Probe*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
  // A message that arrives before WM_NCCREATE finds no probe and gets the default handling.
  if (probe != nullptr) {
    switch (message) {
      case lwos::WM_CREATE:
        // Returning -1 from WM_CREATE makes CreateWindowEx return null, so the thread ends with
        // code 37 without signalling its ready event.
        if (probe->failCreate) return -1;
        probe->window = window;
        return 0;
      case kProbeMessage:
        // Both values are stored before the event is set, so a test that has waited for posted
        // reads them complete.
        probe->postedWParam = wParam;
        probe->procedureThread = lwos::GetCurrentThreadId();
        lwos::SetEvent(probe->posted);
        return 0;
      case kBlockMessage:
        lwos::SetEvent(probe->entered);
        // Holds the thread inside DispatchMessage, where it cannot get back to its wait on the
        // stop event until the test sets release.
        lwos::WaitForSingleObject(probe->release, lwos::INFINITE);
        return 0;
      case lwos::WM_DESTROY:
        lwos::SetEvent(probe->destroyed);
        return 0;
      default:
        break;
    }
  }
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

bool IsSignalled(lwos::HANDLE event) {
  // A zero time-out polls without blocking, and the manual-reset events used here keep their
  // state.
  return lwos::WaitForSingleObject(event, 0) == lwos::WAIT_OBJECT_0;
}

class WindowThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(frontend_.initialised, 1);
    lwos::SetLastError(0);
    SetWindowClassProcedure(kWindowClassGroup, &ProbeProcedure);
  }
  void TearDown() override { SetWindowClassProcedure(kWindowClassGroup, nullptr); }

  // A valid request that leaves stopEvent and instance null, so that the start has to create the
  // event and look up the module itself.
  SLWWindowThread Request(Probe* probe) {
    SLWWindowThread request{};
    request.Reset();
    request.owner = &frontend_;
    request.timeout = kWait;
    request.windowClassIndex = kWindowClassGroup;
    request.width = 10;
    request.height = 10;
    request.creationParameter = probe;
    return request;
  }

  // References of a class in the registry; 0 when it has no row.
  int32_t References(const char* name) {
    int32_t index = -1;
    if (FindWindowClassEntry(&frontend_.windowClassTable, &index, name) != 1) return 0;
    return frontend_.windowClassTable.data[index].references;
  }
  int32_t GroupReferences() { return References("LWGROUPWND"); }
  // Asks the system rather than the class table, so a count of zero is backed by proof that the
  // class is really unregistered.
  bool GroupClassRegistered() {
    lwos::WNDCLASS description{};
    return lwos::GetClassInfo(frontend_.instanceHandle, "LWGROUPWND", &description);
  }

  // gtest builds a new fixture for each test, so the counts in the class table do not carry over
  // from one test to the next.
  SLWFrontendObject frontend_;
};

TEST_F(WindowThreadTest, RefusesIncompleteRequestsWithoutStarting) {
  Probe probe;
  struct Case {
    const char* what;
    void (*spoil)(SLWWindowThread&);
  };
  const Case cases[] = {
      {"class index 8", [](SLWWindowThread& r) { r.windowClassIndex = kWindowClassUndefined; }},
      {"class index -1", [](SLWWindowThread& r) { r.windowClassIndex = -1; }},
      {"no owner", [](SLWWindowThread& r) { r.owner = nullptr; }},
      {"no creation parameter", [](SLWWindowThread& r) { r.creationParameter = nullptr; }},
  };
  // Each case spoils one field of an otherwise valid request, so the refusal can only come from
  // that field.
  for (const Case& c : cases) {
    SLWWindowThread request = Request(&probe);
    c.spoil(request);
    SLWWindowThread live{};
    live.Reset();
    int err = -1;
    EXPECT_EQ(StartWindowThread(&err, &live, &request), 0) << c.what;
    EXPECT_EQ(err, kErrBadArgument) << c.what;
    EXPECT_EQ(live.thread, nullptr) << c.what;
    EXPECT_EQ(request.stopEvent, nullptr) << c.what;
  }
  // No row at all shows that the refusals came before the class registration.
  EXPECT_EQ(frontend_.windowClassTable.count, 0);
}

TEST_F(WindowThreadTest, WindowPumpsPostedMessagesUntilStopped) {
  Probe probe;
  SLWWindowThread request = Request(&probe);
  SLWWindowThread live{};
  live.Reset();
  int err = -1;
  ASSERT_EQ(StartWindowThread(&err, &live, &request), 1);
  EXPECT_EQ(err, kErrNone);

  // A created stop event is written back into the request, as is the module.
  ASSERT_NE(request.stopEvent, nullptr);
  EXPECT_EQ(request.stopEvent, live.stopEvent);
  EXPECT_EQ(live.createdStopEvent, live.stopEvent);
  EXPECT_EQ(request.instance, lwos::GetModuleHandle(nullptr));
  EXPECT_EQ(live.self, &live);
  EXPECT_EQ(live.classRegistered, 1);
  EXPECT_TRUE(IsSignalled(live.readyEvent));
  EXPECT_EQ(GroupReferences(), 1);

  // Readable as soon as the start returns: WM_CREATE stores it before the thread signals the ready
  // event.
  const lwos::HWND window = probe.window;
  ASSERT_TRUE(lwos::IsWindow(window));
  EXPECT_EQ(lwos::GetWindowThreadProcessId(window, nullptr), live.threadId);
  // Posted rather than sent, so it reaches the procedure only if the thread's own loop takes it
  // from the queue.
  ASSERT_TRUE(lwos::PostMessage(window, kProbeMessage, 42, 0));
  ASSERT_EQ(lwos::WaitForSingleObject(probe.posted, kWait), lwos::WAIT_OBJECT_0)
      << "the window thread did not dispatch the posted message";
  EXPECT_EQ(probe.postedWParam.load(), 42u);
  EXPECT_EQ(probe.procedureThread.load(), live.threadId);

  lwos::HANDLE thread = lwos::DuplicateHandle(live.thread);
  ASSERT_NE(thread, nullptr);
  StopWindowThread(&live, kWait);
  // A value that is none of the thread's exit codes, so a match below must have been written by
  // the call.
  uint32_t exitCode = 1234;
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, kWindowThreadStopped);
  lwos::CloseHandle(thread);
  // The thread destroys its window before it returns, so this is already signalled when the stop
  // has waited for it.
  EXPECT_TRUE(IsSignalled(probe.destroyed));
  EXPECT_FALSE(lwos::IsWindow(window));
  EXPECT_EQ(live.thread, nullptr);
  EXPECT_EQ(live.stopEvent, nullptr);
  EXPECT_EQ(live.timeout, kInfiniteTimeout);
  EXPECT_EQ(GroupReferences(), 0);
  EXPECT_FALSE(GroupClassRegistered());
}

TEST_F(WindowThreadTest, StoppingEndedThreadNeitherSignalsNorWaits) {
  Probe probe;
  SLWWindowThread request = Request(&probe);
  lwos::HANDLE stop = lwos::CreateEvent(true, true);  // supplied signalled: start resets it
  request.stopEvent = stop;
  SLWWindowThread live{};
  live.Reset();
  int err = -1;
  ASSERT_EQ(StartWindowThread(&err, &live, &request), 1);
  EXPECT_EQ(request.stopEvent, stop);
  EXPECT_EQ(live.createdStopEvent, nullptr);

  // The caller ends the thread through its own stop event.
  lwos::SetEvent(stop);
  ASSERT_EQ(lwos::WaitForSingleObject(live.thread, kWait), lwos::WAIT_OBJECT_0);
  // The thread resets the ready event before it exits, so it is unsignalled once the thread handle
  // is signalled.
  EXPECT_FALSE(IsSignalled(live.readyEvent));
  // Cleared so that a signal from the stop below would show.
  lwos::ResetEvent(stop);
  lwos::HANDLE thread = lwos::DuplicateHandle(live.thread);
  // With a time-out of 0 a thread still running would risk termination; here the exit code 0
  // differs from STILL_ACTIVE, so signal, wait and termination are all skipped.
  StopWindowThread(&live, 0);
  EXPECT_FALSE(IsSignalled(stop)) << "stop signalled the event of a thread that had ended";
  uint32_t exitCode = 1234;
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, kWindowThreadStopped);
  EXPECT_TRUE(lwos::SetEvent(stop)) << "stop closed the caller's own stop event";
  EXPECT_EQ(GroupReferences(), 0);
  lwos::CloseHandle(thread);
  lwos::CloseHandle(stop);
}

TEST_F(WindowThreadTest, StopWithTimeOutZeroTerminatesBusyThreadAndReleasesClass) {
  // The abandoned thread may still be inside its procedure when this test returns, and its
  // window may still hold the class, so it gets a kind of its own.
  static Probe probe;
  SetWindowClassProcedure(kWindowClassNetworkWatchdog, &ProbeProcedure);
  SLWWindowThread request = Request(&probe);
  request.windowClassIndex = kWindowClassNetworkWatchdog;
  SLWWindowThread live{};
  live.Reset();
  int err = -1;
  ASSERT_EQ(StartWindowThread(&err, &live, &request), 1);
  ASSERT_TRUE(lwos::PostMessage(probe.window, kBlockMessage, 0, 0));
  // Makes sure the thread is blocked in its procedure before the stop, so that it cannot answer
  // the stop event.
  ASSERT_EQ(lwos::WaitForSingleObject(probe.entered, kWait), lwos::WAIT_OBJECT_0);

  lwos::HANDLE thread = lwos::DuplicateHandle(live.thread);
  // Sets the stop event, finds the thread still running after 0 ms and terminates it with 76.
  StopWindowThread(&live, 0);
  uint32_t exitCode = 1234;
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, kWindowThreadTerminated);
  EXPECT_EQ(References("LWAREARCWATCHDOG"), 0);
  EXPECT_EQ(live.thread, nullptr);
  lwos::CloseHandle(thread);

  // The abandoned thread goes on with its own references: once its procedure returns it sees the
  // stop event (closed by the record long ago) and destroys its window.
  lwos::SetEvent(probe.release);
  ASSERT_EQ(lwos::WaitForSingleObject(probe.destroyed, kWait), lwos::WAIT_OBJECT_0)
      << "the abandoned window thread did not end through its stop event";
  SetWindowClassProcedure(kWindowClassNetworkWatchdog, nullptr);
}

TEST_F(WindowThreadTest, TwoThreadsOfOneClassShareOneRegistration) {
  Probe first;
  Probe second;
  SLWWindowThread requestA = Request(&first);
  SLWWindowThread requestB = Request(&second);
  SLWWindowThread a{};
  SLWWindowThread b{};
  a.Reset();
  b.Reset();
  int err = -1;
  ASSERT_EQ(StartWindowThread(&err, &a, &requestA), 1);
  ASSERT_EQ(StartWindowThread(&err, &b, &requestB), 1);
  EXPECT_EQ(err, kErrNone);
  // The second start adds a reference to the existing row instead of a row of its own.
  EXPECT_EQ(frontend_.windowClassTable.count, 1);
  EXPECT_EQ(GroupReferences(), 2);
  EXPECT_NE(a.threadId, b.threadId);

  // Dropping from 2 references to 1 must leave the class registered and the second window served.
  StopWindowThread(&a, kWait);
  EXPECT_EQ(GroupReferences(), 1);
  EXPECT_TRUE(GroupClassRegistered());
  ASSERT_TRUE(lwos::PostMessage(second.window, kProbeMessage, 7, 0));
  EXPECT_EQ(lwos::WaitForSingleObject(second.posted, kWait), lwos::WAIT_OBJECT_0);

  StopWindowThread(&b, kWait);
  EXPECT_EQ(GroupReferences(), 0);
  EXPECT_FALSE(GroupClassRegistered());
}

TEST_F(WindowThreadTest, FailedWindowCreationFailsStartAtOnce) {
  Probe probe;
  probe.failCreate = true;
  SLWWindowThread request = Request(&probe);
  request.timeout = kInfiniteTimeout;  // a start that waited for the ready event would hang
  SLWWindowThread live{};
  live.Reset();
  int err = -1;
  // The start also waits on the thread handle, so the thread's end wakes it with WAIT_OBJECT_0 +
  // 1, which counts as failure and leaves err as it was.
  EXPECT_EQ(StartWindowThread(&err, &live, &request), -1);
  EXPECT_EQ(err, kErrNone);  // the registration step's value
  EXPECT_EQ(live.thread, nullptr);
  EXPECT_EQ(live.timeout, kInfiniteTimeout);
  EXPECT_EQ(GroupReferences(), 0);
  EXPECT_FALSE(GroupClassRegistered());
}

TEST_F(WindowThreadTest, RestartStopsTheRunningThreadFirst) {
  Probe first;
  Probe second;
  SLWWindowThread requestA = Request(&first);
  SLWWindowThread requestB = Request(&second);
  SLWWindowThread live{};
  live.Reset();
  ASSERT_EQ(StartWindowThread(nullptr, &live, &requestA), 1);
  ASSERT_EQ(StartWindowThread(nullptr, &live, &requestB), 1);
  // The second start stops the live record before filling it, so the first window is gone by the
  // time it returns.
  EXPECT_TRUE(IsSignalled(first.destroyed));
  // 1 and not 2: the first thread's reference was released before the second registration.
  EXPECT_EQ(GroupReferences(), 1);
  StopWindowThread(&live);
  EXPECT_EQ(GroupReferences(), 0);
}

TEST(RunWindowThread, IncompleteRecordEndsWithFive) {
  EXPECT_EQ(RunWindowThread(nullptr), kWindowThreadIncompleteRecord);
  SLWWindowThread record{};
  record.Reset();
  EXPECT_EQ(record.timeout, kInfiniteTimeout);
  // Called directly on the test's thread; the cleared record has a null self, so it returns before
  // creating a window.
  EXPECT_EQ(RunWindowThread(&record), kWindowThreadIncompleteRecord);
}

}  // namespace
}  // namespace lw
