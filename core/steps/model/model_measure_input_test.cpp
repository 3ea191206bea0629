// The marker handles of the 3D-model measurement under the user's input: clicks, drags, hover,
// Tab and the arrow keys on the handles, and the zoom rectangle's keys, wheel and pan, with the
// markers kept under their handles in a zoomed view.
#include "core/steps/model/model_measure_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/runtime/display/view_plane.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kW = 400, kH = 300;

lw::SLWInputEvent Pointer(int32_t action, int32_t x, int32_t y, int32_t modifiers = 0) {
  lw::SLWInputEvent e{};
  e.position = (x & 0xFFFF) | (y << 16);
  e.action = action;
  e.modifiers = modifiers;
  return e;
}

lw::SLWInputEvent Key(int32_t key, int32_t modifiers = 0) {
  lw::SLWInputEvent e{};
  e.keyCode = key;
  e.repeatCount = 1;
  e.modifiers = modifiers;
  return e;
}

class MarkerInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Four markers at the corners of a square around the centre.
    ASSERT_EQ(grid.points.Resize(4), 1);
    const float at[4][2] = {{-0.25f, 0.25f}, {0.25f, 0.25f}, {-0.25f, -0.25f}, {0.25f, -0.25f}};
    for (int i = 0; i < 4; ++i) {
      lw::InitGridEntry(&grid.points.data[i]);
      grid.points.data[i].Position = {at[i][0], at[i][1], 0.0f};
    }
    grid.qPtCols = grid.qPtRows = 2;
    ASSERT_EQ(lw::WarpGridToHandles(&grid, &handles, kW, kH, 0), 1);
    ASSERT_EQ(lw::InitViewPlaneParams(&view), 1);
    input.grid = &grid;
    input.handles = &handles;
    input.view = &view;
    input.viewWidth = kW;
    input.viewHeight = kH;
  }
  uint32_t Send(const lw::SLWInputEvent& e) { return HandleMarkerInput(e, &input); }
  const lw::SLWScreenHandle& Handle(int i) const { return handles.handles.data[i]; }
  const lw::SLWVCPoint& Point(int i) const { return grid.points.data[i]; }
  int32_t Selected() const {
    int32_t index = -1;
    return lw::CountSelectedHandles(&handles, &index) == 1 ? index : -1;
  }
  float* Rect() { return &lw::ViewWord(view, lw::kViewPlaneX0Word); }

  lw::SLWWarpGrid grid;
  lw::SLWHandleSet handles;
  lw::SLWDxRenderState view{};
  SLWMarkerInput input;
};

TEST_F(MarkerInputTest, ClicksSelectTheNearestHandleAndShiftPutsTheMarkerUnderTheCursor) {
  // Handle 1 sits at pixel (300, 75).
  EXPECT_EQ(Handle(1).centerX, 300);
  EXPECT_EQ(Handle(1).centerY, 75);
  EXPECT_EQ(Send(Pointer(lw::kInputLeftDown, 290, 80)), kMarkerRedraw);
  EXPECT_EQ(Selected(), 1);
  Send(Pointer(lw::kInputLeftUp, 290, 80));
  EXPECT_EQ(lw::CountActiveHandles(&handles), 0) << "the drag ended";
  // A plain click near a far handle selects that one instead.
  Send(Pointer(lw::kInputLeftDown, 110, 230));
  Send(Pointer(lw::kInputLeftUp, 110, 230));
  EXPECT_EQ(Selected(), 2);
  // Shift+click with one handle selected: its marker exactly under the cursor.
  EXPECT_EQ(Send(Pointer(lw::kInputLeftDown, 123, 211, lw::kInputShift)), kMarkerRedraw);
  EXPECT_FLOAT_EQ(Point(2).Position.X, 123.0f / kW - 0.5f);
  EXPECT_FLOAT_EQ(Point(2).Position.Y, 0.5f - 211.0f / kH);
  EXPECT_EQ(Handle(2).centerX, 123);
  EXPECT_EQ(Handle(2).centerY, 211);
}

