#pragma once
// The virtual-canvas control: the window in which a person edits the warp grids of the virtual
// canvas (grid 0, "VC") and of each display (grids 1..n) by dragging nodes, line mid-points and
// tangent ends, with a tool strip, a context menu and an undo history of grid snapshots.
//
// It talks to the window that hosts it only by messages: commands only the core can carry out go
// to the host as WM_COMMAND (CCanvasHost::OnCanvasCommand), edits are announced as WM_NOTIFY
// (CCanvasHost::OnCanvasNotify). The host is the nearest parent widget that is a CCanvasHost.
// The control draws into an off-screen picture that each paint copies to the window in one go.
#include <QImage>
#include <QPointer>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "desk/canvas/canvas_grid.h"
#include "desk/shell/ext_gui_ctrl.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QPainter;
class QTimer;

namespace lumadesk {

class CCanvasDragCtrl;

// The notification record: the standard header (the control, its id, the code) and the value.
struct SCanvasNotify {
  CCanvasDragCtrl* from = nullptr;
  uint64_t idFrom = 0;
  uint32_t code = 0;
  int64_t value = 0;
};
inline constexpr uint32_t kCanvasNotifyEdit = 1024;
inline constexpr uint32_t kCanvasNotifyDragging = 768;
// The values of an edit notification: the kind of change, the edit mode the host sends back.
inline constexpr int64_t kCanvasEditPositions = 0;
inline constexpr int64_t kCanvasEditUse = 2;
inline constexpr int64_t kCanvasEditReplace = 5;
inline constexpr int64_t kCanvasEditSelectGrid = 8;
inline constexpr int64_t kCanvasEditAllGrids = 9;
inline constexpr int64_t kCanvasEditExportVC = 10;

// What a window that hosts a canvas answers.
class CCanvasHost {
 public:
  virtual ~CCanvasHost() = default;
  // WM_COMMAND from the control (command id, the control).
  virtual void OnCanvasCommand(CCanvasDragCtrl* canvas, int command) = 0;
  // WM_NOTIFY from the control.
  virtual void OnCanvasNotify(const SCanvasNotify& note) = 0;
};

// Command ids of the control.
enum : int {
  kCmdDeformMode = 50001,
  kCmdInvertMouse = 50002,
  kCmdEditLines = 50003,
  kCmdEditTangents = 50004,
  kCmdStepSmall = 50005,
  kCmdStepNormal = 50006,
  kCmdLessColumns = 50007,
  kCmdMoreColumns = 50008,
  kCmdLessRows = 50009,
  kCmdMoreRows = 50010,
  kCmdLinear = 50011,
  kCmdCubic = 50012,
  kCmdUndo = 50013,
  kCmdListUndo = 50014,
  kCmdEdgeBlend = 50015,
  kCmdReset = 50016,
  kCmdRotate0 = 50017,
  kCmdRotate270 = 50020,
  kCmdFullScreen = 50021,
  kCmdMirrorH = 50022,
  kCmdMirrorV = 50023,
  kCmdWarping = 50024,
  kCmdExtraMirror = 50025,
  kCmdExtraCircle = 50026,
  kCmdExtraLinear = 50030,
  kCmdRepaint1 = 50031,
  kCmdRepaint2 = 50032,
  kCmdResetView = 50033,
  kCmdZoom50 = 50034,
  kCmdZoom100 = 50035,
  kCmdZoom200 = 50036,
  kCmdPanCentre = 50037,
  kCmdPanTopLeft = 50038,
  kCmdPanTopRight = 50039,
  kCmdPanBottomRight = 50040,
  kCmdPanBottomLeft = 50041,
  kCmdCameraOverlay = 50042,
  kCmdEnlarge = 50043,
  kCmdWarpingChanged = 50044,
  kCmdExportVC = 50047,
  kCmdSaveVC = 50048,
  kCmdLoadVC = 50049,
  kCmdColumnsBase = 50100,  // 50102..50149: that many columns
  kCmdRowsBase = 50150,     // 50152..50199: that many rows
  kCmdSelectGridBase = 50200,
  kCmdOnProjector = 50900,
};

// The option bits of SetOptionFlags.
enum : int32_t {
  kCanvasOptNoProjector = 0x001,
  kCanvasOptWarping = 0x002,
  kCanvasOptOnProjector = 0x010,
  kCanvasOptEdgeBlend = 0x020,
  kCanvasOptRestricted = 0x040,
  kCanvasOptNoEnlarge = 0x100,
  kCanvasOptSingleTab = 0x200,
  kCanvasOptExportVC = 0x400,
  kCanvasOptMask = 0x7FF,
};

// The command gate's states.
inline constexpr int32_t kGateReady = 7;
inline constexpr int32_t kGateGridCommand = 3;
inline constexpr int32_t kGateSelection = 5;

inline constexpr int kCanvasToolButtons = 16;
inline constexpr size_t kCanvasMaxSnapshots = 256;
inline constexpr int kCanvasHoverTimer = 11;

class CCanvasDragCtrl : public CLWExtGUICtrlSuper {
  Q_OBJECT
 public:
  explicit CCanvasDragCtrl(QWidget* parent = nullptr);
  ~CCanvasDragCtrl() override;

