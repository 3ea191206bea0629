/*
 * Shows a camera picture under a paintable stencil and turns mouse and key input into calls on the
 * stencil engine. The mouse handlers record whether Alt is held, derive an engine code from the
 * tool state and pass the point to Begin, Move or End, repainting when the engine answers nonzero.
 * paintEvent composes picture, inverted stencil and overlays in memDC and copies that to the
 * widget. ImageArea is the geometry both sides share; AttachStencil reads it at the time of the
 * call, so size, editing and aspect should be set first.
 */
#include "desk/canvas/camera_stencil_ctrl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

// A row's index is also its index in vToolState and its button position. Commands do not follow
// that order (index 0 is 33401, index 1 is 33400), so look the index up rather than computing it.
struct StencilToolButton {
  const char* tooltip;
  int command;
};
// Tools 0 to 3 are exclusive, 4 and 5 independent toggles.
constexpr StencilToolButton kToolButtons[CCameraStencilCtrl::kToolCount] = {
    {"draw lines", CCameraStencilCtrl::kCmdLines},
    {"draw  freehand", CCameraStencilCtrl::kCmdFreehand},
    {"fill", CCameraStencilCtrl::kCmdFill},
    {"defill", CCameraStencilCtrl::kCmdDefill},
    {"overlay grid", CCameraStencilCtrl::kCmdGrid},
    {"overlay crosshair", CCameraStencilCtrl::kCmdCrosshair},
};

constexpr int kButtonSide = 20;
// Leaves a 2-pixel gap between buttons; with the 2-pixel margin a button ends at 22, inside the
// 24-pixel tool column.
constexpr int kButtonPitch = 22;
// A 40-byte bitmap header plus 256 palette entries of 4 bytes. imageInfo has the same size, which
// keeps the header copy in SetCameraImage in bounds.
constexpr int kMaskHeader = 1064;
constexpr int32_t kMaskResolution = 5512;
const QColor kToolColour(100, 110, 130);
const QColor kBarColour(40, 40, 60);
const QColor kTipColour(214, 190, 156);

// memcpy lets the target be unaligned. The bytes keep the machine's order, which must be
// little-endian for a bitmap header.
void Put32(uint8_t* at, int32_t v) {
  std::memcpy(at, &v, 4);
}
void Put16(uint8_t* at, int16_t v) {
  std::memcpy(at, &v, 2);
}

// The button pictures: a glyph of the tool on a plain face, the active one lit.
void DrawButtonPicture(QPainter& p, const QRect& r, int index, bool active) {
  p.fillRect(r, active ? QColor(230, 200, 120) : QColor(190, 195, 205));
  p.setPen(QPen(active ? QColor(40, 30, 10) : QColor(30, 35, 50), 1));
  p.setBrush(Qt::NoBrush);
  const QRect in = r.adjusted(4, 4, -4, -4);
  switch (index) {
    case 0:
      p.drawLine(in.bottomLeft(), in.topRight());
      break;
    case 1: {
      QPainterPath path(in.bottomLeft());
      path.cubicTo(in.topLeft(), in.bottomRight(), in.topRight());
      p.drawPath(path);
      break;
    }
    case 2:
      p.fillRect(in, p.pen().color());
      break;
    case 3:
      p.drawRect(in);
      break;
    case 4:
      for (int i = 0; i <= 2; ++i) {
        const int x = in.left() + i * in.width() / 2;
        const int y = in.top() + i * in.height() / 2;
        p.drawLine(x, in.top(), x, in.bottom());
        p.drawLine(in.left(), y, in.right(), y);
      }
      break;
    default:
      p.drawEllipse(in);
      p.drawLine(in.center().x(), in.top(), in.center().x(), in.bottom());
      p.drawLine(in.left(), in.center().y(), in.right(), in.center().y());
      break;
  }
}

}  // namespace

CCameraStencilCtrl::CCameraStencilCtrl(QWidget* parent)
    : QWidget(parent), vToolState(kToolCount, 0) {
  vToolState[0] = 1;
  // Without tracking, moves arrive only while a button is held, and neither the hover timer nor
  // the engine would follow a free pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The control paints all of itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Single shot, and start() restarts it, so it fires once after the last move over a button.
  hoverTimer_.setSingleShot(true);
  connect(&hoverTimer_, &QTimer::timeout, this, [this] { OnHoverTimer(); });
  // The engine reads Alt as the event that drives it carried it.
  stencil.altHeld = [this] { return altNow_; };
  rcClientArea = rect();
}

