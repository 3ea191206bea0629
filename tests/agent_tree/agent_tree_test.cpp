// An agent tree on real threads, end to end: a root scheduler "IDLE" builds, on its own thread
// and through the agent factory, one shared device agent that owns a data set and two process
// agents subscribed to it. The test feeds them messages and data-set writes, lets every agent end
// on its own, then stops the tree the way the core's shutdown does: the root leaves the agent
// registry (stopping its process agents), then the device-agent registry stops the device
// agents. Afterwards every loop has returned, every registry is empty, every agent object is
// gone and each end report reached the root exactly once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_kinds.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/registry_access.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "platform/os/wait_until_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken

// Messages of the test agents (codes above 42 belong to the concrete agents).
constexpr int32_t kBuildTree = 70;  // root: create the device agent and the two workers
constexpr int32_t kPing = 71;       // worker or device: count it
constexpr int32_t kFinish = 72;     // worker or device: the handler answers 0, the agent ends

constexpr LWDataSetChannel kValueChannel = 1;
constexpr const char* kFramesName = "TREE_FRAMES";

// What the agents saw, shared with the test thread.
class Recorder {
 public:
  template <typename F>
  void Change(F&& change) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      change();
    }
    changed_.notify_all();
  }
  template <typename P>
  bool WaitUntil(P&& done) {
    std::unique_lock<std::mutex> hold(mutex_);
    return lwos::testing_support::WaitUntil(changed_, hold, done,
                                            std::chrono::milliseconds(kGenerous));
  }

  // Guarded by the mutex.
  int liveAgents = 0;
  int loopsEnded = 0;
  int buildResult = -100;
  int buildError = -1;
  int32_t deviceId = -1;
  std::vector<int32_t> workerIds;
  std::map<int32_t, std::vector<int32_t>> valuesRead;  // by worker id
  std::map<int32_t, int> pings;                        // by agent id
  std::vector<std::pair<int32_t, int32_t>> reports;    // code, reporting agent id
  std::vector<std::pair<int32_t, int32_t>> handled;    // agent id, code: the recording agents

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

Recorder* gRecorder = nullptr;

// Counts the agent objects and the loops that returned.
template <typename Kind>
class Counted : public Kind {
 public:
  Counted() {
    gRecorder->Change([] { ++gRecorder->liveAgents; });
  }
  ~Counted() override {
    gRecorder->Change([] { --gRecorder->liveAgents; });
  }
  int Run(int32_t* loopResult, int* error) override {
    const int result = Kind::Run(loopResult, error);
    gRecorder->Change([] { ++gRecorder->loopsEnded; });
    return result;
  }
};

// A data set with one word.
class FramesDataSet : public CLWDataSet {
 public:
  int32_t value = 0;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    if (channel != kValueChannel || destination == nullptr) return -1;
    *static_cast<int32_t*>(destination) = value;
    return 1;
  }
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent*) override {
    if (channel != kValueChannel) return -1;
    value = source != nullptr ? *static_cast<const int32_t*>(source) : 0;
    return 1;
  }
};

// The shared device agent: owns the data set the workers read.
class TreeDevice : public Counted<CLWActiveAgent> {
 public:
  TreeDevice() { type = 5; }
  FramesDataSet* frames = nullptr;  // owned by the link bookkeeping once connected

  int OnCreate(CLWParam*) override {
    auto set = std::make_unique<FramesDataSet>();
    CLWDataSetCreateParam param;
    if (CLWAgent::InitDataSetParam(kFramesName, &param, this) != 1) return -1;
    if (set->Create(&param) != 1) return -1;
    int error = 0;
    if (links.Connect(&error, set.get(), nullptr, kLinkPlain) != 1) return -1;
    frames = set.release();
    return 1;
  }
  int HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t) override {
    if (code == kPing) gRecorder->Change([&] { ++gRecorder->pings[entityId]; });
    return code == kFinish ? 0 : 1;
  }
  static CLWAgent* Make() { return new TreeDevice; }
};

