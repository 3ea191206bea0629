#pragma once
// What the wizards' tests share: a front end of the core's own (its window, the core started on
// it), which binds the single-client session as the main window does and hands the interactions
// that begin to the test, the calibration of the virtual rig asked for as the Calibration menu
// asks for it, and the answers a user gives to a modal box.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "desk/shell/agent_control.h"
#include "desk/shell/frontend_window.h"

class QWidget;

namespace lumadesk::testing_support {

class CoreFrontEnd {
 public:
  CoreFrontEnd();
  ~CoreFrontEnd();
  bool Started() const { return started_; }
  // Asks for a single calibration with a front end taking part (interactive steps).
  bool RequestCalibration();
  // Waits until an interaction of type is open whose begin was not handed out before (the core
  // may give a later interaction the number of one that ended); false after timeoutMs.
  bool WaitForBegin(int32_t type, SLWInteractMsg* msg, int timeoutMs);
  // The core is loaded before the session's blocks are made.
  const bool loaded;
  // The single-client session, bound when its interaction begins.
  LWProgressControl session;
  // Every data message of the core, decoded (type, member, id), handed here while set.
  std::function<void(const SLWInteractMsg&)> onData;
  std::vector<SLWInteractMsg> ended;

 private:
  void OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  std::unique_ptr<FrontendWindow> window_;
  std::vector<SLWInteractMsg> begun_;
  std::set<size_t> taken_;  // the begins handed out (indices into begun_)
  bool started_ = false;
};

// Clicks the button of id in the next message box once it shows, keeping its text.
void AnswerNextBox(int buttonId, QString* text);

}  // namespace lumadesk::testing_support
