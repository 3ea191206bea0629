// The named creators of process and interface agents, driven with stand-in agents registered
// under the catalogued class names, against a real scheduler, its process list, the runtime's
// registries and a small resource data set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/create_params.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/registry_access.h"
#include "core/agents/resource_access.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace LWRunTimeEnvironement {
namespace {

// The one timeout of these tests, given to the agents when they are created and to the registry
// calls and locks.
constexpr uint32_t kWait = 5000;

std::atomic<int> gLive{0};
// Called with the create parameter of every stand-in that is created.
std::function<void(CLWParam*)> gInspect;

// Role and type are template arguments, so that each pair gives a class with its own Make, which
// can be registered as a plain function pointer without captured state.
template <int32_t Role, int32_t Type>
class StandIn : public testing_support::TestAgent {
 public:
  StandIn() : TestAgent(Role, Type) { ++gLive; }
  ~StandIn() override { --gLive; }
  int Create(CLWParam* param) override {
    // The inspector runs inside the creation because many parameters are locals of a creator and
    // are gone once it returns. Tests copy out what they need at this point.
    if (gInspect) gInspect(param);
    return TestAgent::Create(param);
  }
  static CLWAgent* Make() { return new StandIn; }
};

template <int32_t Type>
using Step = StandIn<kRoleProcessAgent, Type>;
template <int32_t Type>
using Device = StandIn<kRoleInterfaceAgent, Type>;

struct StandInClass {
  const char* className;
  AgentConstructor construct;
};

const StandInClass kStandIns[] = {
    {"CLWPA_CalibDevSel", &Step<30>::Make},
    {"CLWPA_3DCalibDevSel", &Step<31>::Make},
    {"CLWPA_AutoBright", &Step<32>::Make},
    {"CLWPA_AutoThreshold", &Step<33>::Make},
    {"CLWPA_EstimateGeom", &Step<34>::Make},
    {"CLWPA_EstimateColor", &Step<35>::Make},
    {"CLWPA_CalibDevConc", &Step<36>::Make},
    {"CLWPA_ManualMPAdjust", &Step<37>::Make},
    {"CLWPA_NetManualMPAdjust", &Step<38>::Make},
    {"CLWPA_BubbleInspect", &Step<39>::Make},
    {"CLWPA_CalibRoundCaveAdjust", &Step<40>::Make},
    {"CLWPA_CalibRoundCaveMeasure", &Step<40>::Make},
    {"CLWPA_CalibHelper", &Step<41>::Make},
    {"CLWPA_RemoteCoreSel", &Step<42>::Make},
    {"CLWPA_LWCorrection", &Step<44>::Make},
    {"CLWPA_LWNetCorrection", &Step<45>::Make},
    {"CLWPA_ManageIdleDS", &Step<47>::Make},
    {"CLWPA_CalibCommerceTask", &Step<48>::Make},
    {"CLWPA_3DModelMeasure", &Step<49>::Make},
    {"CLWPA_3DModelComputation", &Step<50>::Make},
    {"CLWPA_IntrinsicPrjCalib", &Step<51>::Make},
    {"CLWIA_OSInfo", &Device<1>::Make},
    {"CLWIA_ImgDisplay", &Device<2>::Make},
    {"CLWIA_DxDisplay", &Device<4>::Make},
    {"CLWIA_DSHCamera", &Device<5>::Make},
    {"CLWIA_GUITransceiver", &Device<6>::Make},
    {"CLWIA_ImgDesktopGrab", &Device<7>::Make},
    {"CLWIA_FileLoader", &Device<8>::Make},
};

// A stand-in for "MANAGE_RESOURCE": answers the holder query of both resource channels from a
// table of holders and keeps the last query it saw.
class FakeResources : public CLWDataSet {
 public:
  // Three states per number: no entry means an unknown resource, a null entry a free one, and a
  // pointer the agent holding it.
  std::map<int32_t, CLWAgent*> displayHolders;  // resource number -> holder (null: free)
  std::map<int32_t, CLWAgent*> cameraHolders;
  LWDataSetChannel lastChannel = 0;
  SLWResourceAccess lastQuery;

  // Answers as the creators expect: 1 for a free resource, 0 with the holder filled in when it may
  // be shared, -1 for everything else. With an entry 4 -> null, asking for 4 gives 1 and asking
  // for 5 gives -1.
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    auto* access = static_cast<SLWResourceAccess*>(destination);
    if (access == nullptr) return -1;
    if (channel != kChannelDisplayResource && channel != kChannelCaptureResource) return -1;
    lastChannel = channel;
    // Copied before the answer is written into the same structure, so that tests see the question
    // as the creator asked it.
    lastQuery = *access;
    const auto& holders = channel == kChannelDisplayResource ? displayHolders : cameraHolders;
    const auto found = holders.find(access->iResource);
    if (access->tOperation != kResourceQueryHolder || found == holders.end()) return -1;
    if (found->second == nullptr) {
      access->idHolder = -1;
      access->agent = nullptr;
      return 1;
    }
    // A held resource is named only to a creator that wants the holder. Otherwise the answer is
    // -1, which the creator turns into error 49.
    if (access->bAnswer == 0) return -1;
    access->idHolder = found->second->entityId;
    access->agent = found->second;
    return 0;
  }
};

