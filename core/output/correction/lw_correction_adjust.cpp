// The correction agent's on-screen adjustment: a handle per warp-grid point, the grid layer that
// shows them on the output, the edited grid into the output and the own data set, and the mouse
// edits the output publishes in its input data set.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/handle_overlay.h"
#include "core/output/display/uci_data_set.h"
#include "core/output/warp/warp_mesh.h"

namespace LWRunTimeEnvironement {
namespace {

// Bits of an input event.
constexpr int32_t kLeftDown = 0x01;
// This bit and the two next to it are tested against the event's action word.
constexpr int32_t kLeftUp = 0x10;
constexpr int32_t kMouseMove = 0x800;
// An event with one of these action bits has its position remembered as the start of the next
// move. The mask takes in the press, release and move bits above: 0x01 | 0x10 | 0x800 is 0x811,
// which lies within 0x877.
constexpr int32_t kPositionKinds = 0x877;
// Ctrl and Shift are tested against the event's modifiers, so they need not keep clear of the
// action bits.
constexpr int32_t kCtrl = 0x200;
constexpr int32_t kShift = 0x100;
// The two focus bits are tested against the event's focus word.
constexpr int32_t kFocusGained = 0x1000;
constexpr int32_t kFocusLost = 0x2000;
constexpr int32_t kKeyTab = 0x09;
constexpr int32_t kKeyLeft = 0x25;
constexpr int32_t kKeyUp = 0x26;
constexpr int32_t kKeyRight = 0x27;
constexpr int32_t kKeyDown = 0x28;
constexpr int32_t kKeyF5 = 0x74;
constexpr int32_t kKeyF6 = 0x75;
constexpr int32_t kKeyF7 = 0x76;
constexpr int32_t kKeyF8 = 0x77;
// The grid sides the resampling keys keep to, and the output size the mesh is laid out for.
constexpr uint32_t kResampleMinSide = 3;
// Compared with the side before the change, so a grid may grow past it.
constexpr uint32_t kResampleMaxSide = 49;
constexpr float kResampleWidth = 1280.0f;
constexpr float kResampleHeight = 1024.0f;
// Edge bits of a grid point.
constexpr int32_t kEdgeTop = 0x02;
constexpr int32_t kEdgeLeft = 0x04;
constexpr int32_t kEdgeRight = 0x08;
constexpr int32_t kEdgeBottom = 0x10;

// The low 16 bits are read as a signed number, so a mouse left of the origin stays negative:
// 0xFFFF gives -1, not 65535.
int32_t EventX(const lw::SLWInputEvent& e) {
  return static_cast<int16_t>(e.position & 0xFFFF);
}
// The high 16 bits, signed in the same way: the position 0x0064FFF6 is x = -10, y = 100.
int32_t EventY(const lw::SLWInputEvent& e) {
  return static_cast<int16_t>((e.position >> 16) & 0xFFFF);
}

using HandleCounts = HandleCountsView;

// Selected and active are counted apart, as one handle can be both. An index of a first handle is
// set only when its count leaves zero, so callers test the count before they use the index.
HandleCounts Count(const lw::SLWHandleSet& set) {
  HandleCounts c;
  for (int32_t i = 0; i < set.handles.count; ++i) {
    const lw::SLWScreenHandle& h = set.handles.data[i];
    if (h.selected != 0) {
      if (c.selected++ == 0) c.firstSelected = i;
    }
    if (h.active != 0) {
      if (c.active++ == 0) c.firstActive = i;
    }
  }
  return c;
}

// The handle whose centre is nearest to (x, y), the first of equals; -1 for none.
int32_t Nearest(const lw::SLWHandleSet& set, int32_t x, int32_t y) {
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < set.handles.count; ++i) {
    const lw::SLWScreenHandle& h = set.handles.data[i];
    // Squares are summed in 64 bits, and squared distances compare the same way as distances, so
    // no root is needed.
    const int64_t dx = h.centerX - x, dy = h.centerY - y;
    const int64_t d = dx * dx + dy * dy;
    // The first handle is taken whatever its distance; after that the strict comparison keeps the
    // earlier of two equally near handles.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// A result other than 1 turns the handles off, so a caller can go by bHandlesOn afterwards.
// Nothing is drawn here: that takes WriteGridLayer or ApplyGrid.
bool CLWPA_LWCorrection::BuildHandles() {
  bHandlesOn =
      lw::WarpGridToHandles(&grid, &handles, OutputWidth(), OutputHeight(), 0) == 1 ? 1 : 0;
  return bHandlesOn != 0;
}

// The caller holds the write lock on pOutputLink. With the handles off or three points or fewer,
// nothing is written and the result is 0, which ApplyGrid and OnActivate treat as a failure of the
// handles.
int CLWPA_LWCorrection::WriteGridLayer() {
  if (bHandlesOn == 0 || grid.points.count <= 3) return 0;
  return WriteHandleOverlay(pOutputLink, &grid, handles, kOverlaySourceGrid);
}

// Expects the output locked for writing. Besides withdrawing the claim and the overlay it takes
// two feature bits out of renderParam; 0x08 is the one OnActivate looks for in the flags in force
// before it builds handles.
void CLWPA_LWCorrection::SwitchHandlesOff(CLWInterOb* output) {
  bHandlesOn = 0;
  output->Write(kChannelRenderClaim, nullptr);
  output->Write(kChannelCalibStateB, nullptr);
  renderParam.fFeaturesAvail &= ~0x09u;
}

// Marks the grid, puts it into the output if asked, then publishes it in the own data set. The
// volatile state is 1 while a drag or tangent edit runs, 0 for a finished edit, and 2 or 3 for
// Ctrl+Y and Ctrl+Z. An output that cannot be locked is passed over; only a failed lock on the own
// data set gives -1.
int CLWPA_LWCorrection::ApplyGrid(bool rebuildHandles, bool quiet, int32_t volatileState,
                                  bool writeOutput, bool forceRender) {
  if (!HasSelection()) return 1;
  grid.bAsGUIDefault = 0;
  grid.bVolatileState = volatileState;
  grid.bPrjAlignedWS = (FlagsInForce(renderParam) & 0x02) != 0 ? 1 : 0;
  if (writeOutput && pOutputLink != nullptr && LockLinkForWrite(pOutputLink) == 1) {
    ClearCompoundStatus(pOutputLink);
    bool handleFailure = false;
    if (bHandlesOn != 0) {
      // The order counts: a requested rebuild must succeed before the layer is drawn from the
      // handles. If either fails the handles go, but the grid is still handed to the output below.
      if ((rebuildHandles && !BuildHandles()) || WriteGridLayer() != 1) handleFailure = true;
    }
    if (handleFailure) SwitchHandlesOff(pOutputLink);
    SLWDxContent* layer = nullptr;
    if (pOutputLink->Read(kChannelCalibStateAEdit, &layer) == 1 && layer != nullptr) {
      // Change bits of an earlier write are dropped first, so the output is told of this call's
      // changes only.
      layer->fChanged = 0;
      if (handleFailure) {
        layer->fChanged = kContentParamsChanged;
        // Read after SwitchHandlesOff has altered renderParam, so the layer gets the flags without
        // the handles.
        layer->fContent = FlagsInForce(renderParam);
        layer->colorFactors = renderParam.colorFactors;
      }
      layer->fChanged |= kContentGeometryChanged;
      layer->fGeometry = kGeometryWarpGrid;
      lw::SLWWarpGrid::Assign(&layer->grid, &grid);
      if (forceRender || layer->tSource != kContentSourcePlanes) {
        layer->fImage |= kContentGeometryNoFrame;
        // Posted rather than called: RenderNow runs from HandleMessage and not inside this write
        // lock.
        PostSelf(kCorrMsgRenderNow, nullptr);
      } else if (bPartialContent != 0) {
        layer->fChanged |= kContentImageChanged;
        layer->fImage |= 0x03;
      }
    } else {
      // The grid found no layer to go into, so the readers are not notified of this unlock.
      pOutputLink->DiscardNotify();
    }
    pOutputLink->Unlock();
  }
  if (LockLinkForWrite(pOwnLink) != 1) return -1;
  pOwnLink->Write(kChannelWarpGrid, &grid);
  if (quiet) pOwnLink->DiscardNotify();
  pOwnLink->Unlock();
  return 1;
}

// Draws the handles again after a change of selection. The layer's grid and the own data set stay
// as they are, so a moved point needs ApplyGrid instead.
int CLWPA_LWCorrection::Redraw() {
  if (pOutputLink == nullptr || LockLinkForWrite(pOutputLink) != 1) return -1;
  ClearCompoundStatus(pOutputLink);
  WriteGridLayer();
  pOutputLink->Unlock();
  return 1;
}

int CLWPA_LWCorrection::InputEvent(int* error) {
  (void)error;
  // The input link arrives locked, so this early way out has to unlock it too.
  if (bHandlesOn == 0 || bCompoundOutput != 0) {
    pInputLink->Unlock();
    return 1;
  }
  pInputLink->Read(kChannelInputEvent, &lastEvent);
  // Released before any edit, since the edits take the write locks of the output and the own data
  // set.
  pInputLink->Unlock();
  const lw::SLWInputEvent e = lastEvent;
  // A snapshot from before this event. The branches and the key handling at the end both go by it,
  // so a selection made by the mouse part is not seen by the key part of the same event.
  const HandleCounts c = Count(handles);
  const int32_t n = handles.handles.count;
  // Kept at 1 or more because both sizes are divisors below.
  const int32_t w = OutputWidth() > 1 ? OutputWidth() : 1;
  const int32_t h = OutputHeight() > 1 ? OutputHeight() : 1;
  const int32_t x = EventX(e), y = EventY(e);
  // Distance has no limit, so a press anywhere picks a handle; only an empty set leaves the
  // selection alone.
  const auto selectNearest = [&]() {
    const int32_t nearest = Nearest(handles, x, y);
    if (nearest >= 0) lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 1, e.modifiers);
  };
  if ((e.focus & kFocusLost) != 0) {
    if (c.selected > 0) {
      lw::ClearHandleStates(&handles);
      Redraw();
    }
  } else if ((e.focus & kFocusGained) != 0) {
    if (c.selected == 0 && n > 0) {
      lw::SelectHandle(&handles, 0, 0, 0);
      Redraw();
    }
  } else if ((e.action & kLeftDown) != 0) {
    if ((e.modifiers & kCtrl) != 0) {
      // Ctrl with the button takes hold of the whole grid, which the next moves then shift as one.
      lw::ActivateAllHandles(&handles, e.modifiers);
      if (c.selected != n) Redraw();
    } else if (c.selected == 1) {
      // With one handle selected the press takes hold of that one, without looking for the nearest
      // again.
      lw::ActivateHandle(&handles, static_cast<uint32_t>(c.firstSelected), e.modifiers);
      if ((e.modifiers & kShift) == 0) {
        // Handle and grid point share one index; the edits rely on both lists keeping the same
        // order and length.
        lw::SLWGridEntry& point = grid.points.data[c.firstSelected];
        // Grid positions are fractions of the output measured from its centre, with Y upwards. At
        // 1280 x 1024 a press at (320, 256) gives X = 320 / 1280 - 0.5 = -0.25 and Y = 0.5 - 256 /
        // 1024 = 0.25.
        point.Position.X = static_cast<float>(x) / w - 0.5f;
        point.Position.Y = 0.5f - static_cast<float>(y) / h;
        lw::CenterHandle(&handles.handles.data[c.firstSelected], x, y);
        ApplyGrid(false, false, 1, true, false);
      }
    } else {
      if (c.selected > 0) lw::ClearHandleStates(&handles);
      selectNearest();
      Redraw();
    }
  } else if ((e.action & kLeftUp) != 0) {
    const int32_t nearest = Nearest(handles, x, y);
    if (c.selected == 1) {
      // If the released handle is still the nearest it is only let go; otherwise the selection
      // passes to the handle now nearest to the mouse.
      if (nearest == c.firstSelected) {
        lw::DeactivateHandle(&handles, static_cast<uint32_t>(c.firstSelected));
      } else {
        lw::ClearHandleState(&handles, static_cast<uint32_t>(c.firstSelected));
        if (nearest >= 0) lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 0, 0);
      }
    } else {
      if (c.selected > 0) lw::ClearHandleStates(&handles);
      if (nearest >= 0) lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 0, 0);
    }
    Redraw();
    // Publishes the grid as finished in the own data set. The output is left out, as the press and
    // the moves have already written the grid there.
    ApplyGrid(false, false, 0, false, false);
  } else if ((e.action & kMouseMove) != 0) {
    // Measured from the position kept at the end of an earlier event.
    const int32_t dx = x - lastX, dy = y - lastY;
    if (c.active == 1) {
      lw::SLWGridEntry& point = grid.points.data[c.firstActive];
      // Pixels become fractions of the output: 12 pixels of 1200 add 0.01. Y is subtracted because
      // screen rows count downwards.
      point.Position.X += static_cast<float>(dx) / w;
      point.Position.Y -= static_cast<float>(dy) / h;
      lw::OffsetHandle(&handles.handles.data[c.firstActive], dx, dy);
      ApplyGrid(false, false, 1, true, false);
    } else if (c.active == n && n > 0) {
      for (int32_t i = 0; i < grid.points.count; ++i) {
        grid.points.data[i].Position.X += static_cast<float>(dx) / w;
        grid.points.data[i].Position.Y -= static_cast<float>(dy) / h;
      }
      // After a shift of the whole grid the handles are placed from the grid again instead of
      // being offset one by one.
      lw::PlaceHandles(nullptr, &grid, &handles, w, h);
      ApplyGrid(false, false, 1, true, false);
    } else if (c.active == 0 && c.selected == 1) {
      const int32_t nearest = Nearest(handles, x, y);
      // While nothing is held the selection follows the mouse, and it is drawn again only when
      // another handle becomes the nearest.
      if (nearest >= 0 && nearest != c.firstSelected) {
        lw::ClearHandleState(&handles, static_cast<uint32_t>(c.firstSelected));
        lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 0, 0);
        Redraw();
      }
    } else if (c.active == 0 && c.selected == 0) {
      const int32_t nearest = Nearest(handles, x, y);
      if (nearest >= 0) lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 0, 0);
      Redraw();
    }
  }
  // Keys are handled apart from the mouse chain above, and only with this interpolation. One
  // active handle sends them to its tangents, none to the grid; with several active they do
  // nothing.
  if (e.repeatCount != 0 && tGridInterpolate == 1) {
    if (c.active == 1) {
      if (TangentKey(&grid.points.data[c.firstActive], e.keyCode)) {
        ApplyGrid(false, false, 1, true, false);
      }
    } else if (c.active == 0) {
      GridKey(e, c);
    }
  }
  // Done last, as the move above needs the old position. An event without these bits, such as a
  // plain key press, keeps the last mouse place, which RebuildHandlesNearLast goes by.
  if ((e.action & kPositionKinds) != 0) {
    lastX = x;
    lastY = y;
  }
  return 1;
}

