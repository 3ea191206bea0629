/*
 * Computes where a window goes and moves it there. A placement is attached to a screen, holds
 * copies of its rectangles and remembers a centre point; placing a window picks the screen nearest
 * to that point, fits the frame into the work area one axis at a time and stores the centre that
 * results. The arithmetic works on plain rectangles, apart from the calls that touch screens and
 * widgets. The DPI helper at the end scales lengths from a base of 96.
 */
#include "desk/shell/monitor_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <limits>

namespace lumadesk {
namespace {

// Squared distance from point to the rectangle (0 inside).
long long DistanceSquared(const QRect& rect, QPoint point) {
  // QRect's right edge is its last pixel: for a monitor of width 1920 at 0 that is 1919, so x =
  // 1920 is one pixel away. The products need 64 bits, since 100000 squared no longer fits an int.
  const long long dx = point.x() < rect.left()    ? rect.left() - point.x()
                       : point.x() > rect.right() ? point.x() - rect.right()
                                                  : 0;
  const long long dy = point.y() < rect.top()      ? rect.top() - point.y()
                       : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                   : 0;
  return dx * dx + dy * dy;
}

// Keeps the order of the screens, so that an index into the areas is also an index into the list.
std::vector<MonitorArea> Areas(const QList<QScreen*>& screens) {
  std::vector<MonitorArea> areas;
  for (QScreen* s : screens) areas.push_back({s->geometry(), s->availableGeometry()});
  return areas;
}

QScreen* NearestScreen(QPoint point) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  const int index = NearestArea(Areas(screens), point);
  return index >= 0 ? screens[index] : nullptr;
}

// One axis of the fit: the window's start and length against the work area's.
int FitAxis(int start, int length, int workStart, int workLength) {
  // The near edge is tested first and settles the axis. For a work area from 0 with length 1280
  // and a window of 850, a start of 0 becomes 1, while a start of 775 ends at 1625 and becomes
  // 1280 - 1 - 850 = 429.
  if (workStart >= start) return workStart + 1;
  if (start + length >= workStart + workLength) return workStart + workLength - 1 - length;
  return start;
}

// value * numerator / denominator, rounded to the nearest integer.
int MulDiv(int value, int numerator, int denominator) {
  // Halves round away from zero: 850 * 120 / 96 = 1062.5 gives 1063. The product is formed as a
  // double, so it cannot overflow an int.
  return static_cast<int>(std::llround(static_cast<double>(value) * numerator / denominator));
}

}  // namespace

// Measures to the whole monitor, not its work area, so a point under a panel still belongs to that
// monitor. On equal distances the earlier area wins.
int NearestArea(const std::vector<MonitorArea>& areas, QPoint point) {
  int best = -1;
  long long bestDistance = std::numeric_limits<long long>::max();
  for (size_t i = 0; i < areas.size(); ++i) {
    const long long d = DistanceSquared(areas[i].monitor, point);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// A fitted rectangle stays put when it is fitted again from the new centre, because Middle halves
// the size the same way as the first step here.
QRect FitCentredRect(QPoint* centre, QSize size, const QRect& work) {
  const int w = size.width();
  const int h = size.height();
  QRect rect(centre->x() - w / 2, centre->y() - h / 2, w, h);
  const int left = FitAxis(rect.left(), w, work.left(), work.width());
  const int top = FitAxis(rect.top(), h, work.top(), work.height());
  if (left != rect.left() || top != rect.top()) {
    rect.moveTo(left, top);
    *centre = Middle(rect);
  }
  return rect;
}

// A null screen leaves an earlier attachment as it was.
int CMonitorPlacement::AttachToMonitor(QScreen* screen, bool centre) {
  if (screen == nullptr) return 0;
  screen_ = screen;
  monitor_ = screen->geometry();
  work_ = screen->availableGeometry();
  centre_ = centre ? Middle(work_) : work_.topLeft() + QPoint(1, 1);
  return 1;
}

int CMonitorPlacement::AttachToWindow(QWidget* window, bool centre) {
  if (window == nullptr) return 0;
  QScreen* screen = window->screen();
  if (screen == nullptr) screen = NearestScreen(Middle(window->frameGeometry()));
  return AttachToMonitor(screen, centre);
}

int CMonitorPlacement::AttachToPoint(QPoint point) {
  if (AttachToMonitor(NearestScreen(point), false) != 1) return 0;
  // Set after attaching, which has just overwritten the centre. The point may lie off every
  // monitor; PlaceWindow brings it inside.
  centre_ = point;
  return 1;
}

int CMonitorPlacement::CaptureCentre(QWidget* window, bool centre) {
  if (window == nullptr) return 0;
  // Only the first capture attaches. If the window later moves to another monitor, only the centre
  // follows, and PlaceWindow finds the screen from it.
  if (!IsAttached() && AttachToWindow(window, centre) != 1) return 0;
  centre_ = Middle(window->frameGeometry());
  return 1;
}

int CMonitorPlacement::PlaceWindow(QWidget* window, bool centre, ZOrder order, const QSize* size,
                                   const QRect* bounds) {
  if (window == nullptr) return 0;
  int moved = 0;
  bool attached = true;
  if (IsAttached()) {
    // The monitor may have changed since the point was stored.
    QScreen* nearest = NearestScreen(centre_);
    if (nearest != nullptr && nearest != screen_) {
      // Attaching resets the centre, so the remembered point is carried across the change of
      // monitor.
      const QPoint kept = centre_;
      AttachToMonitor(nearest, false);
      centre_ = kept;
    }
  } else {
    attached = AttachToWindow(window, centre) == 1;
  }
  if (attached) {
    // The frame is what is placed; a size asked for is the frame's.
    const QRect frame = window->frameGeometry();
    // Qt's resize takes the size without the frame, while move places the frame. With a frame 2
    // wider and 30 higher than the contents, a wanted 400 by 300 becomes a resize to 398 by 270.
    const QSize chrome = frame.size() - window->geometry().size();
    const QSize wanted = size != nullptr ? *size : frame.size();
    const QRect rect = FitCentredRect(&centre_, wanted, work_);
    if (size != nullptr) window->resize(wanted - chrome);
    window->move(rect.topLeft());
    if (order == ZOrder::kTopmost) window->raise();
    if (order == ZOrder::kBottom) window->lower();
    moved = 1;
  }
  // Checked even when no monitor could be attached; the result then stays 0 although the window
  // may move here.
  if (bounds != nullptr && !bounds->isEmpty() && !bounds->contains(window->pos())) {
    window->move(10, 10);
  }
  return moved;
}

int CDpiHelper::Query() {
  // Until a primary screen exists nothing is recorded, so a later call tries again; after one
  // success the values are kept.
  if (queried_ == 0) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      horizontal_ = qRound(screen->logicalDotsPerInchX());
      vertical_ = qRound(screen->logicalDotsPerInchY());
      queried_ = 1;
    }
  }
  return queried_;
}

int CDpiHelper::ScaleX(int value) {
  return Query() == 1 ? MulDiv(value, horizontal_, 96) : value;
}

int CDpiHelper::ScaleY(int value) {
  return Query() == 1 ? MulDiv(value, vertical_, 96) : value;
}

}  // namespace lumadesk
