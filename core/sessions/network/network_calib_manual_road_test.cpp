// The manual adjustment across cores through the whole network calibration: the preset and the
// adjustment as real step agents answered by the front end, the cores as the stand-in controller
// answers for them (each makes a compound of its part of the layout, gives its displays for the
// adjustment and takes the display calibrations it is sent).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/agents/agent_test_support.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/manual_compound.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/sessions/network/network_calib_session_test_support.h"
#include "core/sessions/network/network_manual_preset.h"
#include "core/steps/manual/manual_mp_store.h"
#include "core/steps/manual/net_manual_mp_step.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

constexpr int32_t kManualGeometry = 5;
constexpr int32_t kCommand = 14;  // a data block to a core
constexpr int32_t kItem = 13;     // an item of a core's calibration

SLWRemoteEntry HeaderOf(const std::vector<uint8_t>& block) {
  SLWRemoteEntry head;
  if (block.size() >= sizeof head) std::memcpy(&head, block.data(), sizeof head);
  return head;
}

std::vector<uint8_t> BytesOf(const SLWRemoteEntry& head) {
  const auto* at = reinterpret_cast<const uint8_t*>(&head);
  return {at, at + sizeof head};
}

// A core's manual displays as a core gives them for the adjustment: a count, then its n
// displays (ids 0..n-1) of compound `made`, each placed on the layout by its grid image.
std::vector<uint8_t> ManualDisplayRecords(int32_t n, int32_t made) {
  std::vector<std::unique_ptr<lw::SLWTransferCalib>> records;
  for (int32_t i = 0; i < n; ++i) {
    auto display = std::make_unique<lw::SLWTransferCalib>();
    display->compound.compoundID = made;
    display->compound.PrjInfo.resID = i;
    display->compound.PrjInfo.rDimW = 1920;
    display->compound.PrjInfo.rDimH = 1080;
    EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&display->grid, 1.6f, lw::kGridTopoRegular, 0, 3, 3), 1);
    EXPECT_EQ(WarpGridToGridImage(display->grid, 7, &display->image1), 1);
    records.push_back(std::move(display));
  }
  const auto count = static_cast<uint32_t>(n);
  uint64_t size = sizeof count;
  for (const auto& r : records) size += lw::SLWTransferCalib::GetBinarySize(r.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::memcpy(bytes.data(), &count, sizeof count);
  uint8_t* cursor = bytes.data() + sizeof count;
  for (const auto& r : records) {
    EXPECT_EQ(lw::SLWTransferCalib::WriteToMemory(r.get(), &cursor, bytes.data() + bytes.size()), 1);
  }
  return bytes;
}

// The commands a core was sent without the messages to its presenter (20): the display choice
// and the adjustment's pictures tell the presenter as the front end acts.
std::vector<int32_t> WithoutPresenterMessages(std::vector<int32_t> sent) {
  sent.erase(std::remove(sent.begin(), sent.end(), 20), sent.end());
  return sent;
}

