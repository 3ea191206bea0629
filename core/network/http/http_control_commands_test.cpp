#include "core/network/http/http_control_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/network/http/http_test_support.h"
#include "core/network/transport/udp_rc_receiver.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {
namespace {

using httptest::Body;
using httptest::Exchange;
using httptest::Header;
using httptest::Server;
using httptest::TestCore;

class ControlCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    savedAllow = GlobalRuntimeOptions.bAllowCtrlReq_Present;
    GlobalRuntimeOptions.bAllowCtrlReq_Present = 1;
  }
  void TearDown() override { GlobalRuntimeOptions.bAllowCtrlReq_Present = savedAllow; }
  std::string Message(const std::string& query) {
    const std::string body =
        Body(Exchange(server.port, "GET /control.htm?" + query + " HTTP/1.1\r\n\r\n"));
    const std::string start = "core No: <B>3</B><BR><HR><BR>";
    const size_t at = body.find(start);
    const size_t end = body.find("</BODY><HEAD>");
    if (at == std::string::npos || end == std::string::npos) return "<no page>" + body;
    return body.substr(at + start.size(), end - at - start.size());
  }
  int32_t savedAllow = 1;
  TestCore core;
  Server server{&core};
};

TEST_F(ControlCommands, PresentationFollowsTheOptionAndThePresenters) {
  GlobalRuntimeOptions.bAllowCtrlReq_Present = 0;
  EXPECT_EQ(Message("present=1"),
            "Control command was disabled and is not suitable.<BR>To use this control command, "
            "you have to activate the ability via config file.<BR>");
  EXPECT_TRUE(core.presentation.empty()) << "no presenter touched";
  GlobalRuntimeOptions.bAllowCtrlReq_Present = 1;
  EXPECT_EQ(Message("present=1"), "NO presentation behaviour available.<BR>");
  core.presenters = 2;
  EXPECT_EQ(Message("present=1"), "The presentation behaviour is set to ON.<BR>");
  EXPECT_EQ(Message("present=0"), "The presentation behaviour is set to OFF.<BR>");
  EXPECT_EQ(Message("present"), "unknown control command value<BR>");
  ASSERT_EQ(core.presentation.size(), 3u);
  EXPECT_TRUE(core.presentation[1]);
  EXPECT_FALSE(core.presentation[2]);
  EXPECT_EQ(Message("bogus=1&nothing"), "unknown control command<BR>");
}

TEST_F(ControlCommands, CalibrateStartsAndStopsTheCalibrations) {
  EXPECT_EQ(Message("calibrate=M1"), "Start calibration behaviour was successful.<BR>");
  ASSERT_EQ(core.requests.size(), 1u);
  EXPECT_EQ(core.requests[0].category, 2);
  EXPECT_EQ(core.requests[0].code, 6);
  EXPECT_EQ(core.requests[0].params[3], 1);
  EXPECT_EQ(core.requests[0].params[0], 1);
  EXPECT_EQ(core.requests[0].params[1], 1);
  EXPECT_EQ(core.requests[0].origin, 1);
  EXPECT_TRUE(core.waited[0]) << "the server's record waits for requests";
  EXPECT_EQ(Message("calibrate=N2"), "Start calibration behaviour was successful.<BR>");
  EXPECT_EQ(core.requests[1].code, 9);
  EXPECT_EQ(core.requests[1].params[3], 19);
  core.requests.clear();
  EXPECT_EQ(Message("calibrate=NC"), "Stop calibration behaviour was successful.<BR>");
  ASSERT_EQ(core.requests.size(), 2u);
  EXPECT_EQ(core.requests[0].category, 3);
  EXPECT_EQ(core.requests[0].code, 6);
  EXPECT_EQ(core.requests[1].code, 9);
  core.requests.clear();
  EXPECT_EQ(Message("calibrate=M"), "unknown control command value<BR>");
  EXPECT_EQ(Message("calibrate=X1"),
            "Could not start calibration behaviour! Requested calibration behaviour is "
            "unknown.<BR>");
  EXPECT_EQ(Message("calibrate=M7"), "Could not start calibration behaviour! Unknown request.<BR>");
  EXPECT_TRUE(core.requests.empty());
  core.acceptRequests = false;
  EXPECT_EQ(Message("calibrate=m0"), "Start calibration behaviour failed.<BR>");
}

