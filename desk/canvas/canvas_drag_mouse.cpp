// The virtual-canvas control's event handling: the left button's press, drag, release and double
// click, the wheel, the loss of the focus, the keys (nudges, selection steps, grid size, grid
// choice, undo and redo) and the value fields' keys, and the switch of the selected grid.
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <utility>
#include <vector>

#include "desk/canvas/canvas_drag_ctrl.h"

namespace lumadesk {
namespace {

constexpr int kVkTab = 9;
constexpr int kVkPageUp = 33;
constexpr int kVkPageDown = 34;
// Left to Down must stay consecutive, 37 to 40: HandleEditKey tests them as a range and
// NudgeSelection indexes its step table with the distance from kVkLeft.
constexpr int kVkLeft = 37;
constexpr int kVkDown = 40;
constexpr int kVkY = 89;
constexpr int kVkZ = 90;
constexpr int kVkF5 = 116;
constexpr int kVkF8 = 119;
constexpr int kVkOem5 = 220;

bool Alt(Qt::KeyboardModifiers m) {
  return (m & Qt::AltModifier) != 0;
}
bool Ctrl(Qt::KeyboardModifiers m) {
  return (m & Qt::ControlModifier) != 0;
}
bool Shift(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier) != 0;
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta;
}

// The virtual-key code of a Qt key; 0 for keys the control does not know.
int VirtualKey(const QKeyEvent* event) {
  const int key = event->key();
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kVkTab;
    case Qt::Key_PageUp:
      return kVkPageUp;
    case Qt::Key_PageDown:
      return kVkPageDown;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    // All three Qt keys lead to one code, which HandleEditKey uses as a second way to choose grid
    // 0. The circumflex is listed twice because a layout may report it as a dead key.
    case Qt::Key_Backslash:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Dead_Circumflex:
      return kVkOem5;
    default:
      break;
  }
  // Qt numbers each of these runs without gaps, so an offset is enough: Key_3 gives 51, Key_Y
  // gives 65 + 24 = 89 (kVkY), and Key_F6 gives 112 + 5 = 117.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 48 + (key - Qt::Key_0);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 65 + (key - Qt::Key_A);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 112 + (key - Qt::Key_F1);
  return 0;
}

}  // namespace

// ---- the tool strip's command of a button ----

int CCanvasDragCtrl::ToolButtonCommand(int button) const {
  // A group member sends the command after its own, wrapping within the group.
  const int command = ToolButtonCommandOwn(button);
  // Buttons 5 and 6 are a pair, as are 11 and 12. A click on either member sends the command of
  // the other, so clicking the member on show switches the setting over.
  if (button == 5 || button == 6) return command == kCmdStepSmall ? kCmdStepNormal : kCmdStepSmall;
  if (button == 11 || button == 12) return command == kCmdLinear ? kCmdCubic : kCmdLinear;
  return command;
}

// Runs the command from the event loop, after the handler that posted it has returned. The
// QPointer keeps the callback from touching a control destroyed in between.
void CCanvasDragCtrl::PostCommand(int command) {
  QPointer<CCanvasDragCtrl> self(this);
  QTimer::singleShot(0, this, [self, command] {
    if (self != nullptr) self->OnCommand(command);
  });
}

// ---- gestures ----

void CCanvasDragCtrl::StartDrag(int32_t mode, QPoint p) {
  tDragMode = mode;
  // With the gate on, only one kind of gesture may be under way. A gate in the ready state is
  // claimed for this kind, a gate already held by the same kind lets the drag through, and any
  // other state turns the mode into 0, so callers must read tDragMode afterwards instead of
  // trusting the mode they passed.
  if (bGateEnabled != 0) {
    const int32_t k = GateKindOfDragMode(mode);
    if (k != tGateState) {
      if (tGateState == kGateReady) {
        tGateState = k;
      } else {
        tDragMode = 0;
      }
    }
  }
  UpdateCursor(tDragMode);
  // Records the state the drag is measured against. MoveTo itself does not advance ptLastMouse
  // during a drag, so its offsets count from the press point and belong with this copy of the
  // nodes, not with the nodes as last moved. Mode -1, a press on the tool strip, needs none of
  // this.
  if (tDragMode > 0) {
    ptLastMouse = p;
    const CanvasGrid* g = SelectedGrid();
    if (g != nullptr) dragStartNodes.CopyFrom(g->nodes);
    ptPanAtDragStart = ptPan;
    zoomAtDragStart = zoom;
  }
}

