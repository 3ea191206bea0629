// LWTerminate with a process-interface host connected: its running task is answered with 113
// and the connection closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/process_interface.h"
#include "platform/ipc/host_process.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/sync.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
const char* const kSuffixes[5] = {"-lock", "-request", "-done", "-progress", "-stop"};

TEST(CoreStopWithHost, ARunningTaskIsAnsweredWith113AndTheConnectionCloses) {
  std::string base;
  LWRunTimeEnvironement::SLWAppFrontendData data;
  ASSERT_NO_FATAL_FAILURE(
      testing_support::PrepareStaticCoreStart("lw-core-stop-host", &base, &data));
  ASSERT_EQ(LWInit(&data), 0);
  const std::string name = "lwstop" + std::to_string(getpid());
  lwos::SharedView view = lwos::CreateSharedMapping(name.c_str(), sizeof(ProcessInterfaceHeader));
  ASSERT_NE(view.data, nullptr);
  auto* header = static_cast<ProcessInterfaceHeader*>(view.data);
  header->size = kProcessInterfaceHeaderSize;
  header->hostProcessId = static_cast<int32_t>(lwos::GetCurrentProcessId());
  char* fields[5] = {header->headerLockEventName, header->requestEventName, header->doneEventName,
                     header->progressEventName, header->stopEventName};
  lwos::HANDLE events[5] = {};
  for (int i = 0; i < 5; ++i) {
    events[i] = lwos::CreateNamedEvent((name + kSuffixes[i]).c_str());
    ASSERT_NE(events[i], nullptr);
    std::strcpy(fields[i], (name + kSuffixes[i]).c_str());
  }
  header->task = kIpcTaskLoadCalibSet;  // a load the core has started
  lwos::SetEvent(events[0]);
  SLWProcessInterface& pi = GlobalCoreRuntime->processInterface;
  int err = -1;
  ASSERT_EQ(pi.Connect(name.c_str(), nullptr, &err, kInfinite), 1) << err;

  EXPECT_EQ(LWTerminate(kInfinite), 0);
  EXPECT_EQ(lwos::WaitForSingleObject(events[2], 0), lwos::WAIT_OBJECT_0) << "the done event";
  EXPECT_EQ(header->result, 113);
  EXPECT_FALSE(pi.IsConnected());

  for (int i = 0; i < 5; ++i) {
    lwos::RemoveNamedEvent((name + kSuffixes[i]).c_str());
    lwos::CloseHandle(events[i]);
  }
  lwos::UnmapSharedView(&view);
  lwos::RemoveSharedMapping(name.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

}  // namespace
}  // namespace lw
