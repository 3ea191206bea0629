// The main window against a core whose network controller runs: a network calibration's end
// report is answered.
#include "desk/main/main_window.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::WaitUntil;

constexpr int kWaitMs = 60000;

// A loopback port kept bound (SO_REUSEADDR, never listening) while it lives: no other process,
// nor a connection's source port, takes it before the core's server, which binds with
// SO_REUSEADDR too. Port 0 when none could be had.
struct HeldPort {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  HeldPort() {
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// The core's options in the run's data folder: an identity and its NCI server on loopback, so
// that the network controller starts with the presentation mode the window asks for.
bool WriteNciOptions(const std::string& folder, const HeldPort& nci, const HeldPort& nii) {
  if (nci.port == 0 || nii.port == 0) return false;
  std::ofstream file(folder + "Lumacore.ini");
  file
      << "<?xml version=\"1.0\"?>\n<Orvane><Lumacore><RuntimeOptions>"
      << "<Global><Common uidCore=\"1\"/></Global><Network><NCI bUse=\"1\" ip=\"127.0.0.1\" port=\""
      << nci.port << "\" NIIport=\"" << nii.port
      << "\"/></Network></RuntimeOptions></Lumacore></Orvane>\n";
  return static_cast<bool>(file);
}

// Runs in a fresh process of its own. A network calibration the front end asks for binds its
// standard interaction; the window answers its steps with an abort, so the run fails and its
// session rests at its end report for the user's answer: the window answers finish there and
// the session ends (its interaction ends with it).
TEST(MainWindowNetwork, AFailedNetworkRunsEndReportIsAnsweredWithFinish) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowNetwork.AFailedNetworkRuns*", {});
    return;
  }
  MainWindowRun run;
  const HeldPort nci, nii;
  ASSERT_TRUE(WriteNciOptions(run.dataFolder, nci, nii));
  ASSERT_TRUE(testing_support::LoadTestCore());
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 9;
  request.params[3] = 0x3;
  int err = 0;
  ASSERT_GE(Core().BehaviourRequest(request, &err, 0, kInfinite), 0) << err;
  ASSERT_TRUE(WaitUntil([&] { return window.NetworkSessionBinding().IsBound(); }, kWaitMs))
      << "the network session's interaction was not bound";
  const int32_t id = window.NetworkSessionBinding().GetInteractionId();
  const auto ended = [&] {
    const auto& all = window.Ended();
    return std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.first == id; });
  };
  EXPECT_TRUE(WaitUntil(ended, kWaitMs)) << "the session still waits at its end report";
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

}  // namespace
}  // namespace lumadesk
