// The 3D-model treating on real threads: a recording IDLE whose set load (watched on "APP")
// puts the set's records into the real calibration store, the real display pose files beside
// the set, a stand-in display output and a stand-in computation that reports what the session
// handed it in the exchange data set. Without the network controller the session treats this
// core's own part of the set.
#include "core/sessions/model/model_treat_session.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/api/frontend_messages.h"
#include "core/export/task/remote_export_steps.h"
#include "core/formats/projector_pose_file.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_pose_files.h"
#include "core/imaging/records/model_treating_data_sets.h"
#include "core/runtime/records/pose_record.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/model/model_treat_test_support.h"
#include "core/sessions/network/network_controller_test_support.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/model/model_map_messages.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

// What each run of the stand-in computation found.
struct ComputeRun {
  int32_t mode = 0;
  int32_t renderSet = -1, sessionSet = -1, exchangeSet = -1, networkSet = -1;
  int32_t displays = 0;
  std::vector<std::string> cores, posePaths;
  std::vector<int32_t> displayIds;
  std::vector<float> factors;  // every display's four mask factors
  int32_t vertices = 0;
};
struct ComputeLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ComputeRun> runs;
  bool WaitForRuns(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return runs.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return runs.size();
  }
};
ComputeLog* gCompute = nullptr;
// When set, the stand-in computation sends a map for this core's first display through the
// network set and keeps running until it is stopped, as the real one does while its maps travel.
const char* gMapCore = nullptr;

class ComputeStandIn : public CLWStepAgent {
 public:
  ComputeStandIn() : CLWStepAgent(50) { ++gLiveSteps; }
  ~ComputeStandIn() override { --gLiveSteps; }
  static CLWAgent* Make() { return new ComputeStandIn; }
  int OnCreate(CLWParam* param) override {
    const auto* p = static_cast<const CLWPAP_3DModelComputation*>(param);
    run.mode = p->tComputeMode;
    run.renderSet = p->idInputSet1;
    run.sessionSet = p->idInputSet2;
    run.exchangeSet = p->idInputSet3;
    run.networkSet = p->idInputSet4;
    if (gMapCore != nullptr) {
      CLWDataSet* network = nullptr;
      int err = 0;
      if (BindDataSet(run.networkSet, false, &network, &err) != 1 || network == nullptr ||
          LinkDataSet(network, 0, kLinkPlain, &networkLink, &err) != 1) {
        return -1;
      }
    }
    BeginCycles();
    return 1;
  }

 protected:
  int OnCycle(int* error) override {
    CLWDataSet* found = nullptr;
    core->dataSetRegistry.FindById(run.exchangeSet, &found, kWait, nullptr);
    if (auto* exchange = dynamic_cast<CLWDS_3DModelTreatingExchange*>(found)) {
      SLWDataSetHold hold(exchange, false, this, kWait);
      run.displays = exchange->content.displays.count;
      for (const lw::SLWCalibSetDisplay* d : exchange->content.displays) {
        run.cores.push_back(d->name);
        run.posePaths.push_back(d->poseFilePath);
        run.displayIds.push_back(d->displayId);
        run.factors.insert(run.factors.end(), d->factors, d->factors + 4);
      }
      run.vertices = exchange->mesh.vertices.count;
    }
    {
      std::lock_guard<std::mutex> lock(gCompute->mutex);
      gCompute->runs.push_back(run);
    }
    gCompute->changed.notify_all();
    if (gMapCore == nullptr) return 0;
    if (!mapSent) {
      mapSent = true;
      lw::SLWImage map;
      lw::SLWImageDesc desc;
      std::vector<uint8_t> message;
      if (lw::SLWImageDesc::Set(&desc, "map", 4, 2, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0) != 1 ||
          lw::SLWImage::Create(&map, &desc, 1) != 1 ||
          !BuildModelMapMessage(kModelMapPositions, 0, -1, false, map, &message)) {
        return -1;
      }
      if (SendModelMapMessage(this, networkLink, gMapCore, message, error) != 1) return -1;
    }
    return 1;
  }

 private:
  ComputeRun run;
  CLWInterOb* networkLink = nullptr;
  bool mapSent = false;
};

class ModelTreatSessionTest : public ModelTreatFixture {
 protected:
  void SetUp() override {
    ModelTreatFixture::SetUp();
    if (HasFatalFailure()) return;
    gCompute = &compute;
    int error = 0;
    UnregisterAgentClass("CLWPA_3DModelComputation");
    ASSERT_EQ(RegisterAgentConstructor("CLWPA_3DModelComputation", &ComputeStandIn::Make, nullptr,
                                       &error),
              1);
  }
  void TearDown() override {
    ModelTreatFixture::TearDown();
    gCompute = nullptr;
  }

