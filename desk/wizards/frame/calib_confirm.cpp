/*
 * Builds the wizard pages that show a calibration's messages and send the user's answer back to
 * the core. A change notice reaches OnInteractDataChanged, which fetches the changed member and
 * leads to UpdateMessage; CConfirmMessage then picks the page's own message or the session's and
 * sets text, captions and buttons from its kind and code. Next and Back go through Answer, which
 * closes the page once the core has accepted the answer. The image page adds a painted picture,
 * and the finished page holds its message back until the content information was requested.
 */
#include "desk/wizards/frame/calib_confirm.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <cstring>

#include "core/api/requests/behaviour_requests.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/ext_gui_ctrl.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

// The success of a single calibration (information 7) and of a network calibration (result 10).
constexpr int32_t kCodeCalibrationSuccess = 7;
// Also accepted by ShowOwn as a result that enables Next; in ShowSession it is the one result that
// does.
constexpr int32_t kCodeRemoteSuccess = 10;
constexpr int kStringSaveAndFinish = 335;
constexpr int kStringFinish = 55234;
// The image confirmation keeps the lowest 150 pixels of the page for its message.
constexpr int kMessageBand = 150;

// The caption of a string, when the string is there.
void SetCaptionFromString(QPushButton* button, int id) {
  const QString caption = LoadString(id);
  if (!caption.isEmpty()) button->setText(caption);
}

// A measuring message hides the wizard while the core works.
bool IsMeasuring(int32_t kind, int32_t code) {
  // Any progress code except 19 counts as measuring, so progress 3 hides the wizard and progress
  // 19 brings it back. Results 4 and 5 and the fatal code 15 count as well.
  return (kind == kMessageResult && (code == 4 || code == 5)) ||
         (kind == kMessageProgress && code != 19) || (kind == kMessageFatal && code == 15);
}

// Accepts a null button, so the update can run for a page that lacks one of them.
void SetEnabled(QPushButton* button, bool enabled) {
  if (button != nullptr) button->setEnabled(enabled);
}

}  // namespace

bool ReadMessagePair(const SLWUMA_GUICtrlData& block, int32_t* code, int32_t* kind) {
  // Two 32-bit words are needed, code first and kind second. On failure neither output is touched,
  // so Update can try a second source with its starting values intact.
  if (block.initBuffer == nullptr || block.initSize < 8) return false;
  *code = InitBufferWord(block, 0);
  *kind = InitBufferWord(block, 1);
  return true;
}

QLabel* AddMessageText(QBoxLayout* layout) {
  // Created without a parent: adding it to the layout hands it to the page's widget, which then
  // owns it.
  auto* text = new QLabel;
  text->setObjectName(ControlName(kIdMessageText));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setMinimumHeight(60);
  layout->addWidget(text);
  return text;
}

// --- the message update
// ---------------------------------------------------------------------------------------------

void CConfirmMessage::Update(LWAgentControl* own, LWAgentControl* session, const Context& context) {
  // The page's own message, member 0, wins over the session's, member 1. The session is read when
  // the own control is missing, unbound, empty or holds too short a block. If neither gives a
  // pair, the text stays and both step buttons are locked.
  int32_t code = -1;
  int32_t kind = kMessageNone;
  bool ownMessage = false;
  if (own != nullptr && own->IsBound() && own->MemberCount() > 0 &&
      ReadMessagePair(own->Member(0), &code, &kind)) {
    ownMessage = true;
  } else if (session == nullptr || !session->IsBound() || session->MemberCount() < 2 ||
             !ReadMessagePair(session->Member(1), &code, &kind)) {
    SetEnabled(buttons.next, false);
    SetEnabled(buttons.back, false);
    return;
  }
  // Posts a show state when the pair changed, so a repeated message does not hide or show the
  // wizard again. Hiding is posted just for a visible page, showing in either case. The wizard
  // number goes into the upper 16 bits: wizard 1 becomes 65536.
  if (context.hideWhileBusy && (kind != lastKind || code != lastCode) && WizardHost() != nullptr) {
    if (IsMeasuring(kind, code)) {
      if (context.visible) WizardHost()->PostShowState(context.wizard << 16, 0);
    } else {
      WizardHost()->PostShowState(context.wizard << 16, 5);
    }
  }
  lastKind = kind;
  lastCode = code;
  if (ownMessage) {
    ShowOwn(kind, code, context);
  } else {
    ShowSession(kind, code);
  }
}

