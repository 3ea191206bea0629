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

LWCalibrationAdjustControl* CLumacoreClientDlg::CalibrationAdjustBinding() const {
  CPresenterContext* context = presenters_.GetCurrentContext();
  return context != nullptr && context->HasAdjustBinding() ? &context->adjust : nullptr;
}

// The context has fetched the changed member already; the window sees the new per-display block.
void CLumacoreClientDlg::OnCalibrationAdjustData(int32_t id, int32_t member) {
  LWCalibrationAdjustControl* binding = CalibrationAdjustBinding();
  if (binding == nullptr || binding->GetInteractionId() != id) return;
  if (member == kDisplayAdjustMember && compoundAdjust_ != nullptr) {
    compoundAdjust_->SetAdjustData(binding->Member(kDisplayAdjustMember));
  }
  UpdateAdjustButton();
}

void CLumacoreClientDlg::OnCalibrationAdjustEnd(int32_t id) {
  LWCalibrationAdjustControl* binding = CalibrationAdjustBinding();
  if (binding == nullptr || binding->GetInteractionId() != id) return;
  if (compoundAdjust_ != nullptr) compoundAdjust_->done(0);
}

int CLumacoreClientDlg::OpenCompoundAdjust(int* error) {
  LWCalibrationAdjustControl* binding = CalibrationAdjustBinding();
  if (binding == nullptr) {
    if (error != nullptr) *error = 13;
    return 0;
  }
  return OpenDisplayCompoundAdjust(*binding, guiProfile_ != kProfileExtern3DModel, this,
                                   &compoundAdjust_, error);
}

void CLumacoreClientDlg::UpdateAdjustButton() {
  if (adjustButton_ == nullptr) return;
  LWCalibrationAdjustControl* binding = CalibrationAdjustBinding();
  adjustButton_->setEnabled(binding != nullptr &&
                            binding->Member(kDisplayAdjustMember).IsOfType(18, false));
}

}  // namespace lumadesk
