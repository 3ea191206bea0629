/*
 * Runs a dialog that changes the colour gains, the identification mark and the projector mask of
 * one display in a list. It edits its own type-18 block, whose init words give maximum, minimum,
 * tick interval and entry count and whose work buffer starts with the entries. A gain or mark
 * change is written into the entries, flagged in fChanged, sent as the whole block and unflagged
 * again, since a flagged entry stops the list from being refilled. Mask requests travel in a
 * second block holding one entry. Interaction, member and data have to be set before the dialog
 * runs, because OnInitDialog judges the data from them.
 */
#include "desk/adjust/disp_comp_adjust.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "desk/adjust/control_helpers.h"
#include "desk/adjust/display_mask_editor.h"
#include "desk/adjust/mask_bitmaps.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

// The id and name tables share one index: 0 red, 1 green, 2 blue, the same order as the entry's
// gains. OnTrackbarMoved turns a slider id back into that index, so a reordering has to touch all
// of them.
constexpr int kSliderIds[3] = {57187, 57186, 57185};
constexpr int kValueIds[3] = {57183, 57182, 57181};
constexpr int kNameIds[3] = {57225, 57224, 57223};
constexpr const char* kChannelNames[3] = {"red", "green", "blue"};
// The other two channels of each, in the order they follow a joined move.
constexpr int kOthers[3][2] = {{1, 2}, {0, 2}, {0, 1}};

template <typename W>
W* Named(W* widget, int id) {
  // The object name is derived from the numeric id, which lets a widget be looked up by its
  // number.
  widget->setObjectName(ControlName(id));
  return widget;
}

}  // namespace

CLumacoreClientDispCompAdjust::CLumacoreClientDispCompAdjust(QWidget* parent)
    : CToolTipDialog(55137, parent), adjust_(18), request_(18) {
  setWindowTitle(QStringLiteral("Individual display adjustment"));
  // Both blocks start with a zeroed init block and no work buffer.
  for (SLWUMA_GUICtrlDataT* block : {&adjust_, &request_}) {
    // A zeroed init block reads as zero entries, so the dialog is an empty list until data is
    // copied in.
    if (block->initBuffer != nullptr) std::memset(block->initBuffer, 0, block->initSize);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Named(new QLabel(QStringLiteral("avalibale displays:")), 57149));
  list_ = Named(new QListWidget, 57148);
  layout->addWidget(list_, 1);

  auto* colour = Named(new QGroupBox(QStringLiteral("brightness && color:")), 57227);
  auto* colourLayout = new QVBoxLayout(colour);
  for (int c = 0; c < 3; ++c) {
    auto* row = new QHBoxLayout;
    row->addWidget(Named(new QLabel(QString::fromLatin1(kChannelNames[c])), kNameIds[c]));
    sliders_[c] = Named(new QSlider(Qt::Horizontal), kSliderIds[c]);
    values_[c] = Named(new QLabel, kValueIds[c]);
    values_[c]->setMinimumWidth(40);
    row->addWidget(sliders_[c], 1);
    row->addWidget(values_[c]);
    colourLayout->addLayout(row);
    const int id = kSliderIds[c];
    // valueChanged also fires when code moves a slider. Without the flag, SetTrackbar would
    // re-enter OnTrackbarMoved in the middle of a joined move and send a half-finished change.
    connect(sliders_[c], &QSlider::valueChanged, this, [this, id] {
      if (!settingPositions_) OnTrackbarMoved(id);
    });
  }
  auto* colourButtons = new QHBoxLayout;
  join_ = Named(new QCheckBox(QStringLiteral("join ch&annels")), 57104);
  reset_ = Named(new QPushButton(QStringLiteral("&Reset")), 57014);
  colourButtons->addWidget(join_);
  colourButtons->addStretch(1);
  colourButtons->addWidget(reset_);
  colourLayout->addLayout(colourButtons);
  layout->addWidget(colour);

  auto* masks = new QGroupBox(QStringLiteral("mask options:"));
  auto* maskLayout = new QHBoxLayout(masks);
  clearMask_ = Named(new QPushButton(QStringLiteral("clear mask")), 57011);
  fromFile_ = Named(new QPushButton(QStringLiteral("from file")), 57013);
  editMask_ = Named(new QPushButton(QStringLiteral("new/edit mask")), 57012);
  for (QPushButton* b : {clearMask_, fromFile_, editMask_}) maskLayout->addWidget(b);
  layout->addWidget(masks);

  auto* special = Named(new QGroupBox(QStringLiteral("special:")), 57226);
  auto* specialLayout = new QHBoxLayout(special);
  identify_ = Named(new QCheckBox(QStringLiteral("&Show display identification")), 57115);
  specialLayout->addWidget(identify_);
  layout->addWidget(special);

  auto* ok = Named(new QPushButton(QStringLiteral("OK")), lwos::IDOK);
  ok->setDefault(true);
  auto* okRow = new QHBoxLayout;
  okRow->addStretch(1);
  okRow->addWidget(ok);
  layout->addLayout(okRow);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // These start disabled and are enabled by FillAdjustList and the update functions it calls, as
  // far as the data and the selection allow. The OK button stays usable throughout.
  for (QWidget* w : std::initializer_list<QWidget*>{
           list_, sliders_[0], sliders_[1], sliders_[2], values_[0], values_[1], values_[2], join_,
           reset_, clearMask_, fromFile_, editMask_, identify_}) {
    w->setEnabled(false);
  }
  connect(list_, &QListWidget::currentRowChanged, this, [this] {
    // Clearing and refilling the list changes the current row several times; those changes must
    // not send marks for rows that are about to go.
    if (settingPositions_) return;
    if (!DataValid()) {
      // With no valid data this takes the branch that empties and disables the list, and refreshes
      // the other controls itself.
      FillAdjustList();
      return;
    }
    ShowSelectedGains();
    UpdateIdentification();
    UpdateMaskButtons();
  });
  connect(reset_, &QPushButton::clicked, this, [this] { OnReset(); });
  // clicked reacts to the user and not to setChecked, so the tick set in OnInitDialog sends
  // nothing before the data has been judged.
  connect(identify_, &QCheckBox::clicked, this, [this] { UpdateIdentification(); });
  connect(clearMask_, &QPushButton::clicked, this, [this] { OnClearMask(); });
  connect(fromFile_, &QPushButton::clicked, this, [this] { OnMaskFromFile(); });
  connect(editMask_, &QPushButton::clicked, this, [this] { OnEditMask(); });
  resize(DialogUnitsToPixels(this, 289, 316));
}

