/*
 * Drives CreateAgent and the class table against an in-memory placement instead of a running core.
 * Test classes are put into the process-wide table for one scope, CreateAgent builds their agents
 * on the test's thread, and FakePlacement starts, lists and finally deletes them. The tests then
 * read results from three places: the returned agent and error, the placement's lists and
 * replacement counters, and the global construction counters. Because the table and the installed
 * placement are shared by the whole process, whatever a test registers or removes has to be put
 * back before the next one runs.
 */
#include "core/agents/agent_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_test_support.h"
#include "core/agents/peer_list.h"
#include "core/agents/process_agent_params.h"
#include "core/api/core_runtime.h"

namespace LWRunTimeEnvironement {
namespace {

using testing_support::TestAgent;

constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken

// One pair of counters serves every CountedAgent instantiation, so a test reads totals over all
// its classes. Plain TestAgent objects, such as the fixture's scheduler, are not counted, which is
// why a test can expect exactly 0 or 1.
std::atomic<int> gConstructed{0};
std::atomic<int> gDestroyed{0};

// A test agent class of a given role and type that counts its instances.
template <int32_t Role, int32_t Type>
class CountedAgent : public TestAgent {
 public:
  CountedAgent() : TestAgent(Role, Type) { ++gConstructed; }
  ~CountedAgent() override { ++gDestroyed; }
  // Has the AgentConstructor signature, so its address goes straight into a class entry. Ownership
  // of the new object passes to the caller.
  static CLWAgent* Make() { return new CountedAgent; }
};

// A process agent that accepts only the device-selection parameter, as every concrete agent
// accepts only its own class.
class PickyAgent : public CountedAgent<kRoleProcessAgent, 30> {
 public:
  // The refusal comes before the base Create, so a parameter of the wrong class never reaches the
  // common creation steps.
  int Create(CLWParam* param) override {
    if (AcceptParam<CLWPAP_CalibDevSel>(param) == nullptr) return -1;
    return CountedAgent::Create(param);
  }
  // Hides the inherited Make, which would build a plain CountedAgent without the parameter test.
  static CLWAgent* Make() { return new PickyAgent; }
};

// An interface agent whose activation fails.
class RefusingDevice : public CountedAgent<kRoleInterfaceAgent, 8> {
 public:
  // The 99 is the agent's own error. The test using this class expects CreateAgent to report 52
  // instead, so the two numbers must stay different.
  int OnActivate(int* error) override {
    *error = 99;
    return -1;
  }
  static CLWAgent* Make() { return new RefusingDevice; }
};

// Stopping comes first because a placed agent has its own thread, which must not go on working
// with a deleted object.
void StopAndDelete(CLWAgent* agent) {
  int error = 0;
  CLWAgent::Stop(agent, kGenerous, &error);
  delete agent;
}

// Stand-in for the process lists and the two registries: starts what it is given and stops and
// deletes it at the end.
class FakePlacement : public lw::AgentPlacementAccess, public lw::PeerRegistryAccess {
 public:
  // The owner is kept beside the agent because a replacement matches on scheduler and name
  // together; the same name under another scheduler is a different agent.
  struct Placed {
    CLWAgent* owner;  // the scheduler of a process agent
    CLWAgent* agent;
  };
  std::vector<Placed> processes;
  std::vector<CLWAgent*> schedulers;
  std::vector<CLWAgent*> devices;
  // Both counters count agents really removed, not calls: a replacement request that finds no
  // agent of the name leaves them unchanged.
  int replacedProcesses = 0;
  int replacedDevices = 0;