// Lengths move by 0.25 within 0 to 5 and angles by 0.1 within -1 to 1; a step past a limit stops
// on it, so 4.9 goes to 5.0. False means the key is not a tangent key and the caller need not
// publish the grid.
bool CLWPA_LWCorrection::TangentKey(lw::SLWGridEntry* point, int32_t key) {
  const auto step = [](float* value, float by, float low, float high) {
    *value = std::clamp(*value + by, low, high);
  };
  const int32_t edges = point->fPos;
  switch (key) {
    case 'W':
      step(&point->TangenteX.distance, 0.25f, 0.0f, 5.0f);
      break;
    case 'S':
      step(&point->TangenteX.distance, -0.25f, 0.0f, 5.0f);
      break;
    case 'F':
      step(&point->TangenteY.distance, 0.25f, 0.0f, 5.0f);
      break;
    case 'D':
      step(&point->TangenteY.distance, -0.25f, 0.0f, 5.0f);
      break;
    case 'A':
      step(&point->TangenteX.degree, (edges & kEdgeLeft) == 0 ? 0.1f : -0.1f, -1.0f, 1.0f);
      break;
    case 'Q':
      step(&point->TangenteX.degree, (edges & kEdgeRight) == 0 ? 0.1f : -0.1f, -1.0f, 1.0f);
      break;
    case 'E':
      step(&point->TangenteY.degree, (edges & kEdgeTop) == 0 ? 0.1f : -0.1f, -1.0f, 1.0f);
      break;
    case 'R':
      step(&point->TangenteY.degree, (edges & kEdgeBottom) == 0 ? 0.1f : -0.1f, -1.0f, 1.0f);
      break;
    default:
      return false;
  }
  return true;
}

