#include "platform/os/thread_wait_fds.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/os/internal/waiter.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

struct Registration {
  int fd = -1;
  ThreadWaitFdCallback onReadable;
  ThreadWaitFdBuffered hasBuffered;
  bool running = false;  // its callback is on the stack
  bool removed = false;
};

// Shared pointers: a callback may unregister itself (or others) while it runs.
using Registrations = std::vector<std::shared_ptr<Registration>>;

// The calling thread's registrations. The pointer is trivially destructible and so stays
// readable while the thread's other thread-local objects go at its end (a window back-end that
// unregisters then finds nothing instead of a destroyed vector); the owner frees the list.
thread_local Registrations* tlsList = nullptr;
struct ListOwner {
  ~ListOwner() {
    delete tlsList;
    tlsList = nullptr;
  }
};
thread_local ListOwner tlsListOwner;

Registrations& List() {
  if (!tlsList) {
    tlsList = new Registrations;
    (void)&tlsListOwner;  // constructs the owner on this thread
  }
  return *tlsList;
}

Registrations::iterator Find(Registrations& list, int fd) {
  return std::find_if(list.begin(), list.end(), [fd](const auto& r) { return r->fd == fd; });
}

// Appends the descriptors whose callbacks may run now; returns how many.
uint32_t AppendFds(pollfd* fds) {
  uint32_t n = 0;
  for (const auto& r : List()) {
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
  Registrations& list = List();
  std::shared_ptr<Registration> due[kMaxThreadWaitFds];
  uint32_t dueCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!fds[i].revents) continue;
    auto it = Find(list, fds[i].fd);
    if (it == list.end() || (*it)->running) continue;
    if (fds[i].revents & POLLNVAL) {
      // Closed behind the registry's back: nothing will ever make it readable again.
      (*it)->removed = true;
      list.erase(it);
      continue;
    }
    due[dueCount++] = *it;
  }
  for (const auto& r : list) {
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
  for (const auto& r : List()) {
    if (!r->running && r->hasBuffered && r->hasBuffered()) return true;
  }
  return false;
}

}  // namespace

bool RegisterThreadWaitFd(int fd, ThreadWaitFdCallback onReadable,
                          ThreadWaitFdBuffered hasBuffered) {
  Registrations& list = List();
  if (fd < 0 || !onReadable || Find(list, fd) != list.end() || list.size() >= kMaxThreadWaitFds) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto r = std::make_shared<Registration>();
  r->fd = fd;
  r->onReadable = std::move(onReadable);
  r->hasBuffered = std::move(hasBuffered);
  list.push_back(std::move(r));
  return true;
}

bool UnregisterThreadWaitFd(int fd) {
  if (!tlsList) {  // none registered, or the thread is ending
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto it = Find(*tlsList, fd);
  if (it == tlsList->end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  (*it)->removed = true;
  tlsList->erase(it);
  return true;
}

namespace detail {

bool HasThreadWaitFds() {
  return tlsList && !tlsList->empty();
}

void BlockWithThreadWaitFds(Waiter& waiter, pollfd* fds, uint32_t callerCount, int64_t deadlineNs) {
  if (!HasThreadWaitFds()) {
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
  if (!HasThreadWaitFds()) return false;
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
