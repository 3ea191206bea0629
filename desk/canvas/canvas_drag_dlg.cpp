// The "Virtual Canvas" dialog.
#include "desk/canvas/canvas_drag_dlg.h"

#include <QPalette>
#include <QResizeEvent>
#include <cstring>

#include "desk/shell/core_library.h"

namespace lumadesk {
namespace {

// Moves one control's whole state into another: edit mode, options, grids, history, view.
void TakeCanvasState(CCanvasDragCtrl* to, const CCanvasDragCtrl& from, int32_t options,
                     int32_t allowed) {
  // The grid count goes over before the selected index, so that the index refers to a grid the
  // target already has.
  to->SetEditMode(from.GetEditMode());
  to->SetOptionFlags(options, allowed);
  to->SetGridCount(from.GetGridCount());
  to->SelectGrid(from.GetSelectedGrid());
  to->CopyViewState(from);
  to->CopyCanvasContent(from);
  to->SetViewRatio(from.GetViewRatio());
}

// The records a grid of a kind takes: four corners and, for kind 1, the centre as a fifth.
int32_t RecordsOf(int32_t topology, int32_t count) {
  // Kind kCanvasFourCornersCentre with a 2 x 2 grid gives 5. The same kind with any other count
  // gives 0, and so does an unknown kind. Callers take 0 as "cannot be sent as nodes".
  if (topology == kCanvasFourCornersCentre && count == 4) return 5;
  return topology == kCanvasFourCorners || topology == kCanvasRegular ? count : 0;
}

}  // namespace

// The canvas is created as a Qt child of the dialog, so Qt deletes it and no delete appears here.
// The owner is also kept in owner_, because OnCanvasCommand forwards one command to it.
CCanvasDragDlg::CCanvasDragDlg(QWidget* owner) : QDialog(owner), owner_(owner) {
  setWindowTitle(QStringLiteral("Virtual Canvas"));
  setModal(true);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setMinimumSize(300, 300);
  // 640 x 480 dialog units of an 8-point font.
  resize(1280, 780);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::WindowText, Qt::white);
  setPalette(p);
  // Without this the widget would not have its background filled from the palette set above.
  setAutoFillBackground(true);
  canvas = new CCanvasDragCtrl(this);
  canvas->setObjectName(QStringLiteral("100"));
  canvas->setGeometry(rect());
}

// Qt deletes child widgets only after this body has run, so the canvas pointer can still be used
// here.
CCanvasDragDlg::~CCanvasDragDlg() {
  // The canvas must not keep showing pixels of a block that ends here.
  canvas->SetCameraImage(nullptr);
  // Only the loaded core fills the block, so only the core frees it.
  if ((camImageBlock.initBuffer != nullptr || camImageBlock.workBuffer != nullptr) &&
      IsCoreLoaded()) {
    Core().Destroy(camImageBlock);
  }
}

// There is no layout manager. The canvas follows the dialog only because each resize sets its
// geometry to the full client size.
void CCanvasDragDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  canvas->setGeometry(0, 0, event->size().width(), event->size().height());
}

// Counterpart of ReturnCanvasState. The opener is disabled and hidden while its state lives in
// this dialog's canvas, so the two controls are not edited side by side.
void CCanvasDragDlg::AdoptCanvasState(CCanvasDragCtrl* opener) {
  if (opener == nullptr) return;
  opener->setEnabled(false);
  opener->hide();
  int32_t options = 0, allowed = 0;
  opener->GetOptionMasks(&options, &allowed);
  // Cleared first, so that a bit held from an earlier adoption is not handed to an opener that
  // never had it.
  fHeldAllowedBits = 0;
  if ((allowed & kCanvasOptExportVC) != 0) {
    // The export option is withdrawn from the allowed mask while the dialog holds the state. The
    // bit is remembered so that it can be given back on return.
    allowed &= ~kCanvasOptExportVC;
    fHeldAllowedBits = kCanvasOptExportVC;
  }
  TakeCanvasState(canvas, *opener, options, allowed);
  // Comes after the state has been taken over, so the snapshot holds the adopted content and not
  // what the canvas had before.
  canvas->StoreSnapshot();
  canvas->SetHotEnlargeButton(true);
}