// New handles carry no selection, so the one nearest to the last mouse position is selected to let
// keyboard editing go on. If the build fails the grid is applied without handles.
void CLWPA_LWCorrection::RebuildHandlesNearLast(bool resampled) {
  if (BuildHandles()) {
    const int32_t nearest = Nearest(handles, lastX, lastY);
    if (nearest >= 0) lw::SelectHandle(&handles, static_cast<uint32_t>(nearest), 0, 0);
  }
  const int32_t show = renderParam.tMode;
  ApplyGrid(false, false, 0, true, resampled && (show == 3 || show == 4));
}

void CLWPA_LWCorrection::GridKey(const lw::SLWInputEvent& e, const HandleCountsView& c) {
  const bool shift = (e.modifiers & kShift) != 0;
  const bool ctrl = (e.modifiers & kCtrl) != 0;
  const int32_t n = handles.handles.count;
  const int32_t w = OutputWidth(), h = OutputHeight();
  switch (e.keyCode) {
    case kKeyTab: {
      if (n == 0) return;
      int32_t next = 0;
      if (c.selected > 0) {
        lw::ClearHandleState(&handles, static_cast<uint32_t>(c.firstSelected));
        // Adding n before the remainder keeps a backward step from going negative: with 9 handles,
        // Shift+Tab on 0 gives 8, and Tab on 8 gives 0.
        next = shift ? (c.firstSelected + n - 1) % n : (c.firstSelected + 1) % n;
      } else if (shift) {
        next = n - 1;
      }
      lw::SelectHandle(&handles, static_cast<uint32_t>(next), 0, 0);
      Redraw();
      return;
    }
    case kKeyLeft:
    case kKeyRight:
    case kKeyUp:
    case kKeyDown: {
      // Without exactly one selected handle an arrow moves nothing; it selects the handle nearest
      // to the mouse, and the next arrow can move that.
      if (c.selected != 1) {
        RebuildHandlesNearLast(false);
        return;
      }
      lw::SLWGridEntry& point = grid.points.data[c.firstSelected];
      lw::SLWScreenHandle* handle = &handles.handles.data[c.firstSelected];
      if (e.keyCode == kKeyLeft || e.keyCode == kKeyRight) {
        const int32_t pixels = shift ? 20 : 1;
        const int32_t sign = e.keyCode == kKeyLeft ? -1 : 1;
        // The larger of step and width is the divisor, which keeps it above zero and a step at one
        // full width at most. A Shift step at 1280 is 20 / 1280 = 0.015625.
        point.Position.X += sign * static_cast<float>(pixels) / std::max(pixels, w);
        lw::OffsetHandle(handle, sign * pixels, 0);
      } else {
        const int32_t pixels = shift ? 10 : 1;
        const int32_t sign = e.keyCode == kKeyUp ? 1 : -1;
        point.Position.Y += sign * static_cast<float>(pixels) / std::max(pixels, h);
        // The sign is opposite to the grid's, since an upward move lowers the pixel row.
        lw::OffsetHandle(handle, 0, -sign * pixels);
      }
      ApplyGrid(false, false, 0, true, false);
      return;
    }
    case 'I':
      grid.tPtInterpolate = grid.tPtInterpolate == 0 ? 1 : 0;
      ApplyGrid(false, false, 0, true, false);
      return;
    case 'M':
      // Cycles through 0, 1 and 2; adding 2 before the remainder is a step back, so Shift goes 0,
      // 2, 1, 0.
      grid.tPtExtrapolate = shift ? (grid.tPtExtrapolate + 2) % 3 : (grid.tPtExtrapolate + 1) % 3;
      ApplyGrid(false, false, 0, true, false);
      return;
    case 'Y':
    case 'Z':
      if (ctrl) {
        // No point changes here: the grid goes out as it is, and only its volatile state carries
        // the request to the readers.
        ApplyGrid(false, false, e.keyCode == 'Y' ? 2 : 3, true, false);
      } else {
        RebuildHandlesNearLast(false);
      }
      return;
    case kKeyF5:
    case kKeyF6:
    case kKeyF7:
    case kKeyF8:
      // F5 and F6 change the columns, F7 and F8 the rows; the first of each pair takes lines away
      // and the second adds them. Shift makes it a single line.
      ResampleGrid(e.keyCode == kKeyF5 || e.keyCode == kKeyF6,
                   e.keyCode == kKeyF6 || e.keyCode == kKeyF8, shift);
      return;
    default:
      return;
  }
}

