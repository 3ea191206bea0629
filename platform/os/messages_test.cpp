/*
 * Exercises the window and message layer with GoogleTest, from the outside through its public
 * calls and once through the internal queue record. Windows of the shared test class carry a
 * pointer to a Hooks object, handed over as creation parameter and kept in their user data; the
 * procedure logs what arrives there and the tests compare that log with what they posted, sent or
 * timed. A helper thread with its own window and message loop plays the other side in cross-thread
 * cases. Tests on the same thread share one queue, so they drain it before counting and destroy
 * their windows afterwards. A Hooks object has to outlive its window, because the destroy messages
 * still write to it.
 */
#include "platform/os/messages.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/internal/window_system.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/window_backend.h"

namespace lwos {
namespace {

// Milliseconds. The limit for waits that should end much earlier, so that a lost wake-up fails the
// test after ten seconds instead of hanging it.
constexpr uint32_t kLong = 10'000;
constexpr uint32_t WM_TEST = WM_USER + 1;
constexpr uint32_t WM_TEST2 = WM_USER + 2;

// What the test procedure saw, per window, in order.
struct Seen {
  // Needed because a procedure running on a window's own thread adds entries while the test thread
  // may be reading them.
  std::mutex lock;
  std::vector<uint32_t> messages;
  // Parallel to messages: entry i is the thread on which message i was handled. Both grow under
  // the same lock, so the indexes stay in step.
  std::vector<uint32_t> threads;
  void Add(uint32_t m) {
    std::lock_guard<std::mutex> guard(lock);
    messages.push_back(m);
    threads.push_back(GetCurrentThreadId());
  }
  // Returns a copy, so the caller can compare it without holding the lock while further messages
  // come in.
  std::vector<uint32_t> Messages() {
    std::lock_guard<std::mutex> guard(lock);
    return messages;
  }
  int Count(uint32_t m) {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(std::count(messages.begin(), messages.end(), m));
  }
};

// Handler hooks the tests install per window through the creation parameter.
struct Hooks {
  Seen seen;
  // Also gets WM_NCCREATE, so a hook has to pass on what it does not handle to DefWindowProc:
  // answering 0 there would cancel the creation. WM_CREATE does not reach it, since createResult
  // answers that one first.
  std::function<LRESULT(HWND, uint32_t, WPARAM, LPARAM)> onMessage;  // may be empty
  LRESULT createResult = 0;
};

// Finds the Hooks of a window through its user data, logs the message there and then lets the hook
// or DefWindowProc answer. The log entry is made before the hook runs, so a message that triggers
// others stands ahead of them in the list.
LRESULT CALLBACK_TestProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  // Read after the store above, so that WM_NCCREATE itself is already logged. A window created
  // without a parameter has null here and gets plain default handling.
  auto* hooks = reinterpret_cast<Hooks*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!hooks) return DefWindowProc(hwnd, message, wParam, lParam);
  hooks->seen.Add(message);
  if (message == WM_CREATE) return hooks->createResult;
  if (hooks->onMessage) return hooks->onMessage(hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The static initialiser registers the class once, even when several threads arrive together; a
// second registration of the same name would be refused and look like a failure. The class then
// stays registered for the tests that follow.
const char* TestClass() {
  static const bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = CALLBACK_TestProc;
    wc.cbWndExtra = 16;
    wc.hInstance = GetModuleHandle(nullptr);
    wc.lpszClassName = "LwTestWindow";
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return "LwTestWindow";
}

// The window belongs to the calling thread, which is then the one that has to destroy it. The
// hooks pointer is stored raw, without taking ownership.
HWND MakeWindow(Hooks* hooks, HWND parent = nullptr, uint32_t style = 0) {
  return CreateWindowEx(0, TestClass(), "test", style, 1, 2, 3, 4, parent, nullptr,
                        GetModuleHandle(nullptr), hooks);
}

// A thread that owns one window and runs GetMessage/DispatchMessage until WM_QUIT.
class WindowThread {
 public:
  // Returns once the window exists. The new thread writes window_ and threadId_ before it sets the
  // event, so the accessors can read them without a lock after the wait.
  explicit WindowThread(Hooks* hooks, HWND parent = nullptr) : hooks_(hooks) {
    ready_ = CreateEvent(true, false);
    thread_ = std::thread([this, parent] {
      window_ = MakeWindow(hooks_, parent);
      threadId_ = GetCurrentThreadId();
      SetEvent(ready_);
      MSG msg{};
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
      // Has to happen on this thread, since another one may not destroy the window. The check
      // covers a window that a handler has already destroyed.
      if (IsWindow(window_)) DestroyWindow(window_);
    });
    EXPECT_EQ(WaitForSingleObject(ready_, kLong), WAIT_OBJECT_0);
  }
  // Messages queued ahead of the quit are still dispatched. After the join the thread no longer
  // touches the hooks, so a test can read them freely once this object is gone; the event is
  // closed last because the thread uses it at its start.
  ~WindowThread() {
    PostThreadMessage(threadId_, WM_QUIT, 0, 0);  // a posted WM_QUIT ends GetMessage as well
    thread_.join();
    CloseHandle(ready_);
  }
  HWND window() const { return window_; }
  uint32_t threadId() const { return threadId_; }

 private:
  Hooks* hooks_;
  HANDLE ready_;
  HWND window_ = nullptr;
  uint32_t threadId_ = 0;
  std::thread thread_;
};

// Takes messages without dispatching them, so posted ones leave no trace in the logs. A waiting
// WM_QUIT is removed too, since PeekMessage returns true for it.
void DrainQueue() {
  MSG msg{};
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// --- classes -------------------------------------------------------------------------------------

TEST(WindowClasses, NamesAreCaseInsensitiveAndProcessWide) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "LwClassCase";
  const ATOM atom = RegisterClass(&wc);
  EXPECT_NE(atom, 0);
  // Differs from the registered name in case alone, which has to be enough for a clash.
  wc.lpszClassName = "LWCLASSCASE";
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  WNDCLASS info{};
  EXPECT_TRUE(GetClassInfo(nullptr, "lwclasscase", &info));
  // The name comes back as it was first registered, not as the query spelled it.
  EXPECT_STREQ(info.lpszClassName, "LwClassCase");
  EXPECT_EQ(info.lpfnWndProc, &DefWindowProc);

  // A class registered on one thread serves another.
  HWND made = nullptr;
  // Joined in the same statement, so the captured reference stays valid. The window is made and
  // destroyed in here because it belongs to this thread.
  std::thread([&] {
    made = CreateWindowEx(0, "LWclassCASE", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(made, nullptr);
    EXPECT_FALSE(UnregisterClass("LwClassCase", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    // Eight bytes hold seven characters and the terminator, so the eleven characters of
    // LwClassCase are cut after LwClass.
    char name[8];
    EXPECT_TRUE(GetClassName(made, name, sizeof name));
    EXPECT_STREQ(name, "LwClass");  // truncated to the buffer
    EXPECT_TRUE(DestroyWindow(made));
  }).join();
  EXPECT_TRUE(UnregisterClass("LwClassCase", nullptr));
  EXPECT_FALSE(UnregisterClass("LwClassCase", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_EQ(CreateWindowEx(0, "LwClassCase", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(WindowClasses, IncompleteClassIsRefused) {
  // Two ways of being incomplete, tried one at a time: first a name without a procedure, then a
  // procedure without a name.
  WNDCLASS wc{};
  wc.lpszClassName = "LwNoProcedure";
  EXPECT_EQ(RegisterClass(&wc), 0);
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = nullptr;
  EXPECT_EQ(RegisterClass(&wc), 0);
}

// --- windows -------------------------------------------------------------------------------------

TEST(Windows, CreationSendsNcCreateAndCreateWithTheCreateStruct) {
  struct Captured {
    void* param = nullptr;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::string className;
  } captured;
  Hooks hooks;
  hooks.onMessage = nullptr;
  // Static because the procedure must be a lambda without captures to convert to a plain function
  // pointer; a static local can be used without capturing it.
  static Captured* target = nullptr;
  target = &captured;
  auto proc = [](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_CREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      target->param = cs->lpCreateParams;
      target->x = cs->x;
      target->y = cs->y;
      target->cx = cs->cx;
      target->cy = cs->cy;
      // Copied into a string, so the later check does not depend on how long the pointer in the
      // structure stays valid.
      target->className = cs->lpszClass;
    }
    // Passed on so that the hooks are attached and the message order is logged as for the shared
    // class.
    return CALLBACK_TestProc(hwnd, message, wParam, lParam);
  };
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "LwCreateStruct";
  ASSERT_NE(RegisterClass(&wc), 0);
  // Four different numbers, because CREATESTRUCT lists them in the reverse order (cy, cx, y, x)
  // and a swapped pair would otherwise go unnoticed.
  HWND w = CreateWindowEx(0, "LwCreateStruct", "name", 0, 10, 20, 30, 40, HWND_MESSAGE, nullptr,
                          nullptr, &hooks);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(captured.param, &hooks);
  EXPECT_EQ(captured.x, 10);
  EXPECT_EQ(captured.y, 20);
  EXPECT_EQ(captured.cx, 30);
  EXPECT_EQ(captured.cy, 40);
  EXPECT_EQ(captured.className, "LwCreateStruct");
  // Comparing the whole list also proves that creation sends nothing else to the procedure.
  EXPECT_EQ(hooks.seen.Messages(), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE}));
  uint32_t pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(w, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(hooks.seen.Messages(),
            (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(w));
  UnregisterClass("LwCreateStruct", nullptr);
}

TEST(Windows, CreateResultMinusOneDestroysTheWindow) {
  Hooks hooks;
  // The procedure returns this for WM_CREATE. The window is then torn down like any other, so both
  // destroy messages still arrive before the caller gets null.
  hooks.createResult = -1;
  EXPECT_EQ(MakeWindow(&hooks), nullptr);
  EXPECT_EQ(hooks.seen.Messages(),
            (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST(Windows, StaleHandleIsNoWindow) {
  Hooks hooks;
  HWND first = MakeWindow(&hooks);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(DestroyWindow(first));
  // Many windows later the slot may be reused, but never with the same handle.
  std::vector<HWND> later;
  // Odd rounds destroy their window at once and even rounds keep it, so a thousand slots are
  // released and a thousand stay in use while handles are being handed out.
  for (int i = 0; i < 2000; ++i) {
    HWND w = MakeWindow(&hooks);
    ASSERT_NE(w, first);
    later.push_back(w);
    if (i % 2) DestroyWindow(w);
  }
  EXPECT_FALSE(IsWindow(first));
  // From here on the old handle goes through posting, sending, destroying and reading: each call
  // has to report failure or 0 rather than reach a newer window in the same slot.
  EXPECT_FALSE(PostMessage(first, WM_TEST, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessage(first, WM_TEST, 0, 0), 0);
  EXPECT_FALSE(DestroyWindow(first));
  EXPECT_EQ(GetWindowLongPtr(first, GWLP_USERDATA), 0);
  EXPECT_FALSE(IsWindow(nullptr));
  // A made-up number that was not handed out as a handle.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x12345678))));
  for (HWND w : later) {
    // Half of the list was destroyed in the loop above, hence the check.
    if (IsWindow(w)) DestroyWindow(w);
  }
  DrainQueue();
}

TEST(Windows, WindowLongsAndSubclassing) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&hooks));
  // The old value 0 shows that the extra window memory starts out cleared.
  EXPECT_EQ(SetWindowLongPtr(w, 8, 1234), 0);  // window memory: 16 bytes
  EXPECT_EQ(GetWindowLongPtr(w, 8), 1234);
  // With eight-byte values, offset 8 ends exactly at 16 and fits, while offset 12 would end at 20.
  // The 0 alone could be a stored value, so the error code is what tells the failure apart.
  EXPECT_EQ(GetWindowLongPtr(w, 12), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(GetModuleHandle(nullptr)));

  // Static for the lambda below, which cannot capture. They keep their values between runs in one
  // process, so they are reset here.
  static WNDPROC previous;
  static int subclassed;
  previous = nullptr;
  subclassed = 0;
  auto sub = [](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_TEST) {
      ++subclassed;
      return 77;
    }
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
  };
  // The new procedure is in place before previous gets its value. That is harmless because the
  // procedure runs on this thread only, and this thread handles no message in between. The unary
  // plus turns the lambda into a function pointer that can be cast.
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+sub)));
  EXPECT_EQ(previous, &CALLBACK_TestProc);
  EXPECT_EQ(SendMessage(w, WM_TEST, 0, 0), 77);
  EXPECT_EQ(subclassed, 1);
  // Goes from the new procedure through CallWindowProc to the old one, whose log entry proves the
  // chain; DefWindowProc supplies the 0.
  EXPECT_EQ(SendMessage(w, WM_TEST2, 0, 0), 0);
  EXPECT_EQ(hooks.seen.Count(WM_TEST2), 1);
  DestroyWindow(w);
}

TEST(Windows, OnlyTheOwnerThreadDestroys) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  // Starts as true so that the check fails unless the call really returned false.
  bool destroyed = true;
  uint32_t error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(w);
    // Read on the thread that made the failing call, before the result is carried back to the test
    // thread.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
}

TEST(Windows, QueuedMessagesOfADestroyedWindowAreDropped) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  HWND other = MakeWindow(&hooks);
  DrainQueue();
  // The doomed window has a message on either side of the other window's, so removal has to pick
  // entries by window: of 1, 2 and 3 just 2 may remain.
  EXPECT_TRUE(PostMessage(w, WM_TEST, 1, 0));
  EXPECT_TRUE(PostMessage(other, WM_TEST, 2, 0));
  EXPECT_TRUE(PostMessage(w, WM_TEST, 3, 0));
  EXPECT_TRUE(SetTimer(w, 5, 10, nullptr));
  EXPECT_TRUE(DestroyWindow(w));
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // False because the timer went away together with its window.
  EXPECT_FALSE(KillTimer(w, 5));
  DestroyWindow(other);
}

TEST(Windows, ChildrenAreDestroyedWithTheirParentAndGetNoBroadcast) {
  Hooks parentHooks;
  Hooks childHooks;
  HWND parent = MakeWindow(&parentHooks);
  HWND child = MakeWindow(&childHooks, parent, WS_CHILD);
  ASSERT_NE(child, nullptr);
  DrainQueue();
  // An id below the registered range, so the broadcast stays within this process.
  PostMessage(HWND_BROADCAST, WM_TEST, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(parentHooks.seen.Count(WM_TEST), 1);
  EXPECT_EQ(childHooks.seen.Count(WM_TEST), 0);
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(child));
  // Exactly one: the child is destroyed along with its parent, and not twice.
  EXPECT_EQ(childHooks.seen.Count(WM_NCDESTROY), 1);
}

// --- posting and peeking -------------------------------------------------------------------------

TEST(Messages, PostedMessagesComeInOrderWithFilters) {
  Hooks hooks;
  HWND a = MakeWindow(&hooks);
  HWND b = MakeWindow(&hooks);
  DrainQueue();
  EXPECT_FALSE(HasPendingMessages());
  // wParam numbers the messages 1 to 4. The filters below take 2, then 4, then 3 out of the queue,
  // which leaves the oldest, 1, for the unfiltered GetMessage at the end.
  PostMessage(a, WM_TEST, 1, 10);
  PostMessage(b, WM_TEST2, 2, 20);
  PostMessage(nullptr, WM_TEST, 3, 30);  // a thread message
  PostMessage(a, WM_TEST2, 4, 40);
  EXPECT_TRUE(HasPendingMessages());
  MSG msg{};
  // No removal.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 1u);
  // Window filter.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.lParam, 20);
  // Range filter.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TEST2, WM_TEST2, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 4u);
  // Thread messages only.
  ASSERT_TRUE(PeekMessage(&msg, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  // Would block on an empty queue; message 1 is still there because the first peek did not remove
  // it.
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, a);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(HasPendingMessages());
  DestroyWindow(a);
  DestroyWindow(b);
}

// A queued message is found by its window, id and both parameters, and only while it waits.
TEST(Messages, AQueuedMessageIsFoundByItsWindowIdAndParameters) {
  Hooks hooks;
  HWND a = MakeWindow(&hooks);
  HWND b = MakeWindow(&hooks);
  DrainQueue();
  PostMessage(a, WM_TEST, 1, 10);
  PostMessage(b, WM_TEST2, 2, 20);
  struct Case {
    const char* name;
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    bool found;
  };
  // The first two rows match a queued message exactly. Each of the other four changes a single
  // field of the first message, so a comparison that ignores that field would wrongly find it.
  const Case cases[] = {
      {"the first", a, WM_TEST, 1, 10, true},        {"the second", b, WM_TEST2, 2, 20, true},
      {"another window", b, WM_TEST, 1, 10, false},  {"another id", a, WM_TEST2, 1, 10, false},
      {"another wParam", a, WM_TEST, 2, 10, false},  {"another lParam", a, WM_TEST, 1, 11, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasQueuedMessage(c.window, c.message, c.wParam, c.lParam), c.found) << c.name;
  }
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_TRUE(HasQueuedMessage(a, WM_TEST, 1, 10)) << "a peek leaves it queued";
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(HasQueuedMessage(a, WM_TEST, 1, 10)) << "taken";
  // Taking the first message leaves the second one findable.
  EXPECT_TRUE(HasQueuedMessage(b, WM_TEST2, 2, 20));
  DrainQueue();
  EXPECT_FALSE(HasQueuedMessage(b, WM_TEST2, 2, 20));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Messages, QuitEndsGetMessageAndPumpRepostsIt) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  DrainQueue();
  PostMessage(w, WM_TEST, 0, 0);
  PostQuitMessage(42);
  // The pump dispatches WM_TEST, meets the quit, posts it again and returns false. GetMessage
  // below then finds that same quit with its exit code 42.
  EXPECT_FALSE(PumpPendingMessages());
  EXPECT_EQ(hooks.seen.Count(WM_TEST), 1);  // what came before the quit was dispatched
  MSG msg{};
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 42u);
  // The quit has now been taken for good, so the pump reports an ordinary empty queue.
  EXPECT_TRUE(PumpPendingMessages());
  DestroyWindow(w);
}

TEST(Messages, PostThreadMessageRightAfterCreateThreadArrives) {
  struct Shared {
    // Atomic because the new thread writes them and the test thread reads them.
    std::atomic<uint32_t> got{0};
    std::atomic<WPARAM> value{0};
  } shared;
  uint32_t id = 0;
  HANDLE t = CreateThread(
      [](void* p) -> uint32_t {
        auto* s = static_cast<Shared*>(p);
        MSG msg{};
        while (GetMessage(&msg, nullptr, 0, 0) > 0) {
          // WM_QUIT ends the loop before its body runs, so these keep the values of the message
          // before it.
          s->got = msg.message;
          s->value = msg.wParam;
        }
        // GetMessage fills in the structure for WM_QUIT as well, which is how the 13 posted below
        // becomes the exit code.
        return static_cast<uint32_t>(msg.wParam);
      },
      &shared, &id);
  ASSERT_NE(t, nullptr);
  // The new thread may not have made its first message call yet; the post has to succeed and be
  // kept all the same.
  EXPECT_TRUE(PostThreadMessage(id, WM_TEST, 99, 0));
  EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 13, 0));
  ASSERT_EQ(WaitForSingleObject(t, kLong), WAIT_OBJECT_0);
  uint32_t code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 13u);
  EXPECT_EQ(shared.got.load(), WM_TEST);
  EXPECT_EQ(shared.value.load(), 99u);
  // The thread is gone, and so is its queue.
  EXPECT_FALSE(PostThreadMessage(id, WM_TEST, 0, 0));
  // The thread handle is still open at this point, which does not keep the thread's id usable for
  // posting.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
  CloseHandle(t);
}