class CreatorsTest : public ::testing::Test {
 protected:
  // The constructors are registered before a scheduler exists that could ask for them. The
  // scheduler is then created and added to the agent registry, through which tests later look up
  // the names of its process agents.
  void SetUp() override {
    gLive = 0;
    gInspect = nullptr;
    for (const StandInClass& standIn : kStandIns) {
      int error = -1;
      ASSERT_EQ(RegisterAgentConstructor(standIn.className, standIn.construct, nullptr, &error), 1)
          << standIn.className << " error " << error;
    }
    scheduler = std::make_unique<loop_testing::TestScheduler>(23);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_MULTICALIB", kWait));
    ASSERT_EQ(scheduler->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.agentRegistry.Add(scheduler.get(), 0, kWait, &error), 1) << error;
  }
  void TearDown() override {
    // The inspector captures locals of the test body by reference, and these are gone by now, so
    // it is dropped before anything else runs.
    gInspect = nullptr;
    int error = -1;
    // Interface agents live in the device registry and process agents in the scheduler's list.
    // Both owners have to be emptied before the live count below can reach 0.
    EXPECT_EQ(runtime.deviceAgentRegistry.StopAll(kWait, &error), 1);
    EXPECT_EQ(runtime.agentRegistry.Remove(scheduler.get(), kWait, &error), 1) << error;
    scheduler.reset();
    EXPECT_EQ(gLive, 0) << "every agent created was deleted with its list or registry";
    // The result is not asserted, since a test may have unregistered some of these classes itself.
    for (const StandInClass& standIn : kStandIns) UnregisterAgentClass(standIn.className);
  }

  int32_t ProcessCount() { return scheduler->processAgents.agents.count; }
  // Compares addresses only and does not look into the agent passed in. The cast is needed because
  // next is not declared as a CLWAgent pointer.
  bool Listed(const CLWAgent* agent) {
    for (CLWAgent* a = scheduler->processAgents.agents.head; a != nullptr;
         a = static_cast<CLWAgent*>(a->next)) {
      if (a == agent) return true;
    }
    return false;
  }
  // The form of an instance name is the base, an underscore and the entity id: base PA_X with id
  // 17 gives PA_X_17. Classes with a kept name use the base alone.
  static std::string InstanceName(const char* base, const CLWAgent* agent) {
    return std::string(base) + "_" + std::to_string(agent->entityId);
  }

  // A second scheduler asking for the camera that cameraId serves gets that agent as a peer,
  // and nothing is created.
  void ExpectSecondSchedulerSharesCamera(CLWIAP_DSHCamera* camera, CLWEntity* resources,
                                         int32_t cameraId) {
    // The resource data set must already name the camera's agent as holder when this is called;
    // the helper itself records nothing there.
    int error = -1;
    auto other = std::make_unique<loop_testing::TestScheduler>(22);
    CLWAgentCreateParam otherParam;
    ASSERT_TRUE(testing_support::PrepareParam(&otherParam, &runtime, "SA_SINGLECALIB", kWait));
    ASSERT_EQ(other->Create(&otherParam), 1);
    ASSERT_EQ(runtime.agentRegistry.Add(other.get(), 0, kWait, &error), 1) << error;
    const int live = gLive;
    int32_t reusedId = -2;
    // The result 0, not 1, is what marks a shared agent.
    EXPECT_EQ(other->CreateDSHCameraAgent(camera, resources, &reusedId, &error), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(reusedId, cameraId);
    EXPECT_EQ(gLive, live) << "nothing created";
    int32_t index = -1;
    EXPECT_TRUE(other->peers.FindPeer(cameraId, &index)) << "the holder became a peer";
    // The second scheduler is a local, so it has to leave the registry before the helper returns
    // and deletes it.
    EXPECT_EQ(runtime.agentRegistry.Remove(other.get(), kWait, &error), 1);
  }

  // Declared first because the two access objects below take its address. Members are destroyed in
  // reverse order, so the scheduler goes first and the runtime last.
  lw::SLWCoreRuntime runtime;
  lw::RuntimeRegistryAccess access{&runtime};
  lw::RuntimeAgentPlacement placement{&runtime};
  std::unique_ptr<loop_testing::TestScheduler> scheduler;
};

TEST_F(CreatorsTest, KeptNamesReplaceTheOlderAgentAndInstanceNamesAddOne) {
  // The three ids set here are what the class's check asks for; with the third left out, the
  // refusal test below gets 0 and error 13.
  CLWPAP_3DModelMeasure measure;
  measure.idCameraSet = 1;
  measure.idSessionSet = 2;
  measure.idAuxSet = 3;
  CLWAgent* first = nullptr;
  int error = -1;
  ASSERT_EQ(scheduler->CreateModelMeasureAgent(&measure, &first, &error), 1) << error;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "PA_GEOMETRICS_3DC");
  EXPECT_EQ(first->parent, scheduler.get());
  EXPECT_EQ(first->lifeState, kLifeStarted);
  EXPECT_TRUE(first->IsThreadRunning());
  // The id is kept as a number, since first points to a deleted agent once the second creation has
  // replaced it.
  const int32_t firstId = first->entityId;

  CLWAgent* second = nullptr;
  ASSERT_EQ(scheduler->CreateModelMeasureAgent(&measure, &second, &error), 1) << error;
  EXPECT_NE(second->entityId, firstId);
  EXPECT_EQ(ProcessCount(), 1) << "the first PA_GEOMETRICS_3DC was stopped and deleted";
  EXPECT_TRUE(Listed(second));
  EXPECT_EQ(gLive, 1);

  // This class gets the entity id added to its base name. The name of the running instance
  // therefore never equals the bare base that the replacement step looks for, and both agents
  // stay.
  CLWPAP_BubbleInspect inspect;
  CLWAgent* a = nullptr;
  CLWAgent* b = nullptr;
  ASSERT_EQ(scheduler->CreateBubbleInspectAgent(&inspect, &a, &error), 1) << error;
  ASSERT_EQ(scheduler->CreateBubbleInspectAgent(&inspect, &b, &error), 1) << error;
  EXPECT_EQ(std::string(a->name), InstanceName("PA_BUBBLEINSPECT_MC", a));
  EXPECT_EQ(std::string(b->name), InstanceName("PA_BUBBLEINSPECT_MC", b));
  EXPECT_STRNE(a->name, b->name);
  EXPECT_TRUE(Listed(a) && Listed(b)) << "neither instance is stopped";
  EXPECT_EQ(a->lifeState, kLifeStarted);

