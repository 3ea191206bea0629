// The main window's presentation: the context of every core process that presents (its
// bindings and windows, kept in the presenter registry), the current core process the controls
// show, the show mode, the presenter commands of the accelerators and the output menu, the
// source and target lists, and the presenter windows that follow the main window.
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <cstring>

#include "core/api/frontend_messages.h"
#include "desk/main/main_window.h"
#include "desk/presenter/presenter_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/startup_settings.h"
#include "desk/shell/string_table.h"

namespace lumadesk {

namespace {

using Request = LWRunTimeEnvironement::SLWUMA_BehaviourRequest;

// Matched against guiProfile_. It gates playlist loading and saving, the live input button, the
// opening of presenter windows from the source buttons, and which colour adjustment opens.
constexpr int32_t kProfileFilePlayer = 2;
constexpr int32_t kKindPresenter = 14;
// Members of the presenter binding the controls show: sources, targets, preview states.
constexpr int kSourceList = 0;
constexpr int kTargetList = 1;
// Preview-state entries: the show mode can start, can stop.
constexpr uint32_t kEntryShowModeStart = 4;
// The higher of the two indexes, so checking that the list has more than 5 entries covers reading
// both of them.
constexpr uint32_t kEntryShowModeStop = 5;
// Words of a type-6 list entry: selected (0) and its value (the enable word of a preview state).
constexpr uint32_t kEntrySelected = 0;
// The accelerators of the main window (table 151) and their commands.
struct Accelerator {
  QKeySequence keys;
  int command;
};

// Does no range check of its own. Callers compare ListEntryCount with kEntryShowModeStop first.
int32_t EntryValue(const SLWUMA_GUICtrlData& list, uint32_t index) {
  return ListEntryWord(list, index, kListEntryValue);
}

// The name is UTF-16 text starting at byte 8 of the item. The scan stops at the terminator or
// after 260 units, so an unterminated name is cut there rather than read on without end.
QString EntryName(const SLWUMA_GUICtrlData& list, uint32_t index) {
  const auto* text = reinterpret_cast<const char16_t*>(list.GetListItem(index) + 8);
  size_t length = 0;
  while (length < 260 && text[length] != 0) ++length;
  return QString::fromUtf16(text, static_cast<qsizetype>(length));
}

}  // namespace

// UpdatePresenterControls tests only showModeButton_ for null and then uses the other controls
// unchecked, so all of them have to be created in this one pass.
void CLumacoreClientDlg::BuildPresenterControls(QBoxLayout* row) {
  auto* column = new QVBoxLayout;
  auto* source = new QGroupBox(QStringLiteral("Source"), this);
  auto* sourceLayout = new QVBoxLayout(source);
  sourceCombo_ = new QComboBox(source);
  sourceCombo_->setObjectName(ControlName(kControlSource));
  sourceLayout->addWidget(sourceCombo_);
  auto* buttons = new QHBoxLayout;
  // Buttons start disabled and are enabled by UpdatePresenterControls. A click goes through
  // OnCommand with the button's id, the same route the accelerators take.
  auto addButton = [this](QBoxLayout* layout, int id, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(ControlName(id));
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    layout->addWidget(button);
    return button;
  };
  loadImageButton_ = addButton(buttons, kCommandLoadImage, QStringLiteral("&Load image..."));
  liveInputButton_ = addButton(buttons, kCommandLiveInput, QStringLiteral("Live input"));
  sourceLayout->addLayout(buttons);
  auto* target = new QGroupBox(QStringLiteral("Target"), this);
  auto* targetLayout = new QVBoxLayout(target);
  targetCombo_ = new QComboBox(target);
  targetCombo_->setObjectName(ControlName(kControlTarget));
  targetLayout->addWidget(targetCombo_);
  showModeButton_ = addButton(targetLayout, kCommandToggleShowMode, QStringLiteral("Init..."));
  // Qt shows the doubled ampersand as a literal one and takes the single one as the mnemonic mark,
  // so the label reads "Color & Blending" with Alt+B.
  colorBlendingButton_ =
      addButton(targetLayout, kCommandColorBlending, QStringLiteral("Color && &Blending"));
  column->addWidget(source);
  column->addWidget(target);
  column->addStretch(1);
  row->addLayout(column, 1);
  // activated fires on a choice by the user, not on setCurrentIndex, so refilling the combos does
  // not send a selection back to the core. The item data is the entry's index in the core's list.
  connect(sourceCombo_, &QComboBox::activated, this, [this](int index) {
    OnListSelected(kSourceList, sourceCombo_->itemData(index).toInt());
  });
  connect(targetCombo_, &QComboBox::activated, this, [this](int index) {
    OnListSelected(kTargetList, targetCombo_->itemData(index).toInt());
  });
  const Accelerator table[] = {
      {QKeySequence(Qt::Key_Escape), 33305},   {QKeySequence(Qt::SHIFT | Qt::Key_Escape), 33306},
      {QKeySequence(Qt::Key_F5), 33301},       {QKeySequence(Qt::Key_Space), 33302},
      {QKeySequence(Qt::Key_PageDown), 33303}, {QKeySequence(Qt::Key_PageUp), 33304},
      {QKeySequence(Qt::Key_F3), 33307}};
  for (const Accelerator& accelerator : table) {
    auto* shortcut = new QShortcut(accelerator.keys, this);
    // Copied so that the lambda holds the value: the table is local and gone once this method
    // returns.
    const int command = accelerator.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { OnCommand(command); });
  }
  UpdatePresenterControls();
}