// Gives the edited state back and makes the opener usable again. The held export bit is merged
// into the allowed mask and then cleared, so a second return adds nothing.
void CCanvasDragDlg::ReturnCanvasState(CCanvasDragCtrl* opener) {
  if (opener == nullptr) return;
  int32_t options = 0, allowed = 0;
  canvas->GetOptionMasks(&options, &allowed);
  allowed |= fHeldAllowedBits;
  fHeldAllowedBits = 0;
  TakeCanvasState(opener, *canvas, options, allowed);
  opener->setEnabled(true);
  opener->show();
}

// Commands not dealt with here go to GridShapeCommand, where an id that ShapeChange does not know
// has no effect.
void CCanvasDragDlg::OnCanvasCommand(CCanvasDragCtrl*, int command) {
  if (command == kCmdEnlarge) {
    // In the enlarged view this command means closing it; reject() hides the dialog and ends a
    // running exec().
    reject();
    return;
  }
  if (command == kCmdWarpingChanged) {
    // The owner may be any widget or null. The cast then yields null and the command is dropped.
    if (auto* host = dynamic_cast<CCanvasHost*>(owner_)) host->OnCanvasCommand(canvas, command);
    return;
  }
  // "calculate edgeblend" and "on projector warp" have no effect while the dialog is open.
  if (command == kCmdEdgeBlend || command == kCmdOnProjector) return;
  GridShapeCommand(command);
}

// Keeps plain pointers. The blocks belong to the caller and must stay alive while the dialog uses
// them; the destructor frees only camImageBlock.
void CCanvasDragDlg::SetBinding(int32_t interaction, lw::SLWUMA_GUICtrlData* gridBlock,
                                lw::SLWUMA_GUICtrlData* commandBlock) {
  idInteraction = interaction;
  pGridBlock = gridBlock;
  pCommandBlock = commandBlock;
}

// Covers the grid block and the two ids a send needs. The command block is not covered, so the
// methods that use it test it themselves.
bool CCanvasDragDlg::BlockReady() const {
  return pGridBlock != nullptr && pGridBlock->initBuffer != nullptr && idInteraction >= 0 &&
         iSendMember >= 0;
}

// Returns a pointer into the block's own init buffer, so writing through it edits the block that
// Send passes on. It is null for a grid list block, which is how GridShapeCommand tells the two
// layouts apart.
WarpEditInit* CCanvasDragDlg::GridHeader() const {
  if (!BlockReady() || pGridBlock->type != lw::kGUICtrlTypeWarpGrid ||
      pGridBlock->initSize < sizeof(WarpEditInit)) {
    return nullptr;
  }
  return reinterpret_cast<WarpEditInit*>(pGridBlock->initBuffer);
}

// An installed send callback takes precedence over the core. With neither a callback nor a loaded
// core, nothing is sent.
void CCanvasDragDlg::Send(lw::SLWUMA_GUICtrlData* block) {
  if (send) {
    send(idInteraction, iSendMember, *block);
  } else if (IsCoreLoaded()) {
    Core().SetInteractData(idInteraction, iSendMember, *block, nullptr, kInfinite);
  }
}

// Callers treat only 1 as success, so 0 for a core that is not loaded stops them before they touch
// the work buffer. With a null source the caller fills the buffer itself.
int CCanvasDragDlg::CreateWork(lw::SLWUMA_GUICtrlData* block, uint32_t size, const void* source) {
  if (!IsCoreLoaded()) return 0;
  return Core().CreateWorkBuffer(*block, size, source);
}

