#pragma once
// Helpers of the registry tests: a hidden window on a thread of its own that records the
// registry's window messages, and scheduler and interface agents with real threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_params.h"
#include "core/agents/registry_access.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/events.h"
#include "platform/os/messages.h"
#include "platform/os/wait_until_test_support.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement::registry_testing {

inline constexpr uint32_t kWait = 5000;

// A data set of class Set made for owner under name and added to the runtime's registry, which
// owns it from then on.
template <typename Set>
Set* RegisterDataSet(lw::SLWCoreRuntime* runtime, const char* name, CLWAgent* owner) {
  auto made = std::make_unique<Set>();
  CLWDataSetCreateParam param;
  EXPECT_EQ(CLWAgent::InitDataSetParam(name, &param, owner), 1);
  EXPECT_EQ(made->Create(&param), 1);
  Set* set = made.get();
  int error = 0;
  EXPECT_EQ(runtime->dataSetRegistry.Add(made.release(), kWait, &error), 1) << error;
  return set;
}
using testing_support::TestAgent;

// A hidden window running on its own thread that records every message of the core's range it
// gets (above its own two, below the registered messages at 0xC000).
class MessageLog {
 public:
  struct Entry {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };

  MessageLog() {
    std::unique_lock<std::mutex> lock(mutex_);
    thread_ = std::thread([this] { Run(); });
    changed_.wait(lock, [this] { return started_; });
  }
  ~MessageLog() {
    if (window_ != nullptr) lwos::PostMessage(window_, kClose, 0, 0);
    thread_.join();
  }
  lwos::HWND Handle() const { return window_; }

  // Waits until count messages of that kind (and wParam, when given) arrived; false after
  // wait ms.
  bool WaitFor(uint32_t message, size_t count = 1, int64_t wParam = -1, uint32_t wait = kWait) {
    return WaitUntil([&](const Entry& e) { return Matches(e, message, wParam); }, count, wait);
  }
  // Waits until count entries satisfying the predicate arrived; false after wait ms.
  template <typename Predicate>
  bool WaitUntil(Predicate predicate, size_t count = 1, uint32_t wait = kWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return lwos::testing_support::WaitUntil(
        changed_, lock, [&] { return CountLocked(predicate) >= count; },
        std::chrono::milliseconds(wait));
  }
  // Counts after everything posted so far arrived.
  size_t Count(uint32_t message, int64_t wParam = -1) {
    return CountWhere([&](const Entry& e) { return Matches(e, message, wParam); });
  }
  template <typename Predicate>
  size_t CountWhere(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted before the marker is posted: the window may take it before the wait begins.
    const uint64_t wanted = markers_ + 1;
    lock.unlock();
    lwos::PostMessage(window_, kMarker, 0, 0);
    lock.lock();
    changed_.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return markers_ >= wanted; });
    return CountLocked(predicate);
  }

 private:
  static constexpr uint32_t kClose = lwos::WM_USER + 1;
  static constexpr uint32_t kMarker = lwos::WM_USER + 2;

  static bool Matches(const Entry& e, uint32_t message, int64_t wParam) {
    return e.message == message && (wParam < 0 || e.wParam == static_cast<uintptr_t>(wParam));
  }
  template <typename Predicate>
  size_t CountLocked(Predicate& predicate) const {
    size_t n = 0;
    for (const Entry& e : entries_) n += predicate(e) ? 1 : 0;
    return n;
  }

  static lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                                 lwos::LPARAM lParam) {
    auto* self = reinterpret_cast<MessageLog*>(lwos::GetWindowLongPtr(window, lwos::GWLP_USERDATA));
    if (self != nullptr) {
      if (message == kClose) {
        lwos::DestroyWindow(window);
        lwos::PostQuitMessage(0);
        return 0;
      }
      if (message == kMarker || (message > kMarker && message < 0xC000)) {
        {
          std::lock_guard<std::mutex> lock(self->mutex_);
          if (message == kMarker) {
            ++self->markers_;
          } else {
            self->entries_.push_back(
                {message, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam)});
          }
        }
        self->changed_.notify_all();
        return 0;
      }
    }
    return lwos::DefWindowProc(window, message, wParam, lParam);
  }

  void Run() {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = &Procedure;
    windowClass.hInstance = lwos::GetModuleHandle(nullptr);
    windowClass.lpszClassName = "LWMESSAGELOGTESTWINDOW";
    lwos::RegisterClass(&windowClass);  // already there from an earlier test: fine
    lwos::HWND window = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                             nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window != nullptr) {
      lwos::SetWindowLongPtr(window, lwos::GWLP_USERDATA, reinterpret_cast<lwos::LONG_PTR>(this));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      started_ = true;
    }
    changed_.notify_all();
    if (window == nullptr) return;
    lwos::MSG msg{};
    while (lwos::GetMessage(&msg, nullptr, 0, 0) > 0) lwos::DispatchMessage(&msg);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  uint64_t markers_ = 0;
  lwos::HWND window_ = nullptr;
  std::vector<Entry> entries_;
  std::thread thread_;
};