  // One object serves both routes: process agents and schedulers arrive through the placement
  // access, interface agents through the peer registry access that their creator's peer list uses.
  FakePlacement() {
    lw::SetAgentPlacementAccess(this);
    lw::SetPeerRegistryAccess(this);
  }
  // The agents go while both accesses are still installed. Afterwards null is installed, not
  // whatever was there before this object.
  ~FakePlacement() override {
    StopAll();
    lw::SetAgentPlacementAccess(nullptr);
    lw::SetPeerRegistryAccess(nullptr);
  }
  // The lists hold the only owning pointers, and clearing them makes a second call harmless. That
  // matters because both TearDown and the destructor call it.
  void StopAll() {
    for (Placed& placed : processes) StopAndDelete(placed.agent);
    for (CLWAgent* agent : schedulers) StopAndDelete(agent);
    for (CLWAgent* agent : devices) StopAndDelete(agent);
    processes.clear();
    schedulers.clear();
    devices.clear();
  }

  int ReplaceProcessAgent(CLWAgent* scheduler, const char* name, uint32_t, int*) override {
    for (auto it = processes.begin(); it != processes.end(); ++it) {
      if (it->owner == scheduler && std::strcmp(it->agent->name, name) == 0) {
        StopAndDelete(it->agent);
        // Erasing invalidates the iterator, so the loop has to be left at once. At most one agent
        // is removed per call, and the answer is 1 whether or not one was found.
        processes.erase(it);
        ++replacedProcesses;
        break;
      }
    }
    return 1;
  }
  int AddAndStartProcessAgent(CLWAgent* scheduler, CLWAgent* agent, uint32_t, int* error) override {
    // The agent enters the list only after it has started. On failure it is therefore not in the
    // list, as the interface demands, and StopAll will not delete an agent that is still the
    // caller's.
    if (!StartWithThread(agent, error)) return -1;
    processes.push_back({scheduler, agent});
    return 1;
  }
  int AddScheduler(CLWAgent* scheduler, uint32_t, int* error) override {
    if (!StartWithThread(scheduler, error)) return -1;
    schedulers.push_back(scheduler);
    return 1;
  }
  int ReplaceDeviceAgent(const char* name, uint32_t, int*) override {
    for (auto it = devices.begin(); it != devices.end(); ++it) {
      if (std::strcmp((*it)->name, name) == 0) {
        StopAndDelete(*it);
        devices.erase(it);
        ++replacedDevices;
        break;
      }
    }
    return 1;
  }
  int AddAndStartDeviceAgent(CLWAgent* agent, uint32_t, int* error) override {
    if (!StartWithThread(agent, error)) return -1;
    devices.push_back(agent);
    return 1;
  }
  CLWAgent* FindDeviceAgentById(int32_t id, uint32_t) override {
    for (CLWAgent* agent : devices) {
      if (agent->entityId == id) return agent;
    }
    return nullptr;
  }
  // Answers null for every id, so in these tests only device agents can be found by id.
  CLWAgent* FindAgentById(int32_t, uint32_t) override { return nullptr; }

 private:
  static bool StartWithThread(CLWAgent* agent, int* error) {
    // The thread is started only when Start answered 1. Only Start can fill the error number; a
    // failure of StartThread leaves it as it was.
    return agent->Start(error) == 1 && agent->StartThread() == 1;
  }
};

// Registers a test class for the duration of a test.
struct ScopedClass {
  // An own copy of the name, needed for the removal in the destructor. The entry's class name must
  // not be null. A ScopedClass local to a test body ends before TearDown, so the class leaves the
  // table while its agents still run; the entry is needed only for creating them.
  std::string name;
  explicit ScopedClass(SLWAgentClass entry) : name(entry.className) {
    int error = -1;
    EXPECT_EQ(RegisterAgentClass(entry, &error), 1) << "error " << error;
  }
  ~ScopedClass() { UnregisterAgentClass(name.c_str()); }
};

// Fields not passed keep their defaults: no parameter type test, no argument check, no activation
// and no replacement by name. Tests that need one set it on the returned entry before handing it
// to ScopedClass, which registers the entry as it then stands.
SLWAgentClass TestClass(const char* className, int32_t type, const char* base, AgentNaming naming,
                        AgentConstructor construct) {
  SLWAgentClass entry;
  entry.className = className;
  entry.agentType = type;
  entry.baseName = base;
  entry.naming = naming;
  entry.construct = construct;
  return entry;
}

class AgentFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gConstructed = 0;
    gDestroyed = 0;
    // The default creator of the tests. It is started but gets no thread of its own, and it is
    // built by hand, so its parameter has to be prepared here before Create; for the other agents
    // the factory does that.
    scheduler = std::make_unique<TestAgent>(kRoleScheduler, 12);
    ASSERT_TRUE(testing_support::PrepareParam(&schedulerParam, &runtime, "SA_CREATOR"));
    ASSERT_EQ(scheduler->Create(&schedulerParam), 1);
    int error = 0;
    ASSERT_EQ(scheduler->Start(&error), 1);
  }
  // The placed agents must go before the scheduler, because their parent pointer refers to it.
  // Left to the member destructors the order would be the reverse: scheduler is declared after
  // placement and so would be destroyed first.
  void TearDown() override {
    placement.StopAll();
    scheduler.reset();
  }