// A process agent that reads the device's data set whenever the device wrote it.
class TreeWorker : public Counted<CLWProcessAgent> {
 public:
  TreeWorker() { type = 39; }
  int HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t parameter) override {
    if (code == AM_DATASET_CHANGED) {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      int32_t read = -1;
      if (LockLinkForRead(link) == 1) {
        link->Read(kValueChannel, &read);
        link->Unlock();
      }
      gRecorder->Change([&] { gRecorder->valuesRead[entityId].push_back(read); });
      return 1;
    }
    if (code == kPing) gRecorder->Change([&] { ++gRecorder->pings[entityId]; });
    return code == kFinish ? 0 : 1;
  }
  static CLWAgent* Make() { return new TreeWorker; }
};

// The root: builds the tree on its own thread and records the end reports it receives.
class TreeRoot : public Counted<CLWSchedulerAgent> {
 public:
  TreeRoot() { type = kRootSchedulerType; }

  int HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t parameter) override {
    if (code == kBuildTree) {
      int error = 0;
      const int built = BuildTree(&error);
      gRecorder->Change([&] {
        gRecorder->buildResult = built;
        gRecorder->buildError = error;
      });
      return 1;
    }
    const bool endReport = code == kReportProcessEnded || code == kReportProcessFailed ||
                           code == kReportProcessException || (code >= 8 && code <= 15);
    if (endReport) {
      const int32_t id = parameter != 0 ? reinterpret_cast<CLWAgent*>(parameter)->entityId : -1;
      gRecorder->Change([&] { gRecorder->reports.emplace_back(code, id); });
    }
    return 1;
  }

 private:
  int BuildTree(int* error) {
    CLWAgentCreateParam deviceParam;
    CLWAgent* device = nullptr;
    int32_t deviceId = -1;
    const int created = CreateAgent({"CLWIA_TreeDevice", -1}, nullptr, &deviceParam, this,
                                    kGenerous, &device, &deviceId, error);
    if (created != 1) return created;
    auto* frames = static_cast<TreeDevice*>(device)->frames;
    std::vector<int32_t> workers;
    for (int i = 0; i < 2; ++i) {
      CLWAgentCreateParam param;
      SLWNotifyParam notify;
      notify.fMask = kChangeOwnerWrote;
      if (param.vSubscribeSets.PushBack(frames) != 1 || param.vNotifyParams.PushBack(notify) != 1) {
        return -1;
      }
      CLWAgent* worker = nullptr;
      int32_t workerId = -1;
      const int made = CreateAgent({nullptr, 39}, "PA_TREEWORKER_TT", &param, this, kGenerous,
                                   &worker, &workerId, error);
      if (made != 1) return made;
      workers.push_back(workerId);
    }
    // The step begins: every worker is activated.
    if (processAgents.StartAll(kGenerous) != 1) return -2;
    gRecorder->Change([&] {
      gRecorder->deviceId = deviceId;
      gRecorder->workerIds = workers;
    });
    return 1;
  }
};

// Agents that record every message their handler sees.
template <typename Kind, int32_t Type>
class Recording : public Counted<Kind> {
 public:
  Recording() { this->type = Type; }
  // Runs in cycles, so that step and tick messages reach the handler.
  int OnStart(int*) override {
    this->cycle.flags |= 1u;
    return 1;
  }
  int HandleMessage(int*, int32_t*, int32_t, int32_t code, intptr_t) override {
    const int32_t id = this->entityId;
    gRecorder->Change([&] { gRecorder->handled.emplace_back(id, code); });
    return 1;
  }
  static CLWAgent* Make() { return new Recording; }
};
using RecordingSession = Recording<CLWSchedulerAgent, 22>;
using RecordingStep = Recording<CLWProcessAgent, 49>;
using RecordingInfo = Recording<CLWActiveAgent, 1>;

bool Handled(int32_t id, int32_t code) {
  for (const auto& entry : gRecorder->handled) {
    if (entry.first == id && entry.second == code) return true;
  }
  return false;
}

struct ScopedClass {
  const char* name;
  explicit ScopedClass(const SLWAgentClass& entry) : name(entry.className) {
    int error = -1;
    EXPECT_EQ(RegisterAgentClass(entry, &error), 1) << "error " << error;
  }
  ~ScopedClass() { UnregisterAgentClass(name); }
};