void CConfirmMessage::ShowOwn(int32_t kind, int32_t code, const Context& context) {
  QString shown;
  switch (kind) {
    case kMessageInformation:
      ConfirmMessageText(kind, code, &shown);
      text->setText(shown);
      // Success ends this step, so Cancel is disabled and Next allowed; no branch of ShowOwn or
      // ShowSession enables Cancel again. The network case is tested first and therefore wins if
      // both flags are set. As part of a network calibration, Next keeps its caption and Back is
      // locked.
      if (code == kCodeCalibrationSuccess) {
        if (context.network) {
          SetCaptionFromString(buttons.next, kStringFinish);
          SetEnabled(buttons.back, true);
        } else if (context.partOfNetCalib) {
          // The network calibration goes on after this client's part.
          SetEnabled(buttons.back, false);
        } else {
          SetCaptionFromString(buttons.next, kStringSaveAndFinish);
          SetEnabled(buttons.back, true);
        }
        SetEnabled(buttons.next, true);
        SetEnabled(buttons.cancel, false);
      } else {
        SetEnabled(buttons.next, true);
        SetEnabled(buttons.back, true);
      }
      return;
    case kMessageResult:
      ConfirmMessageText(kind, code, &shown);
      text->setText(shown);
      SetEnabled(buttons.next, code == 6 || code == 7 || code == kCodeRemoteSuccess);
      SetEnabled(buttons.back, true);
      return;
    case kMessageFatal:
      ConfirmMessageText(kind, code, &shown);
      text->setText(shown);
      SetEnabled(buttons.next, false);
      SetEnabled(buttons.back, false);
      return;
    default:
      // No message (or one of a kind without texts): the page stays as it is.
      return;
  }
}

void CConfirmMessage::ShowSession(int32_t kind, int32_t code) {
  // The text is replaced only if one exists for the pair; otherwise the previous one stays. A
  // progress code of -1, for example, is looked up as 1.
  QString shown;
  // A progress code of 0 or less is the plain wait.
  if (ConfirmMessageText(kind, kind == kMessageProgress && code <= 0 ? 1 : code, &shown)) {
    text->setText(shown);
  }
  // While the session reports anything but a result, the user can go neither way. Result 10 leaves
  // Next as the way on; other results leave Back.
  if (kind != kMessageResult) {
    SetEnabled(buttons.next, false);
    SetEnabled(buttons.back, false);
  } else if (code == kCodeRemoteSuccess) {
    SetCaptionFromString(buttons.next, kStringFinish);
    SetEnabled(buttons.cancel, false);
    SetEnabled(buttons.next, true);
    SetEnabled(buttons.back, false);
  } else {
    SetEnabled(buttons.next, false);
    SetEnabled(buttons.back, true);
  }
}

// --- the content overview
// ---------------------------------------------------------------------------------------------

void CContentOverview::Build(QBoxLayout* layout) {
  auto* caption = new QLabel(QObject::tr("display using overview:"));
  caption->setObjectName(ControlName(1714));
  layout->addWidget(caption);
  list = new QTreeWidget;
  list->setObjectName(ControlName(kIdOverviewList));
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Keeps the rows in the order in which Fill adds them.
  list->setSortingEnabled(false);
  list->setColumnCount(2);
  list->setHeaderLabels({LoadString(310), LoadString(311)});
  list->setColumnWidth(0, 300);
  list->header()->setSectionsClickable(false);
  list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  list->setMinimumHeight(120);
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  snapHint = new QLabel(QObject::tr(
      "Press and hold SHIFT key while clicking left mouse button to toggle mouse snapping."));
  snapHint->setObjectName(ControlName(kIdSnapHint));
  snapHint->setWordWrap(true);
  snapHint->setVisible(false);
  row->addWidget(snapHint, 1);
  infoButton = new QPushButton(QObject::tr("ext. content info"));
  infoButton->setObjectName(ControlName(kIdContentInfoButton));
  // In a dialog, push buttons are auto-default, so Enter could otherwise trigger this one.
  infoButton->setAutoDefault(false);
  infoButton->setEnabled(false);
  row->addWidget(infoButton);
  row->addStretch(1);
  layout->addLayout(row);
}

