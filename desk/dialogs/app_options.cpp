/*
 * Runs the options dialog and supplies what its pages share. The dialog edits a copy of the
 * program's settings; the tree's selection decides which page exists, and one page at a time is
 * built on that copy. Dialog and page both put off their fill until after their first show. A
 * control's handler stores into the copy, MarkChanged sets the field's bit and sends a notice, and
 * OnOptionChanged enables Apply. OnApply merges the copy into the program's record. Edits live in
 * the copy, not in the page, so they outlast a change of page.
 */
#include "desk/dialogs/app_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/shell/string_table.h"
#include "platform/os/win_values.h"

namespace lumadesk {

// --- CLW_ODLG_App_Super --------------------------------------------------------------------------

CLW_ODLG_App_Super::CLW_ODLG_App_Super(int templateId, SLWStartConfig* settings,
                                       const SLWCommandLineArgs* args, int profile, QWidget* parent)
    : QWidget(parent), settings_(settings), args_(args), profile_(profile) {
  setObjectName(ControlName(templateId));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void CLW_ODLG_App_Super::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it is shown again; the flag keeps a later one from
  // disabling the controls and queuing a second fill.
  if (started_) return;
  started_ = true;
  // Every control (a child named by its id) starts disabled; the fill after the first show
  // enables what is present.
  for (QWidget* child : findChildren<QWidget*>()) {
    // The whole name must convert to a number. The arrow buttons of WithUpDown have names such as
    // "1165.up", which do not, so they are skipped here and follow the enabled state of their
    // parent, the widget named 1165.
    bool isControl = false;
    child->objectName().toInt(&isControl);
    if (isControl) child->setEnabled(false);
  }
  // Queued so that the fill runs from the event loop, after the show event has returned. With the
  // page as context object, Qt drops the call if the page is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        SetUp();
        setUpDone_ = true;
      },
      Qt::QueuedConnection);
}

// The notice goes out only when the bit goes from clear to set, so further edits of a marked field
// are silent. The restart value travels in the high word: restart 1 is sent as 0x10000.
void CLW_ODLG_App_Super::MarkChanged(uint32_t* changed, uint32_t bit, int restart) {
  if ((*changed & bit) != 0) return;
  *changed |= bit;
  if (sendOptionChanged) sendOptionChanged(static_cast<uint32_t>(restart) << 16, this);
}

bool CLW_ODLG_App_Super::StoreInt(int32_t* field, int32_t value, uint32_t* changed, uint32_t bit,
                                  int restart) {
  // An equal value is not marked, so a refresh that puts the stored value back into a control does
  // not enable Apply.
  if (*field == value) return false;
  *field = value;
  MarkChanged(changed, bit, restart);
  return true;
}

// Two different bits are at work: fieldBit says whether the whole word is present and marks it
// changed, valueBit is the box's own bit inside the word. With a value of 0x14, checking the box
// for 0x8 gives 0x1C and leaves the other flags alone. The result is 1 for a present field even
// when nothing changed.
int CLW_ODLG_App_Super::SyncCheckFlag(int32_t* value, uint32_t* changed, uint32_t presence,
                                      QCheckBox* box, uint32_t valueBit, uint32_t fieldBit,
                                      int restart) {
  if ((presence & fieldBit) == 0) {
    box->setEnabled(false);
    return 0;
  }
  const bool checked = box->isChecked();
  if (checked == ((static_cast<uint32_t>(*value) & valueBit) != 0)) return 1;
  *value = static_cast<int32_t>(checked ? (static_cast<uint32_t>(*value) | valueBit)
                                        : (static_cast<uint32_t>(*value) & ~valueBit));
  MarkChanged(changed, fieldBit, restart);
  return 1;
}

QCheckBox* CLW_ODLG_App_Super::Check(int id, const QString& text) {
  auto* box = new QCheckBox(text);
  box->setObjectName(ControlName(id));
  return box;
}

