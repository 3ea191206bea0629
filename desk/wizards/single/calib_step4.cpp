/*
 * Holds three wizard pages that show the camera's picture above sliders, and the base they share,
 * which lays the picture out, paints it and makes the controls. A moved slider becomes a fraction
 * or a number in the step's block, which SendMember passes to the core. Messages come back through
 * OnInteractDataChanged, which fetches the member and either refreshes the controls or repaints
 * the picture. On the brightness and noise pages tracking flags hold the core's values back from a
 * slider in use. Where the answer to a send is checked, a refusal puts the old value back into the
 * block.
 */
#include "desk/wizards/single/calib_step4.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "desk/adjust/control_helpers.h"
#include "desk/shell/core_library.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

// PostShow puts it in the upper half of the word, so the host receives 65536.
constexpr uint32_t kSingleClientKind = 1;
constexpr int32_t kNotifyAutomatic = 5;
// The smallest change of a slider's value that is sent.
constexpr double kSameValue = 1e-7;

// Does nothing without a wizard host. Callers pass 0 to hide the page and 5 to show it, as in the
// Windows show codes.
void PostShow(int32_t show) {
  if (WizardHost() != nullptr) WizardHost()->PostShowState(kSingleClientKind << 16, show);
}

}  // namespace

// --- CCameraPictureStep
// ---------------------------------------------------------------------------

CCameraPictureStep::CCameraPictureStep(LWProgressControl* session, int templateId, QWidget* parent,
                                       double fraction, int dx, int dy)
    : CCalibDialog(session, templateId, parent), fraction_(fraction), dx_(dx), dy_(dy) {
  resize(DialogUnitsToPixels(this, 600, 415));
  auto* layout = new QVBoxLayout(this);
  // Keeps room in the layout and shows nothing itself; the picture is painted on the dialog in
  // paintEvent.
  pictureSpace_ = new QWidget;
  layout->addWidget(pictureSpace_);
  // Derived constructors fill this layout through Controls(), which puts their rows between the
  // picture and the hint.
  controls_ = new QVBoxLayout;
  layout->addLayout(controls_);
  snapHint_ = AddSnapHint(layout);
  layout->addStretch(1);
  // The picture is painted over what lies beneath, without erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Derived pages call this before their own Refresh, so the picture's place is known when they
// first ask for a repaint.
bool CCameraPictureStep::OnInitDialog() {
  CCalibDialog::OnInitDialog();
  rcImage = PictureArea(this, fraction_, dx_, dy_);
  // Leaves the margin dy_ below the picture too: a bottom row of 299 and a margin of 10 make 310.
  pictureSpace_->setFixedHeight(rcImage.bottom() + dy_ + 1);
  if (bMouseSnap != 0) snapHint_->show();
  return true;
}

void CCameraPictureStep::resizeEvent(QResizeEvent* event) {
  CCalibDialog::resizeEvent(event);
  // The same sums as in OnInitDialog; the two must stay alike or the picture and the controls
  // would overlap after a resize.
  rcImage = PictureArea(this, fraction_, dx_, dy_);
  pictureSpace_->setFixedHeight(rcImage.bottom() + dy_ + 1);
}

void CCameraPictureStep::paintEvent(QPaintEvent* event) {
  CCalibDialog::paintEvent(event);
  // A repaint of the controls alone does not draw the camera picture again.
  if (!event->rect().intersects(rcImage)) return;
  QPainter painter(this);
  PaintCameraMember(&painter, PictureControl(), PictureMember(), rcImage);
}

// Makes one slider and its number label, and hands the label back through value. Both get their
// control numbers as object names, by which they can be found.
QSlider* CCameraPictureStep::AddSlider(QBoxLayout* row, int id, int valueId, const QString& label,
                                       QLabel** value) {
  if (!label.isEmpty()) row->addWidget(new QLabel(label));
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(ControlName(id));
  slider->setTickPosition(QSlider::NoTicks);
  // Widths are given in dialog units and turned into pixels; the height plays no part, so it is 0.
  slider->setMinimumWidth(DialogUnitsToPixels(this, 182, 0).width());
  row->addWidget(slider);
  *value = new QLabel(QStringLiteral("Static"));
  (*value)->setObjectName(ControlName(valueId));
  (*value)->setMinimumWidth(DialogUnitsToPixels(this, 21, 0).width());
  row->addWidget(*value);
  return slider;
}

// The buttons keep a reference to step, which must live as long as they do; the pages pass their
// own stepCtrl. Call it after the other rows are in Controls(), so that the buttons come last.
void CCameraPictureStep::AddButtons(LWAgentControl& step) {
  AddStepButtons(
      Controls(), [this, &step] { StepNext(step); }, [this, &step] { StepBack(step); });
  btnNext = findChild<QPushButton*>(ControlName(kIdNext));
}

// Brings back a page that was hidden while the core worked. A visible page, or a reshow of 0,
// posts nothing.
void CCameraPictureStep::ShowAgain(int reshow) {
  if (reshow != 0 && !isVisible()) PostShow(5);
}

// Searches the children by type, so controls a page adds later are covered without a list to
// maintain.
void CCameraPictureStep::DisableInputs() {
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QSlider*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr) {
      w->setEnabled(false);
    }
  }
  for (QPushButton* b : findChildren<QPushButton*>()) {
    // Cancel stays usable, so that a user can leave a page that has no data.
    if (b->objectName() != ControlName(kIdCancel)) b->setEnabled(false);
  }
  // In an unattended session nobody is to press anything, and Cancel goes off as well.
  if (Unattended()) {
    if (auto* cancel = findChild<QPushButton*>(ControlName(kIdCancel))) cancel->setEnabled(false);
  }
}

