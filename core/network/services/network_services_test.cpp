#include "core/network/services/network_services.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/network/services/net_test_support.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

TEST(NetworkServices, TheHiddenWindowIsKnownWhileItExists) {
  SLWNetworkServices services;
  ASSERT_EQ(services.initialised, 1);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), nullptr);
  EXPECT_EQ(SLWNetworkServices::GetWindow(nullptr, kInfinite), nullptr);

  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = WindowClassProcedure(kWindowClassNetworkWatchdog);
  ASSERT_EQ(wc.lpfnWndProc, &NetworkWatchdogWindowProc);
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = "LWNetworkServicesTest";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  lwos::HWND window = lwos::CreateWindowEx(0, "LWNetworkServicesTest", "", 0, 0, 0, 0, 0, nullptr,
                                           nullptr, wc.hInstance, &services);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), window);
  EXPECT_EQ(services.Reset(kInfinite), 1);
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), window) << "reset keeps it";
  ASSERT_TRUE(lwos::DestroyWindow(window));
  EXPECT_EQ(SLWNetworkServices::GetWindow(&services, kInfinite), nullptr);
  lwos::UnregisterClass("LWNetworkServicesTest", wc.hInstance);
}

TEST(NetworkServices, HostAddressesAreDottedTextOrNothing) {
  SLWNetworkServices services;
  const int collected = services.CollectHostAddresses();
  const int32_t count = services.KnownAddressCount(kInfinite);
  char name[1024];
  if (collected != 1) {
    // A machine without a resolvable name keeps an empty list.
    EXPECT_EQ(collected, -2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(services.GetHostName(name, sizeof name, kInfinite), -2);
    return;
  }
  ASSERT_GT(count, 0);
  EXPECT_EQ(services.GetHostName(name, sizeof name, kInfinite), 1);
  EXPECT_GT(std::strlen(name), 0u);
  for (int32_t i = 0; i < count; ++i) {
    char address[72];
    ASSERT_EQ(services.GetKnownAddress(i, address, sizeof address, kInfinite), 1);
    int dots = 0;
    for (const char* p = address; *p != '\0'; ++p) dots += *p == '.';
    EXPECT_EQ(dots, 3) << address;
  }
  char address[72] = "x";
  EXPECT_EQ(services.GetKnownAddress(count, address, sizeof address, kInfinite), -2);
  EXPECT_EQ(address[0], '\0');
  EXPECT_EQ(services.GetKnownAddress(0, address, 1, kInfinite), -2) << "no room";
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(NetworkServices, QueriesReportTheConfiguredServersWhileNoneRuns) {
  SLWNetworkServices services;
  const uint16_t savedPort = GlobalNciParam.port;
  const uint16_t savedNii = GlobalNciParam.NIIport;
  GlobalNciParam.port = 4711;
  GlobalNciParam.NIIport = 4712;
  int32_t port = -1;
  int err = -1;
  EXPECT_EQ(services.GetServerPort(ELWServerKind::kNci, &port, &err, kInfinite), 1);
  EXPECT_EQ(port, 4711);
  EXPECT_EQ(services.GetNiiPort(&port, &err, kInfinite), 1);
  EXPECT_EQ(port, 4712);
  GlobalNciParam.port = savedPort;
  GlobalNciParam.NIIport = savedNii;

  char address[72] = "x";
  EXPECT_EQ(
      services.GetServerAddress(ELWServerKind::kHttp, address, sizeof address, &err, kInfinite), 1);
  EXPECT_STREQ(address, "");
  EXPECT_EQ(services.GetServerAddress(ELWServerKind::kUdp, address, 0, &err, kInfinite), -2);
  EXPECT_EQ(err, 13);
  EXPECT_EQ(services.IsNciAvailable(&err, kInfinite), 0);
  EXPECT_EQ(err, 79);
}

// The owner handed to the remote-control handler, and what it was given.
struct RemoteControlProbe {
  lwos::HANDLE called = lwos::CreateEvent(false, false);
  void* owner = nullptr;
  ~RemoteControlProbe() { lwos::CloseHandle(called); }
};
RemoteControlProbe* gProbe = nullptr;

int ProbeHandler(int* closeFlag, SLWNetConnContext* context) {
  *closeFlag = 1;
  gProbe->owner = context->owner;
  lwos::SetEvent(gProbe->called);
  return 0;
}

TEST(NetworkServices, TheRemoteControlReceiverRunsOnItsRecordOrIsRefused) {
  const int fds = nettest::OpenDescriptors();
  const int threads = nettest::Threads();
  RemoteControlProbe probe;
  gProbe = &probe;
  const SLWNetConnCallback previous = SetRemoteControlConnHandler(&ProbeHandler);
  const uint16_t savedPort = GlobalRemoteControlParam.port;
  {
    SLWNetworkServices services;
    int owner = 0;
    SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
    param.uidCore = 0;
    param.port = nettest::FreePort(SOCK_DGRAM);
    std::strcpy(param.hostName, "127.0.0.1");
    GlobalRemoteControlParam.port = 4700;

    SLWNetHandlerParam noCore = param;
    noCore.uidCore = -1;
    SLWNetHandlerParam noPort = param;
    noPort.port = 0;
    SLWNetHandlerParam noWait = param;
    noWait.tmWaitForCore = 0;
    for (const SLWNetHandlerParam* refused : {&noCore, &noPort, &noWait}) {
      EXPECT_EQ(services.StartRemoteControlReceiver(refused, &owner), 0);
    }
    EXPECT_EQ(services.StartRemoteControlReceiver(nullptr, &owner), 0);

    ASSERT_EQ(services.StartRemoteControlReceiver(&param, &owner), 1);
    int32_t port = 0;
    int err = -1;
    EXPECT_EQ(services.GetServerPort(ELWServerKind::kUdp, &port, &err, kInfinite), 1);
    EXPECT_EQ(port, param.port) << "the running receiver's port";
    char address[kHostAddressSize];
    EXPECT_EQ(
        services.GetServerAddress(ELWServerKind::kUdp, address, sizeof address, &err, kInfinite),
        1);
    EXPECT_STREQ(address, "127.0.0.1");
    char small[4];
    EXPECT_EQ(services.GetServerAddress(ELWServerKind::kUdp, small, sizeof small, &err, kInfinite),
              -2);
    EXPECT_EQ(err, 75);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(services.udpReceiver.param.tmWaitIO, param.tmWaitForNTH);

    // The receiver hands its datagrams to the remote-control handler with the services' owner.
    const int sender = nettest::ConnectLoopback(SOCK_DGRAM, param.port);
    ASSERT_EQ(::send(sender, "status\n", 7, 0), 7);
    ASSERT_TRUE(nettest::WaitFor(probe.called));
    EXPECT_EQ(probe.owner, &owner);
    ::close(sender);
    // So does a broadcast on the receiver's network.
    probe.owner = nullptr;
    const int broadcaster = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ASSERT_EQ(::setsockopt(broadcaster, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    sockaddr_in everyone = nettest::Loopback(param.port);
    everyone.sin_addr.s_addr = htonl(0x7FFFFFFFu);  // 127.255.255.255
    ASSERT_EQ(::sendto(broadcaster, "status\n", 7, 0, reinterpret_cast<const sockaddr*>(&everyone),
                       sizeof everyone),
              7);
    ASSERT_TRUE(nettest::WaitFor(probe.called));
    EXPECT_EQ(probe.owner, &owner);
    ::close(broadcaster);

    // A second services object finds the port taken: not started, nothing recorded.
    {
      SLWNetworkServices other;
      EXPECT_EQ(other.StartRemoteControlReceiver(&param, &owner), 0);
      EXPECT_EQ(
          other.GetServerAddress(ELWServerKind::kUdp, address, sizeof address, &err, kInfinite), 1);
      EXPECT_STREQ(address, "");
    }

    EXPECT_EQ(services.StopRemoteControlReceiver(&err, kInfinite), 1);
    EXPECT_EQ(services.GetServerPort(ELWServerKind::kUdp, &port, &err, kInfinite), 1);
    EXPECT_EQ(port, 4700) << "the configured port again";
    services.GetServerAddress(ELWServerKind::kUdp, address, sizeof address, &err, kInfinite);
    EXPECT_STREQ(address, "");
    EXPECT_EQ(services.StopRemoteControlReceiver(&err, kInfinite), 1) << "already stopped";
    // Started again after the stop, and stopped by the services' destructor.
    ASSERT_EQ(services.StartRemoteControlReceiver(&param, &owner), 1);
  }
  GlobalRemoteControlParam.port = savedPort;
  SetRemoteControlConnHandler(previous);
  gProbe = nullptr;
  EXPECT_LE(nettest::SettledDescriptors(fds), fds);
  EXPECT_LE(nettest::SettledThreads(threads), threads);
}

TEST(NetworkServices, KnownIPListFillsABlockOfType62) {
  SLWNetworkServices services;
  int err = -1;
  EXPECT_EQ(services.GetKnownIPList(nullptr, &err), 0);
  EXPECT_EQ(err, 5);
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 61, nullptr, 0), 1);
  EXPECT_EQ(services.GetKnownIPList(&block, &err), 0);
  EXPECT_EQ(err, 13) << "another control type";
  block.Free();
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, 62, nullptr, 0), 1);
  ASSERT_EQ(block.initSize, 1028u);
  // The list is looked up at each call, also before the core collected its addresses.
  SLWNetworkServices collected;
  if (collected.CollectHostAddresses() != 1) {
    EXPECT_EQ(services.GetKnownIPList(&block, &err), 0);
    EXPECT_EQ(err, 7) << "a host without a resolvable name";
  } else {
    ASSERT_EQ(services.KnownAddressCount(kInfinite), 0);
    ASSERT_EQ(services.GetKnownIPList(&block, &err), 1);
    EXPECT_EQ(err, 0);
    int32_t count = 0;
    std::memcpy(&count, block.initBuffer + 1024, sizeof count);
    EXPECT_EQ(count, collected.KnownAddressCount(kInfinite));
    ASSERT_GE(block.workSize, static_cast<uint32_t>(count) * 72);
    char first[72];
    ASSERT_EQ(collected.GetKnownAddress(0, first, sizeof first, kInfinite), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.workBuffer), first);
    char name[1024];
    ASSERT_EQ(collected.GetHostName(name, sizeof name, kInfinite), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.initBuffer), name);
  }
  block.Free();
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

