// The presenter's cores of a super compound: the nodes its display table gives (this core's own
// among them), each core linked and listed through the real request queue of the network
// controller, the controller's answers moving the set-up on or taking it back to rest, and the
// teardown's requests in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/imaging/records/transfer_records.h"
#include "core/output/correction/lw_net_correction_agent.h"
#include "core/presentation/net_output_test_support.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/process/core_files.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::kTestTimeout;

constexpr int32_t kSuperId = 9;
constexpr int32_t kPresenterId = 77;
// CORE_B's id of the network presenter it runs for the presenter.
constexpr int32_t kNetPresenterId = 31;

// A core's mirror told of an agent started or ended there, or of its interaction (below).
void ReportAgent(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, int32_t code,
                 int32_t agent, int32_t type = 22, const char* peer = "CORE_A",
                 int32_t requester = kPresenterId);
void ReportInteraction(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, int32_t agent,
                       int32_t number, int32_t type = 32, int32_t members = 2);
std::vector<uint8_t> DisplaysReply(int32_t owner, int32_t member = 1, uint32_t listBytes = 64);

struct Sent {
  int32_t command;
  int32_t wantsAnswer;
  std::string core;
  std::vector<uint8_t> payload;
};

class PresenterCores : public DataSetTest {
 protected:
  void SetUp() override {
    lw::GlobalCoreFiles.bCurrentSet = 0;
    controller_ = MakeAgent("SA_NetworkController");
    config_ = MakeDataSet<CLWDS_NetworkConfig>(controller_.get(), kDataSetNameNetworkConfig);
    int error = 0;
    ASSERT_EQ(config_->Start(&error), 1) << error;
    store_ = MakeDataSet<CLWDS_AbstractResources>(controller_.get(), kDataSetNameAbstractResources);
    Register(store_.get());
    presenter_.core = &core;
    presenter_.timeout = kTestTimeout;
    presenter_.dsNetworkConfig = config_.get();
    presenter_.entityId = kPresenterId;
    std::snprintf(presenter_.coreName, sizeof presenter_.coreName, "%s", "CORE_A");
    presenter_.bCoreName = 1;
  }
  void TearDown() override {
    for (CLWDataSet* registered : registered_) {
      CLWDataSet* removed = nullptr;
      int err = 0;
      core.dataSetRegistry.RemoveById(registered->entityId, &removed, kTestTimeout, &err);
    }
    core.frontend.initialised = 0;
    presenter_.coreNodes.clear();
    presenter_.pInOut = nullptr;
    presenter_.dsNetworkConfig = nullptr;
    presenter_.core = nullptr;
  }

  // The super compound selected as the presenter's output, and its stored record whose display
  // table has one row per entry (core name, used word).
  void StoreSuperCompound(const std::vector<std::pair<const char*, int32_t>>& rows) {
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    compound->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    compound->superCompoundID = kSuperId;
    ASSERT_EQ(presenter_.vCompounds.PushBack(*compound), 1);
    SLWPresenterOutput output;
    output.tKind = kOutputSuperCompound;
    output.device.resID = kSuperId;
    output.bSelected = 1;
    presenter_.vOutputs = {output};
    presenter_.tOutputMode = kOutputSuperCompound;
    if (inOut_ == nullptr) {
      inOut_ = MakeDataSet<CLWDS_PresenterInOut>(controller_.get(), "PRESENTER_INOUT_CORES");
      int error = 0;
      ASSERT_EQ(inOut_->Start(&error), 1) << error;
    }
    presenter_.pInOut = inOut_.get();

    auto* record = new lw::SLWCalibData();
    record->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    record->superCompoundID = kSuperId;
    record->tmCreated = kCreated;
    lw::SLWImage& table = record->Map3DBmp;
    table.desc.tImage = lw::LW_PF_RECORD596;
    table.desc.Width = static_cast<int32_t>(rows.size());
    table.desc.Height = 1;
    auto* plane = new lw::SLWImageBuffer();
    ASSERT_EQ(lw::SLWImageBuffer::Alloc(plane, static_cast<uint32_t>(4 + rows.size() * 596), 1, 1),
              1);
    for (size_t i = 0; i < rows.size(); ++i) {
      lw::SLWDisplayTableEntry entry{};
      std::snprintf(entry.szCalibSet, sizeof entry.szCalibSet, "/sets/%s.lws", rows[i].first);
      std::snprintf(entry.szCore, sizeof entry.szCore, "%s", rows[i].first);
      entry.bUsed = rows[i].second;
      std::memcpy(plane->data + 4 + i * 596, &entry, sizeof entry);
    }
    table.planes.PushBack(plane);
    store_->calibs.PushBack(record);
  }

  // Every request queued so far, in order.
  std::vector<Sent> TakeSent() {
    std::vector<Sent> sent;
    for (;;) {
      lw::SLWNetCtrlRequest* node = nullptr;
      if (config_->ReadChannel(kChannelNetRequest, &node, controller_.get()) != 1 ||
          node == nullptr) {
        return sent;
      }
      std::unique_ptr<lw::SLWNetCtrlRequest> owned(node);
      sent.push_back(
          {node->command, node->bWantsResult, node->remoteCore,
           std::vector<uint8_t>(node->payload.data, node->payload.data + node->payload.count)});
      node->Release();
    }
  }

  // The controller's answer to a command, as its thread puts it into the reply queue.
  void Answer(int32_t command, int32_t status, const char* coreName, uint32_t payloadSize = 0) {
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = command;
    node->error = status;
    node->pRequester = &presenter_;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "%s", coreName);
    ASSERT_EQ(node->payload.Reserve(static_cast<int32_t>(payloadSize), false), 1);
    node->payload.count = static_cast<int32_t>(payloadSize);
    ASSERT_EQ(config_->WriteChannel(kChannelNetReply, &node, controller_.get()), 1);
  }

  // The same with the payload given.
  void Answer(int32_t command, int32_t status, const char* coreName,
              const std::vector<uint8_t>& payload) {
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = command;
    node->error = status;
    node->pRequester = &presenter_;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "%s", coreName);
    ASSERT_EQ(node->payload.Reserve(static_cast<int32_t>(payload.size()), false), 1);
    std::memcpy(node->payload.data, payload.data(), payload.size());
    node->payload.count = static_cast<int32_t>(payload.size());
    ASSERT_EQ(config_->WriteChannel(kChannelNetReply, &node, controller_.get()), 1);
  }

  // A core's compound list holding the super compound of the stored record's set (its creation
  // time), under that core's id.
  static std::vector<uint8_t> ListHoldingTheSet(int32_t id) {
    auto compound = std::make_unique<lw::SLWCalibCompound>();
    compound->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
    compound->superCompoundID = id;
    compound->tmCreated = kCreated;
    const auto* bytes = reinterpret_cast<const uint8_t*>(compound.get());
    return std::vector<uint8_t>(bytes, bytes + sizeof(lw::SLWCalibCompound));
  }
  static constexpr lwos::SYSTEMTIME kCreated{2026, 12, 3, 30, 14, 5, 6, 7};

  // The data set findable by its name, as the core's are (taken out again at the end).
  void Register(CLWDataSet* dataSet) {
    int err = 0;
    ASSERT_EQ(core.dataSetRegistry.Add(dataSet, kTestTimeout, &err), 1) << err;
    registered_.push_back(dataSet);
  }

  // The root scheduler's request slot, which this core's own end actions are posted into.
  void MakeRequestSlot() {
    app_ = std::make_unique<CLWDS_AppFrontend>();
    CLWDSP_AppFrontend param;
    FillDataSetParam(&param, controller_.get(), kDataSetNameAppFrontend);
    ASSERT_EQ(app_->Create(&param), 1) << param.error;
    Register(app_.get());
    core.frontend.initialised = 1;
  }

  void MakeMirror() {
    feature_ = MakeDataSet<CLWDS_RemoteCoreFeature>(controller_.get(), "CORE_B_RCFEAT");
    Register(feature_.get());
  }

  std::vector<CLWDataSet*> registered_;
  std::unique_ptr<testing::TestAgent> controller_;
  std::unique_ptr<CLWDS_NetworkConfig> config_;
  std::unique_ptr<CLWDS_AbstractResources> store_;
  std::unique_ptr<CLWDS_RemoteCoreFeature> feature_;  // CORE_B's mirror
  std::unique_ptr<CLWDS_AppFrontend> app_;
  std::unique_ptr<CLWDS_PresenterInOut> inOut_;  // holds the network presentation structure
  CLWSA_Presenter presenter_;
};

// A table that names only other cores still gives this core a node (with the first row's
// set), a row not in use gives none, and no set recorded leaves each core's set its row's path.
TEST_F(PresenterCores, ATableNamingOnlyOtherCoresStillGivesThisCoreANode) {
  StoreSuperCompound({{"CORE_B", 1}, {"CORE_C", 0}, {"CORE_D", 1}});
  int error = 0;
  ASSERT_EQ(presenter_.BuildCoreNodes(&error), 1) << error;
  const auto& nodes = presenter_.coreNodes;
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_STREQ(nodes[0].name, "CORE_B");
  EXPECT_STREQ(nodes[0].setFile, "/sets/CORE_B.lws");
  EXPECT_STREQ(nodes[0].setPath, "");
  EXPECT_EQ(nodes[0].bLocal, 0);
  EXPECT_EQ(nodes[0].bConfirmed, 1);
  EXPECT_STREQ(nodes[1].name, "CORE_D");
  EXPECT_STREQ(nodes[2].name, "CORE_A");
  EXPECT_EQ(nodes[2].bLocal, 1);
  EXPECT_STREQ(nodes[2].setFile, "/sets/CORE_B.lws");
  EXPECT_TRUE(TakeSent().empty()) << "building asks no core anything";
}

