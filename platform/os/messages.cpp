// Per-thread message queues: posting, sending across threads, peeking and pumping, timers,
// registered message names, and the queue's part in the message-aware waits.
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

#include "platform/os/clock.h"
#include "platform/os/internal/live_threads.h"
#include "platform/os/internal/message_names.h"
#include "platform/os/internal/message_queue.h"
#include "platform/os/internal/process_broadcasts.h"
#include "platform/os/internal/window_system.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/threads.h"

namespace lwos {
namespace detail {
namespace {

// Windows never runs a timer faster than this (USER_TIMER_MINIMUM).
constexpr uint32_t kMinimumTimerMs = 10;

// Only thread messages: hwnd -1 as a GetMessage/PeekMessage filter.
HWND const kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

struct QueueRegistry {
  std::mutex lock;
  std::unordered_map<uint32_t, std::shared_ptr<ThreadQueue>> byThread;
};

QueueRegistry& Queues() {
  static QueueRegistry* registry = new QueueRegistry;  // never destroyed (threads outlive exit())
  return *registry;
}

// Ends the queue of a thread that is not a CreateThread thread (main, std::thread) when the
// thread's thread-local storage goes.
struct QueueSlot {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueSlot() {
    if (queue) EndThreadMessageQueue();
  }
};

thread_local QueueSlot tlsQueue;

// The queue of another thread; made for a thread that runs but has not used its queue yet, so
// that a post right after CreateThread is not lost.
std::shared_ptr<ThreadQueue> QueueOfThread(uint32_t threadId) {
  QueueRegistry& r = Queues();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byThread.find(threadId);
  if (it != r.byThread.end()) return it->second;
  if (!IsLiveThread(threadId)) return nullptr;
  auto q = std::make_shared<ThreadQueue>(threadId);
  r.byThread.emplace(threadId, q);
  return q;
}

// Under q.lock: the earliest due time of all timers.
int64_t NextTimerDue(const ThreadQueue& q) {
  int64_t due = kNoDeadline;
  for (const Timer& t : q.timers) due = std::min(due, t.dueNs);
  return due;
}

// Under q.lock, after the queue changed: the front end's wake descriptor (a timerfd) is made to
// expire at once while the queue holds a message to take, at the next timer's due time while it
// holds only timers, and never while it is empty. An absolute time long past expires at once.
void UpdateWakeFd(const ThreadQueue& q) {
  if (q.wakeFd < 0) return;
  itimerspec when{};
  if (!q.posted.empty() || !q.sent.empty() || q.quit) {
    when.it_value.tv_nsec = 1;
  } else if (const int64_t due = NextTimerDue(q); due != kNoDeadline) {
    const int64_t at = std::max<int64_t>(due, 1);
    when.it_value.tv_sec = static_cast<time_t>(at / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(at % 1'000'000'000);
  }
  timerfd_settime(q.wakeFd, TFD_TIMER_ABSTIME, &when, nullptr);
}

// Called under q.lock after something arrived: the owner's waiter, to be notified after the
// lock is released (or null when the owner does not wait for messages).
Waiter* OwnerToWake(ThreadQueue& q) {
  UpdateWakeFd(q);
  return q.waitDepth > 0 ? q.owner : nullptr;
}

bool Post(ThreadQueue& q, const Window* target, HWND window, uint32_t message, WPARAM wParam,
          LPARAM lParam) {
  Waiter* wake = nullptr;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.ended || (target && target->gone)) return false;
    q.posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
    wake = OwnerToWake(q);
  }
  if (wake) wake->Notify();
  return true;
}

void Complete(SentMessage& sent, LRESULT result) {
  sent.result = result;
  Waiter* sender = sent.sender;
  sent.done.store(true, std::memory_order_release);
  sender->Notify();
}

// Runs every message other threads have sent to this thread. True when it ran any.
bool ServeSent(ThreadQueue& q) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.sent.empty()) return any;
      sent = std::move(q.sent.front());
      q.sent.pop_front();
    }
    any = true;
    std::shared_ptr<Window> w = FindWindow(sent->window);
    LRESULT result = 0;
    if (w && w->ownerThread == q.threadId) {
      result = CallProcedure(*w, sent->message, sent->wParam, sent->lParam);
    }
    Complete(*sent, result);
  }
}

