#pragma once
// Types keys on an X server with XTest, as a user at the keyboard would, and pumps the calling
// thread's messages until what a test waits for has happened.
//
// Typed keys reach every client of the server and the window with the focus, so a test that
// types runs on an Xvfb server of its own (PrivateXServer): tests of other programs on the shared
// display neither see its keys nor type into it.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lwos::testing {

// An Xvfb server started for the test; DISPLAY names it while the object lives (and names the
// display it named before afterwards).
class PrivateXServer {
 public:
  PrivateXServer() {
    if (const char* before = std::getenv("DISPLAY")) previous_ = before;
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("Xvfb"),
                          const_cast<char*>("-displayfd"),
                          const_cast<char*>("3"),
                          const_cast<char*>("-screen"),
                          const_cast<char*>("0"),
                          const_cast<char*>("640x480x24"),
                          const_cast<char*>("-nolisten"),
                          const_cast<char*>("tcp"),
                          nullptr};
    const bool spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, ::environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    while (poll(&readable, 1, 30'000) == 1) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
  }
  ~PrivateXServer() {
    if (previous_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", previous_.c_str(), 1);
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string previous_;
};

// One private server for a test suite and a connection of the suite's, open throughout: the
// server resets whenever its last client goes, and refuses a connection made during a reset.
// Started in SetUpTestSuite, stopped in TearDownTestSuite; display() is null when it did not
// start.
class SuiteXServer {
 public:
  void Start() {
    server_ = new PrivateXServer;
    if (!server_->name().empty()) display_ = XOpenDisplay(nullptr);
  }
  void Stop() {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
    delete server_;
    server_ = nullptr;
  }
  Display* display() const { return display_; }

 private:
  PrivateXServer* server_ = nullptr;
  Display* display_ = nullptr;
};

class XTestKeyboard {
 public:
  XTestKeyboard() : display_(XOpenDisplay(nullptr)) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    usable_ = display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~XTestKeyboard() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  bool usable() const { return usable_; }
  unsigned KeyCode(KeySym symbol) const { return XKeysymToKeycode(display_, symbol); }

  // Each call reaches the server before it returns.
  void Press(KeySym symbol) { Send(symbol, True); }
  void Release(KeySym symbol) { Send(symbol, False); }
  void Tap(KeySym symbol) {
    Press(symbol);
    Release(symbol);
  }

 private:
  void Send(KeySym symbol, Bool down) {
    XTestFakeKeyEvent(display_, KeyCode(symbol), down, CurrentTime);
    XSync(display_, False);
  }

  Display* display_;
  bool usable_ = false;
};

// Takes the calling thread's messages (which also reads its hooks' and windows' X events) until
// done() holds; false when the time-out passes first. Whatever done() waits for must post a
// message to the thread (or a window of it) when it happens, so that the wait wakes.
inline bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = 10'000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PumpPendingMessages();
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    MsgWaitForMultipleObjects(0, nullptr, false, static_cast<uint32_t>(left.count()), QS_ALLINPUT);
  }
}

}  // namespace lwos::testing