// Building the nodes starts the network presentation structure afresh: what an earlier run
// left is gone, the super compound and a white 24-bit preview are there; without the in/out
// data set the step fails.
TEST_F(PresenterCores, TheNodesStartTheNetworkPresentationStructureAfresh) {
  StoreSuperCompound({{"CORE_B", 1}});
  lw::SLWDisplayCorrection old;
  auto* stale = new lw::SLWRemoteCoreDisplays();
  std::snprintf(stale->coreName, sizeof stale->coreName, "%s", "CORE_OLD");
  old.remoteCores.PushBack(stale);
  ASSERT_EQ(inOut_->WriteChannel(kChannelDisplayCorrection, &old, controller_.get()), 1);
  int error = 0;
  ASSERT_EQ(presenter_.BuildCoreNodes(&error), 1) << error;
  const lw::SLWDisplayCorrection& structure = inOut_->correction;
  EXPECT_EQ(structure.remoteCores.head, nullptr);
  EXPECT_EQ(structure.compound.superCompoundID, kSuperId);
  EXPECT_NE(structure.renderParam.fFeatures & 0x10, 0);
  ASSERT_TRUE(lw::SLWImage::IsValid(&structure.image));
  EXPECT_EQ(structure.image.desc.Width, 256);
  EXPECT_EQ(structure.image.desc.Height, 256);
  EXPECT_EQ(structure.image.desc.tImage, lw::LW_PF_BGR24);
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&structure.image);
  ASSERT_NE(plane, nullptr);
  ASSERT_GT(plane->size, 0u);
  EXPECT_EQ(plane->data[0], 255);
  EXPECT_EQ(plane->data[plane->size - 1], 255);

  presenter_.pInOut = nullptr;
  EXPECT_EQ(presenter_.BuildCoreNodes(&error), -1);
  EXPECT_EQ(error, 19);
}

// What the step refuses: another output mode builds no node and asks nothing; a super compound
// without its stored record, without a selected output or without the controller's queue fail.
TEST_F(PresenterCores, TheNodesNeedTheStoredRecordAndTheNetwork) {
  StoreSuperCompound({{"CORE_B", 1}});
  int error = 0;
  presenter_.tOutputMode = kOutputCompound;
  EXPECT_EQ(presenter_.BuildCoreNodes(&error), 1);
  EXPECT_TRUE(presenter_.coreNodes.empty());

  presenter_.tOutputMode = kOutputSuperCompound;
  store_->calibs.head->superCompoundID = kSuperId + 1;
  EXPECT_EQ(presenter_.BuildCoreNodes(&error), -1);
  EXPECT_EQ(error, lw::kErrNotFound);
  store_->calibs.head->superCompoundID = kSuperId;

  presenter_.vOutputs[0].bSelected = 0;
  EXPECT_EQ(presenter_.BuildCoreNodes(&error), -1);
  EXPECT_EQ(error, lw::kErrBadArgument);
  presenter_.vOutputs[0].bSelected = 1;

  presenter_.dsNetworkConfig = nullptr;
  EXPECT_EQ(presenter_.BuildCoreNodes(&error), -1);
  EXPECT_EQ(error, kErrPresenterNoNetwork);
  EXPECT_TRUE(presenter_.coreNodes.empty());
}

// The set-up links one core at a time: command 0, on its answer (the core's feature data set
// there) command 12, on its list the next core; this core itself is neither linked nor asked.
TEST_F(PresenterCores, EachOtherCoreIsLinkedThenAskedForItsCompoundsInTurn) {
  StoreSuperCompound({{"CORE_B", 1}, {"CORE_A", 1}});
  MakeMirror();
  int error = 0;
  ASSERT_EQ(presenter_.BuildCoreNodes(&error), 1) << error;
  presenter_.iLoopIndex = 0;
  presenter_.SetStep(kStepCoreNodes);
  ASSERT_EQ(presenter_.ConnectCore(&error), 0);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kCoreCmdConnect);
  EXPECT_EQ(sent[0].wantsAnswer, 1);
  EXPECT_EQ(sent[0].core, "CORE_B");

  // A list that comes while the link is awaited is kept (two whole records and a cut one, which
  // is no compound) and moves nothing on.
  Answer(kCoreCmdCompounds, 0, "CORE_B", 2 * kCoreCompoundRecordSize + 10);
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.coreNodes[0].qCompounds, 2);
  EXPECT_EQ(presenter_.coreNodes[0].compounds.size(), 2 * kCoreCompoundRecordSize);
  EXPECT_EQ(presenter_.LoadStep(), kStepCoreNodes);

  // An answer for a core the run does not span changes nothing.
  Answer(kCoreCmdConnect, 0, "CORE_X");
  Answer(kCoreCmdConnect, 0, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.coreNodes[0].idFeatureDataSet, feature_->entityId);
  EXPECT_EQ(presenter_.LoadStep(), kStepCoreCompounds);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, kCoreCmdCompounds);
  EXPECT_EQ(sent[0].core, "CORE_B");

  // The list (CORE_B holds the run's set, so it is not asked to load it, and runs a network
  // presenter for this presenter already) moves the set-up past this core (not asked through
  // the network) to CORE_B's network presenter, whose display list is read.
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  Answer(kCoreCmdCompounds, 0, "CORE_B", ListHoldingTheSet(4));
  presenter_.OnNetworkReply(&error);
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 18);

  // The list moves the set-up on to the display outputs; with none to make here the run falls
  // back, and its end stops CORE_B's network presenter and lets CORE_B go.
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId));
  presenter_.OnNetworkReply(&error);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
  EXPECT_TRUE(presenter_.coreNodes.empty());
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, kCoreCmdStopAgent);
  EXPECT_EQ(sent[0].payload.at(8), kNetPresenterId) << "the network presenter stopped";
  EXPECT_EQ(sent[1].command, kCoreCmdDisconnect);
  EXPECT_EQ(sent[1].core, "CORE_B");
  EXPECT_EQ(feature_->watchers.count, 0) << "the presenter's record went with the run";
}

// Step 5 puts one record of the presenter into each linked core's mirror (the agents started for
// it and the requests served there for a confirmed core, the requests alone for another), widens
// a record that is there, and the teardown takes it out again; a mirror that is gone fails.
TEST_F(PresenterCores, EachLinkedCoreGetsOneRecordOfThePresenterInItsMirror) {
  MakeMirror();
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(2);
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
  nodes[0].bConnected = 1;
  nodes[0].bConfirmed = 0;
  nodes[0].idFeatureDataSet = feature_->entityId;
  std::snprintf(nodes[1].name, sizeof nodes[1].name, "CORE_A");
  nodes[1].bLocal = 1;
  int error = 0;
  ASSERT_EQ(presenter_.RegisterAtCores(&error), 1) << error;
  ASSERT_EQ(feature_->watchers.count, 1);
  EXPECT_EQ(feature_->watchers.head->pAgent, &presenter_);
  EXPECT_EQ(feature_->watchers.head->fFlags, kWatchPayloadRequests | kWatchRequests);
  EXPECT_EQ(nodes[0].bRegistered, 1);

  nodes[0].bConfirmed = 1;
  ASSERT_EQ(presenter_.RegisterAtCores(&error), 1) << error;
  ASSERT_EQ(feature_->watchers.count, 1) << "one record, widened";
  EXPECT_EQ(feature_->watchers.head->fFlags,
            kWatchOwnRequesters | kWatchPayloadRequests | kWatchRequests);

  EXPECT_EQ(presenter_.EndRemoteParts(), 1);
  EXPECT_EQ(feature_->watchers.count, 0);

  nodes.resize(1);
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
  nodes[0].bConnected = 1;
  nodes[0].idFeatureDataSet = feature_->entityId + 100;
  EXPECT_EQ(presenter_.RegisterAtCores(&error), -1);
  EXPECT_EQ(error, 23);
  nodes[0].idFeatureDataSet = -1;
  EXPECT_EQ(presenter_.RegisterAtCores(&error), -1);
  EXPECT_EQ(error, kErrPresenterNoNetwork);
}

// A core that refuses the link takes the run back to rest: the node counts as not linked, so
// the teardown sends it nothing.
// What the controller answers to the presentation messages the presenter's network correction
// agent sends (the agent's id, role 2 and its send slot in the request's words): a handled
// message frees that slot (message 90 with the slot), so does a refused one, which leaves the
// presentation running, and an answer for an agent no longer listed is dropped.
TEST_F(PresenterCores, AHandledPresentationMessageOfTheCorrectionAgentFreesItsSendSlot) {
  ASSERT_EQ(presenter_.processAgents.Init(&presenter_), 1);
  auto owned = std::make_unique<testing_support::TestAgent>(kRoleProcessAgent, 45);
  CLWAgentCreateParam param;
  ASSERT_EQ(CLWAgent::InitAgentParam(kPresenterNetCorrectionName, &param, &presenter_), 1);
  ASSERT_EQ(owned->Create(&param), 1) << param.error;
  int error = -1;
  ASSERT_EQ(presenter_.processAgents.AddAndStart(&error, owned.get()), 1) << error;
  testing_support::TestAgent* agent = owned.release();  // the list owns it
  ASSERT_EQ(presenter_.processAgents.StartAll(kTestTimeout), 1);

  const auto answerFor = [&](int32_t id, int32_t slot, int32_t status) {
    auto* node = new lw::SLWNetCtrlRequest();
    node->command = kNetCtrlAgentMessage;
    node->error = status;
    node->pRequester = &presenter_;
    node->words[0] = id;
    node->words[1] = 2;
    node->words[2] = slot;
    std::snprintf(node->remoteCore, sizeof node->remoteCore, "%s", "CORE_B");
    ASSERT_EQ(config_->WriteChannel(kChannelNetReply, &node, controller_.get()), 1);
  };
  answerFor(agent->entityId, 1, 0);
  answerFor(agent->entityId + 1000, 0, 0);  // not one of the presenter's agents
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_TRUE(agent->WaitForSeen(1, kTestTimeout));
  std::vector<testing_support::SeenMessage> seen = agent->Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, kNetCorrMsgSlotDone);
  EXPECT_EQ(seen[0].parameter, 1);

  // A core that went away refuses the message: its slot is free again all the same, and the
  // presentation goes on on the other cores.
  answerFor(agent->entityId, 0, 74);
  error = 0;
  EXPECT_EQ(presenter_.OnNetworkReply(&error), 1);
  EXPECT_EQ(error, 48);
  ASSERT_TRUE(agent->WaitForSeen(2, kTestTimeout));
  seen = agent->Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].code, kNetCorrMsgSlotDone);
  EXPECT_EQ(seen[1].parameter, 0);
  EXPECT_EQ(presenter_.processAgents.StopAll(kTestTimeout), 1);
}