  ComputeLog compute;
};

TEST(ModelTreatSessionSetup, TheRootSchedulersSessionClassesIncludeThe3DModelTreating) {
  ASSERT_EQ(RegisterSessionClasses(), 1);
  SLWAgentClass registered{};
  ASSERT_TRUE(FindAgentClass("CLWSA_3DModelTreating", &registered));
  EXPECT_EQ(registered.construct, &CLWSA_3DModelTreating::Make);
}

TEST_F(ModelTreatSessionTest, ALocalSetIsAssembledWithItsPoseFilesAndComputedOnAFlatGrid) {
  const std::string first = WritePoseFile(0), second = WritePoseFile(1);
  Start(kRunFrontend, setPath.c_str());
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code, 15);
    EXPECT_EQ(requests[0].params[0], 175);
    EXPECT_EQ(requests[0].fFlags, 175u) << "the parts of the set the load reads";
    EXPECT_EQ(requests[0].target, session->entityId);
    EXPECT_EQ(std::string(requests[0].path), setPath);
  }
  const ComputeRun run = compute.runs[0];
  EXPECT_EQ(run.mode, 1);
  EXPECT_EQ(run.networkSet, -1) << "no network controller";
  EXPECT_EQ(run.sessionSet, session->OwnDataSetId());
  EXPECT_GE(run.renderSet, 0) << "the model view output";
  ASSERT_EQ(run.displays, 2);
  EXPECT_EQ(run.displayIds, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(run.cores, (std::vector<std::string>{coreName, coreName}));
  EXPECT_EQ(run.posePaths, (std::vector<std::string>{first, second}));
  EXPECT_EQ(run.vertices, 11 * 11) << "a 10 x 10 grid over the default model rectangle";
  EXPECT_EQ(run.factors, std::vector<float>(8, 1.0f)) << "no masks asked for: none kept";
  EXPECT_EQ(session->RemoteCoreCount(), 0);
  // After the computation the session waits in the model selection; a change computes again.
  ASSERT_TRUE(WaitForModelSelection()) << Where();
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_MODEL_CHANGED, 0, nullptr, kWait), 1);
  ASSERT_TRUE(compute.WaitForRuns(2)) << Where();
  EXPECT_EQ(compute.runs[1].displays, 2);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// Each computation is told to the running presenters first, through IDLE's relay (message 33
// to each); without presenters nothing is relayed.
TEST_F(ModelTreatSessionTest, TheRunningPresentersHearOfEachComputation) {
  WritePoseFile(0);
  WritePoseFile(1);
  Start(kRunFrontend, setPath.c_str());
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  ASSERT_TRUE(WaitForModelSelection()) << Where();
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    EXPECT_TRUE(relayed.empty()) << "no presenter runs";
  }
  auto made = MakeAgent(&runtime, "PRESENTER", kRoleProcessAgent, 12);
  CLWAgent* presenter = made.get();
  int error = 0;
  ASSERT_EQ(runtime.agentRegistry.Add(made.release(), 0, kWait, &error), 1) << error;
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_MODEL_CHANGED, 0, nullptr, kWait), 1);
  ASSERT_TRUE(compute.WaitForRuns(2)) << Where();
  {
    std::lock_guard<std::mutex> lock(requestsMutex);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].code, 34);
    EXPECT_EQ(relayed[0].message, 33);
    EXPECT_EQ(relayed[0].ids, std::vector<int32_t>{presenter->entityId});
  }
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  runtime.agentRegistry.Remove(presenter, kWait, &error);
  CLWAgent::Destroy(presenter);
}

