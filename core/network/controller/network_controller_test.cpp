// The network controller of a started core, controlling that same core over loopback: requests
// through NETWORK_CONFIG, the shared link, the back channel into the feature data set, and the
// NII acceptor's refusals.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_agent.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/core_start_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_intake.h"
#include "core/network/link/nci_message.h"
#include "core/network/services/net_test_support.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/runtime/records/server_params.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::BareCore;
using controller_test::ControllerCore;
using controller_test::ListenOnLoopback;
using controller_test::Requester;
constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;

TEST_F(ControllerCore, OneLinkIsSharedByItsUsersAndClosedWithTheLastOfThem) {
  EXPECT_EQ(Error(&user, kNetCtrlConnect, ""), 13) << "no name";
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  ASSERT_TRUE(ControllersBecome(1)) << "the core's receiver serves the controller";
  EXPECT_TRUE(FeatureRegistered());
  EXPECT_EQ(RemoteCores(), (std::vector<std::pair<std::string, int32_t>>{{"127.0.0.1", 1}}));
  EXPECT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 77) << "the same requester twice";
  EXPECT_EQ(Error(&other, kNetCtrlConnect, "127.0.0.1"), 0);
  EXPECT_EQ(Controllers(), 1) << "the second user shares the link";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_EQ(Controllers(), 1) << "one user left keeps the link";
  EXPECT_EQ(controller->vLinks.size(), 1u);
  EXPECT_EQ(Error(&other, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0)) << "the goodbye ends the receiver";
  EXPECT_FALSE(FeatureRegistered());
  EXPECT_TRUE(RemoteCores().empty());
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 21) << "no link any more";
}

// A requester may end while its request waits or is served; the controller then neither serves it
// (its connect would keep the link for a user that is gone) nor posts to where it was.
TEST_F(ControllerCore, ARequesterThatEndsBeforeItsAnswerIsNeitherServedNorPostedTo) {
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  auto leaving = std::make_unique<Requester>(3);
  {
    // Held, so that the controller takes nothing before the requester is gone.
    CLWDataSet* config = nullptr;
    int err = 0;
    ASSERT_EQ(runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &other.agent, true,
                                                  &config, kWaitMs, &err),
              1);
    for (CLWAgent* from : {static_cast<CLWAgent*>(&leaving->agent),
                           static_cast<CLWAgent*>(&other.agent)}) {
      auto* node = new lw::SLWNetCtrlRequest();
      node->command = from == &other.agent ? kNetCtrlListExchangeFiles : kNetCtrlConnect;
      node->bWantsResult = 1;
      node->pRequester = from;
      std::snprintf(node->remoteCore, sizeof node->remoteCore, "127.0.0.1");
      EXPECT_EQ(config->WriteLocked(&other.agent, kChannelNetRequest, &node), 1);
      delete node;
    }
    leaving.reset();
    CLWDataSet::UnlockAndNotify(&other.agent, config, nullptr, false);
  }
  ASSERT_TRUE(lw::nettest::AwaitNetQueue(&other.agent, 20)) << "the next request is served";
  {
    CLWDataSet* config = nullptr;
    int err = 0;
    ASSERT_EQ(runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &other.agent, true,
                                                  &config, kWaitMs, &err),
              1);
    lw::SLWNetCtrlRequest* answer = nullptr;
    EXPECT_EQ(config->ReadLocked(&other.agent, kChannelNetReply, &answer), 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->error, 0);
    delete answer;
    EXPECT_TRUE(static_cast<CLWDS_NetworkConfig*>(config)->replies.IsEmpty())
        << "no answer kept for the requester that is gone";
    CLWDataSet::UnlockAndNotify(&other.agent, config, nullptr, false);
  }
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0)) << "the link's last user was the one that stayed";
}

// A requester's disconnect is its last word: served even when the requester ended before the
// controller took it, so that the link does not stay for a user that is gone.
TEST_F(ControllerCore, TheDisconnectOfARequesterThatEndedStillLetsTheLinkGo) {
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  auto leaving = std::make_unique<Requester>(3);
  ASSERT_EQ(Error(leaving.get(), kNetCtrlConnect, "127.0.0.1"), 0);
  {
    CLWDataSet* config = nullptr;
    int err = 0;
    ASSERT_EQ(runtime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, &other.agent, true,
                                                  &config, kWaitMs, &err),
              1);
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = kNetCtrlDisconnect;
    node->bWantsResult = 1;
    node->pRequester = &leaving->agent;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "127.0.0.1");
    EXPECT_EQ(config->WriteLocked(&other.agent, kChannelNetRequest, &node), 1);
    delete node;
    leaving.reset();
    CLWDataSet::UnlockAndNotify(&other.agent, config, nullptr, false);
  }
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0)) << "the link outlived both of its users";
}

// The front end's network configuration interaction, as a front end drives it: a command written
// into the relay's first member is carried out, its result comes back in that member, and the
// second member lists the connected cores.
class ControllerRelay : public ControllerCore {
 protected:
  int32_t relayId = -1;
  lwos::HWND window = nullptr;  // the front end's window, which the interaction needs

