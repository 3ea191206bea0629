// The calibration adjustment of the presenting core process (interaction type 1): bound when
// the core opens it, its changed members fetched, and the individual display adjustment window
// ("Ad&just projectors") opened on its per-display block, told of each new version of that
// block and closed when the interaction ends.
#include <QPushButton>

#include "desk/adjust/disp_comp_adjust.h"
#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"

namespace lumadesk {
namespace {

constexpr int kDisplayAdjustMember = 4;
constexpr int32_t kProfileExtern3DModel = 1;

}  // namespace

void CLumacoreClientDlg::OnCalibrationAdjustBegin(int32_t id, int32_t slot) {
  if (calibAdjust_.IsBound() && calibAdjust_.GetInteractionId() != id) {
    // A newer adjustment replaces the one still bound; its window goes with it.
    OnCalibrationAdjustEnd(calibAdjust_.GetInteractionId());
  }
  if (!calibAdjust_.IsBound() &&
      (calibAdjust_.BindWithSlot(id, slot) != 1 || calibAdjust_.FetchAll() != 1)) {
    calibAdjust_.Reset();
    Abort(id, 1);
  }
  UpdateAdjustButton();
}

void CLumacoreClientDlg::OnCalibrationAdjustData(int32_t id, int32_t member) {
  if (!calibAdjust_.IsBound() || calibAdjust_.GetInteractionId() != id) return;
  if (calibAdjust_.FetchMember(member) != 1) return;
  if (member == kDisplayAdjustMember && compoundAdjust_ != nullptr) {
    compoundAdjust_->SetAdjustData(calibAdjust_.Member(kDisplayAdjustMember));
  }
  UpdateAdjustButton();
}

void CLumacoreClientDlg::OnCalibrationAdjustEnd(int32_t id) {
  if (!calibAdjust_.IsBound() || calibAdjust_.GetInteractionId() != id) return;
  if (compoundAdjust_ != nullptr) compoundAdjust_->done(0);
  calibAdjust_.Free();
  UpdateAdjustButton();
}

int CLumacoreClientDlg::OpenCompoundAdjust(int* error) {
  return OpenDisplayCompoundAdjust(calibAdjust_, guiProfile_ != kProfileExtern3DModel, this,
                                   &compoundAdjust_, error);
}

void CLumacoreClientDlg::UpdateAdjustButton() {
  if (adjustButton_ == nullptr) return;
  adjustButton_->setEnabled(calibAdjust_.IsBound() &&
                            calibAdjust_.Member(kDisplayAdjustMember).IsOfType(18, false));
}

}  // namespace lumadesk
