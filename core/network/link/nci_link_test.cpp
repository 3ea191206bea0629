// The core-to-core link on loopback sockets: the message reader's refusals, the client link
// against a scripted peer, and a controller's link to a started core (intake, receiver and its
// handlers, the back channel, the release of an ended receiver).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/intern_proc_desc.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/formats/device_param_lists.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/imaging/records/transfer_records.h"
#include "core/network/link/nci_client.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/link/nci_payloads.h"
#include "core/network/link/nci_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/base/time_stamp.h"
#include "core/runtime/process/core_files.h"
#include "core/runtime/records/resource_list_io.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "core/runtime/records/validity_checks.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_test_support.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

std::vector<uint8_t> Header(uint32_t headerSize, uint32_t total, uint32_t id = 0,
                            int32_t code = 3) {
  SLWNciHeader h;
  h.headerSize = headerSize;
  h.totalSize = total;
  h.requestId = id;
  h.code = code;
  std::vector<uint8_t> bytes(sizeof h);
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd); }
  ~SocketPair() {
    for (int& f : fd) CloseSocketHandle(&f);
  }
  void Send(const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(::send(fd[1], bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
};

TEST(NciMessage, TheBuildersLayTheHeaderByteForByte) {
  SLWArray<uint8_t> m;
  ASSERT_EQ(BuildNciHeaderOnly(&m, "core-b", 19, 6, 21), 1);
  EXPECT_EQ(m.count, 93) << "the acceptor's worker sends the count minus one";
  const std::vector<uint8_t> expected = [] {
    std::vector<uint8_t> e = Header(92, 92, 6, 19);
    e[16] = 21;  // status
    e[17] = e[18] = e[19] = 0;
    std::memcpy(e.data() + 20, "core-b", 6);
    return e;
  }();
  EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + 92), expected);
  ASSERT_EQ(BuildNciReply(&m, "c", 3, 8, 0, 8), 1);
  EXPECT_EQ(m.count, 100);
  SLWNciHeader h;
  ASSERT_TRUE(ReadNciHeader(m, &h));
  EXPECT_EQ(h.totalSize, 100u);
  EXPECT_EQ(BuildNciReplyHeader(&m, "c", 40, 2, 79), 1);
  ASSERT_TRUE(ReadNciHeader(m, &h));
  EXPECT_EQ(h.code, kNciUnknownCode);
}

// Each case: the bytes a peer sends, then whether it closes; the reader's result and error, and
// the bytes a complete message holds.
TEST(NciMessage, TheReaderChecksEverySizeBeforeItKeepsAnything) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool close;
    int result;
    int err;
    int32_t count;
  };
  std::vector<uint8_t> whole = Header(92, 96);
  whole.insert(whole.end(), {1, 2, 3, 4});
  // A total below the header's own size is complete with the header: what follows it is left
  // for the next read.
  std::vector<uint8_t> shortTotal = Header(92, 40);
  shortTotal.insert(shortTotal.end(), {9, 9});
  const Case cases[] = {
      {"a whole message", whole, false, 1, 0, 96},
      {"a header size other than 92", Header(91, 92), false, 0, 75, 0},
      {"a total below its own header", shortTotal, false, 1, 0, 92},
      {"a total of 0", Header(92, 0), false, 1, 0, 92},
      {"2 GB announced", Header(92, 0x80000000u), false, 0, 75, 0},
      {"a header and then a close", Header(92, 200), true, 0, 104, 0},
      {"nothing and a close", {}, true, 0, 104, 0},
  };
  for (const Case& c : cases) {
    SocketPair pair;
    if (!c.bytes.empty()) pair.Send(c.bytes);
    if (c.close) CloseSocketHandle(&pair.fd[1]);
    SLWArray<uint8_t> message;
    uint8_t buffer[64];
    int err = -1;
    EXPECT_EQ(ReceiveNciMessage(&message, 5, &pair.fd[0], 1, buffer, sizeof buffer, &err, 5),
              c.result)
        << c.name;
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_LE(message.capacity, 1024u) << c.name << ": nothing sized by the announcement";
    if (c.result == 1) {
      EXPECT_EQ(message.count, c.count) << c.name;
      EXPECT_EQ(NciPayloadSize(message), static_cast<uint32_t>(c.count) - kNciHeaderSize) << c.name;
    }
  }
  SocketPair pair;
  SLWArray<uint8_t> message;
  uint8_t buffer[8];
  int err = 0;
  EXPECT_EQ(ReceiveNciMessage(&message, 1, &pair.fd[0], 2, buffer, 8, &err, 1), 0);
  EXPECT_EQ(err, 13) << "mode must be 0 or 1";
}

TEST(NciMessage, AHeaderThatStopsEndsOnceTheFullTimeOutHasRunOut) {
  SocketPair pair;
  pair.Send(Header(92, 120));
  SLWArray<uint8_t> message;
  uint8_t buffer[128];
  int err = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReceiveNciMessage(&message, 5, &pair.fd[0], 1, buffer, sizeof buffer, &err, 0.3), 0);
  EXPECT_EQ(err, 104);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
}

// The owner agent of a link: created and started without a thread, so that the link's end
// message waits in its queue.
struct Owner {
  lwbench::BenchAgent agent;
  Owner() {
    LWRunTimeEnvironement::CLWAgentCreateParam param;
    param.SetName("NETCTRL-TEST");
    param.entityId = 7;
    param.core = GlobalCoreRuntime;
    param.timeout = 5000;
    agent.role = LWRunTimeEnvironement::kRoleInterfaceAgent;
    EXPECT_EQ(agent.Create(&param), 1);
    EXPECT_EQ(agent.Start(nullptr), 1);
  }
  // The codes queued so far.
  std::vector<int32_t> Messages() {
    std::vector<int32_t> codes;
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    while (LWRunTimeEnvironement::CLWAgent::Dequeue(&agent, &code, &parameter, &cycle) == 1) {
      codes.push_back(code);
    }
    return codes;
  }
};

SLWNetHandlerParam LinkRecord(Owner* owner, uint16_t port, const char* name = "127.0.0.1") {
  SLWNetHandlerParam p = SLWNetHandlerParam::TcpConnectorDefaults();
  p.port = port;
  std::snprintf(p.hostName, sizeof p.hostName, "%s", name);
  std::snprintf(p.peerHost, sizeof p.peerHost, "127.0.0.1");
  p.pOwner = owner;
  p.pOwnerAgent = &owner->agent;
  // A bound only a broken core reaches: a display compound made on the rig or a node's image
  // read back takes a few hundred milliseconds in a debug build and fifty times that under the
  // thread sanitizer, so 5 s timed out there. Tests of a time-out set their own.
  p.tmWaitIO = 60000;
  return p;
}

TEST(NciClientLink, AStartWhereNothingListensFailsWith105AndTellsTheOwner) {
  Owner owner;
  SLWOSS_NTH_TCP_NCIC link;
  const SLWNetHandlerParam p = LinkRecord(&owner, nettest::FreePort(SOCK_STREAM));
  int err = 0;
  EXPECT_EQ(link.Start(&p, &err), -1);
  EXPECT_EQ(err, 105);
  EXPECT_NE(IsHandlerRunning(&link, 1000), 1);
  const std::vector<int32_t> codes = owner.Messages();
  EXPECT_EQ(codes, std::vector<int32_t>{kNciLinkEndedMessage});
  SLWNetHandlerParam wrong = p;
  wrong.kind = 4;
  EXPECT_EQ(link.Start(&wrong, &err), 0);
  EXPECT_EQ(err, 13);
  SLWArray<uint8_t> reply;
  EXPECT_EQ(NciClientRequest(&link, &reply, 26, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 13) << "code 26 never reaches the wire";
}

// A peer that answers each request with the script's replies (id offset, code, status).
struct ScriptedPeer {
  struct Answer {
    int32_t idOffset;  // added to the request's id
    int32_t code;      // 0: the request's
    int32_t status;
  };
  int listener = -1;
  uint16_t port = 0;
  std::thread thread;
  std::vector<uint32_t> ids;  // the ids seen on the wire
  std::vector<std::vector<Answer>> script;

  explicit ScriptedPeer(std::vector<std::vector<Answer>> answers) : script(std::move(answers)) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = nettest::Loopback(0);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] { Serve(); });
  }
  ~ScriptedPeer() {
    thread.join();
    CloseSocketHandle(&listener);
  }
  void Serve() {
    int fd = ::accept(listener, nullptr, nullptr);
    uint8_t buffer[4096];
    for (const std::vector<Answer>& answers : script) {
      SLWArray<uint8_t> request;
      int err = 0;
      if (ReceiveNciMessage(&request, 10, &fd, 1, buffer, sizeof buffer, &err, 10) != 1) break;
      SLWNciHeader h;
      ReadNciHeader(request, &h);
      ids.push_back(h.requestId);
      for (const Answer& a : answers) {
        SLWArray<uint8_t> reply;
        BuildNciReply(&reply, "peer", a.code != 0 ? a.code : h.code, h.requestId + a.idOffset,
                      a.status, 0);
        SendAll(&fd, reply.data, static_cast<size_t>(reply.count), 5);
      }
    }
    // Waits for the link's close.
    WaitSocketReadable(&fd, 10);
    CloseSocketHandle(&fd);
  }
};

TEST(NciClientLink, RepliesAreMatchedByIdAndCheckedByCode) {
  ScriptedPeer peer({{{0, 0, 0}},
                     {{-2, 0, 0}, {0, 0, 21}},  // a late answer first, then this request's
                     {{0, 9, 0}}});
  Owner owner;
  SLWOSS_NTH_TCP_NCIC link;
  const SLWNetHandlerParam p = LinkRecord(&owner, peer.port);
  int err = 0;
  ASSERT_EQ(link.Start(&p, &err), 1) << err;
  SLWArray<uint8_t> reply;
  EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(reply.count, 92);
  EXPECT_EQ(NciClientRequest(&link, &reply, 19, "x", 2, &err), -2);
  EXPECT_EQ(err, 21) << "the remote core's status is the exchange's error";
  EXPECT_EQ(NciClientRequest(&link, &reply, 4, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 75) << "a reply of another code";
  EXPECT_EQ(link.Stop(5000, &err), 1);
  EXPECT_TRUE(owner.Messages().empty()) << "a stop asked by the owner sends no end message";
  peer.thread.join();
  peer.thread = std::thread([] {});
  EXPECT_EQ(peer.ids, (std::vector<uint32_t>{2, 4, 6}));
}

TEST(NciClientLink, ARequestWithoutAnswerInTimeLeavesTheLinkBusyUntilItIsStarted) {
  // Reads the request and never answers.
  ScriptedPeer peer(std::vector<std::vector<ScriptedPeer::Answer>>(1));
  Owner owner;
  SLWOSS_NTH_TCP_NCIC link;
  SLWNetHandlerParam p = LinkRecord(&owner, peer.port);
  p.tmWaitIO = 200;
  int err = 0;
  ASSERT_EQ(link.Start(&p, &err), 1) << err;
  SLWArray<uint8_t> reply;
  EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 104);
  // The requester and the link's own receive wait the same time: under load the link's time-out
  // can answer before the requester's wait ends, and then nothing is left pending. Only a
  // requester that gave up first leaves the link busy.
  if (lwos::IsEventSignaled(link.busyEvent)) {
    EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), -2);
    EXPECT_EQ(err, 9) << "busy until stopped and started again";
  }
  EXPECT_EQ(link.Stop(5000, &err), 1);
  EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 9) << "stopped";
}

// An answer whose head arrives but whose rest does not come within the time-out: the request
// fails with the time-out (104) and the link shuts its connection down at once, as no message
// boundary can be found in the stream again (the peer sees it closed while the link still
// runs); the link stays busy until it is started again. (A time-out before any byte of the
// answer keeps the connection: the test above.)
TEST(NciClientLink, AnAnswerCutOffByTheTimeOutShutsItsConnectionDown) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = nettest::Loopback(0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  std::atomic<bool> closed{false};
  std::thread peer([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    uint8_t buffer[512];
    SLWArray<uint8_t> request;
    int err = 0;
    if (ReceiveNciMessage(&request, 10, &fd, 1, buffer, sizeof buffer, &err, 10) == 1) {
      SLWNciHeader h;
      ReadNciHeader(request, &h);
      SLWArray<uint8_t> reply;
      BuildNciReply(&reply, "peer", h.code, h.requestId, 0, 100);
      SendAll(&fd, reply.data, kNciHeaderSize + 10, 5);  // the head and 10 of its 100 bytes
      char byte = 0;
      closed = WaitSocketReadable(&fd, 30) == 1 && ::recv(fd, &byte, 1, 0) == 0;
    }
    CloseSocketHandle(&fd);
  });
  Owner owner;
  SLWOSS_NTH_TCP_NCIC link;
  SLWNetHandlerParam p = LinkRecord(&owner, ntohs(a.sin_port));
  // Long enough for the head, sent as soon as the request is read, to arrive in time under load.
  p.tmWaitIO = 2000;
  int err = 0;
  ASSERT_EQ(link.Start(&p, &err), 1) << err;
  SLWArray<uint8_t> reply;
  EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 104);
  peer.join();
  EXPECT_TRUE(closed.load()) << "shut down without waiting for the stop";
  EXPECT_EQ(NciClientRequest(&link, &reply, 3, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 9) << "busy until started again";
  EXPECT_EQ(link.Stop(5000, &err), 1);
  CloseSocketHandle(&listener);
}

// --- a controller and a started core in this process -----------------------------------------

// The controller's NII side: notifications, each answered with its id and status 0, until one
// of the awaited message arrives (or ten seconds pass).
// One notification a core's back channel sent to the controller's NII port: its header, its
// message record (the first seven words) and the size of its payload.
struct NiiNotice {
  SLWNciHeader header;
  int32_t record[7] = {};
  uint32_t payloadSize = 0;
};
bool ReadNiiNotice(int* fd, NiiNotice* notice) {
  SLWArray<uint8_t> m;
  uint8_t buffer[1024];
  int err = 0;
  if (ReceiveNciMessage(&m, 10, fd, 0, buffer, sizeof buffer, &err, 10) != 1) return false;
  ReadNciHeader(m, &notice->header);
  notice->payloadSize = NciPayloadSize(m);
  if (notice->payloadSize >= sizeof notice->record) {
    std::memcpy(notice->record, NciPayload(m), sizeof notice->record);
  }
  return true;
}
// The controller's answer to it: status 0.
void AnswerNiiNotice(int* fd, const NiiNotice& notice) {
  SLWArray<uint8_t> reply;
  BuildNciReplyHeader(&reply, "controller", notice.header.code, notice.header.requestId, 0);
  SendAll(fd, reply.data, static_cast<size_t>(reply.count - 1), 5);
}

struct NiiListener {
  int listener = -1;
  std::thread thread;
  std::atomic<bool> seen{false};
  std::atomic<uint32_t> payloadSize{0};
  // address: the loopback address the controller of that name listens on.
  NiiListener(uint16_t port, int32_t awaited, uint32_t address = INADDR_LOOPBACK) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = nettest::Loopback(port);
    a.sin_addr.s_addr = htonl(address);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 16);
    thread = std::thread([this, awaited] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!seen && std::chrono::steady_clock::now() < deadline) {
        if (WaitSocketReadable(&listener, 1) != 1) continue;
        int fd = ::accept(listener, nullptr, nullptr);
        NiiNotice notice;
        if (ReadNiiNotice(&fd, &notice)) {
          AnswerNiiNotice(&fd, notice);
          if (notice.record[1] == awaited) {
            payloadSize = notice.payloadSize;
            seen = true;
          }
        }
        CloseSocketHandle(&fd);
      }
    });
  }
  ~NiiListener() {
    if (thread.joinable()) thread.join();
    CloseSocketHandle(&listener);
  }
};