TEST(Messages, BroadcastReachesTopLevelWindowsOfEveryThread) {
  Hooks here;
  Hooks there;
  HWND mine = MakeWindow(&here);
  DrainQueue();
  {
    HANDLE got = CreateEvent(true, false);
    // Set before the thread starts, so the hook is complete when the first message arrives.
    there.onMessage = [got](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_TEST) SetEvent(got);
      return DefWindowProc(h, m, w, l);
    };
    WindowThread other(&there);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_TEST, 5, 0));
    EXPECT_EQ(WaitForSingleObject(got, kLong), WAIT_OBJECT_0);
    CloseHandle(got);
  }
  // This thread's copy of the broadcast has been waiting in its queue, as nothing here took
  // messages until now. The other thread has been joined by the end of the block above.
  PumpPendingMessages();
  EXPECT_EQ(here.seen.Count(WM_TEST), 1);
  EXPECT_EQ(there.seen.Count(WM_TEST), 1);
  DestroyWindow(mine);
}

TEST(Messages, RegisteredNamesAreStableAndCaseInsensitive) {
  const uint32_t close = RegisterWindowMessage("GlobalWM_Lumacore_Close");
  // Registered ids have to lie between 0xC000 and 0xFFFF.
  EXPECT_GE(close, kFirstRegisteredMessage);
  EXPECT_LE(close, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage("globalwm_lumacore_close"), close);
  uint32_t fromThread = 0;
  std::thread([&] { fromThread = RegisterWindowMessage("GLOBALWM_LUMACORE_CLOSE"); }).join();
  EXPECT_EQ(fromThread, close);
  const uint32_t other = RegisterWindowMessage("LwSomethingElse");
  EXPECT_NE(other, close);
  EXPECT_GE(other, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST(Messages, ProcessModuleHandleIsFixed) {
  EXPECT_NE(GetModuleHandle(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandle(nullptr), GetModuleHandle(nullptr));
}

// --- sending -------------------------------------------------------------------------------------

TEST(Sending, SendMessageRunsOnTheOwnerThread) {
  Hooks hooks;
  hooks.onMessage = [](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    // Depends on both parameters, so the result proves that they travelled across and the answer
    // came back: i = 3 with lParam 1 gives 7.
    if (m == WM_TEST) return static_cast<LRESULT>(w * 2 + static_cast<WPARAM>(l));
    return DefWindowProc(h, m, w, l);
  };
  WindowThread owner(&hooks);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(SendMessage(owner.window(), WM_TEST, static_cast<WPARAM>(i), 1), 2 * i + 1);
  }
  // Locks and reads the vectors directly, because Count and Messages would take the same
  // non-recursive mutex again.
  std::lock_guard<std::mutex> guard(hooks.seen.lock);
  for (size_t i = 0; i < hooks.seen.messages.size(); ++i) {
    EXPECT_EQ(hooks.seen.threads[i], owner.threadId());
  }
}

TEST(Sending, SenderServesMessagesSentToItselfWhileItWaits) {
  // The owner, handling a message from the sender, sends one back to the sender's window.
  Hooks mine;
  mine.onMessage = [](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TEST2) return 1000;
    return DefWindowProc(h, m, w, l);
  };
  HWND myWindow = MakeWindow(&mine);
  Hooks theirs;
  theirs.onMessage = [myWindow](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    // Runs on the owner's thread while the test thread waits for its answer. The inner send is
    // served inside that wait and returns 1000, so the outer one yields 1001; if the waiting
    // sender did not serve it, both threads would wait for each other.
    if (m == WM_TEST) return SendMessage(myWindow, WM_TEST2, 0, 0) + 1;
    return DefWindowProc(h, m, w, l);
  };
  WindowThread owner(&theirs);
  EXPECT_EQ(SendMessage(owner.window(), WM_TEST, 0, 0), 1001);
  EXPECT_EQ(mine.seen.Count(WM_TEST2), 1);
  DestroyWindow(myWindow);
}

TEST(Sending, SendMessageTimeoutGivesUpOnAThreadThatDoesNotTakeMessages) {
  Hooks hooks;
  HANDLE release = CreateEvent(true, false);
  HANDLE created = CreateEvent(true, false);
  HWND w = nullptr;
  std::thread t([&] {
    w = MakeWindow(&hooks);
    SetEvent(created);
    WaitForSingleObject(release, kLong);  // not a message-aware wait
    PumpPendingMessages();                // the timed-out message was withdrawn
    DestroyWindow(w);
  });
  ASSERT_EQ(WaitForSingleObject(created, kLong), WAIT_OBJECT_0);
  // A marker value: it must still be there after the time-out.
  LRESULT result = 55;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeout(w, WM_TEST, 0, 0, 30, &result));
  // One millisecond less than the requested 30, to allow for rounding.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(29));
  EXPECT_EQ(result, 55);
  SetEvent(release);
  t.join();
  // The owner has pumped its queue since then, so a count of 0 means that the message was taken
  // back and not merely delayed.
  EXPECT_EQ(hooks.seen.Count(WM_TEST), 0);
  CloseHandle(release);
  CloseHandle(created);
}