  // A caller-named instance class: the caller's base with the new id.
  CLWPAP_CalibDevConc conc;
  CLWAgent* c = nullptr;
  ASSERT_EQ(scheduler->CreateCalibDevConcAgent("PA_DEVCONC_SC", &conc, &c, &error), 1) << error;
  EXPECT_EQ(std::string(c->name), InstanceName("PA_DEVCONC_SC", c));
  // One measuring agent, since the second replaced the first, plus two bubble inspections and one
  // concordance agent.
  EXPECT_EQ(ProcessCount(), 4);

  // The registry names the process agents of its started schedulers too.
  char name[kEntityNameSize] = {};
  ASSERT_EQ(runtime.agentRegistry.GetAgentName(c->entityId, name, kWait, &error), 1) << error;
  EXPECT_STREQ(name, c->name);
  ASSERT_EQ(runtime.agentRegistry.GetAgentName(scheduler->entityId, name, kWait, &error), 1);
  EXPECT_STREQ(name, "SA_MULTICALIB");
  // The id of the replaced agent is no longer found under any scheduler: -2 with error 22, not an
  // empty name.
  EXPECT_EQ(runtime.agentRegistry.GetAgentName(firstId, name, kWait, &error), -2)
      << "the replaced agent is gone";
  EXPECT_EQ(error, 22);
}

