// One NCI request and its answer between two link endpoints on the loopback address.
// Ours: a controller's client link (the request stamped and sent under the link's lock, the
// reply matched by id) against a core's NCI receiver (read, the process list served, the reply
// sent). The reference: a plain blocking client and a server thread exchanging the same bytes
// (a 92-byte request, a 96-byte answer) on one connection.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>

#include "bench/bench_agent.h"
#include "bench/bench_ratio.h"
#include "core/api/core_runtime.h"
#include "core/network/link/nci_client.h"
#include "core/network/link/nci_message.h"
#include "core/network/link/nci_receiver.h"
#include "core/network/services/net_test_support.h"

namespace {

// Opens a loopback listener on a port that the kernel picks, which getsockname reads back into
// port in host byte order. The caller closes the returned descriptor.
int Listen(uint16_t* port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = lw::nettest::Loopback(0);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return listener;
}

void NciRoundTripOurs(benchmark::State& state) {
  // Declared before the link and the receiver, which both get it as owner, so it is destroyed
  // after them.
  auto core = std::make_unique<lw::SLWCoreRuntime>();
  lwbench::BenchAgent owner;
  uint16_t port = 0;
  int listener = Listen(&port);
  lw::SLWOSS_NTH_TCP_NCIC link;
  lw::SLWNetHandlerParam linkParam = lw::SLWNetHandlerParam::TcpConnectorDefaults();
  std::strcpy(linkParam.hostName, "controller");
  std::snprintf(linkParam.peerHost, sizeof linkParam.peerHost, "127.0.0.1:%u", port);
  linkParam.port = 0;
  linkParam.pOwner = core.get();
  linkParam.pOwnerAgent = &owner;
  int err = 0;
  if (link.Start(&linkParam, &err) != 1) {
    state.SkipWithError("link did not start");
    return;
  }
  // The listener was already listening when the link started, so the connection can complete in
  // its backlog before this same thread gets round to accepting it.
  int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  lw::SLWOSS_NTH_TCP_NCIR receiver;
  lw::SLWNetHandlerParam receiverParam = lw::SLWNetHandlerParam::NciReceiverDefaults();
  std::strcpy(receiverParam.hostName, "remote");
  std::strcpy(receiverParam.peerHost, "127.0.0.1");
  receiverParam.pOwner = core.get();
  // The receiver works on the connection just accepted instead of opening one; this function
  // itself closes only the listener.
  receiverParam.pSocket = &accepted;
  if (receiver.Start(&receiverParam, &err) != 1) {
    state.SkipWithError("receiver did not start");
    return;
  }
  lw::SLWArray<uint8_t> reply;
  for (auto _ : state) {
    // The size check keeps the exchange equal to the reference's 96-byte answer; it is reached
    // only when the request succeeded.
    if (lw::NciClientRequest(&link, &reply, lw::kNciListProcesses, nullptr, 0, &err) != 1 ||
        reply.count != 96) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  link.Stop(10000, &err);
  receiver.Stop(10000, &err);
  ::close(listener);
}

// Moves exactly n bytes, since a stream socket may pass on fewer per call: a 96-byte answer can
// arrive as 60 and then 36. Returns false on an error or when the peer has closed. MSG_NOSIGNAL
// turns a send to a closed peer into an error return instead of SIGPIPE.
bool Exact(int fd, uint8_t* bytes, size_t n, bool send) {
  size_t done = 0;
  while (done < n) {
    const ssize_t k = send ? ::send(fd, bytes + done, n - done, MSG_NOSIGNAL)
                           : ::recv(fd, bytes + done, n - done, 0);
    if (k <= 0) return false;
    done += static_cast<size_t>(k);
  }
  return true;
}

void NciRoundTripRef(benchmark::State& state) {
  uint16_t port = 0;
  const int listener = Listen(&port);
  std::thread server([listener] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    uint8_t request[92];
    uint8_t answer[96] = {};
    // Serves one connection until the client closes its end, when recv returns 0 and Exact gives
    // false.
    while (Exact(fd, request, sizeof request, false)) {
      // Only the first 92 bytes are overwritten; the last four of the answer stay zero.
      std::memcpy(answer, request, sizeof request);
      if (!Exact(fd, answer, sizeof answer, true)) break;
    }
    ::close(fd);
  });
  const int fd = lw::nettest::ConnectLoopback(SOCK_STREAM, port);
  uint8_t request[92] = {92, 0, 0, 0, 92};
  uint8_t answer[96];
  for (auto _ : state) {
    if (!Exact(fd, request, sizeof request, true) || !Exact(fd, answer, sizeof answer, false)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  ::close(fd);
  // The client's descriptor has to be closed before this join, as the server thread otherwise
  // stays blocked in recv and the join never returns.
  server.join();
  ::close(listener);
}

}  // namespace

// Wall time is the measure because part of each exchange runs on other threads, which the CPU time
// of the benchmark thread would leave out.
BENCHMARK(NciRoundTripOurs)->Name("NciRoundTrip/ours")->UseRealTime();
BENCHMARK(NciRoundTripRef)->Name("NciRoundTrip/ref")->UseRealTime();

LW_BENCHMARK_MAIN()
