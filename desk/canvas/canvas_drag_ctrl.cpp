// The virtual-canvas control: its grids, view geometry, commands, command gate and history.
#include "desk/canvas/canvas_drag_ctrl.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "desk/dialogs/snapshot_select_dialog.h"

namespace lumadesk {
namespace {

// The tool column on the left and the tab row at the bottom; the canvas keeps a further margin.
constexpr int32_t kToolColumn = 22;
constexpr int32_t kTabRow = 22;
// Taken off the canvas height after zooming, so the border it leaves stays the same size at each
// zoom.
constexpr int32_t kCanvasMargin = 24;
constexpr uint32_t kBitmapHeader = 40;
// An 8-bit image carries 256 palette entries of four bytes between its header and its pixels.
constexpr uint32_t kPaletteBytes = 1024;

void Now(lwos::SYSTEMTIME* t) {
  lwos::GetLocalTime(t);
}

// A new display grid: the four corners of the canvas.
CanvasGrid CornerGrid() {
  CanvasGrid g;
  ResetWarpEditInit(&g.hdr);
  g.nodes.Resize(2, 2);
  g.nodes.ResetToLattice();
  Now(&g.tmChanged);
  return g;
}

// Cuts toward zero, unlike the rounding in ToScreenX and ToScreenY. ComputeLayout and Frame both
// use it for the canvas width, so they agree to the pixel.
int32_t Trunc(float v) {
  return static_cast<int32_t>(v);
}

// The rotation cursor (resource 51003): a circular arrow around a centre dot.
const QCursor& RotateCursor() {
  // Built on the first call and then shared; a QPixmap needs the running GUI application, so this
  // must not be called before that exists.
  static const QCursor cursor = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white pass goes first and the narrow black one over it, which leaves a white rim
    // that keeps the cursor visible on dark content.
    for (const auto& [colour, width] :
         {std::pair{QColor(Qt::white), 4.0}, {QColor(Qt::black), 2.0}}) {
      p.setPen(QPen(colour, width));
      // Qt counts arc angles in sixteenths of a degree: the arc starts at 60 degrees and sweeps
      // 280, leaving an 80 degree gap for the arrow head.
      p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
      p.drawLine(QPointF(21, 7), QPointF(26, 4));
      p.drawLine(QPointF(21, 7), QPointF(24, 12));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(16, 16), 2, 2);
    p.end();
    return QCursor(pixmap, 16, 16);
  }();
  return cursor;
}

}  // namespace

CCanvasDragCtrl::CCanvasDragCtrl(QWidget* parent) : CLWExtGUICtrlSuper(0, parent) {
  // The window class: redraw on every size change, double clicks, the arrow cursor.
  setObjectName(QStringLiteral("LWCanvasDragControl"));
  setCursor(Qt::ArrowCursor);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  ResetToDefaults();
  camImageInfo.fill(0);
}

CCanvasDragCtrl::~CCanvasDragCtrl() {
  // The mouse grab must not outlive the widget, so a drag still in progress gives it up here.
  if (bCaptured) releaseMouse();
}

// ---- loading and reading ----

int CCanvasDragCtrl::SetGridCount(int n) {
  // Snapshots copy the whole grid list, so a history made for another count would no longer fit
  // and is dropped. A negative count also drops it, then returns 0 with the grids unchanged.
  if (n != qDisplays || n < 0) ResetHistory(false);
  if (n < 0) return 0;
  const int32_t previous = qDisplays;
  qDisplays = n;
  // Grid 0 comes in addition to the n displays, so n = 3 gives four entries and valid indices run
  // from 0 to qDisplays inclusive. The range checks throughout the class rely on this.
  vGrids.resize(static_cast<size_t>(n) + 1);
  // Existing grids keep their nodes; going from 1 display to 3 resets just entries 2 and 3 to
  // plain corners.
  for (int32_t i = std::max(previous + 1, 0); i <= n; ++i) {
    vGrids[static_cast<size_t>(i)] = CornerGrid();
  }
  // The selection has to be clamped before the selector is filled, as FillDisplaySelector turns
  // iSelGrid into a combo index.
  if (iSelGrid > n) iSelGrid = n;
  FillDisplaySelector();
  return 1;
}

void CCanvasDragCtrl::FillDisplaySelector() {
  if (comboDisplay == nullptr) return;
  comboDisplay->clear();
  if (qDisplays <= 0) return;
  for (int32_t i = 1; i <= qDisplays; ++i) comboDisplay->addItem(QString("Display %1").arg(i));
  // Entry 0 is display 1, so the index is one less than the grid number; grid 0 gives -1, which
  // leaves the combo box with no current entry.
  comboDisplay->setCurrentIndex(iSelGrid - 1);
}

// A null header empties the grid: its topology becomes kCanvasNoGrid and any nodes passed along
// are ignored. An index out of range changes nothing.
void CCanvasDragCtrl::LoadGrid(const WarpEditInit* header, const CanvasNode* nodes, bool reset,
                               int i) {
  if (i < 0 || i > qDisplays) return;
  CanvasGrid& g = vGrids[static_cast<size_t>(i)];
  const int32_t oldInterpolate = g.interpolate;
  if (header != nullptr) {
    g.hdr = *header;
    g.topology = header->tPtTopo;
    g.interpolate = header->tPtInterpolate;
    g.extrapolate = header->tPtExtrapolate;
  } else {
    ResetWarpEditInit(&g.hdr);
    g.topology = kCanvasNoGrid;
    g.interpolate = 3;
    g.extrapolate = 3;
  }
  Now(&g.tmChanged);
  // A reset during a drag ends the drag before the nodes are replaced, so no drag mode or mouse
  // grab is carried over to the new nodes.
  if (reset && bCaptured) {
    releaseMouse();
    bCaptured = false;
    tDragMode = 0;
  }
  const int32_t oldColumns = g.nodes.columns(), oldRows = g.nodes.rows();
  CanvasNodeGrid& n = g.nodes;
  TakeCoreNodes(&n, g.topology, header != nullptr ? header->cols : 0,
                header != nullptr ? header->rows : 0, header != nullptr ? nodes : nullptr, reset);
  // Handles and value fields describe the selected grid alone, and a height of 0 means there is no
  // current layout to place handles in.
  if (i == iSelGrid && qCanvasHeight != 0) {
    RebuildHandles(n.columns() != oldColumns || n.rows() != oldRows ||
                   g.interpolate != oldInterpolate);
    UpdateValueFields();
  }
}

