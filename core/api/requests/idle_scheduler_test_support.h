#pragma once
// Stand-ins that the root scheduler's tests start it with: an OS-information agent that owns the
// two device data sets, data sets of one word for the content board and the content cache, and
// a fixed hidden network window; and the fixture of the tests that run the root scheduler with
// them.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/content_selection.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/display/output_data_set_classes.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::TestAgent;

constexpr LWDataSetChannel kValueChannel = 1;
constexpr int32_t kHold = 90;  // the recording root scheduler waits at its gate

// One word (channel 1), the status word, and a content selection slot (channel 133) as the
// content board keeps it; records every agent dropped through channel 121.
class StandInDataSet : public CLWDataSet {
 public:
  explicit StandInDataSet(int32_t dataSetType) { type = dataSetType; }
  ~StandInDataSet() override { FreeContentSelection(&selection); }

  int32_t value = 0;
  int32_t fStatus = 0;
  SLWContentSelection selection;
  bool bFailSelectionRead = false;
  std::vector<const CLWAgent*> dropped;

  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (destination == nullptr) return -1;
    switch (channel) {
      case kValueChannel:
        *static_cast<int32_t*>(destination) = value;
        return 1;
      case kChannelStatus:
        *static_cast<int32_t*>(destination) = fStatus;
        return 1;
      case kChannelContentSelection:
        if (bFailSelectionRead) return -1;
        fStatus &= ~1;
        return CopyContentSelection(&selection, static_cast<SLWContentSelection*>(destination));
      default:
        return -1;
    }
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    switch (channel) {
      case kValueChannel:
        value = source != nullptr ? *static_cast<const int32_t*>(source) : 0;
        return 1;
      case kChannelContentSelection:
        if (CopyContentSelection(static_cast<const SLWContentSelection*>(source), &selection) !=
            1) {
          return -1;
        }
        fStatus |= 1;
        return 1;
      case kChannelDropAgent:
        dropped.push_back(static_cast<const CLWAgent*>(source));
        return 1;
      default:
        return -1;
    }
  }
};

template <int32_t Type>
CLWDataSet* MakeStandIn() {
  return new StandInDataSet(Type);
}

// The real device lists (empty unless written), which the root scheduler's display set-up and
// input refresh read, with the stand-in's value word in channel 1.
template <typename Devices>
class DevicesStandIn : public Devices {
 public:
  int32_t value = 0;

  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override {
    if (channel != kValueChannel) return Devices::ReadChannel(channel, destination, reader);
    if (destination == nullptr) return -1;
    *static_cast<int32_t*>(destination) = value;
    return 1;
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override {
    if (channel != kValueChannel) return Devices::WriteChannel(channel, source, writer);
    value = source != nullptr ? *static_cast<const int32_t*>(source) : 0;
    return 1;
  }
};
using OutDevicesStandIn = DevicesStandIn<CLWDS_OutDevices>;
using InDevicesStandIn = DevicesStandIn<CLWDS_InDevices>;

// --- the OS-information stand-in --------------------------------------------------------------

std::atomic<bool> gWithDevicesIn{true};
std::atomic<bool> gWithDevicesOut{true};

class OSInfoStandIn : public TestAgent {
 public:
  OSInfoStandIn() : TestAgent(kRoleInterfaceAgent, 1) {}
  static CLWAgent* Make() { return new OSInfoStandIn; }

  int Create(CLWParam* param) override {
    if (TestAgent::Create(param) != 1) return -1;
    if (gWithDevicesIn && Own(kDataSetTypeInDevices, kDataSetNameInDevices) != 1) return -1;
    if (gWithDevicesOut && Own(kDataSetTypeOutDevices, kDataSetNameOutDevices) != 1) return -1;
    return 1;
  }

 private:
  int Own(int32_t dataSetType, const char* dataSetName) {
    std::unique_ptr<CLWDataSet> dataSet;
    if (dataSetType == kDataSetTypeOutDevices) {
      dataSet = std::make_unique<OutDevicesStandIn>();
    } else if (dataSetType == kDataSetTypeInDevices) {
      dataSet = std::make_unique<InDevicesStandIn>();
    } else {
      dataSet = std::make_unique<StandInDataSet>(dataSetType);
    }
    CLWDataSetCreateParam param;
    if (InitDataSetParam(dataSetName, &param, this) != 1 || dataSet->Create(&param) != 1) {
      return -1;
    }
    int error = 0;
    if (links.Connect(&error, dataSet.get(), nullptr, kLinkPlain) != 1) return -1;
    dataSet.release();  // the link bookkeeping owns its own data sets
    return 1;
  }
};

class FixedHiddenWindow : public lw::HiddenWindowAccess {
 public:
  explicit FixedHiddenWindow(lwos::HWND window) : window_(window) {
    previous_ = lw::SetHiddenWindowAccess(this);
  }
  ~FixedHiddenWindow() override { lw::SetHiddenWindowAccess(previous_); }
  lwos::HWND GetWindow() override { return window_; }

