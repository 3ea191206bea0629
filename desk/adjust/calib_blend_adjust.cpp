/*
 * Lets a user tune colour, black level and edge blending of a bound calibration interaction, in a
 * window with content controls or one without. User moves end in OnRelease or OnCommit, which turn
 * a position into a 0..1 float in the control's work buffer and send that member at once.
 * RefreshControls goes the other way, from buffers to widgets, with ranges from the init buffer.
 * Widget changes made by code raise filling_ so that they are not applied again. The starting
 * blocks are kept, and Cancel restores and sends them; mask requests go out separately and are not
 * undone.
 */
#include "desk/adjust/calib_blend_adjust.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "desk/adjust/content_mask_request.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// Passed to done() when the start fails. It is neither OK nor Cancel, so the window closes without
// sending the backups.
constexpr int kResultFailed = 3;
// Block numbers as Member(), SendMember() and SetInteractData() take them.
constexpr int kMemberColor = 2, kMemberBlend = 3, kMemberMask = 5;
// Work values no further apart than this count as equal and are not sent again. OnBrightness also
// adds it to its ratios before they are cut to whole positions.
constexpr double kSame = 1e-7;
// Colour block words: LoD mode (2 adjustable) and black-level flag.
constexpr int kWordLodMode = 25, kWordBlackLevel = 26, kColorWords = 27;
// Three groups of four words fill words 0 to 11 and word 12 holds the group count, so 13 words
// must be present before the count is read.
constexpr int kWordGroupCount = 12, kBlendWords = 13;
constexpr int kIdHwCompatible = 1701, kIdClearMask = 57011, kIdFromFile = 57013,
              kIdEditMask = 57012, kIdContentBased = 1010;

// The up-down beside an edit: only its arrows show; the edit shows the number.
class CUpDown : public QSpinBox {
 public:
  // The arrows take no keyboard focus, so clicking them does not end the editing in the edit
  // beside them.
  CUpDown() { setFocusPolicy(Qt::NoFocus); }

 protected:
  QString textFromValue(int) const override { return QString(); }
};

// The leading decimal number of a text, 0 without one.
int LeadingInt(const QString& text) {
  // "12abc" gives 12, "-5" gives -5 and "abc" gives 0.
  const QString t = text.trimmed();
  int n = 0;
  bool negative = false;
  int i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // The bound stops the loop after nine significant digits: 99999999 may still grow to 999999999,
  // which fits an int, and further digits are ignored.
  for (; i < t.size() && t[i].isDigit() && n < 100000000; ++i) n = n * 10 + t[i].digitValue();
  return negative ? -n : n;
}

}  // namespace

// No controls exist yet after this constructor; the derived constructors call BuildWindow, which
// reads warp_.
CCalibBlendAdjustBase::CCalibBlendAdjustBase(LWCalibrationAdjustControl* adjust, QWidget* parent,
                                             bool warp)
    : QDialog(parent), pAdjustControl(adjust), warp_(warp) {
  setWindowTitle(tr("Adjust color and blending"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowSystemMenuHint);
}

CCalibBlendAdjustBase::~CCalibBlendAdjustBase() {
  // Only the records are freed here. Their sliders, edits and up-downs belong to the window's
  // widget tree, which Qt deletes.
  for (Trio* trio : trios_) delete trio;
}

// index is the float's place in the work buffer, group the four-word range group in the init
// buffer, and channel marks a value shown as a share of the maximum alone. The record goes into
// trios_, and its controls stay disabled until RefreshControls finds usable data. The widgets have
// no parent until TrioRow places them.
CCalibBlendAdjustBase::Trio* CCalibBlendAdjustBase::AddTrio(Kind kind, int index, int group,
                                                            bool channel, int sliderId, int editId,
                                                            int upDownId) {
  auto* trio = new Trio{kind, index, group, channel};
  trio->slider = new QSlider(Qt::Horizontal);
  trio->slider->setObjectName(ControlName(sliderId));
  trio->slider->setTickPosition(QSlider::TicksBelow);
  trio->edit = new QLineEdit;
  trio->edit->setObjectName(ControlName(editId));
  trio->edit->setAlignment(Qt::AlignRight);
  // The gradient edit takes any text (its leading number counts); the others digits only.
  if (editId != 57204) {
    trio->edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), trio->edit));
  }
  // Enter, the Up and Down keys and the wheel are taken by eventFilter before the edit sees them.
  trio->edit->installEventFilter(this);
  trio->upDown = new CUpDown;
  trio->upDown->setObjectName(ControlName(upDownId));
  trio->upDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  trio->upDown->setFixedWidth(DialogUnitsToPixels(this, 11, 0).width() + 8);
  EnableTrio(*trio, false);
  // Every thumb movement applies; the release applies whatever is left.
  connect(trio->slider, &QSlider::valueChanged, this, [this, trio] {
    // setValue() called from code emits valueChanged too. Without the filling_ test, showing a
    // value would apply it again.
    if (filling_ == 0) OnRelease(*trio);
  });
  connect(trio->slider, &QSlider::sliderReleased, this, [this, trio] {
    if (filling_ == 0) OnRelease(*trio);
  });
  // The up-down writes its number into its edit, which is then committed.
  connect(trio->upDown, &QSpinBox::valueChanged, this, [this, trio](int value) {
    if (filling_ != 0) return;
    trio->edit->setText(QString::number(value));
    OnCommit(*trio);
  });
  // editingFinished also comes when the edit loses focus, so a typed number is applied without
  // Enter.
  connect(trio->edit, &QLineEdit::editingFinished, this, [this, trio] {
    if (filling_ == 0) OnCommit(*trio);
  });
  trios_.push_back(trio);
  return trio;
}