class NetCalibManualRoadTest : public NetCalibSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NetCalibSessionTest::SetUp());
    ASSERT_EQ(RegisterNetManualMPClass(), 1);
    calibType = kNetTypeManual;
  }
  void TearDown() override {
    NetCalibSessionTest::TearDown();
    UnregisterAgentClass("CLWPA_NetManualMPAdjust");
  }
  // A core with n displays that makes compound `made` of its part of a layout (answering with
  // the header that names it) and gives that compound's displays when asked to take it up; it
  // lists the compound among its own, as a manual display compound over its displays.
  CoreScript ManualCore(const std::string& core, int32_t n, int32_t made) {
    CoreScript script = Calibrated(core, n, made);
    script.records[0].MethDesc.tCorrGeom = kManualGeometry;
    script.records[0].MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    script.change = [made](const std::vector<uint8_t>& block, int32_t*) {
      SLWRemoteEntry head = HeaderOf(block);
      if (head.iKind != kRemoteKindManualLayout) return block;
      head.tAddressing = 3;
      head.iCompound = made;
      head.bPayload = 0;
      head.qPayloadSize = 0;
      return BytesOf(head);
    };
    script.item = [made, n](int32_t) {
      SLWRemoteEntry head;
      head.tAddressing = 3;
      head.iDisplay = 0;
      head.iCompound = made;
      head.iKind = 15;
      std::vector<uint8_t> answer = BytesOf(head);
      const std::vector<uint8_t> records = ManualDisplayRecords(n, made);
      answer.insert(answer.end(), records.begin(), records.end());
      return answer;
    };
    return script;
  }
  // The front end confirms the test's nth preset dialog, then (unless the run ends before it,
  // 0) its adjustmentNth adjustment's.
  void ConfirmManualStages(CLWSA_NetCalib* session, size_t nth = 1, size_t adjustmentNth = 1) {
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, nth,
                                    CLWPA_NetManualMPAdjust::kInteractionPreset));
    Answer(session->agentGui, LW_NOTIFY_NEXT);
    if (adjustmentNth == 0) return;
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, adjustmentNth,
                                    CLWPA_NetManualMPAdjust::kInteractionAdjust));
    Answer(session->agentGui, LW_NOTIFY_NEXT);
  }
  // The commands a core was sent once it was let go (1; bounded): the presenter's messages of a
  // step agent still ending may follow.
  std::vector<int32_t> SentUntilLetGo(const std::string& core) {
    std::vector<int32_t> sent = controller->Sent(core);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
         std::count(sent.begin(), sent.end(), 1) == 0 && std::chrono::steady_clock::now() < until;
         sent = controller->Sent(core)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return sent;
  }
  // What the adjustment's state holds: valid, its canvas and its displays' core names; and the
  // canvas of the session's preset laid out.
  struct StateSeen {
    int32_t bValid = 0;
    int32_t canvasW = 0;
    int32_t canvasH = 0;
    std::vector<std::string> names;
    int32_t layoutW = -1;
    int32_t layoutH = -1;
  };
  StateSeen State() {
    StateSeen seen;
    CLWSA_NetCalib* session = starting.load();
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    lw::SLWManualMPState* state = nullptr;
    if (session->pOwnDs->ReadLocked(frontend.get(), kChannelManualMPStateAddress, &state) == 1 &&
        state != nullptr) {
      seen.bValid = state->bValid;
      seen.canvasW = state->canvasW;
      seen.canvasH = state->canvasH;
      for (int32_t i = 0; i < state->names.count; ++i) {
        seen.names.emplace_back(state->names.data[i].szName);
      }
    }
    lw::SLWManualMPPreset* preset = nullptr;
    lw::SLWManualMPPreset laid;
    int err = 0;
    if (session->pOwnDs->ReadLocked(frontend.get(), kChannelManualMPPresetAddress, &preset) == 1 &&
        preset != nullptr && LayoutManualPreset(&laid, preset, &err) == 1) {
      seen.layoutW = PresetCanvasWidth(laid);
      seen.layoutH = PresetCanvasHeight(laid);
    }
    return seen;
  }
};

