/*
 * Builds two wizard pages that edit a record held by the core: mixed geometry fields sent together
 * on Next, and adjustment floats sent as soon as a value changes. Both constructors bind stepCtrl
 * to the message's interaction and fetch its blocks; the work buffer of member 0 then holds the
 * record that Refresh shows. A data-changed message for that member fetches the block again before
 * it is shown. Next closes a page only if the core accepts the notification, and the geometry page
 * checks and sends its record before that. On the adjustment page slider and edit drive each
 * other, with two flags to stop the echo.
 */
#include "desk/wizards/single/round_cave_steps.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Interaction types the two pages accept in OnInteractDataChanged; a message of another type is
// left unhandled there.
constexpr int kMeasureInteraction = 15;
constexpr int kAdjustInteraction = 16;
// Both pages answer with the dialog's own OK button.
constexpr int kIdPageNext = 1;
// Shared by the edits' maximum length, the text buffers (one char more for the terminator) and the
// cut before sscanf, so a shown value always fits its edit.
constexpr int kTextChars = 30;

// The limits the page writes into the init block before every send: the minimum and maximum of
// radius, height at centre, height at edge, width of chord, angle and the axis' y position.
constexpr float kLimits[12] = {500, 20000, 500, 6000, 500, 6000, 500, 10000, -180, 180, 0, 10000};

// The geometry record's fields in order: their controls, kinds and formats.
enum class FieldKind { kFloat, kInt, kCheck };
// One record field. The format must fit the kind, since it goes straight to snprintf: %d for kInt,
// a floating-point format for kFloat. A check box has none.
struct Field {
  int id;
  FieldKind kind;
  const char* format;  // how the field is shown
  // Null leaves the form row without a label. The first six fields need one, because OnNext puts
  // it into the message about their limits.
  const char* label;
};
// By record field (offset = index × 4).
constexpr Field kGeometryFields[CRCCalibStep0::kFields] = {
    {57052, FieldKind::kFloat, "%.4f", "Radius"},
    {57059, FieldKind::kFloat, "%.4f", "Height at center, between red lines"},
    {57060, FieldKind::kFloat, "%.4f", "Height at edge, between red lines"},
    {57061, FieldKind::kFloat, "%.4f", "Width of chord"},
    {57062, FieldKind::kFloat, "%.4f", "Angle"},
    {57063, FieldKind::kFloat, "%.4f", "Y Position of Axis"},
    {57043, FieldKind::kCheck, nullptr, "Portrait"},
    {57064, FieldKind::kInt, "%d", "Tracker Proxy Port"},
    {57066, FieldKind::kFloat, "%.4f", "Default eye coordinates"},
    {57053, FieldKind::kFloat, "%.4f", nullptr},
    {57054, FieldKind::kFloat, "%.4f", nullptr},
    {57042, FieldKind::kCheck, nullptr, "Right eye"},
    {57065, FieldKind::kFloat, "%f", "Projector height"},
    {57055, FieldKind::kFloat, "%f", "Projector distance"},
};
// The order of the template's rows (record field indices).
constexpr int kRowOrder[CRCCalibStep0::kFields] = {0, 1, 2, 3, 4, 6, 12, 13, 5, 7, 11, 8, 9, 10};

// The adjustment's rows from top to bottom (value indices) and their labels by value index.
constexpr int kAdjustRows[CRCCalibStep1::kValues] = {0,  7, 8, 9, 10, 11, 12, 13,
                                                     14, 1, 2, 3, 4,  5,  6};
// Indexed by value, not by row: the second row holds value 7 and so reads "Vertical position".
const char* const kAdjustLabels[CRCCalibStep1::kValues] = {"Horizontal position",
                                                           "Vertical cushion",
                                                           "Vertical barrel",
                                                           "Rotation",
                                                           "Black level",
                                                           "Left edge",
                                                           "Right edge",
                                                           "Vertical position",
                                                           "Horizontal size",
                                                           "Vertical size",
                                                           "Horizontal trapezoid",
                                                           "Vertical trapezoid",
                                                           "Horizontal parallelogram",
                                                           "Vertical parallelogram",
                                                           "Horizontal cushion"};

