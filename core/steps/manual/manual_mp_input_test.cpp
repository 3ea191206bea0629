// The manual adjustment's input rules on a display's grid and its handles, event by event as a
// display window publishes them.
#include "core/steps/manual/manual_mp_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/steps/manual/manual_mp_adjust_step.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

// Width and height differ, so mixing them up would fail the checks. 30 pixels across and 20 down
// are each 0.1 of the view.
constexpr int32_t kViewW = 300, kViewH = 200;

// Fixture with one grid, the handles over its points and the last cursor, which the event helpers
// hand to ApplyInputEvent. Each helper fills only its own fields of a zeroed event, so no other
// rule answers.
class ManualMPInputTest : public ::testing::Test {
 protected:
  void SetUp() override { Grid(3, 3); }
  void Grid(uint32_t columns, uint32_t rows) {
    // InitRegular takes rows before columns, the reverse of this helper. The handles are made from
    // the grid, so they must follow it.
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, rows, columns), 1);
    ASSERT_EQ(lw::WarpGridToHandles(&grid, &handles, kViewW, kViewH, 0), 1);
  }
  ManualMPInputResult Mouse(int32_t action, int32_t x, int32_t y, int32_t modifiers = 0) {
    lw::SLWInputEvent event{};
    event.position = PackCursor(x, y);
    event.action = action;
    event.modifiers = modifiers;
    return CLWPA_ManualMPAdjust::ApplyInputEvent(&grid, &handles, event, &last);
  }
  ManualMPInputResult Key(uint32_t key, bool shift = false) {
    lw::SLWInputEvent event{};
    event.keyCode = static_cast<int32_t>(key);
    // ApplyInputEvent ignores a key whose repeat count is 0. The action stays 0 too, since a
    // button in it would keep the key rule from running.
    event.repeatCount = 1;
    event.modifiers = shift ? lw::kInputShift : 0;
    return CLWPA_ManualMPAdjust::ApplyInputEvent(&grid, &handles, event, &last);
  }
  ManualMPInputResult Focus(int32_t focus) {
    lw::SLWInputEvent event{};
    event.focus = focus;
    return CLWPA_ManualMPAdjust::ApplyInputEvent(&grid, &handles, event, &last);
  }
  const lw::SLWScreenHandle& Handle(int32_t i) const { return handles.handles.data[i]; }
  const lw::SLWVCVector& Point(int32_t i) const { return grid.points.data[i].Position; }
  // Selects handle i alone, as a click and release on it do.
  void Pick(int32_t i) {
    // Call it with no handle selected: then the press only selects and holds the nearest, and the
    // release in the same place lets it go. With one already selected the press would make that
    // point jump instead.
    Mouse(lw::kInputLeftDown, Handle(i).centerX, Handle(i).centerY);
    Mouse(lw::kInputLeftUp, Handle(i).centerX, Handle(i).centerY);
    ASSERT_EQ(lw::CountSelectedHandles(&handles), 1);
    ASSERT_EQ(lw::CountActiveHandles(&handles), 0);
  }

  lw::SLWWarpGrid grid;
  lw::SLWHandleSet handles;
  int32_t last = 0;
};

TEST_F(ManualMPInputTest, APressedPointFollowsTheMouseAndIsLetGoOnRelease) {
  const lw::SLWVCVector was = Point(4);
  const int32_t x = Handle(4).centerX, y = Handle(4).centerY;
  // The press lands 3 right of and 2 above the handle, and that offset stays: the later move is 30
  // and 20 from the press, so the point moves by 0.1 each way and does not snap to the cursor.
  EXPECT_EQ(Mouse(lw::kInputLeftDown, x + 3, y - 2), kInputRedraw);
  int32_t index = -1;
  ASSERT_EQ(lw::CountActiveHandles(&handles, &index), 1);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(Mouse(lw::kInputMouseMove, x + 33, y + 18), kInputModified);
  EXPECT_FLOAT_EQ(Point(4).X, was.X + 30.0f / kViewW);
  EXPECT_FLOAT_EQ(Point(4).Y, was.Y - 20.0f / kViewH);
  EXPECT_EQ(Handle(4).centerX, x + 30);
  EXPECT_EQ(Mouse(lw::kInputLeftUp, x + 33, y + 18), kInputRedraw);
  EXPECT_EQ(lw::CountActiveHandles(&handles), 0);
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 1) << "the released point stays selected";
  EXPECT_EQ(Point(0).X, grid.points.data[0].Position.X);
}