bool Matches(HWND window, uint32_t message, HWND filter, uint32_t filterMin, uint32_t filterMax) {
  if (filter == kThreadMessagesOnly) {
    if (window) return false;
  } else if (filter && window != filter) {
    return false;
  }
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool HasMessageLocked(const ThreadQueue& q, int64_t now) {
  return !q.posted.empty() || !q.sent.empty() || q.quit || NextTimerDue(q) <= now;
}

// Takes the next message matching the filter, after running sent messages: posted messages in
// order, then the quit flag (whatever the filter), then a due timer. *served: a sent message ran.
bool Take(ThreadQueue& q, MSG* msg, HWND filter, uint32_t filterMin, uint32_t filterMax,
          bool remove, bool* served, int64_t* timerDue) {
  if (ServeSent(q)) *served = true;
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(it->hwnd, it->message, filter, filterMin, filterMax)) continue;
    *msg = *it;
    if (remove) {
      q.posted.erase(it);
      UpdateWakeFd(q);
    }
    return true;
  }
  if (q.quit) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), POINT{0, 0}};
    if (remove) {
      q.quit = false;
      UpdateWakeFd(q);
    }
    return true;
  }
  const int64_t now = MonotonicNs();
  Timer* due = nullptr;
  for (Timer& t : q.timers) {
    if (t.dueNs > now || !Matches(t.window, WM_TIMER, filter, filterMin, filterMax)) continue;
    if (!due || t.dueNs < due->dueNs) due = &t;
  }
  if (due) {
    *msg = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure),
               GetTickCount(), POINT{0, 0}};
    // However many periods went by, one WM_TIMER stands for all of them.
    if (remove) {
      due->dueNs = now + due->intervalNs;
      UpdateWakeFd(q);
    }
    return true;
  }
  if (timerDue) *timerDue = NextTimerDue(q);
  return false;
}

void BeginWait(ThreadQueue& q) {
  std::lock_guard<std::mutex> guard(q.lock);
  ++q.waitDepth;
}

void EndWait(ThreadQueue& q) {
  std::lock_guard<std::mutex> guard(q.lock);
  --q.waitDepth;
}

// SendMessage to a window of another thread: queued there, and waited for while this thread
// serves what is sent to itself. False when the window went or the time-out passed first.
bool SendAcross(const Window& target, uint32_t message, WPARAM wParam, LPARAM lParam,
                int64_t deadlineNs, LRESULT* result) {
  Waiter& waiter = CurrentWaiter();
  auto sent = std::make_shared<SentMessage>();
  sent->window = target.handle;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = &waiter;
  ThreadQueue& theirs = *target.queue;
  Waiter* wake = nullptr;
  {
    std::lock_guard<std::mutex> guard(theirs.lock);
    if (theirs.ended || target.gone) return false;
    theirs.sent.push_back(sent);
    wake = OwnerToWake(theirs);
  }
  if (wake) wake->Notify();

  ThreadQueue& mine = *CurrentQueue();
  BeginWait(mine);
  for (;;) {
    waiter.Prepare();
    if (sent->done.load(std::memory_order_acquire)) break;
    if (ServeSent(mine)) continue;
    if (deadlineNs != kNoDeadline && MonotonicNs() >= deadlineNs) {
      std::lock_guard<std::mutex> guard(theirs.lock);
      auto it = std::find(theirs.sent.begin(), theirs.sent.end(), sent);
      if (it != theirs.sent.end()) theirs.sent.erase(it);  // else it runs now; the result is lost
      break;
    }
    waiter.Block(deadlineNs);
  }
  EndWait(mine);
  if (!sent->done.load(std::memory_order_acquire)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  *result = sent->result;
  return true;
}

bool SendToWindow(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, int64_t deadlineNs,
                  LRESULT* result) {
  if (window == HWND_BROADCAST) {
    if (message == WM_NULL) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    LRESULT ignored = 0;
    for (const auto& w : TopLevelWindows()) {
      SendToWindow(w->handle, message, wParam, lParam, deadlineNs, &ignored);
    }
    // Other processes get a registered message posted; nobody waits for them.
    BroadcastToOtherProcesses(message, wParam, lParam);
    *result = 0;
    return true;
  }
  std::shared_ptr<Window> w = FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (w->ownerThread == GetCurrentThreadId()) {
    *result = CallProcedure(*w, message, wParam, lParam);
    return true;
  }
  return SendAcross(*w, message, wParam, lParam, deadlineNs, result);
}

using TimerProcedure = void (*)(HWND, uint32_t, UINT_PTR, uint32_t);

// The queue a timer lives in: its window's owner's, or the calling thread's for a thread timer.
std::shared_ptr<ThreadQueue> TimerQueue(HWND window) {
  if (!window) return CurrentQueue();
  std::shared_ptr<Window> w = FindWindow(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w->queue;
}

}  // namespace

const std::shared_ptr<ThreadQueue>& CurrentQueue() {
  QueueSlot& slot = tlsQueue;
  if (slot.queue) return slot.queue;
  const uint32_t threadId = GetCurrentThreadId();
  {
    QueueRegistry& r = Queues();
    std::lock_guard<std::mutex> guard(r.lock);
    auto [it, inserted] = r.byThread.try_emplace(threadId);
    if (inserted) it->second = std::make_shared<ThreadQueue>(threadId);
    slot.queue = it->second;
  }
  std::lock_guard<std::mutex> guard(slot.queue->lock);
  slot.queue->owner = &CurrentWaiter();
  return slot.queue;
}

void DropQueuedFor(Window& target) {
  ThreadQueue& q = *target.queue;
  const HWND window = target.handle;
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    target.gone = true;
    std::erase_if(q.posted, [window](const MSG& m) { return m.hwnd == window; });
    std::erase_if(q.timers, [window](const Timer& t) { return t.window == window; });
    for (auto it = q.sent.begin(); it != q.sent.end();) {
      if ((*it)->window == window) {
        orphans.push_back(std::move(*it));
        it = q.sent.erase(it);
      } else {
        ++it;
      }
    }
    UpdateWakeFd(q);
  }
  for (const auto& sent : orphans) Complete(*sent, 0);
}