int CCanvasDragCtrl::LoadGridBlock(const uint8_t* init, uint32_t initSize, const uint8_t* work,
                                   uint32_t workSize, bool reset, int i) {
  if (i < 0 || i > qDisplays) return 0;
  // Checked on a copy first, so that a refused block leaves the grid as it was.
  CanvasGrid checked;
  // The copies further down do not test initSize or workSize again; they depend on this call
  // having accepted the block.
  if (ReadGridBlock(init, initSize, work, workSize, &checked) != 1) return 0;
  // The records copied out, as the block's buffer need not be aligned for them.
  const CanvasNode* records = nullptr;
  std::vector<CanvasNode> aligned;
  if (checked.topology >= kCanvasFourCorners && checked.topology <= kCanvasRegular &&
      work != nullptr) {
    // How many records to read: a regular grid has one per node, topology 0 has four, and any
    // other topology in the accepted range has five.
    const size_t n = checked.topology == kCanvasRegular ? static_cast<size_t>(checked.nodes.count())
                                                        : (checked.topology == 0 ? 4u : 5u);
    aligned.resize(n);
    std::memcpy(aligned.data(), work, n * sizeof(CanvasNode));
    records = aligned.data();
  }
  WarpEditInit header;
  std::memcpy(&header, init, sizeof header);
  LoadGrid(&header, records, reset, i);
  return 1;
}

void CCanvasDragCtrl::ExportGrid(CanvasNode* out, int kind, int i) const {
  // The caller must provide room: four records for kind 0, five for kind 1, and one per node for
  // kind 2. Nothing is written, and nothing reported, when the index, the pointer or the grid's
  // shape does not suit.
  if (out == nullptr || i < 0 || i > qDisplays) return;
  const CanvasNodeGrid& n = vGrids[static_cast<size_t>(i)].nodes;
  if (!n.allocated()) return;
  if ((kind == 0 || kind == 1) && n.count() == 4) {
    // This walks round the quad instead of following storage order: in a 2 by 2 lattice 2 and 3, 3
    // and 1, and 1 and 0 are neighbours. The centre comes last, for kind 1.
    out[0] = n.nodes()[2];
    out[1] = n.nodes()[3];
    out[2] = n.nodes()[1];
    out[3] = n.nodes()[0];
    if (kind == 1) out[4] = n.centre();
  } else if (kind == 2) {
    std::memcpy(out, n.nodes(), static_cast<size_t>(n.count()) * sizeof(CanvasNode));
  }
}

int32_t CCanvasDragCtrl::GetGridTopology(int i) const {
  return i >= 0 && i <= qDisplays ? vGrids[static_cast<size_t>(i)].topology : kCanvasNoGrid;
}

int32_t CCanvasDragCtrl::GetGridInterpolate(int i) const {
  // The fallback of 0 is also a value that IsCommandDisabled accepts for a real grid, so it does
  // not tell a caller that the index was bad.
  return i >= 0 && i <= qDisplays ? vGrids[static_cast<size_t>(i)].interpolate : 0;
}

int32_t CCanvasDragCtrl::GetGridExtrapolate(int i) const {
  return i >= 0 && i <= qDisplays ? vGrids[static_cast<size_t>(i)].extrapolate : 0;
}

void CCanvasDragCtrl::GetGridSize(int i, int32_t* columns, int32_t* rows) const {
  const bool in = i >= 0 && i <= qDisplays;
  if (columns != nullptr) *columns = in ? vGrids[static_cast<size_t>(i)].nodes.columns() : 0;
  if (rows != nullptr) *rows = in ? vGrids[static_cast<size_t>(i)].nodes.rows() : 0;
}

CanvasGrid* CCanvasDragCtrl::MutableGrid(int i) {
  // The pointer leads into vGrids and can dangle once SetGridCount resizes the list or
  // RestoreSnapshot replaces it. Changing the grid through it neither updates tmChanged nor
  // rebuilds the handles.
  return i >= 0 && i <= qDisplays ? &vGrids[static_cast<size_t>(i)] : nullptr;
}

const CanvasGrid* CCanvasDragCtrl::SelectedGrid() const {
  return iSelGrid >= 0 && iSelGrid <= qDisplays ? &vGrids[static_cast<size_t>(iSelGrid)] : nullptr;
}

void CCanvasDragCtrl::GetOptionMasks(int32_t* options, int32_t* allowed) const {
  if (options != nullptr) *options = fOptions;
  if (allowed != nullptr) *allowed = fAllowedOptions;
}

void CCanvasDragCtrl::SetEditLines(bool on) {
  // Slot 3 of vButtonState stands for line editing and slot 4 for tangent editing; the matching
  // commands in OnCommand toggle the same slots.
  vButtonState[3] = on ? 1 : 0;
  Repaint();
}

void CCanvasDragCtrl::SetEditTangents(bool on) {
  vButtonState[4] = on ? 1 : 0;
  Repaint();
}

void CCanvasDragCtrl::SelectGrid(int i) {
  // Unlike the selection commands in OnCommand, this neither passes the gate nor notifies the
  // host. An index out of range keeps the current selection.
  if (i >= 0 && i <= qDisplays) iSelGrid = i;
  if (isVisible()) {
    UpdateValueFields();
    Repaint();
  }
}

// ---- configuration ----

void CCanvasDragCtrl::SetOptionFlags(int options, int allowed) {
  fOptions = options & kCanvasOptMask;
  fAllowedOptions = allowed & kCanvasOptMask;
  vButtonState[13] = (fOptions & kCanvasOptOnProjector) != 0 ? 1 : 0;
  // Restricted use keeps the user off grid 0, so the selection moves to display 1 if there is one,
  // and line and tangent editing are switched off.
  if (Effective(kCanvasOptRestricted)) {
    if (iSelGrid == 0 && qDisplays >= 1) iSelGrid = 1;
    vButtonState[3] = 0;
    vButtonState[4] = 0;
  }
  Repaint();
}

void CCanvasDragCtrl::SetEditMode(int mode) {
  // Keeps bits 0x40, 0x08 and 0x04, so 0xFF becomes 0x4C. Bit 0x08 is deform mode, which is
  // mirrored in button slot 1; whoever changes one must change the other.
  fEditMode = mode & 0x4C;
  vButtonState[1] = (fEditMode & 0x08) != 0 ? 1 : 0;
}

void CCanvasDragCtrl::SetViewRatio(float ratio) {
  // The ratio is width over height. ComputeLayout divides by it, so it must not be zero.
  viewRatio = ratio;
  ComputeLayout();
  Repaint();
}

