#pragma once
// The fixture of the step tests: a scheduler of the runtime in the role of the session, with its
// own data set and the real GUI relay, the front end played by the test on the relay's
// interaction data set, and the session's view of its step's end reports.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/loop_test_support.h"
#include "core/agents/registry_test_support.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement::step_testing {

using registry_testing::kWait;
using registry_testing::MessageLog;

// A type-6 list block as the front end sends it back: items {selected, resID, ..., role} of 536
// bytes each.
inline void FillList(lw::SLWUMA_GUICtrlData* block,
                     const std::vector<std::pair<int32_t, bool>>& items) {
  constexpr uint32_t kItem = 536;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(block, 6, nullptr, 0), 1);
  const auto count = static_cast<int32_t>(items.size());
  std::memcpy(block->initBuffer + 4, &count, 4);
  std::vector<uint8_t> work(items.size() * kItem, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const int32_t words[2] = {items[i].second ? 1 : 0, items[i].first};
    std::memcpy(work.data() + i * kItem, words, sizeof words);
  }
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(block, static_cast<uint32_t>(work.size()), work.data()), 1);
}

// One entry of the session's selection (channel 20).
using SelectionEntry = std::array<int32_t, 4>;

template <typename SessionSet = CLWDS_SingleCalib>
class StepFixture : public registry_testing::RegistryTest {
 protected:
  void SetUp() override {
    int error = 0;
    ASSERT_EQ(RegisterGuiRelayClass(), 1);
    frontend = MakeAgent(&runtime, "FRONTEND", kRoleProcessAgent, 22);
    ASSERT_EQ(frontend->Start(nullptr), 1);
    runtime.frontend.SetFrontendWindow(frontendLog.Handle(), &error, kWait);

    auto made = std::make_unique<loop_testing::TestScheduler>(22);
    CLWAgentCreateParam param;
    ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, "SA_SINGLECALIB", kWait));
    ASSERT_EQ(made->Create(&param), 1) << param.error;
    session = made.get();
    ASSERT_EQ(runtime.agentRegistry.Add(made.release(), 0, kWait, &error), 1) << error;
    Activate(session);

    auto own = std::make_unique<SessionSet>();
    CLWDataSetCreateParam ownParam;
    ASSERT_EQ(CLWAgent::InitDataSetParam("SA_SINGLECALIB_1", &ownParam, session), 1);
    ASSERT_EQ(own->Create(&ownParam), 1);
    sessionSet = own.get();
    ASSERT_EQ(runtime.dataSetRegistry.Add(own.release(), kWait, &error), 1) << error;

    int32_t relayId = -1;
    ASSERT_EQ(session->CreateGuiTransceiver("GUICTRL_SC", &relayId, &error), 1) << error;
    relay = dynamic_cast<CLWIA_GUITransceiver*>(
        runtime.deviceAgentRegistry.FindById(relayId, kWait, &error));
    ASSERT_NE(relay, nullptr);
  }
  void TearDown() override {
    int error = 0;
    session->processAgents.StopAll(kWait);
    runtime.deviceAgentRegistry.StopAll(kWait, &error);
    CLWDataSet* removed = nullptr;
    runtime.dataSetRegistry.RemoveById(sessionSet->entityId, &removed, kWait, &error);
    delete removed;
    runtime.agentRegistry.Remove(session, kWait, &error);
    CLWAgent::Destroy(session);
    session = nullptr;
  }
  // Starts a step made by create as a session does: activated, then its first tick.
  template <typename Create>
  CLWAgent* StartStepMadeBy(Create create) {
    CLWAgent* step = nullptr;
    int error = 0;
    EXPECT_EQ(create(&step, &error), 1) << error;
    if (step == nullptr) return nullptr;
    const SLWAgentLinkEntry start{session, step, session, 2, AM_TICK, 0, 1};
    EXPECT_EQ(session->processAgents.startMessages.PushBack(start), 1);
    EXPECT_EQ(session->processAgents.StartAll(kWait), 1);
    return step;
  }
  int32_t GuiId() const { return relay->pGuiData->entityId; }
  // Registers a data set the test keeps (as MANAGE_RESOURCE or MANAGE_ABSRESOURCE), owned by the
  // session; RemoveSharedDataSets takes them out of the registry again.
  void AddSharedDataSet(CLWDataSet* dataSet, const char* name) {
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam(name, &param, session), 1);
    ASSERT_EQ(dataSet->Create(&param), 1) << param.error;
    int error = -1;
    ASSERT_EQ(runtime.dataSetRegistry.Add(dataSet, kWait, &error), 1) << error;
    sharedSets.push_back(dataSet);
  }
  void RemoveSharedDataSets() {
    for (CLWDataSet* set : sharedSets) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
    }
    sharedSets.clear();
  }
  std::vector<CLWDataSet*> sharedSets;

  // The front end's notify word (and, with a member, that member's write first).
  void FrontendWrites(int32_t notify, lw::SLWUMA_GUICtrlData* member = nullptr) {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    if (member != nullptr) {
      SLWGuiMemberAccess access{0, member, kOriginFrontend};
      EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    }
    EXPECT_EQ(gui->WriteChannel(kChannelGuiNotify, &notify, frontend.get()), 1);
    const int32_t origin = kOriginFrontend;
    gui->WriteChannel(kChannelGuiReply, &origin, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, true);
  }
  // Waits for the step's one end report; its code.
  int32_t WaitForEnd(CLWAgent* step) {
    auto& log = session->log;
    const auto param = reinterpret_cast<intptr_t>(step);
    const auto isEnd = [param](const loop_testing::Handled& e) {
      return (e.code == AM_CHILD_DONE || e.code == AM_CHILD_FAILED) && e.parameter == param;
    };
    if (!log.WaitForEntry(isEnd)) return -1;
    int32_t code = -1;
    int reports = 0;
    for (const auto& e : log.Entries()) {
      if ((e.code == AM_CHILD_DONE || e.code == AM_CHILD_FAILED) && e.parameter == param) {
        code = e.code;
        ++reports;
      }
    }
    EXPECT_EQ(reports, 1) << "the end is reported once";
    return code;
  }
  // An image slot of the session laid out as one plane of width x height float grey, marked
  // filled: its first float (packed rows), null when there is none. The caller holds the
  // session data set.
  float* LayFloatGreySlot(int32_t slot, int32_t width, int32_t height) {
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* buffer = nullptr;
    if (lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0) != 1 ||
        desc.BytPerLn != width * 4 ||
        sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 2), &desc) != 1 ||
        sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &buffer) != 1 ||
        buffer == nullptr || buffer->data == nullptr) {
      return nullptr;
    }
    buffer->state = 1;
    return reinterpret_cast<float*>(buffer->data);
  }
  // Plane `plane` of an image slot of the session, laid out as width x height float colour
  // with `planes` planes (laid out anew only when that differs), marked filled: its first
  // float (packed rows), null when there is none. The caller holds the session data set.
  float* LayFloatSlotPlane(int32_t slot, int32_t width, int32_t height, int32_t planes,
                           int32_t plane) {
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "map", width, height, lw::LW_PF_FLOAT_RGB, planes, 0, 0, 0);
    lw::SLWImageDesc current;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 2), &current);
    if (lw::SLWImageDesc::Differs(&current, &desc) != 0 &&
        sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 2), &desc) != 1) {
      return nullptr;
    }
    lw::SLWImageBuffer* buffer = nullptr;
    if (desc.BytPerLn != width * 12 ||
        sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 3), &plane) != 1 ||
        sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &buffer) != 1 ||
        buffer == nullptr || buffer->data == nullptr) {
      return nullptr;
    }
    buffer->state = 1;
    return reinterpret_cast<float*>(buffer->data);
  }
  // The floats of plane `plane` of an image slot of the session (packed float rows); empty when
  // there is none.
  std::vector<float> ReadSlotFloats(int32_t slot, int32_t plane) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 3), &plane);
    lw::SLWImageBuffer* buffer = nullptr;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &buffer);
    if (buffer == nullptr || buffer->data == nullptr) return {};
    const auto* f = reinterpret_cast<const float*>(buffer->data);
    return std::vector<float>(f, f + buffer->size / sizeof(float));
  }
  // The front end changes member index while the dialog stays open.
  void ChangeMember(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    gui->WriteChannel(kChannelGuiNotify, &open, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, true);
  }
  // The same for a list member.
  void ChangeList(int32_t index, const std::vector<std::pair<int32_t, bool>>& items) {
    lw::SLWUMA_GUICtrlData block;
    FillList(&block, items);
    ChangeMember(index, &block);
    block.Free();
  }
  // The same for a member of one float (control type 4).
  void ChangeFloat(int32_t index, float value) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 4, nullptr, 0), 1);
    ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, sizeof value, &value), 1);
    ChangeMember(index, &block);
    block.Free();
  }
  // The session's selection (channel 20).
  std::vector<SelectionEntry> SessionSelection() {
    lw::SLWSessionEntryArray entries;
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    sessionSet->ReadLocked(frontend.get(), kChannelSessionEntries, &entries);
    std::vector<SelectionEntry> out;
    for (int32_t i = 0; i < entries.count; ++i) {
      out.push_back(
          {entries[i].words[0], entries[i].words[1], entries[i].words[2], entries[i].words[3]});
    }
    return out;
  }
  SLWCommandPair SessionCommand() {
    SLWCommandPair pair;
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    sessionSet->ReadLocked(frontend.get(), kChannelCommandCode, &pair);
    return pair;
  }

  lw::RuntimeAgentPlacement placement{&runtime};
  MessageLog frontendLog;
  std::unique_ptr<testing_support::TestAgent> frontend;
  loop_testing::TestScheduler* session = nullptr;
  SessionSet* sessionSet = nullptr;
  CLWIA_GUITransceiver* relay = nullptr;
};

}  // namespace LWRunTimeEnvironement::step_testing