void CContentOverview::Fill(const SLWUMA_GUICtrlData& info) {
  // A block of another type leaves list and button untouched. A block of the right type with a
  // first word of 0 empties the list and disables the button.
  if (!info.IsOfType(64, false)) return;
  const uint32_t infoFlag = static_cast<uint32_t>(InitBufferWord(info, 0));
  infoButton->setEnabled(infoFlag != 0);
  list->clear();
  if (infoFlag == 0) return;
  const auto add = [this](int parameter, const QString& value) {
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto* item = new QTreeWidgetItem(list, {LoadString(parameter), value});
    item->setTextAlignment(1, Qt::AlignCenter);
  };
  const int32_t width = InitBufferWord(info, 8);
  const int32_t height = InitBufferWord(info, 9);
  // Converted to unsigned before multiplying, so a large product cannot overflow a signed integer.
  // A width or height of 0 or less gives 0 pixels.
  const uint32_t contentPixels =
      width > 0 && height > 0 ? static_cast<uint32_t>(width) * static_cast<uint32_t>(height) : 0;
  const auto total = static_cast<uint32_t>(InitBufferWord(info, 17));
  const auto used = static_cast<uint32_t>(InitBufferWord(info, 18));
  const auto sum = static_cast<uint32_t>(InitBufferWord(info, 19));
  const int32_t split = InitBufferWord(info, 20);
  const int32_t columns = InitBufferWord(info, 21);
  const int32_t rows = InitBufferWord(info, 22);
  const auto displays = static_cast<uint32_t>(InitBufferWord(info, 23));
  if (displays != 0) {
    QString topology;
    if (split != 0) {
      // With 2 columns, 2 rows and 3 displays this gives "[ 2 x 2 ] split-screen, (3/4 used) ".
      // The temporary UTF-8 copy lives until the call ends, so the pointer to it stays valid.
      topology = QString::asprintf(LoadString(327).toUtf8().constData(), columns, rows,
                                   static_cast<int>(displays), columns * rows);
    } else if (displays > 1) {
      topology =
          QString::asprintf(LoadString(328).toUtf8().constData(), static_cast<int>(displays));
    } else {
      topology = LoadString(329);
    }
    add(326, topology);
  }
  if (total != 0) {
    add(315, QString::asprintf("%u px (%4.3f MP)", total,
                               static_cast<double>(static_cast<float>(total) / 1000000.0f)));
    add(317, QString::asprintf("%4.1f%%", static_cast<double>(100.0f * static_cast<float>(used) /
                                                              static_cast<float>(total))));
  }
  if (sum != 0) {
    // The overlap is what the displays' sum exceeds the content by. Content of 3840 x 1080 has
    // 4147200 pixels; a sum of 4608000 leaves 460800, shown as 0.461 MP and 10.0%. The comparison
    // keeps the unsigned subtraction from wrapping when the sum is smaller.
    const uint32_t overlap = sum > contentPixels ? sum - contentPixels : 0;
    if (overlap != 0) {
      add(324, QString::asprintf("%u px (%4.3f MP)", overlap,
                                 static_cast<double>(static_cast<float>(overlap) / 1000000.0f)));
      add(325,
          QString::asprintf("%4.1f%%", static_cast<double>(100.0f * static_cast<float>(overlap) /
                                                           static_cast<float>(sum))));
    }
  }
}

// --- CCalibConfirm
// ---------------------------------------------------------------------------------------------

QBoxLayout* BuildConfirmPage(QDialog* dialog, ConfirmLayout layout, CConfirmMessage* message,
                             const std::function<void()>& cancel, const std::function<void()>& back,
                             const std::function<void()>& next) {
  dialog->setWindowTitle(QObject::tr("Information"));
  auto* page = new QVBoxLayout(dialog);
  if (layout == ConfirmLayout::kImage) {
    // The camera's picture is painted above the message.
    page->addStretch(1);
    dialog->setMinimumSize(640, 560);
  }
  message->text = AddMessageText(page);
  if (layout == ConfirmLayout::kPlain) {
    auto* picture = new QLabel;
    picture->setObjectName(ControlName(1606));
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(QPixmap(QStringLiteral(":/lumadesk/bitmaps/1607.png")));
    page->addWidget(picture, 1);
    dialog->setMinimumSize(520, 420);
  }
  if (layout == ConfirmLayout::kFinished) dialog->setMinimumSize(700, 480);
  // An empty layout between message and buttons, returned so that a derived page can add its
  // widgets there after the common parts are built.
  auto* content = new QVBoxLayout;
  page->addLayout(content);
  message->buttons = AddStepButtonRow(page);
  // The dialog is the context object, so the callbacks, which capture it, are disconnected when it
  // is destroyed.
  QObject::connect(message->buttons.cancel, &QPushButton::clicked, dialog, cancel);
  QObject::connect(message->buttons.back, &QPushButton::clicked, dialog, back);
  QObject::connect(message->buttons.next, &QPushButton::clicked, dialog, next);
  return content;
}

