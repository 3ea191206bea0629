/*
 * Lays out both export dialogs over CLWCommerceDialog and keeps their widgets in step with the
 * task block and list of the binding. DeferredStart checks the binding, prepares the data and ends
 * in ShowAll, or calls EndUnusable when the data cannot be shown. After that RefreshControls
 * copies the block into the widgets and decides what may be used, so the block is the state and
 * the widgets only mirror it. An option box handler writes the block, sends it and takes the
 * change back if the core refuses, then refreshes.
 */
#include "desk/dialogs/export/export_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>

#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"

namespace lumadesk {
namespace {

// Indexes of the binding's members, as Usable, Send and Member take them. DeferredStart also
// checks member 0 before anything is shown.
constexpr int kTaskMember = 1, kListMember = 2;
// Both dialogs use these ids. ControlName turns them into object names, so a changed id also
// changes the name by which a widget is found.
constexpr int kFormatId = 57127, kGridXId = 57164, kGridYId = 57169, kEditId = 1685,
              kNameId = 57136, kSelectId = 57005, kPathId = 57134, kHiddenSelectId = 57004,
              kExportId = 57007;
// The branding whose export offers only the generic separated format.
constexpr int32_t kGenericOnlyBranding = 7;
constexpr const char16_t* kDefinitionsFile = u"LWExtCalibCommOpDef.ini";

// The boxes of the option bits, in kOptionBoxes order.
enum {
  // Each value indexes both boxes_ and kOptionBoxes, so a box inserted in one place alone makes
  // RefreshControls enable the wrong widget. The ids are no guide to the order: kBox3D is 6 with
  // id 1686, kBoxBlank is 7 with id 1683.
  kBoxNoVC,
  kBoxNoGeom,
  kBoxNoMask,
  kBoxSplit,
  kBoxMaster,
  kBoxRects,
  kBox3D,
  kBoxBlank,
  kBoxExtended
};

// A negative id leaves the object name unset, which suits captions that nobody looks up, such as
// "Grid X".
QLabel* Label(const QString& text, int id = -1) {
  auto* label = new QLabel(text);
  if (id >= 0) label->setObjectName(ControlName(id));
  return label;
}

// Hands the same pointer back with its own type, so a widget can be created, named and stored in
// one expression.
template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(ControlName(id));
  return widget;
}

// A decimal integer as the dialog reads it: leading digits, no number giving 0.
int32_t DecimalOf(const QString& text) {
  // strtol stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  // The temporary byte array lives until the end of the full expression, which keeps constData
  // valid during the call.
  return static_cast<int32_t>(std::strtol(text.trimmed().toLatin1().constData(), nullptr, 10));
}

// The shared parts of both export dialogs: the list, the file name with "Select", the path and
// the progress bar, laid out in order.
void AddFileRows(QVBoxLayout* layout, QLineEdit** name, QPushButton** select, QLineEdit** path) {
  // Adds just the name row and the path row. The list has to be added before by AddCalibrationList
  // and the progress bar after by AddProgressAndButtons, because the call order is the order on
  // screen.
  layout->addWidget(Label(QObject::tr("File name (without file extension):"), 57137));
  auto* row = new QHBoxLayout;
  *name = Named(new QLineEdit, kNameId);
  *select = Named(new QPushButton(QObject::tr("Select")), kSelectId);
  row->addWidget(*name);
  row->addWidget(*select);
  // The name field and the button get their parent here, when the row joins the dialog's layout.
  layout->addLayout(row);
  layout->addWidget(Label(QObject::tr("Export path:"), 57135));
  *path = Named(new QLineEdit, kPathId);
  (*path)->setReadOnly(true);
  layout->addWidget(*path);
}

}  // namespace

// Row i belongs to boxes_[i]: the constructor takes id and text from it, RefreshControls and
// OnOptionBox the bit. The texts are stored untranslated and pass through tr when the boxes are
// made.
const CLWCalibExportDialog::OptionBox CLWCalibExportDialog::kOptionBoxes[9] = {
    {1677, "NO virtual canvas", kOptNoVC},
    {1678, "NO geometric correction", kOptNoGeomCorr},
    {1679, "NO mask", kOptNoMask},
    {1680, "individual split export", kOptSeparatedSplitDisp},
    {1681, "export to master", kOptAllToMaster},
    {1682, "virtual content rects", kOptVirtualContentRect},
    {1686, "3D", kOptUse3D},
    {1683, "blank unused split display parts", kOptBlankUnusedSplitDispParts},
    {1684, "use extended file definition", kOptExtendedFileDef}};

