// "NETWORK_CONFIG" on real agent threads: requester agents hand request nodes to the network
// controller's queue under the exclusive lock; the controller, woken by AM_NETQUEUE, takes one
// request per wake-up and answers in the same node; each requester, woken in turn, takes the
// replies addressed to it. Every node travels once: nothing is lost, doubled, crossed or
// leaked, and every wake-up finds exactly one node to take.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/core_runtime.h"
#include "platform/os/wait_until_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWNetCtrlRequest;
using testing_support::PrepareParam;
using testing_support::StartActivatedThread;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
constexpr int32_t kRequesters = 6;
constexpr int32_t kRequestsEach = 200;
constexpr int32_t kSendNext = 200;    // a requester's own message: send its next request
constexpr int32_t kAgentEnded = 201;  // the controller's: drop the agent in the parameter

// Packs the sender and its sequence number into one value: requester 3 with sequence 17 gives
// 300017. TakeReply splits it again by 100000, so kRequestsEach must stay below that.
int32_t CommandFor(int32_t requester, int32_t sequence) {
  return requester * 100000 + sequence;
}

// One requester and its tallies. The tests read the counters and the set after StopAll, when the
// agent's thread has been told to stop, which is why they need no mutex.
struct RequesterState {
  std::unique_ptr<TestAgent> agent;
  bool takesReplies = true;  // false: the agent leaves its replies queued
  // Touched by the requester's thread only.
  int32_t sent = 0;
  int32_t wakeUps = 0;
  int32_t emptyWakeUps = 0;
  std::set<int32_t> answered;
};

// Holds one controller, six requesters and the data set between them. Build wires them up, the
// handlers run Serve, Drop, SendNext and TakeReply on the agents' own threads, and the test thread
// waits on the counters guarded by the mutex. Members are destroyed in reverse order of
// declaration, so the requesters and the controller go before the data set, the registry and the
// runtime.
class NetworkConfigRig {
 public:
  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  CLWDS_NetworkConfig config;  // outlives the agents
  std::unique_ptr<TestAgent> controller = std::make_unique<TestAgent>(kRoleScheduler, 18);
  std::vector<RequesterState> requesters{kRequesters};

  // Touched by the controller's thread only.
  int32_t controllerWakeUps = 0;
  int32_t controllerEmptyWakeUps = 0;

