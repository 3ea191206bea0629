/*
 * Shared dialog behaviour and widgets on Qt: tool tips from the string table, a start splash,
 * dialogs for capture, device and split settings, and a button drawn from bitmaps. Controls carry
 * their numeric id as object name, by which the dialogs find them and the tool-tip filter finds
 * its text. The dialogs build their controls in the constructor; the base then runs OnInitDialog
 * once, at the latest on first show, to install the filters and let each dialog finish its setup.
 * Values travel through the dialog's fields or, for the split dialog, through a record that must
 * outlive it.
 */
#include "desk/shell/dialog_bases.h"

#include <qdrawutil.h>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QFormLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <climits>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/ctrl_data.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/string_table.h"

namespace lumadesk {
namespace {

// Gives 0 for a null block, a missing buffer or a word past its end, so callers can't tell these
// from a stored 0. Word 36, for example, needs an init buffer of at least 148 bytes.
int32_t InitWord(const SLWUMA_GUICtrlData* b, uint32_t word) {
  int32_t v = 0;
  if (b != nullptr && b->initBuffer != nullptr && (word + 1) * 4 <= b->initSize) {
    std::memcpy(&v, b->initBuffer + word * 4, 4);
  }
  return v;
}

// The combo has no parent yet; it gets one once the form is part of a dialog's layout.
QComboBox* AddCombo(QFormLayout* form, int id, const QString& label, const QStringList& items) {
  auto* combo = new QComboBox;
  combo->setObjectName(ControlName(id));
  combo->addItems(items);
  form->addRow(label, combo);
  return combo;
}

QLineEdit* AddEdit(QFormLayout* form, int id, const QString& label) {
  auto* edit = new QLineEdit;
  edit->setObjectName(ControlName(id));
  form->addRow(label, edit);
  return edit;
}

// The dialogs keep the index, not the text, so the order is part of the meaning: 0 is 888 and 3 is
// Gray.
const QStringList kFormats = {QStringLiteral("888"), QStringLiteral("555"), QStringLiteral("565"),
                              QStringLiteral("Gray")};
const QStringList kScales = {QStringLiteral("100%"), QStringLiteral("50%"), QStringLiteral("33%"),
                             QStringLiteral("25%")};

}  // namespace

// Plain decimal, which the tool-tip filter turns back into the id with toInt.
QString ControlName(int id) {
  return QString::number(id);
}

// --- CToolTipDialog ----------------------------------------------------------------------------

CToolTipDialog::CToolTipDialog(int templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {}

// Reaches only the children that exist now. An override has to call it after its controls are
// built, or their tips stay silent.
bool CToolTipDialog::OnInitDialog() {
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  return true;
}

void CToolTipDialog::showEvent(QShowEvent* event) {
  // Runs before the base handler, so the controls are filled by the time the dialog appears.
  InitialiseOnce();
  QDialog::showEvent(event);
}

void CToolTipDialog::InitialiseOnce() {
  if (initialised_) return;
  // Set before the call, so a show event raised from within OnInitDialog does not run it again.
  initialised_ = true;
  OnInitDialog();
}

QString CToolTipDialog::TipText(int id) {
  const QString text = LoadString(id);
  std::memset(tipBuffer_, 0, sizeof tipBuffer_);
  // Longer texts are cut to 4095 units. The returned string is a copy and does not depend on the
  // buffer, which the next tip overwrites.
  const qsizetype n = std::min<qsizetype>(text.size(), 4095);
  std::memcpy(tipBuffer_, text.utf16(), static_cast<size_t>(n) * sizeof(char16_t));
  return QString::fromUtf16(tipBuffer_, n);
}

bool CToolTipDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
    bool numeric = false;
    const int id = watched->objectName().toInt(&numeric);
    const QString tip = numeric ? TipText(id) : QString();
    if (tip.isEmpty()) {
      // A name that is no number, or an id without text, also takes down a tip left over from a
      // neighbouring control.
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip,
                         static_cast<QWidget*>(watched));
    }
    // Ends the event here, so the control's own tool tip does not appear on top.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CToolTipDialog::AddOkCancel(QBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
  // accept is virtual, so a dialog that overrides it to collect its values is reached through this
  // connection too.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// --- CLWStartSplashDlg -------------------------------------------------------------------------

CLWStartSplashDlg::CLWStartSplashDlg(QWidget* owner)
    : QDialog(owner, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(ControlName(153));
  setWindowTitle(QStringLiteral("Starting %1 ").arg(LoadString(996)));
  haveBackground_ = background_.load(QStringLiteral(":/lumadesk/bitmaps/154.png"));
  // The template's 413 x 135 dialog units, or the picture's size.
  resize(haveBackground_ ? background_.size() : QSize(620, 220));
  // One unit longer than the count passed and zeroed first, so the text ends in a zero and is
  // empty without a core.
  char16_t tag[33] = {};
  if (IsCoreLoaded()) Core().GetCorePlatformTagStringW(tag, 32);
  version_ = QString::asprintf("version: %s %s %s", kProgramVersion, kProgramBuild,
                               QString::fromUtf16(tag).toUtf8().constData());
  // Has to follow the resize, as it uses the final size. An owner at 100,100 of 1000 x 800 has its
  // centre at 599,499; a 620 x 220 splash, centred at 309,109, moves to 290,390.
  if (owner != nullptr) move(owner->geometry().center() - rect().center());
}

void CLWStartSplashDlg::SetSecondText(const QString& text) {
  second_ = text;
  // Only schedules a repaint; the text appears once the event loop runs.
  update();
}

void CLWStartSplashDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (haveBackground_) p.drawPixmap(rect(), background_);
  QFont font(QStringLiteral("Verdana"));
  // Sized in pixels, like the fixed positions below, so the text does not grow with the screen's
  // point scaling.
  font.setPixelSize(14);
  font.setWeight(QFont::Light);
  p.setFont(font);
  p.setPen(QColor(159, 220, 242));
  const QFontMetrics metrics(font);
  if (!version_.isEmpty()) {
    const QRect r = metrics.boundingRect(version_);
    // Right-aligned at x 578: a text 200 pixels wide starts at 378.
    p.drawText(QRect(578 - r.width(), 161, r.width(), r.height()), Qt::TextSingleLine, version_);
  }
  if (!second_.isEmpty()) {
    const QRect r = metrics.boundingRect(second_);
    // Centred on x 192 with its lower edge at y 215: a text 100 pixels wide starts at 142.
    p.drawText(QRect(192 - r.width() / 2, 215 - r.height(), r.width(), r.height()),
               Qt::TextSingleLine, second_);
  }
}