// The controller's NII side of a slow link, on the listening socket it is given: it answers every
// notice and keeps its record and payload size in arrival order, but holds the answer to the gate
// notice (an interaction end whose lParam is gate) until Release. It ends after answering the
// notice for which ends is true, on Stop, or after a minute.
class HeldNii {
 public:
  struct Seen {
    int32_t record[7];
    uint32_t payloadSize;
  };
  HeldNii(int listener, int32_t gate, std::function<bool(const int32_t*)> ends)
      : thread_([this, listener, gate, ends] { Serve(listener, gate, ends); }) {}
  ~HeldNii() {
    Stop();
    Join();
  }
  // Waits (bounded) until the gate notice has arrived.
  bool GateArrived() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gate_ && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return gate_;
  }
  void Release() { release_ = true; }
  void Stop() { stop_ = true; }
  // Whether it has answered its last notice.
  bool Ended() const { return ended_; }
  // Releases the gate, waits for the end and gives what it saw.
  std::vector<Seen> Join() {
    Release();
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  void Serve(int listener, int32_t gate, const std::function<bool(const int32_t*)>& ends) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!ended && !stop_ && std::chrono::steady_clock::now() < deadline) {
      int l = listener;
      if (WaitSocketReadable(&l, 1) != 1) continue;
      int fd = ::accept(listener, nullptr, nullptr);
      NiiNotice notice;
      if (ReadNiiNotice(&fd, &notice)) {
        const int32_t* record = notice.record;
        Seen entry{};
        std::memcpy(entry.record, record, sizeof entry.record);
        entry.payloadSize = notice.payloadSize;
        seen_.push_back(entry);
        if (record[1] == static_cast<int32_t>(WM_LW_INTERACTION_END) && record[3] == gate) {
          gate_ = true;
          while (!release_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        ended = ends(record);
        AnswerNiiNotice(&fd, notice);
      }
      CloseSocketHandle(&fd);
    }
    ended_ = true;
  }
  std::vector<Seen> seen_;  // the server thread's until Join
  std::atomic<bool> gate_{false};
  std::atomic<bool> release_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// Sends a change of compounds over the link: the status the core answers it with.
int ChangeStatus(SLWOSS_NTH_TCP_NCIC* link, const std::vector<uint8_t>& payload) {
  SLWArray<uint8_t> reply;
  int err = -1;
  NciClientRequest(link, &reply, kNciChangeCompounds, payload.data(),
                   static_cast<uint32_t>(payload.size()), &err);
  return err;
}

class CoreWithNci : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::PrepareStaticCoreStart("lw-nci", &base, &data));
    runtime = GlobalCoreRuntime;
    savedNci = GlobalNciParam;
    ASSERT_NO_FATAL_FAILURE(testing_support::WarmUpCoreOnce(&data));
    threadsBefore = nettest::Threads();
    descriptorsBefore = nettest::OpenDescriptors();
    // Kept until the core is stopped: a port FreePort gave may be taken by another process's
    // bind or an outgoing connection before the core's server or the test's NII side binds it.
    nciReserved = std::make_unique<nettest::ReservedPort>();
    niiReserved = std::make_unique<nettest::ReservedPort>();
    ASSERT_NE(nciReserved->port, 0);
    ASSERT_NE(niiReserved->port, 0);
    nciPort = nciReserved->port;
    niiPort = niiReserved->port;
    GlobalNciParam.uidCore = 0;
    GlobalNciParam.tmWaitNetwork = 5000;
    data.bUseNci = 1;
    data.portNci = nciPort;
    data.portNii = niiPort;
    std::snprintf(data.strNciIp, sizeof data.strNciIp, "127.0.0.1");
  }
  void TearDown() override {
    LWTerminate(kInfinite);
    nciReserved.reset();
    niiReserved.reset();
    EXPECT_EQ(runtime->networkServices.controllers.count, 0);
    EXPECT_LE(nettest::SettledThreads(threadsBefore), threadsBefore) << "no thread left";
    EXPECT_LE(nettest::SettledDescriptors(descriptorsBefore), descriptorsBefore);
    GlobalNciParam = savedNci;
    GlobalRuntimeOptions.bUseNci = 0;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  void StartCore() {
    ASSERT_EQ(LWInit(&data), 0);
    int err = 0;
    ASSERT_EQ(runtime->networkServices.IsNciAvailable(&err, kInfinite), 1) << err;
  }
  // A link that has said hello (its reply's status into *status).
  void Connect(SLWOSS_NTH_TCP_NCIC* link, int* status, const char* name = "127.0.0.1",
               uint32_t helloSize = kNciHelloPayloadSize) {
    const SLWNetHandlerParam p = LinkRecord(&owner, nciPort, name);
    int err = 0;
    ASSERT_EQ(link->Start(&p, &err), 1) << err;
    uint8_t hello[kNciHelloPayloadSize];
    WriteNciHelloPayload(hello);
    SLWArray<uint8_t> reply;
    NciClientRequest(link, &reply, kNciHello, hello, helloSize, status);
  }
  using TaskEntry =
      std::remove_reference_t<decltype(std::declval<SLWOSS_NTH_TCP_NCIR>().tasks.data[0])>;
  // As the controller at 127.0.0.1, connected through *link: a request of that category and code
  // from it that started agent is reported; the start record (the record, 404 bytes and the
  // request) reaches the controller's port, and the process is the controller's only listed one,
  // its entry copied into *task.
  void ReportStartForTheController(SLWOSS_NTH_TCP_NCIC* link,
                                   LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request,
                                   int32_t category, int32_t code, int32_t agent, TaskEntry* task) {
    NiiListener nii(niiPort, static_cast<int32_t>(WM_LW_AGENT_STARTED));
    int status = -1;
    ASSERT_NO_FATAL_FAILURE(Connect(link, &status));
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(ControllersBecome(1));
    request->category = category;
    request->code = code;
    request->origin = 2;
    std::snprintf(request->originName, sizeof request->originName, "127.0.0.1");
    EXPECT_EQ(runtime->networkServices.ReportRemoteRequest(*request, &agent, 1, 0, 1, kInfinite),
              1);
    nii.thread.join();
    EXPECT_TRUE(nii.seen.load());
    EXPECT_EQ(nii.payloadSize.load(), 436u) << "the record, 404 and the request";
    SLWNetworkServices& services = runtime->networkServices;
    ASSERT_EQ(services.lock.Lock(false, kInfinite), 1);
    SLWOSS_NTH_TCP_NCIR* receiver = services.FindController("127.0.0.1");
    const bool listed = receiver != nullptr && receiver->tasks.count == 1;
    if (listed) *task = receiver->tasks.data[0];
    services.lock.Unlock();
    ASSERT_TRUE(listed);
    EXPECT_EQ(task->agentNumber, agent);
  }
  // Writes one calibration record into the core's calibration data set.
  // With notify, the store's subscribers hear of it (the root scheduler then gives a new
  // compound its data set).
  void WriteCalibRecord(SLWCalibData* record, bool notify = false) {
    LWRunTimeEnvironement::CLWDataSet* calibrations = nullptr;
    ASSERT_EQ(
        runtime->dataSetRegistry.FindByName(LWRunTimeEnvironement::kDataSetNameAbstractResources,
                                            &calibrations, kInfinite, nullptr),
        1);
    ASSERT_EQ(calibrations->Lock(true, &owner.agent, kInfinite), 1);
    EXPECT_GE(
        calibrations->WriteLocked(&owner.agent, LWRunTimeEnvironement::kChannelCalibEntry, record),
        0);
    LWRunTimeEnvironement::CLWDataSet::UnlockAndNotify(&owner.agent, calibrations, nullptr, notify);
  }
  // Calls f with every stored calibration record, the store held for reading.
  template <typename F>
  void ForEachStored(F f) {
    LWRunTimeEnvironement::CLWDataSet* store = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(
                  LWRunTimeEnvironement::kDataSetNameAbstractResources, &store, kInfinite, nullptr),
              1);
    LWRunTimeEnvironement::SLWDataSetHold hold;
    ASSERT_EQ(hold.Lock(store, false, &owner.agent, kInfinite), 1);
    for (int32_t i = 0;; ++i) {
      LWRunTimeEnvironement::SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&owner.agent, LWRunTimeEnvironement::kChannelCalibEntryAddress,
                            &access) != 1 ||
          access.pRecord == nullptr) {
        break;
      }
      f(*access.pRecord);
    }
  }
  // Waits (bounded) until count compounds of the store have their data sets, which the root
  // scheduler gives them (and stamps their displays) once it hears of them.
  bool CompoundsTakenUp(int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int32_t taken = 0;
      ForEachStored([&](const SLWCalibData& r) {
        const uint32_t compound = kExtCalibDisplayCompound | kExtCalibSuperCompound;
        if ((r.MethDesc.fExtCalib & compound) != 0 && r.uidCompoundDS >= 0) ++taken;
      });
      if (taken == count) return true;
      // A poll interval that leaves the store to the root scheduler between looks.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The controller's NII side: a socket listening on the core's NII port (taken back by the test).
  void ListenAsNii(int backlog, int* listener) {
    *listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(*listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = nettest::Loopback(niiPort);
    ASSERT_EQ(::bind(*listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(*listener, backlog), 0);
  }
  // Connects link as a controller and finds the receiver the core gave it.
  void ConnectToReceiver(SLWOSS_NTH_TCP_NCIC* link, SLWOSS_NTH_TCP_NCIR** receiver) {
    int status = -1;
    ASSERT_NO_FATAL_FAILURE(Connect(link, &status));
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(ControllersBecome(1));
    SLWNetworkServices& services = runtime->networkServices;
    ASSERT_EQ(services.lock.Lock(false, kInfinite), 1);
    *receiver = services.FindController("127.0.0.1");
    services.lock.Unlock();
    ASSERT_NE(*receiver, nullptr);
  }
  // Sends the record straight through the receiver's back channel as the core's own senders do,
  // under the services' lock, so that the hidden window's forwarding of the core's own notices
  // never finds the back channel busy with it (err 9).
  int SendBackAsTheCore(SLWOSS_NTH_TCP_NCIR* receiver, const int32_t (&record)[7], int* err) {
    SLWNetworkServices& services = runtime->networkServices;
    if (services.lock.Lock(true, kInfinite) != 1) return 0;
    const int sent = NciReceiverSendBack(receiver, record, sizeof record, err);
    services.lock.Unlock();
    return sent;
  }
  // Ends a controller's link as a controller does: the end-of-link message, the core letting
  // the controller go, and the link's stop.
  void EndLink(SLWOSS_NTH_TCP_NCIC* link) {
    SLWArray<uint8_t> reply;
    int err = 0;
    NciClientRequest(link, &reply, kNciEndOfLink, nullptr, 0, &err);
    EXPECT_TRUE(ControllersBecome(0));
    link->Stop(5000, &err);
  }
  // Waits (bounded) until the services list count controllers.
  bool ControllersBecome(int32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (runtime->networkServices.lock.Lock(false, 1000) == 1) {
        const int32_t now = runtime->networkServices.controllers.count;
        runtime->networkServices.lock.Unlock();
        if (now == count) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

  std::string base;
  LWRunTimeEnvironement::SLWAppFrontendData data{};
  SLWCoreRuntime* runtime = nullptr;
  SLWNciParam savedNci;
  int threadsBefore = 0;
  int descriptorsBefore = 0;
  uint16_t nciPort = 0;
  uint16_t niiPort = 0;
  std::unique_ptr<nettest::ReservedPort> nciReserved;
  std::unique_ptr<nettest::ReservedPort> niiReserved;
  Owner owner;
};

TEST_F(CoreWithNci, AControllerSaysHelloIsServedAndItsGoodbyeReleasesTheReceiver) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  std::filesystem::create_directories(base + "/data");
  std::ofstream(base + "/data/keep.txt") << "kept";
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(ControllersBecome(1));

  SLWArray<uint8_t> reply;
  int err = 0;
  char name[8] = "missing";
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciDeleteExchangeFile, name, sizeof name, &err), -2);
  EXPECT_EQ(err, 21) << "a missing file, and the link stays open";
  char escape[16] = "../keep.txt";
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciDeleteExchangeFile, escape, sizeof escape, &err),
            -2);
  EXPECT_EQ(err, 5) << "a name that leaves the folder is refused as an empty one";
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciListExchangeFiles, nullptr, 0, &err), 1) << err;
  uint32_t count = 0;
  std::memcpy(&count, reply.data + 92, 4);
  EXPECT_EQ(static_cast<uint32_t>(reply.count), 96 + count * 320u);
  bool listed = false;
  for (uint32_t i = 0; i < count; ++i) {
    listed = listed || std::strcmp(reinterpret_cast<const char*>(reply.data) + 96 + i * 320 + 44,
                                   "keep.txt") == 0;
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(NciClientRequest(&link, &reply, 0, nullptr, 0, &err), -2);
  EXPECT_EQ(err, 79) << "a code outside 2..25 is answered and the link goes on";
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciListProcesses, nullptr, 0, &err), 1) << err;
  std::memcpy(&count, reply.data + 92, 4);
  EXPECT_EQ(static_cast<uint32_t>(reply.count), 96 + count * 28u);
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciEndOfLink, nullptr, 0, &err), 1) << err;
  EXPECT_TRUE(ControllersBecome(0)) << "the ended receiver is released by the hidden window";
  link.Stop(5000, &err);
}

// A device-file request of code 24: the 296-byte descriptor, then the data.
std::vector<uint8_t> DeviceFileRequest(int32_t subKind, const std::string& name,
                                       const std::string& data) {
  std::vector<uint8_t> p(296 + std::max<size_t>(data.size(), 4), 0);
  std::memcpy(p.data(), &subKind, 4);
  std::memcpy(p.data() + 4, name.data(), name.size());
  const auto size = static_cast<int32_t>(data.size());
  std::memcpy(p.data() + 292, &size, 4);
  std::memcpy(p.data() + 296, data.data(), data.size());
  return p;
}

TEST_F(CoreWithNci, TheAgentAndFileHandlersAnswerWithTheirStatus) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  const std::string rooted = base + "/data/rooted.txt";
  struct Case {
    const char* name;
    int32_t code;
    std::vector<uint8_t> payload;
    int err;
  };
  auto words = [](std::initializer_list<int32_t> w) {
    std::vector<uint8_t> p(24, 0);
    std::memcpy(p.data(), std::data(w), w.size() * 4);
    return p;
  };
  const Case cases[] = {
      {"a message that carries a completion", kNciPostAgentMessage, words({20, 1, 1, 0, 0}), 79},
      {"a negative agent id", kNciPostAgentMessage, words({5, -1, 1, 0, 0}), 13},
      {"an agent kind of neither registry", kNciPostAgentMessage, words({5, 1, 2, 0, 0}), 79},
      {"an agent that does not exist", kNciAgentMessage, words({3, 4711}), 22},
      {"a short process request", kNciProcessDescriptions, {1, 0, 0, 0}, 5},
      {"a plain name into the exchange folder", kNciDeviceFiles,
       DeviceFileRequest(7, "written.txt", "plain"), 0},
      {"a rooted path inside the exchange folder", kNciDeviceFiles,
       DeviceFileRequest(7, rooted, "rooted"), 0},
      {"a file without a name", kNciDeviceFiles, DeviceFileRequest(7, "", "x"), 5},
      {"data beyond the message", kNciDeviceFiles,
       [] {
         std::vector<uint8_t> p = DeviceFileRequest(7, "x.txt", "abc");
         const int32_t size = 1 << 30;
         std::memcpy(p.data() + 292, &size, 4);
         return p;
       }(),
       5},
  };
  for (const Case& c : cases) {
    SLWArray<uint8_t> reply;
    int err = -1;
    const int result = NciClientRequest(&link, &reply, c.code, c.payload.data(),
                                        static_cast<uint32_t>(c.payload.size()), &err);
    EXPECT_EQ(err, c.err) << c.name;
    EXPECT_EQ(result, c.err == 0 ? 1 : -2) << c.name;
  }
  std::string text;
  std::getline(std::ifstream(base + "/data/written.txt"), text);
  EXPECT_EQ(text, "plain");
  std::getline(std::ifstream(rooted), text);
  EXPECT_EQ(text, "rooted");
  // An output-device list replaces the core's, and the core's list reads back with it.
  {
    SLWOutputDeviceParamList list;
    auto* node = new SLWOutputDeviceParam();
    std::snprintf(node->name, sizeof node->name, "%s", "wall-left");
    list.list.PushBack(node);
    std::vector<uint8_t> bytes(list.GetSerializedSize(0));
    uint8_t* cursor = bytes.data();
    ASSERT_EQ(list.Serialize(&cursor, bytes.data() + bytes.size(), 0), 1);
    const std::vector<uint8_t> replace =
        DeviceFileRequest(3, "", std::string(bytes.begin(), bytes.end()));
    SLWArray<uint8_t> reply;
    int err = -1;
    EXPECT_EQ(NciClientRequest(&link, &reply, kNciDeviceFiles, replace.data(),
                               static_cast<uint32_t>(replace.size()), &err),
              1)
        << err;
    const std::vector<uint8_t> read = DeviceFileRequest(6, "", "");
    ASSERT_EQ(NciClientRequest(&link, &reply, kNciDeviceFiles, read.data(),
                               static_cast<uint32_t>(read.size()), &err),
              1)
        << err;
    ASSERT_GT(reply.count, 92 + 296);
    SLWOutputDeviceParamList back;
    const uint8_t* at = reply.data + 92 + 296;
    ASSERT_EQ(back.Deserialize(&at, reply.data + reply.count), 1);
    EXPECT_NE(back.FindDisplay("wall-left", nullptr), nullptr);
  }
  // Without presentation agents a read of the descriptions is an empty block.
  SLWArray<uint8_t> reply;
  int err = 0;
  const std::vector<uint8_t> read = words({0});
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciProcessDescriptions, read.data(),
                             static_cast<uint32_t>(read.size()), &err),
            1)
      << err;
  ASSERT_EQ(reply.count, 92 + 12);
  int32_t block[3];
  std::memcpy(block, reply.data + 92, sizeof block);
  EXPECT_EQ(block[1], 0) << "no data";
  EndLink(&link);
}

// A peer that names where its bytes go reaches only this core's exchange folder: every name that
// leads out of it, by a rooted path, parent steps, a drive or a link inside the folder, is
// refused with 16 and nothing is written outside; names inside it, through links too, are
// written.
TEST_F(CoreWithNci, APeerWritesFilesOnlyInsideTheExchangeFolder) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  const std::string exchange = base + "/data";
  const std::string outside = base + "/outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(exchange + "/sub");
  std::filesystem::create_directory_symlink(outside, exchange + "/away");
  std::filesystem::create_directory_symlink(exchange + "/sub", exchange + "/near");
  std::ofstream(outside + "/victim.txt") << "kept";
  std::filesystem::create_symlink(outside + "/victim.txt", exchange + "/victim.txt");
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  // The attacker's hello carries no payload, which the intake does not check.
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status, "127.0.0.1", 0));
  ASSERT_EQ(status, 0);
  const struct {
    const char* what;
    std::string name;
    int err;
    std::string lands;  // where the bytes must be afterwards, empty when nowhere
  } cases[] = {
      {"a rooted path outside", outside + "/rooted.txt", 16, ""},
      {"a rooted path with backslashes", "\\" + outside.substr(1) + "/back.txt", 16, ""},
      {"parent steps out of the folder", "../outside/up.txt", 16, ""},
      {"parent steps from a subfolder", "sub/../../outside/up2.txt", 16, ""},
      {"parent steps in backslashes", "..\\outside\\up3.txt", 16, ""},
      {"a rooted path that steps out", exchange + "/../outside/up4.txt", 16, ""},
      {"a drive name", "D:\\x\\y.txt", 16, ""},
      {"a link to a folder outside", "away/linked.txt", 16, ""},
      {"a link to a file outside", "victim.txt", 16, ""},
      {"the folder itself", exchange, 16, ""},
      {"a parent step alone", "..", 16, ""},
      {"a subfolder", "sub/in.txt", 0, exchange + "/sub/in.txt"},
      {"a link to a subfolder", "near/linked.txt", 0, exchange + "/sub/linked.txt"},
      {"parent steps that stay inside", "sub/../back_in.txt", 0, exchange + "/back_in.txt"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> payload = DeviceFileRequest(7, c.name, "written by a peer");
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, kNciDeviceFiles, payload.data(),
                     static_cast<uint32_t>(payload.size()), &err);
    EXPECT_EQ(err, c.err) << c.what;
    if (!c.lands.empty()) {
      std::string text;
      std::getline(std::ifstream(c.lands), text);
      EXPECT_EQ(text, "written by a peer") << c.what;
    }
  }
  // Nothing reached the folder outside, and the file a link there names is as it was.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(outside)) {
    found.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(found, std::vector<std::string>{"victim.txt"});
  std::string kept;
  std::getline(std::ifstream(outside + "/victim.txt"), kept);
  EXPECT_EQ(kept, "kept");
  EXPECT_FALSE(std::filesystem::exists(base + "/rooted.txt"));
  EndLink(&link);
}

TEST_F(CoreWithNci, AControllerRenamesCustomResourcesAndReadsDisplayContent) {
  using LWRunTimeEnvironement::SLWCustomResource;
  using LWRunTimeEnvironement::SLWCustomResourceList;
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  // An entry of this core's custom resources: display 7.
  auto withList = [&](auto&& use) {
    LWRunTimeEnvironement::CLWDataSet* service = nullptr;
    int err = 0;
    ASSERT_EQ(runtime->dataSetRegistry.LockByName("SA_GUIService", &owner.agent, true, &service,
                                                  kInfinite, &err),
              1);
    SLWCustomResourceList* list = nullptr;
    ASSERT_EQ(service->ReadLocked(&owner.agent,
                                  LWRunTimeEnvironement::kChannelCustomResourcesAddress, &list),
              1);
    use(list);
    LWRunTimeEnvironement::CLWDataSet::UnlockAndNotify(&owner.agent, service, nullptr, false);
  };
  auto update = std::make_unique<SLWCustomResource>();
  update->tResource = 1;
  update->uid = 7;
  update->fIdentify = LWRunTimeEnvironement::kCustomIdentifyId;
  update->fParam = LWRunTimeEnvironement::kCustomResourceName;
  std::memcpy(update->strDesc, u"wall left", sizeof u"wall left");
  auto request = [&](int32_t subKind, int32_t count, int32_t agent) {
    std::vector<uint8_t> p = DeviceFileRequest(
        subKind, "",
        std::string(reinterpret_cast<const char*>(update.get()), sizeof(SLWCustomResource)));
    std::memcpy(p.data() + 264, &agent, 4);
    std::memcpy(p.data() + 288, &count, 4);
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, kNciDeviceFiles, p.data(), static_cast<uint32_t>(p.size()),
                     &err);
    return err;
  };
  EXPECT_EQ(request(4, 2, -1), 13) << "two records announced, one sent";
  // The GUI service publishes its list anew while it starts: the entry is added (again) until
  // the update finds it (bounded).
  std::u16string renamed;
  for (int round = 0; round < 50 && renamed != u"wall left"; ++round) {
    withList([](SLWCustomResourceList* list) {
      int32_t index = -1;
      ASSERT_EQ(list->FindOrAdd(1, &index, 7), 1);
    });
    EXPECT_EQ(request(4, 1, -1), 0);
    withList([&](SLWCustomResourceList* list) {
      int32_t index = -1;
      if (list->FindByUid(&index, 7, 1) == 1) renamed = list->vEntries.data[index].strDesc;
    });
  }
  EXPECT_EQ(renamed, u"wall left");
  EXPECT_EQ(request(8, 0, -1), 13) << "no display output named";
  EXPECT_EQ(request(8, 0, 4711), 59) << "no such display output";
  EndLink(&link);
}