CCalibConfirm::CCalibConfirm(LWProgressControl* session, QWidget* parent, int templateId,
                             ConfirmLayout layout)
    : CCalibDialog(session, templateId, parent) {
  content_ = BuildConfirmPage(
      this, layout, &message, [this] { Cancel(); }, [this] { OnBack(); }, [this] { OnNext(); });
  ctrlProgress = message.buttons.progress;
  // A 3 left by the base class marks a failed start and is never overwritten by a success.
  if (tInitResult != 3) {
    tInitResult = session->IsBound() ? 1 : 3;
  }
  // While the session asks to hide the wizard the page opens hidden and shows on its signal.
  bShowOnOpen = bHideWhileBusy != 0 ? 0 : 1;
}

CCalibConfirm::CCalibConfirm(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibConfirm(session, parent, 55110, ConfirmLayout::kPlain) {
  if (tInitResult != 3 && msg.type == OwnType()) {
    // Replaces the session's outcome with that of the page's own control. Data is fetched only
    // after a successful bind.
    tInitResult = confirmCtrl.Bind(msg.id) == 1 && confirmCtrl.FetchAll() == 1 ? 1 : 3;
  }
}

CCalibConfirm::~CCalibConfirm() = default;

int32_t CCalibConfirm::StepInteractionId() const {
  return const_cast<CCalibConfirm*>(this)->OwnControl().GetInteractionId();
}

bool CCalibConfirm::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  // Must be set before UpdateMessage, which returns at once otherwise. Messages that arrive
  // earlier are not lost, since the update reads the controls' current content.
  initialised_ = true;
  if (!deferMessage_) UpdateMessage();
  return true;
}

void CCalibConfirm::UpdateMessage() {
  if (!initialised_ || deferMessage_) return;
  CConfirmMessage::Context context;
  context.hideWhileBusy = bHideWhileBusy != 0;
  context.visible = isVisible();
  context.wizard = 1;
  context.partOfNetCalib =
      pSessionCtrl != nullptr && pSessionCtrl->words[LWProgressControl::kPartOfNetCalib] != 0;
  message.Update(&OwnControl(), pSessionCtrl, context);
}

void CCalibConfirm::OnOwnMemberChanged(int member) {
  if (member == 0) UpdateMessage();
}

int CCalibConfirm::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  CCalibDialog::OnInteractDataChanged(msg);
  if (msg.type == 8) {
    // Type 8 is a notice for the session; one with another id is left unhandled. Member 1 is the
    // one Update reads from the session.
    if (pSessionCtrl == nullptr || msg.id != pSessionCtrl->GetInteractionId()) return 0;
    if (msg.member == 1) UpdateMessage();
    return 1;
  }
  LWAgentControl& own = OwnControl();
  // The member is fetched before OnOwnMemberChanged runs, so the handlers work on the new content.
  // A failed fetch counts as not handled.
  if (msg.type != OwnType() || !own.IsBound() || msg.id != own.GetInteractionId() ||
      own.FetchMember(msg.member) != 1) {
    return 0;
  }
  OnOwnMemberChanged(msg.member);
  return 1;
}

void CCalibConfirm::Answer(int32_t notify, int result) {
  LWAgentControl& own = OwnControl();
  // The page closes with the result only if the core took the notification.
  if (own.IsBound() &&
      Core().SetInteractNotify(own.GetInteractionId(), notify, nullptr, kInfinite) == 1) {
    done(result);
    return;
  }
  // Opened for the session, or refused: the user may abort or stay.
  Cancel();
}

void CCalibConfirm::OnNext() {
  Answer(kNotifyNext, kResultNext);
}

void CCalibConfirm::OnBack() {
  Answer(kNotifyBack, kConfirmResultBack);
}

// --- CCalibImgConfirm
// ---------------------------------------------------------------------------------------------

