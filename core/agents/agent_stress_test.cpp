// Many threaded agents posting to each other while the owners of a few data sets write them and
// the subscribers read every change: nothing deadlocks, no message is lost or handled twice, no
// reader sees a half-written block and every platform object is gone at the end.
//
// Every wait of one agent on another points from a lower to a higher index: synchronous
// messages go to higher agents only, and a data set is owned by a lower agent than each of its
// subscribers (the owner's next write waits for their reads). So the waits cannot form a cycle.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "platform/os/diagnostics.h"
#include "platform/os/wait_until_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::kBlockChannel;
using testing::kBlockWords;
using testing::TestBlock;
using testing::TestDataSet;
using testing_support::PrepareParam;
using testing_support::TestAgent;
using testing_support::TestRegistry;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken
constexpr int kAgents = 8;
constexpr int kDataSets = 3;  // data set k is owned by agent k
constexpr int32_t kWorkRounds = 6000;
constexpr auto kWallBudget = std::chrono::milliseconds(2500);
constexpr int32_t kWindow = 4;  // rounds the driver may run ahead of the slowest agent

// Message codes of the test: a work round from the driver, a message from another agent, and
// its synchronous form (the parameter is a completion whose payload says who sent it).
constexpr int32_t kWorkCode = 70;
constexpr int32_t kPingCode = 71;
constexpr int32_t kSyncPingCode = 40;
static_assert(IsSynchronousCode(kSyncPingCode));

// Subscribers of each data set, all of a higher index than its owner.
constexpr std::array<std::array<bool, kAgents>, kDataSets> kSubscribes = {{
    {false, true, true, true, true, true, true, true},
    {false, false, false, true, false, true, false, true},
    {false, false, false, false, true, true, true, true},
}};

struct SyncRecord {
  int32_t sender;
  uint32_t sequence;
};

intptr_t PingParameter(int32_t sender, uint32_t sequence) {
  return static_cast<intptr_t>((static_cast<uint64_t>(sender) << 32) | sequence);
}

// What one agent did and saw. The plain fields are touched only on the agent's thread and read
// by the test after the thread ended; the atomics let the test wait for the traffic to settle.
struct AgentState {
  int32_t index = 0;
  std::unique_ptr<TestAgent> agent;
  std::array<uint32_t, kAgents> pingsPosted{};    // to each agent
  std::array<uint32_t, kAgents> nextPing{};       // expected from each agent
  std::array<uint32_t, kAgents> syncPosted{};     // answered, to each agent
  std::array<uint32_t, kAgents> nextSync{};       // expected from each agent
  std::array<int32_t, kDataSets> lastSeen{};      // last value read from each data set
  std::array<uint32_t, kDataSets> changesSeen{};  // notifications read
  int32_t rounds = 0;
  int32_t written = 0;  // writes of the own data set
  int32_t failures = 0;
  std::string firstFailure;
  std::vector<std::unique_ptr<lw::SLWCompletion>> abandoned;  // timed out: kept alive

  std::array<std::atomic<uint32_t>, kAgents> pingsPostedTo{};
  std::array<std::atomic<uint32_t>, kAgents> pingsFrom{};
  std::array<std::atomic<int32_t>, kDataSets> lastSeenShared{};
  std::atomic<int32_t> roundsDone{0};
  std::atomic<int32_t> writtenShared{0};

  void Fail(const std::string& what) {
    if (failures++ == 0) firstFailure = what;
  }
};

class StressRig {
 public:
  explicit StressRig(lw::SLWCoreRuntime* runtime) : runtime_(runtime) {}

  ~StressRig() {
    // Agents first (their links refer to the data sets), then the data sets.
    for (AgentState& state : states_) state.agent.reset();
    for (auto& dataSet : dataSets_) dataSet.reset();
  }

