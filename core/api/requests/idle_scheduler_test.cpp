// The root scheduler and its mailbox worker on real agent threads, against the runtime's
// registries: an OS-information stand-in owns the two device data sets, stand-ins stand for the
// content board and the content cache, registered schedulers and device agents are the agents'
// test agents. A recording root scheduler logs what each mailbox entry is served with.
#include "core/api/requests/idle_scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/api/requests/manage_idle_agent.h"

namespace LWRunTimeEnvironement {
namespace {

using registry_testing::kWait;
using registry_testing::RecordingWindow;
using testing_support::TestAgent;

// --- the recording root scheduler -------------------------------------------------------------

class Log {
 public:
  // Notifies after the lock is released, so that a woken waiter does not at once block on the
  // mutex. Entries come from the root scheduler's thread while the test thread waits or reads.
  void Add(const std::string& entry) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      entries_.push_back(entry);
    }
    changed_.notify_all();
  }
  // Waits until at least count entries are there, at most kWait milliseconds, and returns false
  // when the time runs out. The count runs from the last Clear and takes in entries already
  // present, so a test that has seen two entries asks for 3 to wait for the next one.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(kWait),
                             [&] { return entries_.size() >= count; });
  }
  // Returns a copy taken under the lock, so the test can compare it while the root scheduler goes
  // on logging.
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// Each opening by the test lets one kHold of the root scheduler through; the test can wait for
// the root scheduler to have reached a hold.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      // Openings are counted, not flagged: one that comes before the root scheduler arrives at its
      // hold is kept and lets that hold through later.
      ++openings_;
    }
    changed_.notify_all();
  }
  // Runs on the root scheduler's thread and blocks it. The arrival is counted and announced before
  // the wait, otherwise Reached could not see a hold that is still closed. Both waits share one
  // condition variable with different conditions, hence notify_all. After kWait without an opening
  // it gives up and returns false, so a failed test does not hang the agent.
  bool Wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    ++arrivals_;
    changed_.notify_all();
    if (!changed_.wait_for(hold, std::chrono::milliseconds(kWait), [&] { return openings_ > 0; })) {
      return false;
    }
    // Uses up one opening, so two holds need two calls of Open.
    --openings_;
    return true;
  }
  // True once the root scheduler reached its count-th hold.
  bool Reached(int count) {
    // The arrivals are not reset while the gate lives, so count is the total since the fixture was
    // built and not the number since the last opening.
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(kWait),
                             [&] { return arrivals_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int openings_ = 0;
  int arrivals_ = 0;
};

// The root scheduler is made by a plain function without arguments, so it reaches the fixture's
// log and gate through these globals. SetUp points them at the fixture's members, and TearDown
// clears them after the root scheduler is stopped.
Log* gLog = nullptr;
Gate* gGate = nullptr;
// Written on the root scheduler's thread and read on the test's, hence atomic. SetUp puts it back
// to 0 for each test.
std::atomic<int> gWakeUps{0};
// Stops (category 3) go to the real dispatcher instead of the recording.
std::atomic<bool> gRealStops{false};

// Replaces the steps that serve a mailbox entry with log entries and leaves the message handling
// to the base class. The order of the entries is therefore the order in which the real drain calls
// the steps.
class RecordingIdle : public CLWSA_IdleScheduler {
 public:
  static CLWAgent* Make() { return new RecordingIdle; }

  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override {
    // Served here and not passed on to the base class. While the gate is closed the agent's thread
    // stands still, so whatever a test posts meanwhile queues up behind the hold in a known order.
    if (code == kHold) {
      if (!gGate->Wait()) gLog->Add("gate never opened");
      return 1;
    }
    // Counts a wake-up whether or not the mailbox holds anything, before the base class drains it.
    if (code == AM_MAILBOX) ++gWakeUps;
    const int handled =
        CLWSA_IdleScheduler::HandleMessage(error, result, newCycle, code, parameter);
    // Logged after the base class has handled the report, so a test that waits for this entry can
    // read the step that the handling left behind.
    if (code == kReportProcessFailed) gLog->Add("worker failed");
    return handled;
  }
  // Answers the request's first parameter, so that crossed answers show.
  int DispatchRequest(SLWUMA_BehaviourRequest* request) override {
    // Only the stale-report test sets the flag, as it needs a stop to act on a registered
    // scheduler. With the flag off, a category 3 request is logged and answered like the others.
    if (request->category == 3 && gRealStops.load()) {
      return CLWSA_IdleScheduler::DispatchRequest(request);
    }
    gLog->Add("request " + std::to_string(request->params[0]));
    return request->params[0];
  }
  int RefreshInputResources() override {
    gLog->Add("input refresh");
    return 1;
  }
  // An immediate set-up leaves no entry, so the expected logs hold only the set-ups asked for with
  // immediate false.
  int SetUpDisplays(bool immediate) override {
    if (!immediate) gLog->Add("display set-up");
    return 1;
  }
  int ResyncContentProducers() override {
    gLog->Add("producers");
    return 1;
  }
  int SyncCompoundDataSets() override {
    gLog->Add("compounds");
    // Reports a change of the displays in place of the real step. The drain test then expects
    // AM_DISPLAYS_CHANGED at its watcher.
    bDisplaysChanged = true;
    return 1;
  }
  int ArbitrateLink(SLWHandOverRequest* request, lw::SLWCompletion* completion) override {
    // The completion handed in has to carry the root scheduler itself as its tag. With any other
    // tag the entry becomes, for example, "link 33 without the batch completion", and the
    // comparison with the expected log fails.
    gLog->Add("link " + std::to_string(request->idAgent) +
              (completion->tag == this ? "" : " without the batch completion"));
    return 1;
  }
  int ApplyContentSelection(SLWContentSelection* selection) override {
    gLog->Add("selection " + std::to_string(selection->idContent));
    return 1;
  }
};

// Halts of registered and device agents, in the order they happened.
std::vector<std::string>* gHalts = nullptr;
// Guards the pointer as well as the vector behind it: agents record their halts while the test
// thread sets or clears gHalts.
std::mutex gHaltsMutex;

// An agent that notes its name when it is halted and counts its destruction. The count lets a test
// prove that an agent was deleted without touching the freed object.
class HaltRecorder : public TestAgent {
 public:
  HaltRecorder(int32_t agentRole, int32_t agentType) : TestAgent(agentRole, agentType) {}
  ~HaltRecorder() override { gDestroyed.fetch_add(1); }
  int Halt(uint32_t timeout) override {
    // Only the halt that finds the agent started is noted, so a repeated halt or one of an agent
    // that was not started adds no second name.
    if (LoadLifeState() == kLifeStarted) {
      std::lock_guard<std::mutex> hold(gHaltsMutex);
      if (gHalts != nullptr) gHalts->push_back(name);
    }
    return TestAgent::Halt(timeout);
  }
  static std::atomic<int> gDestroyed;
};
// Shared by all agents of this class and carried from test to test, so a test sets it to 0 just
// before the step whose deletions it counts.
std::atomic<int> HaltRecorder::gDestroyed{0};

// A scheduler made where the last one was deleted, as the allocator often does: one slot, taken
// again by the next.
class SlotScheduler : public HaltRecorder {
 public:
  explicit SlotScheduler(int32_t agentType) : HaltRecorder(kRoleScheduler, agentType) {}
  // Hands out the slot when it is free and large enough, otherwise ordinary heap memory. A
  // scheduler made after the slot's last one was deleted therefore gets the same address, which
  // the heap would not promise.
  static void* operator new(size_t size) {
    if (size > sizeof(slot_) || slotTaken_) return ::operator new(size);
    slotTaken_ = true;
    return slot_;
  }
  // Tells slot from heap by the address. The destructor is virtual, so a delete through a base
  // pointer ends here too and frees the slot for the next scheduler.
  static void operator delete(void* memory) {
    if (memory == slot_) {
      slotTaken_ = false;
    } else {
      ::operator delete(memory);
    }
  }

 private:
  // Raw bytes aligned for any ordinary type. An object larger than 8192 bytes goes to the heap,
  // and the test's check for equal addresses then guards against a run that proves nothing.
  alignas(std::max_align_t) static inline unsigned char slot_[8192];
  static inline std::atomic<bool> slotTaken_{false};
};

// --- the fixture ------------------------------------------------------------------------------

class IdleSchedulerTest : public registry_testing::RegistryTest {
 protected:
  lw::RuntimeAgentPlacement placement{&runtime};
  Log log;
  Gate gate;
  // A started scheduler that is in no registry. The tests use it as the writer of most data-set
  // accesses, as the agent behind completions and as a content subscriber.
  std::unique_ptr<TestAgent> frontend;
  // Filled by StartRootScheduler and not owned by the fixture. The tests that stop the root
  // scheduler themselves set it to null afterwards, because the agent is gone by then.
  CLWSA_IdleScheduler* idle = nullptr;

  void SetUp() override {
    // Set before any root scheduler exists, since RecordingIdle uses both pointers without a null
    // check.
    gLog = &log;
    gGate = &gate;
    gWakeUps = 0;
    gWithDevicesIn = true;
    gWithDevicesOut = true;
    ASSERT_NO_FATAL_FAILURE(RegisterRootStandIns());
    ASSERT_NO_FATAL_FAILURE(UseRootScheduler(&RecordingIdle::Make));
    frontend = MakeAgent(&runtime, "FRONTEND", kRoleScheduler, 22);
    ASSERT_EQ(frontend->Start(nullptr), 1);
  }

  void TearDown() override {
    // Comes first, while the log, the gate, the frontend agent and the registered classes are all
    // still there for the running agents. If the test has already stopped the root scheduler, the
    // call finds none and returns 0.
    StopRootScheduler(&runtime, kWait, nullptr);
    frontend.reset();
    UnregisterRootStandIns();
    // The factory is shared by the whole program, so the real root scheduler is put back for tests
    // outside this fixture.
    UseRootScheduler(&CLWSA_IdleScheduler::Make);
    gLog = nullptr;
    gGate = nullptr;
    gRealStops = false;
  }

  void Start() {
    SLWAppFrontendData start{};
    start.bFrontendFlag = 1;
    int error = -1;
    ASSERT_EQ(StartRootScheduler(&runtime, &start, kWait, &idle, &error), 1) << "error " << error;
    ASSERT_NE(idle, nullptr);
    log.Clear();  // what the activation ran
  }

  CLWDataSet* DataSet(const char* dataSetName) {
    // Stays null when the lookup finds nothing. The tests use that as proof that a data set is
    // gone, so the error is not reported.
    CLWDataSet* dataSet = nullptr;
    int error = 0;
    runtime.dataSetRegistry.FindByName(dataSetName, &dataSet, kWait, &error);
    return dataSet;
  }

  // Writes one channel as writer, telling the subscribers of the write access (also when the
  // data set refused the value, as expected tells).
  static void Write(CLWDataSet* dataSet, CLWAgent* writer, LWDataSetChannel channel,
                    const void* source, bool notify = true, int expected = 1) {
    ASSERT_NE(dataSet, nullptr);
    // ASSERT macros return from the function, which is why it returns void and callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Without that wrapper a test would go on after a failed lock.
    ASSERT_EQ(dataSet->Lock(true, writer, kWait), 1);
    // An EXPECT and not an ASSERT: an unexpected result must still reach the unlock below, or the
    // data set would stay locked for the agents.
    EXPECT_EQ(dataSet->WriteLocked(writer, channel, source), expected) << "channel " << channel;
    // With notify false the value is stored but no subscriber hears of it. The tests use this to
    // leave entries in the mailbox without waking the root scheduler.
    CLWDataSet::UnlockAndNotify(writer, dataSet, nullptr, notify);
  }

  CLWAgent* Worker() { return idle->processAgents.agents.head; }

  int32_t MailboxStatus() {
    // The status reads 0 when nothing waits in the mailbox. It starts as ~0u, which becomes -1 in
    // the return value, so a read that sets nothing looks like a missing or locked mailbox and not
    // like an empty one.
    CLWDataSet* mailbox = DataSet(kDataSetNameManageIdleSubs);
    uint32_t status = ~0u;
    if (mailbox == nullptr || mailbox->Lock(false, frontend.get(), kWait) != 1) return -1;
    mailbox->ReadLocked(frontend.get(), kChannelStatus, &status);
    CLWDataSet::UnlockAndNotify(frontend.get(), mailbox, nullptr, false);
    return static_cast<int32_t>(status);
  }
};

// --- creation and halt ------------------------------------------------------------------------

TEST_F(IdleSchedulerTest, StartBuildsTheDataSetsInOrderTheWorkerAndStepOne) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Listed in the expected order of creation. The loop proves that order through the entity ids,
  // which have to rise from one name to the next, starting above -1.
  const char* created[] = {kDataSetNameAppFrontend,       kDataSetNameLimitedResources,
                           kDataSetNameAbstractResources, kDataSetNameInternManage,
                           kDataSetNameManageIdleSubs,    kDataSetNameInternProcDesc,
                           kDataSetNameImgCntBoard,       kDataSetNameContentCache};
  int32_t previousId = -1;
  for (const char* dataSetName : created) {
    CLWDataSet* dataSet = DataSet(dataSetName);
    ASSERT_NE(dataSet, nullptr) << dataSetName;
    EXPECT_EQ(dataSet->pOwner, idle) << dataSetName;
    EXPECT_GT(dataSet->entityId, previousId) << dataSetName << " made out of order";
    previousId = dataSet->entityId;
  }
  EXPECT_EQ(idle->idDataSets[CLWSA_IdleScheduler::kMailbox],
            DataSet(kDataSetNameManageIdleSubs)->entityId);
  EXPECT_EQ(idle->idDataSets[CLWSA_IdleScheduler::kDevInfoIn],
            DataSet(kDataSetNameInDevices)->entityId);
  EXPECT_EQ(idle->idDataSets[CLWSA_IdleScheduler::kDevInfoOut],
            DataSet(kDataSetNameOutDevices)->entityId);
  EXPECT_EQ(idle->bFrontendFlag, 1);
  EXPECT_EQ(idle->tPresenterMode, 2);
  EXPECT_EQ(idle->LoadStep(), 1);
  ASSERT_NE(Worker(), nullptr);
  EXPECT_EQ(Worker()->type, kManageIdleAgentType);
  // The worker's name ends in its own entity id: a worker with id 12 is called
  // PA_MANAGEDS_IDLE_12.
  EXPECT_EQ(std::string(Worker()->name), "PA_MANAGEDS_IDLE_" + std::to_string(Worker()->entityId));
  int error = 0;
  EXPECT_EQ(runtime.agentRegistry.FindByName(kRootSchedulerName, kWait, &error), idle);
  EXPECT_NE(runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error), nullptr);

  // A second step does nothing.
  Barrier(idle);
  EXPECT_EQ(idle->processAgents.agents.Count(), 1);

  EXPECT_EQ(StopRootScheduler(&runtime, kWait, &error), 1) << error;
  idle = nullptr;
  EXPECT_EQ(runtime.agentRegistry.FindByName(kRootSchedulerName, kWait, &error), nullptr);
  EXPECT_EQ(runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error), nullptr);
  EXPECT_EQ(DataSet(kDataSetNameAppFrontend), nullptr);
  // DEVINFO_IN belongs to the OS-information agent and not to the root scheduler, so its absence
  // shows that the stop also took down what the device agent owned.
  EXPECT_EQ(DataSet(kDataSetNameInDevices), nullptr);
  // A second stop is told apart from a served one: it returns 0 and names the missing agent in
  // error.
  EXPECT_EQ(StopRootScheduler(&runtime, kWait, &error), 0);
  EXPECT_EQ(error, lw::kErrAgentNotFound);

  // Repeated rounds start afresh and leave nothing behind.
  for (int round = 0; round < 3; ++round) {
    // Start also asserts that the root scheduler can be registered under its fixed name again,
    // which would fail if the round before had left it in the registry.
    ASSERT_NO_FATAL_FAILURE(Start()) << "round " << round;
    EXPECT_EQ(idle->LoadStep(), 1) << "round " << round;
    EXPECT_EQ(StopRootScheduler(&runtime, kWait, &error), 1) << "round " << round;
    idle = nullptr;
    EXPECT_EQ(DataSet(kDataSetNameManageIdleSubs), nullptr) << "round " << round;
    EXPECT_EQ(runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error), nullptr);
  }
}