int32_t CCanvasDragCtrl::PressMode(QPoint p, bool alt, bool ctrl, bool shift) {
  const int32_t mode = ClassifyDragMode(p, alt, ctrl, shift);
  if (mode != 0) return mode;
  // The tool column and the tab row answer a click also while the canvas is not editable (warping
  // off, the locked virtual canvas), so that another grid can still be chosen.
  const int32_t right = width(), bottom = height();
  // The result -1 makes ReleaseAt hand the click to ToolStripClick. The areas are the left column,
  // the bottom row and the 22-pixel square in the upper right corner, and they count only where
  // ClassifyDragMode found nothing.
  if (p.x() <= 21 || p.y() > bottom - 22 || (p.x() > right - 22 && p.y() < 22)) return -1;
  return 0;
}

// Selection is kept twice, as flags on the handles and as marks on the grid's nodes. Both have to
// be cleared together, or the two would disagree.
void CCanvasDragCtrl::ClearSelectionAndMarks() {
  handleSet.ClearSelection(false);
  CanvasGrid* g = MutableGrid(iSelGrid);
  if (g != nullptr) g->nodes.ClearMarks();
}

// Adds the active handle to the selection without clearing what is there; callers wanting a single
// selection call ClearSelectionAndMarks first. The mark kinds are 0 for the node, 1 and 2 for its
// first and second tangent, 3 for the line to the node numbered one higher, and 4 for its other
// line.
void CCanvasDragCtrl::SelectActiveHandle() {
  if (iActiveHandle < 0 || static_cast<size_t>(iActiveHandle) >= handleSet.size()) return;
  CanvasGrid* g = MutableGrid(iSelGrid);
  if (g == nullptr) return;
  const CanvasHandle h = handleSet[static_cast<size_t>(iActiveHandle)];
  if (h.kind == kHandleTangent) {
    // A node's handle has the same index as the node, so h.node serves as a handle index here, and
    // the tangent's node becomes selected with it.
    handleSet.Select(h.node, false, 0);
    // A tangent is the second one when the handle just before it is a tangent of the same node. If
    // node 7 has its tangents at indices 30 and 31, index 30 is marked 1 and index 31 is marked 2.
    const bool second = iActiveHandle > 0 &&
                        handleSet[static_cast<size_t>(iActiveHandle - 1)].kind == kHandleTangent &&
                        handleSet[static_cast<size_t>(iActiveHandle - 1)].node == h.node;
    g->nodes.MarkNode(h.node, second ? 2 : 1);
  } else if (h.kind == kHandleLine) {
    g->nodes.MarkNode(h.node, h.second == h.node + 1 ? 3 : 4);
  } else if (h.kind == kHandleNode) {
    if (iActiveHandle < g->nodes.count()) g->nodes.MarkNode(h.node, 0);
  }
  handleSet.Select(iActiveHandle, false, 0);
}

void CCanvasDragCtrl::PlaceTangentsAtCanvas() {
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr) return;
  // A tangent end placed anew for the same node and direction keeps its selection: a click on a
  // tangent end must leave it selected.
  std::vector<std::pair<int32_t, int32_t>> kept;
  // Must run before the tangents are placed anew. Node and direction are remembered, not the
  // index, since a tangent may come back at another index.
  for (const CanvasHandle& h : handleSet.handles()) {
    if (h.kind == kHandleTangent && h.selected != 0) kept.emplace_back(h.node, h.second);
  }
  handleSet.PlaceTangentHandles(g->nodes, Frame());
  for (size_t k = 0; k < handleSet.size(); ++k) {
    const CanvasHandle& h = handleSet[k];
    if (h.kind != kHandleTangent) continue;
    for (const auto& [node, direction] : kept) {
      if (h.node == node && h.second == direction)
        handleSet.Select(static_cast<int32_t>(k), false, 0);
    }
  }
}