TEST_F(NetCalibManualRoadTest, EachCoreMakesItsPartOfTheLayoutAndTakesTheDisplaysTheUserAdjusted) {
  controller->Script("PC-A", ManualCore("PC-A", 2, 31));
  controller->Script("PC-B", ManualCore("PC-B", 1, 32));
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ConfirmManualStages(session);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
  for (const auto& [core, made, displays] :
       {std::tuple{"PC-A", 31, 2}, std::tuple{"PC-B", 32, 1}}) {
    SCOPED_TRACE(core);
    const std::vector<int32_t> sent = WithoutPresenterMessages(SentUntilLetGo(core));
    // No calibration runs: the layout (14), its compound taken up (13), the display calibrations
    // (14), then the results.
    EXPECT_EQ(sent, (std::vector<int32_t>{0, 12, 2, 18, 14, 13, 14, 12, 14, 18, 12,
                                          kSaveSetCommand, 3, 1}))
        << ::testing::PrintToString(controller->Sent(core));
    const std::vector<std::vector<uint8_t>> blocks = controller->Payloads(core, kCommand);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(HeaderOf(blocks[0]).iKind, kRemoteKindManualLayout) << "the laid-out preset";
    const SLWRemoteEntry calibrations = HeaderOf(blocks[1]);
    EXPECT_EQ(calibrations.iKind, 15);
    EXPECT_EQ(calibrations.tAddressing, 3);
    EXPECT_EQ(calibrations.iCompound, made) << "to the compound the core made of the layout";
    EXPECT_EQ(calibrations.bPayload, displays + 1) << "the common grid and each of its displays";
    const SLWRemoteEntry takeUp = HeaderOf(controller->Payload(core, kItem));
    EXPECT_EQ(takeUp.iCompound, made);
    EXPECT_EQ(takeUp.iKind, kRemoteCommandTakeCompound);
  }
  const StateSeen state = State();
  EXPECT_EQ(state.bValid, 1);
  EXPECT_GT(state.canvasW, 0);
  EXPECT_EQ(state.canvasW, state.layoutW) << "the canvas the cores' displays were laid out on";
  EXPECT_EQ(state.canvasH, state.layoutH);
  EXPECT_EQ(state.names, (std::vector<std::string>{"PC-A", "PC-A", "PC-B"}))
      << "both cores' displays in the adjustment";
}

// A run that continues a previous calibration adjusts from that calibration's grid, not the one
// the cores gave with their displays; while the adjustment shows on the cores' displays, the
// front end asking what they show has each core's presenter asked.
TEST_F(NetCalibManualRoadTest, TheAdjustmentStartsFromThePreviousGridAndTheCoresTellWhatTheyShow) {
  CoreScript a = ManualCore("PC-A", 2, 31);
  // The core's displays wait (the run at their take-up) until the previous calibration is there.
  a.lateCommands = {kItem};
  controller->Script("PC-A", a);
  controller->Script("PC-B", ManualCore("PC-B", 1, 32));
  auto* session = Start({"PC-A", "PC-B"});
  ASSERT_NE(session, nullptr);
  ASSERT_NO_FATAL_FAILURE(ConfirmManualStages(session, 1, 0));
  ASSERT_EQ(WaitForStep(session, 39), 39);
  ASSERT_EQ(AwaitPayloads("PC-A", kItem).size(), 1u) << "its take-up held";
  // A previous calibration of this arrangement: its grid of 5 x 4 points.
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&session->extCompound.VCDef, 1.6f, lw::kGridTopoRegular,
                                         0, 4, 5),
            1);
  for (int32_t i = 0; i < session->extCompound.VCDef.points.count; ++i) {
    session->extCompound.VCDef.points.data[i].Position.X += 0.01f * static_cast<float>(i);
  }
  controller->Release("PC-A");
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_NetManualMPAdjust::kInteractionAdjust));
  {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    lw::SLWManualMPState* state = nullptr;
    ASSERT_EQ(session->pOwnDs->ReadLocked(frontend.get(), kChannelManualMPStateAddress, &state), 1);
    ASSERT_NE(state, nullptr);
    const lw::SLWWarpGrid& previous = session->extCompound.VCDef;
    ASSERT_EQ(state->grid.points.count, 20) << "the previous grid, not the cores' 3 x 3";
    for (int32_t i = 0; i < previous.points.count; ++i) {
      EXPECT_EQ(state->grid.points.data[i].Position.X, previous.points.data[i].Position.X) << i;
      EXPECT_EQ(state->grid.points.data[i].Position.Y, previous.points.data[i].Position.Y) << i;
    }
  }
  ASSERT_EQ(CLWAgent::PostMessage(session, kNetMsgDisplayContent, 0, nullptr, kWait), 1);
  ASSERT_NO_FATAL_FAILURE(ExpectContentAsked({"PC-A", "PC-B"}));
  EXPECT_EQ(session->LoadStep(), 41);
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode;
}