  // ---- loading and reading grids ----
  int SetGridCount(int n);
  void LoadGrid(const WarpEditInit* header, const CanvasNode* nodes, bool reset, int i);
  // Grid i from a type-7 block's buffers as the core sent them; 1 taken, 0 refused with the grid
  // unchanged (see ReadGridBlock), also for an index outside 0..n.
  int LoadGridBlock(const uint8_t* init, uint32_t initSize, const uint8_t* work, uint32_t workSize,
                    bool reset, int i);
  void ExportGrid(CanvasNode* out, int kind, int i) const;
  int32_t GetGridTopology(int i) const;
  int32_t GetGridInterpolate(int i) const;
  int32_t GetGridExtrapolate(int i) const;
  void GetGridSize(int i, int32_t* columns, int32_t* rows) const;
  int32_t GetSelectedGrid() const { return iSelGrid; }
  int32_t GetGridCount() const { return qDisplays; }
  float GetViewRatio() const { return viewRatio; }
  int32_t GetOptionFlags() const { return fOptions; }
  void GetOptionMasks(int32_t* options, int32_t* allowed) const;
  int32_t GetEditMode() const { return fEditMode & 0x4C; }
  uint64_t GetSnapshotCount() const { return vSnapshots.size(); }
  void SetEditLines(bool on);
  void SetEditTangents(bool on);
  void SetHotEnlargeButton(bool hot) { bHotEnlargeButton = hot; }
  void SelectGrid(int i);

  // ---- configuration by hosts ----
  void SetOptionFlags(int options, int allowed);
  void SetEditMode(int mode);
  void SetViewRatio(float ratio);
  void SetBackgroundMode(int mode) { tBackground = mode; }
  // A packed device-independent bitmap (40-byte header, the palette for 8 bits, the rows), kept
  // by the caller while it is shown; null forgets it.
  void SetCameraImage(const uint8_t* image);
  void SetCommandGate(bool on);
  void SetReadyForCommand() { tGateState = kGateReady; }
  void SetGridInterpolate(int value, int i);
  void CopyViewState(const CCanvasDragCtrl& other);
  void ResetToDefaults();

  // ---- commands and history ----
  // WM_COMMAND to the control (a button, a menu entry, a key).
  void OnCommand(int command);
  void NotifyParent(uint32_t code, int64_t value);
  int IsCommandDisabled(int command) const;
  void RestoreSnapshot(int64_t index);
  void Redo();
  void ResetHistory(bool keepFirst);
  uint64_t StoreSnapshot();
  int OnUndo();
  void OnListSnapshots();
  // The labels the snapshot list shows, oldest first.
  std::vector<QString> SnapshotLabels() const;
  int64_t GetSnapshotCursor() const { return iSnapshotCursor; }
  const CanvasGridList& Grids() const { return vGrids; }
  const CanvasGridList& Snapshot(size_t i) const { return vSnapshots[i]; }
  // Grid i's nodes for an edit of its own (the host or a later gesture); null outside 0..n.
  CanvasGrid* MutableGrid(int i);
  int32_t GateState() const { return tGateState; }
  // Passes the gate for an operation of kind k; false when it must be dropped.
  bool PassGate(int32_t kind);