// A super compound's correction runs across cores: without the network presentation structure
// the step fails, and a structure naming a core the run has no node for is refused.
TEST_F(PresenterCores, TheNetworkCorrectionTakesEachCoresDisplayListFromTheStructure) {
  auto inOut = MakeDataSet<CLWDS_PresenterInOut>(controller_.get(), "PRESENTER_INOUT_TEST");
  int error = 0;
  ASSERT_EQ(inOut->Start(&error), 1) << error;
  presenter_.tOutputMode = kOutputSuperCompound;
  EXPECT_EQ(presenter_.StartCorrection(&error), -1);
  EXPECT_EQ(error, 19);  // no in/out data set

  presenter_.pInOut = inOut.get();
  SLWPresenterCoreNode node;
  std::snprintf(node.name, sizeof node.name, "%s", "CORE_B");
  presenter_.coreNodes.push_back(node);
  lw::SLWDisplayCorrection structure;
  auto* remote = new lw::SLWRemoteCoreDisplays();
  std::snprintf(remote->coreName, sizeof remote->coreName, "%s", "CORE_B");
  lw::SLWDisplayDesc entry{};
  entry.resID = 5;
  ASSERT_EQ(remote->displays.PushBack(entry), 1);
  entry.resID = 6;
  ASSERT_EQ(remote->displays.PushBack(entry), 1);
  structure.remoteCores.PushBack(remote);
  ASSERT_EQ(inOut->WriteChannel(kChannelDisplayCorrection, &structure, controller_.get()), 1);
  ASSERT_EQ(presenter_.TakeRemoteDisplayLists(&error), 1) << error;
  ASSERT_EQ(presenter_.coreNodes[0].correctionDisplays.size(), 2u);
  EXPECT_EQ(presenter_.coreNodes[0].correctionDisplays[1].resID, 6);

  auto* unknown = new lw::SLWRemoteCoreDisplays();
  std::snprintf(unknown->coreName, sizeof unknown->coreName, "%s", "CORE_X");
  structure.remoteCores.PushBack(unknown);
  ASSERT_EQ(inOut->WriteChannel(kChannelDisplayCorrection, &structure, controller_.get()), 1);
  EXPECT_EQ(presenter_.StartCorrection(&error), -1);
  EXPECT_EQ(error, 21);
  presenter_.pInOut = nullptr;
  lw::SLWDisplayCorrection::Clear(&structure);
}

// What the network correction sends a core's network presenter, taken end to end from the
// structure the presenter left: the message reaches that core's network presenter (found there
// by its id), the open message sets the super compound's level on each display the presenter
// linked, and a frame becomes the picture of the super compound whose data set those displays
// show. A display that was not assigned is not opened.
TEST_F(PresenterCores, TheCorrectionsMessagesReachTheDisplaysAndCompoundTheCoreLinked) {
  StoreSuperCompound({{"CORE_B", 1}});
  SLWPresenterCoreNode node;
  std::snprintf(node.name, sizeof node.name, "%s", "CORE_B");
  node.bConnected = 1;
  node.idNetPresenter = kNetPresenterId;
  for (const auto& [number, kind] : {std::pair{1, kNetDisplayOwn},
                                     {2, kNetDisplayOwn},
                                     {3, kNetDisplayOwn},
                                     {4, kNetDisplaySuperCompound}}) {
    SLWDisplayDesc entry;
    entry.number = number;
    entry.kind = kind;
    entry.requestCode = 22;
    entry.agentId = kNetPresenterId;
    node.displays.push_back(entry);
  }
  node.assigned = {1, 1, 0, 1};  // display 3 was not assigned
  presenter_.coreNodes.push_back(node);
  int error = 0;
  ASSERT_EQ(presenter_.AddRemoteCoreDisplays(presenter_.coreNodes[0], &error), 1) << error;
  ASSERT_EQ(presenter_.TakeRemoteDisplayLists(&error), 1) << error;
  lw::SLWRemoteCoreDisplays* remote = inOut_->correction.remoteCores.head;
  ASSERT_NE(remote, nullptr);
  ASSERT_TRUE(CLWPA_LWNetCorrection::Addressable(*remote));

  // The messages as the correction builds them: its header, then its states and payload.
  const auto message = [&](const std::vector<lw::SLWNetCorrectionState>& states,
                           const std::vector<uint8_t>& payload) {
    const int32_t head[4] = {RemoteCoreIndex(*remote), RemoteDisplayIndex(*remote), 0,
                             static_cast<int32_t>(states.size())};
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(head),
                               reinterpret_cast<const uint8_t*>(head) + sizeof head);
    for (const lw::SLWNetCorrectionState& state : states) {
      const auto* p = reinterpret_cast<const uint8_t*>(&state);
      bytes.insert(bytes.end(), p, p + sizeof state);
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
  };
  std::vector<lw::SLWNetCorrectionState> open;
  ASSERT_TRUE(CLWPA_LWNetCorrection::LevelStates(*remote, true, 4, &open));
  ASSERT_EQ(open.size(), 2u) << "displays 1 and 2; 3 is not linked, the compound no display";

  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, 4, 4, lw::LW_PF_BGR24, 1, 0, 0, 0);
  std::vector<uint8_t> frame(reinterpret_cast<const uint8_t*>(&desc),
                             reinterpret_cast<const uint8_t*>(&desc) + sizeof desc);
  frame.resize(frame.size() + static_cast<size_t>(desc.BytPerBm), 200);
  lw::SLWNetCorrectionState picture =
      CLWPA_LWNetCorrection::TargetState(*remote, kNetKindRender, kNetRenderFrame);
  picture.iWord424 = static_cast<int32_t>(frame.size());

  // The network presenter of CORE_B with the three linked clients, all active.
  NetPresentationContent content;
  testing::ViewModeWrites views;
  content.outputs = &views;
  for (const auto& [number, kind] :
       {std::pair{1, kNetDisplayOwn}, {2, kNetDisplayOwn}, {4, kNetDisplaySuperCompound}}) {
    SLWNetDisplayClient client;
    client.number = number;
    client.kind = kind;
    client.state = kNetClientActive;
    if (kind == kNetDisplayOwn) client.pOutputDataSet = config_.get();
    content.clients.push_back(std::move(client));
  }
  for (const std::vector<uint8_t>& bytes : {message(open, {}), message({picture}, frame)}) {
    int32_t words[2];
    std::memcpy(words, bytes.data(), sizeof words);
    EXPECT_EQ(words[1], kNetPresenterId) << "the receiver finds the network presenter by its id";
    SLWNetPresentationView view;
    ASSERT_EQ(ParsePresentationMessage(bytes.data(), bytes.size(), &view, &error), 1) << error;
    int changes = 0;
    ASSERT_EQ(content.ApplyContentRecords(view, &error, &changes), 1) << error;
  }
  EXPECT_EQ(views.written, (std::vector<std::pair<int32_t, int32_t>>{{1, 4}, {2, 4}}));
  SLWNetDisplayClient* compound = content.FindClient(4, kNetDisplaySuperCompound);
  ASSERT_NE(compound, nullptr);
  EXPECT_NE(compound->dirty & kNetDirtyPicture, 0);
  const SLWNetContentSlot* slot = content.SlotFor(*compound);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->contentKind, kNetContentInline);
  EXPECT_EQ(slot->number, 4);
  const lw::SLWImage* shown = content.CachedPicture(slot->imageId);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->desc.Width, 4);
  EXPECT_EQ(content.FindClient(1, kNetDisplayOwn)->dirty & kNetDirtyPicture, 0)
      << "the displays show the compound's picture, not one of their own";
}

// A display's calibration item from its core is that display's mapping record: read whole into
// the mask of the structure's entry of that display and core (the node's name), replaced when
// it comes again; a record cut short, with bytes behind it or missing leaves the structure as it
// was.
TEST_F(PresenterCores, ADisplaysItemBecomesItsCorrectionEntryInTheStructure) {
  StoreSuperCompound({{"CORE_B", 1}});
  SLWPresenterCoreNode node;
  std::snprintf(node.name, sizeof node.name, "%s", "CORE_B");
  const auto item = [](int32_t width) {
    lw::SLWMask mask;
    EXPECT_EQ(lw::SLWMask::Init(&mask, width, 6, 1, 1), 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(lw::MappingMemorySize(&mask)));
    uint8_t* cursor = bytes.data();
    EXPECT_EQ(lw::MappingToMemory(&cursor, bytes.data() + bytes.size(), &mask), 1);
    lw::SLWMask::Clear(&mask);
    return bytes;
  };
  const std::vector<uint8_t> whole = item(8);
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
  std::vector<uint8_t> behind = item(12);
  behind.push_back(0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    int error;
    int32_t viewWidth;  // of the structure's one entry's mask afterwards
  } cases[] = {
      {"whole", whole, 1, 0, 8},
      {"again, changed", item(12), 1, 0, 12},
      {"cut short", cut, -1, 13, 12},
      {"with bytes behind it", behind, -1, 13, 12},
      {"missing", {}, -1, 5, 12},
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_EQ(presenter_.StoreCalibItem(node, 1, c.bytes.data(),
                                        static_cast<uint32_t>(c.bytes.size()), &error),
              c.result)
        << c.what;
    if (c.result != 1) {
      EXPECT_EQ(error, c.error) << c.what;
    }
    const lw::SLWMaskLayerList& list = inOut_->correction.corrections;
    ASSERT_NE(list.head, nullptr) << c.what;
    EXPECT_EQ(list.head->next, nullptr) << c.what;
    EXPECT_STREQ(list.head->coreName, "CORE_B") << c.what;
    EXPECT_EQ(list.head->displayId, 1) << c.what;
    EXPECT_EQ(list.head->changeBits, 0u) << c.what << ": the core holds it already";
    EXPECT_EQ(list.head->mask._ViewW, c.viewWidth) << c.what;
    EXPECT_EQ(lw::HasMappingData(&list.head->mask), 1) << c.what;
  }
  presenter_.pInOut = nullptr;
  int error = 0;
  EXPECT_EQ(presenter_.StoreCalibItem(node, 1, whole.data(), static_cast<uint32_t>(whole.size()),
                                      &error),
            -1);
  EXPECT_EQ(error, 19);
}