// With flags bit 7 each display an installation's view assignment names gets a content space
// of its own, placed by the assignment's pose file and named "<display> @ <core>": target kind 0
// the display, 3 its display compound; kinds 1 and 2, and assignments without a size, make
// none. A space of an earlier treatment is replaced or removed.
TEST_F(ModelTreatSessionTest, AssignedDisplaysGetContentSpacesOfTheirOwn) {
  struct Assignment {
    const char16_t* target;
    int32_t kind;
    int32_t size;
  };
  struct Case {
    const char* what;
    std::vector<Assignment> assignments;
    std::vector<bool> spaces;  // per display
  };
  const Case cases[] = {
      {"the display", {{u"DISPLAY0", 0, 1024}, {u"DISPLAY1", 1, 1024}}, {true, false}},
      {"its compound", {{u"DISPLAY1", 3, 1024}}, {true, true}},
      {"no size", {{u"DISPLAY0", 0, 0}}, {false, false}},
  };
  WritePoseFile(0);
  WritePoseFile(1);
  lw::SLWPoseRecord view;
  lw::SLWPoseRecord::InitDefault(&view, 800, 600);
  view.vEyePoint[0] = 0.25;
  view.vEyePoint[2] = 2.0;
  view.vViewDir[0] = 0.25;  // the point looked at
  ASSERT_EQ(lw::SLWPoseRecord::ResolveLookAt(&view), 1);
  lw::SLWPoseFileWriteRequest write{};
  write.bWithIntrinsic = 1;
  const std::string viewPath = folder + "/view.cal";
  std::snprintf(write.path, sizeof write.path, "%s", viewPath.c_str());
  ASSERT_EQ(lw::WriteProjectorPoseFile(&view, &write, nullptr), 1);
  lw::SLWPoseRecord read;
  ASSERT_EQ(lw::ReadProjectorPoseFilePose(&read, viewPath.c_str(), 0, 0, nullptr), 1);
  ASSERT_EQ(read.width, 800);
  const std::string names[2] = {"DISPLAY0 @ " + coreName, "DISPLAY1 @ " + coreName};
  size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What an earlier treatment left.
    for (const std::string& name : names) {
      lw::SLWContentSpace stale;
      stale.header.kind = lw::kContentSpacePose;
      stale.header.width = 16;
      stale.header.height = 16;
      std::snprintf(stale.header.name, sizeof stale.header.name, "%s", name.c_str());
      ASSERT_EQ(runtime.frontend.SetContentSpace(stale, kWait), 1);
    }
    CLWSAP_3DModelTreating param;
    param.fRunFlags = kRunFrontend;
    const std::string path = setPath;
    const std::string core = coreName;
    const std::vector<Assignment> assignments = c.assignments;
    const auto* started = StartSessionAgent<CLWSA_3DModelTreating>(
        &param,
        [&](CLWSA_3DModelTreating* made) {
          session = made;  // known before its thread starts, as in Start
          std::snprintf(made->treatParam.firstPath, sizeof made->treatParam.firstPath, "%s",
                        path.c_str());
          made->treatParam.fFlags |= CLWSA_3DModelTreating::kFlagContentSpacePerDisplay;
          auto* own = static_cast<CLWDS_3DModelTreatingData*>(made->pOwnDs);
          for (const Assignment& a : assignments) {
            lw::SLWViewAssignment record;
            std::snprintf(record.viewName, sizeof record.viewName, "front");
            std::snprintf(record.posePath, sizeof record.posePath, "%s", viewPath.c_str());
            std::u16string(a.target).copy(record.targetName, 71);
            record.targetKind = a.kind;
            std::snprintf(record.unitName, sizeof record.unitName, "%s", core.c_str());
            record.viewSize = a.size;
            own->views.PushBack(record);
          }
        },
        "SA_3DMODELTREATING");
    ASSERT_NE(started, nullptr);
    ASSERT_TRUE(compute.WaitForRuns(++runs)) << Where();
    for (int d = 0; d < 2; ++d) {
      lw::SLWContentSpace space;
      int err = 0;
      const bool found = runtime.frontend.GetContentSpace(names[d].c_str(), &space, &err, kWait) == 1;
      EXPECT_EQ(found, c.spaces[d]) << names[d];
      if (!found || !c.spaces[d]) continue;
      EXPECT_EQ(space.header.kind, lw::kContentSpacePose);
      EXPECT_EQ(space.header.width, 800);
      EXPECT_EQ(space.header.height, 600);
      EXPECT_EQ(space.header.defaultModelLeft, -1000.0f);
      EXPECT_EQ(space.header.defaultModelTop, 1000.0f);
      EXPECT_EQ(space.header.modelPose.bValid, read.bValid);
      EXPECT_NEAR(space.header.modelPose.vViewSize[0], read.vViewSize[0], 1e-9);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(space.header.modelPose.vEyePoint[i], read.vEyePoint[i], 1e-9) << i;
        EXPECT_NEAR(space.header.modelPose.vViewDir[i], read.vViewDir[i], 1e-9) << i;
        EXPECT_NEAR(space.header.modelPose.vDevX[i], read.vDevX[i], 1e-9) << i;
      }
    }
    Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    RemoveSession();
    session = nullptr;
  }
  for (const std::string& name : names) {
    int err = 0;
    runtime.frontend.DeleteCustomContentSpace(name.c_str(), &err, kWait);
  }
}

