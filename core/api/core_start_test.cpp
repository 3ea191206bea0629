// The start and stop of the core linked statically, where the registries can be looked into:
// what a start builds, what a stop leaves (nothing), and the starts that fail.
#include "core/api/core_start.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/api/calibset/content_spaces.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start_test_support.h"
#include "core/api/exports/network_exports.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/root_scheduler_seam.h"
#include "core/api/startup/frontend_exports.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDataSet;
using LWRunTimeEnvironement::CLWSA_IdleScheduler;
using LWRunTimeEnvironement::CLWSchedulerAgent;
using LWRunTimeEnvironement::SLWAppFrontendData;

// Runs LWInit and LWTerminate inside the test process and checks both their return codes and the
// state they leave in GlobalCoreRuntime. The fixture gives each of its tests a temporary folder
// and a start record; a test then edits the record, writes ini files into the folder's data/ or
// swaps the root scheduler's allocator before it starts the core. The runtime and the Global...
// records belong to the whole process, so what one test leaves there is met by the next. That is
// why the teardown stops the core again and why a test that presets server settings puts the old
// ones back.
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// A root scheduler whose first step fails.
class FailingFirstStep : public CLWSA_IdleScheduler {
 public:
  // Refuses a message with a non-zero newCycle before the base class sees it and leaves *error
  // untouched; with newCycle 0 it behaves like the normal scheduler. LWInit turns this refusal
  // into 53.
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override {
    if (newCycle != 0) return -1;
    return CLWSA_IdleScheduler::HandleMessage(error, result, newCycle, code, parameter);
  }
};

class CoreStartStatic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ASSERTs in the helper return only from the helper itself. The wrapper makes SetUp stop
    // as well, so no test body runs on a half-prepared record or a null runtime.
    ASSERT_NO_FATAL_FAILURE(
        testing_support::PrepareStaticCoreStart("lw-core-start-static", &base, &data));
    runtime = GlobalCoreRuntime;
  }
  void TearDown() override {
    // The allocator outlives the test that set it. Without this reset the next LWInit would again
    // get the failing scheduler or none.
    LWRunTimeEnvironement::SetRootSchedulerAllocator(nullptr);
    // The result is ignored on purpose: a test that has already stopped the core gets 22 here,
    // while one that ends with the core running relies on this call to stop it.
    LWTerminate(kInfinite);
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::filesystem::remove_all(base, ignored);
  }

  bool HasDataSet(const char* name) {
    CLWDataSet* found = nullptr;
    return runtime->dataSetRegistry.FindByName(name, &found, kInfinite, nullptr) == 1 &&
           found != nullptr;
  }
  // Reads the counts directly, without taking a lock, so it belongs after a stop or a failed start
  // has returned. It uses EXPECT throughout, so one run reports every leftover and not just the
  // first.
  void ExpectStopped() {
    EXPECT_EQ(runtime->agentRegistry.agents.count, 0);
    EXPECT_EQ(runtime->deviceAgentRegistry.agents.count, 0);
    EXPECT_EQ(runtime->dataSetRegistry.dataSets.count, 0);
    EXPECT_EQ(SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite), nullptr);
    EXPECT_EQ(runtime->windowThread.thread, nullptr);
    EXPECT_EQ(runtime->frontend.windowClassTable.count, 0) << "no window class left registered";
    EXPECT_EQ(GlobalGuiServiceInteractDataSet[0], '\0');
    EXPECT_EQ(GlobalScriptHostInteractDataSet[0], '\0');
  }

  SLWCoreRuntime* runtime = nullptr;
  std::string base;
  SLWAppFrontendData data;
};