// What a core refuses or answers unusably on the road ends the run where the user can take it up
// again: the cores' choice (89) for a refusal, the display choice (88) for an answer that names
// no compound; the road goes no further.
TEST_F(NetCalibManualRoadTest, ARefusalOrAnUnusableAnswerOnTheRoadEndsTheRun) {
  struct Case {
    const char* what;
    std::function<void(CoreScript*)> spoil;
    bool adjusts;  // the run reaches the adjustment
    int32_t endStep;
    int32_t code;   // the report's: a core's refusal (11), an invalid remote index (13)
    int32_t error;  // the session's exit code
    int32_t takeUps;  // requests to take the compound up (13) to PC-A
    int32_t otherBlocks;  // data blocks (14) to PC-B
  };
  const Case cases[] = {
      {"the layout refused", [](CoreScript* s) { s->errors[kCommand] = 74; }, false, 89, 11, 74, 0,
       0},
      {"an answer naming no compound",
       [](CoreScript* s) {
         s->change = [](const std::vector<uint8_t>& block, int32_t*) {
           SLWRemoteEntry head = HeaderOf(block);
           head.tAddressing = 0;
           return BytesOf(head);
         };
       },
       false, 88, 13, 13, 0, 0},
      {"displays that do not read",
       [](CoreScript* s) {
         s->item = [](int32_t) {
           SLWRemoteEntry head;
           head.tAddressing = 3;
           head.iCompound = 31;
           head.iKind = 15;
           std::vector<uint8_t> answer = BytesOf(head);
           answer.resize(answer.size() + 16, 0);
           return answer;
         };
       },
       false, 89, 11, 75, 1, 1},
      {"the display calibrations refused", [](CoreScript* s) { s->laterErrors[kCommand] = 11; },
       true, 89, 11, 11, 1, 1},
  };
  size_t nth = 0;
  size_t adjusted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewController();
    CoreScript spoilt = ManualCore("PC-A", 2, 31);
    c.spoil(&spoilt);
    controller->Script("PC-A", spoilt);
    controller->Script("PC-B", ManualCore("PC-B", 1, 32));
    auto* session = Start({"PC-A", "PC-B"});
    ASSERT_NE(session, nullptr);
    ConfirmManualStages(session, ++nth, c.adjusts ? ++adjusted : 0);
    ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed);
    EXPECT_EQ(session->endState, c.endStep);
    ExpectEnded(session, c.code, c.error);
    EXPECT_EQ(session->strFailedCore, "PC-A");
    const std::vector<int32_t> sent = SentUntilLetGo("PC-A");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), kItem), c.takeUps)
        << ::testing::PrintToString(sent);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 12), 1) << "no results collected";
    // The next core is not sent what follows on the road.
    const std::vector<int32_t> other = SentUntilLetGo("PC-B");
    EXPECT_EQ(std::count(other.begin(), other.end(), kCommand), c.otherBlocks)
        << ::testing::PrintToString(other);
    RemoveSession();
  }
}

// --- through the network controller and a started core over loopback ---------------------------

constexpr const char* kLoopbackCore = "127.0.0.1";
constexpr int32_t kPresetStep = 35;
constexpr int32_t kAdjustStep = 41;
constexpr int32_t kAfterRoadStep = 44;

// The session on the test's thread; the preset and the adjustment stages are confirmed as the
// session shows them (their agents let go at once), so the road goes on to the next step; it
// stops at the results (44), where the road ends.
class ManualRoadSession : public CLWSA_NetCalib {
 protected:
  int RunStepAction(int32_t step, int* error) override {
    if (step == kAfterRoadStep) return 0;
    const int result = CLWSA_NetCalib::RunStepAction(step, error);
    if ((step != kPresetStep && step != kAdjustStep) || result != 0) return result;
    if (processAgents.StopAll(timeout) != 1) return -1;
    if (error != nullptr) *error = 0;
    return 1;
  }