 private:
  lwos::HWND window_;
  lw::HiddenWindowAccess* previous_;
};

// The root scheduler's classes with stand-ins for the OS-information agent (in place of the real
// one, which a start of the core in the same process registered), the content board and the
// content cache. Call with ASSERT_NO_FATAL_FAILURE.
inline void RegisterRootStandIns() {
  ASSERT_EQ(RegisterRootSchedulerClasses(), 1);
  int error = 0;
  UnregisterAgentClass("CLWIA_OSInfo");
  ASSERT_EQ(RegisterAgentConstructor("CLWIA_OSInfo", &OSInfoStandIn::Make, nullptr, &error), 1);
  ASSERT_EQ(
      RegisterDataSetConstructor(kDataSetTypeImgCntBoard, &MakeStandIn<kDataSetTypeImgCntBoard>),
      1);
  ASSERT_EQ(
      RegisterDataSetConstructor(kDataSetTypeContentCache, &MakeStandIn<kDataSetTypeContentCache>),
      1);
}

// Drops what RegisterRootStandIns put in place of the real classes.
inline void UnregisterRootStandIns() {
  UnregisterAgentClass("CLWIA_OSInfo");
  UnregisterDataSetConstructor(kDataSetTypeImgCntBoard);
  UnregisterDataSetConstructor(kDataSetTypeContentCache);
}

// Makes the root scheduler class build its agents with construct. Call with
// ASSERT_NO_FATAL_FAILURE.
inline void UseRootScheduler(AgentConstructor construct) {
  UnregisterAgentClass("CLWSA_IdleScheduler");
  int error = 0;
  ASSERT_EQ(RegisterAgentConstructor("CLWSA_IdleScheduler", construct, nullptr, &error), 1);
}

// Returns once agent has handled everything queued before: a synchronous message goes behind it.
// Call with ASSERT_NO_FATAL_FAILURE.
inline void Barrier(CLWAgent* agent) {
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = registry_testing::kWait;
  ASSERT_EQ(CLWAgent::PostMessage(agent, AM_STEP, reinterpret_cast<intptr_t>(&completion), nullptr,
                                  registry_testing::kWait),
            1)
      << "agent " << agent->name << " did not answer";
}

// A running root scheduler with the stand-ins above, a started scheduler agent for the test
// thread to lock data sets as, and the root scheduler's calibration records. The real content
// board and display outputs take the stand-in board's place unless a fixture clears
// withOutputDataSets before SetUp runs.
class RootSchedulerTest : public registry_testing::RegistryTest {
 protected:
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<TestAgent> tester;
  CLWSA_IdleScheduler* idle = nullptr;
  CLWDS_AbstractResources* abs = nullptr;
  bool withOutputDataSets = true;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RegisterRootStandIns());
    if (withOutputDataSets) {
      ASSERT_EQ(lw::RegisterOutputDataSetClasses(), 1);
    }
    int error = 0;
    tester = MakeAgent(&runtime, "TESTER", kRoleScheduler, 22);
    ASSERT_EQ(tester->Start(nullptr), 1);
    SLWAppFrontendData start{};
    ASSERT_EQ(StartRootScheduler(&runtime, &start, registry_testing::kWait, &idle, &error), 1)
        << error;
    abs = dynamic_cast<CLWDS_AbstractResources*>(Find(kDataSetNameAbstractResources));
    ASSERT_NE(abs, nullptr);
  }

  void TearDown() override {
    StopRootScheduler(&runtime, registry_testing::kWait, nullptr);
    tester.reset();
    UnregisterRootStandIns();
  }

  // The registered data set of that name; null when there is none.
  CLWDataSet* Find(const std::string& dataSetName) {
    CLWDataSet* dataSet = nullptr;
    int error = 0;
    runtime.dataSetRegistry.FindByName(dataSetName.c_str(), &dataSet, registry_testing::kWait,
                                       &error);
    return dataSet;
  }
};

}  // namespace
}  // namespace LWRunTimeEnvironement
