#include "core/network/transport/tcp_acceptor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/network/services/net_test_support.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// The owner of the test acceptors: what the callback does and what it saw.
struct Harness {
  enum class Mode { kEcho, kSilent, kOnlyZero, kKeepSocket, kGrow };
  std::atomic<Mode> mode{Mode::kEcho};  // the test sets it while the worker ends a callback
  size_t limit = 1 << 20;               // a request longer than this is refused
  std::mutex mutex;
  std::vector<std::string> requests;
  std::vector<uint32_t> capacities;  // the request array's room when each callback started
  std::vector<int> kept;             // sockets taken over
  lwos::HANDLE called = lwos::CreateEvent(false, false);
  lwos::HANDLE holdFirst = nullptr;  // set: the first callback waits for it
  lwos::HANDLE firstEntered = lwos::CreateEvent(true, false);
  int calls = 0;
  ~Harness() {
    lwos::CloseHandle(called);
    lwos::CloseHandle(firstEntered);
  }
};

// Reads one line (or until the peer closes, the time-out or the limit) and answers it.
int TestCallback(int* closeFlag, SLWNetConnContext* context) {
  auto* h = static_cast<Harness*>(context->owner);
  *closeFlag = 1;
  int call;
  {
    std::lock_guard<std::mutex> hold(h->mutex);
    call = h->calls++;
    h->capacities.push_back(context->request.capacity);
  }
  if (call == 0 && h->holdFirst != nullptr) {
    lwos::SetEvent(h->firstEntered);
    lwos::WaitForSingleObject(h->holdFirst, 10000);
  }
  std::string text;
  bool refused = false;
  if (h->mode == Harness::Mode::kGrow) {
    std::vector<uint8_t> big(6000000, 'g');
    AppendToRequest(context, big.data(), big.size());
  } else {
    for (int i = 0; i < 100000; ++i) {
      const auto* data = reinterpret_cast<const char*>(context->request.data);
      if (context->request.count > 0 &&
          std::memchr(data, '\n', static_cast<size_t>(context->request.count)) != nullptr) {
        break;
      }
      if (static_cast<size_t>(context->request.count) > h->limit) {
        refused = true;
        break;
      }
      if (ReceiveIntoRequest(context, context->ioTimeout) <= 0) break;
    }
    if (context->request.count > 0) {
      text.assign(reinterpret_cast<const char*>(context->request.data),
                  std::min<size_t>(context->request.count, 64));
    }
  }
  {
    std::lock_guard<std::mutex> hold(h->mutex);
    h->requests.push_back(refused ? "refused" : text);
  }
  const std::string answer = (refused ? std::string("refused") : "echo:" + text);
  context->reply.count = 0;
  const Harness::Mode mode = h->mode;
  switch (mode) {
    case Harness::Mode::kOnlyZero:
      context->reply.PushBack(0);
      break;
    case Harness::Mode::kKeepSocket: {
      std::lock_guard<std::mutex> hold(h->mutex);
      h->kept.push_back(*context->socket);
      *closeFlag = 0;
    }
      [[fallthrough]];
    default:
      for (char c : answer) context->reply.PushBack(static_cast<uint8_t>(c));
      context->reply.PushBack(0);
  }
  lwos::SetEvent(h->called);
  return mode == Harness::Mode::kSilent ? 0 : 1;
}

// Everything the peer sends until it closes (bounded by the time-out of the socket).
std::string ReadAll(int fd) {
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) all.append(buffer, n);
  return all;
}

std::string Ask(uint16_t port, const std::string& request) {
  const int fd = nettest::ConnectLoopback(SOCK_STREAM, port);
  if (fd < 0) return "<no connection>";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = ReadAll(fd);
  ::close(fd);
  return answer;
}