  // Creates, starts and activates every agent and data set; data set k starts before the agents
  // that subscribe to it are created.
  void Build() {
    for (int32_t i = 0; i < kAgents; ++i) {
      AgentState& state = states_[i];
      state.index = i;
      state.agent = std::make_unique<TestAgent>(kRoleProcessAgent, 30);
      const std::string name = "PA_STRESS_" + std::to_string(i);
      CLWAgentCreateParam param;
      ASSERT_TRUE(PrepareParam(&param, runtime_, name.c_str(), kGenerous));
      for (int32_t k = 0; k < kDataSets && k < i; ++k) {
        if (!kSubscribes[k][i]) continue;
        param.vSubscribeSets.PushBack(dataSets_[k].get());
        param.vNotifyParams.PushBack(SLWNotifyParam{kChangeOwnerWrote, 0, 0, 0});
      }
      ASSERT_EQ(state.agent->Create(&param), 1) << name << " error " << param.error;
      int error = 0;
      ASSERT_EQ(state.agent->Start(&error), 1) << name << " error " << error;
      state.agent->handler = [this, &state](int*, int32_t* result, int32_t code,
                                            intptr_t parameter) {
        return Handle(state, result, code, parameter);
      };
      if (i < kDataSets) {
        auto dataSet = std::make_unique<TestDataSet>();
        CLWDataSetCreateParam dataSetParam;
        const std::string dataSetName = "DS_STRESS_" + std::to_string(i);
        ASSERT_EQ(CLWAgent::InitDataSetParam(dataSetName.c_str(), &dataSetParam, state.agent.get()),
                  1);
        ASSERT_EQ(dataSet->Create(&dataSetParam), 1) << "error " << dataSetParam.error;
        ASSERT_EQ(dataSet->Start(&error), 1) << "error " << error;
        dataSets_[i] = std::move(dataSet);
      }
    }
    for (AgentState& state : states_) ASSERT_EQ(state.agent->StartThread(), 1);
    for (AgentState& state : states_) {
      lw::SLWCompletion completion;
      ASSERT_EQ(completion.Create(nullptr), 1);
      completion.timeout = kGenerous;
      ASSERT_EQ(CLWAgent::PostMessage(state.agent.get(), AM_ACTIVATE_WAIT,
                                      reinterpret_cast<intptr_t>(&completion), nullptr, kGenerous),
                1);
      ASSERT_EQ(completion.result, 1);
    }
  }

  // Posts work rounds until the bound or the wall-time budget is reached, never more than
  // kWindow rounds ahead of the slowest agent. Returns the rounds posted.
  int32_t Drive() {
    const auto started = std::chrono::steady_clock::now();
    int32_t round = 0;
    for (; round < kWorkRounds && std::chrono::steady_clock::now() - started < kWallBudget;
         ++round) {
      const bool caughtUp = WaitUntil([&] {
        for (const AgentState& state : states_) {
          if (state.roundsDone.load(std::memory_order_relaxed) < round - kWindow) return false;
        }
        return true;
      });
      EXPECT_TRUE(caughtUp) << "agents stalled before round " << round;
      if (!caughtUp) break;
      for (AgentState& state : states_) {
        EXPECT_EQ(CLWAgent::PostMessage(state.agent.get(), kWorkCode, round, nullptr, kGenerous), 1)
            << "work round " << round << " to agent " << state.index;
      }
    }
    return round;
  }

  // Waits until every round was worked, every posted message handled and every subscriber read
  // the last value of its data sets.
  bool WaitForQuiet(int32_t rounds) {
    return WaitUntil([&] {
      for (const AgentState& state : states_) {
        if (state.roundsDone.load(std::memory_order_relaxed) != rounds) return false;
      }
      for (const AgentState& receiver : states_) {
        for (const AgentState& sender : states_) {
          if (receiver.pingsFrom[sender.index].load(std::memory_order_relaxed) !=
              sender.pingsPostedTo[receiver.index].load(std::memory_order_relaxed)) {
            return false;
          }
        }
        for (int32_t k = 0; k < kDataSets; ++k) {
          if (kSubscribes[k][receiver.index] &&
              receiver.lastSeenShared[k].load(std::memory_order_relaxed) !=
                  states_[k].writtenShared.load(std::memory_order_relaxed)) {
            return false;
          }
        }
      }
      return true;
    });
  }

  // Stops every thread: each must end with exit code 0.
  void StopAll() {
    for (AgentState& state : states_) {
      int error = -1;
      EXPECT_EQ(CLWAgent::Stop(state.agent.get(), kGenerous, &error), 1) << "agent " << state.index;
      EXPECT_EQ(error, 0) << "exit code of agent " << state.index;
    }
    for (auto& dataSet : dataSets_) EXPECT_EQ(dataSet->Halt(kGenerous), 1);
  }

