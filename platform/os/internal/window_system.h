#pragma once
// Internal to the platform layer: windows, their classes and the per-thread message queues, as
// shared between windows.cpp (classes, the handle table, creation and destruction) and
// messages.cpp (queues, posting, sending, pumping, timers).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/internal/waiter.h"
#include "platform/os/messages.h"
#include "platform/os/window_backend.h"

namespace lwos::detail {

struct WindowClass {
  WNDCLASS description{};  // lpszClassName and lpszMenuName point into the strings below
  std::string name;
  std::string menuName;
  ATOM atom = 0;
  int32_t windows = 0;  // windows that exist of this class; guarded by the class registry's lock
};

struct ThreadQueue;

struct Window {
  HWND handle = nullptr;
  uint32_t ownerThread = 0;
  std::shared_ptr<ThreadQueue> queue;  // the owner thread's
  std::shared_ptr<WindowClass> windowClass;
  std::shared_ptr<WindowBackend> backend;
  HWND parent = nullptr;  // null for a top-level window (HWND_MESSAGE counts as null)
  std::string name;

  std::atomic<WNDPROC> procedure{nullptr};
  std::atomic<LONG_PTR> userData{0};
  std::atomic<LONG_PTR> id{0};
  std::atomic<uint32_t> style{0};
  std::atomic<uint32_t> exStyle{0};
  std::atomic<HINSTANCE> instance{nullptr};

  std::mutex extraLock;
  std::vector<uint8_t> extra;  // cbWndExtra bytes, guarded by extraLock

  bool destroying = false;  // owner thread only
  bool gone = false;        // set under the owner queue's lock: posts to it fail from then on
};

// A message sent from another thread, waiting to run on the owner thread.
struct SentMessage {
  HWND window = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;                // written before done
  std::atomic<bool> done{false};
  Waiter* sender = nullptr;          // notified once done
};

struct Timer {
  HWND window;
  UINT_PTR id;
  int64_t intervalNs;
  int64_t dueNs;
  void* procedure;
};

struct ThreadQueue {
  explicit ThreadQueue(uint32_t thread) : threadId(thread) {}

  const uint32_t threadId;
  std::mutex lock;
  // Everything below is guarded by lock.
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int32_t quitCode = 0;
  bool ended = false;       // the owner thread is gone: nothing reaches it any more
  Waiter* owner = nullptr;  // the owner thread's waiter, once the owner has used the queue
  int waitDepth = 0;        // > 0 while the owner waits for messages: posts notify it then
  int wakeFd = -1;          // GetMessageQueueWakeFd() (a timerfd), or -1
};

// The calling thread's queue, created on first use.
const std::shared_ptr<ThreadQueue>& CurrentQueue();

// Window class and registered message names compare case-insensitively (ASCII).
std::string LowerAscii(const char* text);

// The window behind a handle, null for anything that is no window (any more).
std::shared_ptr<Window> FindWindow(HWND window);
// Snapshots of the table, for broadcasts and for the end of a thread.
std::vector<std::shared_ptr<Window>> TopLevelWindows();
std::vector<std::shared_ptr<Window>> WindowsOfThread(uint32_t threadId);
// Takes a window that has ended out of the table: posts to it fail, queued messages, timers and
// messages sent to it go (the senders get 0), its class loses it. Owner thread only.
void RetireWindow(const std::shared_ptr<Window>& window);

// Runs the window procedure (on the calling thread).
LRESULT CallProcedure(const Window& window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Marks the window gone for its queue and forgets what is queued for it: posted messages, timers,
// messages sent to it (their senders get 0).
void DropQueuedFor(Window& window);

}  // namespace lwos::detail