TEST_F(MarkerInputTest, ADragMovesOneMarkerAndCtrlClickMovesThemAll) {
  Send(Pointer(lw::kInputLeftDown, 100, 75));
  ASSERT_EQ(Selected(), 0);
  EXPECT_EQ(Send(Pointer(lw::kInputMouseMove, 110, 70)), kMarkerRedraw);
  EXPECT_FLOAT_EQ(Point(0).Position.X, -0.25f + 10.0f / kW);
  EXPECT_FLOAT_EQ(Point(0).Position.Y, 0.25f + 5.0f / kH);
  EXPECT_EQ(Handle(0).centerX, 110);
  EXPECT_EQ(Handle(0).centerY, 70);
  EXPECT_FLOAT_EQ(Point(1).Position.X, 0.25f) << "the others stay";
  Send(Pointer(lw::kInputLeftUp, 110, 70));
  // Ctrl+click takes every handle; a move then moves every marker.
  EXPECT_EQ(Send(Pointer(lw::kInputLeftDown, 200, 150, lw::kInputCtrl)), kMarkerRedraw);
  EXPECT_EQ(lw::CountActiveHandles(&handles), 4);
  Send(Pointer(lw::kInputMouseMove, 204, 150));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Handle(i).centerX % 100, i == 0 ? 14 : 4) << i;
  EXPECT_FLOAT_EQ(Point(3).Position.X, 0.25f + 4.0f / kW);
}

TEST_F(MarkerInputTest, HoverTabAndTheArrowKeys) {
  // Hovering selects the nearest handle while at most one is selected.
  EXPECT_EQ(Send(Pointer(lw::kInputMouseMove, 290, 220)), kMarkerRedraw);
  EXPECT_EQ(Selected(), 3);
  EXPECT_EQ(Send(Pointer(lw::kInputMouseMove, 291, 220)), 0u) << "the same handle";
  // Tab wraps forwards, Shift+Tab backwards.
  EXPECT_EQ(Send(Key(9)), kMarkerRedraw);
  EXPECT_EQ(Selected(), 0);
  Send(Key(9, lw::kInputShift));
  EXPECT_EQ(Selected(), 3);
  Send(Key(9, lw::kInputShift));
  EXPECT_EQ(Selected(), 2);
  // Arrows move the marker by a quarter view pixel, with Shift by two.
  const float x = Point(2).Position.X, y = Point(2).Position.Y;
  Send(Key(39));
  EXPECT_FLOAT_EQ(Point(2).Position.X, x + 0.25f / kW);
  Send(Key(38, lw::kInputShift));
  EXPECT_FLOAT_EQ(Point(2).Position.Y, y + 2.0f / kH);
  EXPECT_EQ(Handle(2).centerY, 225 - 2);
  // Keys do nothing while a handle is being dragged.
  Send(Pointer(lw::kInputLeftDown, 100, 225));
  EXPECT_EQ(Send(Key(39)), 0u);
  Send(Pointer(lw::kInputLeftUp, 100, 225));
  // Focus lost clears the selection; focus gained selects the first handle.
  lw::SLWInputEvent focus{};
  focus.focus = lw::kInputFocusLost;
  EXPECT_EQ(Send(focus), kMarkerRedraw);
  EXPECT_EQ(lw::CountSelectedHandles(&handles), 0);
  focus.focus = lw::kInputFocusGained;
  EXPECT_EQ(Send(focus), kMarkerRedraw);
  EXPECT_EQ(Selected(), 0);
}

