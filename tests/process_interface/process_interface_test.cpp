// The process interface as a host program drives the core: lw_ipc_host in a process of its own
// makes the mapping, the five events and its task buffer; the core library, loaded with dlopen
// and started with LWInit, connects to it and serves its tasks, and the front end's window hears
// when the connection ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "platform/display/x_server_test_support.h"
#include "platform/ipc/ipc_host_test_support.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"

namespace {

namespace fs = std::filesystem;
using LWRunTimeEnvironement::SLWAppFrontendData;
using LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;  // only reached when something is broken

class ProcessInterfaceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server_.name().c_str(), 1);
    ASSERT_NE(core_.handle, nullptr) << dlerror();
    init_ = core_.Get<int (*)(SLWAppFrontendData*)>("LWInit");
    terminate_ = core_.Get<int (*)(uint32_t)>("LWTerminate");
    request_ =
        core_.Get<int (*)(SLWUMA_BehaviourRequest&, int*, int, uint32_t)>("LWBehaviourRequest");
    connect_ = core_.Get<int32_t (*)(const char16_t*, lwos::HWND, int*, uint32_t)>(
        "LWCreateProcessInterface");
    currentTask_ = core_.Get<int32_t (*)(int32_t&, int*, uint32_t)>("LWGetIPCCurrentTaskTyp");
    ASSERT_TRUE(init_ && terminate_ && request_ && connect_ && currentTask_);
    ASSERT_NE(window_.hwnd, nullptr);
    char pattern[] = "/tmp/lw-process-interface-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    fs::create_directories(base_ + "/data/");
    SLWAppFrontendData start = lw::testing_support::FrontendStart(window_.hwnd, base_ + "/data/");
    ASSERT_EQ(init_(&start), 0);
    started_ = true;
    name_ = "lwe2e" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    name_.resize(std::min<size_t>(name_.size(), 20));
    ASSERT_TRUE(host_.Start(LW_IPC_HOST_PATH, name_, 0));
    const std::u16string wide(name_.begin(), name_.end());
    int err = -1;
    ASSERT_EQ(connect_(wide.c_str(), window_.hwnd, &err, kWaitMs), 1) << err;
  }
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(terminate_(kInfinite), 0);
    }
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  // The lParam of the WM_LW_CLOSE_FRONTEND the worker posts when it ends; -1 for none.
  intptr_t CloseFrontendParameter() {
    lwos::MSG msg{};
    const bool found = lw::testing_support::WaitForMessage(
        window_.hwnd,
        [](const lwos::MSG& m) { return m.message == lw::WM_LW_CLOSE_FRONTEND && m.wParam == 0; },
        &msg, kWaitMs);
    return found ? msg.lParam : -1;
  }
  std::string Task(int task) {
    EXPECT_EQ(host_.Send("task " + std::to_string(task) + " 0"), "sent");
    return host_.Send("wait " + std::to_string(kWaitMs));
  }

  lwos::display::test::OwnXServer server_{"1280x800x24"};
  lw::testing_support::CoreLibrary core_;
  lw::testing_support::HostWindow window_{"LWProcessInterfaceFrontend"};
  lwos::testing::IpcHostProgram host_;
  int (*init_)(SLWAppFrontendData*) = nullptr;
  int (*terminate_)(uint32_t) = nullptr;
  int (*request_)(SLWUMA_BehaviourRequest&, int*, int, uint32_t) = nullptr;
  int32_t (*connect_)(const char16_t*, lwos::HWND, int*, uint32_t) = nullptr;
  int32_t (*currentTask_)(int32_t&, int*, uint32_t) = nullptr;
  std::string base_;
  std::string name_;
  bool started_ = false;
};

TEST_F(ProcessInterfaceEndToEnd, AHostLoadsASavedSetAndIsAnsweredTaskByTask) {
  // A set saved by the core itself, loaded again through the host's task 7.
  const std::string saved = base_ + "/saved.lws";
  SLWUMA_BehaviourRequest save;
  save.category = 11;
  save.code = 15;
  save.fFlags = 0x8F;
  std::snprintf(save.path, sizeof save.path, "%s", saved.c_str());
  int err = 0;
  request_(save, &err, 1, kWaitMs);
  ASSERT_TRUE(fs::exists(saved)) << err;

  EXPECT_EQ(host_.Send("member 51 268"), "ok");
  EXPECT_EQ(host_.Send("text 0 0 " + saved), "ok");
  EXPECT_EQ(host_.Send("word 0 260 143"), "ok");
  EXPECT_EQ(host_.Send("buffer"), "buffer 280");
  // The saved set holds no records: the root scheduler's load has nothing to do (its 0), which
  // the host reads as 1; a load that stored records reads 0.
  EXPECT_EQ(Task(7), "done 1 0 0");
  int32_t task = -1;
  EXPECT_EQ(currentTask_(task, &err, kWaitMs), 1);
  EXPECT_EQ(task, 0) << "the load's end finished the task";

  EXPECT_EQ(Task(10), "done 1 0 0") << "a cancel without a task";
  for (int none : {0, 5, 6}) EXPECT_EQ(Task(none), "done 79 0 0") << none;
  EXPECT_EQ(host_.Send("buffer unreadable"), "buffer 64");
  EXPECT_EQ(Task(7), "done 75 0 0") << "a buffer the core cannot read";

  // Deleting stored settings is served by the root scheduler and answered.
  EXPECT_EQ(host_.Send("member 52 12"), "ok");
  EXPECT_EQ(host_.Send("word 1 0 18"), "ok");
  EXPECT_EQ(host_.Send("buffer"), "buffer 300");
  EXPECT_EQ(Task(8).rfind("done ", 0), 0u);

  // A disconnect ends the worker, which tells the front end with lParam 0.
  EXPECT_EQ(Task(2), "done 0 0 0");
  EXPECT_EQ(CloseFrontendParameter(), 0);
}

TEST_F(ProcessInterfaceEndToEnd, AHostThatDiesEndsTheConnectionWithSeven) {
  host_.Kill();
  EXPECT_EQ(CloseFrontendParameter(), 7);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  return lw::testing_support::RunTestsInPrivateRuntime(argc, argv,
                                                       "/tmp/lw-process-interface-runtime-XXXXXX");
}