TEST_F(ControlCommands, SaveNamesAFileOfTheExchangeFolderOnly) {
  const std::string folder = (core.root / "data").string() + "/";
  EXPECT_EQ(Message("save=set1"),
            "Save data to file<BR>\"" + folder + "set1.lws\"<BR>was successful.<BR>");
  EXPECT_EQ(core.requests.back().category, 11);
  EXPECT_EQ(core.requests.back().code, 15);
  EXPECT_EQ(core.requests.back().params[1], 1);
  EXPECT_EQ(core.requests.back().fFlags, 11u);
  // Without a name and without a loaded set: a name of the arrival time.
  const std::string made = Message("save");
  EXPECT_NE(made.find(folder + "LWSet_Xml_"), std::string::npos) << made;
  EXPECT_NE(made.find(".lws\"<BR>was successful."), std::string::npos) << made;
  core.lastSet = "/calib/last.LWS";
  EXPECT_NE(Message("save").find("\"/calib/last.LWS\""), std::string::npos);
  // A name that leaves the folder saves nothing.
  core.requests.clear();
  for (const char* name : {"../x", "..%2fx", "a/b", "a\\b", "C:x", "/etc/x"}) {
    const std::string message = Message(std::string("save=") + name);
    EXPECT_NE(message.find("Could not determine calibration file name."), std::string::npos)
        << name << message;
  }
  EXPECT_TRUE(core.requests.empty());
}

TEST_F(ControlCommands, PresetsSettingsAndFrontEndNotices) {
  const std::string folder = (core.root / "data").string() + "/";
  EXPECT_EQ(Message("preset=4"), "Set Preset 4 request was successful.<BR>");
  ASSERT_EQ(core.requests.size(), 2u) << "the run-time data are cleared first";
  EXPECT_EQ(core.requests[0].category, 18);
  EXPECT_EQ(core.requests[1].category, 10);
  EXPECT_EQ(core.requests[1].fFlags, 139u);
  EXPECT_EQ(std::string(core.requests[1].path), folder + "Preset4.lws");
  EXPECT_EQ(Message("settings=2"), "Load settings 2 request was successful.<BR>");
  EXPECT_EQ(core.defaultName, folder + "Settings2.lws");
  EXPECT_EQ(Message("preset"), "unknown control command value<BR>");
  EXPECT_EQ(Message("exit"), "Close application message was successful send.<BR>");
  EXPECT_EQ(Message("togglehook"), "Toogle hooking message was successful send.<BR>");
  core.haveWindow = false;
  EXPECT_EQ(Message("exit"), "Close application message could not be send.<BR>");
  EXPECT_EQ(Message("settings=1"), "unknown control command value<BR>");
  ASSERT_GE(core.notices.size(), 3u);
  EXPECT_EQ(core.notices[0], ELWFrontendNotice::kLoadPreset);
  EXPECT_EQ(core.notices[1], ELWFrontendNotice::kClose);
  EXPECT_EQ(core.notices[2], ELWFrontendNotice::kHttpCommand);
}

