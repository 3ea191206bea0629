// The manual multi-projector adjustment across cores: the messages it sends the remote cores
// (one per core, displays gathered by core name), and the step on the network session's data set
// with the real GUI relay and the real request queue NETWORK_CONFIG, whose requests the test
// takes in place of the network controller.
#include "core/steps/manual/net_manual_mp_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "core/steps/manual/manual_mp_commands.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// Copies the word out, so the offset need not be aligned for an int32_t. Nothing checks the range:
// offset + 4 must not exceed the size of the payload.
int32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, 4);
  return word;
}

// The records follow a 16-byte header without gaps, so with the 428-byte record the tests expect,
// record 1 starts at byte 444. The index is not checked against the count in the header, so a test
// should assert the count or the payload size before it reads a record.
lw::SLWNetCorrectionState RecordOf(const SLWRemoteCoreMessage& message, size_t i) {
  lw::SLWNetCorrectionState record;
  std::memcpy(&record, message.payload.data() + 16 + i * sizeof record, sizeof record);
  return record;
}

// An ASSERT in a void helper leaves only the helper: a failed PushBack marks the test as failed,
// but the calling test runs on with a shorter preset.
void AddPresetEntry(lw::SLWManualMPPreset* preset, const char* core, int32_t resId,
                    int32_t wordA, int32_t wordB) {
  lw::SLWManualMPEntry entry;
  std::snprintf(entry.szName, sizeof entry.szName, "%s", core);
  entry.device.resID = resId;
  entry.processKind = wordA;
  entry.iIndex2 = wordB;
  ASSERT_EQ(preset->entries.PushBack(entry), 1);
}

// A valid state over the tests' canvas of 64 x 48.
void MakeValidCanvas(lw::SLWManualMPState* state) {
  state->bValid = 1;
  state->canvasW = 64;
  state->canvasH = 48;
}

// Keeps devices and names in step, one of each per display, because the message builders return
// nothing when the two counts differ. The id stored with the name comes back as the core's second
// word.
void AddStateDisplay(lw::SLWManualMPState* state, const char* core, int32_t resId, int32_t id) {
  lw::SLWDeviceInfo device;
  device.resID = resId;
  ASSERT_EQ(state->devices.PushBack(device), 1);
  lw::SLWEntityName name;
  ASSERT_EQ(lw::SLWEntityName::Set(core, &name, id), 1);
  ASSERT_EQ(state->names.PushBack(name), 1);
}

TEST(NetManualMPMessages, DisplaysAreGatheredByCoreInDisplayOrder) {
  // Five displays make three groups: PC-A takes indices 0 and 2 although PC-B lies between them,
  // and the last target, which has no core name, falls into no group.
  const std::vector<SLWCoreTarget> targets = {
      {"PC-A", 22, 1}, {"PC-B", 22, 2}, {"PC-A", 22, 1}, {"PC-C", 22, 3}, {"", 39, -1}};
  const auto groups = GroupDisplaysByCore(targets);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].core.name, "PC-A");
  EXPECT_EQ(groups[0].displays, (std::vector<size_t>{0, 2}));
  EXPECT_EQ(groups[1].displays, (std::vector<size_t>{1}));
  EXPECT_EQ(groups[2].displays, (std::vector<size_t>{3}));
}

TEST(NetManualMPMessages, EveryPresetDisplayShowsItsNumberOnItsCore) {
  lw::SLWManualMPPreset preset;
  // The two PC-A entries stand on either side of PC-B, so a builder that merged only neighbouring
  // entries would send three messages instead of two.
  AddPresetEntry(&preset, "PC-A", 5, 22, 40);
  AddPresetEntry(&preset, "PC-B", 6, 22, 41);
  AddPresetEntry(&preset, "PC-A", 7, 22, 40);
  const auto numbers = ShowNumberMessages(preset);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].core, "PC-A");
  ASSERT_EQ(numbers[0].payload.size(), 16u + 2 * 428u) << "two displays, one message";
  EXPECT_EQ(Word(numbers[0].payload, 0), 22);
  EXPECT_EQ(Word(numbers[0].payload, 4), 40);
  EXPECT_EQ(Word(numbers[0].payload, 12), 2);
  const lw::SLWNetCorrectionState first = RecordOf(numbers[0], 0);
  EXPECT_EQ(first.tCode, 22);
  EXPECT_EQ(first.iDisplay, 40);
  EXPECT_STREQ(first.szName, "PC-A");
  EXPECT_EQ(first.tCommand, 1);
  EXPECT_EQ(first.iCommandParam, 3);
  EXPECT_EQ(first.iValue2, 5);
  EXPECT_EQ(first.iValue3, 1);
  EXPECT_EQ(RecordOf(numbers[0], 1).iValue2, 7);
  // The number counts through the whole preset from 1, not within a core: the entry at index 2
  // shows 3 although it is only the second record in PC-A's message.
  EXPECT_EQ(RecordOf(numbers[0], 1).iValue3, 3) << "the entry's own number";
  EXPECT_EQ(RecordOf(numbers[1], 0).iValue3, 2);
  // Back to normal: one record for each whole core.
  const auto normal = NormalDisplayMessages(preset);
  ASSERT_EQ(normal.size(), 2u);
  EXPECT_EQ(Word(normal[0].payload, 12), 1);
  EXPECT_EQ(RecordOf(normal[0], 0).tCommand, 1);
  EXPECT_EQ(RecordOf(normal[0], 0).iCommandParam, 0);
  // A record for the whole core carries -1 where a display's record carries its resource id, so
  // PC-A needs one record here although it drives two displays.
  EXPECT_EQ(RecordOf(normal[0], 0).iValue2, -1);
  EXPECT_EQ(RecordOf(normal[1], 0).iDisplay, 41);
}

