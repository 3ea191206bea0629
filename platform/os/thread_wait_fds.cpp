#include "platform/os/thread_wait_fds.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/os/sync.h"
#include "platform/os/waiter.h"

namespace lwos {
namespace {

struct Registration {
  int fd = -1;
  ThreadWaitFdCallback onReadable;
  ThreadWaitFdBuffered hasBuffered;
  bool running = false;  // its callback is on the stack
  bool removed = false;
};

// The calling thread's registrations. Shared pointers: a callback may unregister itself (or
// others) while it runs.
thread_local std::vector<std::shared_ptr<Registration>> tlsRegistrations;

std::vector<std::shared_ptr<Registration>>::iterator Find(int fd) {
  return std::find_if(tlsRegistrations.begin(), tlsRegistrations.end(),
                      [fd](const auto& r) { return r->fd == fd; });
}

// Appends the descriptors whose callbacks may run now; returns how many.
uint32_t AppendFds(pollfd* fds) {
  uint32_t n = 0;
  for (const auto& r : tlsRegistrations) {
    if (r->running) continue;
    fds[n].fd = r->fd;
    fds[n].events = POLLIN;
    fds[n].revents = 0;
    ++n;
  }
  return n;
}

// Runs the callbacks of the registrations that are ready in fds[0..count) or have buffered
// input. True when any ran.
bool Serve(const pollfd* fds, uint32_t count) {
  std::shared_ptr<Registration> due[kMaxThreadWaitFds];
  uint32_t dueCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    auto it = Find(fds[i].fd);
    if (it == tlsRegistrations.end() || (*it)->running) continue;
    if (fds[i].revents & POLLNVAL) {
      // Closed behind the registry's back: nothing will ever make it readable again.
      (*it)->removed = true;
      tlsRegistrations.erase(it);
      continue;
    }
    due[dueCount++] = *it;
  }
  for (const auto& r : tlsRegistrations) {
    if (r->running || !r->hasBuffered) continue;
    if (std::find(due, due + dueCount, r) != due + dueCount) continue;
    if (r->hasBuffered()) due[dueCount++] = r;
  }
  for (uint32_t i = 0; i < dueCount; ++i) {
    Registration& r = *due[i];
    if (r.removed) continue;  // an earlier callback unregistered it
    r.running = true;
    r.onReadable();
    r.running = false;
  }
  return dueCount > 0;
}

bool AnyBuffered() {
  for (const auto& r : tlsRegistrations) {
    if (!r->running && r->hasBuffered && r->hasBuffered()) return true;
  }
  return false;
}

}  // namespace

bool RegisterThreadWaitFd(int fd, ThreadWaitFdCallback onReadable,
                          ThreadWaitFdBuffered hasBuffered) {
  if (fd < 0 || !onReadable || Find(fd) != tlsRegistrations.end() ||
      tlsRegistrations.size() >= kMaxThreadWaitFds) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto r = std::make_shared<Registration>();
  r->fd = fd;
  r->onReadable = std::move(onReadable);
  r->hasBuffered = std::move(hasBuffered);
  tlsRegistrations.push_back(std::move(r));
  return true;
}

bool UnregisterThreadWaitFd(int fd) {
  auto it = Find(fd);
  if (it == tlsRegistrations.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  (*it)->removed = true;
  tlsRegistrations.erase(it);
  return true;
}

namespace detail {

bool HasThreadWaitFds() {
  return !tlsRegistrations.empty();
}

void BlockWithThreadWaitFds(Waiter& waiter, pollfd* fds, uint32_t callerCount, int64_t deadlineNs) {
  if (tlsRegistrations.empty()) {
    if (callerCount > 0) {
      waiter.Poll(fds, callerCount + 1, deadlineNs);
    } else {
      waiter.Block(deadlineNs);
    }
    return;
  }
  pollfd* own = fds + 1 + callerCount;
  if (AnyBuffered()) {
    Serve(own, 0);
    return;
  }
  const uint32_t ownCount = AppendFds(own);
  waiter.Poll(fds, 1 + callerCount + ownCount, deadlineNs);
  Serve(own, ownCount);
}

bool ServeThreadWaitFdsNow() {
  if (tlsRegistrations.empty()) return false;
  pollfd fds[kMaxThreadWaitFds];
  const uint32_t count = AppendFds(fds);
  if (count > 0) {
    int n = 0;
    do {
      n = poll(fds, count, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      for (uint32_t i = 0; i < count; ++i) fds[i].revents = 0;
    }
  }
  return Serve(fds, count);
}

}  // namespace detail
}  // namespace lwos