// The next WM_LW_SHOW_FRONTEND of the window (waited for, bounded); false when none came.
bool NextShow(lwos::HWND window, lwos::MSG* msg) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (lwos::PeekMessage(msg, window, WM_LW_SHOW_FRONTEND, WM_LW_SHOW_FRONTEND, lwos::PM_REMOVE)) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST_F(CoreWithNci, AFrontEndTheControllerHidIsShownAgainWhenItsLinkEnds) {
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &lwos::DefWindowProc;
  wc.lpszClassName = "LwNciFrontend";
  lwos::RegisterClass(&wc);
  const lwos::HWND window = lwos::CreateWindowEx(0, wc.lpszClassName, "front end", 0, 0, 0, 0, 0,
                                                 nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  data.hFrontendWnd = window;
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  SLWArray<uint8_t> reply;
  int err = 0;
  int32_t record[7] = {0, static_cast<int32_t>(WM_LW_SHOW_FRONTEND) - 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciShowFrontend, record, sizeof record, &err), -2);
  EXPECT_EQ(err, 13) << "only the show message";
  record[1] = static_cast<int32_t>(WM_LW_SHOW_FRONTEND);
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciShowFrontend, record, sizeof record, &err), 1)
      << err;
  lwos::MSG msg{};
  ASSERT_TRUE(NextShow(window, &msg));
  EXPECT_EQ(msg.lParam, 0) << "hidden";
  NciClientRequest(&link, &reply, kNciEndOfLink, nullptr, 0, &err);
  ASSERT_TRUE(ControllersBecome(0));
  ASSERT_TRUE(NextShow(window, &msg)) << "shown again when the controller goes";
  EXPECT_EQ(msg.wParam, 0u);
  EXPECT_EQ(msg.lParam, 1);
  link.Stop(5000, &err);
  LWTerminate(kInfinite);
  lwos::DestroyWindow(window);
}

std::vector<uint8_t> FileRequest(const char* name, int32_t wait, int32_t target = 0) {
  std::vector<uint8_t> p(272, 0);
  std::memcpy(p.data(), name, std::strlen(name));
  std::memcpy(p.data() + 260, &target, 4);
  std::memcpy(p.data() + 264, &wait, 4);
  return p;
}

// Code 12 is the network calibration's save: the record's target word says what is saved (143
// the whole set). A waited save or load is answered by what the root scheduler did: one that
// wrote or read nothing answers "nothing to do" (1), never a success.
TEST_F(CoreWithNci, AWaitedSaveOrLoadIsAnsweredByWhetherTheSetWasWrittenOrRead) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  struct Case {
    const char* name;
    int32_t target;
    int err;
    const char* file;  // what is written; null: nothing
  };
  const Case cases[] = {
      {"hall", 143, 0, "hall.lws"},      // the whole set, ".lws" appended
      {"wing.LWS", 143, 0, "wing.LWS"},  // the extension in any case: nothing appended
      {"empty", 0, 1, nullptr},          // nothing asked for: nothing to do, nothing written
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> p = FileRequest(c.name, 1, c.target);
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, kNciLoadCalibSet, p.data(), static_cast<uint32_t>(p.size()),
                     &err);
    EXPECT_EQ(err, c.err) << c.name;
    if (c.file != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(base + "/data/" + c.file)) << c.name;
    }
    const std::string appended = std::string(c.name) + ".lws";
    if (c.file == nullptr || appended != c.file) {
      EXPECT_FALSE(std::filesystem::exists(base + "/data/" + appended)) << c.name;
    }
  }
  // Code 13's load of the saved set without a word loads nothing.
  const std::vector<uint8_t> load = FileRequest("hall.lws", 1, 0);
  SLWArray<uint8_t> loaded;
  int loadErr = -1;
  NciClientRequest(&link, &loaded, kNciLoadExchangeFile, load.data(),
                   static_cast<uint32_t>(load.size()), &loadErr);
  EXPECT_EQ(loadErr, 1) << "nothing to do";
  EndLink(&link);
}

TEST_F(CoreWithNci, LoadRequestsNameFilesOfTheExchangeFolderAndAQuietControllerKeepsItsLink) {
  // A short poll time-out: the receiver polls several times while the controller is quiet.
  GlobalNciParam.tmCyclicWait = 50;
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  auto load = [&](int32_t code, const char* name) {
    const std::vector<uint8_t> p = FileRequest(name, 1);
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, code, p.data(), static_cast<uint32_t>(p.size()), &err);
    return err;
  };
  EXPECT_EQ(load(kNciLoadCalibSet, "../plan"), 13) << "names stay in the folder";
  EXPECT_EQ(load(kNciLoadCalibSet, ""), 13);
  EXPECT_EQ(load(kNciLoadExchangeFile, "plan.lwx"), 15) << "no exchange file of that kind";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // quiet, several poll time-outs
  SLWArray<uint8_t> reply;
  int err = 0;
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciListInteractions, nullptr, 0, &err), 1) << err;
  EndLink(&link);
}

TEST_F(CoreWithNci, TheIntakeRefusesWhatIsNoHelloOfThisBuildAndASecondLinkOfOneController) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  struct Case {
    const char* name;
    int32_t firstCode;
    const char* platform;  // null: the build's own
    uint32_t helloSize;
    int status;
  };
  const Case cases[] = {
      {"another first code", kNciListProcesses, nullptr, kNciHelloPayloadSize, 79},
      {"a checked hello of another platform", kNciHello, "x86", kNciHelloPayloadSize, 8},
      {"a short hello is not checked", kNciHello, "x86", 79, 0},
  };
  for (const Case& c : cases) {
    SLWOSS_NTH_TCP_NCIC link;
    const SLWNetHandlerParam p = LinkRecord(&owner, nciPort, "127.0.0.1");
    int err = 0;
    ASSERT_EQ(link.Start(&p, &err), 1) << err;
    uint8_t hello[kNciHelloPayloadSize];
    WriteNciHelloPayload(hello);
    if (c.platform != nullptr) {
      std::memset(hello + 16, 0, 64);
      for (size_t i = 0; c.platform[i] != '\0'; ++i) hello[16 + 2 * i] = c.platform[i];
    }
    SLWArray<uint8_t> reply;
    int status = -1;
    NciClientRequest(&link, &reply, c.firstCode, hello, c.helloSize, &status);
    EXPECT_EQ(status, c.status) << c.name;
    if (status == 0) {
      // The same controller again while its receiver is listed.
      SLWOSS_NTH_TCP_NCIC second;
      int again = -1;
      ASSERT_NO_FATAL_FAILURE(Connect(&second, &again));
      EXPECT_EQ(again, 77) << c.name;
      second.Stop(5000, &err);
      NciClientRequest(&link, &reply, kNciEndOfLink, nullptr, 0, &err);
      EXPECT_TRUE(ControllersBecome(0));
    }
    link.Stop(5000, &err);
  }
}

TEST_F(CoreWithNci, TheHiddenWindowForwardsEachMessageToTheControllerThroughTheBackChannel) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  NiiListener nii(niiPort, static_cast<int32_t>(WM_LW_AGENT_STARTED));
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(ControllersBecome(1));
  const lwos::HWND window = SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(window, nullptr);
  // A process start (kind 5, agent 42) as the process-agent lists post it.
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_AGENT_STARTED, 0x10005, 42));
  nii.thread.join();
  EXPECT_TRUE(nii.seen.load());
  EXPECT_EQ(nii.payloadSize.load(), 28u);
  CloseSocketHandle(&nii.listener);
  // An agent registry report travels with the agent's 24-byte status record.
  ASSERT_NE(runtime->agentRegistry.statuses.head, nullptr);
  const int32_t agent = runtime->agentRegistry.statuses.head->summary.agentId;
  NiiListener report(niiPort, static_cast<int32_t>(lwos::WM_USER + 46));
  ASSERT_TRUE(lwos::PostMessage(window, lwos::WM_USER + 46, 100, agent));
  report.thread.join();
  EXPECT_TRUE(report.seen.load());
  EXPECT_EQ(report.payloadSize.load(), 28u + 4u + 24u);
  // The replay list now holds the mirrored process.
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciListProcesses, nullptr, 0, &err), 1) << err;
  uint32_t count = 0;
  std::memcpy(&count, reply.data + 92, 4);
  ASSERT_EQ(static_cast<uint32_t>(reply.count), 96 + count * 28);
  bool replayed = false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t record[7];
    std::memcpy(record, reply.data + 96 + 28 * i, sizeof record);
    replayed = replayed || (record[1] == static_cast<int32_t>(WM_LW_AGENT_STARTED) &&
                            record[2] == 0x10005 && record[3] == 42);
  }
  EXPECT_TRUE(replayed);
  EndLink(&link);
}

TEST_F(CoreWithNci, AProcessStartedForAControllerIsReportedToItAndListedAsItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  const int32_t agent = 4242;
  TaskEntry task{};
  ASSERT_NO_FATAL_FAILURE(ReportStartForTheController(&link, &request, 2, 5, agent, &task));
  EXPECT_EQ(task.state, 3);
  SLWNetworkServices& services = runtime->networkServices;
  // The mirror names the controller that started the process.
  const lwos::HWND window = SLWNetworkServices::GetWindow(&services, kInfinite);
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_AGENT_STARTED, 0x10005, agent));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool named = false;
  while (!named && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(services.lock.Lock(false, kInfinite), 1);
    const SLWNetworkServices::SLWRemoteTaskNode* node = services.FindProcessByAgent(agent);
    named = node != nullptr && node->entry.state == 2 &&
            std::strcmp(node->entry.name, "127.0.0.1") == 0;
    services.lock.Unlock();
    std::this_thread::yield();
  }
  EXPECT_TRUE(named);
  // A stop of that process takes it off the controller's list.
  request.category = 3;
  EXPECT_EQ(services.ReportRemoteRequest(request, &agent, 1, 0, 1, kInfinite), 1);
  ASSERT_EQ(services.lock.Lock(false, kInfinite), 1);
  EXPECT_EQ(services.FindController("127.0.0.1")->tasks.count, 0);
  services.lock.Unlock();
  request.origin = 1;
  EXPECT_EQ(services.ReportRemoteRequest(request, &agent, 1, 0, 1, kInfinite), 1)
      << "nothing to report for a request of the front end";
  EndLink(&link);
}

// When a controller's link ends, a process of this core that the controller started and that
// still runs is stopped: the root scheduler ends the agent.
TEST_F(CoreWithNci, AProcessTheControllerStartedIsStoppedWhenItsLinkEnds) {
  using LWRunTimeEnvironement::testing_support::TestAgent;
  ASSERT_NO_FATAL_FAILURE(StartCore());
  auto agent = std::make_unique<TestAgent>(LWRunTimeEnvironement::kRoleScheduler, 12);
  LWRunTimeEnvironement::CLWAgentCreateParam param;
  ASSERT_TRUE(LWRunTimeEnvironement::testing_support::PrepareParam(&param, runtime,
                                                                   "SA_STARTED_REMOTELY", 5000));
  ASSERT_EQ(agent->Create(&param), 1);
  int err = 0;
  ASSERT_EQ(runtime->agentRegistry.Add(agent.get(), 0, 5000, &err), 1) << err;
  const int32_t id = agent->entityId;
  agent.release();  // the registry's from here
  SLWOSS_NTH_TCP_NCIC link;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  TaskEntry task{};
  ASSERT_NO_FATAL_FAILURE(ReportStartForTheController(&link, &request, 2, 5, id, &task));
  EXPECT_EQ(task.state, 3) << "running";
  SLWArray<uint8_t> reply;
  NciClientRequest(&link, &reply, kNciEndOfLink, nullptr, 0, &err);
  EXPECT_TRUE(ControllersBecome(0));
  link.Stop(5000, &err);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = runtime->agentRegistry.FindById(id, 1000, nullptr) == nullptr;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(ended) << "the process the controller started was stopped with its link";
}

// An export's task agent is reported as a created scheduler is: its requester waits for the start.
TEST_F(CoreWithNci, AnExportStartedForAControllerIsReportedToItAsAStart) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  TaskEntry task{};
  ASSERT_NO_FATAL_FAILURE(ReportStartForTheController(&link, &request, 20, 24, 4343, &task));
  EXPECT_EQ(task.requestKind, 24);
  EndLink(&link);
}

TEST_F(CoreWithNci, ACompoundSelectorFindsTheCompoundAndAMarkRequestMarksEveryOneOfItsKind) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  for (int32_t compound : {1, 2}) {
    SLWCalibData record;
    std::copy_n(u"wall", 4, record.name);
    std::copy_n(u"wall", 4, record.PrjInfo.descStr);
    std::copy_n(u"wall", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = compound;
    record.PrjInfo.iSysEnum = 3;
    record.PrjInfo.rDimX = 100;
    record.PrjInfo.rDimY = 50;
    record.PrjInfo.rDimW = 1920;
    record.PrjInfo.rDimH = 1080;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 2;
    record.MethDesc.tCorrAmb = 4;
    record.MethDesc.fExtCorrColor = 5;
    record.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    record.compoundID = compound;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "map", 64, 32, 2, 1, 77, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    record.ScatterCalib.PushBack(new SLWCalibDisplayNode());
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  auto selector = [](std::initializer_list<int32_t> w) {
    std::vector<int32_t> p(12, 0);
    std::copy(w.begin(), w.end(), p.begin());
    return p;
  };
  SLWArray<uint8_t> reply;
  int err = 0;
  const std::vector<int32_t> missing = selector({3, 0, 9});
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, missing.data(), 48, &err), -2);
  EXPECT_EQ(err, 21) << "no display compound 9";
  const std::vector<int32_t> found = selector({3, 0, 2});
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, found.data(), 48, &err), -2);
  EXPECT_EQ(err, 79) << "compound 2 is found; its items are not sent";
  const std::vector<int32_t> mark = selector({3, 0, -1, 0, 17});
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciChangeCompounds, mark.data(), 48, &err), 1) << err;
  // Marked compounds are withdrawn: the selector finds neither.
  for (int32_t compound : {1, 2}) {
    const std::vector<int32_t> withdrawn = selector({3, 0, compound});
    EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, withdrawn.data(), 48, &err), -2);
    EXPECT_EQ(err, 21) << compound;
  }
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciChangeCompounds, mark.data(), 48, &err), 1)
      << "nothing left to mark is no failure";
  EndLink(&link);
}

// A display compound's items: the bounds item gives each display node its display's valid map
// area; the blend item one node's weight plane followed by its four measured colour factors.
TEST_F(CoreWithNci, ADisplayCompoundGivesItsDisplaysBoundsAndBlendMaps) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 24, kH = 10, kCompound = 4;
  constexpr int32_t kFloatPointMap = 6;  // three floats a pixel
  const float measured[4] = {0.5f, 0.75f, 1.0f, 1.0f};
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", kW, kH, kFloatPointMap, 1, 0, 0, 0), 1);
  {
    // Display 7's map: valid points over x 0.2..0.4 and y 0.3..0.6, the rest invalid.
    SLWCalibData record;
    std::copy_n(u"left", 4, record.name);
    std::copy_n(u"left", 4, record.PrjInfo.descStr);
    std::copy_n(u"left", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = 7;
    record.MethDesc.tCorrGeom = 1;
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    SLWImageBuffer* plane = SLWImage::GetPlane(&record.PrjBmp, 0);
    auto* p = reinterpret_cast<float*>(plane->data);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x, p += 3) {
        const bool valid = x >= 2 && x <= 12 && y >= 3 && y <= 6;
        p[0] = 0.2f + 0.02f * static_cast<float>(x - 2);
        p[1] = 0.3f + 0.1f * static_cast<float>(y - 3);
        p[2] = valid ? 1.0f : 0.0f;
      }
    }
    plane->state = 1;
    ASSERT_EQ(SLWImage::Create(&record.CamBmp, &desc, 1), 1);
    SLWWarpGrid::InitRegular(&record.VCDef, 2.4f, 2, 0, 3, 3);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  {
    SLWCalibData compound;
    std::copy_n(u"wall", 4, compound.name);
    std::copy_n(u"wall", 4, compound.PrjInfo.descStr);
    std::copy_n(u"wall", 4, compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40;
    compound.PrjInfo.rDimW = 1920;
    compound.PrjInfo.rDimH = 1080;
    compound.MethDesc.tCorrGeom = 1;
    compound.MethDesc.tCorrColor = 2;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.compoundID = kCompound;
    ASSERT_EQ(SLWImage::Create(&compound.PrjBmp, &desc, 1), 1);
    for (int32_t id : {7, 9}) {
      auto* node = new SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      std::copy_n(measured, 4, node->measuredPrimColor);
      ASSERT_EQ(SLWImage::Create(&node->calibBMP, &desc, 1), 1);
      SLWImageBuffer* weights = SLWImage::GetPlane(&node->calibBMP, 0);
      auto* w = reinterpret_cast<float*>(weights->data);
      for (int32_t i = 0; i < kW * kH * 3; ++i) w[i] = static_cast<float>(i) / (kW * kH * 3);
      weights->state = id == 7 ? 1 : 0;
      compound.ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  auto ask = [&](int32_t display, int32_t number, int32_t item, SLWArray<uint8_t>* reply,
                 int* err) {
    std::vector<int32_t> selector(12, 0);
    selector[0] = 3;
    selector[1] = display;
    selector[2] = number;
    selector[3] = -1;
    selector[4] = item;
    return NciClientRequest(&link, reply, kNciReadCalibItem, selector.data(), 48, err);
  };
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(ask(-1, kCompound, 11, &reply, &err), 1) << err;
  ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + 2 * 20));
  struct Entry {
    int32_t id;
    float box[4];
  } entries[2];
  std::memcpy(entries, reply.data + kNciHeaderSize, sizeof entries);
  EXPECT_EQ(entries[0].id, 7);
  EXPECT_FLOAT_EQ(entries[0].box[0], 0.2f);
  EXPECT_FLOAT_EQ(entries[0].box[1], 0.3f);
  EXPECT_FLOAT_EQ(entries[0].box[2], 0.4f);
  EXPECT_FLOAT_EQ(entries[0].box[3], 0.6f);
  EXPECT_EQ(entries[1].id, 9);
  EXPECT_FLOAT_EQ(entries[1].box[2], 1.0f) << "a display without a record: the whole area";

  const uint32_t planeBytes = kW * kH * 3 * sizeof(float);
  struct Case {
    int32_t display, number;
    int result, error;
    uint32_t bytes;  // behind the 128-byte head
  };
  const Case cases[] = {
      {7, kCompound, 1, 0, planeBytes + 16},  // the weights and the factors
      {9, kCompound, 1, 0, 0},                // a node without weights: a head alone
      {8, kCompound, -2, 21, 0},              // no node of that display
      {7, kCompound + 1, -2, 21, 0},          // no such compound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(ask(c.display, c.number, 4, &reply, &err), c.result);
    EXPECT_EQ(err, c.result == 1 ? 0 : c.error);
    if (c.result != 1) continue;
    ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc) + c.bytes));
    if (c.bytes == 0) continue;
    SLWImageDesc head;
    std::memcpy(static_cast<void*>(&head), reply.data + kNciHeaderSize, sizeof head);
    EXPECT_EQ(static_cast<uint32_t>(head.BytPerBm), planeBytes);
    const uint8_t* data = reply.data + kNciHeaderSize + sizeof(SLWImageDesc);
    float last = 0;
    std::memcpy(&last, data + planeBytes - 4, 4);
    EXPECT_FLOAT_EQ(last, static_cast<float>(kW * kH * 3 - 1) / (kW * kH * 3));
    EXPECT_EQ(std::memcmp(data + planeBytes, measured, sizeof measured), 0);
  }
  EndLink(&link);
}