TEST_F(CreatorsTest, RefusedArgumentsCreateNothing) {
  CLWSchedulerAgent* s = scheduler.get();
  CLWAgent* agent = nullptr;
  int error = 0;
  // Each row pairs a label for the failure message with a call, so that one loop can check the
  // same five conditions for all of them.
  struct Refusal {
    const char* what;
    std::function<int()> create;
  };
  const Refusal refusals[] = {
      {"model computation without name",
       [&] {
         CLWPAP_3DModelComputation p;
         // The third input set is left out on purpose and keeps its default, which the class
         // refuses. The name is valid, so the name test cannot be the cause.
         p.idInputSet1 = p.idInputSet2 = p.idInputSet3 = 1;
         return s->CreateModelComputationAgent(nullptr, &p, &agent, &error);
       }},
      {"model computation, field 3 negative",
       [&] {
         CLWPAP_3DModelComputation p;
         p.idInputSet1 = p.idInputSet2 = 1;
         return s->CreateModelComputationAgent("PA_MODELCOMPUTE_3DT", &p, &agent, &error);
       }},
      {"model measure, field 5 negative",
       [&] {
         CLWPAP_3DModelMeasure p;
         p.idCameraSet = p.idSessionSet = 1;
         return s->CreateModelMeasureAgent(&p, &agent, &error);
       }},
      {"colour without name",
       [&] { return s->CreateEstimateColorAgent("", 1, 2, 3, 4, &agent, &error); }},
      {"colour, c negative",
       [&] { return s->CreateEstimateColorAgent("PA_COLOR_SC", 1, 2, -1, 4, &agent, &error); }},
      {"geometry, b negative",
       [&] {
         return s->CreateEstimateGeomAgent("PA_GEOMETRICS_SC", 1, -1, 3, 4, 5, &agent, &error);
       }},
      {"net manual adjustment without name",
       [&] {
         CLWPAP_NetManualMPAdjust p;
         return s->CreateNetManualMPAdjustAgent(nullptr, &p, &agent, &error);
       }},
      {"concordance without name",
       [&] {
         CLWPAP_CalibDevConc p;
         return s->CreateCalibDevConcAgent(nullptr, &p, &agent, &error);
       }},
      {"helper with mode 3",
       [&] {
         CLWPAP_CalibHelper p;
         // The target set is valid here, so the mode alone causes the refusal. The next row turns
         // this round, with mode 2 and no target set.
         p.tHelperMode = 3;
         p.idTargetSet = 1;
         return s->CreateCalibHelperAgent("PA_CALIBHELPER_SC", &p, &agent, &error);
       }},
      {"helper, field 2 negative",
       [&] {
         CLWPAP_CalibHelper p;
         p.tHelperMode = 2;
         return s->CreateCalibHelperAgent("PA_CALIBHELPER_SC", &p, &agent, &error);
       }},
      {"remote core, a negative",
       [&] {
         return s->CreateRemoteCoreSelAgent("PA_REMOTECORESEL_NC", -1, 2, 3, 4, 5, &agent, &error);
       }},
      {"remote core, b negative",
       [&] {
         // As b goes into the first set and a into the second, this row and the one before it
         // cover both fields.
         return s->CreateRemoteCoreSelAgent("PA_REMOTECORESEL_NC", 1, -1, 3, 4, 5, &agent, &error);
       }},
      {"3D device selection, b negative",
       [&] {
         return s->Create3DCalibDevSelAgent("PA_CALIBDEVSEL_3DC", 0, -1, 3, 4, &agent, &error);
       }},
      {"3D device selection, c negative",
       [&] {
         return s->Create3DCalibDevSelAgent("PA_CALIBDEVSEL_3DC", 0, 2, -1, 4, &agent, &error);
       }},
      {"device selection, a negative",
       [&] { return s->CreateCalibDevSelAgent("PA_CALIBDEVSEL_SC", -1, 2, 3, &agent, &error); }},
      {"device selection, b negative",
       [&] { return s->CreateCalibDevSelAgent("PA_CALIBDEVSEL_SC", 1, -1, 3, &agent, &error); }},
      {"threshold, a negative",
       [&] { return s->CreateAutoThresholdAgent("PA_THRESHOLD_SC", -1, 2, 3, 4, &agent, &error); }},
      {"brightness, c negative",
       [&] { return s->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", 1, 2, -1, 4, &agent, &error); }},
      {"net correction without name",
       [&] {
         CLWPAP_LWNetCorrection p;
         return s->CreateNetCorrectionAgent(nullptr, &p, &agent, &error);
       }},
      {"correction without name",
       [&] {
         CLWPAP_LWCorrection p;
         return s->CreateCorrectionAgent("", &p, &agent, &error);
       }},
      {"manual adjustment without name",
       [&] {
         CLWPAP_ManualMPAdjust p;
         return s->CreateManualMPAdjustAgent(nullptr, &p, &agent, &error);
       }},
      {"intrinsic, field 6 negative",
       [&] {
         CLWPAP_IntrinsicPrjCalib p;
         // All ids but the last are set, so the refusal must come from idAuxSet2. The accepted
         // rows below set that one too and succeed.
         p.idCameraSet = p.idDisplaySet = p.idSessionSet = p.idAuxSet1 = 1;
         return s->CreateIntrinsicCalibAgent(&p, &agent, &error);
       }},
      {"export task without task block",
       [&] { return s->CreateCalibCommerceTaskAgent(1, 2, nullptr, &agent, &error); }},
  };
  for (const Refusal& refusal : refusals) {
    // A non-null start value is needed: with null, the check below would pass even if the creator
    // never cleared the output.
    agent = scheduler.get();  // must come back null
    error = -1;
    // The result 0 with error 13 is a refused argument. A missing constructor or a failed copy
    // would give -1.
    EXPECT_EQ(refusal.create(), 0) << refusal.what;
    EXPECT_EQ(error, 13) << refusal.what;
    EXPECT_EQ(agent, nullptr) << refusal.what;
    EXPECT_EQ(ProcessCount(), 0) << refusal.what;
    EXPECT_EQ(gLive, 0) << refusal.what;
  }

  // The values the creators do not test are passed on as they are.
  struct Accepted {
    // These rows leave GUI sets and the mode negative and must still succeed, which separates the
    // fields a class checks from those it passes on.
    const char* what;
    std::function<int()> create;
  };
  const Accepted accepted[] = {
      {"colour, GUI set d negative",
       [&] { return s->CreateEstimateColorAgent("PA_COLOR_SC", 1, 2, 3, -1, &agent, &error); }},
      {"3D device selection, mode a negative",
       [&] {
         return s->Create3DCalibDevSelAgent("PA_CALIBDEVSEL_3DC", -1, 2, 3, -1, &agent, &error);
       }},
      {"intrinsic, GUI field 3 negative",
       [&] {
         CLWPAP_IntrinsicPrjCalib p;
         p.idCameraSet = p.idDisplaySet = p.idSessionSet = p.idAuxSet1 = p.idAuxSet2 = 1;
         return s->CreateIntrinsicCalibAgent(&p, &agent, &error);
       }},
  };
  for (const Accepted& row : accepted) {
    EXPECT_EQ(row.create(), 1) << row.what << ": error " << error;
    EXPECT_NE(agent, nullptr) << row.what;
  }
  // The three agents have different base names, so none of them replaces another.
  EXPECT_EQ(ProcessCount(), 3);
}

TEST_F(CreatorsTest, BuiltParametersTakeTheValuesInTheirFieldOrder) {
  CLWSchedulerAgent* s = scheduler.get();
  CLWAgent* agent = nullptr;
  int error = 0;
  // Filled from inside the creation by the inspector and compared after it, when the parameter
  // itself is gone.
  std::vector<int32_t> seen;
  int32_t seenType = -1;
  auto measureFields = [&](CLWParam* p) {
    auto* m = static_cast<CLWMeasureStepParam*>(p);
    // Read in the order camera, display, GUI, session. Since the creators take the session before
    // the GUI set, arguments 1, 2, 3, 4 are seen as 1, 2, 4, 3.
    seen = {m->idCameraSet, m->idDisplaySet, m->idGuiSet, m->idSessionSet};
  };
  // The arguments of a row all differ, so two swapped fields show up as a wrong order in the
  // expected list.
  struct Row {
    const char* what;
    std::function<int()> create;
    std::function<void(CLWParam*)> fields;  // the added fields in declaration order
    int32_t paramType;
    std::vector<int32_t> expected;
  };
  const Row rows[] = {
      {"colour: 1 = a, 2 = b, 3 = d, 4 = c",
       [&] { return s->CreateEstimateColorAgent("PA_COLOR_MC", 1, 2, 3, 4, &agent, &error); },
       measureFields,
       CLWPAP_EstimateColor::kType,
       {1, 2, 4, 3}},
      {"geometry: 1 = a, 2 = b, 3 = d, 4 = c, 5 = e",
       [&] {
         return s->CreateEstimateGeomAgent("PA_GEOMETRICS_MC", 1, 2, 3, 4, 5, &agent, &error);
       },
       [&](CLWParam* p) {
         measureFields(p);
         // Added after the four shared fields, which gives 1, 2, 4, 3, 5 for the arguments 1 to 5.
         seen.push_back(static_cast<CLWPAP_EstimateGeom*>(p)->iGeomOption);
       },
       CLWPAP_EstimateGeom::kType,
       {1, 2, 4, 3, 5}},
      {"remote core: 1 = b, 2 = a, 3 = c, 4 = d, 5 = e",
       [&] {
         return s->CreateRemoteCoreSelAgent("PA_MULTICALIBSEL_NC", 1, 2, 3, 4, 5, &agent, &error);
       },
       [&](CLWParam* p) {
         auto* r = static_cast<CLWPAP_RemoteCoreSel*>(p);
         seen = {r->idFirstSet, r->idSecondSet, r->idGuiSet, r->tSelectKind, r->iSelectParam};
       },
       CLWPAP_RemoteCoreSel::kType,
       {2, 1, 3, 4, 5}},
      {"3D device selection: 1 = c, 2 = b, 3 = d, 4 = a",
       [&] { return s->Create3DCalibDevSelAgent("PA_MODELSEL_3DT", 1, 2, 3, 4, &agent, &error); },
       [&](CLWParam* p) {
         auto* d = static_cast<CLWPAP_3DCalibDevSel*>(p);
         seen = {d->idSessionSet, d->idResourceSet, d->idGuiSet, d->tSelectMode};
       },
       CLWPAP_3DCalibDevSel::kType,
       {3, 2, 4, 1}},
      {"device selection: 1 = b, 2 = a, 3 = c",
       [&] { return s->CreateCalibDevSelAgent("PA_CALIBDEVSEL_RCC", 1, 2, 3, &agent, &error); },
       [&](CLWParam* p) {
         auto* d = static_cast<CLWPAP_CalibDevSel*>(p);
         seen = {d->idSessionSet, d->idResourceSet, d->idGuiSet};
       },
       CLWPAP_CalibDevSel::kType,
       {2, 1, 3}},
      {"threshold: 1 = a, 2 = b, 3 = d, 4 = c",
       [&] { return s->CreateAutoThresholdAgent("PA_THRESHOLD_MC", 1, 2, 3, 4, &agent, &error); },
       measureFields,
       CLWPAP_AutoThreshold::kType,
       {1, 2, 4, 3}},
      {"brightness: 1 = a, 2 = b, 3 = d, 4 = c",
       [&] { return s->CreateAutoBrightAgent("PA_AUTOBRIGHT_3DC", 1, 2, 3, 4, &agent, &error); },
       measureFields,
       CLWPAP_AutoBright::kType,
       {1, 2, 4, 3}},
  };
  for (const Row& row : rows) {
    // Emptied for each row, so a creation that never reached the inspector cannot pass with the
    // values of the row before it.
    seen.clear();
    // The lambda holds the current row by reference and is replaced in the next round, while the
    // table itself outlives the loop.
    gInspect = [&](CLWParam* p) {
      seenType = p->paramType;
      row.fields(p);
    };
    ASSERT_EQ(row.create(), 1) << row.what << ": error " << error;
    EXPECT_EQ(seenType, row.paramType) << row.what;
    EXPECT_EQ(seen, row.expected) << row.what;
  }

  // The export task gets its two values and a deep copy of the caller's block.
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlTypeExportTask, nullptr, 0), 1);
  // A recognisable byte, which shows that the content arrived in the copy and not just a buffer of
  // the right size.
  block.initBuffer[0] = 0x5A;
  const uint8_t* copiedBuffer = nullptr;
  uint8_t copiedByte = 0;
  // The inspector reads the byte while the parameter still owns its buffer. After the creation
  // only the address is compared and never followed.
  gInspect = [&](CLWParam* p) {
    auto* t = static_cast<CLWPAP_CalibCommerceTask*>(p);
    seen = {t->idDeviceAgent, t->idOwnerAgent};
    copiedBuffer = t->taskData.initBuffer;
    copiedByte = copiedBuffer != nullptr ? copiedBuffer[0] : 0;
  };
  ASSERT_EQ(s->CreateCalibCommerceTaskAgent(7, 8, &block, &agent, &error), 1) << error;
  EXPECT_EQ(seen, (std::vector<int32_t>{7, 8}));
  EXPECT_NE(copiedBuffer, block.initBuffer) << "a copy, not the caller's buffer";
  EXPECT_EQ(copiedByte, 0x5A);
  EXPECT_EQ(std::string(agent->name), InstanceName("PA_CALIBCOMMERCE_TASK", agent));

  // A block whose buffer is missing cannot be copied: the creation fails.
  lw::SLWUMA_GUICtrlData broken;
  // Type and size are plausible but the buffer stays null, so it is the copying that fails and not
  // the test for a missing block.
  broken.type = kCtrlTypeExportTask;
  broken.initSize = block.initSize;
  // The agents of the rows above are still listed, so the count is compared with this value and
  // not with 0.
  const int32_t before = ProcessCount();
  // The copy fails in prepare, whose -1 comes back unchanged. A refusal by the class's check would
  // have given 0.
  EXPECT_EQ(s->CreateCalibCommerceTaskAgent(7, 8, &broken, &agent, &error), -1);
  EXPECT_EQ(agent, nullptr);
  EXPECT_EQ(ProcessCount(), before);
  lw::FreeGUICtrlData(&block);
}

