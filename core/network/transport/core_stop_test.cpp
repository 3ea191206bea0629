// The core's stop while its servers are busy with peers that do not play along: many controller
// links whose controllers never answer a notice, a peer that says nothing, an HTTP client that
// never finishes its request and a flood of datagrams. LWTerminate returns within its time-out
// and the core starts again at once. Everything runs on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/link/nci_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A socket listening on every address at port that never accepts: a controller's NII side that
// takes connections into its backlog and never answers, and, once the backlog is full, leaves
// further connects waiting.
int SilentListener(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class CoreStopUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::PrepareStaticCoreStart("lw-stop", &base, &data));
    runtime = GlobalCoreRuntime;
    savedNci = GlobalNciParam;
    savedHttp = GlobalRcHttpParam;
    savedUdp = GlobalRemoteControlParam;
    ASSERT_NO_FATAL_FAILURE(testing_support::WarmUpCoreOnce(&data));
    threadsBefore = nettest::Threads();
    for (auto* reserved : {&nci, &nii, &http})
      *reserved = std::make_unique<nettest::ReservedPort>();
    udpPort = nettest::FreePort(SOCK_DGRAM);
    ASSERT_NE(nci->port, 0);
    ASSERT_NE(nii->port, 0);
    ASSERT_NE(http->port, 0);
    ASSERT_NE(udpPort, 0);
    // The options file would give the servers their records; there is none.
    GlobalNciParam.uidCore = 0;
    GlobalRcHttpParam = SLWNetHandlerParam::TcpAcceptorDefaults();
    GlobalRcHttpParam.uidCore = 0;
    GlobalRemoteControlParam = SLWNetHandlerParam::UdpReceiveDefaults();
    GlobalRemoteControlParam.uidCore = 0;
    data.bUseNci = data.bUseWebCtrl = data.bUseUdpCtrl = 1;
    data.portNci = nci->port;
    data.portNii = nii->port;
    data.portWebCtrl = http->port;
    data.portUdpCtrl = udpPort;
    for (char* ip : {data.strNciIp, data.strWebCtrlIp, data.strUdpCtrlIp}) {
      std::snprintf(ip, 72, "127.0.0.1");
    }
  }
  void TearDown() override {
    LWTerminate(kInfinite);
    for (int& fd : peers) CloseSocketHandle(&fd);
    CloseSocketHandle(&silentNii);
    EXPECT_LE(nettest::SettledThreads(threadsBefore), threadsBefore) << "no thread left";
    GlobalNciParam = savedNci;
    GlobalRcHttpParam = savedHttp;
    GlobalRemoteControlParam = savedUdp;
    GlobalRuntimeOptions.bUseNci = GlobalRuntimeOptions.bUseRcHttp =
        GlobalRuntimeOptions.bUseRemoteControl = 0;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  int32_t Controllers() { return nettest::LinkedControllers(runtime->networkServices, 1000); }
  bool ControllersBecome(int32_t count) {
    return nettest::ControllersBecome(runtime->networkServices, count, std::chrono::seconds(30),
                                      1000);
  }
  // count controllers linked, each by a name of its own that resolves to a loopback address
  // (its back channel goes there, to the NII port).
  void LinkControllers(int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "127.0.%d.%d", 1 + i / 250, 1 + i % 250);
      const int fd = nettest::RawNciHello(nci->port, name);
      ASSERT_GE(fd, 0) << name;
      peers.push_back(fd);
    }
    ASSERT_TRUE(ControllersBecome(count));
  }
  // A notice of the core that every controller hears.
  void PostNotice(int32_t lParam) {
    const lwos::HWND window = SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(lwos::PostMessage(window, WM_LW_INTERACTION_END, 8, lParam));
  }

  std::string base;
  LWRunTimeEnvironement::SLWAppFrontendData data{};
  SLWCoreRuntime* runtime = nullptr;
  SLWNciParam savedNci;
  SLWNetHandlerParam savedHttp;
  SLWNetHandlerParam savedUdp;
  int threadsBefore = 0;
  std::unique_ptr<nettest::ReservedPort> nci;
  std::unique_ptr<nettest::ReservedPort> nii;
  std::unique_ptr<nettest::ReservedPort> http;
  uint16_t udpPort = 0;
  int silentNii = -1;
  std::vector<int> peers;
};

TEST_F(CoreStopUnderLoad, TheStopEndsInItsTimeOutWhateverThePeersDoAndTheCoreStartsAgain) {
  ASSERT_EQ(LWInit(&data), 0);
  ASSERT_EQ(GlobalRuntimeOptions.bUseNci, 1);
  ASSERT_EQ(GlobalRuntimeOptions.bUseRcHttp, 1);
  ASSERT_EQ(GlobalRuntimeOptions.bUseRemoteControl, 1);
  nii->Release();
  silentNii = SilentListener(data.portNii);
  ASSERT_GE(silentNii, 0);
  ASSERT_NO_FATAL_FAILURE(LinkControllers(200));
  // Notices for all of them: every back channel waits for a controller that never answers.
  for (int32_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(PostNotice(5000 + i));
  // A peer that connects to the NCI port and says nothing.
  const int silent = nettest::ConnectLoopback(SOCK_STREAM, data.portNci);
  ASSERT_GE(silent, 0);
  peers.push_back(silent);
  // An HTTP client that never finishes its request.
  int slow = nettest::ConnectLoopback(SOCK_STREAM, data.portWebCtrl);
  ASSERT_GE(slow, 0);
  peers.push_back(slow);
  const char partial[] = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(SendAll(&slow, partial, sizeof partial - 1, 5), sizeof partial - 1);
  // A flood of datagrams until the stop has returned (bounded all the same).
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    const int fd = nettest::ConnectLoopback(SOCK_DGRAM, udpPort);
    const char datagram[] = "CMD=STATUS";
    for (int i = 0; flooding && i < 5'000'000; ++i) {
      ::send(fd, datagram, sizeof datagram - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    ::close(fd);
  });
  // The services answer meanwhile: nothing waits for a controller under their lock.
  int err = 0;
  int32_t port = 0;
  EXPECT_EQ(runtime->networkServices.GetServerPort(ELWServerKind::kNci, &port, &err, 2000), 1)
      << err;

  const auto begun = std::chrono::steady_clock::now();
  const int stopped = LWTerminate(5000);
  const auto took = std::chrono::steady_clock::now() - begun;
  flooding = false;
  flood.join();
  EXPECT_EQ(stopped, 0);
  EXPECT_LT(took, std::chrono::seconds(6))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(Controllers(), 0);
  EXPECT_EQ(LWInit(&data), 0) << "the core starts again right after";
}

}  // namespace
}  // namespace lw