TEST(Sending, SenderGetsZeroWhenTheOwnerThreadEnds) {
  Hooks hooks;
  HANDLE created = CreateEvent(true, false);
  HANDLE end = CreateEvent(true, false);
  HWND w = nullptr;
  std::thread owner([&] {
    w = MakeWindow(&hooks);
    SetEvent(created);
    WaitForSingleObject(end, kLong);  // takes no messages; its queue ends with the thread
  });
  ASSERT_EQ(WaitForSingleObject(created, kLong), WAIT_OBJECT_0);
  // Holding the queue itself lets the test look at its list of sent messages, and keeps the object
  // alive when the owner thread ends.
  std::shared_ptr<detail::ThreadQueue> queue = detail::FindWindow(w)->queue;
  // Not 0, so that the 0 checked below has to come from SendMessage.
  LRESULT result = -1;
  std::thread sender([&] { result = SendMessage(w, WM_TEST, 0, 0); });
  // Waits until the message is in the owner's list. Ending the owner earlier could let the sender
  // find the window already gone, which also gives 0 but tests something else.
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      if (!queue->sent.empty()) break;
    }
    std::this_thread::yield();
  }
  SetEvent(end);
  owner.join();
  sender.join();
  EXPECT_EQ(result, 0);
  // Nobody called DestroyWindow: the window went away with its thread.
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(hooks.seen.Count(WM_TEST), 0);
  CloseHandle(created);
  CloseHandle(end);
}