// Edits the header in place and returns true only if something really changed, so that callers
// send nothing for a command without effect. Either a size (field) or an interpolation setting
// (kind) is chosen first, then checked and written in one place below.
bool CCanvasDragDlg::ShapeChange(int command, WarpEditInit* h) {
  const uint32_t c = h->cols, r = h->rows;
  uint32_t* field = nullptr;
  uint32_t value = 0;
  int32_t* kind = nullptr;
  int32_t kindValue = 0;
  if (command == kCmdLessColumns && c > 2) {
    // Inverse of the doubling below: 5 columns become (5 + 1) / 2 = 3. An even count rounds down,
    // so 4 becomes 2. Two columns are the least, hence the c > 2 test.
    field = &h->cols, value = (c + 1) / 2;
  } else if (command == kCmdMoreColumns) {
    // Adds one column between each pair of neighbours and keeps the old ones: 3 columns become 2 *
    // 3 - 1 = 5.
    field = &h->cols, value = 2 * c - 1;
  } else if (command == kCmdLessRows && r > 2) {
    field = &h->rows, value = (r + 1) / 2;
  } else if (command == kCmdMoreRows) {
    field = &h->rows, value = 2 * r - 1;
  } else if (command >= kCmdColumnsBase + 2 && command <= kCmdColumnsBase + 49) {
    // The command id carries the count itself: kCmdColumnsBase + 7 asks for 7 columns.
    field = &h->cols, value = static_cast<uint32_t>(command - kCmdColumnsBase);
  } else if (command >= kCmdRowsBase + 2 && command <= kCmdRowsBase + 49) {
    field = &h->rows, value = static_cast<uint32_t>(command - kCmdRowsBase);
  } else if (command == kCmdLinear || command == kCmdCubic) {
    kind = &h->tPtInterpolate, kindValue = command == kCmdCubic ? 1 : 0;
  } else if (command == kCmdExtraMirror || command == kCmdExtraCircle ||
             command == kCmdExtraLinear) {
    kind = &h->tPtExtrapolate;
    kindValue = command == kCmdExtraMirror ? 0 : (command == kCmdExtraCircle ? 1 : 2);
  }
  if (field != nullptr) {
    // The core's grid keeps far fewer columns and rows than a doubled count could reach.
    if (value == *field || value < 2 || value > kCanvasMaxSide) return false;
    *field = value;
    h->editMode = 3;
  } else if (kind != nullptr) {
    if (*kind == kindValue) return false;
    *kind = kindValue;
    h->editMode = 4;
  } else {
    return false;
  }
  // Only the header changes, so it announces no nodes to follow.
  h->recordCount = 0;
  return true;
}

// Works in two ways. A single warp grid block is changed in place and sent itself. For a grid
// list, the selected grid's record is copied, changed and sent through the command block. Only
// regular grids can change shape.
void CCanvasDragDlg::GridShapeCommand(int command) {
  if (!BlockReady()) return;
  if (WarpEditInit* h = GridHeader()) {
    if (h->tPtTopo != kCanvasRegular || !ShapeChange(command, h)) return;
    Send(pGridBlock);
    return;
  }
  if (pGridBlock->type != kGUICtrlTypeGridList || pCommandBlock == nullptr ||
      pCommandBlock->initBuffer == nullptr ||
      pCommandBlock->initSize < sizeof(CanvasGridCommandInit)) {
    return;
  }
  const int32_t i = canvas->GetSelectedGrid();
  WarpEditInit* record = nullptr;
  if (i < 0 || !FindGridListRecord(i, pGridBlock, &record, nullptr) ||
      record->tPtTopo != kCanvasRegular) {
    return;
  }
  // The change is made on a copy, so the list's record stays as it was even if the command cannot
  // be built.
  WarpEditInit copy = *record;
  if (!ShapeChange(command, &copy)) return;
  if (CreateWork(pCommandBlock, sizeof copy, &copy) != 1) return;
  FillGridCommandInit(reinterpret_cast<CanvasGridCommandInit*>(pCommandBlock->initBuffer), i);
  Send(pCommandBlock);
}