// --- the core's interactions of the core processes ----------------------------------------------

void CLumacoreClientDlg::OnPresenterBegin(int32_t id, int32_t process) {
  int error = 0;
  CPresenterContext* context = presenters_.CreateContext({id, process, 0}, true, &error);
  if (context == nullptr) {
    // A process already known keeps its context; anything else is refused.
    if (error != 41) Abort(id, 0);
    return;
  }
  if (presenters_.GetCurrentContext() == nullptr) {
    presenters_.SelectByIndex(presenters_.IndexOfContext(context));
    const QString prefix = QString::fromUtf16(settings_->strPLFilePrefix);
    if (guiProfile_ == kProfileFilePlayer && !prefix.isEmpty()) {
      presenters_.LoadPlaylist(context, prefix);
    }
  }
  RefreshShowModeFlag(*context);
  UpdatePresenterControls();
}

// Looks for a context by the adjust id first, then by process. An id that is already known must
// come from the same process: if it belongs to process 100 and begins again for 200, the
// interaction is aborted. A process without a presenter context is refused as well.
void CLumacoreClientDlg::OnAdjustBegin(int32_t id, int32_t process) {
  CPresenterContext* context = presenters_.FindByAdjustId(id);
  const bool byId = context != nullptr;
  if (context == nullptr) context = presenters_.FindByProcessId(process);
  if (context == nullptr || (byId && context->ProcessId() != process) ||
      context->adjust.BindWithSlot(id, process) != 1) {
    Abort(id, 1);
    return;
  }
  context->adjust.FetchAll();
  context->RefreshPresenterShowMode(1);
  UpdatePresenterControls();
}

// Type 0 ids are presenter interactions; any other type is looked up among the adjust
// interactions. Data for an id without a context is dropped.
void CLumacoreClientDlg::OnPresenterData(int32_t type, int32_t member, int32_t id) {
  CPresenterContext* context =
      type == 0 ? presenters_.FindByPresenterId(id) : presenters_.FindByAdjustId(id);
  if (context == nullptr) return;
  // The context handles the change first, because the flag below is worked out from the list it
  // holds.
  context->OnInteractionData(type, id, member);
  if (type == 0 && member == kPresenterShowModeList) {
    RefreshShowModeFlag(*context);
    context->RefreshPresenterShowMode(1);
  }
  if (context == presenters_.GetCurrentContext()) UpdatePresenterControls();
}

// The end of a presenter interaction removes the whole context, while the end of an adjust
// interaction leaves the context in place and only informs it.
void CLumacoreClientDlg::OnPresenterEnd(int32_t type, int32_t id) {
  if (type == 0) {
    presenters_.RemoveByPresenterId(id);
  } else if (CPresenterContext* context = presenters_.FindByAdjustId(id)) {
    context->OnAdjustEnded(id);
  }
  UpdatePresenterControls();
}

void CLumacoreClientDlg::OnPresenterProcessEnded(int32_t kind, int32_t state, int32_t agent) {
  if (kind != kKindPresenter || state != 1) return;
  // Nothing is removed if the presenter interaction ended before the process did, and the controls
  // then need no update.
  if (presenters_.RemoveByProcessId(agent) > 0) UpdatePresenterControls();
}

