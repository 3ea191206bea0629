#pragma once
// The camera stencil control (CCameraStencilCtrl): shows the live camera picture and, while
// editing, lets the user paint over it the parts of the picture calibration must ignore, with
// straight lines, freehand strokes, fills and unfills, under an optional grid or crosshair. The
// painting is the stencil engine's (CStencilBitmap); the control owns the engine, a column of six
// tool buttons along its left edge, the tool state and the conversions between the engine and
// the core's picture blocks (8-bit top-down bitmaps).
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "desk/shell/ctrl_data.h"
#include "desk/shell/stencil_bitmap.h"

namespace lumadesk {

class CCameraStencilCtrl : public QWidget {
  Q_OBJECT
 public:
  // The tool commands, in the order of the buttons.
  static constexpr int kCmdLines = 33401;
  static constexpr int kCmdFreehand = 33400;
  static constexpr int kCmdFill = 33402;
  static constexpr int kCmdDefill = 33403;
  static constexpr int kCmdGrid = 33404;
  static constexpr int kCmdCrosshair = 33405;
  static constexpr int kToolCount = 6;
  // The tool column's width while editing, and the hover time of a tool tip.
  static constexpr int kToolColumn = 24;
  static constexpr int kHoverMs = 1000;

  explicit CCameraStencilCtrl(QWidget* parent = nullptr);
  ~CCameraStencilCtrl() override;

  void SetEditing(bool on);
  bool IsEditing() const { return bEditing; }
  void SetKeepAspect(bool on);
  bool GetKeepAspect() const { return bKeepAspect; }
  int GetImageWidth() const;
  int GetImageHeight() const;
  bool HasStencil() const { return stencil.HasImage(); }

  // A packed picture (header, palette for 8 bits per pixel, pixels) of size bytes, kept by the
  // caller while shown; null or a picture the control cannot show clears it.
  void SetCameraImage(const uint8_t* packed, uint32_t size);
  // (Re)creates the stencil for the image area, from the 8-bit mask in the block's work buffer
  // (value 0 painted) when the engine holds no painting yet; 1 done.
  int AttachStencil(const SLWUMA_GUICtrlData& mask);
  // The stencil as a type-5 block of an 8-bit top-down w x h bitmap (255 free, 0 painted): 1;
  // 0 with nothing painted (the block untouched); -1 for a size of 0 or less or no memory (the
  // block freed).
  int ExportMask(SLWUMA_GUICtrlData& block, int w, int h);
  int SaveMask(const std::string& path);
  int LoadMask(const std::string& path, int threshold);
  bool IsToolDisabled(int /*command*/) const { return !bEditing; }

  // The tool state (0 off, 1 on) and the button a tool tip shows (-1 none).
  int ToolState(int index) const { return vToolState[static_cast<size_t>(index)]; }
  int HoverTool() const { return iHoverTool; }
  // The tool commands (posted to the control by its buttons).
  void OnToolCommand(int command);
  // The image area: the client area less the tool column while editing, letter-boxed with keep
  // aspect.
  QRect ImageArea() const;
  // The square of a tool button; the button under a point (-1 none).
  static QRect ToolButtonRect(int index);
  static int ToolButtonAt(QPoint point);
  CStencilBitmap& Engine() { return stencil; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // The engine's code of a press (right: the other button) or of a move and release.
  int PressCode(bool right) const;
  int MoveCode() const;
  void DrawToolBar(class QPainter& painter);
  void OnHoverTimer();

  std::array<uint8_t, 1064> imageInfo{};
  const uint8_t* pImageBits = nullptr;
  uint32_t imageBytes_ = 0;
  QImage picture_;
  QRect rcClientArea;
  CStencilBitmap stencil;
  bool bEditing = false;
  bool bKeepAspect = false;
  QImage memDC;  // the composition surface, rebuilt after a size change
  std::vector<int32_t> vToolState;
  int iSavedTool = -1;
  int iHoverTool = -1;
  QPoint ptHover;
  QTimer hoverTimer_;
  bool altNow_ = false;
};

}  // namespace lumadesk
