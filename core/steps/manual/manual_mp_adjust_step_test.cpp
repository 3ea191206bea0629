// The manual multi-projector adjustment's preset on real threads through its creator: the
// session's selected displays (held by their output agents) show their numbers, the preset the
// wizard edits through the real relay goes back to the session; the wall's grid on its own.
#include "core/steps/manual/manual_mp_adjust_step.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/resource_access.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/display/display_data_sets.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// Gives display i the resource id i and sets no split field, so the cases below differ only in the
// number of displays.
std::vector<lw::SLWDeviceInfo> Displays(int n) {
  std::vector<lw::SLWDeviceInfo> displays(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) displays[i].resID = i;
  return displays;
}

// Worked from the rule: 5 displays start with floor(sqrt(5)) = 2 rows of 2 columns, which hold
// only 4, so a third row is added, giving 3 x 2. 8 displays fill 2 x 4 exactly and need no extra
// row.
TEST(PresetGridLayout, TheMostEvenGridOrTheSplitOfOneDisplay) {
  const struct {
    int displays, rows, columns;
  } cases[] = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}, {4, 2, 2}, {5, 3, 2}, {8, 2, 4}, {9, 3, 3}};
  for (const auto& c : cases) {
    // Both start at 0, a size no case expects, so a call that wrote nothing would fail.
    int32_t rows = 0, columns = 0;
    PresetGridLayout(Displays(c.displays), &rows, &columns);
    EXPECT_EQ(rows, c.rows) << c.displays;
    EXPECT_EQ(columns, c.columns) << c.displays;
  }
  // Six parts of one display split 2 x 3, of which the parts of rows 0..1 and columns 1..2 are
  // selected.
  std::vector<lw::SLWDeviceInfo> parts = Displays(4);
  // The row runs 0, 0, 1, 1 and the column 1, 2, 1, 2. Two columns are expected although splitColQ
  // is 3: what counts is the extent of the selected parts, not the whole split.
  for (int i = 0; i < 4; ++i) {
    parts[i].iWord0 = 7;
    parts[i].splitRowQ = 2;
    parts[i].splitColQ = 3;
    parts[i].splitRow = i / 2;
    parts[i].splitCol = 1 + i % 2;
  }
  int32_t rows = 0, columns = 0;
  PresetGridLayout(parts, &rows, &columns);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  // A part of another display: the even grid again.
  parts[3].iWord0 = 8;
  PresetGridLayout(parts, &rows, &columns);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(columns, 2);
  // With the foreign part gone, all three share iWord0 = 7, but one now claims 4 split columns.
  // That is no common split, so the even grid is expected: floor(sqrt(3)) = 1 row of 3. The parts'
  // own extent would have been 2 x 2.
  parts.pop_back();
  parts[2].splitColQ = 4;
  PresetGridLayout(parts, &rows, &columns);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 3);
}

TEST(DisplayNumber, TheNumberIsDrawnLightGreyInTheMiddleOfABlackPicture) {
  lw::SLWImage image;
  ASSERT_EQ(DrawDisplayNumber(&image, 7), 1);
  ASSERT_EQ(image.desc.Width, 512);
  ASSERT_EQ(image.desc.Height, 512);
  const uint8_t* data = image.planes[0]->data;
  int lit = 0, litOutside = 0;
  // Rows are addressed through BytPerLn, not 512 * 3, because a line may be padded. One byte of
  // each 3-byte pixel is enough to tell the light grey digit from the black ground.
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const bool on = data[y * image.desc.BytPerLn + x * 3] == 0xE6;
      lit += on;
      // Only the vertical margins are checked: a lit pixel in rows 0 to 39 or 473 to 511 counts as
      // outside.
      litOutside += on && (y < 40 || y > 472);
    }
  }
  // 5000 of the 262144 pixels is just under 2 percent, a floor that proves a large digit without
  // tying the test to a font's exact shape.
  EXPECT_GT(lit, 5000);
  EXPECT_EQ(litOutside, 0);
  lw::SLWImage::Reset(&image);
}