// What the displays of a run across cores show: each linked core's network presenter is asked
// (request 23 naming it) and the entries of its answer reach the front end's list of this
// presenter, told once the last asked core answered; a short answer fails, one of a core the run
// has no node for too, and without cores or outside a presentation the front end gets an empty
// list.
TEST_F(PresenterCores, EachCoresNetworkPresenterGivesWhatItsDisplaysShowToTheFrontEnd) {
  core.frontend.initialised = 1;
  presenter_.StoreStep(kStepEvaluate);
  EXPECT_EQ(presenter_.PublishContentInfo(), 0) << "not presenting";
  EXPECT_TRUE(TakeSent().empty());
  lw::SLWUMA_GUICtrlData shown;
  int error = 0;
  ASSERT_EQ(core.frontend.GetDisplayContentInfo(&shown, kPresenterId, &error, kTestTimeout), 1)
      << error;
  EXPECT_EQ(shown.workSize, 0u);
  shown.Free();

  for (const char* name : {"CORE_B", "CORE_C"}) {
    SLWPresenterCoreNode node;
    std::snprintf(node.name, sizeof node.name, "%s", name);
    node.bConnected = 1;
    node.bConfirmed = 1;
    node.idNetPresenter = kNetPresenterId;
    presenter_.coreNodes.push_back(node);
  }
  presenter_.StoreStep(kStepPresenting);
  ASSERT_EQ(presenter_.PublishContentInfo(), 1);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  for (const Sent& request : sent) {
    EXPECT_EQ(request.command, 23);
    ASSERT_EQ(request.payload.size(), 296u);
    int32_t words[67];
    std::memcpy(words, request.payload.data(), sizeof words);
    EXPECT_EQ(words[0], 8);
    EXPECT_EQ(words[66], kNetPresenterId);
  }

  // A core's answer as its receiver makes it: the request's 296 bytes (their length word the
  // data's), then 96 bytes, the agent asked, the entry count and the 512-byte entries.
  const auto answer = [](int32_t agent, uint32_t count) {
    std::vector<uint8_t> bytes(296 + 104 + count * 512, 0);
    const int32_t kind = 8;
    const auto data = static_cast<int32_t>(104 + count * 512);
    std::memcpy(bytes.data(), &kind, 4);
    std::memcpy(bytes.data() + 264, &agent, 4);
    std::memcpy(bytes.data() + 292, &data, 4);
    std::memcpy(bytes.data() + 296 + 96, &agent, 4);
    std::memcpy(bytes.data() + 296 + 100, &count, 4);
    for (uint32_t i = 0; i < count; ++i) bytes[400 + i * 512] = static_cast<uint8_t>(i + 1);
    return bytes;
  };
  Answer(23, 0, "CORE_B", answer(kNetPresenterId, 2));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  Answer(23, 0, "CORE_C", answer(kNetPresenterId, 1));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_EQ(core.frontend.GetDisplayContentInfo(&shown, kPresenterId, &error, kTestTimeout), 1)
      << error;
  ASSERT_EQ(shown.workSize, 3u * 512u);
  EXPECT_EQ(shown.workBuffer[0], 1);
  EXPECT_EQ(shown.workBuffer[512], 2);
  EXPECT_EQ(shown.workBuffer[1024], 1);
  shown.Free();

  std::vector<uint8_t> cut = answer(kNetPresenterId, 1);
  cut.resize(200);
  Answer(23, 0, "CORE_B", cut);
  EXPECT_EQ(presenter_.OnNetworkReply(&error), -1);
  EXPECT_EQ(error, 5);
  presenter_.StoreStep(kStepPresenting);
  Answer(23, 0, "CORE_X", answer(kNetPresenterId, 1));
  EXPECT_EQ(presenter_.OnNetworkReply(&error), -1);
  EXPECT_EQ(error, 21);
}

// What a run changed of the super compound's set goes back to every linked core, named by the
// compound that core holds for the set (this core's own node, holding none, by the structure's):
// the super compound, then the changed parts in their order; an unchanged run sends nothing.
TEST_F(PresenterCores, ARunsChangesOfTheSetGoToEveryLinkedCore) {
  StoreSuperCompound({{"CORE_B", 1}});
  int error = 0;
  ASSERT_EQ(presenter_.FillNetPresentation(presenter_.vCompounds.data[0], &error), 1) << error;
  lw::SLWDisplayCorrection& structure = inOut_->correction;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&structure.grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  structure.renderParam.colorFactors.red = 0.5f;
  lwos::FILETIME stamp{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&kCreated, &stamp));
  for (const char* name : {"CORE_B", "CORE_A", "CORE_C"}) {
    SLWPresenterCoreNode node;
    std::snprintf(node.name, sizeof node.name, "%s", name);
    node.bConnected = std::strcmp(name, "CORE_C") != 0 ? 1 : 0;
    node.bLocal = std::strcmp(name, "CORE_A") == 0 ? 1 : 0;
    node.setStamp = stamp;
    presenter_.coreNodes.push_back(node);
  }
  presenter_.coreNodes[0].compounds = ListHoldingTheSet(17);
  presenter_.coreNodes[0].qCompounds = 1;

  EXPECT_EQ(presenter_.SendSetToCores(), 1);
  EXPECT_TRUE(TakeSent().empty()) << "nothing changed";

  structure.iWord0 = kNetChangedGrid | kNetChangedColour;
  ASSERT_EQ(presenter_.SendSetToCores(), 1);
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u) << "the core not linked gets nothing";
  const int32_t compounds[] = {17, kSuperId};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command, 14);
    EXPECT_EQ(sent[i].wantsAnswer, 0);
    ASSERT_GT(sent[i].payload.size(), 48u);
    int32_t header[12];
    std::memcpy(header, sent[i].payload.data(), sizeof header);
    EXPECT_EQ(header[0], 4);
    EXPECT_EQ(header[3], compounds[i]) << sent[i].core;
    EXPECT_EQ(header[4], 16);
    EXPECT_EQ(static_cast<uint32_t>(header[5]), kSetPartColour | kSetPartGrid | kSetPartPreview);
    EXPECT_EQ(header[10], 1);
    EXPECT_EQ(header[11], static_cast<int32_t>(sent[i].payload.size() - 48));
    // The body is one transferable calibration, exactly: the super compound with the run's
    // colour factors, grid and preview; no display entries and no mask (not changed).
    lw::SLWTransferCalib read;
    const uint8_t* cursor = sent[i].payload.data() + 48;
    const uint8_t* end = sent[i].payload.data() + sent[i].payload.size();
    ASSERT_EQ(lw::SLWTransferCalib::ReadFromMemory(&cursor, &read, end), 1);
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(read.compound.superCompoundID, kSuperId);
    EXPECT_EQ(read.colorFactors.red, 0.5f);
    EXPECT_EQ(read.grid.points.count, structure.grid.points.count);
    EXPECT_EQ(read.image1.desc.Width, 256);
    EXPECT_EQ(read.corrections.head, nullptr);
    EXPECT_EQ(lw::HasMappingData(&read.mask), 0);
    lw::SLWTransferCalib::Clear(&read);
  }
}

TEST_F(PresenterCores, ARefusedLinkReturnsThePresenterToRest) {
  StoreSuperCompound({{"CORE_B", 1}});
  int error = 0;
  ASSERT_EQ(presenter_.BuildCoreNodes(&error), 1) << error;
  presenter_.iLoopIndex = 0;
  presenter_.SetStep(kStepCoreNodes);
  ASSERT_EQ(presenter_.ConnectCore(&error), 0);
  TakeSent();
  Answer(kCoreCmdConnect, 49, "CORE_B");
  EXPECT_EQ(presenter_.OnNetworkReply(&error), 1);
  EXPECT_EQ(error, 49);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
  EXPECT_EQ(presenter_.coreNodes[0].bConnected, 0);
  EXPECT_EQ(presenter_.EndRemoteParts(), 1);
  EXPECT_TRUE(TakeSent().empty());
}

