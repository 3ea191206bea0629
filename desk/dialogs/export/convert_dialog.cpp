/*
 * Lets the user choose the export format for the listed calibrations, together with the content
 * space, method or numbers that format takes. The settings live in the binding's task member, not
 * in the controls: a choice or typed number is written into the task, sent, and put back if
 * sending fails, while RefreshControls redraws from the task. The constructor leaves the inputs
 * disabled until DeferredStart has checked the binding's members and filled the lists. When the
 * core reports new content spaces, OnInteractDataChanged refills the choices. After a refill a
 * refresh must follow, because it selects the stored entry.
 */
#include "desk/dialogs/export/convert_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "core/api/calibset/content_spaces.h"
#include "desk/shell/agent_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

constexpr int kTaskMember = 1, kListMember = 2, kSpaceMember = 3;
constexpr const char* kNumberFormat = "%6.3f";
// The edits in kEditIds order.
enum { kP0X, kP0Y, kP0Z, kP0W, kP1X, kEyeX, kEyeY, kEyeZ };
// The labels: the five parameter labels 1282..1286, then the eye point's 1287..1289.
constexpr int kLabelIds[8] = {1282, 1283, 1284, 1285, 1286, 1287, 1288, 1289};
// The edit each parameter label is enabled with.
constexpr int kLabelEdit[5] = {kP0Y, kP0W, kP0X, kP0Z, kP1X};

struct LabelRow {
  const char* texts[5];
  bool on[5];
};
const LabelRow kDefaultRow = {
    {"u-mapping      min:", "max:", "v-mapping      min:", "max:", "radius:"},
    {false, false, false, false, false}};

// Formats 10 and 14 bring label texts of their own, the others keep the u/v texts. A true entry in
// on[] makes RefreshControls switch on both a label and an edit: format 16 enables just the
// radius. A number not listed, such as the -1 of an unusable task, gets the default row with all
// five off.
LabelRow RowOf(int32_t task) {
  LabelRow row = kDefaultRow;
  switch (task) {
    case 10:
      return {{"horiz. scale:", "offs:", "vert. scale:", "offs:", "radius:"},
              {true, true, true, true, false}};
    case 14:
      return {{"Width:", "Bend:", "Height:", "Bend:", "z:"}, {true, true, true, true, true}};
    case 15:
      row.on[3] = row.on[4] = true;
      return row;
    case 16:
    case 21:
    case 22:
      row.on[4] = true;
      return row;
    default:
      return row;
  }
}

bool UsesSpaces(int32_t task) {
  return task == 9 || task == 10 || task == 13;
}
bool UsesMethods(int32_t task) {
  return task == 21 || task == 22;
}

}  // namespace

const int CLWCalibConvertDialog::kEditIds[8] = {1114, 1115, 1116, 1117, 1404, 1686, 1687, 1688};

CLWCalibConvertDialog::~CLWCalibConvertDialog() {
  QuietChildren(this);
}

