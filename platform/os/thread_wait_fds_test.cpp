// Descriptors registered per thread are served by that thread's pumping waits, and the front
// end's wake descriptor becomes readable for due timers.
#include "platform/os/thread_wait_fds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/window_backend.h"

namespace lwos {
namespace {

constexpr uint32_t kLong = 10'000;  // generous: only a broken wait runs into it
constexpr uint32_t WM_SOCKET_INPUT = WM_USER + 40;

void DrainQueue() {
  MSG m{};
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// A socket pair whose first end is registered on the calling thread; its callback reads what
// arrived and posts WM_SOCKET_INPUT (wParam = the byte) to the thread.
class SocketOnThread {
 public:
  SocketOnThread() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends_), 0);
    registered_ = RegisterThreadWaitFd(ends_[0], [this] {
      ++calls;
      callbackThread = GetCurrentThreadId();
      char c = 0;
      while (read(ends_[0], &c, 1) == 1) PostMessage(nullptr, WM_SOCKET_INPUT, c, 0);
    });
  }
  ~SocketOnThread() {
    if (registered_) UnregisterThreadWaitFd(ends_[0]);
    close(ends_[0]);
    close(ends_[1]);
    DrainQueue();
  }
  bool Registered() const { return registered_; }
  int Own() const { return ends_[0]; }
  // Writes one byte from another thread once `after` is signalled (or at once for null).
  std::future<bool> WriteFromElsewhere(char c, HANDLE after = nullptr) {
    return std::async(std::launch::async, [this, c, after] {
      if (after && WaitForSingleObject(after, kLong) != WAIT_OBJECT_0) return false;
      return write(ends_[1], &c, 1) == 1;
    });
  }

  std::atomic<int> calls{0};
  std::atomic<uint32_t> callbackThread{0};

 private:
  int ends_[2] = {-1, -1};
  bool registered_ = false;
};

TEST(ThreadWaitFds, SocketInputRunsTheCallbackOnTheWaitingThreadDuringAPumpingWait) {
  DrainQueue();
  SocketOnThread socket;
  ASSERT_TRUE(socket.Registered());
  HANDLE never = CreateEvent(true, false);
  auto writer = socket.WriteFromElsewhere('x');
  // The wait ends for the message the callback posted.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(socket.calls.load(), 1);
  EXPECT_EQ(socket.callbackThread.load(), GetCurrentThreadId());
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SOCKET_INPUT);
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('x'));
  CloseHandle(never);
}

TEST(ThreadWaitFds, GetMessageAndWaitsWithDescriptorsServeThemToo) {
  DrainQueue();
  SocketOnThread socket;
  ASSERT_TRUE(socket.Registered());
  auto writer = socket.WriteFromElsewhere('g');
  MSG m{};
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_SOCKET_INPUT);
  EXPECT_TRUE(writer.get());

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  writer = socket.WriteFromElsewhere('w');
  EXPECT_EQ(WaitForObjectsAndFds(0, nullptr, 1, pipeFds, kLong, true), WAIT_OBJECT_0);
  EXPECT_TRUE(writer.get());
  EXPECT_EQ(socket.callbackThread.load(), GetCurrentThreadId());
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(ThreadWaitFds, WaitsThatDoNotPumpLeaveTheDescriptorAlone) {
  DrainQueue();
  SocketOnThread socket;
  ASSERT_TRUE(socket.Registered());
  ASSERT_TRUE(socket.WriteFromElsewhere('n').get());
  HANDLE never = CreateEvent(true, false);
  EXPECT_EQ(WaitForSingleObject(never, 20), WAIT_TIMEOUT);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, false, 20, 0), WAIT_TIMEOUT);  // mask 0: no pump
  EXPECT_EQ(socket.calls.load(), 0);
  // A peek serves it.
  MSG m{};
  EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_SOCKET_INPUT);
  EXPECT_EQ(socket.calls.load(), 1);
  CloseHandle(never);
}

