#include "core/network/http/http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/network/http/http_test_support.h"
#include "core/network/services/net_test_support.h"
#include "core/network/transport/udp_rc_receiver.h"

namespace lw {
namespace {

using httptest::Body;
using httptest::Exchange;
using httptest::Header;
using httptest::Server;
using httptest::TestCore;

std::string StatusLine(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    httptest::WriteFile(std::filesystem::path(core.Htdocs()) / "index.htm",
                        "<HTML><BODY>index</BODY></HTML>");
  }
  TestCore core;
};

TEST_F(HttpServer, FilesOfTheDocumentFolderAreServedWithTheirTypeAndSharedHeader) {
  httptest::WriteFile(std::filesystem::path(core.Htdocs()) / "logo.PNG",
                      std::string("\x89PNG\0x", 6));
  std::filesystem::create_directories(std::filesystem::path(core.Htdocs()) / "sub");
  httptest::WriteFile(std::filesystem::path(core.Htdocs()) / "sub" / "a.jpeg", "jj");
  Server server(&core);
  ASSERT_EQ(server.started, 1);

  const std::string index = Exchange(server.port, "GET /index.htm HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(StatusLine(index), "HTTP/1.1 200 OK");
  EXPECT_EQ(Header(index, "Server"), "Lumacore/1.0");
  EXPECT_EQ(Header(index, "Date"), Header(index, "Expires"));
  EXPECT_NE(Header(index, "Date").find(" GMT"), std::string::npos);
  EXPECT_EQ(Header(index, "Cache-Control"), "no-cache");
  EXPECT_EQ(Header(index, "Content-Type"), "text/html");
  EXPECT_EQ(Body(index), "<HTML><BODY>index</BODY></HTML>");

  const std::string png = Exchange(server.port, "GET /logo.PNG HTTP/1.0\r\n\r\n");
  EXPECT_EQ(Header(png, "Content-Type"), "image/png");
  EXPECT_EQ(Header(png, "Content-Length"), "6");
  EXPECT_EQ(Body(png), std::string("\x89PNG\0x", 6));
  EXPECT_EQ(Header(Exchange(server.port, "GET /sub/a.jpeg HTTP/1.1\r\n\r\n"), "Content-Type"),
            "image/jpeg");

  // An empty file answers 400.
  httptest::WriteFile(std::filesystem::path(core.Htdocs()) / "empty.htm", "");
  EXPECT_EQ(StatusLine(Exchange(server.port, "GET /empty.htm HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 400 BAD REQUEST");
}

TEST_F(HttpServer, PathsLeavingTheDocumentFolderGetTheErrorPage) {
  httptest::WriteFile(core.root / "secret.htm", "secret");
  std::filesystem::create_symlink(core.root / "secret.htm",
                                  std::filesystem::path(core.Htdocs()) / "link.htm");
  std::filesystem::create_symlink(core.root, std::filesystem::path(core.Htdocs()) / "up");
  Server server(&core);
  ASSERT_EQ(server.started, 1);
  const std::string absolute = core.root.string() + "/secret.htm";
  for (const std::string& path : std::vector<std::string>{
           "/../secret.htm", "/sub/../../secret.htm", "/a\\..\\secret.htm", "//secret.htm",
           "/%2e%2e/secret.htm", "/..%2fsecret.htm", "/link.htm", "/up/secret.htm", "/" + absolute,
           "/" + absolute.substr(1), "/missing.htm", "/sub", "/xx"}) {
    const std::string answer = Exchange(server.port, "GET " + path + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK") << path;
    EXPECT_NE(answer.find("<TITLE>error page</TITLE>"), std::string::npos) << path;
    EXPECT_NE(answer.find("\"<EM>Error</EM>\""), std::string::npos) << path;
    EXPECT_NE(answer.find("Could not find the requested object."), std::string::npos) << path;
    EXPECT_EQ(answer.find("secret\""), std::string::npos) << path;
    EXPECT_EQ(Body(answer).find("secret"), std::string::npos) << path;
  }
}

TEST_F(HttpServer, RedirectsAndResultPages) {
  Server server(&core);
  ASSERT_EQ(server.started, 1);
  const std::string root = Exchange(server.port, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(root), "HTTP/1.1 301 MOVED");
  EXPECT_EQ(Header(root, "Location"), "/index.htm");
  EXPECT_EQ(Header(root, "Content-Length"), "<none>");
  EXPECT_EQ(Header(root, "Content-Type"), "<none>");

  const std::string refresh = Exchange(server.port, "GET /x?refresh HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(StatusLine(refresh), "HTTP/1.1 301 MOVED");
  EXPECT_EQ(Header(refresh, "Location"), "http://h/x");
  EXPECT_NE(refresh.find("\"<EM>Permitted</EM>\""), std::string::npos);

  const std::string posted =
      Exchange(server.port,
               "POST /refresh?page=calibinfo.htm HTTP/1.1\r\nHost: core:81\r\n"
               "Content-Length: 7\r\n\r\nrefresh");
  EXPECT_EQ(StatusLine(posted), "HTTP/1.1 301 MOVED");
  EXPECT_EQ(Header(posted, "Location"), "http://core:81/calibinfo.htm");
  EXPECT_NE(posted.find("\"<EM>Permitted</EM>\""), std::string::npos);
  EXPECT_NE(posted.find("\"<EM>OK.</EM>\""), std::string::npos);
  EXPECT_NE(posted.find("URL=http://core:81/calibinfo.htm\">"), std::string::npos);

  const std::string noQuery = Exchange(server.port, "POST /refresh HTTP/1.1\r\n\r\n");
  EXPECT_EQ(StatusLine(noQuery), "HTTP/1.1 200 OK");
  EXPECT_NE(noQuery.find("\"<EM>Error</EM>\""), std::string::npos);
  EXPECT_NE(noQuery.find("Reqired parameter missing."), std::string::npos);
  // Without a page the return address is the Referer, escaped inside the page.
  const std::string noPage =
      Exchange(server.port, "POST /refresh?x=1 HTTP/1.1\r\nReferer: http://a/\"><script>\r\n\r\n");
  EXPECT_EQ(noPage.find("<script>"), std::string::npos);
  EXPECT_NE(noPage.find("http://a/&quot;&gt;&lt;script&gt;"), std::string::npos);

  // A path that names no action, and one that names nothing, so that its query is not read.
  const std::string page = Exchange(server.port, "POST /main.htm?page=a HTTP/1.1\r\n\r\n");
  EXPECT_NE(page.find("Could not find the requested object."), std::string::npos);
  const std::string unknown = Exchange(server.port, "POST /nothing.htm?page=a HTTP/1.1\r\n\r\n");
  EXPECT_NE(unknown.find("Reqired parameter missing."), std::string::npos);
}

TEST_F(HttpServer, PlainLinesAreAnsweredWithTheBareText) {
  Server server(&core);
  ASSERT_EQ(server.started, 1);
  EXPECT_EQ(Exchange(server.port, "index.htm\n"), "<HTML><BODY>index</BODY></HTML>");
  EXPECT_EQ(Exchange(server.port, "index.htm\r\n"), "<HTML><BODY>index</BODY></HTML>");
  // A failed page is replaced by the error page, answered like any page.
  const std::string missing = Exchange(server.port, "missing.htm\n");
  EXPECT_EQ(missing.rfind("<HTML><HEAD><TITLE>error page</TITLE>", 0), 0u) << missing;
  // Every status but 200 writes "-1" in place of the header.
  EXPECT_EQ(Exchange(server.port, "x?refresh\n").substr(0, 8), "-1<HTML>");
  EXPECT_EQ(Exchange(server.port, "?a\n"), "-1");
  // A plain line is a path: one naming a method is no request but a missing file.
  EXPECT_NE(Exchange(server.port, "POST /refresh?page=a\n").find("<TITLE>error page</TITLE>"),
            std::string::npos);
  // One character or less is dropped.
  EXPECT_EQ(Exchange(server.port, "x\n"), "");
  EXPECT_EQ(Exchange(server.port, "\r\n"), "");
}

TEST_F(HttpServer, BadHeadsAreDroppedWithoutAnswerAndTheServerGoesOn) {
  Server server(&core, 300);
  ASSERT_EQ(server.started, 1);
  Exchange(server.port, "GET /index.htm HTTP/1.1\r\n\r\n");
  const int descriptors = nettest::OpenDescriptors();
  EXPECT_EQ(Exchange(server.port, "HEAD /index.htm HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(Exchange(server.port, "PUT /index.htm HTTP/1.1\r\n\r\n"), "");
  EXPECT_EQ(Exchange(server.port, "GET HTTP/1.1\r\n\r\n"), "");
  // Bare line feeds never end the header block: dropped after the I/O time-out.
  EXPECT_EQ(Exchange(server.port, "GET /index.htm HTTP/1.1\nHost: h\n\n"), "");
  // A request line of 512000 bytes never ends within the line limit.
  EXPECT_EQ(Exchange(server.port, "GET /" + std::string(512000, 'a') + " HTTP/1.1\r\n\r\n"), "");
  // A header block larger than the receive buffer is never completed.
  EXPECT_EQ(Exchange(server.port,
                     "GET /index.htm HTTP/1.1\r\nX: " + std::string(600000, 'b') + "\r\n\r\n"),
            "");
  // A client that sends nothing is closed after the time-out.
  EXPECT_EQ(Exchange(server.port, ""), "");
  EXPECT_EQ(StatusLine(Exchange(server.port, "GET /index.htm HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 200 OK");
  EXPECT_LE(nettest::SettledDescriptors(descriptors), descriptors);
}

TEST_F(HttpServer, BodiesAreAssembledWithinTheTimeOutOrRefused) {
  Server server(&core, 400);
  ASSERT_EQ(server.started, 1);
  // A body in several segments is assembled.
  {
    const int fd = nettest::ConnectLoopback(SOCK_STREAM, server.port);
    ASSERT_GE(fd, 0);
    httptest::SendText(fd, "POST /refresh?page=a.htm HTTP/1.1\r\nContent-Length: 10\r\n\r\n12");
    std::this_thread::yield();
    httptest::SendText(fd, "3456");
    httptest::SendText(fd, "7890");
    EXPECT_EQ(StatusLine(httptest::ReadAll(fd)), "HTTP/1.1 301 MOVED");
    ::close(fd);
  }
  // A client that stops mid-body, or one that disconnects, gets 400 / nothing and the worker
  // goes on.
  {
    const int fd = nettest::ConnectLoopback(SOCK_STREAM, server.port);
    httptest::SendText(fd, "POST /refresh?page=a.htm HTTP/1.1\r\nContent-Length: 1000\r\n\r\nab");
    const std::string answer = httptest::ReadAll(fd);
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 400 BAD REQUEST");
    EXPECT_EQ(Header(answer, "Content-Length"), "0");
    ::close(fd);
  }
  {
    const int fd = nettest::ConnectLoopback(SOCK_STREAM, server.port);
    httptest::SendText(fd, "POST /refresh?page=a.htm HTTP/1.1\r\nContent-Length: 100000\r\n\r\nab");
    ::close(fd);
  }
  // Lengths that cannot be had are refused at once; a negative one counts as none.
  EXPECT_EQ(StatusLine(Exchange(server.port,
                                "POST /refresh?page=a HTTP/1.1\r\nContent-Length: "
                                "1099511627776\r\n\r\nabc")),
            "HTTP/1.1 400 BAD REQUEST");
  EXPECT_EQ(StatusLine(Exchange(server.port,
                                "POST /refresh?page=a HTTP/1.1\r\nContent-Length: -1\r\n\r\n")),
            "HTTP/1.1 301 MOVED");
  // More body than announced: the rest is ignored.
  EXPECT_EQ(StatusLine(Exchange(
                server.port, "POST /refresh?page=a HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef")),
            "HTTP/1.1 301 MOVED");
}

TEST_F(HttpServer, AHundredClientsAtOnceAreAllAnswered) {
  Server server(&core);
  ASSERT_EQ(server.started, 1);
  Exchange(server.port, "GET /index.htm HTTP/1.1\r\n\r\n");
  const int descriptors = nettest::OpenDescriptors();
  std::vector<std::string> answers(100);
  {
    std::vector<std::thread> clients;
    for (size_t i = 0; i < answers.size(); ++i) {
      clients.emplace_back(
          [&, i] { answers[i] = Exchange(server.port, "GET /index.htm HTTP/1.1\r\n\r\n"); });
    }
    for (std::thread& t : clients) t.join();
  }
  for (const std::string& answer : answers)
    EXPECT_EQ(Body(answer), "<HTML><BODY>index</BODY></HTML>");
  EXPECT_LE(nettest::SettledDescriptors(descriptors), descriptors);
}

TEST_F(HttpServer, RequestsAreLoggedAndDatagramsTakeTheSamePath) {
  Server server(&core);
  ASSERT_EQ(server.started, 1);
  Exchange(server.port, "GET /index.htm?a=1 HTTP/1.1\r\n\r\n");
  ASSERT_EQ(core.Log().size(), 1u);
  EXPECT_NE(core.Log()[0].find(") network request:   \"GET /index.htm?a=1 HTTP/1.1\" ---\n"),
            std::string::npos);
  EXPECT_EQ(core.Log()[0].rfind("--- (", 0), 0u);

  SLWOSS_NTH_UDP_RC_Recv receiver(&HandleHttpConnection);
  SLWNetHandlerParam param = SLWNetHandlerParam::UdpReceiveDefaults();
  param.uidCore = 0;
  param.port = nettest::FreePort(SOCK_DGRAM);
  param.pOwner = &core;
  std::strcpy(param.hostName, "127.0.0.1");
  int err = 0;
  ASSERT_EQ(receiver.Start(&param, &err), 1);
  lwos::ResetEvent(core.logged);
  const int fd = nettest::ConnectLoopback(SOCK_DGRAM, param.port);
  ASSERT_EQ(::send(fd, "index.htm\n", 10, 0), 10);
  ASSERT_TRUE(nettest::WaitFor(core.logged));
  ::close(fd);
  EXPECT_NE(core.Log().back().find("network request:   \"GET /index.htm HTTP/1.1\""),
            std::string::npos);
  receiver.Stop(15000, &err);
}

TEST_F(HttpServer, StartIsRefusedForUnusableRecordsAndStopClearsTheAddress) {
  SLWNetHandlerParam param = SLWNetHandlerParam::TcpAcceptorDefaults();
  param.uidCore = 0;
  param.port = nettest::FreePort(SOCK_STREAM);
  std::strcpy(param.hostName, "127.0.0.1");
  SLWNetHandlerParam bad = param;
  bad.uidCore = -1;
  EXPECT_EQ(core.services.StartHttpServer(&bad, &core, core.Htdocs().c_str()), 0);
  bad = param;
  bad.port = 0;
  EXPECT_EQ(core.services.StartHttpServer(&bad, &core, core.Htdocs().c_str()), 0);
  bad = param;
  bad.tmWaitForCore = 0;
  EXPECT_EQ(core.services.StartHttpServer(&bad, &core, core.Htdocs().c_str()), 0);
  EXPECT_EQ(core.services.StartHttpServer(&param, nullptr, core.Htdocs().c_str()), 0);

  ASSERT_EQ(core.services.StartHttpServer(&param, &core, core.Htdocs().c_str()), 1);
  char address[72];
  int err = 0;
  ASSERT_EQ(
      core.services.GetServerAddress(ELWServerKind::kHttp, address, sizeof address, &err, 1000), 1);
  EXPECT_STREQ(address, "127.0.0.1");
  // The port is taken now: a second server does not start.
  SLWNetworkServices other;
  EXPECT_EQ(other.StartHttpServer(&param, &core, core.Htdocs().c_str()), 0);
  EXPECT_EQ(core.services.StopHttpServer(&err, 15000), 1);
  core.services.GetServerAddress(ELWServerKind::kHttp, address, sizeof address, &err, 1000);
  EXPECT_STREQ(address, "");
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

TEST(PageEdits, MembersStayPendingForTenSecondsAndProcessesUntilTheirState) {
  SLWNetworkServices services;
  ASSERT_EQ(services.lock.Lock(true, 1000), 1);
  auto* node = new LWRunTimeEnvironement::SLWRemoteFeatureNode;
  node->interactionNumber = 7;
  for (int i = 0; i < 3; ++i) node->members.PushBack(LWRunTimeEnvironement::SLWRemoteMember{});
  services.interactionMirror.PushBack(node);
  auto* process = new LWRunTimeEnvironement::SLWRemoteTaskNode;
  process->RemoteNumber() = 9;
  process->State() = 1;
  services.processMirror.PushBack(process);
  services.lock.Unlock();

  const uint64_t t = 1'000'000'000;
  EXPECT_EQ(services.SetMembersPending(7, 0x5 | 0x100, t, 75, 1000), 1) << "bits beyond ignored";
  EXPECT_EQ(node->qPending, 2);
  EXPECT_EQ(node->pendingCode, 75);
  EXPECT_EQ(node->members.data[0].stamp, t + 100'000'000);
  // Ten seconds later the marks have passed.
  EXPECT_EQ(services.SetMembersPending(7, 0, t + 100'000'000, 75, 1000), 1);
  EXPECT_EQ(node->qPending, 0);
  EXPECT_EQ(node->pendingCode, 0);
  EXPECT_EQ(services.SetMembersPending(8, 1, t, 0, 1000), -2);

  // A state equal to the current one only drops a mark, unless forced.
  EXPECT_EQ(services.SetProcessPending(9, 1, t, false, 1000), 1);
  EXPECT_EQ(process->PendingState(), 0);
  EXPECT_EQ(services.SetProcessPending(9, 1, t, true, 1000), 1);
  EXPECT_EQ(process->PendingState(), 1);
  EXPECT_EQ(process->State(), 0);
  EXPECT_EQ(services.SetProcessPending(9, 4, t, false, 1000), -2);
  EXPECT_EQ(services.SetProcessPending(10, 1, t, false, 1000), -2);

  LWRunTimeEnvironement::SLWRemoteFeatureNode copy;
  int err = 0;
  EXPECT_EQ(services.GetInteractionMirror(1000, &copy, 7, &err), 1);
  EXPECT_EQ(copy.members.count, 3);
  EXPECT_EQ(services.GetInteractionMirror(1000, &copy, 70, &err), -2);
  EXPECT_EQ(err, 21);
}

}  // namespace
}  // namespace lw