  int Create(const SLWAgentSelector& which, const char* base, CLWAgentCreateParam* param,
             CLWAgent** agent, int* error, CLWAgent* creator = nullptr) {
    // Starts at -2, a value that is neither an id nor the "no agent" answer, so the check below
    // notices when CreateAgent leaves it unwritten. Each call thus also tests that id and agent
    // agree: the agent's entity id, or -1 with null.
    int32_t id = -2;
    const int result = CreateAgent(which, base, param, creator ? creator : scheduler.get(),
                                   kGenerous, agent, &id, error);
    EXPECT_EQ(id, *agent != nullptr ? (*agent)->entityId : -1);
    return result;
  }

  lw::SLWCoreRuntime runtime;
  FakePlacement placement;
  CLWAgentCreateParam schedulerParam;
  std::unique_ptr<TestAgent> scheduler;
};

TEST(AgentFactoryCatalogue, KnowsEveryClassAndFamily) {
  SLWAgentClass entry;
  ASSERT_TRUE(FindAgentClass("CLWPA_ManageIdleDS", &entry));
  EXPECT_EQ(entry.agentType, 47);
  EXPECT_STREQ(entry.baseName, "PA_MANAGEDS_IDLE");
  EXPECT_EQ(entry.naming, AgentNaming::kInstance);
  EXPECT_EQ(entry.construct, nullptr);  // the subsystem that builds it registers it
  ASSERT_TRUE(FindAgentClass("CLWPA_CalibDevSel", &entry));
  EXPECT_EQ(entry.baseName, nullptr);  // named by the caller
  EXPECT_EQ(entry.paramType, CLWPAP_CalibDevSel::kType);
  // No class of type 1 has a constructor here, so the first catalogued one is found. A test class
  // of type 1 with a constructor would win while registered, so it must be gone again by then.
  ASSERT_TRUE(FindAgentClassByType(1, &entry));
  EXPECT_STREQ(entry.className, "CLWIA_OSInfo");
  EXPECT_EQ(entry.activation, AgentActivation::kActivateThenStep);
  EXPECT_TRUE(entry.bReplaceSameName);
  ASSERT_TRUE(FindAgentClassByType(14, &entry));
  EXPECT_STREQ(entry.baseName, "SA_GUIService");
  EXPECT_EQ(entry.naming, AgentNaming::kKept);
  EXPECT_FALSE(FindAgentClassByType(21, &entry));
  EXPECT_FALSE(FindAgentClass("CLWPA_Nothing", &entry));

  struct Case {
    int32_t type;
    AgentFamily family;
  };
  // Probes both ends of each family, numbers just outside them, and the gaps at 3 and 21. For
  // example 27 is still a scheduler, 28 belongs to no family and 30 is the first process agent.
  for (const Case& c : {Case{0, AgentFamily::kNone}, Case{1, AgentFamily::kInterface},
                        Case{3, AgentFamily::kNone}, Case{8, AgentFamily::kInterface},
                        Case{9, AgentFamily::kNone}, Case{11, AgentFamily::kScheduler},
                        Case{21, AgentFamily::kNone}, Case{27, AgentFamily::kScheduler},
                        Case{28, AgentFamily::kNone}, Case{30, AgentFamily::kProcess},
                        Case{51, AgentFamily::kProcess}, Case{52, AgentFamily::kNone}}) {
    EXPECT_EQ(AgentFamilyOfType(c.type), c.family) << "type " << c.type;
  }
  EXPECT_EQ(RoleOfFamily(AgentFamily::kProcess), kRoleProcessAgent);
  EXPECT_EQ(RoleOfFamily(AgentFamily::kNone), kRoleNone);
}