TEST(ThreadWaitFds, BufferedInputRunsTheCallbackWithoutAReadableDescriptor) {
  DrainQueue();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int buffered = 1;
  int calls = 0;
  ASSERT_TRUE(RegisterThreadWaitFd(
      fds[0],
      [&] {
        ++calls;
        buffered = 0;
        PostMessage(nullptr, WM_SOCKET_INPUT, 0, 0);
      },
      [&] { return buffered > 0; }));
  MSG m{};
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_SOCKET_INPUT);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(UnregisterThreadWaitFd(fds[0]));
  close(fds[0]);
  close(fds[1]);
}

TEST(ThreadWaitFds, CallbacksAreNotReenteredAndMayUnregisterThemselves) {
  DrainQueue();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "r", 1), 1);
  int calls = 0;
  ASSERT_TRUE(RegisterThreadWaitFd(fds[0], [&] {
    ++calls;
    // Still readable: a pumping wait in here must not call this again.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 10, QS_ALLINPUT), WAIT_TIMEOUT);
    EXPECT_TRUE(UnregisterThreadWaitFd(fds[0]));
    PostMessage(nullptr, WM_SOCKET_INPUT, 0, 0);
  }));
  MSG m{};
  ASSERT_EQ(GetMessage(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(UnregisterThreadWaitFd(fds[0]));
  // Unregistered, the still readable pipe no longer ends pumping waits.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_EQ(calls, 1);
  close(fds[0]);
  close(fds[1]);
}

TEST(ThreadWaitFds, BadRegistrationsAndClosedDescriptors) {
  // The thread's waiter makes its own descriptor on its first wait with descriptors; made now,
  // it cannot take the number of the one closed below.
  int idle[2];
  ASSERT_EQ(pipe(idle), 0);
  EXPECT_EQ(WaitForObjectsAndFds(0, nullptr, 1, idle, 1, false), WAIT_TIMEOUT);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Watched under a number far above the lowest free one: a descriptor another thread opens
  // meanwhile (the process has background threads) cannot take it once it is closed.
  const int watched = fcntl(fds[0], F_DUPFD_CLOEXEC, 900);
  ASSERT_GE(watched, 900);
  close(fds[0]);
  fds[0] = watched;
  auto nothing = [] {};
  EXPECT_FALSE(RegisterThreadWaitFd(-1, nothing));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(RegisterThreadWaitFd(fds[0], nullptr));
  EXPECT_FALSE(UnregisterThreadWaitFd(fds[0]));
  ASSERT_TRUE(RegisterThreadWaitFd(fds[0], nothing));
  EXPECT_FALSE(RegisterThreadWaitFd(fds[0], nothing)) << "registered twice";
  // Another thread's registrations are its own.
  std::thread([&] { EXPECT_FALSE(UnregisterThreadWaitFd(fds[0])); }).join();
  // Closed without unregistering: dropped at the next wait instead of ending every wait.
  close(fds[0]);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_FALSE(UnregisterThreadWaitFd(fds[0]));
  close(fds[1]);
  close(idle[0]);
  close(idle[1]);
}

TEST(QueueWakeFd, BecomesReadableWhenATimerFallsDueAndQuietAfterPumping) {
  // On a thread of its own: its queue holds nothing from other tests.
  std::thread([] {
    const int fd = GetMessageQueueWakeFd();
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable with an empty queue";
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(poll(&p, 1, static_cast<int>(kLong)), 1) << "a due timer did not wake it";
    uint64_t count = 0;
    EXPECT_EQ(read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable after the timer message was taken";
    EXPECT_EQ(poll(&p, 1, static_cast<int>(kLong)), 1) << "the next period did not wake it";
    EXPECT_TRUE(KillTimer(nullptr, timer));
    EXPECT_EQ(poll(&p, 1, 0), 0) << "readable after the only timer was killed";
    // A post makes it readable; taking the message quiets it.
    PostMessage(nullptr, WM_SOCKET_INPUT, 0, 0);
    EXPECT_EQ(poll(&p, 1, static_cast<int>(kLong)), 1);
    EXPECT_TRUE(PumpPendingMessages());
    EXPECT_EQ(poll(&p, 1, 0), 0);
  }).join();
}

}  // namespace
}  // namespace lwos
