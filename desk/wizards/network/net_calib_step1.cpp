/*
 * Lets the user edit a list of PC addresses that is held twice, in a sorted list widget and in
 * member 0 of stepCtrl. An Add or Delete changes the widget first, then WriteListAndSend copies
 * the whole widget into the block, sends it and calls RefreshControls to read the widget back from
 * the block. Incoming data messages take the shorter path of fetching the member and refreshing.
 * The block therefore decides what is shown after each step, and Next also looks at its count
 * rather than at the widget.
 */
#include "desk/wizards/network/net_calib_step1.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace lumadesk {

CNetCalibStep1::CNetCalibStep1(LWNetInteractControl* session, const SLWInteractMsg& msg,
                               QWidget* parent)
    : CNetCalibDialog(session, 55145, parent) {
  setWindowTitle(tr("Add IPs of local and remote PCs"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  editAddress = new QLineEdit;
  editAddress->setObjectName(ControlName(57228));
  btnAdd = new QPushButton(tr("Add"));
  btnAdd->setObjectName(ControlName(57229));
  btnAdd->setAutoDefault(false);
  btnDelete = new QPushButton(tr("Delete"));
  btnDelete->setObjectName(ControlName(57230));
  btnDelete->setAutoDefault(false);
  row->addWidget(editAddress, 1);
  row->addWidget(btnAdd);
  row->addWidget(btnDelete);
  layout->addLayout(row);
  lstCores = new QListWidget;
  lstCores->setObjectName(ControlName(57231));
  // Sorting also fixes the order in the block, since entries are written by row.
  lstCores->setSortingEnabled(true);
  lstCores->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(lstCores, 1);
  AddStepButtons(
      layout, [this] { OnNext(); }, nullptr);
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));
  // The first step has no Back.
  if (auto* back = findChild<QPushButton*>(ControlName(kIdBack))) back->hide();
  resize(518, 504);

  connect(btnAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
  // More than 2 characters here matches the minimum of 3 in OnAdd and in the key filter; change
  // them together.
  connect(editAddress, &QLineEdit::textChanged, this,
          [this] { btnAdd->setEnabled(editAddress->text().size() > 2); });
  connect(lstCores, &QListWidget::itemSelectionChanged, this,
          [this] { btnDelete->setEnabled(!lstCores->selectedItems().isEmpty()); });
  editAddress->installEventFilter(this);
  lstCores->installEventFilter(this);

  // The step opens only when it can bind to the message's interaction and fetch its data; FetchAll
  // is not tried after a failed Bind.
  if (tInitResult != 3) {
    tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
  }
}

uint64_t CNetCalibStep1::EntryCount() const {
  const SLWUMA_GUICtrlData& block = const_cast<CNetCalibStep1*>(this)->stepCtrl.Member(0);
  // The 8-byte count starts at byte 304, so the buffer needs at least 312 bytes.
  if (block.initBuffer == nullptr || block.initSize < kCoreCountOffset + sizeof(uint64_t)) return 0;
  uint64_t count = 0;
  std::memcpy(&count, block.initBuffer + kCoreCountOffset, sizeof count);
  return count;
}

bool CNetCalibStep1::OnInitDialog() {
  CNetCalibDialog::OnInitDialog();
  RefreshControls();
  btnDelete->setEnabled(false);
  btnAdd->setEnabled(false);
  btnNext->setEnabled(lstCores->count() > 0);
  editAddress->setFocus();
  return false;
}

void CNetCalibStep1::RefreshControls() {
  lstCores->clear();
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (!stepCtrl.IsBound() || block.workBuffer == nullptr) btnNext->setEnabled(false);
  if (block.initBuffer != nullptr && block.workBuffer != nullptr) {
    // A count beyond the work buffer shows only the entries it holds.
    const uint64_t held = block.workSize / kCoreEntrySize;
    const uint64_t count = std::min(EntryCount(), held);
    for (uint64_t i = 0; i < count; ++i) {
      // The text is measured within its 72-byte field, so an entry without a terminator does not
      // run into the bytes after it.
      const char* text = reinterpret_cast<const char*>(
          block.GetWorkItem(kCoreEntrySize, static_cast<uint32_t>(i)) + kCoreAddressOffset);
      lstCores->addItem(
          QString::fromLocal8Bit(text, static_cast<qsizetype>(strnlen(text, kCoreAddressBytes))));
    }
  }
  btnAdd->setEnabled(false);
  btnDelete->setEnabled(false);
  btnNext->setEnabled(lstCores->count() > 0);
}

// Callers must first check that the init buffer exists and reaches past the count, because the
// count is written here without a test.
void CNetCalibStep1::WriteListAndSend() {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  const auto n = static_cast<uint32_t>(lstCores->count());
  // A result other than 1 is tolerated for zero entries, so that deleting the last row still
  // writes a count of 0 and sends it. For a non-empty list it drops the user's change from the
  // widget.
  if (block.ResizeWorkItems(n, kCoreEntrySize, false) != 1 && n != 0) {
    // The core could not give the buffer: the page shows what the block still holds.
    RefreshControls();
    return;
  }
  const uint64_t count = n;
  std::memcpy(block.initBuffer + kCoreCountOffset, &count, sizeof count);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* entry = block.GetWorkItem(kCoreEntrySize, i);
    // Rows move when the list is sorted or shortened, so an entry may still hold another PC's
    // bytes; clearing all 336 also supplies the terminator for the copy below, which takes at most
    // 71 bytes.
    std::memset(entry, 0, kCoreEntrySize);
    const QByteArray text = lstCores->item(static_cast<int>(i))->text().toLocal8Bit();
    // The field keeps its terminator.
    std::memcpy(entry + kCoreAddressOffset, text.constData(),
                std::min<size_t>(static_cast<size_t>(text.size()), kCoreAddressBytes - 1));
  }
  stepCtrl.SendMember(0);
  RefreshControls();
}