// --- CCalibStep4: brightness
// ----------------------------------------------------------------------

CCalibStep4::CCalibStep4(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCameraPictureStep(session, 55126, parent, 0.775, 1, 1) {
  setWindowTitle(tr("Adjust brightness"));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  sldBrightness = AddSlider(row, 57077, 57092, QString(), &valueText_);
  row->addStretch(1);
  Controls()->addLayout(row);
  auto* autoRow = new QHBoxLayout;
  btnAuto = new QPushButton(tr("&Automatic"));
  btnAuto->setObjectName(ControlName(57026));
  btnAuto->setAutoDefault(false);
  autoRow->addStretch(1);
  autoRow->addWidget(btnAuto);
  autoRow->addStretch(1);
  Controls()->addLayout(autoRow);
  AddButtons(stepCtrl);
  // The first function runs while the slider moves, the second when it is let go; Send tells the
  // two apart by its argument.
  ConnectStepSlider(
      sldBrightness, [this] { Send(false); }, [this] { Send(true); });
  connect(btnAuto, &QPushButton::clicked, this, [this] { OnAutomatic(); });
  BindStep(stepCtrl, msg.id);
  bMouseSnap = bHideWhileBusy;
}

bool CCalibStep4::OnInitDialog() {
  CCameraPictureStep::OnInitDialog();
  Refresh();
  return true;
}

// Takes the core's brightness into the slider. An unattended session, an unbound step or a block
// without data switches the inputs off instead.
void CCalibStep4::Refresh() {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (stepCtrl.IsBound() && block.HasData(false) && !Unattended()) {
    // Automatic is off during a drag, as it would end the page under the user's hand.
    if (bTracking != 0) {
      // The user holds the slider: the core's value waits for the release.
      btnAuto->setEnabled(false);
    } else {
      btnAuto->setEnabled(true);
      sldBrightness->setEnabled(true);
      const int32_t position = LoadSlider(sldBrightness, block, RoundToInt);
      // INT32_MIN means that the block gave no position, and the number shown before is kept.
      if (position != INT32_MIN) nValue = position;
      valueText_->setText(QString::number(nValue));
    }
    btnNext->setEnabled(true);
    return;
  }
  DisableInputs();
}

// Sends during the drag and again at its end, so the picture follows the slider.
void CCalibStep4::Send(bool release) {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  float* value = SliderValue(block);
  // The block takes a fraction of this maximum: position 50 of 200 is stored as 0.25.
  const int32_t maximum = InitBufferWord(block, 1);
  const int position = sldBrightness->value();
  if (!release) {
    nValue = position;
    valueText_->setText(QString::number(nValue));
  }
  // Set before the checks below, so that a release ends the tracking even if nothing can be sent,
  // and before the send, so that the core's answer may move the slider again.
  bTracking = release ? 0 : 1;
  // Without a maximum the value has no fraction to send.
  if (!stepCtrl.IsBound() || value == nullptr || maximum <= 0) return;
  *value = static_cast<float>(position) / static_cast<float>(maximum);
  stepCtrl.SendMember(0);
}

void CCalibStep4::OnAutomatic() {
  // The core chooses the brightness itself; the step ends as after Back.
  if (stepCtrl.IsBound() && Core().SetInteractNotify(stepCtrl.GetInteractionId(), kNotifyAutomatic,
                                                     nullptr, kInfinite) == 1) {
    done(kResultBack);
    return;
  }
  // Reached when the step is not bound or the core did not accept the notification.
  Cancel();
}

int CCalibStep4::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // Member 0 is the brightness block and member 1 the picture. The fetch stands last, so messages
  // that are not for this page fetch nothing.
  if (msg.type != 17 || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 || msg.member > 1 ||
      stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == 0) {
    Refresh();
  } else {
    // A new picture needs a repaint alone; the controls keep their state.
    InvalidatePicture();
  }
  return 1;
}