TEST_F(ManualMPInputTest, ASecondPressJumpsTheSelectedPointToTheCursorButNotWithShift) {
  ASSERT_NO_FATAL_FAILURE(Pick(0));
  EXPECT_EQ(Mouse(lw::kInputLeftDown, 60, 50), kInputModified);
  EXPECT_FLOAT_EQ(Point(0).X, 60.0f / kViewW - 0.5f);
  EXPECT_FLOAT_EQ(Point(0).Y, 0.5f - 50.0f / kViewH);
  EXPECT_EQ(Handle(0).centerX, 60);
  EXPECT_EQ(Handle(0).centerY, 50);
  // Ends the hold but keeps the selection, which the Shift press below needs; a press with nothing
  // selected would pick the nearest handle instead.
  Mouse(lw::kInputLeftUp, 60, 50);
  const lw::SLWVCVector kept = Point(0);
  EXPECT_EQ(Mouse(lw::kInputLeftDown, 100, 90, lw::kInputShift), kInputRedraw);
  EXPECT_EQ(Point(0).X, kept.X);
  EXPECT_EQ(lw::CountActiveHandles(&handles), 1) << "it is held to be moved from where it is";
}

TEST_F(ManualMPInputTest, WithCtrlEveryPointMovesTogether) {
  // A copy is needed, as the drag changes the grid in place.
  lw::SLWWarpGrid before;
  ASSERT_EQ(lw::SLWWarpGrid::CopyFrom(&before, &grid), 1);
  EXPECT_EQ(Mouse(lw::kInputLeftDown, 10, 10, lw::kInputCtrl), kInputRedraw);
  EXPECT_EQ(lw::CountActiveHandles(&handles), 9);
  EXPECT_EQ(Mouse(lw::kInputMouseMove, 40, 30), kInputModified);
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(Point(i).X, before.points.data[i].Position.X + 30.0f / kViewW) << i;
    EXPECT_FLOAT_EQ(Point(i).Y, before.points.data[i].Position.Y - 20.0f / kViewH) << i;
  }
  // The handles of a group drag are computed anew from the points, so a pixel of rounding is
  // allowed; handle 8 began at the right edge and now lies beyond the view.
  EXPECT_NEAR(Handle(8).centerX, kViewW + 30, 1) << "the handles are placed on the moved points";
  // No release came before, so all nine are still selected and there is nothing to draw again.
  EXPECT_EQ(Mouse(lw::kInputLeftDown, 40, 30, lw::kInputCtrl), kInputNothing)
      << "all were selected already";
}

TEST_F(ManualMPInputTest, FocusAndHoverMoveTheSelection) {
  EXPECT_EQ(Focus(lw::kInputFocusGained), kInputRedraw);
  EXPECT_EQ(Handle(0).selected, 1);
  EXPECT_EQ(Mouse(lw::kInputMouseMove, Handle(5).centerX, Handle(5).centerY), kInputRedraw);
  EXPECT_EQ(Handle(5).selected, 1);
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 1);
  // One pixel on, handle 5 is still the nearest and already selected.
  EXPECT_EQ(Mouse(lw::kInputMouseMove, Handle(5).centerX + 1, Handle(5).centerY), kInputNothing);
  EXPECT_EQ(Focus(lw::kInputFocusLost), kInputRedraw);
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 0);
  EXPECT_EQ(Focus(lw::kInputFocusLost), kInputNothing);
  // Several selected: hovering leaves them.
  lw::SelectHandle(&handles, 1, 0, 0);
  lw::SelectHandle(&handles, 2, 0, 0);
  EXPECT_EQ(Mouse(lw::kInputMouseMove, Handle(7).centerX, Handle(7).centerY), kInputNothing);
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 2);
}

