/*
 * Runs the core against a front-end window so that wizard tests can wait for its interactions. The
 * constructor creates the window and passes its handle to the core's Init; the core's messages
 * then arrive in OnMessage, which decodes them, binds or frees the session and records begins and
 * ends. WaitForBegin searches the recorded begins and hands each out once. RequestCalibration
 * waits the same way and so uses up one begin of type 2 and one of type 0.
 */
#include "desk/wizards/frame/wizard_test_support.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <cstring>

#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "platform/os/messages.h"

namespace lumadesk::testing_support {

CoreFrontEnd::CoreFrontEnd() : loaded(LoadTestCore()) {
  if (!loaded) return;
  window_ = std::make_unique<FrontendWindow>(
      [this](uint32_t m, lwos::WPARAM w, lwos::LPARAM l) { OnMessage(m, w, l); });
  LWRunTimeEnvironement::SLWAppFrontendData start;
  // Whatever is not set below reaches the core as zero.
  std::memset(&start, 0, sizeof start);
  start.bUseWebCtrl = start.bUseUdpCtrl = start.bUseNci = start.qNciRecvBuffer = -1;
  start.hFrontendWnd = window_->Handle();
  start.hInstance = lwos::GetModuleHandle(nullptr);
  start.bFrontendFlag = 1;
  start.reserved = 1;
  const std::string data = NewFolder("wizard-core") + "/";
  std::snprintf(start.strDataPath, sizeof start.strDataPath, "%s", data.c_str());
  started_ = Core().Init(&start) == 0;
  EXPECT_TRUE(started_) << "the core did not start";
}

CoreFrontEnd::~CoreFrontEnd() {
  // Runs before the members are destroyed, so the window whose handle the core holds still exists
  // during the shutdown.
  if (started_) Core().Terminate(kInfinite);
}

bool CoreFrontEnd::RequestCalibration() {
  // The display configuration first, and the displays set up as the main window asks for it.
  SLWInteractMsg displays;
  if (!WaitForBegin(2, &displays, 60000)) return false;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest setup;
  setup.category = 1;
  setup.code = 1;
  setup.fFlags = 1;
  setup.params[0] = 0;
  setup.params[1] = 1;
  setup.params[2] = 0;
  setup.params[3] = 7;
  setup.origin = 1;
  int setupErr = 0;
  const int setupResult = Core().BehaviourRequest(setup, &setupErr, 1, kInfinite);
  // The setup has to report exactly 1, while the calibration request at the end passes with any
  // result that is not negative.
  if (setupResult != 1) return false;
  SLWInteractMsg process;
  if (!WaitForBegin(0, &process, 60000)) return false;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 5;
  request.params[3] = 0x3;
  int err = 0;
  return Core().BehaviourRequest(request, &err, 0, kInfinite) >= 0;
}

void CoreFrontEnd::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  SLWInteractMsg msg;
  if (message == lw::WM_LW_INTERACTION_BEGIN) {
    msg.type = static_cast<int32_t>(wParam);
    // Id and member share lParam: 0x00040007 gives id 7 and member 4.
    msg.id = static_cast<int32_t>(lParam & 0xFFFF);
    msg.member = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
    // Binding comes before the begin is recorded, so a test that gets a type 8 begin from
    // WaitForBegin finds the binding already attempted.
    if (msg.type == 8 && !session.IsBound()) {
      // The session as the main window binds it.
      if (session.BindWithSlot(msg.id, msg.member) != 1 || session.FetchAll() != 1) {
        session.Reset();
        ADD_FAILURE() << "the session could not be bound";
      }
    }
    begun_.push_back(msg);
  } else if (message == lw::WM_LW_INTERACTION_DATA) {
    // Packed differently from a begin: type and member share wParam, so 0x001C0001 is type 28,
    // member 1, and lParam is the id alone.
    msg.type = static_cast<int32_t>(wParam >> 16);
    msg.member = static_cast<int32_t>(wParam & 0xFFFF);
    msg.id = static_cast<int32_t>(lParam);
    if (onData) onData(msg);
  } else if (message == lw::WM_LW_INTERACTION_END) {
    msg.type = static_cast<int32_t>(wParam);
    msg.id = static_cast<int32_t>(lParam);
    // The end of another interaction leaves the session bound.
    if (session.GetInteractionId() == msg.id) session.Free();
    ended.push_back(msg);
  }
}

bool CoreFrontEnd::WaitForBegin(int32_t type, SLWInteractMsg* msg, int timeoutMs) {
  return WaitUntil(
      [&] {
        for (size_t i = 0; i < begun_.size(); ++i) {
          // Begins are tracked by index, not id, since an id can come back for a later
          // interaction.
          if (begun_[i].type != type || taken_.count(i) != 0) continue;
          int32_t notify = 0;
          // A begin the core does not confirm with a notify of 1 is passed over without being
          // marked, so a later pass asks again.
          if (Core().GetInteractNotify(notify, begun_[i].id, nullptr, kInfinite) != 1 ||
              notify != 1) {
            continue;
          }
          *msg = begun_[i];
          taken_.insert(i);
          return true;
        }
        return false;
      },
      timeoutMs);
}

// Call this before the action that opens the box. The text is written only when the box shows, so
// the string must live until then.
void AnswerNextBox(int buttonId, QString* text) {
  OnNextModal([buttonId, text](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    // If the next modal widget is not a message box, nothing is clicked and the text stays as it
    // was.
    if (box == nullptr) return;
    if (text != nullptr) *text = box->text();
    if (auto* button = box->findChild<QAbstractButton*>(ControlName(buttonId))) button->click();
  });
}

}  // namespace lumadesk::testing_support