// A plain click replaces the whole selection; one that hits no handle just clears it. ReleaseAt
// passes false when a drag mode ended without movement, and the parent then gets no message from
// here.
void CCanvasDragCtrl::ClickSelect(bool notify) {
  ClearSelectionAndMarks();
  if (iActiveHandle < 0 || static_cast<size_t>(iActiveHandle) >= handleSet.size()) {
    PlaceTangentsAtCanvas();
  } else if (handleSet[static_cast<size_t>(iActiveHandle)].kind == kHandleLine) {
    // A click selects a line without marking it; the selecting press marks it.
    handleSet.Select(iActiveHandle, false, 0);
  } else {
    SelectActiveHandle();
  }
  UpdateValueFields();
  Repaint();
  if (notify) NotifyParent(kCanvasNotifyEdit, kCanvasEditUse);
}

void CCanvasDragCtrl::PressAt(QPoint p, Qt::KeyboardModifiers mods) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  bMoved = false;
  StartDrag(PressMode(p, Alt(mods), Ctrl(mods), Shift(mods)), p);
  // The snapshot is taken before the selection or the nodes change, so that undo can return to the
  // state before the gesture.
  if (tDragMode != 0) StoreSnapshot();
  // Mode 1 is a press on something not yet selected. It is completed at once as a click, and the
  // same point is then classified again, so that one press can both select a handle and start
  // dragging it. ReleaseAt clears bCaptured and tDragMode on the way, which is why the capture
  // flag is set only after this block.
  if (tDragMode == 1) {
    ReleaseAt(p);
    bMoved = false;
    StartDrag(ClassifyDragMode(p, Alt(mods), Ctrl(mods), Shift(mods)), p);
  }
  bCaptured = true;
  Repaint();
}

void CCanvasDragCtrl::MoveTo(QPoint p, Qt::KeyboardModifiers mods) {
  // Without a drag the position is still stored, because FollowModifiers classifies it again when
  // a modifier key changes while the pointer rests.
  if (tDragMode <= 0) {
    UpdateCursor(ClassifyDragMode(p, Alt(mods), Ctrl(mods), Shift(mods)));
    ptLastMouse = p;
    return;
  }
  // Modes 1 to 3 only change the selection and never move nodes. A move event at the stored
  // position leaves bMoved as it is, so a press without real movement still ends as a click.
  if (tDragMode <= 3 || p == ptLastMouse) return;
  UpdateCursor(tDragMode);
  double dx = p.x() - ptLastMouse.x(), dy = p.y() - ptLastMouse.y();
  // The inverted mouse direction applies to the display grids; on grid 0 the pointer is followed
  // directly.
  if (iSelGrid != 0 && vButtonState[2] != 0) {
    dx = -dx;
    dy = -dy;
  }
  ApplyDrag(dx, dy, tDragMode);
  bMoved = true;
  Repaint();
  UpdateValueFields();
  NotifyParent(kCanvasNotifyDragging, 0);
}

void CCanvasDragCtrl::ReleaseAt(QPoint p) {
  bCaptured = false;
  // The state is reset before the click is carried out, so whatever the click sets off finds no
  // gesture in progress.
  if (tDragMode == -1) {
    tDragMode = 0;
    bMoved = false;
    ToolStripClick(p);
    return;
  }
  // No handle was being worked on, so this is a plain click. It is ignored when another kind of
  // gesture holds the gate; state 2 is the one SelectionStep claims, so selecting is still allowed
  // there.
  if (tDragMode == 0) {
    if (bMoved || (bGateEnabled != 0 && tGateState != kGateReady && tGateState != 2)) return;
    ClickSelect(true);
    return;
  }
  const int32_t mode = tDragMode;
  // Mode 1 replaces the selection, mode 2 extends it and mode 3 takes the active handle out of it.
  // A tangent is not added to other selected handles: mode 2 clears the selection first in that
  // case.
  if (mode == 1) {
    ClearSelectionAndMarks();
    SelectActiveHandle();
  } else if (mode == 2) {
    if (iActiveHandle >= 0 &&
        handleSet[static_cast<size_t>(iActiveHandle)].kind == kHandleTangent) {
      ClearSelectionAndMarks();
    }
    SelectActiveHandle();
  } else if (mode == 3) {
    CanvasGrid* g = MutableGrid(iSelGrid);
    if (g != nullptr && iActiveHandle >= 0 &&
        static_cast<size_t>(iActiveHandle) < handleSet.size()) {
      const CanvasHandle& h = handleSet[static_cast<size_t>(iActiveHandle)];
      // These kinds must match the ones SelectActiveHandle sets, or the mark would stay on the
      // node after the handle is unselected.
      const int32_t kind = h.kind == kHandleTangent ? 1
                           : h.kind == kHandleLine  ? (h.second == h.node + 1 ? 3 : 4)
                                                    : 0;
      g->nodes.UnmarkNode(h.node, kind);
      handleSet.Unselect(iActiveHandle);
    }
  } else if (!bMoved) {
    // A drag mode that never moved anything counts as a click on the handle.
    ClickSelect(false);
  }
  if (mode <= 3) {
    PlaceTangentsAtCanvas();
    NotifyParent(kCanvasNotifyEdit, kCanvasEditUse);
  }
  UpdateValueFields();
  Repaint();
  bMoved = false;
  tDragMode = 0;
}