SLWAgentClass DeviceClass() {
  SLWAgentClass entry;
  entry.className = "CLWIA_TreeDevice";
  entry.agentType = 5;
  entry.baseName = "IA_TREE_DEV";
  entry.naming = AgentNaming::kInstance;
  entry.construct = &TreeDevice::Make;
  entry.activation = AgentActivation::kActivateAndWait;
  return entry;
}

SLWAgentClass WorkerClass() {
  SLWAgentClass entry;
  entry.className = "CLWPA_TreeWorker";
  entry.agentType = 39;
  entry.naming = AgentNaming::kInstance;
  entry.construct = &TreeWorker::Make;
  return entry;
}

int CountReports(const std::vector<std::pair<int32_t, int32_t>>& reports, int32_t code,
                 int32_t id) {
  int n = 0;
  for (const auto& report : reports) n += report.first == code && report.second == id ? 1 : 0;
  return n;
}

// Writes the data set as its owner, the way the device agent publishes a frame.
void Publish(CLWAgent* owner, CLWDataSet* frames, int32_t value) {
  ASSERT_EQ(frames->Lock(true, owner, kGenerous), 1) << "the readers did not give the set back";
  ASSERT_EQ(frames->WriteLocked(owner, kValueChannel, &value), 1);
  ASSERT_EQ(CLWDataSet::UnlockAndNotify(owner, frames, nullptr, true), 1);
}

// Creates the root scheduler, registers it as the core's start-up does and activates it.
TreeRoot* StartRoot(lw::SLWCoreRuntime* runtime) {
  auto root = std::make_unique<TreeRoot>();
  CLWAgentCreateParam param;
  param.core = runtime;
  param.timeout = kGenerous;
  int error = -1;
  if (!param.SetName(kRootSchedulerName) ||
      runtime->frontend.NewEntityId(&param.entityId, kGenerous) != 1 || root->Create(&param) != 1) {
    ADD_FAILURE() << "root not created, error " << param.error;
    return nullptr;
  }
  if (runtime->agentRegistry.Add(root.get(), kRegisterOnlyIntoEmpty | kRegisterAtFront, kGenerous,
                                 &error) != 1) {
    ADD_FAILURE() << "root not registered, error " << error;
    return nullptr;
  }
  TreeRoot* registered = root.release();  // the registry holds it now
  lw::SLWCompletion activated;
  if (activated.Create(nullptr) != 1) return registered;
  activated.timeout = kGenerous;
  EXPECT_EQ(CLWAgent::PostMessage(registered, AM_ACTIVATE_WAIT,
                                  reinterpret_cast<intptr_t>(&activated), &error, kGenerous),
            1);
  EXPECT_EQ(activated.result, 1) << "root not activated";
  return registered;
}

// Takes the root out of the registry (stopping it and its process agents) and deletes it, then
// stops the device agents.
void StopTree(lw::SLWCoreRuntime* runtime, TreeRoot* root) {
  int error = 0;
  EXPECT_EQ(runtime->agentRegistry.StopAllButIdle(kGenerous, &error), 1) << "error " << error;
  CLWAgent* removed = nullptr;
  ASSERT_EQ(runtime->agentRegistry.RemoveIdle(&removed, kGenerous, &error), 1) << "error " << error;
  ASSERT_EQ(removed, root);
  delete root;
  EXPECT_EQ(runtime->deviceAgentRegistry.StopAll(kGenerous, &error), 1) << "error " << error;
}