TEST_F(IdleSchedulerTest, FailedStartsLeaveNothingBehind) {
  struct Case {
    const char* what;
    bool devicesIn;
    bool devicesOut;
    bool osInfo;
    bool contentBoard;
    int expectedError;
  };
  const Case cases[] = {
      // The worker needs every data-set id: a missing DEVINFO_IN fails the first step.
      {"no DEVINFO_IN", false, true, true, true, kErrFirstStepNotConfirmed},
      {"no DEVINFO_OUT", true, false, true, true, kErrFirstStepNotConfirmed},
      {"no OS-information agent", true, true, false, true, kErrAgentOutOfMemory},
      {"no content board class", true, true, true, false, lw::kErrAllocationFailed},
  };
  for (const Case& c : cases) {
    // Both flags are set in each round, so a case does not inherit the missing data set of the one
    // before.
    gWithDevicesIn = c.devicesIn;
    gWithDevicesOut = c.devicesOut;
    if (!c.osInfo) UnregisterAgentClass("CLWIA_OSInfo");
    if (!c.contentBoard) UnregisterDataSetConstructor(kDataSetTypeImgCntBoard);
    int error = 0;
    CLWSA_IdleScheduler* root = nullptr;
    EXPECT_EQ(StartRootScheduler(&runtime, nullptr, kWait, &root, &error), -1) << c.what;
    // Checked before the lookups below, which write to the same error variable.
    EXPECT_EQ(error, c.expectedError) << c.what;
    EXPECT_EQ(root, nullptr) << c.what;
    EXPECT_EQ(runtime.agentRegistry.FindByName(kRootSchedulerName, kWait, &error), nullptr)
        << c.what;
    EXPECT_EQ(runtime.deviceAgentRegistry.FindByName("IA_OS_INFO", kWait, &error), nullptr)
        << c.what;
    EXPECT_EQ(DataSet(kDataSetNameAppFrontend), nullptr) << c.what;
    EXPECT_EQ(DataSet(kDataSetNameInDevices), nullptr) << c.what;
    if (!c.osInfo) {
      // The class is registered again inside the round, so that the next case fails for its own
      // reason alone and the start after the loop finds everything in place.
      ASSERT_EQ(RegisterAgentConstructor("CLWIA_OSInfo", &OSInfoStandIn::Make, nullptr, &error), 1);
    }
    if (!c.contentBoard) {
      ASSERT_EQ(RegisterDataSetConstructor(kDataSetTypeImgCntBoard,
                                           &MakeStandIn<kDataSetTypeImgCntBoard>),
                1);
    }
  }
  gWithDevicesIn = true;
  gWithDevicesOut = true;
  ASSERT_NO_FATAL_FAILURE(Start()) << "a start after the failures";
}