TEST_F(CoreStartStatic, AStartBuildsTheRootAndTheOsInformationAgentAndAStopRemovesAll) {
  // With a null new action sigaction only queries. The handler is sampled before the start, during
  // the run and after the stop: the second must differ from the first, and the third must equal
  // it.
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
  ASSERT_EQ(LWInit(&data), 0);
  struct sigaction during {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &during), 0);
  EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction),
            reinterpret_cast<void*>(before.sa_sigaction))
      << "the crash handlers are on until the options say otherwise";
  EXPECT_NE(runtime->agentRegistry.FindByName("IDLE", kInfinite, nullptr), nullptr);
  EXPECT_NE(runtime->deviceAgentRegistry.FindByName("IA_OS_INFO", kInfinite, nullptr), nullptr);
  // The OS-information agent's data sets and those of "IDLE", among them the two whose classes
  // live in higher folders.
  for (const char* name :
       {"INFO_OS", "DEVINFO_OUT", "DEVINFO_IN", LWRunTimeEnvironement::kDataSetNameAppFrontend,
        LWRunTimeEnvironement::kDataSetNameImgCntBoard,
        LWRunTimeEnvironement::kDataSetNameContentCache}) {
    EXPECT_TRUE(HasDataSet(name)) << name;
  }
  // The content cache's data set holds the cache as its store.
  CLWDataSet* cacheSet = nullptr;
  ASSERT_EQ(runtime->dataSetRegistry.FindByName(LWRunTimeEnvironement::kDataSetNameContentCache,
                                                &cacheSet, kInfinite, nullptr),
            1);
  // The static_cast is unchecked and relies on the class registered under this data set name. The
  // dynamic_cast does the checking: it gives null for an empty store as well as for a store of
  // another class.
  EXPECT_NE(dynamic_cast<SLWContentCacheStore*>(
                static_cast<LWRunTimeEnvironement::CLWDS_ContentCache*>(cacheSet)->store.get()),
            nullptr);
  const lwos::HWND hidden = SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(hidden, nullptr);
  char className[72] = {};
  ASSERT_TRUE(lwos::GetClassName(hidden, className, sizeof className));
  EXPECT_STREQ(className, "LWAREARCWATCHDOG");

  // A second start without a stop finds the root scheduler's name registered (77); the running
  // one is stopped as usual.
  EXPECT_EQ(LWInit(&data), 77);
  EXPECT_EQ(LWTerminate(kInfinite), 0);
  ExpectStopped();
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
  EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction),
            reinterpret_cast<void*>(before.sa_sigaction))
      << "the stop puts the previous handler back";
  // The first stop has removed the root scheduler, so a further one answers 22, the same code that
  // a stop after a failed start gets.
  EXPECT_EQ(LWTerminate(kInfinite), 22);
}

