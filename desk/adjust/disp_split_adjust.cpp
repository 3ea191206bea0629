/*
 * Keeps two display lists side by side: the core's own in member 0 of the common control, and a
 * working copy that takes the user's edits. The first show queues DeferredStart, which makes the
 * copy; FillDisplayList then builds the lines by comparing both lists, matching entries by
 * iDisplay. Selecting a line loads its numbers into the edits, and typing, stepping keys and the
 * up-downs all end in CommitEdit, which changes only the working copy. ApplySplit carries the
 * differences into member 0 and sends it. Splits are stored as parts minus one, so a stored 0 is
 * shown as 1.
 */
#include "desk/adjust/disp_split_adjust.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/runtime/display/display_mode_items.h"
#include "desk/adjust/h_list_box.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

constexpr int kTemplate = 55140;
constexpr int kIdList = 57148, kIdListLabel = 57149, kIdHorizontal = 57160, kIdVertical = 57161,
              kIdSpinHorizontal = 57272, kIdSpinVertical = 57273, kIdDesktopKind = 57179,
              kIdApply = 4;
constexpr int kStringChanged = 55200;
// The window could not keep its working copy.
constexpr int kResultFailed = 3;
// The up-downs' range; typed numbers above it are taken as they are.
constexpr int kSpinMinimum = 1, kSpinMaximum = 1024;

using lw::SLWUMA_GUIDisplayModeItem;

// The up-down beside an edit: only its arrows show; the edit shows the number.
class CUpDown : public QSpinBox {
 public:
  // Without focus of its own, a click on the arrows leaves the keyboard focus in the edit.
  CUpDown() { setFocusPolicy(Qt::NoFocus); }

 protected:
  QString textFromValue(int) const override { return QString(); }
};

// Copies the init buffer into a local struct. A missing or too short buffer gives all zeros, which
// callers read as no entries.
lw::SLWDisplayModeItemsInit InitOf(const SLWUMA_GUICtrlData& list) {
  lw::SLWDisplayModeItemsInit init{};
  if (list.initBuffer != nullptr && list.initSize >= sizeof init) {
    std::memcpy(&init, list.initBuffer, sizeof init);
  }
  return init;
}

// Writes only the qItems field in place. EntryCount reads the same field back, so this must follow
// any growth of the work buffer.
void SetCount(SLWUMA_GUICtrlData& list, int32_t count) {
  PutBufferInt(list.initBuffer, offsetof(lw::SLWDisplayModeItemsInit, qItems), count);
}

QString DesktopKindText(int32_t kind) {
  switch (kind) {
    case 0:
      return QObject::tr("single or clone view desktop");
    case 1:
      return QObject::tr("multi view desktop");
    case 2:
      return QObject::tr("horizontal spanned view desktop");
    case 3:
      return QObject::tr("vertical spanned view desktop");
    default:
      return QObject::tr("unknown configurated desktop");
  }
}

// Decides both the mark in the list and what ApplySplit sends, so both use the same notion of a
// change.
bool SameSplit(const SLWUMA_GUIDisplayModeItem& a, const SLWUMA_GUIDisplayModeItem& b) {
  return a.qSplitHorizontal == b.qSplitHorizontal && a.qSplitVertical == b.qSplitVertical;
}

}  // namespace