// The value of the notification is the kind of edit: 0 to 2 send node positions, 3 and 4 send only
// the header, and the replace kinds send a new header with all nodes. Grid lists take their own
// path in ListNotify.
void CCanvasDragDlg::OnCanvasNotify(const SCanvasNotify& note) {
  if (note.code != kCanvasNotifyEdit && note.code != kCanvasNotifyDragging) return;
  if (!BlockReady()) return;
  if (pGridBlock->type == kGUICtrlTypeGridList) {
    ListNotify(note.value);
    return;
  }
  WarpEditInit* h = GridHeader();
  if (h == nullptr) return;
  int32_t cols = 0, rows = 0;
  canvas->GetGridSize(0, &cols, &rows);
  const int64_t kind = note.value;
  if (kind >= 0 && kind <= 2) {
    // ExportGrid writes straight into the work buffer, so the size on the canvas must match the
    // header and n nodes must fit. A 3 x 3 regular grid needs room for 9.
    const int32_t n = RecordsOf(h->tPtTopo, cols * rows);
    if (pGridBlock->workBuffer == nullptr || static_cast<uint32_t>(cols) != h->cols ||
        static_cast<uint32_t>(rows) != h->rows || n == 0 ||
        pGridBlock->workSize < static_cast<uint32_t>(n) * sizeof(CanvasNode)) {
      return;
    }
    canvas->ExportGrid(reinterpret_cast<CanvasNode*>(pGridBlock->workBuffer), h->tPtTopo, 0);
    h->editMode = static_cast<int32_t>(kind);
    Send(pGridBlock);
  } else if (kind == 3 || kind == 4) {
    h->editMode = static_cast<int32_t>(kind);
    h->tPtInterpolate = canvas->GetGridInterpolate(0);
    h->tPtExtrapolate = canvas->GetGridExtrapolate(0);
    h->rows = static_cast<uint32_t>(rows);
    h->cols = static_cast<uint32_t>(cols);
    h->recordCount = 0;
    Send(pGridBlock);
  } else if (kind == kCanvasEditReplace || kind == kCanvasEditAllGrids) {
    const int32_t topology = canvas->GetGridTopology(0);
    // A four-corner grid with its centre takes five records, not columns x rows.
    const int32_t n = RecordsOf(topology, cols * rows);
    if (n == 0) return;
    // The topology or size may differ from what the block holds, so a work buffer of the new size
    // is made before any header field is changed. On failure the header is still the old one.
    if (CreateWork(pGridBlock, static_cast<uint32_t>(n) * sizeof(CanvasNode), nullptr) != 1) {
      return;
    }
    h = GridHeader();
    h->editMode = kCanvasEditReplace;
    h->tPtTopo = topology;
    h->tPtInterpolate = canvas->GetGridInterpolate(0);
    h->tPtExtrapolate = canvas->GetGridExtrapolate(0);
    h->rows = static_cast<uint32_t>(rows);
    h->cols = static_cast<uint32_t>(cols);
    h->recordCount = static_cast<uint32_t>(n);
    canvas->ExportGrid(reinterpret_cast<CanvasNode*>(pGridBlock->workBuffer), topology, 0);
    Send(pGridBlock);
  }
}