// --- message-aware waits -------------------------------------------------------------------------

TEST(MessageWaits, AMessageAlreadyThereEndsTheWaitAtOnce) {
  DrainQueue();
  HANDLE never = CreateEvent(true, false);
  PostMessage(nullptr, WM_TEST, 0, 0);
  // The index after the last handle stands for messages: with one handle that is 1, and with no
  // handles, as in the next wait, it is 0.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  EXPECT_TRUE(HasPendingMessages());  // not removed
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0);
  DrainQueue();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, false, 10, QS_ALLINPUT), WAIT_TIMEOUT);
  CloseHandle(never);
}

TEST(MessageWaits, HandlesAreTestedBeforeMessages) {
  DrainQueue();
  // Created already set, so the handle and the message are both ready when the wait starts; the
  // lower index has to win.
  HANDLE set = CreateEvent(true, true);
  PostMessage(nullptr, WM_TEST, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &set, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0);
  DrainQueue();
  CloseHandle(set);
}

TEST(MessageWaits, WakesForAMessagePostedByAnotherThread) {
  DrainQueue();
  HANDLE never = CreateEvent(true, false);
  const uint32_t me = GetCurrentThreadId();
  // One round each for a posted message, a quit and the event. The event comes last because it is
  // manual-reset and would stay set, ending the waits of any later round at once.
  for (uint32_t kind = 0; kind < 3; ++kind) {
    std::thread poster([&] {
      if (kind == 0) PostThreadMessage(me, WM_TEST, 0, 0);
      if (kind == 1) PostThreadMessage(me, WM_QUIT, 0, 0);
      if (kind == 2) SetEvent(never);
    });
    const uint32_t r = MsgWaitForMultipleObjects(1, &never, false, kLong, QS_ALLINPUT);
    EXPECT_EQ(r, kind == 2 ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + 1);
    poster.join();
    // Also removes the quit, so that the next round starts with an empty queue.
    DrainQueue();
  }
  CloseHandle(never);
}