CLWCalibConvertDialog::CLWCalibConvertDialog(LWCalibCommerceConvert* binding, QWidget* parent)
    : CLWCommerceDialog(55106, binding, parent) {
  setWindowTitle(tr("Convert Calibration"));
  auto* layout = new QVBoxLayout(this);
  AddCalibrationList(layout);
  auto* label = new QLabel(tr("conversion format:"));
  label->setObjectName(ControlName(57128));
  layout->addWidget(label);
  tasks_ = new QComboBox;
  tasks_->setObjectName(ControlName(57127));
  layout->addWidget(tasks_);
  label = new QLabel(tr("custom content space:"));
  label->setObjectName(ControlName(1060));
  layout->addWidget(label);
  choices_ = new QComboBox;
  choices_->setObjectName(ControlName(1019));
  layout->addWidget(choices_);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    labels_[i] = new QLabel;
    labels_[i]->setObjectName(ControlName(kLabelIds[i]));
    edits_[i] = new QLineEdit;
    edits_[i]->setObjectName(ControlName(kEditIds[i]));
    edits_[i]->installEventFilter(this);
    connect(edits_[i], &QLineEdit::editingFinished, this, [this, i] { OnEdit(i); });
  }
  for (int i = 0; i < 5; ++i) labels_[i]->setText(tr(kDefaultRow.texts[i]));
  labels_[5]->setText(tr("eye point         X="));
  labels_[6]->setText(tr("Y="));
  labels_[7]->setText(tr("Z="));
  // Rows as the template has them: u min/max, v min/max, radius, eye point.
  grid->addWidget(labels_[0], 0, 0);
  grid->addWidget(edits_[kP0X], 0, 1);
  grid->addWidget(labels_[1], 0, 2);
  grid->addWidget(edits_[kP0Y], 0, 3);
  grid->addWidget(labels_[2], 1, 0);
  grid->addWidget(edits_[kP0Z], 1, 1);
  grid->addWidget(labels_[3], 1, 2);
  grid->addWidget(edits_[kP0W], 1, 3);
  grid->addWidget(labels_[4], 2, 0);
  grid->addWidget(edits_[kP1X], 2, 1);
  auto* eye = new QHBoxLayout;
  for (int i = 5; i < 8; ++i) {
    eye->addWidget(labels_[i]);
    eye->addWidget(edits_[i]);
  }
  layout->addLayout(grid);
  layout->addLayout(eye);
  perform_ = AddProgressAndButtons(layout, tr("&Perform"), 1113, kExportRequestConvert);
  for (QWidget* w : std::initializer_list<QWidget*>{list_, tasks_, choices_, progress_, perform_}) {
    w->setEnabled(false);
  }
  for (QLineEdit* e : edits_) e->setEnabled(false);

  // activated comes from a user's choice and not from setCurrentIndex(), so RefreshControls can
  // select entries without setting off a send.
  connect(tasks_, &QComboBox::activated, this, [this](int at) { OnTask(at); });
  connect(choices_, &QComboBox::activated, this, [this](int at) { OnChoice(at); });
}

bool CLWCalibConvertDialog::SpacesListed() const {
  return binding_ != nullptr && binding_->MemberCount() > kSpaceMember &&
         binding_->Member(kSpaceMember).IsOfType(lw::kCtrlContentSpaceList, true);
}

// Edits 0 to 3 map to vParam0, 4 to vParam1[0] and 5 to 7 to vEyePoint, so kEyeZ gives index 7 - 5
// = 2. The pointer leads into the task itself: a write through it changes what the next Send
// passes on. Task() is not checked here, so callers need a usable task.
float* CLWCalibConvertDialog::Field(int edit) const {
  SLWExportTask* task = Task();
  if (edit <= kP0W) return &task->vParam0[edit];
  if (edit == kP1X) return &task->vParam1[0];
  return &task->vEyePoint[edit - kEyeX];
}

void CLWCalibConvertDialog::DeferredStart() {
  const bool meshImport = Core().IsExternMeshImportAPIAvailable() != 0;
  const auto ofType = [this](int member, int32_t type) {
    return binding_->Member(member).IsOfType(type, false);
  };
  // The order counts: the null test must precede ofType, which dereferences binding_. If a member
  // has the wrong type or the task cannot be used, the binding is freed and the dialog cancelled
  // before a control is filled.
  if (binding_ == nullptr || !binding_->IsBound() || !ofType(0, 3) || !ofType(kTaskMember, 35) ||
      !ofType(kListMember, 21) || !ofType(kSpaceMember, lw::kCtrlContentSpaceList) ||
      !Usable(kTaskMember)) {
    if (binding_ != nullptr) binding_->Free();
    OnCancel();
    return;
  }
  tasks_->clear();
  for (int32_t task = 9; task <= 22; ++task) {
    // Formats 9 and 13 need the mesh import, and without it positions and numbers drift apart: 14
    // is then the fourth item, not the sixth. The number is therefore kept as item data and looked
    // up by it.
    if ((task == 9 || task == 13) && !meshImport) continue;
    tasks_->addItem(ExportFormatText(task), task);
  }
  FillChoices();
  ShowAll();
}