void CLumacoreClientDlg::OnPresenterSource(int32_t process, int32_t source) {
  if (CPresenterContext* context = presenters_.FindByProcessId(process)) context->source = source;
}

void CLumacoreClientDlg::OnPresenterClose(QWidget* window) {
  // The handle is only compared: the window it names may be gone already.
  if (CPresenterContext* context = presenters_.FindByWindow(window)) {
    context->ClosePresenterWindow();
    // The source combo and both source buttons depend on which window is open, so they change with
    // the close.
    UpdatePresenterControls();
  }
}

void CLumacoreClientDlg::RefreshShowModeFlag(CPresenterContext& context) {
  context.showMode = IsPresenting(context) ? 1 : 0;
}

// Presenting means the show mode cannot start but can stop. Start 0 and stop 1 give true; 0 and 0
// (blocked) or 1 and 1 give false, as does a list too short to hold both entries.
bool CLumacoreClientDlg::IsPresenting(const CPresenterContext& context) const {
  const SLWUMA_GUICtrlData& states = *context.presenter.members[kPresenterShowModeList];
  if (!context.IsContextBound() || ListEntryCount(states) <= kEntryShowModeStop) return false;
  return EntryValue(states, kEntryShowModeStart) == 0 &&
         EntryValue(states, kEntryShowModeStop) != 0;
}

// --- commands ------------------------------------------------------------------------------------

int CLumacoreClientDlg::ToggleShowMode() {
  CPresenterContext* context = presenters_.GetCurrentContext();
  // Results are 0 for nothing to toggle, 1 for a request sent and -1 for a failed one. The
  // showMode flag is not touched here; it follows when the core's changed list arrives in
  // OnPresenterData.
  if (context == nullptr || !context->IsContextBound()) return 0;
  Request request;
  request.category = IsPresenting(*context) ? 5 : 4;
  request.code = 14;
  request.target = context->ProcessId();
  request.origin = FrontEndOrigin();
  return SendRequest(request, false) == 1 ? 1 : -1;
}

// Returns the same values as ToggleShowMode, but needs a process that is presenting and sends a
// fixed origin of 1 instead of FrontEndOrigin().
int CLumacoreClientDlg::RequestForPresenter(int32_t category, int32_t code) {
  CPresenterContext* context = presenters_.GetCurrentContext();
  if (context == nullptr || !IsPresenting(*context)) return 0;
  Request request;
  request.category = category;
  request.code = code;
  request.target = context->ProcessId();
  request.params[1] = 0;
  request.origin = 1;
  return SendRequest(request, false) == 1 ? 1 : -1;
}

int CLumacoreClientDlg::OpenPresenterWindow(CPresenterContext& context, int kind, bool splash) {
  const QIcon icon = windowIcon();
  // Docking is requested only when this is the sole context; with two or more the argument is 0.
  const int dock = presenters_.Count() == 1 ? 1 : 0;
  const int made = context.CreatePresenterWindow(kind, this, FrontendHandle(), icon, dock,
                                                 QString::fromLatin1(kLumadeskRegistryKey), splash);
  // Places the new window at once; later moves and resizes of the main window reposition it
  // through DockAll.
  if (made == 1) {
    const QRect frame = frameGeometry();
    context.DockPresenterWindow(&frame);
  }
  return made;
}