CCalibImgConfirm::CCalibImgConfirm(LWProgressControl* session, const SLWInteractMsg& msg,
                                   QWidget* parent)
    : CCalibConfirm(session, parent, 55114, ConfirmLayout::kImage) {
  if (tInitResult != 3) {
    tInitResult = imgCtrl.Bind(msg.id) == 1 && imgCtrl.FetchAll() == 1 ? 1 : 3;
  }
}

CCalibImgConfirm::~CCalibImgConfirm() = default;

void CCalibImgConfirm::TakeImageRect() {
  rcImage = rect().adjusted(1, 1, -1, -1);
  // At the minimum size of 640 x 560 the inset rectangle ends at 558 and the picture at 408, which
  // leaves 638 x 408 pixels for it.
  rcImage.setBottom(rcImage.bottom() - kMessageBand);
}

bool CCalibImgConfirm::OnInitDialog() {
  // Taken before the base class runs, so a paint during its start already has a valid rectangle.
  TakeImageRect();
  CCalibConfirm::OnInitDialog();
  update(rcImage);
  return true;
}

void CCalibImgConfirm::resizeEvent(QResizeEvent* event) {
  CCalibConfirm::resizeEvent(event);
  TakeImageRect();
}

void CCalibImgConfirm::OnOwnMemberChanged(int member) {
  CCalibConfirm::OnOwnMemberChanged(member);
  // Member 1 is the picture; a new message in member 0 needs no repaint of this area.
  if (member == 1) update(rcImage);
}

void CCalibImgConfirm::paintEvent(QPaintEvent* event) {
  CCalibConfirm::paintEvent(event);
  QPainter painter(this);
  const SLWUMA_GUICtrlData& picture = imgCtrl.Member(1);
  QImage image;
  if (imgCtrl.IsBound() && picture.HasData(true)) {
    image = ImageOfBitmap(picture.workBuffer, picture.workSize);
  }
  // Filled even without an image, so a missing picture shows black, as do the borders beside a
  // fitted one.
  painter.fillRect(rcImage, Qt::black);
  if (image.isNull()) return;
  // The picture fitted into the rectangle, its aspect kept.
  QRect target = rcImage;
  if (FitRect(&target, image.width(), image.height()) != 1) target = rcImage;
  painter.drawImage(target, image);
}

// --- CCalibConfirmCalibFinished
// ---------------------------------------------------------------------------------------------

CCalibConfirmCalibFinished::CCalibConfirmCalibFinished(LWProgressControl* session,
                                                       const SLWInteractMsg& msg, QWidget* parent)
    : CCalibConfirm(session, parent, 1718, ConfirmLayout::kFinished) {
  // The button's window, the detailed assignment of display pixels to content pixels, is not
  // part of the program yet: the button only shows whether the information came.
  overview.Build(content_);
  // Makes the base class skip the first message update; RequestContentInfo lifts this again.
  deferMessage_ = true;
  if (tInitResult != 3) {
    tInitResult = finishCtrl.Bind(msg.id) == 1 && finishCtrl.FetchAll() == 1 ? 1 : 3;
    bMouseSnap = bHideWhileBusy;
  }
}

CCalibConfirmCalibFinished::~CCalibConfirmCalibFinished() = default;

bool CCalibConfirmCalibFinished::OnInitDialog() {
  const bool snapping = bMouseSnap != 0;
  CCalibConfirm::OnInitDialog();
  if (snapping) overview.snapHint->setVisible(true);
  // Queued, so the request runs from the event loop after this method has returned, and is dropped
  // if the dialog is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { RequestContentInfo(); }, Qt::QueuedConnection);
  return true;
}

void CCalibConfirmCalibFinished::RequestContentInfo() {
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 28;
  request.code = 37;
  request.target = pSessionCtrl != nullptr ? pSessionCtrl->dataSlot : -1;
  request.params[0] = 0;
  request.pData = &contentInfo;
  Core().BehaviourRequest(request, nullptr, 1, kInfinite);
  overview.infoButton->setEnabled(contentInfo.IsOfType(64, false) &&
                                  InitBufferWord(contentInfo, 0) != 0);
  // Cleared first, because UpdateMessage does nothing while it is set. This happens whether or not
  // usable information came, so the message appears in both cases.
  deferMessage_ = false;
  UpdateMessage();
  overview.Fill(contentInfo);
}

}  // namespace lumadesk