class ManualMPPresetTest : public step_testing::StepFixture<CLWDS_MultiCalib> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterStepClasses(), 1);
    StepFixture::SetUp();
    AddSharedDataSet(&resources, kDataSetNameLimitedResources);
    AddSharedDataSet(&compounds, kDataSetNameAbstractResources);
  }
  // The base class ends first, then the display sets are taken out of the registry. RemoveById
  // hands each set back through removed and the test deletes it; when nothing comes back, removed
  // is still null and the delete does nothing.
  void TearDown() override {
    StepFixture::TearDown();
    for (CLWDataSet* set : displaySets) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(set->entityId, &removed, kWait, &error);
      delete removed;
    }
    RemoveSharedDataSets();
    // SetUp registers the step classes anew for each test, so this registration is undone here.
    UnregisterAgentClass("CLWPA_ManualMPAdjust");
  }
  // n displays listed, the first `held` of them held by output agents with their data sets.
  void AddDisplays(int n, int held) {
    // The name ends in a single character counted up from '0', so n has to stay at 10 or below for
    // the names to end in digits.
    SLWDisplayResourceList list;
    for (int i = 0; i < n; ++i) {
      auto* node = new SLWOutputWindowDef();
      const std::u16string path = u"DISPLAY" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      std::memcpy(node->uidStr, path.data(), path.size() * 2);
      node->bPresent = 1;
      list.PushBack(node);
    }
    // One hold covers the rest of the function, since the list write, the read back and each
    // acquire below go through the locked calls.
    SLWDataSetHold hold(&resources, true, session, kWait);
    ASSERT_EQ(resources.WriteLocked(session, kChannelDisplayResources, &list), 1);
    SLWDeviceInfoArray listed;
    ASSERT_EQ(resources.ReadLocked(session, kChannelDisplayResources, &listed), 1);
    // The ids are read back from the resource set instead of being assumed. ids, agents and
    // displaySets share one index, which the tests use to match a display to its output.
    for (int i = 0; i < n; ++i) ids.push_back(listed[i].resID);
    // Displays from index held onward stay listed but get no output agent, which is how a test
    // sets up a selected display that cannot be shown anything.
    for (int i = 0; i < held; ++i) {
      const std::string name = "DX_Projektor_" + std::to_string(i);
      auto* agent = new testing_support::TestAgent(kRoleInterfaceAgent, 4);
      CLWAgentCreateParam param;
      ASSERT_TRUE(testing_support::PrepareParam(&param, &runtime, name.c_str(), kWait));
      ASSERT_EQ(agent->Create(&param), 1);
      int error = 0;
      ASSERT_EQ(runtime.deviceAgentRegistry.AddAndStart(agent, kWait, &error), 1) << error;
      agents.push_back(agent);
      displaySets.push_back(
          registry_testing::RegisterDataSet<CLWDS_DxDisplay>(&runtime, name.c_str(), agent));
      SLWDisplayViewRecord view{};
      SLWResourceAccess access;
      // The acquire enters this agent as the holder of display i.
      access.tOperation = kResourceAcquire;
      access.iResource = ids[i];
      access.agent = agent;
      access.data = &view;
      ASSERT_EQ(resources.WriteLocked(session, kChannelDisplayResource, &access), 1);
    }
  }
  // The session's selection of the displays and its preset (has-compound as given).
  void WriteSession(int32_t hasCompound) {
    // Every listed display is selected, held or not, in list order; the wizard's entries are later
    // expected in the same order.
    lw::SLWSessionEntryArray selection;
    for (int32_t id : ids) {
      ASSERT_EQ(
          selection.PushBack(lw::SLWSessionEntry{{id, CLWPA_ManualMPAdjust::kDisplayEntry, 0, 0}}),
          1);
    }
    // An entry of another kind is no display.
    ASSERT_EQ(selection.PushBack(lw::SLWSessionEntry{{99, 0, 0, 0}}), 1);
    // Apart from the has-compound word the preset keeps its defaults, so bValid is 0 and there are
    // no entries. The Back test relies on that to see that nothing was written.
    lw::SLWManualMPPreset preset;
    preset.iWords[1] = hasCompound;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelSessionEntries, &selection), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelManualMPPreset, &preset), 1);
  }
  // Goes through the session's creator as the running program would, handing over the GUI and
  // session sets by their ids.
  CLWAgent* Start() {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      CLWPAP_ManualMPAdjust param;
      param.bContinue = 1;
      param.idGuiSet = GuiId();
      param.idSessionSet = sessionSet->entityId;
      return session->CreateManualMPAdjustAgent("PA_MANUALMP_MC", &param, made, error);
    });
  }
  // The pointer leads into the session's set and may be used only while the caller's hold lives,
  // which is why the hold is passed in and not made here. Null when the read fails.
  lw::SLWManualMPPreset* SessionPreset(SLWDataSetHold* hold) {
    hold->Lock(sessionSet, false, session, kWait);
    lw::SLWManualMPPreset* preset = nullptr;
    sessionSet->ReadLocked(session, kChannelManualMPPresetAddress, &preset);
    return preset;
  }

  CLWDS_LimitedResources resources;
  CLWDS_AbstractResources compounds;
  std::vector<int32_t> ids;
  std::vector<CLWDS_DxDisplay*> displaySets;
  std::vector<CLWAgent*> agents;
};