// --- CCalibStep5: noise filter
// --------------------------------------------------------------------

CCalibStep5::CCalibStep5(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCameraPictureStep(session, 55128, parent, 0.775, 1, 1) {
  setWindowTitle(tr("Adjust noise filter"));
  for (int i = 0; i < 2; ++i) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (i == 0) {
      sldThreshold = AddSlider(row, 57077, 57092, tr("threshold"), &thresholdText_);
    } else {
      sldThickness = AddSlider(row, 57084, 57093, tr("thickness"), &thicknessText_);
    }
    row->addStretch(1);
    Controls()->addLayout(row);
  }
  AddButtons(stepCtrl);
  // The threshold goes to the core while it moves; the thickness, which has the core project
  // and measure again, once it is let go.
  ConnectStepSlider(
      sldThreshold,
      [this] {
        // Must come before the flag is set, because OnThresholdReleased clears it.
        OnThresholdReleased();
        bTrackThreshold = 1;
      },
      [this] { OnThresholdReleased(); });
  ConnectStepSlider(
      sldThickness,
      [this] {
        // Set first, the other way round from the threshold: OnThicknessReleased reads the flag to
        // tell a move from a release, and clears it at its end. While it is set just the number
        // changes.
        bTrackThickness = 1;
        OnThicknessReleased();
      },
      [this] { OnThicknessReleased(); });
  BindStep(stepCtrl, msg.id);
  // A page that hides while the core works is not to be shown at once. OnInitDialog passes 0 to
  // Refresh; a later message with a threshold or thickness passes bHideWhileBusy, and ShowAgain
  // brings the page up.
  bShowOnOpen = bHideWhileBusy != 0 ? 0 : 1;
  bMouseSnap = bHideWhileBusy;
}

bool CCalibStep5::OnInitDialog() {
  CCameraPictureStep::OnInitDialog();
  Refresh(0);
  return true;
}

void CCalibStep5::ShowNumbers() {
  thresholdText_->setText(QString::number(nThreshold));
  thicknessText_->setText(QString::number(nThickness));
}

// Loads both sliders whichever of the two blocks arrived. A nonzero reshow also brings a hidden
// page back.
void CCalibStep5::Refresh(int reshow) {
  if (!stepCtrl.IsBound() || Unattended()) {
    DisableInputs();
    return;
  }
  const auto round = [](double v) { return RoundWithThreshold(v, 0.9999); };
  SLWUMA_GUICtrlData& threshold = stepCtrl.Member(1);
  // A slider in use is skipped, or the core's answer to an earlier position would pull it back.
  if (threshold.HasData(true) && bTrackThreshold == 0) {
    sldThreshold->setEnabled(true);
    const int32_t position = LoadSlider(sldThreshold, threshold, round);
    if (position != INT32_MIN) nThreshold = position;
  }
  SLWUMA_GUICtrlData& thickness = stepCtrl.Member(2);
  if (thickness.HasData(true) && bTrackThickness == 0) {
    sldThickness->setEnabled(true);
    const int32_t position = LoadSlider(sldThickness, thickness, round);
    if (position != INT32_MIN) nThickness = position;
  }
  // Both numbers are written from the stored values, so a slider that was skipped keeps its own.
  ShowNumbers();
  btnNext->setEnabled(true);
  ShowAgain(reshow);
}

