#include "core/network/network_services.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "core/network/net_test_support.h"
#include "core/runtime/gui_ctrl_data.h"
#include "core/runtime/server_params.h"
#include "core/runtime/window_classes.h"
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
  EXPECT_EQ(services.GetKnownIPList(&block, &err), 0);
  EXPECT_EQ(err, 7) << "nothing collected yet";

  if (services.CollectHostAddresses() == 1) {
    ASSERT_EQ(services.GetKnownIPList(&block, &err), 1);
    int32_t count = 0;
    std::memcpy(&count, block.initBuffer + 1024, sizeof count);
    EXPECT_EQ(count, services.KnownAddressCount(kInfinite));
    ASSERT_GE(block.workSize, static_cast<uint32_t>(count) * 72);
    char first[72];
    ASSERT_EQ(services.GetKnownAddress(0, first, sizeof first, kInfinite), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.workBuffer), first);
    char name[1024];
    ASSERT_EQ(services.GetHostName(name, sizeof name, kInfinite), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block.initBuffer), name);
  }
  block.Free();
}

}  // namespace
}  // namespace lw
