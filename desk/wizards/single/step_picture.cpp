/*
 * Turns a block's bitmap into an image, fits its size into the given area, fills the bars beside
 * it and draws it; without a usable bitmap the area is black.
 */
#include "desk/wizards/single/step_picture.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegion>

#include "desk/shell/core_library.h"
#include "desk/shell/ctrl_data.h"
#include "desk/shell/ext_gui_ctrl.h"

namespace lumadesk {
namespace {

constexpr int32_t kPictureType = 5;

}  // namespace

void PaintCameraPicture(QPainter& painter, const SLWUMA_GUICtrlData& picture, const QRect& area) {
  if (area.isEmpty()) return;
  const QImage image = picture.IsOfType(kPictureType, true)
                           ? ImageOfBitmap(picture.workBuffer, picture.workSize)
                           : QImage();
  if (image.isNull()) {
    painter.fillRect(area, Qt::black);
    return;
  }
  // QRect::right() is left + width - 1, so the exclusive edges are computed: left 10 and width 100
  // give 110, not 109.
  lwos::RECT fitted{area.left(), area.top(), area.left() + area.width(),
                    area.top() + area.height()};
  // Without the core, fitted stays the whole area and the picture is stretched over it.
  if (IsCoreLoaded()) Core().ScaleCentered(fitted, image.width(), image.height());
  const QRect target(fitted.left, fitted.top, fitted.right - fitted.left,
                     fitted.bottom - fitted.top);
  // The bars the letter-boxed picture leaves uncovered, in the dialog's face colour.
  for (const QRect& bar : QRegion(area).subtracted(QRegion(target))) {
    painter.fillRect(bar, QPalette().button());
  }
  painter.drawImage(target, image);
}

}  // namespace lumadesk