void CCanvasDragCtrl::SetCameraImage(const uint8_t* image) {
  // The pixels are not copied: pCamBits points into the caller's buffer, which must stay alive
  // until another image or null is set here.
  if (image == nullptr) {
    if (pCamBits != nullptr) Repaint();
    pCamBits = nullptr;
    camImage_ = nullptr;
    return;
  }
  uint16_t bits = 0;
  // The bit count sits at byte 14 of the bitmap header. It is copied out because the buffer need
  // not be aligned for a 16-bit read.
  std::memcpy(&bits, image + 14, sizeof bits);
  const uint32_t headerBytes = bits == 8 ? kBitmapHeader + kPaletteBytes : kBitmapHeader;
  // Cleared first, so that the palette of an earlier 8-bit image does not remain behind a header
  // without one. An 8-bit image fills 40 + 1024 = 1064 bytes, and its pixels start right after
  // them.
  camImageInfo.fill(0);
  std::memcpy(camImageInfo.data(), image, headerBytes);
  pCamBits = image + headerBytes;
  camImage_ = image;
  if (bShowCameraOverlay || qDisplays == 0) Repaint();
}

void CCanvasDragCtrl::SetCommandGate(bool on) {
  bGateEnabled = on ? 1 : 0;
  // Switching the gate on or off also reopens it, whatever kind was holding it.
  tGateState = kGateReady;
}

void CCanvasDragCtrl::SetGridInterpolate(int value, int i) {
  if (i < 0 || i > qDisplays) return;
  vGrids[static_cast<size_t>(i)].interpolate = value;
  RebuildHandles(true);
  UpdateValueFields();
  Repaint();
}

void CCanvasDragCtrl::CopyViewState(const CCanvasDragCtrl& other) {
  vButtonState = other.vButtonState;
  // The other control may have more displays, so its selection is taken over only if that grid
  // exists here too. Zoom and pan stay as they are.
  if (other.iSelGrid >= 0 && other.iSelGrid <= qDisplays) iSelGrid = other.iSelGrid;
  Repaint();
}

void CCanvasDragCtrl::ResetToDefaults() {
  if (bCaptured) releaseMouse();
  bCaptured = false;
  tDragMode = 0;
  // Leaves grid 0 alone in the list and moves a higher selection down to it.
  SetGridCount(0);
  ptPan = QPoint(0, 0);
  zoom = 1.0f;
  vButtonState.fill(0);
  vButtonState[5] = vButtonState[6] = kCmdStepSmall;
  // Slots 5, 6, 11 and 12 hold the id of the chosen command, not 0 or 1 as the toggle slots do.
  vButtonState[11] = vButtonState[12] = kCmdLinear;
  vButtonState[5] = vButtonState[6] = kCmdStepNormal;
  SetEditMode(0);
  // SetEditMode(0) has just cleared slot 1, so deform mode is switched on afterwards, in the slot
  // and in the flag together.
  vButtonState[1] = 1;
  fEditMode = 0x08;
  bShowCameraOverlay = false;
}

// ---- host messages ----

CCanvasHost* CCanvasDragCtrl::Host() const {
  // Finds the nearest ancestor that is a host. The search runs on each call, so it follows a
  // change of parent; without a host, commands and notifications are dropped silently.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<CCanvasHost*>(w)) return host;
  }
  return nullptr;
}

void CCanvasDragCtrl::ForwardToHost(int command, bool posted) {
  if (!posted) {
    if (CCanvasHost* host = Host()) host->OnCanvasCommand(this, command);
    return;
  }
  QPointer<CCanvasDragCtrl> self(this);
  // A posted command runs from the event loop after the caller has returned. The host is looked up
  // at that moment, and nothing happens if the control has been destroyed by then.
  QTimer::singleShot(0, this, [self, command] {
    if (self == nullptr) return;
    if (CCanvasHost* host = self->Host()) host->OnCanvasCommand(self, command);
  });
}

void CCanvasDragCtrl::NotifyParent(uint32_t code, int64_t value) {
  SCanvasNotify note;
  note.from = this;
  // The id is the object name read as a number; a name that is not numeric, such as the one set in
  // the constructor, gives 0.
  note.idFrom = static_cast<uint64_t>(objectName().toLongLong());
  note.code = code;
  note.value = value;
  if (CCanvasHost* host = Host()) host->OnCanvasNotify(note);
  // The stamp follows the host's handler, which may change the selection, so the index is checked
  // now and the grid selected at this point is marked.
  if (iSelGrid >= 0 && iSelGrid <= qDisplays) Now(&vGrids[static_cast<size_t>(iSelGrid)].tmChanged);
}

bool CCanvasDragCtrl::PassGate(int32_t kind) {
  // While enabled, the gate admits one kind at a time. A first column command takes it and further
  // grid commands pass, but a command of another kind is refused until the state returns to
  // kGateReady, as SetCommandGate makes it.
  if (bGateEnabled == 0) return true;
  if (tGateState == kind) return true;
  if (tGateState == kGateReady) {
    tGateState = kind;
    return true;
  }
  return false;
}

void CCanvasDragCtrl::Repaint() {
  update();
}

