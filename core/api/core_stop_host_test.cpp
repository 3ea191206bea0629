// LWTerminate with a process-interface host connected: its running task is answered with 113 and
// the connection closed, whatever the host does with its header lock meanwhile. The hosts are
// lw_ipc_host in processes of their own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_test_support.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "platform/ipc/ipc_host_test_support.h"
#include "platform/ipc/named_event.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;  // only reached when something is broken
constexpr int32_t kNetCalibType = 27;

// Takes the window's messages until one with that id comes (true), at most kWaitMs.
bool WaitForMessageOn(lwos::HWND window, uint32_t message, lwos::MSG* out) {
  constexpr uintptr_t kTimeoutTimer = 77;
  lwos::SetTimer(window, kTimeoutTimer, kWaitMs, nullptr);
  bool found = false;
  while (lwos::GetMessage(out, window, 0, 0) > 0) {
    if (out->message == message) {
      found = true;
      break;
    }
    if (out->message == lwos::WM_TIMER && out->wParam == kTimeoutTimer) break;
  }
  lwos::KillTimer(window, kTimeoutTimer);
  return found;
}

// Stands in for the session that task 4 starts: it runs until it is stopped.
class NetCalibStandIn : public LWRunTimeEnvironement::testing_support::TestAgent {
 public:
  NetCalibStandIn() : TestAgent(LWRunTimeEnvironement::kRoleScheduler, kNetCalibType) {}
  static LWRunTimeEnvironement::CLWAgent* Make() { return new NetCalibStandIn; }
};

class CoreStopWithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = &lwos::DefWindowProc;
    wc.lpszClassName = "LwCoreStopHostFrontend";
    lwos::RegisterClass(&wc);
    window = lwos::CreateWindowEx(0, wc.lpszClassName, "front end", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    LWRunTimeEnvironement::SLWAppFrontendData data;
    ASSERT_NO_FATAL_FAILURE(
        testing_support::PrepareStaticCoreStart("lw-core-stop-host", &base, &data));
    data.hFrontendWnd = window;
    ASSERT_EQ(LWInit(&data), 0);
    started = true;
  }
  void TearDown() override {
    if (started) LWTerminate(kInfinite);
    lwos::DestroyWindow(window);
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  // Starts the host with that task at connection and connects the core to it.
  void Connect(int initialTask) {
    name = "lwstop" + std::to_string(getpid()) + "_" + std::to_string(++hosts);
    ASSERT_TRUE(host.Start(LW_IPC_HOST_PATH, name, initialTask));
    int err = -1;
    ASSERT_EQ(GlobalCoreRuntime->processInterface.Connect(name.c_str(), window, &err, kWaitMs), 1)
        << err;
  }
  // Runs LWTerminate on a thread of its own while this one takes the front end's messages: its
  // result, or -1000 when it did not return in time (the host's header lock is then set from
  // here, so that a hung stop can still end). *closeCode: the lParam of WM_LW_CLOSE_FRONTEND,
  // -1 for none.
  int TerminateWhilePumping(intptr_t* closeCode) {
    started = false;
    std::future<int> stop = std::async(std::launch::async, [] { return LWTerminate(kInfinite); });
    *closeCode = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (stop.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp) {
      TakeCloseMessage(closeCode);
    }
    const bool returned = stop.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!returned) {
      lwos::HANDLE lock = lwos::OpenNamedEvent((name + "-lock").c_str());
      for (int i = 0;
           i < 100 && stop.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
           ++i) {
        if (lock != nullptr) lwos::SetEvent(lock);
      }
      if (lock != nullptr) lwos::CloseHandle(lock);
    }
    const int result = stop.get();
    TakeCloseMessage(closeCode);
    return returned ? result : -1000;
  }
  // The worker serves the host's request: it holds the interface's lock while it waits for the
  // host's header lock, so a reader of the interface gets no lock (tried for kWaitMs at most).
  bool WorkerWaitsForTheHost() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < giveUp) {
      int32_t task = 0;
      int err = 0;
      if (GlobalCoreRuntime->processInterface.GetCurrentTask(&task, &err, 10) != 1) return true;
    }
    return false;
  }
  void TakeCloseMessage(intptr_t* closeCode) {
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE)) {
      if (msg.message == WM_LW_CLOSE_FRONTEND && msg.wParam == 0) *closeCode = msg.lParam;
    }
  }

  std::string base;
  std::string name;
  int hosts = 0;
  lwos::HWND window = nullptr;
  lwos::testing::IpcHostProgram host;
  bool started = false;
};