TEST_F(IdleSchedulerTest, HaltStopsRegisteredAgentsBeforeDeviceAgents) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> halts;
  {
    // Set after the start, so that only halts from here on are noted.
    std::lock_guard<std::mutex> hold(gHaltsMutex);
    gHalts = &halts;
  }
  for (const char* agentName : {"SA_SINGLECALIB_1", "SA_PRESENTER_2"}) {
    auto scheduler = std::make_unique<HaltRecorder>(kRoleScheduler, 22);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, agentName, kWait));
    ASSERT_EQ(scheduler->Create(&param), 1);
    int error = 0;
    // release gives the agent to the registry, which deletes it at the stop. The count of three
    // destroyed agents below, two schedulers and one device agent, checks that none is left over.
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler.release(), 0, kWait, &error), 1) << error;
  }
  auto device = std::make_unique<HaltRecorder>(kRoleInterfaceAgent, 5);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "IA_DSH_CAM_3", kWait));
  ASSERT_EQ(device->Create(&param), 1);
  int error = 0;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(device.release(), kWait, &error), 1) << error;

  // A behaviour request still in the mailbox is answered as not served: -1, never a success.
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(frontend.get()), 1);
  completion.timeout = kWait;
  SLWUMA_BehaviourRequest request;
  request.pCompletion = &completion;
  // Written without notification, so the root scheduler is not woken and the request is still
  // unserved when the stop comes.
  ASSERT_NO_FATAL_FAILURE(Write(DataSet(kDataSetNameManageIdleSubs), frontend.get(),
                                kChannelBehaviourRequest, &request, false));

  HaltRecorder::gDestroyed = 0;
  EXPECT_EQ(StopRootScheduler(&runtime, kWait, &error), 1) << error;
  idle = nullptr;
  {
    // Taken back before the local vector is compared and goes out of scope, so a later halt cannot
    // write into it.
    std::lock_guard<std::mutex> hold(gHaltsMutex);
    gHalts = nullptr;
  }
  // The registry stops its agents newest first.
  EXPECT_EQ(halts,
            (std::vector<std::string>{"SA_PRESENTER_2", "SA_SINGLECALIB_1", "IA_DSH_CAM_3"}));
  EXPECT_EQ(HaltRecorder::gDestroyed.load(), 3);
  // Wait returning 1 says only that the completion was signalled; the result of -1 says that the
  // request was not carried out. A caller needs both to tell release from success.
  EXPECT_EQ(completion.Wait(), 1) << "the waiting caller was not released";
  EXPECT_EQ(completion.result, -1);
}

// --- ended agents -----------------------------------------------------------------------------

TEST_F(IdleSchedulerTest, AnEndedSchedulerIsRemovedPurgedDeletedAndReportedToTheHiddenWindow) {
  RecordingWindow window(WM_LW_AGENT_ENDED);
  FixedHiddenWindow hidden(window.Handle());
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    int32_t type;
    int32_t kind;  // 39: no message
  };
  // Types 22, 12 and 27 have a process kind and bring one window message each, which gives the
  // total of 3 at the end. Types 14 and 18 have none and must end just as completely, but without
  // a message.
  const Case cases[] = {{22, 5}, {12, 14}, {27, 9}, {14, kProcessKindNone}, {18, kProcessKindNone}};
  // Another registered agent is told to forget each ended one.
  std::mutex detachedMutex;
  std::vector<void*> detached;
  // The parameter of AM_DETACH_AGENT is a completion whose tag names the agent to forget. The
  // handler keeps just the address, as the agent itself is about to be deleted.
  AddScheduler("SA_WATCHER", 23, 0, [&](int*, int32_t*, int32_t code, intptr_t parameter) {
    if (code == AM_DETACH_AGENT && parameter != 0) {
      std::lock_guard<std::mutex> hold(detachedMutex);
      detached.push_back(reinterpret_cast<lw::SLWCompletion*>(parameter)->tag);
    }
    return 1;
  });
  int messages = 0;
  for (const Case& c : cases) {
    // A raw pointer, because the registry takes the agent over. After the end report is handled it
    // serves only as an address to compare with; its entity id is copied beforehand for the
    // lookups.
    auto* scheduler = new HaltRecorder(kRoleScheduler, c.type);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_ENDING", kWait));
    ASSERT_EQ(scheduler->Create(&param), 1);
    int error = 0;
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler, 0, kWait, &error), 1) << error;
    const int32_t id = scheduler->entityId;
    // A hand-over request of the agent waits in the mailbox without a wake-up: the purge takes
    // it out.
    SLWHandOverRequest handOver;
    handOver.pRequester = scheduler;
    ASSERT_NO_FATAL_FAILURE(Write(DataSet(kDataSetNameManageIdleSubs), frontend.get(),
                                  kChannelHandOverRequest, &handOver, false));
    HaltRecorder::gDestroyed = 0;
    // As the scheduler reports its own end.
    ASSERT_EQ(CLWAgent::ReportToIdle(kReportSchedulerEnded, reinterpret_cast<intptr_t>(scheduler),
                                     false, 0, scheduler),
              1);
    // Reported twice and with a null parameter: nothing more happens.
    ASSERT_EQ(CLWAgent::PostMessage(idle, kReportSchedulerFailed,
                                    reinterpret_cast<intptr_t>(scheduler), nullptr, kWait),
              1);
    // The parameter is null here, while the report above repeats an address that the first report
    // has already removed. The barrier goes behind all three, so the checks below see the final
    // state.
    ASSERT_EQ(CLWAgent::PostMessage(idle, kReportSchedulerException, 0, nullptr, kWait), 1);
    Barrier(idle);
    EXPECT_EQ(HaltRecorder::gDestroyed.load(), 1) << "type " << c.type;
    EXPECT_EQ(runtime.agentRegistry.FindById(id, kWait, &error), nullptr) << "type " << c.type;
    EXPECT_EQ(MailboxStatus(), 0) << "type " << c.type;
    auto* cache = static_cast<StandInDataSet*>(DataSet(kDataSetNameContentCache));
    ASSERT_NE(cache, nullptr);
    // The index of the case plus one: one agent more has been dropped after each case, so the
    // third case expects 3. A report handled twice would push the count too high.
    EXPECT_EQ(cache->dropped.size(), static_cast<size_t>(&c - cases + 1)) << "type " << c.type;
    EXPECT_EQ(cache->dropped.back(), scheduler) << "type " << c.type;
    {
      std::lock_guard<std::mutex> hold(detachedMutex);
      EXPECT_EQ(detached.size(), static_cast<size_t>(&c - cases + 1)) << "type " << c.type;
      EXPECT_EQ(detached.back(), scheduler) << "type " << c.type;
    }
    if (c.kind != kProcessKindNone) {
      ++messages;
      EXPECT_TRUE(window.WaitFor(static_cast<int32_t>(kAgentMessageSuccess | c.kind), id))
          << "type " << c.type;
    }
    // The window records for the whole test, but the three kinds with a message differ, so each
    // count must be exactly 1 even though the end was reported twice.
    EXPECT_EQ(window.Count(static_cast<int32_t>(kAgentMessageSuccess | c.kind)),
              c.kind != kProcessKindNone ? 1 : 0)
        << "type " << c.type;
  }
  EXPECT_EQ(window.Count(static_cast<int32_t>(kAgentMessageSuccess | kProcessKindNone)), 0);
  EXPECT_EQ(messages, 3);
}