void CCanvasDragCtrl::OnCommand(int command) {
  // Listeners hear of each command before it is handled, including those refused below. The
  // selected grid is fetched after this, so that it reflects whatever they changed.
  emit commandReceived(command);
  const CanvasGrid* g = SelectedGrid();
  switch (command) {
    case kCmdDeformMode:
      vButtonState[1] = vButtonState[1] != 0 ? 0 : 1;
      fEditMode = vButtonState[1] != 0 ? (fEditMode | 0x08) : (fEditMode & ~0x08);
      Repaint();
      return;
    case kCmdInvertMouse:
      vButtonState[2] = vButtonState[2] != 0 ? 0 : 1;
      Repaint();
      return;
    case kCmdEditLines:
      vButtonState[3] = vButtonState[3] != 0 ? 0 : 1;
      RebuildHandles(true);
      return;
    case kCmdEditTangents:
      vButtonState[4] = vButtonState[4] != 0 ? 0 : 1;
      RebuildHandles(true);
      return;
    case kCmdStepSmall:
    case kCmdStepNormal:
      vButtonState[5] = vButtonState[6] = command;
      Repaint();
      return;
    case kCmdLessColumns:
    case kCmdMoreColumns:
    case kCmdLessRows:
    case kCmdMoreRows:
      // The control does not resize the grid itself; it passes the request to the host, and new
      // nodes come in through calls such as LoadGrid.
      if (PassGate(kGateGridCommand)) ForwardToHost(command, false);
      return;
    case kCmdLinear:
    case kCmdCubic:
    case kCmdExtraMirror:
    case kCmdExtraCircle:
    case kCmdExtraLinear:
    case kCmdOnProjector:
      ForwardToHost(command, false);
      return;
    case kCmdUndo:
      OnUndo();
      return;
    case kCmdListUndo:
      OnListSnapshots();
      return;
    case kCmdEdgeBlend:
      ForwardToHost(command, true);
      return;
    case kCmdWarping:
      // The option flips before the host is told, and the host receives kCmdWarpingChanged, so it
      // can read the new state.
      fOptions ^= kCanvasOptWarping;
      ForwardToHost(kCmdWarpingChanged, false);
      Repaint();
      return;
    case kCmdRepaint1:
    case kCmdRepaint2:
      Repaint();
      return;
    case kCmdResetView:
      // Zoom is reset and drawn with the old pan first, then the pan is cleared in a second step.
      ApplyView(1.0f, {}, true, false);
      RenderCanvas();
      ApplyView(0.0f, QPoint(0, 0), false, true);
      return;
    case kCmdZoom50:
      ApplyView(0.5f, {}, true, false);
      return;
    case kCmdZoom100:
      ApplyView(1.0f, {}, true, false);
      return;
    case kCmdZoom200:
      ApplyView(2.0f, {}, true, false);
      return;
    case kCmdPanCentre:
    case kCmdPanTopLeft:
    case kCmdPanTopRight:
    case kCmdPanBottomRight:
    case kCmdPanBottomLeft: {
      const int32_t cw = width(), ch = height(), h = qCanvasHeight;
      const int32_t w = Trunc(static_cast<float>(h) * viewRatio);
      // Pans are offsets from the centred position that ComputeLayout works out. The 12 pixels
      // allow for half the tool column and half the tab row: panning to the top left puts the
      // canvas corner at about (23, 1), and to the bottom right it ends about 1 pixel from the
      // right edge and 23 from the bottom.
      QPoint pan(0, 0);
      if (command == kCmdPanTopLeft) pan = {(w - cw) / 2 + 12, (h - ch) / 2 + 12};
      if (command == kCmdPanTopRight) pan = {(cw - w) / 2 - 12, (h - ch) / 2 + 12};
      if (command == kCmdPanBottomRight) pan = {(cw - w) / 2 - 12, (ch - h) / 2 - 12};
      if (command == kCmdPanBottomLeft) pan = {(w - cw) / 2 + 12, (ch - h) / 2 - 12};
      ApplyView(0.0f, pan, false, true);
      return;
    }
    case kCmdCameraOverlay:
      bShowCameraOverlay = !bShowCameraOverlay;
      Repaint();
      return;
    case kCmdExportVC:
      NotifyParent(kCanvasNotifyEdit, kCanvasEditExportVC);
      return;
    default:
      break;
  }
  // The command id carries the count itself, from 2 to 49: base + 5 asks for five columns. Asking
  // for the present count returns before the gate, so it does not occupy it.
  if (command >= kCmdColumnsBase + 2 && command <= kCmdColumnsBase + 49) {
    if (g != nullptr && command == kCmdColumnsBase + g->nodes.columns()) return;
    if (PassGate(kGateGridCommand)) ForwardToHost(command, false);
    return;
  }
  if (command >= kCmdRowsBase + 2 && command <= kCmdRowsBase + 49) {
    if (g != nullptr && command == kCmdRowsBase + g->nodes.rows()) return;
    if (PassGate(kGateGridCommand)) ForwardToHost(command, false);
    return;
  }
  if (command >= kCmdSelectGridBase && command <= kCmdSelectGridBase + 55) {
    // Choosing a grid from the menu or a tab: the host loads its state from the core.
    const int i = command - kCmdSelectGridBase;
    // The gate comes last of these checks, so that a choice refused for another reason does not
    // take it.
    if (i > qDisplays || i == iSelGrid) return;
    if (i == 0 && Effective(kCanvasOptRestricted)) return;
    if (!PassGate(kGateSelection)) return;
    iSelGrid = i;
    if (comboDisplay != nullptr) comboDisplay->setCurrentIndex(i - 1);
    // The selected handles belong to the previous grid, so they are not carried over. The host is
    // notified last and finds iSelGrid already changed.
    RebuildHandles(false);
    UpdateValueFields();
    NotifyParent(kCanvasNotifyEdit, kCanvasEditSelectGrid);
    return;
  }
  OnGridEditCommand(command);
}

void CCanvasDragCtrl::ApplyView(float newZoom, QPoint newPan, bool setZoom, bool setPan) {
  // A value whose flag is false is ignored, which is why callers can pass a zoom of 0 or an empty
  // point for the part they leave alone.
  if (setZoom) zoom = newZoom;
  if (setPan) ptPan = newPan;
  ComputeLayout();
  RebuildHandles(true);
}

int CCanvasDragCtrl::IsCommandDisabled(int command) const {
  const CanvasGrid* g = SelectedGrid();
  const bool restricted = Effective(kCanvasOptRestricted);
  // This also stands for g not being null, and the later tests depend on it before they read g.
  const bool regular = g != nullptr && g->topology == kCanvasRegular;
  if ((fOptions & kCanvasOptWarping) == 0) return 1;
  if (iSelGrid != 0 && restricted) return 1;
  switch (command) {
    case kCmdInvertMouse:
      return iSelGrid == 0 ? 1 : 0;
    case kCmdEditLines:
      return restricted ? 1 : 0;
    case kCmdEditTangents:
      return regular && g->interpolate == 1 && !restricted ? 0 : 1;
    case kCmdUndo:
      if (vSnapshots.empty()) return 1;
      // Undo has nowhere to go when the oldest snapshot is what is already shown. With one
      // snapshot and edited grids it stays available, since OnUndo stores the edit and then
      // returns to entry 0.
      if (vSnapshots.size() == 1 && vSnapshots[0] == vGrids) return 1;
      return iSnapshotCursor == 0 && vSnapshots[0] == vGrids ? 1 : 0;
    case kCmdListUndo:
      return vSnapshots.empty() || (vSnapshots.size() == 1 && vSnapshots[0] == vGrids) ? 1 : 0;
    case kCmdEdgeBlend:
      return (fAllowedOptions & kCanvasOptEdgeBlend) != 0 ? 0 : 1;
    case kCmdOnProjector:
      return (fAllowedOptions & kCanvasOptOnProjector) != 0 ? 0 : 1;
    default:
      break;
  }
  // Depends on the ids from kCmdLessColumns to kCmdCubic forming one numeric run; a new id placed
  // between them would come under this rule.
  if (command >= kCmdLessColumns && command <= kCmdCubic) {
    return regular && (g->interpolate == 0 || g->interpolate == 1) ? 0 : 1;
  }
  return 0;
}

