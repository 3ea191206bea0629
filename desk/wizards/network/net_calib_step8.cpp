/*
 * Runs one page of the network wizard: the constructor binds the step's interaction and reads its
 * data, OnInitDialog fills the display list, and a later change of member 0 fetches that member
 * again and refills the list.
 */
#include "desk/wizards/network/net_calib_step8.h"

#include <QVBoxLayout>

namespace lumadesk {
namespace {

constexpr int kStepInteraction = 37;

}  // namespace

CNetCalibStep8::CNetCalibStep8(LWNetInteractControl* session, const SLWInteractMsg& msg,
                               QWidget* parent)
    : CNetCalibDialog(session, 1409, parent) {
  setWindowTitle(tr("Set precalibration parameter"));
  auto* layout = new QVBoxLayout(this);
  displays_ = new CPrecalibDisplays(this, stepCtrl, layout, tr("new/edit mask"));
  AddStepButtons(
      layout, [this] { StepNext(stepCtrl); }, [this] { StepBack(stepCtrl); });
  // A 3 from the base class stays; otherwise 1 needs both the bind and the full fetch to succeed.
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
  }
  bMouseSnap = 0;
}

bool CNetCalibStep8::OnInitDialog() {
  CNetCalibDialog::OnInitDialog();
  displays_->RefreshList();
  return true;
}

int CNetCalibStep8::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  CNetCalibDialog::OnInteractDataChanged(msg);
  if (msg.type != kStepInteraction || msg.id != stepCtrl.GetInteractionId()) return 0;
  if (msg.member == 0 && stepCtrl.FetchMember(0) == 1) displays_->RefreshList();
  return 1;
}

}  // namespace lumadesk