TEST_F(IdleSchedulerTest, EndReportsForUnregisteredAgentsChangeNothing) {
  RecordingWindow window(WM_LW_AGENT_ENDED);
  FixedHiddenWindow hidden(window.Handle());
  ASSERT_NO_FATAL_FAILURE(Start());
  // frontend is a started scheduler that no registry holds.
  for (int32_t code : {8, 9, 10, 11, 13, 14, 15}) {
    ASSERT_EQ(CLWAgent::PostMessage(idle, code, reinterpret_cast<intptr_t>(frontend.get()), nullptr,
                                    kWait),
              1);
    ASSERT_EQ(CLWAgent::PostMessage(idle, code, 0, nullptr, kWait), 1);
  }
  Barrier(idle);
  // Still started, so the root scheduler neither halted nor deleted an agent it could not find in
  // a registry, although the pointer was a valid one.
  EXPECT_EQ(frontend->LoadLifeState(), kLifeStarted);
  auto* cache = static_cast<StandInDataSet*>(DataSet(kDataSetNameContentCache));
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(cache->dropped.empty());
  EXPECT_EQ(window.Count(static_cast<int32_t>(kAgentMessageSuccess | kProcessKindSingleCalib)), 0);
  EXPECT_EQ(idle->LoadStep(), 1);
}

// A scheduler's end reported twice (its own report and a stop, or two stops), with a new
// scheduler made at the same address between the two: the second report is a stale one and
// leaves the new scheduler running. The root scheduler is held between the steps, so that the
// reports and the new scheduler come in this order.
TEST_F(IdleSchedulerTest, AStaleEndReportLeavesTheSchedulerMadeAtTheSameAddress) {
  ASSERT_NO_FATAL_FAILURE(Start());
  gRealStops = true;
  constexpr int32_t kNetPresenterType = 13;  // SA_NETPRESENTER
  CLWDataSet* mailbox = DataSet(kDataSetNameManageIdleSubs);
  // Hands the agent back through a pointer parameter, because the ASSERT macros need a function
  // that returns void.
  auto make = [&](CLWAgent** made) {
    auto* scheduler = new SlotScheduler(kNetPresenterType);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_NETPRESENTER", kWait));
    ASSERT_EQ(scheduler->Create(&param), 1);
    int error = 0;
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler, 0, kWait, &error), 1) << error;
    *made = scheduler;
  };
  // A category-3 request for the scheduler, straight into the mailbox, and the wake-up.
  auto stop = [&](int32_t target) {
    // Carries no completion, so nobody waits for the answer, and it goes in without notification:
    // the test decides with wake() when the stop is served.
    SLWUMA_BehaviourRequest request;
    request.category = 3;
    request.code = kProcessKindNetPresenter;
    request.target = target;
    ASSERT_NO_FATAL_FAILURE(
        Write(mailbox, frontend.get(), kChannelBehaviourRequest, &request, false));
  };
  auto hold = [&] { return CLWAgent::PostMessage(idle, kHold, 0, nullptr, kWait) == 1; };
  auto wake = [&] { return CLWAgent::PostMessage(idle, AM_MAILBOX, 0, nullptr, kWait) == 1; };
  enum class Second { kStopAfterItsOwnReport, kSecondStop };
  // Counts on through both rounds, like the gate's arrivals. The first round uses holds 1 and 2,
  // the second 3, 4 and 5.
  int holds = 0;
  for (const Second second : {Second::kStopAfterItsOwnReport, Second::kSecondStop}) {
    SCOPED_TRACE(second == Second::kSecondStop ? "two stops" : "its own report and a stop");
    CLWAgent* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(make(&first));
    const int32_t firstId = first->entityId;
    HaltRecorder::gDestroyed = 0;
    ASSERT_TRUE(hold());
    ASSERT_TRUE(gate.Reached(++holds));
    ASSERT_NO_FATAL_FAILURE(stop(firstId));
    ASSERT_TRUE(wake());
    if (second == Second::kStopAfterItsOwnReport) {
      // Its own report queued behind the stop, which is served while it is still registered.
      ASSERT_EQ(CLWAgent::ReportToIdle(kReportSchedulerEnded, reinterpret_cast<intptr_t>(first),
                                       false, 0, first),
                1);
      // The queue is now the wake-up, the scheduler's own report, this hold. Serving the stop
      // posts a further report behind the hold. The own report deletes the scheduler, and the
      // stop's report is still waiting when the next scheduler is made.
      ASSERT_TRUE(hold());
      gate.Open();
    } else {
      // The second stop is served after the first one posted its report and before that report
      // is handled.
      ASSERT_TRUE(hold());
      // This wake-up stands in front of the report that the first stop will post, because it is
      // queued while the root scheduler is still held.
      ASSERT_TRUE(wake());
      gate.Open();
      ASSERT_TRUE(gate.Reached(++holds));
      ASSERT_TRUE(hold());
      // After the gate opens, the second wake-up serves this stop and posts a second report behind
      // the hold just queued. The first report then deletes the scheduler, the root scheduler
      // stops at that hold, and the second report is left over as the stale one.
      ASSERT_NO_FATAL_FAILURE(stop(firstId));
      gate.Open();
    }
    // The first report was handled: the scheduler is gone, its memory free for the next one.
    ASSERT_TRUE(gate.Reached(++holds));
    EXPECT_EQ(HaltRecorder::gDestroyed.load(), 1);
    EXPECT_EQ(runtime.agentRegistry.FindById(firstId, kWait, nullptr), nullptr);
    CLWAgent* next = nullptr;
    ASSERT_NO_FATAL_FAILURE(make(&next));
    // Precondition for the rest: with different addresses the stale report would match nothing
    // anyway, and the test would pass without checking anything.
    ASSERT_EQ(next, first) << "the new scheduler is not at the same address";
    const int32_t nextId = next->entityId;
    // Lets the stale report through. It carries the address at which the new scheduler now lives,
    // so the address alone cannot decide whether that scheduler is to be ended.
    gate.Open();
    ASSERT_NO_FATAL_FAILURE(Barrier(idle));
    EXPECT_EQ(HaltRecorder::gDestroyed.load(), 1) << "the stale report deleted the new scheduler";
    ASSERT_EQ(runtime.agentRegistry.FindById(nextId, kWait, nullptr), next);
    EXPECT_EQ(next->LoadLifeState(), kLifeStarted);

    // Its own end still ends it, as a stop does.
    ASSERT_EQ(CLWAgent::ReportToIdle(kReportSchedulerEnded, reinterpret_cast<intptr_t>(next),
                                     false, 0, next),
              1);
    ASSERT_NO_FATAL_FAILURE(Barrier(idle));
    EXPECT_EQ(HaltRecorder::gDestroyed.load(), 2);
    EXPECT_EQ(runtime.agentRegistry.FindById(nextId, kWait, nullptr), nullptr);
  }
}

