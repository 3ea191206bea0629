/*
 * Keeps the widgets of an export or conversion dialog in step with the three blocks of its
 * binding: progress, task and calibration list. User edits go straight into a block's buffer and
 * are then sent to the core; a refused task edit is undone, a refused list edit empties the list.
 * News from the core arrives through OnInteractDataChanged, which re-fetches one member before
 * redrawing what depends on it. Idle() gates the task edits, since it also proves that the task
 * block can be read. A derived dialog has to build its rows with AddCalibrationList and
 * AddProgressAndButtons before anything is refreshed or closed, because list_ and progress_ are
 * used without a null check.
 */
#include "desk/dialogs/export/export_task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

constexpr int kProgress = 0, kTask = 1, kList = 2;
// The abort answer of an interaction.
constexpr int32_t kNotifyAbort = 3;

// The position is the tFormat value, so entries can't be reordered. The 24 entries have to agree
// with the upper bound of 23 in ExportFormatText.
const char* const kFormatTexts[24] = {"no conversion",
                                      "generic export format, separated",
                                      "Tarsel/Orvane format",
                                      "DWM mechanism inter-app format",
                                      "DirectX .x-File mesh",
                                      "RuvoZado\u00b2 text grid",
                                      "Barco MIPS format",
                                      "VESA MPCDI v1",
                                      "!! Not a regular type !!",
                                      "custom content space",
                                      "observer conversion",
                                      "exclude compound displays",
                                      "add VC to display geometry",
                                      "camera content space translation",
                                      "camera to flat screen",
                                      "fisheye to spherical dome",
                                      "fisheye to cylindrical panorama",
                                      "merge calibrations",
                                      "display auto pose",
                                      "clone calibration",
                                      "apply vc",
                                      "remove P2C outlier",
                                      "smooth P2C",
                                      "!! Not a regular type !!"};

// Both kinds of separator count, and the later one wins: "a/b\c" gives 3. Without any separator
// the result is -1, so callers that add 1 start at 0 and keep the whole text.
int LastSeparator(const QString& text) {
  return std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
}

// Only a dot exactly four characters from the end counts: "wall.lbx" becomes "wall", while
// "wall.jpeg" stays as it is.
QString WithoutExtension(QString text) {
  if (text.size() >= 4 && text[text.size() - 4] == QLatin1Char('.')) text.chop(4);
  return text;
}

}  // namespace

// The limit is in UTF-8 bytes, not characters, and one byte is kept for the terminator: a field of
// 8 takes at most 7 bytes. A text that doesn't fit leaves the field untouched; one that fits also
// clears the old bytes behind it.
bool PutExportText(char* field, size_t size, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (static_cast<size_t>(bytes.size()) >= size) return false;
  std::memset(field, 0, size);
  std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

// The length is bounded by size, so a field filled to its last byte without a terminator is still
// read within its limits.
QString ExportText(const char* field, size_t size) {
  return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, size)));
}

QString ExportFormatText(int32_t format) {
  if (format < 0 || format > 23) return {};
  return QString::fromUtf8(kFormatTexts[format]);
}

QString CleanExportFileName(QString text) {
  text = WithoutExtension(text);
  return text.mid(LastSeparator(text) + 1);
}

// "C:/out/wall.lbx" gives the folder "C:/out/" and the name "wall". The folder keeps its
// separator, so folder + name is a path again, which SelectFile relies on.
void SplitExportPath(const QString& chosen, QString* folder, QString* name) {
  const QString text = WithoutExtension(chosen);
  const int at = LastSeparator(text);
  *folder = text.left(at + 1);
  *name = text.mid(at + 1);
}

CLWCommerceDialog::CLWCommerceDialog(int templateId, LWAgentControl* binding, QWidget* parent)
    : CToolTipDialog(templateId, parent), binding_(binding) {
  setObjectName(ControlName(templateId));
  setModal(true);
}

bool CLWCommerceDialog::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  // The control data is shown once the dialog is on screen.
  QMetaObject::invokeMethod(
      this, [this] { DeferredStart(); }, Qt::QueuedConnection);
  return true;
}