TEST(AgentTree, RootWithWorkersAndASharedDeviceRunsAndStopsCleanly) {
  Recorder recorder;
  gRecorder = &recorder;
  auto runtime = std::make_unique<lw::SLWCoreRuntime>();
  {
    lw::RuntimeRegistryAccess access(runtime.get());
    lw::RuntimeAgentPlacement placement(runtime.get());
    ScopedClass device(DeviceClass());
    ScopedClass worker(WorkerClass());

    TreeRoot* root = StartRoot(runtime.get());
    ASSERT_NE(root, nullptr);
    int error = -1;

    // The root builds its tree on its own thread.
    ASSERT_EQ(CLWAgent::PostMessage(root, kBuildTree, 0, &error, kGenerous), 1);
    ASSERT_TRUE(recorder.WaitUntil([&] { return recorder.buildResult != -100; }));
    ASSERT_EQ(recorder.buildResult, 1) << "error " << recorder.buildError;
    int32_t deviceId = -1;
    std::vector<int32_t> workerIds;
    recorder.Change([&] {
      deviceId = recorder.deviceId;
      workerIds = recorder.workerIds;
    });
    ASSERT_EQ(workerIds.size(), 2u);
    CLWAgent* deviceAgent = runtime->deviceAgentRegistry.FindById(deviceId, kGenerous, &error);
    ASSERT_NE(deviceAgent, nullptr);
    CLWDataSet* frames = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kFramesName, &frames, kGenerous, &error), 1);
    EXPECT_EQ(runtime->agentRegistry.agents.count, 1);

    // Data-set writes: each reaches both workers before the next write gets the set.
    for (int32_t value = 1; value <= 5; ++value) {
      Publish(deviceAgent, frames, value * 10);
      ASSERT_TRUE(recorder.WaitUntil([&] {
        for (int32_t id : workerIds) {
          if (recorder.valuesRead[id].size() < static_cast<size_t>(value)) return false;
        }
        return true;
      })) << "write "
          << value << " was not read by both workers";
    }
    recorder.Change([&] {
      for (int32_t id : workerIds) {
        EXPECT_EQ(recorder.valuesRead[id], (std::vector<int32_t>{10, 20, 30, 40, 50}));
      }
    });

    // Messages: every agent counts its pings.
    CLWAgent* workers[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(root->processAgents.FindById(&workers[i], workerIds[i], &error), 1);
    }
    for (int round = 0; round < 3; ++round) {
      for (CLWAgent* target : {workers[0], workers[1], deviceAgent}) {
        ASSERT_EQ(CLWAgent::PostMessage(target, kPing, round, &error, kGenerous), 1);
      }
    }
    ASSERT_TRUE(recorder.WaitUntil([&] {
      return recorder.pings[workerIds[0]] == 3 && recorder.pings[workerIds[1]] == 3 &&
             recorder.pings[deviceId] == 3;
    })) << "pings lost";

    // Every agent ends on its own: the workers report to the root, the device to IDLE.
    for (CLWAgent* target : {workers[0], workers[1], deviceAgent}) {
      ASSERT_EQ(CLWAgent::PostMessage(target, kFinish, 0, &error, kGenerous), 1);
    }
    ASSERT_TRUE(recorder.WaitUntil([&] {
      return CountReports(recorder.reports, kReportProcessEnded, workerIds[0]) >= 1 &&
             CountReports(recorder.reports, kReportProcessEnded, workerIds[1]) >= 1 &&
             CountReports(recorder.reports, kReportInterfaceEnded, deviceId) >= 1;
    })) << "an end report did not arrive";

    // Shutdown: the root leaves the registry and stops (with its process agents), then the
    // device agents are stopped.
    StopTree(runtime.get(), root);
  }

  recorder.Change([&] {
    EXPECT_EQ(recorder.loopsEnded, 4) << "an agent loop did not return";
    EXPECT_EQ(recorder.liveAgents, 0) << "an agent object was left behind";
    ASSERT_EQ(recorder.workerIds.size(), 2u);
    // Each end report arrived exactly once, and nothing else was reported.
    EXPECT_EQ(recorder.reports.size(), 3u);
    for (int32_t id : recorder.workerIds) {
      EXPECT_EQ(CountReports(recorder.reports, kReportProcessEnded, id), 1) << "worker " << id;
    }
    EXPECT_EQ(CountReports(recorder.reports, kReportInterfaceEnded, recorder.deviceId), 1);
  });
  EXPECT_EQ(runtime->agentRegistry.agents.count, 0);
  EXPECT_EQ(runtime->deviceAgentRegistry.agents.count, 0);
  EXPECT_EQ(runtime->dataSetRegistry.dataSets.count, 0);
  runtime.reset();
  gRecorder = nullptr;
}