 public:
  using CLWSA_NetCalib::RunFrom;
};

// The session's one core is the started core with two outputs of its own, both chosen.
class ManualRoadThroughController : public controller_test::ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(RegisterNetManualMPClass(), 1);
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kLoopbackCore), 0);
    ASSERT_NO_FATAL_FAILURE(AddOutputs());
    ASSERT_NO_FATAL_FAILURE(StartSessionOnTestThread(runtime, "SA_NETCALIB_MANUAL",
                                                     controller_test::kControllerWaitMs, &session_));
    SLWNetCalibCoreNode& node = session_->remoteCores.emplace_back();
    node.name = kLoopbackCore;
    node.bConnected = 1;
    for (const lw::SLWDeviceInfo& output : outputs_) {
      node.vDisplays.push_back(output.resID);
      lw::SLWRemoteDisplayEntry& entry = node.selected.emplace_back();
      entry.resID = output.resID;
      entry.tKind = 0;
      entry.width = output.rDimW;
      entry.height = output.rDimH;
    }
  }
  void TearDown() override {
    if (session_ != nullptr) {
      session_->Halt(controller_test::kControllerWaitMs);
      CLWAgent::Destroy(session_);
    }
    ControllerCore::TearDown();
    UnregisterAgentClass("CLWPA_NetManualMPAdjust");
  }
  // Two present outputs of 320 x 180 side by side, as the core lists them.
  void AddOutputs() {
    CLWDataSet* resources = nullptr;
    ASSERT_EQ(runtime->dataSetRegistry.FindByName(kDataSetNameLimitedResources, &resources,
                                                  controller_test::kControllerWaitMs, nullptr),
              1);
    // The list is its owner's to write.
    CLWAgent* owner = resources->pOwner;
    ASSERT_NO_FATAL_FAILURE(WriteTwoOutputs(runtime, owner, controller_test::kControllerWaitMs));
    SLWDataSetHold hold(resources, false, owner, controller_test::kControllerWaitMs);
    lw::SLWArray<lw::SLWDeviceInfo> listed;
    ASSERT_EQ(resources->ReadLocked(owner, kChannelDisplayResources, &listed), 1);
    for (int32_t i = 0; i < listed.count; ++i) outputs_.push_back(listed.data[i]);
    ASSERT_EQ(outputs_.size(), 2u);
  }
  // The session's run from the preset (35) until it reaches the results (44) or ends: the step
  // it stopped at; the answers it handled (those nobody waits for among them).
  int32_t RunRoad(int* answers) {
    int err = 0;
    int result = session_->RunFrom(kPresetStep, &err);
    *answers = 0;
    while (result == 1 && session_->LoadStep() >= kPresetStep &&
           session_->LoadStep() < kAfterRoadStep) {
      if (!lw::nettest::AwaitNetQueue(session_, 60)) {
        ADD_FAILURE() << "no answer at step " << session_->LoadStep();
        break;
      }
      int32_t handled = 0;
      result = session_->HandleMessage(&err, &handled, 0, AM_NETQUEUE, 0);
      ++*answers;
    }
    EXPECT_EQ(session_->iCoreError, 0) << "at step " << session_->LoadStep();
    return session_->LoadStep();
  }
  ManualRoadSession* session_ = nullptr;
  std::vector<lw::SLWDeviceInfo> outputs_;
};