void PostToTopLevelWindows(uint32_t message, WPARAM wParam, LPARAM lParam) {
  for (const auto& w : TopLevelWindows()) {
    Post(*w->queue, w.get(), w->handle, message, wParam, lParam);
  }
}

void BeginQueueWait() { BeginWait(*CurrentQueue()); }

bool CheckQueueForWait(int64_t* timerDue) {
  ThreadQueue& q = *CurrentQueue();
  const bool served = ServeSent(q);
  std::lock_guard<std::mutex> guard(q.lock);
  *timerDue = NextTimerDue(q);
  return served || HasMessageLocked(q, MonotonicNs());
}

void EndQueueWait() { EndWait(*CurrentQueue()); }

void EndThreadMessageQueue() {
  std::shared_ptr<ThreadQueue> q;
  const uint32_t threadId = GetCurrentThreadId();
  {
    QueueRegistry& r = Queues();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byThread.find(threadId);
    if (it == r.byThread.end()) return;
    q = std::move(it->second);
    r.byThread.erase(it);
  }
  for (const auto& w : WindowsOfThread(threadId)) RetireWindow(w);
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->ended = true;
    q->owner = nullptr;
    q->posted.clear();
    q->timers.clear();
    orphans.swap(q->sent);
    if (q->wakeFd >= 0) close(q->wakeFd);
    q->wakeFd = -1;
  }
  for (const auto& sent : orphans) Complete(*sent, 0);
  tlsQueue.queue.reset();
}

}  // namespace detail

