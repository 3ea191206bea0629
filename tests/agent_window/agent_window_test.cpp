// An active agent whose activation creates a native X11 window and registers a socket on the
// agent's thread. Its loop waits for agent messages with an infinite idle interval; X events
// sent to the window and bytes written to the socket must wake that wait and reach the window
// procedure on the agent's thread, and agent messages still arrive between them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/agents/agent_test_support.h"
#include "core/agents/loop_test_support.h"
#include "core/api/core_runtime.h"
#include "platform/gfx/window_deliveries_test_support.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/os/thread_wait_fds.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using loop_testing::kGenerous;
using loop_testing::Send;
using loop_testing::TestActive;
using testing_support::PrepareParam;
using testing_support::TestRegistry;

constexpr uint32_t kSocketByte = lwos::WM_USER + 5;  // wParam: the byte read
constexpr const char* kClass = "LwAgentWindowTest";

using lwos::testing::Delivered;
using lwos::testing::Deliveries;

Deliveries* gDeliveries = nullptr;

lwos::LRESULT Procedure(lwos::HWND window, uint32_t message, lwos::WPARAM wParam,
                        lwos::LPARAM lParam) {
  if (gDeliveries) gDeliveries->Add({message, wParam, lParam, lwos::GetCurrentThreadId()});
  return lwos::DefWindowProc(window, message, wParam, lParam);
}

TEST(AgentWindow, XEventsAndSocketInputReachTheWindowOfAnActiveAgentWhileItsLoopWaits) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') GTEST_SKIP() << "no DISPLAY (scripts/test starts Xvfb)";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  Deliveries deliveries;
  gDeliveries = &deliveries;
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &Procedure;
  wc.lpszClassName = kClass;
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  int ends[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);

  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  auto agent = std::make_unique<TestActive>(4);
  CLWAgentCreateParam param;
  ASSERT_TRUE(PrepareParam(&param, &runtime, "IA_OUTPUT"));
  ASSERT_EQ(agent->Create(&param), 1);
  int error = -1;
  ASSERT_EQ(agent->Start(&error), 1);
  agent->idleInterval = -1;  // only a message, an X event or the socket can wake the loop
  lwos::HWND window = nullptr;
  uint32_t agentThread = 0;
  agent->onActivate = [&](int*) {
    agentThread = lwos::GetCurrentThreadId();
    window = lwos::gfx::CreateX11Window(0, kClass, "agent window", lwos::WS_VISIBLE, 0, 0, 64, 48,
                                        nullptr, nullptr);
    const bool registered = lwos::RegisterThreadWaitFd(ends[0], [&] {
      char c = 0;
      while (read(ends[0], &c, 1) == 1) lwos::PostMessage(window, kSocketByte, c, 0);
    });
    return window != nullptr && registered ? 1 : -1;
  };
  agent->onDeactivate = [&](int*) {
    lwos::UnregisterThreadWaitFd(ends[0]);
    lwos::DestroyWindow(window);
    return 1;
  };
  ASSERT_EQ(agent->StartThread(), 1);
  ASSERT_EQ(Send(agent.get(), AM_ACTIVATE_WAIT), 1);
  const unsigned long xWindow = lwos::gfx::GetX11Window(window);
  ASSERT_NE(xWindow, 0u);

  Delivered d{};
  ASSERT_TRUE(deliveries.WaitFor(lwos::WM_PAINT, &d)) << "the mapped window was never painted";
  EXPECT_EQ(d.thread, agentThread);

  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.display = x;
  key.xkey.window = xWindow;
  key.xkey.root = DefaultRootWindow(x);
  key.xkey.same_screen = True;
  key.xkey.keycode = XKeysymToKeycode(x, XK_Escape);
  ASSERT_NE(XSendEvent(x, xWindow, False, KeyPressMask, &key), 0);
  XFlush(x);
  ASSERT_TRUE(deliveries.WaitFor(lwos::WM_KEYDOWN, &d)) << "the key press never arrived";
  EXPECT_EQ(d.wParam, lwos::VK_ESCAPE);
  EXPECT_EQ(d.thread, agentThread);

  ASSERT_EQ(write(ends[1], "s", 1), 1);
  ASSERT_TRUE(deliveries.WaitFor(kSocketByte, &d)) << "the socket input never arrived";
  EXPECT_EQ(d.wParam, static_cast<lwos::WPARAM>('s'));
  EXPECT_EQ(d.thread, agentThread);

  // Agent messages still reach the handler, and nothing woke the loop for a tick.
  ASSERT_EQ(CLWAgent::PostMessage(agent.get(), 70, 0, nullptr, 1000), 1);
  ASSERT_TRUE(agent->log.WaitForCode(70));
  EXPECT_EQ(agent->log.Count(AM_TICK), 0u);

  error = -1;
  EXPECT_EQ(CLWAgent::Stop(agent.get(), kGenerous, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(lwos::IsWindow(window));
  agent.reset();
  close(ends[0]);
  close(ends[1]);
  lwos::UnregisterClass(kClass, nullptr);
  gDeliveries = nullptr;
  XCloseDisplay(x);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