// Serves moves as well as the release, and sends in both cases.
void CCalibStep5::OnThresholdReleased() {
  const int position = sldThreshold->value();
  bTrackThreshold = 0;
  SLWUMA_GUICtrlData& block = stepCtrl.Member(1);
  float* value = SliderValue(block);
  const int32_t maximum = InitBufferWord(block, 1);
  // With a maximum of 120, position 30 is sent as 0.25. A maximum of 0 or less would give no
  // fraction and takes the other way out.
  if (stepCtrl.IsBound() && block.HasData(true) && value != nullptr && maximum > 0) {
    nThreshold = position;
    ShowNumbers();
    *value = static_cast<float>(position) / static_cast<float>(maximum);
    stepCtrl.SendMember(1);
    return;
  }
  // Nothing could be sent, so the slider returns to the last number taken over.
  MoveSlider(sldThreshold, nThreshold);
}

// Called for moves and for the release; a send happens at the release, when bTrackThickness is 0.
void CCalibStep5::OnThicknessReleased() {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(2);
  float* value = SliderValue(block);
  const int32_t maximum = InitBufferWord(block, 1);
  if (stepCtrl.IsBound() && block.HasData(true) && value != nullptr && maximum > 0) {
    const int position = sldThickness->value();
    nThickness = position;
    ShowNumbers();
    if (bTrackThickness == 0) {
      const float old = *value;
      const float wanted = static_cast<float>(position) / static_cast<float>(maximum);
      // A slider let go where it was sends nothing, which spares the core a new measurement.
      if (std::fabs(static_cast<double>(old) - wanted) > kSameValue) {
        // Hidden before the send, so that the page is out of the way when the core starts to
        // project.
        if (bHideWhileBusy != 0) PostShow(0);
        *value = wanted;
        if (stepCtrl.SendMember(2) != 1) {
          // Refused: the old value in the block, the slider and the number.
          *value = old;
          // Turns the old fraction back into a position: 0.25 of 40 is 10.
          const int back = static_cast<int>(static_cast<double>(old) * maximum);
          MoveSlider(sldThickness, back);
          nThickness = back;
          ShowNumbers();
          // Undoes the hiding above, as the page would otherwise stay away after a refusal.
          if (bHideWhileBusy != 0) PostShow(5);
        }
      }
    }
  } else {
    MoveSlider(sldThickness, nThickness);
  }
  // Cleared at the end because the branch above still needs it.
  bTrackThickness = 0;
}

int CCalibStep5::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // Here member 0 is the picture, 1 the threshold and 2 the thickness, unlike the brightness page,
  // whose picture is member 1.
  if (msg.type != 18 || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 || msg.member > 2 ||
      stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == 0) {
    InvalidatePicture();
  } else {
    Refresh(bHideWhileBusy);
  }
  return 1;
}

// --- CCalibStep7: scan pattern size
// ---------------------------------------------------------------

namespace {
// Words of the scan pattern block (type 61).
constexpr int kWordMinimum = 0, kWordMaximum = 1, kWordTick = 2, kWordPosition = 4,
              kWordAllowed = 6, kWordChanged = 7, kWordFraction = 8, kWordSecond = 9,
              kWordCrop = 10;
// The four crop words, 10 to 13, end the part of the block used here, so it must have at least 56
// bytes.
constexpr int kPatternWords = 14;
// In the order left, top, right, bottom, which rcCrop, edCrop and the crop words of the block
// share.
constexpr int kCropIds[4] = {1074, 1075, 1076, 1077};
}  // namespace