// --- posting, sending, pumping -------------------------------------------------------------------

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (!window) return detail::Post(*detail::CurrentQueue(), nullptr, nullptr, message, wParam, lParam);
  if (window == HWND_BROADCAST) {
    // Message 0 is what a failed registration returns: broadcast, it would reach every window of
    // the user as a message nobody asked for.
    if (message == WM_NULL) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    detail::PostToTopLevelWindows(message, wParam, lParam);
    detail::BroadcastToOtherProcesses(message, wParam, lParam);
    return true;
  }
  std::shared_ptr<detail::Window> w = detail::FindWindow(window);
  if (!w || !detail::Post(*w->queue, w.get(), window, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<detail::ThreadQueue> q = threadId == GetCurrentThreadId()
                                               ? detail::CurrentQueue()
                                               : detail::QueueOfThread(threadId);
  if (!q || !detail::Post(*q, nullptr, nullptr, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  return true;
}

void PostQuitMessage(int32_t exitCode) {
  detail::ThreadQueue& q = *detail::CurrentQueue();
  detail::Waiter* wake = nullptr;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.quit = true;
    q.quitCode = exitCode;
    wake = detail::OwnerToWake(q);
  }
  if (wake) wake->Notify();
}

LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return detail::SendToWindow(window, message, wParam, lParam, detail::kNoDeadline, &result)
             ? result
             : 0;
}

bool SendMessageTimeout(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                        uint32_t milliseconds, LRESULT* result) {
  LRESULT r = 0;
  if (!detail::SendToWindow(window, message, wParam, lParam, detail::DeadlineAfter(milliseconds),
                            &r)) {
    return false;
  }
  if (result) *result = r;
  return true;
}

int32_t GetMessage(MSG* msg, HWND filter, uint32_t filterMin, uint32_t filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (filter && filter != detail::kThreadMessagesOnly && !IsWindow(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  detail::ThreadQueue& q = *detail::CurrentQueue();
  detail::Waiter& waiter = detail::CurrentWaiter();
  detail::BeginWait(q);
  for (;;) {
    waiter.Prepare();
    bool served = false;
    int64_t timerDue = detail::kNoDeadline;
    if (detail::Take(q, msg, filter, filterMin, filterMax, true, &served, &timerDue)) break;
    // A procedure that ran may have waited itself and taken this wait's notifications: look again.
    if (served) continue;
    pollfd fds[1 + kMaxThreadWaitFds];
    detail::BlockWithThreadWaitFds(waiter, fds, 0, timerDue);
  }
  detail::EndWait(q);
  return msg->message == WM_QUIT ? 0 : 1;
}

bool PeekMessage(MSG* msg, HWND filter, uint32_t filterMin, uint32_t filterMax,
                 uint32_t removeFlags) {
  MSG ignored{};
  bool served = false;
  // Native input waiting on the thread's descriptors becomes messages first, as a peek at a
  // window's queue would find it on Windows.
  detail::ServeThreadWaitFdsNow();
  return detail::Take(*detail::CurrentQueue(), msg ? msg : &ignored, filter, filterMin, filterMax,
                      (removeFlags & PM_REMOVE) != 0, &served, nullptr);
}

bool TranslateMessage(const MSG* /*msg*/) { return false; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<detail::TimerProcedure>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam,
                                                          GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  std::shared_ptr<detail::Window> w = detail::FindWindow(msg->hwnd);
  if (!w || w->ownerThread != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return detail::CallProcedure(*w, msg->message, msg->wParam, msg->lParam);
}

bool PumpPendingMessages() {
  MSG msg{};
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int32_t>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

bool HasPendingMessages() {
  detail::ThreadQueue& q = *detail::CurrentQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return detail::HasMessageLocked(q, detail::MonotonicNs());
}

bool HasQueuedMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  detail::ThreadQueue& q = *detail::CurrentQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return std::any_of(q.posted.begin(), q.posted.end(), [&](const MSG& m) {
    return m.hwnd == window && m.message == message && m.wParam == wParam && m.lParam == lParam;
  });
}

int GetMessageQueueWakeFd() {
  detail::ThreadQueue& q = *detail::CurrentQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  if (q.wakeFd < 0) {
    q.wakeFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // What is already there must not wait for the next post.
    detail::UpdateWakeFd(q);
  }
  return q.wakeFd;
}

// --- timers --------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND window, UINT_PTR id, uint32_t milliseconds, void* timerProc) {
  std::shared_ptr<detail::ThreadQueue> q = detail::TimerQueue(window);
  if (!q) return 0;
  const int64_t interval =
      static_cast<int64_t>(std::max(milliseconds, detail::kMinimumTimerMs)) * 1'000'000;
  detail::Waiter* wake = nullptr;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->ended) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    auto same = [&](const detail::Timer& t) { return t.window == window && t.id == id; };
    auto it = std::find_if(q->timers.begin(), q->timers.end(), same);
    if (it == q->timers.end() && !window) {
      // A thread timer of an unknown id gets a new one, as on Windows.
      id = 1;
      while (std::any_of(q->timers.begin(), q->timers.end(), same)) ++id;
    }
    const int64_t due = detail::MonotonicNs() + interval;
    if (it != q->timers.end()) {
      *it = detail::Timer{window, id, interval, due, timerProc};
    } else {
      q->timers.push_back(detail::Timer{window, id, interval, due, timerProc});
    }
    // A GetMessage that blocks (or a front end's loop) has to learn the new due time.
    detail::UpdateWakeFd(*q);
    wake = q->waitDepth > 0 ? q->owner : nullptr;
  }
  if (wake) wake->Notify();
  return id != 0 ? id : 1;
}

bool KillTimer(HWND window, UINT_PTR id) {
  std::shared_ptr<detail::ThreadQueue> q = detail::TimerQueue(window);
  if (!q) return false;
  std::lock_guard<std::mutex> guard(q->lock);
  const auto removed = std::erase_if(
      q->timers, [&](const detail::Timer& t) { return t.window == window && t.id == id; });
  detail::UpdateWakeFd(*q);
  return removed > 0;
}

// --- registered messages -------------------------------------------------------------------------

uint32_t RegisterWindowMessage(const char* name) {
  return detail::RegisterMessageName(name);
}

uint32_t TryRegisterWindowMessage(const char* name) {
  return detail::RegisterMessageName(name, false);
}

}  // namespace lwos
