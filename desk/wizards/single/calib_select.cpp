/*
 * Builds a dialog with two kinds of calibration and ends it on the first choice. The constructor
 * creates the widgets, the first show finds out which kinds are available and preselects one, and
 * a click on a picture or radio button reaches Choose, which sets nSelKind and accepts. Entries
 * are indexed by kind, 1 or 2, so slot 0 of the tables stays empty.
 */
#include "desk/wizards/single/calib_select.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "desk/shell/core_library.h"
#include "desk/wizards/frame/calib_dialog.h"

namespace lumadesk {
namespace {

constexpr int kSingleClientKind = 1;

// The kind's picture: one screen lit by projectors, or several PCs on a network.
QPixmap KindPicture(int kind) {
  QPixmap picture(160, 120);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setPen(QPen(Qt::darkGray, 2));
  const int pcs = kind == 1 ? 1 : 3;
  for (int i = 0; i < pcs; ++i) {
    const int x = 20 + i * 45;
    p.drawRect(x, 70, 30, 22);
    p.drawLine(x + 15, 92, x + 15, 100);
  }
  p.setBrush(QColor(200, 220, 255));
  p.drawRect(20, 10, 120, 45);
  // The three PCs stand at x = 20, 65 and 110, so the line joins the feet of the first (20 + 15 =
  // 35) and the last (110 + 15 = 125).
  if (pcs > 1) p.drawLine(35, 100, 125, 100);
  return picture;
}

}  // namespace

void CClickPicture::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button outside the picture does not count, so a press can be taken back by
  // dragging off it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

CCalibSelect::CCalibSelect(QWidget* parent) : QDialog(parent) {
  setObjectName(ControlName(55116));
  setWindowTitle(tr("Select kind of calibration"));
  auto* grid = new QGridLayout(this);
  const struct {
    int radio, picture, text;
    const char* caption;
  } ids[] = {{0, 0, 0, nullptr},
             {1525, 1565, 1585, "single client calibration"},
             {1526, 1566, 1586, "multi client calibration"}};
  for (int kind = 1; kind <= 2; ++kind) {
    Entry& e = entries_[kind];
    e.picture = new CClickPicture;
    e.picture->setObjectName(ControlName(ids[kind].picture));
    e.picture->setPixmap(KindPicture(kind));
    e.text = new QLabel(tr(ids[kind].caption));
    e.text->setObjectName(ControlName(ids[kind].text));
    e.text->setAlignment(Qt::AlignCenter);
    e.radio = new QRadioButton;
    e.radio->setObjectName(ControlName(ids[kind].radio));
    e.radio->setVisible(false);
    grid->addWidget(e.picture, 0, kind - 1, Qt::AlignCenter);
    grid->addWidget(e.text, 1, kind - 1);
    grid->addWidget(e.radio, 2, kind - 1, Qt::AlignCenter);
    connect(e.picture, &CClickPicture::clicked, this, [this, kind] { Choose(kind, true); });
    connect(e.radio, &QRadioButton::clicked, this, [this, kind] { Choose(kind, false); });
  }
  auto* next = new QPushButton(tr("&Next"));
  next->setObjectName(ControlName(kIdNext));
  next->setDefault(true);
  next->setVisible(false);
  auto* cancel = new QPushButton(tr("&Cancel"));
  cancel->setObjectName(ControlName(kIdCancel));
  cancel->setAutoDefault(false);
  grid->addWidget(next, 3, 0);
  grid->addWidget(cancel, 3, 1, Qt::AlignRight);
  connect(next, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CCalibSelect::~CCalibSelect() {
  if (initialised_ && WizardHost() != nullptr) {
    WizardHost()->PlaceWizardDialog(this, kSingleClientKind, 0);
  }
}

void CCalibSelect::showEvent(QShowEvent* event) {
  // The flag limits the set-up to the first show, so a second show keeps the choice. The
  // destructor reads it too, and calls the host only for a dialog that was set up.
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CCalibSelect::OnInitDialog() {
  entries_[1].available = true;
  // The core is asked only when it is loaded; without it kind 2 is unavailable.
  entries_[2].available = IsCoreLoaded() && Core().IsNCIAvailable(nullptr, kInfinite) == 1;
  int chosen = -1;
  // A kind set by the caller before the first show is kept if it is available. With nSelKind 2 and
  // no network calibration the loop finds 1 instead.
  if (nSelKind >= 1 && nSelKind <= 2 && entries_[nSelKind].available) {
    chosen = nSelKind;
  } else {
    for (int kind = 1; kind <= 2 && chosen < 0; ++kind) {
      if (entries_[kind].available) chosen = kind;
    }
  }
  for (int kind = 1; kind <= 2; ++kind) {
    Entry& e = entries_[kind];
    e.radio->setChecked(kind == chosen);
    for (QWidget* w : {static_cast<QWidget*>(e.picture), static_cast<QWidget*>(e.text)}) {
      w->setVisible(e.available);
      w->setEnabled(e.available);
    }
    e.radio->setEnabled(e.available);
    // The hand shows where a click chooses.
    e.picture->setCursor(e.available ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  if (chosen > 0) nSelKind = chosen;
  if (WizardHost() != nullptr) WizardHost()->PlaceWizardDialog(this, kSingleClientKind, 1);
}

void CCalibSelect::Choose(int kind, bool fromPicture) {
  if (!Available(kind)) return;
  if (kind != nSelKind) {
    nSelKind = kind;
    // A clicked radio button has already changed its own check; a picture click has to move it
    // here.
    if (fromPicture) {
      for (int k = 1; k <= 2; ++k) entries_[k].radio->setChecked(k == kind);
    }
  }
  // One click chooses and closes.
  accept();
}

}  // namespace lumadesk