CCameraStencilCtrl::~CCameraStencilCtrl() {
  // Released while all members are alive: altNow_, which the altHeld callback reads, is declared
  // after stencil and so is destroyed before it.
  stencil.Release();
}

void CCameraStencilCtrl::SetEditing(bool on) {
  bEditing = on;
  // Editing moves the left edge of the image area by the tool column, so the surface is dropped
  // and paintEvent builds a new one.
  memDC = QImage();
  update();
}

void CCameraStencilCtrl::SetKeepAspect(bool on) {
  bKeepAspect = on;
  memDC = QImage();
  update();
}

int CCameraStencilCtrl::GetImageWidth() const {
  int32_t w = 0;
  std::memcpy(&w, imageInfo.data() + 4, 4);
  return w;
}

int CCameraStencilCtrl::GetImageHeight() const {
  int32_t h = 0;
  std::memcpy(&h, imageInfo.data() + 8, 4);
  // A top-down bitmap stores its height as a negative number. With no picture the zeroed header
  // gives 0.
  return h < 0 ? -h : h;
}

void CCameraStencilCtrl::SetCameraImage(const uint8_t* packed, uint32_t size) {
  // Everything is cleared first, so a refused picture leaves the control with none rather than the
  // previous one.
  imageInfo.fill(0);
  pImageBits = nullptr;
  imageBytes_ = 0;
  picture_ = QImage();
  if (packed != nullptr && size >= 40) {
    uint16_t bits = 0;
    std::memcpy(&bits, packed + 14, 2);
    const uint32_t header = bits == 8 ? kMaskHeader : 40;
    const QImage shown =
        header < size ? DibImage(packed, packed + header, size - header) : QImage();
    if (!shown.isNull()) {
      std::memcpy(imageInfo.data(), packed, header);
      // Points into the caller's memory, which is why the caller must keep the block while it is
      // shown.
      pImageBits = packed + header;
      imageBytes_ = size - header;
      picture_ = shown;
    }
  }
  if (isVisible()) update();
}

QRect CCameraStencilCtrl::ImageArea() const {
  QRect r = rcClientArea;
  if (bEditing) r.setLeft(r.left() + kToolColumn);
  const int pw = GetImageWidth(), ph = GetImageHeight();
  if (bKeepAspect && pw > 0 && ph > 0 && r.width() > 0 && r.height() > 0) {
    const double ratio = static_cast<double>(pw) / ph;
    const double area = static_cast<double>(r.width()) / r.height();
    // The picture is narrower than the area, so height decides. A 64 x 48 picture in 320 x 180 has
    // ratio 1.33 against 1.78: width 240, left (320 - 240) / 2 = 40. Otherwise width decides and
    // the bars go above and below.
    if (ratio < area) {
      const int w = static_cast<int>(r.height() * ratio);
      const int left = (r.width() - w) / 2 + r.left();
      r = QRect(left, r.top(), w, r.height());
    } else {
      const int h = static_cast<int>(r.width() / ratio);
      const int top = (r.height() - h) / 2 + r.top();
      r = QRect(r.left(), top, r.width(), h);
    }
  }
  return r;
}

int CCameraStencilCtrl::AttachStencil(const SLWUMA_GUICtrlData& mask) {
  // The engine's picture reaches one pixel past the image area on every side.
  const QRect area = ImageArea().adjusted(-1, -1, 1, 1);
  std::vector<uint8_t> dib;
  if (mask.workBuffer != nullptr && mask.workSize > 0) {
    dib.assign(mask.workBuffer, mask.workBuffer + mask.workSize);
  }
  const int result = stencil.Create(this, area, dib.empty() ? nullptr : &dib, 0);
  update();
  return result;
}