  // After the threads ended: every message handled exactly once and in order, every change read.
  void Check(int32_t rounds) const {
    for (const AgentState& receiver : states_) {
      EXPECT_EQ(receiver.failures, 0)
          << "agent " << receiver.index << ": " << receiver.firstFailure;
      EXPECT_EQ(receiver.rounds, rounds) << "agent " << receiver.index;
      for (const AgentState& sender : states_) {
        EXPECT_EQ(receiver.nextPing[sender.index], sender.pingsPosted[receiver.index])
            << "messages from " << sender.index << " to " << receiver.index;
        EXPECT_EQ(receiver.nextSync[sender.index], sender.syncPosted[receiver.index])
            << "synchronous messages from " << sender.index << " to " << receiver.index;
      }
      for (int32_t k = 0; k < kDataSets; ++k) {
        const int32_t expected = kSubscribes[k][receiver.index] ? states_[k].written : 0;
        EXPECT_EQ(receiver.lastSeen[k], expected)
            << "agent " << receiver.index << " reading data set " << k;
        EXPECT_EQ(static_cast<int32_t>(receiver.changesSeen[k]), expected)
            << "agent " << receiver.index << " missed changes of data set " << k;
      }
    }
    uint32_t pings = 0;
    uint32_t syncs = 0;
    for (const AgentState& sender : states_) {
      for (int32_t i = 0; i < kAgents; ++i) {
        pings += sender.pingsPosted[i];
        syncs += sender.syncPosted[i];
      }
    }
    EXPECT_GT(pings, 0u);
    EXPECT_GT(syncs, 0u);
    EXPECT_GT(states_[0].written, 0);
  }

 private:
  // Waits on the progress signal for pred, at most kGenerous. Handlers signal without taking the
  // mutex (a shared lock would order the agents' threads and hide races), so the wait re-checks
  // in short slices.
  bool WaitUntil(const std::function<bool()>& pred) {
    std::unique_lock<std::mutex> lock(progressMutex_);
    return lwos::testing_support::WaitUntil(progress_, lock, pred,
                                            std::chrono::milliseconds(kGenerous),
                                            lwos::testing_support::kWaitSlice);
  }

  int Handle(AgentState& self, int32_t* result, int32_t code, intptr_t parameter) {
    switch (code) {
      case kWorkCode:
        Work(self, static_cast<int32_t>(parameter));
        break;
      case kPingCode: {
        const auto sender = static_cast<int32_t>(static_cast<uint64_t>(parameter) >> 32);
        const auto sequence = static_cast<uint32_t>(parameter & 0xFFFFFFFF);
        if (sender < 0 || sender >= kAgents) {
          self.Fail("message from unknown sender");
          break;
        }
        if (sequence != self.nextPing[sender]) {
          self.Fail("message " + std::to_string(sequence) + " from " + std::to_string(sender) +
                    ", expected " + std::to_string(self.nextPing[sender]));
        }
        self.nextPing[sender] = sequence + 1;
        self.pingsFrom[sender].store(self.nextPing[sender], std::memory_order_relaxed);
        break;
      }
      case kSyncPingCode: {
        const auto* completion = reinterpret_cast<const lw::SLWCompletion*>(parameter);
        const auto* record =
            completion != nullptr ? static_cast<const SyncRecord*>(completion->payload) : nullptr;
        if (record == nullptr || record->sender < 0 || record->sender >= kAgents) {
          self.Fail("synchronous message without sender");
          *result = 0;
          break;
        }
        if (record->sequence != self.nextSync[record->sender]) {
          self.Fail("synchronous message " + std::to_string(record->sequence) + " from " +
                    std::to_string(record->sender));
        }
        self.nextSync[record->sender] = record->sequence + 1;
        *result = 1;
        break;
      }
      case AM_DATASET_CHANGED:
        ReadChange(self, reinterpret_cast<CLWInterOb*>(parameter));
        break;
      default:
        self.Fail("unexpected message " + std::to_string(code));
        break;
    }
    progress_.notify_all();
    return 1;
  }

  // One round: a message to every other agent, a synchronous one to a higher agent, and a write
  // of the own data set.
  void Work(AgentState& self, int32_t round) {
    if (round != self.rounds) self.Fail("work round " + std::to_string(round) + " out of order");
    for (AgentState& target : states_) {
      if (target.index == self.index) continue;
      const uint32_t sequence = self.pingsPosted[target.index];
      int error = 0;
      const int posted = CLWAgent::PostMessage(
          target.agent.get(), kPingCode, PingParameter(self.index, sequence), &error, kGenerous);
      if (posted != 1) {
        self.Fail("post to " + std::to_string(target.index) + " gave " + std::to_string(posted) +
                  " error " + std::to_string(error));
        continue;
      }
      self.pingsPosted[target.index] = sequence + 1;
      self.pingsPostedTo[target.index].store(sequence + 1, std::memory_order_relaxed);
    }
    if (self.index + 1 < kAgents) {
      const int32_t target = self.index + 1 + round % (kAgents - 1 - self.index);
      SendSync(self, target);
    }
    if (self.index < kDataSets) Write(self);
    self.rounds = round + 1;
    self.roundsDone.store(self.rounds, std::memory_order_relaxed);
  }

