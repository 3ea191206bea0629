// The network handlers on the loopback address.
// TcpRoundTrip: one request line and its answer on a fresh connection. Ours goes through the
// TCP acceptor (accept loop, queue, connection worker, callback, reply); the reference is a
// plain single-thread poll() server that accepts, reads the line and echoes it.
// UdpDatagrams: a batch of 64 command datagrams until the receiver has taken them all. Ours is
// the UDP remote-control receiver calling a counting handler; the reference receives with
// recvmmsg into one buffer.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "bench/bench_ratio.h"
#include "core/network/services/net_test_support.h"
#include "core/network/transport/tcp_acceptor.h"
#include "core/network/transport/udp_rc_receiver.h"

namespace {

// Both the TCP and the UDP pair send this one line of 22 bytes. The final newline is what tells
// EchoLine and the reference server that the request is complete, so it has to stay the last
// character.
constexpr char kLine[] = "control.htm?present=1\n";
// sizeof counts the literal's terminating zero, 23 bytes here, and it must not go on the wire.
constexpr size_t kLineLength = sizeof kLine - 1;
constexpr int kBatch = 64;

// One round trip from the client's side: false when the answer is not the echo.
bool RoundTrip(uint16_t port) {
  // Each call opens its own connection, so the cost of connecting and closing is part of every
  // measured round trip.
  const int fd = lw::nettest::ConnectLoopback(SOCK_STREAM, port);
  if (fd < 0) return false;
  bool ok = ::send(fd, kLine, kLineLength, MSG_NOSIGNAL) == static_cast<ssize_t>(kLineLength);
  char answer[64];
  size_t got = 0;
  // Reads until the peer closes or the buffer is full, since a recv of zero remaining bytes also
  // returns 0. The answer is therefore finished only when the server ends the connection.
  for (ssize_t n; ok && (n = ::recv(fd, answer + got, sizeof answer - got, 0)) > 0;) got += n;
  ::close(fd);
  return ok && got == kLineLength && std::memcmp(answer, kLine, kLineLength) == 0;
}

// Connection callback that collects the request up to its newline and copies it into the reply. It
// sets the close flag first because RoundTrip reads until the connection ends. It returns 1 with a
// reply filled in and 0 when receiving fails or ends early.
int EchoLine(int* closeFlag, lw::SLWNetConnContext* context) {
  *closeFlag = 1;
  // The line may arrive in several pieces, so the last byte received so far is tested after every
  // receive. The count is checked first because an empty request has no last byte.
  while (context->request.count == 0 || context->request.data[context->request.count - 1] != '\n') {
    if (lw::ReceiveIntoRequest(context, context->ioTimeout) <= 0) return 0;
  }
  context->reply.count = 0;
  for (int32_t i = 0; i < context->request.count; ++i)
    context->reply.PushBack(context->request.data[i]);
  // The zero is added after the 22 copied bytes, while RoundTrip accepts an answer of exactly
  // those 22.
  context->reply.PushBack(0);
  return 1;
}

void TcpRoundTripOurs(benchmark::State& state) {
  // Declared before the acceptor, so the address handed over as pOwner stays valid until the
  // acceptor has been destroyed.
  int owner = 0;
  lw::SLWNetHandlerParam param = lw::SLWNetHandlerParam::TcpAcceptorDefaults();
  std::strcpy(param.hostName, "127.0.0.1");
  param.port = 0;
  param.pOwner = &owner;
  // The cast through void* switches off the compiler's check of the signature, so a change to
  // EchoLine's parameters has to be matched by hand.
  param.pConnCallback = reinterpret_cast<void*>(&EchoLine);
  lw::SLWOSS_NTH_TCP_Acceptor acceptor;
  int err = 0;
  if (acceptor.Start(&param, &err) != 1) {
    state.SkipWithError("Start failed");
    return;
  }
  // Port 0 leaves the choice of a free port to the system, so the real number can be asked for
  // only after Start.
  const uint16_t port = acceptor.BoundPort();
  for (auto _ : state) {
    if (!RoundTrip(port)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  acceptor.Stop(10000, &err);
}

void TcpRoundTripRef(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  const int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address = lw::nettest::Loopback(0);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 5);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  // The socket is already listening when the thread starts, so a client that connects before the
  // first accept waits in the backlog. The descriptors are captured by value.
  std::thread server([listener, stop] {
    for (;;) {
      pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
      // The poll has no timeout, so the eventfd is the way to wake an idle server. It is tested
      // before accept, which would block if only the stop event had fired.
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char line[64];
      size_t got = 0;
      // Ends at the newline, a full buffer, 15 seconds of silence or a closed peer. Whatever
      // arrived by then is echoed.
      while (got < sizeof line) {
        pollfd one{fd, POLLIN, 0};
        if (::poll(&one, 1, 15000) != 1) break;
        const ssize_t n = ::recv(fd, line + got, sizeof line - got, 0);
        if (n <= 0) break;
        got += n;
        if (line[got - 1] == '\n') break;
      }
      ::send(fd, line, got, MSG_NOSIGNAL);
      ::close(fd);
    }
  });
  const uint16_t port = ntohs(address.sin_port);
  for (auto _ : state) {
    if (!RoundTrip(port)) {
      state.SkipWithError("round trip failed");
      break;
    }
  }
  const uint64_t one = 1;
  ::write(stop, &one, sizeof one);
  // Joined before the descriptors are closed, because the thread polls both until it has seen the
  // stop event.
  server.join();
  ::close(stop);
  ::close(listener);
}

// Counts datagrams for both UDP benchmarks. Each run sets it back to 0 because SendBatches starts
// its own total at 0.
std::atomic<int64_t> gTaken{0};

int CountDatagram(int* closeFlag, lw::SLWNetConnContext*) {
  *closeFlag = 1;
  gTaken.fetch_add(1, std::memory_order_release);
  return 0;
}

// Sends batches to the receiver on port and waits (spinning) until all were taken.
void SendBatches(benchmark::State& state, uint16_t port) {
  const int sender = lw::nettest::ConnectLoopback(SOCK_DGRAM, port);
  int64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) ::send(sender, kLine, kLineLength, 0);
    sent += kBatch;
    // Both totals run on over the iterations: after the third batch the wait is for 192. At most
    // one batch of 64 is therefore under way at a time. A lost datagram is not sent again, hence
    // the limit on the spins.
    for (int64_t spins = 0; gTaken.load(std::memory_order_acquire) < sent; ++spins) {
      if (spins > 100000000) {
        state.SkipWithError("datagrams lost");
        break;
      }
      std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(sent);
  ::close(sender);
}

void UdpDatagramsOurs(benchmark::State& state) {
  gTaken = 0;
  int owner = 0;
  lw::SLWNetHandlerParam param = lw::SLWNetHandlerParam::UdpReceiveDefaults();
  std::strcpy(param.hostName, "127.0.0.1");
  param.port = 0;
  param.pOwner = &owner;
  // One MiB, the same size the reference asks for with SO_RCVBUF.
  param.qRecvBuffer = 1 << 20;
  lw::SLWOSS_NTH_UDP_RC_Recv receiver(&CountDatagram);
  int err = 0;
  if (receiver.Start(&param, &err) != 1) {
    state.SkipWithError("Start failed");
    return;
  }
  SendBatches(state, receiver.BoundPort());
  receiver.Stop(10000, &err);
}

void UdpDatagramsRef(benchmark::State& state) {
  gTaken = 0;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int stop = ::eventfd(0, EFD_CLOEXEC);
  const int size = 1 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  sockaddr_in address = lw::nettest::Loopback(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread server([fd, stop] {
    // All 64 vectors point at this one buffer, so datagrams overwrite each other. That is enough
    // here because only their number is used.
    static uint8_t buffer[2048];
    mmsghdr messages[kBatch];
    iovec vectors[kBatch];
    for (int i = 0; i < kBatch; ++i) {
      vectors[i] = {buffer, sizeof buffer};
      messages[i] = {};
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
      // Takes what is queued without waiting for a full batch, so 64 datagrams may need several
      // calls. A result of -1 adds nothing to the count.
      const int n = ::recvmmsg(fd, messages, kBatch, MSG_DONTWAIT, nullptr);
      if (n > 0) gTaken.fetch_add(n, std::memory_order_release);
    }
  });
  SendBatches(state, ntohs(address.sin_port));
  const uint64_t one = 1;
  ::write(stop, &one, sizeof one);
  server.join();
  ::close(stop);
  ::close(fd);
}

// Wall time is used because much of the work runs on server threads, which the benchmark thread's
// processor time would leave out.
BENCHMARK(TcpRoundTripOurs)->Name("TcpRoundTrip/ours")->UseRealTime();
BENCHMARK(TcpRoundTripRef)->Name("TcpRoundTrip/ref")->UseRealTime();
BENCHMARK(UdpDatagramsOurs)->Name("UdpDatagrams/ours")->UseRealTime();
BENCHMARK(UdpDatagramsRef)->Name("UdpDatagrams/ref")->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN()