TEST(AgentTree, FactoryRegistersSchedulersAndReplacesAgentsOfTheSameName) {
  Recorder recorder;
  gRecorder = &recorder;
  auto runtime = std::make_unique<lw::SLWCoreRuntime>();
  {
    lw::RuntimeRegistryAccess access(runtime.get());
    lw::RuntimeAgentPlacement placement(runtime.get());
    SLWAgentClass session;
    session.className = "CLWSA_TreeSession";
    session.agentType = 22;
    session.baseName = "SA_TREESESSION";
    session.naming = AgentNaming::kInstance;
    session.construct = &RecordingSession::Make;
    ScopedClass sessionClass(session);
    SLWAgentClass step;
    step.className = "CLWPA_TreeStep";
    step.agentType = 49;
    step.baseName = "PA_TREESTEP_3DC";
    step.construct = &RecordingStep::Make;
    ScopedClass stepClass(step);
    SLWAgentClass info;
    info.className = "CLWIA_TreeInfo";
    info.agentType = 1;
    info.baseName = "IA_TREE_INFO";
    info.construct = &RecordingInfo::Make;
    info.activation = AgentActivation::kActivateThenStep;
    info.bReplaceSameName = true;
    ScopedClass infoClass(info);

    TreeRoot* root = StartRoot(runtime.get());
    ASSERT_NE(root, nullptr);
    int error = -1;

    // A scheduler joins the agent registry, is activated and gets its first tick.
    CLWAgentCreateParam sessionParam;
    CLWAgent* created = nullptr;
    int32_t sessionId = -1;
    ASSERT_EQ(CreateAgent({nullptr, 22}, nullptr, &sessionParam, root, kGenerous, &created,
                          &sessionId, &error),
              1)
        << "error " << error;
    EXPECT_EQ(runtime->agentRegistry.FindById(sessionId, kGenerous, &error), created);
    EXPECT_EQ(std::string(created->name), "SA_TREESESSION_" + std::to_string(sessionId));
    ASSERT_TRUE(recorder.WaitUntil([&] { return Handled(sessionId, AM_TICK); }))
        << "the new scheduler got no tick; activity " << created->LoadActivity() << ", cycle "
        << created->cycle.flags << ", handled " << recorder.handled.size();

    // A second OS-information agent replaces the first in the device-agent registry; each one
    // is activated and its first step answered before the factory returns.
    int32_t infoIds[2] = {-1, -1};
    for (int32_t& id : infoIds) {
      CLWAgentCreateParam param;
      ASSERT_EQ(CreateAgent({nullptr, 1}, nullptr, &param, root, kGenerous, &created, &id, &error),
                1)
          << "error " << error;
      // The step opened a cycle, which the handler sees as a tick.
      recorder.Change([&] { EXPECT_TRUE(Handled(id, AM_TICK)); });
    }
    EXPECT_EQ(runtime->deviceAgentRegistry.agents.count, 1);
    EXPECT_EQ(runtime->deviceAgentRegistry.FindByName("IA_TREE_INFO", kGenerous, &error),
              runtime->deviceAgentRegistry.FindById(infoIds[1], kGenerous, &error));

    // A kept-name process agent replaces the older one in the root's process list.
    int32_t stepIds[2] = {-1, -1};
    for (int32_t& id : stepIds) {
      CLWAgentCreateParam param;
      ASSERT_EQ(CreateAgent({"CLWPA_TreeStep", -1}, nullptr, &param, root, kGenerous, &created, &id,
                            &error),
                1)
          << "error " << error;
    }
    EXPECT_EQ(root->processAgents.agents.count, 1);
    CLWAgent* listed = nullptr;
    EXPECT_EQ(root->processAgents.FindByName("PA_TREESTEP_3DC", &listed, &error), 1);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->entityId, stepIds[1]);
    // Root, session, one information agent and one step are alive; the replaced two are gone.
    recorder.Change([&] {
      EXPECT_EQ(recorder.liveAgents, 4);
      EXPECT_EQ(recorder.loopsEnded, 2);
    });

    StopTree(runtime.get(), root);
  }
  recorder.Change([&] {
    EXPECT_EQ(recorder.liveAgents, 0);
    EXPECT_EQ(recorder.loopsEnded, 6);
  });
  EXPECT_EQ(runtime->agentRegistry.agents.count, 0);
  EXPECT_EQ(runtime->deviceAgentRegistry.agents.count, 0);
  runtime.reset();
  gRecorder = nullptr;
}

}  // namespace
}  // namespace LWRunTimeEnvironement