  void PrepareStart(SLWAppFrontendData* start) override {
    lwos::WNDCLASS windowClass{};
    windowClass.lpfnWndProc = lwos::DefWindowProc;
    windowClass.lpszClassName = "LwNetCtrlRelayTest";
    lwos::RegisterClass(&windowClass);
    window = lwos::CreateWindowEx(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0,
                                  lwos::HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    start->hFrontendWnd = window;
  }
  void TearDown() override {
    ControllerCore::TearDown();
    if (window != nullptr) lwos::DestroyWindow(window);
    lwos::UnregisterClass("LwNetCtrlRelayTest", nullptr);
  }
  void SetUp() override {
    ControllerCore::SetUp();
    ASSERT_NE(controller->relay, nullptr) << "the root scheduler asks for the relay";
    int err = 0;
    ASSERT_EQ(
        runtime->dataSetRegistry.GetIdByName(controller->relay->name, &relayId, kWaitMs, &err), 1);
    ASSERT_TRUE(Eventually([&] {
      int32_t notify = 0;
      return runtime->frontend.GetInteractNotify(&notify, relayId, &err, kWaitMs) == 1 &&
             notify == 1;
    })) << "the interaction opens with the controller's start";
  }
  template <typename F>
  static bool Eventually(F&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::yield();
    }
    return false;
  }
  lw::SLWUMA_GUICtrlData Member(int32_t index) {
    lw::SLWUMA_GUICtrlData block{};
    int err = 0;
    runtime->frontend.GetInteractData(&block, relayId, index, &err, kWaitMs);
    return block;
  }
  // Writes the command as the front end does and waits for its result: the answered block.
  lw::SLWUMA_GUICtrlData Command(int32_t command, const char* core, int32_t argument = 39,
                                 const std::vector<uint8_t>& work = {}) {
    SLWNetCtrlGuiRequest request;
    request.command = command;
    request.result = -1;
    request.argument = argument;
    std::snprintf(request.name, sizeof request.name, "%s", core);
    lw::SLWUMA_GUICtrlData block{};
    EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, 28, &request, sizeof request), 1);
    if (!work.empty()) {
      EXPECT_EQ(
          lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(work.size()), work.data()), 1);
    }
    int err = 0;
    EXPECT_EQ(runtime->frontend.SetInteractData(relayId, 0, &block, &err, kWaitMs, 1), 1) << err;
    lw::FreeGUICtrlData(&block);
    lw::SLWUMA_GUICtrlData answer{};
    Eventually([&] {
      lw::FreeGUICtrlData(&answer);
      answer = Member(0);
      const auto* gui = reinterpret_cast<const SLWNetCtrlGuiRequest*>(answer.initBuffer);
      return gui != nullptr && answer.initSize >= sizeof request && gui->command == command &&
             gui->result != -1;
    });
    return answer;
  }
  static int32_t Result(const lw::SLWUMA_GUICtrlData& answer) {
    if (answer.initBuffer == nullptr) return -1;
    return reinterpret_cast<const SLWNetCtrlGuiRequest*>(answer.initBuffer)->result;
  }
  // The names the list member shows.
  std::vector<std::string> ListedCores() {
    lw::SLWUMA_GUICtrlData list = Member(1);
    std::vector<std::string> names;
    int32_t count = 0;
    if (list.type == 29 && list.initBuffer != nullptr) std::memcpy(&count, list.initBuffer, 4);
    for (int32_t i = 0; i < count && list.workBuffer != nullptr &&
                        static_cast<uint32_t>(i + 1) * 88 <= list.workSize;
         ++i) {
      names.emplace_back(reinterpret_cast<const char*>(list.workBuffer) + i * 88 + 4);
    }
    lw::FreeGUICtrlData(&list);
    return names;
  }
};

// Resume and toggle (commands 7 and 8) on a remote process of kind 5 that its core reports in
// state 3: resume remembers that state in the process's mode word and sends it to state 1, the
// next resume gives it back and forgets it; toggle sends it over without remembering.
TEST_F(ControllerRelay, ResumeRemembersTheStateItLeavesAndToggleSwitchesIt) {
  // A number no agent of the core has: the loopback core is the remote core too.
  constexpr int32_t kAgent = 4711;
  lw::SLWUMA_GUICtrlData answer = Command(kNetCtrlConnect, "127.0.0.1");
  ASSERT_EQ(Result(answer), 0);
  lw::FreeGUICtrlData(&answer);
  const lwos::HWND hidden = lw::SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(hidden, nullptr);
  ASSERT_TRUE(lwos::PostMessage(hidden, lw::WM_LW_AGENT_STARTED, 0x10005, kAgent));
  ASSERT_TRUE(lwos::PostMessage(hidden, lwos::WM_USER + 15, 1, kAgent));
  CLWDataSet* feature = nullptr;
  int err = 0;
  ASSERT_EQ(runtime->dataSetRegistry.FindByName("127.0.0.1_RCFEAT", &feature, kWaitMs, &err), 1);
  auto read = [&](int32_t operation, int32_t* word) {
    SLWDataSetHold hold(feature, false, &user.agent, kWaitMs);
    lw::SLWTaskEntry entry;
    SLWFeatureQuery query;
    query.operation = operation;
    query.agentNumber = kAgent;
    query.bufferSize = operation == 9 ? sizeof entry : sizeof *word;
    query.pBuffer = operation == 9 ? static_cast<void*>(&entry) : static_cast<void*>(word);
    const bool ok =
        hold.IsHeld() && feature->ReadLocked(&user.agent, kChannelFeatureQuery, &query) == 1;
    if (ok && operation == 9) *word = entry.word0;
    return ok;
  };
  ASSERT_TRUE(Eventually([&] {
    int32_t state = 0;
    return read(9, &state) && state == 3;
  })) << "the core reported the process in state 3";
  struct Case {
    const char* what;
    int32_t command;
    int32_t kind;
    int32_t result;
    int32_t memory;
  };
  const Case cases[] = {
      {"resume from state 3", 7, 5, 0, 3},
      {"resume again gives the state back", 7, 5, 0, 0},
      {"toggle remembers nothing", 8, 5, 0, 0},
      {"a kind beyond the process kinds", 7, 40, 13, 0},
      {"a kind of which nothing runs there", 8, 6, 0, 0},
  };
  for (const Case& c : cases) {
    answer = Command(c.command, "127.0.0.1", c.kind);
    EXPECT_EQ(Result(answer), c.result) << c.what;
    lw::FreeGUICtrlData(&answer);
    int32_t memory = -1;
    EXPECT_TRUE(read(10, &memory)) << c.what;
    EXPECT_EQ(memory, c.memory) << c.what;
  }
  answer = Command(kNetCtrlDisconnect, "127.0.0.1");
  EXPECT_EQ(Result(answer), 0);
  lw::FreeGUICtrlData(&answer);
  EXPECT_TRUE(ControllersBecome(0));
}