TEST(MessageWaits, WakesForQuitAndForTimers) {
  DrainQueue();
  PostQuitMessage(0);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0);
  MSG msg{};
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);

  // Without a window, id 0 asks for a new id, which the WM_TIMER message has to carry.
  const UINT_PTR id = SetTimer(nullptr, 0, 15, nullptr);
  ASSERT_NE(id, 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0);
  // The clock is read after the timer was started, so slightly less than its 15 ms may be
  // measured.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(14));
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST(MessageWaits, SentMessagesRunInsideTheWait) {
  Hooks hooks;
  hooks.onMessage = [](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TEST) return 321;
    return DefWindowProc(h, m, w, l);
  };
  HWND w = MakeWindow(&hooks);
  DrainQueue();
  LRESULT result = 0;
  std::thread sender([&] { result = SendMessage(w, WM_TEST, 0, 0); });
  HANDLE never = CreateEvent(true, false);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, false, kLong, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // Returns because the procedure already ran inside the wait; this thread takes no messages
  // afterwards that could still answer the sender.
  sender.join();
  EXPECT_EQ(result, 321);
  CloseHandle(never);
  DestroyWindow(w);
}

TEST(MessageWaits, DescriptorsHandlesAndMessagesInOneWait) {
  DrainQueue();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  HANDLE event = CreateEvent(false, false);
  const int fds[1] = {pipeFds[0]};
  // Nothing is ready yet. With one handle and one descriptor, a result of 0 means the event, 1 a
  // message and 2 the descriptor.
  EXPECT_EQ(WaitForObjectsAndFds(1, &event, 1, fds, 10, true), WAIT_TIMEOUT);

  std::thread writer([&] { ASSERT_EQ(write(pipeFds[1], "x", 1), 1); });
  EXPECT_EQ(WaitForObjectsAndFds(1, &event, 1, fds, kLong, true), WAIT_OBJECT_0 + 2);
  writer.join();
  char c = 0;
  // Empties the pipe, since a descriptor left readable would end the following waits too.
  ASSERT_EQ(read(pipeFds[0], &c, 1), 1);

  const uint32_t me = GetCurrentThreadId();
  std::thread poster([&] { PostThreadMessage(me, WM_TEST, 0, 0); });
  EXPECT_EQ(WaitForObjectsAndFds(1, &event, 1, fds, kLong, true), WAIT_OBJECT_0 + 1);
  poster.join();
  // Without wakeOnMessages the message does not end the wait.
  EXPECT_EQ(WaitForObjectsAndFds(1, &event, 1, fds, 10, false), WAIT_TIMEOUT);
  // The waits leave the message queued, so it has to go before the event is waited for, or it
  // could end that wait first.
  DrainQueue();

  std::thread setter([&] { SetEvent(event); });
  EXPECT_EQ(WaitForObjectsAndFds(1, &event, 1, fds, kLong, true), WAIT_OBJECT_0);
  setter.join();
  // Descriptors alone.
  ASSERT_EQ(write(pipeFds[1], "y", 1), 1);
  // With no handles the descriptor has index 1, not 0: the place for messages is counted even when
  // messages do not wake the wait.
  EXPECT_EQ(WaitForObjectsAndFds(0, nullptr, 1, fds, kLong, false), WAIT_OBJECT_0 + 1);
  close(pipeFds[0]);
  close(pipeFds[1]);
  CloseHandle(event);
}