// A content space of texture coordinates needs them in its model: a model file without them is
// refused (nothing computed, the session waits for the next change); one with them computes.
TEST_F(ModelTreatSessionTest, AModelWithoutTextureCoordinatesIsRefusedForATextureSpace) {
  WritePoseFile(0);
  WritePoseFile(1);
  const std::string bare = folder + "/bare.obj";
  std::ofstream(bare) << "v 0 0 0\nv 4 0 0\nv 0 2 0\nf 1 2 3\n";
  const std::string textured = folder + "/textured.obj";
  std::ofstream(textured) << "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\n"
                          << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                          << "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
  const auto setSpace = [&](const std::string& model) {
    lw::SLWContentSpace space;
    space.header.kind = lw::kContentSpaceTexture;
    space.header.width = 64;
    space.header.height = 64;
    std::snprintf(space.header.name, sizeof space.header.name, "TEXTURED");
    std::snprintf(space.model.name, sizeof space.model.name, "%s", model.c_str());
    ASSERT_EQ(runtime.frontend.SetContentSpace(space, kWait), 1);
  };
  setSpace(bare);
  CLWSAP_3DModelTreating param;
  param.fRunFlags = kRunFrontend;
  const std::string path = setPath;
  const auto* started = StartSessionAgent<CLWSA_3DModelTreating>(
      &param,
      [this, path](CLWSA_3DModelTreating* made) {
        session = made;  // known before its thread starts, as in Start
        std::snprintf(made->treatParam.firstPath, sizeof made->treatParam.firstPath, "%s",
                      path.c_str());
        std::snprintf(made->treatParam.secondPath, sizeof made->treatParam.secondPath,
                      "TEXTURED");
      },
      "SA_3DMODELTREATING");
  ASSERT_NE(started, nullptr);
  ASSERT_TRUE(WaitForModelSelection()) << Where();
  // Answered once everything the session was doing is done.
  lw::SLWCompletion completion;
  ASSERT_EQ(completion.Create(nullptr), 1);
  completion.timeout = kWait;
  constexpr int32_t kCalibSetsChangedWait = 36;
  ASSERT_EQ(CLWAgent::PostMessage(session, kCalibSetsChangedWait,
                                  reinterpret_cast<intptr_t>(&completion), nullptr, kWait),
            1);
  ASSERT_EQ(completion.Wait(), 1);
  EXPECT_EQ(compute.Count(), 0u) << "the bare model computed";
  setSpace(textured);
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_MODEL_CHANGED, 0, nullptr, kWait), 1);
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  EXPECT_EQ(compute.runs[0].vertices, 4);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  int err = 0;
  runtime.frontend.DeleteCustomContentSpace("TEXTURED", &err, kWait);
}