QComboBox* CLW_ODLG_App_Super::Combo(int id) {
  auto* combo = new QComboBox;
  combo->setObjectName(ControlName(id));
  return combo;
}

// Besides creating the edit, this registers its step and handler in numeric_, where eventFilter
// and the buttons of WithUpDown look them up.
QLineEdit* CLW_ODLG_App_Super::NumberEdit(int id, int step, std::function<void()> apply) {
  auto* edit = new QLineEdit;
  edit->setObjectName(ControlName(id));
  edit->installEventFilter(this);
  numeric_[edit] = {step, std::move(apply)};
  return edit;
}

QWidget* CLW_ODLG_App_Super::WithUpDown(QLineEdit* edit, int spinId) {
  // The up-down beside an edit: a click steps the edit's number and applies it, as Up and Down
  // in the edit do.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit);
  auto* spin = new QWidget;
  spin->setObjectName(ControlName(spinId));
  auto* buttons = new QVBoxLayout(spin);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  for (int direction : {1, -1}) {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("%1.%2").arg(spinId).arg(direction > 0 ? "up" : "down"));
    button->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
    button->setFixedSize(16, 11);
    connect(button, &QToolButton::clicked, this, [this, edit, direction] {
      // The edit has to come from NumberEdit. For an unregistered one, operator[] would insert an
      // entry with an empty handler, and calling that throws.
      const Numeric& n = numeric_[edit];
      // Text that is not a number counts as 0, so one click up from an empty edit with step 1
      // gives 1. No limit is applied here; the range is the business of the handler called next,
      // which reads the edit again.
      edit->setText(QString::asprintf("%.1i", edit->text().toInt() + direction * n.step));
      n.apply();
    });
    buttons->addWidget(button);
  }
  layout->addWidget(spin);
  return row;
}

// Text edits share the table and the event filter of the number edits; they are entered with a
// step of 0.
void CLW_ODLG_App_Super::EditHandlers(QLineEdit* edit, std::function<void()> apply) {
  edit->installEventFilter(this);
  numeric_[edit] = {0, std::move(apply)};
}

QLineEdit* CLW_ODLG_App_Super::TextEdit(int id, bool readOnly) {
  auto* edit = new QLineEdit;
  edit->setObjectName(ControlName(id));
  edit->setReadOnly(readOnly);
  // The copy's text fields hold 260 characters with their terminator.
  edit->setMaxLength(259);
  return edit;
}

QPushButton* CLW_ODLG_App_Super::Button(int id, const QString& text) {
  auto* button = new QPushButton(text);
  button->setObjectName(ControlName(id));
  // Inside a QDialog a push button is auto-default unless told otherwise, and Enter pressed
  // elsewhere in the dialog could then click it.
  button->setAutoDefault(false);
  return button;
}

QGridLayout* CLW_ODLG_App_Super::Group(const QString& title) {
  auto* group = new QGroupBox(title);
  auto* grid = new QGridLayout(group);
  // The cast relies on the QVBoxLayout that the constructor installs; a page must not replace its
  // layout.
  static_cast<QVBoxLayout*>(layout())->addWidget(group);
  return grid;
}