// The core makes its compound of the layout, gives that compound's displays in its own form, and
// takes the display calibrations of the adjustment: each of its two outputs is a display of the
// compound it made, laid out on the session's canvas, and keeps the grid the adjustment sent.
TEST_F(ManualRoadThroughController, TheCoreMakesItsPartOfTheLayoutGivesItsDisplaysAndTakesTheirCalibrations) {
  int answers = 0;
  ASSERT_EQ(RunRoad(&answers), kAfterRoadStep);
  EXPECT_GE(answers, 3) << "the layout, the displays taken up, the calibrations";
  const SLWNetCalibCoreNode& node = session_->remoteCores.front();
  ASSERT_EQ(node.receivedIds.size(), 1u);
  const int32_t made = node.receivedIds.front();
  EXPECT_GE(made, 0) << "the compound the core made";
  // The adjustment holds both outputs, on the canvas of the layout.
  lw::SLWManualMPState state;
  lw::SLWManualMPPreset laid;
  {
    SLWDataSetHold hold(session_->pOwnDs, false, &user.agent, controller_test::kControllerWaitMs);
    ASSERT_TRUE(hold.IsHeld());
    lw::SLWManualMPState* held = nullptr;
    ASSERT_EQ(session_->pOwnDs->ReadLocked(&user.agent, kChannelManualMPStateAddress, &held), 1);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(lw::SLWManualMPState::Assign(&state, held), 1);
    lw::SLWManualMPPreset* preset = nullptr;
    ASSERT_EQ(session_->pOwnDs->ReadLocked(&user.agent, kChannelManualMPPresetAddress, &preset), 1);
    int err = 0;
    ASSERT_EQ(LayoutManualPreset(&laid, preset, &err), 1) << err;
  }
  EXPECT_EQ(state.bValid, 1);
  EXPECT_EQ(state.bRectMode, 0) << "the layout's rectangles as grid images";
  EXPECT_EQ(state.canvasW, PresetCanvasWidth(laid));
  EXPECT_EQ(state.canvasH, PresetCanvasHeight(laid));
  ASSERT_EQ(state.devices.count, 2);
  ASSERT_EQ(state.contentGrids.count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_STREQ(state.names.data[i].szName, kLoopbackCore);
    EXPECT_EQ(state.devices.data[i].resID, outputs_[static_cast<size_t>(i)].resID);
    EXPECT_EQ(state.contentGrids.GetAt(i)->points.count, 4) << "its rectangle's four corners";
  }
  // The layout's places: the first output left of the second, at the same height.
  const lw::SLWGridEntry& left = state.contentGrids.GetAt(0)->points.data[0];
  const lw::SLWGridEntry& right = state.contentGrids.GetAt(1)->points.data[0];
  EXPECT_LT(left.Position.X, right.Position.X);
  EXPECT_FLOAT_EQ(left.Position.Y, right.Position.Y);
  // The core's displays of the compound it made take the adjustment's content grids as their
  // grid images and keep their own warp grids.
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t id = outputs_[static_cast<size_t>(i)].resID;
    const lw::SLWWarpGrid& sent = *state.contentGrids.GetAt(i);
    LookAtRecord(
        [&](const lw::SLWCalibData& r) {
          return (r.MethDesc.fExtCalib &
                  (lw::kExtCalibDisplayCompound | lw::kExtCalibSuperCompound)) == 0 &&
                 r.PrjInfo.resID == id;
        },
        "the display's record", [&](const lw::SLWCalibData& r) {
          SCOPED_TRACE(id);
          EXPECT_EQ(r.compoundID, made);
          EXPECT_EQ(r.VCDef.points.count, 4) << "its own 2 x 2 grid";
          lw::SLWWarpGrid taken;
          ASSERT_EQ(lw::ImageToWarpGrid(&r.CamBmp, &taken, 1.0f, 1.0f), 1) << "a grid image";
          ASSERT_EQ(taken.points.count, sent.points.count);
          for (int32_t p = 0; p < sent.points.count; ++p) {
            EXPECT_FLOAT_EQ(taken.points.data[p].Position.X, sent.points.data[p].Position.X);
            EXPECT_FLOAT_EQ(taken.points.data[p].Position.Y, sent.points.data[p].Position.Y);
          }
        });
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