// The items of one display node of a display or super compound: the node's image (plane 0, and
// plane 1 when filled), its two map planes (both filled, else a head alone) and its blend
// weights with its colour factors; a super compound that renders with its nodes' second blend set
// gives that set's weights.
TEST_F(CoreWithNci, ACompoundsDisplayNodeGivesItsImageMapPlanesAndBlendOfTheRightSet) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 16, kH = 6, kNumber = 5;
  constexpr int32_t kFloatPointMap = 6;  // three floats a pixel
  const float measured[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  // Node of display 7 with four planes; every value of plane p is p + 1; plane 1 filled as
  // filledSecond says. Display 8's node has no filled plane.
  auto addNodes = [&](SLWCalibData* compound, bool filledSecond) {
    for (int32_t id : {7, 8}) {
      auto* node = new SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      node->tileID = kNumber;  // the member compound
      std::copy_n(measured, 4, node->measuredPrimColor);
      SLWImageDesc desc;
      ASSERT_EQ(SLWImageDesc::Set(&desc, "node", kW, kH, kFloatPointMap, 4, 0, 0, 0), 1);
      ASSERT_EQ(SLWImage::Create(&node->calibBMP, &desc, 1), 1);
      for (int32_t p = 0; p < 4; ++p) {
        SLWImageBuffer* plane = SLWImage::GetPlane(&node->calibBMP, p);
        std::fill_n(reinterpret_cast<float*>(plane->data), kW * kH * 3, static_cast<float>(p + 1));
        plane->state = id == 7 && (p != 1 || filledSecond) ? 1 : 0;
      }
      compound->ScatterCalib.PushBack(node);
    }
  };
  {
    SLWCalibData compound;
    std::copy_n(u"wall", 4, compound.name);
    std::copy_n(u"wall", 4, compound.PrjInfo.descStr);
    std::copy_n(u"wall", 4, compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.MethDesc.fDefRenderFeature = 0x40;
    compound.compoundID = kNumber;
    ASSERT_NO_FATAL_FAILURE(addNodes(&compound, false));
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound));
  }
  {
    SLWCalibData super;
    std::copy_n(u"hall", 4, super.name);
    std::copy_n(u"hall", 4, super.PrjInfo.descStr);
    std::copy_n(u"hall", 4, super.PrjInfo.uidStr);
    super.PrjInfo.resID = 41;
    super.MethDesc.fExtCalib = kExtCalibSuperCompound;
    super.MethDesc.fDefRenderFeature = 0x40;  // renders with the second blend set
    super.superCompoundID = kNumber;
    SLWWarpGrid::InitRegular(&super.VCDef, 1.6f, 2, 0, 3, 3);
    ASSERT_NO_FATAL_FAILURE(addNodes(&super, true));
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&super));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  constexpr uint32_t kPlane = kW * kH * 3 * sizeof(float);
  struct Case {
    const char* what;
    int32_t kind, display, number, item;
    int result;           // 1, or -2 with status 21
    int32_t planes;       // the head's plane count; 0 is a head alone
    float first, second;  // the values of the planes sent
    bool factors;         // the four colour factors behind the planes
  };
  const Case cases[] = {
      {"display compound, image: plane 1 not filled", 3, 7, kNumber, 1, 1, 1, 1.0f, 0, false},
      {"display compound, map planes: one missing", 3, 7, kNumber, 3, 1, 0, 0, 0, false},
      {"display compound, blend: always the first set", 3, 7, kNumber, 4, 1, 1, 1.0f, 0, true},
      {"super compound, image", 4, 7, kNumber, 1, 1, 2, 1.0f, 2.0f, false},
      {"super compound, map planes", 4, 7, kNumber, 3, 1, 2, 1.0f, 2.0f, false},
      {"super compound, blend: the second set", 4, 7, kNumber, 4, 1, 1, 3.0f, 0, true},
      {"super compound, node without planes", 4, 8, kNumber, 4, 1, 0, 0, 0, false},
      {"super compound, no node of that display", 4, 9, kNumber, 1, -2, 0, 0, 0, false},
      {"no such super compound", 4, 7, kNumber + 1, 4, -2, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> selector(12, 0);
    selector[0] = c.kind;
    selector[1] = c.display;
    selector[2] = c.kind == 3 ? c.number : -1;
    selector[3] = c.kind == 4 ? c.number : -1;
    selector[4] = c.item;
    SLWArray<uint8_t> reply;
    int err = 0;
    EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err),
              c.result);
    if (c.result != 1) {
      EXPECT_EQ(err, 21);
      continue;
    }
    const uint32_t bytes = kPlane * static_cast<uint32_t>(c.planes) + (c.factors ? 16 : 0);
    ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc) + bytes));
    SLWImageDesc head;
    std::memcpy(static_cast<void*>(&head), reply.data + kNciHeaderSize, sizeof head);
    EXPECT_EQ(head.tDesired, c.planes);
    if (c.planes == 0) continue;
    EXPECT_EQ(static_cast<uint32_t>(head.BytPerBm), kPlane);
    const uint8_t* data = reply.data + kNciHeaderSize + sizeof(SLWImageDesc);
    for (int32_t p = 0; p < c.planes; ++p) {
      float first = 0, last = 0;
      std::memcpy(&first, data + p * kPlane, 4);
      std::memcpy(&last, data + (p + 1) * kPlane - 4, 4);
      EXPECT_FLOAT_EQ(first, p == 0 ? c.first : c.second);
      EXPECT_FLOAT_EQ(last, p == 0 ? c.first : c.second);
    }
    if (c.factors) {
      EXPECT_EQ(std::memcmp(data + c.planes * kPlane, measured, sizeof measured), 0);
    }
  }
  EndLink(&link);
}

// A display compound's manual displays: a count and, for each of its displays adjusted by hand,
// its transferable form with its warp grid and grid image; displays measured by the camera and
// displays of another compound are not among them.
TEST_F(CoreWithNci, ADisplayCompoundGivesItsManualDisplaysInTheirTransferableForm) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kCompound = 6;
  auto display = [&](const char16_t* name, int32_t id, int32_t geometry, int32_t compound) {
    SLWCalibData record;
    std::u16string text(name);
    std::copy(text.begin(), text.end(), record.name);
    std::copy(text.begin(), text.end(), record.PrjInfo.descStr);
    std::copy(text.begin(), text.end(), record.PrjInfo.uidStr);
    record.PrjInfo.resID = id;
    record.MethDesc.tCorrGeom = geometry;
    record.MethDesc.tCorrColor = 3;
    record.compoundID = compound;
    record.colorAdjustment.primGreen = 0.5f;
    SLWWarpGrid::InitRegular(&record.VCDef, 1.6f, 2, 0, 4, 3);
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "grid", 4, 3, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&record.CamBmp, &desc, 1), 1);
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  };
  ASSERT_NO_FATAL_FAILURE(display(u"left", 7, 5, kCompound));
  ASSERT_NO_FATAL_FAILURE(display(u"right", 8, 1, kCompound));      // measured by the camera
  ASSERT_NO_FATAL_FAILURE(display(u"other", 9, 5, kCompound + 1));  // of another compound
  for (int32_t number : {kCompound, kCompound + 1}) {
    SLWCalibData compound;
    std::u16string name = u"wall" + std::u16string(1, char16_t(u'0' + number));
    std::copy(name.begin(), name.end(), compound.name);
    std::copy(name.begin(), name.end(), compound.PrjInfo.descStr);
    std::copy(name.begin(), name.end(), compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40 + number;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.compoundID = number;
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  std::vector<int32_t> selector(12, 0);
  selector[0] = 3;
  selector[1] = -1;
  selector[2] = kCompound;
  selector[3] = -1;
  selector[4] = 15;
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err), 1)
      << err;
  const uint8_t* cursor = reply.data + kNciHeaderSize;
  const uint8_t* end = reply.data + reply.count;
  uint32_t count = 0;
  ASSERT_GE(end - cursor, 4);
  std::memcpy(&count, cursor, 4);
  cursor += 4;
  ASSERT_EQ(count, 1u) << "the compound's one display adjusted by hand";
  SLWTransferCalib taken;
  ASSERT_EQ(SLWTransferCalib::ReadFromMemory(&cursor, &taken, end), 1);
  EXPECT_EQ(cursor, end) << "nothing behind the display";
  EXPECT_EQ(taken.compound.PrjInfo.resID, 7);
  EXPECT_EQ(taken.compound.MethDesc.tCorrGeom, 5);
  EXPECT_FLOAT_EQ(taken.colorFactors.primGreen, 0.5f);
  EXPECT_EQ(taken.grid.points.count, 12) << "its warp grid";
  EXPECT_EQ(taken.image1.desc.Width, 4) << "its grid image";
  EXPECT_EQ(taken.image2.desc.Width, 0);

  selector[2] = kCompound + 5;
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err), -2);
  EXPECT_EQ(err, 21) << "no such compound";
  EndLink(&link);
}

// A single display's image items: its projector map travels as one plane behind its head; a
// plane the record does not hold is a head without bytes; other items are not sent.
TEST_F(CoreWithNci, ASingleDisplaysMapTravelsAsOnePlaneBehindItsHead) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 24, kH = 10;
  constexpr int32_t kFloatPointMap = 6;  // three floats a pixel
  {
    SLWCalibData record;
    std::copy_n(u"left", 4, record.name);
    std::copy_n(u"left", 4, record.PrjInfo.descStr);
    std::copy_n(u"left", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = 7;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 0;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "map", kW, kH, kFloatPointMap, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    SLWImageBuffer* plane = SLWImage::GetPlane(&record.PrjBmp, 0);
    auto* values = reinterpret_cast<float*>(plane->data);
    for (int32_t i = 0; i < kW * kH * 3; ++i) values[i] = 0.25f + i * 1e-3f;
    plane->state = 1;
    ASSERT_EQ(SLWImage::Create(&record.CamBmp, &desc, 1), 1);
    SLWWarpGrid::InitRegular(&record.VCDef, 2.4f, 2, 0, 3, 3);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  const uint32_t planeBytes = kW * kH * 3 * sizeof(float);
  struct Case {
    int32_t display, item;
    int result, error;
    uint32_t bytes;  // behind the 128-byte head
  };
  const Case cases[] = {
      {7, 2, 1, 0, planeBytes},  // the projector map
      {7, 6, 1, 0, 0},           // no 3D positions: a head alone
      {7, 8, 1, 0, 0},           // no mask
      {7, 0, 1, 0, 0},           // no coverage of the camera (blend data): a head alone
      {7, 7, -2, 79, 0},         // not an image item of a display
      {8, 2, -2, 21, 0},         // no such display
  };
  for (const Case& c : cases) {
    std::vector<int32_t> selector(12, 0);
    selector[1] = c.display;
    selector[2] = selector[3] = -1;
    selector[4] = c.item;
    SLWArray<uint8_t> reply;
    int err = 0;
    EXPECT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err),
              c.result)
        << "item " << c.item;
    EXPECT_EQ(err, c.result == 1 ? 0 : c.error) << "item " << c.item;
    if (c.result != 1) continue;
    ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc) + c.bytes))
        << "item " << c.item;
    SLWImageDesc head;
    std::memcpy(static_cast<void*>(&head), reply.data + kNciHeaderSize, sizeof head);
    EXPECT_EQ(static_cast<uint32_t>(std::max(head.BytPerBm, 0)) * (c.bytes > 0 ? 1 : 0), c.bytes);
    if (c.bytes == 0) continue;
    EXPECT_EQ(head.Width, kW);
    EXPECT_EQ(head.Height, kH);
    EXPECT_EQ(head.tImage, kFloatPointMap);
    const auto* values =
        reinterpret_cast<const float*>(reply.data + kNciHeaderSize + sizeof(SLWImageDesc));
    EXPECT_FLOAT_EQ(values[0], 0.25f);
    EXPECT_FLOAT_EQ(values[kW * kH * 3 - 1], 0.25f + (kW * kH * 3 - 1) * 1e-3f);
  }
  EndLink(&link);
}

// This core's presenters (agents of type 12) as a controller's description requests reach them:
// on message 33 each stores its description (its start parameters, named by its agent number and
// its delay word), on 85 it takes the one posted to it, on 24 it counts.
struct DescribedPresenter {
  LWRunTimeEnvironement::testing_support::TestAgent* agent = nullptr;
  std::atomic<int32_t> delay{0};
  std::atomic<int32_t> taken{-1};
  std::atomic<int> messaged{0};

  int Handle(int32_t code) {
    using LWRunTimeEnvironement::CLWDataSet;
    CLWDataSet* descriptions = nullptr;
    if (code == 24) ++messaged;
    if ((code != 33 && code != 85) ||
        GlobalCoreRuntime->dataSetRegistry.FindByName(
            LWRunTimeEnvironement::kDataSetNameInternProcDesc, &descriptions, 5000, nullptr) != 1) {
      return 1;
    }
    LWRunTimeEnvironement::SLWDataSetHold hold(descriptions, true, agent, 5000);
    SLWResourceParam description;
    if (code == 33) {
      description.fixed.bUsed = 1;
      description.fixed.uidPipe = agent->entityId;
      description.fixed.tmDelay = delay.load();
      return descriptions->WriteLocked(agent, LWRunTimeEnvironement::kChannelRegisteredProcDesc,
                                       &description);
    }
    if (descriptions->ReadLocked(agent, LWRunTimeEnvironement::kChannelPostedProcDesc,
                                 &description) == 1) {
      taken = description.fixed.tmDelay;
    }
    return 1;
  }
};

// The descriptions' memory form of pipes {agent number, delay}.
std::vector<uint8_t> DescriptionList(std::initializer_list<std::pair<int32_t, int32_t>> pipes) {
  SLWPresentStartList list;
  for (const auto& [agent, delay] : pipes) {
    auto* node = new SLWResourceParam();
    node->fixed.bUsed = 1;
    node->fixed.uidPipe = agent;
    node->fixed.tmDelay = delay;
    list.nodes.PushBack(node);
  }
  std::vector<uint8_t> bytes(GetResourceListSize(&list));
  uint8_t* cursor = bytes.data();
  EXPECT_EQ(WriteResourceList(&list, &cursor, bytes.data() + bytes.size()), 1);
  return bytes;
}

// A code-22 request: sub-kind, count, data size, then the data.
std::vector<uint8_t> DescriptionRequest(int32_t subKind, int32_t count,
                                        const std::vector<uint8_t>& data, int32_t size = -1) {
  std::vector<uint8_t> p(12 + data.size(), 0);
  const int32_t words[3] = {subKind, count, size >= 0 ? size : static_cast<int32_t>(data.size())};
  std::memcpy(p.data(), words, sizeof words);
  std::copy(data.begin(), data.end(), p.begin() + 12);
  return p;
}

TEST_F(CoreWithNci, AControllerReadsAndWritesTheDescriptionsOfThisCoresPresenters) {
  using LWRunTimeEnvironement::testing_support::TestAgent;
  ASSERT_NO_FATAL_FAILURE(StartCore());
  DescribedPresenter presenters[2];
  for (int i = 0; i < 2; ++i) {
    DescribedPresenter& p = presenters[i];
    p.delay = 100 * (i + 1);
    auto agent = std::make_unique<TestAgent>(LWRunTimeEnvironement::kRoleScheduler, 12);
    LWRunTimeEnvironement::CLWAgentCreateParam param;
    const std::string name = "SA_PRESENTER_" + std::to_string(i);
    ASSERT_TRUE(
        LWRunTimeEnvironement::testing_support::PrepareParam(&param, runtime, name.c_str(), 5000));
    ASSERT_EQ(agent->Create(&param), 1);
    p.agent = agent.get();
    agent->handler = [&p](int*, int32_t* result, int32_t code, intptr_t) {
      *result = p.Handle(code);
      return 1;
    };
    int err = 0;
    ASSERT_EQ(runtime->agentRegistry.Add(agent.get(), 0, 5000, &err), 1) << err;
    SLWCompletion activated;
    ASSERT_EQ(activated.Create(nullptr), 1);
    activated.timeout = 5000;
    ASSERT_EQ(LWRunTimeEnvironement::CLWAgent::PostMessage(
                  agent.get(), LWRunTimeEnvironement::AM_ACTIVATE_WAIT,
                  reinterpret_cast<intptr_t>(&activated), nullptr, 5000),
              1);
    agent.release();  // the registry's from here
  }
  const int32_t first = presenters[0].agent->entityId;
  const int32_t second = presenters[1].agent->entityId;
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  auto request = [&](const std::vector<uint8_t>& payload, SLWArray<uint8_t>* reply) {
    int err = -1;
    NciClientRequest(&link, reply, kNciProcessDescriptions, payload.data(),
                     static_cast<uint32_t>(payload.size()), &err);
    return err;
  };

  // A read: every presenter stores its description first.
  SLWArray<uint8_t> reply;
  ASSERT_EQ(request(DescriptionRequest(0, 0, {}), &reply), 0);
  ASSERT_GE(reply.count, 92 + 12);
  int32_t block[3];
  std::memcpy(block, reply.data + 92, sizeof block);
  EXPECT_EQ(block[1], 1) << "data follows";
  ASSERT_EQ(static_cast<uint32_t>(reply.count), 104u + static_cast<uint32_t>(block[2]));
  SLWPresentStartList read;
  const uint8_t* cursor = reply.data + 104;
  ASSERT_EQ(ReadResourceList(&read, &cursor, reply.data + reply.count), 1);
  std::map<int32_t, int32_t> delays;
  for (const SLWResourceParam* n = read.nodes.head; n != nullptr; n = n->next) {
    delays[n->fixed.uidPipe] = n->fixed.tmDelay;
  }
  EXPECT_EQ(delays, (std::map<int32_t, int32_t>{{first, 100}, {second, 200}}));

  // A write: the description of a presenter reaches it; those of agents that are no presenter
  // here are dropped, and a write of only those does nothing (1).
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    int err;
  };
  const Case cases[] = {
      {"the first presenter's and strangers'",
       DescriptionRequest(1, 0, DescriptionList({{first, 700}, {4711, 5}, {-1, 6}})), 0},
      {"strangers' only", DescriptionRequest(1, 0, DescriptionList({{4711, 5}})), 1},
      {"a size beyond the message",
       DescriptionRequest(1, 0, DescriptionList({{first, 9}}), 1 << 20), 13},
      {"a list that does not read", DescriptionRequest(1, 0, {1, 0, 0, 0, 1, 0, 0, 0}), 75},
      {"more ids than the message holds", DescriptionRequest(2, 1000, {}), 13},
  };
  for (const Case& c : cases) EXPECT_EQ(request(c.payload, &reply), c.err) << c.name;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (presenters[0].taken.load() != 700 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(presenters[0].taken.load(), 700) << "told with message 85, it took its description";
  EXPECT_EQ(presenters[1].taken.load(), -1) << "nothing was posted to the second";

  // A message to the presenters named: the receiver waits for each answer.
  std::vector<uint8_t> ids(4);
  std::memcpy(ids.data(), &second, 4);
  EXPECT_EQ(request(DescriptionRequest(2, 1, ids), &reply), 0);
  EXPECT_EQ(presenters[1].messaged.load(), 1);
  EXPECT_EQ(presenters[0].messaged.load(), 0);

  EndLink(&link);
}

TEST_F(CoreWithNci, AHeaderThatClaimsTooMuchClosesTheLinkAndTooLittleIsAHeaderOnly) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  {
    int fd = nettest::RawNciHello(nciPort);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(ControllersBecome(1));
    // A total below the header's size is a request without payload: it is answered and the
    // link goes on.
    const std::vector<uint8_t> small = Header(92, 40, 4, kNciListProcesses);
    ASSERT_EQ(SendAll(&fd, small.data(), small.size(), 5), small.size());
    SLWArray<uint8_t> answer;
    std::vector<uint8_t> buffer(4096);
    int err = -1;
    ASSERT_EQ(ReceiveNciMessage(&answer, 10, &fd, 1, buffer.data(),
                                static_cast<int32_t>(buffer.size()), &err, 10),
              1)
        << err;
    SLWNciHeader header;
    ASSERT_TRUE(ReadNciHeader(answer, &header));
    EXPECT_EQ(header.code, kNciListProcesses);
    EXPECT_EQ(header.requestId, 4u);
    // One announcing more than a message may hold ends the link: the connection closes and the
    // receiver is released.
    const std::vector<uint8_t> huge = Header(92, 0x80000000u, 6, kNciListProcesses);
    ASSERT_EQ(SendAll(&fd, huge.data(), huge.size(), 5), huge.size());
    char byte = 0;
    ASSERT_EQ(WaitSocketReadable(&fd, 10), 1);
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "closed without an answer";
    EXPECT_TRUE(ControllersBecome(0));
    CloseSocketHandle(&fd);
  }
  // A controller that goes without saying goodbye ends its link as a broken one does.
  int fd = nettest::RawNciHello(nciPort);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(ControllersBecome(1));
  CloseSocketHandle(&fd);
  EXPECT_TRUE(ControllersBecome(0));
  // A hello on a link that is open already is answered 79 and the link goes on.
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  uint8_t hello[kNciHelloPayloadSize];
  WriteNciHelloPayload(hello);
  SLWArray<uint8_t> reply;
  int err = 0;
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciHello, hello, sizeof hello, &err), -2);
  EXPECT_EQ(err, 79);
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciListInteractions, nullptr, 0, &err), 1) << err;
  EndLink(&link);
}

