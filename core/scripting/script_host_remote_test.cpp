// The script host's remote cores through the real network controller: the core the tests start
// serves NCI on loopback, and its controller links to that same core at 127.0.0.1 as it would to
// another one (the remote core's receiver, feature data set and notifications all real).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/data_sets/remote_core_feature.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/presentation/presenter.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_host_test_support.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::kControllerWaitMs;

// The presenter "show" on the core linked at the own address, as a task names it.
const std::string kRemotePresenter =
    "type=\"behaviour\" subtype=\"presenter\" name=\"show\" core=\"127.0.0.1\"";

// The tasks on the remote presenter, one for each set of further attributes.
std::string RemotePresenterTasks(std::initializer_list<const char*> attributes) {
  std::string tasks;
  for (const char* a : attributes) tasks += "<task " + kRemotePresenter + " " + a + "/>\n";
  return tasks;
}
// A connect to the own address, then those tasks.
std::string RemotePresenterScript(std::initializer_list<const char*> attributes) {
  return lw::testing_support::ScriptHostDriver::Script(
      "<task core=\"127.0.0.1\" action=\"connect\"/>\n" + RemotePresenterTasks(attributes));
}

// A core with its NCI server on loopback; the start-mode request for a script host (category 1,
// code 3) starts the network controller beside the host.
class ScriptRemoteTest : public ::testing::Test, public lw::testing_support::ScriptHostDriver {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterScriptingClasses(), 1);
    ASSERT_EQ(RegisterStepClasses(), 1);
    ASSERT_EQ(RegisterSessionClasses(), 1);
    ASSERT_EQ(RegisterPresenterClass(), 1);
    ASSERT_NO_FATAL_FAILURE(lw::testing_support::PrepareStaticCoreStart("lw-script-remote", &base,
                                                                        &data));
    savedNci = lw::GlobalNciParam;
    // The first start leaves the process-long threads behind; the count is taken after it.
    static bool warm = false;
    if (!warm) {
      ASSERT_EQ(LWInit(&data), 0);
      LWTerminate(lw::testing_support::kInfinite);
      warm = true;
    }
    threadsBefore = lw::nettest::Threads();
    lw::GlobalNciParam.uidCore = 0;
    // A core that never answers is given up after this; the core's stop waits for it as well.
    lw::GlobalNciParam.tmWaitNetwork = 5000;
    data.bUseNci = 1;
    data.portNci = lw::nettest::FreePort(SOCK_STREAM);
    data.portNii = lw::nettest::FreePort(SOCK_STREAM);
    std::snprintf(data.strNciIp, sizeof data.strNciIp, "127.0.0.1");
    ASSERT_EQ(LWInit(&data), 0);
    started = true;
  }
  void TearDown() override {
    if (started) LWTerminate(lw::testing_support::kInfinite);
    EXPECT_LE(lw::nettest::SettledThreads(threadsBefore), threadsBefore) << "no thread left";
    lw::GlobalNciParam = savedNci;
    lw::GlobalRuntimeOptions.bUseNci = 0;
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }
  // The host, once the controller beside it has gone through its start step.
  CLWAgent* StartHostAndController(const std::string& script) {
    CLWAgent* host = StartHost(script);
    WaitFor([&] {
      controller = lw::GlobalCoreRuntime->agentRegistry.FindByType(kNetworkControllerAgentType,
                                                                  kControllerWaitMs, nullptr);
      return controller != nullptr && controller->LoadStep() == 1;
    });
    return controller != nullptr ? host : nullptr;
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = base + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // The NCI receivers serving remote controllers in this core.
  int32_t Receivers() {
    auto& services = lw::GlobalCoreRuntime->networkServices;
    if (services.lock.Lock(false, kControllerWaitMs) != 1) return -1;
    const int32_t count = services.controllers.count;
    services.lock.Unlock();
    return count;
  }
  // The controller's published remote cores: name and connected flag of each.
  std::vector<std::pair<std::string, int32_t>> RemoteCores() {
    std::vector<std::pair<std::string, int32_t>> cores;
    CLWDataSet* own = nullptr;
    if (lw::GlobalCoreRuntime->dataSetRegistry.FindByName(kNetworkControllerName, &own,
                                                          kControllerWaitMs, nullptr) != 1) {
      return cores;
    }
    SLWDataSetHold hold(own, false, &reader.agent, kControllerWaitMs);
    lw::SLWRemoteCoreList list;
    if (!hold.IsHeld() || own->ReadLocked(&reader.agent, kChannelRemoteCoreList, &list) != 1) {
      return cores;
    }
    for (auto* c = list.cores.head; c != nullptr; c = c->next) {
      cores.emplace_back(c->name, c->bConnected);
    }
    list.Clear();
    return cores;
  }
  // The watchers registered in the loopback core's feature data set.
  int Watchers() {
    CLWDataSet* feature = nullptr;
    if (lw::GlobalCoreRuntime->dataSetRegistry.FindByName("127.0.0.1_RCFEAT", &feature,
                                                          kControllerWaitMs, nullptr) != 1) {
      return -1;
    }
    SLWDataSetHold hold(feature, false, &reader.agent, kControllerWaitMs);
    if (!hold.IsHeld()) return -1;
    return static_cast<int>(static_cast<CLWDS_RemoteCoreFeature*>(feature)->watchers.count);
  }

  std::string base;
  SLWAppFrontendData data{};
  lw::SLWNciParam savedNci;
  int threadsBefore = 0;
  bool started = false;
  CLWAgent* controller = nullptr;
  controller_test::Requester reader{1};
};