void CCanvasDragCtrl::ToolStripClick(QPoint p) {
  const int32_t W = width(), H = height();
  if (p.y() >= H - 20 && p.y() <= H) {
    if ((fOptions & kCanvasOptSingleTab) != 0) {
      if (p.x() >= 157 && p.x() < 157 + (W - 159) / 2) {
        OnSelectGrid(kCmdSelectGridBase);
        return;
      }
    } else if (qDisplays >= 0) {
      // One tab for each display plus one for grid 0, which comes first. With W = 559 and three
      // displays a tab is 400 / 4 = 100 wide, so a click at x = 380 gives 223 / 100 = 2 and
      // selects grid 2. The test for w > 0 also prevents a division by zero in a very narrow
      // window.
      const int32_t w = (W - 159) / (qDisplays + 1);
      if (w > 0 && p.x() >= 157 && p.x() < 157 + (qDisplays + 1) * w) {
        OnSelectGrid(kCmdSelectGridBase + (p.x() - 157) / w);
        return;
      }
    }
  }
  // From here on the clicks can change the canvas, so they need warping to be on and, for grid 0,
  // no restriction. The tabs above are answered before this test.
  if ((fOptions & kCanvasOptWarping) == 0 || (iSelGrid == 0 && Effective(kCanvasOptRestricted)))
    return;
  if ((fOptions & kCanvasOptNoEnlarge) == 0 && p.x() >= W - 22 && p.y() < 22) {
    ForwardToHost(kCmdEnlarge, true);
    return;
  }
  if (p.x() >= 131 && p.x() <= 151 && p.y() >= H - 22 && p.y() <= H - 2) {
    ApplyValueEdits();
    return;
  }
  const int button = HitTestToolButton(p);
  if (button < 0) return;
  const int command = ToolButtonCommand(button);
  // The test uses the command the button stands for, while the command sent may be that of its
  // partner in the pair.
  if (IsCommandDisabled(ToolButtonCommandOwn(button)) != 0) return;
  PostCommand(command);
}

int CCanvasDragCtrl::ToolButtonCommandOwn(int button) const {
  // The order is the button numbering used by HitTestToolButton; ToolButtonCommand relies on 5 and
  // 6 and on 11 and 12 being the pairs.
  static constexpr int kOwn[kCanvasToolButtons] = {
      kCmdUndo,         kCmdDeformMode,  kCmdInvertMouse, kCmdEditLines,
      kCmdEditTangents, kCmdStepSmall,   kCmdStepNormal,  kCmdMoreColumns,
      kCmdLessColumns,  kCmdMoreRows,    kCmdLessRows,    kCmdLinear,
      kCmdCubic,        kCmdOnProjector, kCmdListUndo,    kCmdEdgeBlend};
  return button >= 0 && button < kCanvasToolButtons ? kOwn[button] : 0;
}

void CCanvasDragCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    CLWExtGUICtrlSuper::mousePressEvent(event);
    return;
  }
  PressAt(event->position().toPoint(), event->modifiers());
}

void CCanvasDragCtrl::mouseMoveEvent(QMouseEvent* event) {
  MoveTo(event->position().toPoint(), event->modifiers());
}

void CCanvasDragCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    CLWExtGUICtrlSuper::mouseReleaseEvent(event);
    return;
  }
  ReleaseAt(event->position().toPoint());
}