  std::mutex mutex;
  std::condition_variable changed;
  int32_t repliesTaken = 0;           // under mutex
  int32_t served = 0;                 // under mutex
  bool dropped = false;               // under mutex
  // Agent threads record their failures here as text, and the test thread reports them once the
  // agents are stopped.
  std::vector<std::string> failures;  // under mutex

  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> guard(mutex);
    failures.push_back(what);
  }

  // The controller comes first because the data set's parameters are initialised from it. The
  // agents' threads are started last, when the data set runs and every handler is in place, so no
  // message can arrive at an agent that has no handler yet.
  void Build() {
    CLWAgentCreateParam controllerParam;
    ASSERT_TRUE(PrepareParam(&controllerParam, &runtime, "SA_NetworkController", kGenerous));
    ASSERT_EQ(controller->Create(&controllerParam), 1) << "error " << controllerParam.error;
    int error = 0;
    ASSERT_EQ(controller->Start(&error), 1) << "error " << error;
    CLWDataSetCreateParam configParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kDataSetNameNetworkConfig, &configParam, controller.get()),
              1);
    ASSERT_EQ(config.Create(&configParam), 1) << "error " << configParam.error;
    ASSERT_EQ(config.Start(&error), 1);
    controller->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code == AM_NETQUEUE) Serve();
      if (code == kAgentEnded) Drop(reinterpret_cast<CLWAgent*>(parameter));
      return 1;
    };

    for (int32_t i = 0; i < kRequesters; ++i) {
      RequesterState& state = requesters[i];
      state.agent = std::make_unique<TestAgent>(kRoleScheduler, 27);
      CLWAgentCreateParam param;
      ASSERT_TRUE(
          PrepareParam(&param, &runtime, ("SA_REQUESTER_" + std::to_string(i)).c_str(), kGenerous));
      ASSERT_EQ(state.agent->Create(&param), 1) << "error " << param.error;
      ASSERT_EQ(state.agent->Start(&error), 1) << "error " << error;
      // The index is captured by value, since the loop variable is gone by the time a message
      // arrives.
      state.agent->handler = [this, i](int*, int32_t*, int32_t code, intptr_t) {
        if (code == kSendNext) SendNext(i);
        // A requester with takesReplies off still gets its wake-ups but ignores them, which leaves
        // its replies in the queue.
        if (code == AM_NETQUEUE && requesters[i].takesReplies) TakeReply(i);
        return 1;
      };
    }
    std::vector<TestAgent*> all{controller.get()};
    for (RequesterState& state : requesters) all.push_back(state.agent.get());
    for (TestAgent* agent : all) {
      ASSERT_EQ(StartActivatedThread(agent, kGenerous), 1);
    }
  }

  // The controller: one request per wake-up, answered in the same node.
  void Serve() {
    ++controllerWakeUps;
    CLWAgent* self = controller.get();
    // One exclusive lock covers both the read of the request and the write of the reply, so no
    // other agent that takes the lock sees the moment when the node is in neither queue.
    if (config.Lock(true, self, kGenerous) != 1) {
      Fail("NETWORK_CONFIG not locked by the controller");
      return;
    }
    SLWNetCtrlRequest* node = nullptr;
    if (config.ReadLocked(self, kChannelNetRequest, &node) != 1 || node == nullptr) {
      // An empty read is counted and not reported as a failure here; the tests expect the count to
      // be 0.
      ++controllerEmptyWakeUps;
    } else {
      // The answer is derived from the command, so the requester can check it without shared data:
      // command 300017 comes back with error 300018.
      node->error = node->command + 1;
      // The node is passed by address, and a null pointer afterwards means the queue has taken it
      // over. If it is still set, it belongs to this method and is deleted below.
      if (config.WriteLocked(self, kChannelNetReply, &node) != 1 || node != nullptr) {
        Fail("reply not handed over");
        delete node;
      }
    }
    CLWDataSet::UnlockAndNotify(self, &config, nullptr, false);
    {
      std::lock_guard<std::mutex> guard(mutex);
      // Counted after the reply was written and the lock released, so once served reaches a total,
      // those replies have already been queued. An empty wake-up is counted too.
      ++served;
    }
    changed.notify_all();
  }

  // The controller drops what is queued for an agent that ended.
  void Drop(CLWAgent* agent) {
    CLWAgent* self = controller.get();
    if (config.Lock(true, self, kGenerous) != 1) {
      Fail("NETWORK_CONFIG not locked for the drop");
      return;
    }
    // Unlike the two request channels, this one is given the agent pointer itself and not the
    // address of a node pointer.
    if (config.WriteLocked(self, kChannelDropAgent, agent) != 1) Fail("agent not dropped");
    CLWDataSet::UnlockAndNotify(self, &config, nullptr, false);
    {
      std::lock_guard<std::mutex> guard(mutex);
      dropped = true;
    }
    changed.notify_all();
  }

  void SendNext(int32_t index) {
    RequesterState& state = requesters[index];
    CLWAgent* self = state.agent.get();
    auto* node = new SLWNetCtrlRequest();
    // The return address: TakeReply later compares this pointer with the agent that received the
    // reply.
    node->pRequester = self;
    node->command = CommandFor(index, state.sent);
    // One byte of payload shows whether the contents travel intact; sequence numbers 0 to 199 fit
    // without wrapping.
    node->payload.PushBack(static_cast<uint8_t>(state.sent));
    if (config.Lock(true, self, kGenerous) != 1) {
      Fail("NETWORK_CONFIG not locked by a requester");
      delete node;
      return;
    }
    // The result is kept and the lock released before it is examined, so the failure path below
    // does not hold up the other agents.
    const int written = config.WriteLocked(self, kChannelNetRequest, &node);
    CLWDataSet::UnlockAndNotify(self, &config, nullptr, false);
    if (written != 1 || node != nullptr) {
      Fail("request not handed over");
      delete node;
      return;
    }
    // The next send is a message to itself instead of a loop, so the thread returns to its queue
    // and can handle replies in between. The 200th send raises sent to 200 and ends the chain.
    if (++state.sent < kRequestsEach &&
        CLWAgent::PostMessage(self, kSendNext, 0, nullptr, kGenerous) != 1) {
      Fail("next send not posted");
    }
  }

  void TakeReply(int32_t index) {
    RequesterState& state = requesters[index];
    CLWAgent* self = state.agent.get();
    // Counted before the lock is tried, so the final comparison covers every wake-up that was
    // handled.
    ++state.wakeUps;
    if (config.Lock(true, self, kGenerous) != 1) {
      Fail("NETWORK_CONFIG not locked for a reply");
      return;
    }
    SLWNetCtrlRequest* node = nullptr;
    const int read = config.ReadLocked(self, kChannelNetReply, &node);
    CLWDataSet::UnlockAndNotify(self, &config, nullptr, false);
    // From here the reply belongs to this method and is freed on every way out, including the
    // early return.
    std::unique_ptr<SLWNetCtrlRequest> reply(node);
    if (read != 1 || reply == nullptr) {
      ++state.emptyWakeUps;
      return;
    }
    // Two separate checks for a crossed reply: the address stored in the node and the index packed
    // into the command.
    if (reply->pRequester != self || reply->command / 100000 != index) {
      Fail("requester " + std::to_string(index) + " got reply " + std::to_string(reply->command));
    } else if (reply->error != reply->command + 1 || reply->payload.count != 1 ||
               reply->payload[0] != static_cast<uint8_t>(reply->command % 100000)) {
      Fail("reply " + std::to_string(reply->command) + " arrived changed");
    } else if (!state.answered.insert(reply->command).second) {
      Fail("reply " + std::to_string(reply->command) + " arrived twice");
    }
    {
      std::lock_guard<std::mutex> guard(mutex);
      // A wrong reply counts as well, so the test's wait can still finish and show the recorded
      // failure instead of running into its time-out.
      ++repliesTaken;
    }
    changed.notify_all();
  }

  // Waits until the predicate (called under mutex) holds; false after the time-out.
  template <typename P>
  bool WaitUntil(P predicate) {
    // The predicates read counters that agent threads change, so the mutex is held whenever one is
    // evaluated. The limit is three times kGenerous, 30 seconds.
    std::unique_lock<std::mutex> lock(mutex);
    return lwos::testing_support::WaitUntil(changed, lock, predicate,
                                            std::chrono::milliseconds(kGenerous * 3));
  }

  void StopAll() {
    // The requesters stop before the controller, and the data set is halted last, when none of its
    // users should be running.
    for (RequesterState& state : requesters) {
      int error = -1;
      EXPECT_EQ(CLWAgent::Stop(state.agent.get(), kGenerous, &error), 1);
    }
    int error = -1;
    EXPECT_EQ(CLWAgent::Stop(controller.get(), kGenerous, &error), 1);
    EXPECT_EQ(config.Halt(kGenerous), 1);
  }
};