// Builds and connects the controls but reads no display data; that waits for the first show. The
// dialog does not delete the common control, so it must outlive the dialog. The edits, up-downs
// and Apply start disabled because nothing is selected or pending yet.
CLumacoreClientDispSplitAdjust::CLumacoreClientDispSplitAdjust(LWCommonServiceControl* common,
                                                               QWidget* parent)
    : QDialog(parent), pCommonCtrl(common) {
  setObjectName(ControlName(kTemplate));
  setWindowTitle(tr("display split options"));
  auto* layout = new QVBoxLayout(this);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(new QLabel(tr("desktop type:")));
  edtDesktopKind = new QLineEdit;
  edtDesktopKind->setObjectName(ControlName(kIdDesktopKind));
  edtDesktopKind->setReadOnly(true);
  kindRow->addWidget(edtDesktopKind, 1);
  layout->addLayout(kindRow);
  auto* listLabel = new QLabel(tr("available desktop displays:"));
  listLabel->setObjectName(ControlName(kIdListLabel));
  layout->addWidget(listLabel);
  lstDisplays = new CHListBox;
  lstDisplays->setObjectName(ControlName(kIdList));
  layout->addWidget(lstDisplays, 1);

  auto* parts = new QHBoxLayout;
  // An edit for the number (digits only) with its up-down beside it.
  const auto addPart = [&](const QString& label, int editId, int spinId, QLineEdit** edit,
                           QSpinBox** spin) {
    parts->addWidget(new QLabel(label));
    *edit = new QLineEdit;
    (*edit)->setObjectName(ControlName(editId));
    (*edit)->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), *edit));
    (*edit)->setEnabled(false);
    (*edit)->installEventFilter(this);
    *spin = new CUpDown;
    (*spin)->setObjectName(ControlName(spinId));
    (*spin)->setRange(kSpinMinimum, kSpinMaximum);
    (*spin)->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    (*spin)->setFixedWidth(DialogUnitsToPixels(this, 11, 0).width() + 8);
    (*spin)->setEnabled(false);
    // The handler outlives this call, so it captures the edit pointer itself and not the parameter
    // that points to the member.
    QLineEdit* buddy = *edit;
    // The up-down writes its number into its edit, which is then committed.
    connect(*spin, &QSpinBox::valueChanged, this, [this, buddy](int value) {
      // Values set by SetEditEnabled must not come back as user input, or they would overwrite the
      // number in the edit.
      if (filling_) return;
      buddy->setText(QString::asprintf("%.1i", value));
      CommitEdit(buddy);
    });
    parts->addWidget(*edit);
    parts->addWidget(*spin);
    parts->addSpacing(12);
  };
  addPart(tr("horizontal parts="), kIdHorizontal, kIdSpinHorizontal, &edtHorizontal,
          &spinHorizontal);
  addPart(tr("vertical parts="), kIdVertical, kIdSpinVertical, &edtVertical, &spinVertical);
  parts->addStretch(1);
  layout->addLayout(parts);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(tr("&Cancel"));
  cancel->setObjectName(ControlName(lwos::IDCANCEL));
  // With auto-default left on, a focused Cancel or Apply would take the Enter key from Ok.
  cancel->setAutoDefault(false);
  btnApply = new QPushButton(tr("&Apply"));
  btnApply->setObjectName(ControlName(kIdApply));
  btnApply->setAutoDefault(false);
  btnApply->setEnabled(false);
  auto* ok = new QPushButton(tr("&Ok"));
  ok->setObjectName(ControlName(lwos::IDOK));
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(btnApply);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  setMinimumSize(DialogUnitsToPixels(this, 303, 201));

  connect(cancel, &QPushButton::clicked, this, &CLumacoreClientDispSplitAdjust::reject);
  connect(btnApply, &QPushButton::clicked, this, [this] { ApplySplit(); });
  connect(ok, &QPushButton::clicked, this, &CLumacoreClientDispSplitAdjust::OnOk);
  connect(lstDisplays, &CHListBox::SelChange, this, [this] { ShowSelectedSplit(); });
}

CLumacoreClientDispSplitAdjust::~CLumacoreClientDispSplitAdjust() = default;

// Trusts neither size alone: the result is the smaller of the stored count and what the work
// buffer can hold. With qItems 5 and room for 3 entries it gives 3; a zero or negative count gives
// 0. Loops over entries rely on this bound.
uint32_t CLumacoreClientDispSplitAdjust::EntryCount(const SLWUMA_GUICtrlData& list) {
  if (!list.IsOfType(lw::kCtrlTypeDisplayModeList, true) ||
      list.initSize < sizeof(lw::SLWDisplayModeItemsInit)) {
    return 0;
  }
  const int32_t count = InitOf(list).qItems;
  const uint32_t room = list.workSize / lw::kDisplayModeItemSize;
  return count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), room);
}

// Gives a pointer into the block's work buffer, not a copy, so writes through it change the list.
// Do not keep it across a resize of that block. Callers keep the index within the buffer's room.
SLWUMA_GUIDisplayModeItem* CLumacoreClientDispSplitAdjust::Entry(const SLWUMA_GUICtrlData& list,
                                                                 uint32_t index) {
  return reinterpret_cast<SLWUMA_GUIDisplayModeItem*>(
      list.GetWorkItem(lw::kDisplayModeItemSize, index));
}