// The log of one message code (WM_LW_AGENT_REGISTRY unless told), its wParam the code and its
// lParam the agent id.
class RecordingWindow {
 public:
  explicit RecordingWindow(uint32_t recorded = WM_LW_AGENT_REGISTRY) : recorded_(recorded) {}
  lwos::HWND Handle() const { return log_.Handle(); }

  // Waits until a message with that wParam and lParam arrived; false after the time-out.
  bool WaitFor(int32_t code, int32_t agentId) {
    return log_.WaitUntil([&](const MessageLog::Entry& e) {
      return e.message == recorded_ && static_cast<int32_t>(e.wParam) == code &&
             static_cast<int32_t>(e.lParam) == agentId;
    });
  }
  // Waits for a marker message posted behind everything else, then counts code.
  int Count(int32_t code) {
    return static_cast<int>(log_.CountWhere([&](const MessageLog::Entry& e) {
      return e.message == recorded_ && static_cast<int32_t>(e.wParam) == code;
    }));
  }

 private:
  const uint32_t recorded_;
  MessageLog log_;
};

// The folders a test's core searches and writes its configuration files in (host, data and
// temporary folder) made the test's own: a file one test writes (the devices file, the content
// spaces) would otherwise reach every other test process through the program's folder.
class OwnCoreFolders {
 public:
  explicit OwnCoreFolders(lw::SLWFrontendObject* frontend) {
    char pattern[] = "/tmp/lw-core-folders-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root_ = pattern;
    const std::string host = root_ + "/";
    std::error_code ignored;
    std::filesystem::create_directories(host + "data", ignored);
    std::filesystem::create_directories(host + "Temp", ignored);
    std::snprintf(frontend->hostFolder, sizeof frontend->hostFolder, "%s", host.c_str());
    const std::u16string wide(host.begin(), host.end());
    const size_t length = std::min(wide.size(), std::size(frontend->hostFolderW) - 1);
    std::copy_n(wide.begin(), length, frontend->hostFolderW);
    frontend->hostFolderW[length] = u'\0';
    std::snprintf(frontend->dataFolder, sizeof frontend->dataFolder, "%sdata/", host.c_str());
    std::snprintf(frontend->tempFolder, sizeof frontend->tempFolder, "%sTemp/", host.c_str());
  }
  ~OwnCoreFolders() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  OwnCoreFolders(const OwnCoreFolders&) = delete;
  OwnCoreFolders& operator=(const OwnCoreFolders&) = delete;

 private:
  std::string root_;
};

class RegistryTest : public ::testing::Test {
 protected:
  lw::SLWCoreRuntime runtime;
  OwnCoreFolders folders{&runtime.frontend};
  lw::RuntimeRegistryAccess access{&runtime};

  // A created agent with its own loop; the caller registers it (and so starts it).
  static std::unique_ptr<TestAgent> MakeAgent(lw::SLWCoreRuntime* core, const char* name,
                                              int32_t role, int32_t type) {
    auto agent = std::make_unique<TestAgent>(role, type);
    CLWAgentCreateParam param;
    EXPECT_TRUE(testing_support::PrepareParam(&param, core, name, kWait));
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    return agent;
  }
  std::unique_ptr<TestAgent> MakeScheduler(const char* name, int32_t type = 12) {
    return MakeAgent(&runtime, name, kRoleScheduler, type);
  }

  // Activates a started agent through its loop so that its handler sees messages.
  static void Activate(CLWAgent* agent) {
    lw::SLWCompletion completion;
    ASSERT_EQ(completion.Create(nullptr), 1);
    completion.timeout = kWait;
    ASSERT_EQ(CLWAgent::PostMessage(agent, AM_ACTIVATE_WAIT,
                                    reinterpret_cast<intptr_t>(&completion), nullptr, kWait),
              1);
    ASSERT_EQ(completion.result, 1);
  }

  // Registers and activates a scheduler; the registry owns it from then on.
  // A handler given here is in place before the agent's thread starts.
  TestAgent* AddScheduler(const char* name, int32_t type = 12, int32_t flags = 0,
                          decltype(TestAgent::handler) handler = {}) {
    auto agent = MakeScheduler(name, type);
    if (handler) agent->handler = std::move(handler);
    int error = -1;
    EXPECT_EQ(runtime.agentRegistry.Add(agent.get(), flags, kWait, &error), 1) << error;
    Activate(agent.get());
    return agent.release();
  }

  // Waits until the handler of agent has seen a message with that code and parameter.
  static bool WaitForMessage(TestAgent* agent, int32_t code, intptr_t parameter) {
    for (size_t seen = 0;; ++seen) {
      if (!agent->WaitForSeen(seen + 1, kWait)) return false;
      const auto messages = agent->Seen();
      if (messages[seen].code == code && messages[seen].parameter == parameter) return true;
    }
  }
};

}  // namespace LWRunTimeEnvironement::registry_testing