// Adding the three controls to the row's layout makes the row their parent and so their owner.
QWidget* CCalibBlendAdjustBase::TrioRow(Trio* trio, const QString& label) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(label);
  text->setMinimumWidth(DialogUnitsToPixels(this, 60, 0).width());
  layout->addWidget(text);
  trio->slider->setMinimumWidth(DialogUnitsToPixels(this, 155, 0).width());
  layout->addWidget(trio->slider, 1);
  trio->edit->setFixedWidth(DialogUnitsToPixels(this, 27, 0).width() + 6);
  layout->addWidget(trio->edit);
  layout->addWidget(trio->upDown);
  return row;
}

// Called by the derived constructors. The numbers given to AddTrio tie each row to its float and
// its range group, and the Reset methods repeat the same pairs, so both must change together: dark
// value maintain is float 9 with group 3, which is words 12 to 15.
void CCalibBlendAdjustBase::BuildWindow() {
  auto* grid = new QGridLayout;
  const auto group = [this](int id, const QString& title) {
    auto* box = new QGroupBox(title);
    box->setObjectName(ControlName(id));
    new QVBoxLayout(box);
    return box;
  };
  const auto add = [this](QGroupBox* box, Trio* trio, const QString& label) {
    box->layout()->addWidget(TrioRow(trio, label));
  };

  QGroupBox* display = group(57179, tr("Global display color adjustment"));
  add(display, AddTrio(kColor, 6, 5, true, 1121, 1122, 1123), tr("red"));
  add(display, AddTrio(kColor, 7, 5, true, 1124, 1125, 1126), tr("green"));
  add(display, AddTrio(kColor, 8, 5, true, 1127, 1128, 1129), tr("blue"));
  // A brightness row has no float of its own. It shows the mean of three channels, here floats 6
  // to 8, and moves them together.
  displayBrightness_ = AddTrio(kDisplayBrightness, 6, 5, false, 1130, 1131, 1132);
  add(display, displayBrightness_, tr("brightness"));

  QGroupBox* content = nullptr;
  if (warp_) {
    content = group(57176, tr("Content adjustment"));
    add(content, AddTrio(kColor, 3, 1, false, 57200, 57201, 57202), tr("contrast"));
    contentBrightness_ = AddTrio(kContentBrightness, 0, 0, false, 57212, 57213, 57214);
    add(content, contentBrightness_, tr("brightness"));
    add(content, AddTrio(kColor, 0, 0, true, 57188, 57189, 57190), tr("cyan / red"));
    add(content, AddTrio(kColor, 1, 0, true, 57194, 57195, 57196), tr("magenta / green"));
    add(content, AddTrio(kColor, 2, 0, true, 57197, 57198, 57199), tr("yellow / blue"));
  }

  QGroupBox* black = group(57180, tr("Black level adjustment"));
  add(black, AddTrio(kColor, 4, 2, false, 57215, 57216, 57217), tr("blacklevel"));
  darkMaintain_ = AddTrio(kColor, 9, 3, false, 1694, 1695, 1696);
  add(black, darkMaintain_, tr("dark value maintain"));
  add(black, AddTrio(kColor, 10, 3, false, 1697, 1698, 1699), tr("bright value maintain"));
  if (!warp_) {
    chkHwCompatible = new QCheckBox(tr("HW compatible mode (NV-API, warping-box)"));
    chkHwCompatible->setObjectName(ControlName(kIdHwCompatible));
    chkHwCompatible->setEnabled(false);
    black->layout()->addWidget(chkHwCompatible);
  }

  QGroupBox* special = group(57178, tr("Special"));
  add(special, AddTrio(kColor, 5, 4, false, 57191, 57192, 57193), tr("LoD"));

  QGroupBox* blending = group(57177, tr("Edge blending"));
  add(blending, AddTrio(kBlend, 0, 0, false, 57206, 57207, 57208), tr("Plateau"));
  add(blending, AddTrio(kBlend, 1, 1, false, 57203, 57204, 57205), tr("Gradient"));
  add(blending, AddTrio(kBlend, 2, 2, false, 57209, 57210, 57211), tr("Gamma"));

  auto* mask = new QGroupBox(tr("content mask options"));
  auto* maskRow = new QHBoxLayout(mask);
  const auto button = [this](int id, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(ControlName(id));
    b->setAutoDefault(false);
    b->setEnabled(false);
    return b;
  };
  btnClearMask = button(kIdClearMask, tr("clear mask"));
  btnFromFile = button(kIdFromFile, tr("from file"));
  btnEditMask = button(kIdEditMask, tr("new/edit mask"));
  chkContentBased = new QCheckBox(tr("content based"));
  chkContentBased->setObjectName(ControlName(kIdContentBased));
  chkContentBased->setEnabled(false);
  maskRow->addWidget(btnClearMask);
  maskRow->addWidget(btnFromFile);
  maskRow->addWidget(btnEditMask);
  maskRow->addWidget(chkContentBased);

  if (warp_) {
    grid->addWidget(display, 0, 0);
    grid->addWidget(content, 0, 1);
    grid->addWidget(special, 1, 0);
    grid->addWidget(black, 1, 1, 2, 1);
    grid->addWidget(blending, 2, 0);
    grid->addWidget(mask, 3, 0);
  } else {
    grid->addWidget(display, 0, 0);
    grid->addWidget(black, 0, 1);
    grid->addWidget(blending, 1, 0);
    grid->addWidget(special, 1, 1);
    grid->addWidget(mask, 2, 1);
  }

  auto* ok = new QPushButton(tr("&OK"));
  ok->setObjectName(ControlName(lwos::IDOK));
  // With auto-default off, Enter does not press OK and close the window while a number is being
  // typed.
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(tr("&Cancel"));
  cancel->setObjectName(ControlName(lwos::IDCANCEL));
  cancel->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // The lwos codes are passed to done() directly because the restore on Cancel tests for IDCANCEL,
  // while QDialog's own Rejected is 0.
  connect(ok, &QPushButton::clicked, this, [this] { done(lwos::IDOK); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(lwos::IDCANCEL); });
  connect(btnClearMask, &QPushButton::clicked, this, [this] { ClearMask(); });
  connect(btnFromFile, &QPushButton::clicked, this, [this] { LoadMaskFromFile(); });
  // Unlike toggled, clicked is not emitted by setChecked(), so RefreshControls can set the box
  // without sending a request.
  connect(chkContentBased, &QCheckBox::clicked, this, [this] { SetContentBased(); });
}

void CCalibBlendAdjustBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once. A second start would take new backups that already
  // contain the user's changes.
  if (started_) return;
  started_ = true;
  // The controls are filled once the window runs.
  QMetaObject::invokeMethod(
      this, [this] { DeferredStart(); }, Qt::QueuedConnection);
}

// Fills the controls, then keeps copies of both blocks for Cancel. refreshed must be tested first:
// it is 0 when there is no bound control, and Member() must not be reached then. RefreshControls
// only reads the blocks, so the copies hold the values from before any change made here.
void CCalibBlendAdjustBase::DeferredStart() {
  const int refreshed = RefreshControls();
  if (refreshed == 0 || colorBackup.CopyFrom(pAdjustControl->Member(kMemberColor)) != 1 ||
      blendBackup.CopyFrom(pAdjustControl->Member(kMemberBlend)) != 1) {
    done(kResultFailed);
  }
}

void CCalibBlendAdjustBase::done(int result) {
  // Cancel (not the end of the interaction, result 0) sends back what was changed.
  if (result == lwos::IDCANCEL && pAdjustControl != nullptr && pAdjustControl->IsBound()) {
    if (bColorChanged != 0 && pAdjustControl->Member(kMemberColor).CopyFrom(colorBackup) == 1) {
      pAdjustControl->SendMember(kMemberColor);
    }
    if (bBlendChanged != 0 && pAdjustControl->Member(kMemberBlend).CopyFrom(blendBackup) == 1) {
      pAdjustControl->SendMember(kMemberBlend);
    }
    // With the flags cleared, another call cannot send the backups again.
    bColorChanged = bBlendChanged = 0;
  }
  QDialog::done(result);
}

// Must be true before ColorWord is called or a colour float is used. It asks for 27 init words,
// 108 bytes, and 11 work floats, 44 bytes, which covers the highest index in use, float 10.
bool CCalibBlendAdjustBase::ColorUsable() const {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return false;
  const SLWUMA_GUICtrlData& c = pAdjustControl->Member(kMemberColor);
  return c.IsOfType(9, true) && c.initSize >= kColorWords * 4 && c.workSize >= 11 * 4;
}

// The order of the tests matters: BlendWord reads word 12 at byte 48, which is there only once
// initSize has been found to be at least 52. Plateau, gradient and gamma need one group each,
// hence a count above 2.
bool CCalibBlendAdjustBase::BlendUsable() const {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return false;
  const SLWUMA_GUICtrlData& b = pAdjustControl->Member(kMemberBlend);
  return b.HasData(true) && b.initSize >= kBlendWords * 4 && b.workSize >= 3 * 4 &&
         BlendWord(kWordGroupCount) > 2;
}

// Words are four bytes each, so word 26 starts at byte 104. Neither this method nor BlendWord
// tests pAdjustControl; the callers must have done so.
int32_t CCalibBlendAdjustBase::ColorWord(int word) const {
  return BufferInt(pAdjustControl->Member(kMemberColor).initBuffer, static_cast<size_t>(word) * 4);
}

int32_t CCalibBlendAdjustBase::BlendWord(int word) const {
  return BufferInt(pAdjustControl->Member(kMemberBlend).initBuffer, static_cast<size_t>(word) * 4);
}

// Group 5 of the colour block is words 20 to 23; group 1 of the blend block is words 4 to 7.
std::array<int32_t, 4> CCalibBlendAdjustBase::GroupOf(const Trio& trio) const {
  std::array<int32_t, 4> g{};
  for (int i = 0; i < 4; ++i) {
    g[static_cast<size_t>(i)] =
        trio.kind == kBlend ? BlendWord(trio.group * 4 + i) : ColorWord(trio.group * 4 + i);
  }
  return g;  // maximum, minimum, step, default
}

void CCalibBlendAdjustBase::EnableTrio(Trio& trio, bool enabled) {
  trio.slider->setEnabled(enabled);
  trio.edit->setEnabled(enabled);
  trio.upDown->setEnabled(enabled);
}

