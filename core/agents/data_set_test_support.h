#pragma once
// Test agents, a test data-set class and helpers shared by the data-set, link and link-list
// tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/agents/agent.h"
#include "core/agents/agent_links.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement::testing {

inline constexpr uint32_t kTestTimeout = 5000;

// An agent without a thread of its own: the test (or a test thread) drains its queue.
class TestAgent : public CLWAgent {
 public:
  int Create(CLWParam* param) override {
    const int created = CLWAgent::Create(param);
    if (created == 1) lifeState = kLifeCreated;
    return created;
  }
  int Start(int* error) override {
    const int started = CLWAgent::Start(error);
    if (started == 1) lifeState = kLifeStarted;
    return started;
  }
};

// Channels of the test class: a block of words written as a whole (so a half-written block
// shows), a single word, a word only the owner may read, and a channel whose call throws.
inline constexpr LWDataSetChannel kBlockChannel = 1;
inline constexpr LWDataSetChannel kWordChannel = 2;
inline constexpr LWDataSetChannel kThrowingChannel = 3;
inline constexpr LWDataSetChannel kOwnerReadChannel = 117;
inline constexpr int32_t kBlockWords = 64;

struct TestBlock {
  int32_t words[kBlockWords];
};

class TestDataSet : public CLWDataSet {
 public:
  TestBlock block{};
  int32_t word = 0;
  int32_t ownerWord = 0;
  int32_t cacheWord = 0;

  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override {
    if (destination == nullptr) return -1;
    switch (channel) {
      case kBlockChannel:
        std::memcpy(destination, &block, sizeof(block));
        return 1;
      case kWordChannel:
        std::memcpy(destination, &word, sizeof(word));
        return 1;
      case kOwnerReadChannel:
        if (reader != pOwner) return 0;
        std::memcpy(destination, &ownerWord, sizeof(ownerWord));
        return 1;
      case kThrowingChannel:
        throw std::runtime_error("channel failure");
      default:
        return -1;
    }
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    switch (channel) {
      case kBlockChannel:
        if (source == nullptr) {
          block = TestBlock{};
        } else {
          // Word by word, so that a reader that overlapped a write would see a mixed block.
          const auto* words = static_cast<const int32_t*>(source);
          for (int32_t i = 0; i < kBlockWords; ++i) block.words[i] = words[i];
        }
        return 1;
      case kWordChannel:
        word = source != nullptr ? *static_cast<const int32_t*>(source) : 0;
        return 1;
      case kChannelContentCacheEntry:
        cacheWord = source != nullptr ? *static_cast<const int32_t*>(source) : 0;
        return 1;
      case kThrowingChannel:
        throw std::runtime_error("channel failure");
      default:
        return -1;
    }
  }
};

class DataSetTest : public ::testing::Test {
 protected:
  lw::SLWCoreRuntime core;
  int32_t nextId = 1000;

  std::unique_ptr<TestAgent> MakeAgent(const char* name, int32_t role = kRoleScheduler) {
    auto agent = std::make_unique<TestAgent>();
    agent->role = role;
    CLWAgentCreateParam param;
    param.SetName(name);
    param.entityId = nextId++;
    param.core = &core;
    param.timeout = kTestTimeout;
    EXPECT_EQ(agent->Create(&param), 1) << "error " << param.error;
    EXPECT_EQ(agent->Start(nullptr), 1);
    return agent;
  }

  // A data set's create parameter: its name, a new id, the core, the test time-out, its owner.
  void FillDataSetParam(CLWDataSetCreateParam* param, CLWAgent* owner, const char* name,
                        int32_t ownerOnly = 0) {
    param->SetName(name);
    param->entityId = nextId++;
    param->core = &core;
    param->timeout = kTestTimeout;
    param->pOwner = owner;
    param->bOwnerOnlyWrite = ownerOnly;
  }

  // A created (not started) data set owned by owner.
  template <typename T = TestDataSet>
  std::unique_ptr<T> MakeDataSet(CLWAgent* owner, const char* name, int32_t ownerOnly = 0) {
    auto dataSet = std::make_unique<T>();
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner, name, ownerOnly);
    EXPECT_EQ(dataSet->Create(&param), 1) << "error " << param.error;
    return dataSet;
  }

  // Takes every queued message of agent and returns how many had this code and parameter.
  static int32_t TakeMessages(CLWAgent* agent, int32_t wanted, intptr_t wantedParameter) {
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    int32_t found = 0;
    while (CLWAgent::Dequeue(agent, &code, &parameter, &cycle) == 1) {
      if (code == wanted && parameter == wantedParameter) ++found;
    }
    return found;
  }

  // Takes every queued message 53 of agent and returns how many named link.
  static int32_t CountChanged(CLWAgent* agent, const CLWInterOb* link) {
    int32_t code = 0;
    intptr_t parameter = 0;
    uint32_t cycle = 0;
    int32_t found = 0;
    while (CLWAgent::Dequeue(agent, &code, &parameter, &cycle) == 1) {
      if (code == AM_DATASET_CHANGED && parameter == reinterpret_cast<intptr_t>(link)) ++found;
    }
    return found;
  }
};

// Connects agent to dataSet through links and starts and activates the link.
inline CLWInterOb* Subscribe(SLWAgentLinks& links, CLWDataSet* dataSet, uint32_t mask,
                             int32_t kind = kLinkPlain, uint32_t flags = 0) {
  SLWNotifyParam notify;
  notify.fMask = mask;
  notify.fFlags = flags;
  int error = 0;
  EXPECT_EQ(links.Connect(&error, dataSet, &notify, kind), 1) << "error " << error;
  CLWInterOb* link = links.links.tail;
  if (link == nullptr) return nullptr;
  EXPECT_EQ(link->Start(&error), 1) << "error " << error;
  EXPECT_EQ(link->Activate(), 1);
  return link;
}

}  // namespace LWRunTimeEnvironement::testing
