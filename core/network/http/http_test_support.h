#pragma once
// Helpers of the HTTP control server tests: a core the pages reach (a temporary data exchange
// and document folder, the network services and a log kept in memory), a running server on a
// free loopback port and a client that sends bytes and reads the answer until the server closes.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/network/http/http_server.h"
#include "core/network/services/net_test_support.h"
#include "core/network/services/network_services.h"
#include "platform/os/sync.h"

namespace lw::httptest {

// Calls that record something take the mutex. The getters, the calibration rows, the exchange
// folder and the last set path are read without it, so set those fields before requests arrive.
class TestCore : public SLWHttpCoreAccess {
 public:
  TestCore() {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lw_http_XXXXXX";
    root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root / "htdocs");
    std::filesystem::create_directories(root / "data");
    logged = lwos::CreateEvent(false, false);
  }
  ~TestCore() override {
    // With an error code remove_all reports failures instead of throwing; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    lwos::CloseHandle(logged);
  }
  int32_t CoreId(uint32_t) override { return coreId; }
  SLWNetworkServices* Services() override { return &services; }
  LWRunTimeEnvironement::SLWDataSetRegistry* DataSets() override { return dataSets; }
  LWRunTimeEnvironement::SLWAgentRegistry* Agents() override { return agents; }
  LWRunTimeEnvironement::SLWDeviceAgentRegistry* DeviceAgents() override { return devices; }
  LWRunTimeEnvironement::CLWAgent* Reader() override { return reader; }
  int ReadCalibrations(std::vector<SLWHttpCalibRow>* out, int* err, uint32_t) override {
    *out = calibrations;
    *err = 0;
    return 1;
  }
  int AppendLog(const char* text, uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    if (keepLog) log.emplace_back(text);
    lwos::SetEvent(logged);
    return 1;
  }
  int DataExchangeFolder(char* buffer, size_t size, uint32_t) override {
    // The closing slash is part of the result, because callers append a file name directly: root
    // "/tmp/lw_http_ab12cd" gives "/tmp/lw_http_ab12cd/data/".
    const std::string folder = (root / "data").string() + "/";
    // Equal sizes fail too, since the terminating zero needs a byte: a folder of 25 characters
    // needs a buffer of 26.
    if (folder.size() >= size) return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 1;
  }
  // Fails on each call with 21, a fixed number a test can look for in the answer.
  int OpenRemoteDesktopShortcut(int* err) override {
    *err = 21;
    return 0;
  }
  // The request is copied, so the record stays valid after the caller's own object is gone.
  // Refused requests are recorded as well, because acceptRequests only sets the result.
  bool PostBehaviourRequest(LWRunTimeEnvironement::SLWUMA_BehaviourRequest* request, bool wait,
                            uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    requests.push_back(*request);
    waited.push_back(wait);
    return acceptRequests;
  }
  // The result is the presenters field, a number the test chooses, and does not depend on the
  // recorded value.
  int SetPresentation(bool on, bool, uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    presentation.push_back(on);
    return presenters;
  }
  bool PostFrontendNotice(ELWFrontendNotice notice, uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    notices.push_back(notice);
    return haveWindow;
  }
  bool SetDefaultCalibFileName(const char* name, uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    defaultName = name;
    return true;
  }
  bool LastCalibSetPath(char* buffer, size_t size, uint32_t) override {
    std::snprintf(buffer, size, "%s", lastSet.c_str());
    return true;
  }
  bool ShutdownSystem(bool restart, const char* message) override {
    std::lock_guard<std::mutex> hold(mutex);
    shutdowns.push_back(std::string(restart ? "restart:" : "shutdown:") + message);
    return true;
  }
  // Returns a copy made under the lock, so a test can walk it while the server goes on logging.
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(mutex);
    return log;
  }
  std::string Htdocs() const { return (root / "htdocs").string(); }

  std::filesystem::path root;
  int32_t coreId = 3;
  SLWNetworkServices services;
  LWRunTimeEnvironement::SLWDataSetRegistry* dataSets = nullptr;
  LWRunTimeEnvironement::SLWAgentRegistry* agents = nullptr;
  LWRunTimeEnvironement::SLWDeviceAgentRegistry* devices = nullptr;
  LWRunTimeEnvironement::CLWAgent* reader = nullptr;
  std::vector<SLWHttpCalibRow> calibrations;
  // What the commands asked of the core.
  std::vector<LWRunTimeEnvironement::SLWUMA_BehaviourRequest> requests;
  // Entry i is the wait flag of requests[i]; both are pushed under one lock.
  std::vector<bool> waited;
  bool acceptRequests = true;
  std::vector<bool> presentation;
  int presenters = 0;
  std::vector<ELWFrontendNotice> notices;
  bool haveWindow = true;
  std::string defaultName;
  std::string lastSet;
  std::vector<std::string> shutdowns;
  // Set by each AppendLog call, even with keepLog off, so a test can wait for log activity without
  // polling.
  lwos::HANDLE logged = nullptr;
  std::mutex mutex;
  std::vector<std::string> log;
  bool keepLog = true;  // off for long runs that count memory
};

// Starts the core's HTTP server on a free loopback port; stopped by the destructor.
struct Server {
  explicit Server(TestCore* core, uint32_t ioTimeoutMs = 15000) : core(core) {
    SLWNetHandlerParam param = SLWNetHandlerParam::TcpAcceptorDefaults();
    param.uidCore = core->coreId;
    param.port = nettest::FreePort(SOCK_STREAM);
    std::strcpy(param.hostName, "127.0.0.1");
    param.tmWaitForNTH = ioTimeoutMs;
    port = param.port;
    started = core->services.StartHttpServer(&param, core, core->Htdocs().c_str());
  }
  // Declare the TestCore before the Server: locals are destroyed in reverse order, so the services
  // still exist here.
  ~Server() { core->services.StopHttpServer(nullptr, 15000); }
  TestCore* core;
  uint16_t port = 0;
  int started = 0;
};

// Sends everything, then reads until the server closes (or 20 s pass); the bytes read.
inline std::string ReadAll(int fd, int timeoutMs = 20000) {
  std::string answer;
  // One deadline covers the whole answer, so a server that trickles bytes cannot extend it. After
  // 5 of 20 seconds the next poll gets at most 15000 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Needed before the poll, where a negative timeout would mean waiting without limit.
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // 0 is an orderly close and a negative value an error. Both, like a timeout, return what has
    // arrived so far, so the caller cannot tell them apart.
    if (n <= 0) break;
    answer.append(chunk, static_cast<size_t>(n));
  }
  return answer;
}

inline bool SendText(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, hence the offset. MSG_NOSIGNAL turns a closed peer into
    // an error result instead of a SIGPIPE that would kill the test.
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One request on a new connection: the whole answer ("" when none came).
inline std::string Exchange(uint16_t port, const std::string& request) {
  const int fd = nettest::ConnectLoopback(SOCK_STREAM, port);
  if (fd < 0) return "<no connection>";
  // The result is not checked, since a server may answer and close before it has taken the whole
  // request; that answer is still worth reading.
  SendText(fd, request);
  std::string answer = ReadAll(fd);
  ::close(fd);
  return answer;
}

// The line break in the key ties the match to the start of a line, so "Length" does not find
// "Content-Length". The case must match exactly, and the first occurrence wins.
inline std::string Header(const std::string& answer, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t at = answer.find(key);
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size();
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// Gives "" both for an empty body and for an answer without the empty line.
inline std::string Body(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace lw::httptest