// ---- double click: the display grid under the pointer ----

int CCanvasDragCtrl::PickDisplayGrid(QPoint p) const {
  // Of the display grids whose outline contains the point, picks the one whose outline points lie
  // nearest on average; -1 when there is none. Grid 0 is never a candidate.
  int best = -1;
  double bestScore = 0.0;
  for (int i = 1; i <= qDisplays; ++i) {
    const CanvasGrid& g = vGrids[static_cast<size_t>(i)];
    const CanvasNodeGrid& n = g.nodes;
    if (n.columns() < 2 || n.rows() < 2 || !n.allocated()) continue;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    std::vector<QPoint> points;
    if (g.topology == kCanvasRegular && g.interpolate == 1) {
      // The edges run round the grid in order: first row, last column, last row, first column. The
      // loop below expects one starting point in the first edge and after it only groups of two
      // control points and an end point.
      const std::vector<QPoint> edges[4] = {
          RowBezierPoints(0, true, true, n), ColumnBezierPoints(n.columns() - 1, true, false, n),
          RowBezierPoints(n.rows() - 1, false, false, n), ColumnBezierPoints(0, false, false, n)};
      bool first = true;
      for (const std::vector<QPoint>& e : edges) {
        size_t k = 0;
        if (first && !e.empty()) {
          path.moveTo(e[0]);
          k = 1;
          first = false;
        }
        // Starting at k = 1, an edge of 10 points gives curves at k = 1, 4 and 7. An incomplete
        // group at the end is left out.
        for (; k + 2 < e.size() + 0; k += 3) path.cubicTo(e[k], e[k + 1], e[k + 2]);
        points.insert(points.end(), e.begin(), e.end());
      }
      path.closeSubpath();
    } else {
      points = LinearOutline(n);
      if (points.empty()) continue;
      path.moveTo(points[0]);
      for (size_t k = 1; k < points.size(); ++k) path.lineTo(points[k]);
      path.closeSubpath();
    }
    if (!path.contains(QPointF(p))) continue;
    // The geometric mean of the distances, by the mean of their logarithms.
    double logs = 0.0;
    bool zero = false;
    for (const QPoint& q : points) {
      const double d = std::hypot(double(q.x() - p.x()), double(q.y() - p.y()));
      // The logarithm of zero is not finite, so a point exactly under the pointer is handled apart
      // and gives the best possible score, 0.
      if (d == 0.0) {
        zero = true;
        break;
      }
      logs += std::log(d);
    }
    // Distances of 10 and 1000 score 100, where the ordinary mean would be 505, so a few close
    // points outweigh far ones. On equal scores the grid with the lower number stays.
    const double score = zero || points.empty() ? 0.0 : std::exp(logs / double(points.size()));
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

void CCanvasDragCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    CLWExtGUICtrlSuper::mouseDoubleClickEvent(event);
    return;
  }
  const int picked = PickDisplayGrid(event->position().toPoint());
  if (picked > 0) OnSelectGrid(kCmdSelectGridBase + picked);
}

// ---- wheel ----

void CCanvasDragCtrl::WheelAt(int delta, Qt::KeyboardModifiers mods) {
  // Alt and the wheel change the grid itself: the turn is passed to ApplyDrag as an invented drag
  // about the mean node position. No press came before it, so the starting state that StartDrag
  // would record is set here.
  if (Alt(mods)) {
    if (!PassGate(0)) return;
    const CanvasGrid* g = SelectedGrid();
    if (g == nullptr || g->nodes.count() <= 0) return;
    dragStartNodes.CopyFrom(g->nodes);
    ptPanAtDragStart = ptPan;
    zoomAtDragStart = zoom;
    iActiveHandle = 0;
    ptPivot = MeanPosition(g->nodes);

    if (delta < 0) {
      ApplyDrag(10, 10, 10);
    } else {
      ApplyDrag(-10, -10, 10);
    }
    NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
    UpdateValueFields();
  } else {
    // Zooming changes only the view and does not notify the parent. The step is 0.05 up to a zoom
    // of 1 and 0.1 above it, held between 0.1 and 15: turning down from 1.0 gives 0.95.
    if (delta < 0) {
      if (zoom > 0.1f) zoom = std::max(0.1f, zoom - (zoom > 1.0f ? 0.1f : 0.05f));
    } else if (zoom < 15.0f) {
      zoom = std::min(15.0f, zoom + (zoom > 1.0f ? 0.1f : 0.05f));
    }
    ComputeLayout();
    UpdateHandlesInPlace();
  }
  Repaint();
}

