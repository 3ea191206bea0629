// The virtual-canvas control's changes to the selected grid's nodes: drags by mode, rotation,
// the typed values, reset, full screen and the two mirrors, and the orientation commands.
#include <QGuiApplication>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "desk/canvas/canvas_drag_ctrl.h"

namespace lumadesk {
namespace {

constexpr double kPi = std::numbers::pi;

CanvasPoint Pos(const CanvasNode& n) {
  return {n.Position.X, n.Position.Y};
}

// The leading decimal number of a text, 0 when it has none; a point is the decimal separator
// whatever the user's locale, and a comma is taken as one too.
double LeadingNumber(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  int end = 0;
  if (end < t.size() && (t[end] == QLatin1Char('-') || t[end] == QLatin1Char('+'))) ++end;
  bool point = false;
  while (end < t.size() && (t[end].isDigit() || (!point && t[end] == QLatin1Char('.')))) {
    if (t[end] == QLatin1Char('.')) point = true;
    ++end;
  }
  bool ok = false;
  const double v = t.left(end).toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

}  // namespace

// 0 means no line handles, 1 straight lines and 2 cubic ones. Together with TangentsShown it tells
// the handle set which handles belong on the grid.
int32_t CCanvasDragCtrl::LineMode() const {
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr || vButtonState[3] == 0) return 0;
  return g->interpolate == 1 ? 2 : 1;
}

bool CCanvasDragCtrl::TangentsShown() const {
  const CanvasGrid* g = SelectedGrid();
  return g != nullptr && g->interpolate == 1 && vButtonState[4] != 0;
}

void CCanvasDragCtrl::UpdateHandlesInPlace() {
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr) return;
  handleSet.Update(g->nodes, Frame(), LineMode(), TangentsShown());
}

