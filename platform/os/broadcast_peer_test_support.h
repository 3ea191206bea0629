#pragma once
// Test support for registered messages and broadcasts between processes: a private runtime folder
// for the test process and its peers, and a peer process (lw_broadcast_peer) driven through pipes.
// Every wait has a generous time-out and ends the test's expectation with a clear message.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/internal/message_names.h"
#include "platform/os/internal/process_broadcasts.h"

extern char** environ;

namespace lwos::testing {

inline constexpr int kPeerTimeoutMs = 20'000;

// Points XDG_RUNTIME_DIR at a fresh folder for as long as it lives and makes the layer forget the
// names, socket and folder it used before (and again at the end).
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() {
    char pattern[] = "/tmp/lw-runtime-XXXXXX";
    base_ = mkdtemp(pattern) ? pattern : "";
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    Forget();
  }
  ~PrivateRuntimeFolder() {
    Forget();
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ignored;
    if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
  }
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

  const std::string& base() const { return base_; }
  std::string folder() const { return base_ + "/lumacore"; }

  static void Forget() {
    detail::UnsubscribeFromProcessBroadcasts(/*allowAgain=*/true);
    detail::ForgetMessageNames();
  }

 private:
  std::string base_;
  std::optional<std::string> saved_;
};

// One lw_broadcast_peer process with the environment of the test process.
class BroadcastPeer {
 public:
  BroadcastPeer() {
    signal(SIGPIPE, SIG_IGN);  // a peer that died must fail the test, not end it
    int toPeer[2] = {-1, -1};
    int fromPeer[2] = {-1, -1};
    if (pipe2(toPeer, O_CLOEXEC) != 0 || pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], STDOUT_FILENO);
    char path[] = LW_BROADCAST_PEER_PATH;
    char* argv[] = {path, nullptr};
    if (posix_spawn(&pid_, path, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
  }
  ~BroadcastPeer() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    Kill();
  }
  BroadcastPeer(const BroadcastPeer&) = delete;
  BroadcastPeer& operator=(const BroadcastPeer&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = write(in_, text.data(), text.size());
  }

  // The first line (not taken before) that starts with the prefix; "" after the time-out or
  // when the peer has gone.
  std::string Expect(const std::string& prefix, int timeoutMs = kPeerTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (it->rfind(prefix, 0) == 0) {
          std::string line = *it;
          lines_.erase(it);
          return line;
        }
      }
      if (!ReadMore(deadline)) return "";
    }
  }

  // Sends a command and returns the answer that starts with the prefix.
  std::string Ask(const std::string& line, const std::string& prefix) {
    Send(line);
    return Expect(prefix);
  }

  // The id the peer registers for a name (0 when it answered nothing).
  uint32_t Register(const std::string& name) {
    const std::string answer = Ask("register " + name, "id ");
    return answer.empty() ? 0 : static_cast<uint32_t>(std::stoul(answer.substr(3)));
  }

  // Ends the peer without letting it clean up, and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Waits for the peer to end by itself (its output closes when it exits); its exit status, or
  // -1 after the time-out (it is killed then).
  int WaitForExit(int timeoutMs = kPeerTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ReadMore(deadline)) {
    }
    if (!eof_) {
      Kill();
      return -1;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Reads what the peer wrote, into whole lines. False at the deadline or at end of output.
  bool ReadMore(std::chrono::steady_clock::time_point deadline) {
    if (eof_ || out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) {
      eof_ = true;
      return false;
    }
    partial_.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, end + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool eof_ = false;
  std::string partial_;
  std::deque<std::string> lines_;
};

}  // namespace lwos::testing