TEST_F(CoreWithNci, ANotificationTheControllerDoesNotAnswerFailsAndTheNextOneGoesThrough) {
  GlobalNciParam.tmWaitNetwork = 300;  // the receiver's I/O time-out
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kOurs = 4021;  // the lParam of the test's notifications
  // The controller's NII side: the test's first notification is read and left unanswered, the
  // second answered; any other notice (the core's own) is answered as it comes.
  int listener = -1;
  ASSERT_NO_FATAL_FAILURE(ListenAsNii(4, &listener));
  std::thread nii([listener] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; round < 2 && std::chrono::steady_clock::now() < deadline;) {
      int l = listener;
      if (WaitSocketReadable(&l, 1) != 1) continue;
      int fd = ::accept(listener, nullptr, nullptr);
      NiiNotice notice;
      const bool read = ReadNiiNotice(&fd, &notice);
      const bool ours = read && notice.record[1] == 1030 && notice.record[3] == kOurs;
      if (read && (!ours || round == 1)) AnswerNiiNotice(&fd, notice);
      // The unanswered one is held open until the receiver gives up on it.
      if (ours && round == 0) WaitSocketReadable(&fd, 10);
      if (ours) ++round;
      CloseSocketHandle(&fd);
    }
  });
  SLWOSS_NTH_TCP_NCIC link;
  SLWOSS_NTH_TCP_NCIR* receiver = nullptr;
  ASSERT_NO_FATAL_FAILURE(ConnectToReceiver(&link, &receiver));
  const int32_t record[7] = {0, 1030, 0, kOurs, 0, 0, 0};
  int err = 0;
  EXPECT_EQ(SendBackAsTheCore(receiver, record, &err), -2);
  EXPECT_EQ(err, 104) << "no answer within the receiver's I/O time-out";
  EXPECT_EQ(SendBackAsTheCore(receiver, record, &err), 1) << err;
  nii.join();
  ::close(listener);
  EndLink(&link);
}

// A controller that answers its notices slowly (a delayed link): the member changes and status
// changes that queue meanwhile reach it once each, after what came before them and before what
// came after, rather than one notice for every change.
TEST_F(CoreWithNci, ChangesQueuedBehindASlowNoticeReachTheControllerOnceEach) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  int listener = -1;
  ASSERT_NO_FATAL_FAILURE(ListenAsNii(16, &listener));
  constexpr int32_t kGate = 4001;     // the notice the controller holds until the rest is queued
  constexpr int32_t kLast = 4002;     // the notice that ends the test's notices
  constexpr int32_t kChanged = 4003;  // the interaction whose members change
  const auto end = static_cast<int32_t>(WM_LW_INTERACTION_END);
  const int32_t registry = static_cast<int32_t>(lwos::WM_USER + 46);
  HeldNii nii(listener, kGate, [end](const int32_t* r) { return r[1] == end && r[3] == kLast; });
  SLWOSS_NTH_TCP_NCIC link;
  SLWOSS_NTH_TCP_NCIR* receiver = nullptr;
  ASSERT_NO_FATAL_FAILURE(ConnectToReceiver(&link, &receiver));
  const lwos::HWND window = SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(runtime->agentRegistry.statuses.head, nullptr);
  const int32_t agent = runtime->agentRegistry.statuses.head->summary.agentId;
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_END, 8, kGate));
  ASSERT_TRUE(nii.GateArrived()) << "the first notice reached the controller";
  // While the controller holds it, two members of a dialog (type 8) and an agent's status
  // change again and again.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_DATA, 8 << 16 | 0, kChanged));
    ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_DATA, 8 << 16 | 1, kChanged));
    ASSERT_TRUE(lwos::PostMessage(window, lwos::WM_USER + 46, 100, agent));
  }
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_END, 8, kLast));
  // The window's thread queues each change as it handles its post: the controller answers the
  // held notice only once the last one is queued (a change handled after the queued ones went out
  // is a change of its own, with a notice of its own).
  const auto lastQueued = [&] {
    std::lock_guard<std::mutex> lock(receiver->backQueueMutex);
    return std::any_of(receiver->backQueue.begin(), receiver->backQueue.end(), [&](const auto& n) {
      int32_t r[4] = {};
      if (n->payload.size() >= sizeof r) std::memcpy(r, n->payload.data(), sizeof r);
      return r[1] == end && r[3] == kLast;
    });
  };
  EXPECT_TRUE(lwos::testing_support::WaitUntil(lastQueued, std::chrono::seconds(30)));
  const std::vector<HeldNii::Seen> seen = nii.Join();
  ::close(listener);
  std::vector<std::array<int32_t, 4>> ours;  // message, wParam and lParam of the test's notices
  int32_t statuses = 0;
  for (const HeldNii::Seen& n : seen) {
    const int32_t* r = n.record;
    if (r[1] == registry && r[3] == agent) ++statuses;
    if (r[3] == kGate || r[3] == kChanged || r[3] == kLast) ours.push_back({r[1], r[2], r[3], 0});
  }
  const auto data = static_cast<int32_t>(WM_LW_INTERACTION_DATA);
  const std::vector<std::array<int32_t, 4>> expected = {{end, 8, kGate, 0},
                                                        {data, 8 << 16 | 0, kChanged, 0},
                                                        {data, 8 << 16 | 1, kChanged, 0},
                                                        {end, 8, kLast, 0}};
  EXPECT_EQ(ours, expected) << ours.size() << " notices";
  // The core's own agents may report the same agent once more after the test's changes.
  EXPECT_GE(statuses, 1);
  EXPECT_LE(statuses, 2);
  EndLink(&link);
}

// A process start reported to a controller while that controller has not answered a notice yet
// (a slow link): the report is queued behind the notice instead of being refused as busy, and
// reaches the controller after it, with its request attached; the controller's requester would
// otherwise wait for a start that never comes.
TEST_F(CoreWithNci, AStartReportedWhileANoticeWaitsForASlowControllerReachesItAfterTheNotice) {
  GlobalNciParam.tmWaitNetwork = 60000;  // only the controller's answer ends the held notice
  ASSERT_NO_FATAL_FAILURE(StartCore());
  int listener = -1;
  ASSERT_NO_FATAL_FAILURE(ListenAsNii(16, &listener));
  constexpr int32_t kGate = 4011;   // the notice the controller holds
  constexpr int32_t kAgent = 4012;  // the agent whose start is reported
  const auto end = static_cast<int32_t>(WM_LW_INTERACTION_END);
  const auto started = static_cast<int32_t>(WM_LW_AGENT_STARTED);
  HeldNii nii(listener, kGate,
              [started](const int32_t* r) { return r[1] == started && r[3] == kAgent; });
  SLWOSS_NTH_TCP_NCIC link;
  SLWOSS_NTH_TCP_NCIR* receiver = nullptr;
  ASSERT_NO_FATAL_FAILURE(ConnectToReceiver(&link, &receiver));
  SLWNetworkServices& services = runtime->networkServices;
  const lwos::HWND window = SLWNetworkServices::GetWindow(&services, kInfinite);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_END, 8, kGate));
  ASSERT_TRUE(nii.GateArrived()) << "the notice reached the controller, which holds its answer";
  // The root scheduler's report of a process it started on the controller's request.
  std::atomic<int> reported{-1};
  std::thread reporter([&] {
    LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.code = 5;
    request.origin = 2;
    std::snprintf(request.originName, sizeof request.originName, "127.0.0.1");
    const int32_t agent = kAgent;
    reported = services.ReportRemoteRequest(request, &agent, 1, 0, 1, kInfinite);
  });
  // The report is queued behind the held notice and returns while the controller still holds
  // it: neither the services nor the reporter wait for a slow controller.
  reporter.join();
  EXPECT_EQ(reported.load(), 1) << "the start was queued, not refused";
  EXPECT_FALSE(nii.Ended()) << "the held notice is still out";
  nii.Release();
  const std::vector<HeldNii::Seen> all = nii.Join();
  ::close(listener);
  std::vector<std::array<int32_t, 3>> seen;  // message, lParam and payload size of the test's
  for (const HeldNii::Seen& n : all) {
    const int32_t* r = n.record;
    if ((r[1] == end && r[3] == kGate) || (r[1] == started && r[3] == kAgent)) {
      seen.push_back({r[1], r[3], static_cast<int32_t>(n.payloadSize)});
    }
  }
  const std::vector<std::array<int32_t, 3>> expected = {{end, kGate, 28}, {started, kAgent, 436}};
  EXPECT_EQ(seen, expected) << seen.size() << " notices";
  EndLink(&link);
}

// A controller that holds a notice's answer holds up nobody else: the other controller hears the
// same notice at once, and the network services (the status pages' and the exports' lock) answer
// meanwhile.
TEST_F(CoreWithNci, AControllerThatHoldsANoticeDelaysNeitherTheOtherControllerNorTheServices) {
  GlobalNciParam.tmWaitNetwork = 60000;  // only the controller's answer ends the held notice
  ASSERT_NO_FATAL_FAILURE(StartCore());
  int listener = -1;
  ASSERT_NO_FATAL_FAILURE(ListenAsNii(16, &listener));
  constexpr int32_t kGate = 4041;  // the notice the first controller holds
  const auto end = static_cast<int32_t>(WM_LW_INTERACTION_END);
  HeldNii held(listener, kGate, [end](const int32_t* r) { return r[1] == end && r[3] == kGate; });
  SLWOSS_NTH_TCP_NCIC slowLink;
  SLWOSS_NTH_TCP_NCIR* receiver = nullptr;
  ASSERT_NO_FATAL_FAILURE(ConnectToReceiver(&slowLink, &receiver));
  // The second controller, listed after the first, listens on 127.0.0.2.
  NiiListener other(niiPort, end, 0x7F000002u);
  SLWOSS_NTH_TCP_NCIC otherLink;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&otherLink, &status, "127.0.0.2"));
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(ControllersBecome(2));
  const lwos::HWND window = SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_END, 8, kGate));
  ASSERT_TRUE(held.GateArrived()) << "the first controller holds the notice";
  other.thread.join();
  EXPECT_TRUE(other.seen.load()) << "the second controller heard it while the first held it";
  SLWNetworkServices& services = runtime->networkServices;
  int err = 0;
  int32_t port = 0;
  EXPECT_EQ(services.GetServerPort(ELWServerKind::kNci, &port, &err, 2000), 1) << err;
  EXPECT_EQ(port, nciPort);
  ASSERT_EQ(services.lock.Lock(true, 2000), 1) << "the services' lock is free";
  services.lock.Unlock();
  EXPECT_FALSE(held.Ended());
  held.Release();
  held.Join();
  ::close(listener);
  SLWArray<uint8_t> reply;
  NciClientRequest(&otherLink, &reply, kNciEndOfLink, nullptr, 0, &err);
  EXPECT_TRUE(ControllersBecome(1));
  otherLink.Stop(5000, &err);
  EndLink(&slowLink);
}

// A receiver stopped while a notification waits for the controller's answer: the waiting
// caller returns with a failure (104 or 113), not as if the controller had answered, and the back
// channel's connection is closed.
TEST_F(CoreWithNci, AReceiverStoppedWhileANotificationWaitsFailsItAndClosesTheBackChannel) {
  GlobalNciParam.tmWaitNetwork = 60000;  // only the stop ends the wait
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kOurs = 4031;  // the lParam of the test's notification
  int listener = -1;
  ASSERT_NO_FATAL_FAILURE(ListenAsNii(4, &listener));
  // The controller's NII side answers any other notice (the core's own), reads the test's and
  // never answers it; it tells when that one has arrived and whether its connection was closed from
  // the other end.
  std::atomic<bool> arrived{false};
  std::atomic<bool> closed{false};
  std::thread nii([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
      int l = listener;
      if (WaitSocketReadable(&l, 1) != 1) continue;
      int fd = ::accept(listener, nullptr, nullptr);
      NiiNotice notice;
      if (ReadNiiNotice(&fd, &notice)) {
        if (notice.record[1] == 1030 && notice.record[3] == kOurs) {
          arrived = true;
          char byte = 0;
          closed = WaitSocketReadable(&fd, 30) == 1 && ::recv(fd, &byte, 1, 0) == 0;
        } else {
          AnswerNiiNotice(&fd, notice);
        }
      }
      CloseSocketHandle(&fd);
    }
  });
  SLWOSS_NTH_TCP_NCIC link;
  SLWOSS_NTH_TCP_NCIR* receiver = nullptr;
  ASSERT_NO_FATAL_FAILURE(ConnectToReceiver(&link, &receiver));
  std::atomic<int> sent{0};
  std::atomic<int> sendErr{0};
  std::thread caller([&] {
    const int32_t record[7] = {0, 1030, 0, kOurs, 0, 0, 0};
    int err = 0;
    sent = SendBackAsTheCore(receiver, record, &err);
    sendErr = err;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!arrived.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(arrived.load()) << "the notification reached the controller's side";
  int err = 0;
  EXPECT_EQ(receiver->Stop(15000, &err), 1) << err;
  caller.join();
  nii.join();
  ::close(listener);
  EXPECT_EQ(sent.load(), -2) << "not taken for an answer";
  EXPECT_TRUE(sendErr.load() == 104 || sendErr.load() == 113) << sendErr.load();
  EXPECT_TRUE(closed.load()) << "the back channel's connection is closed";
  link.Stop(5000, &err);
}

TEST_F(CoreWithNci, ATakenPortDisablesTheNciServerAndTheStartGoesOn) {
  // Bound beside the fixture's reservation; listening, it keeps the core's server off the port.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a = nettest::Loopback(nciPort);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  EXPECT_EQ(LWInit(&data), 0);
  int err = 0;
  EXPECT_EQ(runtime->networkServices.IsNciAvailable(&err, kInfinite), 0);
  EXPECT_EQ(err, 79);
  EXPECT_EQ(GlobalRuntimeOptions.bUseNci, 0);
  ::close(taken);
  LWTerminate(kInfinite);
  // Without a core id no server starts, the port free or not.
  GlobalNciParam.uidCore = -1;
  EXPECT_EQ(LWInit(&data), 0);
  EXPECT_EQ(runtime->networkServices.IsNciAvailable(&err, kInfinite), 0);
}

// A controller's map of a single display replaces the plane the map item is read from: a map of
// the plane's layout is copied in and read back as sent; what does not describe its bytes, or
// names no display, no map of this core's records or a compound, is refused.
TEST_F(CoreWithNci, AControllersMapOfADisplayReplacesItsMapPlane) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 12, kH = 6;
  constexpr int32_t kFloatPointMap = 6;  // three floats a pixel
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", kW, kH, kFloatPointMap, 1, 0, 0, 0), 1);
  {
    SLWCalibData record;
    std::copy_n(u"left", 4, record.name);
    std::copy_n(u"left", 4, record.PrjInfo.descStr);
    std::copy_n(u"left", 4, record.PrjInfo.uidStr);
    record.PrjInfo.resID = 7;
    record.MethDesc.tCorrGeom = 1;
    record.MethDesc.tCorrColor = 0;
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    ASSERT_EQ(SLWImage::Create(&record.CamBmp, &desc, 1), 1);
    SLWWarpGrid::InitRegular(&record.VCDef, 2.0f, 2, 0, 3, 3);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  const uint32_t planeBytes = kW * kH * 3 * sizeof(float);
  std::vector<float> values(kW * kH * 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 0.5f + static_cast<float>(i) * 1e-3f;
  // Code 17 with {kind, display, -1, -1, item}, the head and bytes of the plane's bytes given.
  auto write = [&](int32_t kind, int32_t display, int32_t item, const SLWImageDesc& head,
                   uint32_t bytes) {
    std::vector<uint8_t> payload(48 + sizeof head + bytes, 0);
    const int32_t words[5] = {kind, display, -1, -1, item};
    std::memcpy(payload.data(), words, sizeof words);
    std::memcpy(payload.data() + 48, static_cast<const void*>(&head), sizeof head);
    std::memcpy(payload.data() + 48 + sizeof head, values.data(),
                std::min<size_t>(bytes, values.size() * sizeof(float)));
    return ChangeStatus(&link, payload);
  };
  struct Case {
    const char* what;
    int32_t kind, display, item;
    uint32_t bytes;
    int status;
  };
  const Case cases[] = {
      {"fewer bytes than the head describes", 0, 7, 2, planeBytes - 4, 74},
      {"no such display", 0, 8, 2, planeBytes, 21},
      {"no 3D positions in this record", 0, 7, 6, planeBytes, 79},
      {"a display compound's item", 3, 7, 2, planeBytes, 79},
      {"the display's map", 0, 7, 2, planeBytes, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.kind, c.display, c.item, desc, c.bytes), c.status) << c.what;
  }
  // The map reads back as it was written.
  std::vector<int32_t> selector(12, 0);
  selector[1] = 7;
  selector[2] = selector[3] = -1;
  selector[4] = 2;
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err), 1)
      << err;
  ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc) + planeBytes));
  EXPECT_EQ(
      std::memcmp(reply.data + kNciHeaderSize + sizeof(SLWImageDesc), values.data(), planeBytes),
      0);
  EndLink(&link);
}

// An unwaited save is answered only after the pause that lets the root scheduler take it up.
TEST_F(CoreWithNci, AnUnwaitedSaveIsAnsweredAfterItsPause) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  const std::vector<uint8_t> p = FileRequest("unwaited", 0, 143);
  SLWArray<uint8_t> reply;
  int err = -1;
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(NciClientRequest(&link, &reply, kNciLoadCalibSet, p.data(),
                             static_cast<uint32_t>(p.size()), &err),
            1)
      << err;
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(200));
  EndLink(&link);
}