// Without the user the session cannot choose another set: what stops the treatment before the
// computation shows the device-selection message (code 3) and computes nothing.
TEST_F(ModelTreatSessionTest, ASetThatCannotBeTreatedShowsTheDeviceSelectionsMessage) {
  struct Case {
    const char* what;
    bool secondPoseFile;
    lwos::SYSTEMTIME secondCreated;
    int32_t loadResult;
    std::vector<int32_t> displays;
  };
  const Case cases[] = {
      {"a display without its pose file", false, kCreated, 1, {0, 1}},
      {"a pose file of another calibration", true, kOlder, 1, {0, 1}},
      {"the load refused", true, kCreated, 0, {0, 1}},
      {"a set without a display compound", true, kCreated, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    std::filesystem::remove_all(folder + "/wall");
    std::filesystem::create_directories(folder + "/wall");
    WritePoseFile(0);
    if (c.secondPoseFile) WritePoseFile(1, c.secondCreated);
    loadResult = c.loadResult;
    setDisplays = c.displays;
    Start(kRunFrontend, setPath.c_str());
    ExpectMessage(3);
    EXPECT_EQ(compute.Count(), 0u);
    Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    RemoveSession();
    session = nullptr;
  }
}

TEST_F(ModelTreatSessionTest, TheLoadMarksTheSetsStoredBeforeAndTheNewestCompoundIsTreated) {
  // A network set stored earlier is withdrawn by the load; of two display compounds the newer.
  {
    SLWDataSetHold hold(compounds, true, loader, kWait);
    auto* earlier = new lw::SLWCalibData();
    earlier->MethDesc.fExtCalib = lw::kExtCalibSuperCompound | lw::kExtCalibCompleteCompound;
    earlier->superCompoundID = 2;
    earlier->tmCreated = kOlder;
    compounds->calibs.PushBack(earlier);
    hold.Unlock(true);
  }
  StoreSet(kOlder, {0}, kCompoundId + 1);
  WritePoseFile(0);
  WritePoseFile(1);
  Start(kRunFrontend, setPath.c_str());
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  EXPECT_EQ(compute.runs[0].displays, 2) << "the compound the load stored";
  bool withdrawn = false;
  for (const lw::SLWCalibCompound& c : Stored()) {
    if ((c.MethDesc.fExtCalib & lw::kExtCalibSuperCompound) != 0) {
      withdrawn = (c.MethDesc.fExtCalib & lw::kExtCalibNotListed) != 0;
    }
  }
  EXPECT_TRUE(withdrawn);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// The compound list another core sends: its single displays, its display compound of them and
// the network set's super compound that names that display compound.
std::vector<lw::SLWCalibCompound> RemoteCompounds(const lwos::SYSTEMTIME& created) {
  std::vector<lw::SLWCalibCompound> list(4);
  for (int32_t d = 0; d < 2; ++d) {
    list[d].PrjInfo.resID = d;
    const std::u16string uid = u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + d));
    uid.copy(list[d].PrjInfo.uidStr, 259);
    list[d].tmCreated = created;
  }
  lw::SLWCalibCompound& compound = list[2];
  compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  compound.compoundID = 7;
  compound.superCompoundID = 9;
  compound.tmCreated = created;
  for (int32_t d = 0; d < 2; ++d) {
    compound.ScatterCalibInfo[d].bSuitable = 1;
    compound.ScatterCalibInfo[d].srcPrjInfo.resID = d;
  }
  lw::SLWCalibCompound& super = list[3];
  super.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super.superCompoundID = 9;
  super.tmCreated = created;
  super.ScatterCalibInfo[0].bSuitable = 1;
  super.ScatterCalibInfo[0].tScatterCorr = 2;
  super.ScatterCalibInfo[0].tileID = 7;
  return list;
}

class ModelTreatNetworkTest : public ModelTreatSessionTest {
 protected:
  void SetUp() override {
    ModelTreatSessionTest::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(runtime.frontend.networkInterfaceName,
                  sizeof runtime.frontend.networkInterfaceName, "A");
    coreName = "A";
    queue = AddShared<CLWDS_NetworkConfig>(kDataSetNameNetworkConfig);
    controller = std::make_unique<StandInController>(queue, idle);
    features = AddShared<CLWDS_RemoteCoreFeature>("B_RCFEAT");
  }
  void TearDown() override {
    RemoveSession();
    controller.reset();
    ModelTreatSessionTest::TearDown();
  }
  // The network set as the load stores it: a super compound of this core's display compound
  // whose display table names this core and B.
  void StoreNetworkSet() {
    StoreSet(kCreated, {0, 1}, kCompoundId, 9);
    SLWDataSetHold hold(compounds, true, loader, kWait);
    auto* super = new lw::SLWCalibData();
    super->MethDesc.fExtCalib = lw::kExtCalibSuperCompound | 0x10000;
    super->superCompoundID = 9;
    super->PrjInfo.resID = 0;
    super->tmCreated = kCreated;
    auto* node = new lw::SLWCalibDisplayNode();
    node->tScatterCorr = 2;
    node->tileID = kCompoundId;
    super->ScatterCalib.PushBack(node);
    lw::SLWImage& table = super->Map3DBmp;
    table.desc.tImage = lw::LW_PF_RECORD596;
    table.desc.Width = 2;
    table.desc.Height = 1;
    auto* plane = new lw::SLWImageBuffer();
    ASSERT_EQ(lw::SLWImageBuffer::Alloc(plane, 4 + 2 * 596, 1, 1), 1);
    const char* cores[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
      lw::SLWDisplayTableEntry entry{};
      std::snprintf(entry.szCalibSet, sizeof entry.szCalibSet, "/sets/%s/wall.lws", cores[i]);
      std::snprintf(entry.szCore, sizeof entry.szCore, "%s", cores[i]);
      entry.bUsed = 1;
      std::memcpy(plane->data + 4 + i * 596, &entry, sizeof entry);
    }
    table.planes.PushBack(plane);
    compounds->calibs.PushBack(super);
    hold.Unlock(true);
  }
  // A pose file of B's display d.
  std::string WriteRemotePoseFile(int32_t d) {
    const std::string own = coreName;
    coreName = "B";
    const std::string path = WritePoseFile(d);
    const std::string renamed = folder + "/wall/RemotePose" + std::to_string(d + 1) + ".dpp";
    std::filesystem::rename(path, renamed);
    coreName = own;
    return renamed;
  }
  // The network set stored when the session loads it, and the pose files of B's displays and this
  // core's: B's first, they are written under the names this core's take after them.
  void PrepareNetworkSet() {
    onLoad = [this] { StoreNetworkSet(); };
    WriteRemotePoseFile(0);
    WriteRemotePoseFile(1);
    WritePoseFile(0);
    WritePoseFile(1);
  }

