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

#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/manual_mp_records.h"
#include "core/sessions/network_calib_session_test_support.h"
#include "core/sessions/network_manual_preset.h"
#include "core/steps/manual_mp_store.h"
#include "core/steps/net_manual_mp_step.h"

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

// A core's manual displays as it gives them for the adjustment: the common grid on a 1920 x 1200
// canvas, then n displays (ids 0..n-1), each with its content grid.
std::vector<uint8_t> ManualDisplayRecords(int32_t n) {
  std::vector<std::unique_ptr<lw::SLWTransferCalib>> records;
  auto grid = std::make_unique<lw::SLWTransferCalib>();
  grid->iReserved[0] = 5;
  grid->iReserved[1] = 0x2;
  grid->compound.compoundID = 0;
  grid->compound.PrjBmp.Width = 1920;
  grid->compound.PrjBmp.Height = 1200;
  EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&grid->grid, 1.6f, lw::kGridTopoRegular, 0, 3, 3), 1);
  records.push_back(std::move(grid));
  for (int32_t i = 0; i < n; ++i) {
    auto display = std::make_unique<lw::SLWTransferCalib>();
    display->iReserved[0] = 5;
    display->iReserved[1] = 0x1;
    display->compound.compoundID = 0;
    display->compound.PrjInfo.resID = i;
    display->compound.PrjInfo.rDimW = 1920;
    display->compound.PrjInfo.rDimH = 1080;
    EXPECT_EQ(lw::SLWWarpGrid::InitRegular(&display->grid, 1.6f, lw::kGridTopoRegular, 0, 3, 3), 1);
    EXPECT_EQ(WarpGridToGridImage(display->grid, 7, &display->image1), 1);
    records.push_back(std::move(display));
  }
  uint64_t size = 0;
  for (const auto& r : records) size += lw::SLWTransferCalib::GetBinarySize(r.get());
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  uint8_t* cursor = bytes.data();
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
      const std::vector<uint8_t> records = ManualDisplayRecords(n);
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
  // What the adjustment's state holds: valid, its canvas width and its displays' core names.
  struct StateSeen {
    int32_t bValid = 0;
    int32_t canvasW = 0;
    std::vector<std::string> names;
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
      for (int32_t i = 0; i < state->names.count; ++i) {
        seen.names.emplace_back(state->names.data[i].szName);
      }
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
  EXPECT_EQ(state.canvasW, 1920);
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
    int32_t code;
    int32_t takeUps;  // requests to take the compound up (13) to PC-A
    int32_t otherBlocks;  // data blocks (14) to PC-B
  };
  const Case cases[] = {
      {"the layout refused", [](CoreScript* s) { s->errors[kCommand] = 74; }, false, 89, 74, 0, 0},
      {"an answer naming no compound",
       [](CoreScript* s) {
         s->change = [](const std::vector<uint8_t>& block, int32_t*) {
           SLWRemoteEntry head = HeaderOf(block);
           head.tAddressing = 0;
           return BytesOf(head);
         };
       },
       false, 88, 13, 0, 0},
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
       false, 89, 75, 1, 1},
      {"the display calibrations refused", [](CoreScript* s) { s->laterErrors[kCommand] = 11; },
       true, 89, 11, 1, 1},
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
    EXPECT_EQ(StatePair().code, c.code);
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

}  // namespace
}  // namespace LWRunTimeEnvironement