class TcpAcceptor : public ::testing::Test {
 protected:
  void SetUp() override {
    fds_ = nettest::OpenDescriptors();
    threads_ = nettest::Threads();
    param_ = SLWNetHandlerParam::TcpAcceptorDefaults();
    std::strcpy(param_.hostName, "127.0.0.1");
    param_.port = 0;
    param_.tmWaitIO = 2000;
    param_.pOwner = &harness_;
    param_.pConnCallback = reinterpret_cast<void*>(&TestCallback);
  }
  void StartAcceptor() {
    acceptor_ = std::make_unique<SLWOSS_NTH_TCP_Acceptor>();
    int err = -1;
    ASSERT_EQ(acceptor_->Start(&param_, &err), 1);
    ASSERT_EQ(err, kNetErrNone);
    port_ = acceptor_->BoundPort();
  }
  void TearDown() override {
    acceptor_.reset();
    EXPECT_LE(nettest::SettledDescriptors(fds_), fds_);
    EXPECT_LE(nettest::SettledThreads(threads_), threads_);
  }
  size_t QueuedCount() {
    acceptor_->lock.Lock(true, lwos::INFINITE);
    const size_t n = acceptor_->queue.size();
    acceptor_->lock.Unlock();
    return n;
  }
  // Waits (bounded) until the accept loop has queued n connections.
  bool WaitQueued(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QueuedCount() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  int fds_ = 0;
  int threads_ = 0;
  Harness harness_;
  SLWNetHandlerParam param_;
  std::unique_ptr<SLWOSS_NTH_TCP_Acceptor> acceptor_;
  uint16_t port_ = 0;
};

TEST_F(TcpAcceptor, AnswersWhatTheCallbackPutsIntoTheReply) {
  struct Case {
    Harness::Mode mode;
    std::string answer;
  };
  const Case cases[] = {
      {Harness::Mode::kEcho, "echo:ping\n"},
      {Harness::Mode::kSilent, ""},    // result 0: nothing sent though the reply is filled
      {Harness::Mode::kOnlyZero, ""},  // just the terminating zero
  };
  StartAcceptor();
  for (const Case& c : cases) {
    harness_.mode = c.mode;
    EXPECT_EQ(Ask(port_, "ping\n"), c.answer);
  }

  // A callback that keeps the socket: the worker neither answers after it nor closes it.
  harness_.mode = Harness::Mode::kKeepSocket;
  const int fd = nettest::ConnectLoopback(SOCK_STREAM, port_);
  ASSERT_EQ(::send(fd, "keep\n", 5, 0), 5);
  ASSERT_TRUE(nettest::WaitFor(harness_.called));
  char got[32] = {};
  EXPECT_EQ(::recv(fd, got, sizeof got, 0), 10) << "the reply went out";
  int kept;
  {
    std::lock_guard<std::mutex> hold(harness_.mutex);
    ASSERT_EQ(harness_.kept.size(), 1u);
    kept = harness_.kept[0];
  }
  ASSERT_EQ(::send(kept, "still open", 10, MSG_NOSIGNAL), 10);
  EXPECT_EQ(::recv(fd, got, sizeof got, 0), 10);
  ::close(kept);
  ::close(fd);
}

TEST_F(TcpAcceptor, ServesConnectionsInArrivalOrderOneAtATime) {
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  harness_.holdFirst = release;
  StartAcceptor();
  std::vector<int> clients;
  clients.push_back(nettest::ConnectLoopback(SOCK_STREAM, port_));
  ::send(clients[0], "first\n", 6, 0);
  ASSERT_TRUE(nettest::WaitFor(harness_.firstEntered));
  for (const char* line : {"second\n", "third\n"}) {
    clients.push_back(nettest::ConnectLoopback(SOCK_STREAM, port_));
    ::send(clients.back(), line, std::strlen(line), 0);
    ASSERT_TRUE(WaitQueued(clients.size() - 1)) << "accepting goes on while a callback runs";
  }
  lwos::SetEvent(release);
  for (int fd : clients) {
    ReadAll(fd);
    ::close(fd);
  }
  std::lock_guard<std::mutex> hold(harness_.mutex);
  EXPECT_EQ(harness_.requests, (std::vector<std::string>{"first\n", "second\n", "third\n"}));
  lwos::CloseHandle(release);
}

TEST_F(TcpAcceptor, StopClosesQueuedConnectionsWithoutServingThem) {
  lwos::HANDLE release = lwos::CreateEvent(true, false);
  harness_.holdFirst = release;
  StartAcceptor();
  const int first = nettest::ConnectLoopback(SOCK_STREAM, port_);
  ::send(first, "first\n", 6, 0);
  ASSERT_TRUE(nettest::WaitFor(harness_.firstEntered));
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) {
    queued.push_back(nettest::ConnectLoopback(SOCK_STREAM, port_));
    ASSERT_TRUE(WaitQueued(queued.size()));
  }
  int err = -1;
  int stopped = 0;
  std::thread stopper([&] { stopped = acceptor_->Stop(10000, &err); });
  // The queued connections are closed while the first callback still runs.
  for (int fd : queued) {
    EXPECT_EQ(ReadAll(fd), "");
    ::close(fd);
  }
  lwos::SetEvent(release);
  stopper.join();
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(err, kNetErrNone);
  EXPECT_EQ(IsHandlerRunning(acceptor_.get(), 1000), -2);
  ReadAll(first);
  ::close(first);
  std::lock_guard<std::mutex> hold(harness_.mutex);
  EXPECT_EQ(harness_.calls, 1);
  lwos::CloseHandle(release);
}