// The parts text is left out for an undivided display, where both stored splits are 0. A stored
// horizontal 2 and vertical 1 read "2x3 parts".
QString CLumacoreClientDispSplitAdjust::EntryLine(const SLWUMA_GUIDisplayModeItem& entry) {
  QString parts;
  if (entry.qSplitHorizontal != 0 || entry.qSplitVertical != 0) {
    // Down first, then across.
    parts = QString::asprintf("  %.1ux%.1u parts", static_cast<unsigned>(entry.qSplitVertical) + 1,
                              static_cast<unsigned>(entry.qSplitHorizontal) + 1);
  }
  // The label may fill its whole array without a terminating zero, so the scan stops at the
  // array's length.
  size_t n = 0;
  while (n < lw::kDisplayLabelLength && entry.szLabel[n] != 0) ++n;
  QString name = QString::fromUtf16(entry.szLabel, static_cast<qsizetype>(n));
  // iDisplay counts from 0 and the shown name from 1, so an unnamed display 0 becomes "Display 1".
  if (name.isEmpty()) name = QString::asprintf("Display %.1i", entry.iDisplay + 1);
  return name + QString::asprintf("  %.1ix%.1i", entry.cx, entry.cy) + parts;
}

void CLumacoreClientDispSplitAdjust::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once; copying again would discard the pending edits.
  if (started_) return;
  started_ = true;
  lstDisplays->UseParentFont();
  // Nothing is shown until the core's list is copied, once the window runs.
  QMetaObject::invokeMethod(
      this, [this] { DeferredStart(); }, Qt::QueuedConnection);
}

void CLumacoreClientDispSplitAdjust::DeferredStart() {
  if (!DisplayListReady() || workingCopy.CopyFrom(pCommonCtrl->Member(0)) != 1) {
    done(lwos::IDCANCEL);
  }
  FillDisplayList(true);
}

// Guards each use of member 0 against a missing or unbound control. A ready list can still have no
// entries, since EntryCount makes further checks on the buffers.
bool CLumacoreClientDispSplitAdjust::DisplayListReady() const {
  return pCommonCtrl != nullptr && pCommonCtrl->IsBound() &&
         pCommonCtrl->Member(0).IsOfType(lw::kCtrlTypeDisplayModeList, false);
}

// Searches by iDisplay because positions in the two lists can differ: displays that appear later
// are appended to the working copy. The pointer allows edits in place and is null for an unknown
// display.
SLWUMA_GUIDisplayModeItem* CLumacoreClientDispSplitAdjust::FindWorkingEntry(
    int32_t displayIndex) const {
  const uint32_t count = EntryCount(workingCopy);
  for (uint32_t i = 0; i < count; ++i) {
    SLWUMA_GUIDisplayModeItem* entry = Entry(workingCopy, i);
    if (entry->iDisplay == displayIndex) return entry;
  }
  return nullptr;
}

SLWUMA_GUIDisplayModeItem* CLumacoreClientDispSplitAdjust::GetListedEntry(int line) const {
  if (line < 0 || line >= lstDisplays->count() || pCommonCtrl == nullptr ||
      !pCommonCtrl->IsBound()) {
    return nullptr;
  }
  const SLWUMA_GUICtrlData& list = pCommonCtrl->Member(0);
  const uint32_t count = EntryCount(list);
  bool ok = false;
  const int position = lstDisplays->item(line)->data(Qt::UserRole).toInt(&ok);
  // The core's list may have shrunk since the lines were built, so the stored position is checked
  // against the present count.
  if (!ok || position < 0 || static_cast<uint32_t>(position) >= count) return nullptr;
  return Entry(list, static_cast<uint32_t>(position));
}

