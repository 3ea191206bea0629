// The main window's side of the export and conversion interactions: which dialog answers them,
// its binding made and fetched before it shows, and the core's messages passed on to it.
#include "desk/dialogs/export/convert_dialog.h"
#include "desk/dialogs/export/export_dialogs.h"
#include "desk/main/main_window.h"
#include "desk/shell/agent_control.h"

namespace lumadesk {
namespace {

// The GUI profile whose export is the reduced dialog of the extern 3D model set-ups.
constexpr int32_t kExtern3DModelProfile = 1;

// Runs the dialog modally while the window holds it, so that the core's messages reach it.
int RunHeld(QDialog& dialog, QPointer<QWidget>& held) {
  held = &dialog;
  const int result = dialog.exec();
  if (held == &dialog) held = nullptr;
  return result;
}

}  // namespace

void CLumacoreClientDlg::RunCommerceDialog(int32_t id, int32_t slot, int32_t type) {
  const HeldWindowSlot slotOfType = type == 5 ? kHeldExport : kHeldConvert;
  if (held_[slotOfType] != nullptr) {
    // One dialog per interaction kind: a second interaction while the first runs is answered.
    Abort(id, type);
    return;
  }
  if (type == 5) {
    LWCalibCommerceExport binding;
    if (binding.BindWithSlot(id, slot) != 1 || binding.FetchAll() != 1) {
      binding.Reset();
      Abort(id, type);
      return;
    }
    if (guiProfile_ == kExtern3DModelProfile) {
      CLWCalibExportExtern3DModelDialog dialog(&binding, this);
      RunHeld(dialog, held_[slotOfType]);
    } else {
      CLWCalibExportDialog dialog(&binding, this);
      RunHeld(dialog, held_[slotOfType]);
    }
    return;
  }
  LWCalibCommerceConvert binding;
  if (binding.BindWithSlot(id, slot) != 1 || binding.FetchAll() != 1) {
    binding.Reset();
    Abort(id, type);
    return;
  }
  CLWCalibConvertDialog dialog(&binding, this);
  RunHeld(dialog, held_[slotOfType]);
}

void CLumacoreClientDlg::ForwardCommerceData(int32_t id, int32_t member, int32_t type) {
  auto* dialog = qobject_cast<CLWCommerceDialog*>(held_[type == 5 ? kHeldExport : kHeldConvert]);
  // Hidden with the program's other windows or not yet on screen, it still follows the core.
  if (dialog != nullptr) dialog->OnInteractDataChanged(id, member);
}

void CLumacoreClientDlg::ForwardCommerceEnd(int32_t id, int32_t type) {
  auto* dialog = qobject_cast<CLWCommerceDialog*>(held_[type == 5 ? kHeldExport : kHeldConvert]);
  if (dialog != nullptr && dialog->BoundTo(id)) dialog->CloseInteraction();
}

}  // namespace lumadesk