// Creates and connects widgets without reading the binding, which may still be null or unusable at
// this point; DeferredStart checks that.
CLWCalibExportDialog::CLWCalibExportDialog(LWCalibCommerceExport* binding, QWidget* parent)
    : CLWCommerceDialog(55107, binding, parent) {
  setWindowTitle(tr("Export Calibration"));
  auto* layout = new QVBoxLayout(this);
  AddCalibrationList(layout);
  layout->addWidget(Label(tr("Export format:"), 57128));
  format_ = Named(new QComboBox, kFormatId);
  layout->addWidget(format_);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    boxes_[i] = Named(new QCheckBox(tr(kOptionBoxes[i].text)), kOptionBoxes[i].id);
    grid->addWidget(boxes_[i], i / 2, i % 2);
    // clicked comes only from the user, not from setChecked, so the refresh that sets the boxes
    // does not run back into OnOptionBox.
    connect(boxes_[i], &QCheckBox::clicked, this, [this, i] { OnOptionBox(i); });
  }
  edit_ = Named(new QPushButton(tr("Edit...")), kEditId);
  // Nine boxes in two columns leave one cell free: box 8 lands in row 4, column 0, and "Edit..."
  // takes column 1 next to it.
  grid->addWidget(edit_, 4, 1);
  layout->addLayout(grid);
  auto* sizes = new QHBoxLayout;
  gridX_ = Named(new QLineEdit, kGridXId);
  gridY_ = Named(new QLineEdit, kGridYId);
  sizes->addWidget(Label(tr("Grid X")));
  sizes->addWidget(gridX_);
  sizes->addWidget(Label(tr("Grid Y")));
  sizes->addWidget(gridY_);
  layout->addLayout(sizes);
  AddFileRows(layout, &name_, &select_, &path_);
  auto* hidden = Named(new QPushButton(tr("&Select")), kHiddenSelectId);
  hidden->hide();
  export_ = AddProgressAndButtons(layout, tr("export"), kExportId, kExportRequestExport);
  // Push buttons in a QDialog are auto-default from the start, so without this Enter in a field
  // could press "Select" or "Edit...".
  for (QPushButton* b : {select_, edit_}) b->setAutoDefault(false);

  // Input starts disabled but the grid fields and "Edit...".
  for (QWidget* w :
       std::initializer_list<QWidget*>{list_, format_, name_, select_, path_, export_, progress_}) {
    w->setEnabled(false);
  }
  for (QCheckBox* box : boxes_) box->setEnabled(false);

  // activated reports a choice by the user only, so clear, addItem and setCurrentIndex elsewhere
  // in this class do not send a format.
  connect(format_, &QComboBox::activated, this, [this](int at) { OnFormat(at); });
  connect(gridX_, &QLineEdit::editingFinished, this, [this] { OnGrid(true); });
  connect(gridY_, &QLineEdit::editingFinished, this, [this] { OnGrid(false); });
  connect(name_, &QLineEdit::editingFinished, this, [this] { ApplyFileName(name_); });
  connect(select_, &QPushButton::clicked, this, [this] { SelectFile(path_, name_); });
  connect(edit_, &QPushButton::clicked, this, [this] { OnEditDefinitions(); });
}

void CLWCalibExportDialog::DeferredStart() {
  // The null test must come first, since the later terms use the binding.
  if (binding_ == nullptr || !binding_->IsBound() || !Usable(0) || !Usable(kTaskMember) ||
      !Usable(kListMember)) {
    EndUnusable();
    return;
  }
  format_->clear();
  // The format number is stored as item data because row and number differ: format 5 is in row 4.
  // RefreshControls relies on it to find the row.
  if (Core().GetBrandingOptionSupportTyp() == kGenericOnlyBranding) {
    format_->addItem(ExportFormatText(1), 1);
  } else {
    for (int32_t f = 1; f <= 7; ++f) format_->addItem(ExportFormatText(f), f);
  }
  ShowAll();
}