// Rebuilds all lines from the core's current list and recomputes whether anything is pending.
// Edits survive because they live in the working copy, not in the lines. Pass true to reload the
// edits from the selection too; callers that just committed a number pass false.
void CLumacoreClientDispSplitAdjust::FillDisplayList(bool refreshSelection) {
  filling_ = true;
  const int remembered = lstDisplays->GetCurSel();
  lstDisplays->ResetContent();
  bool pending = false;
  if (DisplayListReady()) {
    const SLWUMA_GUICtrlData& list = pCommonCtrl->Member(0);
    const uint32_t count = EntryCount(list);
    for (uint32_t i = 0; i < count; ++i) {
      const SLWUMA_GUIDisplayModeItem& entry = *Entry(list, i);
      if (entry.bAttached == 0) continue;
      QString line = EntryLine(entry);
      const SLWUMA_GUIDisplayModeItem* working = FindWorkingEntry(entry.iDisplay);
      if (working == nullptr) {
        // A display the working copy has not seen yet: it joins the copy as the core has it.
        if (workingCopy.initBuffer != nullptr) {
          // The new entry goes at the old count, so with 2 known entries it takes index 2. The
          // buffer has to grow before the copy, and the count is raised last, once the entry is
          // filled.
          const uint32_t known = EntryCount(workingCopy);
          if (workingCopy.ResizeWorkItems(known + 1, lw::kDisplayModeItemSize, false) != 1) {
            filling_ = false;
            done(kResultFailed);
            return;
          }
          std::memcpy(Entry(workingCopy, known), &entry, sizeof entry);
          SetCount(workingCopy, static_cast<int32_t>(known + 1));
        } else if (workingCopy.CopyFrom(pCommonCtrl->Member(0)) != 1) {
          filling_ = false;
          done(kResultFailed);
          return;
        }
      } else if (!SameSplit(*working, entry)) {
        // The mark means that the two lists differ now, whichever side changed; setting an edit
        // back to the core's value removes it.
        line += QStringLiteral("  ") + LoadString(kStringChanged);
        pending = true;
      }
      const int added = lstDisplays->AddString(line);
      // Keeps the position in the core's list, which GetListedEntry needs to find the entry again.
      if (added >= 0) lstDisplays->item(added)->setData(Qt::UserRole, static_cast<int>(i));
    }
    // The selection is restored by line number, and only if that many lines still exist.
    if (remembered >= 0 && remembered < lstDisplays->count()) lstDisplays->SetCurSel(remembered);
    edtDesktopKind->setText(DesktopKindText(InitOf(list).iUsageMode));
    lstDisplays->setEnabled(lstDisplays->count() > 0);
  } else {
    edtDesktopKind->clear();
    lstDisplays->setEnabled(false);
  }
  btnApply->setEnabled(lstDisplays->isEnabled() && pending);
  filling_ = false;
  // Comes after filling_ is cleared, because SetEditEnabled raises and clears that flag itself.
  if (refreshSelection) ShowSelectedSplit();
}

QSpinBox* CLumacoreClientDispSplitAdjust::SpinOf(QLineEdit* edit) const {
  return edit == edtHorizontal ? spinHorizontal : spinVertical;
}

// Call this after the edit's text is set, since the up-down takes its value from that text. An
// edit showing 2000 puts the up-down at 1024, and an empty one at 1. The flag keeps this from
// being committed, so the 2000 stays.
void CLumacoreClientDispSplitAdjust::SetEditEnabled(QLineEdit* edit, bool enabled) {
  edit->setEnabled(enabled);
  SpinOf(edit)->setEnabled(enabled);
  if (!enabled) return;
  // The up-down steps from the number the edit shows.
  filling_ = true;
  SpinOf(edit)->setValue(std::clamp(edit->text().toInt(), kSpinMinimum, kSpinMaximum));
  filling_ = false;
}

// Shows the working copy's numbers, not the core's, so pending edits reappear when their display
// is selected again. Without a selection or a matching entry, both edits are emptied and disabled.
void CLumacoreClientDispSplitAdjust::ShowSelectedSplit() {
  const SLWUMA_GUIDisplayModeItem* listed = GetListedEntry(lstDisplays->GetCurSel());
  const SLWUMA_GUIDisplayModeItem* working =
      listed != nullptr ? FindWorkingEntry(listed->iDisplay) : nullptr;
  if (working != nullptr) {
    edtHorizontal->setText(QString::asprintf("%.1i", working->qSplitHorizontal + 1));
    edtVertical->setText(QString::asprintf("%.1i", working->qSplitVertical + 1));
  } else {
    edtHorizontal->clear();
    edtVertical->clear();
  }
  SetEditEnabled(edtHorizontal, working != nullptr);
  SetEditEnabled(edtVertical, working != nullptr);
}

