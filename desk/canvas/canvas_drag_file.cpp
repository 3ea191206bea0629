// "save VC" and "load VC": the selected grid to and from a virtual-canvas file chosen by the user.
#include <QFileDialog>
#include <QFileInfo>

#include "desk/canvas/canvas_drag_ctrl.h"
#include "desk/canvas/canvas_vvc_file.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

constexpr const char* kLastVCDir = "LastVCDir";

// The file the user picks, the last one chosen offered as the start; empty when cancelled.
QString PickVvcFile(QWidget* owner, bool open) {
  QString start;
  char16_t last[260] = {};
  if (ReadRegistryString(QString::fromLatin1(kLumadeskRegistryKey), QString::fromLatin1(kLastVCDir),
                         last, 260) == 1) {
    start = QFileInfo(QString::fromUtf16(last)).absolutePath();
  }
  QFileDialog dialog(owner, QString(), start,
                     QStringLiteral("virtual canvas (*.vvc);;All Files (*)"));
  dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("vvc"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().first();
  WriteRegistryString(QString::fromLatin1(kLumadeskRegistryKey), QString::fromLatin1(kLastVCDir),
                      path);
  return path;
}

}  // namespace

void CCanvasDragCtrl::OnSaveVC() {
  const QString path = PickVvcFile(this, false);
  const CanvasGrid* grid = SelectedGrid();
  if (path.isEmpty() || grid == nullptr) return;
  SaveVvcFile(*grid, path.toStdString());
}

void CCanvasDragCtrl::OnLoadVC() {
  const QString path = PickVvcFile(this, true);
  CanvasGrid* grid = MutableGrid(iSelGrid);
  if (path.isEmpty() || grid == nullptr) return;
  CanvasGrid read = *grid;
  // A refused file leaves the grid and the history as they were.
  if (LoadVvcFile(path.toStdString(), &read) != 1) return;
  StoreSnapshot();
  grid = MutableGrid(iSelGrid);
  if (grid == nullptr) return;
  *grid = read;
  NotifyParent(kCanvasNotifyEdit, kCanvasEditAllGrids);
  RebuildHandles(false);
  Repaint();
}

}  // namespace lumadesk