void CLWCalibConvertDialog::FillChoices() {
  // The first item added to an empty combo box becomes current by itself; the blocker keeps that
  // change from being signalled, and RefreshControls corrects it afterwards.
  const QSignalBlocker blocker(choices_);
  choices_->clear();
  if (!Usable(kTaskMember)) return;
  const int32_t task = Task()->tFormat;
  if (task == 21) {
    choices_->addItem(tr("by coordinates"), 0);
    choices_->addItem(tr("by angle/length pair"), 1);
    return;
  }
  if (task == 22) {
    choices_->addItem(tr("distance filter"), 0);
    choices_->addItem(tr("gauss filter"), 1);
    choices_->addItem(tr("uniform filter"), 2);
    return;
  }
  if (!UsesSpaces(task) || !SpacesListed()) return;
  const SLWUMA_GUICtrlData& block = binding_->Member(kSpaceMember);
  const int32_t count = block.initSize >= 4 ? BufferInt(block.initBuffer, 0) : 0;
  const uint32_t room = block.workSize / sizeof(lw::SLWUMA_CustomContentSpaceCont);
  // The reported count is held to the records that fit in the work buffer, so the loop cannot read
  // past its end: a count of 5 with room for 3 lists 3, and a negative count lists none.
  const uint32_t n = count <= 0 ? 0 : std::min(static_cast<uint32_t>(count), room);
  const auto* spaces = reinterpret_cast<const lw::SLWUMA_CustomContentSpaceCont*>(block.workBuffer);
  for (uint32_t i = 0; i < n; ++i) {
    // Format 10 takes spaces with a valid pose, 9 and 13 those with a model file. As the rest are
    // left out, a combo position is not a space index, and the choice is stored by name.
    const bool fits = task == 10 ? spaces[i].bHasValidPose != 0 : spaces[i].bHasModelFile != 0;
    if (fits) choices_->addItem(ExportText(spaces[i].name, sizeof spaces[i].name));
  }
}

void CLWCalibConvertDialog::RefreshControls() {
  const auto write = [this](int edit) {
    edits_[edit]->setText(QString::asprintf(kNumberFormat, static_cast<double>(*Field(edit))));
  };
  const bool usable = Usable(kTaskMember);
  const int32_t task = usable ? Task()->tFormat : -1;
  if (usable) {
    tasks_->setCurrentIndex(task >= 9 && task <= 22 ? tasks_->findData(task) : -1);
    if (UsesSpaces(task)) {
      const QString name =
          ExportText(Task()->customCntSpaceName, sizeof Task()->customCntSpaceName);
      choices_->setCurrentIndex(
          SpacesListed() && !name.isEmpty()
              ? choices_->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive)
              : -1);
      if (task == 10) {
        for (int e : {kP0X, kP0Y, kP0Z, kP0W}) write(e);
      }
    } else if (task >= 14 && task <= 16) {
      for (int e = 0; e < 8; ++e) write(e);
    } else if (task == 18) {
      for (int e : {kEyeX, kEyeY, kEyeZ}) write(e);
    } else if (UsesMethods(task)) {
      choices_->setCurrentIndex(choices_->findData(static_cast<int>(Task()->vParam1[1])));
      write(kP1X);
    }
  }
  if (!Idle()) {
    for (QWidget* w : std::initializer_list<QWidget*>{perform_, tasks_, choices_}) {
      w->setEnabled(false);
    }
    for (QLineEdit* e : edits_) e->setEnabled(false);
    return;
  }
  tasks_->setEnabled(true);
  choices_->setEnabled((UsesSpaces(task) && SpacesListed()) || UsesMethods(task));
  // Reads the enabled state set on the line before, so the two must stay in this order. Formats
  // without content spaces are ready at once; the others wait for a chosen space.
  const bool ready = !UsesSpaces(task) || (choices_->isEnabled() && choices_->currentIndex() >= 0);
  const LabelRow row = RowOf(task);
  for (int i = 0; i < 5; ++i) {
    labels_[i]->setText(tr(row.texts[i]));
    labels_[i]->setEnabled(row.on[i]);
    edits_[kLabelEdit[i]]->setEnabled(row.on[i]);
  }
  for (int i = 5; i < 8; ++i) {
    labels_[i]->setEnabled(task == 18);
    edits_[i]->setEnabled(task == 18);
  }
  perform_->setEnabled(ListedSelections() > 0 && ready);
}