// ---- history ----

void CCanvasDragCtrl::RestoreSnapshot(int64_t index) {
  if (index >= 0 && static_cast<uint64_t>(index) < vSnapshots.size()) {
    // A refusal leaves grids and cursor untouched, so the gate must be passed before anything is
    // assigned.
    if (!PassGate(kGateSelection)) return;
    vGrids = vSnapshots[static_cast<size_t>(index)];
    // A cursor of -1 stands for the newest entry: with three snapshots, restoring index 2 sets -1
    // and restoring index 1 sets 1.
    iSnapshotCursor = static_cast<uint64_t>(index) + 1 == vSnapshots.size() ? -1 : index;
    NotifyParent(kCanvasNotifyEdit, kCanvasEditAllGrids);
  }
  RebuildHandles(false);
  Repaint();
}

void CCanvasDragCtrl::Redo() {
  if (iSnapshotCursor == -1 || vSnapshots.empty()) return;
  if (static_cast<uint64_t>(iSnapshotCursor) + 1 >= vSnapshots.size()) return;
  // Stepping forward is possible only while the grids still equal the snapshot at the cursor; an
  // edit made after an undo ends it.
  if (!(vGrids == vSnapshots[static_cast<size_t>(iSnapshotCursor)])) return;
  RestoreSnapshot(iSnapshotCursor + 1);
}

void CCanvasDragCtrl::ResetHistory(bool keepFirst) {
  if (keepFirst && !vSnapshots.empty()) {
    vSnapshots.resize(1);
  } else {
    vSnapshots.clear();
  }
  iSnapshotCursor = -1;
}

uint64_t CCanvasDragCtrl::StoreSnapshot() {
  bool equal = false;
  if (!vSnapshots.empty()) {
    // Compares against the entry the grids last came from: the one at the cursor, or the newest
    // for -1. If they are equal, no entry is added.
    const size_t ref =
        iSnapshotCursor == -1 ? vSnapshots.size() - 1 : static_cast<size_t>(iSnapshotCursor);
    equal = vGrids == vSnapshots[ref];
    if (!equal) {
      // A new edit after an undo cuts off the entries ahead of it: with five snapshots and the
      // cursor at 1, entries 2 to 4 go and the new state becomes entry 2.
      if (ref + 1 < vSnapshots.size()) {
        vSnapshots.erase(vSnapshots.begin() + static_cast<std::ptrdiff_t>(ref) + 1,
                         vSnapshots.end());
      } else if (vSnapshots.size() >= kCanvasMaxSnapshots) {
        // At the limit the second oldest goes, not the first, so entry 0 remains the initial state
        // that SnapshotLabels names.
        vSnapshots.erase(vSnapshots.begin() + 1);
      }
    }
  }
  if (!equal) {
    vSnapshots.push_back(vGrids);
    iSnapshotCursor = -1;
  }
  if (!vSnapshots.back().empty()) Now(&vSnapshots.back()[0].tmChanged);
  Repaint();
  return vSnapshots.size();
}

int CCanvasDragCtrl::OnUndo() {
  if (vSnapshots.empty()) return 0;
  // The grids match an older snapshot, so there is nothing to store and one step back is enough.
  if (iSnapshotCursor > 0 && vGrids == vSnapshots[static_cast<size_t>(iSnapshotCursor)]) {
    RestoreSnapshot(iSnapshotCursor - 1);
    return 1;
  }
  if (iSnapshotCursor == 0 && vGrids == vSnapshots[0]) return 0;
  // Unsaved edits become the newest entry before going back. With three snapshots and an edit the
  // list grows to four and index 2 is restored; without an edit it stays at three and index 1 is
  // restored.
  StoreSnapshot();
  if (vSnapshots.size() < 2) return 0;
  RestoreSnapshot(static_cast<int64_t>(vSnapshots.size()) - 2);
  return 1;
}

namespace {

// Whether a is at or before b in every field, each compared by itself.
bool AtOrBeforeInEveryField(const lwos::SYSTEMTIME& a, const lwos::SYSTEMTIME& b) {
  return a.wYear <= b.wYear && a.wMonth <= b.wMonth && a.wDay <= b.wDay && a.wHour <= b.wHour &&
         a.wMinute <= b.wMinute && a.wSecond <= b.wSecond && a.wMilliseconds <= b.wMilliseconds;
}

}  // namespace

std::vector<QString> CCanvasDragCtrl::SnapshotLabels() const {
  std::vector<QString> labels;
  for (size_t i = 0; i < vSnapshots.size(); ++i) {
    const CanvasGridList& list = vSnapshots[i];
    lwos::SYSTEMTIME t{};
    const size_t last = std::min(list.size(), static_cast<size_t>(std::max(qDisplays, 0)) + 1);
    for (size_t j = 0; j < last; ++j) {
      if (j == 0 || !AtOrBeforeInEveryField(t, list[j].tmChanged)) t = list[j].tmChanged;
    }
    QString text = QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay,
                                     t.wHour, t.wMinute, t.wSecond);
    // The first match wins, so entry 0 reads "(initial)" even when the cursor is on it. A cursor
    // of -1 matches no entry, and the newest is then marked "(latest)".
    if (i == 0) {
      text += " (initial)";
    } else if (static_cast<int64_t>(i) == iSnapshotCursor) {
      text += " (current)";
    } else if (i + 1 == vSnapshots.size()) {
      text += " (latest)";
    }
    labels.push_back(text);
  }
  return labels;
}

void CCanvasDragCtrl::OnListSnapshots() {
  // With no older snapshot restored, the present grids may be unsaved; storing them puts them in
  // the list, so the user can come back to them.
  if (iSnapshotCursor == -1) StoreSnapshot();
  const std::vector<QString> labels = SnapshotLabels();
  QStringList list;
  for (const QString& l : labels) list << l;
  // The dialog runs its own event loop, during which this control can go away, so both the
  // callback and the final repaint test this pointer.
  QPointer<CCanvasDragCtrl> self(this);
  CSnapsotSelectDlg dialog(
      [self](int64_t index) {
        if (self != nullptr) self->RestoreSnapshot(index);
      },
      list, iSnapshotCursor, this);
  dialog.exec();
  if (self != nullptr) repaint();
}

