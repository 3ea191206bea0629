/*
 * Exercises the socket functions over local socket pairs and the handler base over loopback, using
 * a small handler whose loop can be made to hang. The send tests swap in a recording send step
 * that shares two globals with the test, so both are reset before each use. The handler tests run
 * real threads through start, stop and restart, and whoever abandons a thread must see its loop
 * finish before the handler goes out of scope.
 */
#include "core/network/transport/net_handler.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/network/services/net_test_support.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using nettest::OpenDescriptors;
using nettest::Threads;

std::string Dotted(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

TEST(NetSocketFunctions, ResolveHostPortSplitsThePortOnlyWhenNoneIsGiven) {
  struct Case {
    const char* text;
    uint16_t port;
    sa_family_t family;
    const char* host;
    uint16_t expectedPort;
  };
  const Case cases[] = {
      {"10.0.0.5:4000", 0, AF_INET, "10.0.0.5", 4000},
      {"10.0.0.5:4000", 80, 0, "0.0.0.0", 0},  // the whole text is the host: no such host
      {"localhost:4000", 0, AF_INET, "127.0.0.1", 4000},
      {"127.0.0.1", 80, AF_INET, "127.0.0.1", 80},
      {"no-such-host.invalid", 80, 0, "0.0.0.0", 0},
      {"", 80, 0, "0.0.0.0", 0},
  };
  for (const Case& c : cases) {
    sockaddr_in out{};
    // A family that no row expects, so the failing rows pass only when the function itself clears
    // the record instead of leaving it untouched.
    out.sin_family = 99;
    ResolveHostPort(c.text, c.port, &out);
    EXPECT_EQ(out.sin_family, c.family) << c.text;
    EXPECT_EQ(Dotted(out), c.host) << c.text;
    EXPECT_EQ(ntohs(out.sin_port), c.expectedPort) << c.text;
  }
  EXPECT_EQ(MakeBroadcastAddress(7).sin_addr.s_addr, htonl(INADDR_BROADCAST));
  EXPECT_EQ(ntohs(MakeAnyAddress(7).sin_port), 7);
}

// The send step records the chunk sizes it is asked for and fails with "no buffer space" on
// the given calls.
std::vector<size_t> gChunks;
// Zero-based indexes of the calls that are to fail.
std::vector<int> gNoBufferCalls;
ssize_t RecordingSend(int, const void*, size_t length, int) {
  // The number of chunks recorded so far is the index of this call, so it is read before the push.
  // A failed call is recorded too.
  const int call = static_cast<int>(gChunks.size());
  gChunks.push_back(length);
  for (int c : gNoBufferCalls) {
    if (c == call) {
      errno = ENOBUFS;
      return -1;
    }
  }
  return static_cast<ssize_t>(length);
}

TEST(NetSocketFunctions, SendAllSendsInChunksThatShrinkOnBufferExhaustion) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const size_t total = 25u * 1024 * 1024;
  std::vector<uint8_t> data(total);

  gChunks.clear();
  gNoBufferCalls.clear();
  // The slot holds a real socket because SendAllWith may wait on it, but the recording step writes
  // nothing to it.
  EXPECT_EQ(net_detail::SendAllWith(&RecordingSend, &pair[0], data.data(), total, 5.0), total);
  // 25 MiB is 26214400 bytes: two full chunks of 10485760 leave 5242880 for the third.
  EXPECT_EQ(gChunks, (std::vector<size_t>{10485760, 10485760, total - 2 * 10485760}));

  gChunks.clear();
  gNoBufferCalls = {0};
  EXPECT_EQ(net_detail::SendAllWith(&RecordingSend, &pair[0], data.data(), total, 5.0), total);
  ASSERT_GE(gChunks.size(), 3u);
  EXPECT_EQ(gChunks[0], 10485760u);
  EXPECT_EQ(gChunks[1], 5242880u) << "the same position again with half the chunk";
  EXPECT_EQ(gChunks[2], 5242880u) << "the halved chunk stays";
  EXPECT_EQ(gChunks.size(), 1u + 5u) << "25 MiB in 5 MiB chunks after the failed first";

  // A real peer that reads nothing: the send ends after the time-out with what went out.
  const size_t sent = SendAll(&pair[0], data.data(), total, 0.05);
  // The peer's socket buffers take some bytes but not 25 MiB, so the count lies strictly between
  // nothing and everything.
  EXPECT_GT(sent, 0u);
  EXPECT_LT(sent, total);
  int none = kNoSocket;
  EXPECT_EQ(SendAll(&none, data.data(), 10, 0.05), 0u);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(NetSocketFunctions, ReplyReadersTellAckNackCompletionAndOverflow) {
  // One record per receive, so that "a later receive" is one.
  struct Case {
    std::vector<std::string> records;
    bool closeAfter;
    int status;
  };
  const std::string full(kReplyBufferSize, 'x');
  // The statuses are sums of flags: 9 is ack (1) plus closed (8), 3 is ack plus completion (2), 17
  // is ack plus buffer full (16). In the 17 row, 3 bytes of "ack" and 10237 more fill the 10240
  // bytes exactly.
  const Case cases[] = {
      {{"nack: no"}, false, 4},
      {{"ack"}, true, 9},
      {{"ACK, working", "upload completed successfully"}, false, 3},
      {{"ack completed successfully"}, true, 9},  // the final text counts only after the ack
      {{"ack", full.substr(3)}, false, 17},
      {{full}, false, 16},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    for (const std::string& r : c.records) {
      ASSERT_EQ(::send(pair[1], r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
    }
    if (c.closeAfter) ::shutdown(pair[1], SHUT_WR);
    SLWReplyBuffer buffer;
    // Rows that leave the peer open must end on their own result, since running into the 0.2
    // second time-out would add 8 to the status.
    EXPECT_EQ(ReadReplyStatus(&buffer, &pair[0], 0.2), c.status) << c.records[0];
    ::close(pair[0]);
    ::close(pair[1]);
  }

  struct LineCase {
    std::vector<std::string> records;
    int result;
  };
  // The last two rows mark the limit: 10240 bytes without a newline fail, while 10239 bytes and a
  // newline fill the buffer just as full and still count as a line.
  const LineCase lines[] = {
      {{"200 ", "OK\n"}, 1},
      {{"no newline"}, 0},  // closed before a newline
      {{full}, -1},
      {{std::string(kReplyBufferSize - 1, 'y'), "\n"}, 1},
  };
  for (const LineCase& c : lines) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    for (const std::string& r : c.records) {
      ASSERT_EQ(::send(pair[1], r.data(), r.size(), 0), static_cast<ssize_t>(r.size()));
    }
    ::shutdown(pair[1], SHUT_WR);
    SLWReplyBuffer buffer;
    // The peer has already shut down its sending side, so the row without a newline ends at the
    // close and not after 5 seconds.
    EXPECT_EQ(ReadReplyLine(&buffer, &pair[0], 5.0), c.result) << c.records[0].substr(0, 10);
    // Holds for a full buffer as well: length is then 10240, the index of the extra byte kept for
    // the terminator.
    EXPECT_EQ(buffer.text[buffer.length], '\0');
    ::close(pair[0]);
    ::close(pair[1]);
  }
}

TEST(NetSocketFunctions, WaitsAndClosingTellEmptySlotsTimeOutsAndTheStopEvent) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(WaitSocketReadable(&pair[0], 0.01), 0);
  EXPECT_EQ(WaitSocketWritable(&pair[0], 0.01), 1);
  EXPECT_EQ(WaitSocketException(&pair[0], 0.01), 0);
  // Created signalled. With no time-out and no data yet, the next wait can end only through this
  // event.
  lwos::HANDLE stop = lwos::CreateEvent(true, true);
  EXPECT_EQ(WaitSocketReadable(&pair[0], kNoSocketTimeout, stop), -1) << "the stop event wins";
  lwos::ResetEvent(stop);
  ASSERT_EQ(::send(pair[1], "a", 1, 0), 1);
  // Waiting does not consume the byte, so the following wait without a stop event finds the socket
  // readable again.
  EXPECT_EQ(WaitSocketReadable(&pair[0], kNoSocketTimeout, stop), 1);
  EXPECT_EQ(WaitSocketReadable(&pair[0], kNoSocketTimeout), 1);
  lwos::CloseHandle(stop);

  EXPECT_EQ(CloseSocketHandle(&pair[1]), 0);
  EXPECT_EQ(pair[1], kNoSocket);
  // The first close emptied the slot, so a repeated close is refused and cannot hit a descriptor
  // number that was reused meanwhile.
  EXPECT_EQ(CloseSocketHandle(&pair[1]), -1);
  int none = kNoSocket;
  EXPECT_EQ(WaitSocketReadable(&none, 0.01), -1);
  EXPECT_EQ(SetSocketOptions(&none, {}), -1);
  EXPECT_EQ(SetSocketOptions(&pair[0], {1, 1, 0, 0}), -1) << "broadcast on a stream socket";
  EXPECT_EQ(SetSocketOptions(&pair[0], {1, 0, 1, 1 << 20}), 0);
  EXPECT_EQ(CloseSocketHandle(&pair[0]), 0);
}

TEST(NetSocketFunctions, ErrorTextsAndNumbers) {
  EXPECT_STREQ(GetSocketErrorText(10059), "Fehler nicht bestimmbar");
  EXPECT_STREQ(GetSocketErrorText(10048), "Adresse wird schon verwendet");
  EXPECT_STREQ(GetSocketErrorText(10047), "Adress-Familie nicht unterstüztz");
  EXPECT_STREQ(GetSocketErrorText(SocketErrorFromErrno(ECONNRESET)),
               "Verbindung wurde zurückgesetzt");
  EXPECT_EQ(SocketErrorFromErrno(0), 0);
}

// A handler whose loop waits for datagrams and the stop event; with hang set it waits on an
// event of the test instead and ignores Stop.
class ProbeHandler : public SLWOSS_NTH_Base {
 public:
  // Both events are manual reset and start unsignalled, so a signal given before the other side
  // waits is not lost.
  ProbeHandler()
      : release_(lwos::CreateEvent(true, false)), ended_(lwos::CreateEvent(true, false)) {}
  // The thread runs Run on this object and uses both events, so it has to be stopped before they
  // are closed and before the derived part is gone.
  ~ProbeHandler() override {
    Shutdown();
    lwos::CloseHandle(release_);
    lwos::CloseHandle(ended_);
  }
  int Run(uint32_t* exitCode) override {
    if (hang) {
      lwos::WaitForSingleObject(release_, lwos::INFINITE);
    } else {
      // Only a result of 1 keeps the loop going; the signalled stop event turns it into -1 and
      // ends the loop.
      while (WaitSocketReadable(&socket, kNoSocketTimeout, stopEvent) == 1) {
        char byte;
        ::recv(socket, &byte, 1, 0);
      }
    }
    *exitCode = kNetExitStopped;
    // Run touches no member after this signal, which is what lets a test wait for ended_ before
    // dropping the handler.
    lwos::SetEvent(ended_);
    return -1;
  }
  // Read once when Run begins, so it must be set before Start.
  bool hang = false;
  lwos::HANDLE release_;
  lwos::HANDLE ended_;
};

TEST(NetHandlerBase, StartStopAndRunningStateOnLoopback) {
  // Descriptors and threads are counted before any handler exists and compared after the inner
  // scope has destroyed both handlers.
  const int fds = OpenDescriptors();
  const int threads = Threads();
  {
    ProbeHandler handler;
    int err = -1;
    EXPECT_EQ(IsHandlerRunning(&handler, 1000), -2) << "created stopped";
    EXPECT_EQ(handler.Stop(1000, &err), 0);
    EXPECT_EQ(err, kNetErrNoThread);

    SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
    std::strcpy(param.hostName, "127.0.0.1");
    // Port 0 lets the system pick a free port, which BoundPort then reports.
    param.port = 0;
    param.qRecvBuffer = 1 << 20;
    ASSERT_EQ(handler.Start(&param, &err), 1);
    EXPECT_EQ(err, kNetErrNone);
    EXPECT_NE(handler.BoundPort(), 0);
    EXPECT_EQ(IsHandlerRunning(&handler, 1000), 1);
    int broadcast = 0;
    socklen_t len = sizeof broadcast;
    ::getsockopt(handler.socket, SOL_SOCKET, SO_BROADCAST, &broadcast, &len);
    EXPECT_EQ(broadcast, 1);

    // A second handler on the same port: the bind fails and it stays stopped.
    ProbeHandler second;
    SLWNetHandlerParam taken = param;
    taken.port = handler.BoundPort();
    EXPECT_EQ(second.Start(&taken, &err), -1);
    EXPECT_EQ(err, kNetErrSocket);
    EXPECT_TRUE(lwos::IsEventSignaled(second.stopEvent));
    EXPECT_EQ(second.socket, kNoSocket);

    SLWNetHandlerParam odd = param;
    // Neither stream (1) nor datagram (2), so the start is refused with 0, not failed with -1.
    odd.socketType = 3;
    EXPECT_EQ(second.Start(&odd, &err), 0);
    EXPECT_EQ(err, kNetErrBadType);

    EXPECT_EQ(handler.Stop(10000, &err), 1);
    EXPECT_EQ(err, kNetErrNone);
    EXPECT_EQ(handler.socket, kNoSocket);
    EXPECT_EQ(IsHandlerRunning(&handler, 1000), -2);

    // Started again after Stop, as a stream server this time.
    SLWNetHandlerParam stream = SLWNetHandlerParam::TcpAcceptorDefaults();
    std::strcpy(stream.hostName, "127.0.0.1");
    stream.port = 0;
    stream.bKeepAlive = 1;
    ASSERT_EQ(handler.Start(&stream, &err), 1);
    // The system completes the connection from the listen backlog, so connecting succeeds although
    // the loop never accepts.
    const int client = nettest::ConnectLoopback(SOCK_STREAM, handler.BoundPort());
    EXPECT_GE(client, 0) << "listening";
    ::close(client);
    EXPECT_EQ(handler.Stop(10000, &err), 1);
  }
  EXPECT_LE(nettest::SettledDescriptors(fds), fds);
  EXPECT_LE(nettest::SettledThreads(threads), threads);
}

TEST(NetHandlerBase, AThreadThatDoesNotEndInTimeIsAbandonedWithCode76) {
  ProbeHandler handler;
  handler.hang = true;
  SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
  std::strcpy(param.hostName, "127.0.0.1");
  param.port = 0;
  int err = -1;
  ASSERT_EQ(handler.Start(&param, &err), 1);
  // Stop closes the handler's own handle and clears the slot, so a duplicate is needed to read the
  // exit code afterwards.
  lwos::HANDLE thread = lwos::DuplicateHandle(handler.thread);
  // Abandoned, not killed, the thread still runs: the stop says it did not succeed.
  EXPECT_EQ(handler.Stop(20, &err), -1);
  EXPECT_EQ(err, kNetErrWait);
  EXPECT_EQ(handler.thread, nullptr);
  uint32_t code = 0;
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, kNetExitTerminated);
  lwos::CloseHandle(thread);
  // Let the abandoned loop finish before the handler goes.
  lwos::SetEvent(handler.release_);
  // With the thread slot already cleared, the destructor has no thread left to wait for; this wait
  // takes that place.
  EXPECT_TRUE(nettest::WaitFor(handler.ended_));
}

TEST(NetHandlerBase, TheThreadProcedureReportsRunsExitCode) {
  EXPECT_EQ(RunNthHandlerThread(nullptr), kNetExitIncomplete);
  // Never started: the procedure is called directly on the test's thread. The thrown int is no
  // std::exception, so it is caught only if the procedure catches everything.
  class Throwing : public SLWOSS_NTH_Base {
   public:
    int Run(uint32_t*) override { throw 1; }
  } throwing;
  EXPECT_EQ(RunNthHandlerThread(&throwing), kNetExitWait);
}

}  // namespace
}  // namespace lw
