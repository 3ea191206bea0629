#pragma once
// An export box of the tests' own: two listening loopback ports the system chose, and one upload
// served on a thread of its own in the way the test asks for. Every wait is bounded, so the
// thread ends even when no client comes (a test that expects none connects once to wake it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/network/http/export_box_upload.h"
#include "core/network/services/net_test_support.h"

namespace lw::nettest {

// How the test's box answers.
enum class Box { kCompletes, kAckThenCloses, kNack, kSilent };

// The box: listens on two loopback ports of its own and serves one upload on its thread. Every
// wait is bounded, so the thread ends even when the client never comes.
class FakeExportBox {
 public:
  explicit FakeExportBox(Box behaviour) : behaviour_(behaviour) {
    control_ = Listen(&controlPort);
    data_ = Listen(&dataPort);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeExportBox() {
    Join();
    ::close(control_);
    ::close(data_);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  SLWExportBoxSettings Settings(const char* code = "31415") const {
    SLWExportBoxSettings settings;
    std::snprintf(settings.accessCode, sizeof settings.accessCode, "%s", code);
    settings.controlPort = controlPort;
    settings.dataPort = dataPort;
    return settings;
  }

  uint16_t controlPort = 0;
  uint16_t dataPort = 0;
  std::string controlIn;  // all the client sent on the control connection
  std::string dataIn;     // all it sent on the data connection
  std::atomic<int> dataAccepted{0};

 private:
  static int Listen(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 2);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
  }
  static bool Ready(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 10000) == 1;
  }
  static int Accept(int listener) {
    return Ready(listener) ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }
  // Appends what arrives to into until the peer closes or stop is in it; false on a time-out.
  static bool Read(int fd, std::string* into, const char* stop = nullptr) {
    char buffer[4096];
    while (stop == nullptr || into->find(stop) == std::string::npos) {
      if (!Ready(fd)) return false;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      into->append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  static void Send(int fd, const char* text) { ::send(fd, text, std::strlen(text), MSG_NOSIGNAL); }

  void Serve() {
    const int control = Accept(control_);
    if (control < 0) return;
    Read(control, &controlIn, "\n");
    if (controlIn.empty()) {  // woken by the test: no client came
      ::close(control);
      return;
    }
    if (behaviour_ != Box::kSilent) {
      Send(control, "box ready\n");
      const int data = Accept(data_);
      if (data >= 0) {
        ++dataAccepted;
        if (behaviour_ == Box::kNack) {
          Send(data, "nack\n");
        } else {
          Read(data, &dataIn);
          Send(data, "ack\n");
          if (behaviour_ == Box::kCompletes) Send(data, "file stored, completed successfully");
        }
        ::close(data);
      }
    }
    Read(control, &controlIn);  // the goodbye, until the client closes
    ::close(control);
  }

  Box behaviour_;
  int control_ = -1;
  int data_ = -1;
  std::thread thread_;
};

}  // namespace lw::nettest