// ---- geometry ----

int32_t CCanvasDragCtrl::ToScreenX(float x) const {
  // Canvas coordinates run from -0.5 to 0.5 about the centre, with y pointing up. For ratio 1.5,
  // height 400 and origin 34, x = 0.25 gives 0.75 * 1.5 * 400 + 34 = 484. Flooring after adding a
  // half rounds negative positions in the same way as positive ones.
  return static_cast<int32_t>(
             std::floor((0.5f + x) * viewRatio * static_cast<float>(qCanvasHeight) + 0.5f)) +
         ptOrigin.x();
}

int32_t CCanvasDragCtrl::ToScreenY(float y) const {
  return static_cast<int32_t>(std::floor((0.5f - y) * static_cast<float>(qCanvasHeight) + 0.5f)) +
         ptOrigin.y();
}

float CCanvasDragCtrl::FromScreenX(int32_t x) const {
  // Inverse of ToScreenX. The height is 0 between a resize and the next layout, and the centre is
  // returned then instead of dividing by it.
  if (qCanvasHeight == 0) return 0.0f;
  return static_cast<float>(x - ptOrigin.x()) / static_cast<float>(qCanvasHeight) / viewRatio -
         0.5f;
}

float CCanvasDragCtrl::FromScreenY(int32_t y) const {
  if (qCanvasHeight == 0) return 0.0f;
  return 0.5f - static_cast<float>(y - ptOrigin.y()) / static_cast<float>(qCanvasHeight);
}

QPointF CCanvasDragCtrl::ScreenOf(const CanvasNode& n) const {
  return QPointF(ToScreenX(n.Position.X), ToScreenY(n.Position.Y));
}

int CCanvasDragCtrl::GetContentArea(QPoint* origin, QSize* size) const {
  const QRect r = rect();
  // Leaves out the width of the tool column on both sides and the tab row below: 800 by 600 gives
  // origin (22, 0) and size 756 by 578.
  if (origin != nullptr) *origin = QPoint(r.left() + kToolColumn, r.top());
  if (size != nullptr) *size = QSize(r.width() - 2 * kToolColumn, r.height() - kTabRow);
  return 1;
}

bool CCanvasDragCtrl::ComputeLayout() {
  rcClient = rect();
  const int32_t aw = rcClient.width() - kToolColumn;
  const int32_t ah = rcClient.height() - kTabRow;
  // The tighter side decides the height. For an 822 by 622 control at ratio 1.5 and zoom 1, 800 by
  // 600 is left; 1.5 * 600 exceeds 800, so the width rules: 800 / 1.5 gives 533, less 24 is 509,
  // and the origin is (40, 45) before panning.
  if (viewRatio * static_cast<float>(ah) > static_cast<float>(aw)) {
    qCanvasHeight = Trunc(static_cast<float>(aw) / viewRatio * zoom);
  } else {
    qCanvasHeight = Trunc(static_cast<float>(ah) * zoom);
  }
  qCanvasHeight -= kCanvasMargin;
  ptOrigin = QPoint((aw - Trunc(static_cast<float>(qCanvasHeight) * viewRatio)) / 2 + kToolColumn,
                    (ah - qCanvasHeight) / 2) +
             ptPan;
  // Handles hold screen positions, so each change of frame has to place them again.
  RebuildHandles(true);
  return true;
}

CanvasFrame CCanvasDragCtrl::Frame() const {
  CanvasFrame f;
  f.originX = ptOrigin.x();
  f.originY = ptOrigin.y();
  f.width = Trunc(viewRatio * static_cast<float>(qCanvasHeight));
  f.height = qCanvasHeight;
  return f;
}

void CCanvasDragCtrl::RebuildHandles(bool reselect) {
  const CanvasGrid* g = SelectedGrid();
  if (g == nullptr) return;
  const int32_t lineMode = LineMode();
  const bool tangents = TangentsShown();
  const CanvasFrame f = Frame();
  int32_t node = -1, tangent = -1;
  if (reselect) {
    // At most one node and one tangent are remembered, by handle index; a wider selection shrinks
    // to these, and selected lines are not restored.
    handleSet.FindFirstSelected(&node, kHandleNode);
    handleSet.FindLastSelected(&tangent, kHandleTangent);
  }
  if (handleSet.Build(g->nodes, f, lineMode, tangents) != 1) handleSet.Clear();
  if (reselect && node >= 0) {
    // The order matters: the node is selected, the tangent handles are placed with that selection
    // in force, and then the remembered tangent is selected. Without a node, no tangent is
    // restored.
    handleSet.Select(node, false, 0);
    handleSet.PlaceTangentHandles(g->nodes, f);
    if (tangent >= 0) handleSet.Select(tangent, false, 0);
  }
  Repaint();
}