void CLWCalibConvertDialog::DisableAll() {
  for (QWidget* w : std::initializer_list<QWidget*>{perform_, tasks_, choices_}) {
    w->setEnabled(false);
  }
  for (QLineEdit* e : edits_) e->setEnabled(false);
  for (QLabel* l : labels_) l->setEnabled(false);
  tasks_->clear();
  choices_->clear();
}

int CLWCalibConvertDialog::OnInteractDataChanged(int32_t id, int32_t member) {
  if (id < 0 || binding_ == nullptr || binding_->GetInteractionId() != id) return 1;
  if (member != kSpaceMember) return CLWCommerceDialog::OnInteractDataChanged(id, member);
  if (binding_->FetchMember(member) != 1) return 0;
  FillChoices();
  RefreshControls();
  return 1;
}

void CLWCalibConvertDialog::OnTask(int at) {
  // Has to come first: FillChoices and RefreshControls read the format from the task, not from the
  // combo box.
  ChooseFormat(tasks_, at);
  // The choices belong to the task.
  FillChoices();
  RefreshControls();
}

void CLWCalibConvertDialog::OnChoice(int at) {
  if (!Idle()) {
    choices_->setEnabled(false);
    return;
  }
  if (at < 0) return;
  SLWExportTask* task = Task();
  if (UsesMethods(task->tFormat)) {
    const int chosen = choices_->itemData(at).toInt();
    // The highest method number FillChoices offers, 1 for format 21 and 2 for format 22; the two
    // places must be kept in step.
    const int last = task->tFormat == 21 ? 1 : 2;
    const float old = task->vParam1[1];
    if (chosen < 0 || chosen > last || chosen == static_cast<int>(old)) return;
    task->vParam1[1] = static_cast<float>(chosen);
    if (!Send(kTaskMember)) {
      task->vParam1[1] = old;
      RefreshControls();
    }
    RefreshControls();
    return;
  }
  const QString name = choices_->itemText(at);
  const QString old = ExportText(task->customCntSpaceName, sizeof task->customCntSpaceName);
  if (name.isEmpty() || name == old) return;
  // The full byte array is kept, not just the text, so that a failure of either step below gives
  // back the exact contents. If the name cannot be stored, the || stops before Send.
  char saved[sizeof task->customCntSpaceName];
  std::memcpy(saved, task->customCntSpaceName, sizeof saved);
  if (!PutExportText(task->customCntSpaceName, sizeof task->customCntSpaceName, name) ||
      !Send(kTaskMember)) {
    std::memcpy(task->customCntSpaceName, saved, sizeof saved);
  }
  RefreshControls();
}

void CLWCalibConvertDialog::OnEdit(int edit) {
  if (!Idle()) {
    edits_[edit]->setEnabled(false);
    return;
  }
  float* field = Field(edit);
  const float old = *field;
  double value = old;
  if (!ReadDoubleEdit(&value, edits_[edit], false, 0.0, kNumberFormat)) return;
  *field = static_cast<float>(value);
  if (!Send(kTaskMember)) {
    *field = old;
    edits_[edit]->setText(QString::asprintf(kNumberFormat, static_cast<double>(old)));
  }
}

bool CLWCalibConvertDialog::eventFilter(QObject* watched, QEvent* event) {
  // Just the radius and the eye point step by 1.0 per key; keys in the first four edits go
  // straight to the base class. A result of 1 means the key was used up, and the event stops here.
  for (int e = kP1X; e <= kEyeZ; ++e) {
    if (watched != edits_[e]) continue;
    if (StepDoubleEditByKey(
            event, edits_[e], this, [this, e] { OnEdit(e); }, 1.0, kNumberFormat) == 1) {
      return true;
    }
  }
  return CLWCommerceDialog::eventFilter(watched, event);
}

}  // namespace lumadesk