// An agent whose thread waits for something the stop cannot end (here the gate its loop waits
// for before it reads any message): LWTerminate returns within its time-out and says that it
// could not stop everything (76) rather than reporting success. Once that wait ends, the rest of
// the stop completes on the agents' own threads and the core starts again.
TEST_F(CoreStartStatic, AStopThatLeavesAThreadRunningIsReportedAndEndsInTime) {
  ASSERT_EQ(LWInit(&data), 0);
  const lwos::HANDLE gate = lwos::CreateEvent(true, false);
  ASSERT_NE(gate, nullptr);
  auto* stuck = new LWRunTimeEnvironement::testing_support::TestAgent(
      LWRunTimeEnvironement::kRoleScheduler, 27);
  // The gate is in place before Create and Add, so the agent is never run without it.
  stuck->gate = gate;
  LWRunTimeEnvironement::CLWAgentCreateParam param;
  param.SetName("STUCK");
  param.core = runtime;
  param.timeout = kInfinite;
  ASSERT_EQ(runtime->frontend.NewEntityId(&param.entityId, kInfinite), 1);
  ASSERT_EQ(stuck->Create(&param), 1);
  int err = 0;
  ASSERT_EQ(runtime->agentRegistry.Add(stuck, 0, kInfinite, &err), 1) << err;

  const auto begun = std::chrono::steady_clock::now();
  // The stop gets 1000 ms and the check below allows 3 s, which leaves 2 s for a busy machine. The
  // steady clock keeps changes of the system time out of the measurement.
  const int stopped = LWTerminate(1000);
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(stopped, 76) << "a thread left running is no success";
  EXPECT_LT(took, std::chrono::seconds(3))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

  // Set only after the stop has been measured; any earlier and the thread could end in time, and
  // the stop would have no reason to report 76.
  lwos::SetEvent(gate);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The disappearance of IA_OS_INFO serves as the sign that the abandoned stop has gone on. The
  // deadline keeps a stop that never finishes from hanging the test; the check after the loop then
  // fails instead.
  while (runtime->deviceAgentRegistry.FindByName("IA_OS_INFO", 1000, nullptr) != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(runtime->deviceAgentRegistry.FindByName("IA_OS_INFO", 1000, nullptr), nullptr)
      << "the abandoned stop finished on its own";
  // A root scheduler still registered would make this 77, so 0 also shows that the earlier one is
  // gone.
  EXPECT_EQ(LWInit(&data), 0);
  EXPECT_EQ(LWTerminate(kInfinite), 0);
  // Closed last, because the stuck agent's thread waits on this handle and must be finished with
  // it first.
  lwos::CloseHandle(gate);
}

TEST_F(CoreStartStatic, TheRecordsServerSettingsReplaceTheOptions) {
  // The whole structure is saved, which also covers NIIport, a field the start overwrites although
  // the test does not preset it.
  const SLWNciParam savedNci = GlobalNciParam;
  const uint16_t savedHttpPort = GlobalRcHttpParam.port;
  char savedHttpHost[72];
  std::memcpy(savedHttpHost, GlobalRcHttpParam.hostName, sizeof savedHttpHost);
  // The presets differ from the record's values, so a kept setting can be told from a replaced
  // one: 80 must become 8080, while 2000 and 99 must survive. "Keep" is written as 0 for a port
  // but as -1 for the receive buffer.
  GlobalRcHttpParam.port = 80;
  GlobalNciParam.port = 2000;
  GlobalNciParam.qRecvBuffer = 99;

  data.portWebCtrl = 8080;
  std::snprintf(data.strWebCtrlIp, sizeof data.strWebCtrlIp, "10.0.0.1");
  data.portNci = 0;  // keep
  data.portNii = 3001;
  data.qNciRecvBuffer = -1;  // keep
  std::snprintf(data.strNetworkInterfaceName, sizeof data.strNetworkInterfaceName, "10.0.0.9");
  ASSERT_EQ(LWInit(&data), 0);
  int32_t port = 0;
  EXPECT_EQ(LWGetPortNumber_HTTP(port, nullptr, kInfinite), 1);
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(GlobalNciParam.port, 2000);
  EXPECT_EQ(GlobalNciParam.NIIport, 3001);
  EXPECT_EQ(GlobalNciParam.qRecvBuffer, 99u);
  // The common name wins over the HTTP server's own address.
  EXPECT_STREQ(GlobalRcHttpParam.hostName, "10.0.0.9");
  EXPECT_STREQ(reinterpret_cast<const char*>(GlobalNciParam.hostName), "10.0.0.9");
  char name[72];
  EXPECT_EQ(LWGetDefaultNetworkInterfaceName(name, sizeof name, nullptr, kInfinite), 1);
  EXPECT_STREQ(name, "10.0.0.9");
  EXPECT_EQ(LWTerminate(kInfinite), 0);

  GlobalNciParam = savedNci;
  GlobalRcHttpParam.port = savedHttpPort;
  std::memcpy(GlobalRcHttpParam.hostName, savedHttpHost, sizeof savedHttpHost);
}

TEST_F(CoreStartStatic, TheSynchronizeOptionsReachTheFrameClock) {
  // The frame rate is limited to the range 0.001 to 1000: "0" is raised to 0.001, "2000" is cut to
  // 1000 and "50" passes unchanged.
  struct Case {
    const char* fps;
    double expected;
  } cases[] = {{"0", 0.001}, {"2000", 1000.0}, {"50", 50.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    std::filesystem::create_directories(base + "/data");
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before LWInit reads it. Opening it again in the next pass truncates the old text.
    std::ofstream(base + "/data/Lumacore.ini")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><RuntimeOptions>"
           "<Synchronize fps=\""
        << c.fps
        << "\" bSyncInput=\"1\" bSyncOutput=\"1\"/></RuntimeOptions></Lumacore></Orvane>\n";
    ASSERT_EQ(LWInit(&data), 0);
    SLWFrameClockParam clock;
    ASSERT_EQ(runtime->frontend.GetFrameClockParam(&clock, nullptr, kInfinite), 1);
    EXPECT_GT(clock.counterFrequency, 0) << "the frame clock has no time base";
    EXPECT_DOUBLE_EQ(clock.fps, c.expected);
    EXPECT_EQ(clock.bSyncInput, 1);
    EXPECT_EQ(clock.bSyncOutput, 1);
    EXPECT_EQ(LWTerminate(kInfinite), 0);
  }
}

TEST_F(CoreStartStatic, AFailedFirstStepLeavesNoRootScheduler) {
  // A lambda without captures converts to the plain function pointer the setter takes. It stays
  // installed until TearDown resets it.
  LWRunTimeEnvironement::SetRootSchedulerAllocator(
      []() -> CLWSchedulerAgent* { return new FailingFirstStep(); });
  EXPECT_EQ(LWInit(&data), 53);
  EXPECT_EQ(runtime->agentRegistry.agents.count, 0);
  // The stop finds no root scheduler and still stops what the start left running.
  EXPECT_EQ(LWTerminate(kInfinite), 22);
  // The 22 above does not mean that nothing was done: the hidden window of the network services is
  // gone all the same.
  EXPECT_EQ(SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite), nullptr);
}

TEST_F(CoreStartStatic, NoMemoryForTheRootScheduler) {
  LWRunTimeEnvironement::SetRootSchedulerAllocator([]() -> CLWSchedulerAgent* { return nullptr; });
  // A missing scheduler gives 35, as opposed to 53 for one that exists but fails its first step.
  EXPECT_EQ(LWInit(&data), 35);
  EXPECT_EQ(LWTerminate(kInfinite), 22);
  ExpectStopped();
}

TEST_F(CoreStartStatic, TheStartRecordsDisplayRecordsReachAppAtMostFourOfEachKind) {
  struct Case {
    int32_t countA, countB;
    int32_t keptA, keptB;
  };
  // Each kind is limited on its own: with counts 2 and 9 the data set keeps 2 and 4, and a
  // negative count such as -1 becomes 0.
  const Case cases[] = {{2, 9, 2, 4}, {4, 4, 4, 4}, {-1, 0, 0, 0}, {0, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "counts " << c.countA << ", " << c.countB);
    data.qDisplayRecordsA = c.countA;
    data.qDisplayRecordsB = c.countB;
    for (int i = 0; i < LWRunTimeEnvironement::kAppFrontendRecordSlots; ++i) {
      // Every slot gets its own byte, whatever the count says: record 2 of kind A is all 0x12 and
      // that of kind B all 0x22. A mixed-up index or kind therefore shows in the comparison.
      std::memset(data.displayRecordsA[i], 0x10 + i, sizeof data.displayRecordsA[i]);
      std::memset(data.displayRecordsB[i], 0x20 + i, sizeof data.displayRecordsB[i]);
    }
    ASSERT_EQ(LWInit(&data), 0);
    CLWDataSet* found = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(LWRunTimeEnvironement::kDataSetNameAppFrontend,
                                                  &found, kInfinite, nullptr),
              1);
    auto* app = dynamic_cast<LWRunTimeEnvironement::CLWDS_AppFrontend*>(found);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->qDisplays, c.keptA);
    EXPECT_EQ(app->qOutputs, c.keptB);
    for (int i = 0; i < LWRunTimeEnvironement::kAppFrontendRecordSlots; ++i) {
      // Starts as zeros, so slots beyond the kept count must be zero in the data set. With 2 kept
      // records of kind A, slots 2 and 3 must be empty even though the caller's record holds 0x12
      // and 0x13 bytes there.
      uint8_t expectedA[sizeof data.displayRecordsA[0]] = {};
      uint8_t expectedB[sizeof data.displayRecordsB[0]] = {};
      if (i < c.keptA) std::memcpy(expectedA, data.displayRecordsA[i], sizeof expectedA);
      if (i < c.keptB) std::memcpy(expectedB, data.displayRecordsB[i], sizeof expectedB);
      EXPECT_EQ(std::memcmp(app->displays[i], expectedA, sizeof expectedA), 0) << "record A" << i;
      EXPECT_EQ(std::memcmp(app->outputs[i], expectedB, sizeof expectedB), 0) << "record B" << i;
    }
    EXPECT_EQ(data.qDisplayRecordsA, c.countA) << "the caller's record stays as it was";
    ASSERT_EQ(LWTerminate(kInfinite), 0);
  }
  ExpectStopped();
}

