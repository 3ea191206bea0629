/*
 * Builds two warning dialogs: one collects a bit mask of settings to delete, the other a grid size
 * for a calibration conversion. Each lays out its controls in the constructor and fills them from
 * its members on the first show, so values preset between the two appear. User input goes back
 * into the same members as it is made, not on OK, so after Cancel they can hold changed values and
 * the dialog's result must be checked. The deletion and the conversion themselves are not done
 * here.
 */
#include "desk/dialogs/settings_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "desk/shell/dialog_bases.h"
#include "desk/shell/dialog_helpers.h"

namespace lumadesk {
namespace {

// OK and Cancel end the dialog through accept and reject, and OK is the default button, so Enter
// triggers it. The layout must already be set on the dialog, which then becomes the owner of the
// button box.
QDialogButtonBox* AddButtons(QVBoxLayout* layout, QDialog* dialog, const QString& cancelText) {
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ControlName(1));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
  cancel->setObjectName(ControlName(2));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

// The returned row has no parent yet; the caller must add it to a layout, which takes ownership.
// The stretch of 1 gives spare width to the text and not to the icon.
QHBoxLayout* IconRow(QWidget* dialog, const QString& text) {
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return row;
}

struct DeleteBox {
  uint32_t bit;
  int id;
  const char* text;
};
// The constructor and showEvent both walk this table, so a new row gets its box, its click handler
// and its first state from here.
const DeleteBox kDeleteBoxes[] = {
    {0x1, 1353, "Delete display calibrations"},
    {0x2, 1354, "Delete renderpipe states"},
    {0x8, 1355, "Delete custom resource parameter"},
    {0x80, 1356,
     "Delete display split informations\n(split display calibrations will be\n deleted too)"},
};

}  // namespace

// --- CLW_MDLG_DeleteRTData -----------------------------------------------------------------------

CLW_MDLG_DeleteRTData::CLW_MDLG_DeleteRTData(QWidget* parent) : QDialog(parent) {
  setObjectName(ControlName(194));
  setWindowTitle(QStringLiteral("Delete settings"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(
      IconRow(this, QStringLiteral("Please select what kind of settings should be deleted!")));
  for (const DeleteBox& d : kDeleteBoxes) {
    auto* box = new QCheckBox(QString::fromLatin1(d.text));
    box->setObjectName(ControlName(d.id));
    // Changes just this box's bit: unticking 0x2 in 0x3 leaves 0x1, and preset bits that no box
    // shows survive. As clicked ignores setChecked, the fill in showEvent does not write to bits.
    connect(box, &QCheckBox::clicked, this,
            [this, bit = d.bit](bool checked) { bits = checked ? (bits | bit) : (bits & ~bit); });
    layout->addWidget(box);
  }
  AddButtons(layout, this, QStringLiteral("&Cancel"));
  setMinimumSize(DialogUnitsToPixels(this, 196, 151));
}

// Fills the boxes once; showing the dialog again keeps the user's ticks. The lookup result is used
// unchecked, so each id in the table needs the box made in the constructor.
void CLW_MDLG_DeleteRTData::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    for (const DeleteBox& d : kDeleteBoxes) {
      FindControl<QCheckBox>(this, d.id)->setChecked((bits & d.bit) != 0);
    }
  }
  QDialog::showEvent(event);
}

// --- CLW_MDLG_ConvertToManual --------------------------------------------------------------------

CLW_MDLG_ConvertToManual::CLW_MDLG_ConvertToManual(QWidget* parent) : QDialog(parent) {
  setObjectName(ControlName(150));
  setWindowTitle(QStringLiteral("camera to manual calibration conversion"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(IconRow(
      this, QStringLiteral("Highly experimental function!\nThe first camera calibrated display "
                           "compound will be converted into a manual calibration.\n\nThis step "
                           "is irreversible!!\n\nPlease save the result after conversion "
                           "separatly.")));
  layout->addWidget(new QLabel(QStringLiteral("Grid size:")));
  auto* grid = new QHBoxLayout;
  // Makes one number edit with its caption below. The event filter is what later lets the dialog
  // apply and step the typed number.
  const auto edit = [this, grid](int id, const QString& label) {
    auto* column = new QVBoxLayout;
    auto* e = new QLineEdit;
    e->setObjectName(ControlName(id));
    e->installEventFilter(this);
    column->addWidget(e);
    column->addWidget(new QLabel(label), 0, Qt::AlignHCenter);
    grid->addLayout(column);
    return e;
  };
  horizontalEdit_ = edit(1082, QStringLiteral("horizontal"));
  grid->addWidget(new QLabel(QStringLiteral("X")), 0, Qt::AlignTop);
  verticalEdit_ = edit(1083, QStringLiteral("vertical"));
  layout->addLayout(grid);
  AddButtons(layout, this, QStringLiteral("Cancel"));
  setMinimumSize(DialogUnitsToPixels(this, 196, 154));
}

// Packs the horizontal size into the high 16 bits and the vertical into the low 16, raising even
// sizes to the next odd one: (4, 7) gives 0x00050007. The mask keeps the vertical size from
// spilling into the horizontal half.
uint32_t CLW_MDLG_ConvertToManual::RequestWord(int horizontal, int vertical) {
  const auto odd = [](int n) { return static_cast<uint32_t>(n % 2 == 0 ? n + 1 : n) & 0xFFFF; };
  return odd(horizontal) << 16 | odd(vertical);
}

void CLW_MDLG_ConvertToManual::showEvent(QShowEvent* event) {
  if (!initialised_) {
    initialised_ = true;
    horizontalEdit_->setText(QString::asprintf("%.1i", horizontal));
    verticalEdit_->setText(QString::asprintf("%.1i", vertical));
  }
  QDialog::showEvent(event);
}

// Any edit other than the horizontal one is taken as the vertical, so pass only these two.
void CLW_MDLG_ConvertToManual::Apply(QLineEdit* edit) {
  // Below 3 becomes 3; no upper bound, as the request carries 16 bits per size.
  int* value = edit == horizontalEdit_ ? &horizontal : &vertical;
  ReadIntEditClamped(value, edit, 3, 0xFFFF);
}

// Leaving an edit applies its number, yet the event still goes on so the edit can finish losing
// focus. A key or wheel event is swallowed only when the step helper returns 1; ordinary typing
// reaches the edit.
bool CLW_MDLG_ConvertToManual::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalEdit_ || watched == verticalEdit_) {
    auto* edit = static_cast<QLineEdit*>(watched);
    if (event->type() == QEvent::FocusOut) {
      Apply(edit);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel) {
      if (StepIntEditByKey(
              event, edit, this, [this, edit] { Apply(edit); }, 2) == 1)
        return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace lumadesk