// --- timers --------------------------------------------------------------------------------------

TEST(Timers, ExpiriesCoalesceIntoOneMessage) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  DrainQueue();
  EXPECT_EQ(SetTimer(w, 7, 10, nullptr), 7u);
  // About six periods of 10 ms, which must still give a single WM_TIMER.
  Sleep(60);  // several periods pass without anybody taking messages
  EXPECT_TRUE(HasPendingMessages());
  PumpPendingMessages();
  EXPECT_EQ(hooks.seen.Count(WM_TIMER), 1);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  DestroyWindow(w);
}

TEST(Timers, TimerMessagesComeOnlyWhenNothingElseIsQueued) {
  Hooks hooks;
  HWND w = MakeWindow(&hooks);
  DrainQueue();
  SetTimer(w, 1, 10, nullptr);
  // Lets the timer fall due before the two posts, so that it comes last by rank and not by time.
  Sleep(20);
  PostMessage(w, WM_TEST, 0, 0);
  PostMessage(w, WM_TEST2, 0, 0);
  MSG msg{};
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TEST);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TEST2);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.wParam, 1u);
  // Taken: the next one is a period away.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  KillTimer(w, 1);
  DestroyWindow(w);
}

TEST(Timers, BlockedGetMessageWakesForATimerSetByAnotherThread) {
  Hooks hooks;
  HANDLE got = CreateEvent(true, false);
  hooks.onMessage = [got](HWND h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER && w == 3) {
      // Stopped before the event is set, so that a later expiry cannot use the event after the
      // test has closed it.
      KillTimer(h, 3);
      SetEvent(got);
    }
    return DefWindowProc(h, m, w, l);
  };
  WindowThread owner(&hooks);
  // The owner is normally blocked in GetMessage with nothing queued, so setting the timer from
  // here has to make it wait for the new due time.
  EXPECT_EQ(SetTimer(owner.window(), 3, 10, nullptr), 3u);
  EXPECT_EQ(WaitForSingleObject(got, kLong), WAIT_OBJECT_0);
  CloseHandle(got);
}