// setRange() may clamp the old value and so emit valueChanged as well, which is why filling_ goes
// up before it. A counter, unlike a flag, stays correct when such sections nest. A step of 0 or
// less is taken as 1.
void CCalibBlendAdjustBase::FillTrio(Trio& trio, int minimum, int maximum, int step, int position) {
  ++filling_;
  trio.slider->setRange(minimum, maximum);
  trio.slider->setTickInterval(step > 0 ? step : 1);
  trio.slider->setPageStep(step > 0 ? step : 1);
  trio.slider->setValue(position);
  trio.edit->setText(QString::number(position));
  trio.upDown->setRange(minimum, maximum);
  trio.upDown->setValue(position);
  --filling_;
}

// Shows the stored value and enables the trio. The buffers are read without a check, so the caller
// must have found the block usable.
void CCalibBlendAdjustBase::FillFromBlock(Trio& trio) {
  if (trio.kind == kDisplayBrightness || trio.kind == kContentBrightness) {
    const float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
    const int first = trio.kind == kDisplayBrightness ? 6 : 0;
    // Brightness has a fixed scale of 0 to 100: channels 0.2, 0.4 and 0.6 have the mean 0.4, which
    // stands at 40.
    const double mean = (f[first] + f[first + 1] + f[first + 2]) / 3.0;
    FillTrio(trio, 0, 100, 25, RoundWithThreshold(mean * 100, 0.9));
  } else {
    const auto g = GroupOf(trio);
    const SLWUMA_GUICtrlData& block =
        pAdjustControl->Member(trio.kind == kBlend ? kMemberBlend : kMemberColor);
    const double v = *block.GetWorkFloat(static_cast<uint32_t>(trio.index));
    // A channel is a share of the maximum: 0.5 with maximum 200 stands at 100. The others span the
    // range: 0.5 between 100 and 200 gives 50 + 100 = 150.
    const int position = trio.channel ? RoundWithThreshold(v * g[0], 0.9)
                                      : RoundWithThreshold(v * (g[0] - g[1]), 0.9) + g[1];
    FillTrio(trio, g[1], g[0], g[2], position);
  }
  EnableTrio(trio, true);
}

// Turns the stored float back into a position, cutting off the fraction where FillFromBlock uses
// RoundWithThreshold: 0.509 in 0..100 gives 50. It serves to put controls back after a failed send
// and to show floats changed elsewhere.
int CCalibBlendAdjustBase::StoredPosition(const Trio& trio) const {
  const auto g = GroupOf(trio);
  const SLWUMA_GUICtrlData& block =
      pAdjustControl->Member(trio.kind == kBlend ? kMemberBlend : kMemberColor);
  const double v = *block.GetWorkFloat(static_cast<uint32_t>(trio.index));
  return trio.channel ? static_cast<int>(v * g[0]) : static_cast<int>(v * (g[0] - g[1])) + g[1];
}

// The warp window goes by the block's type alone, the other one also asks CanRequestMask. The mask
// handlers ask it themselves in both windows before sending.
bool CCalibBlendAdjustBase::MaskGroupUsable() const {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return false;
  const SLWUMA_GUICtrlData& masks = pAdjustControl->Member(kMemberMask);
  if (!masks.IsOfType(18, true)) return false;
  if (warp_) return true;
  return CanRequestMask(masks);
}

// Shows the current blocks and sends nothing. The result is 0, with the controls disabled, when
// there is no bound control, and otherwise 1, even if a single block is unusable and its rows are
// disabled.
int CCalibBlendAdjustBase::RefreshControls() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) {
    for (Trio* trio : trios_) EnableTrio(*trio, false);
    for (QWidget* w : std::initializer_list<QWidget*>{btnClearMask, btnFromFile, btnEditMask,
                                                      chkContentBased, chkHwCompatible}) {
      if (w != nullptr) w->setEnabled(false);
    }
    return 0;
  }
  const bool color = ColorUsable();
  const bool blend = BlendUsable();
  const bool hwMode = chkHwCompatible != nullptr && chkHwCompatible->isChecked();
  for (Trio* trio : trios_) {
    bool usable = false;
    if (trio->kind == kBlend) {
      usable = blend;
    } else if (color) {
      // Float 5, the LoD row, needs mode 2, and the black level rows, float 4 and floats from 9
      // up, need the flag. The other colour rows need only a usable block.
      if (trio->index == 5 && trio->kind == kColor) {
        usable = ColorWord(kWordLodMode) == 2;
      } else if (trio->kind == kColor && (trio->index == 4 || trio->index >= 9)) {
        usable = ColorWord(kWordBlackLevel) != 0;
      } else {
        usable = true;
      }
    }
    if (usable) {
      // This enables the trio, so the HW compatible hold has to come after it.
      FillFromBlock(*trio);
      // HW compatible mode holds dark value maintain at its maximum.
      if (trio == darkMaintain_ && hwMode) EnableTrio(*trio, false);
    } else {
      EnableTrio(*trio, false);
    }
  }
  if (chkHwCompatible != nullptr) {
    chkHwCompatible->setEnabled(color && ColorWord(kWordBlackLevel) != 0);
  }
  const bool mask = MaskGroupUsable();
  btnClearMask->setEnabled(mask);
  btnFromFile->setEnabled(mask);
  btnEditMask->setEnabled(false);  // the display mask editor is not available in this build
  // A usable blend block disables this box, even where masks can be changed.
  chkContentBased->setEnabled(mask && !blend);
  if (mask) {
    chkContentBased->setChecked(StoredMaskContentBased(pAdjustControl->Member(kMemberMask)));
  }
  return 1;
}

// Returns 1 while the window can go on. Without a bound control it closes the window and returns
// 0.
int CCalibBlendAdjustBase::OnAdjustDataChanged() {
  if (RefreshControls() == 0) {
    done(lwos::IDCANCEL);
    return 0;
  }
  return 1;
}