// --- CVRGBSettings -----------------------------------------------------------------------------

CVRGBSettings::CVRGBSettings(SLWUMA_GUICtrlData* camera, SLWUMA_GUICtrlData* cameraControl,
                             int modeIndex, QWidget* parent)
    : CToolTipDialog(141, parent),
      camera_(camera),
      cameraControl_(cameraControl),
      modeIndex_(modeIndex) {
  setObjectName(ControlName(141));
  setWindowTitle(tr("Capture Settings"));
  auto* layout = new QVBoxLayout(this);
  auto* mode = new QLabel;
  mode->setObjectName(ControlName(1063));
  layout->addWidget(mode);
  auto* form = new QFormLayout;
  AddEdit(form, 1064, tr("Width"));
  AddEdit(form, 1065, tr("Height"));
  AddCombo(form, 1066, tr("Pixel format"), kFormats);
  AddCombo(form, 1067, tr("Scale"), kScales);
  layout->addLayout(form);
  AddOkCancel(layout);
}

QString CVRGBSettings::ModeText(const SLWUMA_GUICtrlData* camera, int modeIndex) {
  // The two words end at byte 152, where the rate follows as a double; hence the test for 160
  // bytes. A shorter block shows 0.0Hz.
  const int32_t w = InitWord(camera, 36), h = InitWord(camera, 37);
  double rate = 0;
  if (camera != nullptr && camera->initBuffer != nullptr && camera->initSize >= 160) {
    std::memcpy(&rate, camera->initBuffer + 152, 8);
  }
  const char* name = "unknown";
  constexpr uint32_t kModeEntry = 864;
  // The whole entry has to lie inside the work buffer: mode 2 needs 3 * 864 = 2592 bytes. The
  // 64-bit product keeps a large index from wrapping past the test.
  if (camera != nullptr && modeIndex >= 0 && camera->workBuffer != nullptr &&
      (static_cast<uint64_t>(modeIndex) + 1) * kModeEntry <= camera->workSize) {
    int32_t bits = 0;
    // The bit depth lies 12 bytes into the entry, so for mode 2 at byte 1740. Depths without a
    // case, such as 32, stay "unknown".
    std::memcpy(&bits, camera->workBuffer + static_cast<uint64_t>(modeIndex) * kModeEntry + 12, 4);
    switch (bits) {
      case 8:
        name = "gray 8";
        break;
      case 15:
        name = "rgb 555";
        break;
      case 16:
        name = "rgb 565";
        break;
      case 24:
        name = "rgb 888";
        break;
      default:
        break;
    }
  }
  return QString::asprintf("%dx%d %.1fHz %s", w, h, rate, name);
}

// Takes its values from the dialog's fields, so the caller has to set them before the dialog is
// first shown.
bool CVRGBSettings::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  (void)cameraControl_;
  FindControl<QLabel>(this, 1063)->setText(ModeText(camera_, modeIndex_));
  FindControl<QLineEdit>(this, 1064)->setText(QString::number(width));
  FindControl<QLineEdit>(this, 1065)->setText(QString::number(height));
  FindControl<QComboBox>(this, 1066)->setCurrentIndex(pixelFormat);
  FindControl<QComboBox>(this, 1067)->setCurrentIndex(scale);
  return true;
}