TEST(AgentFactoryCatalogue, RegistrationRules) {
  int error = 0;
  EXPECT_EQ(
      RegisterAgentClass(TestClass("CLWPA_Bad", 21, "X", AgentNaming::kKept, nullptr), &error), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(RegisterAgentClass(TestClass(nullptr, 30, "X", AgentNaming::kKept, nullptr), &error),
            0);
  EXPECT_EQ(error, 13);
  // Type 30 is valid, so the refusal comes from the name alone: catalogued names count as taken
  // even without a constructor.
  EXPECT_EQ(RegisterAgentClass(
                TestClass("CLWPA_CalibDevSel", 30, nullptr, AgentNaming::kKept, nullptr), &error),
            0);
  EXPECT_EQ(error, 77);

  EXPECT_EQ(RegisterAgentConstructor("CLWPA_Unknown", &CountedAgent<2, 30>::Make, nullptr, &error),
            0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(RegisterAgentConstructor("CLWPA_CalibHelper", nullptr, nullptr, &error), 0);
  EXPECT_EQ(error, 13);
  ASSERT_EQ(
      RegisterAgentConstructor("CLWPA_CalibHelper", &CountedAgent<2, 41>::Make, nullptr, &error),
      1);
  EXPECT_EQ(
      RegisterAgentConstructor("CLWPA_CalibHelper", &CountedAgent<2, 41>::Make, nullptr, &error),
      0);
  EXPECT_EQ(error, 77);
  // Unregistering a catalogued class drops its constructor and keeps its entry.
  EXPECT_EQ(UnregisterAgentClass("CLWPA_CalibHelper"), 1);
  SLWAgentClass entry;
  ASSERT_TRUE(FindAgentClass("CLWPA_CalibHelper", &entry));
  EXPECT_EQ(entry.construct, nullptr);
  EXPECT_EQ(UnregisterAgentClass("CLWPA_Unknown"), 0);
}

TEST_F(AgentFactoryTest, RefusalsCreateNothing) {
  // By-type look-ups go by the entry's type, here 41, not by the type the constructor gives its
  // agent. Type 43 therefore still has no constructor, which one of the cases below relies on.
  ScopedClass named(TestClass("CLWPA_TestNamed", 41, nullptr, AgentNaming::kKept,
                              &CountedAgent<kRoleProcessAgent, 43>::Make));
  SLWAgentClass checked = TestClass("CLWPA_TestChecked", 42, "PA_CHECKED", AgentNaming::kKept,
                                    &CountedAgent<kRoleProcessAgent, 46>::Make);
  // The 5 has to come out of CreateAgent unchanged; 13 would appear only if the check left the
  // error at 0.
  checked.check = [](const char*, CLWAgentCreateParam*, int* error) {
    *error = 5;
    return 0;
  };
  ScopedClass refusing(checked);
  TestAgent device(kRoleInterfaceAgent, 8);  // not a scheduler: cannot own process agents

  struct Case {
    const char* label;
    SLWAgentSelector which;
    const char* base;
    bool withParam;
    CLWAgent* creator;
    int error;
  };
  // Each row is meant to have one reason for refusal. Type 21 lies in a gap between the families
  // and gives 13, while type 43 lies inside the process family and gives 8.
  const Case cases[] = {
      {"unknown class name", {"CLWPA_Nothing", -1}, "PA_X", true, nullptr, 13},
      {"type of no family", {nullptr, 21}, "PA_X", true, nullptr, 13},
      {"family type without class", {nullptr, 43}, "PA_X", true, nullptr, 8},
      {"catalogued class not built yet", {"CLWPA_ManageIdleDS", -1}, nullptr, true, nullptr, 8},
      {"catalogued type not built yet", {nullptr, 47}, nullptr, true, nullptr, 8},
      {"missing caller name", {"CLWPA_TestNamed", -1}, nullptr, true, nullptr, 13},
      {"empty caller name", {"CLWPA_TestNamed", -1}, "", true, nullptr, 13},
      {"missing parameter", {"CLWPA_TestNamed", -1}, "PA_X", false, nullptr, 13},
      {"creator not a scheduler", {"CLWPA_TestNamed", -1}, "PA_X", true, &device, 13},
      {"argument check refuses", {"CLWPA_TestChecked", -1}, nullptr, true, nullptr, 5},
  };
  for (const Case& c : cases) {
    CLWAgentCreateParam param;
    CLWAgent* agent = scheduler.get();  // must be cleared
    int error = -1;
    EXPECT_EQ(Create(c.which, c.base, c.withParam ? &param : nullptr, &agent, &error, c.creator), 0)
        << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(agent, nullptr) << c.label;
  }
  EXPECT_EQ(gConstructed.load(), 0);
  EXPECT_TRUE(placement.processes.empty());
}

TEST_F(AgentFactoryTest, ParameterOfAnotherTypeFailsWithError3) {
  // The factory's own test of the class's parameter type, before anything is built ...
  SLWAgentClass typed = TestClass("CLWPA_TestTyped", 33, nullptr, AgentNaming::kKept,
                                  &CountedAgent<kRoleProcessAgent, 33>::Make);
  // With the type stated in the entry the factory itself can refuse. A construction count of 0
  // tells this path from the next one, where the agent is built first.
  typed.paramType = CLWPAP_AutoThreshold::kType;
  ScopedClass typedClass(typed);
  CLWPAP_CalibDevSel wrong;
  CLWAgent* agent = nullptr;
  int error = 0;
  EXPECT_EQ(Create({"CLWPA_TestTyped", -1}, "PA_THRESHOLD_MC", &wrong, &agent, &error), -1);
  EXPECT_EQ(error, 3);
  EXPECT_EQ(wrong.error, 3);
  EXPECT_EQ(gConstructed.load(), 0);

  // ... and the agent's own refusal, passed on from its parameter; the agent is deleted.
  ScopedClass picky(
      TestClass("CLWPA_TestPicky", 30, nullptr, AgentNaming::kKept, &PickyAgent::Make));
  // The picky class leaves paramType at -1, so the factory lets this parameter through and the
  // agent's Create refuses it. One construction and one destruction show that the factory deletes
  // what it built.
  CLWPAP_AutoThreshold other;
  EXPECT_EQ(Create({"CLWPA_TestPicky", -1}, "PA_CALIBDEVSEL_MC", &other, &agent, &error), -1);
  EXPECT_EQ(error, 3);
  EXPECT_EQ(agent, nullptr);
  EXPECT_EQ(gConstructed.load(), 1);
  EXPECT_EQ(gDestroyed.load(), 1);

  CLWPAP_CalibDevSel right;
  EXPECT_EQ(Create({"CLWPA_TestPicky", -1}, "PA_CALIBDEVSEL_MC", &right, &agent, &error), 1);
  EXPECT_EQ(error, 0);
  ASSERT_NE(agent, nullptr);
  EXPECT_STREQ(agent->name, "PA_CALIBDEVSEL_MC");
}

TEST_F(AgentFactoryTest, CataloguedClassesRefuseBadFieldsBeforeCreating) {
  // Unlike ScopedClass, this gives a constructor to a class already in the catalogue. The null
  // check keeps the catalogue's own argument test, which is what the test is about.
  struct Registered {
    const char* name;
    explicit Registered(const char* className, AgentConstructor make) : name(className) {
      int error = 0;
      EXPECT_EQ(RegisterAgentConstructor(className, make, nullptr, &error), 1) << className;
    }
    ~Registered() { UnregisterAgentClass(name); }
  };
  Registered helper("CLWPA_CalibHelper", &CountedAgent<kRoleProcessAgent, 41>::Make);
  Registered selection("CLWPA_CalibDevSel", &CountedAgent<kRoleProcessAgent, 30>::Make);
  Registered measure("CLWPA_3DModelMeasure", &CountedAgent<kRoleProcessAgent, 49>::Make);

  CLWPAP_CalibHelper helperParam;
  helperParam.tHelperMode = 3;  // only 1 and 2 exist
  helperParam.idTargetSet = 7;
  CLWPAP_CalibDevSel selectionParam;
  selectionParam.idSessionSet = 4;  // the resource set is missing
  CLWPAP_3DModelMeasure measureParam;
  measureParam.idCameraSet = 1;
  measureParam.idSessionSet = 2;  // the auxiliary set is missing
  struct Case {
    const char* className;
    const char* base;
    CLWAgentCreateParam* param;
  };
  for (const Case& c : {Case{"CLWPA_CalibHelper", "PA_CALIBHELPER_SC", &helperParam},
                        Case{"CLWPA_CalibDevSel", "PA_CALIBDEVSEL_MC", &selectionParam},
                        Case{"CLWPA_3DModelMeasure", nullptr, &measureParam}}) {
    CLWAgent* agent = nullptr;
    int error = 0;
    EXPECT_EQ(Create({c.className, -1}, c.base, c.param, &agent, &error), 0) << c.className;
    EXPECT_EQ(error, 13) << c.className;
  }
  EXPECT_EQ(gConstructed.load(), 0);

  // A parameter of another class is not read by the test: the type test refuses it.
  CLWAgent* agent = nullptr;
  int error = 0;
  // The result is -1 with 3, not 0 with 13, although selectionParam also has a missing field: the
  // type is tested before any field is looked at.
  EXPECT_EQ(Create({"CLWPA_CalibHelper", -1}, "PA_CALIBHELPER_SC", &selectionParam, &agent, &error),
            -1);
  EXPECT_EQ(error, 3);

  // Correcting this single field of the same object is enough, so the earlier refusal was due to
  // the mode alone and left the parameter usable.
  helperParam.tHelperMode = 2;
  ASSERT_EQ(Create({"CLWPA_CalibHelper", -1}, "PA_CALIBHELPER_SC", &helperParam, &agent, &error), 1)
      << "error " << error;
  EXPECT_STREQ(agent->name, "PA_CALIBHELPER_SC");
  measureParam.idAuxSet = 3;
  // No caller name is needed because the catalogue fixes one for this class, and type 49 finds it
  // because it now has a constructor.
  ASSERT_EQ(Create({nullptr, 49}, nullptr, &measureParam, &agent, &error), 1) << "error " << error;
  EXPECT_STREQ(agent->name, "PA_GEOMETRICS_3DC");
}

TEST_F(AgentFactoryTest, ProcessAgentsByNameAndTypeGoToTheSchedulersList) {
  ScopedClass instance(TestClass("CLWPA_TestInstance", 39, "PA_TESTINST_MC", AgentNaming::kInstance,
                                 &CountedAgent<kRoleProcessAgent, 39>::Make));
  ScopedClass kept(TestClass("CLWPA_TestKept", 49, "PA_TESTKEPT_3DC", AgentNaming::kKept,
                             &CountedAgent<kRoleProcessAgent, 49>::Make));
  CLWAgentCreateParam first;
  CLWAgentCreateParam second;
  CLWAgent* a = nullptr;
  CLWAgent* b = nullptr;
  int error = -1;
  ASSERT_EQ(Create({"CLWPA_TestInstance", -1}, nullptr, &first, &a, &error), 1);
  ASSERT_EQ(Create({nullptr, 39}, nullptr, &second, &b, &error), 1);
  // Instances differ by their ids, and neither replaces the other.
  EXPECT_EQ(std::string(a->name), "PA_TESTINST_MC_" + std::to_string(a->entityId));
  // With an entity id of 7, for example, the name would be PA_TESTINST_MC_7.
  EXPECT_EQ(std::string(b->name), "PA_TESTINST_MC_" + std::to_string(b->entityId));
  EXPECT_NE(a->entityId, b->entityId);
  EXPECT_EQ(placement.replacedProcesses, 0);
  ASSERT_EQ(placement.processes.size(), 2u);
  for (CLWAgent* agent : {a, b}) {
    EXPECT_EQ(agent->parent, scheduler.get());
    EXPECT_EQ(agent->lifeState, kLifeStarted);
    EXPECT_TRUE(agent->IsThreadRunning());
  }

  // A kept name replaces the older agent of that name before the new one starts.
  CLWAgentCreateParam third;
  CLWAgentCreateParam fourth;
  CLWAgent* c = nullptr;
  CLWAgent* d = nullptr;
  ASSERT_EQ(Create({"CLWPA_TestKept", -1}, "ignored", &third, &c, &error), 1);
  // Has to be read before the next creation, which deletes this agent; c must not be used after
  // that.
  EXPECT_STREQ(c->name, "PA_TESTKEPT_3DC");
  ASSERT_EQ(Create({nullptr, 49}, nullptr, &fourth, &d, &error), 1);
  EXPECT_EQ(placement.replacedProcesses, 1);
  // The three are a, b and d; c was removed when d took over its name.
  ASSERT_EQ(placement.processes.size(), 3u);
  EXPECT_EQ(placement.processes.back().agent, d);
  EXPECT_EQ(gDestroyed.load(), 1);
}

TEST_F(AgentFactoryTest, InterfaceAgentsBecomePeersAndAreActivated) {
  SLWAgentClass display = TestClass("CLWIA_TestDisplay", 2, "IA_TEST_DISP", AgentNaming::kInstance,
                                    &CountedAgent<kRoleInterfaceAgent, 2>::Make);
  display.activation = AgentActivation::kActivateAndWait;
  ScopedClass displayClass(display);
  SLWAgentClass info = TestClass("CLWIA_TestInfo", 1, "IA_TEST_INFO", AgentNaming::kKept,
                                 &CountedAgent<kRoleInterfaceAgent, 1>::Make);
  info.activation = AgentActivation::kActivateThenStep;
  info.bReplaceSameName = true;
  ScopedClass infoClass(info);

  CLWAgentCreateParam displayParam;
  // The factory hands these flags to the creator's peer list, where they must reappear as the
  // peer's callerValue.
  displayParam.fControllerFlags = 5;
  CLWAgent* agent = nullptr;
  int error = -1;
  ASSERT_EQ(Create({"CLWIA_TestDisplay", -1}, nullptr, &displayParam, &agent, &error), 1);
  EXPECT_EQ(agent->activity, kActivityActive);  // answered before CreateAgent returned
  int32_t index = -1;
  ASSERT_TRUE(scheduler->peers.FindPeer(agent->entityId, &index));
  EXPECT_EQ(scheduler->peers.peers[index].callerValue, 5);
  ASSERT_EQ(placement.devices.size(), 1u);

  // The OS-information kind replaces a device agent of its name and is given its first step.
  for (int round = 0; round < 2; ++round) {
    CLWAgentCreateParam param;
    ASSERT_EQ(Create({nullptr, 1}, nullptr, &param, &agent, &error), 1) << "error " << error;
    EXPECT_STREQ(agent->name, "IA_TEST_INFO");
    auto* created = static_cast<TestAgent*>(agent);
    ASSERT_TRUE(created->WaitForSeen(1, kGenerous));
    // The activation sent before the step does not show up in Seen, so the step is the first
    // entry.
    EXPECT_EQ(created->Seen()[0].code, AM_STEP);
  }
  // The first round finds no agent to replace and the second removes the one from the first. Two
  // devices remain: the display agent and the newer information agent.
  EXPECT_EQ(placement.replacedDevices, 1);
  EXPECT_EQ(placement.devices.size(), 2u);
}

TEST_F(AgentFactoryTest, FailedActivationLeavesTheAgentRegistered) {
  SLWAgentClass refusing = TestClass("CLWIA_TestRefusing", 8, "IA_TEST_REFUSING",
                                     AgentNaming::kInstance, &RefusingDevice::Make);
  refusing.activation = AgentActivation::kActivateAndWait;
  ScopedClass refusingClass(refusing);
  CLWAgentCreateParam param;
  CLWAgent* agent = nullptr;
  int error = -1;
  EXPECT_EQ(Create({"CLWIA_TestRefusing", -1}, nullptr, &param, &agent, &error), -1);
  EXPECT_EQ(error, 52);
  // The caller gets no pointer although the agent lives on. It is reachable only through the
  // device list and the creator's peers, and the placement deletes it in TearDown.
  EXPECT_EQ(agent, nullptr);
  ASSERT_EQ(placement.devices.size(), 1u);
  int32_t index = -1;
  EXPECT_TRUE(scheduler->peers.FindPeer(placement.devices[0]->entityId, &index));
  EXPECT_EQ(gDestroyed.load(), 0);
}

TEST_F(AgentFactoryTest, SchedulersAreRegisteredActivatedAndTicked) {
  ScopedClass presenter(TestClass("CLWSA_TestPresenter", 12, "SA_TESTPRESENTER",
                                  AgentNaming::kInstance, &CountedAgent<kRoleScheduler, 12>::Make));
  CLWAgentCreateParam param;
  CLWAgent* agent = nullptr;
  int error = -1;
  ASSERT_EQ(Create({nullptr, 12}, nullptr, &param, &agent, &error), 1);
  ASSERT_EQ(placement.schedulers.size(), 1u);
  EXPECT_EQ(placement.schedulers[0], agent);
  auto* created = static_cast<TestAgent*>(agent);
  // The tick reaches the handler only once the activation before it was taken.
  ASSERT_TRUE(created->WaitForSeen(1, kGenerous)) << "the first tick did not arrive";
  EXPECT_EQ(created->Seen()[0].code, AM_TICK);
  EXPECT_EQ(created->activity, kActivityActive);
}

TEST_F(AgentFactoryTest, WithoutPlacementProcessAgentsAndSchedulersAreNotCreated) {
  ScopedClass kept(TestClass("CLWPA_TestLonely", 50, "PA_LONELY", AgentNaming::kKept,
                             &CountedAgent<kRoleProcessAgent, 50>::Make));
  // Removes only the placement access; the peer registry access stays installed.
  lw::SetAgentPlacementAccess(nullptr);
  CLWAgentCreateParam param;
  CLWAgent* agent = nullptr;
  int error = -1;
  EXPECT_EQ(Create({"CLWPA_TestLonely", -1}, nullptr, &param, &agent, &error), -1);
  EXPECT_EQ(error, 12);
  // Nothing was constructed, so the missing placement is noticed before the agent is built.
  EXPECT_EQ(gConstructed.load(), 0);
  // The checks above are EXPECT, not ASSERT, so this line is reached even when one of them fails.
  lw::SetAgentPlacementAccess(&placement);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
