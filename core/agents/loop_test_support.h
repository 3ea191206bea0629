#pragma once
// Small concrete agents of each kind for the tests of the message loops and the process list:
// each records what its handler saw and answers through a handler the test supplies.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/agents/agent_kinds.h"
#include "core/agents/scheduler_agent.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/wait_until_test_support.h"

namespace LWRunTimeEnvironement::loop_testing {

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken

struct Handled {
  int32_t code;
  intptr_t parameter;
  int32_t newCycle;
};

class HandledLog {
 public:
  void Add(const Handled& entry) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(entry);
    }
    changed_.notify_all();
  }
  // Waits until some entry has the code; false after the time-out.
  bool WaitForCode(int32_t code, uint32_t timeout = kGenerous) {
    return WaitUntil([&] { return CountLocked(code) > 0; }, timeout);
  }
  bool WaitForCount(int32_t code, size_t count, uint32_t timeout = kGenerous) {
    return WaitUntil([&] { return CountLocked(code) >= count; }, timeout);
  }
  size_t Count(int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(code);
  }
  std::vector<Handled> Entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Waits until some entry satisfies the predicate; false after the time-out.
  template <typename P>
  bool WaitForEntry(P predicate, uint32_t timeout = kGenerous) {
    return WaitUntil(
        [&] {
          for (const Handled& e : entries_) {
            if (predicate(e)) return true;
          }
          return false;
        },
        timeout);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  template <typename P>
  bool WaitUntil(P predicate, uint32_t timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return lwos::testing_support::WaitUntil(changed_, lock, predicate,
                                            std::chrono::milliseconds(timeout));
  }
  size_t CountLocked(int32_t code) const {
    size_t n = 0;
    for (const Handled& e : entries_) n += e.code == code ? 1 : 0;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handled> entries_;
};

using Handler = std::function<int(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                  intptr_t parameter)>;

// Adds a handler, a log and a stuck mode to one agent kind.
template <typename Kind>
class Recording : public Kind {
 public:
  explicit Recording(int32_t agentType) {
    this->type = agentType;
    release_ = lwos::CreateEvent(true, false);
  }
  ~Recording() override {
    // A handler held in stuck mode returns now; a loop whose agent was halted then ends.
    lwos::SetEvent(release_);
    if (this->lifeState != kLifeStarted) this->WaitForThreadsGone(kGenerous);
    if (onDestroy) onDestroy(this);
    lwos::CloseHandle(release_);
  }

  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override {
    log.Add({code, parameter, newCycle});
    if (code == stuckCode) {
      lwos::SetEvent(entered);
      const lwos::HANDLE giveUp[2] = {release_, this->haltEvent.event};
      lwos::WaitForMultipleObjects(stuckPastHalt ? 1 : 2, giveUp, false, kGenerous);
      return 1;
    }
    if (code == throwCode) throw std::runtime_error("handler fails");
    return handler ? handler(error, result, newCycle, code, parameter) : 1;
  }
  int Run(int32_t* loopResult, int* error) override {
    if (throwInLoop) throw std::runtime_error("loop fails");
    return Kind::Run(loopResult, error);
  }
  int OnActivate(int* error) override { return onActivate ? onActivate(error) : 1; }
  int OnDeactivate(int* error) override { return onDeactivate ? onDeactivate(error) : 1; }

  // Lets a stuck handler return.
  void Unstick() { lwos::SetEvent(release_); }

  HandledLog log;
  Handler handler;
  std::function<int(int*)> onActivate;  // runs on the agent's thread
  std::function<int(int*)> onDeactivate;
  std::function<void(CLWAgent*)> onDestroy;
  int32_t stuckCode = -100;    // the handler waits for the agent's destruction or halt request
  bool stuckPastHalt = false;  // the stuck handler ignores the halt request until Unstick()
  int32_t throwCode = -100;    // the handler throws
  bool throwInLoop = false;    // the loop throws before it starts
  lwos::HANDLE entered = nullptr;

 private:
  lwos::HANDLE release_ = nullptr;
};

using TestProcess = Recording<CLWProcessAgent>;
using TestActive = Recording<CLWActiveAgent>;
using TestPassive = Recording<CLWPassiveAgent>;
using TestScheduler = Recording<CLWSchedulerAgent>;

// Posts a synchronous message with its own completion and returns the answer, or the post's
// result minus 100 when the post failed.
inline int Send(CLWAgent* agent, int32_t code, void* payload = nullptr,
                uint32_t timeout = kGenerous) {
  lw::SLWCompletion completion;
  if (completion.Create(nullptr) != 1) return -1000;
  completion.payload = payload;
  completion.timeout = timeout;
  const int posted =
      CLWAgent::PostMessage(agent, code, reinterpret_cast<intptr_t>(&completion), nullptr, 1000);
  return posted == 1 ? completion.result : posted - 100;
}

// A hidden window of the calling thread that records the messages it receives.
class MessageWindow {
 public:
  struct Received {
    uint32_t message;
    lwos::WPARAM wParam;
    lwos::LPARAM lParam;
  };

  MessageWindow() {
    static const bool registered = [] {
      lwos::WNDCLASS wc{};
      wc.lpfnWndProc = &MessageWindow::Procedure;
      wc.cbWndExtra = sizeof(void*);
      wc.lpszClassName = "LwLoopTestWindow";
      return lwos::RegisterClass(&wc) != 0;
    }();
    (void)registered;
    window = lwos::CreateWindowEx(0, "LwLoopTestWindow", "", 0, 0, 0, 0, 0, lwos::HWND_MESSAGE,
                                  nullptr, nullptr, nullptr);
    lwos::SetWindowLongPtr(window, 0, reinterpret_cast<lwos::LONG_PTR>(this));
  }
  ~MessageWindow() {
    if (window != nullptr) lwos::DestroyWindow(window);
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Dispatches what was posted to the calling thread and returns everything received so far.
  std::vector<Received> Drain() {
    lwos::MSG msg;
    while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) lwos::DispatchMessage(&msg);
    return received;
  }
  std::vector<Received> Take() {
    std::vector<Received> all = Drain();
    received.clear();
    return all;
  }

  lwos::HWND window = nullptr;
  std::vector<Received> received;
  lwos::HANDLE arrived = nullptr;  // when set, signalled for every message received

 private:
  static lwos::LRESULT Procedure(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
    auto* self = reinterpret_cast<MessageWindow*>(lwos::GetWindowLongPtr(hwnd, 0));
    if (self != nullptr && message >= lwos::WM_USER) {
      self->received.push_back({message, wParam, lParam});
      if (self->arrived != nullptr) lwos::SetEvent(self->arrived);
      return 0;
    }
    return lwos::DefWindowProc(hwnd, message, wParam, lParam);
  }
};

}  // namespace LWRunTimeEnvironement::loop_testing