TEST(NetManualMPMessages, TheAdjustmentMessagesOfTheState) {
  lw::SLWManualMPState state;
  AddStateDisplay(&state, "PC-A", 5, 40);
  AddStateDisplay(&state, "PC-B", 6, 41);
  AddStateDisplay(&state, "PC-A", 7, 40);
  const auto on = AdjustmentOnMessages(state);
  ASSERT_EQ(on.size(), 2u);
  EXPECT_EQ(Word(on[0].payload, 12), 2);
  EXPECT_EQ(RecordOf(on[0], 0).tCommand, 4);
  EXPECT_EQ(RecordOf(on[0], 0).iValue3, 3);
  EXPECT_EQ(RecordOf(on[0], 0).iDisplay, 40) << "the entry's id is the core's second word";
  EXPECT_EQ(RecordOf(on[0], 0).tCode, 22);
  // The size travels unchanged in the record, and a size of 0 x 0 still produces a message for
  // each core.
  for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {800, 600}}) {
    const auto pattern = TestPatternMessages(state, width, height);
    ASSERT_EQ(pattern.size(), 2u);
    const lw::SLWNetCorrectionState record = RecordOf(pattern[1], 0);
    EXPECT_EQ(record.tCommand, 1);
    EXPECT_EQ(record.iCommandParam, 4);
    EXPECT_EQ(record.iValue4, 19);
    EXPECT_EQ(record.iWord416, width);
    EXPECT_EQ(record.iWord420, height);
  }
  const auto off = AdjustmentOffMessages(state);
  ASSERT_EQ(off.size(), 2u);
  // PC-A has two displays with two records each, which makes four. The pairs stay together, so
  // record 2 is the normal view of its second display, resource id 7.
  ASSERT_EQ(Word(off[0].payload, 12), 4) << "per display: the normal view, then no adjustment";
  EXPECT_EQ(RecordOf(off[0], 0).tCommand, 1);
  EXPECT_EQ(RecordOf(off[0], 1).tCommand, 4);
  EXPECT_EQ(RecordOf(off[0], 1).iValue3, 0);
  EXPECT_EQ(RecordOf(off[0], 2).iValue2, 7);
  // Entries and devices that do not pair off: nothing is sent.
  state.names.count = 2;
  EXPECT_TRUE(AdjustmentOnMessages(state).empty());
  EXPECT_TRUE(AdjustmentOffMessages(state).empty());
}

TEST(NetManualMPMessages, GridsTravelInTheirTransferForm) {
  lw::SLWManualMPState state;
  AddStateDisplay(&state, "PC-A", 5, 40);
  AddStateDisplay(&state, "PC-B", 6, 41);
  for (int i = 0; i < 2; ++i) {
    auto* grid = new lw::SLWWarpGrid;
    lw::InitWarpGrid(grid);
    ASSERT_EQ(grid->points.Resize(4), 1);
    state.contentGrids.PushBack(grid);
  }
  lw::InitWarpGrid(&state.grid);
  ASSERT_EQ(state.grid.points.Resize(9), 1);
  const auto display = DisplayGridMessages(state, 1);
  ASSERT_EQ(display.size(), 1u);
  EXPECT_EQ(display[0].core, "PC-B");
  // A grid travels as 184 fixed bytes and 52 bytes per point, so four points take 392 bytes. The
  // same number must stand in the record's last word, which tells the receiver how much attached
  // data belongs to that record.
  const uint32_t gridBytes = 184 + 52 * 4;
  ASSERT_EQ(display[0].payload.size(), 16u + 428u + gridBytes);
  EXPECT_EQ(RecordOf(display[0], 0).tCommand, 2);
  EXPECT_EQ(RecordOf(display[0], 0).iValue2, 6);
  EXPECT_EQ(RecordOf(display[0], 0).iWord424, static_cast<int32_t>(gridBytes));
  // With two displays, index 2 is the first one outside the state.
  EXPECT_TRUE(DisplayGridMessages(state, 2).empty());
  const auto common = CommonGridMessages(state);
  ASSERT_EQ(common.size(), 2u) << "one record to each core";
  EXPECT_EQ(common[0].payload.size(), 16u + 428u + 184u + 52u * 9u);
  EXPECT_EQ(RecordOf(common[1], 0).tCommand, 3);
  EXPECT_STREQ(RecordOf(common[1], 0).szName, "PC-B");
}

