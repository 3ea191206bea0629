#include "platform/os/internal/process_broadcasts.h"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/diagnostics.h"
#include "platform/os/runtime_folder.h"
#include "platform/os/win_values.h"

namespace lwos::detail {

ssize_t SendWithCredentials(int sender, const sockaddr_un& address, const void* data, size_t size,
                            const ucred& credentials, int flags) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof credentials)] = {};
  iovec part{const_cast<void*>(data), size};
  msghdr m{};
  m.msg_name = const_cast<sockaddr_un*>(&address);
  m.msg_namelen = sizeof address;
  m.msg_iov = &part;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_CREDENTIALS;
  c->cmsg_len = CMSG_LEN(sizeof credentials);
  std::memcpy(CMSG_DATA(c), &credentials, sizeof credentials);
  ssize_t n = 0;
  while ((n = sendmsg(sender, &m, flags)) < 0 && errno == EINTR) {
  }
  return n;
}

namespace {

constexpr uint32_t kLastMessageId = 0xFFFF;
constexpr const char* kSocketSuffix = ".broadcast";
// How long the end of the process waits for the receiver thread.
constexpr auto kStopWait = std::chrono::milliseconds(2000);

// Set by the receiver thread when it has left its loop; the thread and the stopping side share it.
struct ReceiverEnd {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
};

enum class State { kNone, kSubscribed, kFailed, kClosed };

struct Channel {
  std::mutex lock;  // subscribe and unsubscribe
  std::atomic<State> state{State::kNone};
  // Valid while subscribed; guarded by lock.
  int socketFd = -1;
  int stopFd = -1;
  pid_t ownerPid = 0;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  std::shared_ptr<ReceiverEnd> end;
};

Channel& TheChannel() {
  static Channel* channel = new Channel;  // never destroyed: the receiver may outlive exit()
  return *channel;
}

bool IsRegisteredMessage(uint32_t message) {
  return message >= kFirstRegisteredMessage && message <= kLastMessageId;
}

// "<pid>.broadcast" with a pid of digits only.
bool ParseSocketName(const char* name, pid_t* pid) {
  const size_t length = std::strlen(name);
  const size_t suffix = std::strlen(kSocketSuffix);
  if (length <= suffix || length - suffix > 9 ||
      std::strcmp(name + length - suffix, kSocketSuffix)) {
    return false;
  }
  pid_t value = 0;
  for (size_t i = 0; i < length - suffix; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  *pid = value;
  return value > 0;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A socket file that stands for no process any more goes, unless it was replaced meanwhile.
void RemoveStale(const std::string& path, const struct stat& seen) {
  struct stat now {};
  if (lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino) {
    unlink(path.c_str());
  }
}

// Takes every datagram waiting on the socket; a bad one is dropped.
void ReceiveAll(int socketFd) {
  for (;;) {
    BroadcastDatagram d{};
    iovec part{&d, sizeof d};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 16)];
    msghdr m{};
    m.msg_iov = &part;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(socketFd, &m, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // EAGAIN: nothing more for now
    bool fromThisUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred credentials{};
        std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
        fromThisUser = credentials.uid == getuid() || credentials.uid == geteuid();
      } else if (c->cmsg_type == SCM_RIGHTS) {
        // Descriptors nobody asked for are closed at once.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
          int fd = -1;
          std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
          if (fd >= 0) close(fd);
        }
      }
    }
    if (!fromThisUser || n != sizeof d || (m.msg_flags & MSG_TRUNC) || d.magic != kBroadcastMagic ||
        !IsRegisteredMessage(d.message)) {
      continue;
    }
    PostToTopLevelWindows(d.message, static_cast<WPARAM>(d.wParam), static_cast<LPARAM>(d.lParam));
  }
}

void ReceiverMain(int socketFd, int stopFd, std::shared_ptr<ReceiverEnd> end) {
  pthread_setname_np(pthread_self(), "lw-broadcasts");
  for (;;) {
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) ReceiveAll(socketFd);
    if (fds[0].revents & (POLLERR | POLLNVAL)) break;
  }
  std::lock_guard<std::mutex> guard(end->lock);
  end->done = true;
  end->changed.notify_all();
}

