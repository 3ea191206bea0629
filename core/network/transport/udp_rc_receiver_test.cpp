#include "core/network/transport/udp_rc_receiver.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/network/services/net_test_support.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// The owner the receiver hands to the handler: it records each request and the context's
// fields, and signals once per call.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> requests;
  SLWNetConnContext seen;  // the scalar fields of the last call
  lwos::HANDLE called = lwos::CreateEvent(false, false);
  ~Recorder() { lwos::CloseHandle(called); }
};

int RecordingHandler(int* closeFlag, SLWNetConnContext* context) {
  auto* recorder = static_cast<Recorder*>(context->owner);
  {
    std::lock_guard<std::mutex> hold(recorder->mutex);
    const auto* text = reinterpret_cast<const char*>(context->request.data);
    EXPECT_EQ(text[context->request.count - 1], '\0');
    recorder->requests.emplace_back(text, context->request.count - 1);
    SLWNetConnContext& seen = recorder->seen;
    seen.hostText = context->hostText;
    seen.hostLength = context->hostLength;
    seen.socket = context->socket;
    seen.bufferSize = context->bufferSize;
    seen.arrival = context->arrival;
    seen.wait1 = context->wait1;
    seen.wait2 = context->wait2;
    seen.ioTimeout = context->ioTimeout;
    seen.flag1 = context->flag1;
    seen.flag2 = context->flag2;
  }
  // Whatever goes into the reply is never sent.
  context->reply.PushBack('x');
  *closeFlag = 1;
  lwos::SetEvent(recorder->called);
  return 1;
}

class UdpReceiver : public ::testing::Test {
 protected:
  void SetUp() override {
    fds_ = nettest::OpenDescriptors();
    threads_ = nettest::Threads();
    param_ = SLWNetHandlerParam::UdpReceiveDefaults();
    std::strcpy(param_.hostName, "127.0.0.1");
    param_.port = 0;
    param_.pOwner = &recorder_;
    receiver_ = std::make_unique<SLWOSS_NTH_UDP_RC_Recv>(&RecordingHandler);
    int err = -1;
    ASSERT_EQ(receiver_->Start(&param_, &err), 1);
    ASSERT_EQ(err, kNetErrNone);
    sender_ = nettest::ConnectLoopback(SOCK_DGRAM, receiver_->BoundPort());
    ASSERT_GE(sender_, 0);
  }
  void TearDown() override {
    ::close(sender_);
    receiver_.reset();
    EXPECT_LE(nettest::SettledDescriptors(fds_), fds_);
    EXPECT_LE(nettest::SettledThreads(threads_), threads_);
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(sender_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // Sends a marker line and waits until the handler has seen it: everything sent before has
  // been taken or dropped by then. The requests before the marker.
  std::vector<std::string> Settle() {
    Send("marker\n");
    for (int i = 0; i < 1000; ++i) {
      EXPECT_TRUE(nettest::WaitFor(recorder_.called));
      std::lock_guard<std::mutex> hold(recorder_.mutex);
      if (!recorder_.requests.empty() && recorder_.requests.back() == "marker\n") {
        std::vector<std::string> before(recorder_.requests.begin(), recorder_.requests.end() - 1);
        recorder_.requests.clear();
        return before;
      }
    }
    ADD_FAILURE() << "the marker never came";
    return {};
  }

  int fds_ = 0;
  int threads_ = 0;
  Recorder recorder_;
  SLWNetHandlerParam param_;
  std::unique_ptr<SLWOSS_NTH_UDP_RC_Recv> receiver_;
  int sender_ = -1;
};

TEST_F(UdpReceiver, TakesWholeCommandLinesAndDropsEverythingElse) {
  const std::string exact = std::string(kCommandDatagramSize - 1, 'a') + "\n";
  const std::string over = std::string(kCommandDatagramSize, 'a') + "\n";
  struct Case {
    std::string datagram;
    bool taken;
  };
  const Case cases[] = {
      {"control.htm?present=1\n", true},
      {"control.htm?present=1", false},  // no newline
      {"", false},
      {"control.htm?present=1\ncontrol.htm?present=0\n", true},  // one request text
      {exact, true},
      {over, false},
      // Cut at the receive size it would end in a newline: still too long.
      {std::string(kCommandDatagramSize - 1, 'c') + "\n" + std::string(100, 'd') + "\n", false},
      {std::string(65506, 'b') + "\n", false},  // the largest UDP datagram
      {std::string("a\0b\n", 4), true},
  };
  for (const Case& c : cases) {
    Send(c.datagram);
    const std::vector<std::string> got = Settle();
    if (c.taken) {
      EXPECT_EQ(got, std::vector<std::string>{c.datagram}) << c.datagram.size();
    } else {
      EXPECT_TRUE(got.empty()) << c.datagram.size();
    }
  }
  EXPECT_EQ(IsHandlerRunning(receiver_.get(), 1000), 1) << "still receiving";
}

TEST_F(UdpReceiver, HandsTheContextOfTheRecordAndKeepsTheOrder) {
  for (int i = 0; i < 50; ++i) Send("line " + std::to_string(i) + "\n");
  const std::vector<std::string> got = Settle();
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], "line " + std::to_string(i) + "\n");