TEST_F(ControllerRelay, TheFrontEndConnectsListsFilesAndDisconnectsThroughTheRelay) {
  std::filesystem::create_directories(base + "/data");
  for (const char* file : {"set.LWS", "a.lwx", "b.lw", "c.lwsx", "d.txt"}) {
    std::ofstream(base + "/data/" + file) << "x";
  }
  lw::SLWUMA_GUICtrlData answer = Command(kNetCtrlConnect, "127.0.0.1");
  EXPECT_EQ(Result(answer), 0);
  lw::FreeGUICtrlData(&answer);
  EXPECT_TRUE(Eventually([&] { return ListedCores() == std::vector<std::string>{"127.0.0.1"}; }))
      << "the list member shows the connected core";

  answer = Command(15, "127.0.0.1");
  EXPECT_EQ(Result(answer), 0);
  std::vector<std::string> files;
  const auto* gui = reinterpret_cast<const SLWNetCtrlGuiRequest*>(answer.initBuffer);
  for (int32_t i = 0; gui != nullptr && i < gui->listCount && answer.workBuffer != nullptr; ++i) {
    files.emplace_back(reinterpret_cast<const char*>(answer.workBuffer) + i * kNciFindDataSize +
                       44);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.lwx", "set.LWS"}));
  lw::FreeGUICtrlData(&answer);

  const std::string doomed = "d.txt";
  std::vector<uint8_t> name(doomed.begin(), doomed.end());
  name.resize(64, 0);
  answer = Command(16, "127.0.0.1", 39, name);
  EXPECT_EQ(Result(answer), 0);
  lw::FreeGUICtrlData(&answer);
  EXPECT_FALSE(std::filesystem::exists(base + "/data/d.txt")) << "deleted on the remote core";
  std::vector<uint8_t> unterminated(8, 'x');
  answer = Command(16, "127.0.0.1", 39, unterminated);
  EXPECT_EQ(Result(answer), 13) << "a name without its end inside the block";
  lw::FreeGUICtrlData(&answer);

  struct Case {
    const char* what;
    int32_t command;
    int32_t argument;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"a kind beyond the process kinds", kNetCtrlFollowKind, 40, 13},
      {"follow a kind of which nothing runs there", kNetCtrlFollowKind, 5, 81},
      {"unfollow it again", kNetCtrlUnfollowKind, 5, 0},
      {"a command the interaction does not have", 3, 39, 79},
      {"a file load without its block", kNetCtrlLoadCalibSet, 39, 13},
  };
  for (const Case& c : cases) {
    answer = Command(c.command, "127.0.0.1", c.argument);
    EXPECT_EQ(Result(answer), c.result) << c.what;
    lw::FreeGUICtrlData(&answer);
  }
  answer = Command(15, "core-x");
  EXPECT_EQ(Result(answer), 21) << "no link to that core";
  lw::FreeGUICtrlData(&answer);

  answer = Command(kNetCtrlDisconnect, "127.0.0.1");
  EXPECT_EQ(Result(answer), 0);
  lw::FreeGUICtrlData(&answer);
  EXPECT_TRUE(ControllersBecome(0));
  EXPECT_TRUE(Eventually([&] { return ListedCores().empty(); }));
}

// A user that ends without disconnecting (an agent that is no scheduler, so no end message tells
// the controller) no longer holds its link: the link goes with its last living user, and an agent
// made later at the same address does not count as connected.
TEST_F(ControllerCore, ARequesterThatEndsWithoutDisconnectingNoLongerHoldsItsLink) {
  auto leaving = std::make_unique<Requester>(3);
  ASSERT_EQ(Error(leaving.get(), kNetCtrlConnect, "127.0.0.1"), 0);
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  leaving.reset();
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0)) << "the link outlived its last living user";
  EXPECT_TRUE(RemoteCores().empty());
  // Alone on a link, the ended user's link closes with the next request served.
  auto alone = std::make_unique<Requester>(4);
  ASSERT_EQ(Error(alone.get(), kNetCtrlConnect, "127.0.0.1"), 0);
  ASSERT_TRUE(ControllersBecome(1));
  alone.reset();
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), kNetCtrlErrNoLink);
  EXPECT_TRUE(ControllersBecome(0)) << "the link stayed for a user that was gone";
}

TEST_F(ControllerCore, ARequestReachesTheRemoteCoreAndItsAnswerReplacesThePayload) {
  std::filesystem::create_directories(base + "/data");
  std::ofstream(base + "/data/plan.lwx") << "x";
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  auto listed = Ask(&user, kNetCtrlListExchangeFiles, "127.0.0.1");
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->error, 0);
  ASSERT_GE(listed->payload.count, 4);
  uint32_t count = 0;
  std::memcpy(&count, listed->payload.data, 4);
  ASSERT_EQ(static_cast<uint32_t>(listed->payload.count), 4 + count * kNciFindDataSize);
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    found = found || std::strcmp(reinterpret_cast<const char*>(listed->payload.data) + 4 +
                                     i * kNciFindDataSize + 44,
                                 "plan.lwx") == 0;
  }
  EXPECT_TRUE(found);
  struct Case {
    const char* name;
    int32_t command;
    const char* core;
    std::vector<uint8_t> payload;
    int error;
  };
  std::vector<uint8_t> missingAgent(24, 0);
  const int32_t words[5] = {3, 4711, 0, 0, 0};
  std::memcpy(missingAgent.data(), words, sizeof words);
  // A start request the core refuses later (it runs in a mode already): the post succeeds.
  std::vector<uint8_t> start(kWireRequestSize, 0);
  {
    SLWUMA_BehaviourRequest request;
    request.category = 1;
    request.code = 1;
    BehaviourRequestToWire(request, start.data());
  }
  const Case cases[] = {
      {"a forwarded behaviour request", kNetCtrlForwardRequest, "127.0.0.1", start, 0},
      {"a short behaviour request", kNetCtrlForwardRequest, "127.0.0.1", {1, 2, 3, 4}, 5},
      {"an unknown command", 99, "127.0.0.1", {}, 79},
      {"a command without effect", 7, "", {}, 0},
      {"a core without link", kNetCtrlListExchangeFiles, "10.0.0.9", {}, 21},
      {"no payload", kNetCtrlAgentMessage, "127.0.0.1", {}, 13},
      {"a payload too short", kNetCtrlAgentMessage, "127.0.0.1", {1, 2, 3}, 5},
      {"the remote core's own error", kNetCtrlAgentMessage, "127.0.0.1", missingAgent, 22},
      {"a file without name", kNetCtrlLoadCalibSet, "127.0.0.1", std::vector<uint8_t>(272), 13},
      {"a process kind out of range",
       kNetCtrlFollowKind,
       "127.0.0.1",
       {39, 0, 0, 0, 0, 0, 0, 0},
       13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Error(&user, c.command, c.core, c.payload), c.error) << c.name;
  EXPECT_EQ(Error(&user, kNetCtrlFollowKind, "127.0.0.1", {5, 0, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(Error(&user, kNetCtrlUnfollowKind, "127.0.0.1", {5, 0, 0, 0, 0, 0, 0, 0}), 0);
  // The process descriptions of a core without presenters: the block alone, without data.
  auto descriptions =
      Ask(&user, kNetCtrlProcessDescriptions, "127.0.0.1", std::vector<uint8_t>(12, 0));
  ASSERT_NE(descriptions, nullptr);
  EXPECT_EQ(descriptions->error, 0);
  ASSERT_EQ(descriptions->payload.count, 12);
  int32_t block[3];
  std::memcpy(block, descriptions->payload.data, sizeof block);
  EXPECT_EQ(block[1], 0) << "no data";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0));
}

TEST_F(ControllerCore, TheRemoteCoresNoticesLandInItsFeatureDataSet) {
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  ASSERT_TRUE(ControllersBecome(1));
  const lwos::HWND window = lw::SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
  ASSERT_NE(window, nullptr);
  // A process start (kind 5, agent 42) on the remote core, as its process lists post it.
  ASSERT_TRUE(lwos::PostMessage(window, lw::WM_LW_AGENT_STARTED, 0x10005, 42));
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    CLWDataSet* feature = nullptr;
    int err = 0;
    if (runtime->dataSetRegistry.LockByName("127.0.0.1_RCFEAT", &user.agent, false, &feature,
                                            kWaitMs, &err) == 1) {
      int32_t numbers[4] = {};
      SLWFeatureQuery query;
      query.operation = 1;
      query.agentType = 5;
      query.bufferSize = sizeof numbers;
      query.pBuffer = numbers;
      seen = feature->ReadLocked(&user.agent, kChannelFeatureQuery, &query) == 1 &&
             query.qResults == 1 && numbers[0] == 42;
      CLWDataSet::UnlockAndNotify(&user.agent, feature, nullptr, false);
    }
    if (!seen) std::this_thread::yield();
  }
  EXPECT_TRUE(seen) << "the receiver's back channel reached the NII acceptor";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0));
}