// A core whose outputs are the virtual rig's projectors, for a controller that lays out a
// network calibration's displays on it.
class CoreWithNciOnTheRig : public CoreWithNci {
 protected:
  void SetUp() override {
    lwos::rig::ActivateRig(lwos::rig::test::MakeRig(lwos::rig::DefaultRig()));
    CoreWithNci::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartCore());
    int status = -1;
    ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
    ASSERT_EQ(status, 0);
    // The core's name, as its answers carry it.
    SLWArray<uint8_t> reply;
    int err = 0;
    ASSERT_EQ(NciClientRequest(&link, &reply, kNciListCompounds, nullptr, 0, &err), 1) << err;
    SLWNciHeader header;
    ReadNciHeader(reply, &header);
    coreName = header.sender;
    // The outputs, once the core has listed the rig's projectors.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (outputs.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      outputs.clear();
      ASSERT_EQ(NciClientRequest(&link, &reply, kNciListOutputDevices, nullptr, 0, &err), 1);
      uint32_t count = 0;
      std::memcpy(&count, reply.data + kNciHeaderSize, 4);
      for (uint32_t i = 0; i < count; ++i) {
        SLWDeviceInfo d;
        std::memcpy(static_cast<void*>(&d),
                    reply.data + kNciHeaderSize + 4 + i * sizeof(SLWDeviceInfo), sizeof d);
        outputs.push_back(d);
      }
      if (outputs.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(outputs.size(), 2u) << "the rig's two projectors";
  }
  void TearDown() override {
    EndLink(&link);
    CoreWithNci::TearDown();
    lwos::rig::DeactivateRig();
  }
  // Code 17 with the selector {kind 3, ..., sub-kind} and the data behind it: the status, and
  // the selector echoed into *echo.
  int Change(int32_t subKind, const std::vector<uint8_t>& data, std::vector<int32_t>* echo) {
    std::vector<uint8_t> payload(48, 0);
    const int32_t words[5] = {3, -1, -1, -1, subKind};
    std::memcpy(payload.data(), words, sizeof words);
    payload.insert(payload.end(), data.begin(), data.end());
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, kNciChangeCompounds, payload.data(),
                     static_cast<uint32_t>(payload.size()), &err);
    if (echo != nullptr && err == 0 && reply.count >= static_cast<int32_t>(kNciHeaderSize + 48)) {
      echo->assign(12, 0);
      std::memcpy(echo->data(), reply.data + kNciHeaderSize, 48);
    }
    return err;
  }
  // The stored compounds, as code 15 lists them. The root scheduler takes up a new compound
  // holding the store while it waits for the data-set registry, which the receiver's look-up of
  // the store holds while it waits for the store: the look-up gives up after its time-out (18)
  // and is asked again.
  std::vector<std::unique_ptr<SLWCalibCompound>> Compounds() {
    SLWArray<uint8_t> reply;
    int err = 0;
    std::vector<std::unique_ptr<SLWCalibCompound>> list;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (NciClientRequest(&link, &reply, kNciListCompounds, nullptr, 0, &err) != 1) {
      if (err != kErrDataSetBusy || std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no list: " << err;
        return list;
      }
    }
    uint32_t count = 0;
    std::memcpy(&count, reply.data + kNciHeaderSize, 4);
    for (uint32_t i = 0; i < count; ++i) {
      auto c = std::make_unique<SLWCalibCompound>();
      std::memcpy(static_cast<void*>(c.get()),
                  reply.data + kNciHeaderSize + 4 + uint64_t{i} * sizeof(SLWCalibCompound),
                  sizeof(SLWCalibCompound));
      list.push_back(std::move(c));
    }
    return list;
  }
  const SLWCalibCompound* Find(const std::vector<std::unique_ptr<SLWCalibCompound>>& list,
                               bool compound, int32_t key) {
    for (const auto& c : list) {
      const bool isCompound = (c->MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0;
      if (isCompound == compound && (compound ? c->compoundID : c->PrjInfo.resID) == key) {
        return c.get();
      }
    }
    return nullptr;
  }
  // The point count and ratio of the grid of the output's stored single-display record.
  std::pair<int32_t, float> StoredGrid(int32_t resID) {
    LWRunTimeEnvironement::CLWDataSet* store = nullptr;
    EXPECT_EQ(runtime->dataSetRegistry.FindByName(
                  LWRunTimeEnvironement::kDataSetNameAbstractResources, &store, kInfinite, nullptr),
              1);
    std::pair<int32_t, float> grid{-1, 0.0f};
    LWRunTimeEnvironement::SLWDataSetHold hold;
    if (store == nullptr || hold.Lock(store, false, &owner.agent, kInfinite) != 1) return grid;
    for (int32_t i = 0;; ++i) {
      LWRunTimeEnvironement::SLWCalibEntryAccess access;
      access.index = i;
      if (store->ReadLocked(&owner.agent, LWRunTimeEnvironement::kChannelCalibEntryAddress,
                            &access) != 1 ||
          access.pRecord == nullptr) {
        break;
      }
      const SLWCalibData* r = access.pRecord;
      if ((r->MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0 && r->PrjInfo.resID == resID) {
        grid = {r->VCDef.points.count, r->VCDef.viewRatio};
      }
    }
    return grid;
  }

  SLWOSS_NTH_TCP_NCIC link;
  std::string coreName;
  std::vector<SLWDeviceInfo> outputs;
};

// The controller's layout in the memory form of the manual mapping-point set: fill mode, content
// ratio and canvas size in its header, then the entries (count, 1548 bytes each).
std::vector<uint8_t> Layout(int32_t fill, float ratio, int32_t width, int32_t height,
                            const std::vector<SLWManualMPEntry>& entries, int32_t count = -1) {
  SLWManualMPPreset preset;
  preset.iWords[0] = fill;
  preset.contentRatio = ratio;
  preset.iWords2[0] = width;
  preset.iWords2[1] = height;
  std::vector<uint8_t> data(1608 + entries.size() * sizeof(SLWManualMPEntry));
  std::memcpy(data.data(), static_cast<const void*>(&preset), 1604);
  const int32_t n = count >= 0 ? count : static_cast<int32_t>(entries.size());
  std::memcpy(data.data() + 1604, &n, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(data.data() + 1608 + i * sizeof(SLWManualMPEntry),
                static_cast<const void*>(&entries[i]), sizeof(SLWManualMPEntry));
  }
  return data;
}

SLWManualMPEntry LayoutEntry(const SLWDeviceInfo& display, const std::string& core, float x,
                             float w) {
  SLWManualMPEntry e;
  e.device = display;
  e.area[0] = x;
  e.area[1] = 0.0f;
  e.area[2] = w;
  e.area[3] = 1.0f;
  std::snprintf(e.szName, sizeof e.szName, "%s", core.c_str());
  return e;
}

// Sub-kind 13: the entries that name this core and one of its outputs at that output's size
// become its display compound under a new number, one record per display with its part of the
// content; the rest of the layout is another core's.
TEST_F(CoreWithNciOnTheRig, AControllersLayoutBecomesThisCoresDisplayCompound) {
  const SLWDeviceInfo& left = outputs[0];
  const SLWDeviceInfo& right = outputs[1];
  SLWDeviceInfo resized = right;
  resized.rDimW += 8;
  const std::vector<SLWManualMPEntry> entries = {
      LayoutEntry(left, coreName, 0.0f, 0.5f), LayoutEntry(right, coreName, 0.5f, 0.5f),
      LayoutEntry(right, "another-core", 0.0f, 1.0f),  // another core's display
      LayoutEntry(resized, coreName, 0.0f, 1.0f),      // not this output's size
  };
  std::vector<int32_t> echo;
  ASSERT_EQ(Change(13, Layout(1, 32.0f / 9.0f, 3840, 1080, entries), &echo), 0);
  ASSERT_EQ(echo.size(), 12u);
  EXPECT_EQ(echo[0], 3) << "the selector names the new display compound";
  EXPECT_EQ(echo[4], 13);
  const int32_t number = echo[2];
  EXPECT_GE(number, 0);
  const auto list = Compounds();
  const SLWCalibCompound* compound = Find(list, true, number);
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(compound->MethDesc.tCorrGeom, 5) << "a layout without a method: the manual one";
  EXPECT_EQ(compound->MethDesc.fDefRenderFeature, 83u & ~0x10u) << "filled: no content border";
  EXPECT_EQ(compound->CamBmp.Width, 3840) << "the content image of the canvas size";
  EXPECT_EQ(compound->CamBmp.Height, 1080);
  ASSERT_NE(compound->ScatterCalibInfo[0].bSuitable, 0);
  ASSERT_NE(compound->ScatterCalibInfo[1].bSuitable, 0);
  EXPECT_EQ(compound->ScatterCalibInfo[2].bSuitable, 0) << "two displays of this core";
  EXPECT_EQ(compound->ScatterCalibInfo[0].srcPrjInfo.resID, left.resID);
  EXPECT_EQ(compound->ScatterCalibInfo[1].srcPrjInfo.resID, right.resID);
  for (const SLWDeviceInfo* d : {&left, &right}) {
    const SLWCalibCompound* single = Find(list, false, d->resID);
    ASSERT_NE(single, nullptr) << d->resID;
    EXPECT_EQ(single->PrjBmp.Width, d->rDimW) << "a map of the display's size";
    EXPECT_EQ(single->PrjBmp.Height, d->rDimH);
    EXPECT_EQ(single->PartCntInfo.bAvailable, 1) << "fill mode: the entry's part";
    EXPECT_FLOAT_EQ(single->PartCntInfo.vRelPartCntPos0, d == &left ? 0.0f : 0.5f);
    EXPECT_FLOAT_EQ(single->PartCntInfo.vRelPartCntPos2, d == &left ? 0.5f : 1.0f);
  }
  // What is refused.
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int status;
  };
  const Case cases[] = {
      {"more entries than the data holds", Layout(1, 1.0f, 1920, 1080, entries, 5), 13},
      {"no canvas", Layout(1, 1.0f, 0, 1080, entries), 13},
      {"no display of this core", Layout(1, 1.0f, 1920, 1080, {entries[2], entries[3]}), 74},
      {"no layout at all", std::vector<uint8_t>(100, 0), 13},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Change(13, c.data, nullptr), c.status) << c.what;
  }
  EXPECT_EQ(Compounds().size(), list.size()) << "nothing stored by a refused layout";
}

// Sub-kind 14: the controller's display compound record gives this core's compound over the
// outputs its entries name; an output keeps the grid of its stored record, one without a record
// gets the regular grid of a 1920 x 1080 display.
TEST_F(CoreWithNciOnTheRig, AControllersCompoundBecomesThisCoresDisplayCompound) {
  const SLWDeviceInfo& kept = outputs[0];
  const SLWDeviceInfo& fresh = outputs[1];
  {
    SLWCalibData record;
    record.PrjInfo = kept;
    std::copy(std::begin(kept.descStr), std::end(kept.descStr), record.name);
    record.MethDesc.tCorrGeom = 5;
    record.MethDesc.tCorrColor = 3;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "map", 64, 32, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    ASSERT_EQ(SLWWarpGrid::InitRegular(&record.VCDef, 1.25f, kGridTopoRegular, 1, 4, 3), 1);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  auto compound = std::make_unique<SLWCalibCompound>();
  compound->MethDesc.fExtCalib = kExtCalibDisplayCompound;
  compound->MethDesc.tCorrGeom = 5;
  compound->CamBmp.Width = 1920;
  compound->CamBmp.Height = 540;
  const int32_t ids[3] = {kept.resID, 4711, fresh.resID};  // 4711: no output of this core
  for (int i = 0; i < 3; ++i) {
    SLWScatterCalibInfo& e = compound->ScatterCalibInfo[i];
    e.Reset();
    e.bSuitable = 1;
    e.tScatterCorr = 1;
    e.srcPrjInfo.resID = ids[i];
  }
  auto bytes = [](const SLWCalibCompound& c) {
    std::vector<uint8_t> data(sizeof c);
    std::memcpy(data.data(), static_cast<const void*>(&c), sizeof c);
    return data;
  };
  std::vector<int32_t> echo;
  ASSERT_EQ(Change(14, bytes(*compound), &echo), 0);
  ASSERT_EQ(echo.size(), 12u);
  EXPECT_EQ(echo[0], 3);
  const auto list = Compounds();
  const SLWCalibCompound* made = Find(list, true, echo[2]);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->CamBmp.Width, 1920);
  EXPECT_EQ(made->CamBmp.Height, 540);
  EXPECT_EQ(made->ScatterCalibInfo[0].srcPrjInfo.resID, kept.resID);
  EXPECT_EQ(made->ScatterCalibInfo[1].srcPrjInfo.resID, fresh.resID);
  EXPECT_EQ(made->ScatterCalibInfo[2].bSuitable, 0) << "the unknown display is left out";
  const std::pair<int32_t, float> keptGrid = StoredGrid(kept.resID);
  EXPECT_EQ(keptGrid.first, 12) << "the stored record's 4 x 3 grid";
  EXPECT_FLOAT_EQ(keptGrid.second, 1.25f);
  const std::pair<int32_t, float> freshGrid = StoredGrid(fresh.resID);
  EXPECT_GT(freshGrid.first, 0);
  EXPECT_NEAR(freshGrid.second, 1920.0f / 1080.0f, 1e-5f);
  const SLWCalibCompound* single = Find(list, false, fresh.resID);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->PrjBmp.Width, fresh.rDimW) << "the output's resolution";

  auto notCompound = std::make_unique<SLWCalibCompound>(*compound);
  notCompound->MethDesc.fExtCalib = 0;
  auto noContent = std::make_unique<SLWCalibCompound>(*compound);
  noContent->CamBmp.Height = 0;
  auto foreign = std::make_unique<SLWCalibCompound>(*compound);
  for (SLWScatterCalibInfo& e : foreign->ScatterCalibInfo) e.srcPrjInfo.resID = 4711;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int status;
  };
  const Case cases[] = {
      {"no display compound", bytes(*notCompound), 13},
      {"no content size", bytes(*noContent), 13},
      {"no output of this core", bytes(*foreign), 74},
      {"a short record", std::vector<uint8_t>(1000, 0), 13},
  };
  for (const Case& c : cases) EXPECT_EQ(Change(14, c.data, nullptr), c.status) << c.what;
}

// A calibration against an external model, as a controller runs it here: its output-device list
// brings a display of this core its pose and lens (named with this core's name), its compound
// becomes this core's display compound, and the display's model pose item (19) then gives the
// display pose record with that pose and lens.
TEST_F(CoreWithNciOnTheRig, AModelPoseTheControllersDeviceListBroughtComesBackAsThePoseRecord) {
  const SLWDeviceInfo& display = outputs[1];
  std::string name;
  ASSERT_TRUE(DisplayParameterName(display, &name));
  SLWPoseRecord pose;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, display.rDimW, display.rDimH), 1);
  pose.vEyePoint[1] = -250.0;
  const SLWIntrinsicParameter lens{
      display.rDimW, display.rDimH, {2100.0f, 2090.0f}, {960.0f, 530.0f}, {}, {}};
  {
    SLWOutputDeviceParamList list;
    int err = 0;
    ASSERT_EQ(list.StorePoseRecord(name.c_str(), coreName.c_str(), pose, &err), 1) << err;
    ASSERT_EQ(list.StoreIntrinsics(name.c_str(), coreName.c_str(), lens), 1);
    std::vector<uint8_t> bytes(list.GetSerializedSize(0));
    uint8_t* cursor = bytes.data();
    ASSERT_EQ(list.Serialize(&cursor, bytes.data() + bytes.size(), 0), 1);
    const std::vector<uint8_t> replace =
        DeviceFileRequest(3, "", std::string(bytes.begin(), bytes.end()));
    SLWArray<uint8_t> reply;
    ASSERT_EQ(NciClientRequest(&link, &reply, kNciDeviceFiles, replace.data(),
                               static_cast<uint32_t>(replace.size()), &err),
              1)
        << err;
  }
  auto compound = std::make_unique<SLWCalibCompound>();
  compound->MethDesc.fExtCalib = kExtCalibDisplayCompound;
  compound->MethDesc.tCorrGeom = 7;
  compound->CamBmp.Width = 800;
  compound->CamBmp.Height = 600;
  SLWScatterCalibInfo& entry = compound->ScatterCalibInfo[0];
  entry.Reset();
  entry.bSuitable = 1;
  entry.tScatterCorr = 1;
  entry.srcPrjInfo.resID = display.resID;
  std::vector<uint8_t> data(sizeof *compound);
  std::memcpy(data.data(), static_cast<const void*>(compound.get()), data.size());
  ASSERT_EQ(Change(14, data, nullptr), 0);
  std::vector<int32_t> selector(12, 0);
  selector[1] = display.resID;
  selector[2] = selector[3] = -1;
  selector[4] = 19;  // the model pose item
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(NciClientRequest(&link, &reply, kNciReadCalibItem, selector.data(), 48, &err), 1)
      << err;
  ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + kDisplayPoseSize));
  const uint8_t* record = reply.data + kNciHeaderSize;
  EXPECT_EQ(IsValidDisplayPose(record, kDisplayPoseSize), 1);
  EXPECT_EQ(NciWordAt(record + 1420), display.resID);
  EXPECT_EQ(std::memcmp(record + 1544, &pose, sizeof pose), 0) << "the pose the list brought";
  EXPECT_EQ(std::memcmp(record + kPoseFileIntrinsicsAt, &lens, sizeof lens), 0) << "its lens";
}

// A network calibration's result reaches each core as its super compound: the core keeps it
// under a number of its own with its display compounds that the table names for this core as
// members, and those compounds learn that they belong to it.
TEST_F(CoreWithNciOnTheRig, AControllersSuperCompoundTakesInThisCoresDisplayCompounds) {
  auto local = std::make_unique<SLWCalibCompound>();
  local->MethDesc.fExtCalib = kExtCalibDisplayCompound;
  local->CamBmp.Width = 640;
  local->CamBmp.Height = 360;
  local->ScatterCalibInfo[0].Reset();
  local->ScatterCalibInfo[0].bSuitable = 1;
  local->ScatterCalibInfo[0].tScatterCorr = 1;
  local->ScatterCalibInfo[0].srcPrjInfo.resID = outputs[0].resID;
  std::vector<uint8_t> localBytes(sizeof(SLWCalibCompound));
  std::memcpy(localBytes.data(), static_cast<const void*>(local.get()), localBytes.size());
  std::vector<int32_t> echo;
  ASSERT_EQ(Change(14, localBytes, &echo), 0);
  const int32_t member = echo.at(2);
  // Listed once the root scheduler has taken up the new compound and let the store go.
  ASSERT_NE(Find(Compounds(), true, member), nullptr);

  // A blend across cores keeps the blend image it sent the display in the display's node (its
  // node image while kept); the super compound ends the exchange and lets it go.
  auto nodeImageWidth = [&] {
    const int32_t selector[12] = {3, outputs[0].resID, member, -1, 1, 0, 0, 0, 0, 0, 0, 0};
    SLWArray<uint8_t> reply;
    int err = -1;
    NciClientRequest(&link, &reply, kNciReadCalibItem, selector, sizeof selector, &err);
    SLWImageDesc head;
    if (err != 0 || reply.count < static_cast<int32_t>(kNciHeaderSize + sizeof head)) return -1;
    std::memcpy(static_cast<void*>(&head), reply.data + kNciHeaderSize, sizeof head);
    return head.tDesired > 0 ? head.Width : 0;
  };
  {
    SLWImageDesc blend;
    ASSERT_EQ(SLWImageDesc::Set(&blend, "blend", 8, 4, 8, 1, 0, 0, 0), 1);
    std::vector<uint8_t> block(48, 0);
    const int32_t words[11] = {3, outputs[0].resID, member, -1, 1, 0, 0, 0, 0, 0, 1};
    std::memcpy(block.data(), words, sizeof words);
    const auto* head = reinterpret_cast<const uint8_t*>(&blend);
    block.insert(block.end(), head, head + sizeof blend);
    block.resize(block.size() + static_cast<size_t>(blend.BytPerBm), 0);
    SLWArray<uint8_t> reply;
    int err = -1;
    ASSERT_EQ(NciClientRequest(&link, &reply, kNciChangeCompounds, block.data(),
                               static_cast<uint32_t>(block.size()), &err),
              1)
        << err;
    ASSERT_EQ(nodeImageWidth(), 8) << "the kept blend image";
  }

  constexpr int32_t kAbsent = 4711;  // a compound this core does not hold
  constexpr uint32_t kSuperFlags = kExtCalibSuperCompound | 0x100000u;
  constexpr int32_t kTableFormat = 35;  // one 596-byte record per pixel
  auto super = std::make_unique<SLWCalibData>();
  super->MethDesc.fExtCalib = kSuperFlags;
  super->tmCreated = {2026, 12, 3, 30, 18, 0, 0, 0};
  super->timeStamp = 0x1234567890ull;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&super->VCDef, 2.0f, kGridTopoRegular, 1, 3, 3), 1);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "coverage", 8, 4, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&super->CamBmp, &desc, 1), 1);
  ASSERT_EQ(SLWImageDesc::Set(&desc, "display table", 1, 2, kTableFormat, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&super->Map3DBmp, &desc, 1), 1);
  uint8_t* rows = super->Map3DBmp.planes.data[0]->data;
  std::memset(rows, 0, 2 * 596);
  auto row = [&](int32_t i, const std::string& core, std::vector<int32_t> refs) {
    uint8_t* at = rows + static_cast<size_t>(i) * 596;
    std::memcpy(at + 264, core.data(), core.size());
    const int32_t count = static_cast<int32_t>(refs.size());
    std::memcpy(at + 336, &count, 4);
    for (size_t r = 0; r < refs.size(); ++r) {
      const int32_t pair[2] = {refs[r], -1};
      std::memcpy(at + 340 + r * 8, pair, 8);
    }
  };
  row(0, "another-core", {member});  // the same number on another core is not this one's
  row(1, coreName, {member, kAbsent, member});
  auto message = [](const SLWCalibData& record) {
    auto compound = std::make_unique<SLWCalibCompound>();
    MakeCalibCompound(&record, compound.get());
    const uint64_t size = CalibDataMemorySize(&record);
    std::vector<uint8_t> data(sizeof(SLWCalibCompound) + 4 + size);
    std::memcpy(data.data(), static_cast<const void*>(compound.get()), sizeof *compound);
    const uint32_t word = static_cast<uint32_t>(size);
    std::memcpy(data.data() + sizeof *compound, &word, 4);
    uint8_t* cursor = data.data() + sizeof *compound + 4;
    EXPECT_EQ(CalibDataToMemory(&cursor, data.data() + data.size(), &record), 1);
    return data;
  };
  ASSERT_EQ(Change(12, message(*super), nullptr), 0);

  const auto list = Compounds();
  const SLWCalibCompound* stored = nullptr;
  for (const auto& c : list) {
    if ((c->MethDesc.fExtCalib & kExtCalibSuperCompound) != 0) stored = c.get();
  }
  ASSERT_NE(stored, nullptr);
  EXPECT_GE(stored->compoundID, 0);
  EXPECT_NE(stored->compoundID, member) << "a number of this core's own";
  int32_t members = 0;
  for (const SLWScatterCalibInfo& e : stored->ScatterCalibInfo) {
    if (e.bSuitable == 0) break;
    if (e.tScatterCorr == kScatterCorrMemberCompound) ++members;
  }
  EXPECT_EQ(members, 1) << "the display compound once; the absent one left out";
  const SLWCalibCompound* joined = Find(list, true, member);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->MethDesc.fExtCalib & (0x400u | 0x100000u), 0x400u | 0x100000u);
  EXPECT_EQ(joined->superCompoundID, stored->compoundID);
  // Its display's record too: an output shown in the super compound's content finds it so.
  const SLWCalibCompound* display = Find(list, false, outputs[0].resID);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->compoundID, member);
  EXPECT_EQ(display->superCompoundID, stored->compoundID);
  EXPECT_EQ(joined->tmCreated.wYear, 2026);
  EXPECT_EQ(joined->tmCreated.wHour, 18) << "the super compound's creation time";
  EXPECT_NE(nodeImageWidth(), 8) << "the blend image is let go with the exchange";

  auto notSuper = std::make_unique<SLWCalibData>();
  ASSERT_EQ(SLWImage::Create(&notSuper->CamBmp, &super->CamBmp.desc, 1), 1);
  ASSERT_EQ(SLWImage::Create(&notSuper->Map3DBmp, &super->Map3DBmp.desc, 1), 1);
  auto noTable = std::make_unique<SLWCalibData>();
  noTable->MethDesc.fExtCalib = kSuperFlags;
  ASSERT_EQ(SLWImage::Create(&noTable->CamBmp, &super->CamBmp.desc, 1), 1);
  std::vector<uint8_t> cut = message(*super);
  cut.resize(cut.size() - 8);
  std::vector<uint8_t> noForm = message(*super);
  noForm.resize(sizeof(SLWCalibCompound));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int status;
  };
  const Case cases[] = {
      {"no super compound", message(*notSuper), 13},
      {"no display table", message(*noTable), 13},
      {"a memory form cut short", cut, 13},
      {"no memory form", noForm, 13},
      {"a short record", std::vector<uint8_t>(1000, 0), 13},
  };
  for (const Case& c : cases) EXPECT_EQ(Change(12, c.data, nullptr), c.status) << c.what;
}

