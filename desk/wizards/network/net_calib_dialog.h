#pragma once
// The frame of every dialog of the network wizard (CNetCalibDialog): built like the single-client
// frame (the session's progress in a bar, Cancel that asks before aborting the whole session,
// Next and Back on the step's own interaction, the show and placement requests to the main
// window), but on the network session (interaction type 28), with the template's caption as it
// stands, without mouse snapping, and reporting itself to the main window as the network wizard
// (kind 2; the progress window's placement is kind 3, kept apart from the steps').
#include <cstdint>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"
#include "desk/wizards/frame/calib_dialog.h"

namespace lumadesk {

// The network session's interaction type and the wizard kinds in the messages to the main
// window.
inline constexpr int32_t kNetworkSessionType = 28;
inline constexpr uint32_t kNetworkWizardKind = 2;
inline constexpr int32_t kNetworkLogPlacement = 3;

class CNetCalibDialog : public CWizardDialog {
  Q_OBJECT
 public:
  CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent);
  ~CNetCalibDialog() override;

  LWNetInteractControl* Session() const { return pSessionCtrl; }

  // The main window never forwards the updates of network interactions: 1.
  virtual int OnInteractUpdate(const SLWInteractMsg& msg);
  // New data of the session (type 28): re-read, progress and session state followed; 1 when
  // handled. The dialogs call the frame's first.
  virtual int OnInteractDataChanged(const SLWInteractMsg& msg);
  // The step's own interaction (-1 for the pages of the session itself).
  virtual int32_t StepInteractionId() const { return -1; }

 protected:
  // The progress window reports its placement apart from the steps'.
  CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent,
                  int32_t placement);

  LWNetInteractControl* pSessionCtrl;
};

}  // namespace lumadesk