CLumacoreClientDispCompAdjust::~CLumacoreClientDispCompAdjust() = default;

// Ticks the boxes before filling the list, because the fill ends in UpdateIdentification, which
// reads the tick and marks the selected display as soon as the window opens.
bool CLumacoreClientDispCompAdjust::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  join_->setChecked(true);
  identify_->setChecked(true);
  fromFile_->setVisible(showFromFile_ != 0);
  dataValid_ = interactionId_ >= 0 && memberIndex_ >= 0 && adjust_.IsOfType(18, true) ? 1 : 0;
  FillAdjustList();
  return true;
}

// Replaces the block while the window is open. Validity is dropped first, so when the new block is
// refused, done() finds no valid data and sends no closing change of the mark. On success the list
// is refilled, unless the new entries are busy.
int CLumacoreClientDispCompAdjust::SetAdjustData(const SLWUMA_GUICtrlData& block) {
  dataValid_ = 0;
  if (interactionId_ >= 0 && memberIndex_ >= 0 && block.IsOfType(18, true) &&
      Core().CopyData(adjust_, block) == 1) {
    adjust_.bOwned = 1;
    dataValid_ = 1;
    FillAdjustList();
    return 1;
  }
  done(lwos::IDCANCEL);
  return 0;
}

// Reads one word of the init block. A word that does not lie wholly inside it gives 0; word 3, for
// instance, needs at least 16 bytes.
int32_t CLumacoreClientDispCompAdjust::Word(int index) const {
  int32_t v = 0;
  if (adjust_.initBuffer != nullptr && adjust_.initSize >= 4u * (index + 1)) {
    std::memcpy(&v, adjust_.initBuffer + 4 * index, 4);
  }
  return v;
}

// The stored count is capped by what fits. With 392-byte entries, a count of 5 in a work buffer of
// 800 bytes gives 800 / 392 = 2. Negative counts and a missing buffer give 0, which keeps the
// loops over Entry() inside the buffer.
uint32_t CLumacoreClientDispCompAdjust::EntryCount() const {
  const int32_t count = Word(3);
  if (count <= 0 || adjust_.workBuffer == nullptr) return 0;
  // Only the entries that lie inside the work buffer count.
  return std::min(static_cast<uint32_t>(count), adjust_.workSize / kAdjustEntrySize);
}