TEST_F(ControlCommands, ShutdownTakesOneOrTwoOnly) {
  EXPECT_EQ(Message("shutdown=1"), "Initiate system shutdown was successful.<BR>");
  EXPECT_EQ(Message("shutdown=2"), "Initiate system restart was successful.<BR>");
  EXPECT_EQ(Message("shutdown=3"),
            "Wrong parameter! The shutdown request could not initiated.<BR>");
  EXPECT_EQ(Message("shutdown"), "Wrong parameter! The shutdown request could not initiated.<BR>");
  ASSERT_EQ(core.shutdowns.size(), 2u);
  EXPECT_EQ(core.shutdowns[0], "shutdown:Shut down operation system.");
  EXPECT_EQ(core.shutdowns[1], "restart:Restart operation system.");
  // The form of the system control page: the POST restarts and redirects to the page.
  const std::string posted = Exchange(
      server.port, "POST /syscontrol.?page=syscontrol.htm&shutdown=2 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(posted.substr(0, posted.find("\r\n")), "HTTP/1.1 301 MOVED");
  EXPECT_EQ(Header(posted, "Location"), "http://h/syscontrol.htm");
  EXPECT_EQ(core.shutdowns.back(), "restart:Restart operation system.");
}

TEST_F(ControlCommands, ExecuteRunsProgramsOfTheExecuteFolderWithoutAShell) {
  const std::filesystem::path execute = core.root / "data" / "Execute";
  std::filesystem::create_directories(execute);
  const std::filesystem::path out = core.root / "out.txt";
  const std::filesystem::path script = execute / "my tool";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$0.out\"\n";
  ::chmod(script.c_str(), 0755);
  std::ofstream(core.root / "outside") << "#!/bin/sh\ntouch \"$0.ran\"\n";
  ::chmod((core.root / "outside").c_str(), 0755);

  const std::filesystem::path result = execute / "my tool.out";
  ASSERT_EQ(::mkfifo(result.c_str(), 0600), 0);
  EXPECT_EQ(Message("execute=%22..%2F..%2Fmy%20tool%22%20-x%20%22a%20b%22%20%3Bid"),
            "File: &quot;my tool -x &quot;a b&quot; ;id&quot; was executed.");
  // The program writes its words into a pipe the test reads until the program closes it.
  const int fd = ::open(result.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string words;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      words.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    }
  }
  ::close(fd);
  EXPECT_EQ(words, "[-x]\n[a b]\n[;id]\n") << "parameters are words, not shell text";
  // A name is taken from the Execute folder only, whatever folder it names.
  EXPECT_EQ(Message("execute=..%2F..%2F..%2Foutside"),
            "Failed to execute file: &quot;outside&quot;.");
  EXPECT_EQ(Message("execute=..\\..\\outside"), "Failed to execute file: &quot;outside&quot;.");
  EXPECT_FALSE(std::filesystem::exists(core.root / "outside.ran"));
  EXPECT_EQ(Message("execute"), "No executable specified.<BR>");
  EXPECT_EQ(Message("execute=%22%22"), "No executable specified.<BR>");
}

TEST_F(ControlCommands, TheOptionPagesOfferTheirForms) {
  const std::string sys = Body(Exchange(server.port, "GET /syscontrol.htm HTTP/1.1\r\n\r\n"));
  EXPECT_NE(sys.find("<TITLE>system control options</TITLE>"), std::string::npos);
  EXPECT_NE(sys.find("system control options for Lumacore core No: <B>3</B><BR><BR>"),
            std::string::npos);
  EXPECT_NE(sys.find("&nbsp;|&nbsp;<A HREF=\"/main.htm\">content channels</A>&nbsp;|&nbsp;<A "
                     "HREF=\"/extoutcontrol.htm\">extended output control</A>&nbsp;|&nbsp;<A "
                     "HREF=\"/calibinfo.htm\">calibration informations</A>&nbsp;|&nbsp;<A "
                     "HREF=\"/devinfo.htm\">device informations</A>&nbsp;|<BR><HR>"),
            std::string::npos);
  EXPECT_NE(sys.find("ACTION=\"syscontrol.?page=syscontrol.htm&shutdown=1\""), std::string::npos);
  EXPECT_NE(sys.find("ACTION=\"startproc?page=syscontrol.htm\""), std::string::npos);
  const std::string ext = Body(Exchange(server.port, "GET /extoutcontrol.htm HTTP/1.1\r\n\r\n"));
  EXPECT_NE(ext.find("ACTION=\"extoutcontrol.?page=extoutcontrol.htm&togglehook\""),
            std::string::npos);
  EXPECT_EQ(ext.find("HREF=\"/extoutcontrol.htm\""), std::string::npos);
  // The toggle form posts the command and redirects back.
  const std::string posted = Exchange(
      server.port, "POST /extoutcontrol.?page=extoutcontrol.htm&togglehook HTTP/1.1\r\n\r\n");
  EXPECT_EQ(Header(posted, "Location"), "http://127.0.0.1/extoutcontrol.htm");
  EXPECT_EQ(core.notices.back(), ELWFrontendNotice::kHttpCommand);
  // The calibration form's body is the calibrate command's argument.
  Exchange(server.port,
           "POST /calib?page=calibinfo.htm&calibrate HTTP/1.1\r\nContent-Length: 15\r\n\r\n"
           "N1=multi+client");
  ASSERT_FALSE(core.requests.empty());
  EXPECT_EQ(core.requests.back().code, 9);
  EXPECT_EQ(core.requests.back().params[3], 17);
}