// Takes the offset in screen pixels and computes the new positions from dragStartNodes, not from
// the current nodes. Repeated calls during one drag therefore do not add up, and moving back to
// the start restores the grid. The caller has to fill the snapshot first.
void CCanvasDragCtrl::ApplyDrag(double dx, double dy, int mode) {
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr || !grid->nodes.allocated()) return;
  CanvasNodeGrid& ng = grid->nodes;
  const CanvasNodeGrid& sg = dragStartNodes;
  const int32_t C = ng.columns(), R = ng.rows(), count = ng.count();
  // A snapshot of another size cannot be matched node by node, so only the handles are refreshed.
  // This also holds for zoom and pan, modes 14 and 15.
  if (!sg.allocated() || sg.columns() != C || sg.rows() != R || count <= 0) {
    UpdateHandlesInPlace();
    return;
  }
  const double h = qCanvasHeight > 0 ? qCanvasHeight : 1;
  // Pixels become grid units, where the canvas measures 1 each way and y grows upwards. With a
  // ratio of 1.5 and a height of 400, 60 pixels right are 60 / 600 = 0.1 and 40 pixels down are
  // -0.1.
  const double DX = dx / (static_cast<double>(viewRatio) * h);
  const double DY = -dy / h;
  CanvasNode* N = ng.nodes();
  const CanvasNode* S = sg.nodes();
  auto moveBy = [&](int32_t i) {
    N[i].Position.X = static_cast<float>(S[i].Position.X + DX);
    N[i].Position.Y = static_cast<float>(S[i].Position.Y + DY);
  };
  const bool activeValid =
      iActiveHandle >= 0 && static_cast<size_t>(iActiveHandle) < handleSet.size();
  const CanvasHandle* active =
      activeValid ? &handleSet[static_cast<size_t>(iActiveHandle)] : nullptr;
  const double px = ptPivot.x, py = ptPivot.y;
  switch (mode) {
    case 4:
      // A node may be reached through its own handle and through selected lines. moveBy starts
      // from the snapshot each time, so a second visit writes the same position and does not move
      // it twice.
      for (size_t k = handleSet.size(); k-- > 0;) {
        const CanvasHandle& hd = handleSet[k];
        if (hd.selected == 0) continue;
        if (hd.kind == kHandleNode && hd.node >= 0 && hd.node < count) {
          moveBy(hd.node);
        } else if (hd.kind == kHandleLine) {
          moveBy(hd.node);
          moveBy(hd.second);
        } else if (hd.kind == kHandleTangent && static_cast<int32_t>(k) == iActiveHandle) {
          CanvasPoint p = CanvasHandleSet::TangentHandlePoint(sg, hd.node, hd.second);
          p.x = static_cast<float>(p.x + DX);
          p.y = static_cast<float>(p.y + DY);
          CanvasHandleSet::SetTangentFromPoint(p, &ng, hd.node, hd.second);
          break;
        }
      }
      break;
    case 5:
    case 7: {
      if (active == nullptr || active->kind != kHandleLine) break;
      const int32_t a = active->node, b = active->second;
      const bool row = b == a + 1;
      int32_t k = 0;
      const CanvasPoint sa = Pos(S[a]), sb = Pos(S[b]);
      const CanvasPoint moved{static_cast<float>(sa.x + DX), static_cast<float>(sa.y + DY)};
      const bool positive = PointSide(moved, sa, sb) == 2;
      if (row) {
        const int32_t r = a / C;
        // k is the index step to the neighbouring row or column along whose edges the line slides.
        // A border line has a neighbour on one side only; an inner line takes the side towards
        // which the drag goes.
        k = r == 0 ? C : (r == R - 1 ? -C : (positive ? -C : C));
      } else {
        const int32_t c = a % C;
        k = c == 0 ? 1 : (c == C - 1 ? -1 : (positive ? 1 : -1));
      }
      // Weighs the edges at both ends of the line into one direction; when the two edges are equal
      // the result is that edge.
      double vx = (3.0 * (S[a + k].Position.X - S[a].Position.X) -
                   (S[b + k].Position.X - S[b].Position.X)) /
                  2.0;
      double vy = (3.0 * (S[a + k].Position.Y - S[a].Position.Y) -
                   (S[b + k].Position.Y - S[b].Position.Y)) /
                  2.0;
      // Edges too short to give a direction are replaced by the line's perpendicular, and a line
      // without length by the x axis, so the division below never meets zero.
      if (vx * vx + vy * vy < 0.0001) {
        vx = S[b].Position.Y - S[a].Position.Y;
        vy = S[a].Position.X - S[b].Position.X;
      }
      if (vx * vx + vy * vy < 0.0001) {
        vx = 1.0;
        vy = 0.0;
      }
      // The share of the edge covered by the drag, from projecting it on the direction: v = (0,
      // 0.2) and DY = 0.1 give 0.02 / 0.04 = 0.5, halfway to the neighbour. Each node then moves
      // by this share of its own edge.
      const double t = (DX * vx + DY * vy) / (vx * vx + vy * vy);
      auto shift = [&](int32_t i) {
        N[i].Position.X =
            static_cast<float>(S[i].Position.X + t * (S[i + k].Position.X - S[i].Position.X));
        N[i].Position.Y =
            static_cast<float>(S[i].Position.Y + t * (S[i + k].Position.Y - S[i].Position.Y));
      };
      if (mode == 5) {
        shift(a);
        shift(b);
      } else if (row) {
        for (int32_t c = 0; c < C; ++c) shift(static_cast<int32_t>(ng.Index(c, a / C)));
      } else {
        for (int32_t r = 0; r < R; ++r) shift(static_cast<int32_t>(ng.Index(a % C, r)));
      }
      break;
    }
    case 6: {
      if (active == nullptr || active->kind != kHandleLine) break;
      const int32_t a = active->node;
      if (active->second == a + 1) {
        for (int32_t c = 0; c < C; ++c) moveBy(static_cast<int32_t>(ng.Index(c, a / C)));
      } else {
        for (int32_t r = 0; r < R; ++r) moveBy(static_cast<int32_t>(ng.Index(a % C, r)));
      }
      break;
    }
    case 8:
      for (int32_t i = 0; i <= count; ++i) moveBy(i);
      break;
    case 9: {
      if (iActiveHandle < 0 || iActiveHandle >= count) break;
      const double vx = S[iActiveHandle].Position.X - px;
      const double vy = S[iActiveHandle].Position.Y - py;
      // A grabbed node on the pivot's line has no factor on that axis: the axis stays.
      if (vx != 0.0) {
        // A node grabbed 0.2 from the pivot and dragged 0.1 outwards gives 0.3 / 0.2 = 1.5. A
        // factor near zero is not applied, so the axis keeps its last positions and the grid does
        // not collapse.
        const double fx = (DX + vx) / vx;
        if (std::abs(fx) > 0.001) {
          for (int32_t i = 0; i <= count; ++i)
            N[i].Position.X = static_cast<float>(px + (S[i].Position.X - px) * fx);
        }
      }
      if (vy != 0.0) {
        const double fy = (DY + vy) / vy;
        if (std::abs(fy) > 0.001) {
          for (int32_t i = 0; i <= count; ++i)
            N[i].Position.Y = static_cast<float>(py + (S[i].Position.Y - py) * fy);
        }
      }
      break;
    }
    case 10: {
      if (iActiveHandle < 0 || iActiveHandle >= count) break;
      const double vx = S[iActiveHandle].Position.X - px;
      const double vy = S[iActiveHandle].Position.Y - py;
      const double len = vx * vx + vy * vy;
      if (len <= 0.0001) break;
      // One factor for both axes, from projecting the dragged point on the line to the pivot: v =
      // (0.2, 0) dragged by (0.1, 0.1) gives 0.06 / 0.04 = 1.5, and the sideways part has no
      // effect.
      const double f = ((vx + DX) * vx + (vy + DY) * vy) / len;
      // As for mode 9: a factor of about zero would fold the whole grid into the pivot, from
      // where no later scale could bring it back.
      if (std::abs(f) <= 0.001) break;
      for (int32_t i = 0; i <= count; ++i) {
        N[i].Position.X = static_cast<float>(px + f * (S[i].Position.X - px));
        N[i].Position.Y = static_cast<float>(py + f * (S[i].Position.Y - py));
      }
      break;
    }
    case 12: {
      const double ux = FromScreenX(ptLastMouse.x()) - px;
      const double uy = FromScreenY(ptLastMouse.y()) - py;
      const double wx = ux + DX, wy = uy + DY;
      double angle = std::atan2(wy, wx) - std::atan2(uy, ux);
      const double ratio = viewRatio;
      if ((QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0) {
        // With Alt the direction of row 0, not the turn itself, snaps to multiples of 22.5
        // degrees. A row at 5 degrees turned by 20 would stand at 25; it snaps to 22.5, so the
        // turn becomes 17.5.
        const double e = std::atan2(S[C - 1].Position.Y - S[0].Position.Y,
                                    (S[C - 1].Position.X - S[0].Position.X) * ratio);
        angle = std::floor((angle + e) / kPi * 8.0 + 0.5) / 8.0 * kPi - e;
      }
      const double co = std::cos(angle), si = std::sin(angle);
      for (int32_t i = 0; i < count; ++i) {
        const double sx = S[i].Position.X - px, sy = S[i].Position.Y - py;
        // One unit of x covers ratio times as many pixels as one of y. The division and
        // multiplication by ratio make up for that, so the grid keeps its shape on the screen.
        N[i].Position.X = static_cast<float>(px + sx * co - sy * si / ratio);
        N[i].Position.Y = static_cast<float>(py + sx * si * ratio + sy * co);
      }
      break;
    }
    case 14: {
      const int32_t w = std::max(rcClient.width(), 1);
      // Dragging right or down enlarges, five units per client width: 100 pixels each way at a
      // width of 1000 add 200 / 1000 * 5 = 1.0.
      const double z =
          zoomAtDragStart +
          static_cast<double>(static_cast<int32_t>(dx) + static_cast<int32_t>(dy)) / w * 5.0;
      zoom = static_cast<float>(std::clamp(z, 0.05, 15.0));
      ComputeLayout();
      break;
    }
    case 15:
      ptPan = ptPanAtDragStart + QPoint(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
      ComputeLayout();
      break;
    default:
      break;
  }
  UpdateHandlesInPlace();
}

// Turns the grid about the mean of its nodes, with the angle in radians and positive
// counter-clockwise. With absolute set, the angle is the final direction of row 0, so its present
// direction is subtracted first.
void CCanvasDragCtrl::RotateGrid(float angle, bool absolute) {
  if (!PassGate(0)) return;
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr || grid->nodes.count() <= 0) return;
  CanvasNodeGrid& ng = grid->nodes;
  CanvasNode* N = ng.nodes();
  const int32_t C = ng.columns(), count = ng.count();
  double mx = 0.0, my = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    mx += N[i].Position.X;
    my += N[i].Position.Y;
  }
  mx /= count;
  my /= count;
  const double ratio = viewRatio;
  double b = angle;
  if (absolute) {
    b = angle - std::atan2(N[C - 1].Position.Y - N[0].Position.Y,
                           (N[C - 1].Position.X - N[0].Position.X) * ratio);
  }
  const double co = std::cos(b), si = std::sin(b);
  for (int32_t i = 0; i < count; ++i) {
    const double dX = N[i].Position.X - mx, dY = N[i].Position.Y - my;
    N[i].Position.X = static_cast<float>(mx + dX * co - dY * si / ratio);
    N[i].Position.Y = static_cast<float>(my + dX * si * ratio + dY * co);
  }
  UpdateValueFields();
  RebuildHandles(true);
  NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
}

