/*
 * Lets the user edit export options that live in plain members of the dialog, such as format,
 * width, rows and fileName. The caller fills them before the dialog opens, OnInitDialog copies
 * them into the widgets, and the handlers write each finished edit straight back. Cancel doesn't
 * restore them, so the dialog result decides whether the values count. Format 0 is the one choice
 * that enables the other fields.
 */
#include "desk/dialogs/export/vc_export_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

// In the order of Number(): width, height, rows, columns. The same index picks the id, the line
// edit and the member, so the two lists have to change together.
constexpr int kNumberIds[4] = {57162, 57159, 57155, 57154};

bool IsEnter(QEvent* event) {
  // The cast below is valid only for key events, so the type is checked first.
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

CLWVCExportDialog::CLWVCExportDialog(QWidget* parent) : CToolTipDialog(55141, parent) {
  setObjectName(ControlName(55141));
  setWindowTitle(tr("export current VC options"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("export format:"));
  label->setObjectName(ControlName(57128));
  layout->addWidget(label);
  format_ = new QComboBox;
  format_->setObjectName(ControlName(57127));
  layout->addWidget(format_);
  for (int i = 0; i < 4; ++i) {
    numbers_[i] = new QLineEdit;
    numbers_[i]->setObjectName(ControlName(kNumberIds[i]));
    numbers_[i]->installEventFilter(this);
    connect(numbers_[i], &QLineEdit::editingFinished, this, [this, i] { OnNumber(i); });
  }
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(tr("size:")));
  size->addWidget(numbers_[0]);
  size->addWidget(new QLabel(tr("x")));
  size->addWidget(numbers_[1]);
  size->addWidget(new QLabel(tr("px")));
  layout->addLayout(size);
  auto* counts = new QHBoxLayout;
  counts->addWidget(new QLabel(tr("row\ncount:")));
  counts->addWidget(numbers_[2]);
  counts->addWidget(new QLabel(tr("column\ncount:")));
  counts->addWidget(numbers_[3]);
  layout->addLayout(counts);
  label = new QLabel(tr("export path:"));
  label->setObjectName(ControlName(57135));
  layout->addWidget(label);
  auto* folderRow = new QHBoxLayout;
  folder_ = new QLineEdit;
  folder_->setObjectName(ControlName(57164));
  folder_->setReadOnly(true);
  select_ = new QPushButton(tr("&Select"));
  select_->setObjectName(ControlName(57004));
  folderRow->addWidget(folder_);
  folderRow->addWidget(select_);
  layout->addLayout(folderRow);
  label = new QLabel(tr("file name:"));
  label->setObjectName(ControlName(57137));
  layout->addWidget(label);
  auto* nameRow = new QHBoxLayout;
  name_ = new QLineEdit;
  name_->setObjectName(ControlName(57169));
  name_->installEventFilter(this);
  set_ = new QPushButton(tr("Set"));
  set_->setObjectName(ControlName(57005));
  nameRow->addWidget(name_);
  nameRow->addWidget(set_);
  layout->addLayout(nameRow);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(tr("export"));
  ok->setObjectName(ControlName(1));
  ok->setDefault(true);
  auto* cancel = new QPushButton(tr("&Cancel"));
  cancel->setObjectName(ControlName(2));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Qt would otherwise let one of these buttons take over as default when it gets the focus; this
  // way "export" stays the default.
  for (QPushButton* b : {select_, set_, cancel}) b->setAutoDefault(false);

  connect(format_, &QComboBox::activated, this, [this](int at) {
    // Any value but 0 makes Enable switch the fields off, so no choice is stored as 1.
    format = at < 0 ? 1 : format_->itemData(at).toInt();
    Enable();
  });
  connect(name_, &QLineEdit::editingFinished, this, [this] { OnFileName(); });
  // textEdited fires for typing but not for setText, so filling the field from code leaves "Set"
  // disabled.
  connect(name_, &QLineEdit::textEdited, this, [this] { set_->setEnabled(true); });
  connect(set_, &QPushButton::clicked, this, [this] { OnFileName(); });
  connect(select_, &QPushButton::clicked, this, [this] { OnSelectFolder(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    // The edits' last words count, as the data exchange of OK takes them.
    for (int i = 0; i < 4; ++i) OnNumber(i);
    // With the fields disabled fileName stays as the caller gave it, even when empty, instead of
    // being replaced by the default name.
    if (name_->isEnabled()) OnFileName();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The index must be 0 to 3; it isn't checked. The result points at the member itself, so OnNumber
// writes through it.
int32_t* CLWVCExportDialog::Number(int index) {
  int32_t* fields[4] = {&width, &height, &rows, &columns};
  return fields[index];
}

bool CLWVCExportDialog::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  format_->addItem(tr("sx-W2 export format"), 0);
  // The list has a single row. For any other format nothing is selected and the fields stay off
  // until the user picks that row.
  format_->setCurrentIndex(format == 0 ? 0 : -1);
  for (int i = 0; i < 4; ++i) numbers_[i]->setText(QString::asprintf("%i", *Number(i)));
  folder_->setText(exportFolder);
  name_->setText(fileName);
  Enable();
  return true;
}

void CLWVCExportDialog::Enable() {
  const bool on = format == 0;
  for (QLineEdit* e : numbers_) e->setEnabled(on);
  folder_->setEnabled(on);
  select_->setEnabled(on);
  name_->setEnabled(on);
  set_->setEnabled(false);
  // Stays on for every format, as it is the way back to format 0.
  format_->setEnabled(true);
}

void CLWVCExportDialog::OnNumber(int index) {
  QLineEdit* edit = numbers_[index];
  // strtol reads leading digits and gives 0 for text without any, so "12abc" becomes 12. Huge
  // input saturates, and the clamp brings it down to INT32_MAX; "-5" becomes 0.
  const long value = std::strtol(edit->text().trimmed().toLatin1().constData(), nullptr, 10);
  const int32_t clamped = static_cast<int32_t>(std::clamp<long>(value, 0, INT32_MAX));
  *Number(index) = clamped;
  const QString text = QString::asprintf("%i", clamped);
  // Shows the value actually stored, so "007" turns into "7".
  if (edit->text() != text) edit->setText(text);
}

void CLWVCExportDialog::OnFileName() {
  // The name is taken as typed, with extension and separators; only an empty field is replaced by
  // the default.
  fileName = name_->text();
  if (fileName.isEmpty()) {
    fileName = QString::fromLatin1(kDefaultFileName);
    name_->setText(fileName);
  }
  set_->setEnabled(false);
}

void CLWVCExportDialog::OnSelectFolder() {
  BrowseFolderParam param{};
  const std::u16string title = tr("Current selected export path:\n").toStdU16String();
  // The copies write no terminator and rely on the zeros from param{}. Longer text is cut, so a
  // title of 200 units keeps its first 127.
  std::copy_n(title.begin(), std::min<size_t>(title.size(), 127), param.title);
  const std::u16string initial = exportFolder.toStdU16String();
  std::copy_n(initial.begin(), std::min<size_t>(initial.size(), 259), param.initialFolder);
  QString chosen;
  if (BrowseFolder(param, this, &chosen) != 1) return;
  // exportFolder ends in a slash after a choice: "/data/out" is stored as "/data/out/".
  if (!chosen.endsWith(QLatin1Char('/'))) chosen += QLatin1Char('/');
  exportFolder = chosen;
  folder_->setText(exportFolder);
}

// Enter in a number or name field only commits that field. Returning true swallows the key, which
// would otherwise travel on to the dialog and press its default button, "export".
bool CLWVCExportDialog::eventFilter(QObject* watched, QEvent* event) {
  if (IsEnter(event)) {
    for (int i = 0; i < 4; ++i) {
      if (watched == numbers_[i]) {
        OnNumber(i);
        return true;
      }
    }
    if (watched == name_) {
      OnFileName();
      return true;
    }
  }
  return CToolTipDialog::eventFilter(watched, event);
}

}  // namespace lumadesk