// Unregistering removes the constructor while the catalogue still knows the class. A class that
// was not found at all would end with error 13 instead of 29.
TEST_F(CreatorsTest, AClassWithoutConstructorFailsWithError29AndLeavesNothing) {
  CLWPAP_3DModelMeasure measure;
  measure.idCameraSet = measure.idSessionSet = measure.idAuxSet = 1;
  CLWAgent* old = nullptr;
  int error = -1;
  // An agent is made while the constructor is still registered, so that the later failure can show
  // what happens to an older agent of the same name.
  ASSERT_EQ(scheduler->CreateModelMeasureAgent(&measure, &old, &error), 1) << error;
  ASSERT_EQ(UnregisterAgentClass("CLWPA_3DModelMeasure"), 1);
  ASSERT_EQ(UnregisterAgentClass("CLWPA_AutoBright"), 1);
  ASSERT_EQ(UnregisterAgentClass("CLWIA_FileLoader"), 1);
  ASSERT_EQ(UnregisterAgentClass("CLWIA_OSInfo"), 1);

  CLWAgent* agent = scheduler.get();
  EXPECT_EQ(scheduler->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", 1, 2, 3, 4, &agent, &error), -1);
  EXPECT_EQ(error, 29);
  EXPECT_EQ(agent, nullptr);
  // Same class and still no constructor, but a is negative now: the check comes before the
  // constructor test, so the result changes from -1 to 0.
  EXPECT_EQ(scheduler->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", -1, 2, 3, 4, &agent, &error), 0)
      << "arguments are refused before anything is allocated";
  EXPECT_EQ(error, 13);

  agent = scheduler.get();
  // The older agent is stopped and deleted before the missing constructor is noticed. From here on
  // old must not be used.
  EXPECT_EQ(scheduler->CreateModelMeasureAgent(&measure, &agent, &error), -1);
  EXPECT_EQ(error, 29);
  EXPECT_EQ(agent, nullptr);
  EXPECT_EQ(ProcessCount(), 0) << "the older agent of the name made room before the failure";
  EXPECT_EQ(gLive, 0);

  CLWIAP_FileLoader loader;
  // Any value but -1 would do; it shows that the creator resets the id before it fails.
  int32_t id = 5;
  // For interface agents the factory itself notices the missing constructor. Its 0 is turned into
  // -1 with error 29, the same pair the process agents give.
  EXPECT_EQ(scheduler->CreateFileLoaderAgent(&loader, &id, &error), -1);
  EXPECT_EQ(error, 29);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(scheduler->CreateOSInfoAgent(&id, &error), -1);
  EXPECT_EQ(error, 29);
  EXPECT_TRUE(runtime.deviceAgentRegistry.agents.IsEmpty());
  EXPECT_EQ(scheduler->peers.peers.count, 0);
}

TEST_F(CreatorsTest, InterfaceAgentsBecomePeersUnderTheirNames) {
  int error = -1;
  CLWIAP_FileLoader loader;
  int32_t loaderId = -2;
  ASSERT_EQ(scheduler->CreateFileLoaderAgent(&loader, &loaderId, &error), 1) << error;
  CLWAgent* found = runtime.deviceAgentRegistry.FindById(loaderId, kWait, &error);
  ASSERT_NE(found, nullptr);
  // The file loader gets an instance name, so several can exist next to each other. The OS
  // information agent below keeps its bare name, and a second one replaces the first.
  EXPECT_EQ(std::string(found->name), InstanceName("IA_FILE_LOADER", found));
  int32_t index = -1;
  EXPECT_TRUE(scheduler->peers.FindPeer(loaderId, &index));

  int32_t infoId = -2;
  ASSERT_EQ(scheduler->CreateOSInfoAgent(&infoId, &error), 1) << error;
  found = runtime.deviceAgentRegistry.FindById(infoId, kWait, &error);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "IA_OS_INFO");
  int32_t secondInfoId = -2;
  // No resource data set is asked here, so the result is 1 for a new agent and not 0 for a shared
  // one, although an agent of that name exists.
  ASSERT_EQ(scheduler->CreateOSInfoAgent(&secondInfoId, &error), 1) << error;
  EXPECT_NE(secondInfoId, infoId);
  EXPECT_EQ(runtime.deviceAgentRegistry.FindById(infoId, kWait, &error), nullptr)
      << "the older IA_OS_INFO was removed, stopped and deleted";

  // Preset to a non-null handle, so that the null found later must have been written by the
  // inspector from the untouched parameter.
  lwos::HWND seenWindow = reinterpret_cast<lwos::HWND>(1);
  int32_t seenInteraction = -1;
  gInspect = [&](CLWParam* p) {
    auto* relay = static_cast<CLWIAP_GUITransceiver*>(p);
    seenWindow = relay->hwndFrontend;
    seenInteraction = relay->tInteraction;
  };
  int32_t relayId = -2;
  ASSERT_EQ(scheduler->CreateGuiTransceiver("GUICTRLSTD_MC", &relayId, &error), 1) << error;
  found = runtime.deviceAgentRegistry.FindById(relayId, kWait, &error);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->name), InstanceName("GUICTRLSTD_MC", found));
  EXPECT_EQ(seenWindow, nullptr);
  EXPECT_EQ(seenInteraction, kNoInteraction);
  // The file loader, the second OS information agent and the transceiver; the first OS information
  // agent no longer counts.
  EXPECT_EQ(runtime.deviceAgentRegistry.agents.count, 3);
}