// Returns a pointer into adjust_ itself, so writing through it changes what SendAdjust sends. The
// index is not checked here and must be below EntryCount().
SLWAdjustEntry* CLumacoreClientDispCompAdjust::Entry(uint32_t index) const {
  return reinterpret_cast<SLWAdjustEntry*>(adjust_.workBuffer + kAdjustEntrySize * index);
}

// One flagged entry is enough to make the whole block busy; FillAdjustList then leaves the list
// alone and ShowSelectedGains disables the gain controls.
bool CLumacoreClientDispCompAdjust::IsBusy() const {
  for (uint32_t i = 0; i < EntryCount(); ++i) {
    if (Entry(i)->fChanged != 0) return true;
  }
  return false;
}

int CLumacoreClientDispCompAdjust::SelectedLine() const {
  return list_->currentRow();
}

// The condition for calling Entry(SelectedLine()). The row count is compared with the entry count
// because a busy block is taken without refilling the list: two old rows may then face one new
// entry, and a row number would no longer name a valid entry.
bool CLumacoreClientDispCompAdjust::HasUsableSelection() const {
  const int line = SelectedLine();
  return DataValid() && line >= 0 && line < list_->count() &&
         static_cast<uint32_t>(list_->count()) == EntryCount();
}

void CLumacoreClientDispCompAdjust::FillAdjustList() {
  if (DataValid()) {
    // Leaves before anything is touched, so rows, sliders and buttons keep their previous state
    // while a change is pending.
    if (IsBusy()) return;
    // Read before clear(), which resets the current row to -1.
    const int remembered = SelectedLine();
    settingPositions_ = true;
    list_->clear();
    const uint32_t n = EntryCount();
    for (uint32_t i = 0; i < n; ++i) {
      const SLWAdjustEntry* e = Entry(i);
      const QString name =
          QString::fromUtf8(e->displayName, static_cast<qsizetype>(strnlen(e->displayName, 72)));
      // The description may fill its array without a terminator, so the scan stops at 128 units,
      // just as the name above stops at 72 bytes.
      qsizetype length = 0;
      while (length < 128 && e->description[length] != 0) ++length;
      const QString description = QString::fromUtf16(e->description, length);
      list_->addItem(
          name.isEmpty()
              ? QStringLiteral(" %1 | ( %2 x %3 )").arg(description).arg(e->width).arg(e->height)
              : QStringLiteral(" %1 | %2 | ( %3 x %4 )")
                    .arg(name, description)
                    .arg(e->width)
                    .arg(e->height));
    }
    if (n > 0) {
      // Keeps the user's row across a refill if it still exists: row 1 stays 1 in a list of two,
      // but falls back to 0 in a list of one.
      list_->setCurrentRow(remembered >= 0 && static_cast<uint32_t>(remembered) < n ? remembered
                                                                                    : 0);
    }
    list_->setEnabled(true);
    const int maximum = Word(0), minimum = Word(1), ticks = Word(2);
    for (QSlider* s : sliders_) {
      // A maximum below the minimum collapses to a flat range at the minimum, which
      // OnTrackbarMoved handles as a case of its own.
      s->setRange(minimum, std::max(minimum, maximum));
      s->setTickPosition(QSlider::NoTicks);
      s->setTickInterval(ticks > 0 ? ticks : 0);
      if (ticks > 0) s->setTickPosition(QSlider::TicksBelow);
    }
    // Lowered before the three calls at the end. They are made explicitly because the row handler
    // was muted during the fill.
    settingPositions_ = false;
    identify_->setEnabled(true);
  } else {
    list_->setEnabled(false);
    settingPositions_ = true;
    list_->clear();
    settingPositions_ = false;
    identify_->setEnabled(false);
  }
  ShowSelectedGains();
  UpdateIdentification();
  UpdateMaskButtons();
}

// Maps a gain of 0..1 onto the slider's range: with 0..256, a gain of 0.5 lands on 128. The flag
// mutes the slider's handler and is false afterwards, whatever it was before, so this must not be
// called inside a stretch that still relies on it.
void CLumacoreClientDispCompAdjust::SetTrackbar(QSlider* slider, float gain) {
  const int minimum = Word(1), maximum = Word(0);
  settingPositions_ = true;
  slider->setValue(RoundToInt(minimum + static_cast<double>(gain) * (maximum - minimum)));
  settingPositions_ = false;
}