TEST_F(ControlCommands, PlainLinesAndDatagramsGiveTheSameCommand) {
  EXPECT_NE(Exchange(server.port, "control.htm?exit\n").find("Close application message"),
            std::string::npos);
  EXPECT_EQ(Exchange(server.port, "control.htm?exit\n").rfind("<HTML>", 0), 0u) << "no status line";
  EXPECT_EQ(core.notices.size(), 2u);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// What a command asked of the core, as one comparable text.
std::string Effects(httptest::TestCore& core) {
  std::lock_guard<std::mutex> hold(core.mutex);
  std::string text;
  for (const auto& r : core.requests) {
    text += "request " + std::to_string(r.category) + "/" + std::to_string(r.code) + " " +
            std::to_string(r.params[3]) + " " + r.path + "\n";
  }
  for (const bool on : core.presentation) text += on ? "present on\n" : "present off\n";
  for (const ELWFrontendNotice n : core.notices) text += "notice " + std::to_string(int(n)) + "\n";
  for (const std::string& s : core.shutdowns) text += s + "\n";
  core.requests.clear();
  core.waited.clear();
  core.presentation.clear();
  core.notices.clear();
  core.shutdowns.clear();
  return text;
}

TEST(CommandTransports, EveryCommandHasTheSameEffectByUdpAndOnTheHttpPort) {
  httptest::TestCore core;
  core.presenters = 1;
  httptest::Server server(&core);
  ASSERT_EQ(server.started, 1);
  SLWOSS_NTH_UDP_RC_Recv receiver(&HandleHttpConnection);
  SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
  param.uidCore = 0;
  param.port = nettest::FreePort(SOCK_DGRAM);
  param.pOwner = &core;
  std::strcpy(param.hostName, "127.0.0.1");
  int err = 0;
  ASSERT_EQ(receiver.Start(&param, &err), 1);
  const int udp = nettest::ConnectLoopback(SOCK_DGRAM, param.port);

  const int32_t savedAllow = GlobalRuntimeOptions.bAllowCtrlReq_Present;
  GlobalRuntimeOptions.bAllowCtrlReq_Present = 1;
  int sentinel = 0;
  for (const char* command :
       {"present=1", "present=0", "preset=2", "settings=3", "calibrate=M1", "calibrate=NC",
        "save=night", "exit", "togglehook", "shutdown=2", "shutdown=9", "unknown=1"}) {
    const std::string line = std::string("control.htm?") + command + "\n";
    Exchange(server.port, line);
    const std::string byHttp = Effects(core);
    ASSERT_EQ(::send(udp, line.data(), line.size(), 0), static_cast<ssize_t>(line.size()));
    // Datagrams are served in order: once the next one is logged, this one is done.
    const std::string mark = "index.htm?sentinel=" + std::to_string(++sentinel);
    const std::string markLine = mark + "\n";
    ::send(udp, markLine.data(), markLine.size(), 0);
    bool seen = false;
    while (!seen && nettest::WaitFor(core.logged)) {
      for (const std::string& entry : core.Log())
        seen = seen || entry.find(mark) != std::string::npos;
    }
    ASSERT_TRUE(seen) << command;
    EXPECT_EQ(Effects(core), byHttp) << command;
  }
  GlobalRuntimeOptions.bAllowCtrlReq_Present = savedAllow;
  ::close(udp);
  receiver.Stop(15000, &err);
}

}  // namespace
}  // namespace lw