class ResourceReuseTest : public CreatorsTest {
 protected:
  void SetUp() override {
    CreatorsTest::SetUp();
    // Owned by another agent, as IDLE owns the real one.
    owner = std::make_unique<testing_support::TestAgent>(kRoleScheduler, kRootSchedulerType);
    // The data set needs an owner for its parameter, so the owner is created first. It is also
    // declared before the data set and is therefore destroyed after it.
    CLWAgentCreateParam ownerParam;
    ASSERT_TRUE(testing_support::PrepareParam(&ownerParam, &runtime, "OWNER", kWait));
    ASSERT_EQ(owner->Create(&ownerParam), 1);
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kLimitedResourcesName, &param, owner.get()), 1);
    ASSERT_EQ(resources.Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(resources.Start(&error), 1) << error;  // as IDLE starts it by registering it
    // Displays 0 and 1 and camera 4 are present and free. Any other number has no entry and is
    // answered as unknown.
    resources.displayHolders[0] = nullptr;
    resources.displayHolders[1] = nullptr;
    resources.cameraHolders[4] = nullptr;
  }

  std::unique_ptr<testing_support::TestAgent> owner;
  FakeResources resources;
};

TEST_F(ResourceReuseTest, AServedResourceIsSharedOrRefusedAsTheCreatorAsks) {
  int error = -1;
  CLWIAP_DSHCamera camera;
  lw::SLWCaptureDevice* device = camera.vDevices.AddNew();
  ASSERT_NE(device, nullptr);
  device->iDeviceId = 4;
  int32_t cameraId = -2;
  // No reuse flag was set on the camera, yet the data set is asked: the query follows from the
  // parameter's own WantsReuse.
  ASSERT_EQ(scheduler->CreateDSHCameraAgent(&camera, &resources, &cameraId, &error), 1) << error;
  EXPECT_EQ(resources.lastChannel, kChannelCaptureResource);
  EXPECT_EQ(resources.lastQuery.tOperation, kResourceQueryHolder);
  EXPECT_EQ(resources.lastQuery.iResource, 4);
  EXPECT_EQ(resources.lastQuery.bAnswer, 1) << "a camera holder may be shared";
  CLWAgent* holder = runtime.deviceAgentRegistry.FindById(cameraId, kWait, &error);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(std::string(holder->name), InstanceName("IA_DSH_CAM", holder));

  // A second scheduler asking for the same camera gets the agent that serves it.
  resources.cameraHolders[4] = holder;
  ExpectSecondSchedulerSharesCamera(&camera, &resources, cameraId);

  // A display in use is not shared by an image display, nor by an output that does not ask.
  CLWIAP_ImgDisplay view;
  // The image display asks for reuse only when its view says so, so the flag is needed for the
  // data set to be consulted at all.
  view.view.fFlags = kViewReuseDisplayAgent;
  view.view.iDisplay = 1;
  int32_t viewId = -2;
  ASSERT_EQ(scheduler->CreateImgDisplayAgent(&view, &resources, &viewId, &error), 1) << error;
  EXPECT_EQ(resources.lastChannel, kChannelDisplayResource);
  EXPECT_EQ(resources.lastQuery.bAnswer, 0);
  // The fake does not learn of new agents by itself, so the holder is entered by hand. This has to
  // precede the next call, which overwrites viewId with -1.
  resources.displayHolders[1] = runtime.deviceAgentRegistry.FindById(viewId, kWait, &error);
  // The query goes out with bAnswer 0, the fake answers -1 for the held display, and the creator
  // reports error 49.
  EXPECT_EQ(scheduler->CreateImgDisplayAgent(&view, &resources, &viewId, &error), -1);
  EXPECT_EQ(error, 49);
  EXPECT_EQ(viewId, -1);
  CLWIAP_DxDisplay output;
  output.view = view.view;
  int32_t outputId = -2;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, false, &outputId, &error), -1);
  EXPECT_EQ(error, 49);
  // Display and holder are the same as in the call before; only shareHolder differs, and the
  // result changes from -1 to 0.
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, true, &outputId, &error), 0);
  EXPECT_EQ(outputId, resources.displayHolders[1]->entityId);

  // Without the view's reuse flag nobody is asked.
  resources.lastChannel = 0;
  output.view.fFlags = 0;
  // Display 1 is still held, yet a new agent is made, because without the flag its state is never
  // looked up. The channel still reading 0 proves it.
  ASSERT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, false, &outputId, &error), 1);
  EXPECT_EQ(resources.lastChannel, 0u);
  // The two refused calls and the two shared ones added nothing to the count.
  EXPECT_EQ(gLive, 3) << "camera, image display and one output";
}