void CLWCalibExportDialog::RefreshControls() {
  const bool usable = Usable(kTaskMember);
  if (usable) {
    const SLWExportTask* task = Task();
    // A format that is not in the list leaves the box without a choice. Format 9 passes the range
    // test, but findData returns -1 for it; so does format 5 when the branding offers format 1
    // alone.
    const int at =
        task->tFormat >= 1 && task->tFormat <= 23 ? format_->findData(task->tFormat) : -1;
    format_->setCurrentIndex(at);
    path_->setText(ExportText(task->szFolder, sizeof task->szFolder));
    name_->setText(ExportText(task->szFileName, sizeof task->szFileName));
    for (int i = 0; i < 9; ++i) {
      boxes_[i]->setChecked((task->fCommonParam & kOptionBoxes[i].bit) != 0);
    }
    gridX_->setText(QString::number(static_cast<uint32_t>(task->qGridDimX)));
    gridY_->setText(QString::number(static_cast<uint32_t>(task->qGridDimY)));
  }
  // The values are filled in above this test, so a busy dialog still shows what is being exported
  // while its input is locked.
  if (!Idle()) {
    // The element type is spelled out because the pointers have different widget classes, from
    // which a plain braced list could not deduce one type.
    for (QWidget* w : std::initializer_list<QWidget*>{format_, gridX_, gridY_, edit_, name_,
                                                      select_, path_, export_}) {
      w->setEnabled(false);
    }
    for (QCheckBox* box : boxes_) box->setEnabled(false);
    return;
  }
  const SLWExportTask* task = Task();
  name_->setEnabled(true);
  path_->setEnabled(true);
  select_->setEnabled(true);
  // An extended definition locks the format, the grid and the plain options. Its own box and
  // "Edit..." stay usable, otherwise the user could not switch it off again.
  const bool extended = (task->fCommonParam & kOptExtendedFileDef) != 0;
  const bool gridFormat = task->tFormat >= 4 && task->tFormat <= 7;
  format_->setEnabled(!extended);
  for (int i : {kBoxNoVC, kBoxNoGeom, kBoxNoMask, kBoxSplit, kBoxMaster, kBoxBlank}) {
    boxes_[i]->setEnabled(!extended);
  }
  boxes_[kBoxRects]->setEnabled(!extended && gridFormat);
  gridX_->setEnabled(!extended && gridFormat);
  gridY_->setEnabled(!extended && gridFormat);
  boxes_[kBoxExtended]->setEnabled(true);
  edit_->setEnabled(true);
  // Depends on the format alone: with format 2 the 3D box stays usable even under an extended
  // definition.
  boxes_[kBox3D]->setEnabled(task->tFormat >= 1 && task->tFormat <= 3);
  export_->setEnabled(ListedSelections() > 0);
}

void CLWCalibExportDialog::DisableAll() {
  for (QWidget* w : std::initializer_list<QWidget*>{format_, name_, path_, select_, export_}) {
    w->setEnabled(false);
  }
  boxes_[kBoxNoVC]->setEnabled(false);
  // RefreshControls does not add format items, so once cleared the list stays empty until
  // DeferredStart fills it.
  format_->clear();
  name_->clear();
  path_->clear();
}

void CLWCalibExportDialog::OnFormat(int at) {
  ChooseFormat(format_, at);
  // Shows the format the block holds after the attempt, and lets the grid fields and the 3D box
  // follow it.
  RefreshControls();
}

void CLWCalibExportDialog::OnOptionBox(int index) {
  QCheckBox* box = boxes_[index];
  if (!Idle()) {
    box->setEnabled(false);
    return;
  }
  SLWExportTask* task = Task();
  const uint32_t bit = kOptionBoxes[index].bit;
  const bool set = (task->fCommonParam & bit) != 0;
  // The click has already flipped the box, so a box that agrees with the block means there is
  // nothing to send.
  if (box->isChecked() == set) return;
  // Kept for a refusal. With 0x6 in the block and a bit of 0x2, unchecking sends 0x4, and a
  // refusal restores 0x6 and the check mark.
  const uint32_t old = task->fCommonParam;
  task->fCommonParam = box->isChecked() ? old | bit : old & ~bit;
  if (!Send(kTaskMember)) {
    task->fCommonParam = old;
    box->setChecked(set);
  }
  RefreshControls();
}

void CLWCalibExportDialog::OnGrid(bool columns) {
  if (!Idle()) return;
  SLWExportTask* task = Task();
  (columns ? task->qGridDimX : task->qGridDimY) = DecimalOf((columns ? gridX_ : gridY_)->text());
  Send(kTaskMember);
}