// Code 16 or 17 with the selector words given (the rest 0) and the data behind them: the
// exchange's error (0, or the reply's status); the reply in *reply.
int ItemRequest(SLWOSS_NTH_TCP_NCIC* link, int32_t code, std::vector<int32_t> words,
                const std::vector<uint8_t>& data, SLWArray<uint8_t>* reply) {
  words.resize(12, 0);
  std::vector<uint8_t> payload(48 + data.size());
  std::memcpy(payload.data(), words.data(), 48);
  if (!data.empty()) std::memcpy(payload.data() + 48, data.data(), data.size());
  int err = -1;
  NciClientRequest(link, reply, code, payload.data(), static_cast<uint32_t>(payload.size()), &err);
  return err;
}

void AppendBytes(std::vector<uint8_t>* to, const void* bytes, size_t size) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  to->insert(to->end(), b, b + size);
}

// A single display's record that the store takes: a measured display (geometry 1, colour kind
// 0) with a small map and camera image and a regular grid.
void MakeStorableDisplay(SLWCalibData* record, const char16_t* name, int32_t id) {
  std::u16string text(name);
  std::copy(text.begin(), text.end(), record->name);
  std::copy(text.begin(), text.end(), record->PrjInfo.descStr);
  std::copy(text.begin(), text.end(), record->PrjInfo.uidStr);
  record->PrjInfo.resID = id;
  record->MethDesc.tCorrGeom = 1;
  record->MethDesc.tCorrColor = 0;
  SLWImageDesc desc;
  SLWImageDesc::Set(&desc, "map", 4, 3, 6, 1, 0, 0, 0);
  SLWImage::Create(&record->PrjBmp, &desc, 1);
  SLWImage::Create(&record->CamBmp, &desc, 1);
  SLWWarpGrid::InitRegular(&record->VCDef, 2.0f, 2, 0, 3, 3);
}

// The display node items of a display compound and a super compound: each plane written reads
// back as it was sent (the image with one or both planes, the map planes with the second behind
// a head of its own, the blend weights of the set the node's reader sends and the colour
// factors behind them, the super compound's second blend set); the map and blend items stamp the
// node and its display's record. Data that do not hold the planes, a node or compound that is not
// there and a node item of a single display are refused.
TEST_F(CoreWithNci, AControllersPlanesOfACompoundsDisplayNodeReadBackAsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 8, kH = 4, kNumber = 5;
  constexpr int32_t kFloatPointMap = 6;
  constexpr uint32_t kPlane = kW * kH * 3 * sizeof(float);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "node", kW, kH, kFloatPointMap, 1, 0, 0, 0), 1);
  // The compound's displays, its members.
  for (int32_t id : {7, 8}) {
    SLWCalibData display;
    MakeStorableDisplay(&display, id == 7 ? u"left" : u"right", id);
    display.compoundID = kNumber;
    display.MethDesc.fExtCalib |= kExtCalibCompoundMember;
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&display));
  }
  // Both compounds have nodes of displays 7 and 8 with four planes of which only plane 0 is
  // filled; the super compound renders with its second blend set.
  for (const bool super : {false, true}) {
    SLWCalibData compound;
    const char16_t* name = super ? u"hall" : u"wall";
    std::copy_n(name, 4, compound.name);
    std::copy_n(name, 4, compound.PrjInfo.descStr);
    std::copy_n(name, 4, compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = super ? 41 : 40;
    compound.MethDesc.fExtCalib =
        super ? kExtCalibSuperCompound : kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.MethDesc.fDefRenderFeature = super ? 0x40 : 0;
    // The display compound is the super compound's member.
    if (!super) compound.MethDesc.fExtCalib |= 0x400;
    compound.compoundID = super ? -1 : kNumber;
    compound.superCompoundID = kNumber;
    SLWWarpGrid::InitRegular(&compound.VCDef, 1.6f, 2, 0, 3, 3);
    for (int32_t id : {7, 8}) {
      auto* node = new SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      node->tileID = kNumber;
      SLWImageDesc four = desc;
      four.tDesired = 4;
      ASSERT_EQ(SLWImage::Create(&node->calibBMP, &four, 1), 1);
      SLWImage::GetPlane(&node->calibBMP, 0)->state = 1;
      compound.ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound, super));
  }
  ASSERT_TRUE(CompoundsTakenUp(2));
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  enum Form { kOneHead, kHeadEach, kShort, kOtherSecondHead, kMorePixelsThanItsLines };
  struct Case {
    const char* what;
    int32_t kind, display, number, item, flag;
    int32_t planes;  // planes sent
    Form form;
    bool factors;  // the colour factors behind the planes
    int status;
    int32_t readItem;  // the item that reads it back (0: none)
  };
  const Case cases[] = {
      {"display compound, image: plane 0", 3, 7, kNumber, 1, 1, 1, kOneHead, false, 0, 1},
      {"display compound, image: both planes", 3, 7, kNumber, 1, 2, 2, kOneHead, false, 0, 1},
      {"super compound, map planes, each behind its head", 4, 7, kNumber, 3, 2, 2, kHeadEach, false,
       0, 3},
      {"display compound, blend and colour factors", 3, 8, kNumber, 4, 0, 1, kOneHead, true, 0, 4},
      {"super compound, blend of the second set", 4, 8, kNumber, 4, 0, 1, kOneHead, true, 0, 4},
      {"super compound, second blend set", 4, 7, kNumber, 5, 1, 1, kOneHead, false, 0, 0},
      {"display compound, blend alone keeps the colour factors", 3, 8, kNumber, 4, 0, 1, kOneHead,
       false, 0, 4},
      {"one plane where the flag asks for two", 3, 7, kNumber, 1, 2, 1, kOneHead, false, 74, 0},
      {"fewer bytes than the head describes", 4, 7, kNumber, 3, 1, 1, kShort, false, 74, 0},
      {"a second head of another layout", 4, 7, kNumber, 3, 2, 2, kOtherSecondHead, false, 74, 0},
      {"map planes whose pixels overrun their lines", 4, 7, kNumber, 3, 1, 1,
       kMorePixelsThanItsLines, false, 74, 0},
      {"an image whose pixels overrun its lines", 3, 7, kNumber, 1, 1, 1, kMorePixelsThanItsLines,
       false, 74, 0},
      {"no node of that display", 3, 9, kNumber, 1, 1, 1, kOneHead, false, 21, 0},
      {"no such compound", 4, 7, kNumber + 1, 3, 1, 1, kOneHead, false, 21, 0},
      {"a node item of a single display", 0, 7, -1, 3, 1, 1, kOneHead, false, 79, 0},
  };
  const float factors[4] = {0.125f, 0.25f, 0.5f, 0.75f};
  const uint64_t before = GetTimeStamp100ns();
  float seed = 1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seed += 1.0f;
    std::vector<std::vector<float>> planes(c.planes, std::vector<float>(kW * kH * 3));
    for (int32_t p = 0; p < c.planes; ++p) {
      for (size_t i = 0; i < planes[p].size(); ++i) {
        planes[p][i] = seed + 0.25f * static_cast<float>(p) + 1e-4f * static_cast<float>(i);
      }
    }
    std::vector<uint8_t> data;
    SLWImageDesc head = desc;
    head.tDesired = c.planes;
    for (int32_t p = 0; p < c.planes; ++p) {
      if (p == 0 || c.form == kHeadEach || c.form == kOtherSecondHead) {
        SLWImageDesc h = head;
        if (p == 1 && c.form == kOtherSecondHead)
          h.Width = kW / 2, h.BytPerLn /= 2, h.BytPerBm /= 2;
        if (c.form == kMorePixelsThanItsLines) h.Width = kW * 4;
        AppendBytes(&data, &h, sizeof h);
      }
      AppendBytes(&data, planes[p].data(), kPlane - (c.form == kShort ? 4 : 0));
    }
    if (c.factors) AppendBytes(&data, factors, sizeof factors);
    const std::vector<int32_t> words = {c.kind,
                                        c.display,
                                        c.kind == 3 ? c.number : -1,
                                        c.kind == 4 ? c.number : -1,
                                        c.item,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        c.flag};
    SLWArray<uint8_t> reply;
    ASSERT_EQ(ItemRequest(&link, kNciChangeCompounds, words, data, &reply), c.status);
    if (c.readItem == 0) continue;
    std::vector<int32_t> read = words;
    read[4] = c.readItem;
    ASSERT_EQ(ItemRequest(&link, kNciReadCalibItem, read, {}, &reply), 0);
    // The blend item always carries the node's colour factors behind its plane.
    const bool blend = c.readItem == 4;
    const uint32_t expected =
        static_cast<uint32_t>(sizeof(SLWImageDesc)) + kPlane * c.planes + (blend ? 16 : 0);
    ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + expected));
    const uint8_t* at = reply.data + kNciHeaderSize + sizeof(SLWImageDesc);
    for (int32_t p = 0; p < c.planes; ++p) {
      EXPECT_EQ(std::memcmp(at + p * kPlane, planes[p].data(), kPlane), 0) << "plane " << p;
    }
    if (blend) {
      EXPECT_EQ(std::memcmp(at + c.planes * kPlane, factors, 16), 0)
          << "the factors written with this blend or the one before it";
    }
  }
  // The second blend set is plane 2, which the super compound's blend item gives.
  {
    SLWArray<uint8_t> reply;
    ASSERT_EQ(ItemRequest(&link, kNciReadCalibItem, {4, 7, -1, kNumber, 4}, {}, &reply), 0);
    float first = 0.0f;
    ASSERT_GT(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc)));
    std::memcpy(&first, reply.data + kNciHeaderSize + sizeof(SLWImageDesc), 4);
    EXPECT_FLOAT_EQ(first, 7.0f) << "the sixth case's plane";
  }
  // The map and blend items stamped the nodes and display 7's record; the image item did not
  // stamp the display compound's node of display 7.
  ForEachStored([&](const SLWCalibData& r) {
    const uint32_t bits = r.MethDesc.fExtCalib;
    if ((bits & (kExtCalibDisplayCompound | kExtCalibSuperCompound)) == 0) {
      EXPECT_GE(r.timeStamp, before) << "display " << r.PrjInfo.resID;
      return;
    }
    const bool super = (bits & kExtCalibSuperCompound) != 0;
    for (const SLWCalibDisplayNode* n = r.ScatterCalib.head; n != nullptr; n = n->next) {
      if (!super && n->srcPrjInfo.resID == 7) {
        EXPECT_LT(n->timeStamp, before) << "image item only";
      } else {
        EXPECT_GE(n->timeStamp, before) << (super ? "super " : "compound ") << n->srcPrjInfo.resID;
      }
    }
  });
  EndLink(&link);
}

// A display's two mapping records (items 9 and 10) and the mask of a transfer record (item 16):
// each written form reads back byte for byte through the mapping items, and the written mask is
// the display's mask plane (item 8). Forms cut short or with bytes behind them, a display that is
// not there and a compound's mapping record are refused.
TEST_F(CoreWithNci, AControllersMappingRecordsOfADisplayReadBackAsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  {
    // Display 7 and the display compound 5 it is the one member of.
    SLWCalibData display;
    MakeStorableDisplay(&display, u"left", 7);
    display.compoundID = 5;
    display.MethDesc.fExtCalib |= kExtCalibCompoundMember;
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&display));
    SLWCalibData compound;
    std::copy_n(u"wall", 4, compound.name);
    std::copy_n(u"wall", 4, compound.PrjInfo.descStr);
    std::copy_n(u"wall", 4, compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.compoundID = 5;
    SLWWarpGrid::InitRegular(&compound.VCDef, 1.6f, 2, 0, 3, 3);
    auto* node = new SLWCalibDisplayNode();
    node->srcPrjInfo.resID = 7;
    node->tileID = 5;
    SLWImageDesc desc;
    ASSERT_EQ(SLWImageDesc::Set(&desc, "node", 8, 4, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&node->calibBMP, &desc, 1), 1);
    compound.ScatterCalib.PushBack(node);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound, true));
  }
  ASSERT_TRUE(CompoundsTakenUp(1));
  // A mask of a 160 x 90 view with its bitmap's pixels set to grey and three definitions.
  auto maskForm = [](uint8_t grey, int16_t definition) {
    SLWMask mask;
    EXPECT_EQ(SLWMask::Init(&mask, 160, 90, 0, 1), 1);
    SLWImageBuffer* plane = SLWImage::GetPlane(&mask.MaskBmp, 0);
    std::fill_n(plane->data, mask.MaskBmp.desc.BytPerBm, grey);
    for (int16_t k = 0; k < 3; ++k) mask.MaskDef.PushBack(static_cast<int16_t>(definition + k));
    std::vector<uint8_t> form(MappingMemorySize(&mask));
    uint8_t* cursor = form.data();
    EXPECT_EQ(MappingToMemory(&cursor, form.data() + form.size(), &mask), 1);
    return form;
  };
  const std::vector<uint8_t> projector = maskForm(200, 10);
  const std::vector<uint8_t> calibration = maskForm(90, 20);
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  SLWArray<uint8_t> reply;
  auto readBack = [&](int32_t item) {
    EXPECT_EQ(ItemRequest(&link, kNciReadCalibItem, {0, 7, -1, -1, item}, {}, &reply), 0);
    return std::vector<uint8_t>(reply.data + kNciHeaderSize, reply.data + reply.count);
  };
  EXPECT_TRUE(readBack(9).empty()) << "no mask yet";
  std::vector<uint8_t> longer = projector;
  longer.push_back(0);
  const std::vector<uint8_t> shorter(projector.begin(), projector.end() - 1);
  struct Case {
    const char* what;
    int32_t kind, display, item;
    const std::vector<uint8_t>* data;
    int status;
  };
  const Case cases[] = {
      {"the projector mask", 0, 7, 9, &projector, 0},
      {"the calibration mask", 0, 7, 10, &calibration, 0},
      {"a form cut short", 0, 7, 9, &shorter, 74},
      {"a byte behind the form", 0, 7, 10, &longer, 74},
      {"no such display", 0, 8, 9, &projector, 21},
      {"a compound's mapping record", 3, 7, 9, &projector, 79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemRequest(&link, kNciChangeCompounds,
                          {c.kind, c.display, c.kind == 3 ? 5 : -1, -1, c.item}, *c.data, &reply),
              c.status)
        << c.what;
  }
  EXPECT_EQ(readBack(9), projector);
  EXPECT_EQ(readBack(10), calibration);
  // The projector mask's plane is the display's mask item.
  const std::vector<uint8_t> plane = readBack(8);
  ASSERT_GT(plane.size(), sizeof(SLWImageDesc));
  EXPECT_EQ(plane[sizeof(SLWImageDesc)], 200);
  EXPECT_EQ(plane.back(), 200);

  // A transfer record's mask becomes the projector mask.
  auto transfer = std::make_unique<SLWTransferCalib>();
  ASSERT_EQ(SLWMask::Init(&transfer->mask, 160, 90, 0, 1), 1);
  std::fill_n(SLWImage::GetPlane(&transfer->mask.MaskBmp, 0)->data,
              transfer->mask.MaskBmp.desc.BytPerBm, uint8_t{55});
  std::vector<uint8_t> record(SLWTransferCalib::GetBinarySize(transfer.get()));
  uint8_t* cursor = record.data();
  ASSERT_EQ(SLWTransferCalib::WriteToMemory(transfer.get(), &cursor, record.data() + record.size()),
            1);
  const std::vector<uint8_t> cut(record.begin(), record.end() - 8);
  EXPECT_EQ(ItemRequest(&link, kNciChangeCompounds, {0, 7, -1, -1, 16}, cut, &reply), 74);
  EXPECT_EQ(readBack(9), projector) << "nothing taken from a record cut short";
  EXPECT_EQ(ItemRequest(&link, kNciChangeCompounds, {0, 7, -1, -1, 16}, record, &reply), 0);
  std::vector<uint8_t> expected(MappingMemorySize(&transfer->mask));
  cursor = expected.data();
  ASSERT_EQ(MappingToMemory(&cursor, expected.data() + expected.size(), &transfer->mask), 1);
  EXPECT_EQ(readBack(9), expected);
  EXPECT_EQ(readBack(10), calibration) << "the calibration mask stays";
  // On a compound the record's mask becomes the compound's own; its display keeps its mask.
  EXPECT_EQ(ItemRequest(&link, kNciChangeCompounds, {3, -1, 6, -1, 16}, record, &reply), 21)
      << "no such compound";
  EXPECT_EQ(ItemRequest(&link, kNciChangeCompounds, {3, -1, 5, -1, 16}, record, &reply), 0);
  int32_t masked = 0;
  ForEachStored([&](const SLWCalibData& stored) {
    if ((stored.MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0) return;
    std::vector<uint8_t> form(MappingMemorySize(&stored.PrjMask));
    uint8_t* at = form.data();
    EXPECT_EQ(MappingToMemory(&at, form.data() + form.size(), &stored.PrjMask), 1);
    EXPECT_EQ(form, expected);
    ++masked;
  });
  EXPECT_EQ(masked, 1);
  EXPECT_EQ(readBack(9), expected) << "the display's mask is its own";
  EndLink(&link);
}