// The teardown asks each linked core, in this order, to stop every agent of the presenter
// (command 3 with the stop request), to stop reporting on each followed kind (command 5) and to
// close the link (command 1), none with an answer; this core and unlinked ones are left alone.
TEST_F(PresenterCores, TheTeardownStopsUnfollowsAndDisconnectsInThatOrder) {
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(3);
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
  nodes[0].bConnected = 1;
  nodes[0].remoteAgents = {{31, 22}, {32, 12}};
  nodes[0].followedKinds = {7};
  std::snprintf(nodes[1].name, sizeof nodes[1].name, "CORE_A");
  nodes[1].bConnected = 1;
  nodes[1].bLocal = 1;
  std::snprintf(nodes[2].name, sizeof nodes[2].name, "CORE_C");
  nodes[2].bConnected = 0;
  EXPECT_EQ(presenter_.EndRemoteParts(), 1);
  EXPECT_TRUE(presenter_.coreNodes.empty());
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 4u);
  const int32_t expected[] = {kCoreCmdStopAgent, kCoreCmdStopAgent, kCoreCmdUnfollow,
                              kCoreCmdDisconnect};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command, expected[i]) << i;
    EXPECT_EQ(sent[i].core, "CORE_B");
    EXPECT_EQ(sent[i].wantsAnswer, 0);
  }
  int32_t words[3];
  ASSERT_EQ(sent[0].payload.size(), 404u);
  std::memcpy(words, sent[0].payload.data(), sizeof words);
  EXPECT_EQ(words[0], 3);
  EXPECT_EQ(words[1], 22) << "the agent's kind";
  EXPECT_EQ(words[2], 31) << "the agent";
  ASSERT_EQ(sent[2].payload.size(), 8u);
  std::memcpy(words, sent[2].payload.data(), 8);
  EXPECT_EQ(words[0], 7);
  EXPECT_EQ(words[1], 0);
  EXPECT_TRUE(sent[3].payload.empty());

  // Without the controller's queue the nodes still go.
  nodes.resize(1);
  nodes[0].bConnected = 1;
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
  presenter_.dsNetworkConfig = nullptr;
  EXPECT_EQ(presenter_.EndRemoteParts(), -1);
  EXPECT_TRUE(presenter_.coreNodes.empty());
}

// The run's end lets every other core go. A core that cannot be let go (the network
// controller's queue is gone) makes the end a failed one: the presenter reports its end (code 13;
// here, without a relay to carry the report, that gives -1, which ends the presenter) instead of
// resting at step 1 as after a clean stop.
TEST_F(PresenterCores, AnEndThatCannotLetACoreGoIsAFailedEnd) {
  for (const bool queueThere : {true, false}) {
    SCOPED_TRACE(queueThere ? "the queue takes the teardown" : "the queue is gone");
    std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
    nodes.resize(1);
    std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
    nodes[0].bConnected = 1;
    if (!queueThere) ASSERT_EQ(config_->Halt(kTestTimeout), 1);
    presenter_.SetStep(kStepFinish);
    int error = 0;
    EXPECT_EQ(presenter_.RunSteps(kPresenterMsgStop, &error), queueThere ? 1 : -1);
    EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
    EXPECT_TRUE(presenter_.coreNodes.empty()) << "the nodes go either way";
    const std::vector<Sent> sent = TakeSent();
    if (queueThere) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].command, kCoreCmdDisconnect);
    }
  }
}

// A core's mirror as the controller feeds it: a request the remote core served (code 1040 or
// 1041) with the request.
void ReportRequest(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, int32_t code,
                   const SLWUMA_BehaviourRequest& request) {
  std::vector<uint8_t> bytes(sizeof(SLWRemoteCoreEventPayload) + kRemoteRequestSize);
  SLWRemoteCoreEventPayload head;
  head.event.code = code;
  head.payloadSize = kRemoteRequestSize;
  std::memcpy(bytes.data(), &head, sizeof head);
  BehaviourRequestToWire(request, bytes.data() + sizeof head);
  ASSERT_EQ(mirror->WriteChannel(kChannelFeatureEventWithPayload, bytes.data(), controller), 1);
}

// The remote core's completion (1041) of a request with its file and result.
void ReportCompletion(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, const char* path,
                      int32_t result) {
  SLWUMA_BehaviourRequest request;
  request.category = 11;
  request.result = result;
  std::snprintf(request.path, sizeof request.path, "%s", path);
  ReportRequest(mirror, controller, kFeatureRequestWithPayload, request);
}

// The remote core's report (1040) of a set load a peer asked for, with its file and result.
void ReportLoad(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, const char* path,
                int32_t result, const char* peer = "CORE_A") {
  SLWUMA_BehaviourRequest request;
  request.category = 10;
  request.result = result;
  request.origin = 2;
  std::snprintf(request.originName, sizeof request.originName, "%s", peer);
  std::snprintf(request.path, sizeof request.path, "%s", path);
  ReportRequest(mirror, controller, kFeatureRequest, request);
}


// At the end of a run on a super compound each linked core saves its set (command 9: its set
// file, 143, 1 (waited there), 1): a core that cannot is done with a failure, one that reports its save with
// another file is still awaited, and once the last one reports the run ends and lets them go.
TEST_F(PresenterCores, TheSetSaveGoesToEachLinkedCoreAndEndsWhenTheLastReports) {
  MakeMirror();
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(3);
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::snprintf(nodes[i].name, sizeof nodes[i].name, "CORE_%c", static_cast<char>('B' + i));
    std::snprintf(nodes[i].setFile, sizeof nodes[i].setFile, "set_%zu.lws", i);
    nodes[i].bConnected = 1;
    nodes[i].bConfirmed = 1;
  }
  nodes[0].idFeatureDataSet = feature_->entityId;
  int error = 0;
  ASSERT_EQ(presenter_.RegisterAtCores(&error), -1) << "only CORE_B has a mirror here";
  nodes[1].bRegistered = nodes[2].bRegistered = 0;
  presenter_.setSave.fFlags = kSetSaveSet;
  presenter_.setSave.tOutputKind = kOutputSuperCompound;
  presenter_.SetStep(kStepSaveSet);
  ASSERT_EQ(presenter_.RequestSetSave(), 1);
  presenter_.SetStep(kStepSetSaving);
  EXPECT_EQ(presenter_.setSave.bAwaitingAnswer, 1);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command, 9);
    EXPECT_EQ(sent[i].wantsAnswer, 1);
    ASSERT_EQ(sent[i].payload.size(), 272u);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[i].payload.data()), nodes[i].setFile);
    int32_t words[3];
    std::memcpy(words, sent[i].payload.data() + 260, sizeof words);
    EXPECT_EQ(words[0], 143);
    EXPECT_EQ(words[1], 1) << "waited for there";
    EXPECT_EQ(words[2], 1);
  }

  // CORE_D cannot take the save: it is done, with the failure marked.
  Answer(9, 48, "CORE_D");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1);
  EXPECT_EQ(nodes[2].bSaving, 0);
  EXPECT_NE(presenter_.setSave.fEndStatus & kEndSetSaveFailed, 0u);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetSaving);

  // CORE_B reports a save of another file first, then its own (in a folder there).
  ReportCompletion(feature_.get(), controller_.get(), "C:\\sets\\other.lws", 1);
  EXPECT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1);
  EXPECT_EQ(nodes[0].bSaving, 1);
  ReportCompletion(feature_.get(), controller_.get(), "C:\\sets\\set_0.lws", 1);
  EXPECT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1);
  EXPECT_EQ(nodes[0].bSaving, 0);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetSaving) << "CORE_C is still saving";
  EXPECT_EQ(presenter_.OnRemoteNotify(-1, &error), 0);

  // CORE_C's answer: the last one; the run's end follows and lets every core go.
  Answer(9, 5, "CORE_C");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
  EXPECT_TRUE(presenter_.coreNodes.empty());
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  for (const Sent& s : sent) EXPECT_EQ(s.command, kCoreCmdDisconnect);
  EXPECT_EQ(feature_->watchers.count, 0);
}

// The final action goes to each linked, confirmed core as a behaviour request (command 6) in the
// remote core's layout: category 20, code 26, word 4 = 1, the flags with 0x101, 2, 4, the
// compound that core holds for the run's set (else the output's id), the file's name.
TEST_F(PresenterCores, TheFinalActionNamesTheCompoundEachCoreHoldsForTheSet) {
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(3);
  const lwos::SYSTEMTIME created{2026, 12, 3, 30, 14, 5, 6, 7};
  lwos::FILETIME stamp{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&created, &stamp));
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::snprintf(nodes[i].name, sizeof nodes[i].name, "CORE_%c", static_cast<char>('B' + i));
    nodes[i].bConnected = 1;
    nodes[i].bConfirmed = i < 2 ? 1 : 0;
    nodes[i].setStamp = stamp;
  }
  auto compound = std::make_unique<lw::SLWCalibCompound>();
  compound->MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  compound->superCompoundID = 17;
  compound->tmCreated = created;
  const auto* bytes = reinterpret_cast<const uint8_t*>(compound.get());
  nodes[0].compounds.assign(bytes, bytes + sizeof(lw::SLWCalibCompound));
  nodes[0].qCompounds = 1;
  std::snprintf(reinterpret_cast<char*>(presenter_.startParams.fixed.reserved), 260, "%s",
                "finish.lwa");
  presenter_.setSave.fFlags = kSetSaveFinalAction;
  presenter_.setSave.tOutputKind = kOutputSuperCompound;
  presenter_.setSave.idOutput = kSuperId;
  ASSERT_EQ(presenter_.RequestFinalAction(), 1);
  EXPECT_EQ(presenter_.setSave.bAwaitingAnswer, 1);
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u) << "the unconfirmed core is not asked";
  const int32_t expectedCompound[] = {17, kSuperId};
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].command, 6);
    EXPECT_EQ(sent[i].wantsAnswer, 1);
    ASSERT_EQ(sent[i].payload.size(), kRemoteRequestSize);
    int32_t words[15];
    std::memcpy(words, sent[i].payload.data(), sizeof words);
    EXPECT_EQ(words[0], 20);
    EXPECT_EQ(words[1], 26);
    EXPECT_EQ(words[2], -1);
    EXPECT_EQ(words[4], 1);
    EXPECT_EQ(words[11] & 0x101, 0x101);
    EXPECT_EQ(words[12], 2);
    EXPECT_EQ(words[13], 4);
    EXPECT_EQ(words[14], expectedCompound[i]) << sent[i].core;
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[i].payload.data() + 60), "finish.lwa");
    EXPECT_EQ(nodes[i].bSaving, 1);
  }
}