void CCanvasDragCtrl::wheelEvent(QWheelEvent* event) {
  // Alt turns a vertical wheel into a horizontal one on some platforms.
  const int delta =
      event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta == 0) {
    CLWExtGUICtrlSuper::wheelEvent(event);
    return;
  }
  WheelAt(delta, event->modifiers());
  event->accept();
}

// ---- focus and keys ----

void CCanvasDragCtrl::focusOutEvent(QFocusEvent* event) {
  StoreSnapshot();
  // A drag in progress is dropped without going through ReleaseAt, so it does not end as a click;
  // nodes already moved stay where they are.
  if (tDragMode != 0) {
    bMoved = false;
    tDragMode = 0;
  }
  bCaptured = false;
  iHotButton = -1;
  Repaint();
  CLWExtGUICtrlSuper::focusOutEvent(event);
}

bool CCanvasDragCtrl::event(QEvent* event) {
  // Tab and Shift+Tab walk the handles instead of the focus chain.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      // QWidget::event would use Tab to move the focus before keyPressEvent could see it.
      keyPressEvent(key);
      return true;
    }
  }
  return CLWExtGUICtrlSuper::event(event);
}

void CCanvasDragCtrl::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  if (IsModifierKey(event->key())) {
    FollowModifiers(mods);
    return;
  }
  const int vk = VirtualKey(event);
  // Qt reports Shift+Tab as Key_Backtab, so that key by itself has to count as shift for the
  // backward step.
  const bool shift = Shift(mods) || event->key() == Qt::Key_Backtab;
  HandleEditKey(vk, shift, Ctrl(mods), Alt(mods));
  // Accepted even when the key is unknown and HandleEditKey did nothing, so it does not travel on
  // to the parent widget.
  event->accept();
}

void CCanvasDragCtrl::keyReleaseEvent(QKeyEvent* event) {
  if (IsModifierKey(event->key())) FollowModifiers(event->modifiers());
  CLWExtGUICtrlSuper::keyReleaseEvent(event);
}

void CCanvasDragCtrl::FollowModifiers(Qt::KeyboardModifiers mods) {
  UpdateCursor(ClassifyDragMode(ptLastMouse, Alt(mods), Ctrl(mods), Shift(mods)));
  Repaint();
}

bool CCanvasDragCtrl::eventFilter(QObject* watched, QEvent* event) {
  const bool field = watched == editValue1 || watched == editValue2;
  if (field && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsModifierKey(key->key())) FollowModifiers(key->modifiers());
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ApplyValueEdits();
      return true;
    }
    // Escape leaves the field without applying its value and returns the focus to the canvas; the
    // release is swallowed too.
    if (key->key() == Qt::Key_Escape) {
      if (event->type() == QEvent::KeyPress) setFocus(Qt::OtherFocusReason);
      return true;
    }
    if (event->type() == QEvent::KeyRelease) Repaint();
  }
  return CLWExtGUICtrlSuper::eventFilter(watched, event);
}

void CCanvasDragCtrl::HandleEditKey(int key, bool shift, bool ctrl, bool alt) {
  if (key == kVkTab) {
    SelectionStep(shift);
  } else if (key == kVkPageDown) {
    SelectionStep(false);
  } else if (key == kVkPageUp) {
    SelectionStep(true);
  } else if (key >= kVkLeft && key <= kVkDown) {
    NudgeSelection(key, shift, ctrl, alt);
  } else if (key == kVkY) {
    if (ctrl) Redo();
  } else if (key == kVkZ) {
    if (ctrl) OnCommand(kCmdUndo);
  } else if (key >= kVkF5 && key <= kVkF8) {
    // Relies on four consecutive command numbers from kCmdLessColumns on: F5 sends the first, and
    // F7, code 118, sends kCmdLessColumns + 2.
    OnCommand(kCmdLessColumns + (key - kVkF5));
  } else if (key >= 48 && key <= 57) {
    PostCommand(kCmdSelectGridBase + (key - 48));
  } else if (key == kVkOem5) {
    PostCommand(kCmdSelectGridBase);
  }
}