// Creates agent in role as a test agent of core (the tests' own entity number).
int CreateTestAgent(CLWAgent* agent, const char* name, lw::SLWCoreRuntime* core, int32_t role) {
  CLWAgentCreateParam param;
  param.SetName(name);
  param.entityId = 9100;
  param.core = core;
  param.timeout = 5000;
  agent->role = role;
  return agent->Create(&param);
}

// A registered agent whose loop takes the controller's answers off NETWORK_CONFIG.
class AnswerCollector : public lwbench::BenchAgent {
 public:
  int Run(int32_t* loopResult, int* error) override {
    *loopResult = 1;
    for (;;) {
      SLWAgentMessage message;
      const int waited = WaitForMessage(false, lw::kInfiniteTimeout, &message, error);
      if (waited == -3) continue;
      if (waited != 1 || message.code == AM_QUIT) return 1;
      if (message.code != AM_NETQUEUE) continue;
      CLWDataSet* config = nullptr;
      int err = 0;
      lw::SLWNetCtrlRequest* answer = nullptr;
      if (lw::GlobalCoreRuntime->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, this, true,
                                                            &config, kWaitMs, &err) == 1) {
        config->ReadLocked(this, kChannelNetReply, &answer);
        CLWDataSet::UnlockAndNotify(this, config, nullptr, false);
      }
      std::lock_guard<std::mutex> guard(mutex_);
      answers_.emplace_back(answer);
      changed_.notify_all();
    }
  }
  // The next answer taken, or null after seconds.
  std::unique_ptr<lw::SLWNetCtrlRequest> Next(int seconds) {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait_for(guard, std::chrono::seconds(seconds), [&] { return !answers_.empty(); });
    if (answers_.empty()) return nullptr;
    std::unique_ptr<lw::SLWNetCtrlRequest> first = std::move(answers_.front());
    answers_.erase(answers_.begin());
    return first;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<lw::SLWNetCtrlRequest>> answers_;
};

// A start the remote core refuses is reported back as done, with the refusal as the request's
// answer, whatever the request asked for, and the requesting core's controller answers the agent
// that asked as for a failed forward: without it the requester waited for a start report until
// the core stopped.
TEST_F(ControllerCore, AStartTheRemoteCoreRefusesIsReportedToTheRequestingCore) {
  // The agent named as the requester belongs to the requesting core's registry, as a script
  // host does; the refusal's answer reaches it there.
  AnswerCollector asker;
  ASSERT_EQ(CreateTestAgent(&asker, "NETCTRL-ASKER", runtime, kRoleInterfaceAgent), 1);
  int added = 0;
  ASSERT_EQ(runtime->agentRegistry.Add(&asker, 0, kWaitMs, &added), 1) << added;
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  ASSERT_TRUE(FeatureRegistered());
  CLWDataSet* feature = nullptr;
  int err = 0;
  ASSERT_EQ(runtime->dataSetRegistry.FindByName("127.0.0.1_RCFEAT", &feature, kWaitMs, &err), 1);
  {
    SLWDataSetHold hold(feature, true, &user.agent, kWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    auto* record = new SLWFeatureWatcher();
    record->pAgent = &user.agent;
    record->fFlags = kWatchOwnRequesters | kWatchRequests | kWatchPayloadRequests;
    SLWFeatureQuery query;
    query.operation = 6;
    query.bufferSize = sizeof record;
    query.pBuffer = &record;
    ASSERT_EQ(feature->WriteLocked(&user.agent, kChannelFeatureQuery, &query), 1);
  }
  struct Case {
    const char* name;
    int32_t category;
    int32_t code;
    int32_t message;
  };
  const Case cases[] = {
      {"a create of a kind no scheduler has", 2, 99, static_cast<int32_t>(lw::WM_LW_REQUEST_DONE)},
      {"an export the export scheduler rejects", 20, 24,
       static_cast<int32_t>(lwos::WM_USER + 17)},
  };
  for (const Case& c : cases) {
    SLWUMA_BehaviourRequest request;
    request.category = c.category;
    request.code = c.code;
    request.idRequester = asker.entityId;
    std::vector<uint8_t> wire(kWireRequestSize, 0);
    BehaviourRequestToWire(request, wire.data());
    ASSERT_EQ(Error(&user, kNetCtrlForwardRequest, "127.0.0.1", wire), 0) << c.name;
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      SLWDataSetHold hold(feature, true, &user.agent, kWaitMs);
      SLWFeatureWatcher* own = nullptr;
      SLWFeatureQuery query;
      query.operation = 6;
      query.bufferSize = sizeof own;
      query.pBuffer = &own;
      if (hold.IsHeld() && feature->ReadLocked(&user.agent, kChannelFeatureQuery, &query) == 1 &&
          own != nullptr) {
        for (int32_t i = 0; i < own->requests.count; ++i) {
          const SLWFeatureRequest& r = own->requests.data[i];
          if (r.request.category != c.category || r.request.code != c.code) continue;
          EXPECT_EQ(r.code, c.message) << c.name;
          EXPECT_EQ(r.request.result, 49) << c.name << ": refused";
          EXPECT_EQ(r.request.idRequester, asker.entityId) << c.name;
          seen = true;
        }
        own->requests.count = 0;
      }
      hold.Unlock(false);
      if (!seen) std::this_thread::yield();
    }
    EXPECT_TRUE(seen) << c.name << " reported";
    std::unique_ptr<lw::SLWNetCtrlRequest> owned = asker.Next(20);
    ASSERT_NE(owned, nullptr) << c.name;
    EXPECT_EQ(owned->command, kNetCtrlForwardRequest) << c.name;
    EXPECT_EQ(owned->error, 49) << c.name;
    EXPECT_STREQ(owned->remoteCore, "127.0.0.1") << c.name;
  }
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_TRUE(ControllersBecome(0));
  EXPECT_EQ(runtime->agentRegistry.Remove(&asker, kWaitMs, &added), 1) << added;
}