int CCalibBlendAdjustBase::SendColor() {
  return pAdjustControl->SendMember(kMemberColor);
}

int CCalibBlendAdjustBase::SendBlend() {
  return pAdjustControl->SendMember(kMemberBlend);
}

// Brings a brightness row in line after a colour value was stored: channels 0.5, 0.6 and 0.7 have
// the mean 0.6, which is 60 on a maximum of 100. filling_ matters here, since the row's own signal
// would reach OnBrightness and move all three channels.
void CCalibBlendAdjustBase::SyncBrightness(Trio* target, int first) {
  if (target == nullptr) return;
  const float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  const double mean = (f[first] + f[first + 1] + f[first + 2]) / 3.0;
  const int position = RoundWithThreshold(mean * target->slider->maximum(), 0.9999);
  ++filling_;
  target->slider->setValue(position);
  target->edit->setText(QString::number(position));
  target->upDown->setValue(position);
  --filling_;
}

// Returns 1 if the value was already stored, 2 if it was sent, and -1 if the send failed and the
// old float was put back. Callers must have checked the buffers and that maximum is above minimum,
// because of the division. Position 30 in 0..100 is stored as 0.3.
int CCalibBlendAdjustBase::StoreAndSend(int member, int p, int minimum, int maximum, int index,
                                        QLineEdit* edit) {
  SLWUMA_GUICtrlData& block = pAdjustControl->Member(member);
  const float v = std::clamp(
      static_cast<float>(p - minimum) / static_cast<float>(maximum - minimum), 0.0f, 1.0f);
  float& stored = *block.GetWorkFloat(static_cast<uint32_t>(index));
  // The last movement of a drag and its release bring the same position; the second one stops here
  // without a send.
  if (std::fabs(v - stored) <= kSame) return 1;
  const float old = stored;
  // SendMember is given only the member number, so the new float must be in the block before the
  // call.
  stored = v;
  if (pAdjustControl->SendMember(member) != 1) {
    stored = old;
    return -1;
  }
  (member == kMemberColor ? bColorChanged : bBlendChanged) = 1;
  if (edit != nullptr) {
    edit->setText(QString::number(p));
    // repaint() draws the number at once instead of waiting for the event loop.
    edit->repaint();
  }
  return 2;
}

// Returns 1 when the value is in place, 0 when it cannot be applied and -1 after a failed send.
int CCalibBlendAdjustBase::ApplyColorValue(int p, int minimum, int maximum, int index,
                                           QLineEdit* edit) {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return 0;
  const SLWUMA_GUICtrlData& block = pAdjustControl->Member(kMemberColor);
  if (block.workBuffer == nullptr || block.workSize < 11 * 4 || maximum - minimum <= 0) return 0;
  const int result = StoreAndSend(kMemberColor, p, minimum, maximum, index, edit);
  if (result != 2) return result;
  // Floats 0 to 2 make up the content brightness, a row that only the warp window has. Any higher
  // index refreshes the display brightness, although only floats 6 to 8 can change its mean.
  if (index > 2) {
    SyncBrightness(displayBrightness_, 6);
  } else if (warp_) {
    SyncBrightness(contentBrightness_, 0);
  }
  return 1;
}

// Same results as ApplyColorValue. No brightness row depends on the blend block, so a 2 from
// StoreAndSend simply becomes 1.
int CCalibBlendAdjustBase::ApplyBlendValue(int p, int minimum, int maximum, int index,
                                           QLineEdit* edit) {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return 0;
  const SLWUMA_GUICtrlData& block = pAdjustControl->Member(kMemberBlend);
  if (block.workBuffer == nullptr || block.workSize < 3 * 4 || maximum - minimum <= 0 ||
      block.initBuffer == nullptr || BlendWord(kWordGroupCount) <= 2) {
    return 0;
  }
  const int result = StoreAndSend(kMemberBlend, p, minimum, maximum, index, edit);
  return result == 2 ? 1 : result;
}

// Applies the slider's position. After a failed send the thumb goes back to the stored value;
// StoreAndSend writes the edit only on success. A result other than 1 leaves the trio disabled
// until RefreshControls finds its block usable.
void CCalibBlendAdjustBase::OnRelease(Trio& trio) {
  if (trio.kind == kDisplayBrightness || trio.kind == kContentBrightness) {
    OnBrightness(trio, false);
    return;
  }
  if (trio.kind == kBlend ? !BlendUsable() : !ColorUsable()) return;
  const auto g = GroupOf(trio);
  const int position = trio.slider->value();
  const int result = trio.kind == kBlend
                         ? ApplyBlendValue(position, g[1], g[0], trio.index, trio.edit)
                         : ApplyColorValue(position, g[1], g[0], trio.index, trio.edit);
  if (result == -1) {
    ++filling_;
    trio.slider->setValue(StoredPosition(trio));
    --filling_;
  }
  if (result != 1 && trio.slider->isEnabled()) EnableTrio(trio, false);
}

