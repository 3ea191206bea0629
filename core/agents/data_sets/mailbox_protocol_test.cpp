// The road of a behaviour request on real agent threads: front-end threads write "APP" channel
// 115 under the exclusive lock, each request carrying a completion; a forwarding agent subscribed
// to "APP" with mask 10 moves each request into the mailbox and posts 66 to the owner only when
// the mailbox's status word was 0; the owner drains the queues and signals each completion with
// a result of its own. Nothing is lost or served twice, and no 66 finds an empty mailbox.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/idle_mailbox.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::PrepareParam;
using testing_support::StartActivatedThread;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
constexpr int32_t kFrontends = 4;
constexpr int32_t kRequestsEach = 150;

// The result the owner gives a request: distinct per request, so a crossed answer shows.
int32_t ResultFor(int32_t frontend, int32_t sequence) {
  return 1 + frontend * 100000 + sequence;
}

class MailboxRig {
 public:
  lw::SLWCoreRuntime runtime;
  TestRegistry registry;
  // Data sets first: they outlive the agents whose links point at them.
  CLWDS_AppFrontend app;
  CLWDS_ManageIdleSubs mailbox;
  std::unique_ptr<TestAgent> idle = std::make_unique<TestAgent>(kRoleScheduler, 11);
  std::unique_ptr<TestAgent> forwarder = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
  std::vector<std::unique_ptr<testing::TestAgent>> frontends;

  // Touched by the forwarder's thread only.
  int32_t wakeUpsPosted = 0;
  // Touched by the owner's thread only.
  int32_t wakeUpsReceived = 0;
  int32_t emptyWakeUps = 0;
  int32_t largestDrain = 0;
  std::set<std::pair<int32_t, int32_t>> served;
  std::vector<std::string> failures;  // either thread, under failureMutex
  std::mutex failureMutex;

  void Fail(const std::string& what) {
    std::lock_guard<std::mutex> guard(failureMutex);
    failures.push_back(what);
  }