TEST_F(IdleSchedulerTest, AnEndedDeviceAgentIsRemovedAndDeletedWithoutWindowMessage) {
  RecordingWindow window(WM_LW_AGENT_ENDED);
  FixedHiddenWindow hidden(window.Handle());
  ASSERT_NO_FATAL_FAILURE(Start());
  auto* device = new HaltRecorder(kRoleInterfaceAgent, 5);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "IA_DSH_CAM_9", kWait));
  ASSERT_EQ(device->Create(&param), 1);
  int error = 0;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(device, kWait, &error), 1) << error;
  const int32_t id = device->entityId;
  HaltRecorder::gDestroyed = 0;
  // Posted straight to the root scheduler and not through ReportToIdle. The device agent sits in
  // its own registry, so the lookup below goes there as well.
  ASSERT_EQ(CLWAgent::PostMessage(idle, kReportInterfaceEnded, reinterpret_cast<intptr_t>(device),
                                  nullptr, kWait),
            1);
  Barrier(idle);
  EXPECT_EQ(HaltRecorder::gDestroyed.load(), 1);
  EXPECT_EQ(runtime.deviceAgentRegistry.FindById(id, kWait, &error), nullptr);
  EXPECT_EQ(window.Count(static_cast<int32_t>(kAgentMessageSuccess | kProcessKindSingleCalib)), 0);
}

// --- the mailbox ------------------------------------------------------------------------------

TEST_F(IdleSchedulerTest, OneDrainServesChangeWordsRequestsLinksAndSelectionsInThatOrder) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TestAgent* watcher = AddScheduler("SA_WATCHER", 22);
  CLWDataSet* mailbox = DataSet(kDataSetNameManageIdleSubs);
  // Written straight into the mailbox, without a wake-up, so that one drain finds them all.
  auto* selection = new SLWContentSelection();
  // Made on the heap and not freed here, unlike the selections written to the content board, which
  // their tests free themselves.
  selection->idContent = 44;
  ASSERT_NO_FATAL_FAILURE(
      Write(mailbox, frontend.get(), kChannelContentSelection, selection, false));
  SLWHandOverRequest handOver;
  handOver.idAgent = 33;
  ASSERT_NO_FATAL_FAILURE(
      Write(mailbox, frontend.get(), kChannelHandOverRequest, &handOver, false));
  lw::SLWCompletion first;
  lw::SLWCompletion second;
  for (auto [completion, value] : {std::pair{&first, 11}, std::pair{&second, 22}}) {
    ASSERT_EQ(completion->Create(frontend.get()), 1);
    completion->timeout = kWait;
    // The request goes out of scope with its round, before the drain, so the mailbox has to hold a
    // copy. The completions live outside the loop because the answers are written into them later.
    SLWUMA_BehaviourRequest request;
    request.params[0] = value;
    request.pCompletion = completion;
    ASSERT_NO_FATAL_FAILURE(
        Write(mailbox, frontend.get(), kChannelBehaviourRequest, &request, false));
  }
  // Seven words with 6 and 16 each given twice. The log below holds each refresh step once, so
  // repeated words are merged and do not repeat the work.
  for (int32_t word : {6, 16, 7, 5, 16, 32, 6}) {
    ASSERT_NO_FATAL_FAILURE(Write(mailbox, frontend.get(), kChannelChangeCode, &word, false));
  }

  ASSERT_EQ(CLWAgent::PostMessage(idle, AM_MAILBOX, 0, nullptr, kWait), 1);
  ASSERT_EQ(first.Wait(), 1);
  ASSERT_EQ(second.Wait(), 1);
  EXPECT_EQ(first.result, 11);
  EXPECT_EQ(second.result, 22);
  Barrier(idle);
  // The entries were written the other way round: selection, link, requests, change words. The
  // order seen here is therefore the drain's own and not that of arrival; only the two requests
  // keep the order in which they came.
  EXPECT_EQ(log.Entries(),
            (std::vector<std::string>{"input refresh", "display set-up", "producers", "compounds",
                                      "request 11", "request 22", "link 33", "selection 44"}));
  EXPECT_EQ(MailboxStatus(), 0);
  EXPECT_TRUE(WaitForMessage(watcher, AM_DEVICES_CHANGED, 0));
  EXPECT_TRUE(WaitForMessage(watcher, AM_DISPLAYS_CHANGED, 0));

  // A wake-up for a mailbox already drained does nothing.
  log.Clear();
  ASSERT_EQ(CLWAgent::PostMessage(idle, AM_MAILBOX, 0, nullptr, kWait), 1);
  Barrier(idle);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(IdleSchedulerTest, TheWorkerWakesTheRootSchedulerOnlyWhenTheMailboxWasEmpty) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TestAgent* watcher = AddScheduler("SA_WATCHER", 22);
  CLWAgent* worker = Worker();
  ASSERT_NE(worker, nullptr);
  // The OS-information agent, found as the owner of DEVINFO_IN. It has to be the writer of the
  // device data sets, whose value is the owner's to write.
  CLWAgent* osInfo = DataSet(kDataSetNameInDevices)->pOwner;
  // Keeps the mailbox undrained during the whole burst. Otherwise it could become empty between
  // two writes, and a second wake-up would be right.
  ASSERT_EQ(CLWAgent::PostMessage(idle, kHold, 0, nullptr, kWait), 1);
  // The device data sets tell the worker of their owner's writes, the resources of anybody
  // else's write access (the value itself is the owner's to write).
  struct Change {
    const char* dataSetName;
    CLWAgent* writer;
    LWDataSetChannel channel;
    int written;
  };
  // Writes to the limited resources by the frontend are refused, hence the expected 0, yet the
  // write access still tells the worker. Both kinds of change occur twice, to show that a repeated
  // one adds nothing.
  const Change burst[] = {{kDataSetNameInDevices, osInfo, kValueChannel, 1},
                          {kDataSetNameLimitedResources, frontend.get(), 5, 0},
                          {kDataSetNameInDevices, osInfo, kValueChannel, 1},
                          {kDataSetNameOutDevices, osInfo, kValueChannel, 1},
                          {kDataSetNameLimitedResources, frontend.get(), 5, 0}};
  int32_t value = 0;
  for (const Change& change : burst) {
    ++value;
    ASSERT_NO_FATAL_FAILURE(Write(DataSet(change.dataSetName), change.writer, change.channel,
                                  &value, true, change.written));
    // Waits until the worker has dealt with this change before the next is written, so the five
    // changes reach the mailbox one by one.
    Barrier(worker);
    // Something else between possible wake-ups, so that two of them could not merge in the
    // queue.
    ASSERT_EQ(CLWAgent::PostMessage(idle, 12, 0, nullptr, kWait), 1);
  }
  gate.Open();
  Barrier(idle);
  // Five changes and one wake-up: the first found the mailbox empty, the other four found an entry
  // waiting.
  EXPECT_EQ(gWakeUps.load(), 1);
  EXPECT_EQ(log.Entries(),
            (std::vector<std::string>{"input refresh", "display set-up", "producers"}));
  EXPECT_TRUE(WaitForMessage(watcher, AM_DEVICES_CHANGED, 0));
  const auto seen = watcher->Seen();
  int devicesChanged = 0;
  for (const auto& message : seen) devicesChanged += message.code == AM_DEVICES_CHANGED ? 1 : 0;
  // The input devices changed twice in the burst, but one drain served both, so the agents are
  // told once.
  EXPECT_EQ(devicesChanged, 1);
}

