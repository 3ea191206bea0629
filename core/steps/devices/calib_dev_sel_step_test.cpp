// The camera and display selection step on real threads through its creator, with the real GUI
// relay and a stand-in for the core's device lists: the choice the user makes in the dialog, the
// check against the device lists and the messages; and the set-name rules on their own.
#include "core/steps/devices/calib_dev_sel_step.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/display/monitor_from_window.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// MANAGE_RESOURCE as the step reads it: the state word and the two device lists.
class ResourcesStandIn : public CLWDataSet {
 public:
  // Both lists are read afresh on each channel read, so a test that wants other devices replaces
  // them before it starts the step.
  std::vector<lw::SLWDeviceInfo> displays;
  std::vector<lw::SLWDeviceInfo> cameras;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) override {
    // A read without a destination is refused before the channel is looked at.
    if (destination == nullptr) return -1;
    if (channel == kChannelResourceDefault) {
      // Two zero words are answered whatever the lists hold.
      const int32_t word[2] = {0, 0};
      std::memcpy(destination, word, sizeof word);
      return 1;
    }
    if (channel != kChannelDisplayResources && channel != kChannelCaptureResources) return -1;
    auto* infos = static_cast<SLWDeviceInfoArray*>(destination);
    // The count goes back to zero first, so an array used for an earlier read ends up with the
    // current list and not with both.
    infos->count = 0;
    for (const auto& d : channel == kChannelDisplayResources ? displays : cameras) {
      if (infos->PushBack(d) != 1) return -1;
    }
    return 1;
  }
  // The step has nothing to store in the resource set; a write would come back to it as a failure.
  int WriteChannel(LWDataSetChannel, const void*, CLWAgent*) override { return -1; }
};

// A display record with its status values {in use, kind, -, -, state}.
lw::SLWDeviceInfo Device(int32_t resId, std::array<int64_t, 5> status = {}) {
  // Values left out are zero, so Device(1) is a display not in use, while {1, 2, 0, 0, 5} gives
  // one in use, of kind 2, in state 5.
  lw::SLWDeviceInfo info;
  info.resID = resId;
  for (int i = 0; i < 5; ++i) info.SetStatusValue(i, status[static_cast<size_t>(i)]);
  return info;
}

// The session's data set class is a parameter so that the same setup serves a set with a set-name
// channel and one without. Because the base class depends on it, inherited names have to be
// brought in with using or reached through this->.
template <typename SessionSet>
class CalibDevSelFixture : public step_testing::StepFixture<SessionSet> {
 protected:
  using Base = step_testing::StepFixture<SessionSet>;
  using Base::frontend;
  using Base::relay;
  using Base::runtime;
  using Base::session;
  using Base::sessionSet;

  // The resource data set is built by hand under the name MANAGE_RESOURCE and added to the
  // registry before a test can start the step, which is given its entity id.
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    Base::SetUp();
    auto made = std::make_unique<ResourcesStandIn>();
    CLWDataSetCreateParam param;
    ASSERT_EQ(CLWAgent::InitDataSetParam("MANAGE_RESOURCE", &param, session), 1);
    ASSERT_EQ(made->Create(&param), 1);
    // The plain pointer is kept before release() empties the unique_ptr; from the Add on, the
    // object is reached through the registry.
    resources = made.get();
    int error = 0;
    ASSERT_EQ(runtime.dataSetRegistry.Add(made.release(), kWait, &error), 1) << error;
    // The session's lists: displays 1 and 2, camera 9.
    for (int32_t id : {1, 2}) {
      lw::SLWSessionDeviceEntry* display = sessionSet->devices.AddNew();
      display->device.resID = id;
    }
    lw::SLWSessionOutputEntry* camera = sessionSet->outputs.AddNew();
    // The camera id of an output entry sits in word 4.
    camera->iWords[4] = 9;
    // By default the core's lists agree with the session's: same ids, nothing in use.
    resources->displays = {Device(1), Device(2)};
    resources->cameras = {Device(9)};
  }
  // The agents stop first, since a running step may still use the resource set. The set is then
  // taken out of the registry and deleted here; if the removal fails, the pointer stays null and
  // the delete does nothing.
  void TearDown() override {
    session->processAgents.StopAll(kWait);
    CLWDataSet* removed = nullptr;
    int error = 0;
    runtime.dataSetRegistry.RemoveById(resources->entityId, &removed, kWait, &error);
    delete removed;
    Base::TearDown();
    UnregisterAgentClass("CLWPA_CalibHelper");
    UnregisterAgentClass("CLWPA_CalibDevSel");
  }
  // An id of -1 starts the step without a GUI; GuiId() gives it the fixture's dialog.
  CLWAgent* StartSelection(int32_t idGui) {
    return this->StartStepMadeBy([&](CLWAgent** step, int* error) {
      return session->CreateCalibDevSelAgent("PA_CALIBDEVSEL_SC", resources->entityId,
                                             sessionSet->entityId, idGui, step, error);
    });
  }
  // Index 1 is the dialog's display list and 2 its camera list; each pair is a device id and
  // whether it is chosen.
  void Change(int32_t index, const std::vector<std::pair<int32_t, bool>>& items) {
    this->ChangeList(index, items);
  }
  using Entry = step_testing::SelectionEntry;
  std::vector<Entry> Selection() { return this->SessionSelection(); }
  // Reads the use word of the session's display entry under a hold, as the step's thread works on
  // the same list. A display that is not listed counts as not selected.
  bool Selected(int32_t display) {
    SLWDataSetHold hold(sessionSet, false, frontend.get(), kWait);
    for (int32_t i = 0; i < sessionSet->devices.count; ++i) {
      if (sessionSet->devices[i].device.resID == display) return sessionSet->devices[i].iWord1 != 0;
    }
    return false;
  }

  ResourcesStandIn* resources = nullptr;
};
using CalibDevSelTest = CalibDevSelFixture<CLWDS_MultiCalib>;