  // ---- changes to the selected grid ----
  // A drag of (dx, dy) pixels from its start in a drag mode, from dragStartNodes.
  void ApplyDrag(double dx, double dy, int mode);
  // Turns the selected grid by angle radians, or with absolute so that its top edge lies there.
  void RotateGrid(float angle, bool absolute);
  // The two value fields' numbers to the last selected handle.
  void ApplyValueEdits();
  void OnReset();
  void OnFullScreen();
  void OnMirror(bool horizontal);
  void OnRotateTo(int command);
  void OnSaveVC();
  void OnLoadVC();
  // The commands of the changes above and of the file; false for any other command.
  bool OnGridEditCommand(int command);
  // The handles' places from the changed nodes, the selection kept.
  void UpdateHandlesInPlace();

  // ---- mouse and keyboard ----
  // The key handling by virtual-key code (Tab 9, PageUp 33, PageDown 34, arrows 37..40, Y, Z,
  // F5..F8, the digits and 220).
  void HandleEditKey(int key, bool shift, bool ctrl, bool alt);
  void NudgeSelection(int key, bool shift, bool ctrl, bool alt);
  // Tab, PageDown (forward) and Shift+Tab, PageUp (back).
  void SelectionStep(bool back);
  void OnSelectGrid(int command);
  // Takes another control's grids, history, camera picture and background, for the dialog that
  // shows a canvas enlarged.
  void CopyCanvasContent(const CCanvasDragCtrl& other);
  // The display grid a double click at p picks (the nearest outline around it); -1 for none.
  int PickDisplayGrid(QPoint p) const;

  // ---- geometry ----
  int32_t ToScreenX(float x) const;
  int32_t ToScreenY(float y) const;
  float FromScreenX(int32_t x) const;
  float FromScreenY(int32_t y) const;
  int GetContentArea(QPoint* origin, QSize* size) const;
  bool ComputeLayout();
  void RebuildHandles(bool reselect);
  int32_t ClassifyDragMode(QPoint p, bool alt, bool ctrl, bool shift);
  void UpdateCursor(int32_t mode);
  bool IsPointInGrid(QPoint p, int grid) const;
  static int32_t GateKindOfDragMode(int32_t mode);
  void UpdateValueFields();
  int32_t CanvasHeight() const { return qCanvasHeight; }
  QPoint Origin() const { return ptOrigin; }
  float Zoom() const { return zoom; }
  QPoint Pan() const { return ptPan; }
  const CanvasHandleSet& Handles() const { return handleSet; }
  CanvasHandleSet& MutableHandles() { return handleSet; }
  int32_t ActiveHandle() const { return iActiveHandle; }
  QPointF Pivot() const { return QPointF(ptPivot.x, ptPivot.y); }
  int32_t ButtonState(int i) const { return vButtonState[static_cast<size_t>(i)]; }
  bool CameraOverlayShown() const { return bShowCameraOverlay; }

  // ---- tool strip and menu ----
  QRect GetToolButtonRect(int index) const;
  int HitTestToolButton(QPoint p) const;
  // The context menu for the current grid, as it would show.
  std::unique_ptr<QMenu> BuildContextMenu();
  int32_t HotButton() const { return iHotButton; }
  void TrackHover(QPoint client);

  // ---- rendering ----
  // Renders the control into its off-screen picture and shows it.
  virtual void RenderCanvas();
  // The picture of the last rendering.
  const QImage& Picture() const { return picture_; }

  // ---- drawing primitives (client pixels) ----
  void DrawLinearGrid(QPainter& g, const CanvasNodeGrid& grid, const QPen& pen, const QBrush* fill,
                      bool allLines) const;
  void DrawCubicGrid(QPainter& g, const CanvasNodeGrid& grid, const QPen& pen, const QBrush* fill,
                     bool allLines) const;
  void DrawHandles(QPainter& g) const;
  static void DrawArrowHead(QPainter& g, const QPen& pen, const QBrush& brush, QPointF from,
                            QPointF tip);
  std::vector<QPoint> RowBezierPoints(int32_t row, bool forward, bool withStart,
                                      const CanvasNodeGrid& grid) const;
  std::vector<QPoint> ColumnBezierPoints(int32_t column, bool forward, bool withStart,
                                         const CanvasNodeGrid& grid) const;
  std::array<QPoint, 3> SegmentControlPoints(int32_t previous, int32_t current, int32_t next,
                                             const CanvasNodeGrid& grid) const;
  QPoint TangentControlPoint(int32_t node, int32_t direction, const CanvasNodeGrid& grid) const;
  // The outline of a linear grid in client pixels.
  std::vector<QPoint> LinearOutline(const CanvasNodeGrid& grid) const;
  void DrawToolStrip(QPainter& g);