// Applies the number in the edit. The edit already shows it, so nullptr is passed on, and the
// slider and up-down follow here; the next arrow click then starts from the new number.
void CCalibBlendAdjustBase::OnCommit(Trio& trio) {
  if (trio.kind == kDisplayBrightness || trio.kind == kContentBrightness) {
    OnBrightness(trio, true);
    return;
  }
  if (trio.kind == kBlend ? !BlendUsable() : !ColorUsable()) return;
  const int minimum = trio.slider->minimum(), maximum = trio.slider->maximum();
  int number = 0;
  if (trio.channel && trio.index >= 6) {
    // Only the display red, green and blue rows come this way. If ReadIntEditClamped returns
    // false, nothing is applied.
    number = StoredPosition(trio);
    if (!ReadIntEditClamped(&number, trio.edit, minimum, maximum)) return;
  } else {
    // 250 typed in a 0..100 row is applied and shown as 100. Empty text counts as 0 and is raised
    // to the minimum if that is higher.
    number = LeadingInt(trio.edit->text());
    if (number < minimum || number > maximum) {
      number = std::clamp(number, minimum, maximum);
      trio.edit->setText(QString::number(number));
    }
  }
  const auto g = GroupOf(trio);
  const int result = trio.kind == kBlend ? ApplyBlendValue(number, g[1], g[0], trio.index, nullptr)
                                         : ApplyColorValue(number, g[1], g[0], trio.index, nullptr);
  ++filling_;
  if (result == 1) {
    trio.slider->setValue(number);
    trio.upDown->setValue(number);
  } else if (result == -1) {
    trio.edit->setText(QString::number(StoredPosition(trio)));
  }
  --filling_;
  if (result != 1 && trio.edit->isEnabled()) EnableTrio(trio, false);
}

// Shifts three channels by one amount d towards the target mean, which keeps the differences
// between them. d is cut when a channel would leave 0..1, so the target may not be reached: 0.5,
// 0.7 and 0.9 with target 100 of 100 start with d = 0.3, the 0.9 cuts it to 0.1, and the result is
// 0.6, 0.8 and 1.0.
void CCalibBlendAdjustBase::OnBrightness(Trio& trio, bool fromEdit) {
  if (!ColorUsable()) {
    // The row is still enabled although its block is no longer usable; the refresh disables it.
    if (trio.slider->isEnabled()) RefreshControls();
    return;
  }
  const int maximum = trio.slider->maximum();
  int target = trio.slider->value();
  if (fromEdit) {
    target = std::clamp(LeadingInt(trio.edit->text()), trio.slider->minimum(), maximum);
  }
  if (maximum <= 0) return;
  const int first = trio.kind == kDisplayBrightness ? 6 : 0;
  float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  // The added kSame cancels out in d. It counts where m is cut to an int below: a mean held as
  // 0.29999999 would show 29 of 100, and with it shows 30.
  const double r = static_cast<double>(target) / maximum + kSame;
  const double m = (f[first] + f[first + 1] + f[first + 2]) / 3.0 + kSame;
  double d = r - m;
  for (int i = first; i < first + 3; ++i) {
    if (d > 0 && f[i] + d > 1) d = 1 - f[i];
    if (d < 0 && f[i] + d < 0) d = -f[i];
  }
  // After a drag the thumb stays where the user put it and only the edit follows; after typing,
  // both are set to the mean reached.
  const auto showMean = [&](double mean) {
    const int position = static_cast<int>(mean * maximum);
    ++filling_;
    if (fromEdit || mean == m) trio.slider->setValue(position);
    if (fromEdit || mean != m) trio.edit->setText(QString::number(position));
    --filling_;
  };
  // There is nothing to move, for example when raising with one channel already at 1. The slider
  // returns to the present mean.
  if (std::fabs(d) <= kSame) {
    ++filling_;
    trio.slider->setValue(static_cast<int>(m * maximum));
    if (fromEdit) trio.edit->setText(QString::number(static_cast<int>(m * maximum)));
    --filling_;
    return;
  }
  for (int i = first; i < first + 3; ++i) f[i] = static_cast<float>(f[i] + d);
  if (SendColor() != 1) {
    // No copy of the old floats was kept, so the same d is taken off again.
    for (int i = first; i < first + 3; ++i) f[i] = static_cast<float>(f[i] - d);
    ++filling_;
    trio.slider->setValue(static_cast<int>(m * maximum));
    if (fromEdit) trio.edit->setText(QString::number(static_cast<int>(m * maximum)));
    --filling_;
    return;
  }
  bColorChanged = 1;
  if (trio.kind == kContentBrightness) {
    // The content brightness moves the three balances together, and shows them.
    showMean(m + d);
    // The three balance rows still show their positions from before the shift. They are set under
    // filling_, or each would apply itself in turn.
    for (Trio* t : trios_) {
      if (t->kind == kColor && t->index <= 2) {
        const int position = StoredPosition(*t);
        ++filling_;
        t->slider->setValue(position);
        t->edit->setText(QString::number(position));
        t->edit->repaint();
        --filling_;
      }
    }
  }
}

// Returning true consumes the event. Enter therefore commits once here and does not reach the
// edit, which would emit editingFinished, nor the dialog. Other events take the usual way.
bool CCalibBlendAdjustBase::eventFilter(QObject* watched, QEvent* event) {
  for (Trio* trio : trios_) {
    if (watched != trio->edit) continue;
    QSlider* s = trio->slider;
    // Moves by one unit and applies it; a step past either end is ignored. The slider is set under
    // filling_ so that OnRelease runs once, from here.
    const auto step = [&](int delta) {
      const int next = s->value() + delta;
      if (next < s->minimum() || next > s->maximum()) return;
      ++filling_;
      s->setValue(next);
      --filling_;
      OnRelease(*trio);
    };
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        OnCommit(*trio);
        return true;
      }
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        step(key == Qt::Key_Up ? 1 : -1);
        return true;
      }
    } else if (event->type() == QEvent::Wheel) {
      // A positive wheel delta steps down, the reverse of the Up key. The size of the delta does
      // not count: one event is one unit.
      step(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? -1 : 1);
      return true;
    }
    // An edit belongs to one trio only, so the search ends here.
    break;
  }
  return QDialog::eventFilter(watched, event);
}