int CCameraStencilCtrl::ExportMask(SLWUMA_GUICtrlData& block, int w, int h) {
  // Tested before the size, so an unpainted stencil gives 0 whatever size is asked.
  if (!stencil.IsModified()) return 0;
  if (w <= 0 || h <= 0) return -1;
  // Bitmap rows are padded to 4 bytes: width 1021 gives 1024, and 10 rows with the header make
  // 11304 bytes. The 64-bit arithmetic cannot overflow for int sizes.
  const uint64_t stride = (static_cast<uint64_t>(w) + 3) / 4 * 4;
  const uint64_t total = stride * static_cast<uint64_t>(h) + kMaskHeader;
  const auto fail = [&] {
    Core().Destroy(block);
    return -1;
  };
  // Keeps the total within a signed 32-bit value, as the image size field and the resize call take
  // 32 bits.
  if (total > UINT32_MAX / 2) return fail();
  if (Core().CreateInitBuffer(block, static_cast<lw::ELWUMA_GUICtrlTyp>(5), nullptr, 0) != 1 ||
      block.ResizeWork(static_cast<uint32_t>(total), false) != 1) {
    return fail();
  }
  uint8_t* b = block.workBuffer;
  // Zeroes the header fields not set below, compression among them. The palette loop and
  // RenderMask fill the rest.
  std::memset(b, 0, 40);
  Put32(b, 40);
  Put32(b + 4, w);
  // Negative height marks the rows as top-down.
  Put32(b + 8, -h);
  Put16(b + 12, 1);
  Put16(b + 14, 8);
  Put32(b + 20, static_cast<int32_t>(stride * static_cast<uint64_t>(h)));
  Put32(b + 24, kMaskResolution);
  Put32(b + 28, kMaskResolution);
  for (int i = 0; i < 256; ++i) {
    uint8_t* entry = b + 40 + 4 * i;
    // An identity grey palette, so a pixel's value is also its brightness.
    entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    entry[3] = 0;
  }
  if (stencil.RenderMask(b + kMaskHeader, w, h, 1) != 1) return fail();
  return 1;
}

int CCameraStencilCtrl::SaveMask(const std::string& path) {
  return stencil.SaveMaskFile(path);
}

int CCameraStencilCtrl::LoadMask(const std::string& path, int threshold) {
  const int result = stencil.LoadMaskFile(path, threshold);
  update();
  return result;
}

void CCameraStencilCtrl::OnToolCommand(int command) {
  for (int i = 0; i < kToolCount; ++i) {
    if (kToolButtons[i].command != command) continue;
    if (i < 4) {
      // Clears the overlays too: with the grid on, choosing fill leaves only fill. An unknown
      // command changes nothing.
      std::fill(vToolState.begin(), vToolState.end(), 0);
      vToolState[static_cast<size_t>(i)] = 1;
    } else {
      vToolState[static_cast<size_t>(i)] ^= 1;
    }
    update();
    return;
  }
}

QRect CCameraStencilCtrl::ToolButtonRect(int index) {
  return {2, 2 + kButtonPitch * index, kButtonSide, kButtonSide};
}

int CCameraStencilCtrl::ToolButtonAt(QPoint point) {
  for (int i = 0; i < kToolCount; ++i) {
    if (ToolButtonRect(i).contains(point)) return i;
  }
  // The gaps between buttons count as no button, so a press there goes on to the engine.
  return -1;
}

// Fill is tested first, then defill, then freehand, with lines as the fallback when only overlays
// are on. The right button gives the opposite action of the same kind.
int CCameraStencilCtrl::PressCode(bool right) const {
  if (vToolState[2] != 0) return right ? CStencilBitmap::kDefill : CStencilBitmap::kFill;
  if (vToolState[3] != 0) return right ? CStencilBitmap::kFill : CStencilBitmap::kDefill;
  if (vToolState[1] != 0 || altNow_) {
    return right ? CStencilBitmap::kFreeErase : CStencilBitmap::kFreePaint;
  }
  return right ? CStencilBitmap::kLineErase : CStencilBitmap::kLinePaint;
}

// Must rank the tools as PressCode does, so that moves and the release match the stroke the press
// began.
int CCameraStencilCtrl::MoveCode() const {
  if (vToolState[2] != 0 || vToolState[3] != 0) return CStencilBitmap::kMoveFill;
  if (vToolState[1] != 0 || altNow_) return CStencilBitmap::kMoveFree;
  return CStencilBitmap::kMoveLine;
}

void CCameraStencilCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  rcClientArea = rect();
  memDC = QImage();
  update();
}