// A key with the pixels it should move the point, dy counted downwards; what becomes the name of
// the case and so must be unique and made of letters and digits.
struct NudgeCase {
  const char* what;
  uint32_t key;
  bool shift;
  int32_t dx, dy;  // pixels
};

class ManualMPNudgeTest : public ManualMPInputTest,
                          public ::testing::WithParamInterface<NudgeCase> {};

TEST_P(ManualMPNudgeTest, TheSelectedPointMovesByItsStep) {
  const NudgeCase& c = GetParam();
  // Arrow keys act on exactly one selected handle with none held, which is what Pick leaves.
  ASSERT_NO_FATAL_FAILURE(Pick(4));
  const lw::SLWVCVector was = Point(4);
  const int32_t x = Handle(4).centerX, y = Handle(4).centerY;
  EXPECT_EQ(Key(c.key, c.shift), kInputModified);
  EXPECT_FLOAT_EQ(Point(4).X, was.X + static_cast<float>(c.dx) / kViewW);
  // Minus, because grid Y points up while pixels count down: ShiftUp has dy -10 and raises Y by 10
  // / 200 = 0.05.
  EXPECT_FLOAT_EQ(Point(4).Y, was.Y - static_cast<float>(c.dy) / kViewH);
  EXPECT_EQ(Handle(4).centerX, x + c.dx);
  EXPECT_EQ(Handle(4).centerY, y + c.dy);
}

INSTANTIATE_TEST_SUITE_P(Keys, ManualMPNudgeTest,
                         ::testing::Values(NudgeCase{"Left", lwos::VK_LEFT, false, -1, 0},
                                           NudgeCase{"ShiftLeft", lwos::VK_LEFT, true, -20, 0},
                                           NudgeCase{"Right", lwos::VK_RIGHT, false, 1, 0},
                                           NudgeCase{"ShiftUp", lwos::VK_UP, true, 0, -10},
                                           NudgeCase{"Down", lwos::VK_DOWN, false, 0, 1},
                                           NudgeCase{"ShiftDown", lwos::VK_DOWN, true, 0, 10}),
                         [](const ::testing::TestParamInfo<NudgeCase>& info) {
                           return info.param.what;
                         });

TEST_F(ManualMPInputTest, KeysThatFindNothingToActOnChangeNothing) {
  lw::SLWWarpGrid before;
  ASSERT_EQ(lw::SLWWarpGrid::CopyFrom(&before, &grid), 1);
  EXPECT_EQ(Key(lwos::VK_LEFT), kInputNothing) << "no handle selected";
  lw::SelectHandle(&handles, 1, 0, 0);
  lw::SelectHandle(&handles, 2, 0, 0);
  EXPECT_EQ(Key(lwos::VK_LEFT), kInputNothing) << "several selected";
  lw::ClearHandleStates(&handles);
  // The 1 in third place holds the handle as a press does, so keys are refused until it is
  // cleared.
  lw::SelectHandle(&handles, 1, 1, 0);
  EXPECT_EQ(Key(lwos::VK_LEFT), kInputNothing) << "a handle is being moved";
  EXPECT_EQ(Key('I'), kInputNothing);
  lw::ClearHandleStates(&handles);
  lw::SelectHandle(&handles, 1, 0, 0);
  grid.tPtTopo = 1;  // not a regular grid
  EXPECT_EQ(Key(lwos::VK_LEFT), kInputNothing);
  EXPECT_EQ(Key(0x75), kInputNothing);
  EXPECT_EQ(Key('M'), kInputNothing);
  // Regular again, so that Q is turned away as an unknown key and not because of the topology.
  grid.tPtTopo = lw::kGridTopoRegular;
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(Point(i).X, before.points.data[i].Position.X);
  EXPECT_EQ(grid.tPtExtrapolate, before.tPtExtrapolate);
  EXPECT_EQ(Key('Q'), kInputNothing);
}

