#pragma once
// Helpers of the network handler tests: loopback sockets and the process's descriptor and thread
// counts, which a test compares before and after its handlers ran.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/agents/agent.h"
#include "core/network/services/network_services.h"
#include "core/network/transport/net_handler.h"
#include "platform/os/sync.h"
#include "platform/os/wait_until_test_support.h"
#include "platform/os/win_values.h"

namespace lw::nettest {

inline int CountEntries(const char* folder) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') ++n;
  }
  ::closedir(dir);
  return n;
}
// A thread's first wait on a socket and an event gives it a wait descriptor of its own, which it
// keeps for its life.
inline void GiveThreadItsWaitDescriptor() {
  thread_local bool given = false;
  if (given) return;
  given = true;
  int pair[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  lwos::HANDLE event = lwos::CreateEvent(true, false);
  WaitSocketReadable(&pair[0], 0.001, event);
  lwos::CloseHandle(event);
  ::close(pair[0]);
  ::close(pair[1]);
}
// The count includes the calling thread's own wait descriptor, so that a test whose thread
// exchanges on a socket for the first time finds it in the count before as after.
inline int OpenDescriptors() {
  GiveThreadItsWaitDescriptor();
  return CountEntries("/proc/self/fd");
}
inline int Threads() {
  // The thread sanitizer starts a thread of its own with the process's first other thread: one
  // made and joined before the first count leaves only the handlers' threads to compare.
  static const bool started = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)started;
  return CountEntries("/proc/self/task");
}
// A stopped thread has signalled its end before the system has taken it away and before its
// own wait descriptor is closed: a count is read again until it is at most the expected or ten
// seconds have passed.
inline int Settled(int (*count)(), int expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int now = count();
  while (now > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    now = count();
  }
  return now;
}
inline int SettledThreads(int expected) {
  return Settled(&Threads, expected);
}
inline int SettledDescriptors(int expected) {
  return Settled(&OpenDescriptors, expected);
}

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A loopback port that is free now (bound and released at once).
inline uint16_t FreePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A loopback port kept for a server the test starts later, until Release. A port FreePort gave
// is free only at that moment: under load another process's bind to port 0, or any outgoing
// connection's source port, may take it before the server binds it, and the server cannot
// start. This one stays bound (with SO_REUSEADDR, never listening), which keeps it from both,
// while a server that binds with SO_REUSEADDR, as the core's servers do, still takes it.
struct ReservedPort {
  int fd = -1;
  uint16_t port = 0;
  ReservedPort() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      Release();
      return;
    }
    port = ntohs(a.sin_port);
  }
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  ~ReservedPort() { Release(); }
  void Release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A socket connected to 127.0.0.1:port (-1 when the connection fails).
inline int ConnectLoopback(int type, uint16_t port) {
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits (generously) for an event a handler's thread sets.
inline bool WaitFor(lwos::HANDLE event, uint32_t ms = 10000) {
  return lwos::WaitForSingleObject(event, ms) == lwos::WAIT_OBJECT_0;
}

// Takes the agent's queued messages until the network controller's wake-up (AM_NETQUEUE) comes,
// for at most the given seconds: true when it came.
inline bool AwaitNetQueue(LWRunTimeEnvironement::CLWAgent* agent, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    if (LWRunTimeEnvironement::CLWAgent::Dequeue(agent, &code, &parameter, &cycle) == 1 &&
        code == LWRunTimeEnvironement::AM_NETQUEUE) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

// The controllers linked to services; -1 when their lock is not had within lockMs.
inline int32_t LinkedControllers(SLWNetworkServices& services, uint32_t lockMs) {
  if (services.lock.Lock(false, lockMs) != 1) return -1;
  const int32_t count = services.controllers.count;
  services.lock.Unlock();
  return count;
}

// Until count controllers are linked to services, at most bound.
inline bool ControllersBecome(SLWNetworkServices& services, int32_t count,
                              std::chrono::steady_clock::duration bound, uint32_t lockMs) {
  return lwos::testing_support::WaitUntil(
      [&] { return LinkedControllers(services, lockMs) == count; }, bound,
      [](std::chrono::steady_clock::duration) { std::this_thread::yield(); });
}

}  // namespace lw::nettest