TEST_F(ControllerCore, AConnectThatFailsHalfWayLeavesNothingBehind) {
  EXPECT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.9"), 105) << "nothing listens there";
  // Another link of this controller's name holds the core's receiver: the hello is refused.
  lw::SLWOSS_NTH_TCP_NCIC squatter;
  lw::SLWNetHandlerParam p = lw::SLWNetHandlerParam::TcpConnectorDefaults();
  p.port = data.portNci;
  std::snprintf(p.hostName, sizeof p.hostName, "127.0.0.1");
  std::snprintf(p.peerHost, sizeof p.peerHost, "127.0.0.1");
  p.pOwner = &other.agent;
  p.pOwnerAgent = &other.agent;
  p.tmWaitIO = 5000;
  int err = 0;
  ASSERT_EQ(squatter.Start(&p, &err), 1) << err;
  uint8_t hello[lw::kNciHelloPayloadSize];
  lw::WriteNciHelloPayload(hello);
  lw::SLWArray<uint8_t> reply;
  ASSERT_EQ(lw::NciClientRequest(&squatter, &reply, lw::kNciHello, hello, sizeof hello, &err), 1);
  ASSERT_TRUE(ControllersBecome(1));
  EXPECT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 77);
  EXPECT_TRUE(controller->vLinks.empty());
  EXPECT_FALSE(FeatureRegistered()) << "the feature data set went with the failed connect";
  EXPECT_TRUE(RemoteCores().empty());
  lw::NciClientRequest(&squatter, &reply, lw::kNciEndOfLink, nullptr, 0, &err);
  ASSERT_TRUE(ControllersBecome(0));
  squatter.Stop(5000, &err);
  EXPECT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0) << "and the next connect succeeds";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
}

