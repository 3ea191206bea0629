// The round cave's measurement and adjustment steps on real threads through their creators: the
// front end enters values through the steps' dialogs (the real relay), the steps keep them within
// their limits in the session's record, the adjustment stores a compound at every change; the
// patterns the display shows.
#include "core/steps/round_cave/round_cave_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/measure_test_support.h"
#include "core/steps/round_cave/round_cave_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

// Finds the pixel through the row pitch BytPerLn and not the width, so padding at the end of a row
// does no harm, and through BitPerPx, so the 24-bit and the 32-bit pattern both work. Only plane 0
// is read and nothing is range-checked: x and y must lie inside the image.
const uint8_t* Pixel(const lw::SLWImage& image, int32_t x, int32_t y) {
  return image.planes[0]->data + static_cast<size_t>(y) * image.desc.BytPerLn +
         static_cast<size_t>(x) * (image.desc.BitPerPx / 8);
}

// Compares the first three bytes in memory order, whatever colours they are in the image's format:
// 0, 0, 255 is the measurement's red line in 24 bits but the adjustment's blue cross in 32 bits.
// The fourth byte of a 32-bit pixel is not looked at.
bool PixelIs(const lw::SLWImage& image, int32_t x, int32_t y, uint8_t b0, uint8_t b1, uint8_t b2) {
  const uint8_t* p = Pixel(image, x, y);
  return p[0] == b0 && p[1] == b1 && p[2] == b2;
}

// One image object goes through all three drawings, so a drawing also has to replace the size and
// format left by the one before: 512 wide first, then 800 wide with 32 bits.
TEST(RoundCavePatterns, MeasureLinesAndAdjustGridWithEdgeMarkers) {
  lw::SLWImage image;
  ASSERT_EQ(DrawRoundCaveMeasurePattern(&image), 1);
  EXPECT_EQ(image.desc.Width, 512);
  EXPECT_TRUE(PixelIs(image, 100, 256, 255, 255, 255));
  // Row 77 of 512 is about 0.15 of the height and 435 about 0.85, the two fractions between which
  // the rig test measures its heights.
  EXPECT_TRUE(PixelIs(image, 100, 77, 0, 0, 255));
  EXPECT_TRUE(PixelIs(image, 435, 100, 0, 0, 255));
  EXPECT_TRUE(PixelIs(image, 100, 100, 0, 0, 0));
  lw::SLWRoundCaveRecord record;
  lw::RoundCaveDefaults(&record);
  // The two edges differ so that a mix-up of left and right shows. Left 0.4 gives columns 79 (79.9
  // cut off) and 159 (159.8 cut off); right 0.2 is taken from the far side, 1 - 0.2 x 0.25 = 0.95
  // and 1 - 0.2 x 0.5 = 0.9, giving 759 and 719.
  record.adjust.LeftEdge = 0.4f;
  record.adjust.RightEdge = 0.2f;
  ASSERT_EQ(DrawRoundCaveAdjustPattern(&image, record), 1);
  EXPECT_EQ(image.desc.Width, 800);
  EXPECT_EQ(image.desc.BitPerPx, 32);
  // 799 / 18 is 44.39, cut off to 44. Row 300 lies between the grid rows near 266 and 310, so a
  // white pixel here can only come from the column line.
  EXPECT_TRUE(PixelIs(image, 44, 300, 255, 255, 255));  // 799 / 18
  EXPECT_TRUE(PixelIs(image, 300, 399, 0, 0, 255));     // centre row
  EXPECT_TRUE(PixelIs(image, 300, 798, 255, 0, 255));   // border
  EXPECT_TRUE(PixelIs(image, 79, 300, 255, 0, 0));      // int(0.4 x 0.25 x 799)
  EXPECT_TRUE(PixelIs(image, 759, 300, 0, 255, 255));   // int(0.95 x 799)
  EXPECT_TRUE(PixelIs(image, 159, 300, 0, 255, 0));     // int(0.4 x 0.5 x 799)
  EXPECT_TRUE(PixelIs(image, 719, 300, 0, 255, 0));     // int(0.9 x 799)
  // In portrait the markers are rows, the right ones from 798.
  record.geometry.Portrait = 1;
  ASSERT_EQ(DrawRoundCaveAdjustPattern(&image, record), 1);
  EXPECT_TRUE(PixelIs(image, 300, 79, 255, 0, 0));
  EXPECT_TRUE(PixelIs(image, 300, 758, 0, 255, 255));  // int(0.95 x 798)
  // The marker has to leave column 79 when it becomes row 79; drawing it in both directions would
  // fail here.
  EXPECT_FALSE(PixelIs(image, 79, 300, 255, 0, 0));
  lw::SLWImage::Reset(&image);
}