// The member count is checked before Member() is called. For the task the block must also hold a
// whole SLWExportTask, because Task() casts the buffer without looking at its size; readers of the
// other members check the sizes they need themselves.
bool CLWCommerceDialog::Usable(int member) const {
  if (binding_ == nullptr || !binding_->IsBound() || member >= binding_->MemberCount()) {
    return false;
  }
  const SLWUMA_GUICtrlData& block = binding_->Member(member);
  if (!block.HasData(false)) return false;
  return member != kTask || block.initSize >= sizeof(SLWExportTask);
}

// Call this only after Usable(kTask) or Idle() returned true. The pointer leads into the binding's
// own buffer, so a write changes the block itself and has to be undone by hand when Send fails.
SLWExportTask* CLWCommerceDialog::Task() const {
  return reinterpret_cast<SLWExportTask*>(binding_->Member(kTask).initBuffer);
}

// Also false when the task block can't be read, so a true result is enough to call Task().
bool CLWCommerceDialog::Idle() const {
  return Usable(kTask) && Task()->iCategory == kExportRequestIdle;
}

bool CLWCommerceDialog::Send(int member) {
  return binding_->SendMember(member) == 1;
}

void CLWCommerceDialog::EndUnusable() {
  if (binding_ != nullptr) binding_->Free();
  done(kResultUnusable);
}

int CLWCommerceDialog::OnInteractDataChanged(int32_t id, int32_t member) {
  // Negative ids are turned away first, because -1 is what InteractionId() reports without a
  // binding. News for another interaction counts as done; only a failed fetch returns 0.
  if (id < 0 || binding_ == nullptr || binding_->GetInteractionId() != id) return 1;
  if (binding_->FetchMember(member) != 1) return 0;
  if (member == kProgress) RefreshProgress(false);
  if (member == kTask) RefreshControls();
  if (member == kList) RefreshList();
  return 1;
}

bool CLWCommerceDialog::BoundTo(int32_t id) const {
  return id >= 0 && binding_ != nullptr && binding_->GetInteractionId() == id;
}

int32_t CLWCommerceDialog::InteractionId() const {
  return binding_ != nullptr ? binding_->GetInteractionId() : -1;
}

int CLWCommerceDialog::CloseInteraction() {
  DisableAll();
  list_->setEnabled(false);
  progress_->setEnabled(false);
  {
    // Keeps selection signals of the clearing from reaching OnListSelection, which would read the
    // entries and refresh the controls while the dialog is closing.
    const QSignalBlocker block(list_);
    list_->clear();
  }
  if (binding_ != nullptr) binding_->Free();
  done(QDialog::Rejected);
  return 1;
}

void CLWCommerceDialog::OnCancel() {
  if (binding_ != nullptr && binding_->IsBound()) {
    // This has to come before CloseInteraction, which frees the binding that supplies the
    // interaction id.
    Core().SetInteractNotify(binding_->GetInteractionId(), kNotifyAbort, nullptr, kInfinite);
  }
  CloseInteraction();
}

void CLWCommerceDialog::RefreshList() {
  FillList();
}

void CLWCommerceDialog::AddCalibrationList(QVBoxLayout* layout) {
  auto* label = new QLabel(tr("Available calibrations:"));
  label->setObjectName(ControlName(57151));
  layout->addWidget(label);
  list_ = new QListWidget;
  list_->setObjectName(ControlName(57150));
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  // Stays off until FillList finds the task idle.
  list_->setEnabled(false);
  layout->addWidget(list_);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnListSelection(); });
}