// A process of kind 5 (agent 42) of the remote core (the core itself, over loopback) that opens
// an interaction of the given type with members of type 28 holding "m0", "m1", ..., which a
// scheduler of that core follows; the controller's requester follows kind 5. Begin() posts the
// interaction's begin, End() its end; the destructor lets the interaction go.
class FollowedInteraction {
 public:
  // Ask sends the requester's command with a payload to the remote core and gives its error.
  using Ask = std::function<int(int32_t command, const std::vector<uint8_t>& payload)>;
  FollowedInteraction(lw::SLWCoreRuntime* runtime, Requester* user, Requester* other, Ask ask,
                      int32_t type, int32_t members)
      : runtime_(runtime), user_(user), other_(other), ask_(std::move(ask)), type_(type) {
    EXPECT_EQ(ask_(kNetCtrlConnect, {}), 0);
    EXPECT_EQ(ask_(kNetCtrlFollowKind, {5, 0, 0, 0, 0, 0, 0, 0}), 0);
    window_ = lw::SLWNetworkServices::GetWindow(&runtime->networkServices, kInfinite);
    EXPECT_NE(window_, nullptr);
    EXPECT_TRUE(lwos::PostMessage(window_, lw::WM_LW_AGENT_STARTED, 0x10005, 42));
    EXPECT_EQ(CreateTestAgent(&follower_, "NETCTRL-FOLLOWER", runtime, kRoleScheduler), 1);
    EXPECT_EQ(follower_.Start(nullptr), 1);
    interaction_ = new CLWDS_GUIData();
    CLWDSP_GUIData param;
    EXPECT_EQ(CLWAgent::InitDataSetParam("NETCTRL-REMOTE-STEP", &param, &other->agent), 1);
    param.tInteraction = type;
    EXPECT_EQ(interaction_->Create(&param), 1);
    GUICtrlDataArray blocks;
    blocks.Init();
    for (int32_t i = 0; i < members; ++i) {
      lw::SLWUMA_GUICtrlData block{};
      const std::string text = "m" + std::to_string(i);
      EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, 28, text.c_str(), text.size() + 1), 1);
      EXPECT_EQ(blocks.PushBack(block), 1);
    }
    EXPECT_EQ(interaction_->WriteLocked(&other->agent, kChannelGuiInstallMembers, &blocks), 1);
    FreeGUICtrlDataArray(&blocks);
    int err = 0;
    EXPECT_EQ(runtime->dataSetRegistry.Add(interaction_, kWaitMs, &err), 1) << err;
    EXPECT_EQ(follower_.links.Connect(&err, interaction_, nullptr, kLinkPlain), 1) << err;
    EXPECT_EQ(follower_.links.links.tail->Start(&err), 1) << err;
    id_ = interaction_->entityId;
    mirrorName_ = "127.0.0.1_GUIDATA_" + std::to_string(id_);
  }
  ~FollowedInteraction() {
    int err = 0;
    follower_.links.ForgetAgent(nullptr, kWaitMs);
    CLWDataSet* removed = nullptr;
    runtime_->dataSetRegistry.RemoveById(id_, &removed, kWaitMs, &err);
    follower_.Halt(kWaitMs);
    follower_.Release();
    delete removed;
    EXPECT_EQ(ask_(kNetCtrlDisconnect, {}), 0);
  }
  void Begin() {
    EXPECT_TRUE(lwos::PostMessage(window_, lw::WM_LW_INTERACTION_BEGIN, type_, (42 << 16) | id_));
  }
  void End() { EXPECT_TRUE(lwos::PostMessage(window_, lw::WM_LW_INTERACTION_END, type_, id_)); }
  // The remote interaction's member i takes the text, and its change is told.
  void Change(int32_t i, const char* text) {
    lw::SLWUMA_GUICtrlData block{};
    EXPECT_EQ(lw::CreateGUICtrlInitBuffer(&block, 28, text, std::strlen(text) + 1), 1);
    ASSERT_EQ(interaction_->Lock(true, &other_->agent, kWaitMs), 1);
    SLWGuiMemberAccess access;
    access.index = i;
    access.pData = &block;
    EXPECT_EQ(interaction_->WriteLocked(&other_->agent, kChannelGuiMember, &access), 1);
    CLWDataSet::UnlockAndNotify(&other_->agent, interaction_, nullptr, false);
    lw::FreeGUICtrlData(&block);
    EXPECT_TRUE(lwos::PostMessage(window_, lw::WM_LW_INTERACTION_DATA, i, id_));
  }
  // Member i's text in the mirror, empty while the mirror holds none.
  std::string MemberText(int32_t i) const {
    lw::SLWUMA_GUICtrlData copy = Member(i);
    std::string text = copy.initBuffer != nullptr && copy.initSize > 0
                           ? std::string(reinterpret_cast<const char*>(copy.initBuffer))
                           : std::string();
    lw::FreeGUICtrlData(&copy);
    return text;
  }
  bool Mirrored() const {
    int32_t found = -1;
    int e = 0;
    return runtime_->dataSetRegistry.GetIdByName(mirrorName_.c_str(), &found, kWaitMs, &e) == 1 &&
           found >= 0;
  }
  // Member i of the mirror as the controller fetched it (type 0 and no buffer when it was not).
  lw::SLWUMA_GUICtrlData Member(int32_t i, int32_t* notify = nullptr) const {
    lw::SLWUMA_GUICtrlData copy{};
    CLWDataSet* mirror = nullptr;
    int err = 0;
    if (runtime_->dataSetRegistry.LockByName(mirrorName_.c_str(), &user_->agent, false, &mirror,
                                             kWaitMs, &err) != 1) {
      return copy;
    }
    SLWGuiMemberAccess access;
    access.index = i;
    access.pData = &copy;
    access.word = 1;
    mirror->ReadLocked(&user_->agent, kChannelGuiMember, &access);
    if (notify != nullptr) mirror->ReadLocked(&user_->agent, kChannelGuiNotify, notify);
    CLWDataSet::UnlockAndNotify(&user_->agent, mirror, nullptr, false);
    return copy;
  }

 private:
  lw::SLWCoreRuntime* runtime_;
  Requester* user_;
  Requester* other_;
  Ask ask_;
  int32_t type_;
  lwos::HWND window_ = nullptr;
  lwbench::BenchAgent follower_;
  CLWDS_GUIData* interaction_ = nullptr;
  int32_t id_ = -1;
  std::string mirrorName_;
};

template <typename F>
bool WaitFor(F&& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return condition();
}

TEST_F(ControllerCore, AFollowedProcessesInteractionIsMirroredHereUntilItEnds) {
  const auto ask = [this](int32_t command, const std::vector<uint8_t>& payload) {
    return Error(&user, command, "127.0.0.1", payload);
  };
  FollowedInteraction followed(runtime, &user, &other, ask, 9, 1);
  followed.Begin();
  ASSERT_TRUE(WaitFor([&] { return followed.Mirrored(); })) << "the interaction is mirrored";
  int32_t notify = 0;
  lw::SLWUMA_GUICtrlData copy = followed.Member(0, &notify);
  EXPECT_EQ(copy.type, 28);
  ASSERT_EQ(copy.initSize, 88u);
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.initBuffer), "m0");
  EXPECT_EQ(notify, kGuiNotifyOpen);
  lw::FreeGUICtrlData(&copy);
  followed.End();
  EXPECT_TRUE(WaitFor([&] { return !followed.Mirrored(); })) << "the mirror ends with it";
}

// A mirror takes every member of the interaction when it begins; of the members that change
// later, those of the control type that carries large data (5) travel only at the rate
// "bigDataRate" allows, and without a rate never, while the others travel either way. (Changes
// are fetched in order: once the second member's is here, the first's was passed over.)
TEST_F(ControllerCore, WithoutARateTheLargeMembersOfAMirroredInteractionStayBehind) {
  const auto ask = [this](int32_t command, const std::vector<uint8_t>& payload) {
    return Error(&user, command, "127.0.0.1", payload);
  };
  for (const uint32_t rate : {0u, 1u << 30}) {
    lw::GlobalNciParam.bigDataRate = rate;
    // Members of types 5, 11, 12 and 5.
    FollowedInteraction followed(runtime, &user, &other, ask, 14, 4);
    followed.Begin();
    ASSERT_TRUE(WaitFor([&] { return followed.Mirrored(); })) << rate;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(followed.MemberText(i), "m" + std::to_string(i)) << "rate " << rate << " " << i;
    }
    followed.Change(0, "n0");
    followed.Change(1, "n1");
    ASSERT_TRUE(WaitFor([&] { return followed.MemberText(1) == "n1"; })) << rate;
    EXPECT_EQ(followed.MemberText(0), rate == 0 ? "m0" : "n0") << "rate " << rate;
    followed.End();
    EXPECT_TRUE(WaitFor([&] { return !followed.Mirrored(); })) << rate;
  }
}