// No answer is sent: without a GUI the step has to end by itself. The second word expected is 2,
// whereas the tests with a dialog get the id 9 of the camera chosen there.
TEST_F(CalibDevSelTest, WithoutAGuiTheFirstDisplayAndCameraAreTaken) {
  CLWAgent* step = StartSelection(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Selection(), (std::vector<Entry>{{1, 2, -1, 0}}));
}

// The changes wait for interaction 12 to open, as they address members of the open dialog. Two
// results are checked: the use words in the session's display list, which follow the changes, and
// the selection entries written at the end.
TEST_F(CalibDevSelTest, TheUsersChoiceIsAppliedAtOnceAndCheckedOnNext) {
  CLWAgent* step = StartSelection(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 12));
  Change(1, {{1, false}, {2, true}});
  Change(2, {{9, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_TRUE(Selected(2));
  EXPECT_FALSE(Selected(1));
  EXPECT_EQ(Selection(), (std::vector<Entry>{{2, 9, -1, 0}}));
}

// State 5 lies outside the 2 to 4 that a display in use of kind 2 may have, so next leads to
// interaction 9 with command code 8 instead of the end. A second next answers that message.
TEST_F(CalibDevSelTest, ADisplayInUseShowsItsMessage) {
  resources->displays = {Device(1), Device(2, {1, 2, 0, 0, 5})};
  CLWAgent* step = StartSelection(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 12));
  Change(1, {{2, true}});
  Change(2, {{9, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, 8);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_TRUE(Selection().empty()) << "next on the message keeps the usable displays only";
}

// A display in use of kind 2 in a state from 2 to 4 may still be calibrated; the front end's own
// display is marked when every selected display is usable.
TEST_F(CalibDevSelTest, AKindTwoDisplayQualifiesAndTheFrontendDisplayIsMarked) {
  // The rig comes first because the monitor lookup below needs its displays.
  lwos::rig::ActivateRig(lwos::rig::test::MakeRig(lwos::rig::DefaultRig()));
  const auto monitor = static_cast<int32_t>(lwos::display::MonitorFromWindow(
      frontendLog.Handle(), lwos::display::MONITOR_DEFAULTTONEAREST));
  ASSERT_NE(monitor, 0) << "the rig's displays are the monitors";
  resources->displays = {Device(1), Device(2, {1, 2, 0, 0, 3})};
  // Giving display 1 the monitor of the front end's window is what lets the step recognise it as
  // the front end's own.
  resources->displays[0].iWord0 = monitor;
  CLWAgent* step = StartSelection(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 12));
  Change(1, {{2, true}});
  Change(2, {{9, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  lwos::rig::DeactivateRig();
  // Display 1 was never chosen in the dialog, yet it gets an entry after the user's, with the mark
  // in place of a camera id.
  EXPECT_EQ(Selection(), (std::vector<Entry>{{2, 9, -1, 0}, {1, kSelectionFrontendMark, -1, 0}}));
}

// The single calibration's data set has no set-name channel: the dialog still opens, a set-name
// change is not applied and the choice is written.
using CalibDevSelSingleTest = CalibDevSelFixture<CLWDS_SingleCalib>;

// The changes touch the display and camera lists alone; the expected entry is the same as a
// session with a set name would give.
TEST_F(CalibDevSelSingleTest, WithoutASetNameChannelTheChoiceIsStillWritten) {
  CLWAgent* step = StartSelection(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 12));
  Change(1, {{1, true}});
  Change(2, {{9, true}});
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_EQ(Selection(), (std::vector<Entry>{{1, 9, -1, 0}}));
}

// Bit 0x1 stands for the file name in both masks. In the last case the block asks for 0x1 while
// the record allows 0x4, so nothing is applied, old.lws stays and the result is 0. The second case
// shows that the ending is accepted in capitals.
TEST(ApplySetNameCtrlData, OnlyEditableFieldsAndALwsName) {
  const struct {
    const char* path;
    uint32_t asked;
    uint32_t editable;
    int result;
    const char* expected;  // null: time-stamped
  } cases[] = {{"calib.lws", 0x1, 0x5, 1, "calib.lws"},
               {"calib.LWS", 0x1, 0x5, 1, "calib.LWS"},
               {"calib.txt", 0x1, 0x5, 0, "calib.txt.lws"},
               {"", 0x1, 0x5, 0, nullptr},
               {"calib.lws", 0x1, 0x4, 0, "old.lws"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    lw::SLWFileNameSel record;
    record.fFlags = c.editable;
    std::strcpy(record.path, "old.lws");
    lw::SLWUMA_FileNameSelInit init{};
    init.iWord1 = static_cast<int32_t>(c.asked);
    std::strcpy(init.path, c.path);
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 38, &init, sizeof init), 1);
    EXPECT_EQ(ApplySetNameCtrlData(&record, block), c.result);
    if (c.expected != nullptr) {
      EXPECT_STREQ(record.path, c.expected);
    } else {
      // The middle of the name depends on the clock, so the start and the ending are all that is
      // compared.
      EXPECT_EQ(std::string(record.path).rfind("LWSet_XML_", 0), 0u);
      EXPECT_EQ(std::string(record.path).substr(std::strlen(record.path) - 4), ".lws");
    }
    block.Free();
  }
  lw::SLWFileNameSel record;
  lw::SLWUMA_GUICtrlData other;
  // A block of type 1 is refused by its type, before any name is looked at.
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&other, 1, nullptr, 0), 1);
  EXPECT_EQ(ApplySetNameCtrlData(&record, other), -1);
  other.Free();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