void CCanvasDragCtrl::NudgeSelection(int key, bool shift, bool ctrl, bool alt) {
  if (key < kVkLeft || key > kVkDown) return;
  // A nudge claims gate state 0, so repeated arrow keys pass while a gesture of another kind
  // blocks them.
  if (bGateEnabled != 0) {
    if (tGateState != 0 && tGateState != kGateReady) return;
    tGateState = 0;
  }
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr || !g->nodes.allocated() || g->nodes.count() <= 0) return;
  static constexpr int kSteps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  double sx = kSteps[key - kVkLeft][0], sy = kSteps[key - kVkLeft][1];
  // Together with the factor 0.1 at the end, an arrow key moves by 0.1 with the small step and by
  // 5 with the normal one.
  if (vButtonState[6] == kCmdStepNormal) {
    sx *= 50;
    sy *= 50;
  }
  if (vButtonState[2] != 0) {
    sx = -sx;
    sy = -sy;
  }
  // Each key press is a complete drag of its own, measured from the nodes as they are now, so that
  // repeated presses add up.
  dragStartNodes.CopyFrom(g->nodes);
  ptPanAtDragStart = ptPan;
  zoomAtDragStart = zoom;
  int32_t last = -1;
  // kHandleEmpty as the kind asks for a selected handle of any kind, which is why the kind is
  // tested afterwards.
  handleSet.FindLastSelected(&last, kHandleEmpty);
  iActiveHandle = last;
  int mode = 4;
  if (last < 0) {
    mode = 8;
  } else {
    const CanvasHandle& h = handleSet[static_cast<size_t>(last)];
    const bool b1 = vButtonState[1] != 0;
    if (h.kind == kHandleNode) {
      // Ctrl and Shift together reverse the deform button for this key press. Otherwise the
      // opposite corner stays as the pivot, and Shift chooses between modes 9 and 10.
      const bool deform = b1 != (ctrl && shift);
      if (deform) {
        mode = 4;
      } else {
        ptPivot = OppositeCorner(g->nodes, h.node);
        mode = shift ? 9 : 10;
      }
    } else if (h.kind == kHandleLine) {
      // With the deform button on, Shift gives 6 and its absence 4. With it off, no Shift gives 6,
      // Shift gives 7, and Ctrl+Shift gives 4.
      int base = 4;
      if (b1) {
        base = shift ? 6 : 4;
      } else if (!shift) {
        base = 6;
      } else {
        base = ctrl ? 4 : 7;
      }
      // Alt takes the other mode of the pair: 4 and 5, 6 and 7.
      if (alt) base = base == 4 ? 5 : (base == 6 ? 7 : 6);
      mode = base;
    }
  }
  ApplyDrag(0.1 * sx, 0.1 * sy, mode);
  NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
  UpdateValueFields();
  Repaint();
}

// Sets the same mark kinds as SelectActiveHandle, but for a given index and without touching the
// handles' own selection.
void CCanvasDragCtrl::MarkByKind(int32_t t) {
  CanvasGrid* g = MutableGrid(iSelGrid);
  if (g == nullptr || t < 0 || static_cast<size_t>(t) >= handleSet.size()) return;
  const CanvasHandle& h = handleSet[static_cast<size_t>(t)];
  if (h.kind == kHandleTangent) {
    const bool second = t > 0 && handleSet[static_cast<size_t>(t - 1)].kind == kHandleTangent &&
                        handleSet[static_cast<size_t>(t - 1)].node == h.node;
    g->nodes.MarkNode(h.node, second ? 2 : 1);
  } else if (h.kind == kHandleLine) {
    g->nodes.MarkNode(h.node, h.second == h.node + 1 ? 3 : 4);
  } else if (h.kind == kHandleNode) {
    g->nodes.MarkNode(t, 0);
  }
}

