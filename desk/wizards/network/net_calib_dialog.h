#pragma once
// The frame of every dialog of the network wizard (CNetCalibDialog): built like the single-client
// frame (the session's progress in a bar, Cancel that asks before aborting the whole session,
// Next and Back on the step's own interaction, the show and placement requests to the main
// window), but on the network session (interaction type 28), with the template's caption as it
// stands, without mouse snapping, and reporting itself to the main window as the network wizard
// (kind 2; the progress window's placement is kind 3, kept apart from the steps').
#include <cstdint>
#include <functional>

#include "desk/shell/agent_control.h"
#include "desk/shell/dialog_bases.h"
#include "desk/wizards/frame/calib_dialog.h"

class QBoxLayout;
class QProgressBar;

namespace lumadesk {

// The network session's interaction type and the wizard kinds in the messages to the main
// window.
inline constexpr int32_t kNetworkSessionType = 28;
inline constexpr uint32_t kNetworkWizardKind = 2;
inline constexpr int32_t kNetworkLogPlacement = 3;

class CNetCalibDialog : public CToolTipDialog {
  Q_OBJECT
 public:
  CNetCalibDialog(LWNetInteractControl* session, int templateId, QWidget* parent);
  ~CNetCalibDialog() override;

  // 1 ready to be shown, 3 its binding failed (never shown), 2 once it has gone.
  int32_t InitResult() const { return tInitResult; }
  bool IsRunning() const { return running_; }
  LWNetInteractControl* Session() const { return pSessionCtrl; }
  bool HideWhileBusy() const { return bHideWhileBusy != 0; }

  // The main window never forwards the updates of network interactions: 1.
  virtual int OnInteractUpdate(const SLWInteractMsg& msg);
  // New data of the session (type 28): re-read, progress and session state followed; 1 when
  // handled. The dialogs call the frame's first.
  virtual int OnInteractDataChanged(const SLWInteractMsg& msg);
  // Member 2 of the session changed.
  virtual void OnSessionStateChanged(int changed);

  void UpdateProgress();
  // Asks, then aborts the whole session (the dialog ends with Cancel); No keeps the dialog.
  void Cancel();
  void AbortSession();
  // Next and Back answer the step's interaction; both end the step with IDOK when the core took
  // the answer, a refusal runs Cancel.
  void StepNext(LWAgentControl& step);
  void StepBack(LWAgentControl& step);

  void done(int result) override;
  void reject() override;
  void setVisible(bool visible) override;

 protected:
  bool OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The placement kind the dialog reports: 2 for the steps, 3 for the progress window.
  virtual int32_t PlacementKind() const { return static_cast<int32_t>(kNetworkWizardKind); }
  void AddStepButtons(QBoxLayout* layout, const std::function<void()>& next,
                      const std::function<void()>& back);

  LWNetInteractControl* pSessionCtrl;
  QProgressBar* ctrlProgress = nullptr;
  int32_t tInitResult = 0;
  int32_t bFirstProgress = 1;
  int32_t bFirstShow = 1;
  int32_t bShowOnOpen = 1;
  int32_t bHideWhileBusy = 0;
  int32_t bMouseSnap = 0;

 private:
  void ComputeHideWhileBusy();
  bool running_ = false;
};

}  // namespace lumadesk