// Returns 0 for an id that is not a presenter command and 1 for one that is, even if the current
// state made it do nothing.
int CLumacoreClientDlg::OnPresenterCommand(int id) {
  CPresenterContext* context = presenters_.GetCurrentContext();
  const bool setUp = context != nullptr && context->IsContextBound();
  // presenting implies setUp, and setUp implies a context, so the cases below may use context
  // after testing either flag.
  const bool presenting = setUp && IsPresenting(*context);
  const bool known = id == kCommandToggleShowMode || (id >= 33300 && id <= 33399) ||
                     id == kCommandLoadImage || id == kCommandLiveInput ||
                     id == kCommandSaveCurrentInput || id == kCommandOptimalContentSize ||
                     id == kCommandColorBlending;
  if (!known) return 0;
  // Recorded before the state is checked, so commands without effect are listed too.
  presenterCommands_.push_back(id);
  switch (id) {
    case kCommandToggleShowMode:
      ToggleShowMode();
      return 1;
    // The guards here and in 33306 turn the toggle into a single direction: a second F5 does not
    // stop the show mode, and Shift+Esc does not start it.
    case 33301:
      if (setUp && !presenting) ToggleShowMode();
      return 1;
    case 33306:
      if (presenting) ToggleShowMode();
      return 1;
    case 33302:
      if (presenting) context->ForwardPlayPauseKey();
      return 1;
    case 33305:
      if (presenting) context->ForwardStopKey();
      return 1;
    // Paging needs an open presenter window but, unlike the play and stop keys, no running show
    // mode.
    case 33303:
    case 33304:
      if (setUp && context->HasPresenterWindow()) {
        if (id == 33303) {
          context->PresenterWindow()->OnNextKey();
        } else {
          context->PresenterWindow()->OnPreviousKey();
        }
      }
      return 1;
    case 33307:
      if (!setUp) return 1;
      // windowKind can name a playlist or live input window while none exists. F3 then opens that
      // kind before raising it; with another kind there is nothing to open.
      if (!context->HasPresenterWindow() && (context->windowKind != kPresenterWindowPlaylist &&
                                             context->windowKind != kPresenterWindowLiveInput)) {
        return 1;
      }
      if (!context->HasPresenterWindow() &&
          OpenPresenterWindow(*context, context->windowKind, false) != 1) {
        return 1;
      }
      context->PresenterWindow()->raise();
      context->PresenterWindow()->activateWindow();
      return 1;
    case kCommandLoadImage:
    case kCommandLiveInput: {
      const bool load = id == kCommandLoadImage;
      // Loading an image also needs the playlist member to hold a type 60 value; live input needs
      // only a bound context.
      if (!setUp ||
          (load && !context->presenter.members[kPresenterPlaylist]->IsOfType(60, false))) {
        return 1;
      }
      if (guiProfile_ != kProfileFilePlayer) {
        // Outside the file player the playlist is edited by the playlist window.
        unserved_.push_back(id);
        return 1;
      }
      // A context has one presenter window at a time, so switching from live input to the playlist
      // closes the old window first.
      context->ClosePresenterWindow();
      OpenPresenterWindow(*context, load ? kPresenterWindowPlaylist : kPresenterWindowLiveInput,
                          splash_ != nullptr);
      UpdatePresenterControls();
      return 1;
    }
    case kCommandColorBlending:
      // The file player's window also adjusts the content's colour.
      if (setUp) {
        if (guiProfile_ == kProfileFilePlayer) {
          context->OpenWarpBlendAdjust(this, nullptr);
        } else {
          context->OpenBlendAdjust(this, nullptr);
        }
      }
      return 1;
    case kCommandSaveCurrentInput:
      RequestForPresenter(28, 36);
      return 1;
    case kCommandOptimalContentSize:
      RequestForPresenter(28, 37);
      return 1;
    default:
      return 1;
  }
}

void CLumacoreClientDlg::OnListSelected(int member, int index) {
  CPresenterContext* context = presenters_.GetCurrentContext();
  if (context == nullptr || !context->IsContextBound()) return;
  SLWUMA_GUICtrlDataT& list = context->presenter.Member(member);
  const uint32_t count = ListEntryCount(list);
  // The negative test comes before the cast, which would turn -1 into a huge unsigned number.
  if (index < 0 || static_cast<uint32_t>(index) >= count) return;
  // Writes every entry so that exactly one stays selected: with 3 entries and index 1 the words
  // become 0, 1, 0.
  for (uint32_t i = 0; i < count; ++i) {
    PutBufferInt(list.GetListItem(i), kEntrySelected, i == static_cast<uint32_t>(index) ? 1 : 0);
  }
  context->presenter.SendMember(member);
  // The request carries no selection itself, so the changed list has to be sent before it.
  if (IsPresenting(*context)) RequestForPresenter(7, 14);
}

// --- the controls --------------------------------------------------------------------------------