void CLWCalibExportDialog::OnEditDefinitions() {
  // Zero-filled, so the buffer reads as an empty string until a call writes to it.
  char16_t found[260] = {};
  QString path;
  if (Core().ExistFile(found, 260, kDefinitionsFile, nullptr, kInfinite) == 1) {
    path = QString::fromUtf16(found);
  } else {
    char16_t folder[260] = {};
    Core().GetDefaultNTHDataExchangePathW(folder, 260, nullptr, kInfinite);
    path = QString::fromUtf16(folder);
    // A folder "/data" becomes "/data/" before the file name is added. An empty folder gets no
    // slash, which would turn the name into a path at the root.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += QString::fromUtf16(kDefinitionsFile);
  }
  // The desktop's own text editor opens the file; the path never passes through a shell.
  if (!path.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

CLWCalibExportExtern3DModelDialog::CLWCalibExportExtern3DModelDialog(LWCalibCommerceExport* binding,
                                                                     QWidget* parent)
    : CLWCommerceDialog(55108, binding, parent) {
  setWindowTitle(tr("Export Calibration"));
  auto* layout = new QVBoxLayout(this);
  AddCalibrationList(layout);
  AddFileRows(layout, &name_, &select_, &path_);
  export_ = AddProgressAndButtons(layout, tr("Export"), kExportId, kExportRequestExport);
  select_->setAutoDefault(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{list_, name_, select_, path_, progress_, export_}) {
    w->setEnabled(false);
  }
  connect(name_, &QLineEdit::editingFinished, this, [this] { ApplyFileName(name_); });
  connect(select_, &QPushButton::clicked, this, [this] { SelectFile(path_, name_); });
}

bool CLWCalibExportExtern3DModelDialog::Listed(const lw::SLWCalibSetChangeInfo& entry) const {
  // Super compound 0 counts, only negative ids are left out. An entry with flag 0x800 and id 0 is
  // listed, the same entry with id -1 is not.
  return (entry.fExtCalib & kEntrySuperCompound) != 0 && entry.superCompoundID >= 0;
}

void CLWCalibExportExtern3DModelDialog::DeferredStart() {
  const auto ofType = [this](int member, int32_t type) {
    return binding_->Member(member).IsOfType(type, false);
  };
  // The short circuit keeps ofType from touching a null binding. A task that is already running
  // also ends the dialog, because the block could not be changed to the forced values.
  if (binding_ == nullptr || !binding_->IsBound() || !ofType(0, 3) || !ofType(kTaskMember, 35) ||
      !ofType(kListMember, 21) || !Usable(kTaskMember) || !Idle()) {
    EndUnusable();
    return;
  }
  SLWExportTask* task = Task();
  bool changed = false;
  // Only bits inside the mask are compared and replaced. Options 0x0006 give 0x0006 under the
  // mask, which is not 0x1020, so they become 0x1020; bits outside the mask survive.
  if ((task->fCommonParam & kForcedMask) != kForcedBits) {
    task->fCommonParam = (task->fCommonParam & ~kForcedMask) | kForcedBits;
    changed = true;
  }
  if (task->tFormat != kForcedFormat) {
    task->tFormat = kForcedFormat;
    changed = true;
  }
  if (changed && !Send(kTaskMember)) {
    EndUnusable();
    return;
  }
  uint32_t count = 0;
  lw::SLWCalibSetChangeInfo* entries = Entries(&count);
  bool marksChanged = false, anyListed = false;
  // Takes the mark from selected entries this dialog does not list, since the user could neither
  // see nor deselect them.
  for (uint32_t i = 0; i < count; ++i) {
    if ((entries[i].state & kEntrySelected) == 0) continue;
    if (Listed(entries[i])) {
      anyListed = true;
    } else {
      entries[i].state &= ~kEntrySelected;
      marksChanged = true;
    }
  }
  // Runs only if no listed entry was selected, and stops after marking the first one. With "wall"
  // selected but unlisted and "room" listed but unselected, the marks move from "wall" to "room"
  // and go out in one send.
  for (uint32_t i = 0; i < count && !anyListed; ++i) {
    if (!Listed(entries[i])) continue;
    entries[i].state |= kEntrySelected;
    marksChanged = anyListed = true;
  }
  // With no listed entry at all the dialog still opens, but RefreshControls keeps the export
  // button disabled.
  if (marksChanged && !Send(kListMember)) {
    EndUnusable();
    return;
  }
  ShowAll();
}

void CLWCalibExportExtern3DModelDialog::RefreshControls() {
  if (Usable(kTaskMember)) {
    const SLWExportTask* task = Task();
    path_->setText(ExportText(task->szFolder, sizeof task->szFolder));
    name_->setText(ExportText(task->szFileName, sizeof task->szFileName));
  }
  // The path field is left out here: it starts disabled and stays so, as the folder is chosen
  // through "Select".
  const bool idle = Idle();
  name_->setEnabled(idle);
  select_->setEnabled(idle);
  export_->setEnabled(idle && ListedSelections() > 0);
}

void CLWCalibExportExtern3DModelDialog::DisableAll() {
  for (QWidget* w : std::initializer_list<QWidget*>{name_, path_, select_, export_}) {
    w->setEnabled(false);
  }
  name_->clear();
  path_->clear();
}

}  // namespace lumadesk