// A client that never finishes its request holds the worker in its receive for the whole I/O
// time-out; a stop does not wait for that: it ends the connection being served.
TEST_F(TcpAcceptor, StopEndsTheConnectionBeingServed) {
  param_.tmWaitIO = 60000;
  const lwos::HANDLE open = lwos::CreateEvent(true, true);
  harness_.holdFirst = open;
  StartAcceptor();
  const int slow = nettest::ConnectLoopback(SOCK_STREAM, port_);
  ASSERT_GE(slow, 0);
  ::send(slow, "GET / HTTP/1.1", 14, MSG_NOSIGNAL);  // the line never ends
  ASSERT_TRUE(nettest::WaitFor(harness_.firstEntered)) << "the worker serves the client";
  int err = -1;
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(acceptor_->Stop(5000, &err), 1);
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(err, kNetErrNone);
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  ::close(slow);
  lwos::CloseHandle(open);
}

TEST_F(TcpAcceptor, ALargeRequestArrayIsCutBeforeTheNextConnection) {
  harness_.mode = Harness::Mode::kGrow;
  StartAcceptor();
  Ask(port_, "");
  Ask(port_, "");
  std::lock_guard<std::mutex> hold(harness_.mutex);
  ASSERT_EQ(harness_.capacities.size(), 2u);
  EXPECT_EQ(harness_.capacities[1], kRequestKeptRoom);
}

TEST_F(TcpAcceptor, StartRefusesIncompleteRecordsAndARunningAcceptor) {
  acceptor_ = std::make_unique<SLWOSS_NTH_TCP_Acceptor>();
  int err = -1;
  SLWNetHandlerParam noCallback = param_;
  noCallback.pConnCallback = nullptr;
  EXPECT_EQ(acceptor_->Start(&noCallback, &err), 0);
  EXPECT_EQ(err, kNetErrIncomplete);
  EXPECT_EQ(IsHandlerRunning(acceptor_.get(), 1000), -2);
  SLWNetHandlerParam noOwner = param_;
  noOwner.pOwner = nullptr;
  EXPECT_EQ(acceptor_->Start(&noOwner, &err), 0);
  SLWNetHandlerParam udp = param_;
  udp.kind = 2;
  EXPECT_EQ(acceptor_->Start(&udp, &err), 0);
  EXPECT_EQ(acceptor_->Stop(1000, &err), 0);
  EXPECT_EQ(err, kNetErrNoThread);

  ASSERT_EQ(acceptor_->Start(&param_, &err), 1);
  EXPECT_EQ(acceptor_->Start(&param_, &err), 0);
  EXPECT_EQ(err, kNetErrRunning);

  SLWOSS_NTH_TCP_Acceptor second;
  SLWNetHandlerParam taken = param_;
  taken.port = acceptor_->BoundPort();
  EXPECT_EQ(second.Start(&taken, &err), -1) << "the port is taken";
  EXPECT_EQ(err, kNetErrThread);
  EXPECT_EQ(IsHandlerRunning(&second, 1000), -2);
  EXPECT_EQ(second.socket, kNoSocket);

  // Stopped and started again, it serves again.
  EXPECT_EQ(acceptor_->Stop(10000, &err), 1);
  taken.port = 0;
  ASSERT_EQ(acceptor_->Start(&taken, &err), 1);
  EXPECT_EQ(Ask(acceptor_->BoundPort(), "again\n"), "echo:again\n");
}