// A display's pose item read through the controller (request 13, kind 18): its display pose
// record, the size word first, follows the selector; a display the core keeps no pose for gives
// an empty list, which the controller answers 1.
TEST_F(ControllerCore, ADisplaysPoseRecordComesBackBehindTheSelectorAndNoPoseAsAnEmptyList) {
  for (const int32_t id : {7, 8}) {
    lw::SLWCalibData display;
    const char16_t* name = id == 7 ? u"left" : u"right";
    std::u16string(name).copy(display.name, 259);
    std::u16string(name).copy(display.PrjInfo.uidStr, 259);
    std::u16string(name).copy(display.PrjInfo.descStr, 127);
    display.PrjInfo.resID = id;
    display.PrjInfo.rDimW = 1280;
    display.PrjInfo.rDimH = 800;
    display.MethDesc.tCorrGeom = 1;
    display.MethDesc.tCorrColor = 0;
    lw::SLWWarpGrid::InitRegular(&display.VCDef, 1.6f, 2, 0, 3, 3);
    lw::SLWImageDesc map;
    ASSERT_EQ(lw::SLWImageDesc::Set(&map, "map", 4, 3, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&display.PrjBmp, &map, 1), 1);
    ASSERT_EQ(lw::SLWImage::Create(&display.CamBmp, &map, 1), 1);
    ASSERT_NO_FATAL_FAILURE(StoreRecord(&other, &display));
  }
  lw::SLWPoseRecord pose;
  ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&pose, 1280, 800), 1);
  int err = 0;
  ASSERT_EQ(runtime->frontend.SetDevicePose(pose, 0, "left", nullptr, &err, kWaitMs), 1) << err;
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  for (const int32_t id : {7, 8}) {
    std::vector<uint8_t> selector(48, 0);
    const int32_t words[5] = {0, id, -1, -1, 18};
    std::memcpy(selector.data(), words, sizeof words);
    auto answer = Ask(&user, kNetCtrlReadCalibItem, "127.0.0.1", selector);
    ASSERT_NE(answer, nullptr);
    if (id == 7) {
      EXPECT_EQ(answer->error, 0);
      ASSERT_EQ(answer->payload.count, 48 + 2904);
      EXPECT_EQ(std::memcmp(answer->payload.data, selector.data(), 48), 0) << "the selector";
      int32_t size = 0;
      std::memcpy(&size, answer->payload.data + 48, 4);
      EXPECT_EQ(size, 2904);
    } else {
      EXPECT_EQ(answer->error, 1) << "an empty list";
      EXPECT_EQ(answer->payload.count, 48);
    }
  }
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
}

TEST_F(ControllerCore, ACoreThatAnswersBareHeadsIsConnectedAndListsNothing) {
  BareCore remote(data.portNci, 5);
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.5"), 0);
  EXPECT_EQ(RemoteCores(), (std::vector<std::pair<std::string, int32_t>>{{"127.0.0.5", 1}}));
  auto listed = Ask(&user, kNetCtrlListExchangeFiles, "127.0.0.5");
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->error, 0) << "a bare head is an empty answer, not an error";
  EXPECT_EQ(listed->payload.count, 0);
  auto compounds = Ask(&user, kNetCtrlListCompounds, "127.0.0.5");
  ASSERT_NE(compounds, nullptr);
  EXPECT_EQ(compounds->error, 0);
  EXPECT_EQ(compounds->payload.count, 0);
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.5"), 0);
}

// The controller's links wait a minute for a remote core's answer: only the core's stop ends
// such a wait sooner.
class ControllerCoreWithPatience : public ControllerCore {
 protected:
  void PrepareStart(SLWAppFrontendData*) override { lw::GlobalNciParam.tmWaitNetwork = 60000; }
};

// A remote core that takes the controller's connection and never answers its hello: the core's
// stop does not wait for that answer. LWTerminate returns within its time-out with nothing of the
// core left running, and the core starts again at once.
TEST_F(ControllerCoreWithPatience, AStopEndsALinkWaitingForACoreThatNeverAnswers) {
  const int listener = ListenOnLoopback(data.portNci, 7);
  ASSERT_GE(listener, 0);
  ASSERT_TRUE(Send(&user, kNetCtrlConnect, "127.0.0.7"));
  // The controller connects and says hello; nothing ever answers it.
  ASSERT_EQ(lw::WaitSocketReadable(&listener, 30), 1);
  int silent = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(lw::WaitSocketReadable(&silent, 30), 1) << "the hello arrived";

  const auto begun = std::chrono::steady_clock::now();
  const int stopped = LWTerminate(5000);
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(stopped, 0);
  EXPECT_LT(took, std::chrono::seconds(6))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  // The remote core still holds its side open: nothing of the core waits for it any more.
  EXPECT_LE(lw::nettest::SettledThreads(threadsBefore), threadsBefore) << "nothing left running";
  EXPECT_EQ(LWInit(&data), 0) << "the core starts again right after";
  lw::CloseSocketHandle(&silent);
  ::close(listener);
}

// A remote core on 127.0.0.6 that answers the connect's requests with bare heads and the list of
// its exchange files with a head announcing 2 GB, then watches whether the controller closes the
// connection.
struct HostileCore {
  int listener = -1;
  std::thread thread;
  std::atomic<bool> closedByController{false};
  explicit HostileCore(uint16_t port) {
    listener = ListenOnLoopback(port, 6);
    thread = std::thread([this] {
      if (lw::WaitSocketReadable(&listener, 10) != 1) return;
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      uint8_t buffer[4096];
      for (bool sent = false; !sent;) {
        lw::SLWNciHeader h;
        const bool answered = controller_test::AnswerWithBareHead(
            &fd, buffer, sizeof buffer, "127.0.0.6", &h, [&](lw::SLWArray<uint8_t>* reply) {
              sent = h.code == lw::kNciListExchangeFiles;
              if (!sent) return;
              const uint32_t twoGb = 0x80000000u;
              std::memcpy(reply->data + 4, &twoGb, sizeof twoGb);
            });
        if (!answered) break;
      }
      // Only the controller's close ends the wait early; the bound is for a controller that
      // keeps the connection.
      char byte = 0;
      closedByController = lw::WaitSocketReadable(&fd, 20) == 1 && ::recv(fd, &byte, 1, 0) == 0;
      lw::CloseSocketHandle(&fd);
    });
  }
  ~HostileCore() {
    if (thread.joinable()) thread.join();
    lw::CloseSocketHandle(&listener);
  }
};