// This core is one of a super compound's cores but is not linked to itself: its own set is
// saved through the root scheduler as for an output of its own, and the save step waits for its
// answer (message 91) as for the other cores' reports.
TEST_F(PresenterCores, ThisCoresOwnSetIsSavedWithTheOtherCoresSets) {
  MakeRequestSlot();
  MakeMirror();
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(2);
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_B");
  std::snprintf(nodes[0].setFile, sizeof nodes[0].setFile, "hall.lws");
  nodes[0].bConnected = 1;
  nodes[0].bConfirmed = 1;
  nodes[0].idFeatureDataSet = feature_->entityId;
  std::snprintf(nodes[1].name, sizeof nodes[1].name, "CORE_A");
  nodes[1].bLocal = 1;
  nodes[1].bConfirmed = 1;
  int error = 0;
  ASSERT_EQ(presenter_.RegisterAtCores(&error), 1) << error;
  presenter_.setSave.fFlags = kSetSaveSet;
  presenter_.setSave.tOutputKind = kOutputSuperCompound;
  std::snprintf(presenter_.setSave.setFolder, sizeof presenter_.setSave.setFolder, "/data");
  std::snprintf(presenter_.setSave.setFile, sizeof presenter_.setSave.setFile, "hall.lws");
  presenter_.SetStep(kStepSaveSet);
  ASSERT_EQ(presenter_.RequestSetSave(), 1);
  presenter_.SetStep(kStepSetSaving);
  EXPECT_EQ(presenter_.setSave.bAwaitingAnswer, 1);
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].core, "CORE_B");
  EXPECT_EQ(app_->request.category, 22) << "this core's save went to the root scheduler";
  EXPECT_EQ(app_->request.fFlags, 143u);
  EXPECT_STREQ(app_->request.path, "/data/hall.lws");
  EXPECT_EQ(nodes[1].bSaving, 1);

  // This core's save is answered first: CORE_B is still awaited.
  ASSERT_EQ(presenter_.OnEndActionDone(kPresenterMsgSetSaved, 1, &error), 1);
  EXPECT_EQ(nodes[1].bSaving, 0);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetSaving);
  EXPECT_EQ(presenter_.setSave.fEndStatus, 0u);

  ReportCompletion(feature_.get(), controller_.get(), "C:\\sets\\hall.lws", 1);
  EXPECT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate) << "both saved, the run ended";
  EXPECT_EQ(presenter_.setSave.fEndStatus, 0u);
}

// A save this core's root scheduler answers as failed (or cannot be posted) marks the set save
// failed, which skips the final action, though the other cores saved theirs.
TEST_F(PresenterCores, AFailedSaveOfThisCoresOwnSetMarksTheSetSaveFailed) {
  std::vector<SLWPresenterCoreNode>& nodes = presenter_.coreNodes;
  nodes.resize(1);
  std::snprintf(nodes[0].name, sizeof nodes[0].name, "CORE_A");
  nodes[0].bLocal = 1;
  presenter_.setSave.fFlags = kSetSaveSet | kSetSaveFinalAction;
  presenter_.setSave.tOutputKind = kOutputSuperCompound;
  std::snprintf(presenter_.setSave.setFile, sizeof presenter_.setSave.setFile, "hall.lws");
  presenter_.SetStep(kStepSaveSet);
  // No root scheduler takes the request.
  ASSERT_EQ(presenter_.RequestSetSave(), 1);
  EXPECT_EQ(presenter_.setSave.bAwaitingAnswer, 0);
  EXPECT_NE(presenter_.setSave.fEndStatus & kEndSetSaveFailed, 0u);
  EXPECT_EQ(presenter_.RequestFinalAction(), 1);
  EXPECT_NE(presenter_.setSave.fEndStatus & kEndSetSaveFailed, 0u);

  // Posted, and answered as failed while another core still saves.
  MakeRequestSlot();
  nodes.resize(2);
  std::snprintf(nodes[1].name, sizeof nodes[1].name, "CORE_B");
  std::snprintf(nodes[1].setFile, sizeof nodes[1].setFile, "hall.lws");
  nodes[1].bConnected = 1;
  presenter_.setSave.fEndStatus = 0;
  presenter_.SetStep(kStepSaveSet);
  ASSERT_EQ(presenter_.RequestSetSave(), 1);
  presenter_.SetStep(kStepSetSaving);
  ASSERT_EQ(nodes[0].bSaving, 1);
  int error = 0;
  ASSERT_EQ(presenter_.OnEndActionDone(kPresenterMsgSetSaved, -1, &error), 1);
  EXPECT_EQ(nodes[0].bSaving, 0);
  EXPECT_NE(presenter_.setSave.fEndStatus & kEndSetSaveFailed, 0u);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetSaving) << "CORE_B is still saving";
}

// The set-up of a run on CORE_B and this core, up to the set loads: CORE_B linked, its list
// answered with the bytes given.
// The remote core's report of an agent of that type started (1035, with its start request, as
// a peer named peer asked for it for the requester) or ended (1036).
void ReportAgent(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, int32_t code,
                 int32_t agent, int32_t type, const char* peer, int32_t requester) {
  SLWRemoteCoreEvent event;
  event.code = code;
  event.agentNumber = agent;
  event.type = type;
  event.flag = 1;
  if (code == kFeatureAgentEnded) {
    ASSERT_EQ(mirror->WriteChannel(kChannelFeatureEvent, &event, controller), 1);
    return;
  }
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = type;
  request.origin = 2;
  std::snprintf(request.originName, sizeof request.originName, "%s", peer);
  request.idRequester = requester;
  std::vector<uint8_t> bytes(sizeof(SLWRemoteCoreEventPayload) + kRemoteRequestSize);
  SLWRemoteCoreEventPayload head;
  head.event = event;
  head.payloadSize = kRemoteRequestSize;
  std::memcpy(bytes.data(), &head, sizeof head);
  BehaviourRequestToWire(request, bytes.data() + sizeof head);
  ASSERT_EQ(mirror->WriteChannel(kChannelFeatureEventWithPayload, bytes.data(), controller), 1);
}

// The remote core's report that its agent's interaction of that type began (1031) with its
// member count.
void ReportInteraction(CLWDS_RemoteCoreFeature* mirror, CLWAgent* controller, int32_t agent,
                       int32_t number, int32_t type, int32_t members) {
  SLWRemoteCoreEvent event;
  event.code = kFeatureInteractionBegin;
  event.agentNumber = agent;
  event.number = number;
  event.type = type;
  event.count = members;
  ASSERT_EQ(mirror->WriteChannel(kChannelFeatureEvent, &event, controller), 1);
}

// The controller's answer to command 18 as it comes back: the request's head (the owner and
// member asked for), then the control block's head and the display list's bytes.
std::vector<uint8_t> DisplaysReply(int32_t owner, int32_t member, uint32_t listBytes) {
  SLWNetMirrorHeader header;
  header.interactionType = 32;
  header.remoteOwner = owner;
  header.memberIndex = member;
  std::vector<uint8_t> bytes(sizeof header + 20 + listBytes, 0x5A);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

class PresenterCoreSets : public PresenterCores {
 protected:
  void LinkCoreB(const std::vector<uint8_t>& list) {
    StoreSuperCompound({{"CORE_B", 1}});
    if (feature_ == nullptr) MakeMirror();
    int error = 0;
    ASSERT_EQ(presenter_.BuildCoreNodes(&error), 1) << error;
    presenter_.iLoopIndex = 0;
    presenter_.SetStep(kStepCoreNodes);
    ASSERT_EQ(presenter_.ConnectCore(&error), 0);
    Answer(kCoreCmdConnect, 0, "CORE_B");
    ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
    Answer(kCoreCmdCompounds, 0, "CORE_B", list);
    ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  }
  SLWPresenterCoreNode& CoreB() { return presenter_.coreNodes.at(0); }
};

// A core whose list lacks the run's set is asked to load it (command 10: the set file, 9, 1, 1)
// and the run waits for that core's report of the load this core asked for: a report of another
// file or for another peer changes nothing, a failed load is tried again under the set's path
// there, a successful one ends the wait; whatever the core loaded has its compounds asked for
// again.
TEST_F(PresenterCoreSets, ACoreLackingTheSetLoadsItAndTheRunWaitsForItsReport) {
  lw::GlobalCoreFiles.bCurrentSet = 1;
  std::snprintf(lw::GlobalCoreFiles.strCurrentSetPath, sizeof lw::GlobalCoreFiles.strCurrentSetPath,
                "%s", "/data/hall.lws");
  LinkCoreB(std::vector<uint8_t>(kCoreCompoundRecordSize));
  ASSERT_EQ(presenter_.coreNodes.size(), 2u);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetsLoading);
  EXPECT_EQ(CoreB().bLoading, 1);
  std::vector<Sent> sent = TakeSent();
  ASSERT_GE(sent.size(), 1u);
  const Sent& load = sent.back();
  EXPECT_EQ(load.command, 10);
  EXPECT_EQ(load.core, "CORE_B");
  EXPECT_EQ(load.wantsAnswer, 1);
  ASSERT_EQ(load.payload.size(), 272u);
  EXPECT_STREQ(reinterpret_cast<const char*>(load.payload.data()), "hall.lws");
  int32_t words[3];
  std::memcpy(words, load.payload.data() + 260, sizeof words);
  EXPECT_EQ(words[0], 9);
  EXPECT_EQ(words[1], 1) << "waited for there";
  EXPECT_EQ(words[2], 1);

  const int32_t mirror = feature_->entityId;
  int error = 0;
  const auto commands = [&] {
    std::vector<int32_t> codes;
    for (const Sent& s : TakeSent()) codes.push_back(s.command);
    return codes;
  };
  ReportLoad(feature_.get(), controller_.get(), "C:\\exchange\\other.lws", 1);
  ReportLoad(feature_.get(), controller_.get(), "C:\\exchange\\hall.lws", 1, "CORE_X");
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(CoreB().bLoading, 1) << "another file, another peer";
  EXPECT_EQ(commands(), std::vector<int32_t>{kCoreCmdCompounds});

  // The load fails: tried again under the set's path on CORE_B.
  ReportLoad(feature_.get(), controller_.get(), "C:\\exchange\\hall.lws", -1);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(CoreB().bLoading, 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepSetsLoading);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 10);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].payload.data()), "/sets/CORE_B.lws");

  // Loaded: the wait ends, and CORE_B is asked for a network presenter.
  ReportLoad(feature_.get(), controller_.get(), "/sets/CORE_B.lws", 1);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  EXPECT_EQ(commands(), (std::vector<int32_t>{kCoreCmdCompounds, 2}));
  lw::GlobalCoreFiles.bCurrentSet = 0;
}

