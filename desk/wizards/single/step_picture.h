#pragma once
// The camera picture of a step's type-5 member painted whole into the step's picture area, the
// area black when there is none; and a watcher of every input event of the program that hands
// each to its owner before the event reaches its window.
#include <QObject>
#include <QRect>
#include <functional>

class QEvent;
class QPainter;

namespace lumadesk {

struct SLWUMA_GUICtrlData;

void PaintCameraPicture(QPainter& painter, const SLWUMA_GUICtrlData& picture, const QRect& area);

class CInputWatcher : public QObject {
 public:
  CInputWatcher(QObject* owner, std::function<void(QObject*, QEvent*)> seen)
      : QObject(owner), seen_(std::move(seen)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    seen_(watched, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> seen_;
};

}  // namespace lumadesk
