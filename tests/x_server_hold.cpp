// Linked into every test program that needs an X server. Under CTest each test process has a
// server of its own that never resets (tests/test_guard); a program run by hand may be given one
// that does. A server that resets when its last client leaves (Xvfb without -noreset, as
// xvfb-run starts it) drops the connections that arrive while it resets: a test that closes its
// last connection and opens the next would find no server. One connection held from the start
// of the program to its end keeps the server from resetting under the tests; it is tried again
// while the server is in the middle of a reset.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/x_connection_trap.h"

namespace {

// Whether $DISPLAY names a local server whose socket exists: without one there is nothing to
// hold, and nothing to wait for.
bool LocalServerListens() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] != ':') return false;
  std::string number(name + 1);
  number = number.substr(0, number.find('.'));
  struct stat st {};
  return stat(("/tmp/.X11-unix/X" + number).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class XServerHold : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!LocalServerListens()) return;
    // A reset takes the server a few milliseconds; a server that refuses for seconds is down.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((held_ = lwos::OpenTrappedXConnection(nullptr, &lost_, nullptr)) == nullptr &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void TearDown() override {
    lwos::CloseTrappedXConnection(held_);
    held_ = nullptr;
  }

 private:
  _XDisplay* held_ = nullptr;
  std::atomic<bool> lost_{false};
};

[[maybe_unused]] ::testing::Environment* const kHold =
    ::testing::AddGlobalTestEnvironment(new XServerHold);

}  // namespace