// Walks the handles in a circle, visiting a node's tangents between that node and the next. The
// target index t is worked out first, may fall outside the set, and is wrapped before it is
// selected.
void CCanvasDragCtrl::SelectionStep(bool back) {
  StoreSnapshot();
  if (bGateEnabled != 0) {
    if (tGateState != 2 && tGateState != kGateReady) return;
    tGateState = 2;
  }
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr || handleSet.empty()) return;
  const int32_t n = static_cast<int32_t>(handleSet.size());
  const int32_t count = g->nodes.count();
  int32_t t = 0;
  int32_t s = -1;
  if (handleSet.FindFirstSelected(&s, kHandleTangent) == 1 && s >= 0) {
    ClearSelectionAndMarks();
    const int32_t node = handleSet[static_cast<size_t>(s)].node;
    // The tangents occupy the last two slots. With n = 20, going forward leads from 18 to 19 and
    // then to the next node; going back leads from 19 to 18 and then to the tangent's own node.
    const bool firstSlot = s == n - 2;
    if (firstSlot && handleSet[static_cast<size_t>(n - 1)].kind == kHandleEmpty) {
      t = back ? node - 1 : node + 1;
    } else if ((back && !firstSlot) || (!back && firstSlot)) {
      t = back ? s - 1 : s + 1;
      handleSet.Select(handleSet[static_cast<size_t>(t)].node, false, 0);
    } else {
      t = back ? node : node + 1;
    }
  } else if (handleSet.FindFirstSelected(&s, kHandleEmpty) == 1 && s >= 0) {
    ClearSelectionAndMarks();
    if (back) {
      t = s - 1;
      // Going back to a node means arriving at its last tangent first, so the node is selected and
      // its tangents are placed before the search for that tangent.
      if (s > 0 && handleSet[static_cast<size_t>(s - 1)].kind == kHandleNode) {
        handleSet.Select(s - 1, false, 0);
        PlaceTangentsAtCanvas();
        int32_t w = -1;
        if (handleSet.FindLastOfKind(&w, kHandleTangent) == 1 && w >= 0) t = w;
      }
    } else {
      int32_t w = -1;
      if (handleSet[static_cast<size_t>(s)].kind == kHandleNode &&
          handleSet.FindLastOfKind(&w, kHandleTangent) == 1 && w >= 0) {
        // FindLastOfKind gives the last tangent, but a forward step needs the first. If the last
        // slot is filled there are two, and the first is one lower; otherwise the tangent found is
        // the only one.
        t = w == n - 1 ? w - 1 : w;
        handleSet.Select(s, false, 0);
      } else {
        t = s + 1;
      }
    }
  } else {
    t = 0;
    ClearSelectionAndMarks();
  }
  // Stepping back from handle 0 wraps to the end: to the last line when lines are being edited,
  // otherwise to the last node or, if it has any, its last tangent.
  if (t < 0) {
    int32_t line = -1;
    if (vButtonState[3] != 0 && handleSet.FindLastOfKind(&line, kHandleLine) == 1 && line >= 0) {
      t = line;
    } else {
      t = count - 1;
      handleSet.Select(t, false, 0);
      MarkByKind(t);
      PlaceTangentsAtCanvas();
      int32_t w = -1;
      if (handleSet.FindLastOfKind(&w, kHandleTangent) == 1 && w >= 0) t = w;
    }
  }
  if (t >= n) t = 0;
  handleSet.Select(t, false, 0);
  MarkByKind(t);
  PlaceTangentsAtCanvas();
  NotifyParent(kCanvasNotifyEdit, kCanvasEditUse);
  UpdateValueFields();
  Repaint();
}

// ---- the selected grid ----

void CCanvasDragCtrl::OnSelectGrid(int command) {
  // Grid numbers 0 to 55 are accepted; any other command is ignored.
  if (command < kCmdSelectGridBase || command > kCmdSelectGridBase + 55) return;
  OnCommand(command);
}

// Takes over the grids, the undo history with its cursor and the camera image, but leaves this
// control's selected grid, zoom and pan alone. The handles are rebuilt last because the old ones
// describe the replaced nodes.
void CCanvasDragCtrl::CopyCanvasContent(const CCanvasDragCtrl& other) {
  vGrids = other.vGrids;
  vSnapshots = other.vSnapshots;
  iSnapshotCursor = other.iSnapshotCursor;
  camImageInfo = other.camImageInfo;
  pCamBits = other.pCamBits;
  camImage_ = other.camImage_;
  tBackground = other.tBackground;
  bShowCameraOverlay = other.bShowCameraOverlay;
  RebuildHandles(true);
}

}  // namespace lumadesk