TEST(Timers, TimerProcedureIsCalledByDispatch) {
  DrainQueue();
  static int calls;
  static UINT_PTR seenId;
  calls = 0;
  seenId = 0;
  auto proc = [](HWND, uint32_t message, UINT_PTR id, uint32_t) {
    if (message == WM_TIMER) ++calls;
    seenId = id;
  };
  // The lambda becomes a typed function pointer first, because a lambda object cannot be cast to
  // void* directly.
  void (*procedure)(HWND, uint32_t, UINT_PTR, uint32_t) = proc;
  const UINT_PTR id = SetTimer(nullptr, 0, 10, reinterpret_cast<void*>(procedure));
  MSG msg{};
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  // The message has no window, so the timer procedure is the only thing that can be called.
  DispatchMessage(&msg);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenId, id);
  KillTimer(nullptr, id);
}

// --- the seam for native windows and foreign event loops -------------------------------------------

TEST(Backends, ABackendSharesTheTableAndTheQueue) {
  struct Recorder : WindowBackend {
    HWND attached = nullptr;
    HWND destroyed = nullptr;
    void Attached(HWND w) override { attached = w; }
    // Returning false leaves the message to the normal default handling; true makes the stored
    // result the answer.
    bool DefaultProcedure(HWND, uint32_t message, WPARAM, LPARAM, LRESULT* result) override {
      if (message != WM_TEST2) return false;
      *result = 9;
      return true;
    }
    void Destroyed(HWND w) override { destroyed = w; }
  };
  // The test keeps its own reference, so the recorded handles can still be read after the window
  // is gone.
  auto backend = std::make_shared<Recorder>();
  Hooks hooks;
  HWND w = CreateWindowWithBackend(backend, 0, TestClass(), "native", 0, 0, 0, 640, 480, nullptr,
                                   nullptr, nullptr, &hooks);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(backend->attached, w);
  EXPECT_EQ(GetWindowBackend(w), backend);
  // No hook is installed, so the test procedure hands the message to DefWindowProc, which asks the
  // back-end and returns its 9.
  EXPECT_EQ(SendMessage(w, WM_TEST2, 0, 0), 9);  // through DefWindowProc to the back-end
  DrainQueue();
  PostMessage(w, WM_TEST, 0, 0);
  PumpPendingMessages();
  EXPECT_EQ(hooks.seen.Count(WM_TEST), 1);
  DestroyWindow(w);
  EXPECT_EQ(backend->destroyed, w);
  EXPECT_EQ(GetWindowBackend(w), nullptr);
}

TEST(Backends, WakeFdBecomesReadableForPostsFromOtherThreads) {
  DrainQueue();
  const int fd = GetMessageQueueWakeFd();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(GetMessageQueueWakeFd(), fd);
  const uint32_t me = GetCurrentThreadId();
  std::thread poster([&] { PostThreadMessage(me, WM_TEST, 0, 0); });
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, static_cast<int>(kLong)), 1);
  poster.join();
  // A read of the wake descriptor yields an eight-byte counter. It takes no message out of the
  // queue, which is why one is still pending afterwards.
  uint64_t count = 0;
  EXPECT_EQ(read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
  EXPECT_TRUE(HasPendingMessages());
  DrainQueue();
}

}  // namespace
}  // namespace lwos
