#pragma once
// The display mask editor (CLumacoreClientCreateDisplayMask), the modal window "Create
// individual display mask" in which a user draws the mask of one display over a bitmap of the
// display's size: shapes of corners and smooth curve points, each cutting the picture out or
// letting it in. It is opened by the windows that hold a display's adjustment entry (a type-18
// block of the core's calibration adjustment); while the user edits, the bitmap with the
// selected shape's outline and handles streams to the core as a preview on the projection, and
// after OK the opener has it send the clean bitmap with the mask document as the display's mask.
// Everything in it is drawn: the mask in the middle, a column of tool buttons, cancel and apply
// at the bottom right and numbered tabs of the shapes.
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "desk/adjust/display_mask_shapes.h"
#include "desk/shell/ctrl_data.h"

namespace lumadesk {

// Commands of the editor's tool buttons and keys.
inline constexpr int kMaskCmdMaximize = 50001;
inline constexpr int kMaskCmdUndo = 50002;
inline constexpr int kMaskCmdAddShape = 50003;
inline constexpr int kMaskCmdDeleteShape = 50004;
inline constexpr int kMaskCmdToggleShape = 50005;
inline constexpr int kMaskCmdAddPoint = 50006;
inline constexpr int kMaskCmdDeletePoint = 50007;
inline constexpr int kMaskCmdCorner = 50008;
inline constexpr int kMaskCmdSmooth = 50009;
inline constexpr int kMaskCmdSaveMask = 50010;
inline constexpr int kMaskCmdSaveImage = 50011;
inline constexpr int kMaskCmdLoadMask = 50012;
inline constexpr int kMaskCmdApply = 50013;
inline constexpr int kMaskCmdCancel = 50014;
// The result when the start check fails.
inline constexpr int kMaskEditorStartFailed = 3;
inline constexpr int kMaskPreviewTimerMs = 330;

// How the mask windows hand a block to the core (LWSetInteractData with the infinite time-out,
// unless a test puts something in between); the core's result.
using CtrlDataSender =
    std::function<int32_t(int32_t id, int32_t member, SLWUMA_GUICtrlData& block)>;
CtrlDataSender CoreSender();

class CLumacoreClientCreateDisplayMask : public QDialog {
  Q_OBJECT
 public:
  // entry: the display's adjustment entry (none: all zero, which fails the start check); data:
  // the entry's data as the core supplies it (a mask request whose text follows it), or none.
  CLumacoreClientCreateDisplayMask(const SLWAdjustEntry* entry, int32_t interactionId,
                                   int32_t memberIndex, const uint8_t* data, uint32_t dataSize,
                                   const QIcon& icon, QWidget* parent);
  ~CLumacoreClientCreateDisplayMask() override;

  // Renders and sends the mask: final (the clean bitmap in 8-bit grey with the mask document,
  // change flag 4) or a preview of the bitmap at scale (32 bits, change flag 8). true when the
  // core took it.
  bool SendMask(float scale, bool final);

  // How the editor hands a block to the core; the core's LWSetInteractData unless replaced.
  void SetSender(CtrlDataSender sender) { sender_ = std::move(sender); }

  // The editor's state, for its opener and its tests.
  CDisplayMaskShapes& Mask() { return mask_; }
  const QImage& MaskBitmap() const { return bitmap_; }
  const SLWAdjustEntry& Entry() const { return entry_; }
  int32_t PreviewState() const { return previewState_; }
  QRect ImageRect() const { return imageRect_; }
  bool IsMaximized() const { return maximized_; }
  int32_t HoverMode() const { return hoverMode_; }
  // Where a tool entry's button and a shape's tab are drawn (client pixels); empty for none.
  QRect ToolButtonRect(int entry) const;
  QRect TabRect(int index) const;
  // The tool entry shown in a button slot (the corner/smooth pair shows one of its two).
  int VisibleToolEntry(int entry) const;

  // The editing commands as the tool buttons, keys and WM_COMMAND reach them.
  void OnCommand(int command);
  // The mask document's text from the core or a file: replaces the shapes when it parses (and
  // with render, shows them). false when refused or without shapes.
  bool LoadMaskText(const QString& text, bool render);
  // Save and load of the mask document and save of the mask image, with their file prompts.
  void SaveMask();
  void LoadMask();
  void SaveImage();
  // The bitmap rendered (with the selected shape's outline and handles when overlay), a preview
  // sent when overlay, the window repainted.
  void RenderMask(bool overlay);
  // A snapshot of the shapes for undo; the tool buttons follow.
  void CommitSnapshot();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void OnDeferredStart();
  void OnTimer();
  void OnKey(QKeyEvent* event);
  void ToggleMaximize();
  void Withdraw();
  QPointF Normalised(QPointF client) const;
  int HitToolButton(QPoint p) const;
  int HitTab(QPoint p) const;
  int HitHandle(QPoint p) const;
  bool HitShape(QPoint p) const;
  void UpdateHover(QPoint p);
  void PaintButtons(QPainter& painter);
  void PaintTabs(QPainter& painter);
  int32_t Send(SLWUMA_GUICtrlData& block);

  SLWAdjustEntry entry_{};
  int32_t interactionId_;
  int32_t memberIndex_;
  SLWUMA_GUICtrlData block_{};
  QIcon icon_;
  int32_t previewState_ = 0;
  CtrlDataSender sender_;

  CDisplayMaskShapes mask_;
  QImage bitmap_;
  QPainterPath outline_;

  QRect imageRect_;
  QRect savedGeometry_;
  bool maximized_ = false;
  bool dragging_ = false;
  QPointF dragStart_;
  int32_t hoverMode_ = 0;
  int32_t hoverIndex_ = -1;
  std::vector<SMaskPoint> dragReference_;
  QTimer previewTimer_;
  bool started_ = false;
  bool withdrawn_ = false;
};

}  // namespace lumadesk