void CNetCalibStep1::OnAdd() {
  const QString text = editAddress->text();
  if (text.size() < 3) return;
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  const QString prefix = dot > 0 ? text.left(dot + 1) : QString();
  for (int i = 0; i < lstCores->count(); ++i) {
    // A duplicate, compared without regard to case, resets the edit but leaves the block unsent.
    if (lstCores->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
      editAddress->setText(prefix);
      return;
    }
  }
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (stepCtrl.IsBound() && block.initBuffer != nullptr &&
      block.initSize >= kCoreCountOffset + sizeof(uint64_t)) {
    lstCores->addItem(text);
    editAddress->setText(prefix);
    // Must follow addItem, as the block is written from the widget's rows.
    WriteListAndSend();
  } else if (lstCores->isEnabled()) {
    lstCores->setEnabled(false);
  }
  if (!prefix.isEmpty()) editAddress->setCursorPosition(static_cast<int>(prefix.size()));
}

void CNetCalibStep1::OnDelete() {
  QListWidgetItem* selected = lstCores->currentItem();
  // A list widget can have a current item that is not selected, so both are checked.
  if (selected == nullptr || !selected->isSelected()) return;
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (stepCtrl.IsBound() && block.initBuffer != nullptr &&
      block.initSize >= kCoreCountOffset + sizeof(uint64_t)) {
    // Deleting the item also takes its row out of the widget, so the rewrite below no longer sees
    // it.
    delete selected;
    WriteListAndSend();
  } else if (lstCores->isEnabled()) {
    lstCores->setEnabled(false);
  }
}

void CNetCalibStep1::OnNext() {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  // An unbound step, a missing buffer or a count of 0 leads to Cancel, which asks about aborting,
  // instead of to the next step.
  if (stepCtrl.IsBound() && block.initBuffer != nullptr && block.workBuffer != nullptr &&
      EntryCount() != 0) {
    StepNext(stepCtrl);
    return;
  }
  Cancel();
}

bool CNetCalibStep1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true consumes the key, so Enter adds the address and does not go on to the dialog.
    // With fewer than 3 characters it takes the normal route through the base class.
    if (watched == editAddress && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        editAddress->text().size() >= 3) {
      OnAdd();
      return true;
    }
    if (watched == lstCores && key == Qt::Key_Delete) {
      OnDelete();
      return true;
    }
  }
  return CNetCalibDialog::eventFilter(watched, event);
}

int CNetCalibStep1::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CNetCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // The fetch comes last in the condition, so messages for another type, interaction or member
  // cause none.
  if (!msg.IsValid() || msg.type != kCoreSelectionType || msg.id != stepCtrl.GetInteractionId() ||
      msg.member != 0 || stepCtrl.FetchMember(0) != 1) {
    return 0;
  }
  // A hidden page keeps its old rows although the block has been fetched; the message still counts
  // as handled.
  if (isVisible()) RefreshControls();
  return 1;
}

}  // namespace lumadesk
