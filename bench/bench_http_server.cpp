// The HTTP control server on the loopback address: one GET of the system control page on a
// fresh connection, answered through the TCP acceptor, the request reader, the page and the
// response header. The reference is a single-thread poll() server that reads the request head
// and answers the very same bytes. The server's resident memory before and after the run is
// reported as counters (rss_kib_before, rss_kib_after).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "bench/bench_ratio.h"
#include "core/network/http/http_test_support.h"
#include "core/network/services/net_test_support.h"

namespace {

const std::string kRequest = "GET /syscontrol.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

std::string RoundTrip(uint16_t port) {
  return lw::httptest::Exchange(port, kRequest);
}

long ResidentKib() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f != nullptr) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The answer of our server, the reference's bytes.
std::string gAnswer;

void StatusPageOurs(benchmark::State& state) {
  lw::httptest::TestCore core;
  core.keepLog = false;
  lw::httptest::Server server(&core);
  if (server.started != 1) {
    state.SkipWithError("Start failed");
    return;
  }
  gAnswer = RoundTrip(server.port);
  const size_t expected = gAnswer.size();
  const long before = ResidentKib();
  for (auto _ : state) {
    if (RoundTrip(server.port).size() != expected) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  state.counters["rss_kib_before"] = static_cast<double>(before);
  state.counters["rss_kib_after"] = static_cast<double>(ResidentKib());
}

void StatusPageRef(benchmark::State& state) {
  if (gAnswer.empty()) {
    state.SkipWithError("no answer of ours to repeat");
    return;
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  const int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address = lw::nettest::Loopback(0);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 5);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string answer = gAnswer;
  std::thread server([listener, stop, answer] {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char chunk[2048];
      while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd one{fd, POLLIN, 0};
        if (::poll(&one, 1, 15000) != 1) break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        head.append(chunk, static_cast<size_t>(n));
      }
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  });
  const uint16_t port = ntohs(address.sin_port);
  for (auto _ : state) {
    if (RoundTrip(port).size() != answer.size()) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  const uint64_t one = 1;
  ::write(stop, &one, sizeof one);
  server.join();
  ::close(stop);
  ::close(listener);
}

}  // namespace

BENCHMARK(StatusPageOurs)->Name("StatusPage/ours")->Iterations(10000);
BENCHMARK(StatusPageRef)->Name("StatusPage/ref")->Iterations(10000);

LW_BENCHMARK_MAIN();