// --- the step on the session's data set ---------------------------------------------------------

class NetManualMPTest : public step_testing::StepFixture<CLWDS_NetCalib> {
 protected:
  using Base = step_testing::StepFixture<CLWDS_NetCalib>;
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    Base::SetUp();
    queue = new CLWDS_NetworkConfig;
    AddSharedDataSet(queue, kDataSetNameNetworkConfig);
  }
  // The order matters. The agents stop first, because a step can still queue requests while it is
  // being stopped; Taken then frees whatever is left in the queue. Only after that is the queue
  // withdrawn from the shared sets and deleted.
  void TearDown() override {
    session->processAgents.StopAll(kWait);
    Taken();
    RemoveSharedDataSets();
    delete queue;
    Base::TearDown();
    UnregisterAgentClass("CLWPA_NetManualMPAdjust");
  }
  // bContinue chooses the mode, 1 for the preset and 0 for the adjustment. The step is given its
  // data sets by entity id, so the queue must already exist, which SetUp sees to.
  CLWAgent* StartStep(bool preset) {
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      CLWPAP_NetManualMPAdjust param;
      param.bContinue = preset ? 1 : 0;
      param.idGuiSet = GuiId();
      param.idSessionSet = sessionSet->entityId;
      param.idRemoteSet = queue->entityId;
      return session->CreateNetManualMPAdjustAgent(preset ? "PA_MANUALMP_NC" : "PA_MANUALMPADJUST_NC",
                                                   &param, step, error);
    });
  }
  // The cores and kinds of the requests handed to the network controller so far.
  std::vector<std::pair<std::string, int32_t>> Taken() {
    std::vector<std::pair<std::string, int32_t>> out;
    // Reading takes the requests off the queue, which is what ends the loop below. The hold lasts
    // until the function returns, so no caller keeps the queue locked between two polls.
    SLWDataSetHold hold(queue, true, session, kWait);
    lw::SLWNetCtrlRequest* request = nullptr;
    while (queue->ReadLocked(session, kChannelNetRequest, &request) == 1 && request != nullptr) {
      // Reports the command word of the first record only: 16 bytes of header, then byte 80 of the
      // record. A message with several records still gives one kind, and a payload shorter than
      // 100 bytes gives -1.
      int32_t kind = -1;
      if (request->payload.count >= 16 + 84) std::memcpy(&kind, request->payload.data + 16 + 80, 4);
      out.emplace_back(request->remoteCore, kind);
      // The reader owns the request it has taken: Release frees what the request holds, delete the
      // request itself.
      request->Release();
      delete request;
      request = nullptr;
    }
    return out;
  }
  // Returns at the deadline with fewer requests than asked for, or with more when one poll finds
  // several, so the callers compare the whole list or its size. Requests that arrive later stay
  // queued for the next call.
  std::vector<std::pair<std::string, int32_t>> WaitForRequests(size_t count) {
    std::vector<std::pair<std::string, int32_t>> all;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
    while (all.size() < count && std::chrono::steady_clock::now() < until) {
      for (auto& r : Taken()) all.push_back(std::move(r));
      if (all.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
  }

  CLWDS_NetworkConfig* queue = nullptr;
};

TEST_F(NetManualMPTest, ThePresetShowsTheNumbersAndTheDisplaysGoBackToNormal) {
  {
    lw::SLWManualMPPreset preset;
    preset.bValid = 1;
    AddPresetEntry(&preset, "PC-A", 5, 22, 40);
    AddPresetEntry(&preset, "PC-B", 6, 22, 41);
    AddPresetEntry(&preset, "PC-A", 7, 22, 40);
    // The hold ends with this block, so the session's set is free again before the step starts.
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelManualMPPreset, &preset), 1);
  }
  CLWAgent* step = StartStep(true);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_NetManualMPAdjust::kInteractionPreset));
  using Sent = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(WaitForRequests(2), (Sent{{"PC-A", 1}, {"PC-B", 1}}));
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  session->processAgents.StopAll(kWait);
  // The numbers and the normal view are both command 1 and differ only in a parameter that Taken
  // does not report. The check works because the earlier wait has already removed the two requests
  // for the numbers.
  EXPECT_EQ(WaitForRequests(2), (Sent{{"PC-A", 1}, {"PC-B", 1}})) << "the normal view";
}