// A second connect to a linked core is done without asking the controller again (which would
// refuse the same user twice and end the script); a kind is claimed once.
TEST_F(ScriptRemoteTest, AScriptConnectsToACoreAndClaimsAKindThere) {
  const std::string script = Write(
      "remote.xml",
      Script("<task core=\"127.0.0.1\" action=\"connect\"/>\n"
             "<task core=\"127.0.0.1\" action=\"connect\"/>\n"
             "<task type=\"behaviour\" subtype=\"presenter\" core=\"127.0.0.1\" "
             "action=\"control\"/>\n"
             "<task type=\"behaviour\" subtype=\"presenter\" core=\"127.0.0.1\" "
             "action=\"control\"/>\n"));
  CLWAgent* host = StartHostAndController(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_EQ(RemoteCores(), (std::vector<std::pair<std::string, int32_t>>{{"127.0.0.1", 1}}));
  EXPECT_EQ(Receivers(), 1) << "the core's receiver serves the controller";
  // The core serves NCI at 127.0.0.1: the script's core of that name is this core itself. The
  // host keeps its remote cores until its next script; it is idle now.
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  auto* scriptHost = static_cast<CLWSA_ScriptHost*>(host);
  EXPECT_STREQ(scriptHost->ownAddress, "127.0.0.1");
  ASSERT_EQ(scriptHost->remoteCores.size(), 1u);
  EXPECT_EQ(scriptHost->remoteCores[0]->bSelf, 1) << "a connect to the own address";
  EXPECT_GE(Watchers(), 1) << "the host watches what its requests start there";

  // The host keeps its links from one script to the next: connecting again is done at once.
  const std::string again =
      Write("again.xml", Script("<task core=\"127.0.0.1\" action=\"connect\"/>\n"));
  ASSERT_NO_FATAL_FAILURE(RunNext(host, again));
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_EQ(Receivers(), 1) << "still the one link";
}

// Remote work that cannot be done ends the script at the task that asked for it, and no later
// task runs.
TEST_F(ScriptRemoteTest, AConnectThatFailsOrAControlWithoutConnectEndsTheScript) {
  struct Case {
    const char* what;
    std::string task;
  };
  const Case cases[] = {
      {"nothing listens there", "<task core=\"127.0.0.9\" action=\"connect\"/>\n"},
      {"no connect before", "<task type=\"behaviour\" subtype=\"presenter\" core=\"127.0.0.1\" "
                            "action=\"control\"/>\n"},
  };
  const std::string source = Write("source.txt", "never");
  CLWAgent* host = StartHostAndController("");
  ASSERT_NE(host, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    std::filesystem::remove(base + "/data/never.txt");
    const std::string script =
        Write("fails" + std::to_string(n++) + ".xml", Script(c.task + "<task type=\"file\" action=\"transfer\"><from file=\"" +
                                  source + "\"/><to file=\"never.txt\"/></task>\n"));
    ASSERT_NO_FATAL_FAILURE(RunNext(host, script)) << c.what;
    EXPECT_EQ(Progress().code, kScriptEndFailed) << c.what;
    EXPECT_FALSE(std::filesystem::exists(base + "/data/never.txt")) << c.what;
  }
  EXPECT_TRUE(RemoteCores().empty()) << "no link was left";
}

// A calibration created on a linked core is reported by that core as started at the host's
// request (the forwarded request keeps the host as its requester), and its end there completes
// the script's wait for it. This core has no devices: the calibration ends by itself.
TEST_F(ScriptRemoteTest, ACalibrationCreatedOnALinkedCoreIsWaitedForUntilItEnds) {
  const std::string source = Write("source.txt", "after");
  const std::string script = Write(
      "remote-calib.xml",
      Script("<task core=\"127.0.0.1\" action=\"connect\"/>\n"
             "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
             "core=\"127.0.0.1\" action=\"create\"><param interactLevel=\"minimal\"/></task>\n"
             "<task type=\"behaviour\" subtype=\"singleclientcalib\" name=\"calib\" "
             "core=\"127.0.0.1\" state=\"finished\" action=\"wait\"/>\n"
             "<task type=\"file\" action=\"transfer\"><from file=\"" + source +
             "\"/><to file=\"after.txt\"/></task>\n"));
  CLWAgent* host = StartHostAndController(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(std::filesystem::exists(base + "/data/after.txt")) << "the script went on";
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  EXPECT_EQ(static_cast<CLWSA_ScriptHost*>(host)->qObjectsKnown.load(), 0)
      << "the ended calibration is no object any more";
}

// A presenter created on a linked core is stopped there through an agent message and destroyed
// through a forwarded request that names it by the number this core gave it.
TEST_F(ScriptRemoteTest, APresenterOnALinkedCoreIsStoppedAndDestroyedThere) {
  const std::string script = Write(
      "remote-show.xml", RemotePresenterScript({"action=\"create\"", "action=\"stop\""}));
  CLWAgent* host = StartHostAndController(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  auto* scriptHost = static_cast<CLWSA_ScriptHost*>(host);
  ASSERT_TRUE(WaitFor([&] { return host->LoadStep() == kScriptStepIdle; }));
  ASSERT_NE(scriptHost->qObjectsKnown.load(), 0)
      << "the reported presenter is the script's object";
  EXPECT_NE(lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                            kControllerWaitMs, nullptr),
            nullptr)
      << "a stop ends the presentation, not the presenter";

  // The next script still knows the object, and destroys it on its core.
  const std::string destroy =
      Write("remote-destroy.xml", Script(RemotePresenterTasks({"action=\"destroy\""})));
  ASSERT_NO_FATAL_FAILURE(RunNext(host, destroy));
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(WaitFor([&] {
    return lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                           kControllerWaitMs, nullptr) == nullptr;
  })) << "the presenter ended";
  EXPECT_TRUE(WaitFor([&] {
    return host->LoadStep() == kScriptStepIdle && scriptHost->qObjectsKnown.load() == 0;
  })) << "its end reached the host";
}

// Waits on a presenter of a linked core follow the interactions the core's feature data set lists
// for it: its interaction opens, and every interaction it has is owned by an agent. The
// interaction is reported as the controller reports it (an event in the feature data set): the
// core in this process does not forward its own interactions to the controllers linked to it.
TEST_F(ScriptRemoteTest, WaitsOnARemotePresenterFollowTheInteractionsItsCoreReports) {
  const std::string script = Write(
      "remote-wait.xml",
      RemotePresenterScript({"action=\"create\"", "state=\"stdinteraction\" action=\"wait\"",
                             "state=\"controlled\" action=\"wait\"", "action=\"destroy\""}));
  CLWAgent* host = StartHostAndController(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitFor([&] {
    const lw::SLWSWS_ScriptProgress p = Progress();
    return p.iStep == 2 && p.bStepPending != 0;
  })) << Describe();
  CLWAgent* shown = lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                                    kControllerWaitMs, nullptr);
  ASSERT_NE(shown, nullptr);
  CLWDataSet* feature = nullptr;
  ASSERT_EQ(lw::GlobalCoreRuntime->dataSetRegistry.FindByName("127.0.0.1_RCFEAT", &feature,
                                                              kControllerWaitMs, nullptr),
            1);
  {
    SLWDataSetHold hold(feature, true, &reader.agent, kControllerWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    SLWRemoteCoreEvent begins;
    begins.code = kFeatureInteractionBegin;
    begins.agentNumber = shown->entityId;
    begins.number = 7;
    begins.type = 0;
    ASSERT_EQ(feature->WriteLocked(&reader.agent, kChannelFeatureEvent, &begins), 1);
  }
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  EXPECT_TRUE(WaitFor([&] {
    return lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                           kControllerWaitMs, nullptr) == nullptr;
  })) << "the presenter ended";
}

