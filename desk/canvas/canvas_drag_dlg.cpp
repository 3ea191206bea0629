// The "Virtual Canvas" dialog.
#include "desk/canvas/canvas_drag_dlg.h"

#include <QPalette>
#include <QResizeEvent>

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
  if (onGridCommand) onGridCommand(command);
}

void CCanvasDragDlg::OnCanvasNotify(const SCanvasNotify& note) {
  if (onEdit) onEdit(note);
}

}  // namespace lumadesk
