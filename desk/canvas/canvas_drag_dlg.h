#pragma once
// The "Virtual Canvas" dialog: a window that shows an opener's virtual-canvas control large. While
// it runs, the opener's control is hidden and disabled and its whole state (grids, history, view,
// options without "e&xport VC") lives in the dialog's control; closing the dialog (its enlarge
// button, the close button or Esc) hands the state back.
#include <QDialog>
#include <functional>

#include "core/runtime/base/gui_ctrl_data.h"
#include "desk/canvas/canvas_drag_ctrl.h"
#include "desk/canvas/canvas_grid_list.h"

namespace lumadesk {

class CCanvasDragDlg : public QDialog, public CCanvasHost {
  Q_OBJECT
 public:
  // owner receives the forwarded warping switch (50044) through its own CCanvasHost.
  explicit CCanvasDragDlg(QWidget* owner);
  ~CCanvasDragDlg() override;

  void AdoptCanvasState(CCanvasDragCtrl* opener);
  void ReturnCanvasState(CCanvasDragCtrl* opener);
  void SetCanvasOptions(int options, int allowed) { canvas->SetOptionFlags(options, allowed); }

  // The opener's binding: its grid block (control type 7, one grid; owned by the opener) and the
  // interaction it belongs to. The dialog turns its control's grid-shape commands and edits into
  // that block and sends it under iSendMember.
  void SetBinding(int32_t interaction, lw::SLWUMA_GUICtrlData* gridBlock,
                  lw::SLWUMA_GUICtrlData* commandBlock = nullptr);
  // Re-reads a member of the interaction after the core announced new data: 1 done or nothing
  // to do, 0 when the core refused the read (the canvas keeps its state).
  int RefreshFromCore(int32_t member);
  // The grids of a grid list into the canvas: the count, and per record the view ratio, the
  // background and the grid.
  void ApplyGridList(const lw::SLWUMA_GUICtrlData& list);
  // The camera image block's picture as the canvas background (none without pixels).
  void ApplyCameraImage();
  // How a block reaches the core; the core's LWSetInteractData unless replaced.
  std::function<int(int32_t id, int32_t member, const lw::SLWUMA_GUICtrlData& block)> send;

  void OnCanvasCommand(CCanvasDragCtrl* from, int command) override;
  void OnCanvasNotify(const SCanvasNotify& note) override;

  CCanvasDragCtrl* canvas;
  lw::SLWUMA_GUICtrlData* pGridBlock = nullptr;
  lw::SLWUMA_GUICtrlData* pCommandBlock = nullptr;
  int32_t idInteraction = -1;
  int32_t iSendMember = 0;
  int32_t fHeldAllowedBits = 0;
  // The camera picture read while the dialog is open; the canvas shows its pixels in place.
  lw::SLWUMA_GUICtrlData camImageBlock{};

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool BlockReady() const;
  WarpEditInit* GridHeader() const;
  void Send(lw::SLWUMA_GUICtrlData* block);
  int CreateWork(lw::SLWUMA_GUICtrlData* block, uint32_t size, const void* source);
  void GridShapeCommand(int command);
  void ListNotify(int64_t kind);
  // The header field a grid-shape command changes and its new value; false when it changes
  // nothing.
  static bool ShapeChange(int command, WarpEditInit* h);

  QWidget* owner_;
};

}  // namespace lumadesk