// The agents a script started on a linked core end with the host: its release asks that core to
// destroy each of them before it lets the link go.
TEST_F(ScriptRemoteTest, AHostThatEndsDestroysWhatItStartedOnALinkedCore) {
  const std::string script =
      Write("remote-left.xml", RemotePresenterScript({"action=\"create\""}));
  CLWAgent* host = StartHostAndController(script);
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(WaitForFinish()) << Describe();
  EXPECT_EQ(Progress().code, 0) << Describe();
  ASSERT_NE(lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                            kControllerWaitMs, nullptr),
            nullptr);
  // The root scheduler stops the host, as a front end's stop request does.
  SLWUMA_BehaviourRequest stop;
  stop.category = 3;
  stop.code = 0;
  stop.target = host->entityId;
  int err = 0;
  ASSERT_EQ(lw::GlobalCoreRuntime->frontend.PostBehaviourRequest(&stop, &err, true, 20'000), 1)
      << err;
  EXPECT_TRUE(WaitFor([&] {
    return lw::GlobalCoreRuntime->agentRegistry.FindByType(kPresenterAgentType,
                                                           kControllerWaitMs, nullptr) == nullptr;
  })) << "the presenter ended with the host";
}

// A core that takes the connection and never answers: the host waits for the controller's answer
// without a time-out of its own, and the core's stop still ends the host and the controller.
TEST_F(ScriptRemoteTest, TheCoreStopsWhileAScriptWaitsForAnAnswer) {
  // A listener at the NCI port of another loopback address that never accepts: the connection
  // completes in the kernel, the hello is never answered.
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(lw::GlobalNciParam.port));
  ASSERT_EQ(inet_pton(AF_INET, "127.0.0.2", &address.sin_addr), 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  const std::string script =
      Write("silent.xml", Script("<task core=\"127.0.0.2\" action=\"connect\"/>\n"));
  ASSERT_NE(StartHostAndController(script), nullptr);
  ASSERT_TRUE(WaitFor([&] {
    const lw::SLWSWS_ScriptProgress p = Progress();
    return p.iStep == 0 && p.bStepPending != 0;
  })) << Describe();
  const auto before = std::chrono::steady_clock::now();
  LWTerminate(lw::testing_support::kInfinite);
  started = false;
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
  close(silent);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
