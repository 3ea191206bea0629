#pragma once
// Test support for the process interface: lw_ipc_host in a process of its own, with its standard
// input and output as pipes (one command, one answer line; the commands are listed in
// ipc_host/ipc_host.cpp). The host's names are removed when it goes, also after a kill.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ipc/named_event.h"
#include "platform/ipc/shared_mapping.h"

extern char** environ;

namespace lwos::testing {

inline const char* const kIpcHostEventSuffixes[5] = {"-lock", "-request", "-done", "-progress",
                                                     "-stop"};

class IpcHostProgram {
 public:
  IpcHostProgram() = default;
  IpcHostProgram(const IpcHostProgram&) = delete;
  IpcHostProgram& operator=(const IpcHostProgram&) = delete;
  // Starts the host program at path with the mapping's name, the task at connection and the
  // suffix of an event it is not to make (empty: all five); true once it said it is ready.
  bool Start(const char* path, const std::string& name, int initialTask,
             const std::string& missingEvent = "") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string task = std::to_string(initialTask);
    std::string missing = missingEvent;
    char* argv[] = {const_cast<char*>(path), const_cast<char*>(name.c_str()), task.data(),
                    missing.empty() ? nullptr : missing.data(), nullptr};
    const int spawned = posix_spawn(&pid_, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toHost_ = fdopen(in[1], "w");
    fromHost_ = fdopen(out[0], "r");
    name_ = name;
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    return Line().rfind("ready", 0) == 0;
  }
  // Sends a command and reads its answer ("" when the host is gone).
  std::string Send(const std::string& command) {
    if (toHost_ == nullptr) return "";
    std::fprintf(toHost_, "%s\n", command.c_str());
    std::fflush(toHost_);
    return Line();
  }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Reap();
  }
  ~IpcHostProgram() {
    if (toHost_ != nullptr && pid_ > 0) {
      std::fprintf(toHost_, "exit\n");
      std::fflush(toHost_);
    }
    Reap();
    if (toHost_ != nullptr) std::fclose(toHost_);
    if (fromHost_ != nullptr) std::fclose(fromHost_);
    // What a killed host leaves behind.
    for (const char* suffix : kIpcHostEventSuffixes) RemoveNamedEvent((name_ + suffix).c_str());
    RemoveSharedMapping(name_.c_str());
  }

 private:
  std::string Line() {
    char line[4096];
    if (fromHost_ == nullptr || std::fgets(line, sizeof line, fromHost_) == nullptr) return "";
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void Reap() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  FILE* toHost_ = nullptr;
  FILE* fromHost_ = nullptr;
  std::string name_;
};

}  // namespace lwos::testing