void CLWPA_LWCorrection::ResampleGrid(bool columns, bool more, bool one) {
  const uint32_t side = columns ? grid.qPtCols : grid.qPtRows;
  // Tests the side as it is now: 49 may still grow, to 97 when every gap gets a line, while 50 is
  // refused.
  if (more ? side > kResampleMaxSide : side < kResampleMinSide) return;
  // Signed, because the change can be negative. An even side keeps one line more than half, so 6
  // becomes 4 with a change of -2; growing 5 adds 4 and gives 9.
  const auto c = static_cast<int32_t>(side);
  // Fewer: about half the lines go (3 -> 2, 5 -> 3, 9 -> 5); more: a line between each pair.
  const int32_t delta = one    ? (more ? 1 : -1)
                        : more ? c - 1
                               : -(c - ((c % 2 == 0 ? 1 : 0) + (c + 1) / 2));
  // On a copy: a resampling that fails midway leaves the grid as it was.
  lw::SLWWarpGrid resampled;
  lw::SLWWarpMesh mesh;
  if (lw::SLWWarpGrid::CopyFrom(&resampled, &grid) != 1 ||
      lw::SLWWarpMesh::BuildFromGrid(&mesh, &resampled, 0, 0, nullptr, 1, kResampleWidth,
                                     kResampleHeight) != 1 ||
      lw::WarpMeshToGrid(&mesh, &resampled, columns ? 1 : 0, delta) != 1 ||
      lw::SLWWarpGrid::CopyFrom(&grid, &resampled) != 1) {
    return;
  }
  // The number of points has changed, so old handle indexes no longer match the grid and the
  // handles must be built anew.
  RebuildHandlesNearLast(true);
}

}  // namespace LWRunTimeEnvironement
