// Starts and stops the core as a front end does: the library loaded with dlopen, the start
// record filled from the public header, the front end's own window receiving what the core
// posts. Runs in a private runtime folder, so that its close broadcasts reach only its own
// second host.
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "platform/os/diagnostics.h"
#include "platform/os/messages.h"
#include "platform/os/runtime_folder.h"
#include "tests/core_library_test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using LWRunTimeEnvironement::SLWAppFrontendData;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = 20'000;
constexpr uintptr_t kCloseWParam = 0x1234;
constexpr intptr_t kCloseLParam = 0x56789;

struct CoreLibrary {
  CoreLibrary() {
    handle = dlopen(LW_CORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    init = Get<int (*)(SLWAppFrontendData*)>("LWInit");
    terminate = Get<int (*)(uint32_t)>("LWTerminate");
    getFrontend = Get<int (*)(lwos::HWND&, int*, uint32_t)>("LWGetFrontendHandle");
    closeMessage = Get<uint32_t (*)()>("LWGetGlobalWM_Lumacore_Close");
    logString = Get<int (*)(int, const char*, ...)>("LWLogString");
  }
  ~CoreLibrary() {
    if (handle) dlclose(handle);
  }
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  bool Usable() const { return init && terminate && getFrontend && closeMessage && logString; }

  void* handle = nullptr;
  int (*init)(SLWAppFrontendData*) = nullptr;
  int (*terminate)(uint32_t) = nullptr;
  int (*getFrontend)(lwos::HWND&, int*, uint32_t) = nullptr;
  uint32_t (*closeMessage)() = nullptr;
  int (*logString)(int, const char*, ...) = nullptr;
};

// An options file that sets the log level, as a host writes it into its own data folder.
void WriteOptionsFile(const std::string& dataPath, int logLevel) {
  fs::create_directories(dataPath);
  std::ofstream(dataPath + "Lumacore.ini")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><DebugOptions>"
         "<ErrorHandling LogFileLevel=\""
      << logLevel << "\"/></DebugOptions></Lumacore></Orvane>\n";
}

constexpr int kLoggedLines = 200;
const char kLinePayload[] = "abcdefghijklmnopqrstuvwxyz0123456789";

using HostWindow = lw::testing_support::HostWindow;

struct Posted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Everything queued for the window so far, registered broadcasts left out.
std::vector<Posted> TakeQueued(lwos::HWND window) {
  std::vector<Posted> queued;
  lwos::MSG msg{};
  while (lwos::PeekMessage(&msg, window, 0, 0, lwos::PM_REMOVE)) {
    if (msg.message < 0xC000) queued.push_back({msg.message, msg.wParam, msg.lParam});
  }
  return queued;
}

SLWAppFrontendData PrepareRecord(lwos::HWND window, const std::string& dataPath) {
  return lw::testing_support::FrontendStart(window, dataPath);
}

using lw::testing_support::CountEntries;

struct ProcessState {
  size_t threads;
  size_t descriptors;
  uint32_t objects;
  bool operator==(const ProcessState&) const = default;
};

ProcessState Snapshot() {
  return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd"),
          lwos::GetLiveObjectCount()};
}

void PrintTo(const ProcessState& s, std::ostream* os) {
  *os << "{threads " << s.threads << ", descriptors " << s.descriptors << ", objects " << s.objects
      << "}";
}

// A stopped thread has signalled its end before the system has taken it away, so the state is
// read again until it matches or kWaitMs have passed.
ProcessState SettledSnapshot(const ProcessState& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  ProcessState now = Snapshot();
  while (!(now == expected) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    now = Snapshot();
  }
  return now;
}

std::string MakeTempFolder() {
  char pattern[] = "/tmp/lw-core-start-XXXXXX";
  return mkdtemp(pattern) ? pattern : "";
}

bool WaitForMessage(lwos::HWND window, uint32_t message, lwos::MSG* out);

class CoreStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(core.handle, nullptr) << dlerror();
    ASSERT_TRUE(core.Usable());
    ASSERT_NE(host.hwnd, nullptr);
    base = MakeTempFolder();
    ASSERT_FALSE(base.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // One start and stop; the messages the window got at the stop.
  void RunRound(const std::string& dataPath, std::vector<Posted>* atStop) {
    SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
    data.reserved = 7;
    ASSERT_EQ(core.init(&data), 0);
    EXPECT_EQ(data.reserved, 0);
    lwos::HWND window = nullptr;
    int err = -1;
    EXPECT_EQ(core.getFrontend(window, &err, kInfinite), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(window, host.hwnd);
    // The GUI service opens the display configuration (interaction type 2), and nothing else
    // reaches the front end.
    lwos::MSG begin{};
    EXPECT_TRUE(WaitForMessage(host.hwnd, lw::WM_LW_INTERACTION_BEGIN, &begin))
        << "no display configuration";
    EXPECT_EQ(begin.wParam, 2u);
    EXPECT_TRUE(TakeQueued(host.hwnd).empty()) << "the start posts nothing else to the front end";
    ASSERT_EQ(core.terminate(kInfinite), 0);
    // The interaction's end comes with the stop; the rest is checked by the callers.
    *atStop = TakeQueued(host.hwnd);
    std::erase_if(*atStop, [](const Posted& p) {
      return p.message >= lw::WM_LW_INTERACTION_BEGIN && p.message <= lw::WM_LW_INTERACTION_END;
    });
  }

  CoreLibrary core;
  // The second host broadcasts the close message (see its definition).
  void ExpectCloseBroadcastOfASecondHost(bool namesFileBusy);

  HostWindow host{"LWTestFrontend"};
  std::string base;
};

TEST_F(CoreStart, RoundsStartTheCoreAndLeaveNothingBehind) {
  // A fresh library has no root scheduler to stop, and stays usable.
  EXPECT_EQ(core.terminate(kInfinite), 22);

  const std::string dataPath = base + "/data/";
  std::vector<Posted> atStop;
  // The host's window and the library exist already: a start adds nothing that outlives its
  // stop.
  const ProcessState before = Snapshot();
  RunRound(dataPath, &atStop);
  EXPECT_EQ(SettledSnapshot(before), before) << "first round";

  // The data folder was made for the user only, with its temporary folder inside.
  struct stat st {};
  ASSERT_EQ(stat(dataPath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_directory(dataPath + "Temp"));

  // Both device lists changed at the stop: inputs first, then outputs, with their ids.
  ASSERT_EQ(atStop.size(), 2u);
  EXPECT_EQ(atStop[0].message, 1030u);
  EXPECT_EQ(atStop[0].wParam, 21u);
  EXPECT_EQ(atStop[1].message, 1030u);
  EXPECT_EQ(atStop[1].wParam, 20u);
  EXPECT_GT(atStop[0].lParam, 0);
  EXPECT_GT(atStop[1].lParam, 0);
  EXPECT_NE(atStop[0].lParam, atStop[1].lParam);

  for (int round = 1; round <= 3; ++round) {
    std::ofstream(dataPath + "Temp/left.tmp") << "x";
    std::ofstream(dataPath + "Temp/kept.txt") << "x";
    RunRound(dataPath, &atStop);
    EXPECT_FALSE(fs::exists(dataPath + "Temp/left.tmp")) << "round " << round;
    EXPECT_TRUE(fs::exists(dataPath + "Temp/kept.txt")) << "round " << round;
    ASSERT_EQ(atStop.size(), 2u) << "round " << round;
    EXPECT_EQ(SettledSnapshot(before), before) << "round " << round;
    lwos::WNDCLASS wc{};
    EXPECT_FALSE(lwos::GetClassInfo(lwos::GetModuleHandle(nullptr), "LWAREARCWATCHDOG", &wc));
    EXPECT_FALSE(lwos::GetClassInfo(lwos::GetModuleHandle(nullptr), "LWOSINFOWD", &wc));
  }
}

TEST_F(CoreStart, BadStartRecordsAreRefused) {
  EXPECT_EQ(core.init(nullptr), 5);
  SLWAppFrontendData data = PrepareRecord(host.hwnd, base + "/data/");
  data.hInstance = nullptr;
  EXPECT_EQ(core.init(&data), 5);

  struct TextCase {
    const char* what;
    size_t offset;
    size_t size;
    int expected;
  };
  // A text filling its whole field without terminator; the field after it is full as well, so
  // a read past the field would only see a longer text.
  const TextCase cases[] = {
      {"network interface name", offsetof(SLWAppFrontendData, strNetworkInterfaceName), 72, 75},
      {"data path", offsetof(SLWAppFrontendData, strDataPath), 260, 74},
  };
  for (const TextCase& c : cases) {
    SLWAppFrontendData record = PrepareRecord(host.hwnd, base + "/data/");
    std::memset(reinterpret_cast<char*>(&record) + c.offset, 'a', c.size);
    if (c.offset == offsetof(SLWAppFrontendData, strNetworkInterfaceName)) {
      std::memset(record.strDataPath, 'b', sizeof record.strDataPath);
    } else {
      record.reserved = 0x61616161;
    }
    EXPECT_EQ(core.init(&record), c.expected) << c.what;
    EXPECT_EQ(core.terminate(kInfinite), 22) << c.what << ": nothing was started";
  }

  // Display-record counts outside 0..4 do not stop the start.
  for (int32_t count : {-1, 5, 0x7FFFFFFF}) {
    SLWAppFrontendData record = PrepareRecord(host.hwnd, base + "/data/");
    record.qDisplayRecordsA = count;
    record.qDisplayRecordsB = count;
    EXPECT_EQ(core.init(&record), 0) << count;
    EXPECT_EQ(core.terminate(kInfinite), 0) << count;
  }
  TakeQueued(host.hwnd);
}

// Waits for the message on the window's queue, at most kWaitMs. False on time-out.
bool WaitForMessage(lwos::HWND window, uint32_t message, lwos::MSG* out) {
  return lw::testing_support::WaitForMessage(
      window, [message](const lwos::MSG& m) { return m.message == message; }, out, kWaitMs);
}

// The second host in a process of its own broadcasts the close message; with namesFileBusy the
// names file of the registered messages is held by another process all the while, as the second
// host loads the core and broadcasts.
void CoreStart::ExpectCloseBroadcastOfASecondHost(bool namesFileBusy) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string secondData = base + (namesFileBusy ? "/busy/" : "/second/");
  int holder = -1;
  if (namesFileBusy) {
    holder = open((lwos::GetRuntimeFolder() + "/message-names").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
  }
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--second-host"),
                  const_cast<char*>(secondData.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);

  lwos::MSG msg{};
  const bool arrived = WaitForMessage(host.hwnd, 1059, &msg);
  int status = -1;
  waitpid(child, &status, 0);
  if (holder >= 0) close(holder);
  EXPECT_TRUE(arrived) << "no WM_LW_CLOSE_FRONTEND within " << kWaitMs << " ms";
  if (arrived) {
    EXPECT_EQ(msg.wParam, kCloseWParam);
    EXPECT_EQ(msg.lParam, kCloseLParam);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second host's own core did not start, hear or stop";
}

TEST_F(CoreStart, CloseBroadcastOfASecondHostReachesTheFrontEnd) {
  SLWAppFrontendData data = PrepareRecord(host.hwnd, base + "/first/");
  ASSERT_EQ(core.init(&data), 0);
  for (bool namesFileBusy : {false, true}) {
    SCOPED_TRACE(namesFileBusy ? "names file busy" : "names file free");
    ExpectCloseBroadcastOfASecondHost(namesFileBusy);
  }
  EXPECT_EQ(core.terminate(kInfinite), 0);
  TakeQueued(host.hwnd);
}

TEST_F(CoreStart, TheOptionsFileInTheDataFolderSetsTheLogLevelAndTwoHostsShareTheLog) {
  const std::string dataPath = base + "/shared/";
  WriteOptionsFile(dataPath, 2);
  SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
  ASSERT_EQ(core.init(&data), 0);

  const std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--log-host"),
                  const_cast<char*>(dataPath.c_str()), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  for (int i = 0; i < kLoggedLines; ++i) {
    EXPECT_EQ(core.logString(2, "first %d %s", i, kLinePayload), 1);
  }
  EXPECT_EQ(core.logString(3, "never at level two"), 1);
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second host's core did not start, log or stop";
  ASSERT_EQ(core.terminate(kInfinite), 0);
  TakeQueued(host.hwnd);

  std::ifstream in(dataPath + "Lumacore.log");
  ASSERT_TRUE(in) << "no Lumacore.log in the data folder";
  std::map<std::string, int> seen;
  int started = 0, stopped = 0;
  const std::regex wholeLine(
      std::string(R"(--- \([0-9: ]+\) Common Information "((first|second) [0-9]+) )") +
      kLinePayload + R"(" ---)");
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.find("never at level two"), std::string::npos);
    if (line.find("Lumacore core was started") != std::string::npos) ++started;
    if (line.find("Lumacore core was stopped") != std::string::npos) ++stopped;
    std::smatch match;
    if (line.find(kLinePayload) == std::string::npos) continue;
    // A whole line: one header, one text, one end, nothing of another line in between.
    if (std::regex_match(line, match, wholeLine)) {
      ++seen[match[1].str()];
    } else {
      ADD_FAILURE() << "a line not whole: " << line;
    }
  }
  EXPECT_EQ(started, 2);
  EXPECT_EQ(stopped, 2);
  EXPECT_EQ(seen.size(), 2u * kLoggedLines);
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
}

// An options file giving the core an id and enabling the UDP remote-control receiver on the
// loopback address.
void WriteServerOptions(const std::string& dataPath, int coreId, uint16_t port) {
  fs::create_directories(dataPath);
  std::ofstream(dataPath + "Lumacore.ini")
      << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><RuntimeOptions>"
         "<Global><Common uidCore=\""
      << coreId << "\"/></Global><Network><RemoteControl bUse=\"1\" ip=\"127.0.0.1\" port=\""
      << port << "\"/></Network></RuntimeOptions></Lumacore></Orvane>\n";
}

// A UDP socket bound to 127.0.0.1:port, -1 when the port is taken.
int BindUdp(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(CoreStart, TheRemoteControlReceiverRunsOnlyForACoreWithAnIdAndAFreePort) {
  const auto hostAddress =
      core.Get<int (*)(char*, uint32_t, int*, uint32_t)>("LWGetHostAddress_UDP");
  const auto portNumber = core.Get<int (*)(int32_t&, int*, uint32_t)>("LWGetPortNumber_UDP");
  ASSERT_NE(hostAddress, nullptr);
  ASSERT_NE(portNumber, nullptr);
  // The free port: bound and released by the test.
  const int probe = BindUdp(0);
  ASSERT_GE(probe, 0);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length);
  const uint16_t port = ntohs(bound.sin_port);
  ::close(probe);

  struct Case {
    int coreId;
    bool portTaken;
    bool runs;
  };
  const Case cases[] = {{0, false, true}, {-1, false, false}, {0, true, false}};
  const ProcessState before = Snapshot();
  for (const Case& c : cases) {
    const std::string dataPath =
        base + "/servers" + std::to_string(c.coreId) + (c.portTaken ? "t/" : "/");
    WriteServerOptions(dataPath, c.coreId, port);
    const int taken = c.portTaken ? BindUdp(port) : -1;
    SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
    ASSERT_EQ(core.init(&data), 0) << "a server that cannot start does not fail the start";
    char address[72] = "x";
    int err = -1;
    EXPECT_EQ(hostAddress(address, sizeof address, &err, kInfinite), 1);
    EXPECT_STREQ(address, c.runs ? "127.0.0.1" : "") << c.coreId << c.portTaken;
    if (c.runs) {
      char small[4] = "x";
      EXPECT_EQ(hostAddress(small, sizeof small, &err, kInfinite), -2) << "no room";
      EXPECT_EQ(err, 75);
      EXPECT_STREQ(small, "");
    }
    int32_t reported = 0;
    EXPECT_EQ(portNumber(reported, &err, kInfinite), 1);
    EXPECT_EQ(reported, port);
    if (!c.portTaken) {
      const int other = BindUdp(port);
      EXPECT_EQ(other < 0, c.runs) << "the receiver holds the port while it runs";
      if (other >= 0) ::close(other);
    }
    lwos::MSG begin{};
    EXPECT_TRUE(WaitForMessage(host.hwnd, lw::WM_LW_INTERACTION_BEGIN, &begin));
    ASSERT_EQ(core.terminate(kInfinite), 0);
    TakeQueued(host.hwnd);
    if (taken >= 0) ::close(taken);
    const int after = BindUdp(port);
    EXPECT_GE(after, 0) << "the stop frees the port";
    if (after >= 0) ::close(after);
    EXPECT_EQ(SettledSnapshot(before), before) << "no thread or descriptor left";
  }
}

// Without an options file the remote-control servers keep the records they had at the library's
// load: the default port, and no identity, so neither starts even when the start record asks.
TEST_F(CoreStart, WithoutAnOptionsFileTheRemoteControlServersReportTheirDefaultPort) {
  struct Case {
    const char* portExport;
    const char* addressExport;
  };
  const Case cases[] = {{"LWGetPortNumber_UDP", "LWGetHostAddress_UDP"},
                        {"LWGetPortNumber_HTTP", "LWGetHostAddress_HTTP"}};
  const std::string dataPath = base + "/bare/";
  fs::create_directories(dataPath);
  SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
  data.bUseWebCtrl = 1;
  data.bUseUdpCtrl = 1;
  ASSERT_EQ(core.init(&data), 0);
  for (const Case& c : cases) {
    const auto portNumber = core.Get<int (*)(int32_t&, int*, uint32_t)>(c.portExport);
    const auto hostAddress = core.Get<int (*)(char*, uint32_t, int*, uint32_t)>(c.addressExport);
    ASSERT_NE(portNumber, nullptr) << c.portExport;
    ASSERT_NE(hostAddress, nullptr) << c.addressExport;
    int32_t reported = 0;
    int err = -1;
    EXPECT_EQ(portNumber(reported, &err, kInfinite), 1) << c.portExport;
    EXPECT_EQ(reported, 0xFFFF) << c.portExport;
    char address[72] = "x";
    EXPECT_EQ(hostAddress(address, sizeof address, &err, kInfinite), 1) << c.addressExport;
    EXPECT_STREQ(address, "") << c.addressExport << ": the server does not run";
  }
  lwos::MSG begin{};
  EXPECT_TRUE(WaitForMessage(host.hwnd, lw::WM_LW_INTERACTION_BEGIN, &begin));
  ASSERT_EQ(core.terminate(kInfinite), 0);
  TakeQueued(host.hwnd);
}

// The logging second host: its own core on the same data folder (and so the same options and
// log file), kLoggedLines lines of its own, its stop. 0 when all of it worked.
int RunLoggingHost(const char* dataPath) {
  CoreLibrary core;
  HostWindow host{"LWTestFrontend"};
  if (!core.Usable() || host.hwnd == nullptr) return 90;
  SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
  if (const int started = core.init(&data); started != 0) return started;
  int failed = 0;
  for (int i = 0; i < kLoggedLines; ++i) {
    if (core.logString(2, "second %d %s", i, kLinePayload) != 1) ++failed;
  }
  const int stopped = core.terminate(kInfinite);
  if (stopped != 0) return 100 + stopped;
  return failed == 0 ? 0 : 92;
}

// The second host: its own core in this process, the close broadcast, its own stop. The exit
// code is LWInit's result, or 100 + LWTerminate's.
int RunSecondHost(const char* dataPath) {
  CoreLibrary core;
  HostWindow host{"LWTestFrontend"};
  if (!core.Usable() || host.hwnd == nullptr) return 90;
  SLWAppFrontendData data = PrepareRecord(host.hwnd, dataPath);
  if (const int started = core.init(&data); started != 0) return started;
  lwos::PostMessage(lwos::HWND_BROADCAST, core.closeMessage(), kCloseWParam, kCloseLParam);
  // Its own front end hears the broadcast as well.
  lwos::MSG msg{};
  const bool heard = WaitForMessage(host.hwnd, 1059, &msg);
  const int stopped = core.terminate(kInfinite);
  if (stopped != 0) return 100 + stopped;
  return heard ? 0 : 91;
}

}  // namespace

int main(int argc, char** argv) {
  // LWInit installs the crash handlers; a crash in a test must not restart it.
  setenv("LUMACORE_TEST_NO_RESTART", "1", 1);
  if (argc == 3 && std::strcmp(argv[1], "--second-host") == 0) return RunSecondHost(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--log-host") == 0) return RunLoggingHost(argv[2]);
  // A runtime folder of this process and its second host only: broadcasts stay between them.
  return lw::testing_support::RunTestsInPrivateRuntime(argc, argv,
                                                       "/tmp/lw-core-start-runtime-XXXXXX");
}