TEST_F(IdleSchedulerTest, TheWorkerMovesRequestsHandOversAndSelectionsIntoTheMailbox) {
  ASSERT_NO_FATAL_FAILURE(Start());
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(frontend.get()), 1);
  completion.timeout = kWait;
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.params[0] = 7;
  request.pCompletion = &completion;
  // Written with notification, in contrast to the direct mailbox writes of the drain test: the
  // worker has to hear of it, move it and wake the root scheduler.
  ASSERT_NO_FATAL_FAILURE(
      Write(DataSet(kDataSetNameAppFrontend), frontend.get(), kChannelBehaviourRequest, &request));
  ASSERT_EQ(completion.Wait(), 1) << "the request was never served";
  EXPECT_EQ(completion.result, 7);

  SLWHandOverRequest handOver;
  handOver.idAgent = 8;
  handOver.pRequester = frontend.get();
  ASSERT_NO_FATAL_FAILURE(
      Write(DataSet(kDataSetNameInternManage), frontend.get(), kChannelHandOverRequest, &handOver));
  // A hand-over has no completion to wait for here, so the log is the signal: entry 1 was the
  // request, entry 2 is the link.
  ASSERT_TRUE(log.WaitForCount(2));

  auto* board = static_cast<StandInDataSet*>(DataSet(kDataSetNameImgCntBoard));
  ASSERT_NE(board, nullptr);
  SLWContentSelection selection;
  selection.idContent = 9;
  ASSERT_NO_FATAL_FAILURE(Write(board, frontend.get(), kChannelContentSelection, &selection));
  ASSERT_TRUE(log.WaitForCount(3));
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"request 7", "link 8", "selection 9"}));

  // A selection that cannot be read is dropped, and the worker ends as failed: the root
  // scheduler goes back to step 0. The worker may be deleted by then, so only the root
  // scheduler's record of the report is waited for.
  board->bFailSelectionRead = true;
  selection.idContent = 10;
  ASSERT_NO_FATAL_FAILURE(Write(board, frontend.get(), kChannelContentSelection, &selection));
  // The fourth entry can only be the worker's failure, since the unreadable selection must not
  // reach the log as "selection 10". It is written after the report was handled, so the step read
  // below is already the new one.
  ASSERT_TRUE(log.WaitForCount(4));
  EXPECT_EQ(idle->LoadStep(), 0);
  EXPECT_EQ(log.Entries().back(), "worker failed");
  FreeContentSelection(&selection);
}

TEST(IdleSchedulerKinds, ProcessKindsOfTheSchedulerTypesAndBack) {
  struct Row {
    int32_t agentType;
    int32_t kind;
  };
  // Each row is checked in both directions, so a kind assigned to two types would show: type 12
  // must give kind 14, and kind 14 must lead back to 12.
  const Row rows[] = {{12, 14}, {13, 22}, {19, 12}, {20, 13}, {22, 5},
                      {23, 6},  {24, 10}, {25, 7},  {26, 8},  {27, 9}};
  for (const Row& row : rows) {
    EXPECT_EQ(ProcessKindOfAgentType(row.agentType), row.kind) << row.agentType;
    EXPECT_EQ(AgentTypeOfProcessKind(row.kind), row.agentType) << row.kind;
  }
  for (int32_t other : {-1, 0, 11, 14, 15, 16, 17, 18, 21, 28, 47}) {
    EXPECT_EQ(ProcessKindOfAgentType(other), kProcessKindNone) << other;
  }
  for (int32_t other : {-1, 0, 1, 23, 39, 40}) {
    // Unknown kinds give 53, which is not among the agent types of the table and so cannot be
    // taken for a mapped one.
    EXPECT_EQ(AgentTypeOfProcessKind(other), 53) << other;
  }
}

TEST(IdleSchedulerMembers, ResetGivesIdsMinusOneNothingLinkedAndPresenterModeTwo) {
  // Built on the stack without a runtime or a thread, so the members are read directly without a
  // barrier.
  CLWSA_IdleScheduler idle;
  auto expectDefaults = [&](const char* when) {
    for (int i = 0; i < CLWSA_IdleScheduler::kDataSetSlots; ++i) {
      EXPECT_EQ(idle.idDataSets[i], -1) << when << " " << i;
      EXPECT_EQ(idle.pLinks[i], nullptr) << when << " " << i;
    }
    EXPECT_EQ(idle.pGuiService, nullptr) << when;
    EXPECT_EQ(idle.tOperatingMode, 0) << when;
    EXPECT_EQ(idle.tPresenterMode, 2) << when;
    EXPECT_EQ(idle.bFrontendFlag, 0) << when;
  };
  expectDefaults("fresh");
  EXPECT_EQ(idle.type, kRootSchedulerType);
  // Everything set here differs from its default, so a member that ResetMembers forgets shows up.
  // Slot 0 gets 0, which differs from the -1 of an unused slot.
  for (int i = 0; i < CLWSA_IdleScheduler::kDataSetSlots; ++i) idle.idDataSets[i] = i;
  idle.pGuiService = &idle;
  idle.tOperatingMode = 3;
  idle.tPresenterMode = 1;
  idle.bFrontendFlag = 1;
  idle.ResetMembers();
  expectDefaults("reset");
}

TEST(DataSetFactory, RegisteredConstructorsOverrideTheBuiltInOnes) {
  // Takes ownership and deletes the data set after reading its type, so the calls below can pass
  // new objects straight in. Null counts as no match.
  auto isType = [](CLWDataSet* dataSet, int32_t expected) {
    const bool matches = dataSet != nullptr && dataSet->type == expected;
    delete dataSet;
    return matches;
  };
  EXPECT_TRUE(isType(ConstructDataSet(kDataSetTypeManageIdleSubs), kDataSetTypeManageIdleSubs));
  EXPECT_TRUE(isType(ConstructDataSet(kDataSetTypeContentCache), kDataSetTypeContentCache));
  EXPECT_TRUE(isType(ConstructDataSet(kDataSetTypeInDevices), kDataSetTypeInDevices));
  // A class of a higher folder that nothing registered.
  EXPECT_EQ(ConstructDataSet(kDataSetTypeUCI), nullptr) << "no class built in";
  EXPECT_EQ(ConstructDataSet(-1), nullptr);
  EXPECT_EQ(RegisterDataSetConstructor(2, &MakeStandIn<2>), 0) << "no such catalogued type";
  EXPECT_EQ(RegisterDataSetConstructor(kDataSetTypeContentCache, nullptr), 0);
  // The replacement builds data sets of type 99, which makes it visible in the next line which
  // constructor was used.
  ASSERT_EQ(RegisterDataSetConstructor(kDataSetTypeManageIdleSubs, &MakeStandIn<99>), 1);
  EXPECT_TRUE(isType(ConstructDataSet(kDataSetTypeManageIdleSubs), 99));
  EXPECT_EQ(UnregisterDataSetConstructor(kDataSetTypeManageIdleSubs), 1);
  // The second removal finds nothing and returns 0. The built-in constructor then applies again,
  // which the other tests rely on because the registrations are shared.
  EXPECT_EQ(UnregisterDataSetConstructor(kDataSetTypeManageIdleSubs), 0);
  EXPECT_TRUE(isType(ConstructDataSet(kDataSetTypeManageIdleSubs), kDataSetTypeManageIdleSubs));
}

TEST_F(IdleSchedulerTest, StartRecordCountsOutsideTheRangeCopyAtMostFourRecords) {
  SLWAppFrontendData start{};
  // One count above the range and one below it: 9 is cut to 4, and -3 becomes 0 and must not turn
  // into a huge number of records.
  start.qDisplayRecordsA = 9;
  start.qDisplayRecordsB = -3;
  // The first byte of each record is its index plus one, so a record that was skipped, shifted or
  // left at zero is noticed.
  for (int i = 0; i < kAppFrontendRecordSlots; ++i) start.displayRecordsA[i][0] = uint8_t(i + 1);
  start.hFrontendWnd = reinterpret_cast<lwos::HWND>(frontend.get());  // only carried
  start.bFrontendFlag = 7;
  int error = -1;
  ASSERT_EQ(StartRootScheduler(&runtime, &start, kWait, &idle, &error), 1) << error;
  auto* app = static_cast<CLWDS_AppFrontend*>(DataSet(kDataSetNameAppFrontend));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->qDisplays, 4);
  EXPECT_EQ(app->qOutputs, 0);
  for (int i = 0; i < kAppFrontendRecordSlots; ++i) EXPECT_EQ(app->displays[i][0], i + 1) << i;
  EXPECT_EQ(app->hwndFrontend, start.hFrontendWnd);
  // The flag is passed on as given: 7 stays 7 and is not reduced to 1.
  EXPECT_EQ(idle->bFrontendFlag, 7);
}