int32_t CCanvasDragCtrl::ClassifyDragMode(QPoint p, bool alt, bool ctrl, bool shift) {
  const CanvasGrid* g = SelectedGrid();
  if ((fOptions & kCanvasOptWarping) == 0 || g == nullptr || g->nodes.columns() < 2 ||
      g->nodes.rows() < 2 || (iSelGrid == 0 && Effective(kCanvasOptRestricted))) {
    return 0;
  }
  // A drag keeps the mode it started with, whatever keys or positions come later.
  if (tDragMode > 0) return tDragMode;
  // The client rectangle's right and bottom edges lie just outside it.
  const int32_t right = width(), bottom = height();
  // Tool column, tab row and the top right corner are not canvas. At 800 by 600 that means x up to
  // 21, y from 579, or x from 779 with y up to 21.
  if (p.x() <= 21 || p.y() > bottom - 22 || (p.x() > right - 22 && p.y() < 22)) return -1;
  int32_t hit = -1;
  handleSet.HitTest(p.x(), p.y(), &hit);
  // Besides returning the mode, this sets the active handle, and some branches below set ptPivot;
  // UpdateCursor reads both, so it has to come after this call.
  iActiveHandle = hit;
  const CanvasNodeGrid& n = g->nodes;
  // Holding Ctrl and Shift together swaps deform mode for as long as they are down.
  const bool deform = (vButtonState[1] != 0) != (ctrl && shift);
  if (hit < 0) {
    // No handle was hit: Alt gives 15, or 14 with Ctrl; a point within the grid gives 8; outside
    // it, deform mode turns about the mean position, and otherwise nothing happens.
    if (alt) return ctrl ? 14 : 15;
    if (IsPointInGrid(p, iSelGrid)) return 8;
    if (!deform) return 0;
    ptPivot = MeanPosition(n);
    return 12;
  }
  const CanvasHandle& h = handleSet[static_cast<size_t>(hit)];
  if (h.selected == 0) {
    // Ctrl extends a selection with a handle of the same kind, tangents excepted, which is mode 2;
    // any other press on an unselected handle is mode 1.
    int32_t first = -1;
    if (handleSet.FindFirstSelected(&first, kHandleEmpty) == 1 && ctrl && !shift &&
        h.kind != kHandleTangent && handleSet[static_cast<size_t>(first)].kind == h.kind) {
      return 2;
    }
    return 1;
  }
  if (h.kind == kHandleNode) {
    if (ctrl && !shift && !alt) return 3;
    if (deform) return 4;
    // Scaling holds the opposite corner fixed, or the middle of the grid with Alt.
    ptPivot = alt ? MeanPosition(n) : OppositeCorner(n, h.node);
    return shift ? 9 : 10;
  }
  if (h.kind == kHandleLine) {
    if (ctrl && !shift && !alt) return 3;
    // Reads the button itself, not the swapped deform value. With the button on, a plain drag
    // gives 5, Alt 4, Shift 7 and both 6; with it off, a plain drag gives 7, Shift 6, and Ctrl
    // with Shift 5.
    const bool b1 = vButtonState[1] != 0;
    int32_t base = 0;  // the mode without alt; alt gives one less
    if (b1) {
      base = shift ? 7 : 5;
    } else if (!shift) {
      base = 7;
    } else {
      base = ctrl ? 5 : 6;
    }
    return alt ? base - 1 : base;
  }
  if (h.kind == kHandleTangent) return 4;
  return 0;
}

void CCanvasDragCtrl::UpdateCursor(int32_t mode) {
  if (tDragMode > 0) mode = tDragMode;
  tHoverMode = mode;
  const CanvasGrid* g = SelectedGrid();
  const CanvasHandle* h =
      iActiveHandle >= 0 && static_cast<size_t>(iActiveHandle) < handleSet.size()
          ? &handleSet[static_cast<size_t>(iActiveHandle)]
          : nullptr;
  auto lineCursor = [&]() -> Qt::CursorShape {
    if (h != nullptr && h->kind == kHandleLine && g != nullptr) {
      const CanvasNode& a = g->nodes.nodes()[h->node];
      const CanvasNode& b = g->nodes.nodes()[h->second];
      // A line is moved across its length, so one lying mostly sideways gets the vertical arrows.
      // The comparison is in canvas units, not pixels.
      return std::fabs(a.Position.X - b.Position.X) > std::fabs(a.Position.Y - b.Position.Y)
                 ? Qt::SizeVerCursor
                 : Qt::SizeHorCursor;
    }
    return Qt::PointingHandCursor;
  };
  switch (mode) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
      setCursor(Qt::ArrowCursor);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      setCursor(lineCursor());
      break;
    case 8:
    case 14:
      setCursor(Qt::SizeAllCursor);
      break;
    case 9:
    case 10:
    case 11: {
      bool rising = false;
      if (h != nullptr && g != nullptr && h->node >= 0 && h->node < g->nodes.count()) {
        const CanvasNode& n = g->nodes.nodes()[h->node];
        // A positive slope from node to pivot, with y pointing up, means a diagonal rising to the
        // right: node (0.5, 0.5) and pivot (-0.5, -0.5) give 1, hence the rising cursor.
        rising = (ptPivot.y - n.Position.Y) / (ptPivot.x - n.Position.X) > 0.0f;
      }
      setCursor(rising ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
      break;
    }
    case 12:
      setCursor(RotateCursor());
      break;
    case 15:
      setCursor(Qt::PointingHandCursor);
      break;
    default:
      break;
  }
}

bool CCanvasDragCtrl::IsPointInGrid(QPoint p, int grid) const {
  if (grid < 0 || grid > qDisplays) return false;
  const CanvasNodeGrid& n = vGrids[static_cast<size_t>(grid)].nodes;
  const int32_t count = n.count();
  // Tests against the convex hull of the nodes, not the bent outline: it walks the hull edge by
  // edge and requires the point to lie on the inner side of each. Fewer than three nodes enclose
  // no area.
  if (count < 3 || !n.allocated()) return false;
  const CanvasPoint P{FromScreenX(p.x()), FromScreenY(p.y())};
  std::vector<CanvasPoint> pts;
  pts.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    pts.push_back({n.nodes()[i].Position.X, n.nodes()[i].Position.Y});
  // Sorting by angle around the tested point puts the nodes in the order in which the walk goes
  // round it.
  std::sort(pts.begin(), pts.end(), [&](CanvasPoint a, CanvasPoint b) {
    return std::atan2(a.y - P.y, a.x - P.x) < std::atan2(b.y - P.y, b.x - P.x);
  });
  // Whether every point lies on one side of the line i-j (or on it); that side, 3 for none.
  auto commonSide = [&](size_t i, size_t j, int* side) {
    int s = 3;
    for (const CanvasPoint& z : pts) {
      const int here = PointSide(z, pts[i], pts[j]);
      if (here == 3) continue;
      if (s == 3) {
        s = here;
      } else if (here != s) {
        return false;
      }
    }
    *side = s;
    return true;
  };
  const size_t m = pts.size();
  int edgeSide = 3;
  size_t first = SIZE_MAX;
  size_t i = 0;
  // The bound ends a walk that never gets back to its first edge; it leaves room for up to m
  // failed starts as well as the edges.
  for (size_t guard = 0; guard < 2 * m + 2; ++guard) {
    size_t next = SIZE_MAX;
    int side = 3;
    for (size_t step = 1; step < m; ++step) {
      // Until a first edge is found the search runs forward from i without wrapping; afterwards it
      // wraps, so that the walk can close.
      const size_t j = first == SIZE_MAX ? i + step : (i + step) % m;
      if (j >= m) break;
      // A pair is a hull edge when all the nodes lie on one side of its line. The diagonal of a
      // square fails, as the other two corners lie on opposite sides.
      if (commonSide(i, j, &side) && side != 3) {
        next = j;
        break;
      }
    }
    // A start with no edge is not a hull corner, so the next one is tried; once the walk has
    // begun, a missing edge means the hull cannot be closed.
    if (next == SIZE_MAX) {
      if (first != SIZE_MAX) return false;
      ++i;
      if (i >= m) return false;
      continue;
    }
    if (first == SIZE_MAX) first = i;
    const int pside = PointSide(P, pts[i], pts[next]);
    // A point exactly on an edge's line does not count against it. Otherwise it must be on the
    // nodes' side, and on the same side for each edge of the walk.
    if (pside != 3) {
      if (pside != side) return false;
      if (edgeSide == 3) edgeSide = pside;
      if (pside != edgeSide) return false;
    }
    if (next == first) return true;
    i = next;
  }
  return false;
}