TEST_F(NetManualMPTest, AnInvalidPresetFailsTheStepWithoutAMessage) {
  // No preset has been written to the session, so the step finds no valid one.
  CLWAgent* step = StartStep(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 13);
  EXPECT_TRUE(Taken().empty());
}

TEST_F(NetManualMPTest, AdjustingTurnsTheCoresAdjustmentOnAndOffAgain) {
  {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWManualMPState& state = sessionSet->manualState;
    MakeValidCanvas(&state);
    AddStateDisplay(&state, "PC-A", 5, 40);
    AddStateDisplay(&state, "PC-A", 7, 40);
    AddStateDisplay(&state, "PC-B", 6, 41);
  }
  CLWAgent* step = StartStep(false);
  ASSERT_NE(step, nullptr);
  using Sent = std::vector<std::pair<std::string, int32_t>>;
  // Adjustment on, then the test pattern, to each core.
  EXPECT_EQ(WaitForRequests(4), (Sent{{"PC-A", 4}, {"PC-B", 4}, {"PC-A", 1}, {"PC-B", 1}}));
  {
    // The wizard's picture is the canvas.
    lw::SLWImageDesc desc;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    // The descriptor is read without a wait of its own, so the test relies on the step having
    // written it by the time the four requests have arrived.
    ASSERT_EQ(sessionSet->ReadLocked(session, kChannelImageDescriptor, &desc), 1);
    EXPECT_EQ(desc.Width, 64);
    EXPECT_EQ(desc.Height, 48);
  }
  session->processAgents.StopAll(kWait);
  // The kinds are 1 rather than 4 because each message for switching off starts with a display's
  // normal view, and only the first record is reported.
  EXPECT_EQ(WaitForRequests(2), (Sent{{"PC-A", 1}, {"PC-B", 1}})) << "adjustment off";
}

// The wizard's commands in adjust mode: a display's new content grid goes to its core alone, the
// blending command does nothing across cores.
TEST_F(NetManualMPTest, AContentGridCommandReachesTheCoreOfItsDisplay) {
  {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWManualMPState& state = sessionSet->manualState;
    MakeValidCanvas(&state);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&state.grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
    AddStateDisplay(&state, "PC-A", 5, 40);
    AddStateDisplay(&state, "PC-B", 6, 41);
    for (int i = 0; i < 2; ++i) {
      auto* grid = new lw::SLWWarpGrid;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
      ASSERT_TRUE(state.contentGrids.PushBack(grid));
      // One changed flag goes with each content grid, at the same index.
      state.contentChanged.push_back(0);
    }
  }
  CLWAgent* step = StartStep(false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_NetManualMPAdjust::kInteractionAdjust));
  // Takes the starting requests off the queue, so that what is found later can only come from the
  // commands.
  EXPECT_EQ(WaitForRequests(4).size(), 4u) << "adjustment on and the test pattern";
  auto command = [&](SLWManualMPCommand words, const std::vector<uint8_t>& work) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, &words, sizeof words), 1);
    if (!work.empty()) {
      ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(work.size()), work.data()),
                1);
    }
    // The block is freed only after the change has been handed over, since it holds both the
    // command words and the grid.
    ChangeMember(0, &block);
    block.Free();
  };
  // Sent before the grid command on purpose: a request caused by the blending would be queued
  // first, and the comparison below would see it.
  command({kCommandBlend, 0, 0, 0, 0}, {});
  lw::SLWWarpGrid moved;
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&moved, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  for (int32_t i = 0; i < moved.points.count; ++i) moved.points.data[i].Position.X += 0.25f;
  std::vector<uint8_t> grid;
  ASSERT_TRUE(AppendManualMPGridBlock(&grid, moved, lw::kWarpGridEditPositions));
  // The second word is the display's index, 1, so the grid goes to PC-B and PC-A receives nothing.
  command({kCommandContentGrid, 1, 0, 0, 0}, grid);
  using Sent = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(WaitForRequests(1), (Sent{{"PC-B", 2}})) << "the blending sent nothing";
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