// List counterpart of OnCanvasNotify. An edit goes out through the command block, which names the
// grid and carries a header, followed by nodes where the kind needs them.
void CCanvasDragDlg::ListNotify(int64_t kind) {
  if (pCommandBlock == nullptr || pCommandBlock->initBuffer == nullptr ||
      pCommandBlock->initSize < sizeof(CanvasGridCommandInit)) {
    return;
  }
  auto* command = reinterpret_cast<CanvasGridCommandInit*>(pCommandBlock->initBuffer);
  const int32_t i = canvas->GetSelectedGrid();
  WarpEditInit* record = nullptr;
  CanvasNode* recordNodes = nullptr;
  // Replacing all grids needs no selection. For the other kinds this test guarantees that record
  // is set in the branches below.
  if (kind != kCanvasEditAllGrids &&
      (i < 0 || !FindGridListRecord(i, pGridBlock, &record, &recordNodes))) {
    return;
  }
  int32_t cols = 0, rows = 0;
  canvas->GetGridSize(i, &cols, &rows);
  // A record's header from grid k of the canvas: the whole grid.
  auto wholeHeader = [&](WarpEditInit* h, int32_t k) {
    int32_t c = 0, r = 0;
    canvas->GetGridSize(k, &c, &r);
    h->editMode = kCanvasEditReplace;
    h->tPtTopo = canvas->GetGridTopology(k);
    h->tPtInterpolate = canvas->GetGridInterpolate(k);
    h->tPtExtrapolate = canvas->GetGridExtrapolate(k);
    h->rows = static_cast<uint32_t>(r);
    h->cols = static_cast<uint32_t>(c);
    h->recordCount = static_cast<uint32_t>(RecordsOf(h->tPtTopo, c * r));
  };
  if (kind >= 0 && kind <= 2) {
    if (static_cast<uint32_t>(cols) != record->cols || static_cast<uint32_t>(rows) != record->rows)
      return;
    const int32_t n = RecordsOf(record->tPtTopo, cols * rows);
    // The export below overwrites the nodes stored in the list, so their number must be exactly
    // what the canvas will write.
    if (static_cast<uint32_t>(n) != record->recordCount) return;
    canvas->ExportGrid(recordNodes, record->tPtTopo, i);
    record->editMode = static_cast<int32_t>(kind);
    FillGridCommandInit(command, i);
    // The header and its nodes are copied as one run of bytes starting at record.
    const uint32_t bytes = sizeof(WarpEditInit) + record->recordCount * sizeof(CanvasNode);
    if (CreateWork(pCommandBlock, bytes, record) != 1) return;
    Send(pCommandBlock);
  } else if (kind == 3 || kind == 4) {
    WarpEditInit copy = *record;
    copy.editMode = static_cast<int32_t>(kind);
    copy.tPtInterpolate = canvas->GetGridInterpolate(i);
    copy.tPtExtrapolate = canvas->GetGridExtrapolate(i);
    copy.rows = static_cast<uint32_t>(rows);
    copy.cols = static_cast<uint32_t>(cols);
    copy.recordCount = 0;
    if (CreateWork(pCommandBlock, sizeof copy, &copy) != 1) return;
    FillGridCommandInit(command, i);
    Send(pCommandBlock);
  } else if (kind == kCanvasEditReplace) {
    // Starting from the list's record keeps the fields that wholeHeader does not set, such as
    // viewRatio and flags.
    WarpEditInit copy = *record;
    wholeHeader(&copy, i);
    if (copy.recordCount == 0) return;
    const uint32_t bytes = sizeof(WarpEditInit) + copy.recordCount * sizeof(CanvasNode);
    if (CreateWork(pCommandBlock, bytes, nullptr) != 1) return;
    std::memcpy(pCommandBlock->workBuffer, &copy, sizeof copy);
    canvas->ExportGrid(
        reinterpret_cast<CanvasNode*>(pCommandBlock->workBuffer + sizeof(WarpEditInit)),
        copy.tPtTopo, i);
    FillGridCommandInit(command, i);
    Send(pCommandBlock);
  } else if (kind == kCanvasEditAllGrids) {
    CanvasGridListInit list;
    std::memcpy(&list, pGridBlock->initBuffer, sizeof list);
    const int32_t m = list.qDisplays;
    // The display count leaves out grid 0. With m = 2 the loops below visit grids 0, 1 and 2, and
    // three records are sent.
    if (m <= 0 || m > canvas->GetGridCount()) return;
    // Summed in 64 bits, so that the byte count can be compared with UINT32_MAX before it is
    // narrowed.
    uint64_t total = 0;
    for (int32_t k = 0; k <= m; ++k) {
      int32_t c = 0, r = 0;
      canvas->GetGridSize(k, &c, &r);
      total += static_cast<uint64_t>(RecordsOf(canvas->GetGridTopology(k), c * r));
    }
    if (total == 0) return;
    const uint64_t bytes = uint64_t(m + 1) * sizeof(WarpEditInit) + total * sizeof(CanvasNode);
    if (bytes > UINT32_MAX || CreateWork(pCommandBlock, static_cast<uint32_t>(bytes), nullptr) != 1)
      return;
    uint8_t* out = pCommandBlock->workBuffer;
    for (int32_t k = 0; k <= m; ++k) {
      WarpEditInit* listRecord = nullptr;
      if (!FindGridListRecord(k, pGridBlock, &listRecord, nullptr)) return;
      WarpEditInit h = *listRecord;
      wholeHeader(&h, k);
      std::memcpy(out, &h, sizeof h);
      canvas->ExportGrid(reinterpret_cast<CanvasNode*>(out + sizeof h), h.tPtTopo, k);
      // Records are packed without gaps and differ in length, so the step depends on this grid's
      // own node count.
      out += sizeof h + h.recordCount * sizeof(CanvasNode);
    }
    *command = CanvasGridCommandInit{};
    command->iDisplay = -1;
    command->qRecords = m + 1;
    command->tOp = 3;
    Send(pCommandBlock);
  }
}