TEST_F(TcpAcceptor, BadPeersEndInARefusalOrATimeOutAndServingGoesOn) {
  param_.tmWaitIO = 200;
  StartAcceptor();
  // A client that never sends: its callback's receive times out.
  const int silent = nettest::ConnectLoopback(SOCK_STREAM, port_);
  EXPECT_EQ(ReadAll(silent), "echo:");
  ::close(silent);
  // Half-open: the client's sending side is shut without a line.
  const int half = nettest::ConnectLoopback(SOCK_STREAM, port_);
  ::send(half, "partial", 7, 0);
  ::shutdown(half, SHUT_WR);
  EXPECT_EQ(ReadAll(half), "echo:partial");
  ::close(half);
  // 10 MB without a newline: refused once it passes the callback's limit.
  const int flood = nettest::ConnectLoopback(SOCK_STREAM, port_);
  std::thread sender([flood] {
    const std::string chunk(1 << 20, 'f');
    for (int i = 0; i < 10; ++i) {
      if (::send(flood, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
    }
  });
  // The refusal, unless the close with unread bytes reset the connection before it was read.
  const std::string answer = ReadAll(flood);
  EXPECT_TRUE(answer == "refused" || answer.empty()) << answer.substr(0, 20);
  ::shutdown(flood, SHUT_RDWR);
  sender.join();
  ::close(flood);
  // A peer that resets mid-request.
  const int reset = nettest::ConnectLoopback(SOCK_STREAM, port_);
  ::send(reset, "half a req", 10, 0);
  const linger hard{1, 0};
  ::setsockopt(reset, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(reset);
  EXPECT_EQ(Ask(port_, "after\n"), "echo:after\n");
  EXPECT_EQ(IsHandlerRunning(acceptor_.get(), 1000), 1);
}

TEST_F(TcpAcceptor, SixtyFourClientsAtOnceAreAllServedOrRefusedCleanly) {
  StartAcceptor();
  std::atomic<int> served{0};
  std::atomic<int> refused{0};
  std::atomic<int> wrong{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::thread> clients;
  for (int c = 0; c < 64; ++c) {
    clients.emplace_back([&, c] {
      for (int round = 0; round < 100000 && std::chrono::steady_clock::now() < deadline; ++round) {
        const std::string line = "client " + std::to_string(c) + " " + std::to_string(round) + "\n";
        const int fd = nettest::ConnectLoopback(SOCK_STREAM, port_);
        if (fd < 0) {
          ++refused;
          continue;
        }
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size())) {
          ++refused;
        } else {
          const std::string answer = ReadAll(fd);
          if (answer == "echo:" + line) {
            ++served;
          } else if (answer.empty()) {
            ++refused;
          } else {
            ++wrong;
          }
        }
        ::close(fd);
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_GT(served.load(), 64);
  EXPECT_EQ(wrong.load(), 0);
  int err = -1;
  EXPECT_EQ(acceptor_->Stop(10000, &err), 1);
  RecordProperty("served", served.load());
  RecordProperty("refused", refused.load());
}

}  // namespace
}  // namespace lw