void CCameraStencilCtrl::mouseMoveEvent(QMouseEvent* event) {
  altNow_ = (event->modifiers() & Qt::AltModifier) != 0;
  const QPoint at = event->position().toPoint();
  // Remembered before the reset, so leaving a button still repaints to remove the tip.
  const bool tipShown = iHoverTool >= 0;
  iHoverTool = -1;
  if (!bEditing || ToolButtonAt(at) < 0) {
    hoverTimer_.stop();
    // Move stands first because || would skip it whenever a tip was shown.
    if (stencil.Move(at, MoveCode()) != 0 || tipShown) {
      update();
      return;
    }
    QWidget::mouseMoveEvent(event);
    return;
  }
  hoverTimer_.start(kHoverMs);
  ptHover = at;
  update();
}

void CCameraStencilCtrl::OnHoverTimer() {
  // Looked up again because editing may have ended during the wait.
  const int index = bEditing ? ToolButtonAt(ptHover) : -1;
  if (index >= 0) {
    iHoverTool = index;
    update();
  }
  hoverTimer_.stop();
}

void CCameraStencilCtrl::mousePressEvent(QMouseEvent* event) {
  altNow_ = (event->modifiers() & Qt::AltModifier) != 0;
  const QPoint at = event->position().toPoint();
  if (bEditing && event->button() == Qt::LeftButton) {
    const int index = ToolButtonAt(at);
    if (index >= 0) {
      const int command = kToolButtons[index].command;
      if (!IsToolDisabled(command)) {
        // Queued, so the tool changes only after this handler has returned. With the control as
        // context, Qt drops the call if the control is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, command] { OnToolCommand(command); }, Qt::QueuedConnection);
      }
      return;
    }
  }
  if (bEditing && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
    if (stencil.Begin(at, PressCode(event->button() == Qt::RightButton)) != 0) {
      update();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void CCameraStencilCtrl::mouseReleaseEvent(QMouseEvent* event) {
  altNow_ = (event->modifiers() & Qt::AltModifier) != 0;
  const QPoint at = event->position().toPoint();
  const bool left = event->button() == Qt::LeftButton;
  if ((left || event->button() == Qt::RightButton) &&
      !(left && bEditing && ToolButtonAt(at) >= 0)) {
    if (stencil.End(at, MoveCode()) != 0) {
      update();
      return;
    }
  }
  QWidget::mouseReleaseEvent(event);
}

void CCameraStencilCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers the second press of a quick pair here instead of to mousePressEvent.
  if (!stencil.IsDrawingPolyline()) return;
  altNow_ = (event->modifiers() & Qt::AltModifier) != 0;
  const QPoint at = event->position().toPoint();
  // The other button's press and release, which close the open line sequence.
  const bool right = event->button() == Qt::LeftButton;
  // With the lines tool a left double click sends kLineErase, then kMoveLine.
  stencil.Begin(at, PressCode(right));
  stencil.End(at, MoveCode());
  update();
}

void CCameraStencilCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    // Shift swaps lines and freehand while it is held (and a fill tool for lines).
    iSavedTool = 1;
    for (int i = kToolCount - 1; i >= 0; --i) {
      // Searched from the top, so an overlay outranks a drawing tool: with lines and grid on, 4 is
      // saved, and the release leaves only the grid on.
      if (vToolState[static_cast<size_t>(i)] != 0) {
        iSavedTool = i;
        break;
      }
    }
    if (vToolState[0] != 0) {
      vToolState[0] = 0;
      vToolState[1] = 1;
    } else {
      vToolState[static_cast<size_t>(iSavedTool)] = 0;
      vToolState[0] = 1;
    }
    update();
    return;
  }
  if (event->key() == Qt::Key_Control) {
    update();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CCameraStencilCtrl::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    // A held key can send repeated releases; acting on them would end the swap while Shift is
    // still down.
    if (event->isAutoRepeat()) return;
    // No press was recorded, for instance because Shift went down while another window had the
    // focus, so lines is chosen.
    if (iSavedTool < 0 || iSavedTool >= kToolCount) {
      std::fill(vToolState.begin(), vToolState.end(), 0);
      vToolState[0] = 1;
    } else {
      for (int i = 0; i < kToolCount; ++i) vToolState[static_cast<size_t>(i)] = i == iSavedTool;
    }
    iSavedTool = -1;
    update();
    return;
  }
  if (event->key() == Qt::Key_Control) {
    update();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void CCameraStencilCtrl::DrawToolBar(QPainter& painter) {
  for (int i = 0; i < kToolCount; ++i) {
    DrawButtonPicture(painter, ToolButtonRect(i), i, vToolState[static_cast<size_t>(i)] != 0);
  }
  if (iHoverTool < 0) return;
  const QString text = QString::fromLatin1(kToolButtons[iHoverTool].tooltip);
  const QFontMetrics metrics(painter.font());
  const QRect button = ToolButtonRect(iHoverTool);
  const int height = metrics.height();
  const int width = std::max(metrics.horizontalAdvance(text) + 6, 70);
  const int top = std::max(0, button.center().y() + 1 - height / 2);
  const QRect box = QRect(button.right() + 5, top, width, height).adjusted(-1, -1, 1, 1);
  painter.fillRect(box, kTipColour);
  painter.setPen(Qt::black);
  painter.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void CCameraStencilCtrl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect r = ImageArea();
  const int cw = rcClientArea.width(), ch = rcClientArea.height();
  const int x0 = bEditing ? kToolColumn : 0;
  // The bars beside a letter-boxed picture.
  if (r.left() > x0) painter.fillRect(QRect(x0, 0, r.left() - x0, ch), kBarColour);
  if (r.left() + r.width() < cw) {
    painter.fillRect(QRect(r.left() + r.width(), 0, cw - r.left() - r.width(), ch), kBarColour);
  }
  if (r.top() > 0) painter.fillRect(QRect(x0, 0, cw - x0, r.top()), kBarColour);
  if (r.top() + r.height() < ch) {
    painter.fillRect(QRect(x0, r.top() + r.height(), cw - x0, ch - r.top() - r.height()),
                     kBarColour);
  }
  if (bEditing) {
    painter.fillRect(QRect(0, 0, kToolColumn, ch), kToolColour);
    DrawToolBar(painter);
  }
  if (r.width() <= 0 || r.height() <= 0) return;
  if (memDC.isNull() || memDC.size() != r.size()) {
    memDC = QImage(r.size(), QImage::Format_RGB32);
    if (memDC.isNull()) return;
    memDC.fill(Qt::black);
  }
  {
    QPainter mem(&memDC);
    mem.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // One pixel is left free on each side: a 276 x 200 area gives a 274 x 198 picture.
    const QRect inner(1, 1, r.width() - 2, r.height() - 2);
    if (!picture_.isNull() && inner.width() > 0 && inner.height() > 0) {
      mem.drawImage(inner, picture_);
    }
    if (bEditing && stencil.IsModified() && inner.width() > 0 && inner.height() > 0) {
      const cv::Mat& working = stencil.Working();
      // Wraps the engine's pixels without copying, so it must not outlive working. The step is
      // passed because matrix rows may be padded.
      const QImage engine(working.data, working.cols, working.rows,
                          static_cast<qsizetype>(working.step), QImage::Format_BGR888);
      // Painted areas show inverted.
      const QImage over = engine.scaled(inner.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
      // A white engine pixel turns 0x40 into 0xBF and a black one changes nothing. The mode is
      // reset afterwards so that the overlays draw in plain red.
      mem.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      mem.drawImage(inner.topLeft(), over);
      mem.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const int iw = r.width() - 2, ih = r.height() - 2;
    mem.setPen(QPen(QColor(255, 0, 0), 1));
    mem.setBrush(Qt::NoBrush);
    if (vToolState[4] != 0) {
      for (const int y : {ih / 2, ih / 4, 3 * ih / 4}) mem.drawLine(1, y, iw + 1, y);
      for (const int x : {iw / 2, iw / 4, 3 * iw / 4}) mem.drawLine(x, 1, x, ih + 1);
    }
    if (vToolState[5] != 0) {
      mem.drawLine(1, ih / 2, iw + 1, ih / 2);
      mem.drawLine(iw / 2, 1, iw / 2, ih + 1);
      const int d = std::min(iw, ih);
      // A centred circle across the shorter side: for 274 x 198, d is 198 and x runs from 39 to
      // 237.
      mem.drawEllipse(QRect(QPoint((iw - d) / 2 + 1, (ih - d) / 2 + 1),
                            QPoint((d + iw) / 2 + 1, (d + ih) / 2 + 1)));
    }
  }
  painter.drawImage(r.topLeft(), memDC);
}

}  // namespace lumadesk