// Loads a list into the canvas, grid 0 included. The grid count is adjusted first, so that the
// loop covers the grids the list announces; it stops at the first record that cannot be found.
void CCanvasDragDlg::ApplyGridList(const lw::SLWUMA_GUICtrlData& list) {
  CanvasGridListInit init;
  if (list.initBuffer == nullptr || list.initSize < sizeof init) return;
  std::memcpy(&init, list.initBuffer, sizeof init);
  // The grid selection commands reach grids 0 to 55.
  if (init.qDisplays >= 0 && init.qDisplays != canvas->GetGridCount() && init.qDisplays <= 55) {
    canvas->SetGridCount(init.qDisplays);
  }
  WarpEditInit* h = nullptr;
  CanvasNode* nodes = nullptr;
  for (int32_t k = 0; k <= canvas->GetGridCount() && FindGridListRecord(k, &list, &h, &nodes);
       ++k) {
    canvas->SetViewRatio(h->viewRatio);
    canvas->SetBackgroundMode(h->flags[4] != 0 ? 1 : 2);
    // Read as a grid block, so that a header announcing more nodes than follow is refused.
    canvas->LoadGridBlock(reinterpret_cast<const uint8_t*>(h), sizeof *h,
                          reinterpret_cast<const uint8_t*>(nodes),
                          h->recordCount * static_cast<uint32_t>(sizeof(CanvasNode)), true, k);
  }
  if (!isEnabled()) setEnabled(true);
}

// Keeps background mode and image in step: mode 1 comes with pixels, mode 2 with none. The canvas
// is given the block's own buffer, so it must be released before that block is refilled or freed.
void CCanvasDragDlg::ApplyCameraImage() {
  if (camImageBlock.workBuffer != nullptr && camImageBlock.workSize > 40) {
    canvas->SetBackgroundMode(1);
    canvas->SetCameraImage(camImageBlock.workBuffer);
  } else {
    canvas->SetBackgroundMode(2);
    canvas->SetCameraImage(nullptr);
  }
}

// Returns 0 only when a needed read fails. A member that does not concern this dialog, or a block
// that is not ready, counts as success. The meaning of member depends on the block type: the
// camera image is member 2 for a grid list but member 1 for a single warp grid.
int CCanvasDragDlg::RefreshFromCore(int32_t member) {
  if (pGridBlock == nullptr || !IsValidBlock(*pGridBlock) || pGridBlock->workBuffer == nullptr ||
      !IsCoreLoaded()) {
    return 1;
  }
  auto read = [&](lw::SLWUMA_GUICtrlData* block) {
    return Core().GetInteractData(*block, idInteraction, member, nullptr, kInfinite) == 1;
  };
  auto readCamera = [&] {
    // The canvas lets go of the old pixels before the block is refilled.
    canvas->SetCameraImage(nullptr);
    const bool ok = read(&camImageBlock);
    // Runs after a failed read too, so the canvas is set to match whatever the block now holds.
    ApplyCameraImage();
    return ok ? 1 : 0;
  };
  if (pGridBlock->type == kGUICtrlTypeGridList) {
    if (member == 0) return pCommandBlock != nullptr && read(pCommandBlock) ? 1 : 0;
    if (member == 1) {
      if (!read(pGridBlock)) return 0;
      ApplyGridList(*pGridBlock);
      return 1;
    }
    if (member == 2) return readCamera();
    return 1;
  }
  if (pGridBlock->type == lw::kGUICtrlTypeWarpGrid) {
    if (member == 0) {
      if (!read(pGridBlock)) return 0;
      if (WarpEditInit* h = GridHeader()) {
        canvas->SetViewRatio(h->viewRatio);
        canvas->SetBackgroundMode(h->flags[4] != 0 ? 1 : 2);
        canvas->LoadGridBlock(pGridBlock->initBuffer, pGridBlock->initSize, pGridBlock->workBuffer,
                              pGridBlock->workSize, true, 0);
      }
      return 1;
    }
    if (member == 1) return readCamera();
  }
  return 1;
}

}  // namespace lumadesk