  std::lock_guard<std::mutex> hold(recorder_.mutex);
  const SLWNetConnContext& seen = recorder_.seen;
  EXPECT_STREQ(seen.hostText, "127.0.0.1");
  EXPECT_EQ(seen.hostLength, 9);
  EXPECT_EQ(seen.socket, nullptr);
  EXPECT_EQ(seen.bufferSize, kConnScratchSize);
  EXPECT_NE(seen.arrival.wYear, 0);
  EXPECT_EQ(seen.wait1, 1000u);
  EXPECT_EQ(seen.wait2, 2000u);
  EXPECT_DOUBLE_EQ(seen.ioTimeout, 15.0);
  EXPECT_EQ(seen.flag1, 0);
  EXPECT_EQ(seen.flag2, 1);
}

TEST_F(UdpReceiver, StartAndStopFollowTheHandlerProtocol) {
  int err = -1;
  EXPECT_EQ(receiver_->Start(&param_, &err), 0);
  EXPECT_EQ(err, kNetErrRunning);
  const uint16_t port = receiver_->BoundPort();

  lwos::HANDLE thread = lwos::DuplicateHandle(receiver_->thread);
  EXPECT_EQ(receiver_->Stop(10000, &err), 1);
  EXPECT_EQ(err, kNetErrNone);
  uint32_t code = 0;
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, kNetExitStopped);
  lwos::CloseHandle(thread);
  EXPECT_EQ(receiver_->Stop(10000, &err), 0);
  EXPECT_EQ(err, kNetErrNoThread);

  SLWNetHandlerParam other = SLWNetHandlerParam::TcpAcceptorDefaults();
  EXPECT_EQ(receiver_->Start(&other, &err), 0);
  EXPECT_EQ(err, kNetErrIncomplete);
  EXPECT_EQ(receiver_->Start(nullptr, &err), 0);
  EXPECT_EQ(err, kNetErrIncomplete);

  // Started again on its old port: it receives again.
  SLWNetHandlerParam again = param_;
  again.port = port;
  ASSERT_EQ(receiver_->Start(&again, &err), 1);
  EXPECT_TRUE(Settle().empty());

  // Without an owner the loop ends at once with code 5 and the handler counts as stopped.
  receiver_->Stop(10000, &err);
  SLWNetHandlerParam ownerless = param_;
  ownerless.pOwner = nullptr;
  ASSERT_EQ(receiver_->Start(&ownerless, &err), 1);
  thread = lwos::DuplicateHandle(receiver_->thread);
  ASSERT_EQ(lwos::WaitForSingleObject(thread, 10000), lwos::WAIT_OBJECT_0);
  ASSERT_TRUE(lwos::GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, kNetExitIncomplete);
  lwos::CloseHandle(thread);
  EXPECT_EQ(IsHandlerRunning(receiver_.get(), 1000), -2);
}

// Sends text to address:port from a socket allowed to broadcast; device, when given, is the
// interface the datagram leaves by. False when the system refuses.
bool SendBroadcast(const char* address, uint16_t port, const std::string& text,
                   const char* device = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &to.sin_addr);
  const bool sent =
      fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
      (device == nullptr ||
       ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, std::strlen(device)) == 0) &&
      ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  return sent;
}

// Waits until the recorder has seen text (datagrams of different sockets keep no order among
// each other, so no marker can tell); false when it never comes.
bool WaitForRequest(Recorder* recorder, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> hold(recorder->mutex);
      for (const std::string& r : recorder->requests) {
        if (r == text) return true;
      }
    }
    if (!nettest::WaitFor(recorder->called)) return false;
  }
  return false;
}