// The entries are enabled by the data present when the menu opens. The Reset methods check their
// blocks again, so in the window without content controls "Reset all" can stay enabled and skip
// whatever is unusable.
void CCalibBlendAdjustBase::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool color = ColorUsable();
  const bool blendData = pAdjustControl != nullptr && pAdjustControl->IsBound() &&
                         pAdjustControl->Member(kMemberBlend).IsOfType(17, true);
  QAction* all = menu.addAction(tr("Reset &all"), this, [this] { ResetAll(); });
  all->setEnabled(warp_ ? (color || blendData) : true);
  if (warp_) {
    menu.addAction(tr("Reset &Content color"), this, [this] { ResetContentColor(); })
        ->setEnabled(color);
  }
  menu.addAction(tr("Reset &blending"), this, [this] { ResetBlending(); })->setEnabled(blendData);
  menu.addAction(tr("Reset &special"), this, [this] { ResetSpecial(); })->setEnabled(color);
  menu.addAction(tr("Reset &Display color"), this, [this] { ResetDisplayColor(); })
      ->setEnabled(color);
  menu.addAction(tr("Reset black level"), this, [this] { ResetBlackLevel(); })
      ->setEnabled(color && ColorWord(kWordBlackLevel) != 0);
  menu.exec(event->globalPos());
}

// Stores each default as a share of its range: default 50 in 0..200 becomes 0.25. A group without
// a positive range keeps its value.
void CCalibBlendAdjustBase::ResetBlending() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound()) return;
  SLWUMA_GUICtrlData& block = pAdjustControl->Member(kMemberBlend);
  if (!block.IsOfType(17, true) || block.initSize < kBlendWords * 4 || block.workSize < 12 ||
      BlendWord(kWordGroupCount) < 3) {
    return;
  }
  for (int g = 0; g < 3; ++g) {
    const int32_t maximum = BlendWord(g * 4), minimum = BlendWord(g * 4 + 1),
                  def = BlendWord(g * 4 + 3);
    if (maximum - minimum > 0) {
      *block.GetWorkFloat(static_cast<uint32_t>(g)) =
          static_cast<float>(def - minimum) / static_cast<float>(maximum - minimum);
    }
  }
  // A reset counts as a change like a slider move, so Cancel takes it back as well.
  if (SendBlend() == 1) bBlendChanged = 1;
}

void CCalibBlendAdjustBase::ResetDisplayColor() {
  if (!ColorUsable() || ColorWord(20) < 1) return;
  float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  // Words 20 and 23 are the maximum and default of group 5. Channels are shares of the maximum
  // alone, so default 100 with maximum 200 gives 0.5. The test for a maximum below 1 prevents a
  // division by zero.
  f[6] = f[7] = f[8] = static_cast<float>(ColorWord(23)) / static_cast<float>(ColorWord(20));
  if (SendColor() == 1) bColorChanged = 1;
}

void CCalibBlendAdjustBase::ResetSpecial() {
  if (!ColorUsable() || ColorWord(16) < 1) return;
  float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  // Words 16 to 19 are group 4, the range of float 5. Unlike a channel, this value is measured
  // from its minimum.
  const int32_t span = ColorWord(16) - ColorWord(17);
  if (span > 0) f[5] = static_cast<float>(ColorWord(19) - ColorWord(17)) / static_cast<float>(span);
  if (SendColor() == 1) bColorChanged = 1;
}

// Float 4 takes its default from group 2. Floats 9 and 10 share group 3 and so get the same value.
// The three go out in one send.
void CCalibBlendAdjustBase::ResetBlackLevel() {
  if (!ColorUsable()) return;
  float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  const auto reset = [&](int index, int group) {
    const int32_t maximum = ColorWord(group * 4), minimum = ColorWord(group * 4 + 1);
    if (maximum - minimum > 0) {
      f[index] = static_cast<float>(ColorWord(group * 4 + 3) - minimum) /
                 static_cast<float>(maximum - minimum);
    }
  };
  reset(4, 2);
  reset(9, 3);
  reset(10, 3);
  if (SendColor() == 1) bColorChanged = 1;
}

void CCalibBlendAdjustBase::ResetContentColor() {
  if (!ColorUsable() || ColorWord(0) < 1) return;
  float* f = pAdjustControl->Member(kMemberColor).GetWorkFloat(0);
  // The three balances are channels of group 0, so the default is divided by the maximum alone.
  // Contrast, float 3, takes words 4 to 7 and is measured from its minimum.
  f[0] = f[1] = f[2] = static_cast<float>(ColorWord(3)) / static_cast<float>(ColorWord(0));
  const int32_t span = ColorWord(4) - ColorWord(5);
  if (span > 0) f[3] = static_cast<float>(ColorWord(7) - ColorWord(5)) / static_cast<float>(span);
  if (SendColor() == 1) bColorChanged = 1;
}

// Each part checks and sends for itself, so an unusable block does not stop the others. Content
// colour is left out where the window has no rows for it.
void CCalibBlendAdjustBase::ResetAll() {
  ResetBlending();
  if (warp_) {
    ResetContentColor();
    ResetBlackLevel();
    ResetSpecial();
    ResetDisplayColor();
  } else {
    ResetDisplayColor();
    ResetBlackLevel();
    ResetSpecial();
  }
}