int CloseAtOnce(int* closeFlag, SLWNetConnContext*) {
  *closeFlag = 1;
  return 0;
}

TEST(NetworkServices, StoppingTheNciServerClearsItsAddressAndAvailability) {
  const int fds = nettest::OpenDescriptors();
  const int threads = nettest::Threads();
  {
    SLWNetworkServices services;
    int owner = 0;
    SLWNetHandlerParam param = SLWNetHandlerParam::TcpAcceptorDefaults();
    std::strcpy(param.hostName, "127.0.0.1");
    param.port = 0;
    param.pOwner = &owner;
    param.pConnCallback = reinterpret_cast<void*>(&CloseAtOnce);
    int err = -1;
    ASSERT_EQ(services.nciAcceptor.Start(&param, &err), 1);
    ASSERT_EQ(services.SetHostAddress(ELWServerKind::kNci, param.hostName, &err, kInfinite), 1);
    EXPECT_EQ(services.IsNciAvailable(&err, kInfinite), 1);
    int32_t port = 0;
    ASSERT_EQ(services.GetServerPort(ELWServerKind::kNci, &port, &err, kInfinite), 1);
    EXPECT_EQ(port, services.nciAcceptor.param.port) << "the running acceptor's port";

    EXPECT_EQ(services.StopNciServer(&err, kInfinite), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(services.IsNciAvailable(&err, kInfinite), 0);
    EXPECT_EQ(err, 79);
    char address[72] = "x";
    EXPECT_EQ(
        services.GetServerAddress(ELWServerKind::kNci, address, sizeof address, &err, kInfinite),
        1);
    EXPECT_STREQ(address, "");
    EXPECT_EQ(services.StopNciServer(&err, kInfinite), 1) << "a stopped server stays stopped";

    services.initialised = 0;
    EXPECT_EQ(services.StopNciServer(&err, kInfinite), 0);
    EXPECT_EQ(err, 12);
    EXPECT_EQ(services.SetHostAddress(ELWServerKind::kNci, "127.0.0.1", &err, kInfinite), 0);
    EXPECT_EQ(err, 12);
    services.initialised = 1;
  }
  EXPECT_EQ(nettest::SettledThreads(threads), threads);
  EXPECT_EQ(nettest::SettledDescriptors(fds), fds);
}

TEST(NetworkServices, HostAddressSettersStoreClearOrRefuseWhatDoesNotFit) {
  SLWNetworkServices services;
  const std::string tooLong(72, '1');
  struct Case {
    ELWServerKind kind;
    const char* text;
    int result;
    int err;
    const char* stored;
  };
  const Case cases[] = {
      {ELWServerKind::kUdp, "127.0.0.1", 1, 0, "127.0.0.1"},
      {ELWServerKind::kUdp, nullptr, 1, 0, ""},
      {ELWServerKind::kHttp, "::1", 1, 0, "::1"},
      {ELWServerKind::kHttp, "", 1, 0, ""},
      {ELWServerKind::kNci, tooLong.c_str(), 0, 74, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(services.SetHostAddress(c.kind, "10.0.0.1", nullptr, kInfinite), 1);
    int err = -1;
    EXPECT_EQ(services.SetHostAddress(c.kind, c.text, &err, kInfinite), c.result) << c.stored;
    EXPECT_EQ(err, c.err);
    char address[72] = "x";
    services.GetServerAddress(c.kind, address, sizeof address, &err, kInfinite);
    EXPECT_STREQ(address, c.stored);
  }
}

TEST(NetworkServices, TheFirstKnownAddressIsEmptyWhileNoneIsKnown) {
  SLWNetworkServices services;
  char address[72] = "x";
  EXPECT_EQ(services.GetFirstKnownAddress(address, kInfinite), -2);
  EXPECT_STREQ(address, "");
  if (services.CollectHostAddresses() != 1) return;  // a host without a resolvable name
  char first[72] = {};
  ASSERT_EQ(services.GetKnownAddress(0, first, sizeof first, kInfinite), 1);
  EXPECT_EQ(services.GetFirstKnownAddress(address, kInfinite), 1);
  EXPECT_STREQ(address, first);
}

// The interaction reader of the mirror tests: the notify word and the members of interaction 7.
struct ReaderFixture {
  int result = 0;
  int32_t members = 3;
  int32_t unreadable = 0;  // the last this many members cannot be read
  int calls = 0;
};

int ReadInteraction(void* context, int32_t interaction,
                    SLWArray<SLWNetworkServices::SLWRemoteMember>* members, int32_t* failed) {
  auto* f = static_cast<ReaderFixture*>(context);
  ++f->calls;
  if (interaction != 7) return 18;
  if (f->result != 0) return f->result;
  for (int32_t i = 0; i < f->members; ++i) {
    SLWNetworkServices::SLWRemoteMember m;
    if (i >= f->members - f->unreadable) {
      m = {0, 1, ~uint64_t{0}};
      ++*failed;
    } else {
      m.ctrlType = 10 + i;
    }
    members->PushBack(m);
  }
  return 0;
}

constexpr uint32_t kBegin = 1031, kData = 1032, kEnd = 1033, kStarted = 1035, kEnded = 1036;
constexpr uint32_t kStopped = 1037, kRunning = 1039, kRequestDone = 1040, kRelease = 1057,
                   kRegistry = 1070;

lwos::WPARAM Started(int32_t kind) {
  return static_cast<lwos::WPARAM>(0x10000 | kind);
}
constexpr lwos::LPARAM kByKind = static_cast<lwos::LPARAM>(0x80000000u);

TEST(NetworkServices, ProcessMessagesKeepOneMirrorNodePerRunningProcess) {
  SLWNetworkServices services;
  struct Refused {
    uint32_t message;
    lwos::WPARAM wParam;
    lwos::LPARAM lParam;
    const char* what;
  };
  const Refused refused[] = {
      {1028, 0, 0, "below the range"},
      {1072, 0, 0, "above the range"},
      {kStarted, 5, 21, "state 0: wParam below 0x10000"},
      {kStarted, Started(39), 21, "kind above 38"},
      {kEnded, 39, kByKind, "end by a kind above 38"},
      {kRunning, 0, kByKind, "state by kind"},
      {kRequestDone, 0, 0, "request category 0"},
      {kRequestDone, 29, 0, "request category 29"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(services.HandleWindowMessage(nullptr, r.message, r.wParam, r.lParam), 13) << r.what;
    EXPECT_EQ(services.processMirror.count, 0) << r.what;
  }
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kRequestDone, 0x50000 | 28, 0), 0);

  ASSERT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(4), 21), 0);
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(9), 22), 0);
  ASSERT_EQ(services.processMirror.count, 2);
  SLWNetworkServices::SLWRemoteTaskNode* node = services.FindProcessByAgent(21);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->AgentType(), 4);
  EXPECT_EQ(node->State(), 1);
  EXPECT_NE(node->startTime, 0u);
  EXPECT_EQ(services.FindProcessByKind(9), services.FindProcessByAgent(22));

  EXPECT_EQ(services.HandleWindowMessage(nullptr, kRunning, 0, 21), 0);
  EXPECT_EQ(node->State(), 3);
  node->PendingState() = 1;
  node->startTime = LWRunTimeEnvironement::MirrorExpiry(LWRunTimeEnvironement::MirrorTimeNow());
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kRunning, 0, 21), 0);
  EXPECT_EQ(node->PendingState(), 1) << "another state pending until its deadline";
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kStopped, 0, 21), 0);
  EXPECT_EQ(node->State(), 1);
  EXPECT_EQ(node->PendingState(), 0) << "the pending state was reached";

  EXPECT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(4), 21), 0);
  EXPECT_EQ(services.processMirror.count, 2) << "a restart refreshes its node";
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kEnded, 9, kByKind), 0);
  EXPECT_EQ(services.FindProcessByKind(9), nullptr);
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kEnded, 0, 21), 0);
  EXPECT_EQ(services.processMirror.count, 0);

  // Without controller connections nothing is released and the registry's records go nowhere.
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kRelease, 1, 0), 0);
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kRegistry, 100, 5), 0);

  services.initialised = 0;
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(4), 21), 12);
  services.initialised = 1;
}

