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
  to->SetEditMode(from.GetEditMode());
  to->SetOptionFlags(options, allowed);
  to->SetGridCount(from.GetGridCount());
  to->SelectGrid(from.GetSelectedGrid());
  to->CopyViewState(from);
  to->CopyCanvasContent(from);
  to->SetViewRatio(from.GetViewRatio());
}

}  // namespace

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
  setAutoFillBackground(true);
  canvas = new CCanvasDragCtrl(this);
  canvas->setObjectName(QStringLiteral("100"));
  canvas->setGeometry(rect());
}

void CCanvasDragDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  canvas->setGeometry(0, 0, event->size().width(), event->size().height());
}

void CCanvasDragDlg::AdoptCanvasState(CCanvasDragCtrl* opener) {
  if (opener == nullptr) return;
  opener->setEnabled(false);
  opener->hide();
  int32_t options = 0, allowed = 0;
  opener->GetOptionMasks(&options, &allowed);
  fHeldAllowedBits = 0;
  if ((allowed & kCanvasOptExportVC) != 0) {
    allowed &= ~kCanvasOptExportVC;
    fHeldAllowedBits = kCanvasOptExportVC;
  }
  TakeCanvasState(canvas, *opener, options, allowed);
  canvas->StoreSnapshot();
  canvas->SetHotEnlargeButton(true);
}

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

void CCanvasDragDlg::OnCanvasCommand(CCanvasDragCtrl*, int command) {
  if (command == kCmdEnlarge) {
    reject();
    return;
  }
  if (command == kCmdWarpingChanged) {
    if (auto* host = dynamic_cast<CCanvasHost*>(owner_)) host->OnCanvasCommand(canvas, command);
    return;
  }
  // "calculate edgeblend" and "on projector warp" have no effect while the dialog is open.
  if (command == kCmdEdgeBlend || command == kCmdOnProjector) return;
  GridShapeCommand(command);
}

void CCanvasDragDlg::SetBinding(int32_t interaction, lw::SLWUMA_GUICtrlData* gridBlock) {
  idInteraction = interaction;
  pGridBlock = gridBlock;
}

WarpEditInit* CCanvasDragDlg::GridHeader() const {
  if (pGridBlock == nullptr || pGridBlock->initBuffer == nullptr ||
      pGridBlock->initSize < sizeof(WarpEditInit) || idInteraction < 0 || iSendMember < 0) {
    return nullptr;
  }
  return reinterpret_cast<WarpEditInit*>(pGridBlock->initBuffer);
}

void CCanvasDragDlg::Send() {
  if (send) {
    send(idInteraction, iSendMember, *pGridBlock);
  } else if (IsCoreLoaded()) {
    Core().SetInteractData(idInteraction, iSendMember, *pGridBlock, nullptr, kInfinite);
  }
}

void CCanvasDragDlg::GridShapeCommand(int command) {
  WarpEditInit* h = GridHeader();
  if (h == nullptr || pGridBlock->type != lw::kGUICtrlTypeWarpGrid || h->tPtTopo != kCanvasRegular)
    return;
  const uint32_t c = h->cols, r = h->rows;
  uint32_t* field = nullptr;
  uint32_t value = 0;
  int32_t* kind = nullptr;
  int32_t kindValue = 0;
  if (command == kCmdLessColumns && c > 2) {
    field = &h->cols, value = (c + 1) / 2;
  } else if (command == kCmdMoreColumns) {
    field = &h->cols, value = 2 * c - 1;
  } else if (command == kCmdLessRows && r > 2) {
    field = &h->rows, value = (r + 1) / 2;
  } else if (command == kCmdMoreRows) {
    field = &h->rows, value = 2 * r - 1;
  } else if (command >= kCmdColumnsBase + 2 && command <= kCmdColumnsBase + 49) {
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
    if (value == *field || value < 2 || value > kCanvasMaxSide) return;
    *field = value;
    h->editMode = 3;
  } else if (kind != nullptr) {
    if (*kind == kindValue) return;
    *kind = kindValue;
    h->editMode = 4;
  } else {
    return;
  }
  h->recordCount = 0;
  Send();
}

void CCanvasDragDlg::OnCanvasNotify(const SCanvasNotify& note) {
  if (note.code != kCanvasNotifyEdit && note.code != kCanvasNotifyDragging) return;
  WarpEditInit* h = GridHeader();
  if (h == nullptr || pGridBlock->type != lw::kGUICtrlTypeWarpGrid) return;
  int32_t cols = 0, rows = 0;
  canvas->GetGridSize(0, &cols, &rows);
  // The records a grid of a kind takes: four corners and, for kind 1, the centre as a fifth.
  auto records = [](int32_t topology, int32_t count) {
    if (topology == kCanvasFourCornersCentre && count == 4) return 5;
    return topology == kCanvasFourCorners || topology == kCanvasRegular ? count : 0;
  };
  const int64_t kind = note.value;
  if (kind >= 0 && kind <= 2) {
    const int32_t n = records(h->tPtTopo, cols * rows);
    if (pGridBlock->workBuffer == nullptr || static_cast<uint32_t>(cols) != h->cols ||
        static_cast<uint32_t>(rows) != h->rows || n == 0 ||
        pGridBlock->workSize < static_cast<uint32_t>(n) * sizeof(CanvasNode)) {
      return;
    }
    canvas->ExportGrid(reinterpret_cast<CanvasNode*>(pGridBlock->workBuffer), h->tPtTopo, 0);
    h->editMode = static_cast<int32_t>(kind);
    Send();
  } else if (kind == 3 || kind == 4) {
    h->editMode = static_cast<int32_t>(kind);
    h->tPtInterpolate = canvas->GetGridInterpolate(0);
    h->tPtExtrapolate = canvas->GetGridExtrapolate(0);
    h->rows = static_cast<uint32_t>(rows);
    h->cols = static_cast<uint32_t>(cols);
    h->recordCount = 0;
    Send();
  } else if (kind == kCanvasEditReplace || kind == kCanvasEditAllGrids) {
    const int32_t topology = canvas->GetGridTopology(0);
    // A four-corner grid with its centre takes five records, not columns x rows.
    const int32_t n = records(topology, cols * rows);
    if (n == 0) return;
    if (!IsCoreLoaded() ||
        Core().CreateWorkBuffer(*pGridBlock, static_cast<uint32_t>(n) * sizeof(CanvasNode),
                                nullptr) != 1) {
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
    Send();
  }
}

}  // namespace lumadesk