// Sets up what a step finds in a running session: a display output, the shared resource and
// compound sets, and a session set with record, method and selected display. Each test starts a
// step, plays the user through the front end, waits for the end and then reads the data sets.
class RoundCaveStepTest : public step_testing::MeasureFixture<CLWDS_RoundCaveCalib> {
 protected:
  // The base goes first because it provides session and sessionSet, which everything below uses.
  // The display is listed next, since the selection written to the session needs its resource id.
  void SetUp() override {
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    AddSharedDataSet(&resources, kDataSetNameLimitedResources);
    AddSharedDataSet(&compounds, kDataSetNameAbstractResources);
    SLWDisplayResourceList displays;
    auto* node = new SLWOutputWindowDef();
    // Copies the eight 16-bit characters, 16 bytes, without the terminator; the end of the string
    // has to come from what the new node already holds.
    std::memcpy(node->uidStr, u"DISPLAY0", 16);
    node->bPresent = 1;
    node->rDimW = 1920;
    node->rDimH = 1200;
    displays.PushBack(node);
    SLWDataSetHold hold(&resources, true, session, kWait);
    ASSERT_EQ(resources.WriteLocked(session, kChannelDisplayResources, &displays), 1);
    SLWDeviceInfoArray listed;
    // The id is not chosen here: the list is read back to learn which one the entry has in the
    // data set.
    ASSERT_EQ(resources.ReadLocked(session, kChannelDisplayResources, &listed), 1);
    ASSERT_EQ(listed.count, 1);
    displayId = listed[0].resID;
    // Lets go of the resource list before the session set is taken, so the two are not held at the
    // same time.
    hold.Unlock(false);
    lw::RoundCaveDefaults(&initial);
    lw::SLWMethDesc method;
    method.SetDefaults();
    method.tCorrGeom = 4;
    method.tCorrColor = 3;
    lw::SLWSessionEntryArray selection;
    lw::SLWSessionEntry entry{{displayId, 0, 0, 0}};
    ASSERT_EQ(selection.PushBack(entry), 1);
    lw::SLWImageDesc map;
    // 64 x 40 is unlike both the listed 1920 x 1200 and the patterns' sizes, so a compound map 64
    // wide can only have come from this descriptor.
    ASSERT_EQ(lw::SLWImageDesc::Set(&map, "map", 64, 40, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
    SLWDataSetHold own(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelRoundCave, &initial), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &method), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelSessionEntries, &selection), 1);
    if (knownSize) {
      ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(3, 2), &map), 1);
    }
  }
  // resources and compounds are members that were handed out by address, so their registration is
  // taken back here, before the fixture's destruction ends them.
  void TearDown() override {
    MeasureFixture::TearDown();
    RemoveSharedDataSets();
    UnregisterAgentClass("CLWPA_CalibRoundCaveMeasure");
    UnregisterAgentClass("CLWPA_CalibRoundCaveAdjust");
  }
  // Both creators take the same parameter type, so the measurement's block serves the adjustment
  // too. A gui of -1 starts the step without a dialog.
  CLWAgent* Start(bool measure, int32_t gui) {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      CLWPAP_CalibRoundCaveMeasure param;
      param.idDisplaySet = display->entityId;
      param.idGuiSet = gui;
      param.idSessionSet = sessionSet->entityId;
      return measure ? session->CreateRoundCaveMeasureAgent(&param, made, error)
                     : session->CreateRoundCaveAdjustAgent(&param, made, error);
    });
  }
  lw::SLWRoundCaveRecord SessionRecord() {
    lw::SLWRoundCaveRecord record{};
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelRoundCave, &record);
    return record;
  }
  // Sends the whole block of values as one change of member 0. An ASSERT inside MakeViewBlock only
  // leaves that helper, hence the test for a fatal failure before sending; the block is freed
  // either way.
  template <typename Block>
  void Enter(int32_t type, const Block& values) {
    lw::SLWUMA_GUICtrlData block;
    lw::round_cave_testing::MakeViewBlock(&block, type, values);
    if (!HasFatalFailure()) ChangeMember(0, &block);
    block.Free();
  }
  // The display's content flags.
  uint32_t ContentFlags() {
    SLWDataSetHold hold(display, false, displays[0].get(), kWait);
    SLWDxContent* record = nullptr;
    display->ReadChannel(kChannelCalibStateAAddress, &record, displays[0].get());
    return record != nullptr ? record->fContent : 0xFFFFFFFFu;
  }
  // The picture the display shows.
  template <typename Check>
  void Shown(Check check) {
    // The record comes back as a pointer, not a copy, so the check has to run while this hold
    // still stands.
    SLWDataSetHold hold(display, false, displays[0].get(), kWait);
    SLWDxContent* record = nullptr;
    display->ReadChannel(kChannelCalibStateAAddress, &record, displays[0].get());
    ASSERT_NE(record, nullptr);
    check(record->image);
  }

  CLWDS_DxDisplay* display = nullptr;
  CLWDS_LimitedResources resources;
  CLWDS_AbstractResources compounds;
  int32_t displayId = -1;
  // The defaults the session starts with. Tests change a copy of one half and compare the other
  // half with this to show that the step left it alone.
  lw::SLWRoundCaveRecord initial;
  // Whether the session knew the display's size (its map descriptor, channel 56).
  bool knownSize = true;
};