// Builds the request in a block of its own and leaves the stored mask member as it is. Returns 1
// when it was taken, 0 when it could not be built and -1 when sending failed. Callers must have
// checked that the control is bound.
int CCalibBlendAdjustBase::SendMaskRequest(uint32_t bits, uint32_t flags,
                                           const QByteArray& bitmap) {
  const SLWUMA_GUICtrlData& masks = pAdjustControl->Member(kMemberMask);
  SLWUMA_GUICtrlDataT block(18, true);
  if (BuildMaskRequest(masks, bits, flags, bitmap, &block) != 1) return 0;
  return Core().SetInteractData(pAdjustControl->GetInteractionId(), kMemberMask, block, nullptr,
                                -1) == 1
             ? 1
             : -1;
}

void CCalibBlendAdjustBase::ClearMask() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound() ||
      !CanRequestMask(pAdjustControl->Member(kMemberMask))) {
    return;
  }
  if (SendMaskRequest(kMaskClear, 0, QByteArray()) != 1) {
    QMessageBox::critical(this, tr("Error"), tr("Failed to clear content mask."));
  }
}

void CCalibBlendAdjustBase::SetContentBased() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound() ||
      !CanRequestMask(pAdjustControl->Member(kMemberMask))) {
    return;
  }
  // Starts from the stored flags and changes only the content based bit, so the other flags are
  // sent on as they were.
  uint32_t flags = StoredMaskFlags(pAdjustControl->Member(kMemberMask));
  flags = chkContentBased->isChecked() ? (flags | kMaskContentBased) : (flags & ~kMaskContentBased);
  SendMaskRequest(kMaskFlags, flags, QByteArray());
}

void CCalibBlendAdjustBase::LoadMaskFromFile() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound() ||
      !CanRequestMask(pAdjustControl->Member(kMemberMask))) {
    return;
  }
  QString path;
  // A result other than 1 means there is no path to load, and the method ends without a message.
  if (PickFileName(&path, true, this, tr("Bitmap (*.bmp);;all files (*)"), QString(),
                   tr("Load content mask"), 0) != 1) {
    return;
  }
  const QImage image(path);
  const QByteArray bitmap = MaskBitmapBytes(image);
  // The empty test comes first, so nothing is sent when the image gave no bitmap bytes. Both
  // failures show the same message.
  if (bitmap.isEmpty() || SendMaskRequest(kMaskBitmap, 0, bitmap) != 1) {
    QMessageBox::critical(this, tr("Error"), tr("Failed to load content mask."));
  }
}

// --- the two windows -----------------------------------------------------------------------------

CLumacoreClientCalibBlendAdjust::CLumacoreClientCalibBlendAdjust(LWCalibrationAdjustControl* adjust,
                                                                 QWidget* parent)
    : CCalibBlendAdjustBase(adjust, parent, false) {
  setObjectName(ControlName(55103));
  BuildWindow();
  // BuildWindow has to run first, since it creates this check box.
  connect(chkHwCompatible, &QCheckBox::clicked, this, [this] { ApplyHWCompatibleMode(); });
}

// Takes the same steps as the base version, then sets up the HW compatible mode. The return after
// done() keeps that from running on a window that failed to start.
void CLumacoreClientCalibBlendAdjust::DeferredStart() {
  const int refreshed = RefreshControls();
  if (refreshed == 0 || blendBackup.CopyFrom(pAdjustControl->Member(kMemberBlend)) != 1 ||
      colorBackup.CopyFrom(pAdjustControl->Member(kMemberColor)) != 1) {
    done(kResultFailed);
    return;
  }
  // Read after RefreshControls has filled the slider. While the box is unchecked this is the
  // target, so the first call below moves nothing.
  darkMaintainSaved = darkMaintain_->slider->value();
  ApplyHWCompatibleMode();
}

// Checking the box saves the dark value position and moves it to the maximum; unchecking goes back
// to the saved one. With a maximum of 100, 40 becomes 100 and then 40 again.
void CLumacoreClientCalibBlendAdjust::ApplyHWCompatibleMode() {
  if (pAdjustControl == nullptr || !pAdjustControl->IsBound() || !ColorUsable() ||
      ColorWord(kWordBlackLevel) == 0) {
    return;
  }
  QSlider* s = darkMaintain_->slider;
  const int p = s->value();
  int target = darkMaintainSaved;
  if (chkHwCompatible->isChecked()) {
    darkMaintainSaved = p;
    target = s->maximum();
  }
  if (p != target) {
    // Set silently, then sent once through OnRelease, which also handles a failed send.
    ++filling_;
    s->setValue(target);
    --filling_;
    OnRelease(*darkMaintain_);
    EnableTrio(*darkMaintain_, !chkHwCompatible->isChecked() && s->isEnabled());
  } else {
    // The position is already right, so nothing is sent; the refresh only brings the enabled
    // states up to date.
    RefreshControls();
  }
}

CLumacoreClientCalibWarpBlendAdjust::CLumacoreClientCalibWarpBlendAdjust(
    LWCalibrationAdjustControl* adjust, QWidget* parent)
    : CCalibBlendAdjustBase(adjust, parent, true) {
  // Passing true to the base gives this window the content rows and no HW compatible box, which is
  // why RefreshControls tests that pointer for null.
  setObjectName(ControlName(55104));
  BuildWindow();
}

}  // namespace lumadesk
