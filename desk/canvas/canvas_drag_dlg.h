#pragma once
// The "Virtual Canvas" dialog: a window that shows an opener's virtual-canvas control large. While
// it runs, the opener's control is hidden and disabled and its whole state (grids, history, view,
// options without "e&xport VC") lives in the dialog's control; closing the dialog (its enlarge
// button, the close button or Esc) hands the state back.
#include <QDialog>
#include <functional>

#include "desk/canvas/canvas_drag_ctrl.h"

namespace lumadesk {

class CCanvasDragDlg : public QDialog, public CCanvasHost {
  Q_OBJECT
 public:
  // owner receives the forwarded warping switch (50044) through its own CCanvasHost.
  explicit CCanvasDragDlg(QWidget* owner);

  void AdoptCanvasState(CCanvasDragCtrl* opener);
  void ReturnCanvasState(CCanvasDragCtrl* opener);
  void SetCanvasOptions(int options, int allowed) { canvas->SetOptionFlags(options, allowed); }

  // What the dialog does with its control's edits and grid commands beyond closing and the
  // warping switch; the opener that talks to the core sets it.
  std::function<void(int command)> onGridCommand;
  std::function<void(const SCanvasNotify& note)> onEdit;

  void OnCanvasCommand(CCanvasDragCtrl* from, int command) override;
  void OnCanvasNotify(const SCanvasNotify& note) override;

  CCanvasDragCtrl* canvas;
  int32_t fHeldAllowedBits = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* owner_;
};

}  // namespace lumadesk