  void SendSync(AgentState& self, int32_t target) {
    auto completion = std::make_unique<lw::SLWCompletion>();
    if (completion->Create(self.agent.get()) != 1) {
      self.Fail("completion not created");
      return;
    }
    SyncRecord record{self.index, self.syncPosted[target]};
    completion->payload = &record;
    completion->timeout = kGenerous;
    int error = 0;
    const int posted =
        CLWAgent::PostMessage(states_[target].agent.get(), kSyncPingCode,
                              reinterpret_cast<intptr_t>(completion.get()), &error, kGenerous);
    if (posted != 1 || completion->result != 1) {
      self.Fail("synchronous post to " + std::to_string(target) + " gave " +
                std::to_string(posted) + " answer " + std::to_string(completion->result));
      // The receiver may still answer it: keep it alive until the threads ended.
      if (posted == 0) self.abandoned.push_back(std::move(completion));
      return;
    }
    ++self.syncPosted[target];
  }

  // Writes the whole block with one value, word by word, and releases it with notification.
  void Write(AgentState& self) {
    TestDataSet* dataSet = dataSets_[self.index].get();
    const int locked = dataSet->Lock(true, self.agent.get(), kGenerous);
    if (locked != 1) {
      self.Fail("exclusive lock gave " + std::to_string(locked));
      return;
    }
    TestBlock block;
    for (int32_t& word : block.words) word = self.written + 1;
    if (dataSet->WriteLocked(self.agent.get(), kBlockChannel, &block) != 1) {
      self.Fail("write refused");
    } else {
      ++self.written;
    }
    if (CLWDataSet::UnlockAndNotify(self.agent.get(), dataSet, nullptr, true) != 1) {
      self.Fail("unlock refused");
    }
    self.writtenShared.store(self.written, std::memory_order_relaxed);
  }

  void ReadChange(AgentState& self, CLWInterOb* link) {
    int32_t k = 0;
    while (k < kDataSets && (link == nullptr || link->pDataSet != dataSets_[k].get())) ++k;
    if (k == kDataSets) {
      self.Fail("notification of an unknown link");
      return;
    }
    TestBlock block{};
    if (link->Read(kBlockChannel, &block) != 1) {
      self.Fail("notified read refused");
    } else {
      const int32_t value = block.words[0];
      for (int32_t word : block.words) {
        if (word != value) {
          self.Fail("half-written block of data set " + std::to_string(k));
          break;
        }
      }
      if (value != self.lastSeen[k] + 1) {
        self.Fail("data set " + std::to_string(k) + " went from " +
                  std::to_string(self.lastSeen[k]) + " to " + std::to_string(value));
      }
      self.lastSeen[k] = value;
      ++self.changesSeen[k];
      self.lastSeenShared[k].store(value, std::memory_order_relaxed);
    }
    if (link->Unlock() != 1) self.Fail("notified access not given back");
  }

  lw::SLWCoreRuntime* runtime_;
  std::array<AgentState, kAgents> states_;
  std::array<std::unique_ptr<TestDataSet>, kDataSets> dataSets_;
  std::mutex progressMutex_;
  std::condition_variable progress_;
};

TEST(AgentStress, ManyAgentsPostAndWriteConcurrentlyWithoutLossOrLeak) {
  const uint32_t liveBefore = lwos::GetLiveObjectCount();
  {
    TestRegistry registry;
    lw::SLWCoreRuntime runtime;
    StressRig rig(&runtime);
    rig.Build();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const int32_t rounds = rig.Drive();
    EXPECT_GT(rounds, 0);
    EXPECT_TRUE(rig.WaitForQuiet(rounds)) << "traffic did not settle after " << rounds << " rounds";
    rig.StopAll();
    rig.Check(rounds);
  }
  // A thread signals its end a moment before it drops its own reference to its thread object
  // (and an earlier test's thread may do so after liveBefore was read), so the count is given a
  // bounded moment to come down.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerous);
  while (lwos::GetLiveObjectCount() > liveBefore && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_LE(lwos::GetLiveObjectCount(), liveBefore) << "events or threads left behind";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
