/*
 * Runs real threads through the CreateThread layer and checks what their handles report: exit
 * codes, waits, abandonment, clean-up at the end, priority and sleeping. Several tests park a
 * thread in GatedRoutine: they share a Gate with it, wait for its started event, look at the
 * running thread, then set release to let it return. Gate and thread handle end separately, since
 * an abandoned thread's handle is signalled while its routine still runs. Waits for events and
 * threads are bounded, so a broken one fails the test instead of hanging it.
 */
#include "platform/os/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <pthread.h>

#include "platform/os/internal/live_threads.h"
#include "platform/os/sync.h"

namespace lwos {
namespace {

constexpr uint32_t kLong = 10'000;

// The plain fields rely on the events for ordering: code is set before the thread starts, and
// seenId may be read only after a wait on started has succeeded.
struct Gate {
  HANDLE started = CreateEvent(true, false);
  HANDLE release = CreateEvent(true, false);
  HANDLE finished = CreateEvent(true, false);
  uint32_t code = 0;
  uint32_t seenId = 0;
  ~Gate() {
    CloseHandle(started);
    CloseHandle(release);
    CloseHandle(finished);
  }
};

// Takes ownership of the heap-allocated shared_ptr behind p. The wait on release is bounded, so a
// test that stops early does not park the thread for good.
uint32_t GatedRoutine(void* p) {
  auto* gate = static_cast<std::shared_ptr<Gate>*>(p);
  std::shared_ptr<Gate> g = *gate;  // the thread's own share keeps the gate alive
  delete gate;
  g->seenId = GetCurrentThreadId();
  SetEvent(g->started);
  WaitForSingleObject(g->release, kLong);
  SetEvent(g->finished);
  return g->code;
}

// The new shared_ptr gives the thread a share before it runs, so the caller may drop its own at
// any time.
HANDLE StartGated(const std::shared_ptr<Gate>& g, uint32_t* id) {
  return CreateThread(GatedRoutine, new std::shared_ptr<Gate>(g), id);
}

TEST(Threads, ExitCodeIsStillActiveWhileRunningThenTheReturnValue) {
  auto g = std::make_shared<Gate>();
  g->code = 37;
  uint32_t id = 0;
  HANDLE t = StartGated(g, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  ASSERT_EQ(WaitForSingleObject(g->started, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(g->seenId, id);
  EXPECT_NE(GetCurrentThreadId(), id);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  SetEvent(g->release);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 37u);
  // Needs no polling: ThreadMain takes the id off the live list before the handle is signalled.
  EXPECT_FALSE(detail::IsLiveThread(id));
  EXPECT_TRUE(CloseHandle(t));
}

TEST(Threads, HandlesJoinMultipleWaits) {
  auto g = std::make_shared<Gate>();
  g->code = 5;
  HANDLE t = StartGated(g, nullptr);
  HANDLE never = CreateEvent(true, false);
  HANDLE list[2] = {never, t};
  EXPECT_EQ(WaitForMultipleObjects(2, list, false, 0), WAIT_TIMEOUT);
  SetEvent(g->release);
  // The thread's handle sits at index 1, hence WAIT_OBJECT_0 + 1.
  EXPECT_EQ(WaitForMultipleObjects(2, list, false, kLong), WAIT_OBJECT_0 + 1);
  // A thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  CloseHandle(never);
  CloseHandle(t);
}

TEST(Threads, TerminateAbandonsWithTheGivenExitCode) {
  auto g = std::make_shared<Gate>();
  g->code = 10;
  uint32_t id = 0;
  HANDLE t = StartGated(g, &id);
  ASSERT_EQ(WaitForSingleObject(g->started, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(TerminateThread(t, 76));
  // A zero timeout is enough, as TerminateThread signals the handle itself before it returns.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 76u);
  // The handle may go while the abandoned thread still runs.
  EXPECT_TRUE(CloseHandle(t));
  // Abandoning leaves the live list alone; the id goes only once the routine has returned.
  EXPECT_TRUE(detail::IsLiveThread(id));
  // The real thread goes on and ends by itself.
  SetEvent(g->release);
  EXPECT_EQ(WaitForSingleObject(g->finished, kLong), WAIT_OBJECT_0);
}

TEST(Threads, ReturnAfterAbandonDoesNotChangeTheExitCode) {
  auto g = std::make_shared<Gate>();
  // Differs from the 76 below, so the exit code shows which of the two endings was kept.
  g->code = 104;
  uint32_t id = 0;
  HANDLE t = StartGated(g, &id);
  ASSERT_EQ(WaitForSingleObject(g->started, kLong), WAIT_OBJECT_0);
  TerminateThread(t, 76);
  SetEvent(g->release);
  while (detail::IsLiveThread(id)) std::this_thread::yield();
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 76u);
  CloseHandle(t);
}

// What the thread's libraries clean up when it ends (its thread-local objects, a library's
// per-thread key) is done when a wait for the thread returns: a process that exits or unloads a
// library after the wait never runs that library's own clean-up beside the thread's.
std::atomic<bool> localCleanedUp{false};
std::atomic<bool> keyCleanedUp{false};

// The delay makes a handle signalled too early show up: the wait would return with the flag still
// false.
struct SlowLocal {
  ~SlowLocal() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    localCleanedUp = true;
  }
};
thread_local SlowLocal slowLocal;

void SlowKeyCleanUp(void*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  keyCleanedUp = true;
}

TEST(Threads, AWaitReturnsAfterTheThreadsCleanUp) {
  static pthread_key_t key = [] {
    pthread_key_t k{};
    pthread_key_create(&k, &SlowKeyCleanUp);
    return k;
  }();
  HANDLE thread = CreateThread(
      [](void*) -> uint32_t {
        // Naming the object constructs it on this thread; otherwise its destructor would not run
        // here.
        [[maybe_unused]] SlowLocal* touched = &slowLocal;
        // A key's destructor runs only for a non-null value; the address serves merely as one.
        pthread_setspecific(key, &key);
        return 5;
      },
      nullptr, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(localCleanedUp) << "the thread-local object was still being destroyed";
  EXPECT_TRUE(keyCleanedUp) << "the library's per-thread key was still being cleaned up";
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(thread);
}

TEST(Threads, PriorityIsBestEffort) {
  auto g = std::make_shared<Gate>();
  HANDLE t = StartGated(g, nullptr);
  // Once started is set, the thread has stored its Linux id, which the nice-value fallback needs.
  ASSERT_EQ(WaitForSingleObject(g->started, kLong), WAIT_OBJECT_0);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_NORMAL));
  HANDLE e = CreateEvent(false, false);
  EXPECT_FALSE(SetThreadPriority(e, THREAD_PRIORITY_HIGHEST));  // no thread
  EXPECT_FALSE(GetExitCodeThread(e, nullptr));
  SetEvent(g->release);
  EXPECT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  CloseHandle(e);
  CloseHandle(t);
}

TEST(Threads, ManyShortThreads) {
  std::atomic<int> ran{0};
  HANDLE handles[32];
  for (auto& h : handles) {
    h = CreateThread(
        [](void* p) -> uint32_t {
          static_cast<std::atomic<int>*>(p)->fetch_add(1);
          return 57;
        },
        &ran, nullptr);
    ASSERT_NE(h, nullptr);
  }
  // Waits for all 32, so every increment of the stack variable ran is done before it is read.
  EXPECT_EQ(WaitForMultipleObjects(32, handles, true, kLong), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 32);
  for (auto& h : handles) {
    uint32_t code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 57u);
    CloseHandle(h);
  }
}

TEST(Threads, SleepSleeps) {
  const auto start = std::chrono::steady_clock::now();
  Sleep(20);
  // Only a lower bound: a busy machine may oversleep.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  Sleep(0);
}

}  // namespace
}  // namespace lwos
