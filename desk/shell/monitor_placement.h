#pragma once
// Where a window goes: the monitor it was last on, that monitor's work area, and the point its
// centre sat at (screen coordinates). The main window keeps one for itself and one per wizard
// kind, so that each comes back where the user left it, and always inside the visible work area
// of one monitor, even when that monitor is gone.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QScreen;
class QWidget;

namespace lumadesk {

// A monitor as the placement reads it.
struct MonitorArea {
  QRect monitor;
  QRect work;
};

// The rectangle's middle as placements count it: left + width / 2, top + height / 2.
inline QPoint Middle(const QRect& rect) {
  return QPoint(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
}

// The index of the area nearest to point (0 distance inside one), -1 for none.
int NearestArea(const std::vector<MonitorArea>& areas, QPoint point);

// The rectangle of size centred on *centre and kept inside work with a one-pixel margin, one
// side per axis (a window larger than the work area is aligned to its left or top edge). When
// it had to move, *centre becomes the new rectangle's centre.
QRect FitCentredRect(QPoint* centre, QSize size, const QRect& work);

class CMonitorPlacement {
 public:
  // Where a placed window goes in the z-order: kept, above every other window, at the bottom.
  enum class ZOrder { kKeep, kTopmost, kBottom };

  // The monitor's rectangles; the centre becomes the work area's centre, else its top-left
  // corner plus one pixel. 0 for no monitor.
  int AttachToMonitor(QScreen* screen, bool centre);
  // The monitor nearest to the window.
  int AttachToWindow(QWidget* window, bool centre);
  // The monitor nearest to point, which becomes the centre.
  int AttachToPoint(QPoint point);
  bool IsAttached() const { return screen_ != nullptr; }
  // The middle of the window's frame becomes the centre (attaching to the window's monitor
  // first when not attached); 1 done.
  int CaptureCentre(QWidget* window, bool centre);
  // Moves the window so that its frame is centred on the centre point inside the work area (of
  // the monitor nearest to the point, when the stored one is no longer that); with a bounding
  // rectangle that does not hold the new top-left corner the window goes to (10, 10). 1 when
  // the window was moved.
  int PlaceWindow(QWidget* window, bool centre, ZOrder order, const QSize* size,
                  const QRect* bounds);

  QPoint Centre() const { return centre_; }
  const QRect& Work() const { return work_; }
  QScreen* Screen() const { return screen_; }

 private:
  QScreen* screen_ = nullptr;
  QRect monitor_;
  QRect work_;
  QPoint centre_;
};

// The screen's DPI for the main window's sizes: 96 by 96 until it could be read.
class CDpiHelper {
 public:
  CDpiHelper() { Query(); }
  // Reads the DPI once it can; 1 when it has been read.
  int Query();
  int ScaleX(int value);
  int ScaleY(int value);

 private:
  int queried_ = 0;
  int horizontal_ = 96;
  int vertical_ = 96;
};

}  // namespace lumadesk