// A load that fails with no other path to try, and a core that refuses the load request, fail
// the set-up: the presenter goes back to rest (the next run or its end lets the cores go).
TEST_F(PresenterCoreSets, ALoadThatFailsForGoodTakesTheRunBackToRest) {
  LinkCoreB(std::vector<uint8_t>(kCoreCompoundRecordSize));
  ASSERT_EQ(presenter_.LoadStep(), kStepSetsLoading);
  ASSERT_STREQ(CoreB().setFile, "/sets/CORE_B.lws") << "no last set: the row's path, none other";
  TakeSent();
  int error = 0;
  ReportLoad(feature_.get(), controller_.get(), "/sets/CORE_B.lws", 0);
  EXPECT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), -1);
  EXPECT_EQ(error, kErrPresenterNoNetwork);
  EXPECT_EQ(CoreB().bLoading, 0);

  // Through the message: back to rest, the presenter goes on.
  CoreB().bLoading = 1;
  ReportLoad(feature_.get(), controller_.get(), "/sets/CORE_B.lws", -1);
  int32_t result = 0;
  EXPECT_EQ(presenter_.HandleMessage(&error, &result, 0, AM_FEATURE_EVENT, feature_->entityId), 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);

  presenter_.SetStep(kStepSetsLoading);
  CoreB().bLoading = 1;
  Answer(10, 21, "CORE_B");
  EXPECT_EQ(presenter_.OnNetworkReply(&error), -1);
  EXPECT_EQ(error, 48);
  EXPECT_EQ(CoreB().bLoading, 0);

  // A core that lacks the set with no set to name fails step 6.
  CoreB().setFile[0] = 0;
  EXPECT_EQ(presenter_.LoadSetsAtCores(&error), -1);
  EXPECT_EQ(error, lw::kErrBadArgument);
}

// Once the cores hold the set, each other core is asked to start a network presenter for this
// presenter (command 2: category 2, code 22, target -1, word 4 = 1, word 11 = the local word,
// word 99 = the presenter), and the set-up waits for the core's report of it: an agent started
// for another peer or another presenter is not it. The teardown stops it (command 3); one that
// ended is no longer stopped.
TEST_F(PresenterCoreSets, EachOtherCoreStartsANetworkPresenterForThePresenter) {
  LinkCoreB(ListHoldingTheSet(4));
  ASSERT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  std::vector<Sent> sent = TakeSent();
  ASSERT_FALSE(sent.empty());
  const Sent& start = sent.back();
  EXPECT_EQ(start.command, 2);
  EXPECT_EQ(start.core, "CORE_B");
  EXPECT_EQ(start.wantsAnswer, 1);
  ASSERT_EQ(start.payload.size(), kRemoteRequestSize);
  int32_t words[100];
  std::memcpy(words, start.payload.data(), sizeof words);
  EXPECT_EQ(words[0], 2);
  EXPECT_EQ(words[1], 22);
  EXPECT_EQ(words[2], -1);
  EXPECT_EQ(words[4], 1);
  EXPECT_EQ(words[11], 0);
  EXPECT_EQ(words[99], kPresenterId);

  // Answered as started: still waiting, and not asked twice.
  int error = 0;
  Answer(2, 0, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_EQ(presenter_.RunSteps(AM_TICK, &error), 1);
  EXPECT_TRUE(TakeSent().empty());
  const int32_t mirror = feature_->entityId;
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, 40, 22, "CORE_X");
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, 41, 22, "CORE_A", 5);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  EXPECT_EQ(CoreB().idNetPresenter, -1);

  // Another agent of the presenter's there and then its network presenter.
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, 33, 12);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(CoreB().idNetPresenter, kNetPresenterId);
  EXPECT_TRUE(TakeSent().empty()) << "its interaction is not there yet";

  // Its interaction begins: member 1 of it (control type 34) is asked for.
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5, 32, 2);
  ASSERT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 18);
  EXPECT_EQ(sent[0].wantsAnswer, 1);
  ASSERT_EQ(sent[0].payload.size(), sizeof(SLWNetMirrorHeader));
  SLWNetMirrorHeader asked;
  std::memcpy(&asked, sent[0].payload.data(), sizeof asked);
  EXPECT_EQ(asked.interactionType, 32);
  EXPECT_EQ(asked.remoteInteraction, 5);
  EXPECT_EQ(asked.remoteOwner, kNetPresenterId);
  EXPECT_EQ(asked.memberCount, 2);
  EXPECT_EQ(asked.memberIndex, 1);
  EXPECT_EQ(asked.memberType, 34);

  // An answer for another member, or short, is not the list; the list is kept and links it.
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId, 0));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  EXPECT_EQ(CoreB().bNetPresenterLinked, 0);
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId, 1, 100));
  presenter_.OnNetworkReply(&error);
  // With no display outputs to make here the run then falls back; its end stops both agents.
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].command, kCoreCmdStopAgent);
  EXPECT_EQ(sent[0].payload.at(8), 33);
  EXPECT_EQ(sent[1].command, kCoreCmdStopAgent);
  EXPECT_EQ(sent[1].payload.at(8), kNetPresenterId);
  EXPECT_EQ(sent[2].command, kCoreCmdDisconnect);
}

// A core that cannot start the network presenter fails the set-up, and a network presenter that
// ends on its core (the core going away, say) is no longer the node's while the run goes on
// presenting on this core's displays.
TEST_F(PresenterCoreSets, ANetworkPresenterRefusedOrEndedIsNotTheCoresAnyMore) {
  LinkCoreB(ListHoldingTheSet(4));
  ASSERT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  TakeSent();
  int error = 0;
  Answer(2, 30, "CORE_B");
  int32_t result = 0;
  EXPECT_EQ(presenter_.HandleMessage(&error, &result, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(error, 30);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);

  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ASSERT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1) << error;
  EXPECT_EQ(CoreB().idNetPresenter, kNetPresenterId);

  // While presenting a display list that changes is read again.
  presenter_.SetStep(kStepPresenting);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  ASSERT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1) << error;
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 18);
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId, 1, 40));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(CoreB().netDisplayList.size(), 60u);
  EXPECT_EQ(presenter_.LoadStep(), kStepPresenting);

  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentEnded, kNetPresenterId);
  ASSERT_EQ(presenter_.OnRemoteNotify(feature_->entityId, &error), 1) << error;
  EXPECT_EQ(CoreB().idNetPresenter, -1);
  EXPECT_TRUE(CoreB().remoteAgents.empty());
  EXPECT_EQ(presenter_.LoadStep(), kStepPresenting);

  // The core's link goes, and its mirror with it: its last notice and the teardown find no
  // mirror, which fails neither; the run stays until it is stopped.
  const int32_t mirror = feature_->entityId;
  CLWDataSet* removed = nullptr;
  ASSERT_EQ(core.dataSetRegistry.RemoveById(mirror, &removed, kTestTimeout, &error), 1) << error;
  std::erase(registered_, feature_.get());
  EXPECT_EQ(presenter_.OnRemoteNotify(mirror, &error), 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepPresenting);
  EXPECT_EQ(presenter_.EndRemoteParts(), 1);
  EXPECT_TRUE(presenter_.coreNodes.empty());
}

// A core's list for the run: the super compound of the set with one member display compound
// (id 7) of displays 1 and 2, and a calibration of display 1 alone.
std::vector<uint8_t> ListWithTwoDisplays() {
  std::vector<std::unique_ptr<lw::SLWCalibCompound>> made;
  for (int i = 0; i < 3; ++i) made.push_back(std::make_unique<lw::SLWCalibCompound>());
  lw::SLWCalibCompound& super = *made[0];
  super.MethDesc.fExtCalib = lw::kExtCalibSuperCompound;
  super.superCompoundID = 4;
  super.tmCreated = lwos::SYSTEMTIME{2026, 12, 3, 30, 14, 5, 6, 7};
  super.ScatterCalibInfo[0].bSuitable = 1;
  super.ScatterCalibInfo[0].tScatterCorr = 2;
  // A member compound's node names it by its number; its devices stay reset, as a core that
  // took the super compound in makes them.
  super.ScatterCalibInfo[0].tileID = 7;
  super.ScatterCalibInfo[0].srcPrjInfo.resID = -1;
  lw::SLWCalibCompound& member = *made[1];
  member.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
  member.compoundID = 7;
  for (int d = 0; d < 2; ++d) {
    member.ScatterCalibInfo[d].bSuitable = 1;
    member.ScatterCalibInfo[d].srcPrjInfo.resID = d + 1;
  }
  made[2]->PrjInfo.resID = 1;
  std::vector<uint8_t> bytes;
  for (const auto& c : made) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.get());
    bytes.insert(bytes.end(), p, p + sizeof(lw::SLWCalibCompound));
  }
  return bytes;
}