// --- links and the content board ----------------------------------------------------------------

// The first message the agent saw with one of the codes; 0 when none came in time.
int32_t FirstOf(TestAgent* agent, std::initializer_list<int32_t> codes, intptr_t* parameter) {
  // Goes through the agent's messages from its very first one and waits for the next when it has
  // read them all. The limit of kWait applies to each message anew, and when none follows, the
  // result is 0 and parameter is left alone. Old messages count too, so a repeat of the same code
  // has to be checked with CountOf.
  for (size_t seen = 0;; ++seen) {
    if (!agent->WaitForSeen(seen + 1, kWait)) return 0;
    const testing_support::SeenMessage m = agent->Seen()[seen];
    for (const int32_t code : codes) {
      if (m.code == code) {
        if (parameter != nullptr) *parameter = m.parameter;
        return code;
      }
    }
  }
}

// Counts what has been seen so far and does not wait. A caller puts a barrier in front of it or
// compares two counts.
size_t CountOf(TestAgent* agent, int32_t code) {
  size_t n = 0;
  for (const testing_support::SeenMessage& m : agent->Seen()) n += m.code == code ? 1 : 0;
  return n;
}

// The real root scheduler on its thread: link requests through MANAGE_INTERN, answered by a
// registered peer and a device agent as the case says.
TEST_F(IdleSchedulerTest, LinkRequestsAreQueuedRefusedOrGrantedByTheAnswersToMessage30) {
  struct Case {
    const char* what;
    int32_t peer;    // the registered peer's answer to 30
    int32_t device;  // the device agent's answer to 30
    int32_t wait;    // the request's wait flag
    int32_t grant;   // the requester's answer to 31
    int32_t expected;
    size_t deviceAsked;
  };
  // The peer's answer decides first. With 0 the link is queued if the request does not wait and
  // refused if it does, and the device is not asked. With -1 or 1 the device is asked, and its own
  // 1 or -1 grants or refuses. In the last row the requester is still offered the link, although
  // it then declines.
  const Case cases[] = {
      {"peer queues, no wait", 0, -1, 0, 1, AM_LINK_QUEUED, 0},
      {"peer queues, wait", 0, -1, 1, 1, AM_LINK_REFUSED, 0},
      {"nobody else, device grants", -1, 1, 0, 1, AM_CHECK_PEER, 1},
      {"nobody else, device refuses", -1, -1, 0, 1, AM_LINK_REFUSED, 1},
      {"peer grants, requester declines", 1, 1, 0, 0, AM_CHECK_PEER, 1},
  };
  // Has to come before Start, because the factory is used there. It replaces the recording root
  // scheduler that SetUp chose, whose ArbitrateLink would merely log.
  UseRootScheduler(&CLWSA_IdleScheduler::Make);
  ASSERT_NO_FATAL_FAILURE(Start());
  // Atomic because the handlers read them on the agents' own threads while the test sets them
  // between two cases.
  std::atomic<int32_t> peerAnswer{0}, deviceAnswer{0}, grantAnswer{1};
  AddScheduler("SA_PEER", 22, 0, [&](int*, int32_t* result, int32_t code, intptr_t) {
    if (code == AM_CLIENT_LINK_REQUEST) *result = peerAnswer;
    return 1;
  });
  TestAgent* requester =
      AddScheduler("SA_ASKER", 22, 0, [&](int*, int32_t* result, int32_t code, intptr_t) {
        if (code == AM_CLIENT_LINK_REQUEST) *result = -1;
        if (code == AM_CHECK_PEER) *result = grantAnswer;
        return 1;
      });
  auto* device = new TestAgent(kRoleInterfaceAgent, 5);
  device->handler = [&](int*, int32_t* result, int32_t code, intptr_t) {
    if (code == AM_CLIENT_LINK_REQUEST) *result = deviceAnswer;
    return 1;
  };
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "IA_DSH_CAM_1", kWait));
  ASSERT_EQ(device->Create(&param), 1);
  int error = 0;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(device, kWait, &error), 1) << error;
  Activate(device);

  for (const Case& c : cases) {
    peerAnswer = c.peer;
    deviceAnswer = c.device;
    grantAnswer = c.grant;
    // The agents keep their messages over all cases, so the state before the request is noted and
    // only what comes after it is judged.
    const size_t askedBefore = CountOf(device, AM_CLIENT_LINK_REQUEST);
    const size_t seenBefore = requester->Seen().size();
    SLWHandOverRequest request;
    request.idAgent = device->entityId;
    request.pRequester = requester;
    request.words[0] = c.wait;
    ASSERT_NO_FATAL_FAILURE(Write(DataSet(kDataSetNameInternManage), frontend.get(),
                                  kChannelHandOverRequest, &request));
    // The worker moved it and woke the root scheduler; the barriers go behind both.
    Barrier(Worker());
    // The order matters: first the worker passes the request on, then the root scheduler
    // arbitrates, then the requester takes in the answer. A barrier placed earlier could be passed
    // before the message it is meant to wait for was posted.
    Barrier(idle);
    Barrier(requester);
    intptr_t parameter = 0;
    int32_t code = 0;
    const auto seen = requester->Seen();
    for (size_t i = seenBefore; i < seen.size() && code == 0; ++i) {
      for (int32_t wanted : {AM_LINK_QUEUED, AM_LINK_REFUSED, AM_CHECK_PEER}) {
        if (seen[i].code == wanted) {
          code = wanted;
          parameter = seen[i].parameter;
        }
      }
    }
    EXPECT_EQ(code, c.expected) << c.what;
    // A queued or refused link names the device agent in its parameter, so the requester knows
    // which of its requests is meant. For a grant the parameter is not compared here.
    if (code == AM_LINK_QUEUED || code == AM_LINK_REFUSED) {
      EXPECT_EQ(parameter, device->entityId) << c.what;
    }
    EXPECT_EQ(CountOf(device, AM_CLIENT_LINK_REQUEST) - askedBefore, c.deviceAsked) << c.what;
  }
}