// Lays out two sliders beside the crop fields. Everything starts with what the block allows
// unknown, so the fields and Apply are off until Refresh.
CCalibStep7::CCalibStep7(LWProgressControl* session, const SLWInteractMsg& msg, QWidget* parent)
    : CCameraPictureStep(session, 55132, parent, 0.76, 20, 10) {
  setWindowTitle(tr("Adjust size of scan pattern"));
  auto* row = new QHBoxLayout;
  auto* sliders = new QVBoxLayout;
  auto* sizeRow = new QHBoxLayout;
  sldSize = AddSlider(sizeRow, 57077, 57092, QString(), &sizeText_);
  auto* secondRow = new QHBoxLayout;
  sldSecond = AddSlider(secondRow, 57084, 57093, QString(), &secondText_);
  sliders->addLayout(sizeRow);
  sliders->addLayout(secondRow);
  row->addStretch(1);
  row->addLayout(sliders);
  auto* crop = new QGroupBox(tr("pattern crop"));
  auto* grid = new QGridLayout(crop);
  const char* labels[4] = {"left=", "top=", "right=", "bottom="};
  // top and bottom on the left, left and right on the right, as the pattern's sides lie.
  const int places[4][2] = {{0, 2}, {0, 0}, {1, 2}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    edCrop[i] = new QLineEdit;
    edCrop[i]->setObjectName(ControlName(kCropIds[i]));
    edCrop[i]->setAlignment(Qt::AlignRight);
    edCrop[i]->setEnabled(false);
    edCrop[i]->setMaximumWidth(DialogUnitsToPixels(this, 31, 0).width() + 12);
    // Lets eventFilter see the keys of the field before the field does.
    edCrop[i]->installEventFilter(this);
    grid->addWidget(new QLabel(tr(labels[i])), places[i][0], places[i][1]);
    grid->addWidget(edCrop[i], places[i][0], places[i][1] + 1);
    // Qt emits textEdited for typing and not for setText, so filling the fields in Refresh does
    // not enable Apply. The button is made after this loop, but the function runs later.
    connect(edCrop[i], &QLineEdit::textEdited, this, [this] { btnApply->setEnabled(true); });
    // Comes with Enter as well as with the loss of focus.
    connect(edCrop[i], &QLineEdit::editingFinished, this, [this, i] { OnCropKillFocus(i); });
  }
  btnApply = new QPushButton(tr("&Apply"));
  btnApply->setObjectName(ControlName(1120));
  btnApply->setAutoDefault(false);
  btnApply->setEnabled(false);
  // Column 4 is free, as the labels and fields take columns 0 to 3; the button spans both rows.
  grid->addWidget(btnApply, 0, 4, 2, 1);
  row->addWidget(crop);
  row->addStretch(1);
  Controls()->addLayout(row);
  AddButtons(stepCtrl);
  // Only the numbers follow a drag; the core hears of it when the slider is let go.
  ConnectStepSlider(
      sldSize,
      [this] {
        // The slider counts in tenths: position 125 is a size of 12.5.
        fSize = static_cast<float>(sldSize->value()) / 10.0f;
        ShowNumbers();
      },
      [this] { OnSizeReleased(); });
  ConnectStepSlider(
      sldSecond,
      [this] {
        nSecond = sldSecond->value();
        ShowNumbers();
      },
      [this] { OnSecondReleased(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
  BindStep(stepCtrl, msg.id);
  bShowOnOpen = bHideWhileBusy != 0 ? 0 : 1;
  bMouseSnap = bHideWhileBusy;
  // The loupe follows the mouse between two camera pictures.
  setMouseTracking(true);
}

bool CCalibStep7::OnInitDialog() {
  CCameraPictureStep::OnInitDialog();
  Refresh(0);
  return true;
}

// Returns null for a block of another type or one too short. The pointer leads into the block
// itself, so what is written through it goes out with the next SendMember(0).
int32_t* CCalibStep7::Words() {
  SLWUMA_GUICtrlData& block = stepCtrl.Member(0);
  if (!block.IsOfType(61, false) || block.initSize < kPatternWords * 4) return nullptr;
  return reinterpret_cast<int32_t*>(block.initBuffer);
}

// Asks the latest block whether a part may be changed. A true result also means that Words() is
// not null, which the handlers rely on.
bool CCalibStep7::Editable(int32_t part) {
  const int32_t* words = Words();
  return stepCtrl.IsBound() && words != nullptr && (words[kWordAllowed] & part) != 0;
}

void CCalibStep7::ShowNumbers() {
  sizeText_->setText(QString::number(static_cast<double>(fSize), 'g', 6));
  secondText_->setText(QString::number(nSecond));
}

void CCalibStep7::Hide() {
  if (bHideWhileBusy != 0) PostShow(0);
}

// Shows size, second value and crop independently, each by its bit in the allowed word.
void CCalibStep7::Refresh(int reshow) {
  int32_t* words = Words();
  if (stepCtrl.IsBound() && words != nullptr && !Unattended()) {
    const int32_t allowed = words[kWordAllowed];
    if ((allowed & kSize) != 0) {
      const int32_t minimum = words[kWordMinimum], maximum = words[kWordMaximum];
      const int32_t range = maximum - minimum;
      float fraction = 0;
      // The word holds the bits of a float, so they are copied and not converted.
      std::memcpy(&fraction, &words[kWordFraction], 4);
      // A fraction of 0.5 between 50 and 250 gives position 150, shown as 15.
      const int32_t position =
          RoundWithThreshold(static_cast<double>(fraction) * range, 0.999) + minimum;
      // Keeps the position in the block in step with the slider when the block is next sent.
      words[kWordPosition] = position;
      {
        // Setting the range or the value would otherwise emit signals as if the user had moved the
        // slider.
        const QSignalBlocker quiet(sldSize);
        // A maximum below the minimum gives a range of one value.
        sldSize->setRange(minimum, std::max(minimum, maximum));
        sldSize->setTickInterval(words[kWordTick]);
        sldSize->setValue(position);
      }
      fSize = static_cast<float>(position) / 10.0f;
      sldSize->setEnabled(true);
      btnNext->setEnabled(true);
    } else {
      sldSize->setEnabled(false);
      // Next depends on the size alone; the other two parts do not affect it.
      btnNext->setEnabled(false);
    }
    if ((allowed & kSecond) != 0) {
      {
        const QSignalBlocker quiet(sldSecond);
        // The range is fixed here, and word 9 holds the position itself and not a fraction.
        sldSecond->setRange(0, 30);
        sldSecond->setTickInterval(5);
        sldSecond->setValue(words[kWordSecond]);
      }
      nSecond = words[kWordSecond];
      sldSecond->setEnabled(true);
    } else {
      sldSecond->setEnabled(false);
    }
    if ((allowed & kCrop) != 0) {
      for (int i = 0; i < 4; ++i) {
        // rcCrop is the page's working copy: edits gather in it and reach the block in OnApply.
        rcCrop[i] = words[kWordCrop + i];
        edCrop[i]->setText(QString::number(rcCrop[i]));
        edCrop[i]->setEnabled(true);
      }
    } else {
      for (QLineEdit* e : edCrop) e->setEnabled(false);
    }
    // The fields now show the block's values, so edits not yet applied are gone and there is
    // nothing to apply.
    btnApply->setEnabled(false);
    ShowNumbers();
  } else {
    DisableInputs();
  }
  InvalidatePicture();
  ShowAgain(reshow);
}

// Writes the new size into the block, sends it, and takes it back if the core refuses.
void CCalibStep7::OnSizeReleased() {
  if (!Editable(kSize)) return;
  int32_t* words = Words();
  int position = sldSize->value();
  float old = 0;
  std::memcpy(&old, &words[kWordFraction], 4);
  const int32_t minimum = words[kWordMinimum];
  const int32_t range = words[kWordMaximum] - minimum;
  float wanted = 0;
  if (range > 0) {
    // Position 150 between 50 and 250 gives 0.5. The max keeps the fraction from going below 0,
    // the next line from going above 1.
    const double q = std::max(0, position - minimum) / static_cast<double>(range);
    wanted = q >= 1 ? 1.0f : static_cast<float>(q);
  } else {
    // Without a range there is one possible position, and the fraction stays 0.
    position = minimum;
    MoveSlider(sldSize, minimum);
  }
  // Returns before the page is hidden, since an unchanged size brings no work for the core.
  if (std::fabs(static_cast<double>(old) - wanted) <= kSameValue) return;
  std::memcpy(&words[kWordFraction], &wanted, 4);
  words[kWordPosition] = position;
  // The block goes out whole, and this bit tells which part of it is new; it is removed again
  // after a refusal.
  words[kWordChanged] |= kSize;
  Hide();
  if (stepCtrl.SendMember(0) == 1) return;
  words[kWordChanged] &= ~kSize;
  if (range > 0) {
    // The same sum as in Refresh, so the slider returns to the place it had for the old fraction.
    words[kWordPosition] = RoundWithThreshold(static_cast<double>(old) * range, 0.999) + minimum;
    std::memcpy(&words[kWordFraction], &old, 4);
    MoveSlider(sldSize, words[kWordPosition]);
  }
  if (bHideWhileBusy != 0) PostShow(5);
}

void CCalibStep7::OnSecondReleased() {
  if (!Editable(kSecond)) return;
  int32_t* words = Words();
  const int position = sldSecond->value();
  // Whole numbers are compared directly here, with no tolerance as for the size.
  if (position == words[kWordSecond]) return;
  const int32_t old = words[kWordSecond];
  words[kWordSecond] = position;
  words[kWordChanged] |= kSecond;
  Hide();
  if (stepCtrl.SendMember(0) == 1) return;
  // Refused: the mark and the old number go back, so that a later send of another part does not
  // carry this one along.
  words[kWordChanged] &= ~kSecond;
  words[kWordSecond] = old;
  if (bHideWhileBusy != 0) PostShow(5);
}

// Takes one field into rcCrop. Nothing is sent here; a value taken over enables Apply.
void CCalibStep7::OnCropKillFocus(int index) {
  if (!Editable(kCrop)) return;
  // Starts from the value held so far, not from the text.
  int value = rcCrop[index];
  // Not negative: a pattern's pixel.
  if (ReadUIntEdit(&value, edCrop[index], true, 0)) {
    rcCrop[index] = value;
    if (!btnApply->isEnabled()) btnApply->setEnabled(true);
  }
}

void CCalibStep7::OnApply() {
  if (!Editable(kCrop)) return;
  int32_t* words = Words();
  int32_t old[4];
  // Kept for a refusal, since the next line overwrites all four sides at once.
  std::memcpy(old, &words[kWordCrop], sizeof old);
  std::memcpy(&words[kWordCrop], rcCrop, sizeof rcCrop);
  words[kWordChanged] |= kCrop;
  Hide();
  if (stepCtrl.SendMember(0) == 1) {
    btnApply->setEnabled(false);
    return;
  }
  std::memcpy(&words[kWordCrop], old, sizeof old);
  words[kWordChanged] &= ~kCrop;
  // The fields show the old sides again, as the block does.
  for (int i = 0; i < 4; ++i) edCrop[i]->setText(QString::number(old[i]));
  if (bHideWhileBusy != 0) PostShow(5);
}

bool CCalibStep7::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 4; ++i) {
    if (watched == edCrop[i] &&
        StepIntEditByKey(
            event, edCrop[i], this, [this, i] { OnCropKillFocus(i); }, 1) == 1) {
      // The key has been used to step the number, so the field must not handle it as well.
      return true;
    }
  }
  if (watched == this && event->type() == QEvent::MouseMove) InvalidatePicture();
  return CCameraPictureStep::eventFilter(watched, event);
}

int CCalibStep7::OnInteractDataChanged(const SLWInteractMsg& msg) {
  if (!msg.IsValid()) return 0;
  if (CCalibDialog::OnInteractDataChanged(msg) == 1) return 1;
  // Member 0 is the pattern block and member 1 the picture.
  if (msg.type != 19 || msg.id != stepCtrl.GetInteractionId() || msg.member < 0 || msg.member > 1 ||
      stepCtrl.FetchMember(msg.member) != 1) {
    return 0;
  }
  if (msg.member == 0) {
    // Passes bHideWhileBusy so that the core's answer also brings back a page hidden at the send.
    Refresh(bHideWhileBusy);
  } else {
    InvalidatePicture();
  }
  return 1;
}

}  // namespace lumadesk