  // What B reports through its feature data set, written as the network controller does: an
  // event with a request in B's layout behind it.
  void Report(int32_t code, const SLWRemoteCoreEvent& head, const SLWUMA_BehaviourRequest& request) {
    std::vector<uint8_t> block(sizeof(SLWRemoteCoreEventPayload) + kWireRequestSize);
    SLWRemoteCoreEventPayload event;
    event.event = head;
    event.event.code = code;
    event.payloadSize = kWireRequestSize;
    std::memcpy(block.data(), &event, sizeof event);
    BehaviourRequestToWire(request, block.data() + sizeof event);
    SLWDataSetHold hold(features, true, idle, kWait);
    ASSERT_TRUE(hold.IsHeld());
    ASSERT_EQ(features->WriteLocked(idle, kChannelFeatureEventWithPayload, block.data()), 1);
  }
  // B served a load request of this core for file with that result.
  void ReportLoad(const char* file, int32_t result) {
    SLWUMA_BehaviourRequest request;
    request.category = 15;
    request.origin = 2;
    std::snprintf(request.originName, sizeof request.originName, "A");
    std::snprintf(request.path, sizeof request.path, "%s", file);
    SLWRemoteCoreEvent head;
    head.values[0] = request.category;
    head.values[1] = result;
    Report(kFeatureRequest, head, request);
  }
  // B started agent number for requester (a session of core A).
  void ReportStarted(int32_t number, int32_t requester) {
    SLWUMA_BehaviourRequest request;
    request.category = 2;
    request.origin = 2;
    std::snprintf(request.originName, sizeof request.originName, "A");
    request.idRequester = requester;
    SLWRemoteCoreEvent head;
    head.agentNumber = number;
    head.type = 3;
    head.flag = 1;
    Report(kFeatureAgentStarted, head, request);
  }

  CLWDataSet* queue = nullptr;
  CLWDS_RemoteCoreFeature* features = nullptr;
  std::unique_ptr<StandInController> controller;
};

TEST_F(ModelTreatNetworkTest, AnotherCoresCompoundIsCollectedThroughTheControllerAndComputed) {
  CoreScript b;
  b.records = RemoteCompounds(kCreated);
  controller->Script("B", b);
  PrepareNetworkSet();
  Start(kRunFrontend, setPath.c_str());
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  const ComputeRun run = compute.runs[0];
  EXPECT_EQ(run.networkSet, queue->entityId);
  EXPECT_EQ(run.cores, (std::vector<std::string>{"A", "A", "B", "B"}));
  EXPECT_EQ(run.displayIds, (std::vector<int32_t>{0, 1, 0, 1}));
  // B holds the set's calibration already: it is connected and listed, never asked to load.
  EXPECT_EQ(controller->Sent("B"), (std::vector<int32_t>{0, 12}));
  // A report of a feature data set the session follows no core of changes nothing: the next
  // model change computes again.
  ASSERT_TRUE(WaitForModelSelection()) << Where();
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_FEATURE_EVENT, queue->entityId + 1000, nullptr,
                                  kWait),
            1);
  ASSERT_EQ(CLWAgent::PostMessage(session, AM_MODEL_CHANGED, 0, nullptr, kWait), 1);
  ASSERT_TRUE(compute.WaitForRuns(2)) << Where();
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
  EXPECT_EQ(controller->Sent("B", 3), (std::vector<int32_t>{0, 12, 1})) << "let go at the end";
}