// Once its network presenter is linked, a core's displays of the compound are read from its
// list, each display it calibrated has its calibration item read (command 13: 0, the display,
// -1, -1, 9), and then all its displays are assigned to its network presenter in one message
// (command 20: {22, the presenter, count, 0}, then a link request per display: number, word,
// kind, 22, the presenter, the core's name, 1, 1); the core's answer moves the set-up on.
TEST_F(PresenterCoreSets, ACoresDisplaysAreReadTheirItemsFetchedAndAssignedToItsPresenter) {
  MakeMirror();
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  LinkCoreB(ListWithTwoDisplays());
  ASSERT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  TakeSent();
  int error = 0;
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepCalibItem);
  ASSERT_EQ(CoreB().displays.size(), 3u);
  EXPECT_EQ(CoreB().displays[0].number, 1);
  EXPECT_EQ(CoreB().displays[1].number, 2);
  EXPECT_EQ(CoreB().displays[2].kind, kNetDisplaySuperCompound);
  EXPECT_EQ(CoreB().displays[2].number, 4);
  ASSERT_EQ(presenter_.remoteDisplayIds.size(), 2u);
  // The network correction finds CORE_B's two displays (not the super compound's entry) in
  // the presentation structure, and the node keeps them once it starts.
  {
    const lw::SLWRemoteCoreDisplays* remote = inOut_->correction.remoteCores.head;
    ASSERT_NE(remote, nullptr);
    EXPECT_STREQ(remote->coreName, "CORE_B");
    EXPECT_EQ(remote->kind, 39);
    EXPECT_EQ(remote->word, 4);
    // The correction's messages go to the network presenter, for the super compound.
    EXPECT_EQ(remote->stateWords[0], kNetPresenterId);
    EXPECT_EQ(remote->stateWords[1], 4);
    EXPECT_EQ(remote->next, nullptr);
    ASSERT_EQ(remote->displays.count, 2);
    ASSERT_EQ(presenter_.TakeRemoteDisplayLists(&error), 1) << error;
    ASSERT_EQ(CoreB().correctionDisplays.size(), 2u);
    EXPECT_EQ(std::memcmp(&CoreB().correctionDisplays[1], &CoreB().displays[1],
                          sizeof(lw::SLWDisplayDesc)),
              0);
  }
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 13);
  ASSERT_EQ(sent[0].payload.size(), 48u);
  int32_t selector[5];
  std::memcpy(selector, sent[0].payload.data(), sizeof selector);
  EXPECT_EQ(selector[0], 0);
  EXPECT_EQ(selector[1], 1);
  EXPECT_EQ(selector[2], -1);
  EXPECT_EQ(selector[3], -1);
  EXPECT_EQ(selector[4], 9);

  // The item (behind its selector) is kept; display 2 has no calibration there and is not
  // asked for; the assignment follows.
  std::vector<uint8_t> item(48 + 30, 7);
  std::memcpy(item.data(), selector, sizeof selector);
  Answer(13, 0, "CORE_B", item);
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_EQ(CoreB().calibItems.count(1), 1u);
  EXPECT_EQ(CoreB().calibItems[1].size(), 30u);
  EXPECT_EQ(inOut_->correction.corrections.head, nullptr)
      << "an item that is no mapping record leaves the structure as it was";
  EXPECT_EQ(presenter_.LoadStep(), kStepAssigning);
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].command, 20);
  // Both displays and the super compound, whose data set there takes the correction's content.
  ASSERT_EQ(sent[0].payload.size(), 16u + 3 * 100u);
  int32_t head[4];
  std::memcpy(head, sent[0].payload.data(), sizeof head);
  EXPECT_EQ(head[0], 22);
  EXPECT_EQ(head[1], kNetPresenterId);
  EXPECT_EQ(head[2], 3);
  EXPECT_EQ(head[3], 0);
  for (int d = 0; d < 3; ++d) {
    int32_t words[5];
    const uint8_t* link = sent[0].payload.data() + 16 + d * 100;
    std::memcpy(words, link, sizeof words);
    EXPECT_EQ(words[0], d < 2 ? d + 1 : 4);
    EXPECT_EQ(words[2], d < 2 ? kNetDisplayOwn : kNetDisplaySuperCompound);
    EXPECT_EQ(words[3], 22);
    EXPECT_EQ(words[4], kNetPresenterId);
    EXPECT_STREQ(reinterpret_cast<const char*>(link + 20), "CORE_B");
    int32_t tail[2];
    std::memcpy(tail, link + 92, sizeof tail);
    EXPECT_EQ(tail[0], 1);
    EXPECT_EQ(tail[1], 1);
  }

  // Assigned: this core has no display of the compound, so the run goes on to its source (a
  // playlist, whose loader this test cannot make: the run falls back and lets CORE_B go).
  SLWPresenterSource playlist;
  playlist.tKind = kSourcePlaylist;
  playlist.bSelected = 1;
  presenter_.vSources = {playlist};
  Answer(20, 0, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
  EXPECT_EQ(presenter_.boundSources.size(), 1u) << "the run reached its source";
  EXPECT_TRUE(presenter_.remoteDisplayIds.empty());
}

// The item comes back behind the selector it was asked with: one under another display's
// selector is not taken for the display asked (the set-up goes on without it); the asked
// display's mapping record becomes the mask of its correction entry.
TEST_F(PresenterCoreSets, AnItemIsTakenOnlyForTheDisplayItWasAskedFor) {
  MakeMirror();
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  LinkCoreB(ListWithTwoDisplays());
  int error = 0;
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_EQ(presenter_.LoadStep(), kStepCalibItem);
  const auto item = [](int32_t display) {
    lw::SLWMask mask;
    EXPECT_EQ(lw::SLWMask::Init(&mask, 16, 9, 1, 1), 1);
    std::vector<uint8_t> bytes(48 + lw::MappingMemorySize(&mask), 0);
    const int32_t selector[5] = {0, display, -1, -1, 9};
    std::memcpy(bytes.data(), selector, sizeof selector);
    uint8_t* cursor = bytes.data() + 48;
    EXPECT_EQ(lw::MappingToMemory(&cursor, bytes.data() + bytes.size(), &mask), 1);
    lw::SLWMask::Clear(&mask);
    return bytes;
  };
  Answer(13, 0, "CORE_B", item(2));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_TRUE(CoreB().calibItems.empty());
  EXPECT_EQ(inOut_->correction.corrections.head, nullptr);
  EXPECT_EQ(presenter_.LoadStep(), kStepAssigning);

  // Asked again, as the step asks for display 1.
  presenter_.SetStep(kStepCalibItem);
  presenter_.iDisplayLoop = 0;
  CoreB().pendingCommand = 13;
  Answer(13, 0, "CORE_B", item(1));
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(CoreB().calibItems.count(1), 1u);
  const lw::SLWCorrectionEntry* entry = inOut_->correction.corrections.head;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->displayId, 1);
  EXPECT_STREQ(entry->coreName, "CORE_B");
  EXPECT_EQ(entry->mask._ViewW, 16);
  EXPECT_EQ(entry->mask._ViewH, 9);
}

// A display list that cannot be read while step 8 waits for it fails the set-up (the set-up
// cannot go on without the core's displays); one read later, while presenting, changes nothing.
TEST_F(PresenterCoreSets, AnUnreadableDisplayListTakesTheSetUpBackToRest) {
  MakeMirror();
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  LinkCoreB(ListWithTwoDisplays());
  ASSERT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  int error = 0;
  int32_t result = 0;
  Answer(18, 0, "CORE_B", std::vector<uint8_t>(60));
  EXPECT_EQ(presenter_.HandleMessage(&error, &result, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(error, lw::kErrBadArgument) << "too short for a list";
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);

  presenter_.SetStep(kStepPresenting);
  Answer(18, 13, "CORE_B");
  EXPECT_EQ(presenter_.HandleMessage(&error, &result, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(presenter_.LoadStep(), kStepPresenting);
}

// A core that refuses the assignment fails the set-up.
TEST_F(PresenterCoreSets, ARefusedAssignmentTakesTheRunBackToRest) {
  MakeMirror();
  ReportAgent(feature_.get(), controller_.get(), kFeatureAgentStarted, kNetPresenterId);
  ReportInteraction(feature_.get(), controller_.get(), kNetPresenterId, 5);
  LinkCoreB(ListWithTwoDisplays());
  int error = 0;
  Answer(18, 0, "CORE_B", DisplaysReply(kNetPresenterId));
  Answer(13, 21, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  ASSERT_EQ(presenter_.LoadStep(), kStepAssigning) << "an item that cannot be read is skipped";
  EXPECT_TRUE(CoreB().calibItems.empty());
  Answer(20, 5, "CORE_B");
  int32_t result = 0;
  EXPECT_EQ(presenter_.HandleMessage(&error, &result, 0, AM_NETQUEUE, 0), 1);
  EXPECT_EQ(error, 48);
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate);
}

// A core waits for the loads and saves this core asks of it and reports no waited request: its
// answer to command 10 or 9 with status 0 is the completion. The load's answer ends the core's
// loading (its compounds asked for again) and moves the set-up on; the save's ends the save step.
TEST_F(PresenterCoreSets, TheCoresAnswerToAWaitedLoadOrSaveIsItsCompletion) {
  LinkCoreB(std::vector<uint8_t>(kCoreCompoundRecordSize));
  ASSERT_EQ(presenter_.LoadStep(), kStepSetsLoading);
  TakeSent();
  int error = 0;
  Answer(10, 0, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(CoreB().bLoading, 0);
  EXPECT_EQ(presenter_.LoadStep(), kStepNetPresenters);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, kCoreCmdCompounds);
  EXPECT_EQ(sent[1].command, 2);

  // The save at the end of the run.
  presenter_.setSave.fFlags = kSetSaveSet;
  presenter_.setSave.tOutputKind = kOutputSuperCompound;
  presenter_.SetStep(kStepSaveSet);
  std::snprintf(CoreB().setFile, sizeof CoreB().setFile, "hall.lws");
  ASSERT_EQ(presenter_.RequestSetSave(), 1);
  presenter_.SetStep(kStepSetSaving);
  // (This core's own save cannot be posted here, without a root scheduler.)
  ASSERT_EQ(CoreB().bSaving, 1);
  Answer(9, 0, "CORE_B");
  ASSERT_EQ(presenter_.OnNetworkReply(&error), 1) << error;
  EXPECT_EQ(presenter_.LoadStep(), kStepEvaluate) << "saved; the run ended";
  EXPECT_TRUE(presenter_.coreNodes.empty());
}

}  // namespace
}  // namespace LWRunTimeEnvironement