class RoundCaveUnknownSizeTest : public RoundCaveStepTest {
 protected:
  // Set in the constructor because the framework runs SetUp after it, and SetUp already reads the
  // flag.
  RoundCaveUnknownSizeTest() { knownSize = false; }
};

TEST_F(RoundCaveStepTest, TheMeasurementKeepsEachGeometryValueWithinItsLimits) {
  CLWAgent* step = Start(true, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  Shown([](const lw::SLWImage& image) {
    ASSERT_EQ(image.desc.Width, 512);
    EXPECT_TRUE(PixelIs(image, 10, 77, 0, 0, 255));
  });
  // The dialog hands over the complete geometry, so the entry starts from the session's values and
  // changes only the fields under test.
  lw::SLWRoundCaveGeometry entered = initial.geometry;
  entered.Radius = 25000.0f;         // above 20000
  entered.HeightCenter85 = 9000.0f;  // above 6000
  entered.Height85 = 100.0f;         // below 500
  entered.Angle = -30.0f;            // within
  entered.ProjectorZ = 4500.0f;      // not limited
  Enter(CLWPA_CalibRoundCaveMeasure::kCtrlType, entered);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  const lw::SLWRoundCaveRecord stored = SessionRecord();
  EXPECT_EQ(stored.geometry.Radius, 20000.0f);
  EXPECT_EQ(stored.geometry.HeightCenter85, 6000.0f);
  EXPECT_EQ(stored.geometry.Height85, 500.0f);
  EXPECT_EQ(stored.geometry.Angle, -30.0f);
  EXPECT_EQ(stored.geometry.ProjectorZ, 4500.0f);
  EXPECT_EQ(std::memcmp(&stored.adjust, &initial.adjust, sizeof stored.adjust), 0);
  // Nothing was stored as a compound, and the display went black as the step was stopped.
  session->processAgents.StopAll(kWait);
  {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    EXPECT_EQ(compounds.calibs.count, 0);
  }
  Shown([](const lw::SLWImage& image) {
    EXPECT_EQ(image.desc.Width, 32);
    EXPECT_TRUE(PixelIs(image, 3, 3, 0, 0, 0));
  });
}

TEST_F(RoundCaveStepTest, EveryAdjustmentIsClampedAndStoredAsTheDisplaysCompound) {
  CLWAgent* step = Start(false, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  Shown([](const lw::SLWImage& image) {
    ASSERT_EQ(image.desc.Width, 800);
    // The default left edge of 0.3 gives 59.9, cut off to 59. Row 10 lies between the grid rows at
    // 0 and 44.
    EXPECT_TRUE(PixelIs(image, 59, 10, 255, 0, 0));  // int(0.3 x 0.25 x 799)
  });
  lw::SLWRoundCaveAdjust adjust = initial.adjust;
  adjust.HPos = 3.0f;
  adjust.VTrapezoid = -2.0f;
  adjust.Blacklevel = -0.5f;
  adjust.LeftEdge = 0.5f;
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, adjust);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  const lw::SLWRoundCaveRecord stored = SessionRecord();
  EXPECT_EQ(stored.adjust.HPos, 1.0f);
  EXPECT_EQ(stored.adjust.VTrapezoid, -1.0f);
  EXPECT_EQ(stored.adjust.Blacklevel, 0.0f);
  EXPECT_EQ(stored.adjust.LeftEdge, 0.5f);
  EXPECT_EQ(std::memcmp(&stored.geometry, &initial.geometry, sizeof stored.geometry), 0);
  SLWDataSetHold hold(&compounds, false, session, kWait);
  // One entry followed by Next leaves exactly one compound: Next itself adds no second one.
  ASSERT_EQ(compounds.calibs.count, 1);
  const lw::SLWCalibData& calib = *compounds.calibs.head;
  EXPECT_EQ(calib.PrjInfo.resID, displayId);
  EXPECT_EQ(calib.CamInfo.resID, kRoundCaveNoCamera);
  EXPECT_EQ(calib.MethDesc.tCorrGeom, 4);
  EXPECT_EQ(calib.PrjBmp.desc.Width, 64);
  // The corners of the regular 2 x 2 grid.
  EXPECT_EQ(calib.VCDef.points.count, 4);
  lw::SLWRoundCaveRecord inside{};
  ASSERT_TRUE(RoundCaveOfCalib(calib, &inside));
  // The bytes must survive the way through the compound's float image unchanged. The comparison is
  // with the session's record, so the compound also has to hold the clamped values, HPos 1 and not
  // the 3 entered.
  EXPECT_EQ(std::memcmp(&inside, &stored, sizeof inside), 0);
}

TEST_F(RoundCaveStepTest, WithoutADialogTheStepShowsItsPatternAndEndsWith53) {
  CLWAgent* step = Start(true, -1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 53);
  // The step has failed, but its picture is replaced only as it is stopped; without this the 512
  // wide pattern could still be showing.
  session->processAgents.StopAll(kWait);
  Shown([](const lw::SLWImage& image) { EXPECT_EQ(image.desc.Width, 32); });
}

TEST_F(RoundCaveStepTest, BackEndsTheStepWith86AndStoresNothing) {
  CLWAgent* step = Start(false, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  // Back arrives as a failed child like any error; only the exit code tells them apart.
  EXPECT_EQ(step->exitCode, kErrStepBack);
  SLWDataSetHold hold(&compounds, false, session, kWait);
  EXPECT_EQ(compounds.calibs.count, 0);
}

// The display's agent ends while the dialog is open: the step fails with 78 and leaves the
// message pair {4, 2}.
TEST_F(RoundCaveStepTest, AnEndingDisplayFailsTheStepWith78AndTheMessagePairFourTwo) {
  CLWAgent* step = Start(true, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveMeasure::kInteraction));
  int error = 0;
  // Only the notice is posted, under the id of the display's agent; the agent itself goes on
  // running.
  ASSERT_EQ(CLWAgent::PostMessage(step, AM_OWNER_ENDING, displays[0]->entityId, &error, kWait), 1);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepLinkedAgentEnded);
  const SLWCommandPair pair = static_cast<CLWPA_CalibRoundCave*>(step)->message;
  // A new step holds {-1, 7}, so neither number can be left over from its construction.
  EXPECT_EQ(pair.code, 4);
  EXPECT_EQ(pair.kind, 2);
}