// Content selections through CURRENT_IMGCNTBOARD: the owner of a slot nobody wants any more hears
// 82, also when its last subscriber ended; an ended agent is dropped from the shared data sets.
TEST_F(IdleSchedulerTest, ContentSelectionsReachOwnersAndEndedAgentsArePurged) {
  UseRootScheduler(&CLWSA_IdleScheduler::Make);
  ASSERT_NO_FATAL_FAILURE(Start());
  // Uses EXPECT throughout, because a lambda that returns the agent cannot contain the ASSERT
  // macros.
  auto makeDevice = [&](const char* name) {
    auto* agent = new TestAgent(kRoleInterfaceAgent, 5);
    CLWAgentCreateParam param;
    EXPECT_TRUE(testing_support::PrepareParam(&param, &runtime, name, kWait));
    EXPECT_EQ(agent->Create(&param), 1);
    int error = 0;
    EXPECT_EQ(runtime.deviceAgentRegistry.AddAndStart(agent, kWait, &error), 1) << error;
    Activate(agent);
    return agent;
  };
  TestAgent* producer = makeDevice("IA_PRODUCER");
  TestAgent* consumer = makeDevice("IA_CONSUMER");
  auto* board = static_cast<StandInDataSet*>(DataSet(kDataSetNameImgCntBoard));
  ASSERT_NE(board, nullptr);
  // The messages to producers carry the id of the board's data set as their parameter, not the id
  // of the slot concerned.
  const intptr_t boardId = idle->idDataSets[CLWSA_IdleScheduler::kImgCntBoard];
  auto select = [&](int32_t operation, int32_t id, CLWAgent* agent,
                    std::initializer_list<int32_t> slots) {
    SLWContentSelection selection;
    selection.operation = operation;
    selection.idContent = id;
    selection.pAgent = agent;
    for (int32_t slot : slots) ASSERT_EQ(selection.vIds.PushBack(slot), 1);
    ASSERT_NO_FATAL_FAILURE(Write(board, frontend.get(), kChannelContentSelection, &selection));
    FreeContentSelection(&selection);
    // The worker moved it and woke the root scheduler; the barrier goes behind both.
    Barrier(Worker());
    Barrier(idle);
  };
  ASSERT_NO_FATAL_FAILURE(select(kContentSubscribe, 1, consumer, {5, 6}));
  ASSERT_NO_FATAL_FAILURE(select(kContentClaim, 5, producer, {}));
  SLWContentBoardSlot* slot = nullptr;
  // The board is read directly from the test thread. That works because the barrier in select has
  // let the root scheduler finish the selection and nothing else is queued.
  ASSERT_EQ(FindContentBoardSlotById(&idle->contentBoard, 5, &slot), 1);
  EXPECT_EQ(slot->pOwner, producer);

  // No slots are listed, and the whole of subscription 1 goes, both slot 5 and slot 6. With no
  // subscriber left the slots are removed, so the count below is 0.
  ASSERT_NO_FATAL_FAILURE(select(kContentUnsubscribe, 1, consumer, {}));
  intptr_t parameter = 0;
  EXPECT_EQ(FirstOf(producer, {AM_CONTENT_UNWANTED}, &parameter), AM_CONTENT_UNWANTED);
  EXPECT_EQ(parameter, boardId);
  EXPECT_EQ(idle->contentBoard.slots.count, 0);

  // The consumer subscribes again and ends: its slot goes and the producer hears 82 again.
  ASSERT_NO_FATAL_FAILURE(select(kContentSubscribe, 1, consumer, {5}));
  ASSERT_NO_FATAL_FAILURE(select(kContentClaim, 5, producer, {}));
  // The producer already has the message from the first round, so the second can only be
  // recognised by the count rising by one.
  const size_t unwanted = CountOf(producer, AM_CONTENT_UNWANTED);
  board->dropped.clear();
  ASSERT_EQ(CLWAgent::PostMessage(idle, kReportInterfaceEnded, reinterpret_cast<intptr_t>(consumer),
                                  nullptr, kWait),
            1);
  Barrier(idle);
  ASSERT_TRUE(producer->WaitForSeen(1, kWait));
  // Two barriers at most, and none if the message is already there. The loop ends as soon as the
  // count has changed.
  for (int i = 0; i < 2 && CountOf(producer, AM_CONTENT_UNWANTED) == unwanted; ++i) {
    Barrier(producer);
  }
  EXPECT_EQ(CountOf(producer, AM_CONTENT_UNWANTED), unwanted + 1);
  EXPECT_EQ(idle->contentBoard.slots.count, 0);
  EXPECT_EQ(idle->contentBoard.vSubscribers.count, 0);
  ASSERT_EQ(board->dropped.size(), 1u);
  // By now the consumer has been ended, so its pointer serves for comparing addresses and is not
  // followed.
  EXPECT_EQ(board->dropped[0], static_cast<const CLWAgent*>(consumer));

  // A producer that ends loses its slot; nobody is told, the subscriber keeps its subscription.
  ASSERT_NO_FATAL_FAILURE(select(kContentSubscribe, 2, frontend.get(), {7}));
  ASSERT_NO_FATAL_FAILURE(select(kContentClaim, 7, producer, {}));
  ASSERT_EQ(CLWAgent::PostMessage(idle, kReportInterfaceEnded, reinterpret_cast<intptr_t>(producer),
                                  nullptr, kWait),
            1);
  Barrier(idle);
  ASSERT_EQ(FindContentBoardSlotById(&idle->contentBoard, 7, &slot), 1);
  // A slot is kept as long as it has a subscriber, even without an owner. Here the frontend's
  // subscription 2 still wants slot 7, so another producer could claim it later.
  EXPECT_EQ(slot->pOwner, nullptr);
  EXPECT_EQ(slot->vSubscribers.count, 1);

  // An unknown kind changes nothing.
  ASSERT_NO_FATAL_FAILURE(select(9, 2, frontend.get(), {7}));
  EXPECT_EQ(idle->contentBoard.slots.count, 1);
}

// A subscription to a slot nobody produces asks the holder of the display resource of that id
// (81), and so does a resynchronisation of the producers; a resource without holder asks nobody.
TEST_F(IdleSchedulerTest, UnproducedContentIsAskedOfTheHolderOfItsResource) {
  UseRootScheduler(&CLWSA_IdleScheduler::Make);
  ASSERT_NO_FATAL_FAILURE(Start());
  auto* producer = new TestAgent(kRoleInterfaceAgent, 5);
  CLWAgentCreateParam param;
  ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "IA_HOLDER", kWait));
  ASSERT_EQ(producer->Create(&param), 1);
  int error = 0;
  ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(producer, kWait, &error), 1) << error;
  Activate(producer);

  auto* resources = dynamic_cast<CLWDS_LimitedResources*>(DataSet(kDataSetNameLimitedResources));
  ASSERT_NE(resources, nullptr);
  SLWDisplayResourceList list;
  for (const char16_t* path : {u"held", u"free"}) {
    auto* node = new SLWOutputWindowDef();
    // Both paths are four characters long, which is the number copied.
    std::u16string(path).copy(node->uidStr, 4);
    node->bPresent = 1;
    list.PushBack(node);
  }
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  // The root scheduler has to be the writer, as it owns the limited resources; a write by the
  // frontend is refused, as the burst of the wake-up test shows.
  EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &list), 1);
  ASSERT_EQ(resources->displays.count, 2);
  // The display output holds the first display, as its claim would leave it.
  SLWOutputWindowDef* held = resources->displays.head;
  // Set while the write lock is still held, as are the ids read below, so no agent sees a display
  // that is half claimed.
  held->trailFlag.bInUse = 1;
  held->trailFlag.entityId = producer->entityId;
  const int32_t heldId = held->resID;
  const int32_t freeId = held->next->resID;
  // Unlocked without notification. Otherwise the worker could start a resynchronisation of its own
  // and the counts of messages below would no longer be certain.
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);

  auto* board = static_cast<StandInDataSet*>(DataSet(kDataSetNameImgCntBoard));
  SLWContentSelection selection;
  selection.operation = kContentSubscribe;
  selection.idContent = 1;
  selection.pAgent = frontend.get();
  // The free resource comes first on purpose: it has nobody to ask, and the search must still go
  // on to the held one. The producer is therefore asked once for two slots.
  ASSERT_EQ(selection.vIds.PushBack(freeId), 1);
  ASSERT_EQ(selection.vIds.PushBack(heldId), 1);
  ASSERT_NO_FATAL_FAILURE(Write(board, frontend.get(), kChannelContentSelection, &selection));
  FreeContentSelection(&selection);
  Barrier(Worker());
  Barrier(idle);
  Barrier(producer);
  const intptr_t boardId = idle->idDataSets[CLWSA_IdleScheduler::kImgCntBoard];
  EXPECT_EQ(CountOf(producer, AM_CONTENT_WANTED), 1u);
  intptr_t parameter = 0;
  EXPECT_EQ(FirstOf(producer, {AM_CONTENT_WANTED}, &parameter), AM_CONTENT_WANTED);
  EXPECT_EQ(parameter, boardId);

  // The device resources changed (change word 16): the holder is asked again.
  const int32_t word = 16;
  ASSERT_NO_FATAL_FAILURE(
      Write(DataSet(kDataSetNameManageIdleSubs), frontend.get(), kChannelChangeCode, &word, false));
  // The change word went in without notification, so the wake-up is posted by hand. The slot still
  // has no producer, so the holder is asked a second time and the count goes from 1 to 2.
  ASSERT_EQ(CLWAgent::PostMessage(idle, AM_MAILBOX, 0, nullptr, kWait), 1);
  Barrier(idle);
  Barrier(producer);
  EXPECT_EQ(CountOf(producer, AM_CONTENT_WANTED), 2u);
}
}  // namespace
}  // namespace LWRunTimeEnvironement