// A super compound's set update (item 16 on kind 4), as a presenter sends it when a run changed
// the set: one transfer record, exactly the data. A record without mask (the mask did not change)
// is taken and leaves the compound's mask; one with a mask replaces it; a number that names no
// super compound is refused.
TEST_F(CoreWithNci, ASuperCompoundsSetUpdateKeepsItsMaskUnlessTheUpdateCarriesOne) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kNumber = 6;
  {
    SLWCalibData super;
    std::copy_n(u"hall", 4, super.name);
    std::copy_n(u"hall", 4, super.PrjInfo.descStr);
    std::copy_n(u"hall", 4, super.PrjInfo.uidStr);
    super.PrjInfo.resID = 41;
    super.MethDesc.fExtCalib = kExtCalibSuperCompound;
    super.superCompoundID = kNumber;
    SLWWarpGrid::InitRegular(&super.VCDef, 1.6f, 2, 0, 3, 3);
    ASSERT_EQ(SLWMask::Init(&super.PrjMask, 160, 90, 1, 1), 1);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&super));
  }
  const auto storedMask = [&] {
    int32_t width = -1;
    ForEachStored([&](const SLWCalibData& r) {
      if ((r.MethDesc.fExtCalib & kExtCalibSuperCompound) != 0) width = r.PrjMask._ViewW;
    });
    return width;
  };
  const auto form = [](int32_t maskWidth) {
    auto record = std::make_unique<SLWTransferCalib>();
    record->compound.superCompoundID = kNumber;
    record->colorFactors.red = 0.5f;
    if (maskWidth > 0) {
      EXPECT_EQ(SLWMask::Init(&record->mask, maskWidth, 90, 1, 1), 1);
    }
    std::vector<uint8_t> bytes(SLWTransferCalib::GetBinarySize(record.get()));
    uint8_t* cursor = bytes.data();
    EXPECT_EQ(SLWTransferCalib::WriteToMemory(record.get(), &cursor, bytes.data() + bytes.size()),
              1);
    SLWTransferCalib::Clear(record.get());
    return bytes;
  };
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  SLWArray<uint8_t> reply;
  struct Case {
    const char* what;
    int32_t number;
    int32_t maskWidth;  // 0: none in the record
    int status;
    int32_t stored;  // the compound's mask's view width afterwards
  } cases[] = {
      {"no mask in the update", kNumber, 0, 0, 160},
      {"a mask in the update", kNumber, 320, 0, 320},
      {"no such super compound", kNumber + 1, 200, 21, 320},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ItemRequest(&link, kNciChangeCompounds, {4, 0, 0, c.number, 16}, form(c.maskWidth), &reply),
        c.status)
        << c.what;
    EXPECT_EQ(storedMask(), c.stored) << c.what;
  }
  EndLink(&link);
}

// A display compound's manual displays (item 15): the transfer records a controller sends give
// each named display of the compound its warp grid, time stamps and grid image, a record without
// display is passed over, and what was read writes back unchanged. The set last saved is then
// written again (waited when the selector asks), and without such a set nothing is written.
// Records of a display of another compound, too few records for the count or a super compound's
// manual displays are refused, and nothing of the request is applied.
TEST_F(CoreWithNci, AControllersManualDisplaysTakeTheirGridsAndTheCurrentSetIsWrittenAgain) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kCompound = 6;
  for (int32_t id : {7, 9}) {
    SLWCalibData record;
    MakeStorableDisplay(&record, id == 7 ? u"left" : u"other", id);
    record.MethDesc.tCorrGeom = 5;
    record.MethDesc.tCorrColor = 3;
    record.MethDesc.fExtCalib |= kExtCalibCompoundMember;
    record.compoundID = id == 7 ? kCompound : kCompound + 1;
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&record));
  }
  for (int32_t number : {kCompound, kCompound + 1}) {
    SLWCalibData compound;
    std::u16string name = u"wall" + std::u16string(1, char16_t(u'0' + number));
    std::copy(name.begin(), name.end(), compound.name);
    std::copy(name.begin(), name.end(), compound.PrjInfo.descStr);
    std::copy(name.begin(), name.end(), compound.PrjInfo.uidStr);
    compound.PrjInfo.resID = 40 + number;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.compoundID = number;
    auto* node = new SLWCalibDisplayNode();
    node->srcPrjInfo.resID = number == kCompound ? 7 : 9;
    compound.ScatterCalib.PushBack(node);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound, number == kCompound + 1));
  }
  // The root scheduler takes the new compounds up (a data set each, their displays stamped)
  // before their displays are read.
  ASSERT_TRUE(CompoundsTakenUp(2));
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  SLWArray<uint8_t> reply;
  // The compound's displays as read: the count, then the records.
  auto read = [&](int32_t number) {
    EXPECT_EQ(ItemRequest(&link, kNciReadCalibItem, {3, -1, number, -1, 15}, {}, &reply), 0);
    return std::vector<uint8_t>(reply.data + kNciHeaderSize + 4, reply.data + reply.count);
  };
  auto write = [&](int32_t kind, int32_t count, int32_t wait, const std::vector<uint8_t>& data) {
    return ItemRequest(&link, kNciChangeCompounds,
                       {kind, -1, kind == 3 ? kCompound : -1, kind == 4 ? kCompound : -1, 15, wait,
                        0, 0, 0, 0, count},
                       data, &reply);
  };
  auto form = [](SLWTransferCalib* record) {
    std::vector<uint8_t> bytes(SLWTransferCalib::GetBinarySize(record));
    uint8_t* cursor = bytes.data();
    EXPECT_EQ(SLWTransferCalib::WriteToMemory(record, &cursor, bytes.data() + bytes.size()), 1);
    return bytes;
  };
  const std::vector<uint8_t> original = read(kCompound);
  const std::vector<uint8_t> other = read(kCompound + 1);
  ASSERT_FALSE(original.empty());
  ASSERT_FALSE(other.empty());

  // The set this core saved last: written again after the change.
  const std::vector<uint8_t> save = FileRequest("current", 1, 143);
  int err = -1;
  NciClientRequest(&link, &reply, kNciLoadCalibSet, save.data(), static_cast<uint32_t>(save.size()),
                   &err);
  ASSERT_EQ(err, 0);
  const std::string setPath = base + "/data/current.lws";
  ASSERT_TRUE(std::filesystem::remove(setPath));

  // The display's record changed: a 5 x 4 grid, other stamps and a grid image of 5 x 4.
  auto changed = std::make_unique<SLWTransferCalib>();
  {
    const uint8_t* cursor = original.data();
    ASSERT_EQ(
        SLWTransferCalib::ReadFromMemory(&cursor, changed.get(), original.data() + original.size()),
        1);
  }
  SLWWarpGrid::InitRegular(&changed->grid, 1.6f, 2, 0, 5, 4);
  changed->compound.timeStamp = 123456789u;
  changed->compound.tmCreated.wYear = 2031;
  SLWImageDesc gridDesc;
  ASSERT_EQ(SLWImageDesc::Set(&gridDesc, "grid", 5, 4, 6, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&changed->image1, &gridDesc, 1), 1);
  const std::vector<uint8_t> changedForm = form(changed.get());
  // A common grid record in front, which names no display.
  auto common = std::make_unique<SLWTransferCalib>();
  common->compound.PrjInfo.resID = -1;
  SLWWarpGrid::InitRegular(&common->grid, 1.6f, 2, 0, 2, 2);
  std::vector<uint8_t> both = form(common.get());
  AppendBytes(&both, changedForm.data(), changedForm.size());
  std::vector<uint8_t> withOther = changedForm;
  AppendBytes(&withOther, other.data(), other.size());

  struct Case {
    const char* what;
    int32_t kind, count;
    const std::vector<uint8_t>* data;
    int status;
  };
  const Case refused[] = {
      {"a display of another compound", 3, 2, &withOther, 21},
      {"fewer records than the count", 3, 2, &changedForm, 74},
      {"no record counted", 3, 0, &changedForm, 74},
      {"a super compound's manual displays", 4, 1, &changedForm, 79},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(write(c.kind, c.count, 1, *c.data), c.status) << c.what;
  }
  EXPECT_EQ(read(kCompound), original) << "nothing applied";
  EXPECT_FALSE(std::filesystem::exists(setPath)) << "nothing written";

  ASSERT_EQ(write(3, 2, 1, both), 0);
  EXPECT_TRUE(std::filesystem::exists(setPath)) << "the current set written again";
  {
    const std::vector<uint8_t> now = read(kCompound);
    const uint8_t* cursor = now.data();
    auto taken = std::make_unique<SLWTransferCalib>();
    ASSERT_EQ(SLWTransferCalib::ReadFromMemory(&cursor, taken.get(), now.data() + now.size()), 1);
    EXPECT_EQ(taken->grid.points.count, 20);
    EXPECT_EQ(taken->compound.timeStamp, 123456789u);
    EXPECT_EQ(taken->compound.tmCreated.wYear, 2031);
    EXPECT_EQ(taken->image1.desc.Width, 5);
    EXPECT_EQ(taken->compound.PrjInfo.resID, 7);
  }
  // What was read writes back as it was; without a current set nothing is written.
  static constexpr char kTag = 0;
  ASSERT_EQ(SLWLogFile::Lock(kInfinite, &GlobalCoreFiles, &kTag), 1);
  GlobalCoreFiles.bCurrentSet = 0;
  SLWLogFile::Unlock(&GlobalCoreFiles, &kTag);
  ASSERT_TRUE(std::filesystem::remove(setPath));
  ASSERT_EQ(write(3, 1, 0, original), 0);
  EXPECT_EQ(read(kCompound), original);
  EXPECT_FALSE(std::filesystem::exists(setPath));
  EXPECT_EQ(read(kCompound + 1), other) << "the other compound's display unchanged";
  // A record without stamps stamps the display now.
  changed->compound.timeStamp = 0;
  const uint64_t before = GetTimeStamp100ns();
  ASSERT_EQ(write(3, 1, 0, form(changed.get())), 0);
  ForEachStored([&](const SLWCalibData& r) {
    if (r.PrjInfo.resID == 7) {
      EXPECT_GE(r.timeStamp, before);
    }
  });
  EndLink(&link);
}

// Code 16 as {kind, display, compound number, super number, item} and nothing behind: the reply
// (header and payload) into *reply, the status into *err; 1 when answered with 0.
int ReadItem(SLWOSS_NTH_TCP_NCIC* link, int32_t kind, int32_t display, int32_t number, int32_t item,
             SLWArray<uint8_t>* reply, int* err) {
  std::vector<int32_t> selector(12, 0);
  selector[0] = kind;
  selector[1] = display;
  selector[2] = number;
  selector[3] = -1;
  selector[4] = item;
  return NciClientRequest(link, reply, kNciReadCalibItem, selector.data(), 48, err);
}

// A single display's pose items (18, and 19 as a calibration against an external model asks)
// give its display pose record as the pose files keep it: the creation time of the display's
// compound, this core's name, the display's device record and the pose and lens this core keeps
// for it (its device parameters, at the display's size), which the pose files' reader accepts;
// no image follows. A display this core keeps no pose for answers with nothing (an empty list
// for the controller); a compound has no pose item (79) and a display that is not there is 21.
TEST_F(CoreWithNci, ADisplaysPoseItemsGiveThePoseRecordOfWhatThisCoreKeepsForIt) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kNumber = 5;
  constexpr int32_t kDeviceDisplay = 0;
  for (int32_t id : {7, 8}) {
    SLWCalibData display;
    MakeStorableDisplay(&display, id == 7 ? u"left" : u"right", id);
    display.PrjInfo.rDimW = 1280;
    display.PrjInfo.rDimH = 800;
    display.compoundID = kNumber;
    display.MethDesc.fExtCalib |= kExtCalibCompoundMember;
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&display));
  }
  {
    SLWCalibData compound;
    std::copy_n(u"wall", 4, compound.name);
    compound.PrjInfo.resID = 40;
    compound.MethDesc.fExtCalib = kExtCalibDisplayCompound | kExtCalibCompleteCompound;
    compound.compoundID = kNumber;
    compound.tmCreated = lwos::SYSTEMTIME{2031, 5, 2, 13, 9, 30, 15, 250};
    SLWWarpGrid::InitRegular(&compound.VCDef, 1.6f, 2, 0, 3, 3);
    for (int32_t id : {7, 8}) {
      auto* node = new SLWCalibDisplayNode();
      node->srcPrjInfo.resID = id;
      node->tileID = kNumber;
      compound.ScatterCalib.PushBack(node);
    }
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&compound, true));
  }
  ASSERT_TRUE(CompoundsTakenUp(1));
  lwos::SYSTEMTIME created{};
  ForEachStored([&](const SLWCalibData& r) {
    if ((r.MethDesc.fExtCalib & kExtCalibDisplayCompound) != 0) created = r.tmCreated;
  });
  EXPECT_EQ(created.wYear, 2031);
  // This core keeps a pose and a lens for the left display, at its size.
  SLWPoseRecord pose;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 1280, 800), 1);
  pose.vEyePoint[0] = 120.5;
  SLWIntrinsicParameter lens{1280, 800, {1500.0f, 1490.0f}, {640.5f, 400.25f}, {0.01f, 0, 0}, {}};
  int err = 0;
  ASSERT_EQ(runtime->frontend.SetDevicePose(pose, kDeviceDisplay, "left", nullptr, &err, 5000), 1)
      << err;
  ASSERT_EQ(runtime->frontend.SetDeviceIntrinsics(lens, "left", kDeviceDisplay, nullptr, 5000), 1);
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  SLWArray<uint8_t> reply;
  std::vector<uint8_t> first;
  for (int32_t item : {18, 19}) {
    ASSERT_EQ(ReadItem(&link, 0, 7, -1, item, &reply, &err), 1) << err;
    ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + kDisplayPoseSize))
        << "the record alone, item " << item;
    const uint8_t* r = reply.data + kNciHeaderSize;
    EXPECT_EQ(IsValidDisplayPose(r, kDisplayPoseSize), 1) << "the pose files' reader takes it";
    EXPECT_EQ(NciWordAt(r), kDisplayPoseSize);
    EXPECT_EQ(std::memcmp(r + kPoseFileCreatedAt, &created, sizeof created), 0);
    SLWNciHeader head;
    ASSERT_TRUE(ReadNciHeader(reply.data, static_cast<uint32_t>(reply.count), &head));
    EXPECT_STREQ(reinterpret_cast<const char*>(r + kPoseFileCoreNameAt), head.sender)
        << "this core's name";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r + kPoseFileDisplayNameAt)),
              u"left");
    EXPECT_EQ(NciWordAt(r + 1420), 7) << "the display's resource id";
    EXPECT_EQ(std::memcmp(r + 1544, &pose, sizeof pose), 0) << "the pose kept";
    EXPECT_EQ(std::memcmp(r + kPoseFileIntrinsicsAt, &lens, sizeof lens), 0) << "the lens kept";
    if (first.empty()) {
      first.assign(r, r + kDisplayPoseSize);
    } else {
      EXPECT_EQ(std::memcmp(r, first.data(), first.size()), 0) << "19 gives the same record";
    }
  }
  struct Case {
    const char* what;
    int32_t kind, display, number, item;
    int result, error;
  };
  const Case cases[] = {
      {"no pose kept for the display", 0, 8, -1, 18, 1, 0},
      {"no such display", 0, 9, -1, 18, -2, 21},
      {"a display compound", 3, 7, kNumber, 18, -2, 79},
      {"a display compound's model pose", 3, 7, kNumber, 19, -2, 79},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadItem(&link, c.kind, c.display, c.number, c.item, &reply, &err), c.result)
        << c.what;
    EXPECT_EQ(err, c.error) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize)) << c.what;
    }
  }
  EndLink(&link);
}

// A controller's displacement image of a display (item 7: one plane of three floats behind its
// head) becomes the display's third image, replacing one of another layout; its blend data
// (item 0) replace the coverage plane of the display's camera image and read back as written.
// Bytes that do not hold the form (cut, left over, another pixel format, more planes), a
// display that is not there, a record without the plane and a compound are refused.
TEST_F(CoreWithNci, AControllersDisplacementAndBlendDataOfADisplayAreTakenAndBadBytesRefused) {
  ASSERT_NO_FATAL_FAILURE(StartCore());
  constexpr int32_t kW = 5, kH = 4;
  constexpr int32_t kFloatTriples = 6;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "displacement", kW, kH, kFloatTriples, 1, 0, 0, 0), 1);
  const uint32_t plane = kW * kH * 3 * sizeof(float);
  {
    SLWCalibData display;
    MakeStorableDisplay(&display, u"left", 7);
    // Four camera planes: the fourth is the display's coverage of the camera (its blend data).
    SLWImageDesc camera = desc;
    camera.tDesired = 4;
    ASSERT_EQ(SLWImage::Create(&display.CamBmp, &camera, 1), 1);
    // A displacement image of another size, which the new one replaces.
    SLWImageDesc small;
    ASSERT_EQ(SLWImageDesc::Set(&small, "old", 2, 2, kFloatTriples, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(&display.Map3DBmp, &small, 1), 1);
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&display));
    SLWCalibData other;
    MakeStorableDisplay(&other, u"right", 8);  // one camera plane: no blend data
    ASSERT_NO_FATAL_FAILURE(WriteCalibRecord(&other));
  }
  SLWOSS_NTH_TCP_NCIC link;
  int status = -1;
  ASSERT_NO_FATAL_FAILURE(Connect(&link, &status));
  ASSERT_EQ(status, 0);
  std::vector<float> values(kW * kH * 3);
  for (size_t i = 0; i < values.size(); ++i) values[i] = -1.5f + static_cast<float>(i) * 0.01f;
  enum Form { kWhole, kCut, kLeftOver, kOtherFormat, kTwoPlanes, kMorePixelsThanItsLines };
  auto write = [&](int32_t kind, int32_t display, int32_t item, Form form) {
    SLWImageDesc head = desc;
    if (form == kOtherFormat) {
      EXPECT_EQ(SLWImageDesc::Set(&head, "bgra", kW * 3, kH, 1, 1, 0, 0, 0), 1);
      EXPECT_EQ(static_cast<uint32_t>(head.BytPerBm), plane);
    }
    if (form == kTwoPlanes) head.tDesired = 2;
    // Thirty pixels of three floats claimed on lines that hold five: sizes that add up, a head
    // that no reader of the stored record takes.
    if (form == kMorePixelsThanItsLines) head.Width = 30;
    std::vector<uint8_t> payload(48, 0);
    const int32_t words[5] = {kind, display, kind == 3 ? 5 : -1, -1, item};
    std::memcpy(payload.data(), words, sizeof words);
    AppendBytes(&payload, &head, sizeof head);
    AppendBytes(&payload, values.data(), plane);
    if (form == kCut) payload.resize(payload.size() - 4);
    if (form == kLeftOver) payload.resize(payload.size() + 8, 0);
    return ChangeStatus(&link, payload);
  };
  struct Case {
    const char* what;
    int32_t kind, display, item;
    Form form;
    int status;
  };
  const Case cases[] = {
      {"a displacement cut short", 0, 7, 7, kCut, 74},
      {"a displacement with bytes left over", 0, 7, 7, kLeftOver, 74},
      {"a displacement of another pixel format", 0, 7, 7, kOtherFormat, 74},
      {"a displacement of two planes", 0, 7, 7, kTwoPlanes, 74},
      {"a displacement whose pixels overrun its lines", 0, 7, 7, kMorePixelsThanItsLines, 74},
      {"blend data whose pixels overrun its lines", 0, 7, 0, kMorePixelsThanItsLines, 74},
      {"a displacement of no such display", 0, 9, 7, kWhole, 21},
      {"a compound's displacement", 3, 7, 7, kWhole, 79},
      {"blend data cut short", 0, 7, 0, kCut, 74},
      {"blend data of a display without the plane", 0, 8, 0, kWhole, 79},
      {"blend data of another layout", 0, 7, 0, kOtherFormat, 74},
      {"the displacement", 0, 7, 7, kWhole, 0},
      {"the blend data", 0, 7, 0, kWhole, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.kind, c.display, c.item, c.form), c.status) << c.what;
  }
  ForEachStored([&](const SLWCalibData& r) {
    if (r.PrjInfo.resID != 7) return;
    EXPECT_EQ(r.Map3DBmp.desc.Width, kW);
    EXPECT_EQ(r.Map3DBmp.desc.Height, kH);
    const SLWImageBuffer* taken = SLWImage::GetPlane(&r.Map3DBmp, 0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::memcmp(taken->data, values.data(), plane), 0);
    EXPECT_EQ(SLWImage::PlaneCount(&r.CamBmp), 4) << "the camera image keeps its planes";
  });
  SLWArray<uint8_t> reply;
  int err = 0;
  ASSERT_EQ(ReadItem(&link, 0, 7, -1, 0, &reply, &err), 1) << err;
  ASSERT_EQ(reply.count, static_cast<int32_t>(kNciHeaderSize + sizeof(SLWImageDesc) + plane));
  EXPECT_EQ(std::memcmp(reply.data + kNciHeaderSize + sizeof(SLWImageDesc), values.data(), plane),
            0)
      << "the blend data read back as written";
  EndLink(&link);
}

}  // namespace
}  // namespace lw