// A map of the running computation that its display's core does not take ends the computation:
// the session stops it (the stand-in would run on) and waits in its model selection.
TEST_F(ModelTreatNetworkTest, AMapTheDisplaysCoreDoesNotTakeEndsTheComputation) {
  CoreScript b;
  b.records = RemoteCompounds(kCreated);
  b.errors[kNetRequestDataBlock] = 104;  // the core is gone: nothing answers the map
  controller->Script("B", b);
  PrepareNetworkSet();
  gMapCore = "B";
  Start(kRunFrontend, setPath.c_str());
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  EXPECT_EQ(controller->Sent("B", 3), (std::vector<int32_t>{0, 12, kNetRequestDataBlock}));
  EXPECT_TRUE(WaitForModelSelection()) << "the computation is stopped: " << Where();
  gMapCore = nullptr;
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// A core that refuses the connection, or is gone when its compounds are asked for, stops the
// treatment before anything is computed; only a connected core is let go again.
TEST_F(ModelTreatNetworkTest, ACoreThatRefusesOrDisappearsStopsTheTreatment) {
  struct Case {
    const char* what;
    int32_t command;
    std::vector<int32_t> sent;
  };
  const Case cases[] = {
      {"the connection refused", 0, {0}},
      {"gone when its compounds are asked for", 12, {0, 12, 1}},
  };
  onLoad = [this] { StoreNetworkSet(); };
  WritePoseFile(0);
  WritePoseFile(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreScript b;
    b.records = RemoteCompounds(kCreated);
    b.errors[c.command] = 104;
    controller.reset();
    controller = std::make_unique<StandInController>(queue, idle);
    controller->Script("B", b);
    Start(kRunFrontend, setPath.c_str());
    ExpectMessage(3);
    EXPECT_EQ(compute.Count(), 0u);
    Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    EXPECT_EQ(controller->Sent("B", c.sent.size()), c.sent);
    RemoveSession();
    session = nullptr;
  }
}

// With masks asked for, each of B's displays gets the mask its core serves beside its pose
// file; this core's displays keep theirs.
TEST_F(ModelTreatNetworkTest, TheMasksOfAnotherCoresDisplaysAreWrittenBesideTheirPoseFiles) {
  CoreScript b;
  b.records = RemoteCompounds(kCreated);
  b.item = [](int32_t display) {
    lw::SLWCalibItemSelector selector{0, display, -1, -1, lw::kItemMask, 0, 0, {}};
    lw::SLWImageDesc head{};
    head.Width = 4;
    head.Height = 2;
    head.ChnPerPx = 1;
    head.BitPerPx = 8;
    head.BytPerLn = 4;
    head.BytPerBm = 8;
    head.tImage = lw::LW_PF_GREY8;
    head.tDesired = 1;
    std::vector<uint8_t> answer(sizeof selector + sizeof head + 8, 0);
    std::memcpy(answer.data(), &selector, sizeof selector);
    std::memcpy(answer.data() + sizeof selector, &head, sizeof head);
    for (int i = 0; i < 8; ++i) answer[sizeof selector + sizeof head + i] = 255;
    return answer;
  };
  controller->Script("B", b);
  onLoad = [this] { StoreNetworkSet(); };
  const std::string remote0 = WriteRemotePoseFile(0), remote1 = WriteRemotePoseFile(1);
  const std::string own0 = WritePoseFile(0);
  WritePoseFile(1);
  CLWSAP_3DModelTreating param;
  param.fRunFlags = kRunFrontend;
  const std::string path = setPath;
  const auto* started = StartSessionAgent<CLWSA_3DModelTreating>(
      &param,
      [this, path](CLWSA_3DModelTreating* made) {
        session = made;
        std::snprintf(made->treatParam.firstPath, sizeof made->treatParam.firstPath, "%s",
                      path.c_str());
        made->treatParam.fFlags |= CLWSA_3DModelTreating::kFlagFetchMasks;
      },
      "SA_3DMODELTREATING");
  ASSERT_NE(started, nullptr);
  ASSERT_TRUE(compute.WaitForRuns(1)) << Where();
  EXPECT_EQ(controller->Sent("B"), (std::vector<int32_t>{0, 12, 13, 13}));
  EXPECT_TRUE(std::filesystem::exists(remote0 + ".umsk"));
  EXPECT_TRUE(std::filesystem::exists(remote1 + ".umsk"));
  EXPECT_FALSE(std::filesystem::exists(own0 + ".umsk"));
  lw::SLWImage read;
  ASSERT_EQ(lw::LoadImageFile((remote0 + ".umsk").c_str(), &read), 1);
  EXPECT_EQ(read.desc.Width, 4);
  EXPECT_EQ(read.desc.Height, 2);
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
}

// A core that does not hold the set's calibration is asked to load its part of the set; its
// compound list, asked for again, then holds it and the treatment goes on.
TEST_F(ModelTreatNetworkTest, ACoreWithoutTheSetsCalibrationLoadsItsPartFirst) {
  // The path the set recorded for B, or B refuses it and takes the name of this core's set.
  struct Case {
    const char* what;
    const char* refused;
    const char* loaded;
    std::vector<int32_t> sent;
  };
  const Case cases[] = {
      {"the recorded path", "", "/sets/B/wall.lws", {0, 12, 10, 12}},
      {"refused, then the set's own name", "/sets/B/wall.lws", "wall.lws", {0, 12, 10, 10, 12}},
  };
  PrepareNetworkSet();
  size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreScript b;
    b.records = RemoteCompounds(kOlder);
    b.recordsAfterLoad = RemoteCompounds(kCreated);
    b.refusedFile = c.refused;
    controller.reset();
    controller = std::make_unique<StandInController>(queue, idle);
    controller->Script("B", b);
    Start(kRunFrontend, setPath.c_str());
    ASSERT_TRUE(compute.WaitForRuns(++runs)) << Where();
    EXPECT_EQ(compute.runs.back().cores, (std::vector<std::string>{"A", "A", "B", "B"}));
    EXPECT_EQ(controller->Sent("B"), c.sent);
    EXPECT_EQ(controller->Loaded("B"), c.loaded);
    Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    RemoveSession();
    session = nullptr;
    // The session let B go before the next case's controller takes the queue.
    const std::vector<int32_t> sent = controller->Sent("B", c.sent.size() + 1);
    ASSERT_EQ(sent.size(), c.sent.size() + 1);
    EXPECT_EQ(sent.back(), 1);
  }
}