bool Subscribe(Channel& c) {
  const pid_t self = getpid();
  const std::string path = BroadcastSocketPath(self);
  if (path.empty()) return false;  // the runtime folder said why
  sockaddr_un address{};
  if (!FillAddress(path, &address)) {
    ReportDiagnosticNote("no broadcasts between processes: the socket path " + path +
                         " is too long");
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (st.st_uid != geteuid()) {
      ReportDiagnosticNote("no broadcasts between processes: " + path + " belongs to another user");
      return false;
    }
    unlink(path.c_str());  // left by an earlier process of the same pid
  }
  int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const int on = 1;
  if (socketFd < 0 || stopFd < 0 ||
      setsockopt(socketFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      lstat(path.c_str(), &st) != 0) {
    ReportDiagnosticNote("no broadcasts between processes: " + path + " cannot be bound (" +
                         std::strerror(errno) + ")");
    CloseFd(socketFd);
    CloseFd(stopFd);
    return false;
  }
  auto end = std::make_shared<ReceiverEnd>();
  try {
    std::thread(ReceiverMain, socketFd, stopFd, end).detach();
  } catch (const std::system_error&) {
    ReportDiagnosticNote("no broadcasts between processes: the receiver thread cannot start");
    unlink(path.c_str());
    CloseFd(socketFd);
    CloseFd(stopFd);
    return false;
  }
  c.socketFd = socketFd;
  c.stopFd = stopFd;
  c.ownerPid = self;
  c.path = path;
  c.device = st.st_dev;
  c.inode = st.st_ino;
  c.end = std::move(end);
  return true;
}

// Sends one datagram to one process's socket; what fails leaves that process out of this
// broadcast. A socket with nothing bound to it (ECONNREFUSED) was left by a process that ended
// without removing it, and so was a full one (EAGAIN) whose pid is gone (a child that inherited
// the descriptor keeps it bound, but nobody takes from it). A socket that still takes datagrams
// stays even when its pid does not exist here: it may belong to another pid namespace.
void SendToProcess(const std::string& path, pid_t pid, const BroadcastDatagram& d, int* sender) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  if (st.st_uid != geteuid()) {
    ReportDiagnosticNote("the broadcast socket " + path + " belongs to another user: not used");
    return;
  }
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return;
  if (*sender < 0) *sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (*sender < 0) return;
  const ucred credentials{getpid(), getuid(), getgid()};
  const ssize_t n =
      SendWithCredentials(*sender, address, &d, sizeof d, credentials, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return;
  const bool stale = errno == ECONNREFUSED || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                               kill(pid, 0) != 0 && errno == ESRCH);
  if (stale) RemoveStale(path, st);
}

// Ends the subscription when the process exits or the platform library is unloaded.
struct ChannelLifetime {
  ~ChannelLifetime() { UnsubscribeFromProcessBroadcasts(false); }
};
ChannelLifetime g_channelLifetime;

}  // namespace

std::string BroadcastSocketPath(pid_t pid) {
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return "";
  return folder + "/" + std::to_string(pid) + kSocketSuffix;
}

void SubscribeToProcessBroadcasts() {
  Channel& c = TheChannel();
  if (c.state.load(std::memory_order_acquire) != State::kNone) return;
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.state.load(std::memory_order_relaxed) != State::kNone) return;
  c.state.store(Subscribe(c) ? State::kSubscribed : State::kFailed, std::memory_order_release);
}

void UnsubscribeFromProcessBroadcasts(bool allowAgain) {
  Channel& c = TheChannel();
  std::lock_guard<std::mutex> guard(c.lock);
  const State next = allowAgain ? State::kNone : State::kClosed;
  if (c.state.load(std::memory_order_relaxed) != State::kSubscribed) {
    c.state.store(next, std::memory_order_release);
    return;
  }
  c.state.store(next, std::memory_order_release);
  // A child made by fork() has the parent's descriptors but not its thread or its socket file.
  if (getpid() != c.ownerPid) return;
  const uint64_t one = 1;
  ssize_t written = 0;
  while ((written = write(c.stopFd, &one, sizeof one)) < 0 && errno == EINTR) {
  }
  bool stopped = false;
  {
    std::unique_lock<std::mutex> wait(c.end->lock);
    stopped = c.end->changed.wait_for(wait, kStopWait, [&] { return c.end->done; });
  }
  struct stat st {};
  if (lstat(c.path.c_str(), &st) == 0 && st.st_dev == c.device && st.st_ino == c.inode) {
    unlink(c.path.c_str());
  }
  if (stopped) {
    CloseFd(c.socketFd);
    CloseFd(c.stopFd);
  } else {
    // The thread may still read them: they stay open and are lost.
    c.socketFd = -1;
    c.stopFd = -1;
  }
  c.end.reset();
  c.path.clear();
}

bool IsSubscribedToProcessBroadcasts() {
  return TheChannel().state.load(std::memory_order_acquire) == State::kSubscribed;
}

void BroadcastToOtherProcesses(uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!IsRegisteredMessage(message)) return;
  const std::string folder = GetRuntimeFolder();
  if (folder.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const pid_t self = getpid();
  const BroadcastDatagram d{kBroadcastMagic,
                            message,
                            static_cast<uint64_t>(wParam),
                            static_cast<int64_t>(lParam),
                            static_cast<uint32_t>(self),
                            0};
  int sender = -1;
  while (const dirent* entry = readdir(dir)) {
    pid_t pid = 0;
    if (!ParseSocketName(entry->d_name, &pid) || pid == self) continue;
    SendToProcess(folder + "/" + entry->d_name, pid, d, &sender);
  }
  closedir(dir);
  CloseFd(sender);
}

}  // namespace lwos::detail