TEST_F(ControllerCore, AnAnswerAnnouncing2GbIsRefusedAndItsConnectionClosed) {
  HostileCore remote(data.portNci);
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.6"), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, "127.0.0.6"), kNetCtrlErrReceive);
  remote.thread.join();
  EXPECT_TRUE(remote.closedByController) << "no message boundary is left on that stream";
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, "127.0.0.6"), kNetCtrlErrNotWritten)
      << "the next exchange fails at once";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
      << "neither waited for the network time-out";
  // The controller goes on with its other cores and lets the broken link go.
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, "127.0.0.1"), 0);
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.6"), 0);
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
  EXPECT_EQ(RemoteCores(), (std::vector<std::pair<std::string, int32_t>>{}));
}

// The NII acceptor's answer to one raw notification.
int32_t NiiAnswer(uint16_t port, const std::vector<uint8_t>& bytes) {
  int fd = lw::nettest::ConnectLoopback(SOCK_STREAM, port);
  if (fd < 0) return -1;
  lw::SendAll(&fd, bytes.data(), bytes.size(), 5);
  lw::SLWArray<uint8_t> answer;
  uint8_t buffer[256];
  int err = 0;
  int32_t status = -1;
  if (lw::ReceiveNciMessage(&answer, 10, &fd, 0, buffer, sizeof buffer, &err, 10) == 1) {
    lw::SLWNciHeader h;
    lw::ReadNciHeader(answer, &h);
    status = h.status;
  }
  lw::CloseSocketHandle(&fd);
  return status;
}

std::vector<uint8_t> Notification(uint32_t total, int32_t code, const char* sender) {
  std::vector<uint8_t> bytes(std::max<uint32_t>(total, lw::kNciHeaderSize), 0);
  lw::SLWNciHeader h;
  h.totalSize = total;
  h.code = code;
  std::snprintf(h.sender, sizeof h.sender, "%s", sender);
  std::memcpy(bytes.data(), &h, sizeof h);
  if (total >= 124) {
    const uint32_t length = total - 124;
    std::memcpy(bytes.data() + 120, &length, 4);
  }
  return bytes;
}

TEST_F(ControllerCore, TheNiiAcceptorRefusesWhatIsNoNotificationOfALinkedCore) {
  ASSERT_EQ(Error(&user, kNetCtrlConnect, "127.0.0.1"), 0);
  std::vector<uint8_t> wrongLength = Notification(130, 2, "127.0.0.1");
  const uint32_t claimed = 100;
  std::memcpy(wrongLength.data() + 120, &claimed, 4);
  std::vector<uint8_t> huge = Notification(92, 2, "127.0.0.1");
  const uint32_t twoGb = 0x80000000u;
  std::memcpy(huge.data() + 4, &twoGb, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t status;
  };
  const Case cases[] = {
      {"a record of a linked core", Notification(120, 2, "127.0.0.1"), 0},
      {"with a payload", Notification(124 + 24, 2, "127.0.0.1"), 0},
      {"121 bytes", Notification(121, 2, "127.0.0.1"), 13},
      {"123 bytes", Notification(123, 2, "127.0.0.1"), 13},
      {"a length word that does not match", wrongLength, 13},
      {"another code", Notification(120, 5, "127.0.0.1"), 79},
      {"a core without link", Notification(120, 2, "core-x"), 23},
      {"2 GB announced", huge, 75},
  };
  for (const Case& c : cases) EXPECT_EQ(NiiAnswer(niiPort, c.bytes), c.status) << c.name;
  EXPECT_EQ(Error(&user, kNetCtrlListExchangeFiles, "127.0.0.1"), 0) << "the link goes on";
  EXPECT_EQ(Error(&user, kNetCtrlDisconnect, "127.0.0.1"), 0);
}

TEST(NciAnswerList, ACountBeyondTheAnswerIsRefused) {
  std::vector<uint8_t> answer(96 + 2 * 28, 0);
  uint32_t count = 2;
  std::memcpy(answer.data() + 92, &count, 4);
  EXPECT_TRUE(ReadNciAnswerList(answer.data(), static_cast<uint32_t>(answer.size()), 28, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_FALSE(ReadNciAnswerList(answer.data(), static_cast<uint32_t>(answer.size()), 29, &count));
  const uint32_t huge = 0xFFFFFFFFu;
  std::memcpy(answer.data() + 92, &huge, 4);
  EXPECT_FALSE(ReadNciAnswerList(answer.data(), static_cast<uint32_t>(answer.size()), 28, &count));
  EXPECT_TRUE(ReadNciAnswerList(answer.data(), 92, 28, &count)) << "a bare head is an empty list";
  EXPECT_EQ(count, 0u);
}

// Large members travel at "bigDataRate" bytes a second: a member that brings the count to a full
// rate holds the next one back until the second is over; a pause of whole seconds starts the
// count again; without a rate none travels.
TEST(MemberPacing, LargeMembersWaitForTheSecondsTheirBytesUsed) {
  constexpr int64_t s = kPacingSecond;
  constexpr int64_t t0 = 1000 * s;
  struct Step {
    const char* what;
    int64_t at;          // when the member is asked for
    uint64_t bytes;      // its size, counted when it may travel
    bool travels;
    int64_t notBefore;   // afterwards
  };
  const std::vector<Step> steps = {
      {"the first member starts the count", t0, 400, true, t0},
      {"below the rate in the same second", t0 + s / 2, 500, true, t0},
      {"a full rate moves the time on by a second", t0 + s / 2, 300, true, t0 + s},
      {"before that second it waits", t0 + s - 1, 0, false, t0 + s},
      {"at that second it travels, the remainder counted", t0 + s, 2500, true, t0 + 3 * s},
      {"a pause of whole seconds starts again", t0 + 7 * s + s / 3, 10, true, t0 + 7 * s},
  };
  SLWNetPacing pacing;
  pacing.notBefore = t0;
  for (const Step& step : steps) {
    const bool travels = MayFetchPaced(&pacing, 1000, step.at);
    EXPECT_EQ(travels, step.travels) << step.what;
    if (travels) CountPaced(&pacing, 1000, step.bytes);
    EXPECT_EQ(pacing.notBefore, step.notBefore) << step.what;
  }
  EXPECT_EQ(pacing.bytes, 10u);
  SLWNetPacing none;
  EXPECT_FALSE(MayFetchPaced(&none, 0, t0)) << "without a rate never";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