// Follows the whole preset path: numbers on the displays, the preset in the step's own set, an
// edit through the relay, then Next and the result in the session.
TEST_F(ManualMPPresetTest, TheDisplaysShowTheirNumbersAndTheWizardsArrangementGoesBack) {
  AddDisplays(3, 3);
  WriteSession(1);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  // The step has to show its numbers before it opens the wizard page, because the displays are
  // read right after this wait.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_ManualMPAdjust::kInteractionPreset));
  // Each display shows its own number.
  std::vector<std::vector<uint8_t>> shown;
  for (size_t i = 0; i < displaySets.size(); ++i) {
    SLWDxContent* record = nullptr;
    displaySets[i]->ReadChannel(kChannelCalibStateAAddress, &record, nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->image.desc.Width, 512);
    lw::SLWImage expected;
    // Numbers start at 1 while the index starts at 0, so display 0 must show a 1. The comparison
    // takes the whole plane, padding included.
    ASSERT_EQ(DrawDisplayNumber(&expected, static_cast<int32_t>(i) + 1), 1);
    EXPECT_EQ(std::memcmp(record->image.planes[0]->data, expected.planes[0]->data,
                          expected.planes[0]->size),
              0)
        << "display " << i;
    lw::SLWImage::Reset(&expected);
  }
  // The preset as the wizard sees it: valid, the existing compounds' arrangement, one row of
  // three, the displays in order.
  auto* own = static_cast<CLWPA_ManualMPAdjust*>(step)->pOwnSet;
  {
    // The inner scope ends this hold before the edit is sent; kept longer, it could block the step
    // from writing the same set.
    SLWDataSetHold hold(own, false, session, kWait);
    lw::SLWManualMPPreset* preset = nullptr;
    ASSERT_EQ(own->ReadLocked(session, kChannelManualMPPresetAddress, &preset), 1);
    EXPECT_EQ(preset->bValid, 1);
    // 3 is the arrangement expected because WriteSession(1) set the has-compound word.
    EXPECT_EQ(preset->iWords[2], 3);
    EXPECT_EQ(preset->gridRows, 1);
    EXPECT_EQ(preset->gridColumns, 3);
    ASSERT_EQ(preset->entries.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(preset->entries[i].iIndex, i);
      EXPECT_EQ(preset->entries[i].device.resID, ids[i]);
    }
  }
  // The user picks a grid of two rows and two columns.
  lw::SLWManualMPPreset edited;
  edited.bValid = 1;
  // Two rows of two columns give four cells for three displays. The edit carries no entries of its
  // own, so the three found at the end must come from the step.
  edited.iWords[2] = 2;
  edited.gridRows = 2;
  edited.gridColumns = 2;
  edited.contentRatio = 2.0f;
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, CLWPA_ManualMPAdjust::kCtrlPreset, nullptr, 0), 1);
  ASSERT_EQ(lw::ManualMPSetToCtrlData(&block, &edited), 1);
  ChangeMember(0, &block);
  block.Free();
  // Next must follow the member change, as it makes the step write its results and end.
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  SLWDataSetHold hold;
  const lw::SLWManualMPPreset* result = SessionPreset(&hold);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->iWords[2], 2);
  EXPECT_EQ(result->gridRows, 2);
  EXPECT_EQ(result->gridColumns, 2);
  EXPECT_EQ(result->contentRatio, 2.0f);
  EXPECT_EQ(result->entries.count, 3) << "the displays stay";
}

// The second display has no output agent, so the step must end by itself with no wizard answer
// sent.
TEST_F(ManualMPPresetTest, ADisplayWithoutOutputFailsTheStepWith7) {
  AddDisplays(2, 1);
  WriteSession(0);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 7);
}

TEST_F(ManualMPPresetTest, BackEndsTheStepWith86AndLeavesTheSessionsPreset) {
  AddDisplays(2, 2);
  WriteSession(0);
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_ManualMPAdjust::kInteractionPreset));
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepBack);
  // Still invalid and empty, as WriteSession left it: the entries the step gathered in its own set
  // must not reach the session on Back.
  SLWDataSetHold hold;
  const lw::SLWManualMPPreset* result = SessionPreset(&hold);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->bValid, 0);
  EXPECT_EQ(result->entries.count, 0);
}

// A display's output ends while the wizard is open: the step fails with 78, its exit words {2, 4}.
TEST_F(ManualMPPresetTest, AnEndingDisplayOutputFailsTheStepWith78) {
  AddDisplays(2, 2);
  WriteSession(0);
  auto* step = static_cast<CLWPA_ManualMPAdjust*>(Start());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_ManualMPAdjust::kInteractionPreset));
  EXPECT_EQ(step->exitWords[0], -1);
  EXPECT_EQ(step->exitWords[1], 7);
  // The step waits for the wizard: its displays' outputs are its own, the relay is none of them.
  EXPECT_EQ(step->OnLinkedAgentEnded(agents[0]), -1);
  EXPECT_EQ(step->OnLinkedAgentEnded(session), 1);
  int error = 0;
  // No agent really ends here. The message carries the entity id of the second output, and the
  // step has to recognise it as one it relies on.
  ASSERT_EQ(CLWAgent::PostMessage(step, AM_OWNER_ENDING, agents[1]->entityId, &error, kWait), 1);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepLinkedAgentEnded);
  EXPECT_EQ(step->exitWords[0], 2);
  EXPECT_EQ(step->exitWords[1], 4);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