TEST(NetworkConfigThreads, ManyRequestersGetEachOfTheirRepliesOnceWithOneWakeUpPerNode) {
  NetworkConfigRig rig;
  // An ASSERT inside Build only leaves Build itself; this wrapper ends the test as well, before
  // anything is posted to agents that are not ready.
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  for (RequesterState& state : rig.requesters) {
    // One message per requester is enough, because SendNext posts the following ones itself.
    ASSERT_EQ(CLWAgent::PostMessage(state.agent.get(), kSendNext, 0, nullptr, kGenerous), 1);
  }
  const bool all = rig.WaitUntil([&] { return rig.repliesTaken >= kRequesters * kRequestsEach; });
  // Stopped before the result is asserted, so a failed wait does not leave the test while agents
  // are still running.
  rig.StopAll();
  ASSERT_TRUE(all) << "replies taken: " << rig.repliesTaken;
  for (const std::string& failure : rig.failures) ADD_FAILURE() << failure;

  // With 6 requesters and 200 requests each, exactly 1200 wake-ups are expected. Fewer would mean
  // that one was lost or merged, more that one was posted without a request to take.
  EXPECT_EQ(rig.controllerWakeUps, kRequesters * kRequestsEach)
      << "one AM_NETQUEUE per request: posted into an empty queue and after each read that left "
         "requests";
  EXPECT_EQ(rig.controllerEmptyWakeUps, 0);
  for (int32_t i = 0; i < kRequesters; ++i) {
    const RequesterState& state = rig.requesters[i];
    SCOPED_TRACE("requester " + std::to_string(i));
    // The set holds distinct commands, so 200 entries mean that 200 different requests were
    // answered.
    EXPECT_EQ(static_cast<int32_t>(state.answered.size()), kRequestsEach);
    EXPECT_EQ(state.wakeUps, kRequestsEach);
    EXPECT_EQ(state.emptyWakeUps, 0);
  }
  EXPECT_TRUE(rig.config.requests.IsEmpty());
  EXPECT_TRUE(rig.config.replies.IsEmpty());
}

