// Where windows go: the fit into a monitor's work area, the nearest monitor to a point that lies
// on none, and real windows placed on the test's screen.
#include "desk/shell/monitor_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

TEST(MonitorPlacement, ARectangleIsCentredAndKeptInsideTheWorkAreaOneSidePerAxis) {
  const QRect work(0, 30, 1280, 994);  // a panel along the top
  const struct {
    const char* what;
    QPoint centre;
    QSize size;
    QRect expected;
    QPoint centreAfter;
  } cases[] = {
      {"inside", {640, 512}, {850, 420}, {215, 302, 850, 420}, {640, 512}},
      {"past the left edge", {100, 512}, {850, 420}, {1, 302, 850, 420}, {426, 512}},
      {"past the right edge", {1200, 512}, {850, 420}, {429, 302, 850, 420}, {854, 512}},
      {"under the panel", {640, 100}, {850, 420}, {215, 31, 850, 420}, {640, 241}},
      {"past the bottom", {640, 1000}, {850, 420}, {215, 603, 850, 420}, {640, 813}},
      // A window larger than the work area keeps its left and top edges inside.
      {"larger", {640, 512}, {1400, 1100}, {1, 31, 1400, 1100}, {701, 581}},
      {"on the left edge", {425, 512}, {850, 420}, {1, 302, 850, 420}, {426, 512}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPoint centre = c.centre;
    EXPECT_EQ(FitCentredRect(&centre, c.size, work), c.expected);
    EXPECT_EQ(centre, c.centreAfter);
  }
}

TEST(MonitorPlacement, APointOnNoMonitorBelongsToTheNearestOne) {
  const std::vector<MonitorArea> two = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                        {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}};
  EXPECT_EQ(NearestArea(two, {100, 100}), 0);
  EXPECT_EQ(NearestArea(two, {2000, 500}), 1);
  EXPECT_EQ(NearestArea(two, {5000, 300}), 1) << "right of both";
  EXPECT_EQ(NearestArea(two, {-400, 500}), 0) << "left of both";
  EXPECT_EQ(NearestArea(two, {2500, 3000}), 1) << "below the second";
  EXPECT_EQ(NearestArea({}, {0, 0}), -1);
}

// A centre stored while another monitor was connected places the window on the screen there is,
// inside its work area.
TEST(MonitorPlacement, AWindowWhoseMonitorIsGoneLandsInsideTheNearestWorkArea) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  ASSERT_TRUE(testing_support::WaitUntil([&] { return window.isVisible(); }, 10000));
  CMonitorPlacement placement;
  ASSERT_EQ(placement.AttachToPoint({100000, 100000}), 1);
  EXPECT_EQ(placement.Centre(), QPoint(100000, 100000));
  const QSize size(400, 300);
  EXPECT_EQ(placement.PlaceWindow(&window, true, CMonitorPlacement::ZOrder::kKeep, &size,
                                  nullptr),
            1);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(work.contains(placement.Centre())) << "the centre moved with the window";
  EXPECT_TRUE(work.contains(window.pos()));
  EXPECT_EQ(window.pos(), QPoint(work.right() - 400, work.bottom() - 300))
      << "one pixel inside the bottom-right corner";

  // A bounding rectangle that does not hold the window sends it to (10, 10).
  const QRect bounds(500, 500, 10, 10);
  placement.PlaceWindow(&window, true, CMonitorPlacement::ZOrder::kKeep, nullptr, &bounds);
  EXPECT_EQ(window.pos(), QPoint(10, 10));
}

TEST(MonitorPlacement, TheDpiScalesFromNinetySix) {
  CDpiHelper dpi;
  ASSERT_EQ(dpi.Query(), 1) << "a screen is there";
  const double x = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  EXPECT_EQ(dpi.ScaleX(850), qRound(850 * qRound(x) / 96.0));
  EXPECT_EQ(dpi.ScaleX(96), qRound(x));
}

}  // namespace
}  // namespace lumadesk