// Applies the two typed numbers to the selected handle. For a tangent they are stored as its
// distance and degree; for a node or line they are a target in percent, reached through a computed
// drag. Empty fields change nothing.
void CCanvasDragCtrl::ApplyValueEdits() {
  if (editValue1 == nullptr || editValue2 == nullptr) return;
  const QString t1 = editValue1->text(), t2 = editValue2->text();
  if (t1.isEmpty() || t2.isEmpty()) return;
  const double p = LeadingNumber(t1), q = LeadingNumber(t2);
  int32_t last = -1;
  if (handleSet.FindLastSelected(&last, kHandleEmpty) != 1 || last < 0) {
    editValue1->clear();
    editValue2->clear();
    return;
  }
  if (!PassGate(0)) return;
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr || !grid->nodes.allocated()) return;
  const CanvasHandle h = handleSet[static_cast<size_t>(last)];
  const CanvasNode* N = grid->nodes.nodes();
  if (h.kind == kHandleTangent) {
    lw::SLWVCTangent& t = TangentOf(grid->nodes.nodes()[h.node], h.second);
    t.distance = static_cast<float>(p / 100.0);
    t.degree = static_cast<float>(q / 180.0);
    RebuildHandles(true);
    NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
    return;
  }
  // Percent count from the top left corner, while grid units have their origin in the middle with
  // y upwards: 25 and 25 give tx = -0.25 and ty = 0.25.
  const double tx = p / 100.0 - 0.5, ty = 0.5 - q / 100.0;
  double cx = 0.0, cy = 0.0;
  if (h.kind == kHandleLine) {
    cx = (N[h.node].Position.X + N[h.second].Position.X) / 2.0;
    cy = (N[h.node].Position.Y + N[h.second].Position.Y) / 2.0;
    iActiveHandle = last;
  } else if (h.kind == kHandleNode) {
    cx = N[h.node].Position.X;
    cy = N[h.node].Position.Y;
  } else {
    return;
  }
  const double dx = (tx - cx) * viewRatio * qCanvasHeight;
  const double dy = -(ty - cy) * qCanvasHeight;
  // ApplyDrag works from the snapshot, so it must hold the present nodes or the move would start
  // from an older drag. The offset goes over in pixels and is converted back there.
  dragStartNodes.CopyFrom(grid->nodes);
  ApplyDrag(dx, dy, 4);
  RebuildHandles(true);
  NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
}