TEST_F(ResourceReuseTest, ReuseNeedsAResourceDataSetAndADevice) {
  int error = -1;
  int32_t id = -2;
  CLWIAP_ImgDesktopGrab grab;
  // The display number is valid from the start, so the next two failures come from the entity
  // passed as resources.
  grab.view.iDisplay = 0;
  EXPECT_EQ(scheduler->CreateDesktopGrabAgent(&grab, nullptr, &id, &error), -1);
  EXPECT_EQ(error, 5) << "no resources given";
  EXPECT_EQ(scheduler->CreateDesktopGrabAgent(&grab, scheduler.get(), &id, &error), -1);
  EXPECT_EQ(error, 13) << "an agent is neither data set nor link";
  grab.view.iDisplay = 9;
  EXPECT_EQ(scheduler->CreateDesktopGrabAgent(&grab, &resources, &id, &error), -1);
  EXPECT_EQ(error, 49) << "a resource that is not present";
  CLWIAP_DSHCamera camera;
  // This fails before the data set is asked: without a device there is no number to ask for.
  EXPECT_EQ(scheduler->CreateDSHCameraAgent(&camera, &resources, &id, &error), -1);
  EXPECT_EQ(error, 5) << "reuse asked without device";
  EXPECT_EQ(id, -1);
  EXPECT_EQ(gLive, 0);

  grab.view.iDisplay = 0;
  // After the refusals, the same parameter with display 0 goes through, so none of them left
  // anything behind that blocks a creation.
  ASSERT_EQ(scheduler->CreateDesktopGrabAgent(&grab, &resources, &id, &error), 1) << error;
  EXPECT_EQ(resources.lastQuery.bAnswer, 1) << "a desktop grabber may be shared";

  // The resource data set may also be read through the creator's link to it.
  SLWNotifyParam notify;
  ASSERT_EQ(scheduler->links.Connect(&error, &resources, &notify, kLinkPlain), 1) << error;
  // The new link is the last in the scheduler's list. It has to be started and activated before it
  // is used for reading.
  CLWInterOb* link = scheduler->links.links.tail;
  ASSERT_EQ(link->Start(&error), 1) << error;
  ASSERT_EQ(link->Activate(), 1);
  // The grabber just created is entered as holder of display 0, so that reading through the link
  // has an agent to return.
  resources.displayHolders[0] = runtime.deviceAgentRegistry.FindById(id, kWait, &error);
  int32_t sharedId = -2;
  EXPECT_EQ(scheduler->CreateDesktopGrabAgent(&grab, link, &sharedId, &error), 0) << error;
  EXPECT_EQ(sharedId, id);
  EXPECT_EQ(resources.lastQuery.iResource, 0);
}

// The same reuse against the real resource data set, where holders come from acquiring.
class LimitedResourcesReuseTest : public CreatorsTest {
 protected:
  void SetUp() override {
    CreatorsTest::SetUp();
    owner = std::make_unique<testing_support::TestAgent>(kRoleScheduler, kRootSchedulerType);
    CLWAgentCreateParam ownerParam;
    ASSERT_TRUE(testing_support::PrepareParam(&ownerParam, &runtime, "OWNER", kWait));
    ASSERT_EQ(owner->Create(&ownerParam), 1);
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(kLimitedResourcesName, &param, owner.get()), 1);
    ASSERT_EQ(resources.Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(resources.Start(&error), 1) << error;
    SLWDisplayResourceList displays;
    // The order of the writes fixes the resource numbers the test relies on: the displays take 0
    // and 1, and the camera written afterwards gets 2.
    for (const char16_t* path : {u"DISPLAY0", u"DISPLAY1"}) {
      auto* node = new SLWOutputWindowDef();
      // The length counts 16-bit units without the terminator, so it is doubled for bytes:
      // DISPLAY0 has 8 units and copies 16 bytes.
      std::memcpy(node->uidStr, path, std::char_traits<char16_t>::length(path) * 2);
      node->bPresent = 1;
      displays.PushBack(node);
    }
    ASSERT_EQ(resources.WriteChannel(kChannelDisplayResources, &displays, owner.get()), 1);
    SLWCaptureResourceList cameras;
    auto* camera = new SLWCaptureResource();
    // Six units of two bytes each, again without the terminator.
    std::memcpy(camera->plain.devicePath, u"CAMERA", 12);
    camera->plain.bPresent = 1;
    cameras.PushBack(camera);
    ASSERT_EQ(resources.WriteChannel(kChannelCaptureResources, &cameras, owner.get()), 1);
  }

