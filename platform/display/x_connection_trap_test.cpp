// The process's own X connections against an X server that goes away: an X error is counted, a
// server stopped under an open connection only marks it lost, and a server that vanishes in the
// middle of the handshake makes the open fail. Each case would end the test process with Xlib's
// default handlers.
#include "platform/os/x_connection_trap.h"

#include <gtest/gtest.h>
#include <poll.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/x_server_test_support.h"

namespace lwos {
namespace {

using display::test::OwnXServer;

bool ReadAll(int fd, uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t got = read(fd, data, n);
    if (got <= 0) return false;
    data += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t put = write(fd, data, n);
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// A TCP display that passes one client's handshake on to the real server and then hangs up on
// both: the client has its setup, and the server is gone at its first request.
class HandshakeOnlyProxy {
 public:
  explicit HandshakeOnlyProxy(const std::string& serverName) {
    socketPath_ = "/tmp/.X11-unix/X" + serverName.substr(1);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 60; number < 160 && listener_ >= 0; ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(listener_, 1) == 0) {
        name_ = "127.0.0.1:" + std::to_string(number);
        break;
      }
    }
    if (!name_.empty()) thread_ = std::thread([this] { Serve(); });
  }
  ~HandshakeOnlyProxy() {
    Wait();
    if (listener_ >= 0) close(listener_);
  }
  const std::string& name() const { return name_; }
  // True when the client got the server's whole setup before the hang-up.
  bool Wait() {
    if (thread_.joinable()) thread_.join();
    return passed_;
  }

 private:
  void Serve() {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
    const auto pad = [](uint16_t n) { return (static_cast<size_t>(n) + 3) & ~size_t{3}; };
    if (server >= 0 &&
        connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      // The client's prefix in its own byte order, which is this machine's.
      uint8_t prefix[12];
      if (ReadAll(client, prefix, sizeof prefix)) {
        uint16_t nameLength = 0, dataLength = 0;
        std::memcpy(&nameLength, prefix + 6, 2);
        std::memcpy(&dataLength, prefix + 8, 2);
        std::vector<uint8_t> rest(pad(nameLength) + pad(dataLength));
        uint8_t reply[8];
        if (ReadAll(client, rest.data(), rest.size()) && WriteAll(server, prefix, sizeof prefix) &&
            WriteAll(server, rest.data(), rest.size()) && ReadAll(server, reply, sizeof reply)) {
          uint16_t units = 0;
          std::memcpy(&units, reply + 6, 2);
          std::vector<uint8_t> setup(static_cast<size_t>(units) * 4);
          passed_ = reply[0] == 1 && ReadAll(server, setup.data(), setup.size()) &&
                    WriteAll(client, reply, sizeof reply) &&
                    WriteAll(client, setup.data(), setup.size());
        }
      }
    }
    if (server >= 0) close(server);
    shutdown(client, SHUT_RDWR);
    close(client);
  }

  std::string socketPath_;
  std::string name_;
  int listener_ = -1;
  std::atomic<bool> passed_{false};
  std::thread thread_;
};

TEST(XConnectionTrap, ErrorsCountAndALostServerMarksTheConnection) {
  OwnXServer server("640x480x24");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  std::atomic<bool> lost{true};
  int errors = 0;
  Display* display = OpenTrappedXConnection(server.name().c_str(), &lost, &errors);
  ASSERT_NE(display, nullptr);
  EXPECT_FALSE(lost) << "a new connection is not lost";
  XDestroyWindow(display, 0x7FFFFFF);  // no such window
  XSync(display, False);
  EXPECT_EQ(errors, 1) << "the X error was not counted";

  EXPECT_FALSE(MarkIfServerHungUp(display)) << "a live server is no hang-up";
  server.Stop();
  // The hang-up is seen on the socket, before Xlib is asked anything; from then on nothing
  // but the close touches the connection.
  pollfd ready{ConnectionNumber(display), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the server's end did not reach the socket";
  EXPECT_TRUE(MarkIfServerHungUp(display));
  EXPECT_TRUE(lost) << "the connection does not know its server is gone";
  CloseTrappedXConnection(display);
}

TEST(XConnectionTrap, AServerGoneDuringTheHandshakeFailsTheOpen) {
  OwnXServer server("640x480x24");
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  HandshakeOnlyProxy proxy(server.name());
  ASSERT_FALSE(proxy.name().empty()) << "no free TCP display number for the proxy";
  std::atomic<bool> lost{false};
  int errors = 0;
  EXPECT_EQ(OpenTrappedXConnection(proxy.name().c_str(), &lost, &errors), nullptr)
      << "a connection whose server hung up after the setup was returned";
  ASSERT_TRUE(proxy.Wait()) << "the proxy did not pass the handshake on";

  // Xlib is left sound: connections open and talk afterwards, on this thread and another.
  const auto openAndTalk = [&server] {
    std::atomic<bool> otherLost{false};
    Display* display = OpenTrappedXConnection(server.name().c_str(), &otherLost, nullptr);
    if (display == nullptr) return false;
    XSync(display, False);
    const bool sound = !otherLost && DefaultScreenOfDisplay(display)->width == 640;
    CloseTrappedXConnection(display);
    return sound;
  };
  EXPECT_TRUE(openAndTalk());
  bool onOther = false;
  std::thread([&] { onOther = openAndTalk(); }).join();
  EXPECT_TRUE(onOther);
}

}  // namespace
}  // namespace lwos
