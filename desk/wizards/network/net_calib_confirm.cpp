/*
 * Shows the network session's message on a wizard page and sends the user's Next or Back through
 * the session as a three-word answer. The message is refreshed when the page opens and when the
 * session's message member changes, but not before the dialog is initialised. The finished page
 * holds it back further, until it has requested the display content information. Next and Back
 * both go through Answer, which closes the page with their result only once the answer was sent
 * and otherwise turns to Cancel.
 */
#include "desk/wizards/network/net_calib_confirm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "core/api/requests/behaviour_requests.h"
#include "desk/shell/core_library.h"

namespace lumadesk {
namespace {

constexpr int kSessionMessageMember = 1;
constexpr int kSessionAnswerMember = 4;

}  // namespace

CNetCalibConfirm::CNetCalibConfirm(LWNetInteractControl* session, QWidget* parent, int templateId)
    : CNetCalibDialog(session, templateId, parent) {
  content_ = BuildConfirmPage(
      this, templateId == 55110 ? ConfirmLayout::kPlain : ConfirmLayout::kFinished, &message,
      [this] { Cancel(); }, [this] { OnBack(); }, [this] { OnNext(); });
  ctrlProgress = message.buttons.progress;
  // A 3 left by the base constructor is kept; otherwise an unbound session gives 3 and a bound one
  // 1.
  if (tInitResult != 3) tInitResult = session->IsBound() ? 1 : 3;
  bShowOnOpen = bHideWhileBusy != 0 ? 0 : 1;
}

CNetCalibConfirm::CNetCalibConfirm(LWNetInteractControl* session, const SLWInteractMsg& /*msg*/,
                                   QWidget* parent)
    : CNetCalibConfirm(session, parent, 55110) {}

CNetCalibConfirm::~CNetCalibConfirm() = default;

bool CNetCalibConfirm::OnInitDialog() {
  CNetCalibDialog::OnInitDialog();
  initialised_ = true;
  if (!deferMessage_) UpdateMessage();
  return true;
}

void CNetCalibConfirm::UpdateMessage() {
  // Data changes can call this before the page is ready, so early calls are dropped; OnInitDialog
  // or RequestContentInfo makes up for them.
  if (!initialised_ || deferMessage_) return;
  CConfirmMessage::Context context;
  context.hideWhileBusy = bHideWhileBusy != 0;
  context.visible = isVisible();
  context.wizard = kNetworkWizardKind;
  context.network = true;
  // OwnControl is virtual: the finished page supplies its finishCtrl here instead of confirmCtrl.
  message.Update(&OwnControl(), pSessionCtrl, context);
}

int CNetCalibConfirm::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  // The frame goes first because it re-reads the session's data, from which UpdateMessage then
  // takes the message.
  CNetCalibDialog::OnInteractDataChanged(msg);
  if (msg.type != kNetworkSessionType || pSessionCtrl == nullptr ||
      msg.id != pSessionCtrl->GetInteractionId()) {
    return 0;
  }
  if (msg.member == kSessionMessageMember) UpdateMessage();
  return 1;
}

void CNetCalibConfirm::Answer(int32_t notify, int result) {
  if (pSessionCtrl == nullptr || !pSessionCtrl->IsBound()) {
    Cancel();
    return;
  }
  SLWUMA_GUICtrlDataT& answer = pSessionCtrl->Member(kSessionAnswerMember);
  // The answer is three 32-bit words, 12 bytes, so a smaller block could not hold the copy below.
  if (answer.Init() != 1 || answer.initSize < 12) {
    Cancel();
    return;
  }
  // A fresh answer: none, for no message.
  int32_t words[3] = {0, -1, kMessageNone};
  int32_t code = 0;
  int32_t kind = 0;
  // Read into separate variables so that a failed read keeps the defaults: Next without a message
  // sends kNotifyNext, -1, kMessageNone.
  if (ReadMessagePair(pSessionCtrl->Member(kSessionMessageMember), &code, &kind)) {
    words[1] = code;
    words[2] = kind;
  }
  words[0] = notify;
  std::memcpy(answer.initBuffer, words, sizeof words);
  if (pSessionCtrl->SendMember(kSessionAnswerMember) == 1) {
    done(result);
  } else {
    Cancel();
  }
}

void CNetCalibConfirm::OnNext() {
  Answer(kNotifyNext, kResultNext);
}

void CNetCalibConfirm::OnBack() {
  Answer(kNotifyBack, kConfirmResultBack);
}

// --- CNetCalibConfirmCalibFinished
// ---------------------------------------------------------------------------------------------

CNetCalibConfirmCalibFinished::CNetCalibConfirmCalibFinished(LWNetInteractControl* session,
                                                             const SLWInteractMsg& /*msg*/,
                                                             QWidget* parent)
    : CNetCalibConfirm(session, parent, 1718) {
  overview.Build(content_);
  // Set before OnInitDialog runs, so that the base's UpdateMessage call there does nothing on this
  // page.
  deferMessage_ = true;
}

CNetCalibConfirmCalibFinished::~CNetCalibConfirmCalibFinished() = default;

bool CNetCalibConfirmCalibFinished::OnInitDialog() {
  CNetCalibConfirm::OnInitDialog();
  // Queued, so the request goes out from the event loop after OnInitDialog has returned; if the
  // page is destroyed first, Qt drops the call.
  QMetaObject::invokeMethod(
      this, [this] { RequestContentInfo(); }, Qt::QueuedConnection);
  return true;
}

void CNetCalibConfirmCalibFinished::RequestContentInfo() {
  // Not waited for: the core tells the front end when the information is ready.
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 28;
  request.code = 37;
  request.target = pSessionCtrl != nullptr ? pSessionCtrl->dataSlot : -1;
  request.params[0] = 0;
  Core().BehaviourRequest(request, nullptr, 0, kInfinite);
  // Lifted only after the request was made; the update that follows shows the message as it stands
  // now, including changes that arrived while it was held back.
  deferMessage_ = false;
  UpdateMessage();
}

void CNetCalibConfirmCalibFinished::OnContentInfoReady() {
  // The overview is built empty in the constructor and gets its content only here, from the
  // contentInfo block.
  overview.Fill(contentInfo);
}

}  // namespace lumadesk
