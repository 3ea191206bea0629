/*
 * Ties the general wizard frame to the network session by passing the network wizard kind to its
 * constructor and the network session type to its data handler.
 */
#include "desk/wizards/network/net_calib_dialog.h"

namespace lumadesk {

// Back, once the core took it, ends a network step like Next.
CNetCalibDialog::CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent,
                                 int32_t placement)
    : CWizardDialog(session, templateId, parent, kNetworkWizardKind, placement, kResultNext),
      pSessionCtrl(session) {}

// Ordinary steps use the wizard kind, 2, as their placement too; a window with its own placement
// takes the four-argument constructor.
CNetCalibDialog::CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent)
    : CNetCalibDialog(session, templateId, parent, static_cast<int32_t>(kNetworkWizardKind)) {}

CNetCalibDialog::~CNetCalibDialog() = default;

int CNetCalibDialog::OnInteractUpdate(const SLWInteractMsg& /*msg*/) {
  return 1;
}

int CNetCalibDialog::OnInteractDataChanged(const SLWInteractMsg& msg) {
  return OnSessionData(msg, kNetworkSessionType, 4);
}

}  // namespace lumadesk