// Text of the four-byte field at the given address, cut to 30 characters: a float of 1500.5 with
// "%.4f" becomes "1500.5000".
QString Formatted(const char* format, const uint8_t* at, FieldKind kind) {
  char text[kTextChars + 1] = {};
  if (kind == FieldKind::kInt) {
    std::snprintf(text, sizeof text, format, BufferInt(at, 0));
  } else {
    float v = 0;
    // The record is a plain byte buffer, so the float is copied out rather than read through a
    // cast pointer.
    std::memcpy(&v, at, 4);
    std::snprintf(text, sizeof text, format, static_cast<double>(v));
  }
  return QString::fromLatin1(text);
}

// A slider's position for a value: the value × 100, truncated toward zero.
int SliderPosition(float v) {
  // The clamp comes before the cast because converting a double outside int's range is undefined;
  // a typed 1e20 ends as 1000000, which the slider then bounds to its own range. Truncation gives
  // 25 for 0.257 and -25 for -0.257.
  return static_cast<int>(std::clamp(static_cast<double>(v) * 100, -1e6, 1e6));
}

// An edit's text (at most 30 characters) read as scanf reads it; false when it is no number.
bool ReadFloat(const QLineEdit* edit, float* value) {
  const QByteArray text = edit->text().left(kTextChars).toLatin1();
  // Only a leading number is needed, so "12 mm" reads as 12. Without one, as in an empty edit,
  // value is left untouched and the caller decides what that means.
  return std::sscanf(text.constData(), "%f", value) == 1;
}

// Back of a round-cave page: the page ends with Back only when the core took it.
void PageBack(CCalibDialog* page, LWAgentControl& control) {
  if (control.IsBound() &&
      Core().SetInteractNotify(control.GetInteractionId(), kNotifyBack, nullptr, kInfinite) == 1) {
    page->done(kResultBack);
  }
}

// Next of a round-cave page: a refused answer leaves the page open without a question.
void PageNext(CCalibDialog* page, LWAgentControl& control) {
  if (control.IsBound() &&
      Core().SetInteractNotify(control.GetInteractionId(), kNotifyNext, nullptr, kInfinite) == 1) {
    page->done(kResultNext);
  }
}

// The progress bar and the Back, Cancel and Next buttons of a round-cave page, Back and Cancel
// connected; Next runs next.
QPushButton* AddRoundCavePageButtons(CCalibDialog* page, QBoxLayout* layout,
                                     QProgressBar** progress, LWAgentControl& control,
                                     const std::function<void()>& next) {
  *progress = new QProgressBar;
  (*progress)->setObjectName(ControlName(kIdProgress));
  (*progress)->setTextVisible(false);
  layout->addWidget(*progress);
  auto* row = new QHBoxLayout;
  auto* back = new QPushButton(QObject::tr("&Back"));
  back->setObjectName(ControlName(kIdBack));
  // In a dialog a focused auto-default button takes over the Enter key. Turning this off for Back
  // and Cancel keeps Enter on Next.
  back->setAutoDefault(false);
  auto* cancel = new QPushButton(QObject::tr("&Cancel"));
  cancel->setObjectName(ControlName(kIdCancel));
  cancel->setAutoDefault(false);
  auto* nextButton = new QPushButton(QObject::tr("&Next"));
  nextButton->setObjectName(ControlName(kIdPageNext));
  nextButton->setDefault(true);
  row->addWidget(back);
  row->addStretch(1);
  row->addWidget(cancel);
  row->addStretch(1);
  row->addWidget(nextButton);
  layout->addLayout(row);
  // The handler holds control by reference, so it must live as long as the page; both callers pass
  // the page's own stepCtrl.
  QObject::connect(back, &QPushButton::clicked, page,
                   [page, &control] { PageBack(page, control); });
  QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->Cancel(); });
  QObject::connect(nextButton, &QPushButton::clicked, page, next);
  return nextButton;
}

}  // namespace

// --- CRCCalibStep0 ------------------------------------------------------------------------------

