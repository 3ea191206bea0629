#pragma once
// The core library as a host program loads it: dlopen of the built lumacore64 (its path comes
// from the test target as LW_CORE_LIBRARY_PATH) and lookups of its exports; the test programs'
// shared pieces around it.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/messages.h"

namespace lw::testing_support {

#ifdef LW_CORE_LIBRARY_PATH
struct CoreLibrary {
  CoreLibrary() { handle = dlopen(LW_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
  ~CoreLibrary() {
    if (handle) dlclose(handle);
  }
  CoreLibrary(const CoreLibrary&) = delete;
  CoreLibrary& operator=(const CoreLibrary&) = delete;
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = nullptr;
};
#endif

// The start record a front end prepares for LWInit: zeroed, the four "keep" fields -1, its
// window, its instance and its own data folder.
inline LWRunTimeEnvironement::SLWAppFrontendData FrontendStart(lwos::HWND window,
                                                               const std::string& dataPath) {
  LWRunTimeEnvironement::SLWAppFrontendData start;
  std::memset(&start, 0, sizeof start);
  start.bUseWebCtrl = start.bUseUdpCtrl = start.bUseNci = start.qNciRecvBuffer = -1;
  start.hFrontendWnd = window;
  start.hInstance = lwos::GetModuleHandle(nullptr);
  std::snprintf(start.strDataPath, sizeof start.strDataPath, "%s", dataPath.c_str());
  return start;
}

using RequestExport = int (*)(LWRunTimeEnvironement::SLWUMA_BehaviourRequest&, int*, int, uint32_t);

// A waited file request by path through the request export: load (category 10, its change
// records into changes) or save (11) of the sections. Sent without pumping: a front end's wait
// (origin 1) dispatches the window's messages to its procedure, and the core's messages that
// come while the request is served would be gone before the test looks for them. The export's
// result.
inline int RequestFile(RequestExport request, int32_t category, const std::string& path,
                       uint32_t sections, lw::SLWUMA_GUICtrlData* changes, uint32_t timeout) {
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest r;
  r.category = category;
  r.code = 15;
  r.fFlags = sections;
  r.origin = 0;
  if (category == 10) r.pData = changes;
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  int err = 0;
  return request(r, &err, 1, timeout);
}

// The front end's window: a hidden window of the host's own class (className) on the test
// thread.
struct HostWindow {
  explicit HostWindow(const char* className) : className(className) {
    lwos::WNDCLASS wc{};
    wc.lpfnWndProc = &lwos::DefWindowProc;
    wc.hInstance = lwos::GetModuleHandle(nullptr);
    wc.lpszClassName = className;
    registered = lwos::RegisterClass(&wc) != 0;
    hwnd = lwos::CreateWindowEx(0, className, "front end", 0, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
  }
  ~HostWindow() {
    if (hwnd) lwos::DestroyWindow(hwnd);
    if (registered) lwos::UnregisterClass(className, lwos::GetModuleHandle(nullptr));
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  const char* className;
  lwos::HWND hwnd = nullptr;
  bool registered = false;
};

// Takes the window's messages until a wanted one comes (into out); false when timeoutMs pass
// first (a timer of the window marks the time; messages taken meanwhile are dropped).
inline bool WaitForMessage(lwos::HWND window, const std::function<bool(const lwos::MSG&)>& wanted,
                           lwos::MSG* out, uint32_t timeoutMs) {
  constexpr uintptr_t kTimeoutTimer = 77;
  lwos::SetTimer(window, kTimeoutTimer, timeoutMs, nullptr);
  lwos::MSG msg{};
  bool found = false;
  while (lwos::GetMessage(&msg, window, 0, 0) > 0) {
    if (wanted(msg)) {
      *out = msg;
      found = true;
      break;
    }
    if (msg.message == lwos::WM_TIMER && msg.wParam == kTimeoutTimer) break;
  }
  lwos::KillTimer(window, kTimeoutTimer);
  return found;
}

// The entries of a folder ("/proc/self/task": the process's threads), 0 when it cannot be read.
inline size_t CountEntries(const char* folder) {
  size_t count = 0;
  if (DIR* dir = opendir(folder)) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// The process's threads.
inline size_t ThreadCount() {
  const size_t entries = CountEntries("/proc/self/task");
  return entries >= 2 ? entries - 2 : 0;  // without "." and ".."
}

// The process's threads as "id:name" words, for a failure's message.
inline std::string ThreadNames() {
  std::string names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names += std::string(e->d_name) + ":" + name + " ";
    }
    closedir(dir);
  }
  return names;
}

// Whether the process is down to at most count threads within ms. A thread the core stopped
// has signalled its end from its last clean-up, before the system took it away (the sanitizers'
// own clean-up of a thread runs after that too): it leaves the task list a little later.
inline bool WaitForThreadsAtMost(size_t count, uint32_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ThreadCount() > count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ThreadCount() <= count;
}

// The whole content of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program's tests in a runtime folder of its own (pattern: a mkdtemp pattern), so that
// the core's broadcasts reach only this process and the hosts it starts; the folder is removed
// afterwards. The tests' result.
inline int RunTestsInPrivateRuntime(int argc, char** argv, std::string pattern) {
  const char* runtime = mkdtemp(pattern.data());
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", runtime, 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (runtime != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
  }
  return result;
}

}  // namespace lw::testing_support