void CLumacoreClientDlg::UpdatePresenterControls() {
  // Runs before the early return, so the adjust button is updated even when the presenter controls
  // do not exist yet.
  UpdateAdjustButton();
  if (showModeButton_ == nullptr) return;
  CPresenterContext* context = presenters_.GetCurrentContext();
  const bool setUp = context != nullptr && context->IsContextBound();
  const SLWUMA_GUICtrlData* states =
      setUp ? context->presenter.members[kPresenterShowModeList].get() : nullptr;
  bool blocked = false;
  if (states != nullptr && states->IsOfType(6, true) &&
      ListEntryCount(*states) > kEntryShowModeStop) {
    // Start and stop values of 0 and 0 block the button and the lists. Any nonzero start value
    // offers the start label, even if stop is nonzero too. Only 0 with a nonzero stop offers the
    // stop label, which matches IsPresenting.
    const int32_t canStart = EntryValue(*states, kEntryShowModeStart);
    const int32_t canStop = EntryValue(*states, kEntryShowModeStop);
    if (canStart == 0 && canStop == 0) {
      blocked = true;
      showModeButton_->setText(LoadString(117));
      showModeButton_->setEnabled(false);
    } else if (canStart != 0 || canStop == 0) {
      showModeButton_->setText(LoadString(guiProfile_ == kProfileFilePlayer ? 121 : 118));
      showModeButton_->setEnabled(true);
    } else {
      // processInterface_ takes precedence over the profile in choosing the stop label.
      showModeButton_->setText(LoadString(processInterface_                   ? 120
                                          : guiProfile_ == kProfileFilePlayer ? 122
                                                                              : 119));
      showModeButton_->setEnabled(true);
    }
  } else {
    showModeButton_->setText(QStringLiteral("Init..."));
    showModeButton_->setEnabled(false);
  }
  colorBlendingButton_->setEnabled(setUp && context->HasAdjustBinding());
  // The kind counts only while a window exists, since windowKind alone does not prove one is open.
  const int32_t window =
      setUp && context->HasPresenterWindow() ? context->windowKind : kPresenterWindowNone;
  // Clears first, so a missing or wrongly typed list leaves an empty combo; the false result then
  // disables it.
  auto fill = [](QComboBox* combo, const SLWUMA_GUICtrlData* list) {
    combo->clear();
    if (list == nullptr || !list->IsOfType(6, true)) return false;
    const uint32_t count = ListEntryCount(*list);
    int selected = -1;
    for (uint32_t i = 0; i < count; ++i) {
      combo->addItem(EntryName(*list, i), static_cast<int>(i));
      // The first selected entry wins if several are marked.
      if (selected < 0 && ListEntryWord(*list, i, kEntrySelected) != 0) {
        selected = static_cast<int>(i);
      }
    }
    // Qt makes the first item added to an empty combo current, so -1 must be set explicitly to
    // show that nothing is selected.
    combo->setCurrentIndex(selected);
    return true;
  };
  const bool sources =
      fill(sourceCombo_, setUp ? context->presenter.members[kSourceList].get() : nullptr);
  const bool targets =
      fill(targetCombo_, setUp ? context->presenter.members[kTargetList].get() : nullptr);
  // Any open presenter window locks the source combo, but each button only for its own kind. With
  // a playlist window open in the file player, loading is disabled and live input stays available
  // for switching.
  sourceCombo_->setEnabled(sources && window == kPresenterWindowNone && !blocked);
  loadImageButton_->setEnabled(sources && !blocked && window != kPresenterWindowPlaylist);
  liveInputButton_->setEnabled(sources && !blocked && window != kPresenterWindowLiveInput &&
                               guiProfile_ == kProfileFilePlayer);
  targetCombo_->setEnabled(targets && !blocked && !processInterface_);
}

// Counterpart of the load in OnPresenterBegin, using the same prefix. An empty prefix or a core
// that has not started skips the save.
void CLumacoreClientDlg::SavePresenterPlaylists() {
  const QString prefix = QString::fromUtf16(settings_->strPLFilePrefix);
  if (guiProfile_ == kProfileFilePlayer && coreStarted_ && !prefix.isEmpty()) {
    presenters_.SavePlaylists(prefix);
  }
}

void CLumacoreClientDlg::resizeEvent(QResizeEvent* event) {
  CToolTipDialog::resizeEvent(event);
  // The frame geometry includes the title bar and borders, so docked windows line up with the
  // outer edge.
  const QRect frame = frameGeometry();
  presenters_.DockAll(&frame);
}

void CLumacoreClientDlg::moveEvent(QMoveEvent* event) {
  CToolTipDialog::moveEvent(event);
  const QRect frame = frameGeometry();
  presenters_.DockAll(&frame);
}

}  // namespace lumadesk