// Stores the edit's number in the working copy's entry for the selected display; nothing is sent
// here. If that entry is gone, the edit is disabled instead.
void CLumacoreClientDispSplitAdjust::CommitEdit(QLineEdit* edit) {
  const SLWUMA_GUIDisplayModeItem* listed = GetListedEntry(lstDisplays->GetCurSel());
  SLWUMA_GUIDisplayModeItem* working =
      listed != nullptr ? FindWorkingEntry(listed->iDisplay) : nullptr;
  if (working == nullptr) {
    SetEditEnabled(edit, false);
    return;
  }
  // At least one part; no upper bound (the up-down's range is only where it steps).
  int value = 0;
  ReadUIntEdit(&value, edit, true, 1);
  // Brings the up-down in line with the number just read, so the next step starts from it.
  SetEditEnabled(edit, true);
  int32_t& stored = edit == edtHorizontal ? working->qSplitHorizontal : working->qSplitVertical;
  // Compared in 64 bits, since adding 1 to the largest 32-bit value would overflow. An unchanged
  // number returns here and spares the rebuild of the list.
  if (int64_t{value} == int64_t{stored} + 1) return;
  // Typing 4 stores 3. The refill then updates the line's text, its mark and the Apply button.
  stored = value - 1;
  FillDisplayList(false);
}

// Commits a typed number when its edit loses focus and lets the base class see that event as well.
// A key handled as a step is used up here and does not reach the edit.
bool CLumacoreClientDispSplitAdjust::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtHorizontal || watched == edtVertical) {
    auto* edit = static_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::FocusOut) {
      // A disabled edit has no display behind it, so leaving it commits nothing.
      if (edit->isEnabled()) CommitEdit(edit);
    } else if (StepIntEditByKey(
                   event, edit, this, [this, edit] { CommitEdit(edit); }, 1) == 1) {
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Changes only entries whose split differs and notes their old values first, so that a failed send
// can be undone. On success it does not refill the list; the marks go when OnDisplayConfigChanged
// brings the core's new data.
int CLumacoreClientDispSplitAdjust::ApplySplit() {
  if (!DisplayListReady() || !workingCopy.IsOfType(lw::kCtrlTypeDisplayModeList, true)) return 1;
  SLWUMA_GUICtrlData& list = pCommonCtrl->Member(0);
  struct Before {
    SLWUMA_GUIDisplayModeItem* entry;
    int32_t horizontal, vertical, command;
  };
  std::vector<Before> changed;
  const uint32_t count = EntryCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    SLWUMA_GUIDisplayModeItem* entry = Entry(list, i);
    const SLWUMA_GUIDisplayModeItem* working = FindWorkingEntry(entry->iDisplay);
    if (working == nullptr || SameSplit(*working, *entry)) continue;
    // The saved pointers lead into member 0's buffer, so the undo below relies on the entries
    // staying in place during the send.
    changed.push_back({entry, entry->qSplitHorizontal, entry->qSplitVertical, entry->iCommand});
    entry->qSplitHorizontal = working->qSplitHorizontal;
    entry->qSplitVertical = working->qSplitVertical;
    // The flag is added to the command bits already set, and the undo restores the whole former
    // value.
    entry->iCommand |= lw::kDisplayItemSetSplit;
  }
  // Having nothing to send counts as success, so Ok can close the window without contacting the
  // core.
  if (changed.empty()) return 1;
  if (pCommonCtrl->SendMember(0) != 1) {
    // The list keeps what the core holds; the edits stay pending in the working copy.
    for (const Before& b : changed) {
      b.entry->qSplitHorizontal = b.horizontal;
      b.entry->qSplitVertical = b.vertical;
      b.entry->iCommand = b.command;
    }
    FillDisplayList(false);
    return 0;
  }
  // The core takes a moment to act on it before the window may go.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 1;
}

void CLumacoreClientDispSplitAdjust::OnOk() {
  // A failed send keeps the window open.
  if (ApplySplit() == 1) done(lwos::IDOK);
}

// QDialog routes the Escape key and closing the window through here too, so they end with the same
// result as the Cancel button.
void CLumacoreClientDispSplitAdjust::reject() {
  done(lwos::IDCANCEL);
}

// Takes only messages that carry the bound control's interaction id. Member 0 must already hold
// the new data, because the refill reads it directly. The edits are reloaded from the working
// copy, so a number typed but not yet committed is replaced.
int CLumacoreClientDispSplitAdjust::OnDisplayConfigChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid() || msg.type != 2 || pCommonCtrl == nullptr ||
      msg.id != pCommonCtrl->GetInteractionId()) {
    return 0;
  }
  FillDisplayList(true);
  return 1;
}

}  // namespace lumadesk