  QLineEdit* ValueField(int which) const { return which == 1 ? editValue1 : editValue2; }
  QComboBox* DisplaySelector() const { return comboDisplay; }
  QTimer* HoverTimer() const { return hoverTimer_; }

 signals:
  // Every command the control receives, before it acts on it.
  void commandReceived(int command);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CCanvasHost* Host() const;
  void ForwardToHost(int command, bool posted);
  void Repaint();
  const CanvasGrid* SelectedGrid() const;
  bool Effective(int32_t bit) const { return (fOptions & fAllowedOptions & bit) != 0; }
  bool ButtonShown(int index) const;
  CanvasFrame Frame() const;
  // Gestures (the mouse handlers' work).
  void PressAt(QPoint p, Qt::KeyboardModifiers mods);
  void MoveTo(QPoint p, Qt::KeyboardModifiers mods);
  void ReleaseAt(QPoint p);
  void WheelAt(int delta, Qt::KeyboardModifiers mods);
  void StartDrag(int32_t mode, QPoint p);
  int32_t PressMode(QPoint p, bool alt, bool ctrl, bool shift);
  void ToolStripClick(QPoint p);
  int ToolButtonCommandOwn(int button) const;
  int ToolButtonCommand(int button) const;
  void PostCommand(int command);
  void ClearSelectionAndMarks();
  void SelectActiveHandle();
  void PlaceTangentsAtCanvas();
  void ClickSelect(bool notify);
  void MarkByKind(int32_t t);
  void FollowModifiers(Qt::KeyboardModifiers mods);
  int32_t LineMode() const;
  bool TangentsShown() const;
  void FillDisplaySelector();
  void CreateChildren();
  void PlaceChildren();
  void ApplyView(float newZoom, QPoint newPan, bool setZoom, bool setPan);
  // The Bezier chain along count nodes from first, stride apart; the end tangents' directions
  // pointing into the line from its first node (outward) and from its last (inward).
  std::vector<QPoint> LineBezierPoints(int32_t first, int32_t stride, int32_t count, bool forward,
                                       bool withStart, int32_t outward, int32_t inward,
                                       const CanvasNodeGrid& grid) const;
  QPointF ScreenOf(const CanvasNode& n) const;

 public:
  // The fields in the control's own order, open to the editing that builds on them and to tests.
  QRect rcClient;
  int32_t qCanvasHeight = 0;
  float viewRatio = 4.0f / 3.0f;
  float zoom = 1.0f;
  QPoint ptPan;
  int32_t qDisplays = -1;
  int32_t iSelGrid = 0;
  QPoint ptLastMouse;
  CanvasNodeGrid dragStartNodes;
  QPoint ptPanAtDragStart;
  float zoomAtDragStart = 1.0f;
  CanvasHandleSet handleSet;
  int32_t iActiveHandle = -1;
  int32_t tDragMode = 0;
  int32_t tHoverMode = 0;
  CanvasPoint ptPivot;
  bool bMoved = false;
  CanvasGridList vGrids;
  std::deque<CanvasGridList> vSnapshots;
  int64_t iSnapshotCursor = -1;
  int32_t fEditMode = 0x08;
  int32_t fOptions = 0;
  int32_t fAllowedOptions = 0;
  QPoint ptOrigin{12, 12};
  std::array<uint8_t, 1064> camImageInfo{};
  const uint8_t* pCamBits = nullptr;
  int32_t tBackground = 1;
  bool bFirstPaint = true;
  QLineEdit* editValue1 = nullptr;
  QRect rcValue1;
  QLineEdit* editValue2 = nullptr;
  QRect rcValue2;
  QComboBox* comboDisplay = nullptr;
  QRect rcDisplay;
  std::array<int32_t, kCanvasToolButtons> vButtonState{};
  bool bCaptured = false;
  bool bHotEnlargeButton = false;
  int32_t iHotButton = -1;
  bool bShowCameraOverlay = false;
  int32_t bGateEnabled = 0;
  int32_t tGateState = kGateReady;

 private:
  QImage picture_;
  const uint8_t* camImage_ = nullptr;  // the packed camera bitmap, header first
  QTimer* hoverTimer_ = nullptr;
  bool inPaint_ = false;
};

}  // namespace lumadesk