TEST_F(UdpReceiver, ReceivesTheBroadcastsOfTheInterfaceItIsBoundTo) {
  // A second receiver on another address of the same network and port hears them too.
  Recorder otherRecorder;
  SLWOSS_NTH_UDP_RC_Recv other(&RecordingHandler);
  SLWNetHandlerParam otherParam = param_;
  std::strcpy(otherParam.hostName, "127.0.0.2");
  otherParam.port = receiver_->BoundPort();
  otherParam.pOwner = &otherRecorder;
  int err = -1;
  ASSERT_EQ(other.Start(&otherParam, &err), 1);

  ASSERT_TRUE(SendBroadcast("127.255.255.255", receiver_->BoundPort(), "subnet\n"));
  EXPECT_TRUE(WaitForRequest(&recorder_, "subnet\n"));
  EXPECT_TRUE(WaitForRequest(&otherRecorder, "subnet\n"));

  // The limited broadcast, sent out of the loopback interface (needs the right to pick it).
  const bool limited = SendBroadcast("255.255.255.255", receiver_->BoundPort(), "limited\n", "lo");
  if (limited) {
    EXPECT_TRUE(WaitForRequest(&recorder_, "limited\n"));
    EXPECT_TRUE(WaitForRequest(&otherRecorder, "limited\n"));
  }
  EXPECT_EQ(other.Stop(10000, &err), 1);

  // Each broadcast once, and unicast as before.
  const std::vector<std::string> rest = Settle();
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "subnet\n"), 1);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "limited\n"), limited ? 1 : 0);
  EXPECT_EQ(rest.size(), limited ? 2u : 1u);
}

// A limited broadcast is taken only from the receiver's own interface. That needs a network
// other than loopback: the test runs itself again in a network namespace of its own (as root,
// with unshare and ip), where a veth pair is made; it and the namespace end with that process.
TEST(UdpReceiverInterfaces, ALimitedBroadcastIsTakenOnlyFromTheReceiversInterface) {
  if (std::getenv("LW_UDP_OWN_NETWORK") == nullptr) {
    if (::geteuid() != 0 ||
        std::system("command -v unshare >/dev/null && command -v ip >/dev/null") != 0) {
      GTEST_SKIP() << "needs root, unshare and ip";
    }
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string again = std::string("LW_UDP_OWN_NETWORK=1 unshare --net '") + self +
                              "' --gtest_filter=UdpReceiverInterfaces.* >&2";
    EXPECT_EQ(std::system(again.c_str()), 0) << "the run in a network of its own failed";
    return;
  }
  if (std::system("ip link set lo up && ip link add lwu0 type veth peer name lwu1 && "
                  "ip addr add 10.159.89.1/24 dev lwu0 && ip link set lwu0 up && "
                  "ip link set lwu1 up") != 0) {
    GTEST_SKIP() << "no veth pair in the namespace";
  }
  Recorder recorder;
  SLWOSS_NTH_UDP_RC_Recv receiver(&RecordingHandler);
  SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
  std::strcpy(param.hostName, "10.159.89.1");
  param.port = 0;
  param.pOwner = &recorder;
  int err = -1;
  ASSERT_EQ(receiver.Start(&param, &err), 1);
  const uint16_t port = receiver.BoundPort();
  // Both reach the same broadcast socket, the first first: had it been taken, it would have been
  // seen before the second.
  ASSERT_TRUE(SendBroadcast("255.255.255.255", port, "elsewhere\n", "lo"));
  ASSERT_TRUE(SendBroadcast("255.255.255.255", port, "here\n", "lwu0"));
  EXPECT_TRUE(WaitForRequest(&recorder, "here\n"));
  ASSERT_TRUE(SendBroadcast("10.159.89.1", port, "marker\n"));
  EXPECT_TRUE(WaitForRequest(&recorder, "marker\n"));
  EXPECT_EQ(receiver.Stop(10000, &err), 1);
  std::lock_guard<std::mutex> hold(recorder.mutex);
  EXPECT_EQ(recorder.requests, (std::vector<std::string>{"here\n", "marker\n"}))
      << "the copy that came back on the other end of the pair is not taken either";
}

TEST(UdpReceiverIntake, TheInstalledRemoteControlHandlerServesReceiversWithoutOne) {
  Recorder recorder;
  const SLWNetConnCallback previous = SetRemoteControlConnHandler(&RecordingHandler);
  {
    SLWOSS_NTH_UDP_RC_Recv receiver;
    SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
    param.port = 0;  // any address
    param.pOwner = &recorder;
    int err = -1;
    ASSERT_EQ(receiver.Start(&param, &err), 1);
    const int sender = nettest::ConnectLoopback(SOCK_DGRAM, receiver.BoundPort());
    ASSERT_EQ(::send(sender, "control.htm?present=1\n", 22, 0), 22);
    EXPECT_TRUE(nettest::WaitFor(recorder.called));
    ::close(sender);
  }
  SetRemoteControlConnHandler(previous);
  std::lock_guard<std::mutex> hold(recorder.mutex);
  EXPECT_EQ(recorder.requests, std::vector<std::string>{"control.htm?present=1\n"});
  EXPECT_EQ(recorder.seen.hostText, nullptr);
}

}  // namespace
}  // namespace lw