TEST_F(CoreStartStatic, TheTestPatternNameIsStoredAsUtf8AndMustFitItsField) {
  // No LWInit here: the front-end object already takes and returns the name once the library state
  // is prepared.
  SLWFrontendObject& frontend = runtime->frontend;
  int err = -1;
  ASSERT_EQ(LWSetUserDefinedTestPatternFileName(u"grid.png", &err, kInfinite), 1);
  char out[260];
  ASSERT_EQ(frontend.GetUserDefinedTestPatternFileName(out, &err, kInfinite), 1);
  EXPECT_STREQ(out, "grid.png");
  // The preset text shows that the call really overwrites the buffer; it hands out the same stored
  // name as the getter above.
  char path[260] = "stale";
  EXPECT_EQ(frontend.GetDataSetFilePath(path, kInfinite), 1);
  EXPECT_STREQ(path, "grid.png");
  EXPECT_EQ(frontend.GetDataSetFilePath(nullptr, kInfinite), -2);

  struct Case {
    const char* what;
    std::u16string name;
    int result;
    int err;
    std::string stored;  // what the object holds afterwards
  };
  // The field has 260 bytes including the terminator, so 259 is the longest name, counted in UTF-8
  // bytes and not in characters: 129 times two bytes is 258 and fits, 130 times two is 260 and
  // does not.
  const std::u16string e259(259, u'e');
  const Case cases[] = {
      {"259 bytes fit", e259, 1, 0, std::string(259, 'e')},
      {"260 bytes do not; the old name stays", e259 + u"e", -2, 74, std::string(259, 'e')},
      {"two-byte characters count as two", std::u16string(129, u'\u00e9'), 1, 0,
       [] {
         std::string s;
         for (int i = 0; i < 129; ++i) s += "\xc3\xa9";
         return s;
       }()},
      {"130 of them make 260 bytes", std::u16string(130, u'\u00e9'), -2, 74, ""},
      {"an unpaired surrogate does not convert", std::u16string{u'a', char16_t{0xD800}, u'b'}, -2,
       74, ""},
      {"empty clears", u"", 1, 0, ""},
  };
  std::string expected;
  for (const Case& c : cases) {
    // Preset to a value the call does not produce in these cases, so that a success has to write
    // its 0.
    err = -1;
    EXPECT_EQ(LWSetUserDefinedTestPatternFileName(c.name.c_str(), &err, kInfinite), c.result)
        << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    // Only an accepted name changes the expectation; the stored text of a refused row is not used.
    // After the row with 130 characters the object must still hold the 129 from the row before.
    if (c.result == 1) expected = c.stored;
    // Leaves no terminator anywhere in the buffer. The getter has to write one even when it
    // returns -2, or the string built from the buffer below would run past its end.
    std::memset(out, 'x', sizeof out);
    const int got = frontend.GetUserDefinedTestPatternFileName(out, &err, kInfinite);
    EXPECT_EQ(got, expected.empty() ? -2 : 1) << c.what;
    EXPECT_EQ(std::string(out), expected) << c.what;
  }
  // This is the error of the getter in the last row, which had just cleared the name.
  EXPECT_EQ(err, 21) << "no name stored";
  ASSERT_EQ(LWSetUserDefinedTestPatternFileName(u"grid.png", &err, kInfinite), 1);
  // A null name clears like an empty one and counts as success.
  EXPECT_EQ(LWSetUserDefinedTestPatternFileName(nullptr, &err, kInfinite), 1);
  EXPECT_EQ(frontend.GetUserDefinedTestPatternFileName(out, &err, kInfinite), -2);
  // A null buffer is told apart from a missing name by its error, 13 instead of 21, although no
  // name is stored at this point either.
  EXPECT_EQ(frontend.GetUserDefinedTestPatternFileName(nullptr, &err, kInfinite), -2);
  EXPECT_EQ(err, 13);
}