// An agent the step does not rely on ends: nothing changes.
TEST_F(RoundCaveStepTest, AnotherEndingAgentLeavesTheStepAsItIs) {
  CLWAgent* step = Start(false, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  int error = 0;
  // The id belongs to nothing the step relies on, so the notice must pass without effect and Next
  // must still end the step as done.
  ASSERT_EQ(CLWAgent::PostMessage(step, AM_OWNER_ENDING, 987654, &error, kWait), 1);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  EXPECT_NE(static_cast<CLWPA_CalibRoundCave*>(step)->message.code, 4);
}

// A session that knew no size of the display: the compound's map takes the output's size.
TEST_F(RoundCaveUnknownSizeTest, TheMapTakesTheOutputsSize) {
  CLWAgent* step = Start(false, GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_CalibRoundCaveAdjust::kInteraction));
  lw::SLWRoundCaveAdjust adjust = initial.adjust;
  // Some value has to be entered, since the compound is stored on a change and not when the step
  // opens.
  adjust.HPos = 0.5f;
  Enter(CLWPA_CalibRoundCaveAdjust::kCtrlType, adjust);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  const int32_t* rect = static_cast<CLWPA_CalibRoundCave*>(step)->displayRect;
  // Entries 2 and 3 are the output's width and height. Ruling out zero keeps the comparison below
  // from passing on a rectangle that was never filled.
  ASSERT_GT(rect[2], 0);
  SLWDataSetHold hold(&compounds, false, session, kWait);
  ASSERT_EQ(compounds.calibs.count, 1);
  const lw::SLWImageDesc& map = compounds.calibs.head->PrjBmp.desc;
  EXPECT_EQ(map.Width, rect[2]);
  EXPECT_EQ(map.Height, rect[3]);
  EXPECT_EQ(map.tImage, lw::LW_PF_FLOAT_RGB);
}

// The measurement's lines are shown as they are; the adjustment's grid is live content, which the
// output draws through the compound the step stores.
TEST_F(RoundCaveStepTest, OnlyTheAdjustmentsGridIsDrawnThroughTheOutputsCorrection) {
  // Both steps run in turn on the same display and session, so each pass has to clear up before
  // the next one starts.
  for (const bool measure : {true, false}) {
    CLWAgent* step = Start(measure, GuiId());
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                    measure ? CLWPA_CalibRoundCaveMeasure::kInteraction
                                            : CLWPA_CalibRoundCaveAdjust::kInteraction));
    if (measure) {
      EXPECT_NE(ContentFlags() & kContentStatic, 0u);
    } else {
      EXPECT_EQ(ContentFlags(), 3u);
    }
    FrontendWrites(LW_NOTIFY_NEXT);
    EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
    session->processAgents.StopAll(kWait);
    // Messages logged in the first pass would otherwise still be there when the second one waits
    // for its own.
    session->log.Clear();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
