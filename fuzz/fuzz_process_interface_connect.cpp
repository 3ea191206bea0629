// A process-interface host's header (hostile): the 208 bytes it maps for the core, its event
// names and process id included, as the core's connection reads them, and the connection closed
// again. The host's five events exist under the names "lwfz-lock", "lwfz-request", "lwfz-done",
// "lwfz-progress" and "lwfz-stop" in a runtime folder of this process; a process id of -1 stands
// for this process. A refused connection keeps nothing open.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/api/exports/process_interface.h"
#include "core/runtime/base/error_numbers.h"
#include "fuzz/fuzz_support.h"
#include "platform/ipc/host_process.h"
#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace {

const char* const kEventNames[5] = {"lwfz-lock", "lwfz-request", "lwfz-done", "lwfz-progress",
                                    "lwfz-stop"};

struct Host {
  std::string folder;
  std::string mapping = "lwfzmap" + std::to_string(getpid());
  lwos::SharedView view;
  lwos::HANDLE events[5] = {};

  Host() {
    char pattern[] = "/tmp/lw-fuzz-connect-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    view = lwos::CreateSharedMapping(mapping.c_str(), sizeof(lw::ProcessInterfaceHeader));
    if (view.data == nullptr) std::abort();
    for (int i = 0; i < 5; ++i) {
      events[i] = lwos::CreateNamedEvent(kEventNames[i]);
      if (events[i] == nullptr) std::abort();
    }
  }
  ~Host() {
    for (int i = 0; i < 5; ++i) {
      lwos::RemoveNamedEvent(kEventNames[i]);
      lwos::CloseHandle(events[i]);
    }
    lwos::UnmapSharedView(&view);
    lwos::RemoveSharedMapping(mapping.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Events left set by the last input are taken back.
  void Reset() {
    for (lwos::HANDLE event : events) {
      while (lwos::WaitForSingleObject(event, 0) == lwos::WAIT_OBJECT_0) {
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  host.Reset();
  auto* header = static_cast<lw::ProcessInterfaceHeader*>(host.view.data);
  std::memset(header, 0, sizeof *header);
  std::memcpy(header, data, std::min(size, sizeof *header));
  if (header->hostProcessId == -1) {
    header->hostProcessId = static_cast<int32_t>(lwos::GetCurrentProcessId());
  }
  lw::SLWProcessInterface pi;
  int err = -1;
  const int connected = pi.Connect(host.mapping.c_str(), nullptr, &err, 1000);
  if (connected == 1) {
    if (!pi.IsConnected() || pi.Close(lw::kInfiniteTimeout) != 1 || pi.IsConnected()) {
      __builtin_trap();
    }
  } else if (pi.IsConnected() || pi.view.data != nullptr || pi.hostProcess != nullptr ||
             pi.headerLockEvent != nullptr || pi.stopEvent != nullptr || err == 0) {
    __builtin_trap();
  }
  return 0;
}