TEST_F(ManualMPInputTest, TabWalksTheSelectionAndWraps) {
  EXPECT_EQ(Key(lwos::VK_TAB), kInputRedraw);
  EXPECT_EQ(Handle(0).selected, 1);
  // From handle 0 back is the last of nine, 8; from there 8 + 1 reaches the count and wraps to 0.
  EXPECT_EQ(Key(lwos::VK_TAB, true), kInputRedraw);
  EXPECT_EQ(Handle(8).selected, 1) << "back from the first to the last";
  EXPECT_EQ(Key(lwos::VK_TAB), kInputRedraw);
  EXPECT_EQ(Handle(0).selected, 1) << "on from the last to the first";
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 1);
}

TEST_F(ManualMPInputTest, InterpolationTogglesAndExtrapolationCycles) {
  EXPECT_EQ(Key('I'), kInputModified);
  EXPECT_EQ(grid.tPtInterpolate, 1);
  EXPECT_EQ(Key('I'), kInputModified);
  EXPECT_EQ(grid.tPtInterpolate, 0);
  // Four presses go once through the three values and on to 1; with Shift it then goes back, (1 +
  // 2) % 3 = 0 and (0 + 2) % 3 = 2.
  int32_t seen[4];
  for (int32_t& s : seen) {
    Key('M');
    s = grid.tPtExtrapolate;
  }
  EXPECT_EQ(std::vector<int32_t>(seen, seen + 4), (std::vector<int32_t>{1, 2, 0, 1}));
  Key('M', true);
  EXPECT_EQ(grid.tPtExtrapolate, 0);
  Key('M', true);
  EXPECT_EQ(grid.tPtExtrapolate, 2);
}

// A starting size, a key and what should come of it; in refused cases the size afterwards equals
// the one before.
struct DensityCase {
  const char* what;
  uint32_t columns, rows;
  uint32_t key;
  bool shift;
  ManualMPInputResult result;
  uint32_t columnsAfter, rowsAfter;
};

class ManualMPDensityTest : public ManualMPInputTest,
                            public ::testing::WithParamInterface<DensityCase> {};

TEST_P(ManualMPDensityTest, TheGridIsResampledWithinItsLimits) {
  const DensityCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Grid(c.columns, c.rows));
  // The move stores the cursor in last, which the density rule uses to choose the handle to
  // select; the key event itself carries position 0.
  Mouse(lw::kInputMouseMove, kViewW - 1, kViewH - 1);  // the cursor at the last point
  EXPECT_EQ(Key(c.key, c.shift), c.result);
  EXPECT_EQ(grid.qPtCols, c.columnsAfter);
  EXPECT_EQ(grid.qPtRows, c.rowsAfter);
  // A refused key leaves grid and handles as they were, so the checks of the rebuilt handles do
  // not apply.
  if (c.result != kInputModified) return;
  const int32_t points = static_cast<int32_t>(c.columnsAfter * c.rowsAfter);
  EXPECT_EQ(grid.points.count, points);
  EXPECT_EQ(handles.handles.count, points) << "the handles are rebuilt";
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 1);
  EXPECT_EQ(Handle(points - 1).selected, 1) << "the handle nearest the cursor";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ManualMPDensityTest,
    ::testing::Values(DensityCase{"MoreColumnsDoubles", 3, 3, 0x75, false, kInputModified, 5, 3},
                      DensityCase{"FortyNineBecomeNinetySeven", 49, 2, 0x75, false, kInputModified,
                                  97, 2},
                      DensityCase{"FiftyAreTooMany", 50, 2, 0x75, false, kInputNothing, 50, 2},
                      DensityCase{"FewerColumnsHalves", 5, 3, 0x74, false, kInputModified, 3, 3},
                      DensityCase{"TwoColumnsAreTooFew", 2, 3, 0x74, false, kInputNothing, 2, 3},
                      DensityCase{"ShiftAddsOneRow", 3, 3, 0x77, true, kInputModified, 3, 4},
                      DensityCase{"ShiftTakesOneRow", 3, 4, 0x76, true, kInputModified, 3, 3},
                      DensityCase{"MoreRowsDoubles", 3, 3, 0x77, false, kInputModified, 3, 5}),
    [](const ::testing::TestParamInfo<DensityCase>& info) { return info.param.what; });

}  // namespace
}  // namespace LWRunTimeEnvironement