// B's answer to the load waits: what B reports through its feature data set decides. A load
// done there lets the treatment go on with B's new compounds; a refused one is asked once more
// under the set's own name (a report names B's file by what follows its last separator, in
// whatever folder B keeps it); a report of another file changes nothing. The process B started for
// the session is stopped when the session lets B go, one of another requester is not.
TEST_F(ModelTreatNetworkTest, WhatTheCoreReportsDecidesItsSetLoad) {
  struct Load {
    const char* file;
    int32_t result;
    size_t after;  // reported once that many commands went to B
  };
  struct Case {
    const char* what;
    std::vector<Load> reports;
    std::vector<int32_t> sent;
  };
  const Case cases[] = {
      {"done", {{"/sets/B/other.lws", 0, 3}, {"/sets/B/wall.lws", 1, 3}}, {0, 12, 10, 12}},
      {"done in another folder of B", {{"/data/B/wall.lws", 1, 3}}, {0, 12, 10, 12}},
      {"refused, then done under the set's name",
       {{"/sets/B/wall.lws", 0, 3}, {"D:\\calib\\wall.lws", 1, 4}},
       {0, 12, 10, 10, 12}},
  };
  PrepareNetworkSet();
  size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoreScript b;
    b.records = RemoteCompounds(kOlder);
    b.recordsAfterLoad = RemoteCompounds(kCreated);
    b.lateCommands = {10};
    controller.reset();
    controller = std::make_unique<StandInController>(queue, idle);
    controller->Script("B", b);
    Start(kRunFrontend, setPath.c_str());
    ASSERT_EQ(controller->Sent("B", 3).size(), 3u) << Where();
    ReportStarted(77, session->entityId);
    ReportStarted(78, session->entityId + 1000);
    for (const Load& load : c.reports) {
      ASSERT_GE(controller->Sent("B", load.after).size(), load.after) << Where();
      ReportLoad(load.file, load.result);
    }
    ASSERT_TRUE(compute.WaitForRuns(++runs)) << Where();
    EXPECT_EQ(compute.runs.back().cores, (std::vector<std::string>{"A", "A", "B", "B"}));
    EXPECT_EQ(controller->Sent("B"), c.sent);
    Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << Where();
    RemoveSession();
    session = nullptr;
    // Let go: the process of the session stopped, then the link.
    std::vector<int32_t> end = c.sent;
    end.push_back(3);
    end.push_back(1);
    EXPECT_EQ(controller->Sent("B", end.size()), end);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