int32_t CCanvasDragCtrl::GateKindOfDragMode(int32_t mode) {
  // Maps a drag to the gate kind it needs. Modes outside both ranges, such as 14 and 15, give
  // kGateReady, which PassGate admits while the gate is open without closing it.
  if (mode >= 1 && mode <= 3) return 2;
  if (mode >= 4 && mode <= 13) return 0;
  return kGateReady;
}

void CCanvasDragCtrl::UpdateValueFields() {
  const CanvasGrid* g = SelectedGrid();
  // Stays -1 when nothing is selected, and both fields are then emptied.
  int32_t last = -1;
  handleSet.FindLastSelected(&last, kHandleEmpty);
  QString one, two;
  if (last >= 0 && g != nullptr) {
    const CanvasHandle& h = handleSet[static_cast<size_t>(last)];
    const CanvasNode* n = g->nodes.nodes();
    if (h.kind == kHandleNode) {
      // Shown as a percentage from the left and top edges: a node at (0.25, 0.25) reads 75.000 and
      // 25.000. A line shows its midpoint in the same way.
      one = QString::asprintf("%0.3f", (0.5 + n[h.node].Position.X) * 100.0);
      two = QString::asprintf("%0.3f", (0.5 - n[h.node].Position.Y) * 100.0);
    } else if (h.kind == kHandleLine) {
      const double x = (n[h.node].Position.X + n[h.second].Position.X) / 2.0;
      const double y = (n[h.node].Position.Y + n[h.second].Position.Y) / 2.0;
      one = QString::asprintf("%0.3f", (0.5 + x) * 100.0);
      two = QString::asprintf("%0.3f", (0.5 - y) * 100.0);
    } else if (h.kind == kHandleTangent) {
      const lw::SLWVCTangent& t = TangentOf(n[h.node], h.second);
      one = QString::asprintf("%0.3f", static_cast<double>(t.distance) * 100.0);
      // The stored angle is a fraction of a half turn, so 0.5 reads 90.000.
      two = QString::asprintf("%0.3f", static_cast<double>(t.degree) * 180.0);
    }
  }
  if (editValue1 != nullptr) editValue1->setText(one);
  if (editValue2 != nullptr) editValue2->setText(two);
  RenderCanvas();
}

// ---- size ----

void CCanvasDragCtrl::resizeEvent(QResizeEvent* event) {
  CLWExtGUICtrlSuper::resizeEvent(event);
  ComputeLayout();
  PlaceChildren();
  // Zero marks the frame as out of date: until ComputeLayout sets a height again, FromScreenX and
  // FromScreenY return 0 and LoadGrid leaves the handles alone.
  qCanvasHeight = 0;
  Repaint();
}

void CCanvasDragCtrl::PlaceChildren() {
  const int32_t w = width(), h = height();
  // QRect includes its second corner, hence the extra -1. At height 600 the first field spans (2,
  // 580) to (59, 597), which is 58 by 18 pixels.
  rcValue1 = QRect(QPoint(2, h - 20), QPoint(60 - 1, h - 2 - 1));
  rcValue2 = rcValue1.translated(65, 0);
  if (editValue1 != nullptr && editValue2 != nullptr) {
    editValue1->move(rcValue1.topLeft());
    editValue2->move(rcValue2.topLeft());
  }
  rcDisplay = QRect(QPoint(w / 2 + 78, h - 24), QPoint(w - 2 - 1, h + 50 - 1));
  if (comboDisplay != nullptr) {
    // The rectangle reaches below the control, so the combo box takes its own preferred height,
    // and rcDisplay is then set to what it really occupies.
    comboDisplay->setGeometry(rcDisplay.left(), rcDisplay.top(), rcDisplay.width(),
                              comboDisplay->sizeHint().height());
    rcDisplay = comboDisplay->geometry();
  }
}

void CCanvasDragCtrl::CreateChildren() {
  // Called first for the rectangles the edit fields need, while no child exists, and again below
  // once there is a combo box to place.
  PlaceChildren();
  editValue1 = new QLineEdit(this);
  editValue1->setObjectName(QStringLiteral("51001"));
  editValue1->setFrame(false);
  editValue1->setGeometry(rcValue1);
  editValue1->show();
  editValue2 = new QLineEdit(this);
  editValue2->setObjectName(QStringLiteral("51002"));
  editValue2->setFrame(false);
  editValue2->setGeometry(rcValue2);
  editValue2->show();
  // Return, Escape and the modifiers in the value fields are the control's.
  editValue1->installEventFilter(this);
  editValue2->installEventFilter(this);
  comboDisplay = new QComboBox(this);
  comboDisplay->setObjectName(QStringLiteral("51005"));
  comboDisplay->hide();
  PlaceChildren();
  FillDisplaySelector();
  // This signal comes from a user's choice, not from setCurrentIndex, so updating the box in code
  // does not send the command again. Entry 0 selects grid 1.
  connect(comboDisplay, QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { OnCommand(kCmdSelectGridBase + index + 1); });
  hoverTimer_ = new QTimer(this);
  hoverTimer_->setObjectName(QStringLiteral("timer11"));
  hoverTimer_->setInterval(1000);
  // Checking the real pointer position once a second clears a button's highlight even when no
  // mouse event reports that the pointer has left.
  connect(hoverTimer_, &QTimer::timeout, this,
          [this] { TrackHover(mapFromGlobal(QCursor::pos())); });
  hoverTimer_->start();
}

void CCanvasDragCtrl::TrackHover(QPoint client) {
  const int hit = HitTestToolButton(client);
  // Skipped when no button is or was hot, so the timer does not keep repainting an idle control.
  if (hit >= 0 || iHotButton >= 0) {
    iHotButton = hit;
    Repaint();
  }
}

}  // namespace lumadesk