void CCanvasDragCtrl::OnFullScreen() {
  if (!PassGate(0)) return;
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr) return;
  grid->nodes.ResetToLattice();
  UpdateValueFields();
  RebuildHandles(false);
  NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
}

void CCanvasDragCtrl::OnReset() {
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr) return;
  if (!vSnapshots.empty()) {
    if (!PassGate(kGateSelection)) return;
    // The front is the oldest snapshot, so reset goes back to the earliest kept state and not one
    // step. A selected grid that this snapshot does not contain stays as it is.
    const CanvasGridList& oldest = vSnapshots.front();
    if (static_cast<size_t>(iSelGrid) < oldest.size())
      *grid = oldest[static_cast<size_t>(iSelGrid)];
  } else {
    grid->nodes.ResetToLattice();
  }
  NotifyParent(kCanvasNotifyEdit, kCanvasEditReplace);
  RebuildHandles(false);
  Repaint();
}

void CCanvasDragCtrl::OnMirror(bool horizontal) {
  if (!PassGate(0)) return;
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (grid == nullptr || grid->nodes.count() <= 0) return;
  // The source has to be a copy: in place, the second half of a row would read nodes already
  // overwritten. For five columns, column 0 takes the position of column 4. Only positions are
  // exchanged, and tangents stay with their nodes.
  const CanvasNodeGrid copy(grid->nodes);
  const int32_t C = copy.columns(), R = copy.rows();
  for (int32_t r = 0; r < R; ++r) {
    for (int32_t c = 0; c < C; ++c) {
      const CanvasNode& from = horizontal ? copy.at(C - 1 - c, r) : copy.at(c, R - 1 - r);
      grid->nodes.at(c, r).Position.X = from.Position.X;
      grid->nodes.at(c, r).Position.Y = from.Position.Y;
    }
  }
  UpdateValueFields();
  RebuildHandles(true);
  NotifyParent(kCanvasNotifyEdit, kCanvasEditPositions);
}

void CCanvasDragCtrl::OnRotateTo(int command) {
  // Indexed by the distance from kCmdRotate0, so the four commands must be consecutive and in this
  // order. Clockwise turns are negative.
  static constexpr float kAngles[4] = {0.0f, static_cast<float>(-kPi / 2), static_cast<float>(kPi),
                                       static_cast<float>(kPi / 2)};
  if (command < kCmdRotate0 || command > kCmdRotate270) return;
  RotateGrid(kAngles[command - kCmdRotate0], true);
}

bool CCanvasDragCtrl::OnGridEditCommand(int command) {
  switch (command) {
    case kCmdReset:
      OnReset();
      return true;
    case kCmdFullScreen:
      OnFullScreen();
      return true;
    case kCmdMirrorH:
    case kCmdMirrorV:
      OnMirror(command == kCmdMirrorH);
      return true;
    case kCmdSaveVC:
      OnSaveVC();
      return true;
    case kCmdLoadVC:
      OnLoadVC();
      return true;
    default:
      break;
  }
  if (command >= kCmdRotate0 && command <= kCmdRotate270) {
    OnRotateTo(command);
    return true;
  }
  // False tells the caller that the command is not one of these and was not acted on.
  return false;
}

}  // namespace lumadesk