// The replay lists a newly linked controller is sent: per mirrored process its start and, unless
// it is waiting (state 1), its state; per open interaction its begin with its member counts.
TEST(NetworkServices, TheReplayListsRetellWhatIsMirrored) {
  SLWNetworkServices services;
  SLWArray<SLWMessageRecord> records;
  int err = -1;
  ASSERT_EQ(services.GetProcessReplay(&records, &err, kInfinite), 1);
  EXPECT_EQ(records.count, 0);
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(4), 21), 0);
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kStarted, Started(9), 22), 0);
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kRunning, 0, 22), 0);
  using Words = std::array<int32_t, 7>;
  auto words = [&records] {
    std::vector<Words> out;
    for (int32_t i = 0; i < records.count; ++i) {
      Words w;
      std::memcpy(w.data(), &records.data[i], sizeof w);
      out.push_back(w);
    }
    return out;
  };
  ASSERT_EQ(services.GetProcessReplay(&records, &err, kInfinite), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(words(), (std::vector<Words>{{0, 1035, 0x10004, 21, 0, 0, 0},
                                         {0, 1035, 0x10009, 22, 0, 0, 0},
                                         {0, 1039, 1, 22, 0, 0, 0}}))
      << "a waiting process is one record, a running one two";
  services.FindProcessByAgent(21)->State() = 2;
  services.FindProcessByAgent(22)->State() = 0;
  ASSERT_EQ(services.GetProcessReplay(&records, &err, kInfinite), 1);
  EXPECT_EQ(words(), (std::vector<Words>{{0, 1035, 0x10004, 21, 0, 0, 0},
                                         {0, 1038, 1, 21, 0, 0, 0},
                                         {0, 1035, 0x10009, 22, 0, 0, 0},
                                         {0, 1037, 1, 22, 0, 0, 0}}))
      << "a deactivated process, then one of another state";

  ReaderFixture reader;
  reader.unreadable = 1;
  services.SetInteractionReader(&ReadInteraction, &reader);
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kBegin, 3, (5 << 16) | 7), 0);
  ASSERT_EQ(services.GetInteractionReplay(&records, &err, kInfinite), 1);
  EXPECT_EQ(words(), (std::vector<Words>{{0, 1031, 3, (5 << 16) | 7, 0, 3, 1}}));
  services.initialised = 0;
  EXPECT_EQ(services.GetProcessReplay(&records, &err, kInfinite), -2);
  EXPECT_EQ(err, 12);
  EXPECT_EQ(services.GetInteractionReplay(&records, &err, kInfinite), -2);
  EXPECT_EQ(err, 12);
  services.initialised = 1;
  EXPECT_EQ(services.ResetMirror(kInfinite), 1);
}