void CLumacoreClientDispCompAdjust::ShowSelectedGains() {
  // A busy block counts as not showable, so a sender has to clear fChanged before calling this or
  // the gain controls go blank.
  const bool show = HasUsableSelection() && !IsBusy();
  if (show) {
    const SLWAdjustEntry* e = Entry(static_cast<uint32_t>(SelectedLine()));
    for (int c = 0; c < 3; ++c) {
      SetTrackbar(sliders_[c], e->gains[c]);
      // The label repeats the slider's rounded position and not the gain, so the two cannot
      // disagree on screen.
      values_[c]->setText(QStringLiteral("%1 ").arg(sliders_[c]->value()));
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      sliders_[c]->setTickPosition(QSlider::NoTicks);
      values_[c]->clear();
    }
  }
  for (QWidget* w :
       std::initializer_list<QWidget*>{reset_, join_, sliders_[0], sliders_[1], sliders_[2],
                                       values_[0], values_[1], values_[2]}) {
    w->setEnabled(show);
  }
}

// Mask requests need an entry that carries data, so a display with bHasData 0 leaves the three
// buttons disabled.
void CLumacoreClientDispCompAdjust::UpdateMaskButtons() {
  const bool on =
      HasUsableSelection() && Entry(static_cast<uint32_t>(SelectedLine()))->bHasData != 0;
  for (QPushButton* b : {fromFile_, clearMask_, editMask_}) b->setEnabled(on);
}

int32_t CLumacoreClientDispCompAdjust::SendAdjust() {
  return sender_(interactionId_, memberIndex_, adjust_);
}

// Flags left set would make the block look busy and block the next refill.
void CLumacoreClientDispCompAdjust::ResetPartFlags() {
  for (uint32_t i = 0; i < EntryCount(); ++i) Entry(i)->fChanged = 0;
}

// Turns a slider position into a gain, applies it to one channel or all three, and hands over to
// SendGains. The old gains are saved before the first write so that a refusal can restore them.
void CLumacoreClientDispCompAdjust::OnTrackbarMoved(int controlId) {
  int channel = -1;
  for (int c = 0; c < 3; ++c) {
    if (kSliderIds[c] == controlId) channel = c;
  }
  if (channel < 0 || !HasUsableSelection()) return;
  const int minimum = Word(1), maximum = Word(0);
  const double range = maximum - minimum;
  // A flat range would divide by zero, so it yields a gain of 1. Otherwise position 50 in 0..100
  // gives 0.5.
  double v = range > 0 ? (sliders_[channel]->value() - minimum) / range : 1.0;
  v = std::clamp(v, 0.0, 1.0);
  SLWAdjustEntry* e = Entry(static_cast<uint32_t>(SelectedLine()));
  float saved[4];
  std::memcpy(saved, e->gains, sizeof saved);
  const double delta = v - e->gains[channel];
  // Setting a gain to what it already is sends nothing; the tolerance absorbs the rounding between
  // float and double.
  if (std::fabs(delta) <= 1e-7) return;
  if (join_->isChecked()) {
    // One common step for all three, as far as none leaves 0..1.
    double d = delta;
    // Each other channel may shorten the step, so the differences between channels are kept. With
    // gains 0.5, 0.2, 0.9 and red pulled to 0.1, the wanted step is -0.4; green allows -0.2, and
    // the result is 0.3, 0, 0.7.
    for (int other : kOthers[channel]) {
      if (e->gains[other] + d < 0) d = -e->gains[other];
      if (e->gains[other] + d > 1) d = 1 - e->gains[other];
    }
    for (int c : {channel, kOthers[channel][0], kOthers[channel][1]}) {
      e->gains[c] = static_cast<float>(e->gains[c] + d);
      // The dragged slider is moved too, since the shortened step can leave it short of where the
      // user put it.
      SetTrackbar(sliders_[c], e->gains[c]);
    }
  } else {
    e->gains[channel] = static_cast<float>(v);
  }
  SendGains(e, saved);
}

// Sends the gains already written into the entry. saved must hold the four values from before the
// change.
void CLumacoreClientDispCompAdjust::SendGains(SLWAdjustEntry* e, const float* saved) {
  e->fChanged = kAdjustChangedGains;
  // A refused change is taken back.
  if (SendAdjust() != 1) std::memcpy(e->gains, saved, sizeof e->gains);
  // Cleared before the refresh below, which would otherwise see a busy block. The refresh also
  // brings the sliders back after a refusal.
  e->fChanged = 0;
  ShowSelectedGains();
}