QPushButton* CLWCommerceDialog::AddProgressAndButtons(QVBoxLayout* layout, const QString& run,
                                                      int runId, int32_t request) {
  progress_ = new QProgressBar;
  progress_->setObjectName(ControlName(57184));
  progress_->setEnabled(false);
  layout->addWidget(progress_);
  auto* buttons = new QHBoxLayout;
  auto* start = new QPushButton(run);
  start->setObjectName(ControlName(runId));
  start->setEnabled(false);
  auto* cancel = new QPushButton(tr("&Cancel"));
  cancel->setObjectName(ControlName(57001));
  for (QPushButton* b : {start, cancel}) {
    // Enter belongs to the dialog's own default command.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  // The stretch goes in front of both buttons and pushes them to the right edge.
  buttons->insertStretch(0);
  layout->addLayout(buttons);
  connect(start, &QPushButton::clicked, this, [this, request] { StartRequest(request); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  return start;
}

void CLWCommerceDialog::ShowAll() {
  RefreshList();
  RefreshControls();
  RefreshProgress(true);
  progress_->setEnabled(true);
}

void CLWCommerceDialog::ChooseFormat(QComboBox* list, int at) {
  // A choice can't be taken while a request is running or the block is unusable, so the combo box
  // is switched off instead.
  if (!Idle()) {
    list->setEnabled(false);
    return;
  }
  // No choice falls back to row 0; only an empty list still has a negative row after this.
  if (at < 0 && list->count() > 0) {
    list->setCurrentIndex(0);
    at = 0;
  }
  if (at < 0) return;
  SLWExportTask* task = Task();
  const int32_t chosen = list->itemData(at).toInt();
  if (chosen == task->tFormat) return;
  const int32_t old = task->tFormat;
  task->tFormat = chosen;
  if (!Send(kTask)) {
    task->tFormat = old;
    // If the old format has no row, findData returns -1 and the combo box shows no choice.
    list->setCurrentIndex(list->findData(old));
  }
}

void CLWCommerceDialog::StartRequest(int32_t request) {
  if (!Idle()) return;
  Task()->iCategory = request;
  // Without this the block would keep the request word after a refusal, and Idle() would block
  // every later edit and start. After a successful send the word stays set, so the refresh below
  // finds the task busy and disables the list.
  if (!Send(kTask)) Task()->iCategory = kExportRequestIdle;
  RefreshList();
  RefreshControls();
}

void CLWCommerceDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The name field is tested first so that Enter there applies the name instead of closing the
  // dialog. name_ stays null in a dialog that doesn't set it.
  if (enter && name_ != nullptr && focusWidget() == name_) {
    ApplyFileName(name_);
    return;
  }
  if (enter && event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  CToolTipDialog::keyPressEvent(event);
}

void CLWCommerceDialog::RefreshProgress(bool withRange) {
  const bool usable = Usable(kProgress) && binding_->Member(kProgress).initSize >= 16;
  if (withRange) {
    if (usable) {
      const uint8_t* words = binding_->Member(kProgress).initBuffer;
      // Only the low 16 bits are the maximum: a word of 0x000A0064 gives 0x64, a range of 0 to
      // 100. A maximum of 0 makes Qt show a busy indicator.
      progress_->setRange(0, static_cast<int>(BufferInt(words, 0) & 0xFFFF));
    } else {
      progress_->setRange(0, 100);
    }
  }
  int position = 0;
  if (binding_ != nullptr && binding_->MemberCount() > kProgress) {
    const SLWUMA_GUICtrlData& block = binding_->Member(kProgress);
    if (block.workBuffer != nullptr && block.workSize >= 4)
      position = BufferInt(block.workBuffer, 0);
  }
  // QProgressBar ignores a value outside its range and would stay at its old position; clamped,
  // 120 of 100 shows as full.
  progress_->setValue(std::clamp(position, progress_->minimum(), progress_->maximum()));
}

lw::SLWCalibSetChangeInfo* CLWCommerceDialog::Entries(uint32_t* count) const {
  *count = 0;
  if (!Usable(kList)) return nullptr;
  const SLWUMA_GUICtrlData& block = binding_->Member(kList);
  // The count is the four bytes at offset 8 of the init buffer, hence the minimum of 12.
  if (block.workBuffer == nullptr || block.initSize < 12) return nullptr;
  const int32_t n = BufferInt(block.initBuffer, 8);
  const uint32_t room = block.workSize / sizeof(lw::SLWCalibSetChangeInfo);
  *count = n <= 0 ? 0 : std::min(static_cast<uint32_t>(n), room);
  return reinterpret_cast<lw::SLWCalibSetChangeInfo*>(block.workBuffer);
}

bool CLWCommerceDialog::Listed(const lw::SLWCalibSetChangeInfo&) const {
  return true;
}

void CLWCommerceDialog::FillList() {
  // Selecting rows below must not look like user input, or OnListSelection would compare a
  // half-filled list with the entries. The filling_ flag guards against the same thing inside that
  // method.
  const QSignalBlocker block(list_);
  filling_ = true;
  list_->clear();
  list_->setEnabled(Idle());
  uint32_t count = 0;
  lw::SLWCalibSetChangeInfo* entries = Entries(&count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!Listed(entries[i])) continue;
    // Passing list_ inserts the item at once, which setSelected needs in order to have an effect.
    auto* item = new QListWidgetItem(QString::fromUtf16(entries[i].name), list_);
    // Rows and entries drift apart once Listed skips one: with entry 1 left out, rows 0 and 1
    // stand for entries 0 and 2. OnListSelection finds its way back through this index.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setSelected((entries[i].state & kEntrySelected) != 0);
  }
  filling_ = false;
}

// Counts selected rows only; a marked entry that Listed leaves out isn't included.
int CLWCommerceDialog::ListedSelections() const {
  return static_cast<int>(list_->selectedItems().size());
}

void CLWCommerceDialog::OnListSelection() {
  if (filling_) return;
  uint32_t count = 0;
  lw::SLWCalibSetChangeInfo* entries = Entries(&count);
  if (entries == nullptr || count == 0) {
    const QSignalBlocker block(list_);
    list_->clear();
    return;
  }
  bool changed = false;
  for (int row = 0; row < list_->count(); ++row) {
    const QListWidgetItem* item = list_->item(row);
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || static_cast<uint32_t>(index) >= count) continue;
    const bool marked = (entries[index].state & kEntrySelected) != 0;
    if (marked == item->isSelected()) continue;
    // Runs only where mark and row differ, so the flip brings them together and leaves the other
    // flags alone: 0x6 on a deselected row becomes 0x2. Entries without a row keep their mark.
    entries[index].state ^= kEntrySelected;
    changed = true;
  }
  if (changed && !Send(kList)) {
    // The list comes back with the core's next re-read of the member.
    const QSignalBlocker block(list_);
    list_->clear();
  }
  RefreshControls();
}

void CLWCommerceDialog::ApplyFileName(QLineEdit* field) {
  if (!Idle()) return;
  SLWExportTask* task = Task();
  const QString old = ExportText(task->szFileName, sizeof task->szFileName);
  const QString name = CleanExportFileName(field->text());
  // An empty name or one that differs only in case restores the stored text and sends nothing, so
  // "Wall" can't be changed to "wall" here.
  if (name.isEmpty() || name.compare(old, Qt::CaseInsensitive) == 0) {
    field->setText(old);
    return;
  }
  char saved[sizeof task->szFileName];
  std::memcpy(saved, task->szFileName, sizeof saved);
  // A name that is too long is never sent; it ends in the same restore as a refusal by the core.
  if (PutExportText(task->szFileName, sizeof task->szFileName, name) && Send(kTask)) {
    field->setText(name);
    return;
  }
  std::memcpy(task->szFileName, saved, sizeof saved);
  field->setText(old);
}

void CLWCommerceDialog::SelectFile(QLineEdit* pathField, QLineEdit* nameField) {
  if (!Idle()) return;
  SLWExportTask* task = Task();
  const QString oldFolder = ExportText(task->szFolder, sizeof task->szFolder);
  const QString oldName = ExportText(task->szFileName, sizeof task->szFileName);
  QString chosen = oldFolder + oldName;
  if (PickFileName(&chosen, false, this, tr("Orvane files (*.lbx *.lws);;all files (*)"), QString(),
                   tr("Choose file name"), 0) != 1) {
    return;
  }
  QString folder, name;
  SplitExportPath(chosen, &folder, &name);
  // Picking the same file again, ignoring case, sends nothing.
  if (name.isEmpty() || (folder.compare(oldFolder, Qt::CaseInsensitive) == 0 &&
                         name.compare(oldName, Qt::CaseInsensitive) == 0)) {
    return;
  }
  char savedFolder[sizeof task->szFolder];
  char savedName[sizeof task->szFileName];
  // Both fields are saved up front, because the folder may already be overwritten when the name
  // turns out not to fit or the core refuses. The two line edits change only on success, so they
  // need no restoring.
  std::memcpy(savedFolder, task->szFolder, sizeof savedFolder);
  std::memcpy(savedName, task->szFileName, sizeof savedName);
  if (PutExportText(task->szFolder, sizeof task->szFolder, folder) &&
      PutExportText(task->szFileName, sizeof task->szFileName, name) && Send(kTask)) {
    pathField->setText(folder);
    nameField->setText(name);
    return;
  }
  std::memcpy(task->szFolder, savedFolder, sizeof savedFolder);
  std::memcpy(task->szFileName, savedName, sizeof savedName);
}

}  // namespace lumadesk