// One requester never takes its replies; when it ends, the controller drops its queue traffic
// on its own thread: the other requesters are served in full and nothing stays queued.
TEST(NetworkConfigThreads, TheControllerDropsTheRepliesOfAnAgentThatEnded) {
  NetworkConfigRig rig;
  // Set before Build starts the threads, so the handler never sees the flag change.
  rig.requesters[0].takesReplies = false;
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  for (RequesterState& state : rig.requesters) {
    ASSERT_EQ(CLWAgent::PostMessage(state.agent.get(), kSendNext, 0, nullptr, kGenerous), 1);
  }
  const int32_t total = kRequesters * kRequestsEach;
  // Both conditions are needed: served at 1200 means the controller has handled its last request,
  // and 1000 replies taken means the other five requesters have emptied their share.
  const bool served = rig.WaitUntil(
      [&] { return rig.served >= total && rig.repliesTaken >= total - kRequestsEach; });
  int32_t queuedForLeaver = -1;
  if (served) {
    // Every reply for the others is taken; the leaver's stay queued until it is dropped.
    EXPECT_EQ(rig.config.Lock(true, rig.controller.get(), kGenerous), 1);
    // Read under the exclusive lock, since the agents are still running. What remains should be
    // the 200 replies of requester 0.
    queuedForLeaver = rig.config.replies.count;
    CLWDataSet::UnlockAndNotify(rig.controller.get(), &rig.config, nullptr, false);
    // Posted as a message so that Drop runs on the controller's thread and not on the test's.
    EXPECT_EQ(CLWAgent::PostMessage(rig.controller.get(), kAgentEnded,
                                    reinterpret_cast<intptr_t>(rig.requesters[0].agent.get()),
                                    nullptr, kGenerous),
              1);
  }
  // If serving timed out, no drop message was posted, and the short circuit saves another wait
  // that could not succeed.
  const bool dropped = served && rig.WaitUntil([&] { return rig.dropped; });
  rig.StopAll();
  ASSERT_TRUE(served) << "served " << rig.served << ", replies taken " << rig.repliesTaken;
  ASSERT_TRUE(dropped);
  for (const std::string& failure : rig.failures) ADD_FAILURE() << failure;
  // Compared after the agents are stopped; the initial -1 would show that the count was never
  // taken.
  EXPECT_EQ(queuedForLeaver, kRequestsEach);
  EXPECT_EQ(rig.controllerEmptyWakeUps, 0);
  // Starts at 1, because requester 0 ignored its replies and its answered set stays empty.
  for (int32_t i = 1; i < kRequesters; ++i) {
    EXPECT_EQ(static_cast<int32_t>(rig.requesters[i].answered.size()), kRequestsEach) << i;
  }
  EXPECT_TRUE(rig.config.replies.IsEmpty());
  EXPECT_EQ(rig.config.fStatus, 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