void CLumacoreClientDispCompAdjust::OnReset() {
  if (!HasUsableSelection()) return;
  SLWAdjustEntry* e = Entry(static_cast<uint32_t>(SelectedLine()));
  for (int c = 0; c < 3; ++c) SetTrackbar(sliders_[c], e->resetGains[c]);
  float saved[4];
  std::memcpy(saved, e->gains, sizeof saved);
  // Copies all four gains, though the sliders cover three. SendGains puts the old set back if the
  // reset is refused.
  std::memcpy(e->gains, e->resetGains, sizeof saved);
  SendGains(e, saved);
}

// Makes the mark follow the selection and sends one block for all entries that differ. Moving from
// row 0 to row 1 flags both, one to lose the mark and one to gain it; calling it again without a
// change sends nothing.
void CLumacoreClientDispCompAdjust::UpdateIdentification() {
  if (!DataValid()) return;
  if (!identify_->isChecked()) {
    ClearIdentification();
    return;
  }
  const uint32_t count = EntryCount();
  const auto n = std::min(count, static_cast<uint32_t>(list_->count()));
  const int selected = SelectedLine();
  bool changed = false;
  for (uint32_t i = 0; i < count; ++i) {
    SLWAdjustEntry* e = Entry(i);
    // With no row selected, the comparison with -1 fails for each entry and existing marks are
    // removed.
    const int32_t flag = i < n && static_cast<int>(i) == selected ? 1 : 0;
    if (e->bIdentify != flag) {
      e->bIdentify = flag;
      e->fChanged = kAdjustChangedIdentification;
      changed = true;
    }
  }
  if (!changed) return;
  SendAdjust();
  // Done whatever the core answered, so a refused mark does not leave the block busy.
  ResetPartFlags();
}

// Removes the mark from whichever entries carry it, without looking at the selection or the tick
// box. If none is marked, nothing is sent.
void CLumacoreClientDispCompAdjust::ClearIdentification() {
  if (!DataValid()) return;
  bool any = false;
  for (uint32_t i = 0; i < EntryCount(); ++i) {
    SLWAdjustEntry* e = Entry(i);
    if (e->bIdentify == 0) continue;
    e->bIdentify = 0;
    e->fChanged = kAdjustChangedIdentification;
    any = true;
  }
  if (!any) return;
  SendAdjust();
  ResetPartFlags();
}

void CLumacoreClientDispCompAdjust::done(int result) {
  // The core's mark leaves the output with the window.
  if (!identificationCleared_) {
    // Set before the clearing, so a second call of done() sends nothing more.
    identificationCleared_ = true;
    ClearIdentification();
  }
  CToolTipDialog::done(result);
}

// Builds a block for the selected entry alone: the entry, then the request, then the image bytes.
// Without an image the work buffer is 392 + 28 = 420 bytes. The caller must have checked
// HasUsableSelection(). Returns true when the sender answers 1.
bool CLumacoreClientDispCompAdjust::SendMaskRequest(int32_t requestBits, const QByteArray& image) {
  const uint32_t dataSize = sizeof(SLWMaskRequest) + static_cast<uint32_t>(image.size());
  if (MakeSingleEntryBlock(&request_, kAdjustEntrySize + dataSize) != 1) return false;
  // Works on a copy, so the flag and the new offset never reach adjust_ and the window does not
  // become busy.
  SLWAdjustEntry entry = *Entry(static_cast<uint32_t>(SelectedLine()));
  entry.fChanged = kAdjustChangedMaskRequest;
  // Offsets count from the start of the work buffer, and the copied one belonged to the larger
  // block, so it is replaced by the position right after this single entry.
  entry.dataOffset = static_cast<int32_t>(kAdjustEntrySize);
  entry.dataSize = static_cast<int32_t>(dataSize);
  SLWMaskRequest request{};
  request.fRequest = requestBits;
  request.bitmapBytes = static_cast<int32_t>(image.size());
  std::memcpy(request_.workBuffer, &entry, sizeof entry);
  std::memcpy(request_.workBuffer + kAdjustEntrySize, &request, sizeof request);
  if (!image.isEmpty()) {
    std::memcpy(request_.workBuffer + kAdjustEntrySize + sizeof request, image.constData(),
                static_cast<size_t>(image.size()));
  }
  return sender_(interactionId_, memberIndex_, request_) == 1;
}