  // What a new interface agent does first: takes its resource (under the exclusive hold).
  int Acquire(LWDataSetChannel channel, int32_t resource, CLWAgent* agent, void* data) {
    // A result of -2 means that the lock was not obtained; any other value is the channel's own
    // answer. The caller passes as data the record that fits the channel, a capture device or a
    // display view.
    SLWResourceAccess access;
    access.tOperation = kResourceAcquire;
    access.iResource = resource;
    access.agent = agent;
    access.data = data;
    if (resources.Lock(true, agent, kWait) != 1) return -2;
    const int result = resources.WriteChannel(channel, &access, agent);
    // Releases the hold on both outcomes of the write, so that the creators called next can lock
    // the data set shared.
    CLWDataSet::UnlockAndNotify(agent, &resources, nullptr, true);
    return result;
  }

  std::unique_ptr<testing_support::TestAgent> owner;
  CLWDS_LimitedResources resources;
};

TEST_F(LimitedResourcesReuseTest, CreatorsShareOrRefuseWhatAnAgentHolds) {
  int error = -1;
  CLWIAP_DSHCamera camera;
  lw::SLWCaptureDevice* device = camera.vDevices.AddNew();
  ASSERT_NE(device, nullptr);
  device->iDeviceId = 2;  // displays took numbers 0 and 1
  int32_t cameraId = -2;
  ASSERT_EQ(scheduler->CreateDSHCameraAgent(&camera, &resources, &cameraId, &error), 1) << error;
  CLWAgent* holder = runtime.deviceAgentRegistry.FindById(cameraId, kWait, &error);
  ASSERT_NE(holder, nullptr);
  lw::SLWCaptureDevice opened;
  ASSERT_EQ(Acquire(kChannelCaptureResource, 2, holder, &opened), 1);

  ExpectSecondSchedulerSharesCamera(&camera, &resources, cameraId);

  // A held display: refused to an image display, shared with an output that allows it.
  CLWIAP_ImgDisplay view;
  view.view.fFlags = kViewReuseDisplayAgent;
  view.view.iDisplay = 1;
  int32_t viewId = -2;
  ASSERT_EQ(scheduler->CreateImgDisplayAgent(&view, &resources, &viewId, &error), 1) << error;
  // The agent is looked up and kept before the refused creation below sets viewId to -1.
  CLWAgent* viewer = runtime.deviceAgentRegistry.FindById(viewId, kWait, &error);
  ASSERT_NE(viewer, nullptr);
  SLWDisplayViewRecord record;
  ASSERT_EQ(Acquire(kChannelDisplayResource, 1, viewer, &record), 1);
  EXPECT_EQ(scheduler->CreateImgDisplayAgent(&view, &resources, &viewId, &error), -1);
  EXPECT_EQ(error, 49);
  EXPECT_EQ(viewId, -1);
  CLWIAP_DxDisplay output;
  output.view = view.view;
  int32_t outputId = -2;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, true, &outputId, &error), 0);
  EXPECT_EQ(outputId, viewer->entityId);

  // Once the holder lets go, a new agent is made for the display.
  EXPECT_EQ(resources.WriteChannel(kChannelDropAgent, viewer, viewer), 1);
  // Same call as the shared one above, but display 1 is free again, so the result is 1 with a new
  // id. The new agent does not acquire the display, which lets viewer take it again further down.
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, true, &outputId, &error), 1)
      << error;
  EXPECT_NE(outputId, viewer->entityId);

  // A number nobody carries and a display that went away are refused alike.
  output.view.iDisplay = 9;
  // Sharing is allowed in this call, so the refusal comes from the unknown number and not from a
  // holder.
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, true, &outputId, &error), -1);
  EXPECT_EQ(error, 49);
  ASSERT_EQ(Acquire(kChannelDisplayResource, 1, viewer, &record), 1);
  SLWDisplayResourceList none;
  // An empty list takes the displays away while viewer still holds number 1. The creation after it
  // shows that a holder alone is not enough for sharing; the display must also be present.
  ASSERT_EQ(resources.WriteChannel(kChannelDisplayResources, &none, owner.get()), 1);
  output.view.iDisplay = 1;
  EXPECT_EQ(scheduler->CreateDxDisplayAgent(&output, &resources, true, &outputId, &error), -1);
  EXPECT_EQ(error, 49) << "held but no longer present";
}

TEST(SchedulerCreate, RefusesAParameterOfAnotherClass) {
  lw::SLWCoreRuntime runtime;
  loop_testing::TestScheduler presenter(12);
  // The scheduler accepts one parameter type, set here to that of the plain presenter. The net
  // presenter's parameter is another class and is refused with error 3, which is reported in the
  // parameter itself.
  presenter.ownParamType = CLWSAP_Presenter::kType;
  CLWSAP_NetPresenter other;
  ASSERT_TRUE(testing_support::PrepareParam(&other, &runtime, "SA_PRESENTER", kWait));
  EXPECT_EQ(presenter.Create(&other), -1);
  EXPECT_EQ(other.error, 3);
  EXPECT_EQ(presenter.lifeState, kLifeEmpty) << "nothing was created";
  CLWSAP_Presenter own;
  ASSERT_TRUE(testing_support::PrepareParam(&own, &runtime, "SA_PRESENTER", kWait));
  // The same scheduler object is used again, which shows that the refusal left it in a state from
  // which it can still be created.
  EXPECT_EQ(presenter.Create(&own), 1) << own.error;
  EXPECT_EQ(presenter.Release(), 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
