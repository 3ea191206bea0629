/*
 * Binds the page to its interaction and hands the control to the display list object, which fills
 * the rows. The constructor binds and fetches once the widgets exist, OnInitDialog fills the list,
 * and later messages for member 0 refetch the block and refresh the list.
 */
#include "desk/wizards/single/calib_step11.h"

#include <QLabel>
#include <QVBoxLayout>

#include "desk/shell/dialog_bases.h"

namespace lumadesk {
namespace {

constexpr int kStepInteraction = 26;

}  // namespace

CCalibStep11::CCalibStep11(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 1608, parent) {
  setWindowTitle(tr("Set precalibration parameter"));
  auto* layout = new QVBoxLayout(this);
  displays_ = new CPrecalibDisplays(this, stepCtrl, layout, tr("create mask.."));
  auto* hint =
      new QLabel(tr("Press and hold SHIFT key while clicking left mouse button to toggle "
                    "mouse snapping."));
  hint->setObjectName(ControlName(1134));
  hint->setWordWrap(true);
  hint->hide();
  layout->addWidget(hint);
  AddStepButtons(
      layout, [this] { StepNext(stepCtrl); }, [this] { StepBack(stepCtrl); });
  // A result of 3 that is already set is kept and nothing is bound. Otherwise bind and fetch must
  // both return 1, or the result becomes 3.
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
  }
  bMouseSnap = bHideWhileBusy;
}

bool CCalibStep11::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  if (auto* hint = findChild<QLabel*>(ControlName(1134))) hint->setVisible(bMouseSnap == 1);
  displays_->RefreshList();
  return true;
}

int CCalibStep11::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  CCalibDialog::OnInteractDataChanged(msg);
  if (msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId()) return 0;
  // Another member's message, or a failed fetch, leaves the list alone yet still returns 1.
  if (msg.member == 0 && stepCtrl.FetchMember(0) == 1) displays_->RefreshList();
  return 1;
}

}  // namespace lumadesk