void CLumacoreClientDispCompAdjust::OnClearMask() {
  // The conditions are tested again here because the method is public and can be called without
  // its button.
  if (!HasUsableSelection() || Entry(static_cast<uint32_t>(SelectedLine()))->bHasData == 0) return;
  if (!SendMaskRequest(kMaskRequestClear, QByteArray())) {
    ShowMessageBox(this, QStringLiteral("Failed to clear display mask."), QStringLiteral("Error"),
                   lwos::MB_OK | lwos::MB_ICONERROR);
  }
}

void CLumacoreClientDispCompAdjust::OnMaskFromFile() {
  if (!HasUsableSelection() || Entry(static_cast<uint32_t>(SelectedLine()))->bHasData == 0) return;
  QString path;
  if (PickFileName(&path, true, this, QtFileFilter(QStringLiteral("Bitmap|*.bmp|all files|*.*||")),
                   QString(), QStringLiteral("Load projector mask"), 1) != 1) {
    // A cancelled file dialog ends quietly; the message below is for a failed load or send.
    return;
  }
  QByteArray image;
  // The order matters: an image that cannot be loaded stops the expression before anything is
  // sent.
  if (!LoadMaskImageFile(path, &image) || !SendMaskRequest(kMaskRequestBitmap, image)) {
    ShowMessageBox(this, QStringLiteral("Failed to load display mask."), QStringLiteral("Error"),
                   lwos::MB_OK | lwos::MB_ICONERROR);
  }
}

// Runs the mask editor on the selected entry, passing it the entry's existing data, or null and 0
// when that data does not lie inside the work buffer.
void CLumacoreClientDispCompAdjust::OnEditMask() {
  if (!HasUsableSelection()) return;
  const SLWAdjustEntry* entry = Entry(static_cast<uint32_t>(SelectedLine()));
  if (entry->bHasData == 0) return;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The entry's data, where it lies inside the work buffer.
  if (entry->dataSize > 0 && entry->dataOffset >= 0 &&
      uint64_t(entry->dataOffset) + uint64_t(entry->dataSize) <= adjust_.workSize) {
    // The check above adds in 64 bits, so a large offset plus a large size cannot wrap round and
    // pass.
    data = adjust_.workBuffer + entry->dataOffset;
    size = static_cast<uint32_t>(entry->dataSize);
  }
  QWidget* main = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QIcon icon = main != nullptr ? main->windowIcon() : windowIcon();
  CLumacoreClientCreateDisplayMask editor(entry, interactionId_, memberIndex_, data, size, icon,
                                          this);
  // The editor shares this window's sender, so a replaced sender receives its blocks too.
  editor.SetSender(sender_);
  editor_ = &editor;
  const int result = editor.exec();
  // The editor lives on this stack frame, so the pointer handed out by MaskEditor() ends with
  // exec().
  editor_ = nullptr;
  // The final mask goes out after the editor has closed, and only if it was accepted.
  if (result == lwos::IDOK) editor.SendMask(1.0f, true);
}

// The window lives on this function's stack and exec() blocks until it closes. Each check comes
// before the step that depends on it, and the slot is filled once the copy has succeeded, so a
// failure leaves it as it was.
int OpenDisplayCompoundAdjust(LWAgentControl& binding, bool showFromFile, QWidget* parent,
                              QPointer<CLumacoreClientDispCompAdjust>* slot, int* error) {
  auto fail = [error](int number) {
    if (error != nullptr) *error = number;
    return 0;
  };
  constexpr int kMember = 4;
  if (!binding.IsBound() || binding.MemberCount() <= kMember ||
      !binding.Member(kMember).IsOfType(18, true)) {
    return fail(13);
  }
  if (!slot->isNull()) return fail(41);
  CLumacoreClientDispCompAdjust window(parent);
  window.SetInteraction(binding.GetInteractionId(), kMember);
  // The copy has to precede exec(), because OnInitDialog decides from the copied block whether the
  // data is valid.
  if (window.CopyAdjustData(binding.Member(kMember)) != 1) return fail(48);
  window.SetShowFromFile(showFromFile);
  *slot = &window;
  const int result = window.exec();
  // The slot must not keep pointing at the window, which is destroyed on return.
  if (result != 0 || slot->data() == &window) *slot = nullptr;
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace lumadesk