TEST(NetworkServices, InteractionMessagesMirrorOpenInteractionsOnly) {
  SLWNetworkServices services;
  ReaderFixture reader;
  const auto lParam = static_cast<lwos::LPARAM>((5 << 16) | 7);  // owner 5, interaction 7
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kBegin, 3, lParam), 18) << "no reader";
  services.SetInteractionReader(&ReadInteraction, &reader);
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kBegin, 44, lParam), 13) << "type above 43";
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kBegin, 3, (5 << 16) | 8), 18) << "unknown";
  reader.result = 75;
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kBegin, 3, lParam), 75) << "not open";
  EXPECT_EQ(services.interactionMirror.count, 0);

  reader.result = 0;
  reader.unreadable = 1;
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kBegin, 3, lParam), 0);
  ASSERT_EQ(services.interactionMirror.count, 1);
  SLWNetworkServices::SLWRemoteFeatureNode* node = services.FindInteraction(7);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->agentNumber, 5);
  EXPECT_EQ(node->interactionType, 3);
  EXPECT_EQ(node->pendingCode, 75);
  EXPECT_EQ(node->qPending, 1);
  ASSERT_EQ(node->members.count, 3);
  EXPECT_EQ(node->members[1].ctrlType, 11);
  EXPECT_EQ(node->members[2].bPending, 1);

  EXPECT_EQ(services.HandleWindowMessage(nullptr, kData, 0, kByKind), 13);
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kData, 2, 7), 0);
  EXPECT_EQ(node->members[2].bPending, 0);
  EXPECT_EQ(node->qPending, 0);
  EXPECT_EQ(node->pendingCode, 0) << "nothing pending any more";

  reader.unreadable = 0;
  reader.members = 2;
  ASSERT_EQ(services.HandleWindowMessage(nullptr, kBegin, 4, lParam), 0);
  EXPECT_EQ(services.interactionMirror.count, 1) << "a second begin refreshes the node";
  EXPECT_EQ(services.FindInteraction(7)->members.count, 2);
  EXPECT_EQ(services.FindInteraction(7)->interactionType, 4);

  EXPECT_EQ(services.HandleWindowMessage(nullptr, kEnd, 0, kByKind), 13);
  EXPECT_EQ(services.HandleWindowMessage(nullptr, kEnd, 0, 7), 0);
  EXPECT_EQ(services.interactionMirror.count, 0);
  EXPECT_EQ(services.ResetMirror(kInfinite), 1);
}

TEST(NetworkServices, TheHiddenWindowHandsItsMessagesToTheMirror) {
  SLWNetworkServices services;
  lwos::WNDCLASS wc{};
  wc.lpfnWndProc = &NetworkWatchdogWindowProc;
  wc.hInstance = lwos::GetModuleHandle(nullptr);
  wc.lpszClassName = "LWNetworkServicesMirrorTest";
  ASSERT_NE(lwos::RegisterClass(&wc), 0);
  lwos::HWND window = lwos::CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                           wc.hInstance, &services);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(lwos::SendMessage(window, kStarted, Started(2), 40), 0);
  EXPECT_NE(services.FindProcessByAgent(40), nullptr);
  EXPECT_EQ(lwos::SendMessage(window, kStarted, 2, 41), 13);
  EXPECT_EQ(services.processMirror.count, 1);
  EXPECT_EQ(services.Reset(kInfinite), 1);
  EXPECT_EQ(services.processMirror.count, 0) << "each start begins with an empty mirror";
  ASSERT_TRUE(lwos::DestroyWindow(window));
  lwos::UnregisterClass(wc.lpszClassName, wc.hInstance);
}

}  // namespace
}  // namespace lw