// --- CStartOptions -----------------------------------------------------------------------------

CStartOptions::CStartOptions(SLWUMA_GUICtrlData* device, QWidget* parent)
    : CToolTipDialog(142, parent), device_(device) {
  setObjectName(ControlName(142));
  setWindowTitle(tr("Device Options"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  AddEdit(form, 1064, tr("Width"));
  AddEdit(form, 1065, tr("Height"));
  AddCombo(form, 1066, tr("Pixel format"), kFormats);
  AddCombo(form, 1067, tr("Scale"), kScales);
  layout->addLayout(form);
  AddOkCancel(layout);
}

bool CStartOptions::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  auto* w = FindControl<QLineEdit>(this, 1064);
  auto* h = FindControl<QLineEdit>(this, 1065);
  w->setText(QString::number(width));
  h->setText(QString::number(height));
  // Hidden, not removed: accept still reads both edits, so the size passes through unchanged.
  w->hide();
  h->hide();
  auto* format = FindControl<QComboBox>(this, 1066);
  // A missing block reads as 0 and so leaves the format locked.
  format->setEnabled(InitWord(device_, 6) != 0);
  const int32_t entry = InitWord(device_, 8);
  // Word 8 wins when it is a valid index, 0 to 3; a 7 or -1 falls back to pixelFormat.
  format->setCurrentIndex(entry >= 0 && entry < format->count() ? entry : pixelFormat);
  auto* scaleBox = FindControl<QComboBox>(this, 1067);
  scaleBox->setCurrentIndex(scale);
  scaleBox->setEnabled(false);
  return true;
}

// The fields change only on OK; Cancel leaves them as they were. They are written before the base
// accept, which closes the dialog and lets its caller go on. Text that is no number becomes 0.
void CStartOptions::accept() {
  width = FindControl<QLineEdit>(this, 1064)->text().toInt();
  height = FindControl<QLineEdit>(this, 1065)->text().toInt();
  pixelFormat = FindControl<QComboBox>(this, 1066)->currentIndex();
  scale = FindControl<QComboBox>(this, 1067)->currentIndex();
  QDialog::accept();
}

// --- CSplitDlg ---------------------------------------------------------------------------------

ScreenSplitRecord::ScreenSplitRecord() : lw::SLWUMA_GUIDisplayModeItem() {
  // Clears the base part, padding included, so it must come before the nonzero values below.
  std::memset(static_cast<lw::SLWUMA_GUIDisplayModeItem*>(this), 0,
              sizeof(lw::SLWUMA_GUIDisplayModeItem));
  iDisplay = -1;
  deviceWords[3] = 2;
  iReserved = 10;
}

// Keeps the pointer and writes through it again in the destructor, so the record has to live
// longer than the dialog.
CSplitDlg::CSplitDlg(lw::SLWUMA_GUIDisplayModeItem* split, QWidget* parent)
    : CToolTipDialog(149, parent), split_(split) {
  setObjectName(ControlName(149));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  horizontal_ = AddEdit(form, 1080, tr("Horizontal parts"));
  vertical_ = AddEdit(form, 1081, tr("Vertical parts"));
  layout->addLayout(form);
  AddOkCancel(layout);
  // The numbers are in the edits from the start, as the record's owner reads them back.
  horizontal_->setText(QString::asprintf("%.1i", split_->qSplitHorizontal + 1));
  vertical_->setText(QString::asprintf("%.1i", split_->qSplitVertical + 1));
}

// Runs however the dialog was closed, so Cancel stores the numbers as well. The edits are still
// alive, since Qt deletes child widgets only after this body. "3" is stored as 2; "0" or
// unreadable text as 0.
CSplitDlg::~CSplitDlg() {
  // The numbers of the edits are the record's, stored minus one (0 stays 0).
  const int h = horizontal_->text().toInt();
  const int v = vertical_->text().toInt();
  split_->qSplitHorizontal = h > 0 ? h - 1 : 0;
  split_->qSplitVertical = v > 0 ? v - 1 : 0;
}

bool CSplitDlg::OnInitDialog() {
  CToolTipDialog::OnInitDialog();
  QString name = QString::fromUtf16(split_->szLabel);
  // The UTF-16 label comes first, the device name only when the label is empty.
  if (name.isEmpty()) name = QString::fromUtf8(split_->szDeviceName);
  setWindowTitle(tr("Set Screen split") + QStringLiteral(" - ") + name);
  return true;
}

bool CSplitDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontal_ || watched == vertical_) {
    auto* edit = static_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::FocusOut) {
      int value = 0;
      // The value read is dropped: the record gets its numbers from the edits' text in the
      // destructor.
      ReadUIntEdit(&value, edit, true, 1);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) {
      // Enter applies the number as leaving the edit does; stepping never goes below 1.
      const auto apply = [edit] {
        int value = 0;
        ReadUIntEdit(&value, edit, true, 1);
      };
      // A result of 1 ends the event, so the edit does not act on the same key or wheel step too.
      // Others go on to the tool-tip handling.
      if (StepIntEditByKey(event, edit, this, apply, 1) == 1) return true;
    }
  }
  return CToolTipDialog::eventFilter(watched, event);
}

