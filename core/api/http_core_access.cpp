#include "core/api/http_core_access.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

#include "core/api/core_runtime.h"
#include "core/api/log_writers.h"
#include "core/runtime/core_files.h"

extern char** environ;

namespace lw {
namespace {

constexpr char kHttpLogTag = 0;
constexpr int kErrShortcut = 37;

}  // namespace

int32_t CoreHttpAccess::CoreId(uint32_t timeout) {
  int32_t id = -1;
  int err = 0;
  return runtime_->frontend.GetCoreUid(&id, &err, timeout) == 1 ? id : -1;
}

SLWNetworkServices* CoreHttpAccess::Services() {
  return &runtime_->networkServices;
}

LWRunTimeEnvironement::SLWDataSetRegistry* CoreHttpAccess::DataSets() {
  return &runtime_->dataSetRegistry;
}

int CoreHttpAccess::AppendLog(const char* text, uint32_t timeout) {
  if (GetLogFileLevel() == 0 || text == nullptr) return 0;
  return SLWLogFile::Append(&GlobalCoreFiles, static_cast<uint32_t>(std::strlen(text)),
                            &kHttpLogTag, text, timeout) == 1
             ? 1
             : 0;
}

int CoreHttpAccess::DataExchangeFolder(char* buffer, size_t size, uint32_t timeout) {
  int err = 0;
  if (buffer == nullptr || size == 0) return 0;
  if (runtime_->frontend.GetDataFolder(buffer, static_cast<uint32_t>(size), &err, timeout) != 1) {
    buffer[0] = '\0';
    return 0;
  }
  return 1;
}

int CoreHttpAccess::WebFolder(char (&buffer)[260], uint32_t timeout) {
  buffer[0] = '\0';
  SLWFrontendObject& frontend = runtime_->frontend;
  if (frontend.initialised != 1 || frontend.lock.Lock(false, timeout) != 1) return 0;
  std::memcpy(buffer, frontend.webFolder, sizeof buffer);
  buffer[sizeof buffer - 1] = '\0';
  frontend.lock.Unlock();
  return 1;
}

int CoreHttpAccess::OpenRemoteDesktopShortcut(int* err) {
  char folder[260] = {};
  int readErr = 0;
  if (runtime_->frontend.GetHostFolder(folder, &readErr, 5000) != 1) {
    if (err != nullptr) *err = kErrShortcut;
    return 0;
  }
  const std::string path = std::string(folder) + "LnkRD.lnk";
  struct stat info {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder);
  char opener[] = "xdg-open";
  std::string argument = path;
  char* arguments[] = {opener, argument.data(), nullptr};
  pid_t child = 0;
  const bool started = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                       posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) {
    if (err != nullptr) *err = kErrShortcut;
    return 0;
  }
  // The opener ends on its own; it is reaped without holding up the request.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  if (err != nullptr) *err = 0;
  return 1;
}

}  // namespace lw