// Needs no fixture, since these exports are called without preparing or starting the core.
TEST(FrontendExports, VersionTextsNeedRoomForTheirTerminator) {
  struct Case {
    int (*narrow)(char*, uint32_t);
    int (*wide)(char16_t*, uint32_t);
    const char* text;
  };
  const Case cases[] = {
      {&LWGetNetworkInterfaceVersionStringA, &LWGetNetworkInterfaceVersionStringW, "3.21.0"},
      {&LWGetLWSFileVersionStringA, &LWGetLWSFileVersionStringW, "3.3.1"},
      {&LWGetCorePlatformTagStringA, &LWGetCorePlatformTagStringW, "x64"},
  };
  for (const Case& c : cases) {
    // Counts the characters without the terminator. For "x64" a size of 3 is refused with 0 and
    // the buffer emptied, while 4 succeeds. For the wide calls the size is in characters, not
    // bytes.
    const uint32_t length = static_cast<uint32_t>(std::strlen(c.text));
    char narrow[16];
    char16_t wide[16];
    std::memset(narrow, 'z', sizeof narrow);
    wide[0] = u'z';
    EXPECT_EQ(c.narrow(narrow, length), 0) << c.text;
    EXPECT_EQ(narrow[0], '\0') << c.text;
    EXPECT_EQ(c.wide(wide, length), 0) << c.text;
    EXPECT_EQ(wide[0], u'\0') << c.text;
    // The size would be large enough, so only the null pointer can be the reason for the refusal.
    EXPECT_EQ(c.narrow(nullptr, 16), 0) << c.text;
    ASSERT_EQ(c.narrow(narrow, length + 1), 1) << c.text;
    EXPECT_STREQ(narrow, c.text);
    ASSERT_EQ(c.wide(wide, length + 1), 1) << c.text;
    EXPECT_EQ(wide[length], u'\0');
    EXPECT_EQ(wide[0], static_cast<char16_t>(c.text[0]));
  }
  EXPECT_EQ(LWIsCorePlatform_64(), 1);
}