// --- CLWButton ---------------------------------------------------------------------------------

CLWButton::CLWButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // All three faces start as the palette's button colour, so hovering or disabling changes nothing
  // until a caller sets them.
  faceColour = hoverFaceColour = disabledFaceColour = palette().color(QPalette::Button);
  textColour = palette().color(QPalette::ButtonText);
  setAttribute(Qt::WA_Hover);
}

void CLWButton::SetBitmaps(int normal, int icon) {
  normalBitmap = QPixmap(QStringLiteral(":/lumadesk/bitmaps/%1.png").arg(normal));
  // An icon of 0 removes the current one, -1 keeps it, and other numbers load that bitmap. A
  // bitmap that fails to load is null, which painting treats as absent.
  if (icon == 0) {
    iconBitmap = QPixmap();
  } else if (icon != -1) {
    iconBitmap = QPixmap(QStringLiteral(":/lumadesk/bitmaps/%1.png").arg(icon));
  }
  update();
}

void CLWButton::enterEvent(QEnterEvent* event) {
  // Set before the repaint is requested, because paintEvent picks the picture and face from it.
  hovered = true;
  update();
  QPushButton::enterEvent(event);
}

void CLWButton::leaveEvent(QEvent* event) {
  hovered = false;
  update();
  QPushButton::leaveEvent(event);
}

void CLWButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  const QPixmap* bitmap = nullptr;
  // The first state that holds and has a picture wins: pressed, focused, disabled, hovered, then
  // normal. A hovered button with focus but no focus picture shows the hover one, and a disabled
  // button without its own picture shows the normal one.
  if (isDown() && !selectedBitmap.isNull()) {
    bitmap = &selectedBitmap;
  } else if (hasFocus() && !focusBitmap.isNull()) {
    bitmap = &focusBitmap;
  } else if (!isEnabled() && !disabledBitmap.isNull()) {
    bitmap = &disabledBitmap;
  } else if (hovered && !hoverBitmap.isNull()) {
    bitmap = &hoverBitmap;
  } else if (!normalBitmap.isNull()) {
    bitmap = &normalBitmap;
  }
  if (bitmap != nullptr) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the button's full size, whatever the picture's own proportions.
    p.drawPixmap(r, *bitmap);
  } else {
    QColor face = faceColour;
    // Tested before hovering, so a button disabled under the pointer does not keep its hover face.
    if (!isEnabled()) {
      face = disabledFaceColour;
    } else if (hovered && hoverFaceColour.isValid()) {
      face = hoverFaceColour;
    }
    p.fillRect(r, face);
    // Without a brush this draws only the raised or sunken edge, so the face has to be filled
    // first.
    qDrawWinButton(&p, r, palette(), isDown(), nullptr);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = r.adjusted(3, 3, -3, -3);
      focus.backgroundColor = face;
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
  }
  QRect textArea = r.adjusted(4, 2, -4, -2);
  if (!iconBitmap.isNull()) {
    p.drawPixmap(QPoint(r.left(), r.top() + (r.height() - iconBitmap.height()) / 2), iconBitmap);
    // Moves only the left edge, which narrows the area; the text is then shortened to what the
    // icon leaves free.
    textArea.setLeft(r.left() + iconBitmap.width());
  }
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textArea.width());
  const int flags = Qt::AlignCenter | Qt::TextSingleLine;
  if (!isEnabled()) {
    // Disabled text looks engraved: a light copy one pixel down and right, then the grey text over
    // it. The order matters, as the second covers the first.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(textArea.translated(1, 1), flags, shown);
    p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
  } else {
    p.setPen(textColour);
  }
  p.drawText(textArea, flags, shown);
}

// Returns 1 in every case. A null pointer or an already closed dialog counts as done, so a second
// call does no harm.
int CloseModelessDialog(QDialog** dialog) {
  if (dialog == nullptr || *dialog == nullptr) return 1;
  (*dialog)->done(0);
  // Deleted at once, not later, so this must not be called from one of the dialog's own handlers.
  // done ran first, so whoever listens for the close still saw a live dialog.
  delete *dialog;
  *dialog = nullptr;
  return 1;
}

}  // namespace lumadesk