TEST_F(CoreStopWithHost, ARunningTaskIsAnsweredWith113AndTheConnectionCloses) {
  ASSERT_NO_FATAL_FAILURE(Connect(kIpcTaskLoadCalibSet));  // a load the core has started
  intptr_t closeCode = -1;
  EXPECT_EQ(TerminateWhilePumping(&closeCode), 0);
  EXPECT_EQ(host.Send("wait " + std::to_string(kWaitMs)), "done 113 0 0");
  EXPECT_EQ(closeCode, 0) << "the front end hears that the connection ended";
  EXPECT_FALSE(GlobalCoreRuntime->processInterface.IsConnected());
}

// A host takes its header lock and requests, then keeps the lock or dies with it: the stop
// waits neither for the lock nor for the interface's worker, which tells the front end.
TEST_F(CoreStopWithHost, AHostThatKeepsItsHeaderLockDoesNotHoldTheStop) {
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  EXPECT_EQ(host.Send("hold 7"), "held");
  ASSERT_TRUE(WorkerWaitsForTheHost());
  intptr_t closeCode = -1;
  EXPECT_EQ(TerminateWhilePumping(&closeCode), 0);
  EXPECT_EQ(closeCode, 0);
  EXPECT_EQ(host.Send("give"), "given");
}

TEST_F(CoreStopWithHost, AHostThatDiesHoldingItsHeaderLockEndsTheWorkerWith7) {
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  EXPECT_EQ(host.Send("hold 7"), "held");
  ASSERT_TRUE(WorkerWaitsForTheHost());
  host.Kill();
  lwos::MSG msg{};
  EXPECT_TRUE(WaitForMessageOn(window, WM_LW_CLOSE_FRONTEND, &msg));
  EXPECT_EQ(msg.lParam, 7) << "the host ended";
  intptr_t closeCode = -1;
  EXPECT_EQ(TerminateWhilePumping(&closeCode), 0);
}

// A started calibration runs: the request that started it does not finish the host's task; the
// core's stop does, with 113.
TEST_F(CoreStopWithHost, AStartedCalibrationTaskRunsUntilTheCoreStops) {
  int error = 0;
  ASSERT_EQ(LWRunTimeEnvironement::RegisterAgentConstructor(
                "CLWSA_NetCalib", &NetCalibStandIn::Make, nullptr, &error),
            1);
  ASSERT_NO_FATAL_FAILURE(Connect(0));
  EXPECT_EQ(host.Send("task 4 0"), "sent");
  lwos::MSG msg{};
  ASSERT_TRUE(WaitForMessageOn(window, WM_LW_AGENT_STARTED, &msg));
  EXPECT_EQ(msg.wParam & 0xFFFF, 9u) << "the session across several PCs";
  EXPECT_EQ(host.Send("wait 0"), "timeout") << "no answer while the session runs";
  int32_t task = 0;
  EXPECT_EQ(GlobalCoreRuntime->processInterface.GetCurrentTask(&task, nullptr, kWaitMs), 1);
  EXPECT_EQ(task, kIpcTaskCalibrateSeveralPcs);
  intptr_t closeCode = -1;
  EXPECT_EQ(TerminateWhilePumping(&closeCode), 0);
  EXPECT_EQ(host.Send("wait " + std::to_string(kWaitMs)), "done 113 0 0");
  LWRunTimeEnvironement::UnregisterAgentClass("CLWSA_NetCalib");
}

}  // namespace
}  // namespace lw