  void Build() {
    CLWAgentCreateParam idleParam;
    ASSERT_TRUE(PrepareParam(&idleParam, &runtime, "IDLE", kGenerous));
    ASSERT_EQ(idle->Create(&idleParam), 1) << "error " << idleParam.error;
    int error = 0;
    ASSERT_EQ(idle->Start(&error), 1) << "error " << error;

    CLWDSP_AppFrontend appParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kDataSetNameAppFrontend, &appParam, idle.get()), 1);
    ASSERT_EQ(app.Create(&appParam), 1) << "error " << appParam.error;
    ASSERT_EQ(app.Start(&error), 1);
    CLWDataSetCreateParam mailboxParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kDataSetNameManageIdleSubs, &mailboxParam, idle.get()), 1);
    ASSERT_EQ(mailbox.Create(&mailboxParam), 1) << "error " << mailboxParam.error;
    ASSERT_EQ(mailbox.Start(&error), 1);

    CLWAgentCreateParam forwarderParam;
    ASSERT_TRUE(PrepareParam(&forwarderParam, &runtime, "PA_MANAGEDS_IDLE", kGenerous));
    forwarderParam.vSubscribeSets.PushBack(&app);
    forwarderParam.vNotifyParams.PushBack(
        SLWNotifyParam{kChangeOtherWrote | kChangeOwnerWrote, 0, 0, 0});
    ASSERT_EQ(forwarder->Create(&forwarderParam), 1) << "error " << forwarderParam.error;
    ASSERT_EQ(forwarder->Start(&error), 1) << "error " << error;

    for (int32_t i = 0; i < kFrontends; ++i) {
      auto frontend = std::make_unique<testing::TestAgent>();
      CLWAgentCreateParam param;
      ASSERT_TRUE(PrepareParam(&param, &runtime, ("FRONTEND_" + std::to_string(i)).c_str()));
      ASSERT_EQ(frontend->Create(&param), 1);
      ASSERT_EQ(frontend->Start(nullptr), 1);
      frontends.push_back(std::move(frontend));
    }

    forwarder->handler = [this](int*, int32_t*, int32_t code, intptr_t parameter) {
      if (code == AM_DATASET_CHANGED) Forward(reinterpret_cast<CLWInterOb*>(parameter));
      return 1;
    };
    idle->handler = [this](int*, int32_t*, int32_t code, intptr_t) {
      if (code == AM_MAILBOX) Drain();
      return 1;
    };
    for (TestAgent* agent : {idle.get(), forwarder.get()}) {
      ASSERT_EQ(StartActivatedThread(agent, kGenerous), 1);
    }
  }

  // The forwarder: "APP" told it of a write; move a waiting request into the mailbox.
  void Forward(CLWInterOb* link) {
    uint32_t status = 0;
    SLWUMA_BehaviourRequest request;
    bool taken = false;
    if (link->Read(kChannelStatus, &status) != 1) {
      Fail("status of APP not read");
    } else if ((status & kAppRequestWaiting) != 0) {
      taken = link->Read(kChannelBehaviourRequest, &request) == 1;
      if (!taken) Fail("request of APP not read");
    }
    if (link->Unlock() != 1) Fail("notified access to APP not given back");
    if (!taken) return;
    if (mailbox.Lock(true, forwarder.get(), kGenerous) != 1) {
      Fail("mailbox not locked by the forwarder");
      return;
    }
    uint32_t before = ~0u;  // not read
    if (mailbox.ReadLocked(forwarder.get(), kChannelStatus, &before) != 1) Fail("status unread");
    if (mailbox.WriteLocked(forwarder.get(), kChannelBehaviourRequest, &request) != 1) {
      Fail("request not appended to the mailbox");
    }
    CLWDataSet::UnlockAndNotify(forwarder.get(), &mailbox, nullptr, false);
    if (before == 0) {
      ++wakeUpsPosted;
      if (CLWAgent::PostMessage(idle.get(), AM_MAILBOX, 0, nullptr, kGenerous) != 1) {
        Fail("message 66 not posted");
      }
    }
  }

  // The owner: drain every queue in one hold, then serve the requests.
  void Drain() {
    ++wakeUpsReceived;
    if (mailbox.Lock(true, idle.get(), kGenerous) != 1) {
      Fail("mailbox not locked by its owner");
      return;
    }
    uint32_t status = 0;
    mailbox.ReadLocked(idle.get(), kChannelStatus, &status);
    if (status == 0) ++emptyWakeUps;
    ChangeCodeArray codes;
    BehaviourRequestArray requests;
    HandOverRequestArray handOvers;
    ContentSelectionList selections;
    if ((status & kMailboxChangeCodes) != 0) {
      mailbox.ReadLocked(idle.get(), kChannelChangeCodeQueue, &codes);
    }
    if ((status & kMailboxBehaviourRequests) != 0) {
      mailbox.ReadLocked(idle.get(), kChannelBehaviourQueue, &requests);
    }
    if ((status & kMailboxHandOverRequests) != 0) {
      mailbox.ReadLocked(idle.get(), kChannelHandOverQueue, &handOvers);
    }
    if ((status & kMailboxContentSelections) != 0) {
      mailbox.ReadLocked(idle.get(), kChannelContentSelectionList, &selections);
    }
    uint32_t after = ~0u;  // not read
    mailbox.ReadLocked(idle.get(), kChannelStatus, &after);
    if (after != 0) Fail("mailbox status " + std::to_string(after) + " after draining");
    CLWDataSet::UnlockAndNotify(idle.get(), &mailbox, nullptr, false);
    largestDrain = std::max(largestDrain, requests.count);
    for (int32_t i = 0; i < requests.count; ++i) {
      const SLWUMA_BehaviourRequest& request = requests.data[i];
      if (!served.insert({request.params[0], request.params[1]}).second) {
        Fail("request " + std::to_string(request.params[1]) + " of front end " +
             std::to_string(request.params[0]) + " served twice");
      }
      if (request.pCompletion == nullptr) {
        Fail("request without its completion");
        continue;
      }
      request.pCompletion->Signal(ResultFor(request.params[0], request.params[1]));
    }
  }

  // One front end: each request waits for its answer before the next is sent; a write refused
  // because the slot still holds another sender's waiting request is retried.
  void SendAll(int32_t index, std::atomic<int32_t>* refusals, std::atomic<int32_t>* wrong) {
    CLWAgent* self = frontends[index].get();
    for (int32_t sequence = 0; sequence < kRequestsEach; ++sequence) {
      lw::SLWCompletion completion;
      if (completion.Create(self) != 1) {
        Fail("completion not created");
        return;
      }
      completion.timeout = kGenerous;
      SLWUMA_BehaviourRequest request;
      request.category = 2;
      request.params[0] = index;
      request.params[1] = sequence;
      request.pCompletion = &completion;
      for (;;) {
        if (app.Lock(true, self, kGenerous) != 1) {
          Fail("APP not locked by a front end");
          return;
        }
        const int written = app.WriteLocked(self, kChannelBehaviourRequest, &request);
        CLWDataSet::UnlockAndNotify(self, &app, nullptr, written == 1);
        if (written == 1) break;
        if (written != 0) {
          Fail("APP channel 115 answered " + std::to_string(written));
          return;
        }
        refusals->fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
      }
      if (completion.Wait() != 1) {
        Fail("request " + std::to_string(sequence) + " of front end " + std::to_string(index) +
             " never answered");
        return;
      }
      if (completion.result != ResultFor(index, sequence)) wrong->fetch_add(1);
    }
  }

  void StopAll() {
    for (TestAgent* agent : {forwarder.get(), idle.get()}) {
      int error = -1;
      EXPECT_EQ(CLWAgent::Stop(agent, kGenerous, &error), 1);
      EXPECT_EQ(error, 0);
    }
    EXPECT_EQ(app.Halt(kGenerous), 1);
    EXPECT_EQ(mailbox.Halt(kGenerous), 1);
  }
};

TEST(MailboxProtocol, ConcurrentFrontEndRequestsReachTheOwnerOnceEachWithOneWakeUpPerBatch) {
  MailboxRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build());
  std::atomic<int32_t> refusals{0};
  std::atomic<int32_t> wrongResults{0};
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < kFrontends; ++i) {
    threads.emplace_back(
        [&rig, &refusals, &wrongResults, i] { rig.SendAll(i, &refusals, &wrongResults); });
  }
  for (std::thread& thread : threads) thread.join();
  rig.StopAll();

  for (const std::string& failure : rig.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(static_cast<int32_t>(rig.served.size()), kFrontends * kRequestsEach);
  EXPECT_EQ(wrongResults.load(), 0);
  EXPECT_EQ(rig.wakeUpsReceived, rig.wakeUpsPosted);
  EXPECT_EQ(rig.emptyWakeUps, 0) << "a 66 reached a mailbox that was already drained";
  EXPECT_GT(rig.wakeUpsPosted, 0);
  EXPECT_EQ(rig.app.fStatus, 0);
  RecordProperty("refused_writes", refusals.load());
  RecordProperty("largest_drain", rig.largestDrain);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
