#include "platform/os/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_set>

#include "platform/os/internal/handle_table.h"
#include "platform/os/internal/kernel_object.h"
#include "platform/os/internal/live_threads.h"
#include "platform/os/internal/message_queue.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

// The control block of a thread. The thread itself holds one reference until it returns, so an
// abandoned thread keeps it (and whatever it points to) alive however long it runs on.
struct ThreadObject : KernelObject {
  ThreadObject(THREAD_START_ROUTINE r, void* p, uint32_t threadId)
      : KernelObject(Kind::kThread, false), routine(r), parameter(p), id(threadId) {}

  // The first of "returned" and "abandoned" decides the exit code.
  void Finish(uint32_t code) {
    bool expected = false;
    if (!ended.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return;
    exitCode.store(code, std::memory_order_seq_cst);
    Signal();
  }

  const THREAD_START_ROUTINE routine;
  void* const parameter;
  const uint32_t id;
  pthread_t pthread{};
  std::atomic<pid_t> linuxTid{0};
  uint32_t returned = 0;  // the routine's value, for the end below
  int cleanUpRounds = 0;  // rounds of the per-thread clean-up seen so far (the thread's own)
  std::atomic<bool> ended{false};
  std::atomic<uint32_t> exitCode{STILL_ACTIVE};
};

std::atomic<uint32_t> nextThreadId{1};
thread_local uint32_t tlsThreadId = 0;

struct LiveThreads {
  std::mutex lock;
  std::unordered_set<uint32_t> ids;
};

LiveThreads& Live() {
  static LiveThreads* live = new LiveThreads;  // never destroyed: threads may outlive exit()
  return *live;
}

void SetLive(uint32_t id, bool live) {
  LiveThreads& l = Live();
  std::lock_guard<std::mutex> guard(l.lock);
  if (live) {
    l.ids.insert(id);
  } else {
    l.ids.erase(id);
  }
}

ThreadObject* ThreadFromHandle(HANDLE handle) {
  KernelObject* o = detail::ObjectFromHandle(handle);
  if (!o) return nullptr;
  if (o->kind != KernelObject::Kind::kThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return static_cast<ThreadObject*>(o);
}

// A thread has ended when the libraries' clean-up of it has run too: its thread-local objects
// and what other libraries keep per thread (the GL dispatch's and the drivers' thread state).
// Whoever waits for the handle and then unloads a library or exits the process must never run
// that library's own clean-up beside the thread's. Thread-local destructors run before the
// per-thread keys' destructors, and every key's destructor runs in the first round; the end key
// asks for a second round and signals the handle there, after all of them.
void EndThread(ThreadObject* t) {
  t->Finish(t->returned);
  t->Release();
}

pthread_key_t EndKey();

void OnThreadCleanUp(void* value) {
  auto* t = static_cast<ThreadObject*>(value);
  if (++t->cleanUpRounds == 1 && pthread_setspecific(EndKey(), t) == 0) return;
  EndThread(t);
}

pthread_key_t EndKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, &OnThreadCleanUp);
    return k;
  }();
  return key;
}

void* ThreadMain(void* arg) {
  auto* t = static_cast<ThreadObject*>(arg);
  tlsThreadId = t->id;
  t->linuxTid.store(gettid(), std::memory_order_release);
  const bool endsAtCleanUp = pthread_setspecific(EndKey(), t) == 0;
  t->returned = t->routine(t->parameter);
  // Windows and queue go before the handle is signalled: whoever waited for the thread finds
  // them gone. Not live first, so that no post makes a new queue for it meanwhile.
  SetLive(t->id, false);
  detail::EndThreadMessageQueue();
  if (!endsAtCleanUp) EndThread(t);
  return nullptr;
}

}  // namespace

namespace detail {

bool IsLiveThread(uint32_t threadId) {
  LiveThreads& l = Live();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.ids.count(threadId) != 0;
}

}  // namespace detail

HANDLE CreateThread(THREAD_START_ROUTINE routine, void* parameter, uint32_t* threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* t = new ThreadObject(routine, parameter, nextThreadId.fetch_add(1));
  HANDLE handle = detail::AddHandle(t);
  if (!handle) {
    t->Release();
    return nullptr;
  }
  t->AddRef();  // the thread's own reference
  SetLive(t->id, true);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const int error = pthread_create(&t->pthread, &attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    SetLive(t->id, false);
    detail::RemoveHandle(handle);
    t->Release();
    t->Release();
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = t->id;
  return handle;
}

uint32_t GetCurrentThreadId() {
  if (tlsThreadId == 0) tlsThreadId = nextThreadId.fetch_add(1);
  return tlsThreadId;
}

uint32_t GetThreadId(HANDLE thread) {
  ThreadObject* t = ThreadFromHandle(thread);
  return t ? t->id : 0;
}

bool GetExitCodeThread(HANDLE thread, uint32_t* exitCode) {
  ThreadObject* t = ThreadFromHandle(thread);
  if (!t || !exitCode) return false;
  *exitCode = t->exitCode.load(std::memory_order_seq_cst);
  return true;
}

bool TerminateThread(HANDLE thread, uint32_t exitCode) {
  ThreadObject* t = ThreadFromHandle(thread);
  if (!t) return false;
  t->Finish(exitCode);
  return true;
}

bool SetThreadPriority(HANDLE thread, int priority) {
  ThreadObject* t = ThreadFromHandle(thread);
  if (!t) return false;
  if (t->ended.load(std::memory_order_acquire)) return true;
  // Real-time scheduling needs privileges most users lack; a raised nice value is the fallback.
  // Neither failure matters.
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (pthread_setschedparam(t->pthread, SCHED_RR, &param) == 0) return true;
  } else {
    sched_param param{};
    pthread_setschedparam(t->pthread, SCHED_OTHER, &param);
  }
  const pid_t tid = t->linuxTid.load(std::memory_order_acquire);
  if (tid != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), -priority);
  return true;
}

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec rest{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1'000'000};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace lwos
