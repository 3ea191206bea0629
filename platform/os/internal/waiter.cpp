#include "platform/os/internal/waiter.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

namespace lwos::detail {
namespace {

// Long enough for a partner thread on another core to answer a ping-pong (a futex wake-up takes
// tens of microseconds in a virtual machine), short enough not to matter to a thread that waits
// for long.
constexpr int64_t kSpinNs = 8'000;

timespec ToTimespec(int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return ts;
}

void FutexWaitUntil(std::atomic<uint32_t>* word, uint32_t expected, int64_t deadlineNs) {
  // FUTEX_WAIT_BITSET takes an absolute CLOCK_MONOTONIC time.
  timespec ts = ToTimespec(deadlineNs);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG,
          expected, deadlineNs == kNoDeadline ? nullptr : &ts, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeOne(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr,
          nullptr, 0);
}

// Waiters are never freed (see waiter.h); a thread takes one from here and gives it back.
struct WaiterPool {
  std::mutex lock;
  Waiter* free = nullptr;
};

WaiterPool& Pool() {
  static WaiterPool* pool = new WaiterPool;  // never destroyed: threads may end after exit()
  return *pool;
}

}  // namespace

bool SpinningHelps() {
  static const bool helps = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  return helps;
}

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t DeadlineAfter(uint32_t milliseconds) {
  if (milliseconds == 0xFFFFFFFFu) return kNoDeadline;
  return MonotonicNs() + static_cast<int64_t>(milliseconds) * 1'000'000;
}

void Waiter::Block(int64_t deadlineNs) {
  if (SpinUntil(kSpinNs, deadlineNs,
                [this] { return word_.load(std::memory_order_acquire) == kNotified; })) {
    return;
  }
  uint32_t expected = kIdle;
  if (!word_.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return;
  if (deadlineNs != kNoDeadline && MonotonicNs() >= deadlineNs) return;
  FutexWaitUntil(&word_, kSleeping, deadlineNs);
}

int Waiter::EventFd() {
  int fd = eventFd_.load(std::memory_order_relaxed);
  if (fd < 0) {
    fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    eventFd_.store(fd, std::memory_order_release);
  }
  return fd;
}

void Waiter::CloseEventFd() {
  // Sequentially consistent with Notify: a Notify counted after this exchange reads -1 and
  // writes nothing; one counted before it is waited for (a single write call).
  const int fd = eventFd_.exchange(-1);
  if (fd < 0) return;
  while (notifying_.load() != 0) sched_yield();
  close(fd);
}

int Waiter::Poll(pollfd* fds, unsigned count, int64_t deadlineNs) {
  fds[0].fd = EventFd();
  fds[0].events = POLLIN;
  fds[0].revents = 0;
  uint32_t expected = kIdle;
  int ready = 0;
  if (word_.compare_exchange_strong(expected, kPolling, std::memory_order_acq_rel)) {
    int64_t rest = 0;
    if (deadlineNs != kNoDeadline) {
      rest = deadlineNs - MonotonicNs();
      if (rest < 0) rest = 0;
    }
    timespec ts = ToTimespec(rest);
    ready = ppoll(fds, count, deadlineNs == kNoDeadline ? nullptr : &ts, nullptr);
    if (ready < 0 && errno == EINTR) ready = 0;
    word_.exchange(kIdle, std::memory_order_acq_rel);
  } else {
    // Already notified: only look at the descriptors.
    ready = poll(fds + 1, count - 1, 0);
    if (ready < 0 && errno == EINTR) ready = 0;
  }
  if (fds[0].revents & POLLIN) {
    uint64_t drained = 0;
    [[maybe_unused]] ssize_t n = read(fds[0].fd, &drained, sizeof drained);
    --ready;
  }
  return ready;
}

void Waiter::Notify() {
  notifying_.fetch_add(1);
  const uint32_t old = word_.exchange(kNotified, std::memory_order_acq_rel);
  if (old == kSleeping) {
    FutexWakeOne(&word_);
  } else if (old == kPolling) {
    // The poller may have woken meanwhile and its thread ended: its descriptor is then -1 here
    // or still open until this call is done.
    const int fd = eventFd_.load();
    const uint64_t one = 1;
    if (fd >= 0) {
      [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
  }
  notifying_.fetch_sub(1);
}

namespace {

struct WaiterSlot {
  Waiter* waiter = nullptr;
  ~WaiterSlot() {
    if (!waiter) return;
    waiter->CloseEventFd();
    WaiterPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    waiter->nextFree = pool.free;
    pool.free = waiter;
  }
};

thread_local WaiterSlot tlsWaiter;

}  // namespace

Waiter& CurrentWaiter() {
  WaiterSlot& slot = tlsWaiter;
  if (slot.waiter) return *slot.waiter;
  WaiterPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.free) {
      slot.waiter = pool.free;
      pool.free = slot.waiter->nextFree;
    }
  }
  if (!slot.waiter) slot.waiter = new Waiter;
  return *slot.waiter;
}

}  // namespace lwos::detail