TEST_F(MarkerInputTest, PlusShrinksTheViewInStepsAndMinusGrowsItBackToItsReset) {
  // 0.025 a side for each press, down to a side of 0.05, where "+" stops.
  int presses = 0;
  while (Send(Key(187)) == (kMarkerViewChanged | kMarkerRedraw) && presses < 100) {
    ++presses;
    if (presses <= 18) EXPECT_NEAR(Rect()[1] - Rect()[0], 1.0f - 0.05f * presses, 1e-5f);
  }
  EXPECT_EQ(presses, 19);
  EXPECT_NEAR(Rect()[1] - Rect()[0], 0.05f, 1e-5f);
  EXPECT_NEAR(Rect()[0], -0.025f, 1e-5f);
  // A side below 0.1 shrinks by half of what is left above 0.05 on each side.
  float small[4] = {-0.04f, 0.04f, -0.1f, 0.1f};
  ASSERT_TRUE(ZoomMarkerView(small, true));
  EXPECT_NEAR(small[1] - small[0], 0.05f, 1e-6f);
  EXPECT_NEAR(small[3] - small[2], 0.17f, 1e-6f);
  // The view scale follows: a Shift+click in the zoomed view puts the marker under the cursor
  // in the rectangle's coordinates.
  Send(Key(9));
  const float left = Rect()[0], top = Rect()[3], width = Rect()[1] - Rect()[0];
  Send(Pointer(lw::kInputLeftDown, 40, 30, lw::kInputShift));
  EXPECT_NEAR(Point(0).Position.X, left + 40.0f * width / kW, 1e-6f);
  EXPECT_NEAR(Point(0).Position.Y, top - 30.0f * (Rect()[3] - Rect()[2]) / kH, 1e-6f);
  // A drag in the zoomed view keeps the marker under the handle: ten pixels are ten pixels of
  // the rectangle.
  const float before = Point(0).Position.X;
  Send(Pointer(lw::kInputMouseMove, 50, 30));
  EXPECT_NEAR(Point(0).Position.X, before + 10.0f * width / kW, 1e-6f);
  EXPECT_EQ(Handle(0).centerX, 50);
  Send(Pointer(lw::kInputLeftUp, 50, 30));
  // "-" grows it back and resets the view once a side would pass 1.
  presses = 0;
  while (Rect()[1] - Rect()[0] < 0.99f && presses < 100) {
    Send(Key(189));
    ++presses;
  }
  EXPECT_LT(presses, 100);
  Send(Key(189));
  EXPECT_FLOAT_EQ(Rect()[0], -0.5f);
  EXPECT_FLOAT_EQ(Rect()[3], 0.5f);
  EXPECT_EQ(Handle(1).centerX, 300) << "the handles placed for the reset view";
}

TEST_F(MarkerInputTest, CtrlArrowsPanAndTheRightButtonDragsTheView) {
  Send(Key(37, lw::kInputCtrl));
  EXPECT_FLOAT_EQ(Rect()[0], -0.45f);
  EXPECT_FLOAT_EQ(Rect()[1], 0.55f);
  Send(Key(38, lw::kInputCtrl));
  EXPECT_FLOAT_EQ(Rect()[2], -0.55f);
  EXPECT_EQ(Send(Key(82)), kMarkerViewChanged | kMarkerRedraw);
  EXPECT_FLOAT_EQ(Rect()[0], -0.5f);
  Send(Pointer(lw::kInputRightDown, 200, 150));
  EXPECT_EQ(Send(Pointer(lw::kInputMouseMove, 240, 120)), kMarkerViewChanged | kMarkerRedraw);
  EXPECT_FLOAT_EQ(Rect()[0], -0.5f - 40.0f / kW);
  EXPECT_FLOAT_EQ(Rect()[3], 0.5f - 30.0f / kH);
  Send(Pointer(lw::kInputRightUp, 240, 120));
  // With the plane rectangle off, view keys and the wheel do nothing.
  view.iPlaneFlag = 1;
  EXPECT_EQ(Send(Key(187)), 0u);
  EXPECT_EQ(Send(Pointer(128, 10, 10)), 0u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