CRCCalibStep0::CRCCalibStep0(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 55155, parent) {
  setWindowTitle(tr("Geometric parameters"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Measure the fundamental parameters of the round cave setup")));
  auto* form = new QFormLayout;
  // Rows follow the template while the data follows the record: the sixth row shows field 6
  // (Portrait), and field 5 (the axis' y position) comes only in the ninth.
  for (int row : kRowOrder) {
    const Field& f = kGeometryFields[row];
    QWidget* control = nullptr;
    if (f.kind == FieldKind::kCheck) {
      control = new QCheckBox(tr(f.label));
      form->addRow(QString(), control);
    } else {
      auto* edit = new QLineEdit;
      edit->setMaxLength(kTextChars);
      control = edit;
      form->addRow(f.label != nullptr ? tr(f.label) : QString(), control);
    }
    control->setObjectName(ControlName(f.id));
    // Stored by record field, not by row. Refresh and OnNext rely on this and on the kind chosen
    // above when they cast the pointer without a check.
    controls_[static_cast<size_t>(row)] = control;
  }
  layout->addLayout(form);
  btnNext = AddRoundCavePageButtons(this, layout, &ctrlProgress, stepCtrl, [this] { OnNext(); });
  // FetchAll runs only after a successful Bind. The result is 1 when both succeed, otherwise 3.
  tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
}

bool CRCCalibStep0::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  Refresh();
  return true;
}

// Shows the record only if its size is exactly kRecordSize; otherwise the controls keep what they
// show. Field i lies at byte i * 4, so Portrait (6) is read from byte 24. Text typed but not yet
// sent is overwritten.
void CRCCalibStep0::Refresh() {
  const SLWUMA_GUICtrlDataT& block = stepCtrl.Member(0);
  if (!stepCtrl.IsBound() || !block.HasData(true) || block.workSize != kRecordSize) return;
  for (int i = 0; i < kFields; ++i) {
    const Field& f = kGeometryFields[i];
    const uint8_t* at = block.workBuffer + i * 4;
    if (f.kind == FieldKind::kCheck) {
      static_cast<QCheckBox*>(controls_[static_cast<size_t>(i)])->setChecked(BufferInt(at, 0) != 0);
    } else {
      static_cast<QLineEdit*>(controls_[static_cast<size_t>(i)])
          ->setText(Formatted(f.format, at, f.kind));
    }
  }
}

// Works on a local copy of the record, so a refused value leaves the block as it was. The order
// is: read the controls, check the limits, fill the block, send it, then notify Next.
void CRCCalibStep0::OnNext() {
  if (!isVisible()) return;
  for (QWidget* c : controls_) c->setEnabled(stepCtrl.IsBound());
  if (!stepCtrl.IsBound()) return;
  SLWUMA_GUICtrlDataT& block = stepCtrl.Member(0);
  if (block.initBuffer == nullptr || block.initSize < sizeof kLimits) return;
  // The record as the page would send it, checked before anything reaches the core.
  uint8_t record[kRecordSize] = {};
  // Starting from the stored record lets an unreadable edit keep its old value: with the radius
  // edit empty, the stored radius is sent again. Bytes a shorter block does not have stay zero.
  if (block.workBuffer != nullptr) {
    std::memcpy(record, block.workBuffer, std::min<uint32_t>(block.workSize, kRecordSize));
  }
  for (int i = 0; i < kFields; ++i) {
    const Field& f = kGeometryFields[i];
    uint8_t* at = record + i * 4;
    if (f.kind == FieldKind::kCheck) {
      PutBufferInt(at, 0,
                   static_cast<QCheckBox*>(controls_[static_cast<size_t>(i)])->isChecked() ? 1 : 0);
      continue;
    }
    const auto* edit = static_cast<QLineEdit*>(controls_[static_cast<size_t>(i)]);
    if (f.kind == FieldKind::kInt) {
      int v = 0;
      if (std::sscanf(edit->text().left(kTextChars).toLatin1().constData(), "%d", &v) == 1) {
        PutBufferInt(at, 0, v);
      }
    } else {
      float v = 0;
      if (ReadFloat(edit, &v)) std::memcpy(at, &v, 4);
    }
  }
  // A geometry the cave cannot have is refused here with the limits: the core would compute
  // its views from it as it stands.
  float values[6];
  std::memcpy(values, record, sizeof values);
  // The first six record fields are floats in the order of the limit pairs: field 1 (height at
  // centre) is checked against entries 2 and 3, 500 to 6000, both ends allowed. isfinite is needed
  // because scanf also reads "nan", and a NaN passes both comparisons.
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(values[i]) || values[i] < kLimits[2 * i] || values[i] > kLimits[2 * i + 1]) {
      ShowMessageBox(this,
                     tr("%1 must lie between %2 and %3.")
                         .arg(tr(kGeometryFields[i].label))
                         .arg(static_cast<double>(kLimits[2 * i]))
                         .arg(static_cast<double>(kLimits[2 * i + 1])),
                     windowTitle(), lwos::MB_OK | lwos::MB_ICONERROR);
      return;
    }
  }
  // Each value can be within its own limits and the pair still be impossible: a radius of 500
  // allows a chord of at most 1000, so 1200 is refused.
  if (values[3] > 2 * values[0]) {
    ShowMessageBox(this, tr("The width of chord cannot exceed twice the radius."), windowTitle(),
                   lwos::MB_OK | lwos::MB_ICONERROR);
    return;
  }
  std::memcpy(block.initBuffer, kLimits, sizeof kLimits);
  // Grows a missing or short buffer and only lowers the size of a longer one, because Refresh
  // accepts nothing but the exact record size. The resize comes before the copy, which needs the
  // final buffer.
  if (block.workSize < kRecordSize || block.workBuffer == nullptr) {
    if (block.ResizeWork(kRecordSize, false) != 1) return;
  } else {
    block.workSize = kRecordSize;
  }
  std::memcpy(block.workBuffer, record, kRecordSize);
  // The core must have the new geometry before it is told to go on. If it refuses the block, Next
  // is not sent and the page stays open.
  if (stepCtrl.SendMember(0) != 1) return;
  PageNext(this, stepCtrl);
}