bool CLW_ODLG_App_Super::eventFilter(QObject* watched, QEvent* event) {
  const auto it = numeric_.find(watched);
  if (it != numeric_.end()) {
    auto* edit = static_cast<QLineEdit*>(watched);
    // Leaving the edit applies it, but the event is still passed on, because the line edit needs
    // it for its own focus handling. Keys and wheel turns are swallowed only when StepIntEditByKey
    // reports 1.
    if (event->type() == QEvent::FocusOut) {
      it->second.apply();
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) {
      if (StepIntEditByKey(event, edit, this, it->second.apply, it->second.step) == 1) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- CLW_MDLG_AppOptions -------------------------------------------------------------------------

namespace {

// A group entry becomes a top-level item, yet it carries a page index of its own, so selecting it
// shows a page as well.
struct Node {
  int stringId;
  int pageIndex;
  bool group;
};
// Order matters: FillTree hangs an entry under the latest group before it, so the table has to
// begin with a group.
const Node kNodes[] = {{151, 2, true},  {176, 2, false}, {191, 3, false}, {999, 4, false},
                       {152, 5, false}, {153, 7, true},  {994, 7, false}, {993, 8, false},
                       {992, 9, false}, {995, 10, false}};

}  // namespace

CLW_MDLG_AppOptions::CLW_MDLG_AppOptions(SLWStartConfig* program, const SLWCommandLineArgs* args,
                                         int profile, QWidget* parent)
    : QDialog(parent), program_(program), args_(args), profile_(profile), copy_(*program) {
  // Marks that came along with the program's record are dropped, so HasChanges on the copy speaks
  // of edits made in this dialog.
  copy_.ClearChanges();
  setObjectName(ControlName(155));
  setWindowTitle(QStringLiteral("Applicaton settings"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  tree_ = new QTreeWidget;
  tree_->setObjectName(ControlName(1100));
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setMinimumWidth(DialogUnitsToPixels(this, 110, 0).width());
  top->addWidget(tree_);
  pageArea_ = new QWidget;
  pageArea_->setFixedSize(DialogUnitsToPixels(this, 329, 234));
  auto* placeholder = new QWidget(pageArea_);
  placeholder->setObjectName(ControlName(1101));
  placeholder->setGeometry(pageArea_->rect());
  placeholder->setEnabled(false);
  placeholder->hide();
  top->addWidget(pageArea_);
  layout->addLayout(top, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(ControlName(1));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(ControlName(2));
  cancel->setAutoDefault(false);
  apply_ = new QPushButton(QStringLiteral("Apply"));
  apply_->setObjectName(ControlName(1099));
  apply_->setAutoDefault(false);
  apply_->setEnabled(false);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(apply_);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, &CLW_MDLG_AppOptions::OnApply);
  // Connected before FillTree runs, whose setCurrentItem call is what brings up the first page.
  connect(tree_, &QTreeWidget::currentItemChanged, this, &CLW_MDLG_AppOptions::OnTreeSelChanged);
}

CLW_MDLG_AppOptions::~CLW_MDLG_AppOptions() {
  // The page is held by page_ and is also a Qt child of pageArea_. Deleting it through page_ takes
  // it out of its parent's child list before QDialog deletes its children.
  DestroyPage();
}

void CLW_MDLG_AppOptions::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  QMetaObject::invokeMethod(
      this, [this] { SetUp(); }, Qt::QueuedConnection);
}

void CLW_MDLG_AppOptions::SetUp() {
  // Without a start configuration there is nothing to edit.
  if (!program_->HasFile() || FillTree() != 1) done(3);
}

// Returns 1 when at least one entry below a group was added. Selecting the first such entry, page
// 2 with this table, runs OnTreeSelChanged and so builds the page.
int CLW_MDLG_AppOptions::FillTree() {
  QTreeWidgetItem* group = nullptr;
  QTreeWidgetItem* first = nullptr;
  for (const Node& node : kNodes) {
    auto* item = new QTreeWidgetItem(QStringList{LoadString(node.stringId)});
    item->setData(0, Qt::UserRole, node.pageIndex);
    item->setData(0, Qt::UserRole + 1, node.stringId);
    if (node.group) {
      tree_->addTopLevelItem(item);
      group = item;
    } else {
      group->addChild(item);
      if (first == nullptr) first = item;
    }
    item->setExpanded(true);
  }
  tree_->setCurrentItem(first);
  return first != nullptr ? 1 : 0;
}

void CLW_MDLG_AppOptions::OnTreeSelChanged() {
  QTreeWidgetItem* item = tree_->currentItem();
  int index = item != nullptr ? item->data(0, Qt::UserRole).toInt() : 0;
  if (index < 0 || index > 10) index = 0;
  // A group and its first child share an index, 2 or 7, so moving between them keeps the page in
  // place.
  if (index == pageIndex_) return;
  // This also resets pageIndex_ to 0, which is what remains when MakePage has no page for the
  // index.
  DestroyPage();
  page_ = MakePage(index);
  if (!page_) return;
  // Set before the page is shown, so the callback is in place when the deferred fill and the
  // handlers run.
  page_->sendOptionChanged = [this](uint32_t wParam, QWidget* page) {
    return OnOptionChanged(wParam, page);
  };
  // Changing the parent hides a widget in Qt, so show has to come after it; the geometry is
  // relative to the new parent.
  page_->setParent(pageArea_);
  page_->setGeometry(pageArea_->rect());
  page_->raise();
  page_->show();
  pageIndex_ = index;
}

void CLW_MDLG_AppOptions::DestroyPage() {
  page_.reset();
  pageIndex_ = 0;
}

std::unique_ptr<CLW_ODLG_App_Super> CLW_MDLG_AppOptions::MakePage(int index) {
  // Pages are given the copy. The program's own record is written in OnApply alone.
  SLWStartConfig* s = &copy_;
  switch (index) {
    case 2:
      return std::make_unique<CLW_ODLG_App_Common_Common>(s, args_, profile_, this);
    case 3:
      return std::make_unique<CLW_ODLG_App_Common_Output>(s, args_, profile_, this);
    case 4:
      return std::make_unique<CLW_ODLG_App_Common_File>(s, args_, profile_, this);
    case 5:
      return std::make_unique<CLW_ODLG_App_Common_RC>(s, args_, profile_, this);
    case 7:
      return std::make_unique<CLW_ODLG_App_Calib_Common>(s, args_, profile_, this);
    case 8:
      return std::make_unique<CLW_ODLG_App_Calib_CamBased>(s, args_, profile_, this);
    case 9:
      return std::make_unique<CLW_ODLG_App_Calib_Manual>(s, args_, profile_, this);
    case 10:
      return std::make_unique<CLW_ODLG_App_Calib_MC>(s, args_, profile_, this);
    default:
      return nullptr;
  }
}

int CLW_MDLG_AppOptions::OnOptionChanged(uint32_t wParam, QWidget*) {
  // A nonzero low word is answered with 1 but otherwise ignored. The restart mark is kept until
  // OnApply completes, so one field that needs a restart is enough for the notice.
  if ((wParam & 0xFFFF) != 0) return 1;
  if ((wParam >> 16) != 0) restartNeeded_ = true;
  if (!apply_->isEnabled()) apply_->setEnabled(true);
  return 1;
}

void CLW_MDLG_AppOptions::OnApply() {
  if (copy_.HasChanges()) {
    // When the merge returns 0, Apply stays enabled and the restart mark stays set, so the user
    // can try again.
    if (program_->MergeFrom(copy_, true) == 0) return;
    ++applyCount_;
    if (restartNeeded_) {
      QWidget* owner = isVisible() ? static_cast<QWidget*>(this) : parentWidget();
      ShowMessageBox(owner, LoadString(106), LoadString(126),
                     lwos::MB_OK | lwos::MB_ICONINFORMATION);
    }
    // If the copy still holds marks after the merge and the message box, they are not applied yet,
    // so neither the restart mark nor the Apply button is reset.
    if (copy_.HasChanges()) return;
  }
  restartNeeded_ = false;
  apply_->setEnabled(false);
}

void CLW_MDLG_AppOptions::done(int result) {
  // Both OK and Cancel end up here through accept and reject. SetUp passes 3, which is neither of
  // their codes, so a dialog that could not start closes without applying anything.
  if (result == QDialog::Accepted) {
    // Out of sight first: the restart notice then belongs to the main window.
    hide();
    OnApply();
  }
  DestroyPage();
  QDialog::done(result);
}

}  // namespace lumadesk