TEST_F(CoreStartStatic, TheStartReadsTheContentSpacesFile) {
  std::filesystem::create_directories(base + "/data");
  {
    std::FILE* file = std::fopen((base + "/data/LWContentSpaces.ini").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "<?xml version=\"1.0\"?>\r\n<Orvane>\r\n"
        "  <ContentSpace  Name=\"dome\" >\r\n"
        "    <Common width=\"1024\" height=\"768\" typ=\"2\" />\r\n"
        "  </ContentSpace>\r\n</Orvane>\r\n",
        file);
    // Closing flushes the buffered text; LWInit must not read the file before that.
    std::fclose(file);
  }
  ASSERT_EQ(LWInit(&data), 0);
  SLWFrontendObject& frontend = runtime->frontend;
  ASSERT_EQ(frontend.lock.Lock(false, kInfinite), 1);
  const SLWContentSpaceNode* node = frontend.contentSpaces.FindByName("dome");
  // The width is copied while the lock is held, because the node belongs to the list and may not
  // be used after Unlock. No ASSERT stands between Lock and Unlock, as its early return would
  // leave the lock held. A missing node gives 0 and fails the check on 1024.
  const int32_t width = node != nullptr ? node->space.header.width : 0;
  frontend.lock.Unlock();
  EXPECT_EQ(width, 1024);
  int err = -1;
  // Takes the space out of the front-end object, which outlives this test; the 1 also confirms
  // that it was there to delete.
  EXPECT_EQ(LWDeleteCustomContentSpace("dome", &err, kInfinite), 1);
}
TEST_F(CoreStartStatic, TheStartOpensTheSerialInfoDisplayAndTheStopClosesIt) {
  int master = -1, slave = -1;
  char line[128] = {};
  // A pseudo-terminal stands in for the serial port: its slave side has a device name that can go
  // into the options and accepts terminal settings like a real line.
  ASSERT_EQ(::openpty(&master, &slave, line, nullptr, nullptr), 0);
  const auto writeOptions = [&](const std::string& port) {
    std::filesystem::create_directories(base + "/data");
    std::ofstream(base + "/data/Lumacore.ini")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Orvane><Lumacore><RuntimeOptions>"
           "<OutputDevices><SerialInfoLCD bUse=\"1\" port=\""
        << port << "\"/></OutputDevices></RuntimeOptions></Lumacore></Orvane>\n";
  };
  writeOptions(line);
  ASSERT_EQ(LWInit(&data), 0);
  // A reference, so the checks after the stop and after the second start see the port's state at
  // that moment.
  const SLWSerialLCDPort& port = runtime->networkServices.serialInfoPort;
  ASSERT_EQ(port.bOpen, 1);
  termios settings{};
  ASSERT_EQ(::tcgetattr(port.fd, &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), B19200);
  // The mask picks out character size, parity and stop bits. CS8 alone means 8 data bits, no
  // parity and one stop bit.
  EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
  // The number is copied before the stop, so the closing check does not depend on what the port
  // object holds afterwards.
  const int fd = port.fd;
  EXPECT_EQ(LWTerminate(kInfinite), 0);
  EXPECT_EQ(port.bOpen, 0);
  // F_GETFD fails on a closed descriptor. The check has to come before anything else is opened,
  // since the system may hand out the same number again.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);

  // A port that does not open clears the use flag and the core starts all the same.
  writeOptions("/dev/null");
  ASSERT_EQ(LWInit(&data), 0);
  EXPECT_EQ(port.bOpen, 0);
  // The file still says bUse="1"; the start itself has cleared the flag in the global options.
  EXPECT_EQ(GlobalRuntimeOptions.bUseSerialInfoLcd, 0);
  ::close(master);
  ::close(slave);
}
}  // namespace
}  // namespace lw