int CRCCalibStep0::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // The fetch stands last, so it runs only for member 0 of this page's own interaction.
  if (!msg.IsValid() || msg.type != kMeasureInteraction || !stepCtrl.IsBound() ||
      msg.id != stepCtrl.GetInteractionId() || msg.member != 0 || stepCtrl.FetchMember(0) != 1) {
    return 0;
  }
  Refresh();
  return 1;
}

// --- CRCCalibStep1 ------------------------------------------------------------------------------

CRCCalibStep1::CRCCalibStep1(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCalibDialog(session, 55157, parent) {
  setWindowTitle(tr("Geometric adjustment"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Fine adjustment of the round cave setup")));
  auto* grid = new QGridLayout;
  for (int row = 0; row < kValues; ++row) {
    const int i = kAdjustRows[row];
    auto* label = new QLabel(tr(kAdjustLabels[i]));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* slider = new QSlider(Qt::Horizontal);
    // Control numbers run with the value index: value 3 has slider 57080 and edit 57055, whatever
    // its row.
    slider->setObjectName(ControlName(57077 + i));
    slider->setMinimumWidth(240);
    auto* edit = new QLineEdit;
    edit->setObjectName(ControlName(57052 + i));
    edit->setMaxLength(kTextChars);
    grid->addWidget(label, row, 0);
    grid->addWidget(slider, row, 1);
    grid->addWidget(edit, row, 2);
    sliders_[static_cast<size_t>(i)] = slider;
    edits_[static_cast<size_t>(i)] = edit;
    connect(slider, &QSlider::valueChanged, this, [this, i](int p) { OnSliderMoved(i, p); });
    connect(edit, &QLineEdit::textChanged, this, [this, i] { OnEditChanged(i); });
  }
  layout->addLayout(grid);
  btnNext = AddRoundCavePageButtons(this, layout, &ctrlProgress, stepCtrl,
                                    [this] { PageNext(this, stepCtrl); });
  tInitResult = stepCtrl.Bind(msg.id) == 1 && stepCtrl.FetchAll() == 1 ? 1 : 3;
}

bool CRCCalibStep1::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  for (int i = 0; i < kValues; ++i) {
    QSlider* s = sliders_[static_cast<size_t>(i)];
    // Setting a range can move the slider's value and emit valueChanged, which would rewrite the
    // edit through OnSliderMoved.
    s->blockSignals(true);
    // Positions are hundredths, so -100 to 100 covers -1.00 to 1.00. The range must be set before
    // Refresh, as a slider bounds each new position to it.
    s->setRange(i < 12 ? -100 : 0, 100);
    s->setTickPosition(QSlider::TicksBelow);
    s->setTickInterval(i < 12 ? 2 : 1);
    s->blockSignals(false);
  }
  Refresh();
  return true;
}

bool CRCCalibStep1::HasRecord() {
  const SLWUMA_GUICtrlDataT& block = stepCtrl.Member(0);
  return stepCtrl.IsBound() && block.HasData(true) && block.workSize >= kValues * 4;
}

void CRCCalibStep1::Refresh() {
  // A missing or short record is shown as an unbound page: nothing to edit.
  const bool ok = HasRecord();
  if (ok) {
    // Both flags are off while the controls are filled. Otherwise the slider's hundredths would
    // replace the edit's four decimals, and the rounded text would be stored and sent as if the
    // user had typed it.
    bSyncSliders = bSyncEdits = false;
    for (int i = 0; i < kValues; ++i) {
      const float v = *stepCtrl.Member(0).GetWorkFloat(static_cast<uint32_t>(i));
      sliders_[static_cast<size_t>(i)]->setValue(SliderPosition(v));
      char text[kTextChars + 1] = {};
      std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
      edits_[static_cast<size_t>(i)]->setText(QString::fromLatin1(text));
    }
    bSyncSliders = bSyncEdits = true;
  }
  for (int i = 0; i < kValues; ++i) {
    sliders_[static_cast<size_t>(i)]->setEnabled(ok);
    edits_[static_cast<size_t>(i)]->setEnabled(ok);
  }
  btnNext->setEnabled(ok);
}

// Only writes the text; the edit's textChanged then runs OnEditChanged, which stores and sends the
// value. Position 25 becomes "0.2500" and is stored as 0.25.
void CRCCalibStep1::OnSliderMoved(int index, int position) {
  if (!stepCtrl.IsBound() || !bSyncSliders) return;
  char text[kTextChars + 1] = {};
  std::snprintf(text, sizeof text, "%.4f", position * 0.01);
  edits_[static_cast<size_t>(index)]->setText(QString::fromLatin1(text));
}

// Runs at every keystroke, and text that is no number counts as 0. Typing "-0.5" over a stored
// 0.25 sends 0 at "-", nothing at "-0" and "-0." because they equal the stored 0, then -0.5.
void CRCCalibStep1::OnEditChanged(int index) {
  if (!HasRecord()) return;
  float v = 0;
  if (!ReadFloat(edits_[static_cast<size_t>(index)], &v)) v = 0;
  float* stored = stepCtrl.Member(0).GetWorkFloat(static_cast<uint32_t>(index));
  if (v == *stored || !bSyncEdits) return;
  // Keeps OnSliderMoved from answering with the slider's coarser, bounded value: a typed 0.257
  // would turn into "0.2500", and a typed 5 into "1.0000".
  bSyncSliders = false;
  sliders_[static_cast<size_t>(index)]->setValue(SliderPosition(v));
  bSyncSliders = true;
  *stored = v;
  stepCtrl.SendMember(0);
}

int CRCCalibStep1::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  if (!msg.IsValid() || msg.type != kAdjustInteraction || !stepCtrl.IsBound() ||
      msg.id != stepCtrl.GetInteractionId() || msg.member != 0 || stepCtrl.FetchMember(0) != 1) {
    return 0;
  }
  // The block is already up to date through the fetch above; a hidden page skips only the display.
  if (isVisible()) Refresh();
  return 1;
}

}  // namespace lumadesk
